/*
 * Checks what a plug-in gets back when it calls its host, and what such a call changes on the
 * host's side. Each test loads the test plug-in, shapes it through the library's control record,
 * then calls the host callback with the plug-in's own effect record and compares the integer
 * answer. Processed blocks feed the answers on time, tempo and sample rate, while thread roles
 * decide which calls act at once, which wait for the GUI and which are refused. Several tests
 * install process-wide hooks and must take them out again before they end.
 */
#include <cstring>

#include "document/nodes/DocumentRoot.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/system/FileDialogs.h"
#include "hosting/support/FakeAudioPluginEditor.h"
#include "hosting/vst/VstTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::RunOnRoleThread;
using VelmoraTest::TestEffectOf;
using VelmoraTest::TestPlugPath;
using VelmoraTest::Text;
using VelmoraTest::TFakeEditor;
using VelmoraTest::TTestBlock;
using VelmoraTest::TTestPlugLibrary;
using VelmoraTest::Utf8;

// The fixture opens the test library itself, by the same path the tests hand to Load(). What a
// test writes through Control() before a Load() therefore shapes the plug-in that Load() makes,
// and plug-ins loaded earlier keep what they were loaded with.
class VstHostCallbackTest : public VelmoraTest::TVstTest {
 protected:
  VstHostCallbackTest() : mLibrary(TestPlugPath("VelmoraTestPlug")) {}

  TTestPlugControl& Control() { return mLibrary.Control(); }

  // The plug-in's own call of its host.
  static vst::TIntPtr Call(TVstPlug& plug, int32_t opcode, int32_t index = 0,
                           vst::TIntPtr value = 0, void* pointer = nullptr, float option = 0.0f) {
    // The plug-in's own record goes in as the first argument, because the callback uses it to find
    // which plug-in is asking.
    return plug.HostCallback()(plug.Effect(), opcode, index, value, pointer, option);
  }

  // Only the time matters here: processing a block is how a plug-in's host side learns the tempo,
  // position, sample rate and offline state that later callback answers report.
  void Block(TVstPlug& plug, const TAudioTimeInfo& time) {
    TTestBlock block(2, 2, 64);
    plug.ProcessBlock(block.Inputs(), block.Outputs(), time, 64);
  }

  // Starts from a fully valid time, so a test changes just the fields it is about. The loop end of
  // 16.0 is a starting value that the time test later moves to 8.0 to provoke a change.
  static TAudioTimeInfo Time(double beats, int numerator, int denominator) {
    TAudioTimeInfo time;
    time.mFlags = TAudioTimeInfo::kAllValid;
    time.mSampleRate = 44100;
    time.mTempo = 120.0f;
    time.mBeatPosition = beats;
    time.mTimeSignatureNumerator = numerator;
    time.mTimeSignatureDenominator = denominator;
    time.mLoopStart = 0.0;
    time.mLoopEnd = 16.0;
    return time;
  }

  TTestPlugLibrary mLibrary;
};

