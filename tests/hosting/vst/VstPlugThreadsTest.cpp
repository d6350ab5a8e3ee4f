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

}  // namespace

}  // namespace velmora
