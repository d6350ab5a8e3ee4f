/*
 * Checks how TVstPlug writes and reads program and bank files, byte for byte against files put
 * together by hand. TFxBytes builds such a file by chained calls; it serves both as the expected
 * result of a save and as the input of a load, good or broken. What a load did is read from the
 * plug-in: ParameterValues for the current program, ProgramValues for the stored ones, and the
 * opcodes for the order of the calls. Refusals come as a TReadableException, whose text Failure
 * returns.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"
#include "hosting/vst/VstProgramFiles.h"
#include "hosting/vst/VstTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::ReadFileBytes;
using VelmoraTest::TestEffectOf;
using VelmoraTest::TestPlugPath;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileBytes;

// The default ID in ProgramStart and BankStart. It has to be the loaded plug-in's own, since a
// bank with another ID is refused.
const int32_t kTestId = vst::FourCharacters('V', 'T', 's', 't');

// A preset file as the format lays it out, most significant byte first.
class TFxBytes {
 public:
  // Takes four characters without a closing zero; a shorter text would be read past its end.
  TFxBytes& Magic(const char* text) {
    mBytes.insert(mBytes.end(), text, text + 4);
    return *this;
  }
  // Shifts the value as unsigned, so negative counts keep their bit pattern: 60 becomes 00 00 00
  // 3C and -1 becomes FF FF FF FF.
  TFxBytes& Word(int32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      mBytes.push_back(uint8_t(uint32_t(value) >> shift));
    }
    return *this;
  }
  // Copies the bits of the float instead of converting its value: 0.5 is written as 3F 00 00 00.
  TFxBytes& Float(float value) {
    int32_t word = 0;
    std::memcpy(&word, &value, 4);
    return Word(word);
  }
  TFxBytes& Floats(const std::vector<float>& values) {
    for (float value : values) {
      Float(value);
    }
    return *this;
  }
  // A field of fixed length, filled up with zeros. A name as long as the field or longer is cut
  // and has no closing zero, unlike the names the host writes.
  TFxBytes& Name(const std::string& name) {
    std::vector<uint8_t> field(fx::kProgramNameBytes, 0);
    std::memcpy(field.data(), name.data(), std::min(name.size(), field.size()));
    mBytes.insert(mBytes.end(), field.begin(), field.end());
    return *this;
  }
  TFxBytes& Bytes(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
    return *this;
  }
  TFxBytes& Zeros(size_t count) {
    mBytes.insert(mBytes.end(), count, 0);
    return *this;
  }
  // The words up to a program's name: "CcnK", size, format, version 1, ID,
  // plug-in version 2400, count.
  TFxBytes& ProgramStart(int32_t size, const char* format, int32_t count, int32_t id = kTestId) {
    // Seven words, 28 bytes. With the 28 bytes of the name a program's header comes to 56. The
    // size may be passed as 0 where File() sets it afterwards; a record inside a bank needs the
    // right one here.
    return Magic("CcnK").Word(size).Magic(format).Word(1).Word(id).Word(2400).Word(count);
  }
  // The same seven words and 128 zero bytes, so a bank's header takes 156. The count is that of
  // programs here, not of parameters.
  TFxBytes& BankStart(int32_t size, const char* format, int32_t count, int32_t id = kTestId) {
    return ProgramStart(size, format, count, id).Zeros(128);
  }
  // The file's size field: its length after the field.
  std::vector<uint8_t> File() const {
    // Works on a copy, so the builder can still be extended or used again. The size leaves out the
    // first two words: a program of three values has 56 + 12 = 68 bytes and says 60. Only bytes 4
    // to 7 of the outermost header are set, so at least these must exist.
    TFxBytes sized = *this;
    const int32_t size = int32_t(mBytes.size()) - 8;
    for (int i = 0; i < 4; ++i) {
      sized.mBytes[size_t(4 + i)] = uint8_t(uint32_t(size) >> (24 - 8 * i));
    }
    return sized.mBytes;
  }
  // For single records and bare headers, whose size field must stay as it was given.
  std::vector<uint8_t> Raw() const { return mBytes; }

 private:
  std::vector<uint8_t> mBytes;
};

// Reads the plug-in's store directly, so no program has to be selected and no opcode is sent. An
// edit may be missing from it while the plug-in keeps edits apart from its programs.
std::vector<float> ProgramValues(const TVstPlug& plug, int program, int count) {
  const float* values = TestEffectOf(plug).mProgramValues[program];
  return std::vector<float>(values, values + count);
}

// The live values of the current program, unsaved edits included.
std::vector<float> ParameterValues(const TVstPlug& plug) {
  std::vector<float> values;
  for (int i = 0; i < plug.NumParameters(); ++i) {
    values.push_back(plug.GetParameterValue(i));
  }
  return values;
}

class VstProgramFilesTest : public VelmoraTest::TTestPlugTest {
 protected:
  // Runs before a test's own body, so a test can still change these counts ahead of LoadPlug.
  VstProgramFilesTest() {
    Control().mNumParams = 3;
    Control().mNumPrograms = 2;
  }

  std::string Path(const std::string& name) const { return mFolder + name; }
  // The failure's text; empty when the call went through.
  static std::string Failure(const std::function<void()>& call) {
    // Catches only the readable kind; another exception passes through and fails the test. An
    // empty result therefore means that nothing was thrown.
    try {
      call();
    } catch (const TReadableException& exception) {
      return Utf8(exception.Message());
    }
    return std::string();
  }
};

// ---- writing

TEST_F(VstProgramFilesTest, ProgramFilesAreWrittenByteForByte) {
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  // One value away from its start, so the file must hold the live state: 0.5, 0.25, 0.
  plug->SetParameterAndNotify(1, 0.25f);
  plug->SaveProgram(Text(Path("values.fxp")));
  EXPECT_EQ(
      ReadFileBytes(Path("values.fxp")),
      TFxBytes().ProgramStart(0, "FxCk", 3).Name("Program 1").Floats({0.5f, 0.25f, 0.0f}).File());

  // 30 characters keep 27 and a zero.
  plug->SetCurrentProgramName(Text("abcdefghijklmnopqrstuvwxyz0123"));
  Control().mFlags |= vst::kFlagProgramChunks;
  // The plug-in is loaded by now, so the flag goes into its own record as well; tests that set it
  // before loading need only Control().
  plug->Effect()->mFlags |= vst::kFlagProgramChunks;
  plug->SaveProgram(Text(Path("chunk.fxp")));
  const VelmoraTest::TTestPlugEffect& effect = TestEffectOf(*plug);
  // The plug-in has two programs, yet the chunk holds one: a program file asks for the current
  // program alone.
  const int32_t chunkSize = 4 + VelmoraTest::kTestPlugChunkProgramBytes;
  EXPECT_EQ(ReadFileBytes(Path("chunk.fxp")), TFxBytes()
                                                  .ProgramStart(0, "FPCh", 3)
                                                  .Name("abcdefghijklmnopqrstuvwxyz0")
                                                  .Word(chunkSize)
                                                  .Bytes(effect.mChunk, size_t(chunkSize))
                                                  .File());
  // The name starts at byte 28, so its 27th character is at 28 + 26 = 54, and byte 55, the field's
  // last, is the closing zero.
  EXPECT_EQ(ReadFileBytes(Path("chunk.fxp"))[54], 0x30);  // '0', the 27th
  EXPECT_EQ(ReadFileBytes(Path("chunk.fxp"))[55], 0x00);

  // A chunk plug-in that gives none writes values.
  Control().mChunkSizeZero = 1;
  // An empty chunk is no error: the format falls back from "FPCh" to "FxCk", and the file can
  // still be loaded.
  plug->SaveProgram(Text(Path("empty-chunk.fxp")));
  EXPECT_EQ(ReadFileBytes(Path("empty-chunk.fxp")), TFxBytes()
                                                        .ProgramStart(0, "FxCk", 3)
                                                        .Name("abcdefghijklmnopqrstuvwxyz0")
                                                        .Floats({0.5f, 0.25f, 0.0f})
                                                        .File());
}

TEST_F(VstProgramFilesTest, BankFilesAreWrittenByteForByte) {
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  plug->SaveBank(Text(Path("values.fxb")));
  // Taken from the plug-in's store, as program 2 was never selected by the test.
  const std::vector<float> second = ProgramValues(*plug, 1, 3);
  // Each record inside the bank is a full program file with its own size, 48 + 12 = 60, which
  // File() does not fill in.
  EXPECT_EQ(ReadFileBytes(Path("values.fxb")), TFxBytes()
                                                   .BankStart(0, "FxBk", 2)
                                                   .ProgramStart(48 + 12, "FxCk", 3)
                                                   .Name("Program 1")
                                                   .Floats({0.5f, 0.0f, 0.0f})
                                                   .ProgramStart(48 + 12, "FxCk", 3)
                                                   .Name("Program 2")
                                                   .Floats(second)
                                                   .File());
  // 156 for the bank's header and 68 for each of the two records, 292 in all.
  EXPECT_EQ(ReadFileBytes(Path("values.fxb")).size(), size_t(156 + 2 * (56 + 12)));

  Control().mFlags |= vst::kFlagProgramChunks;
  plug->Effect()->mFlags |= vst::kFlagProgramChunks;
  plug->SaveBank(Text(Path("chunk.fxb")));
  const int32_t chunkSize = 4 + 2 * VelmoraTest::kTestPlugChunkProgramBytes;
  EXPECT_EQ(ReadFileBytes(Path("chunk.fxb")),
            TFxBytes()
                .BankStart(0, "FBCh", 2)
                .Word(chunkSize)
                .Bytes(TestEffectOf(*plug).mChunk, size_t(chunkSize))
                .File());

  Control().mChunkSizeZero = 1;
  plug->SaveBank(Text(Path("empty-chunk.fxb")));
  // The file from before the chunks serves as the expected one, which also shows that saving twice
  // changed nothing in the plug-in.
  EXPECT_EQ(ReadFileBytes(Path("empty-chunk.fxb")), ReadFileBytes(Path("values.fxb")));
}

// A bank of values holds every program, and this plug-in forgets edits when the program changes.
// Saving must write the edited values, not the stored ones, and leave them in place afterwards.
TEST_F(VstProgramFilesTest, SavingABankKeepsTheCurrentProgramsUnsavedEdits) {
  Control().mNumPrograms = 3;
  Control().mProgramsKeepEdits = 0;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  plug->ChangeProgram(1, false);
  plug->SetParameterAndNotify(2, 0.875f);
  // The store does not have the edit, so the expected values are its own with the third replaced.
  std::vector<float> edited = ProgramValues(*plug, 1, 3);
  edited[2] = 0.875f;
  plug->SaveBank(Text(Path("edited.fxb")));
  const std::vector<uint8_t> bytes = ReadFileBytes(Path("edited.fxb"));
  // With 68 bytes to a record, the second one lies from byte 224 up to 292.
  const size_t record = 56 + 12;
  const std::vector<uint8_t> second(bytes.begin() + long(156 + record),
                                    bytes.begin() + long(156 + 2 * record));
  EXPECT_EQ(second, TFxBytes().ProgramStart(60, "FxCk", 3).Name("Program 2").Floats(edited).Raw());
  EXPECT_EQ(plug->CurrentProgram(), 1);
  EXPECT_EQ(ParameterValues(*plug), edited);
  EXPECT_EQ(plug->CachedParameterValue(2), 0.875f);

  // A failed write leaves them too.
  EXPECT_EQ(Failure([&] { plug->SaveBank(Text("/dev/full")); }),
            "File I/O error: Please make sure that there is enough space available on the "
            "device!");
  EXPECT_EQ(plug->CurrentProgram(), 1);
  // The live edit outlives the failure as well, so the way back does not depend on the file being
  // written.
  EXPECT_EQ(ParameterValues(*plug), edited);
}

// ---- reading

TEST_F(VstProgramFilesTest, ProgramsAndBanksComeBackFromTheirFiles) {
  // The same checks for both formats, first with values, then with chunks. The flag is set before
  // the three plug-ins of that round are loaded.
  for (bool chunks : {false, true}) {
    SCOPED_TRACE(chunks);
    if (chunks) {
      Control().mFlags |= vst::kFlagProgramChunks;
    }
    TPtr<TVstPlug> source = LoadPlug();
    ASSERT_TRUE(source);
    source->SetParameterAndNotify(0, 0.125f);
    source->SetCurrentProgramName(Text("Bright"));
    source->SaveProgram(Text(Path("one.fxp")));
    // The first program's edit is made and its file saved before the switch, so the bank carries
    // an edit in each of its programs.
    source->ChangeProgram(1, false);
    source->SetParameterAndNotify(1, 0.625f);
    source->SaveBank(Text(Path("all.fxb")));

    // A fresh instance, still at its starting values, so what it shows afterwards can only come
    // from the file.
    TPtr<TVstPlug> program = LoadPlug();
    ASSERT_TRUE(program);
    TakeOpcodes();
    program->LoadProgram(Text(Path("one.fxp")));
    const std::vector<int32_t> opcodes = TakeOpcodes();
    // The whole load lies between the begin and end calls, the name and the values included.
    EXPECT_EQ(opcodes.front(), vst::kEffBeginSetProgram);
    EXPECT_EQ(opcodes.back(), vst::kEffEndSetProgram);
    EXPECT_EQ(Utf8(program->CurrentProgramName()), "Bright");
    EXPECT_EQ(program->GetParameterValue(0), 0.125f);
    EXPECT_EQ(program->CachedParameterValue(0), 0.125f);

    TPtr<TVstPlug> bank = LoadPlug();
    ASSERT_TRUE(bank);
    bank->LoadBank(Text(Path("all.fxb")));
    // A loaded bank starts at its first program, although the source had its second one selected
    // when it saved.
    EXPECT_EQ(bank->CurrentProgram(), 0);
    EXPECT_EQ(Utf8(bank->ProgramName(0)), "Bright");
    EXPECT_EQ(ProgramValues(*bank, 0, 3), ProgramValues(*source, 0, 3));
    EXPECT_EQ(ProgramValues(*bank, 1, 3), ProgramValues(*source, 1, 3));
    EXPECT_EQ(ProgramValues(*bank, 1, 3)[1], 0.625f);
    EXPECT_EQ(bank->CachedParameterValue(0), 0.125f);
    Control().mFlags &= ~vst::kFlagProgramChunks;
  }
}

TEST_F(VstProgramFilesTest, ExtraValuesAreReadAndIgnored) {
  Control().mNumParams = 8;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  // Two more than the plug-in's eight parameters. The first eight must arrive in order, 0.1 to
  // 0.8, and the surplus must not make the load fail.
  const std::vector<float> ten = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
  ASSERT_TRUE(WriteFileBytes(
      Path("ten.fxp"), TFxBytes().ProgramStart(0, "FxCk", 10).Name("Ten").Floats(ten).File()));
  plug->LoadProgram(Text(Path("ten.fxp")));
  EXPECT_EQ(ParameterValues(*plug), std::vector<float>(ten.begin(), ten.begin() + 8));
  EXPECT_EQ(Utf8(plug->CurrentProgramName()), "Ten");
}

TEST_F(VstProgramFilesTest, TheNameIsGivenOnlyWhenItDiffers) {
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  ASSERT_TRUE(WriteFileBytes(
      Path("init.fxp"),
      TFxBytes().ProgramStart(0, "FxCk", 3).Name("Init").Floats({0.5f, 0.0f, 0.0f}).File()));
  // The first load finds "Program 1" and sends the new name once; the second finds "Init" already
  // there and sends none.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TakeOpcodes();
    plug->LoadProgram(Text(Path("init.fxp")));
    EXPECT_EQ(Count(TakeOpcodes(), vst::kEffSetProgramName), round == 0 ? 1 : 0);
    EXPECT_EQ(Utf8(plug->CurrentProgramName()), "Init");
  }
}

TEST_F(VstProgramFilesTest, ABankOfMoreProgramsIsRefusedBeforeAnyChange) {
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  TFxBytes bank;
  // Three programs for a plug-in of two. The ID and the records are good, so the count alone is
  // what refuses the file.
  bank.BankStart(0, "FxBk", 3);
  for (int program = 0; program < 3; ++program) {
    // All values are 1, unlike the plug-in's own, so a single program let through would show
    // below.
    bank.ProgramStart(60, "FxCk", 3).Name("Other").Floats({1.0f, 1.0f, 1.0f});
  }
  ASSERT_TRUE(WriteFileBytes(Path("three.fxb"), bank.File()));
  TakeOpcodes();
  // The same text as for a bank of another plug-in.
  EXPECT_EQ(Failure([&] { plug->LoadBank(Text(Path("three.fxb"))); }),
            "This is not a '" + Utf8(plug->DisplayName()) + "' FX Bank!");
  const std::vector<int32_t> opcodes = TakeOpcodes();
  // Neither a selection nor a name was sent, so the count is checked from the header, before the
  // first record is applied.
  EXPECT_EQ(Count(opcodes, vst::kEffSetProgram) + Count(opcodes, vst::kEffSetProgramName), 0);
  EXPECT_EQ(ParameterValues(*plug), std::vector<float>({0.5f, 0.0f, 0.0f}));
}

// ---- bad files

TEST_F(VstProgramFilesTest, BadFilesGiveTheirTexts) {
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  const std::string endOfFile = "Unexpected end of file!";
  const std::string notPreset = "This is not a valid VST FX Preset file!";
  const std::string notBank = "This is not a valid VST FX Bank file!";
  const TFxBytes program =
      TFxBytes().ProgramStart(0, "FxCk", 3).Name("Good").Floats({0.1f, 0.2f, 0.3f});
  // 68 bytes in full: the short rows cut it after 30, two bytes into the name, and after 67,
  // inside the last value.
  const std::vector<uint8_t> whole = program.File();
  struct TRow {
    const char* mCase;
    bool mBank;
    std::vector<uint8_t> mBytes;
    std::string mText;
  };
  // Sizes and counts in a file are promises to be checked against its length. 1 << 28 values would
  // need 2^30 bytes where 4 follow, and 0x7FFFFFF0 claims a chunk of almost 2 GB. These end as a
  // file that is too short, whereas a negative count or a wrong format makes it invalid. The
  // "RIFF" row has 156 bytes, a complete bank header, so it is refused for its first word and not
  // for its length. A record inside a bank must hold values, so "FPCh" is refused there.
  const std::vector<TRow> rows = {
      {"empty", false, {}, endOfFile},
      {"short header", false, std::vector<uint8_t>(whole.begin(), whole.begin() + 30), endOfFile},
      {"short values", false, std::vector<uint8_t>(whole.begin(), whole.end() - 1), endOfFile},
      {"values beyond the file", false,
       TFxBytes().ProgramStart(0, "FxCk", 1 << 28).Name("Huge").Float(0.5f).File(), endOfFile},
      {"negative count", false, TFxBytes().ProgramStart(0, "FxCk", -1).Name("Neg").File(),
       notPreset},
      {"chunk beyond the file", false,
       TFxBytes().ProgramStart(0, "FPCh", 3).Name("Huge").Word(0x7FFFFFF0).Word(0).File(),
       endOfFile},
      {"unknown format", false, TFxBytes().ProgramStart(0, "FxBk", 3).Name("Odd").File(),
       notPreset},
      {"empty bank", true, {}, endOfFile},
      {"bank magic", true, TFxBytes().Magic("RIFF").Word(0).Zeros(148).File(),
       "This is not a VST FX Bank file!"},
      {"other plug-in", true,
       TFxBytes().BankStart(0, "FxBk", 1, vst::FourCharacters('O', 't', 'h', 'r')).File(),
       "This is not a '" + Utf8(plug->DisplayName()) + "' FX Bank!"},
      {"bank format", true, TFxBytes().BankStart(0, "FxCk", 1).File(), notBank},
      {"record magic", true,
       TFxBytes()
           .BankStart(0, "FxBk", 1)
           .ProgramStart(60, "FPCh", 3)
           .Name("One")
           .Floats({0.1f, 0.2f, 0.3f})
           .File(),
       notBank},
      {"bank chunk beyond the file", true,
       TFxBytes().BankStart(0, "FBCh", 2).Word(1 << 30).Word(0).File(), endOfFile},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mCase);
    const std::string path = Path("bad");
    ASSERT_TRUE(WriteFileBytes(path, row.mBytes));
    // Leaves only this row's opcodes for the counts below.
    TakeOpcodes();
    if (row.mBank) {
      EXPECT_EQ(Failure([&] { plug->LoadBank(Text(path)); }), row.mText);
    } else {
      EXPECT_EQ(Failure([&] { plug->LoadProgram(Text(path)); }), row.mText);
      // The program change ends on every road.
      const std::vector<int32_t> opcodes = TakeOpcodes();
      EXPECT_EQ(Count(opcodes, vst::kEffBeginSetProgram), 1);
      EXPECT_EQ(Count(opcodes, vst::kEffEndSetProgram), 1);
    }
    // A refused file changes nothing: values nor name.
    EXPECT_EQ(ParameterValues(*plug), std::vector<float>({0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(Utf8(plug->CurrentProgramName()), "Program 1");
  }
  // A file that cannot be opened gives the same text for loading and saving, programs and banks
  // alike. Saving fails here because the folder does not exist.
  for (bool bank : {false, true}) {
    const TString missing = Text(Path("missing.fxp"));
    EXPECT_EQ(Failure([&] { bank ? plug->LoadBank(missing) : plug->LoadProgram(missing); }),
              "Could not open the file!");
    EXPECT_EQ(Failure([&] {
                bank ? plug->SaveBank(Text(Path("no/such.fxb")))
                     : plug->SaveProgram(Text(Path("no/such.fxp")));
              }),
              "Could not open the file!");
  }
}

// Unlike a refused program file, a bank is applied record by record, and what came before the
// fault is not undone.
TEST_F(VstProgramFilesTest, ABankFailingHalfWayKeepsWhatItRead) {
  Control().mNumPrograms = 3;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  // The second record promises three values and has two, and the third record is absent. The
  // header's size is still right, as File() counts the bytes that are there.
  const std::vector<uint8_t> bank = TFxBytes()
                                        .BankStart(0, "FxBk", 3)
                                        .ProgramStart(60, "FxCk", 3)
                                        .Name("First")
                                        .Floats({0.1f, 0.2f, 0.3f})
                                        .ProgramStart(60, "FxCk", 3)
                                        .Name("Second")
                                        .Floats({0.4f, 0.5f})
                                        .File();
  ASSERT_TRUE(WriteFileBytes(Path("cut.fxb"), bank));
  EXPECT_EQ(Failure([&] { plug->LoadBank(Text(Path("cut.fxb"))); }), "Unexpected end of file!");
  EXPECT_EQ(ProgramValues(*plug, 0, 3), std::vector<float>({0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(Utf8(plug->ProgramName(0)), "First");
  // The load stops at the program it was working on and does not return to the first. Its name had
  // been applied already, since in a record the name comes before the values.
  EXPECT_EQ(plug->CurrentProgram(), 1);
  EXPECT_EQ(Utf8(plug->CurrentProgramName()), "Second");
}

TEST_F(VstProgramFilesTest, TheFixedPartsReadWhatTheyWrite) {
  TFxProgramHeader program;
  program.mChunkMagic = fx::kChunkMagic;
  program.mByteSize = 60;
  program.mFxMagic = fx::kProgramMagic;
  program.mVersion = 1;
  program.mFxId = kTestId;
  program.mFxVersion = 2400;
  program.mNumParams = 3;
  // Copied without a closing zero; the expected bytes show the rest of the field as zeros.
  std::memcpy(program.mName, "Init", 4);
  TFxBankHeader bank;
  bank.mChunkMagic = fx::kChunkMagic;
  bank.mFxMagic = fx::kBankChunkMagic;
  // The bank's remaining fields are left as they are, and the expected bytes show them as zero
  // words.
  bank.mNumPrograms = 7;
  {
    TFile file(Text(Path("headers")));
    ASSERT_TRUE(file.Open(TFile::kWrite));
    // The order belongs to the opened TFile, so the reading side below sets it again. Without it
    // the words would not be sure to come most significant byte first.
    file.SetByteOrder(TFile::kBigEndian);
    WriteFxProgramHeader(file, program);
    WriteFxBankHeader(file, bank);
    file.Close();
  }
  EXPECT_EQ(ReadFileBytes(Path("headers")), TFxBytes()
                                                .ProgramStart(60, "FxCk", 3)
                                                .Name("Init")
                                                .Magic("CcnK")
                                                .Word(0)
                                                .Magic("FBCh")
                                                .Word(0)
                                                .Word(0)
                                                .Word(0)
                                                .Word(7)
                                                .Zeros(128)
                                                .Raw());
  TFile file(Text(Path("headers")));
  ASSERT_TRUE(file.Open(TFile::kRead));
  file.SetByteOrder(TFile::kBigEndian);
  TFxProgramHeader programRead;
  TFxBankHeader bankRead;
  ReadFxProgramHeader(file, programRead);
  ReadFxBankHeader(file, bankRead);
  // Compares the whole struct, so the name's bytes after "Init" must match too.
  EXPECT_EQ(std::memcmp(&programRead, &program, sizeof(program)), 0);
  EXPECT_EQ(std::memcmp(&bankRead, &bank, sizeof(bank)), 0);
  // The two headers, 56 and 156 bytes, are used up. A further read throws instead of handing back
  // a header that is only partly filled.
  EXPECT_EQ(Failure([&] { ReadFxProgramHeader(file, programRead); }), "Unexpected end of file!");
}

}  // namespace

}  // namespace velmora