TEST_F(VstHostCallbackTest, ConstantAnswersAndHostAbilities) {
  // The version is set before each load so that two plug-ins differ in nothing else: the ability
  // table below has answers that depend on it.
  Control().mVersion = 2300;
  TPtr<TVstPlug> old = Load(TestPlugPath("VelmoraTestPlug"));
  Control().mVersion = 2400;
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(old && plug);
  char vendor[64] = {};
  char product[64] = {};
  // Every row is asked with index 0, value 0 and a null pointer. The vendor string thus answers 0
  // here and 1 further down, where a buffer is given. Sample rate and block size are those of
  // loading, as no block has run yet. The rows 47 and -3 show that opcodes without an answer give
  // 0.
  const struct {
    int32_t mOpcode;
    vst::TIntPtr mAnswer;
  } constants[] = {
      {vst::kHostVersion, 2400},
      {vst::kHostCurrentId, 0},
      {vst::kHostGetVendorVersion, 1000},
      {vst::kHostGetNumAutomatableParameters, 32767},
      {vst::kHostGetParameterQuantization, 1},
      {vst::kHostWillReplaceOrAccumulate, 1},
      {vst::kHostGetAutomationState, 2},
      {vst::kHostGetLanguage, 1},
      {vst::kHostGetSampleRate, 48000},
      {vst::kHostGetBlockSize, 256},
      {vst::kHostGetInputLatency, 0},
      {vst::kHostProcessEvents, 0},
      {vst::kHostGetVendorString, 0},
      {vst::kHostOpenFileSelector, 0},
      {vst::kHostCloseFileSelector, 0},
      {vst::kHostSizeWindow, 0},
      {47, 0},
      {-3, 0},
  };
  for (const auto& row : constants) {
    EXPECT_EQ(Call(*plug, row.mOpcode), row.mAnswer) << row.mOpcode;
  }
  EXPECT_EQ(Call(*plug, vst::kHostGetVendorString, 0, 0, vendor), 1);
  EXPECT_EQ(Call(*plug, vst::kHostGetProductString, 0, 0, product), 1);
  EXPECT_STREQ(vendor, "Velmora Plexa");
  EXPECT_STREQ(product, "Velmora Plexa");

  // The text is compared without regard to case: both spellings of supplyIdle get the same answer.
  // That ability is also the one that depends on the version, 1 for the 2300 plug-in and 0 for the
  // 2400 one.
  const struct {
    const char* mText;
    vst::TIntPtr mOld;
    vst::TIntPtr mNew;
  } abilities[] = {
      {"SUPPLYIDLE", 1, 0},      {"supplyIdle", 1, 0},       {"receiveVstEvents", 0, 0},
      {"sendVstTimeInfo", 1, 1}, {"SendVstMidiEvent", 1, 1}, {"closeFileSelector", 1, 1},
      {"acceptIOChanges", 1, 1}, {"shellCategory", 1, 1},    {"", 0, 0},
  };
  for (const auto& row : abilities) {
    // The callback takes a pointer to writable memory, so the constant text is copied first.
    char text[64];
    std::strcpy(text, row.mText);
    EXPECT_EQ(Call(*old, vst::kHostCanDo, 0, 0, text), row.mOld) << row.mText;
    EXPECT_EQ(Call(*plug, vst::kHostCanDo, 0, 0, text), row.mNew) << row.mText;
  }
  // A null text is answered with 0 and not read.
  EXPECT_EQ(Call(*plug, vst::kHostCanDo), 0);
  // A call of no plug-in gets the answers that need none.
  EXPECT_EQ(StaticVstHostCallback(nullptr, vst::kHostVersion, 0, 0, nullptr, 0.0f), 2400);
  // The block size belongs to a plug-in, so without one the answer is 0, unlike the version above.
  EXPECT_EQ(StaticVstHostCallback(nullptr, vst::kHostGetBlockSize, 0, 0, nullptr, 0.0f), 0);
  // A record that belongs to no loaded plug-in is treated like none at all: its sample rate is 0,
  // not the 48000 of the loaded ones.
  vst::TEffect stranger;
  EXPECT_EQ(StaticVstHostCallback(&stranger, vst::kHostGetSampleRate, 0, 0, nullptr, 0.0f), 0);
  // The static callback finds a live plug-in by its record.
  EXPECT_EQ(StaticVstHostCallback(plug->Effect(), vst::kHostGetBlockSize, 0, 0, nullptr, 0.0f),
            256);
}

