/*
 * Checks the guard that host code puts around its calls into a plug-in. The control record makes
 * the test plug-in fault at a chosen place, and the tests check that the call returns a neutral
 * result, that the calling thread's floating-point word is restored and that the plug-in can be
 * called again. Log lines and the error box are produced when the GUI's commands run, so the tests
 * call RunGuiCommands() before counting them. The last tests cover each role's own floating-point
 * state and host calls made without an effect record.
 */
#include <xmmintrin.h>

#include <csignal>

#include "hosting/vst/VstTestSupport.h"
#include "support/RealtimeProbe.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::RunOnRoleThread;
using VelmoraTest::TestEffectOf;
using VelmoraTest::TestPlugPath;
using VelmoraTest::TTestBlock;
using VelmoraTest::TTestPlugLibrary;

constexpr int kGuardFrames = 64;
// Faults that are tried at every guarded place. Stack overflow is left to a test of its own, which
// runs on other threads.
const int kFaultKinds[] = {VelmoraTest::kFaultBadAccess, VelmoraTest::kFaultIllegalInstruction,
                           VelmoraTest::kFaultDivisionByZero, VelmoraTest::kFaultThrow};

// Shares the library's control record with the plug-ins it loads. A fault armed before Load() hits
// the opening, one armed afterwards hits the later calls.
class VstPlugGuardTest : public VelmoraTest::TVstTest {
 protected:
  VstPlugGuardTest() : mLibrary(TestPlugPath("VelmoraTestPlug")) {}

  TTestPlugControl& Control() { return mLibrary.Control(); }

  TAudioTimeInfo mTime;
  TTestPlugLibrary mLibrary;
};

TEST_F(VstPlugGuardTest, EveryFaultInEveryGuardedCallLogsAnswersNeutrallyAndReportsOnce) {
  const struct {
    VelmoraTest::TTestPlugPlace mPlace;
    const char* mLog;
    const char* mOperation;
  } places[] = {
      {VelmoraTest::kPlaceOpen, "Caught exception in VSTPlug::Dispatch", "'Dispatch'"},
      {VelmoraTest::kPlaceGetParameter, "Caught exception in VSTPlug::ParameterValue",
       "'GetParameterValue'"},
      {VelmoraTest::kPlaceSetParameter, "Caught exception in VSTPlug::SetParameterValue",
       "'SetParameterValue'"},
      {VelmoraTest::kPlaceProcess, "crashed in its audio process function!", "'Process'"},
  };
  for (const auto& place : places) {
    for (int kind : kFaultKinds) {
      SCOPED_TRACE(std::string(place.mOperation) + " " + std::to_string(kind));
      Control().mFaultKind = kind;
      // Only the opening fault is armed before loading; the others would otherwise be able to
      // strike during Load().
      Control().mFaultPlace =
          place.mPlace == VelmoraTest::kPlaceOpen ? place.mPlace : VelmoraTest::kPlaceNone;
      // Log and messages pile up over all rounds, so each round compares with its own starting
      // counts.
      const int logged = LogCount(place.mLog);
      const int boxes = mMessages.Count("box Fatal VST Plugin Error");
      TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
      // A fault while opening leaves the plug-in loaded.
      ASSERT_TRUE(plug);
      Control().mFaultPlace = place.mPlace;
      // Taken before the faulting calls, because a fault leaves the plug-in's code midway and the
      // guard has to bring the thread's word back itself.
      const uint32_t hostWord = _mm_getcsr();
      // Two calls, to show that a repeated fault is logged again but reported in only one box. For
      // the opening place the switch does nothing, as that fault already happened in Load().
      for (int call = 0; call < 2; ++call) {
        TTestBlock block(2, 2, kGuardFrames, 1.0f);
        switch (place.mPlace) {
          case VelmoraTest::kPlaceGetParameter: EXPECT_EQ(plug->GetParameterValue(0), 0.0f); break;
          case VelmoraTest::kPlaceSetParameter: plug->SetParameterValue(0, 0.25f); break;
          case VelmoraTest::kPlaceProcess:
            plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
            // What the fault left half-written is silence.
            EXPECT_EQ(block.mOutputs[0], std::vector<float>(kGuardFrames, 0.0f));
            EXPECT_EQ(block.mOutputs[1], std::vector<float>(kGuardFrames, 0.0f));
            break;
          default: break;
        }
        EXPECT_EQ(_mm_getcsr(), hostWord);
      }
      RunGuiCommands();
      // The opening faults once, in Load(); the other places fault in both rounds of the loop. The
      // box count below rises by one either way.
      const int calls = place.mPlace == VelmoraTest::kPlaceOpen ? 1 : 2;
      EXPECT_EQ(LogCount(place.mLog), logged + calls);
      // Has to stop the test on failure, since the next line takes the last message and there may
      // be none.
      ASSERT_EQ(mMessages.Count("box Fatal VST Plugin Error"), boxes + 1);
      const std::string& box = mMessages.mShown.back();
      EXPECT_NE(box.find("Ouch. The VST plugin 'Velmora Tests: VelmoraTestPlug (from Velmora "
                         "Tests)' crashed in "
                         "VST event/function: " +
                         std::string(place.mOperation) + ", Thread: 'GUI'"),
                std::string::npos)
          << box;
      EXPECT_NE(box.find("Velmora Plexa will silently ignore"), std::string::npos) << box;
      // The plug-in goes on: the next call reaches it again.
      Control().mFaultPlace = VelmoraTest::kPlaceNone;
      plug->SetParameterValue(0, 0.75f);
      EXPECT_EQ(plug->GetParameterValue(0), 0.75f);
    }
  }
}

