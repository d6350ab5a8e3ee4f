/*
 * Checks that the engine's copies of the song's global settings agree with the document, and when
 * each side sees a change. Setters called on the copy's side write the document, directly from the
 * GUI or through a queued GUI command from the Audio role, and the copied tempo, signature and
 * shuffle settings catch up once the Audio role drains its commands. The tests therefore write,
 * compare both sides, drain and compare again. They also cover the groove that the tick counter
 * takes from the shuffle amounts, and the rule for following the player.
 */
#include <gtest/gtest.h>

#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/PlayerGlobalSongData.h"

namespace velmora {

namespace {

using EngineTest::TEngineFixture;

class TPlayerGlobalSongDataTest : public TEngineFixture {
 protected:
  TPlayerGlobalSongData& Mirror() { return mpEngine->PlayerSong().GlobalSongData(); }
  TGlobalSongData& Document() { return mpSong->GlobalSongData(); }
};

TEST_F(TPlayerGlobalSongDataTest, TheCopiesStartWithTheDocumentsValues) {
  TPlayerGlobalSongData& mirror = Mirror();
  // Compares addresses: the copy must refer to this very document, not to another one with equal
  // values.
  EXPECT_EQ(mirror.GlobalSongData(), &Document());
  EXPECT_FLOAT_EQ(mirror.mBeatsPerMin.Value(), 120.0f);
  EXPECT_EQ(mirror.mLinesPerBeat.Value(), 4);
  EXPECT_EQ(mirror.mTicksPerLine.Value(), 12);
  EXPECT_EQ(mirror.mOctave.Value(), 3);
  EXPECT_EQ(mirror.mSignatureNumerator.Value(), 4);
  EXPECT_EQ(mirror.mSignatureDenominator.Value(), 4);
  EXPECT_FALSE(mirror.mShuffleIsActive.Value());
  EXPECT_FALSE(mirror.mPlaying.Value());
  EXPECT_FALSE(mirror.mEditMode.Value());
  EXPECT_EQ(mirror.mPlayMode.Value(), 0);
  EXPECT_EQ(mirror.mPlaybackEngineVersion.Value(), 6);
  EXPECT_TRUE(mirror.mAdjustVstTempoWithTPL.Value());
  EXPECT_FLOAT_EQ(mirror.mGlobalTrackHeadroom.Value(), Document().GlobalTrackHeadroom().Value());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mirror.ShuffleAmounts()[i], 0);
  }
}

