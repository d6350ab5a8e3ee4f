#include <atomic>
#include <thread>

#include "hosting/vst/VstTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::TestPlugPath;
using VelmoraTest::TTestBlock;
using VelmoraTest::TTestPlugLibrary;

class VstPlugThreadsTest : public VelmoraTest::TVstTest {};

TEST_F(VstPlugThreadsTest, AudioFaultsReachTheGuiRoleWhileItRunsItsCommands) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  // A thrown fault takes the same road as a signal, which ThreadSanitizer
  // does not hand to guards.
  library.Control().mFaultKind = VelmoraTest::kFaultThrow;
  library.Control().mFaultPlace = VelmoraTest::kPlaceProcess;
  std::atomic<bool> done{false};
  std::thread audio([&] {
    TScopedInstanceContext context(mInstance.Index());
    mInstance.Manager().RegisterCurrentThread(kThreadRoleAudio);
    TTestBlock block(2, 2, 64, 1.0f);
    TAudioTimeInfo time;
    for (int i = 0; i < 100; ++i) {
      plug->ProcessBlock(block.Inputs(), block.Outputs(), time, 64);
      // The parameter reads of automation come from the audio side too.
      plug->GetParameterValue(0);
    }
    mInstance.Manager().UnregisterCurrentThread(kThreadRoleAudio);
    done = true;
  });
  while (!done) {
    RunGuiCommands();
    std::this_thread::yield();
  }
  audio.join();
  RunGuiCommands();
  EXPECT_EQ(LogCount("crashed in its audio process function!"), 67);
  EXPECT_EQ(LogCount("Will stop logging errors"), 1);
  EXPECT_EQ(mMessages.Count("box Fatal VST Plugin Error"), 1);
}

// The host's audio thread runs blocks while the plug-in's editor thread
// reads the time: each read is one block's record, whole.
TEST_F(VstPlugThreadsTest, TheEditorThreadReadsOneBlocksTimeWhole) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  const auto time = [&] {
    return reinterpret_cast<const vst::TTimeInfo*>(
        plug->HostCallback()(plug->Effect(), vst::kHostGetTime, 0, 0, nullptr, 0.0f));
  };
  // The first request makes the blocks keep the time from now on.
  EXPECT_EQ(time()->mPpqPos, 0.0);
  // The blocks go on until the reader has read a thousand times meanwhile.
  constexpr int kReads = 1000;
  std::atomic<int> reads{0};
  std::atomic<int> blocks{0};
  std::atomic<bool> done{false};
  std::thread audio([&] {
    TScopedInstanceContext context(mInstance.Index());
    mInstance.Manager().RegisterCurrentThread(kThreadRoleAudio);
    TTestBlock block(2, 2, 64, 1.0f);
    TAudioTimeInfo info;
    info.mFlags = TAudioTimeInfo::kAllValid;
    info.mSampleRate = 48000;
    info.mTimeSignatureNumerator = 4;
    info.mTimeSignatureDenominator = 4;
    for (int i = 1; i <= 100 || reads.load() < kReads; ++i) {
      // Every field of block i tells i.
      info.mBeatPosition = double(i);
      info.mSamplePosition = 1000.0 * i;
      info.mTempo = float(i);
      info.mSystemTime = i;
      info.mLoopStart = double(i);
      info.mLoopEnd = double(i + 1);
      plug->ProcessBlock(block.Inputs(), block.Outputs(), info, 64);
      blocks = i;
    }
    mInstance.Manager().UnregisterCurrentThread(kThreadRoleAudio);
    done = true;
  });
  int mixed = 0;
  while (!done) {
    const vst::TTimeInfo copy = *time();
    const double block = copy.mPpqPos;
    ++reads;
    if (block > 0.0 &&
        (copy.mSamplePos != 1000.0 * block || copy.mTempo != block || copy.mNanoSeconds != block ||
         copy.mCycleStartPos != block || copy.mCycleEndPos != block + 1.0)) {
      ++mixed;
    }
  }
  audio.join();
  EXPECT_GE(reads.load(), kReads);
  EXPECT_EQ(mixed, 0);
  // Afterwards the copy is the last block's.
  const int last = blocks.load();
  EXPECT_EQ(time()->mPpqPos, double(last));
  EXPECT_EQ(time()->mCycleEndPos, double(last + 1));
}

}  // namespace

}  // namespace velmora
