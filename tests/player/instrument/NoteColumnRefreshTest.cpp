/*
 * Checks how a note column player behaves while notes and phrases are running: previews,
 * refreshes, phrase timing and relocation, retriggers, and messages passed on to devices and MIDI
 * players. In the main fixture, notes 48 to 59 on instrument 1 start a phrase that plays into the
 * bound sub-columns, while other notes sound in the direct column. A typical test starts voices,
 * sends one notification, advances time with RenderDirect or ProcessPhraseFrames, then reads
 * channels, pending note-ons or recorded calls. The frame numbers build on lines of 6000 frames at
 * four lines per beat, so a beat lasts 24000 frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "player/engine/PlayerEngineCommands.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/instrument/NoteColumnTestSupport.h"

namespace velmora {

using TState = TPlayerSampleChannel::TState;

namespace NoteColumnTest {

// The column player with its phrase seeks written down as
// "seek <line> <frames> <forward|reverse>".
class TSeekRecordingPlayer : public TRecordingPhrasePlayer {
 public:
  using TRecordingPhrasePlayer::TRecordingPhrasePlayer;
  // Seeks in the order they were asked for. Resetting the player does not empty the list, so a
  // test with several cases has to clear it itself.
  std::vector<std::string> mSeeks;

 protected:
  // Records the request and does not call the base class, so a test sees only what was asked for.
  void SeekPhrase(int32_t line, int32_t frames, bool reverse) override {
    mSeeks.push_back("seek " + std::to_string(line) + " " + std::to_string(frames) +
                     (reverse ? " reverse" : " forward"));
  }
};

// Instrument 0 has two samples played directly (0 on notes below 60, 1
// from 60); instrument 1 a 16-line phrase for notes 48..59 at 4 lines per
// beat, played by a player that writes its seeks down.
class NoteColumnRefreshTest : public NoteColumnFixture {
 protected:
  // The base set-up runs first because the instruments and the player it leaves behind are
  // extended and replaced here.
  void SetUp() override {
    NoteColumnFixture::SetUp();
    TTestSample sample;
    // Action 2 leaves the previous voice playing when a new note arrives, so the tests can hold
    // notes 50 and 70 at the same time.
    sample.mNewNoteAction = 2;
    mInstruments[0]->AddSample(sample, TPlayerSampleSplitMap::kNoteOnLayer, 0, 59);
    mInstruments[0]->AddSample(sample, TPlayerSampleSplitMap::kNoteOnLayer, 60, 119);
    mInstruments[1]->AddSample(sample);
    TTestInstrument& instrument = *mInstruments[1];
    instrument.mpPhrase = new TPlayerInstrumentPhrase();
    instrument.mpPhrase->mNumberOfLines.mValue = 16;
    // The running phrase reports this index; the swap and stop tests pass 3 to hit it and other
    // numbers to miss it.
    instrument.mChoice.mIndex = 3;
    instrument.mChoice.mNoteRangeStart = 48;
    instrument.mChoice.mNoteRangeEnd = 59;
    instrument.mChoice.mOptions.mLoop = false;
    mpPlayer->Reset();
    mpSeeker = new TSeekRecordingPlayer(&Song(), Song().Track(0), 0);
    mpPlayer = mpSeeker;
    Song().Track(0)->SetNoteColumnPlayer(0, mpPlayer.Get());
    mpPlayer->BindPhraseColumns(mSubColumns);
  }
  // Starts the phrase only for notes 48 to 59, the range chosen in SetUp. An offset of -1 means
  // none, so the phrase begins at its first line in the playing direction.
  void PhraseNote(int32_t note, int32_t offset = -1, bool reverse = false) {
    mpPlayer->NoteOn(note, 1, 1.0f, 255, 0.5f, 255, offset, false, reverse, 0, false);
  }
  TSample& DocumentSample(int32_t instrument, int32_t sample) {
    return *mInstruments[size_t(instrument)]->Samples().Sample(sample);
  }

  // Plain second pointer to the object mpPlayer holds, kept to reach the recorded lists. It is
  // valid only as long as mpPlayer is not given another player.
  TSeekRecordingPlayer* mpSeeker = nullptr;
};

// ---- keyzones past the stack list's room

TEST_F(NoteColumnFixture, KeyzonesPastTheRecordListAreIgnored) {
  TTestSample sample;
  sample.mNewNoteAction = 2;
  // All 200 samples get the same default key range, so a single note matches every one of them and
  // asks for far more voices than a column has channels.
  for (int32_t n = 0; n < 200; ++n) {
    mInstruments[0]->AddSample(sample);
  }
  // The two delays take the two roads into the column: 0 starts the voices at once, 0x80 puts the
  // note in the schedule for frame 3000, inside the 6000 frames rendered.
  for (const int32_t delay : {0, 0x80}) {
    mpPlayer->Reset();
    EXPECT_NO_THROW(Note(60, 0, 1.0f, delay)) << delay;
    EXPECT_NO_THROW(RenderDirect(6000)) << delay;
    EXPECT_GT(CountInState(Direct(), TState::kPlaying), 0) << delay;
  }
}

// ---- sample previews

TEST_F(NoteColumnRefreshTest, APreviewPlaysAnExistingSampleWithData) {
  // Leaves sample 1 in the list but empty, so the table can tell a sample without data from an
  // index past the samples.
  DocumentSample(0, 1).ClearSampleData();
  const struct {
    const char* mName;
    int32_t mInstrument;
    int32_t mSample;
    int32_t mNote;
    bool mStarts;
  } cases[] = {
      {"sample 0", 0, 0, 60, true},
      {"no data", 0, 1, 60, false},
      {"past the samples", 0, 2, 60, false},
      {"negative sample", 0, -1, 60, false},
      {"past the instruments", 2, 0, 60, false},
      {"preview instrument without samples", -1, 0, 60, false},
      {"below the preview instruments", -3, 0, 60, false},
      {"note past 119", 0, 0, 120, false},
  };
  // Only the first row may start a voice. The others each spoil one input: the sample, the
  // instrument or the note, with 119 as the highest note.
  for (const auto& c : cases) {
    mpPlayer->Reset();
    mpPlayer->DirectPreview(c.mNote, c.mInstrument, c.mSample, 0.5f, 0.5f, true);
    EXPECT_EQ(c.mStarts ? 1 : 0, CountInState(Direct(), TState::kPlaying)) << c.mName;
  }
  mpPlayer->Reset();
  mpPlayer->DirectPreview(60, 0, 0, 0.5f, 0.5f, true);
  const TPlayerSampleChannel* channel = ChannelOfNote(60);
  ASSERT_NE(nullptr, channel);
  // Pitch counts in semitones from note 48, so note 60 gives 60 - 48 = 12, one octave up.
  EXPECT_NEAR(12.0, channel->CurrentPitch(), 1e-6);
  EXPECT_FLOAT_EQ(0.5f, channel->mVolumeTarget);
  EXPECT_TRUE(channel->mLoopReleased);
}

// A start frame past the sample is held at its last frame: kFrames + 10 becomes kFrames - 1. A
// delayed preview must keep both its start frame and its direct output until it begins.
TEST_F(NoteColumnRefreshTest, APreviewStartsAtItsFrameAndDirectOutputBypassesTheGenerator) {
  constexpr int64_t kFrames = TTestInstrument::kTestSampleFrames;
  TPlayerInstrumentSampleGenerator& generator = mInstruments[0]->SampleGenerator();
  const struct {
    const char* mName;
    int64_t mStart;
    bool mDirect;
    int32_t mDelay;
    int64_t mFrame;
  } cases[] = {
      {"through the chain", 1000, false, 0, 1000},
      {"direct", 5000, true, 0, 5000},
      {"direct and delayed", 5000, true, 0x80, 5000},
      {"past the end", kFrames + 10, false, 0, kFrames - 1},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    // Marks the generator as belonging to no track. A preview through the chain sets it to track
    // 0, while a direct one must leave the -1 in place, which is how the check below tells the two
    // roads apart.
    generator.SetTrack(-1);
    Direct().TriggerSamplePreview(60, 0, 0, 0.5f, 0.25f, c.mStart, false, c.mDirect, c.mDelay,
                                  true);
    // A delayed one has played a frame, two source frames at its octave.
    if (c.mDelay > 0) RenderDirect(3001);
    const TPlayerSampleChannel* channel = ChannelOfNote(60);
    ASSERT_NE(nullptr, channel) << c.mName;
    EXPECT_NEAR(double(c.mFrame), double(channel->PositionFrame()), c.mDelay > 0 ? 2.0 : 0.0)
        << c.mName;
    EXPECT_FALSE(channel->Playback().mBackwards) << c.mName;
    EXPECT_EQ(c.mDirect, channel->HasDirectOutput()) << c.mName;
    EXPECT_EQ(c.mDirect ? -1 : 0, generator.Track()) << c.mName;
    EXPECT_FLOAT_EQ(0.5f, channel->mVolumeTarget) << c.mName;
    EXPECT_FLOAT_EQ(0.25f, channel->mPanning) << c.mName;
  }
}

// Delay 0x80 is half of a 6000-frame line. After 2999 frames the preview still waits as one
// pending note-on; two more frames reach 3001, past its start at 3000, and it becomes a voice.
TEST_F(NoteColumnRefreshTest, ADelayedPreviewWaitsAndIsDroppedWithTheNoteOns) {
  Direct().TriggerSamplePreview(60, 0, 0, 1.0f, 0.5f, 0, false, false, 0x80, true);
  EXPECT_EQ(1, Direct().PendingNoteOns());
  RenderDirect(2999);
  EXPECT_EQ(0, Direct().ActiveChannelCount());
  RenderDirect(2);
  EXPECT_EQ(1, Direct().ActiveChannelCount());
  EXPECT_EQ(0, Direct().PendingNoteOns());

  // Previews wait in the same schedule as notes, so clearing the note-ons drops this one too. The
  // whole line rendered next would have passed its start at frame 3000.
  Direct().TriggerSamplePreview(62, 0, 0, 1.0f, 0.5f, 0, false, false, 0x80, true);
  Direct().ClearScheduledNoteOns();
  RenderDirect(6000);
  EXPECT_EQ(nullptr, ChannelOfNote(62));
}

// ---- refreshes

// A sample losing its data stops its voices on its own; a refresh keeps
// the voices whose samples still have data, bound to them.
TEST_F(NoteColumnRefreshTest, RefreshesKeepTheVoicesOfSamplesWithData) {
  // Note 50 sounds from sample 0 and note 70 from sample 1, so each row refreshes one voice's
  // sample, both samples, or an instrument neither voice uses. The sample index counts only in the
  // rows that refresh a single sample.
  const struct {
    const char* mName;
    bool mWholeInstrument;
    int32_t mInstrument;
    int32_t mSample;
  } cases[] = {
      {"sample 0", false, 0, 0},
      {"sample 1", false, 0, 1},
      {"the instrument", true, 0, -1},
      {"another instrument", true, 1, -1},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    Note(50, 0);
    Note(70, 0);
    if (c.mWholeInstrument) {
      mpPlayer->RefreshInstrument(c.mInstrument, true);
    } else {
      mpPlayer->RefreshSample(c.mInstrument, c.mSample, false);
    }
    EXPECT_EQ(2, CountInState(Direct(), TState::kPlaying)) << c.mName;
    // Besides still playing, the voice must point at the sample record the generator holds after
    // the refresh.
    EXPECT_EQ(mInstruments[0]->SampleGenerator().Sample(1), ChannelOfNote(70)->mpSampleInfo)
        << c.mName;
  }
}

// Stopping sample 1 ends note 70 alone, as note 50 lies in the key range of sample 0.
TEST_F(NoteColumnRefreshTest, SampleStopsAndTheAutoseeksBlockEnd) {
  Note(50, 0);
  Note(70, 0);
  mpPlayer->StopSample(0, 1);
  EXPECT_EQ(nullptr, ChannelOfNote(70));
  ASSERT_NE(nullptr, ChannelOfNote(50));

  // A voice started hard by the autoseek fades in at the block's end.
  DocumentSample(0, 1).AutoSeek().SetValue(true);
  Direct().NoteOnFrom(60, 60, 0, -1, 0, 1.0f, 255, 0.5f, 255, -1, false, false, false, true, 0,
                      false);
  const TPlayerSampleChannel* seeked = ChannelOfNote(60);
  ASSERT_NE(nullptr, seeked);
  // The end of the silent block puts the current volume of the sought voice back to 0 and leaves
  // its target at 1, so it fades in. Note 50 was not started by the autoseek and must keep its
  // level.
  mpPlayer->EndSilentBlock();
  EXPECT_FLOAT_EQ(0.0f, seeked->Playback().mVolumeRamp.mCurrent);
  EXPECT_FLOAT_EQ(1.0f, seeked->mVolumeTarget);
  EXPECT_GT(ChannelOfNote(50)->Playback().mVolumeRamp.mCurrent, 0.0f);
}

// ---- phrase notifications

TEST_F(NoteColumnRefreshTest, PhraseSwapsRenumberOnlyTheRunningPhrasesInstrument) {
  // The phrase runs with index 3. Swapping 3 and 5 must turn that into 5 in either argument order;
  // swapping 1 and 2, or the same pair in instrument 0, must leave 3.
  const struct {
    const char* mName;
    int32_t mInstrument;
    int32_t mA;
    int32_t mB;
    int32_t mIndex;
  } cases[] = {
      {"a to b", 1, 3, 5, 5},
      {"b to a", 1, 5, 3, 5},
      {"other phrases", 1, 1, 2, 3},
      {"other instrument", 0, 3, 5, 3},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    PhraseNote(50);
    mpPlayer->PhrasesSwapped(c.mInstrument, c.mA, c.mB);
    EXPECT_EQ(c.mIndex, mpPlayer->PhraseIndex()) << c.mName;
  }
}

TEST_F(NoteColumnRefreshTest, StoppingAPhraseSubColumnNeedsItsFlagAndItsPhrase) {
  const struct {
    const char* mName;
    int32_t mInstrument;
    int32_t mPhrase;
    int32_t mSubColumn;
    bool mFlag;
    bool mStops;
  } cases[] = {
      {"flag set", 1, 3, 0, true, true},
      {"flag clear", 1, 3, 0, false, false},
      {"another phrase", 1, 2, 0, true, false},
      {"another sub-column", 1, 3, 1, true, false},
      {"sub-column past the block", 1, 3, 12, true, false},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    // A case that stops nothing leaves a voice and a waiting note in sub-column 0, which would
    // spoil the counts of the next case.
    for (TPlayerNoteColumn& column : mSubColumns) {
      column.Reset();
    }
    mpPlayer->mSubColumnNote = 60;
    PhraseNote(50);
    mpPlayer->ProcessPhraseFrames(100);
    // Adds a delayed note beside the sounding one, so the stop has to clear both the voices and
    // the schedule. The phrase itself must go on playing.
    mSubColumns[0].NoteOn(62, 1, 1.0f, 255, 0.5f, 255, -1, false, false, 0x80, false);
    ASSERT_EQ(1, mSubColumns[0].ActiveChannelCount()) << c.mName;
    mpPlayer->StopPhraseSubColumn(c.mInstrument, c.mPhrase, c.mSubColumn, c.mFlag);
    EXPECT_EQ(c.mStops ? 0 : 1, mSubColumns[0].ActiveChannelCount()) << c.mName;
    EXPECT_EQ(c.mStops ? 0 : 1, mSubColumns[0].PendingNoteOns()) << c.mName;
    EXPECT_TRUE(mpPlayer->PhrasePlaying()) << c.mName;
  }
}

TEST_F(NoteColumnRefreshTest, ANewLineLengthKeepsThePhrasesPlaceInItsLine) {
  mpSeeker->mPasses.clear();
  PhraseNote(50);
  mpPlayer->ProcessPhraseFrames(3000);
  // Eight lines per beat: 3000-frame lines, half of line 0 done.
  mInstruments[1]->mpPhrase->mLinesPerBeat.mValue = 8;
  mpPlayer->PhraseTimingChanged(0);
  mpPlayer->PhraseTimingChanged(1);
  mpPlayer->ProcessPhraseFrames(1499);
  EXPECT_EQ(std::vector<int32_t>({0}), mpSeeker->NoteLines());
  // A line starts with its first frame.
  mpPlayer->ProcessPhraseFrames(2);
  EXPECT_EQ(std::vector<int32_t>({0, 1}), mpSeeker->NoteLines());
  // Back at four, half of line 1 done: 3000 frames remain.
  mpPlayer->ProcessPhraseFrames(1499);
  mInstruments[1]->mpPhrase->mLinesPerBeat.mValue = 4;
  mpPlayer->TempoChanged();
  mpPlayer->ProcessPhraseFrames(2999);
  EXPECT_EQ(std::vector<int32_t>({0, 1}), mpSeeker->NoteLines());
  mpPlayer->ProcessPhraseFrames(2);
  EXPECT_EQ(std::vector<int32_t>({0, 1, 2}), mpSeeker->NoteLines());
}

TEST_F(NoteColumnRefreshTest, LaterStartLinesAndRelocationsAskTheAutoseekToReplayThePhrase) {
  const struct {
    const char* mName;
    int32_t mOffset;
    bool mReverse;
    double mBeat;
    std::vector<std::string> mSeeks;
  } cases[] = {
      {"first line forward", -1, false, -1.0, {}},
      {"first line reverse", -1, true, -1.0, {}},
      {"offset forward", 5, false, -1.0, {"seek 5 0 forward"}},
      {"offset reverse", 250, true, -1.0, {"seek 5 0 reverse"}},
      {"relocated to beat 0", -1, false, 0.0, {}},
      {"relocated to a line start", -1, false, 1.0, {"seek 4 0 forward"}},
      {"relocated into a line", -1, false, 1.125, {"seek 4 3000 forward"}},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    mpSeeker->mSeeks.clear();
    PhraseNote(50, c.mOffset, c.mReverse);
    // A negative beat marks the rows that only start the phrase and never relocate it.
    if (c.mBeat >= 0.0) {
      mpPlayer->PhraseRelocateToBeatPosition(c.mBeat, 0);
    }
    EXPECT_EQ(c.mSeeks, mpSeeker->mSeeks) << c.mName;
  }
}

// Shuffle 75 on every amount: even lines last 1.5 straight lines (9000
// frames, 0.375 beats), odd ones 0.5 (3000 frames, 0.125 beats).
TEST_F(NoteColumnRefreshTest, AShuffledPhraseHasLinesOfTwoLengths) {
  TPlayerInstrumentPhrase& phrase = *mInstruments[1]->mpPhrase;
  phrase.mShuffleIsActive.mValue = true;
  std::fill(std::begin(phrase.mShuffleAmounts), std::end(phrase.mShuffleAmounts), 75);
  mpSeeker->mPasses.clear();
  PhraseNote(50);
  // A line starts with its first frame.
  mpPlayer->ProcessPhraseFrames(9000);
  EXPECT_EQ(std::vector<int32_t>({0}), mpSeeker->NoteLines());
  mpPlayer->ProcessPhraseFrames(1);
  EXPECT_EQ(std::vector<int32_t>({0, 1}), mpSeeker->NoteLines());
  mpPlayer->ProcessPhraseFrames(2999);
  EXPECT_EQ(std::vector<int32_t>({0, 1}), mpSeeker->NoteLines());
  mpPlayer->ProcessPhraseFrames(1);
  EXPECT_EQ(std::vector<int32_t>({0, 1, 2}), mpSeeker->NoteLines());
}

TEST_F(NoteColumnRefreshTest, RelocatingAShuffledPhraseWalksItsLineLengths) {
  TPlayerInstrumentPhrase& phrase = *mInstruments[1]->mpPhrase;
  phrase.mShuffleIsActive.mValue = true;
  std::fill(std::begin(phrase.mShuffleAmounts), std::end(phrase.mShuffleAmounts), 75);
  TPlayerPhraseTriggerOptions& options = mInstruments[1]->mChoice.mOptions;
  options.mLoopStart = 4;
  options.mLoopEnd = 8;
  const struct {
    const char* mName;
    bool mLoop;
    double mBeat;
    int32_t mLine;
    bool mEnded;
    std::vector<std::string> mSeeks;
  } cases[] = {
      {"into a long line", false, 0.25, 0, false, {"seek 0 6000 forward"}},
      {"start of a short line", false, 0.375, 1, false, {"seek 1 0 forward"}},
      {"into a short line", false, 0.4375, 1, false, {"seek 1 1500 forward"}},
      {"two pairs", false, 1.0, 4, false, {"seek 4 0 forward"}},
      {"past the loop wraps", true, 2.25, 4, false, {"seek 4 6000 forward"}},
      {"past the end", false, 5.0, 15, true, {}},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    options.mLoop = c.mLoop;
    PhraseNote(50);
    // Cleared after the note so that the list holds only what the relocation asks for.
    mpSeeker->mSeeks.clear();
    mpPlayer->PhraseRelocateToBeatPosition(c.mBeat, 0);
    EXPECT_EQ(c.mLine, mpPlayer->PhraseLine()) << c.mName;
    EXPECT_EQ(c.mEnded, mpPlayer->PhraseEnded()) << c.mName;
    EXPECT_EQ(c.mSeeks, mpSeeker->mSeeks) << c.mName;
  }
}

// A probe that writes aftertouch down as "aftertouch <instrument> <value>
// <delay>".
class TAftertouchProbe : public DspTest::TProbeDspDevice {
 public:
  using DspTest::TProbeDspDevice::TProbeDspDevice;
  // Writes into the probe's own event list, so Only("aftertouch") can pick these entries out of
  // whatever else the device received.
  void Aftertouch(int32_t instrument, int32_t value, int32_t delay) override {
    mEvents.push_back("aftertouch " + std::to_string(instrument) + " " + std::to_string(value) +
                      " " + std::to_string(delay));
  }
};

TEST_F(NoteColumnRefreshTest, AftertouchReachesTheTracksDevicesScaledByTheColumnVolume) {
  TPlayerTrack& track = *Song().Track(0);
  TPtr<DspTest::TProbeModel> pModel(new DspTest::TProbeModel());
  TPtr<TAftertouchProbe> pDevice(new TAftertouchProbe(pModel.Get(), 2));
  track.DeviceChain().InsertDevice(pDevice.Get(), 0);
  Direct().SetColumnVolumeNow(0.5f);
  // Column volume 0.5 turns the value 101 into 50.5, rounded to 51. The delay 0x20 is handed on
  // unscaled as 32.
  mpPlayer->Aftertouch(1, 60, 101, 0x20);
  EXPECT_EQ(std::vector<std::string>({"aftertouch 1 51 32"}), pDevice->Only("aftertouch"));
  // The chain lets the device go while its model lives.
  track.SetDeviceChain(new TPlayerDspDeviceChain());
}

// ---- retriggers, queries and the phrase's muted columns

// The memorized offset is where the last chosen voice plays, in 1/256 of
// its sample; a retrigger without an offset starts there.
TEST_F(NoteColumnRefreshTest, ARetriggerStartsAtTheMemorizedOffset) {
  constexpr int64_t kFrames = TTestInstrument::kTestSampleFrames;
  // Retriggers without an offset, on a note other than the one sounding, so ChannelOfNote finds
  // the new voice. It gives -1 when no voice started, which no expected frame equals.
  auto retrigger = [&] {
    mpPlayer->NoteOn(72, 0, 1.0f, 255, 0.5f, 255, -1, false, false, 0, true);
    const TPlayerSampleChannel* channel = ChannelOfNote(72);
    return channel ? channel->PositionFrame() : int64_t(-1);
  };
  // Moves every busy voice, so it does not matter which channel the note took.
  auto place = [&](int64_t position) {
    for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
      if (!Direct().Channel(i).IsFree()) Direct().Channel(i).SetPosition(position);
    }
  };
  // Positions are rounded down to 1/256 of the sample: the last frame falls in step 255 and
  // restarts at kFrames * 255 / 256. With no voice left to measure, the retrigger begins at frame
  // 0.
  const struct {
    const char* mName;
    int64_t mPosition;
    bool mSounding;
    int64_t mStart;
  } cases[] = {
      {"a quarter in", kFrames / 4, true, kFrames / 4},
      {"the last frame", kFrames - 1, true, kFrames * 255 / 256},
      {"a voice gone", kFrames / 2, false, 0},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    Note(70, 0);
    place(c.mPosition);
    if (!c.mSounding) {
      Direct().Reset();
    }
    mpPlayer->MemorizeRetriggerOffset(0);
    EXPECT_EQ(c.mStart, retrigger()) << c.mName;
  }

  // Half a line later the voice has moved on from where it was.
  mpPlayer->Reset();
  Note(70, 0);
  place(0);
  mpPlayer->MemorizeRetriggerOffset(0x80);
  // Moves the voice after the request was made. The offset must come from where the voice is when
  // the delay of 3000 frames runs out, not from frame 0, where it was at the call.
  place(kFrames / 2);
  RenderDirect(3000);
  const int64_t position = ChannelOfNote(70)->PositionFrame();
  ASSERT_GT(position, kFrames / 2);
  RenderDirect(1);
  // Repeats the rounding in whole numbers: the first division gives the step from 0 to 255, the
  // second the frame where that step begins.
  EXPECT_EQ(kFrames * (position * 256 / kFrames) / 256, retrigger());
}

// Beat-synced voices play their sample over a number of lines: a new
// tempo or a time event re-pitches them.
TEST_F(NoteColumnRefreshTest, BeatSyncedVoicesFollowTempoAndTimeEvents) {
  TSample& sample = DocumentSample(0, 1);
  sample.BeatSyncIsActive() = true;
  sample.BeatSyncLines() = 4;
  Note(70, 0);
  Note(50, 0);
  const TPlayerSampleChannel* synced = ChannelOfNote(70);
  ASSERT_NE(nullptr, synced);
  // Steps are 32.32 fixed point, so one source frame per output frame is 2 to the power of 32.
  const double unit = double(int64_t(1) << 32);
  const double frames = double(TTestInstrument::kTestSampleFrames);
  // Four lines of 6000 frames.
  EXPECT_NEAR(frames / 24000.0 * unit, double(synced->BaseStep()), 2.0);
  const int64_t plain = ChannelOfNote(50)->BaseStep();
  mpSong->GlobalSongData().BeatsPerMin() = 240.0f;
  // The tempo set on the document reaches the voices only once the audio role's commands have run.
  DrainAudioRole();
  const double lineFrames = mpEngine->FramesPerLine();
  ASSERT_LT(lineFrames, 6000.0);
  EXPECT_NEAR(frames / (4.0 * lineFrames) * unit, double(synced->BaseStep()), 2.0);
  EXPECT_EQ(plain, ChannelOfNote(50)->BaseStep());

  // The tempo stays at 240, so the new step comes from the eight lines: the same sample is spread
  // over twice the time and the step halves.
  sample.BeatSyncLines() = 8;
  TPtr<TCommand> event(new TPlayerEngineCommands::TApplyBpmAutomationAudioTimeEvent(
      mpEngine, 240.0f, 240.0f, 12, lineFrames));
  event->Execute();
  EXPECT_NEAR(frames / (8.0 * lineFrames) * unit, double(synced->BaseStep()), 2.0);
}

// A MIDI player that says whether its note on a column still sounds.
class TSoundingMidiPlayer : public PlayerSongTest::TRecordingMidiPlayer {
 public:
  using PlayerSongTest::TRecordingMidiPlayer::TRecordingMidiPlayer;
  bool IsNoteActive(int32_t column, int32_t sub) const override { return mActive; }
  // Keeps the instrument alone, because that is the only part a running phrase changes.
  void Controller(int32_t instrument, int32_t number, int32_t value) override {
    mInstruments.push_back(instrument);
  }
  bool mActive = false;
  std::vector<int32_t> mInstruments;
};

// 120 is the OFF note and 121 the empty one. As a plain note-on an empty note goes to the MIDI
// player in any case; as a retrigger it goes there only while that player still sounds, and a
// retriggered OFF is held back even then.
TEST_F(NoteColumnRefreshTest, ARetriggerForwardsAnEmptyNoteOnlyToAStillSoundingPlayer) {
  const struct {
    const char* mName;
    int32_t mNote;
    bool mTickTrigger;
    bool mSounding;
    bool mForwarded;
  } cases[] = {
      {"note", 60, false, false, true},
      {"empty note", 121, false, false, true},
      {"retriggered note", 60, true, false, true},
      {"retriggered OFF", 120, true, true, false},
      {"retriggered empty note, player silent", 121, true, false, false},
      {"retriggered empty note, player sounding", 121, true, true, true},
  };
  TPtr<TSoundingMidiPlayer> pMidi(new TSoundingMidiPlayer(mCalls, "midi"));
  Song().Track(0)->SetMidiDevicePlayer(pMidi.Get());
  for (const auto& c : cases) {
    mCalls.clear();
    pMidi->mActive = c.mSounding;
    Direct().NoteOn(c.mNote, 0, 1.0f, 255, 0.5f, 255, -1, false, false, 0, c.mTickTrigger);
    // Other recorders write to the same call list, so only entries beginning with "midi " are
    // counted.
    const auto midi = std::count_if(mCalls.begin(), mCalls.end(), [](const std::string& call) {
      return call.rfind("midi ", 0) == 0;
    });
    EXPECT_EQ(c.mForwarded ? 1 : 0, midi) << c.mName;
  }
}

TEST_F(NoteColumnRefreshTest, PlayingVelocitiesComeFromTheDirectColumnFirst) {
  mpPlayer->mSubColumnNote = 64;
  PhraseNote(50);
  mpPlayer->ProcessPhraseFrames(100);
  EXPECT_EQ(-1, mpPlayer->PlayingVelocityOf(1, false));
  EXPECT_EQ(127, mpPlayer->PlayingVelocityOf(1, true));
  Note(60, 1, 0.5f);
  EXPECT_EQ(63, mpPlayer->PlayingVelocityOf(1, false));
  EXPECT_EQ(63, mpPlayer->PlayingVelocityOf(1, true));
  EXPECT_EQ(-1, mpPlayer->PlayingVelocityOf(0, true));
}

TEST_F(NoteColumnRefreshTest, OnlyTheRunningPhrasesMutedColumnsAreMuted) {
  mInstruments[1]->mpPhrase->mNoteColumnMuted[2] = true;
  EXPECT_FALSE(mpPlayer->IsNoteColumnMuted(2));
  const TPtr<TPlayerTrackNoteColumnPlayer> pUnbound(
      new TPlayerTrackNoteColumnPlayer(&Song(), Song().Track(0), 1));
  EXPECT_EQ(nullptr, pUnbound->NoteColumnProcessor(0));
  PhraseNote(50);
  // Besides unmuted columns, -1 and 12 ask on either side of the valid range 0 to 11 and must
  // simply answer false.
  for (const int32_t column : {-1, 0, 1, 3, 11, 12}) {
    EXPECT_FALSE(mpPlayer->IsNoteColumnMuted(column)) << column;
  }
  EXPECT_TRUE(mpPlayer->IsNoteColumnMuted(2));
  EXPECT_EQ(12, mpPlayer->NoteColumnCount());
  EXPECT_EQ(&mSubColumns[11], mpPlayer->NoteColumnProcessor(11));
  EXPECT_EQ(nullptr, mpPlayer->NoteColumnProcessor(12));
}

TEST_F(NoteColumnRefreshTest, ChannelMessagesAreTheRunningPhrasesInstruments) {
  TPtr<TSoundingMidiPlayer> pMidi(new TSoundingMidiPlayer(mCalls, "midi"));
  Song().Track(0)->SetMidiDevicePlayer(pMidi.Get());
  // The same message is sent before, during and after the phrase. Only in the middle is its
  // instrument 0 replaced by the phrase's instrument 1.
  mpPlayer->Controller(0, 7, 100, 0);
  PhraseNote(50);
  mpPlayer->Controller(0, 7, 100, 0);
  mpPlayer->PhraseNoteStop(0);
  mpPlayer->Controller(0, 7, 100, 0);
  EXPECT_EQ(std::vector<int32_t>({0, 1, 0}), pMidi->mInstruments);
}

}  // namespace NoteColumnTest

}  // namespace velmora
