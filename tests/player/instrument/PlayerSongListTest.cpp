#include <gtest/gtest.h>

#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "player/instrument/PlayerSongListTestSupport.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

// The player instruments made so far, with the role of the thread that
// made each.
struct TMade {
  TPlayerSongInstrument* mpInstrument;
  TThreadRole mRole;
};
std::vector<TMade> gMade;

TPlayerSongInstrument* MakeRecorded(TPlayerSong* song, TSongInstrument* document, int32_t index) {
  auto* pInstrument = new TPlayerInstrument(song, document, index);
  gMade.push_back({pInstrument, TThreadManager::Instance()->CurrentRole()});
  return pInstrument;
}

}  // namespace

TEST_F(PlayerSongListTest, MirrorsTheDocumentsListsWhenBuilt) {
  mpDocument->SetNumberOfInstruments(2);
  TPlayerEngine::Destroy();
  mpEngine = TPlayerEngine::Create(new TVelmoraEngineSong(mpDocument.Get()), true);
  ExpectListsFollowTheDocument();
  EXPECT_EQ(3, Song().SequencerTrackCount());
  EXPECT_TRUE(Song().IsSendTrack(4));
  EXPECT_EQ(-1, Song().PrehearInstrument()->Index());
  EXPECT_EQ(-2, Song().SecondPrehearInstrument()->Index());
  // Sequencer tracks play their notes through the note-column players.
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    EXPECT_NE(nullptr, dynamic_cast<TPlayerTrackNoteColumnPlayer*>(
                           Song().Track(0)->NoteColumnPlayer(column)));
  }
}

TEST_F(PlayerSongListTest, WithoutInstrumentsTheSelectedInstrumentIsThePrehearOne) {
  ASSERT_EQ(0, mpDocument->InstrumentCount());
  EXPECT_EQ(-1, Song().SelectedInstrumentIndex());
  EXPECT_EQ(Song().PrehearInstrument(), Song().SelectedInstrument());
  mpDocument->SetNumberOfInstruments(3);
  mpDocument->SetSelectedInstrumentIndex(2);
  DrainAudioRole();
  EXPECT_EQ(2, Song().SelectedInstrumentIndex());
}

TEST_F(PlayerSongListTest, AnInstrumentInsertedInTheMiddleRenumbersTheFollowingOnesFirst) {
  mpDocument->SetNumberOfInstruments(3);
  DrainAudioRole();
  RecordColumns();
  gMade.clear();
  TPlayerSongInstrument::SetMaker(&MakeRecorded);

  const TPtr<TTestSongInstrument> pAdded(new TTestSongInstrument());
  mpDocument->Instruments().Insert(pAdded.Get(), 1);
  // Built at once in the changing thread; inserted by the Audio role.
  ASSERT_EQ(1u, gMade.size());
  EXPECT_EQ(kThreadRoleGui, gMade[0].mRole);
  EXPECT_EQ(3, Song().InstrumentCount());
  DrainAudioRole();

  // Every track renumbers 2 to 3, then 1 to 2, while the list still holds
  // three instruments.
  PlayerSongTest::TCallLog expected;
  for (const char* step : {"renumber 2>3 of 3", "renumber 1>2 of 3"}) {
    expected.insert(expected.end(), 4, step);
  }
  EXPECT_EQ(expected, mCalls);
  EXPECT_EQ(1u, gMade.size());
  EXPECT_EQ(gMade[0].mpInstrument, Song().Instrument(1));
  ExpectListsFollowTheDocument();
}

TEST_F(PlayerSongListTest, RemovedAndSwappedInstrumentsRenumber) {
  mpDocument->SetNumberOfInstruments(3);
  DrainAudioRole();
  TPlayerSongInstrument* pLast = Song().Instrument(2);
  RecordColumns();
  mpDocument->Instruments().RemoveAt(0);
  DrainAudioRole();
  PlayerSongTest::TCallLog expected(4, "drop 0");
  expected.insert(expected.end(), 4, "renumber 1>0 of 2");
  expected.insert(expected.end(), 4, "renumber 2>1 of 2");
  EXPECT_EQ(expected, mCalls);
  EXPECT_EQ(pLast, Song().Instrument(1));
  ExpectListsFollowTheDocument();

  mpDocument->Instruments().Swap(0, 1);
  DrainAudioRole();
  EXPECT_EQ(pLast, Song().Instrument(0));
  ExpectListsFollowTheDocument();
}