TEST_F(VstHostCallbackTest, PinsTempoAndProcessLevelsByRole) {
  TPtr<TVstPlug> effect = Load(TestPlugPath("VelmoraTestPlug"));
  // Set between the two loads, so only the second plug-in is a synth.
  Control().mFlags |= vst::kFlagIsSynth;
  TPtr<TVstPlug> synth = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(effect && synth);
  // In the VST interface 0 means the pin is connected and 1 that it is not; the index is the pin,
  // and a value of 0 asks about inputs, another about outputs. The effect's output 3 is therefore
  // unconnected and its input 1 connected, while the synth has no connected input 0 but has output
  // 0.
  EXPECT_EQ(Call(*effect, vst::kHostPinConnected, 3, 1), 1);
  EXPECT_EQ(Call(*effect, vst::kHostPinConnected, 1, 0), 0);
  EXPECT_EQ(Call(*synth, vst::kHostPinConnected, 0, 0), 1);
  EXPECT_EQ(Call(*synth, vst::kHostPinConnected, 0, 1), 0);

  // The tempo is returned in ten-thousandths of a beat per minute. Before any block it is 130, so
  // 1300000; the block's 120.0 then gives 120 * 10000 = 1200000.
  EXPECT_EQ(Call(*effect, vst::kHostTempoAt), 1300000);
  Block(*effect, Time(0.0, 4, 4));
  EXPECT_EQ(Call(*effect, vst::kHostTempoAt), 1200000);
  // The rate of the last block has replaced the 48000 given at loading.
  EXPECT_EQ(Call(*effect, vst::kHostGetSampleRate), 44100);

  EXPECT_EQ(Call(*effect, vst::kHostGetCurrentProcessLevel), vst::kProcessLevelUser);
  // The level depends on the calling thread's role and, for the audio role, on the offline state
  // of the last block: the same role answers 2 with 0 and 4 with 2. A thread without a role counts
  // as processing, and the MIDI role gets 0.
  const struct {
    TThreadRole mRole;
    int32_t mOffline;
    vst::TIntPtr mLevel;
  } roles[] = {{kThreadRoleAudio, 0, 2},
               {kThreadRoleAudio, 2, 4},
               {kThreadRoleNone, 0, 2},
               {kThreadRoleMidi, 0, 0}};
  for (const auto& row : roles) {
    TAudioTimeInfo time = Time(0.0, 4, 4);
    time.mOffline = row.mOffline;
    Block(*effect, time);
    // No row expects -1, so a lambda that never ran would show up as a failure.
    vst::TIntPtr level = -1;
    RunOnRoleThread(mInstance.Index(), row.mRole,
                    [&] { level = Call(*effect, vst::kHostGetCurrentProcessLevel); });
    EXPECT_EQ(level, row.mLevel) << row.mRole << " " << row.mOffline;
  }
}

// The change flag is handed out once: the first query after a change carries it and the next does
// not. Each time() call therefore counts, and an extra one between a block and its check would use
// the flag up.
TEST_F(VstHostCallbackTest, TimeFlagsReportChangesOnceAndBarsStartOnWholeBars) {
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  auto time = [&] {
    // The answer is the address of a time record, carried in the callback's integer result.
    return reinterpret_cast<const vst::TTimeInfo*>(Call(*plug, vst::kHostGetTime));
  };
  // A 3/4 bar is 3 quarter notes long, so bars start at 0, 3, 6 and 9, and position 9.5 lies in
  // the bar that starts at 9.0.
  TAudioTimeInfo block = Time(9.5, 3, 4);
  block.mSystemTime = 123456789;
  Block(*plug, block);
  const vst::TTimeInfo* info = time();
  EXPECT_EQ(info->mFlags, 0x3F80 | vst::kTransportChanged);
  EXPECT_EQ(info->mBarStartPos, 9.0);
  EXPECT_EQ(info->mNanoSeconds, 123456789.0);
  EXPECT_EQ(info->mSampleRate, 44100.0);
  EXPECT_EQ(info->mPpqPos, 9.5);
  EXPECT_EQ(time()->mFlags, 0x3F80);

  block.mPlaying = 1;
  Block(*plug, block);
  EXPECT_EQ(time()->mFlags, 0x3F80 | vst::kTransportPlaying | vst::kTransportChanged);
  EXPECT_EQ(time()->mFlags, 0x3F80 | vst::kTransportPlaying);
  // Switching the loop on and moving its end arrive in one block and still raise the change flag
  // for one query only.
  block.mLoopActive = 1;
  block.mLoopEnd = 8.0;
  Block(*plug, block);
  EXPECT_EQ(time()->mFlags,
            0x3F80 | vst::kTransportPlaying | vst::kTransportCycleActive | vst::kTransportChanged);
  EXPECT_EQ(time()->mFlags, 0x3F80 | vst::kTransportPlaying | vst::kTransportCycleActive);
  EXPECT_EQ(time()->mCycleEndPos, 8.0);

  // Bar length in quarter notes is numerator * 4 / denominator: 6/8 gives 3, as 3/4 does, so 9.5
  // falls in the bar from 9.0; 4/4 gives 4 and the bar from 8.0. The last row's 8.0 is also what
  // the check after the loop expects to find unchanged.
  const struct {
    int mNumerator;
    int mDenominator;
    double mBarStart;
  } bars[] = {{3, 4, 9.0}, {6, 8, 9.0}, {4, 4, 8.0}};
  for (const auto& row : bars) {
    Block(*plug, Time(9.5, row.mNumerator, row.mDenominator));
    EXPECT_EQ(time()->mBarStartPos, row.mBarStart) << row.mNumerator << "/" << row.mDenominator;
  }
  // A block without time information leaves the record as it was.
  Block(*plug, TAudioTimeInfo());
  EXPECT_EQ(time()->mBarStartPos, 8.0);
}

