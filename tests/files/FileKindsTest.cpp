// File kinds, their wildcards, and the detection of a file's format within
// a kind, over real files made here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/FileKinds.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "foundation/text/Exceptions.h"
#include "scripting/ScriptingFileImportHooks.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using namespace std::string_literals;
using VelmoraTest::Utf8;
using ZipTest::RunTool;
using ZipTest::ToPath;

struct TLoggedLine {
  std::string mTopic;
  std::string mText;
};
// Shared by RecordLine, which appends while it is installed as the exception log writer, and the
// tests, which read and clear it. SetUp and TearDown both empty it so that no line passes from one
// test to the next.
std::vector<TLoggedLine> sLogged;

void RecordLine(const TString& topic, const TString& text) { sLogged.push_back({Utf8(topic), Utf8(text)}); }

// The tag followed by zero bytes up to the size.
std::string Tagged(const std::string& tag, size_t size) {
  std::string bytes = tag;
  // Pads or cuts to exactly the size: Tagged("VMS04", 16) is the five tag characters and eleven
  // zero bytes. The size matters as much as the tag, since several rows test files that are too
  // short.
  bytes.resize(size, '\0');
  return bytes;
}

// An Amiga module's tag at its offset 1080.
std::string AmigaModule(const std::string& tag) { return std::string(1080, 'x') + tag + std::string(60, 'y'); }

// Selects how Make produces the row's file. It also decides what mContent means: the file's bytes
// for kBytes, the name of the archive's entry for the two zip values, and nothing for the others.
enum class TMake { kNothing, kBytes, kZip, kDamagedZip, kFolder };
// What detecting a file logs of a read beyond its end.
enum class TEndOfFile { kAny, kLogged, kNotRead };
// Process-wide state the row needs, applied by the test loop just before detection and reset for
// the next row.
enum class TSetting { kPlain, kPluginMode, kXmRegisteredForSong };

// One row of the detection table, filled as an aggregate in this field order. The last two fields
// have defaults, so a row names them just when it checks the log or needs a special setting.
struct TDetectCase {
  int mKind;
  std::string mName;
  TMake mMake;
  // The bytes, or the zip's one entry name.
  std::string mContent;
  int mExpected;
  TEndOfFile mEndOfFile = TEndOfFile::kAny;
  TSetting mSetting = TSetting::kPlain;
};

// Gives the detectors one signature, so that a table or a loop can go through the kinds by number.
// The multi-sample and sample detectors receive no folder and can judge by the name alone.
int Detect(int kind, const TDirectory& folder, const TString& name) {
  switch (kind) {
    case kFileKindSong: return DetectSongFileType(folder, name);
    case kFileKindInstrument: return DetectInstrumentFileType(folder, name);
    case kFileKindMultiSample: return DetectMultiSampleFileType(name);
    case kFileKindDeviceChain: return DetectDeviceChainFileType(folder, name);
    case kFileKindModulationSet: return DetectModulationSetFileType(folder, name);
    case kFileKindPhrase: return DetectPhraseFileType(folder, name);
    case kFileKindSample: return DetectSampleFileType(name);
    case kFileKindSkin: return DetectSkinFileType(folder, name);
  }
  // An unknown kind fails the test without stopping it; the 0 merely lets the function return.
  ADD_FAILURE() << "no kind " << kind;
  return 0;
}

TStringList Strings(const std::vector<std::string>& texts) {
  TStringList list;
  for (const std::string& text : texts) list.Append(ToPath(text));
  return list;
}

std::vector<std::string> Texts(const TStringList& list) {
  std::vector<std::string> texts;
  for (const TString& text : list) texts.push_back(Utf8(text));
  return texts;
}

}  // namespace

// A folder of the test's own, the tools' registrations of this instance,
// and the exception lines logged while the test runs.
class FileKindsTest : public testing::Test {
 protected:
  void SetUp() override {
    mFolder = VelmoraTest::CurrentTestFolder("kinds-");
    TScriptingFileImportHooks::Create(false);
    sLogged.clear();
    // Installed after the log is emptied, so the record starts with what the test itself causes.
    SetExceptionLogWriter(RecordLine);
  }
  void TearDown() override {
    // The writer is removed before the log is cleared, so nothing can be appended afterwards. The
    // plug-in flag outlives the fixture and is reset here even if a test ended early with it set.
    SetExceptionLogWriter(nullptr);
    sLogged.clear();
    SetPluginModeFlag(false);
    TScriptingFileImportHooks::Destroy();
  }