// One warming block and 79 measured ones make 80 faults. The first 67 are logged, one more line
// says that logging stops, and the other 13 leave no trace.
TEST_F(VstPlugGuardTest, AnAudioThreadFaultingEveryBlockLogs67TimesThenStopsAndAllocatesNothing) {
  constexpr int kFaultingBlocks = 79;
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  Control().mFaultPlace = VelmoraTest::kPlaceProcess;
  Control().mFaultKind = VelmoraTest::kFaultBadAccess;
  TTestBlock block(2, 2, kGuardFrames, 1.0f);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(mInstance.Index());
    // Registering and unregistering stay outside the probe's Begin() and End(), so their own locks
    // and allocations are not counted against the fault handling.
    mInstance.Manager().RegisterCurrentThread(kThreadRoleAudio);
    // The first block warms what a thread's first use of the pools needs.
    plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
    probe.Begin();
    for (int i = 0; i < kFaultingBlocks; ++i) {
      plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
    }
    probe.End();
    mInstance.Manager().UnregisterCurrentThread(kThreadRoleAudio);
  });
  // The sanitizers' signal handling allocates itself; without them the
  // fault's road allocates and locks nothing, and its one system call is
  // the guard's unblocking of the fault signals (a handler in front may
  // have blocked them).
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  // The count is checked only where the probe was able to watch system calls; it is one for each
  // of the 79 measured blocks.
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, uint64_t(kFaultingBlocks));
  }
#else
  EXPECT_EQ(counts.mLocks, 0u);
#endif
  // The audio thread only leaves its faults for the GUI, so nothing is in the log before the GUI's
  // commands run.
  EXPECT_EQ(LogCount("crashed in its audio process function!"), 0);  // not from the audio side
  RunGuiCommands();
  EXPECT_EQ(
      LogCount("Plugin 'Velmora Tests: VelmoraTestPlug' crashed in its audio process function!"),
      67);
  EXPECT_EQ(LogCount("Will stop logging errors from this plug now to prevent flooding the log..."),
            1);
  EXPECT_EQ(mMessages.Count("box Fatal VST Plugin Error"), 1);
  EXPECT_EQ(mMessages.Count("Thread: 'Audio'"), 1);
  // Later faults are neither logged nor reported.
  Control().mFaultPlace = VelmoraTest::kPlaceGetParameter;
  // The silence belongs to the plug-in as a whole: a fault at another place and on another thread
  // adds no box either.
  plug->GetParameterValue(0);
  RunGuiCommands();
  EXPECT_EQ(mMessages.Count("box Fatal VST Plugin Error"), 1);
}

