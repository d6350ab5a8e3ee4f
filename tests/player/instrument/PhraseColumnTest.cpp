#include <cmath>
#include <gtest/gtest.h>

#include "foundation/threads/InstanceGlobals.h"
#include "player/engine/LineTestSupport.h"
#include "player/instrument/NoteColumnTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

using NoteColumnTest::NoteColumnFixture;
using TState = TPlayerSampleChannel::TState;
using TKeyTracking = TInstrumentTypes::TPhraseKeyTrackingMode;

// Instrument 1 has a 16-line phrase for notes 48..59 (keymap), lines per
// beat 4; instrument 0 plays samples directly.
class PhraseColumnTest : public NoteColumnFixture {
 protected:
  void SetUp() override {
    NoteColumnFixture::SetUp();
    NoteColumnTest::TTestSample sample;
    sample.mNewNoteAction = 2;
    mInstruments[0]->AddSample(sample);
    mInstruments[1]->AddSample(sample);
    NoteColumnTest::TTestInstrument& instrument = *mInstruments[1];
    instrument.mpPhrase = new TPlayerInstrumentPhrase();
    instrument.mpPhrase->mNumberOfLines.mValue = 16;
    instrument.mChoice.mIndex = 0;
    instrument.mChoice.mFromMapping = true;
    instrument.mChoice.mNoteRangeStart = 48;
    instrument.mChoice.mNoteRangeEnd = 59;
    instrument.mChoice.mOptions.mLoop = false;
  }
  TPlayerPhraseTriggerOptions& Options() { return mInstruments[1]->mChoice.mOptions; }
  void PhraseNote(int32_t note, int32_t instrumentValue = 1, int32_t offset = -1,
                  bool reverse = false, float volume = 1.0f, int32_t volumeValue = 0x80,
                  float panning = 0.5f, int32_t panningValue = 0x40, bool glide = false) {
    mpPlayer->NoteOn(note, instrumentValue, volume, volumeValue, panning, panningValue, offset,
                     glide, reverse, 0, false);
  }
  // Lines of the phrase's timeline.
  void RunLines(int32_t lines) { mpPlayer->ProcessPhraseFrames(lines * 6000); }
  // The track's chain and instrument players, ones that write no log.
  void QuietTrack() {
    TPlayerTrack& track = *Song().Track(0);
    track.SetDeviceChain(new TPlayerDspDeviceChain());
    track.SetMidiDevicePlayer(new TPlayerTrackMidiDevicePlayer());
    track.SetPluginDevicePlayer(new TPlayerTrackPluginDevicePlayer());
  }
  // One pass warms up the command pool's blocks; the next ones, in the
  // Audio role, take nothing from the heap, no lock and no system call.
  template <typename TPass>
  static void ExpectRealtimePasses(const TPass& pass, int32_t counted) {
    const int32_t instance = CurrentInstanceIndex();
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleAudio);
      pass();
      probe.Begin();
      for (int32_t i = 0; i < counted; ++i) pass();
      probe.End();
    });
    EXPECT_EQ(0u, counts.mAllocations);
    EXPECT_EQ(0u, counts.mLocks);
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
};

TEST_F(PhraseColumnTest, StartLinesByDirectionOffsetAndKeyTracking) {
  const struct {
    const char* mName;
    TKeyTracking mKeyTracking;
    int32_t mNote;
    int32_t mOffset;
    bool mReverse;
    int32_t mLine;
  } cases[] = {
      {"forward", TKeyTracking::kNone, 50, -1, false, 0},
      {"reverse", TKeyTracking::kNone, 50, -1, true, 15},
      {"reverse offset 0 clamps 255", TKeyTracking::kNone, 50, 0, true, 15},
      {"offset", TKeyTracking::kNone, 50, 5, false, 5},
      {"key offset 48", TKeyTracking::kOffset, 48, -1, false, 0},
      {"key offset 54", TKeyTracking::kOffset, 54, -1, false, 8},
      {"key offset 59", TKeyTracking::kOffset, 59, -1, false, 14},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    Options().mKeyTracking = c.mKeyTracking;
    PhraseNote(c.mNote, 1, c.mOffset, c.mReverse);
    EXPECT_TRUE(mpPlayer->PhrasePlaying()) << c.mName;
    EXPECT_EQ(c.mLine, mpPlayer->PhraseLine()) << c.mName;
    EXPECT_EQ(c.mReverse, mpPlayer->PhraseReverse()) << c.mName;
  }
}

