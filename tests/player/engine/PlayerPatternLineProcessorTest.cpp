/*
 * Plays single pattern lines through the line processor and compares the calls it makes on its
 * note columns with expected text. The fixture puts a line into a test container, the test
 * processor runs the note, effect and tick passes over it, and each recording column appends its
 * calls to one shared log, which Play returns. The log is emptied before each line while the
 * processor stays the same for a whole test, so tests can check what it remembers from earlier
 * lines. The maybe test predicts random skips by seeding the shared generator, and the last test
 * counts allocations, locks and system calls with columns that log nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio_io/SampleConversion.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/LineTestSupport.h"
#include "player/engine/PlayerPatternLineProcessor.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerTrack.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using LineTest::LineOf;
using LineTest::TColumn;
using LineTest::TEffect;
using LineTest::TTestContainer;

// Rounds to four decimals so that expectations can be compared as text: 64/127 becomes "0.5039",
// and the exact tie 1.03125 becomes "1.0312".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.4f", value);
  return text;
}

// A note column's interface that writes each call as "column tick call
// arguments" into the log shared by the columns of a processor.
class TRecordingFx : public TPlayerPatternLineFxProcessor {
 public:
  // Keeps references to the log and the tick, so both must outlive this object. The tick is read
  // when a call arrives, not when the column is built.
  TRecordingFx(std::vector<std::string>& log, const int& tick, int column)
      : mLog(log), mTick(tick), mColumn(column) {}
  // The four getters answer from two fields that no call updates: NoteOn leaves them alone, so a
  // test decides what the processor sees as the last note and instrument.
  int32_t LastNote() const override { return mLastNote; }
  int32_t LastTriggeredNote() const override { return mLastNote; }
  int32_t LastInstrument() const override { return mLastInstrument; }
  int32_t LastTriggeredInstrument() const override { return mLastInstrument; }
  // The raw volumeValue and panningValue are left out of the log, so a difference in them alone
  // would not fail a comparison.
  void NoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue, float panning,
              int32_t panningValue, int32_t offset, bool glide, bool reverse, int32_t delay,
              bool tickTrigger) override {
    Add("on " + std::to_string(note) + " i" + std::to_string(instrument) + " v" + Number(volume) +
        " p" + Number(panning) + " o" + std::to_string(offset) + (glide ? " glide" : "") +
        (reverse ? " reverse" : "") + " d" + std::to_string(delay) +
        (tickTrigger ? " retrigger" : ""));
  }
  void NoteOff(int32_t delay) override { Add("off d" + std::to_string(delay)); }
  // The delay is dropped from the text here and in the calls below, except in what the processor
  // passes as other arguments; a test can't check it through these entries.
  void DeviceNoteOff(int32_t delay) override { Add("device off"); }
  void NoteCut(int32_t delay) override { Add("cut"); }
  void Aftertouch(int32_t instrument, int32_t note, int32_t value, int32_t delay) override {
    Add("aftertouch i" + std::to_string(instrument) + " n" + std::to_string(note) + " " +
        std::to_string(value));
  }
  void Controller(int32_t instrument, int32_t number, int32_t value, int32_t delay) override {
    Add("controller i" + std::to_string(instrument) + " " + std::to_string(number) + " " +
        std::to_string(value));
  }
  void ProgramChange(int32_t instrument, int32_t program, int32_t delay) override {
    Add("program " + std::to_string(program));
  }
  void SetColumnVolume(float volume, int32_t delay) override {
    Add("column volume " + Number(volume));
  }
  void SetColumnPanning(float panning, int32_t delay) override {
    Add("column panning " + Number(panning));
  }
  void ColumnVolumeRestart(int32_t delay) override { Add("volume restart"); }
  void ColumnPitchSlide(int32_t amount, int32_t tick, bool down, bool spread,
                        int32_t delay) override {
    Add(std::string("column pitch ") + (down ? "down " : "up ") + std::to_string(amount));
  }
  void PitchSlide(int32_t value, int32_t tick, bool down, bool spread, int32_t delay) override {
    Add(std::string("pitch ") + (down ? "down " : "up ") + std::to_string(value));
  }
  void SetPlayingDirectionAndOffset(int32_t direction, int32_t offset, int32_t delay) override {
    Add("direction " + std::to_string(direction) + " o" + std::to_string(offset));
  }
  void MemorizeRetriggerOffset(int32_t delay) override { Add("memorize offset"); }

  // These defaults show up in expectations: an aftertouch on a line without a note is logged as
  // "i2 n60".
  int32_t mLastNote = 60;
  int32_t mLastInstrument = 2;

 private:
  // Joins the prefix and the call with a space, so one log entry reads "0 3 cut" for column 0 at
  // tick 3.
  void Add(const std::string& call) {
    mLog.push_back(std::to_string(mColumn) + " " + std::to_string(mTick) + " " + call);
  }
  std::vector<std::string>& mLog;
  const int& mTick;
  int mColumn;
};

class TTestProcessor : public TPlayerPatternLineProcessor {
 public:
  explicit TTestProcessor(TPlayerSong* song) : TPlayerPatternLineProcessor(song) {
    // The columns bind to mLog and mTick of this very object, so a copied processor would still
    // write into the log of the first one.
    for (int c = 0; c < kNoteColumns; ++c) {
      mFx.emplace_back(mLog, mTick, c);
    }
  }
  int32_t NoteColumnCount() const override { return kNoteColumns; }
  TPlayerPatternLineFxProcessor* NoteColumnProcessor(int32_t column) const override {
    // The base signature is const but hands out a mutable column. The pointer goes into mFx, so
    // the vector must not grow after construction.
    return const_cast<TRecordingFx*>(&mFx[column]);
  }
  bool IsNoteColumnMuted(int32_t column) const override { return mMuted[column]; }

  // The three passes over one line of the container, as a player runs them.
  void Play(const TPlayerPatternLineContainer& container, int32_t line, int ticks, int flags) {
    // The note and effect passes run before the tick loop and log as tick 0, the same number as
    // the first TickPass. The position in the log is what tells them apart.
    mTick = 0;
    NoteColumnPass(container, -1, line, flags);
    EffectColumnPass(container, line, flags);
    // The member itself is the loop variable, because the recording columns read the current tick
    // through their reference to it.
    for (mTick = 0; mTick < ticks; ++mTick) {
      TickPass(container, -1, line, mTick, flags);
    }
  }

  // Declared before mFx, as is mTick, so that both exist for as long as the columns that refer to
  // them.
  std::vector<std::string> mLog;
  int mTick = 0;
  std::vector<TRecordingFx> mFx;
  bool mMuted[kNoteColumns] = {};
};

// Twelve columns that do nothing with the calls.
class TSilentProcessor : public TPlayerPatternLineProcessor {
 public:
  using TPlayerPatternLineProcessor::TPlayerPatternLineProcessor;
  int32_t NoteColumnCount() const override { return kNoteColumns; }
  TPlayerPatternLineFxProcessor* NoteColumnProcessor(int32_t column) const override {
    return const_cast<TPlayerPatternLineFxProcessor*>(&mColumns[column]);
  }

 private:
  TPlayerPatternLineFxProcessor mColumns[kNoteColumns];
};

// An instrument whose keyzones map every note to a sliced sample.
class TSlicedInstrument : public TPlayerSongInstrument {
 public:
  using TPlayerSongInstrument::TPlayerSongInstrument;
  // Answers true whatever the note and velocity, so no sample or keyzone has to be set up.
  bool MapsToSlicedSample(int32_t note, int32_t velocity) const override { return true; }
};

class PlayerPatternLineProcessorTest : public EngineTest::TEngineFixture {
 protected:
  void SetUp() override {
    // Must come first: the processor below takes the song from mpEngine, which belongs to the base
    // fixture.
    TEngineFixture::SetUp();
    mpContainer = new TTestContainer();
    mpProcessor = std::make_unique<TTestProcessor>(&mpEngine->PlayerSong());
    SetVersion(5);
  }
  void SetVersion(int version) {
    mpEngine->PlayerSong().GlobalSongData().mPlaybackEngineVersion.mValue = version;
  }
  // The log of one line played at 6 ticks; the container shows as many
  // note columns as the line is given.
  std::vector<std::string> Play(const std::vector<TColumn>& columns,
                                const std::vector<TEffect>& effects = {}, int flags = 5,
                                int ticks = 6) {
    // Makes exactly the given columns visible and overwrites any count a test has set. A test that
    // needs hidden columns calls the other overload with a finished line.
    mpContainer->mNoteColumns = int32_t(columns.size());
    return Play(LineOf(columns, effects), flags, ticks);
  }
  std::vector<std::string> Play(const TPlayerPatternLine& line, int flags, int ticks) {
    // Clears the log but not the processor, so amounts remembered from an earlier line still apply
    // to this one.
    mpProcessor->mLog.clear();
    mpContainer->SetLineDirect(0, line, false);
    mpProcessor->Play(*mpContainer, 0, ticks, flags);
    return mpProcessor->mLog;
  }

  TPtr<TTestContainer> mpContainer;
  std::unique_ptr<TTestProcessor> mpProcessor;
};

// Begins with a space so that it can follow a "column tick" prefix. It stands for instrument 1 at
// full volume and centre panning, with -1 as the offset when no command sets one.
const std::string kOn60 = " on 60 i1 v1.0000 p0.5000 o-1 d0";

// One row per decoding rule: the line, then every call it makes over six
// ticks, as "column tick call".
TEST_F(PlayerPatternLineProcessorTest, DecodesNotesAndTheirLetterCommands) {
  // mCalls is the complete sequence: a missing, extra or reordered call fails the row.
  struct TCase {
    const char* mName;
    std::vector<TColumn> mColumns;
    std::vector<TEffect> mEffects;
    std::vector<std::string> mCalls;
  };
  // Some values worked out: "4G" is read as 4F, 79/127 = 0.6220, and panning "40" is 64/128 = 0.5.
  // 0R 93 retriggers every 3 ticks and adds 1/32, giving 1.0312 at tick 3. 0S 40 in reverse on an
  // unsliced sample starts at 255 - 64 = 191. 0M FF gives 1.0 as a sample effect but 255/256 =
  // 0.9961 in an effect column, where it reaches both columns. The program value 0x90 is 144 and
  // ends up as 127.
  const TCase cases[] = {
      {"plain note", {{60, 1}}, {}, {"0 0 device off", "0 0" + kOn60}},
      {"Q0 plays at the line start", {{60, 1, "Q0"}}, {}, {"0 0 device off", "0 0" + kOn60}},
      {"0Q 00 plays at the line start", {{60, 1}}, {{"0Q", 0}}, {"0 0 device off", "0 0" + kOn60}},
      {"Q3 plays at tick 3", {{60, 1, "FF", "Q3"}}, {}, {"0 3" + kOn60}},
      {"0Q 03 plays at tick 3", {{60, 1}}, {{"0Q", 3}}, {"0 3" + kOn60}},
      {"a delay past the ticks never plays", {{60, 1, "Q9"}}, {}, {}},
      {"C0 neither plays nor ends devices", {{60, 1, "C0"}}, {}, {"0 0 cut"}},
      {"note-off with Q2", {{120, 255, "Q2"}}, {}, {"0 2 off d0"}},
      {"R2 with C5",
       {{60, 1, "R2", "C5"}},
       {},
       {"0 0 device off", "0 0" + kOn60, "0 2" + kOn60 + " retrigger", "0 4" + kOn60 + " retrigger",
        "0 5 cut"}},
      {"R2 with C0",
       {{60, 1, "R2", "C0"}},
       {},
       {"0 0 cut", "0 2" + kOn60 + " retrigger", "0 4" + kOn60 + " retrigger"}},
      {"0R 93 retriggers once a 32nd louder",
       {{60, 1}},
       {{"0R", 0x93}},
       {"0 0 device off", "0 0" + kOn60, "0 3 on 60 i1 v1.0312 p0.5000 o-1 d0 retrigger"}},
      {"levels, characters above F as F",
       {{60, 1, "4G", "40"}},
       {},
       {"0 0 device off", "0 0 on 60 i1 v0.6220 p0.5000 o-1 d0"}},
      {"notes above 121 start nothing", {{125, 1, "40"}}, {}, {}},
      {"glide keeps the device note",
       {{60, 1, "G3"}},
       {},
       {"0 0 on 60 i1 v1.0000 p0.5000 o-1 glide d0"}},
      {"the delay goes with the note",
       {{60, 1, "FF", "FF", 0x80}},
       {},
       {"0 0 device off", "0 0 on 60 i1 v1.0000 p0.5000 o-1 d128"}},
      {"0S 40 reverse of an unsliced sample",
       {{60, 1}},
       {{"0B", 0}, {"0S", 0x40}},
       {"0 0 device off", "0 0 on 60 i1 v1.0000 p0.5000 o191 reverse d0", "0 0 direction 1 o191"}},
      {"0M FF in the sample effect",
       {{121, 255, "FF", "FF", 0, "0M", 0xFF}},
       {},
       {"0 0 column volume 1.0000"}},
      {"0M FF in an effect column",
       {{60, 1}, {}},
       {{"0M", 0xFF}},
       {"0 0 device off", "0 0 on 60 i1 v1.0000 p0.5000 o-1 d0", "0 0 column volume 0.9961",
        "1 0 column volume 0.9961"}},
      {"MIDI in effect column 0 is no note command",
       {{121, 255}, {}, {}, {121, 1, "FF", "M0"}},
       {{"0M", 0x40}},
       {"3 0 volume restart", "3 0 controller i1 15 64"}},
      {"MIDI program change",
       {{}, {}, {}, {121, 1, "FF", "M2"}},
       {{"12", 0x90}},
       {"3 0 volume restart", "3 0 program 127"}},
  };
  // All rows share one processor, so whatever it remembers passes from row to row; keep that in
  // mind when reordering or inserting rows.
  for (const TCase& row : cases) {
    EXPECT_EQ(row.mCalls, Play(row.mColumns, row.mEffects)) << row.mName;
  }
}

TEST_F(PlayerPatternLineProcessorTest, HiddenSubColumnsAndMutedColumnsAreNotRead) {
  // With these three hidden, the line below must lose its C0 cut, its delay of 0x40 and its 0Q 03:
  // the note comes at tick 0 with d0.
  mpContainer->mVolumeVisible = false;
  mpContainer->mSampleEffectVisible = false;
  mpContainer->mDelayVisible = false;
  EXPECT_EQ((std::vector<std::string>{"1 0 device off", "1 0" + kOn60}),
            Play({{}, {60, 1, "C0", "FF", 0x40, "0Q", 3}}));
  mpContainer->mNoteColumns = 1;
  // Uses the overload that takes a line, since the other would set the count back to 2 and show
  // the second column.
  EXPECT_TRUE(Play(LineOf({{}, {60, 1}}), 5, 6).empty());
  // A muted column must stay silent altogether, without even the device note-off that precedes a
  // plain note.
  mpProcessor->mMuted[0] = true;
  EXPECT_TRUE(Play({{60, 1}}).empty());
}

TEST_F(PlayerPatternLineProcessorTest, VolumeLevelsFollowTheEngineVersion) {
  // A case names version and flags because both change the calls for the same column.
  struct TCase {
    int mVersion;
    int mFlags;
    TColumn mColumn;
    std::vector<std::string> mCalls;
  };
  // Volume "40" is 64/127 = 0.5039. Version 4 sends it with the note and again as column volume,
  // version 5 just with the note. Without a note, an aftertouch comes first, addressed to the last
  // instrument 2 even where the column names 3; it is absent with flags 1 and in version 3.
  // Panning "20" is 32/128 = 0.25.
  const TCase cases[] = {
      {4,
       5,
       {60, 1, "40"},
       {"0 0 device off", "0 0 on 60 i1 v0.5039 p0.5000 o-1 d0", "0 0 column volume 0.5039"}},
      {5, 5, {60, 1, "40"}, {"0 0 device off", "0 0 on 60 i1 v0.5039 p0.5000 o-1 d0"}},
      {5, 5, {121, 255, "40"}, {"0 0 aftertouch i2 n60 64", "0 0 column volume 0.5039"}},
      {4,
       5,
       {121, 3, "40"},
       {"0 0 aftertouch i2 n60 64", "0 0 volume restart", "0 0 column volume 0.5039"}},
      {5, 1, {121, 255, "40"}, {"0 0 column volume 0.5039"}},
      {3, 5, {121, 255, "40"}, {"0 0 column volume 0.5039"}},
      {5, 5, {121, 255, "FF", "20"}, {"0 0 column panning 0.2500"}},
  };
  for (const TCase& row : cases) {
    SetVersion(row.mVersion);
    EXPECT_EQ(row.mCalls, Play({row.mColumn}, {}, row.mFlags))
        << "version " << row.mVersion << " flags " << row.mFlags;
  }
}

TEST_F(PlayerPatternLineProcessorTest, RetriggerVolumeChangesByTheHighDigit) {
  // From 0x40 (64/127), one step at tick 2.
  const float start = 64.0f / 127.0f;
  // Indexed by the high digit; 0 and 8 leave the volume as it is. Results above 1 are expected
  // unclamped: digit F doubles 0.5039 to 1.0079.
  const float expected[16] = {start,           start - 1 / 32.f, start - 1 / 16.f, start - 1 / 8.f,
                              start - 1 / 4.f, start - 1 / 2.f,  start * 2 / 3.f,  start / 2,
                              start,           start + 1 / 32.f, start + 1 / 16.f, start + 1 / 8.f,
                              start + 1 / 4.f, start + 1 / 2.f,  start * 1.5f,     start * 2};
  for (int x = 0; x < 16; ++x) {
    // The low digit 2 is the interval, and 3 ticks leave room for a single retrigger, at tick 2.
    const std::vector<std::string> calls = Play({{60, 1, "40"}}, {{"0R", x * 16 + 2}}, 5, 3);
    // Device note-off, note and retrigger. This is an ASSERT because calls[2] is read next.
    ASSERT_EQ(3u, calls.size()) << x;
    EXPECT_EQ("0 2 on 60 i1 v" + Number(expected[x]) + " p0.5000 o-1 d0 retrigger", calls[2]) << x;
  }
  // Twice at ticks 2 and 4 from silence: clamped at 0, then doubled.
  const std::vector<std::string> calls = Play({{121, 255, "00"}}, {{"0R", 0x52}}, 5, 5);
  // 0x52 takes off 1/2 every 2 ticks. From 0 that would be negative, so 0.0000 is expected at tick
  // 2 and still at tick 4. Entries are counted from the end to ignore what the line start logs.
  EXPECT_EQ("0 2 column volume 0.0000", calls[calls.size() - 4]);
  // A retrigger passes on the column's own 121 and 255, although the column holds neither a note
  // nor an instrument.
  EXPECT_EQ("0 4 on 121 i255 v0.0000 p0.5000 o-1 d0 retrigger", calls.back());
}

TEST_F(PlayerPatternLineProcessorTest, AmountsAndDigitsGivenAs0RepeatTheLastOnes) {
  // Played just to leave 0x10 = 16 in the processor's memory for the next line.
  Play({{60, 1}}, {{"0U", 0x10}});
  const std::vector<std::string> again = Play({{60, 1}}, {{"0U", 0}});
  EXPECT_EQ("0 5 pitch up 16", again.back());

  SetVersion(3);
  Play({{60, 1, "U5"}});
  // In version 3 the digit 0 is taken literally: the slide is still called, with amount 0.
  EXPECT_EQ("0 5 column pitch up 0", Play({{60, 1, "U0"}}).back());
  SetVersion(4);
  Play({{60, 1, "U5"}});
  EXPECT_EQ("0 5 column pitch up 5", Play({{60, 1, "U0"}}).back());
  // U and D share one remembered digit: D0 slides by the 5 that U5 left, and the U0 line in
  // between has not erased it.
  EXPECT_EQ("0 5 column pitch down 5", Play({{60, 1, "D0"}}).back());
}

TEST_F(PlayerPatternLineProcessorTest, ReverseSliceOffsetsCountFromTheStartOfSlicedSamples) {
  TPlayerSong& song = mpEngine->PlayerSong();
  TPtr<TPlayerSongInstrument> sliced(new TSlicedInstrument(&song, nullptr, 0));
  {
    // The audio role covers the insertion alone and ends with the block, before any line is
    // played.
    TScopedThreadRole role(kThreadRoleAudio);
    song.InsertInstrument(sliced.Get(), 0);
  }
  // The choice between sliced and unsliced follows the column's last instrument, here slot 0 with
  // the sliced one, and not the instrument 1 written in the line, which still appears as "i1".
  mpProcessor->mFx[0].mLastInstrument = 0;
  const std::vector<std::string> calls = Play({{60, 1}}, {{"0B", 0}, {"0S", 0x40}});
  // On a sliced sample 0x40 stays 64, counted from the start; further down the same line gives 255
  // - 64 = 191 with last instrument 1. Index 1 skips the device note-off.
  EXPECT_EQ("0 0 on 60 i1 v1.0000 p0.5000 o64 reverse d0", calls[1]);
  mpProcessor->mFx[0].mLastInstrument = 1;
  EXPECT_EQ("0 0 on 60 i1 v1.0000 p0.5000 o191 reverse d0",
            Play({{60, 1}}, {{"0B", 0}, {"0S", 0x40}})[1]);
  TScopedThreadRole role(kThreadRoleAudio);
  song.RemoveInstrument(0);
}

// The maybe decisions draw from the shared generator: with its state set,
// the test draws the same values and predicts every skipped column.
TEST_F(PlayerPatternLineProcessorTest, MaybeDecisionsSkipTheColumnsTheDrawsSay) {
  uint32_t state = 0;
  // Advances the local state just as the processor advances the shared one. It must be called as
  // often and in the same order as the processor draws, or every later prediction shifts.
  const auto draw = [&state] {
    state = NextSharedRandomState(state);
    return double(state) / double(0x7FFFFFFF);
  };
  // Reduces a log to the columns that started a note, such as "0,2,". Lines are played for one
  // tick here, so no column is listed twice.
  const auto playing = [&](const std::vector<std::string>& calls) {
    std::string columns;
    for (const std::string& call : calls) {
      if (call.find(" on ") != std::string::npos) {
        columns += call.substr(0, call.find(' ')) + ",";
      }
    }
    return columns;
  };
  // The digit after Y is a chance out of 15: Y8 plays when the draw is at most 8/15 = 0.533, and
  // YF at any draw up to 1. The "40" is an ordinary volume and makes no decision.
  const char* fields[12] = {"Y8", "YF", "Y0", "Y4", "YC", "Y8", "40", "Y1", "Y8", "YE", "Y2", "Y8"};
  for (uint32_t seed : {1u, 72u, 4711u, 123456789u}) {
    std::vector<TColumn> columns;
    for (int c = 0; c < 12; ++c) {
      columns.push_back({60, 1, fields[c]});
    }
    // Column 11's sample effect replaces its panning decision.
    columns[11].mEffect = "0Y";
    columns[11].mAmount = 0x80;
    state = seed;
    draw();  // the line's value
    std::string expected;
    for (int c = 0; c < 12; ++c) {
      // The test for 'Y' comes first so that the column holding "40" uses up no draw.
      bool skip =
          fields[c][0] == 'Y' &&
          draw() > ((fields[c][1] <= '9' ? fields[c][1] - '0' : fields[c][1] - 'A' + 10) / 15.0);
      if (c == 11) {
        // Column 11 draws twice: its Y8 has already taken a value above, and this second one,
        // against 128/255 = 0.502, replaces the result.
        skip = draw() > 128.0 / 255.0;
      }
      if (!skip) {
        expected += std::to_string(c) + ",";
      }
    }
    // The prediction moved the local state alone; storing the seed right before Play makes the
    // processor start from the same point.
    SharedRandomState().store(seed);
    EXPECT_EQ(expected, playing(Play(columns, {}, 5, 1))) << seed;
  }

  // "0Y" with an amount decides once for the line.
  for (uint32_t seed : {1u, 72u, 4711u, 123456789u}) {
    state = seed;
    // The line's first value decides for both columns at once, so either both play or neither
    // does.
    const bool plays = draw() <= 128.0 / 255.0;
    SharedRandomState().store(seed);
    EXPECT_EQ(plays ? "0,1," : "", playing(Play({{60, 1}, {62, 1}}, {{"0Y", 0x80}}, 5, 1))) << seed;
    // The decision can still be queried after the line has been played.
    EXPECT_EQ(!plays, mpProcessor->IsSkippedByMaybe(1));
  }
  // "0Y" 00 picks one column by the weights; without weights none.
  EXPECT_EQ("", playing(Play({{60, 1}, {62, 1}}, {{"0Y", 0}}, 5, 1)));
  for (uint32_t seed : {1u, 72u, 4711u}) {
    state = seed;
    // One draw picks the column. Y4 weighs 64 and YC 192 of 256, so a value below 0.25 picks
    // column 0 and others column 2; column 1 has no weight and can't be picked.
    const double r = draw();
    // Weights 16 x 4, 0 and 16 x 12 of 256.
    const std::string expected = r < 64.0 / 256.0 ? "0," : "2,";
    SharedRandomState().store(seed);
    EXPECT_EQ(expected, playing(Play({{60, 1, "Y4"}, {62, 1}, {64, 1, "YC"}}, {{"0Y", 0}}, 5, 1)))
        << seed;
  }
}

// Twelve columns full of commands over twelve ticks: no pass allocates,
// locks or calls the system.
TEST_F(PlayerPatternLineProcessorTest, PassesStayRealtime) {
  mpContainer->mNoteColumns = 12;
  mpContainer->mEffectColumns = 8;
  std::vector<TColumn> columns;
  for (int c = 0; c < 12; ++c) {
    // Mixes commands by column number: odd columns retrigger, even ones set a volume, and those
    // not divisible by 3 are delayed by a tick. Column 0 gets 0U 00, which takes the path that
    // repeats a remembered amount.
    columns.push_back({60 + c, 1, c % 2 ? "R2" : "40", c % 3 ? "Q1" : "J4", 0, "0U", c});
  }
  mpContainer->SetLineDirect(0, LineOf(columns, {{"0R", 0x93}, {"0Y", 0x80}, {"0M", 0x40}}), false);
  // Read outside the lambda, which then enters this instance and the audio role through its own
  // scopes.
  const int32_t instance = CurrentInstanceIndex();
  TPtr<TTestContainer> container = mpContainer;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // The silent processor is used because a recording one would allocate strings for its log. It
    // is built before the probe begins, so its construction isn't counted.
    TSilentProcessor processor(&mpEngine->PlayerSong());
    // The first line warms up what runs once per thread (the sanitizers'
    // stacks among it).
    for (int line = 0; line < 5; ++line) {
      if (line == 1) {
        probe.Begin();
      }
      processor.NoteColumnPass(*container, -1, 0, 5);
      processor.EffectColumnPass(*container, 0, 5);
      for (int tick = 0; tick < 12; ++tick) {
        processor.TickPass(*container, -1, 0, tick, 5);
      }
    }
    probe.End();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  // System calls are checked where the probe was able to watch them; elsewhere the count would
  // prove nothing.
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
}

}  // namespace

}  // namespace velmora