TEST_F(PlayerSongListTest, TracksFollowInsertionsRemovalsAndSwaps) {
  TPlayerTrack* pFirst = Song().Track(0);
  mpDocument->InsertTrack(1);
  EXPECT_EQ(5, Song().TrackCount());
  DrainAudioRole();
  ExpectListsFollowTheDocument();
  EXPECT_EQ(pFirst, Song().Track(0));

  mpDocument->DeleteTrack(0);
  DrainAudioRole();
  ExpectListsFollowTheDocument();

  mpDocument->Tracks().Swap(0, 2);
  DrainAudioRole();
  ExpectListsFollowTheDocument();
  EXPECT_EQ(0, Song().PendingChangeCount());
}

// The sample generators' bound tracks point at the same tracks as tracks
// come and go; the removed one's generator is unbound.
TEST_F(PlayerSongListTest, GeneratorsKeepTheirTracksAndLoseARemovedOne) {
  mpDocument->SetNumberOfInstruments(3);
  DrainAudioRole();
  for (int32_t i = 0; i < 3; ++i) {
    PlayerInstrument(i).SetSampleGeneratorTrack(i);
  }
  auto bound = [&] {
    std::vector<int32_t> tracks;
    for (int32_t i = 0; i < 3; ++i) tracks.push_back(PlayerInstrument(i).SampleGenerator().Track());
    return tracks;
  };

  mpDocument->DeleteTrack(1);
  DrainAudioRole();
  EXPECT_EQ((std::vector<int32_t>{0, -1, 1}), bound());

  mpDocument->InsertTrack(0);
  DrainAudioRole();
  EXPECT_EQ((std::vector<int32_t>{1, -1, 2}), bound());

  mpDocument->Tracks().Swap(1, 2);
  DrainAudioRole();
  EXPECT_EQ((std::vector<int32_t>{2, -1, 1}), bound());

  // Reset unbinds every generator.
  {
    TScopedThreadRole role(kThreadRoleAudio);
    Song().ResetAll();
  }
  EXPECT_EQ((std::vector<int32_t>{-1, -1, -1}), bound());
}

// A track-list change that finds the song lock held by a query waits for
// the next block; the Audio role never waits for the lock.
TEST_F(PlayerSongListTest, TrackChangesRetryWhileTheSongLockIsHeld) {
  TSongLockHolder holder(Song().SongLock());
  // (An added track would wait here: the changing thread files the track it
  // built under the lock.)
  mpDocument->DeleteTrack(0);
  mpDocument->Tracks().Swap(0, 1);
  DrainAudioRole();
  EXPECT_EQ(2, Song().PendingChangeCount());
  EXPECT_EQ(5, Song().TrackCount());
  RetryInAudioRole();
  EXPECT_EQ(2, Song().PendingChangeCount());

  holder.Release();
  RetryInAudioRole();
  EXPECT_EQ(0, Song().PendingChangeCount());
  ExpectListsFollowTheDocument();
}

// Changes that waited are applied on the audio thread with one try of the
// song lock each and no allocation: the tracks were built in the GUI, the
// lists keep room, and a removed track is released in the GUI role.
TEST_F(PlayerSongListTest, RetriedTrackChangesStayRealtime) {
  // One removal in the Audio role first: the sanitizers' type checks make
  // system calls the first time they meet a type (the release handed to
  // the GUI), which is not what is counted here.
  mpDocument->InsertTrack(1);
  DrainAudioRole();
  mpDocument->DeleteTrack(1);
  DrainAudioRole();
  VelmoraTest::ProcessCommands();
  // The changing thread files the added track under the lock, before the
  // holder takes it.
  mpDocument->InsertTrack(1);
  {
    TSongLockHolder holder(Song().SongLock());
    mpDocument->Tracks().Swap(0, 1);
    mpDocument->DeleteTrack(3);
    DrainAudioRole();
  }
  ASSERT_EQ(3, Song().PendingChangeCount());
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    probe.Begin();
    Song().RetryPendingChanges();
    probe.End();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(3u, counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
  VelmoraTest::ProcessCommands();
  ExpectListsFollowTheDocument();
}

}  // namespace velmora