  void Register(const std::string& category, const std::vector<std::string>& extensions) {
    // Extensions are given without a dot, as in "xm", and come back from the wildcard functions as
    // "*.xm". The callback just reports success; these tests look at who claims a file and do not
    // import it.
    TScriptingFileImportHooks::Instance()->AddFileImportHook(
        {ToPath(category), Strings(extensions), [](const TString&) { return true; }});
  }

  // The zip program's archive of one small entry; damaged: cut before its
  // central directory.
  void MakeZip(const std::string& archive, const std::string& entry, bool damaged) {
    // The counter gives each archive a source folder of its own, so entries of the same name do
    // not meet.
    const std::string source = VelmoraTest::CurrentTestFolder("zip" + std::to_string(mZips++) + "-");
    ASSERT_TRUE(VelmoraTest::WriteFileText(source + entry, "<?xml version=\"1.0\"?><Doc/>\n"));
    // The tool runs inside the source folder and gets the bare entry name, so the archive stores
    // "Song.xml" without a path. Detection looks for that name.
    ASSERT_EQ(RunTool({"zip", "-q", mFolder + archive, entry}, source), 0) << archive;
    if (damaged) {
      std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(mFolder + archive);
      // Makes sure the cut really shortens the archive. A zip keeps its central directory at the
      // end, so the first 40 bytes still begin like a zip but can no longer be listed.
      ASSERT_GT(bytes.size(), 40u);
      bytes.resize(40);
      ASSERT_TRUE(VelmoraTest::WriteFileBytes(mFolder + archive, bytes));
    }
  }

  void Make(const TDetectCase& c) {
    switch (c.mMake) {
      case TMake::kNothing: break;
      case TMake::kBytes: ASSERT_TRUE(VelmoraTest::WriteFileText(mFolder + c.mName, c.mContent)); break;
      case TMake::kZip: MakeZip(c.mName, c.mContent, false); break;
      case TMake::kDamagedZip: MakeZip(c.mName, c.mContent, true); break;
      // A folder carrying a file's name: the path exists, yet there are no bytes to read from it.
      case TMake::kFolder: ASSERT_TRUE(TDirectory(ToPath(mFolder + c.mName)).Create(false)); break;
    }
  }

  // Looks for this exact topic and text among the recorded lines, so other logged exceptions do
  // not count as a read beyond the end.
  bool LoggedEndOfFile() const {
    for (const TLoggedLine& line : sLogged)
      if (line.mTopic == "Exception" && line.mText == "Unexpected end of file!") return true;
    return false;
  }

  std::string mFolder;
  int mZips = 0;
};