TEST_F(VstHostCallbackTest, TheDirectoryIsThePluginsFolderWithoutTheSlash) {
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  std::string folder = VELMORA_TEST_PLUG_DIR;
  // The macro's folder ends in a slash, which the callback's answer leaves out.
  folder.pop_back();
  EXPECT_STREQ(reinterpret_cast<const char*>(Call(*plug, vst::kHostGetDirectory)), folder.c_str());
}

TEST_F(VstHostCallbackTest,
       IdleRunsAFrameInTheGuiRoleOfAnInitialisedApplicationEveryTenMsOrAtTheFrameRate) {
  // The hooks below are lambdas that capture nothing, so the clock and the counter they use have
  // to be static.
  static uint64_t sNow = 1000;
  static int sFrames = 0;
  // A static is initialised once per process, so the count is set back for a repeated run.
  sFrames = 0;
  TVstHost::SetIdleClock([] { return sNow; });
  SetApplicationFrameRunner([] { ++sFrames; });
  TApplicationState::Create(false);
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  EXPECT_EQ(Call(*plug, vst::kHostIdle), 0);
  EXPECT_EQ(sFrames, 0);  // not initialised yet
  TApplicationState::Instance()->SetInitialized(true);
  // The preferences' frame rate (0: none applied) sets the interval.
  static int sFrameRate = 0;
  SetApplicationFrameRateQuery([] { return sFrameRate; });
  // A frame runs once more than the interval has passed since the last one. At rate 0 the interval
  // is 10 ms: after the frame at 1011, 1021 is still too early and 1022 runs. Rate 50 means 20 ms,
  // so after 1022 the time 1042 waits and 1043 runs; rate 100 means 10 ms, so 1053 waits and 1054
  // runs; at 60 a gap of 16 ms waits and 17 ms runs.
  const struct {
    uint64_t mNow;
    int mFrameRate;
    int mFrames;
  } steps[] = {{1000, 0, 0},   {1005, 0, 0},   {1011, 0, 1},  {1015, 0, 1},  {1021, 0, 1},
               {1022, 0, 2},   {1030, 50, 2},  {1042, 50, 2}, {1043, 50, 3}, {1050, 100, 3},
               {1053, 100, 3}, {1054, 100, 4}, {1070, 60, 4}, {1071, 60, 5}};
  for (const auto& step : steps) {
    sNow = step.mNow;
    sFrameRate = step.mFrameRate;
    Call(*plug, vst::kHostIdle);
    EXPECT_EQ(sFrames, step.mFrames) << step.mNow << " at " << step.mFrameRate;
  }
  SetApplicationFrameRateQuery(nullptr);
  // The clock is now 929 ms past the last frame, so only the audio role can be what keeps the
  // count at 5.
  sNow = 2000;
  RunOnRoleThread(mInstance.Index(), kThreadRoleAudio, [&] { Call(*plug, vst::kHostIdle); });
  EXPECT_EQ(sFrames, 5);
  // State, frame runner and clock outlive the test unless undone, and the two hooks would keep
  // using this test's statics.
  TApplicationState::Destroy();
  SetApplicationFrameRunner(nullptr);
  TVstHost::SetIdleClock(nullptr);
}

