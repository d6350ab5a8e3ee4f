#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "FakePluginParts.h"
#include "VstEditorFixture.h"
#include "foundation/threads/ThreadCommunicator.h"

namespace velmora {

namespace {

using namespace vst;
using EditorTest::TEditorFixture;

class TSignalCommand : public TCommand {
 public:
  explicit TSignalCommand(std::promise<void>& done) : mDone(done) {}
  void Execute() override { mDone.set_value(); }
  std::promise<void>& mDone;
};

class VstEditorThreadsTest : public ::testing::Test, public TEditorFixture {
 protected:
  static bool Arrives(std::future<void> future) {
    return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
};

// The shell's 10 ms timer draws the open editor's frames on its own thread
// while the host calls in on another; closed, the timer still serves the
// GUI role's commands.
TEST_F(VstEditorThreadsTest, TheTimerDrawsTheOpenEditorBesideTheHostsCalls) {
  int hostWindow = 1;
  ASSERT_EQ(Dispatch(kEffEditOpen, 0, 0, &hostWindow), 1);
  std::promise<void> drawn;
  const std::thread::id hostThread = std::this_thread::get_id();
  int timerFrames = 0;  // counted in the GUI role
  mpFrames->mOnBegin = [&] {
    if (std::this_thread::get_id() != hostThread && ++timerFrames == 5) drawn.set_value();
  };
  Dispatch(kEffOpen);
  for (int call = 0; call < 50; ++call) {
    TEditorRect* rect = nullptr;
    Dispatch(kEffEditGetRect, 0, 0, &rect);
    Dispatch(kEffEditIdle);
  }
  ASSERT_TRUE(Arrives(drawn.get_future()));
  Dispatch(kEffEditClose);
  std::promise<void> served;
  {
    TScopedInstanceContext context(mIndex);
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleGui, new TSignalCommand(served));
  }
  EXPECT_TRUE(Arrives(served.get_future()));
}

}  // namespace

}  // namespace velmora