// Takes each row through the same steps: make the file, apply the setting, empty the log, detect,
// then compare the type and, where the row asks, the log.
TEST_F(FileKindsTest, DetectsEachFileWithinItsKind) {
  using enum TMake;
  const TEndOfFile logged = TEndOfFile::kLogged, unread = TEndOfFile::kNotRead;
  // Many rows come in pairs around a limit: "IMPMtune" with two zero bytes is an IT module, with
  // one it is damaged; 1080 bytes without a tag are too short for an Amiga module. The s suffix
  // keeps embedded zeros. Without it "MThd\0\0\0\x06" would shrink to the four bytes of the
  // "four.mid" row. Row order matters for repeated names, because the first row that creates the
  // file decides its content.
  const std::vector<TDetectCase> cases = {
      // Songs: zipped, tagged binaries, and the foreign modules by their signatures.
      {kFileKindSong, "song.xvms", kZip, "Song.xml", kSongFileZipped},
      {kFileKindSong, "lower.xvms", kZip, "song.xml", kSongFileZipped},
      {kFileKindSong, "other.xvms", kZip, "Other.xml", kFileTypeNotOfKind},
      {kFileKindSong, "plain.xvms", kBytes, "<Song/>", kFileTypeDamaged},
      {kFileKindSong, "damaged.xvms", kDamagedZip, "Song.xml", kFileTypeDamaged},
      {kFileKindSong, "missing.xvms", kNothing, "", kFileTypeDamaged},
      {kFileKindSong, "old.vms", kBytes, Tagged("TDM02", 16), kSongFileTooOld},
      {kFileKindSong, "old.tdm", kBytes, Tagged("VMS03", 16), kSongFileTooOld},
      {kFileKindSong, "binary.tdm", kBytes, Tagged("VMS04", 16), kSongFileBinary},
      {kFileKindSong, "binary.vms", kBytes, Tagged("VMS018", 16), kSongFileBinary},
      // The tag's zero byte counts: "VMS01" followed by a '9' is none of them.
      {kFileKindSong, "unknown.vms", kBytes, Tagged("VMS019", 16), kFileTypeNotOfKind},
      {kFileKindSong, "nine.vms", kBytes, Tagged("VMS05", 9), kFileTypeDamaged, unread},
      {kFileKindSong, "folder.vms", kFolder, "", kFileTypeDamaged},
      {kFileKindSong, "missing.tdm", kNothing, "", kFileTypeDamaged},
      {kFileKindSong, "oldest.qvk", kBytes, Tagged("GLKKSNG7", 12), kSongFileTooOld},
      {kFileKindSong, "earlier.qvk", kBytes, Tagged("QVK22", 12), kSongFileTooOld},
      {kFileKindSong, "unknown.qvk", kBytes, Tagged("TDM01", 12), kFileTypeDamaged},
      {kFileKindSong, "tune.mid", kBytes, "MThd\0\0\0\x06"s, kSongFileMidi},
      {kFileKindSong, "tune.MIDI", kBytes, "RIFF\0\0\0\x06"s, kFileTypeNotOfKind},
      {kFileKindSong, "four.mid", kBytes, "MThd", kFileTypeDamaged},
      {kFileKindSong, "tune.xm", kBytes, "Extended Module: Tune\x1a", kSongFileXmModule},
      {kFileKindSong, "other.xm", kBytes, "Extended module: Tune\x1a", kFileTypeNotOfKind},
      {kFileKindSong, "short.xm", kBytes, "Extended Module: ", kFileTypeDamaged},
      {kFileKindSong, "tune.it", kBytes, "IMPMtune\0\0"s, kSongFileItModule},
      {kFileKindSong, "other.it", kBytes, "IMPXtune\0\0"s, kFileTypeNotOfKind},
      {kFileKindSong, "nine.it", kBytes, "IMPMtune\0"s, kFileTypeDamaged},
      {kFileKindSong, "mod.breakbeat", kBytes, AmigaModule("M.K."), kSongFileAmigaModule},
      {kFileKindSong, "tune.MOD", kBytes, AmigaModule("8CHN"), kSongFileAmigaModule},
      {kFileKindSong, "other.mod", kBytes, AmigaModule("M.K!"), kFileTypeNotOfKind},
      {kFileKindSong, "short.mod", kBytes, std::string(1080, 'x'), kFileTypeDamaged},
      {kFileKindSong, "notes.txt", kBytes, "text", kFileTypeNotOfKind},
      // A tool's importer takes .xm files over before they are opened.
      {kFileKindSong, "missing.xm", kNothing, "", kSongFileRegisteredImport, unread, TSetting::kXmRegisteredForSong},
      {kFileKindSong, "tune.it", kBytes, "IMPMtune\0\0"s, kSongFileItModule, TEndOfFile::kAny,
       TSetting::kXmRegisteredForSong},
      // The plug-in loads no song at all.
      {kFileKindSong, "song.xvms", kZip, "Song.xml", kFileTypeNotOfKind, unread, TSetting::kPluginMode},
      {kFileKindSong, "tune.xm", kBytes, "Extended Module: Tune\x1a", kFileTypeNotOfKind, unread,
       TSetting::kPluginMode},
      {kFileKindSong, "missing.xm", kNothing, "", kFileTypeNotOfKind, unread, TSetting::kPluginMode},
      // Instruments.
      {kFileKindInstrument, "inst.xvmi", kZip, "Instrument.xml", kInstrumentFileZipped},
      {kFileKindInstrument, "other.xvmi", kZip, "Song.xml", kFileTypeDamaged},
      {kFileKindInstrument, "plain.xvmi", kBytes, "<Instrument/>", kFileTypeDamaged},
      {kFileKindInstrument, "damaged.xvmi", kDamagedZip, "Instrument.xml", kFileTypeDamaged},
      {kFileKindInstrument, "oldest.vmi", kBytes, Tagged("GLKKINS2", 12), kInstrumentFileTooOld},
      {kFileKindInstrument, "old.vmi", kBytes, Tagged("VMSINST1", 12), kInstrumentFileTooOld},
      {kFileKindInstrument, "binary.vmi", kBytes, Tagged("VMSINST4", 12), kInstrumentFileBinary},
      {kFileKindInstrument, "unknown.vmi", kBytes, Tagged("VMSINST5", 12), kFileTypeDamaged},
      {kFileKindInstrument, "short.vmi", kBytes, "VMSIN", kFileTypeDamaged, logged},
      {kFileKindInstrument, "inst.xi", kBytes, "Extended Instrument: Piano\x1a", kInstrumentFileXi},
      {kFileKindInstrument, "other.xi", kBytes, "Extended Instrumental Piano", kFileTypeDamaged},
      {kFileKindInstrument, "ten.xi", kBytes, "Extended I", kFileTypeDamaged, logged},
      {kFileKindInstrument, "folder.xi", kFolder, "", kFileTypeDamaged},
      {kFileKindInstrument, "offered.qvi", kBytes, Tagged("QVI", 32), kFileTypeNotOfKind},
      {kFileKindInstrument, "song.xvms", kZip, "Song.xml", kFileTypeNotOfKind},
      // Device chains: plain XML or a zip of "DeviceChain.xml", or the older binary.
      {kFileKindDeviceChain, "plain.xvmt", kBytes, "<DeviceChain/>", kDeviceChainFileXml},
      {kFileKindDeviceChain, "chain.xvmt", kZip, "devicechain.XML", kDeviceChainFileXml},
      {kFileKindDeviceChain, "other.xvmt", kZip, "Instrument.xml", kFileTypeDamaged},
      {kFileKindDeviceChain, "damaged.xvmt", kDamagedZip, "DeviceChain.xml", kFileTypeDamaged},
      {kFileKindDeviceChain, "old.vmt", kBytes, Tagged("VMSTRFX0", 12), kDeviceChainFileBinary},
      {kFileKindDeviceChain, "unknown.vmt", kBytes, Tagged("VMSTRFX1", 12), kFileTypeDamaged},
      {kFileKindDeviceChain, "short.vmt", kBytes, "VMSTRFX0", kFileTypeDamaged, logged},
      {kFileKindDeviceChain, "chain.txt", kBytes, "text", kFileTypeNotOfKind},
      // The plain XML documents and the multi-samples go by their names.
      {kFileKindModulationSet, "set.XVMO", kNothing, "", kDocumentFileXml},
      {kFileKindModulationSet, "set.xvmz", kNothing, "", kFileTypeNotOfKind},
      {kFileKindPhrase, "phrase.xvmz", kNothing, "", kDocumentFileXml},
      {kFileKindPhrase, "phrase.xvmo", kNothing, "", kFileTypeNotOfKind},
      {kFileKindSkin, "theme.xvmc", kNothing, "", kDocumentFileXml},
      {kFileKindSkin, "theme.xml", kNothing, "", kDocumentFileXml},
      {kFileKindSkin, "theme.txt", kNothing, "", kFileTypeNotOfKind},
      {kFileKindMultiSample, "piano.SFZ", kNothing, "", kMultiSampleFileSfz},
      {kFileKindMultiSample, "piano.xvmi", kNothing, "", kFileTypeNotOfKind},
      // Samples by name alone; what is neither audio nor a document is raw data.
      {kFileKindSample, "loop.wav", kNothing, "", kSampleFileAudio, unread},
      {kFileKindSample, "loop.flac", kBytes, "no flac at all", kSampleFileAudio, unread},
      {kFileKindSample, "notes.txt", kNothing, "", kSampleFileRaw, unread},
      {kFileKindSample, "noextension", kNothing, "", kSampleFileRaw, unread},
      {kFileKindSample, "inst.xvmi", kNothing, "", kFileTypeNotOfKind, unread},
      {kFileKindSample, "song.XVMS", kNothing, "", kFileTypeNotOfKind, unread},
      {kFileKindSample, "chain.xvmt", kNothing, "", kFileTypeNotOfKind, unread},
  };
  const TDirectory folder(ToPath(mFolder));
  for (const TDetectCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // Rows of one name share the file the first of them made.
    if (c.mMake == kNothing || VelmoraTest::ReadFileBytes(mFolder + c.mName).empty()) Make(c);
    // Set for each row, true or false, so a plug-in row does not affect the one after it. The
    // registrations are removed for the same reason.
    SetPluginModeFlag(c.mSetting == TSetting::kPluginMode);
    TScriptingFileImportHooks::Instance()->RemoveAllFileImportHooks();
    if (c.mSetting == TSetting::kXmRegisteredForSong) Register("song", {"xm"});
    // Emptied after the file is made and the setting applied, so the checks below see lines from
    // detection alone.
    sLogged.clear();

    EXPECT_EQ(Detect(c.mKind, folder, ToPath(c.mName)), c.mExpected);
    if (c.mEndOfFile == TEndOfFile::kLogged) {
      EXPECT_TRUE(LoggedEndOfFile());
    } else if (c.mEndOfFile == TEndOfFile::kNotRead) {
      // Stricter than the absence of an end-of-file line: nothing at all may have been logged.
      EXPECT_TRUE(sLogged.empty());
    }
  }
}

