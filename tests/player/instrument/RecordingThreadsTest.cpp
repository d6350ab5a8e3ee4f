#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "player/instrument/RecordingTestSupport.h"

namespace velmora {

namespace {

using MixerTest::kBlock;
using MixerTest::kTrack;

class RecordingThreadsTest : public RecordingSupport::TRecordingFixture {};

// An audio thread renders the numbered input block after block while the
// GUI opens, closes and aborts takes, links and unlinks the track: each
// take that ends normally holds an unbroken run of the input, and the
// threads share nothing unguarded. Like a device's clock, the GUI role
// paces the audio thread: it renders at most a few blocks past what the
// GUI role has drained, but runs the commands the GUI role sends it while
// the GUI role is busy, since the GUI role may wait for them.
TEST_F(RecordingThreadsTest, TakesComeAndGoWhileTheAudioThreadRecords) {
  constexpr int64_t kBlocksAhead = 4;
  Prefs().mRecordExtraInputLatency = 5;
  Prefs().mRecordPrehear = true;
  StartSource(kTrack, 0);
  const int32_t instance = CurrentInstanceIndex();
  std::atomic<bool> done{false};
  std::atomic<bool> guiBusy{false};
  std::atomic<int64_t> blocks{0};
  std::atomic<int64_t> drained{0};
  TThreadEvent paceChanged;
  std::thread audio([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    while (!done.load()) {
      TThreadCommunicator::Instance()->ProcessCommands();
      if (blocks.load() - drained.load() >= kBlocksAhead) {
        if (guiBusy.load()) {
          std::this_thread::yield();
        } else {
          paceChanged.Wait(-1);
        }
        continue;
      }
      FillInput();
      ProcessOneBlock();
      mFrame += kBlock;
      blocks.fetch_add(1);
    }
  });
  const auto setGuiBusy = [&](bool busy) {
    guiBusy = busy;
    paceChanged.Signal();
  };
  // What the GUI role does with the document may wait for the audio role.
  const auto gui = [&](const auto& action) {
    setGuiBusy(true);
    action();
    setGuiBusy(false);
  };
  // The GUI's commands run while it waits.
  const auto waitBlocks = [&](int64_t count) {
    const int64_t target = blocks.load() + count;
    for (;;) {
      const int64_t posted = blocks.load();
      gui([] { ProcessPendingCommands(); });
      drained = posted;
      paceChanged.Signal();
      if (posted >= target) {
        break;
      }
      std::this_thread::yield();
    }
  };

  constexpr int kTakes = 12;
  for (int take = 0; take < kTakes; ++take) {
    gui([&] {
      Manager().LinkedTrackIndex() = take % 3 == 1 ? kTrack : -1;
      Manager().ResetState();
      Manager().CreateTemporarySampleFile();
    });
    waitBlocks(6);
    if (take % 4 == 3) {
      gui([&] { Manager().FinishRecording(true); });
    } else {
      gui([&] { Disarm(); });
      waitBlocks(4);
      EXPECT_EQ(Manager().LostFrames(), 0) << take;
    }
  }
  done = true;
  paceChanged.Signal();
  audio.join();
  DrainAudioRole();
  ProcessPendingCommands();

  ASSERT_EQ(int(mTakes.mTakes.size()), kTakes);
  for (int take = 0; take < kTakes; ++take) {
    SCOPED_TRACE(take);
    const RecordingSupport::TMemoryTakeAccess::TTake& recorded = mTakes.mTakes[size_t(take)];
    EXPECT_TRUE(recorded.mClosed);
    if (take % 4 == 3) {
      continue;
    }

    ASSERT_GE(recorded.FrameCount(), 4 * kBlock);
    // A linked track's gains leave rounding behind.
    for (int64_t i = 1; i < recorded.FrameCount(); ++i) {
      const float previous = std::round(recorded.mFrames[0][size_t(i - 1)]);
      const float next = previous >= 20000.0f ? 1.0f : previous + 1.0f;
      ASSERT_NEAR(recorded.mFrames[0][size_t(i)], next, 0.01f) << i;
      ASSERT_NEAR(recorded.mFrames[1][size_t(i)], -next, 0.01f) << i;
    }
  }
}

}  // namespace

}  // namespace velmora
