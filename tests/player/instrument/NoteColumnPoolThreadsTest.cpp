#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "player/instrument/PlayerNoteColumnPool.h"
#include "player/instrument/PlayerSongListTestSupport.h"

namespace velmora {

// The audio thread takes blocks and gives most of them back itself; every
// third one goes to the GUI thread, which gives it back there (as a player
// that dies in the GUI role does) while it also serves the refills the
// audio thread asks for. In the end every block is free again.
TEST_F(PlayerSongListTest, BlocksComeBackFromTheGuiThreadWhileTheAudioThreadTakesAndRefills) {
  const TPtr<TPlayerNoteColumnPool> pool(new TPlayerNoteColumnPool(&Song()));
  const int32_t instance = CurrentInstanceIndex();
  std::atomic<TPlayerNoteColumn*> handedOver{nullptr};
  std::atomic<bool> done{false};

  std::thread audio([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int32_t i = 0; i < 300; ++i) {
      TThreadCommunicator::Instance()->ProcessCommands();
      TPlayerNoteColumn* block = pool->TakeBlock();
      block[0].Initialize(&Song(), nullptr, nullptr, 0, 0);
      if (i % 3 == 0) {
        TPlayerNoteColumn* expected = nullptr;
        while (!handedOver.compare_exchange_weak(expected, block)) {
          expected = nullptr;
          std::this_thread::yield();
        }
      } else {
        pool->ReturnBlock(block);
      }
    }
    done = true;
  });

  {
    TScopedThreadRole role(kThreadRoleGui);
    while (!done.load() || handedOver.load()) {
      TThreadCommunicator::Instance()->ProcessCommands();
      if (TPlayerNoteColumn* block = handedOver.exchange(nullptr)) {
        pool->ReturnBlock(block);
      }
    }
    audio.join();
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  DrainAudioRole();
  EXPECT_EQ(0, pool->BlocksInUse());
  EXPECT_GE(pool->BlockCount(), TPlayerNoteColumnPool::kLeastBlocks);
  VelmoraTest::ProcessCommands();
}

}  // namespace velmora