// Whatever a file holds, a tool's registration for its kind claims it first.
TEST_F(FileKindsTest, RegisteredImportsComeFirstInEveryKind) {
  // Indexed by kind, so the order must follow the kind numbers. Modulation sets, phrases and skins
  // share the one document value, at positions 4, 5 and 7.
  const int expected[kFileKindCount] = {kSongFileRegisteredImport,        kInstrumentFileRegisteredImport,
                                        kMultiSampleFileRegisteredImport, kDeviceChainFileRegisteredImport,
                                        kDocumentFileRegisteredImport,    kDocumentFileRegisteredImport,
                                        kSampleFileRegisteredImport,      kDocumentFileRegisteredImport};
  const TDirectory folder(ToPath(mFolder));
  const TStringList kinds = FileKindNames();
  for (int kind = 0; kind < kFileKindCount; ++kind) {
    SCOPED_TRACE(kind);
    // Clears the previous kind's hooks, so the first detection below runs with nothing registered.
    TScriptingFileImportHooks::Instance()->RemoveAllFileImportHooks();
    // A damaged file of the kind's own extension, and an unknown one.
    const std::string own = Utf8(FileKindSaveWildcard(TFileKind(kind))).substr(1);
    // The save wildcard without its star is the extension with its dot: "*.xvms" gives
    // "damaged.xvms". The hooks want it without the dot, hence the further substr(1) below.
    ASSERT_TRUE(VelmoraTest::WriteFileText(mFolder + "damaged" + own, "x"));
    // The result before registration has to differ from the expected one; otherwise the later
    // check would pass without the hook having any effect.
    const int unclaimed = Detect(kind, folder, ToPath("damaged" + own));
    EXPECT_NE(unclaimed, expected[kind]);

    TString category = kinds[kind];
    // Registering "SONG" for the kind named "Song" shows that categories match regardless of case.
    category.ToUpper();
    // A hook of a foreign category with the same extensions is added first, so the kind's own hook
    // has to be found behind it.
    Register("Other", {own.substr(1), "data"});
    Register(Utf8(category), {"data", own.substr(1)});
    EXPECT_EQ(Detect(kind, folder, ToPath("damaged" + own)), expected[kind]);
    // This file does not exist and its extension is in capitals, so the claim rests on the name
    // alone and ignores case.
    EXPECT_EQ(Detect(kind, folder, ToPath("missing.DATA")), expected[kind]);
    // No hook has this extension, so the usual answer returns: raw data for samples, not of the
    // kind for the rest.
    EXPECT_EQ(Detect(kind, folder, ToPath("missing.other")),
              kind == kFileKindSample ? kSampleFileRaw : kFileTypeNotOfKind);
  }
}