// Every line of the phrase holds "C-4" with its instrument column hidden:
// the phrase's instrument plays it, at the note the key that started the
// phrase makes of it.
TEST_F(PhraseColumnTest, PhraseNotesFollowTheKeyThatPlaysThem) {
  constexpr int32_t kScaleMajor = 1;
  const struct {
    const char* mName;
    TKeyTracking mKeyTracking;
    int32_t mBaseNote;
    int32_t mPlayed;
    int32_t mScale;
    int32_t mLine;
    int32_t mSounds;
  } cases[] = {
      {"none", TKeyTracking::kNone, 72, 60, 0, 0, 48},
      {"transposed an octave down", TKeyTracking::kTranspose, 72, 60, 0, 0, 36},
      {"transposed a fifth up", TKeyTracking::kTranspose, 48, 55, 0, 0, 55},
      {"at the base note", TKeyTracking::kTranspose, 60, 60, 0, 0, 48},
      {"transposed through the scale", TKeyTracking::kTranspose, 48, 49, kScaleMajor, 0, 48},
      {"offset moves the start only", TKeyTracking::kOffset, 72, 60, 0, 8, 48},
  };
  mInstruments[1]->mChoice.mNoteRangeStart = 36;
  mInstruments[1]->mChoice.mNoteRangeEnd = 83;
  TPlayerInstrumentPhrase& phrase = *mInstruments[1]->mpPhrase;
  for (int32_t line = 0; line < 16; ++line) {
    phrase.SetLineDirect(line, LineTest::LineOf({{48}}), false);
  }
  mpPlayer->mPlaysLines = true;
  TPlayerInstrumentGlobalProperties& global = *mInstruments[1]->GlobalProperties();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    mpPlayer->Reset();
    mpPlayer->mPasses.clear();
    Options().mKeyTracking = c.mKeyTracking;
    Options().mBaseNote = c.mBaseNote;
    global.mScale.mValue = c.mScale;
    PhraseNote(c.mPlayed);
    RunLines(1);
    EXPECT_EQ(std::vector<int32_t>{c.mLine}, mpPlayer->NoteLines());
    EXPECT_EQ(c.mSounds, mSubColumns[0].PlayingNote(1));
    EXPECT_FALSE(mSubColumns[0].IsInstrumentPlaying(0));
    // The stored line stays as written.
    EXPECT_EQ(48, phrase.LineAt(c.mLine).NoteColumn(0).mNote.mValue);
  }
  global.mScale.mValue = 0;
}

// With its instrument column shown a phrase names samples of its own
// instrument there, played at their own pitch for C-4 whatever the
// keyzones say; an empty field plays the sample named last.
TEST_F(PhraseColumnTest, AShownInstrumentColumnPlaysSamplesByIndex) {
  // Sample 1 lies in no keyzone of the notes played.
  mInstruments[1]->AddSample(NoteColumnTest::TTestSample(), TPlayerSampleSplitMap::kNoteOnLayer,
                             100, 119);
  Settle();
  const struct {
    const char* mName;
    std::vector<LineTest::TColumn> mLines;
    std::vector<int32_t> mSamples;  // per line, -1 nothing
  } cases[] = {
      {"C-4 01", {{48, 1}}, {1}},
      {"C-4 00", {{48, 0}}, {0}},
      {"past the samples", {{48, 2}}, {-1}},
      {"an empty field keeps the last sample", {{48, 1}, {50, 255}}, {1, 1}},
      {"a later field moves on", {{48, 1}, {50, 0}}, {1, 0}},
  };
  // Voices started on the first sub-column so far.
  const auto Starts = [&] {
    int32_t starts = 0;
    for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
      starts += mSubColumns[0].Channel(i).mStarts;
    }
    return starts;
  };
  TPlayerInstrumentPhrase& phrase = *mInstruments[1]->mpPhrase;
  phrase.mInstrumentColumnIsVisible.mValue = true;
  mpPlayer->mPlaysLines = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    mpPlayer->Reset();
    for (int32_t line = 0; line < 16; ++line) {
      phrase.SetLineDirect(line, TPlayerPatternLine(), false);
    }
    for (size_t line = 0; line < c.mLines.size(); ++line) {
      phrase.SetLineDirect(int32_t(line), LineTest::LineOf({c.mLines[line]}), false);
    }
    PhraseNote(50);
    for (size_t line = 0; line < c.mLines.size(); ++line) {
      const int32_t started = Starts();
      RunLines(1);
      if (c.mSamples[line] < 0) {
        EXPECT_EQ(started, Starts()) << line;
        continue;
      }
      ASSERT_EQ(started + 1, Starts()) << line;
      const TPlayerSampleChannel* voice = nullptr;
      for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
        const TPlayerSampleChannel& channel = mSubColumns[0].Channel(i);
        if (channel.mState == TState::kPlaying && channel.mNote == c.mLines[line].mNote) {
          voice = &channel;
        }
      }
      ASSERT_NE(nullptr, voice) << line;
      EXPECT_EQ(1, voice->mInstrument) << line;
      EXPECT_EQ(c.mSamples[line], voice->mSample) << line;
      EXPECT_EQ(48, voice->mBaseNote) << line;
    }
  }
}