// A host's threads have no alternate signal stack of ours, and a plug-in
// that runs its thread's stack out faults where no handler has room: each
// guarded call makes sure of one, so the overflow is reported as any other
// crash and the thread's next call is guarded again.
TEST_F(VstPlugGuardTest, AStackOverflowOnAHostsThreadIsReportedLikeOtherCrashes) {
  // Each guarded call is tried on a thread that is not the GUI's, with processing on the audio
  // role and the parameter calls on the file role.
  const struct {
    TThreadRole mRole;
    VelmoraTest::TTestPlugPlace mPlace;
    const char* mLog;
  } rows[] = {
      {kThreadRoleAudio, VelmoraTest::kPlaceProcess, "crashed in its audio process function!"},
      {kThreadRoleFile, VelmoraTest::kPlaceSetParameter,
       "Caught exception in VSTPlug::SetParameterValue"},
      {kThreadRoleFile, VelmoraTest::kPlaceGetParameter,
       "Caught exception in VSTPlug::ParameterValue"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mLog);
    TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
    ASSERT_TRUE(plug);
    const int logged = LogCount(row.mLog);
    const int boxes = mMessages.Count("box Fatal VST Plugin Error");
    // Armed after loading, so the overflow happens on the role thread and not while the plug-in
    // opens.
    Control().mFaultKind = VelmoraTest::kFaultStackOverflow;
    Control().mFaultPlace = row.mPlace;
    // Both calls run on the same thread, so the second one proves that the first overflow left the
    // thread able to survive another.
    RunOnRoleThread(mInstance.Index(), row.mRole, [&] {
      for (int call = 0; call < 2; ++call) {
        TTestBlock block(2, 2, kGuardFrames, 1.0f);
        switch (row.mPlace) {
          case VelmoraTest::kPlaceProcess:
            plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
            EXPECT_EQ(block.mOutputs[0], std::vector<float>(kGuardFrames, 0.0f));
            break;
          case VelmoraTest::kPlaceSetParameter: plug->SetParameterValue(0, 0.25f); break;
          default: EXPECT_EQ(plug->GetParameterValue(0), 0.0f); break;
        }
      }
    });
    Control().mFaultPlace = VelmoraTest::kPlaceNone;
    RunGuiCommands();
    // Both overflows are logged, and together they bring one box, just as for the other kinds of
    // fault.
    EXPECT_EQ(LogCount(row.mLog), logged + 2);
    EXPECT_EQ(mMessages.Count("box Fatal VST Plugin Error"), boxes + 1);
    // The plug-in goes on.
    plug->SetParameterValue(0, 0.75f);
    EXPECT_EQ(plug->GetParameterValue(0), 0.75f);
  }
}

TEST_F(VstPlugGuardTest, AProcessFaultClearsTheCallersChannelsWhateverTheRecordSays) {
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  // The plug-in claims more outputs than the caller's two just before it
  // crashes: only the caller's channels are touched.
  Control().mFaultPlace = VelmoraTest::kPlaceProcess;
  Control().mFaultKind = VelmoraTest::kFaultBadAccess;
  // If the guard cleared by the record's count it would write to 8 channels, while the caller
  // passed pointers for 2.
  Control().mOutputsAtProcessFault = 8;
  TTestBlock block(2, 2, kGuardFrames, 1.0f);
  plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
  Control().mFaultPlace = VelmoraTest::kPlaceNone;
  // The false count is undone before the plug-in is released at the end of the test.
  TestEffectOf(*plug).mEffect.mNumOutputs = 2;
  EXPECT_EQ(block.mOutputs[0], std::vector<float>(kGuardFrames, 0.0f));
  EXPECT_EQ(block.mOutputs[1], std::vector<float>(kGuardFrames, 0.0f));
}

