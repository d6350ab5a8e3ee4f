/*
 * Pins down the rules of a note column: which voice a note takes, what it does to earlier voices,
 * how delays are scheduled and how effects move volume and pitch. Notes go through the player into
 * its direct column, where they become sample channels or wait as pending note-ons until
 * RenderDirect reaches their frame. The tests then read the channels' states, notes and volumes.
 * Several rules depend on the engine version or the pitch compatibility flag, so those tests set
 * them before the notes start. A line has 6000 frames and 12 ticks, and delays count in 1/256 of a
 * line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "player/instrument/NoteColumnTestSupport.h"

namespace velmora {

using NoteColumnTest::NoteColumnFixture;
using TState = TPlayerSampleChannel::TState;

namespace {

// The action decides what the next note does to this voice: 0 fades it, 1 releases it, 2 lets it
// play on. A mute group of -1 puts the sample in no group, and a one-shot sample ignores
// note-offs.
NoteColumnTest::TTestSample SampleWith(int32_t newNoteAction, int32_t muteGroup = -1,
                                bool oneShot = false) {
  NoteColumnTest::TTestSample sample;
  sample.mNewNoteAction = newNoteAction;
  sample.mMuteGroup = muteGroup;
  sample.mOneShot = oneShot;
  return sample;
}

}  // namespace

// ---- the direct road

TEST_F(NoteColumnFixture, EmptyFieldsTakeTheLastInstrumentAndNote) {
  mInstruments[0]->AddSample(SampleWith(2));
  mInstruments[1]->AddSample(SampleWith(2));
  // An empty instrument plays instrument 0 at first.
  Note(60, 255);
  ASSERT_NE(nullptr, ChannelOfNote(60));
  EXPECT_EQ(0, ChannelOfNote(60)->mInstrument);
  EXPECT_EQ(0, mpPlayer->LastInstrument());
  // Empty and OFF notes with an instrument replay the last note.
  const struct {
    int32_t mNote;
    int32_t mExpected;
  } cases[] = {{121, 60}, {120, 60}};
  for (const auto& c : cases) {
    Note(c.mNote, 1);
    EXPECT_EQ(c.mExpected, mpPlayer->LastNote()) << c.mNote;
    EXPECT_EQ(1, mpPlayer->LastInstrument());
  }
  // The first voice took channel 1, so channel 2 holds the replayed note, now on instrument 1.
  EXPECT_EQ(1, Direct().Channel(2).mInstrument);
}

// Without an earlier note to repeat, an empty one plays 48. A glide needs a voice of its own
// instrument to move; note 60 on instrument 1 finds only one of instrument 0 and therefore starts
// a second voice.
TEST_F(NoteColumnFixture, AFirstEmptyNoteIs48AndAGlideToAnotherInstrumentStartsANote) {
  mInstruments[0]->AddSample(SampleWith(2));
  mInstruments[1]->AddSample(SampleWith(2));
  Note(121, 0);
  EXPECT_EQ(48, Direct().Channel(1).mNote);
  EXPECT_EQ(1, Direct().ActiveChannelCount());
  Note(60, 1, 1.0f, 0, true);
  EXPECT_EQ(2, Direct().ActiveChannelCount());
  EXPECT_EQ(60, Direct().LastTriggeredNote());
  // A glide on the same instrument moves the playing voice instead.
  Note(64, 1, 1.0f, 0, true);
  // The voice count stays at 2 because the glide moves a voice. The last triggered note remains
  // 60, the one that started it, while the last note becomes the glide's target, 64.
  EXPECT_EQ(2, Direct().ActiveChannelCount());
  EXPECT_EQ(60, Direct().LastTriggeredNote());
  EXPECT_EQ(64, Direct().LastNote());
}

TEST_F(NoteColumnFixture, LiveNotesOfThePlayerSongReachTheDirectColumn) {
  mInstruments[1]->AddSample(SampleWith(2));
  // The song passes the note by track and column, so this covers the road from the song to the
  // column, including instrument and volume.
  Song().TriggerNote(0, 0, 62, 1, -1, 0.5f, false, false);
  ASSERT_NE(nullptr, ChannelOfNote(62));
  EXPECT_EQ(1, ChannelOfNote(62)->mInstrument);
  EXPECT_FLOAT_EQ(0.5f, ChannelOfNote(62)->mStartVolume);
  // The track's devices and players heard it too.
  EXPECT_FALSE(mCalls.empty());
  Song().ReleaseNote(0, 0, false);
  EXPECT_EQ(TState::kReleased, ChannelOfNote(62)->mState);
}

TEST_F(NoteColumnFixture, BadInputStartsNothing) {
  mInstruments[0]->AddSample(SampleWith(2));
  NoteColumnTest::TTestSample empty = SampleWith(2);
  empty.mHasData = false;
  mInstruments[1]->AddSample(empty);
  Note(60, 2);   // past the instruments
  Note(60, -3);  // below the prehear instruments
  Note(60, 1);   // a sample without data
  EXPECT_EQ(0, Direct().ActiveChannelCount());
  mpPlayer->DirectSampleNoteOn(5, 60, 0, 1.0f, 127, 64, false, false);  // no such sample
  EXPECT_EQ(0, Direct().ActiveChannelCount());
  // The same call with a sample that exists does start a voice, so the silence above comes from
  // the bad index and not from the call itself.
  mpPlayer->DirectSampleNoteOn(0, 60, 0, 1.0f, 127, 64, false, false);
  EXPECT_EQ(1, Direct().ActiveChannelCount());
}

// ---- channel choice

TEST_F(NoteColumnFixture, VersionFourUsesSevenChannelsAndFadesTheQuietest) {
  SetEngineVersion(4);
  mInstruments[0]->AddSample(SampleWith(2));
  const float volumes[] = {0.9f, 0.8f, 0.3f, 0.7f, 0.6f, 0.5f};
  // Six voices fill what version 4 lets play at once; the seventh channel is kept for the one
  // fading out. The volumes differ, and the quietest is neither the first nor the last, so age
  // cannot explain the choice.
  for (float volume : volumes) {
    Note(60, 0, volume);
    RenderDirect(64);
  }
  EXPECT_EQ(6, CountInState(Direct(), TState::kPlaying));
  Note(60, 0, 1.0f);
  // The voice of volume 0.3 fades; channels 7..12 stay unused.
  EXPECT_EQ(1, CountInState(Direct(), TState::kFading));
  for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
    if (Direct().Channel(i).mState == TState::kFading) {
      EXPECT_FLOAT_EQ(0.3f, Direct().Channel(i).mStartVolume);
    }
    // Channels 0 to 6 are the seven that version 4 may use, so anything above them must have
    // stayed free.
    if (i >= 7) {
      EXPECT_TRUE(Direct().Channel(i).IsFree()) << i;
    }
  }
}

TEST_F(NoteColumnFixture, VersionFiveFadesTheOldestWhenTwelveSound) {
  SetEngineVersion(5);
  mInstruments[0]->AddSample(SampleWith(2));
  // Notes 48 to 59 start 64 frames apart and all at the same volume. The thirteenth note then
  // needs a place, and the voice of note 48, the oldest, has to fade for it.
  for (int32_t n = 0; n < 12; ++n) {
    Note(48 + n, 0);
    RenderDirect(64);
  }
  EXPECT_EQ(12, CountInState(Direct(), TState::kPlaying));
  Note(72, 0);
  EXPECT_EQ(12, CountInState(Direct(), TState::kPlaying));
  ASSERT_EQ(1, CountInState(Direct(), TState::kFading));
  for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
    if (Direct().Channel(i).mState == TState::kFading) {
      EXPECT_EQ(48, Direct().Channel(i).mNote);
    }
  }
}

// Notes 50 and 51 share the lowest volume, 0.5, against 0.9 for the others. The tie is settled by
// age, so 50 fades.
TEST_F(NoteColumnFixture, EqualVolumesFadeTheOlder) {
  SetEngineVersion(4);
  mInstruments[0]->AddSample(SampleWith(2));
  for (int32_t n = 0; n < 6; ++n) {
    Note(50 + n, 0, n < 2 ? 0.5f : 0.9f);
    RenderDirect(64);
  }
  Note(70, 0);
  for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
    if (Direct().Channel(i).mState == TState::kFading) {
      EXPECT_EQ(50, Direct().Channel(i).mNote);
    }
  }
  // The loop checks nothing if no voice fades; this count makes sure that exactly one did.
  EXPECT_EQ(1, CountInState(Direct(), TState::kFading));
}

// ---- new-note actions, note-offs, release layers, mute groups

TEST_F(NoteColumnFixture, NewNoteActionsCutReleaseOrKeepThePreviousVoice) {
  const struct {
    int32_t mAction;
    int32_t mPreviousState;
    int32_t mFadeKind;
  } cases[] = {
      {0, TState::kFading, 0}, {1, TState::kReleasedByNewNote, 0}, {2, TState::kPlaying, 0}};
  for (const auto& c : cases) {
    // Frees the voices before the samples they play are removed, and makes every case start from
    // an empty column.
    mpPlayer->Reset();
    mInstruments[0]->RemoveAllSamples();
    mInstruments[0]->AddSample(SampleWith(c.mAction));
    Note(60, 0);
    Note(62, 0);
    ASSERT_NE(nullptr, ChannelOfNote(60));
    EXPECT_EQ(c.mPreviousState, ChannelOfNote(60)->mState) << c.mAction;
    EXPECT_EQ(c.mFadeKind, ChannelOfNote(60)->mFadeKind) << c.mAction;
    EXPECT_EQ(TState::kPlaying, ChannelOfNote(62)->mState) << c.mAction;
  }
}

// The note-off passes by the one-shot voice in channel 1 but still starts the sample of the
// note-off layer in channel 2, which begins in the released state with its loop already let go.
TEST_F(NoteColumnFixture, NoteOffLeavesAOneShotPlayingButTriggersTheReleaseLayer) {
  auto& map = *mInstruments[0];
  map.AddSample(SampleWith(1, -1, true));
  const int32_t release = map.AddSample(SampleWith(1), TPlayerSampleSplitMap::kNoteOffLayer);
  Note(60, 0, 0.5f);
  mpPlayer->NoteOff(0);
  EXPECT_EQ(TState::kPlaying, Direct().Channel(1).mState);
  ASSERT_EQ(TState::kReleased, Direct().Channel(2).mState);
  EXPECT_EQ(release, Direct().Channel(2).mSample);
  EXPECT_TRUE(Direct().Channel(2).mReleaseLayer);
  EXPECT_TRUE(Direct().Channel(2).mLoopReleased);
  // Volume 0.5 is 63.5 steps of 127 and rounds to 64, so the release voice starts a little louder
  // than the note.
  EXPECT_FLOAT_EQ(64.0f / 127.0f, Direct().Channel(2).mStartVolume);
  // A second note-off releases nothing more.
  mpPlayer->NoteOff(0);
  // The voice was started once and never released again, so the repeated note-off neither restarts
  // nor touches it.
  EXPECT_EQ(1, Direct().Channel(2).mStarts);
  EXPECT_EQ(0, Direct().Channel(2).mReleases);
}

// The second note acts as a note-off for the first because of action 1. Both the old voice and the
// release voice it sets off count as released by a new note; only note 62 plays.
TEST_F(NoteColumnFixture, ANewNoteActionNoteOffStartsReleaseVoicesInStateFour) {
  auto& map = *mInstruments[0];
  map.AddSample(SampleWith(1));
  map.AddSample(SampleWith(1), TPlayerSampleSplitMap::kNoteOffLayer);
  Note(60, 0);
  Note(62, 0);
  EXPECT_EQ(2, CountInState(Direct(), TState::kReleasedByNewNote));
  EXPECT_EQ(1, CountInState(Direct(), TState::kPlaying));
}

// Both samples use action 2, so a new note would leave them playing. The fading seen at the end
// can come only from the shared group 3, which must not silence voices started by the same note.
TEST_F(NoteColumnFixture, TwoKeyzonesOfAMuteGroupBothSoundUntilTheGroupsNextNote) {
  auto& map = *mInstruments[0];
  map.AddSample(SampleWith(2, 3));
  map.AddSample(SampleWith(2, 3));
  Note(60, 0);
  EXPECT_EQ(2, CountInState(Direct(), TState::kPlaying));
  RenderBlock(64);
  Note(62, 0);
  EXPECT_EQ(2, CountInState(Direct(), TState::kFading));
  EXPECT_EQ(2, CountInState(Direct(), TState::kPlaying));
}

// ---- delays

TEST_F(NoteColumnFixture, HalfALineDelayOnA6000FrameLineWaits3000Frames) {
  ASSERT_DOUBLE_EQ(6000.0, mpEngine->FramesPerLine());
  mInstruments[0]->AddSample(SampleWith(2));
  // 0x80 is 128/256 of a line, and half of 6000 frames is 3000. A delay of -1 means none and gives
  // 0.
  EXPECT_EQ(3000, Direct().DelayFrames(true, 0x80));
  EXPECT_EQ(0, Direct().DelayFrames(true, -1));
  Note(60, 0, 1.0f, 0x80);
  EXPECT_EQ(1, Direct().PendingNoteOns());
  // A waiting note already counts as activity, although no channel is in use yet.
  EXPECT_TRUE(mpPlayer->HasActiveVoices());
  RenderDirect(2999);
  EXPECT_EQ(0, Direct().ActiveChannelCount());
  RenderDirect(2);
  EXPECT_EQ(1, Direct().ActiveChannelCount());
  EXPECT_EQ(0, Direct().PendingNoteOns());
}

TEST_F(NoteColumnFixture, ACutAQuarterLineInFadesOnlyTheEarlierNote) {
  mInstruments[0]->AddSample(SampleWith(2));
  Note(60, 0);
  Note(64, 0, 1.0f, 0x80);
  // The cut falls due at frame 1500, before the delayed note at frame 3000. At frame 1501 note 60
  // is gone and 64 still waits; at frame 4501 note 64 plays, because a cut does not reach notes
  // that start after it.
  mpPlayer->NoteCut(0x40);
  RenderDirect(1499);
  EXPECT_EQ(TState::kPlaying, ChannelOfNote(60)->mState);
  RenderDirect(2);
  EXPECT_EQ(-1, Direct().PlayingNote(0));
  EXPECT_EQ(1, Direct().PendingNoteOns());
  RenderDirect(3000);
  EXPECT_EQ(1, CountInState(Direct(), TState::kPlaying));
  EXPECT_EQ(64, Direct().PlayingNote(0));
}

TEST_F(NoteColumnFixture, ADelayedVolumeSlideKeepsItsOwnValue) {
  mInstruments[0]->AddSample(SampleWith(2));
  Note(60, 0, 0.5f);
  int32_t value = 0x40;
  mpPlayer->VolumeSlide(value, 1, false, false, 0x80);
  // Changes the caller's variable while the slide is still waiting. The schedule must hold its own
  // copy, or the slide would run with 0.
  value = 0;
  EXPECT_FLOAT_EQ(0.5f, Direct().NoteVolume());
  RenderDirect(3001);
  // 0x40 is 64, taken as 64/256 and shared among the 11 ticks after the first: about 0.0227 is
  // added to 0.5.
  EXPECT_FLOAT_EQ(0.5f + 64.0f / 256.0f / 11.0f, Direct().NoteVolume());
}

// The keyzones a delayed note plays are chosen at its line; their samples
// and the column volume are read when it starts.
TEST_F(NoteColumnFixture, ADelayedNoteKeepsItsLinesKeyzonesAndTakesTheColumnVolumeAtItsStart) {
  mInstruments[0]->AddSample(SampleWith(2));
  Note(60, 0, 0.5f, 0x80);
  // Added while the note waits. The delayed note still gets one voice, as its keyzones were
  // already chosen, but note 62 afterwards matches both samples and brings the count to 3.
  mInstruments[0]->AddSample(SampleWith(2));
  Direct().SetColumnVolumeNow(0.5f);
  RenderDirect(3001);
  ASSERT_EQ(1, Direct().ActiveChannelCount());
  // The note's 0.5 times the column volume of 0.5, which was set only after the note was
  // scheduled.
  EXPECT_FLOAT_EQ(0.25f, ChannelOfNote(60)->mStartVolume);
  Note(62, 0, 0.5f);
  EXPECT_EQ(3, Direct().ActiveChannelCount());
}

// ---- activity

TEST_F(NoteColumnFixture, AReleasedVoiceKeepsItsTrackRenderingUntilItIsFree) {
  mInstruments[0]->AddSample(SampleWith(2));
  const TPlayerTrack& track = *Song().Track(0);
  // A track without voices reports no activity. The steps below take it through a waiting note, a
  // released voice and a phrase voice, and each time it must report activity until the last of
  // them is gone.
  EXPECT_FALSE(track.HasActiveNoteColumns());
  Note(60, 0, 1.0f, 0x80);
  EXPECT_TRUE(mpPlayer->DirectColumnActive());
  EXPECT_TRUE(track.HasActiveNoteColumns());
  RenderDirect(3001);
  mpPlayer->NoteOff(0);
  ASSERT_EQ(1, CountInState(Direct(), TState::kReleased));
  // No busy voice, but the release still sounds.
  EXPECT_FALSE(mpPlayer->HasActiveVoices());
  EXPECT_TRUE(mpPlayer->DirectColumnActive());
  EXPECT_TRUE(track.HasActiveNoteColumns());
  mpPlayer->Reset();
  EXPECT_FALSE(mpPlayer->DirectColumnActive());
  EXPECT_FALSE(track.HasActiveNoteColumns());

  // Plays in a phrase sub-column directly. The track has to count it as well, even though the
  // direct column is silent.
  mSubColumns[3].NoteOn(60, 0, 1.0f, 255, 0.5f, 255, -1, false, false, 0, false);
  EXPECT_TRUE(mpPlayer->PhraseColumnsActive());
  EXPECT_FALSE(mpPlayer->DirectColumnActive());
  EXPECT_TRUE(track.HasActiveNoteColumns());
  mSubColumns[3].Reset();
  EXPECT_FALSE(mpPlayer->PhraseColumnsActive());
  EXPECT_FALSE(track.HasActiveNoteColumns());
}

// A block moves every voice the column holds, whichever channels the
// notes took as voices came and went, and a voice whose delayed note
// starts inside the block moves from its start on.
TEST_F(NoteColumnFixture, ABlockMovesEveryBusyChannelAndVoicesStartedInsideIt) {
  mInstruments[0]->AddSample(SampleWith(2));
  const struct {
    int32_t mNotes;
    int32_t mCutBefore;  // 1: the voices before are cut and left to end
  } rounds[] = {{3, 0}, {5, 0}, {12, 0}, {1, 1}, {7, 1}, {12, 1}, {4, 0}};
  int32_t note = 40;
  for (const auto& round : rounds) {
    if (round.mCutBefore) {
      mpPlayer->NoteCut(0);
      // Renders until no voice is playing or fading, but for at most 100 blocks of 256 frames, so
      // a voice that never ends fails the assertion below instead of hanging the test.
      for (int32_t i = 0;
           i < 100 && Direct().ActiveChannelCount() + CountInState(Direct(), TState::kFading) > 0;
           ++i) {
        RenderDirect(256);
      }
      ASSERT_EQ(0, Direct().ActiveChannelCount());
    }
    for (int32_t n = 0; n < round.mNotes; ++n) Note(note++ % 100, 0);
    // Remembers every channel's position, including idle ones, because any of them may be in use.
    // After the block, each channel that still sounds must have moved forward.
    int64_t before[TPlayerNoteColumn::kChannels];
    for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
      before[i] = Direct().Channel(i).PositionFrame();
    }
    RenderDirect(64);
    for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
      const TPlayerSampleChannel& channel = Direct().Channel(i);
      if (!channel.IsSounding()) continue;
      EXPECT_GT(channel.PositionFrame(), before[i]) << "channel " << i << " note " << note;
    }
  }
  // Delayed into the block, on a column that was silent: the voice plays
  // the block's rest, as one started at once over the same frames.
  mpPlayer->Reset();
  Note(48, 0, 1.0f, 0x80);
  // The note starts at frame 3000, which leaves 640 frames of this block. The voice must end up
  // exactly where one started at once is after 640 frames.
  RenderDirect(3000 + 640);
  ASSERT_NE(nullptr, ChannelOfNote(48));
  const int64_t delayed = ChannelOfNote(48)->PositionFrame();
  mpPlayer->Reset();
  Note(48, 0);
  RenderDirect(640);
  ASSERT_NE(nullptr, ChannelOfNote(48));
  EXPECT_EQ(ChannelOfNote(48)->PositionFrame(), delayed);
  EXPECT_GT(delayed, 0);
}

// ---- effect rules

TEST_F(NoteColumnFixture, SlideStepsFollowVersionTicksAndSpread) {
  const struct {
    int32_t mVersion;
    int32_t mAmount;
    bool mDown;
    int32_t mTick;
    bool mSpread;
    float mColumn;
    float mVolume;
  } cases[] = {
      {3, 4, false, 0, false, 4 * 0.0039062f, 4.0f / 255.0f / 12.0f},
      {3, 4, true, 5, false, -4 * 0.0039062f, -4.0f / 255.0f / 12.0f},
      {4, 4, false, 0, false, 0.0f, 0.0f},
      {4, 4, false, 1, false, 4 * 0.0625f / 11.0f, 4.0f / 256.0f / 11.0f},
      {4, 4, true, 0, true, -4 * 0.0625f / 12.0f, -4.0f / 256.0f / 12.0f},
      {6, 0, false, 1, false, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SetEngineVersion(c.mVersion);
    EXPECT_FLOAT_EQ(c.mColumn, Direct().ColumnSlideStep(c.mAmount, c.mDown, c.mTick, c.mSpread))
        << c.mVersion << " " << c.mTick;
    EXPECT_FLOAT_EQ(c.mVolume, Direct().VolumeSlideStep(c.mAmount, c.mDown, c.mTick, c.mSpread))
        << c.mVersion << " " << c.mTick;
  }
}

// In compatibility mode each tick takes a fixed fraction of the value. Otherwise pitch slides skip
// tick 0 and divide by 11, or by 12 when spread, while glides divide by 12 whatever the tick, as
// their steps take no tick at all.
TEST_F(NoteColumnFixture, PitchAndGlideStepsWithAndWithoutTheCompatibilityFlag) {
  const struct {
    bool mCompatible;
    int32_t mTick;
    bool mSpread;
    double mColumnPitch;
    double mPitch;
    double mColumnGlide;
    double mGlide;
  } cases[] = {
      {true, 0, false, 3.0 / 12.0, 3.0 / 255.0 * 12.0, 3.0 / 15.0, 3.0 / 255.0},
      {false, 0, false, 0.0, 0.0, 3.0 / 12.0, 3.0 / 12.0 * 0.0625},
      {false, 2, false, 3.0 / 11.0, 3.0 / 11.0 * 0.0625, 3.0 / 12.0, 3.0 / 12.0 * 0.0625},
      {false, 0, true, 3.0 / 12.0, 3.0 / 12.0 * 0.0625, 3.0 / 12.0, 3.0 / 12.0 * 0.0625},
  };
  for (const auto& c : cases) {
    Song().GlobalSongData().mPitchEffectsCompatibilityMode.mValue = c.mCompatible;
    EXPECT_DOUBLE_EQ(c.mColumnPitch, Direct().ColumnPitchStep(3, false, c.mTick, c.mSpread));
    // This call slides down, so the expected value has its sign turned; the column step above goes
    // up.
    EXPECT_DOUBLE_EQ(-c.mPitch, Direct().PitchStep(3, true, c.mTick, c.mSpread));
    EXPECT_DOUBLE_EQ(c.mColumnGlide, Direct().ColumnGlideStep(3));
    EXPECT_DOUBLE_EQ(c.mGlide, Direct().GlideStep(3));
  }
}

// Below version 4, and for glides in compatibility mode, slides and glides
// move the 32.32 step itself: the value times 2^22 (2^25) times the
// sample's rate ratio, which leaves the rate factor out below version 1.
TEST_F(NoteColumnFixture, OldEnginesSlideAndGlideTheStepItself) {
  mInstruments[0]->AddSample(SampleWith(2));
  TSample& sample = *mInstruments[0]->Samples().Sample(0);
  const struct {
    const char* mName;
    int32_t mVersion;
    bool mCompatible;
    int32_t mRate;
    int32_t mGlideTo;  // -1: a slide
    bool mDown;
    int32_t mValue;
    int32_t mShift;  // 0: the semitone rule
  } cases[] = {
      {"slide up, version 3", 3, false, 44100, -1, false, 0x10, 22},
      {"slide down, version 2", 2, false, 22050, -1, true, 0x10, 22},
      {"slide, version 0 ignores the rate factor", 0, false, 22050, -1, false, 0x10, 22},
      {"glide, version 3", 3, false, 22050, 72, false, 0x10, 22},
      {"glide never passes its target", 3, false, 44100, 49, false, 0x80, 22},
      {"glide, compatibility, version 6", 6, true, 44100, 72, false, 0x10, 25},
      {"a full glide in compatibility mode steps, version 6", 6, true, 44100, 72, false, 0xFF, 25},
      {"slide, compatibility, version 3", 3, true, 44100, -1, false, 0x10, 0},
      {"slide, version 4", 4, false, 44100, -1, false, 0x10, 0},
      {"glide, version 4", 4, false, 44100, 72, false, 0x10, 0},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    SetEngineVersion(c.mVersion);
    Song().GlobalSongData().mPitchEffectsCompatibilityMode.mValue = c.mCompatible;
    // Gives the sample the case's own rate, which enters the step ratio. It has to happen before
    // the note, since the voice is set up from the sample.
    ASSERT_TRUE(sample.CreateSampleData(NoteColumnTest::TTestInstrument::kTestSampleFrames, 1, 16,
                                        c.mRate));
    Note(48, 0);
    const bool glide = c.mGlideTo >= 0;
    if (glide) Note(c.mGlideTo, 0, 1.0f, 0, true);
    // A glide renames the voice to its target note, so it is looked up under that note.
    const TPlayerSampleChannel* channel = ChannelOfNote(glide ? c.mGlideTo : 48);
    ASSERT_NE(nullptr, channel) << c.mName;
    const int64_t before = channel->BaseStep();
    const double pitchBefore = channel->CurrentPitch();
    if (glide) {
      Direct().PitchGlide(c.mValue, 1, 0);
    } else {
      Direct().PitchSlide(c.mValue, 1, c.mDown, false, 0);
    }
    // These rows follow the semitone rule, so the change is measured in pitch and not in the raw
    // step.
    if (c.mShift == 0) {
      const double step =
          glide ? Direct().GlideStep(c.mValue) : Direct().PitchStep(c.mValue, c.mDown, 1, false);
      EXPECT_NEAR(pitchBefore + step, channel->CurrentPitch(), 1e-6) << c.mName;
      continue;
    }
    // A sample at 22050 halves the ratio from version 1 on; in version 0 that factor stays 1.
    const double ratio = 44100.0 / double(mpEngine->PlaybackSampleRate()) *
                         (c.mVersion >= 1 ? double(c.mRate) / 44100.0 : 1.0);
    EXPECT_DOUBLE_EQ(ratio, channel->StepRatio()) << c.mName;
    const int64_t delta = int64_t(double(c.mValue) * double(int64_t(1) << c.mShift) * ratio);
    int64_t expected = c.mDown ? before - delta : before + delta;
    // A glide stops at its target. The row from 48 to 49 with value 0x80 would overshoot a single
    // semitone and must land exactly on the target step.
    if (glide) expected = std::min(expected, channel->TargetStep());
    EXPECT_EQ(expected, channel->BaseStep()) << c.mName;
  }
}

TEST_F(NoteColumnFixture, ArpeggioAdvancesEveryTickOnlyBelowVersionFourOrUpToEightTicks) {
  // 12 ticks per line: from version 4 the step moves on even ticks only.
  const struct {
    int32_t mVersion;
    std::vector<int32_t> mSteps;
  } cases[] = {{3, {0, 3, 7, 0, 3, 7}}, {4, {0, 3, 3, 7, 7, 0}}};
  for (const auto& c : cases) {
    SetEngineVersion(c.mVersion);
    // A fresh column for each version, as the arpeggio's place in its cycle is kept in the column
    // from tick to tick.
    TPlayerNoteColumn column;
    column.Initialize(&Song(), nullptr, nullptr, 0, -1);
    std::vector<int32_t> steps;
    for (int32_t tick = 0; tick < 6; ++tick) {
      // 0x37 cycles through 0, +3 and +7 semitones, one digit each. Version 4 returns the current
      // step and moves on only after an even tick: tick 0 gives 0 and moves, tick 1 gives 3 and
      // stays, tick 2 gives 3 and moves.
      steps.push_back(column.ArpeggioStep(0x37, tick));
    }
    EXPECT_EQ(c.mSteps, steps) << c.mVersion;
  }
}

TEST_F(NoteColumnFixture, TheWaveTableIsOneSineTurnFromPi) {
  // The indexes cover the start, the quarter points and the last entry. Starting at pi, the wave
  // goes down first: entry 56 is -1 and entry 168 is +1.
  for (int32_t i : {0, 1, 56, 112, 168, 223}) {
    EXPECT_DOUBLE_EQ(std::sin(std::numbers::pi + 2.0 * std::numbers::pi * i / 224.0),
                     TPlayerNoteColumn::WaveTable(i));
  }
  // Index 224 wraps round to the first entry.
  EXPECT_DOUBLE_EQ(TPlayerNoteColumn::WaveTable(0), TPlayerNoteColumn::WaveTable(224));
}

TEST_F(NoteColumnFixture, VibratoSwingsAtMost1875CentsAndTremoloBetweenZeroAndTheNoteVolume) {
  TPlayerNoteColumn column;
  column.Initialize(&Song(), nullptr, nullptr, 0, -1);
  column.RestartEffects();
  double lowest = 0.0, highest = 0.0;
  for (int32_t tick = 0; tick < 400; ++tick) {
    // The value is given on the first tick only. The zeros after it go on with the remembered one,
    // as an effect repeated without a value does.
    const double value = column.VibratoValue(tick == 0 ? 0x4F : 0);
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  }
  EXPECT_NEAR(1.875, highest, 0.01);
  EXPECT_NEAR(-1.875, lowest, 0.01);
  float low = 1.0f, high = 0.0f;
  // The returned value is a change to add to the note volume, and at the start of the wave it is
  // zero.
  const float first = 0.8f + column.TremoloValue(0x4F, 0.8f);
  EXPECT_NEAR(0.8f, first, 1e-6);
  for (int32_t tick = 0; tick < 400; ++tick) {
    const float volume = 0.8f + column.TremoloValue(0, 0.8f);
    low = std::min(low, volume);
    high = std::max(high, volume);
  }
  // The swing goes only downward from the note volume, from 0.8 to 0, so it never makes the note
  // louder.
  EXPECT_NEAR(0.0f, low, 0.01f);
  EXPECT_NEAR(0.8f, high, 0.01f);
}

// In 0xF3 the low digit 3 is the tick of the change and the high digit F the volume from then on,
// here full. Ticks 0 to 2 hold the given 0.25.
TEST_F(NoteColumnFixture, VolumeSlicerSetsTheGivenVolumeThenHighDigitFromTheLowDigitTick) {
  mInstruments[0]->AddSample(SampleWith(2));
  Note(60, 0, 0.5f);
  const struct {
    int32_t mTick;
    float mVolume;
  } cases[] = {{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {3, 1.0f}, {5, 1.0f}};
  for (const auto& c : cases) {
    Direct().VolumeSlicer(0xF3, c.mTick, 0.25f, 0);
    EXPECT_FLOAT_EQ(c.mVolume, Direct().NoteVolume()) << c.mTick;
  }
  EXPECT_EQ(TPlayerSampleChannel::kFadeSlicer, Direct().Channel(1).mFadeKind);
}

TEST_F(NoteColumnFixture, VersionSixGlideJumpsOnFullValues) {
  mInstruments[0]->AddSample(SampleWith(2));
  // Only the full value, 255 or 15 in the column, jumps the whole 12 semitones, and only in
  // version 6. The others move one step: 14 in the column gives 14/12 of a semitone, and 255 in
  // version 5 gives 255/12 * 0.0625, about 1.33.
  const struct {
    int32_t mVersion;
    int32_t mValue;
    bool mColumn;
    double mPitch;
  } cases[] = {
      {6, 255, false, 12.0},      {5, 255, false, 255.0 / 12.0 * 0.0625},
      {6, 15, true, 12.0},        {6, 14, true, 14.0 / 12.0},
      {5, 15, true, 15.0 / 12.0},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    SetEngineVersion(c.mVersion);
    Note(48, 0);
    // Sets only the glide's target; the voice stays at the pitch of note 48 until the glide effect
    // below moves it.
    Note(60, 0, 1.0f, 0, true);
    if (c.mColumn) {
      Direct().ColumnPitchGlide(c.mValue, 1, 0);
    } else {
      Direct().PitchGlide(c.mValue, 1, 0);
    }
    ASSERT_NE(nullptr, ChannelOfNote(60));
    EXPECT_DOUBLE_EQ(c.mPitch, ChannelOfNote(60)->mBasePitch) << c.mVersion << " " << c.mValue;
  }
}

// In both versions the glide takes over the released voice and gives it the new note without
// starting a second one. Only version 6 also puts it back into the playing state.
TEST_F(NoteColumnFixture, OnlyVersionSixGlidesBringAReleasedVoiceBack) {
  mInstruments[0]->AddSample(SampleWith(2));
  const struct {
    int32_t mVersion;
    int32_t mState;
  } cases[] = {{5, TState::kReleased}, {6, TState::kPlaying}};
  for (const auto& c : cases) {
    mpPlayer->Reset();
    SetEngineVersion(c.mVersion);
    Note(48, 0);
    mpPlayer->NoteOff(0);
    ASSERT_NE(nullptr, ChannelOfNote(48));
    ASSERT_EQ(TState::kReleased, ChannelOfNote(48)->mState);
    Note(60, 0, 1.0f, 0, true);
    ASSERT_NE(nullptr, ChannelOfNote(60)) << c.mVersion;
    EXPECT_EQ(c.mState, ChannelOfNote(60)->mState) << c.mVersion;
    EXPECT_EQ(1, Direct().ActiveChannelCount()) << c.mVersion;
  }
}

// A sample played directly stands in for the last instrument so that an
// empty instrument field finds it again; its note-off must still trigger
// its own instrument's release layer, not that of the instrument whose
// index equals the sample's.
TEST_F(NoteColumnFixture, NoteOffOfADirectSampleTriggersItsOwnInstrumentsReleaseLayer) {
  auto& own = *mInstruments[0];
  own.AddSample(SampleWith(1));
  own.AddSample(SampleWith(1));
  own.AddSample(SampleWith(1), TPlayerSampleSplitMap::kNoteOffLayer);
  auto& other = *mInstruments[1];
  other.AddSample(SampleWith(1));
  other.AddSample(SampleWith(1), TPlayerSampleSplitMap::kNoteOffLayer);
  // Sample 1 of instrument 0 is chosen so that its index equals that of the other instrument,
  // which has a release layer too. A mix-up of the two would show in the channels' instrument
  // below.
  mpPlayer->DirectSampleNoteOn(1, 60, 0, 1.0f, 127, 64, false, false);
  ASSERT_EQ(1, Direct().ActiveChannelCount());
  mpPlayer->NoteOff(0);
  int32_t releaseVoices = 0;
  for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
    const TPlayerSampleChannel& channel = Direct().Channel(i);
    if (channel.IsFree()) continue;
    EXPECT_EQ(0, channel.mInstrument) << i;
    releaseVoices += channel.mReleaseLayer ? 1 : 0;
  }
  // Exactly one release voice, and the loop has already shown that every busy channel belongs to
  // instrument 0.
  EXPECT_EQ(1, releaseVoices);
}

}  // namespace velmora