TEST_F(PhraseColumnTest, LegatoKeepsLineVolumeAndPanningOfEmptyFields) {
  PhraseNote(50, 1, -1, false, 0.5f, 0x40, 0.25f, 0x20);
  RunLines(3);
  const int32_t line = mpPlayer->PhraseLine();
  EXPECT_EQ(2, line);
  // No instrument character, empty volume and panning.
  PhraseNote(52, 255, -1, false, 1.0f, 255, 0.5f, 255);
  EXPECT_TRUE(mpPlayer->PhrasePlaying());
  EXPECT_EQ(52, mpPlayer->PhraseBaseNote());
  EXPECT_EQ(line, mpPlayer->PhraseLine());
  EXPECT_FLOAT_EQ(0.5f, mpPlayer->PhraseVolume());
  EXPECT_FLOAT_EQ(-0.25f, mpPlayer->PhrasePanning());
  // The next line start moves on from the kept line.
  mpPlayer->mPasses.clear();
  RunLines(1);
  EXPECT_EQ(std::vector<int32_t>{3}, mpPlayer->NoteLines());
}

TEST_F(PhraseColumnTest, AGlideMovesOnlyTargetVolumeAndPanning) {
  PhraseNote(50);
  RunLines(2);
  PhraseNote(55, 1, -1, false, 0.3f, 0x30, 0.7f, 0x60, true);
  EXPECT_EQ(50, mpPlayer->PhraseBaseNote());
  EXPECT_EQ(55, mpPlayer->PhraseTargetNote());
  EXPECT_EQ(1, mpPlayer->PhraseLine());
  EXPECT_FLOAT_EQ(0.3f, mpPlayer->PhraseVolume());
  EXPECT_NEAR(0.2f, mpPlayer->PhrasePanning(), 1e-6);
  // A glide effect then moves the phrase pitch toward the target.
  mpPlayer->PitchGlide(255, 1, 0);
  EXPECT_DOUBLE_EQ(55.0, mpPlayer->PhrasePitch());
}

TEST_F(PhraseColumnTest, EffectsAreMirroredOnlyWhileThePhraseIsActive) {
  PhraseNote(50);
  mpPlayer->SetColumnVolume(0.4f, 0);
  EXPECT_FLOAT_EQ(0.4f, mpPlayer->PhraseVolume());
  EXPECT_FLOAT_EQ(0.4f, mSubColumns[3].ColumnVolume());
  EXPECT_FLOAT_EQ(0.4f, Direct().NoteVolume());
  // A pending note-off makes the phrase inactive for mirroring.
  mpPlayer->NoteOff(0x80);
  EXPECT_TRUE(mpPlayer->PhrasePlaying());
  mpPlayer->SetColumnVolume(0.9f, 0);
  EXPECT_FLOAT_EQ(0.4f, mpPlayer->PhraseVolume());
  EXPECT_FLOAT_EQ(0.9f, Direct().NoteVolume());
  mpPlayer->ProcessPhraseFrames(3001);
  EXPECT_FALSE(mpPlayer->PhrasePlaying());
  EXPECT_EQ(0, mpPlayer->PendingPhraseStops());
  // Modulating effects mark the phrase even when they only wait.
  PhraseNote(50);
  mpPlayer->Vibrato(0x4F, 1, 0x80);
  EXPECT_TRUE(mpPlayer->IsModulating());
}