TEST_F(VstHostCallbackTest, AGestureIsOneUndoStepAndOtherParametersRecordNothing) {
  // Static because the document query is a lambda that captures nothing.
  static TDocumentRoot* spDocument = nullptr;
  TPtr<TDocumentRoot> document(new TDocumentRoot());
  spDocument = document.Get();
  SetApplicationDocumentQuery([] { return spDocument; });
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  int begun = 0;
  std::vector<bool> suspended;
  // Forwards only the after-change notices, so a change announced in more than one kind is counted
  // once. The two callbacks are filled in below, where the test's locals can be captured.
  struct TWatch : public TGuiObject {
    std::function<void()> mOnBegun;
    std::function<void()> mOnAutomated;
    void Begun(TObservable*, TNotificationKind kind) {
      if (kind == kNotifyAfterChange) {
        mOnBegun();
      }
    }
    void Automated(TObservable*, TNotificationKind kind) {
      if (kind == kNotifyAfterChange) {
        mOnAutomated();
      }
    }
  } watch;
  watch.mOnBegun = [&] { ++begun; };
  // Looks at the document during the notice, because the suspension lasts only for the automation
  // call in question.
  watch.mOnAutomated = [&] { suspended.push_back(spDocument->IsUndoSuspended()); };
  document->ManeuverBegunObservable().AddObserver(&watch, &TWatch::Begun);
  plug->AutomationObservable().AddObserver(&watch, &TWatch::Automated);

  // The gesture is opened for parameter 0. Its two changes reach observers with undo active; the
  // change of parameter 1 in between arrives with undo suspended, hence false, true, false. The
  // values of both parameters are still cached.
  Call(*plug, vst::kHostBeginEdit, 0);
  EXPECT_TRUE(document->IsManeuverOpen());
  Call(*plug, vst::kHostAutomate, 0, 0, nullptr, 0.25f);
  Call(*plug, vst::kHostAutomate, 1, 0, nullptr, 0.5f);
  Call(*plug, vst::kHostAutomate, 0, 0, nullptr, 0.75f);
  Call(*plug, vst::kHostEndEdit, 0);
  EXPECT_FALSE(document->IsManeuverOpen());
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(suspended, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(plug->CachedParameterValue(0), 0.75f);
  EXPECT_EQ(plug->CachedParameterValue(1), 0.5f);
  // Outside the parameters, nothing.
  Call(*plug, vst::kHostAutomate, 2, 0, nullptr, 0.5f);
  // The test plug-in's parameters are 0 and 1, so an index just past the end and a negative one
  // must notify nobody.
  Call(*plug, vst::kHostAutomate, -1, 0, nullptr, 0.5f);
  EXPECT_EQ(suspended.size(), 3u);
  // Gestures of other roles open nothing.
  RunOnRoleThread(mInstance.Index(), kThreadRoleAudio,
                  [&] { Call(*plug, vst::kHostBeginEdit, 0); });
  EXPECT_FALSE(document->IsManeuverOpen());

  // The observer is a local declared after the document and the plug-in and is destroyed before
  // them, so it has to be unregistered while it still exists. The query and its pointer are
  // cleared for the same reason before the document goes.
  document->ManeuverBegunObservable().RemoveObserver(&watch, &TWatch::Begun);
  plug->AutomationObservable().RemoveObserver(&watch, &TWatch::Automated);
  SetApplicationDocumentQuery(nullptr);
  spDocument = nullptr;
}

TEST_F(VstHostCallbackTest, AudioRoleChangeNoticesRunInTheGuiRole) {
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  // Changes the plug-in's record behind the host's back; the host learns of it only through the
  // two notices that follow.
  plug->Effect()->mNumOutputs = 4;
  TestEffectOf(*plug).mParameters[1] = 0.125f;
  RunOnRoleThread(mInstance.Index(), kThreadRoleAudio, [&] {
    EXPECT_EQ(Call(*plug, vst::kHostIoChanged), 1);
    EXPECT_EQ(Call(*plug, vst::kHostUpdateDisplay), 1);
  });
  // Both notices were answered with 1 at once, but the host's copy is still the old one: the work
  // waits until the GUI runs its commands. The record's 4 output channels are then reported as 2
  // outputs.
  EXPECT_EQ(plug->NumOutputs(), 1);
  EXPECT_EQ(plug->CachedParameterValue(1), 0.0f);
  RunGuiCommands();
  EXPECT_EQ(plug->NumOutputs(), 2);
  EXPECT_EQ(plug->CachedParameterValue(1), 0.125f);
  // The answer of 0 is no refusal: the plug-in receives MIDI afterwards.
  EXPECT_EQ(Call(*plug, vst::kHostWantMidi), 0);
  EXPECT_TRUE(plug->ReceivesMidi());
}

// ---- the file selector on fake dialogs

struct TFakeDialogs {
  // The filters and title hold what the last dialog was asked with, and the answers are set by the
  // test beforehand. All are static, since the hooks are lambdas without captures.
  static inline std::vector<std::string> sFilters;
  static inline std::vector<std::string> sAnswers;
  static inline std::string sTitle;

  // Clears the filters first, so a test sees those of the latest dialog alone.
  static TStringList List(const TStringList& filters, const TString& title) {
    sFilters.clear();
    for (const TString& filter : filters) {
      sFilters.push_back(Utf8(filter));
    }
    sTitle = Utf8(title);
    TStringList answers;
    for (const std::string& answer : sAnswers) {
      answers.Append(Text(answer));
    }
    return answers;
  }
  // Goes through List() so that single-file dialogs are recorded too. With no answers set it
  // returns an empty string, which stands for a cancelled dialog.
  static TString One(const TStringList& filters, const TString& title) {
    const TStringList answers = List(filters, title);
    return answers.IsEmpty() ? TString() : answers[0];
  }
};

TEST_F(VstHostCallbackTest, TheFileSelectorAnswersThroughTheDialogHooks) {
  TFileDialogHooks hooks;
  hooks.mpOpenFile = [](const TStringList& filters, const TDirectory&, const TString& title) {
    return TFakeDialogs::One(filters, title);
  };
  hooks.mpSaveFile = [](const TStringList& filters, const TDirectory&, const TString&,
                        const TString& title) { return TFakeDialogs::One(filters, title); };
  hooks.mpOpenMultipleFiles = [](const TStringList& filters, const TDirectory&,
                                 const TString& title) {
    return TFakeDialogs::List(filters, title);
  };
  hooks.mpBrowseForFolder = [](const TDirectory&, const TString& title) {
    return TDirectory(TFakeDialogs::One(TStringList(), title));
  };
  // Hooks are process-wide, so the ones found here are put back at the end of the test.
  const TFileDialogHooks previous = InstalledFileDialogHooks();
  InstallFileDialogHooks(hooks);
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);

  // Only the first of the two types is filled in, and the dialog is expected to get a single
  // filter, "*.fxp".
  vst::TFileType types[2] = {};
  std::strcpy(types[0].mDosType, "fxp");
  auto request = [&](int32_t command) {
    // Zeroed, so unless a test supplies a buffer the return pointers are null, which asks the host
    // to allocate.
    vst::TFileSelect select = {};
    select.mCommand = command;
    select.mNumFileTypes = 2;
    select.mpFileTypes = types;
    std::strcpy(select.mTitle, "Pick");
    return select;
  };

  // Into the plug-in's own buffer: it stays the plug-in's.
  TFakeDialogs::sAnswers = {"/p/a.fxp"};
  vst::TFileSelect own = request(vst::kFileLoad);
  char buffer[64] = {};
  own.mpReturnPath = buffer;
  own.mSizeReturnPath = sizeof(buffer);
  EXPECT_EQ(Call(*plug, vst::kHostOpenFileSelector, 0, 0, &own), 1);
  EXPECT_STREQ(buffer, "/p/a.fxp");
  // The reserved field tells the later close call who owns the memory. At 0 the buffer is the
  // plug-in's, and closing frees nothing and answers 0.
  EXPECT_EQ(own.mReserved, 0);
  EXPECT_EQ(own.mNumReturnPaths, 1);
  EXPECT_EQ(TFakeDialogs::sFilters, std::vector<std::string>{"*.fxp"});
  EXPECT_EQ(TFakeDialogs::sTitle, "Pick");
  EXPECT_EQ(Call(*plug, vst::kHostCloseFileSelector, 0, 0, &own), 0);

  // A buffer too small, or of no size, takes nothing.
  for (int32_t size : {8, 0}) {
    vst::TFileSelect small = request(vst::kFileSave);
    char little[8] = {};
    small.mpReturnPath = little;
    small.mSizeReturnPath = size;
    EXPECT_EQ(Call(*plug, vst::kHostOpenFileSelector, 0, 0, &small), 0) << size;
    EXPECT_STREQ(little, "");
  }

  // The host's buffer, freed by the close call.
  vst::TFileSelect hosts = request(vst::kDirectorySelect);
  TFakeDialogs::sAnswers = {"/p/folder/"};
  EXPECT_EQ(Call(*plug, vst::kHostOpenFileSelector, 0, 0, &hosts), 1);
  EXPECT_EQ(hosts.mReserved, 1);
  EXPECT_STREQ(hosts.mpReturnPath, "/p/folder/");
  // The 10 characters of the path and the terminator. The pointer is cleared by the close call
  // below, so the freed memory cannot be reached through the record.
  EXPECT_EQ(hosts.mSizeReturnPath, 11);
  EXPECT_EQ(Call(*plug, vst::kHostCloseFileSelector, 0, 0, &hosts), 1);
  EXPECT_EQ(hosts.mpReturnPath, nullptr);

  // Several files.
  vst::TFileSelect several = request(vst::kMultipleFilesLoad);
  TFakeDialogs::sAnswers = {"/p/1.fxp", "/p/2.fxp", "/p/3.fxp"};
  EXPECT_EQ(Call(*plug, vst::kHostOpenFileSelector, 0, 0, &several), 1);
  // A list of paths is marked 2, where a single path of the host's is marked 1, so that closing
  // can tell the two apart.
  EXPECT_EQ(several.mReserved, 2);
  EXPECT_EQ(several.mNumReturnPaths, 3);
  EXPECT_EQ(several.mSizeReturnPath, 24);
  EXPECT_STREQ(several.mpReturnMultiplePaths[2], "/p/3.fxp");
  EXPECT_EQ(Call(*plug, vst::kHostCloseFileSelector, 0, 0, &several), 1);
  EXPECT_EQ(several.mpReturnMultiplePaths, nullptr);

  // Cancelled, another type or command: 0.
  TFakeDialogs::sAnswers = {};
  vst::TFileSelect cancelled = request(vst::kFileLoad);
  EXPECT_EQ(Call(*plug, vst::kHostOpenFileSelector, 0, 0, &cancelled), 0);
  vst::TFileSelect other = request(7);
  EXPECT_EQ(Call(*plug, vst::kHostOpenFileSelector, 0, 0, &other), 0);
  other.mType = 1;
  other.mCommand = vst::kFileLoad;
  EXPECT_EQ(Call(*plug, vst::kHostOpenFileSelector, 0, 0, &other), 0);
  InstallFileDialogHooks(previous);
}

