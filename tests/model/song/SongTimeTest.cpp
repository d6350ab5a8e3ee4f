#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SongTestSupport.h"
#include "model/song/SongTime.h"
#include "model/song/VelmoraSong.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace {

// An engine of a set tempo and rate, playing or not.
class TTimingEngine : public TPlayerEngineAccess {
 public:
  // The engine makes itself the global instance for as long as it lives, so only one should exist
  // at a time.
  TTimingEngine() { SetInstance(this); }
  ~TTimingEngine() override { SetInstance(nullptr); }
  bool IsRunning() const override { return true; }
  int32_t NumOutputPairs() const override { return 1; }
  bool IsPlaying() const override { return mPlaying; }
  bool IsPlayingFlag() const override { return mPlaying; }
  bool StateByte() const override { return false; }
  float CurrentBpm() const override { return mBpm; }
  int32_t LinesPerBeat() const override { return 4; }
  int32_t TicksPerLine() const override { return 12; }
  int32_t PlaybackSampleRate() const override { return mRate; }
  int32_t LoopCoefficient() const override { return 4; }
  int32_t PlayingLineInPattern() const override { return 0; }
  void SetPlaybackLine(int32_t, bool) override {}
  void SetPlaybackSequencePosition(int32_t, bool) override {}
  TSequenceRange ClampLoopToSequence(int32_t) const override { return {}; }
  void PostUpdateAutomationState() override {}

  bool mPlaying = false;
  float mBpm = 125.0f;
  int32_t mRate = 48000;
};

// Counts the sequence positions the rules look at.
class TCountingSongTime : public TSongTime {
 public:
  using TSongTime::TSongTime;
  // Overriding the lookup counts each step through the sequence without changing its result. The
  // counter is mutable because the lookup is const.
  int PatternAt(int sequenceIndex) const override {
    ++mVisits;
    return TSongTime::PatternAt(sequenceIndex);
  }
  mutable int mVisits = 0;
};

}  // namespace

// A song of one track and the master at 125 BPM and 4 lines per beat, two
// positions playing patterns 0 and 1 of 64 lines, with an engine at
// 48000 Hz.
class SongTime : public TSongModelSuite {
 protected:
  void SetUp() override {
    TPlayerPrefs::Create(false);
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfTracks(1, 1);
    Pool().SetNumberOfPatterns(2);
    mpSong->SetNumberOfVisibleEffectColumns(0, 2);
    Data().BeatsPerMin() = 125.0f;
    Data().LinesPerBeat() = 4;
    // The temporary pointer lets go at the end of this statement, so the list has to hold its own
    // reference. The sequence starts with one entry, which makes the appended one number 1.
    Sequence().Entries().Append(TPtr<TPatternSequenceEntry>(new TPatternSequenceEntry()).Get());
    Sequence().Entry(1)->SetPattern(1);
  }
  void TearDown() override {
    // The song is released while the player preferences it was made under still exist.
    mpSong = nullptr;
    TPlayerPrefs::Destroy();
  }
  TPatternPool& Pool() const { return *mpSong->PatternPool(); }
  TPatternSequence& Sequence() const { return *mpSong->PatternSequence(); }
  TGlobalSongData& Data() const { return *mpSong->GlobalSongData(); }
  TSongTime& Time() const { return *mpSong->SongTime(); }
  // Edits a copy of the line and writes it back, so commands in other columns survive. The code
  // needs two characters, and the value is cut to a byte: 256 would become 0. The pattern is a
  // pool index, not a sequence position.
  void SetCommand(int pattern, int line, const char* code, int value, int column = 0) {
    TPatternTrack& track = *Pool().PatternTrack(pattern, 0);
    TPatternLine text(track.Line(line));
    text.SetEffectNumber(column, TPatternLineEffectNumber(MakeCharPair(code[0], code[1])));
    text.SetEffectAmount(column, TPatternLineEffectValue(uint8_t(value)));
    track.SetLine(line, text, true);
  }
  // Measures from the song's start, so the difference of two results is the length of the lines
  // between them.
  int64_t SamplesTo(int entry, int line, double fraction = 0.0) {
    return Time().TimeSpan(0, {0, 0, 0.0}, {entry, line, fraction}, {}, false);
  }