// Arpeggio and vibrato move the phrase's pitch by the current value of
// their oscillator, tick after tick, not by the sum of all values so far.
TEST_F(PhraseColumnTest, PhraseArpeggioAndVibratoDoNotDrift) {
  const struct {
    const char* mName;
    void (TPlayerTrackNoteColumnPlayer::*mEffect)(int32_t, int32_t, int32_t);
    int32_t mValue;
    double mLimit;
  } cases[] = {
      {"arpeggio", &TPlayerTrackNoteColumnPlayer::Arpeggio, 0x47, 7.0},
      {"vibrato", &TPlayerTrackNoteColumnPlayer::Vibrato, 0x4F, 1.875},
  };
  mpPlayer->mSubColumnNote = 60;
  mpPlayer->mSubColumnDelay = 0;
  for (const auto& c : cases) {
    mpPlayer->Reset();
    PhraseNote(50);
    mpPlayer->ProcessPhraseFrames(100);
    const TPlayerSampleChannel* voice = nullptr;
    for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
      if (mSubColumns[0].Channel(i).IsPlayingOrReleased()) voice = &mSubColumns[0].Channel(i);
    }
    ASSERT_NE(nullptr, voice) << c.mName;
    for (int32_t tick = 0; tick < 48; ++tick) {
      (mpPlayer.Get()->*c.mEffect)(c.mValue, tick % 12, -1);
      EXPECT_LE(std::abs(voice->mColumnPitch), c.mLimit + 1e-9) << c.mName << " tick " << tick;
    }
  }
}

