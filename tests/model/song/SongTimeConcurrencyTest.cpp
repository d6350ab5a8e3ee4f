#include <gtest/gtest.h>

#include <thread>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/song/PatternPool.h"
#include "model/song/SongTestSupport.h"
#include "model/song/SongTime.h"
#include "model/song/VelmoraSong.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

class SongTimeThreads : public TSongModelSuite {
 protected:
  void SetUp() override { TPlayerPrefs::Create(false); }
  void TearDown() override { TPlayerPrefs::Destroy(); }
};

// The player reports line changes from its own role: the song's timing
// there only posts a recalculation to the GUI role, which marks its caches.
TEST_F(SongTimeThreads, ALineChangeFromAnotherRoleOnlyPostsARecalculation) {
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  pSong->SetNumberOfTracks(1, 1);
  pSong->PatternPool()->SetNumberOfPatterns(1);
  TSongTime& time = *pSong->SongTime();
  EXPECT_FALSE(time.HasTempoCommands());
  ASSERT_FALSE(time.IsDirty());

  TPatternLine tempo;
  tempo.SetEffectNumber(0, TPatternLineEffectNumber(MakeCharPair('Z', 'T')));
  tempo.SetEffectAmount(0, TPatternLineEffectValue(140));
  TPatternLine other;
  other.SetEffectNumber(0, TPatternLineEffectNumber(MakeCharPair('1', 'A')));
  const int32_t instance = CurrentInstanceIndex();
  std::thread audio([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int i = 0; i < 100; ++i) {
      TSongTime::LineChanged(&time, nullptr, nullptr, i, other, other);
      TSongTime::LineChanged(&time, nullptr, nullptr, i, EmptyPatternLine(), tempo);
    }
  });
  // Meanwhile the GUI asks on.
  for (int i = 0; i < 100; ++i) {
    EXPECT_FALSE(time.HasTempoCommands());
  }
  audio.join();
  EXPECT_FALSE(time.IsDirty());
  TThreadCommunicator::Instance()->ProcessCommands();
  EXPECT_TRUE(time.IsDirty());
  // In its own role a change marks at once; one without timing commands
  // does nothing.
  time.HasTempoCommands();
  TSongTime::LineChanged(&time, nullptr, nullptr, 0, other, other);
  EXPECT_FALSE(time.IsDirty());
  TSongTime::LineChanged(&time, nullptr, nullptr, 0, tempo, other);
  EXPECT_TRUE(time.IsDirty());
}

}  // namespace velmora