TEST_F(FileKindsTest, KindsHaveTheirNamesAndSaveWildcards) {
  // The order is part of the check, since names are looked up by kind number, as the test above
  // does.
  EXPECT_EQ(Texts(FileKindNames()), (std::vector<std::string>{"Song", "Instrument", "Multi-Sample", "Effect Chain",
                                                              "Modulation Set", "Phrase", "Sample", "Skin"}));
  std::vector<std::string> saved;
  // Runs one step past both ends of the range, from -1 to kFileKindCount, so the list has ten
  // entries for eight kinds. The two outside values must give an empty wildcard.
  for (int kind = -1; kind <= kFileKindCount; ++kind) saved.push_back(Utf8(FileKindSaveWildcard(TFileKind(kind))));
  EXPECT_EQ(saved, (std::vector<std::string>{"", "*.xvms", "*.xvmi", "*.sfz", "*.xvmt", "*.xvmo", "*.xvmz", "*.wav",
                                             "*.xvmc", ""}));
}

TEST_F(FileKindsTest, LoadWildcardsAreTheBuiltInOnesThenTheRegisteredOnes) {
  // Indexed by kind and compared as ordered lists, so a reordered wildcard fails as well as a
  // missing one.
  const std::vector<std::vector<std::string>> builtIn = {
      {"*.xvms", "*.vms", "*.tdm", "*.qvk", "*.xm", "*.it", "*.mod", "*.mid", "*.midi"},
      {"*.xvmi", "*.vmi", "*.qvi", "*.xi"},
      {"*.sfz"},
      {"*.xvmt", "*.vmt"},
      {"*.xvmo"},
      {"*.xvmz"},
      {"*.aif", "*.aiff", "*.aifc", "*.au", "*.fla", "*.flac", "*.snd", "*.wav", "*.aac", "*.ogg", "*.mp2", "*.mp3",
       "*.m4a", "*.mp4", "*.mp4a", "*.wma"},
      {"*.xml", "*.xvmc"},
  };
  std::vector<std::string> all;
  for (int kind = 0; kind < kFileKindCount; ++kind) {
    EXPECT_EQ(Texts(FileKindLoadWildcards(TFileKind(kind))), builtIn[size_t(kind)]) << kind;
    EXPECT_TRUE(RegisteredImportWildcards(TFileKind(kind)).IsEmpty()) << kind;
    all.insert(all.end(), builtIn[size_t(kind)].begin(), builtIn[size_t(kind)].end());
  }
  // With nothing registered, the complete list is the kinds' lists joined in kind order.
  EXPECT_EQ(Texts(AllLoadWildcards()), all);

  // Registrations in their order, each wildcard once; one the kind offers
  // already is not repeated.
  Register("sample", {"rex", "wav"});
  Register("Song", {"xm"});
  Register("SAMPLE", {"rx2", "rex"});
  // The two sample registrations merge across their different spellings: "rex" and "wav" from the
  // first, then "rx2" from the second, whose repeated "rex" is dropped. "*.wav" stays in this list
  // although it is built in.
  EXPECT_EQ(Texts(RegisteredImportWildcards(kFileKindSample)), (std::vector<std::string>{"*.rex", "*.wav", "*.rx2"}));
  std::vector<std::string> samples = builtIn[kFileKindSample];
  samples.push_back("*.rex");
  samples.push_back("*.rx2");
  // Here the registered "*.wav" is left out because the built-in list has it, so just "*.rex" and
  // "*.rx2" are added at the end.
  EXPECT_EQ(Texts(FileKindLoadWildcards(kFileKindSample)), samples);
  // Registering "xm" leaves the song list unchanged, as "*.xm" is built in; the registered list on
  // the next line still reports it.
  EXPECT_EQ(Texts(FileKindLoadWildcards(kFileKindSong)), builtIn[kFileKindSong]);
  EXPECT_EQ(Texts(RegisteredImportWildcards(kFileKindSong)), (std::vector<std::string>{"*.xm"}));

  // The plug-in offers no song file but the registered ones.
  SetPluginModeFlag(true);
  // The same "*.xm" now comes from the registration, since the built-in song wildcards are gone in
  // plug-in mode.
  EXPECT_EQ(Texts(FileKindLoadWildcards(kFileKindSong)), (std::vector<std::string>{"*.xm"}));
  // Songs are the first kind, so the complete list now begins with the registered wildcard instead
  // of "*.xvms".
  EXPECT_EQ(Texts(AllLoadWildcards()).front(), "*.xm");
}

}  // namespace velmora