TEST_F(PhraseColumnTest, LoopsAndEndsOfThePhraseTimeline) {
  const struct {
    const char* mName;
    bool mLoop;
    int32_t mLoopStart;
    int32_t mLoopEnd;
    bool mReverse;
    std::vector<int32_t> mLines;
  } cases[] = {
      {"no loop ends on the last line",
       false,
       0,
       16,
       false,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"loop end - 1 then loop start",
       true,
       4,
       8,
       false,
       {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5}},
      {"reverse loop",
       true,
       4,
       8,
       true,
       {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 7, 6, 5, 4, 7, 6}},
      {"empty loop plays as no loop",
       true,
       6,
       6,
       false,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    mpPlayer->mPasses.clear();
    Options().mLoop = c.mLoop;
    Options().mLoopStart = c.mLoopStart;
    Options().mLoopEnd = c.mLoopEnd;
    PhraseNote(50, 1, -1, c.mReverse);
    RunLines(18);
    EXPECT_EQ(c.mLines, mpPlayer->NoteLines()) << c.mName;
    EXPECT_EQ(!c.mLoop || c.mLoopStart == c.mLoopEnd, mpPlayer->PhraseEnded()) << c.mName;
    EXPECT_TRUE(mpPlayer->PhrasePlaying()) << c.mName;
  }
}

TEST_F(PhraseColumnTest, RelocationWrapsIntoTheLoopOrMarksTheEnd) {
  const struct {
    const char* mName;
    bool mLoop;
    double mBeat;
    int32_t mLine;
    bool mEnded;
  } cases[] = {
      {"inside", true, 1.0, 4, false},
      {"past the loop wraps", true, 2.5, 6, false},  // line 10: (10 - 8) % 4 + 4
      {"past the end", false, 5.0, 15, true},
      {"empty loop plays as no loop", true, 5.0, 15, true},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    Options().mLoop = c.mLoop;
    Options().mLoopStart = std::string(c.mName) == "empty loop plays as no loop" ? 8 : 4;
    Options().mLoopEnd = 8;
    PhraseNote(50);
    mpPlayer->PhraseRelocateToBeatPosition(c.mBeat, 0);
    EXPECT_EQ(c.mLine, mpPlayer->PhraseLine()) << c.mName;
    EXPECT_EQ(c.mEnded, mpPlayer->PhraseEnded()) << c.mName;
  }
}

// A beat carried in floating point may land a hair past a line's start:
// the line still plays there; from a frame into it, it counts as begun.
TEST_F(PhraseColumnTest, ARelocationInsideALinesFirstFramePlaysTheLine) {
  constexpr double kBeatFrames = 24000.0;
  const struct {
    const char* mName;
    double mBeat;
    std::vector<int32_t> mLines;
  } cases[] = {
      {"on the line", 1.0, {4}},
      {"a hair past it", 1.0 + 1e-12, {4}},
      {"two frames into it", 1.0 + 2.0 / kBeatFrames, {5}},
  };
  for (const auto& c : cases) {
    mpPlayer->Reset();
    PhraseNote(50);
    mpPlayer->PhraseRelocateToBeatPosition(c.mBeat, 0);
    mpPlayer->mPasses.clear();
    RunLines(1);
    EXPECT_EQ(c.mLines, mpPlayer->NoteLines()) << c.mName;
  }
}

// The host starts at beat 2.0: the synced phrase of the instrument starts
// on the track's last column at line 8.
TEST_F(PhraseColumnTest, TheSyncedPhraseFollowsTheHostsStartAndStop) {
  TPlayerNoteColumn columns[TPlayerTrackNoteColumnPlayer::kPhraseColumns];
  TPtr<NoteColumnTest::TRecordingPhrasePlayer> last(
      new NoteColumnTest::TRecordingPhrasePlayer(&Song(), Song().Track(0), 11));
  Song().Track(0)->SetNoteColumnPlayer(11, last.Get());
  last->BindPhraseColumns(columns);
  NoteColumnTest::TTestInstrument& instrument = *mInstruments[1];
  TPlayerInstrumentPhraseGenerator& phrases = instrument.PhraseGenerator();
  phrases.mPlaybackMode.mValue = TPlayerInstrumentPhraseGenerator::kKeymap;
  struct TCase {
    const char* mName;
    bool mSync;
    bool mPlaying;
    bool mPlays;
  };
  const TCase cases[] = {
      {"synced", true, true, true},
      {"not synced", false, true, false},
      {"stopped", true, false, false},
  };
  TAudioTimeInfo host;
  host.mFlags = TAudioTimeInfo::kBeatPositionValid | TAudioTimeInfo::kTransportValid;
  host.mBeatPosition = 2.0;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    phrases.mPlaybackSync.mValue = test.mSync;
    EXPECT_EQ(instrument.SyncedPhraseNote(), test.mSync ? 48 : -1);
    last->mPasses.clear();
    instrument.SyncPhrasePlayback(0, test.mPlaying, true, 2.0);
    EXPECT_EQ(last->PhrasePlaying(), test.mPlays);
    if (test.mPlays) {
      // 16 lines at 4 per beat: beat 2 is line 8, then lines follow.
      EXPECT_EQ(last->PhraseLine(), 8);
      last->ProcessPhraseFrames(3 * 6000);
      EXPECT_EQ(last->NoteLines(), (std::vector<int32_t>{8, 9, 10}));
    }
    // A stop releases it again.
    instrument.SyncPhrasePlayback(0, false, false, 0.0);
  }

  // Through the engine: the host's start runs the sync of the selected
  // instrument (the first) on the selected track.
  NoteColumnTest::TTestInstrument& first = *mInstruments[0];
  first.mpPhrase = instrument.mpPhrase;
  first.mChoice = instrument.mChoice;
  first.PhraseGenerator().mPlaybackMode.mValue = TPlayerInstrumentPhraseGenerator::kKeymap;
  first.PhraseGenerator().mPlaybackSync.mValue = true;
  host.mPlaying = 1;
  mpEngine->FollowHostTransport(host, 512);
  EXPECT_TRUE(mpEngine->IsPlaying());
  EXPECT_TRUE(last->PhrasePlaying());
  EXPECT_EQ(last->PhraseLine(), 8);
  host.mPlaying = 0;
  mpEngine->FollowHostTransport(host, 512);
  EXPECT_FALSE(last->PhrasePlaying());
  Song().Track(0)->SetNoteColumnPlayer(11, nullptr);
  last->Reset();
}

TEST_F(PhraseColumnTest, DirectNotesStopThePhraseAndPhraseNotesReleaseTheDirectColumn) {
  PhraseNote(50);
  EXPECT_TRUE(mpPlayer->PhrasePlaying());
  Note(70, 0);
  EXPECT_FALSE(mpPlayer->PhrasePlaying());
  EXPECT_EQ(1, CountInState(Direct(), TState::kPlaying));
  PhraseNote(50);
  EXPECT_TRUE(mpPlayer->PhrasePlaying());
  EXPECT_EQ(0, CountInState(Direct(), TState::kPlaying));
  EXPECT_EQ(1, CountInState(Direct(), TState::kReleased));
}

