/*
 * Checks how the player song spreads notes, controllers and broadcasts over its tracks and
 * instruments, without a document behind it. The players and instruments put in are recorders that
 * append text lines to a shared log, so comparing the log checks the order of calls as well as
 * their values. SetUp builds the song and empties the log; a test then calls the song and
 * compares. The realtime test swaps recorders for plain players, because writing log lines would
 * allocate.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/PlayerSongTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

using PlayerSongTest::MakeRecordingTrack;
using PlayerSongTest::TCallLog;
using PlayerSongTest::TRecordingColumnPlayer;
using PlayerSongTest::TRecordingInstrument;

// The engine's player song without a document, its tracks and instruments
// put in by hand: a sequencer track inside a group, the group, the master,
// and two instruments.
class PlayerSongNotesTest : public EngineTest::TEngineFixture {
 protected:
  void SetUp() override {
    TEngineFixture::SetUp();
    mpEngine->SetSequencerProbe(nullptr);
    TPlayerSong& song = Song();
    song.InsertTrack(MakeRecordingTrack(song, mCalls, 0).Get(), 0);
    song.InsertTrack(MakeRecordingTrack(song, mCalls, 1, TSequencerTrack::kGroup).Get(), 1);
    song.InsertTrack(MakeRecordingTrack(song, mCalls, 2, TSequencerTrack::kMaster).Get(), 2);
    // Level 1 puts track 0 inside the group that follows it at index 1, which is what lets the
    // group's state mute it.
    song.Track(0)->mGroupNestingLevel.mValue = 1;
    for (int32_t i = 0; i < 2; ++i) {
      mInstruments.push_back(new TRecordingInstrument(&song, i, &mCalls));
      song.InsertInstrument(mInstruments.back().Get(), i);
    }
    mCalls.clear();
  }

  TPlayerSong& Song() { return mpEngine->PlayerSong(); }
  // The cast is unchecked. It holds for columns that MakeRecordingTrack filled, but not for a send
  // track, whose column player is null, nor after a test has put plain players in.
  TRecordingColumnPlayer& Column(int32_t track, int32_t column) {
    return static_cast<TRecordingColumnPlayer&>(*Song().Track(track)->NoteColumnPlayer(column));
  }

  TCallLog mCalls;
  std::vector<TPtr<TRecordingInstrument>> mInstruments;
};

TEST_F(PlayerSongNotesTest, WithoutInstrumentsTheSelectedOneIsThePrehearInstrument) {
  TPtr<TPlayerSong> pEmpty(new TPlayerSong(mpEngine, mpSong.Get()));
  EXPECT_EQ(-1, pEmpty->SelectedInstrumentIndex());
  EXPECT_EQ(pEmpty->PrehearInstrument(), pEmpty->SelectedInstrument());
  EXPECT_NE(nullptr, pEmpty->PrehearInstrument());
  EXPECT_EQ(-1, pEmpty->SelectedTrackIndex());
  // With instruments the mirrored index is clamped into the list.
  EXPECT_EQ(0, Song().SelectedInstrumentIndex());
}

TEST_F(PlayerSongNotesTest, VelocityOfAVolumeRoundsHalvesAwayAndStopsAt127) {
  // The volume is scaled by 127: 0.5 gives 63.5 and rounds to 64, 0.25 gives 31.75 and so 32.
  // Results outside the range are held at its ends, so 1.5 gives 127 and -0.1 gives 0.
  const struct {
    float mVolume;
    int32_t mVelocity;
  } cases[] = {{0.0f, 0}, {0.5f, 64}, {1.0f, 127}, {1.5f, 127}, {0.25f, 32}, {-0.1f, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.mVelocity, TPlayerSong::VolumeToVelocity(c.mVolume)) << c.mVolume;
  }
}

TEST_F(PlayerSongNotesTest, TriggerNoteStartsAMappedPhraseAloneElseEveryPathInOrder) {
  mInstruments[1]->mPhraseNote = 60;
  // Volume 0.5 shows up as velocity 64. Note 60 is mapped in instrument 1, so its phrase starts
  // alone, and direct voices still active in the column are switched off after it. With the phrase
  // skipped or the note unmapped, the device, MIDI, plug-in and direct paths follow in that order,
  // and a phrase still running is stopped last. Naming sample 3 changes the direct path and leaves
  // the other three as they are.
  const struct {
    const char* mName;
    int32_t mNote;
    int32_t mSample;
    bool mSkipPhrase;
    bool mActiveVoices;
    bool mRunsPhrase;
    TCallLog mExpected;
  } cases[] = {
      {"mapped phrase", 60, -1, false, false, false, {"phrase 1 note 60 v 64 pan 64"}},
      {"mapped phrase over voices",
       60,
       -1,
       false,
       true,
       false,
       {"phrase 1 note 60 v 64 pan 64", "direct off"}},
      {"phrase skipped",
       60,
       -1,
       true,
       false,
       false,
       {"device 1 note 60 v 64", "midi 1 note 60 v 64", "plugin 1 note 60 v 64",
        "direct 1 note 60 v 64"}},
      {"unmapped note",
       61,
       -1,
       false,
       false,
       true,
       {"device 1 note 61 v 64", "midi 1 note 61 v 64", "plugin 1 note 61 v 64",
        "direct 1 note 61 v 64", "phrase off"}},
      {"one sample",
       61,
       3,
       false,
       false,
       false,
       {"device 1 note 61 v 64", "midi 1 note 61 v 64", "plugin 1 note 61 v 64",
        "direct sample 3 note 61"}},
  };
  for (const auto& c : cases) {
    mCalls.clear();
    Column(0, 2).mActiveVoices = c.mActiveVoices;
    Column(0, 2).mRunsPhrase = c.mRunsPhrase;
    Song().TriggerNote(0, 2, c.mNote, 1, c.mSample, 0.5f, false, c.mSkipPhrase);
    EXPECT_EQ(c.mExpected, mCalls) << c.mName;
  }
}

TEST_F(PlayerSongNotesTest, TriggerNoteRefusesAnInstrumentPastTheList) {
  // Indices 0 and 1 exist, so 2 is the first one past the list and no path is called, while -1
  // below is a valid way to name the prehear instrument.
  Song().TriggerNote(0, 0, 60, 2, -1, 1.0f, false, false);
  EXPECT_TRUE(mCalls.empty());
  // The prehear instrument plays; it has no plug-in.
  Song().TriggerNote(0, 0, 60, -1, -1, 1.0f, false, false);
  EXPECT_EQ(
      (TCallLog{"device -1 note 60 v 127", "midi -1 note 60 v 127", "direct -1 note 60 v 127"}),
      mCalls);
}

TEST_F(PlayerSongNotesTest, MutedTracksDropMidiControllersButNotThePluginPath) {
  // States 1 and 2 both mute and 0 does not; a track is muted by its own state or by that of the
  // group around it. The plug-in line is expected in every row.
  const struct {
    const char* mName;
    int32_t mOwnState;
    int32_t mGroupState;
    bool mMuted;
  } cases[] = {
      {"active", 0, 0, false},
      {"muted itself", 2, 0, true},
      {"off itself", 1, 0, true},
      {"group muted", 0, 2, true},
  };
  for (const auto& c : cases) {
    mCalls.clear();
    Song().Track(0)->mEffectiveState.mValue = c.mOwnState;
    Song().Track(1)->mEffectiveState.mValue = c.mGroupState;
    EXPECT_EQ(c.mMuted, Song().IsTrackMuted(0)) << c.mName;
    Song().SendTrackMidiController(0, 0, 7, 100);
    Song().SendTrackPluginController(0, 0, 7, 100);
    TCallLog expected;
    if (!c.mMuted) {
      expected.push_back("midi controller 7 100");
    }
    expected.push_back("plugin controller 7 100");
    EXPECT_EQ(expected, mCalls) << c.mName;
  }
  // The group's own state does not reach the track outside it.
  EXPECT_FALSE(Song().IsTrackMuted(2));
}

TEST_F(PlayerSongNotesTest, BroadcastsVisitTracksThenInstrumentsAndSkipThePrehearOnes) {
  Song().BroadcastLineStart();
  Song().BroadcastTickStart();
  Song().BroadcastTempo(140.0f);
  // The three tracks come before the two instruments in each broadcast. On a tick an instrument
  // applies its changed mappings right before its own tick, so that broadcast adds seven lines
  // instead of five.
  EXPECT_EQ((TCallLog{"track 0 line", "track 1 line", "track 2 line", "instrument 0 line",
                      "instrument 1 line", "track 0 tick", "track 1 tick", "track 2 tick",
                      "instrument 0 mappings", "instrument 0 tick", "instrument 1 mappings",
                      "instrument 1 tick", "track 0 tempo 140", "track 1 tempo 140",
                      "track 2 tempo 140", "instrument 0 tempo 140", "instrument 1 tempo 140"}),
            mCalls);
  mCalls.clear();
  Song().BroadcastStartPlaying(4.0);
  Song().BroadcastRelocate(8.0);
  Song().BroadcastTiming(8, 6);
  Song().BroadcastStopPlaying();
  // Four broadcasts to five receivers make 20 lines: 0 to 4 are the start, 5 to 9 the relocation,
  // 10 to 14 the timing and 15 to 19 the stop. The entries picked below are the first or last of
  // their group.
  ASSERT_EQ(20u, mCalls.size());
  EXPECT_EQ("track 0 start 4", mCalls[0]);
  EXPECT_EQ("instrument 1 relocate 8", mCalls[9]);
  EXPECT_EQ("track 0 timing 8 6", mCalls[10]);
  EXPECT_EQ("instrument 1 stop", mCalls[19]);
}

TEST_F(PlayerSongNotesTest, SendTrackQueriesAnswerNothing) {
  TPlayerSong& song = Song();
  song.InsertTrack(MakeRecordingTrack(song, mCalls, 3, TSequencerTrack::kSend).Get(), 3);
  // Set on the master at index 2, so the queries for the send track at index 3 must not pick up
  // its neighbour's voice.
  Column(2, 0).mActiveVoices = true;
  EXPECT_TRUE(song.IsSendTrack(3));
  EXPECT_EQ(nullptr, song.Track(3)->NoteColumnPlayer(0));
  EXPECT_FALSE(song.IsTrackSounding(3));
  EXPECT_FALSE(song.IsNoteColumnSounding(3, 0));
  EXPECT_FALSE(song.IsNoteColumnActive(3, 0));
  EXPECT_FALSE(song.IsTrackMidiNoteActive(3, 0, -1));
  // The master, the last track queries reach, sounds.
  EXPECT_TRUE(song.IsNoteColumnSounding(2, 0));
  EXPECT_EQ(2, song.MasterAndSendTrackCount());
  EXPECT_EQ(song.Track(2), song.MasterTrack());
}

// Notes, controllers, broadcasts and frame processing on the audio thread:
// no allocation, lock or system call (the players do nothing here; the
// player song's own work is what is counted).
TEST_F(PlayerSongNotesTest, NotePathsStayRealtime) {
  TPlayerSong& song = Song();
  // Plain players: the recording ones allocate their log lines.
  for (int32_t track = 0; track < 2; ++track) {
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      song.Track(track)->SetNoteColumnPlayer(column, new TPlayerTrackColumnPlayer(column));
    }
    song.Track(track)->SetMidiDevicePlayer(new TPlayerTrackMidiDevicePlayer());
    song.Track(track)->SetPluginDevicePlayer(new TPlayerTrackPluginDevicePlayer());
    song.Track(track)->SetDeviceChain(nullptr);
  }
  // The broadcasts below reach the master as well, so its recording chain has to go too.
  song.Track(2)->SetDeviceChain(nullptr);
  for (const TPtr<TRecordingInstrument>& pInstrument : mInstruments) {
    pInstrument->mPhraseNote = 50;
    // Without a log the recording instruments skip building their strings, which could allocate.
    pInstrument->mpLog = nullptr;
  }
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // The first pass runs uncounted, so one-time work does not show up in the result. Each pass
    // goes through 64, 128, 256 and 512 frames, and the first TriggerNote alternates between
    // columns 4 and 8, since 64 % 12 is 4 and 128 % 12 is 8.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        probe.Begin();
      }
      for (int32_t frames = 64; frames <= 512; frames *= 2) {
        song.ProcessFrames(frames);
        song.TriggerNote(0, frames % 12, 50 + pass, 0, -1, 0.8f, pass == 1, false);
        song.TriggerNote(0, 1, 60, 1, 2, 0.8f, false, true);
        song.SendTrackMidiController(1, 0, 64, 127);
        song.SendTrackPluginPitchBend(1, 0, 0, 64);
        song.SendInstrumentController(0, 0, 0, -1, 1, 10, 0, 0);
        song.SetColumnPressure(0, 0, 1, 90);
        (void)song.IsNoteColumnSounding(0, 1);
        (void)song.IsTrackMuted(0);
        song.BroadcastLineStart();
        song.BroadcastTickStart();
        song.ReleaseNote(0, 1, false);
        song.StopAllTrackNotes(0, 0, 0);
      }
      if (pass == 1) {
        probe.End();
      }
    }
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
}

}  // namespace velmora