  TTimingEngine mEngine;
  TPtr<TVelmoraSong> mpSong;
};

TEST_F(SongTime, WithoutTimingCommandsEveryLineLastsTheSame) {
  EXPECT_EQ(SamplesTo(0, 2), 11520);
  EXPECT_DOUBLE_EQ(Time().SamplesPerLineAt({1, 5, 0.0}), 5760.0);
  EXPECT_EQ(SamplesTo(1, 0), 64 * 5760);
  EXPECT_EQ(Time().SamplesAtBeats(0.5), 11520);
  EXPECT_DOUBLE_EQ(Time().BeatsAtSamples(11520), 0.5);
  // One pattern of 64 lines plus 2.5 lines is 66.5 lines, and at 4 lines per beat that is 16.625
  // beats.
  EXPECT_DOUBLE_EQ(Time().BeatsBetween({0, 0, 0.0}, {1, 2, 0.5}, false), 16.625);
  const TSongPosition position = Time().PositionAtBeats(16.625, false);
  EXPECT_EQ(position.mSequenceIndex, 1);
  EXPECT_EQ(position.mLine, 2);
  EXPECT_DOUBLE_EQ(position.mFraction, 0.5);
  // Equal positions span nothing; a partial sample counts whole.
  EXPECT_EQ(Time().TimeSpan(1, {0, 0, 0.0}, {0, 3, 0.25}, {0, 3, 0.25}, false), 0);
  // 0.1001 of a 5760-sample line is 576.576 samples, rounded up to 577.
  EXPECT_EQ(Time().SamplesBetween({0, 0, 0.0}, {0, 0, 0.1001}, false), 577);
  EXPECT_FALSE(Time().HasTempoCommands());
}

// Without timing commands a conversion looks at a position or two, however
// long the song; its answers are those of a walk over the lines.
TEST_F(SongTime, WithoutTimingCommandsAConversionDoesNotVisitTheSong) {
  // Position i plays pattern i % 2, as the count before each append is the new entry's index.
  while (Sequence().PositionCount() < 200) {
    TPtr<TPatternSequenceEntry> pEntry(new TPatternSequenceEntry());
    pEntry->SetPattern(Sequence().PositionCount() % 2);
    Sequence().Entries().Append(pEntry.Get());
  }
  TPtr<TCountingSongTime> pTime(new TCountingSongTime(mpSong.Get()));
  EXPECT_FALSE(pTime->HasTempoCommands());
  // Reset after the tempo question, so that only the three conversions below are counted.
  pTime->mVisits = 0;
  const TSongPosition at{150, 17, 0.25};
  EXPECT_EQ(pTime->TimeSpan(0, {0, 0, 0.0}, at, at, false),
            int64_t(std::ceil((150 * 64 + 17.25) * 5760)));
  const TSongPosition back = pTime->PositionAtBeats((150 * 64 + 17.25) / 4.0, false);
  EXPECT_EQ(back.mSequenceIndex, 150);
  EXPECT_EQ(back.mLine, 17);
  EXPECT_DOUBLE_EQ(back.mFraction, 0.25);
  EXPECT_DOUBLE_EQ(pTime->BeatsPerMinuteAt(at), 125.0);
  // The limit covers all three calls together; a walk would have passed 150 positions.
  EXPECT_LE(pTime->mVisits, 4);
}

// Ticks per line set the beat here although the song data still says 4 lines per beat. Both cases
// fit 24 / ticks: 6 ticks give 4 lines, 3 ticks give 8.
TEST_F(SongTime, OlderTimingCountsSpeedsInLinesPerBeat) {
  Data().PlaybackEngineVersion() = 2;
  Data().TicksPerLine() = 6;
  mEngine.mRate = 44100;
  // The engine's rate is a plain field that notifies nobody, so the cached timing is dropped by
  // hand.
  Time().Invalidate();
  EXPECT_DOUBLE_EQ(Time().SamplesPerLineAt({0, 0, 0.0}), 5292.0);
  EXPECT_DOUBLE_EQ(Time().BeatsBetween({0, 0, 0.0}, {0, 4, 0.0}, false), 1.0);
  Data().TicksPerLine() = 3;
  Time().Invalidate();
  EXPECT_DOUBLE_EQ(Time().BeatsBetween({0, 0, 0.0}, {0, 8, 0.0}, false), 1.0);
}