// The player song lists the line of every column that runs the phrase,
// for the phrase editor's play rows.
TEST_F(PhraseColumnTest, ThePlayerSongListsTheLinesOfARunningPhrase) {
  PhraseNote(50, 1, -1, false, 0.5f);
  RunLines(3);
  struct TCase {
    int32_t mTrack;
    int32_t mInstrument;
    int32_t mPhrase;
    int mLines;
  };
  for (const TCase c : {TCase{0, 1, 0, 1}, TCase{0, 1, 1, 0}, TCase{0, 0, 0, 0}, TCase{1, 1, 0, 0},
                        TCase{7, 1, 0, 0}, TCase{-1, 1, 0, 0}}) {
    TList<int> lines;
    Song().ActivePhraseLines(c.mTrack, c.mInstrument, c.mPhrase, lines);
    ASSERT_EQ(lines.Count(), c.mLines) << c.mTrack << " " << c.mInstrument << " " << c.mPhrase;
    if (c.mLines > 0) EXPECT_EQ(lines[0], 2);
  }
}

TEST_F(PhraseColumnTest, QueriesAnswerForTheRunningPhraseAndTheVoices) {
  mpPlayer->mSubColumnNote = 64;
  PhraseNote(50, 1, -1, false, 0.5f);
  RunLines(3);
  EXPECT_TRUE(mpPlayer->IsPlayingPhraseOf(1));
  EXPECT_FALSE(mpPlayer->IsPlayingPhraseOf(0));
  EXPECT_EQ(50, mpPlayer->PhraseNoteOf(1));
  EXPECT_EQ(63, mpPlayer->PhraseVelocityOf(1));
  EXPECT_EQ(2, mpPlayer->PhraseLineOf(1, 0));
  EXPECT_EQ(-1, mpPlayer->PhraseLineOf(1, 1));
  mSubColumns[0].Render(64);
  EXPECT_EQ(64, mpPlayer->PlayingNoteOf(1, true));
  EXPECT_EQ(-1, mpPlayer->PlayingNoteOf(1, false));
  EXPECT_TRUE(mpPlayer->IsPlayingSample(1, 0));
  EXPECT_TRUE(mpPlayer->IsAnyVoicePlaying());
  // Another phrase's deletion leaves it; its own stops it.
  mpPlayer->PhraseDeleted(1, 1);
  EXPECT_TRUE(mpPlayer->PhrasePlaying());
  mpPlayer->PhraseDeleted(1, 0);
  EXPECT_FALSE(mpPlayer->PhrasePlaying());
  EXPECT_EQ(-1, mpPlayer->PhraseNoteOf(1));
  EXPECT_EQ(TState::kReleased, mSubColumns[0].Channel(1).mState);
}

TEST_F(PhraseColumnTest, AnAutoseekAdvancesTheDirectColumnSilently) {
  Note(60, 0, 1.0f, 0x80);
  mpPlayer->AdvanceSilently(2999);
  EXPECT_EQ(0, Direct().ActiveChannelCount());
  mpPlayer->AdvanceSilently(2);
  EXPECT_EQ(1, Direct().ActiveChannelCount());
}

TEST_F(PhraseColumnTest, StoppingAPhraseDropsItsPendingSubColumnNoteOns) {
  mpPlayer->mSubColumnNote = 60;
  mpPlayer->mSubColumnDelay = 0x80;
  PhraseNote(50);
  mpPlayer->ProcessPhraseFrames(100);
  EXPECT_EQ(1, mSubColumns[0].PendingNoteOns());
  mpPlayer->PhraseNoteStop(0);
  EXPECT_EQ(0, mSubColumns[0].PendingNoteOns());
  mSubColumns[0].Render(6000);
  EXPECT_EQ(0, mSubColumns[0].ActiveChannelCount());
}

// Controller 123 stops the column's own notes only: the running phrase
// plays on.
TEST_F(PhraseColumnTest, Controller123LeavesARunningPhrasePlaying) {
  ASSERT_NE(nullptr, mInstruments[1]->GlobalProperties());
  PhraseNote(50);
  Direct().Controller(1, 123, 0, 0);
  RunLines(1);
  EXPECT_TRUE(mpPlayer->PhrasePlaying());
  EXPECT_EQ(0, mpPlayer->PendingPhraseStops());
}