TEST_F(TPlayerGlobalSongDataTest, SettersWriteTheDocumentAndTheCopyFollowsInTheAudioRole) {
  TPlayerGlobalSongData& mirror = Mirror();
  // From the GUI: the copy waits for the Audio role.
  mirror.SetBpm(140.0f, false);
  mirror.SetSignatureNumerator(7);
  mirror.SetShuffleIsActive(true);
  EXPECT_FLOAT_EQ(Document().BeatsPerMin().Value(), 140.0f);
  EXPECT_FLOAT_EQ(mirror.mBeatsPerMin.Value(), 120.0f);
  EXPECT_FALSE(mirror.mShuffleIsActive.Value());
  DrainAudioRole();
  EXPECT_FLOAT_EQ(mirror.mBeatsPerMin.Value(), 140.0f);
  EXPECT_EQ(mirror.mSignatureNumerator.Value(), 7);
  EXPECT_TRUE(mirror.mShuffleIsActive.Value());

  // From the audio thread, which takes no document lock, the write runs
  // in the GUI role and the copy follows in the Audio role.
  {
    TScopedThreadRole role(kThreadRoleAudio);
    mirror.SetBpm(150.0f, true);
    mirror.SetLinesPerBeat(8);
    mirror.SetTicksPerLine(6);
    mirror.SetSignatureDenominator(8);
    mirror.SetPlayMode(1);
    mirror.SetPlaying(true);
    EXPECT_FLOAT_EQ(Document().BeatsPerMin().Value(), 140.0f);
    EXPECT_TRUE(mirror.SongWritesInFlight());
    // Unlike the tempo, whose document write is still queued here, the playing flag already shows
    // in the copy before either role has drained.
    EXPECT_TRUE(mirror.mPlaying.Value());
  }
  {
    TScopedThreadRole role(kThreadRoleGui);
    // The GUI role goes first because it performs the queued document writes; the Audio drain
    // after it then has changes to copy. In the other order the copies would still be old.
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  DrainAudioRole();
  EXPECT_FALSE(mirror.SongWritesInFlight());
  EXPECT_FLOAT_EQ(mirror.mBeatsPerMin.Value(), 150.0f);
  EXPECT_EQ(mirror.mLinesPerBeat.Value(), 8);
  EXPECT_EQ(mirror.mTicksPerLine.Value(), 6);
  EXPECT_EQ(mirror.mSignatureDenominator.Value(), 8);
  EXPECT_EQ(mirror.mPlayMode.Value(), 1);
  EXPECT_FLOAT_EQ(Document().BeatsPerMin().Value(), 150.0f);
  EXPECT_EQ(Document().LinesPerBeat().Value(), 8);
  EXPECT_EQ(Document().TicksPerLine().Value(), 6);
  EXPECT_EQ(Document().SignatureDenominator().Value(), 8);
  EXPECT_EQ(Document().PlayModeObservable().Value(), 1);
}

TEST_F(TPlayerGlobalSongDataTest, TheShuffleAmountsAreRewrittenInPlaceAndGrooveTheCounter) {
  TPlayerGlobalSongData& mirror = Mirror();
  const int32_t* amounts = mirror.ShuffleAmounts();
  TObservableList<TObservableBaseType<int>>& list = Document().ShuffleAmounts();
  list[0] = 30;
  list[3] = 90;
  EXPECT_EQ(amounts[0], 0);
  DrainAudioRole();
  // The array keeps its address, so a pointer taken once stays good across changes, and the checks
  // below go on using it.
  EXPECT_EQ(mirror.ShuffleAmounts(), amounts);
  EXPECT_EQ(amounts[0], 30);
  EXPECT_EQ(amounts[3], 90);

  // A list read anew (removed and appended) fills the same four.
  list.RemoveAll();
  // Five values for four slots: 10 to 40 are taken and the 50 has no place in the copies.
  for (int value : {10, 20, 30, 40, 50}) {
    list.Append(value);
  }
  DrainAudioRole();
  EXPECT_EQ(amounts[0], 10);
  EXPECT_EQ(amounts[3], 40);

  // The engine's counter takes its groove from these copies.
  list[0] = 30;
  Document().ShuffleIsActive() = true;
  DrainAudioRole();
  TTickTimeCounter& counter = mpEngine->TickTimeCounter();
  counter.SetPosition(0);
  EXPECT_NEAR(counter.FramesPerLine(), 1.2 * 5512.5, 1e-9);
  counter.SetPosition(1);
  EXPECT_NEAR(counter.FramesPerLine(), 0.8 * 5512.5, 1e-9);
}

TEST_F(TPlayerGlobalSongDataTest, FollowingThePlayerNeedsThePreferenceAndNoEditingWhileStopped) {
  TPlayerGlobalSongData& mirror = Mirror();
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  struct TCase {
    bool mFollow;
    bool mEditMode;
    bool mFollowing;
  };
  // The song stays stopped throughout, so edit mode alone is enough to end the following, even
  // with the preference on.
  const TCase cases[] = {
      {true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const TCase& c : cases) {
    prefs.mFollowPlayer = c.mFollow;
    Document().EditModeObservable() = c.mEditMode;
    DrainAudioRole();
    EXPECT_EQ(mirror.IsFollowingPlayer(), c.mFollowing) << c.mFollow << c.mEditMode;
  }
}

}  // namespace

}  // namespace velmora