TEST_F(VstPlugGuardTest, AFaultOutsideEveryGuardStillEndsTheProcess) {
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  Control().mFaultPlace = VelmoraTest::kPlaceProcess;
  Control().mFaultKind = VelmoraTest::kFaultBadAccess;
  // The block runs in a child process. Its first fault is caught by the guard; the signal raised
  // afterwards comes from outside any guarded call, so the guard must not swallow it and the
  // process has to end.
  EXPECT_DEATH(
      {
        TTestBlock block(2, 2, kGuardFrames);
        plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
        raise(SIGSEGV);
      },
      "");
}

TEST_F(VstPlugGuardTest, EachRoleKeepsThePluginsOwnFloatingPointWord) {
  constexpr uint32_t kPluginWord = 0x9FC0;  // flush to zero, denormals are zero
  // The mode is the control bits; flags raised before stay as they are.
  auto mode = [](uint32_t word) { return word & ~0x3Fu; };
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  // The plug-in sets this word while it processes. The first block still starts from the default;
  // the word is then kept in the GUI role's slot and loaded for the second block, while the host's
  // own word comes back after each.
  Control().mProcessMxcsr = kPluginWord;
  TTestBlock block(2, 2, kGuardFrames);
  const uint32_t hostWord = _mm_getcsr();
  plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
  EXPECT_EQ(mode(TestEffectOf(*plug).mMxcsrAtProcess), TVstPlug::kDefaultMxcsr);
  EXPECT_EQ(_mm_getcsr(), hostWord);
  plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
  EXPECT_EQ(mode(TestEffectOf(*plug).mMxcsrAtProcess), kPluginWord);
  EXPECT_EQ(plug->SlotMxcsr(kThreadRoleGui), kPluginWord);
  EXPECT_EQ(_mm_getcsr(), hostWord);
  // Another role starts from the slot's default.
  for (TThreadRole role : {kThreadRoleAudio, kThreadRoleNone}) {
    RunOnRoleThread(mInstance.Index(), role, [&] {
      // The control word belongs to the thread, so it is read on the role thread and not taken
      // from the test's.
      const uint32_t word = _mm_getcsr();
      plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
      // These roles have not run the plug-in before, so the word kept for the GUI role must not
      // show. Their default has the flush-to-zero bit 0x8000 on top of the common one.
      EXPECT_EQ(mode(TestEffectOf(*plug).mMxcsrAtProcess), TVstPlug::kDefaultMxcsr | 0x8000u)
          << role;
      EXPECT_EQ(_mm_getcsr(), word);
    });
  }
  // A fault gives the slot the default back.
  Control().mFaultPlace = VelmoraTest::kPlaceProcess;
  Control().mFaultKind = VelmoraTest::kFaultThrow;
  plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
  // The slot held the plug-in's word before the fault, so finding the default shows that a word
  // from an interrupted call is not carried on.
  EXPECT_EQ(plug->SlotMxcsr(kThreadRoleGui), TVstPlug::kDefaultMxcsr);
  EXPECT_EQ(_mm_getcsr(), hostWord);
}

TEST_F(VstPlugGuardTest, TwoInstancesGetTheirOwnAnswersToNullEffectCalls) {
  // Has to be set before loading, because the plug-in asks from its entry function, before the
  // host has an effect record to recognise it by.
  Control().mAskHostInEntry = 1;
  TPtr<TVstPlug> first = Load(TestPlugPath("VelmoraTestPlug"), "", 48000, 128);
  // Both are loaded before either one processes. The first must still get 128 when it asks during
  // its block, although the plug-in loaded last has 512.
  TPtr<TVstPlug> second = Load(TestPlugPath("VelmoraTestPlug"), "", 48000, 512);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(TestEffectOf(*first).mEntryBlockSizeAnswer, 128);
  EXPECT_EQ(TestEffectOf(*second).mEntryBlockSizeAnswer, 512);
  TTestBlock block(2, 2, kGuardFrames);
  first->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
  second->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kGuardFrames);
  EXPECT_EQ(TestEffectOf(*first).mProcessBlockSizeAnswer, 128);
  EXPECT_EQ(TestEffectOf(*second).mProcessBlockSizeAnswer, 512);
}

}  // namespace

}  // namespace velmora
