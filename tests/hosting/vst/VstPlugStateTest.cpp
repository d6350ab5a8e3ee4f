/*
 * Checks what TVstPlug shows and keeps for a loaded test plug-in: cleaned texts, clamped values,
 * programs with their unsaved edits, chunks and the information text. A test writes the plug-in's
 * behaviour into Control(), loads it through LoadPlug and compares the host's answers with the
 * plug-in's own memory, reached by TestEffectOf, or with the opcodes it was sent. TakeOpcodes
 * empties that record, so it is called just before the step to be measured. A parameter's value
 * lives both in the plug-in and in the host's cache, and a change on one side need not show on the
 * other, which is why several checks read both.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/Messages.h"
#include "hosting/vst/VstTestSupport.h"
#include "support/RefusedSystemCalls.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::RefuseSystemCalls;
using VelmoraTest::TestEffectOf;
using VelmoraTest::TestPlugPath;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Clears the whole field first, so nothing of an earlier, longer text stays behind. At most bytes
// - 1 characters are copied, which leaves a closing zero even when the text is cut; bytes must be
// at least 1.
void SetText(char* field, size_t bytes, const std::string& text) {
  std::memset(field, 0, bytes);
  std::strncpy(field, text.c_str(), bytes - 1);
}

// Reads exactly four characters, so the text must have at least that many.
int32_t Id(const char* text) { return vst::FourCharacters(text[0], text[1], text[2], text[3]); }

class VstPlugStateTest : public VelmoraTest::TTestPlugTest {
 protected:
  // The program files in the instance's temporary folder.
  static int TemporaryProgramFiles() {
    // Counted before and after a program switch: a file left behind would raise the number.
    TStringList names;
    TStringList filters;
    filters.Append(TString(u"*.fxp"));
    TDirectory::Temp().FileNames(names, filters);
    return int(names.Count());
  }
};

// ---- texts of parameters and values

TEST_F(VstPlugStateTest, ParameterTextsAreCleanedAndFilledIn) {
  // The first four fields go into the plug-in, the mShown ones are what the host must make of
  // them.
  struct TRow {
    const char* mName;
    const char* mLabel;
    const char* mDisplay;
    float mValue;
    const char* mShownName;
    const char* mShownLabel;
    const char* mShownDisplay;
    float mShownValue;
  };
  // Line breaks inside a text become a space, those at its ends go. A label that is just
  // "Unknown", in either case, vanishes, while "Unknown Hz" stays. Values are held to 0..1, so 1.5
  // gives 1 and -0.5 gives 0, and NaN gives 0. An empty display is filled with the value in six
  // decimals, taken before clamping: the third row shows "-0.500000" beside the value 0. An empty
  // name becomes "Parameter: " and the index counted from zero.
  const std::vector<TRow> rows = {
      {"Gain", "Unknown", "", 0.25f, "Gain", "", "0.250000", 0.25f},
      {" Cut\noff ", "UNKNOWN", " 1.5\r\n", 1.5f, "Cut off", "", "1.5", 1.0f},
      {"Drive\r\n", "Unknown Hz", "", -0.5f, "Drive", "Unknown Hz", "-0.500000", 0.0f},
      {"", " dB\n", "12 dB", std::numeric_limits<float>::quiet_NaN(), "Parameter: 3", "dB", "12 dB",
       0.0f},
  };
  Control().mOwnParameterTexts = 1;
  Control().mNumParams = int32_t(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SetText(Control().mParameterNames[i], sizeof(Control().mParameterNames[i]), rows[i].mName);
    SetText(Control().mParameterLabels[i], sizeof(Control().mParameterLabels[i]), rows[i].mLabel);
    SetText(Control().mParameterDisplays[i], sizeof(Control().mParameterDisplays[i]),
            rows[i].mDisplay);
  }
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const int index = int(i);
    plug->SetParameterAndNotify(index, rows[i].mValue);
    const TAudioPluginParameterInfo info = plug->ParameterName(index);
    EXPECT_EQ(Utf8(info.mName), rows[i].mShownName);
    EXPECT_EQ(Utf8(info.mUnitLabel), rows[i].mShownLabel);
    EXPECT_EQ(info.mValue, rows[i].mShownValue);
    EXPECT_EQ(Utf8(plug->ParameterDisplay(index)), rows[i].mShownDisplay);
  }
}

TEST_F(VstPlugStateTest, ValuesAndTextsConvertOnlyWhenThePlugInAnswersOne) {
  Control().mNumParams = 2;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  // Outside 0..1, so it shows at the end that refused calls left the caller's variable alone.
  float value = -1.0f;
  // The answer must be exactly 1: 2 is tried because a mere test for non-zero would take it as a
  // yes.
  for (int32_t answer : {0, 2}) {
    Control().mVendorSpecificAnswer = answer;
    SetText(Control().mTextToValue, sizeof(Control().mTextToValue), "0.75");
    EXPECT_EQ(Utf8(plug->ParameterValueToText(0, 0.25f)), "");
    EXPECT_FALSE(plug->TextToParameterValue(0, Text("0.75"), value));
    EXPECT_FALSE(plug->SetParameterFromText(0, Text("0.75")));
    EXPECT_EQ(plug->GetParameterValue(0), 0.5f);
  }
  EXPECT_EQ(value, -1.0f);

  Control().mVendorSpecificAnswer = 1;
  EXPECT_EQ(Utf8(plug->ParameterValueToText(0, 0.25f)), "0.250 units");
  EXPECT_EQ(plug->GetParameterValue(0), 0.5f);  // only a text was asked for
  // Index 2 is the first past the two parameters, and gives an empty text although the plug-in
  // would answer 1.
  EXPECT_EQ(Utf8(plug->ParameterValueToText(2, 0.25f)), "");

  struct TRow {
    const char* mWritten;
    float mValue;
  };
  // The written text is parsed and then clamped: "1.5" gives 1 and "-2" gives 0. A comma counts as
  // the decimal point, so "0,25" is 0.25. "loud" holds no number and gives 0, yet the call still
  // returns true, since success means only that the plug-in answered.
  for (const TRow& row : std::vector<TRow>{
           {"1.5", 1.0f}, {"-2", 0.0f}, {"0.375", 0.375f}, {"0,25", 0.25f}, {"loud", 0.0f}}) {
    SCOPED_TRACE(row.mWritten);
    SetText(Control().mTextToValue, sizeof(Control().mTextToValue), row.mWritten);
    EXPECT_TRUE(plug->TextToParameterValue(1, Text("typed"), value));
    EXPECT_EQ(value, row.mValue);
    EXPECT_STREQ(Control().mLastTextToValueInput, "typed");
  }
  // The host's text: 8-bit, at most 255 bytes.
  EXPECT_TRUE(plug->TextToParameterValue(1, Text(std::string(300, 'x')), value));
  EXPECT_EQ(std::string(Control().mLastTextToValueInput), std::string(255, 'x'));

  // The result is false here too, as with a plug-in that refuses, although 0.125 arrives in the
  // plug-in and in the cache. Callers cannot tell from it whether the text took effect.
  SetText(Control().mTextToValue, sizeof(Control().mTextToValue), "0.125");
  EXPECT_FALSE(plug->SetParameterFromText(1, Text("-12 dB")));
  EXPECT_EQ(plug->GetParameterValue(1), 0.125f);
  EXPECT_EQ(plug->CachedParameterValue(1), 0.125f);
}

// ---- programs

TEST_F(VstPlugStateTest, ProgramsHaveTheirNames) {
  Control().mNumPrograms = 4;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  EXPECT_EQ(Utf8(plug->ProgramName(0)), "Program 1");
  EXPECT_EQ(Utf8(plug->ProgramName(3)), "Program 4");
  // Indices on both sides of 0..3 give an empty text.
  EXPECT_EQ(Utf8(plug->ProgramName(4)), "");
  EXPECT_EQ(Utf8(plug->ProgramName(-1)), "");
  plug->SetProgram(2);
  // The new name goes through the same cleaning as the parameter texts.
  plug->SetCurrentProgramName(Text(" Warm\nPad "));
  EXPECT_EQ(Utf8(plug->CurrentProgramName()), "Warm Pad");
  EXPECT_EQ(Utf8(plug->ProgramName(2)), "Warm Pad");
  EXPECT_EQ(plug->CurrentProgram(), 2);
}

// This plug-in gives no names by index and drops a program's edits on a switch. Reading another
// program's name therefore puts the current edits at risk, and they have to be stored and brought
// back around it.
TEST_F(VstPlugStateTest, PeekingAtAnotherProgramKeepsTheCurrentOneWithItsEdits) {
  Control().mNumPrograms = 4;
  Control().mNamesIndexedAnswer = 0;
  Control().mProgramsKeepEdits = 0;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  plug->ChangeProgram(2, false);
  // Never stored in program 2 itself, so 0.9 can only survive the peeking if the host rescues it.
  plug->SetParameterAndNotify(0, 0.9f);
  const int filesBefore = TemporaryProgramFiles();
  TakeOpcodes();

  EXPECT_EQ(Utf8(plug->ProgramName(2)), "Program 3");  // the current one: no switch
  EXPECT_EQ(Count(TakeOpcodes(), vst::kEffSetProgram), 0);

  EXPECT_EQ(Utf8(plug->ProgramName(0)), "Program 1");
  EXPECT_EQ(Utf8(plug->ProgramName(1)), "Program 2");
  EXPECT_EQ(plug->CurrentProgram(), 2);
  EXPECT_EQ(plug->GetParameterValue(0), 0.9f);
  EXPECT_EQ(plug->CachedParameterValue(0), 0.9f);
  // The untouched parameter still has program 2's own value, so the whole program came back and
  // not just the edited one.
  EXPECT_EQ(plug->GetParameterValue(1), TestEffectOf(*plug).mProgramValues[2][1]);
  EXPECT_EQ(TemporaryProgramFiles(), filesBefore);
}

// The guard saves the current program to the given path when built; when it goes out of scope it
// selects that program again, loads the file and removes it. Each row breaks a different step, and
// none may throw out of the destructor.
TEST_F(VstPlugStateTest, TheSwitchGuardLoadsBackOnlyWhatItSavedAndNeverThrows) {
  Control().mNumPrograms = 4;
  Control().mProgramsKeepEdits = 0;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  struct TRow {
    const char* mCase;
    std::string mPath;
    bool mSpoilFile;
    float mRestored;
    const char* mLogged;
  };
  // 0.9 is the edit made below, 0.1 the value the plug-in keeps for program 2. The edit returns
  // only when both the saving and the loading work; otherwise the stored value shows and the
  // reason is logged once.
  const std::vector<TRow> rows = {
      {"saved and loaded", mFolder + "guard.fxp", false, 0.9f, nullptr},
      {"not saved", mFolder + "missing/guard.fxp", false, 0.1f,
       "Failed to save the current program: Could not open the file!"},
      {"load fails", mFolder + "spoilt.fxp", true, 0.1f,
       "Failed to restore the current program: Unexpected end of file!"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mCase);
    plug->ChangeProgram(2, false);
    plug->SetParameterAndNotify(0, 0.9f);
    {
      TVstPlug::TProgramSwitchGuard guard(*plug, Text(row.mPath));
      if (row.mSpoilFile) {
        // Written after the guard has saved, so it replaces a good file. Only the first four bytes
        // of a program file are there, and the load runs out of data right after them.
        VelmoraTest::WriteFileText(row.mPath, "CcnK");
      }
      // Sent straight to the plug-in, so the return to program 2 is the guard's work alone.
      plug->Dispatch(vst::kEffSetProgram, 0, 0);
    }
    EXPECT_EQ(plug->CurrentProgram(), 2);
    // Without its file the program comes back as the plug-in keeps it.
    EXPECT_FLOAT_EQ(plug->GetParameterValue(0), row.mRestored);
    // The file is gone after a failed load as well, not just after a good one.
    EXPECT_FALSE(TFile(Text(row.mPath)).Exists());
    if (row.mLogged) {
      EXPECT_EQ(LogCount(row.mLogged), 1);
    }
  }
}

TEST_F(VstPlugStateTest, ProgramWorkAroundsByUniqueId) {
  // Static, because the sleep function below is a lambda without captures and can reach nothing
  // local.
  static std::vector<std::pair<int, int>> sPauses;  // milliseconds, opcodes before
  static VelmoraTest::TTestPlugControl* spControl;
  spControl = &Control();
  struct TRow {
    const char* mId;
    bool mRefreshesAfterSetProgram;
    bool mPausesBeforeBegin;
    bool mSelectsAgainAfterChunk;
  };
  // The first row has the test plug-in's usual ID and shows the normal behaviour; each later one
  // departs from it in at least one point.
  for (const TRow& row : std::vector<TRow>{{"VTst", true, false, false},
                                           {"2900", false, false, false},
                                           {"sQid", true, true, false},
                                           {"6563", true, false, true},
                                           {"HJKL", true, false, true}}) {
    SCOPED_TRACE(row.mId);
    Control().mUniqueId = Id(row.mId);
    Control().mNumPrograms = 4;
    Control().mFlags |= vst::kFlagProgramChunks;
    TPtr<TVstPlug> plug = LoadPlug();
    ASSERT_TRUE(plug);

    // Written behind the host's back, so the cache still has 0.5. After the switch a refresh finds
    // program 1's 0.05, and without one the cache stays at 0.5. A refresh made too early, before
    // the switch, would give 0.8 and fail in both cases.
    TestEffectOf(*plug).mParameters[0] = 0.8f;
    plug->SetProgram(1);
    EXPECT_FLOAT_EQ(plug->CachedParameterValue(0), row.mRefreshesAfterSetProgram ? 0.05f : 0.5f);

    sPauses.clear();
    // Records the pause instead of waiting, with the number of opcodes sent so far. {10000, 0}
    // thus means ten seconds asked for before anything reached the plug-in.
    TVstPlug::SetSleepFunction([](int milliseconds) {
      sPauses.push_back({milliseconds, spControl->mOpcodeCount});
    });
    TakeOpcodes();
    plug->BeginSetProgram();
    // The function is set for the class, not for this instance, and would otherwise go on
    // recording in later tests.
    TVstPlug::SetSleepFunction(nullptr);
    EXPECT_EQ(TakeOpcodes(), std::vector<int32_t>{vst::kEffBeginSetProgram});
    using TPauses = std::vector<std::pair<int, int>>;
    const TPauses pauses = row.mPausesBeforeBegin ? TPauses{{10000, 0}} : TPauses{};
    EXPECT_EQ(sPauses, pauses);

    const TByteArray chunk = plug->GetChunk();
    TakeOpcodes();
    plug->SetChunk(chunk.Data(), chunk.Size());
    const std::vector<int32_t> opcodes = TakeOpcodes();
    ASSERT_FALSE(opcodes.empty());
    EXPECT_EQ(opcodes.front(), vst::kEffSetChunk);
    // With the chunk call proved to come first, a program selection counted here must have
    // followed it.
    EXPECT_EQ(Count(opcodes, vst::kEffSetProgram), row.mSelectsAgainAfterChunk ? 1 : 0);
    EXPECT_EQ(plug->CurrentProgram(), 1);
    plug->Unload();
  }
}

// ---- chunks

TEST_F(VstPlugStateTest, TheChunkIsTheBankAndSettingItRefreshesTheCache) {
  Control().mNumPrograms = 3;
  Control().mFlags |= vst::kFlagProgramChunks;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  TByteArray chunk = plug->GetChunk();
  // One word, then a block of equal size for each of the three programs.
  ASSERT_EQ(chunk.Size(), 4 + 3 * VelmoraTest::kTestPlugChunkProgramBytes);
  EXPECT_EQ(std::memcmp(chunk.Data(), TestEffectOf(*plug).mChunk, size_t(chunk.Size())), 0);

  // Program 1 (the first's values start after the word and the name).
  const float louder = 0.8f;
  std::memcpy(chunk.Data() + 4 + VelmoraTest::kTestPlugNameBytes, &louder, 4);
  plug->SetChunk(chunk.Data(), chunk.Size());
  // Index 0 marks a whole bank in the VST interface, 1 a single program.
  EXPECT_EQ(TestEffectOf(*plug).mLastSetChunkIndex, 0);
  EXPECT_EQ(TestEffectOf(*plug).mLastSetChunkSize, chunk.Size());
  // No parameter was set through the host, so 0.8 can only be in the cache because SetChunk read
  // the values again.
  EXPECT_EQ(plug->CachedParameterValue(0), 0.8f);

  Control().mChunkSizeZero = 1;
  EXPECT_EQ(plug->GetChunk().Size(), 0);
}

// A plug-in's size is its word only: each lie is refused with a message
// and nothing past its memory is read (the sanitizer's tree would see a
// read past the heap buffer; the unmapped page would fault).
TEST_F(VstPlugStateTest, ChunksThatLieAboutTheirSizeAreRefusedUnread) {
  struct TRow {
    VelmoraTest::TTestPlugChunkLie mLie;
    const char* mSizeText;
  };
  // Each size is one that a careless check lets through. 4294967312 is 2^32 + 16: cut to 32 bits
  // it would read as a harmless 16, so the size must be judged at full width. -1 would turn into a
  // huge number if taken as unsigned.
  const std::vector<TRow> rows = {
      {VelmoraTest::kChunkHugeOverSmallBuffer, "(2147483647 bytes)"},
      {VelmoraTest::kChunkNegativeSize, "(-1 bytes)"},
      {VelmoraTest::kChunkPastMappedMemory, "(65536 bytes)"},
      {VelmoraTest::kChunkBeyond32Bits, "(4294967312 bytes)"},
  };
  // The presenter is a plain function with an owner pointer; here the owner is the vector that
  // collects the texts.
  struct TShown {
    static void Present(void* owner, const TString& text, TMessageKind) {
      static_cast<std::vector<std::string>*>(owner)->push_back(Utf8(text));
    }
  };
  std::vector<std::string> shown;
  SetStatusViewMessagePresenter(&shown, &TShown::Present);
  Control().mFlags |= vst::kFlagProgramChunks;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mSizeText);
    shown.clear();
    Control().mChunkLie = row.mLie;
    EXPECT_EQ(plug->GetChunk().Size(), 0);
    // Exactly one message for each refusal, neither silence nor repeats.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("handed over a state that does not fit its own size"),
              std::string::npos)
        << shown[0];
    EXPECT_NE(shown[0].find(row.mSizeText), std::string::npos) << shown[0];
  }
  // The same plug-in telling the truth again is heard.
  Control().mChunkLie = VelmoraTest::kChunkTrue;
  EXPECT_EQ(plug->GetChunk().Size(), 4 + VelmoraTest::kTestPlugChunkProgramBytes);
  // The owner pointer leads to a local vector, so a presenter left registered would write into
  // dead memory.
  ClearStatusViewMessagePresenter(&shown, &TShown::Present);
}

// Where the system's policy refuses the kernel's copy of the process's own
// memory (some sandboxes do), a true chunk is still read whole and a lie
// still refused unread: the page past the plug-in's 16 bytes would fault.
// With no descriptor left for the pipe, the size cannot be checked and
// even a true chunk is refused. In a child, whose filter ends with it.
TEST_F(VstPlugStateTest, WithoutTheKernelsCopyALieIsStillRefusedUnread) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the filter refusing the kernel's copy is written for x86-64";
#endif
  Control().mFlags |= vst::kFlagProgramChunks;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  const int truthful = plug->GetChunk().Size();
  ASSERT_EQ(truthful, 4 + VelmoraTest::kTestPlugChunkProgramBytes);
  // Each check leaves with its own exit code, which names the failed step in the test's report; 0
  // means all held. _Exit ends the child at once, without running destructors or exit handlers.
  const auto withoutTheKernelsCopy = [&] {
    alarm(20);  // a hang ends the child instead of the test run
    if (!RefuseSystemCalls({__NR_process_vm_readv}, EPERM)) std::_Exit(3);
    char byte = 0;
    // A trial read of one own byte. Should it succeed, the filter is not working and the checks
    // below would say nothing about the other way of reading.
    iovec local{&byte, 1};
    iovec remote{&byte, 1};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != -1) std::_Exit(4);
    if (plug->GetChunk().Size() != truthful) std::_Exit(1);
    Control().mChunkLie = VelmoraTest::kChunkPastMappedMemory;
    if (plug->GetChunk().Size() != 0) std::_Exit(2);
    // Every descriptor below the limit taken: the pipe cannot be made.
    const int lowestFree = dup(0);
    close(lowestFree);
    const rlimit taken{rlim_t(lowestFree), rlim_t(lowestFree)};
    if (setrlimit(RLIMIT_NOFILE, &taken) != 0) std::_Exit(5);
    // The lie is still set here; the truth follows, to show that an unchecked size is refused
    // either way.
    if (plug->GetChunk().Size() != 0) std::_Exit(6);
    Control().mChunkLie = VelmoraTest::kChunkTrue;
    if (plug->GetChunk().Size() != 0) std::_Exit(7);
    std::_Exit(0);
  };
  // The child starts afresh: this process may have threads by now.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In this style the child runs the test again from its start up to this statement, so it has
  // loaded its own plug-in before the filter goes in.
  EXPECT_EXIT(withoutTheKernelsCopy(), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(VstPlugStateTest, ChunkCallsSwitchOnlyTheCallingThreadsLocale) {
  Control().mFlags |= vst::kFlagProgramChunks;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  // Copied into a string, because a later setlocale call may overwrite the text the pointer leads
  // to.
  const std::string before = setlocale(LC_NUMERIC, nullptr);
  // Writes numbers just as "C" does but has another name, so the thread's locale and the process's
  // can be told apart by name.
  const char* other = setlocale(LC_NUMERIC, "C.UTF-8");
  ASSERT_NE(other, nullptr);
  const std::string processLocale = other;
  const TByteArray chunk = plug->GetChunk();
  EXPECT_STREQ(Control().mChunkThreadNumeric, "C");
  EXPECT_EQ(std::string(Control().mChunkProcessNumeric), processLocale);
  // Emptied, or the check after SetChunk could pass on what GetChunk left there.
  std::memset(Control().mChunkThreadNumeric, 0, sizeof(Control().mChunkThreadNumeric));
  plug->SetChunk(chunk.Data(), chunk.Size());
  EXPECT_STREQ(Control().mChunkThreadNumeric, "C");
  // Zero only asks. LC_GLOBAL_LOCALE means the thread follows the process again, with no locale of
  // its own left over from the calls.
  EXPECT_EQ(uselocale(locale_t(0)), LC_GLOBAL_LOCALE);
  setlocale(LC_NUMERIC, before.c_str());
}

// ---- information

TEST_F(VstPlugStateTest, TheInformationTextListsTheRecordLineByLine) {
  TVstPlugInfo info;
  info.mDisplayName = Text("Acme: Squash");
  info.mVendor = Text("Acme");
  info.mPath = Text("/opt/vst/Squash.so");
  info.mUniqueId = 1919317347;
  info.mNumParameters = 27;
  info.mNumInputs = 2;
  info.mNumOutputs = 2;
  info.mLatency = 240;
  info.mSampleRate = 44100;
  info.mIsSynth = true;
  info.mAutoSuspending = true;
  info.mStaticBuffers = false;
  info.mMultiProcessors = true;
  // The latency in milliseconds is 240 * 1000 / 44100 = 5.44217687. This part is the same with and
  // without the bridge.
  const std::string start =
      "Name: 'Acme: Squash'\nVendor: 'Acme'\nUnique ID: '1919317347'\n"
      "Loaded from: '/opt/vst/Squash.so'\nNumber of Parameters: 27\n"
      "Number of Audio Inputs: 2 Outputs: 2\nLatency: 240 Samples (5.44217687 ms)\n"
      "IsSynth: 'YES', Receives MIDI: 'NO'\n";
  EXPECT_EQ(Utf8(VstPlugInfoText(info)),
            start +
                "Can AutoSuspend: 'YES', Static Buffers: 'NO', Supports MP: 'YES'\n"
                "IsBridged: 'NO'");
  // Bridging overrides the static buffers line: it says YES although mStaticBuffers is still
  // false.
  info.mBridged = true;
  EXPECT_EQ(Utf8(VstPlugInfoText(info)),
            start +
                "Can AutoSuspend: 'YES', Static Buffers: 'YES (bridged)', Supports MP: "
                "'YES'\nIsBridged: 'YES'");
  // Without a sample rate the time is given as 0 instead of dividing by zero.
  info.mSampleRate = 0;
  EXPECT_NE(Utf8(VstPlugInfoText(info)).find("Latency: 240 Samples (0 ms)"), std::string::npos);

  Control().mInitialDelay = 96;
  TPtr<TVstPlug> plug = LoadPlug();
  ASSERT_TRUE(plug);
  const std::string text = Utf8(plug->InfoText());
  EXPECT_NE(text.find("Unique ID: '" + std::to_string(Id("VTst")) + "'\n"), std::string::npos);
  EXPECT_NE(text.find("Loaded from: '" + TestPlugPath("VelmoraTestPlug") + "'\n"),
            std::string::npos);
  // 96 samples make 2 ms at 48000 Hz.
  EXPECT_NE(text.find("Latency: 96 Samples (2 ms)\n"), std::string::npos);
  EXPECT_NE(text.find("Number of Parameters: 2\n"), std::string::npos);
}

}  // namespace

}  // namespace velmora