TEST_F(VstHostCallbackTest, TheEditorObjectFollowsTheEditorFlagAndAnswersSizeRequestsWhileOpen) {
  static TFakeEditor* sMade = nullptr;
  // Takes the creator out again in its destructor, so that happens even when a failed ASSERT
  // leaves the test early.
  struct TCreatorScope {
    TCreatorScope() {
      TVstPlug::SetEditorCreator([](TVstPlug& plug) -> TPtr<TAudioPluginEditor> {
        sMade = new TFakeEditor(&plug);
        return TPtr<TAudioPluginEditor>(sMade);
      });
    }
    ~TCreatorScope() { TVstPlug::SetEditorCreator(nullptr); }
  };
  // Without an editor of its own, or without the GUI's creator: the
  // generic editor, which shows nothing.
  for (bool ownEditor : {false, true}) {
    Control().mFlags = vst::kFlagCanReplacing | (ownEditor ? vst::kFlagHasEditor : 0);
    TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
    ASSERT_TRUE(plug);
    ASSERT_NE(nullptr, plug->Editor());
    EXPECT_NE(nullptr, dynamic_cast<TGenericAudioPluginEditor*>(plug->Editor()));
  }
  // From here on the creator is installed, but a plug-in without the editor flag still gets the
  // generic editor and the creator is not called.
  TCreatorScope creator;
  Control().mFlags = vst::kFlagCanReplacing;
  EXPECT_NE(nullptr, dynamic_cast<TGenericAudioPluginEditor*>(
                         Load(TestPlugPath("VelmoraTestPlug"))->Editor()));
  EXPECT_EQ(nullptr, sMade);

  Control().mFlags = vst::kFlagCanReplacing | vst::kFlagHasEditor;
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  ASSERT_NE(nullptr, sMade);
  // A reference of the test's own: it keeps the editor alive after Unload() has made the plug-in
  // let go of it, so its state can still be checked.
  TPtr<TFakeEditor> pEditor(sMade);
  EXPECT_EQ(pEditor.Get(), plug->Editor());
  EXPECT_EQ(plug.Get(), pEditor->Plugin());
  // Closed, the plug-in's wish for a size is refused.
  EXPECT_EQ(0, Call(*plug, vst::kHostSizeWindow, 640, 480));
  // The editor writes its window position here when it closes, so this has to live until Unload()
  // below.
  TPluginWindowPositionObservable position;
  pEditor->OpenEditor(position, nullptr);
  EXPECT_EQ(1, Call(*plug, vst::kHostSizeWindow, 640, 480));
  EXPECT_EQ((std::vector<TPluginEditorSize>{{640, 480}}), pEditor->mResized);
  // Only the GUI resizes the window: asked from the audio or the MIDI role,
  // the answer is no and the window stays.
  for (const TThreadRole role : {kThreadRoleAudio, kThreadRoleMidi}) {
    vst::TIntPtr answer = -1;
    RunOnRoleThread(mInstance.Index(), role,
                    [&] { answer = Call(*plug, vst::kHostSizeWindow, 800, 600); });
    EXPECT_EQ(0, answer) << role;
  }
  EXPECT_EQ(1u, pEditor->mResized.size());

  // Releasing the plug-in closes its editor, which stores its place.
  pEditor->mWindow = {33, 44};
  plug->Unload();
  EXPECT_FALSE(pEditor->IsOpen());
  EXPECT_EQ((TPluginWindowPosition{33, 44}), position.Value());
  EXPECT_EQ(nullptr, plug->Editor());
  // The editor dies with the test's reference, and a repeated run expects to start from null.
  sMade = nullptr;
}

}  // namespace

}  // namespace velmora
