/*
 * Checks the playback state that an instrument's plugin generator and its output routings report
 * to the editors. The document objects answer from their player counterpart: the generator with
 * its number of routings, a routing with the track it plays into or -1 for none. Changes to the
 * song's tracks or to the routing list need DrainAudioRole before the check, while a picked track
 * or a changed routing setting shows at once.
 */
#include <gtest/gtest.h>

#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/instrument/PlayerSongListTestSupport.h"

namespace velmora {

namespace {

// An instrument of the model as the player song's instrument 0; the test
// thread edits in the GUI role.
class PlayerPluginGeneratorTest : public PlayerSongListTest {
 protected:
  void SetUp() override {
    PlayerSongListTest::SetUp();
    mpInstrument = InsertModelInstrument();
  }
  TInstrumentPluginGenerator& Generator() { return mpInstrument->PluginGenerator(); }
  // Sets the track a routing has picked, in the Audio role as the player would; the tests read it
  // back through the document.
  void PickTrack(int32_t routing, int32_t track) {
    TScopedThreadRole role(kThreadRoleAudio);
    PlayerInstrument(0).SetPluginRoutingTarget(routing, track);
  }

  TPtr<TVelmoraInstrument> mpInstrument;
};

TEST_F(PlayerPluginGeneratorTest, RoutingsTellTheEditorsTheTrackTheyPlayInto) {
  TInstrumentPluginRouting& first = *Generator().OutputRoutingAt(0);
  EXPECT_EQ(1, Generator().PlaybackState());
  // No track has been picked yet.
  EXPECT_EQ(-1, first.PlaybackState());
  PickTrack(0, 2);
  EXPECT_EQ(2, first.PlaybackState());

  struct TCase {
    bool mAutoAssign;
    bool mEnabled;
    int mTrack;
  };
  // The document's track counts while the routing does not pick its own;
  // a routing that is off plays nowhere.
  const TCase cases[] = {{true, true, 2}, {false, true, 1}, {false, false, -1}, {true, false, 2}};
  // Differs from the picked track 2, so each result shows which of the two was used. With
  // auto-assign on, the picked track is expected even when the routing is disabled.
  first.AssignedTrack() = 1;
  for (const TCase& c : cases) {
    first.AutoAssign() = c.mAutoAssign;
    first.Enabled() = c.mEnabled;
    EXPECT_EQ(c.mTrack, first.PlaybackState()) << c.mAutoAssign << c.mEnabled;
  }

  // The picked track follows the song's tracks.
  first.AutoAssign() = true;
  // A track inserted at the front moves the picked one from 2 to 3.
  mpDocument->InsertTrack(0);
  DrainAudioRole();
  EXPECT_EQ(3, first.PlaybackState());
  EXPECT_EQ(3, PlayerInstrument(0).PluginRoutingTarget(0));
}

TEST_F(PlayerPluginGeneratorTest, RoutingsComeAndGoWithTheDocumentsAndTheirProviders) {
  const TPtr<TInstrumentPluginRouting> pSecond(new TInstrumentPluginRouting());
  pSecond->AutoAssign() = false;
  pSecond->AssignedTrack() = 0;
  Generator().OutputRoutings().Append(pSecond.Get());
  DrainAudioRole();
  EXPECT_EQ(2, PlayerInstrument(0).PluginRoutingCount());
  EXPECT_EQ(2, Generator().PlaybackState());
  EXPECT_EQ(0, pSecond->PlaybackState());
  EXPECT_EQ(-1, Generator().OutputRoutingAt(0)->PlaybackState());

  // Puts the second routing at index 0 and the first at 1, so the pick below must reach the
  // document routing now at 1.
  Generator().OutputRoutings().Swap(0, 1);
  DrainAudioRole();
  PickTrack(1, 2);
  EXPECT_EQ(2, Generator().OutputRoutingAt(1)->PlaybackState());

  Generator().OutputRoutings().Erase(0);
  DrainAudioRole();
  EXPECT_EQ(1, PlayerInstrument(0).PluginRoutingCount());
  EXPECT_EQ(1, Generator().PlaybackState());

  // Without a player the documents answer 0.
  const TPtr<TInstrumentPluginGenerator> pAlone(new TInstrumentPluginGenerator());
  {
    // Lives only in this block. While it exists the documents answer 1 and -1, and once it is
    // released they fall back to 0, which for a routing is also the answer for track 0.
    const TPtr<TPlayerInstrumentPluginGenerator> pMirror(
        new TPlayerInstrumentPluginGenerator(pAlone.Get()));
    EXPECT_EQ(1, pAlone->PlaybackState());
    EXPECT_EQ(-1, pAlone->OutputRoutingAt(0)->PlaybackState());
  }
  EXPECT_EQ(0, pAlone->PlaybackState());
  EXPECT_EQ(0, pAlone->OutputRoutingAt(0)->PlaybackState());
}

}  // namespace

}  // namespace velmora