// A track stopped as a whole reaches its column players through the
// track's own list: the phrase is forgotten, its delayed note-on and the
// sub-columns' pending notes never come.
TEST_F(PhraseColumnTest, CancellingPendingPhraseNotesForgetsThePhraseAndItsNoteOns) {
  mpPlayer->mSubColumnNote = 60;
  mpPlayer->mSubColumnDelay = 0x80;
  PhraseNote(50);
  mpPlayer->ProcessPhraseFrames(100);
  ASSERT_EQ(1, mSubColumns[0].PendingNoteOns());
  mpPlayer->PhraseNoteOn(
      {.mNote = 52, .mInstrument = 1, .mInstrumentValue = 1, .mVolumeValue = 0x80, .mDelay = 0x80});
  ASSERT_EQ(1, mpPlayer->PendingPhraseNoteOns());
  TPlayerTrackColumnPlayer& column = *mpPlayer;
  column.CancelPendingPhraseNotes();
  EXPECT_FALSE(mpPlayer->PhrasePlaying());
  EXPECT_EQ(0, mpPlayer->PendingPhraseNoteOns());
  EXPECT_EQ(0, mSubColumns[0].PendingNoteOns());
  RunLines(2);
  EXPECT_FALSE(mpPlayer->PhrasePlaying());
  mSubColumns[0].Render(6000);
  EXPECT_EQ(0, mSubColumns[0].ActiveChannelCount());
}

// Phrase lines transposed, given the phrase's instrument or naming its
// samples, run through the line processor onto the sub-columns without
// heap, lock or system call.
TEST_F(PhraseColumnTest, TransposedAndSampleNamingLinesStayRealtime) {
  mpPlayer->mRecord = false;
  mpPlayer->mPlaysLines = true;
  QuietTrack();
  TPlayerInstrumentPhrase& phrase = *mInstruments[1]->mpPhrase;
  for (int32_t line = 0; line < 16; ++line) {
    phrase.SetLineDirect(line, LineTest::LineOf({{48 + line % 5, line % 2 ? 0 : 255}}), false);
  }
  Options().mKeyTracking = TKeyTracking::kTranspose;
  Options().mBaseNote = 60;
  Options().mLoop = true;
  mInstruments[1]->GlobalProperties()->mScale.mValue = 1;
  ExpectRealtimePasses(
      [&] {
        for (const bool shown : {false, true}) {
          phrase.mInstrumentColumnIsVisible.mValue = shown;
          PhraseNote(55);
          for (int32_t block = 0; block < 48; ++block) {
            mpPlayer->ProcessPhraseFrames(512);
            mpPlayer->Render(512);
          }
        }
      },
      1);
  EXPECT_GT(mSubColumns[0].Channel(1).mStarts, 0);
  mInstruments[1]->GlobalProperties()->mScale.mValue = 0;
}

// Delayed notes and effects on all 13 channels of the direct column, and a
// phrase started on its bound sub-columns, take nothing from the heap, no
// lock and no system call.
TEST_F(PhraseColumnTest, DelayedNotesEffectsAndPhrasesStayRealtime) {
  mpPlayer->mSubColumnNote = 60;
  mpPlayer->mSubColumnDelay = 0x20;
  mpPlayer->mRecord = false;
  QuietTrack();
  auto pass = [&] {
    for (int32_t n = 0; n < 13; ++n) {
      Note(48 + n, 0, 1.0f, 0x10 + n);
      mpPlayer->VolumeSlide(0x20, 1, false, false, 0x10 + n);
      mpPlayer->Vibrato(0x4F, 1, 0x20);
      mpPlayer->PitchGlide(0x10, 1, 0x30);
    }
    PhraseNote(50);
    mpPlayer->SetColumnVolume(0.5f, 0x40);
    mpPlayer->MemorizeRetriggerOffset(0x08);
    mpPlayer->NoteOn(121, 0, 1.0f, 255, 0.5f, 255, -1, false, false, 0x50, true);
    Direct().TriggerSamplePreview(60, 0, 0, 1.0f, 0.5f, 100, false, true, 0x60, true);
    // The old engines' step slides and glides.
    SetEngineVersion(3);
    mpPlayer->PitchSlide(0x10, 1, false, false, 0x70);
    mpPlayer->PitchGlide(0x10, 1, 0x70);
    for (int32_t block = 0; block < 24; ++block) {
      mpPlayer->ProcessPhraseFrames(512);
      mpPlayer->Render(512);
    }
    SetEngineVersion(6);
    mpPlayer->BeatSyncRefresh();
    Note(70, 0);
    mpPlayer->NoteOff(0x40);
    mpPlayer->Render(6000);
  };
  ExpectRealtimePasses(pass, 2);
  EXPECT_GT(mSubColumns[0].Channel(1).mStarts, 0);
}

}  // namespace velmora
