#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/threads/InstanceGlobals.h"
#include "player/instrument/SampleEditInfoTestSupport.h"

namespace velmora {

// The GUI reads the play positions while the audio thread renders: every
// answer is a whole published voice (a frame the voice reached at a block's
// end, its own panning side), without a lock against the audio thread.
TEST_F(SampleEditInfoTest, TheGuiReadsPositionsWhileTheAudioThreadRenders) {
  Play(0, 0, kLeft);
  Play(1, 3, kLeft);
  Blocks(1);
  const int32_t instance = CurrentInstanceIndex();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int32_t i = 0; i < 150; ++i) {
      RunBlock();
    }
    done = true;
  });
  int32_t reads = 0;
  int32_t whole = 0;
  // Per voice: the tracks publish one after the other.
  int32_t last[2] = {0, 0};
  while (!done.load() || reads == 0) {
    const std::vector<TSamplePlayPosition> positions = Info(0, kLeft);
    ++reads;
    // A column whose render kept meeting the read may be missing once.
    if (positions.size() != 2u) {
      EXPECT_GT(2u, positions.size());
      continue;
    }
    ++whole;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(0, positions[i].mPosition % kBlock);
      EXPECT_GE(positions[i].mPosition, last[i]);
      EXPECT_LT(positions[i].mPosition, kFrames);
      EXPECT_EQ(0.0f, positions[i].mRightShare);
      last[i] = positions[i].mPosition;
    }
  }
  audio.join();
  EXPECT_LT(0, whole);
  const std::vector<TSamplePlayPosition> positions = Info(0, kLeft);
  ASSERT_EQ(2u, positions.size());
  EXPECT_EQ(151 * kBlock, positions[0].mPosition);
  EXPECT_EQ(151 * kBlock, positions[1].mPosition);
}

}  // namespace velmora