TEST_F(SongTime, BreaksShortenPatternsAndDelaysRepeatLines) {
  SetCommand(0, 31, "ZB", 0);
  EXPECT_EQ(SamplesTo(1, 0), 32 * 5760);
  const TSongPosition position = Time().PositionAtBeats(8.0, false);
  EXPECT_EQ(position.mSequenceIndex, 1);
  EXPECT_EQ(position.mLine, 0);
  SetCommand(0, 2, "ZD", 2, 1);
  EXPECT_EQ(SamplesTo(0, 3) - SamplesTo(0, 2), 3 * 5760);
  EXPECT_EQ(SamplesTo(1, 0), 34 * 5760);
}

TEST_F(SongTime, TempoCommandsSetTheTempoBeforeThemAndAfter) {
  SetCommand(0, 16, "ZT", 140);
  EXPECT_TRUE(Time().HasTempoCommands());
  EXPECT_DOUBLE_EQ(Time().BeatsPerMinuteAt({0, 0, 0.0}), 140.0);
  EXPECT_DOUBLE_EQ(Time().BeatsPerMinuteAt({1, 30, 0.0}), 140.0);
  mEngine.mPlaying = true;
  // While playing, the command no longer decides the answer; 125 is what both the engine and the
  // song data hold.
  EXPECT_DOUBLE_EQ(Time().BeatsPerMinuteAt({0, 0, 0.0}), 125.0);
  mEngine.mPlaying = false;
  // A tempo below 32 is no tempo command.
  SetCommand(0, 16, "ZT", 31);
  EXPECT_FALSE(Time().HasTempoCommands());
  // A change on line 16 of pattern 1: its lines after it are shorter.
  SetCommand(1, 16, "ZT", 250);
  EXPECT_DOUBLE_EQ(Time().BeatsPerMinuteAt({0, 0, 0.0}), 250.0);
  const int64_t before = SamplesTo(1, 16);
  EXPECT_EQ(SamplesTo(1, 17) - before, 60 * 48000 / (250 * 4));
  // Past the end, lines of the last duration.
  const int64_t end = SamplesTo(1, 63) + 60 * 48000 / (250 * 4);
  // Two patterns of 64 lines are 32 beats, so beat 33 lies 4 lines of 2880 samples past the end.
  EXPECT_EQ(Time().SamplesAtBeats(32.0 + 1.0), end + 4 * 2880);
  EXPECT_NEAR(Time().BeatsAtSamples(end + 2 * 2880), 32.5, 1e-9);
}

// Negative and NaN beats both land on the start instead of being converted. NaN needs its own case
// because it compares false with every bound.
TEST_F(SongTime, BadQueriesGiveTheSongStart) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double beats : {-1.0, nan}) {
    const TSongPosition position = Time().PositionAtBeats(beats, false);
    EXPECT_EQ(position.mSequenceIndex, 0);
    EXPECT_EQ(position.mLine, 0);
    EXPECT_EQ(position.mFraction, 0.0);
    EXPECT_EQ(Time().SamplesAtBeats(beats), 0);
  }
  EXPECT_EQ(Time().BeatsAtSamples(-5), 0.0);
  SetCommand(0, 16, "ZT", 140);
  EXPECT_DOUBLE_EQ(Time().BeatsPerMinuteAt({0, 600, 0.0}), 140.0);
  // Past the song's end: its last position's end.
  const TSongPosition end = Time().PositionAtBeats(1000.0, false);
  EXPECT_EQ(end.mSequenceIndex, 1);
  EXPECT_EQ(end.mLine, 64);
}

}  // namespace velmora
