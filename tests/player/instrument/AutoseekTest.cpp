#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/engine/LineTestSupport.h"
#include "player/instrument/NoteColumnTestSupport.h"
#include "support/RealtimeExpectations.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using LineTest::TColumn;
using LineTest::TEffect;
using NoteColumnTest::TTestInstrument;
using NoteColumnTest::TTestSample;
using TPoint = TPlayerEngineAutoseek::TPoint;

constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 512;
// 120 BPM, 4 lines per beat, 12 ticks per line at 48 kHz.
constexpr int32_t kLineFrames = 6000;
constexpr int32_t kSampleFrames = 1 << 17;
// The notes: 48 plays the autoseeking sample at its own pitch, 50 one that
// does not autoseek, 60 to 71 the phrase.
constexpr int32_t kSeekNote = 48;
constexpr int32_t kPlainNote = 50;
constexpr int32_t kPhraseNote = 60;
constexpr int32_t kOff = 120;

// Counts the note-ons a track forwards to its MIDI instruments, and how
// many of them came while the engine sought; allocates nothing.
class TMidiNoteCounter : public TPlayerTrackMidiDevicePlayer {
 public:
  explicit TMidiNoteCounter(const TPlayerEngine& engine) : mEngine(engine) {}
  void NoteOn(int32_t instrument, int32_t column, int32_t sub, int32_t note, int32_t velocity,
              int32_t delay, int32_t flag) override {
    ++mNoteOns;
    mWhileSeeking += mEngine.IsAutoseeking() ? 1 : 0;
  }
  const TPlayerEngine& mEngine;
  int32_t mNoteOns = 0;
  int32_t mWhileSeeking = 0;
};

// Three one-bar slots of 16 lines played by the engine on its own at 48 kHz
// in blocks of 512, the tracks' columns played by real note-column players.
// Instrument 0 maps notes below 50 to a long sine that autoseeks, the others
// up to 59 to one that does not, and 60 to 71 to a 16-line phrase whose
// first line plays the sine.
class AutoseekTest : public TDocumentEngineFixture {
 protected:
  void PrepareDocument() override {
    TPlayerTrackNoteColumnPlayer::Register();
    mpDocument->SetNumberOfTracks(mTracks, 2);
    MakeSongOfOneBarSlots(*mpDocument, 3);
    for (int32_t t = 0; t < mTracks; ++t) {
      Document(t).SetNumberOfVisibleNoteColumns(2);
    }
  }
  bool PluginMode() const override { return false; }
  void SetUp() override {
    TDocumentEngineFixture::SetUp();
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetSampleRate(kRate);
    mpEngine->SetBlockSize(kBlock);
    TPlayerSong& song = mpEngine->PlayerSong();
    mpInstrument = new TTestInstrument(&song, 0);
    song.InsertInstrument(mpInstrument.Get(), 0);
    AddSine(true, 0, kPlainNote - 1);
    AddSine(false, kPlainNote, kPhraseNote - 1);
    mpInstrument->mpPhrase = new TPlayerInstrumentPhrase();
    mpInstrument->mpPhrase->mNumberOfLines.mValue = 16;
    mpInstrument->mpPhrase->SetLineDirect(0, LineTest::LineOf({{kSeekNote, 255}}), false);
    mpInstrument->mChoice.mNoteRangeStart = kPhraseNote;
    mpInstrument->mChoice.mNoteRangeEnd = kPhraseNote + 11;
    mpInstrument->mChoice.mOptions.mLoop = false;
    ColumnPlayer(0, 0).BindPhraseColumns(mSubColumns);
  }
  void TearDown() override {
    {
      TScopedThreadRole role(kThreadRoleAudio);
      ColumnPlayer(0, 0).Reset();
      for (TPlayerNoteColumn& column : mSubColumns) {
        column.Reset();
      }
    }
    mpInstrument.Reset();
    TDocumentEngineFixture::TearDown();
    TPlayerTrack::SetColumnPlayerMaker(nullptr);
    SetDspSampleRateFactor(44100);
  }

  void AddSine(bool autoseek, int32_t first, int32_t last) {
    TTestSample setup;
    setup.mHasData = false;
    const int32_t index =
        mpInstrument->AddSample(setup, TPlayerSampleSplitMap::kNoteOnLayer, first, last);
    TSample& sample = *mpInstrument->Samples().Sample(index);
    ASSERT_TRUE(sample.CreateSampleData(kSampleFrames, 1, 16, kRate));
    float* data = sample.Buffer()->ChannelData(0);
    for (int32_t i = 0; i < kSampleFrames; ++i) {
      data[i] = 0.5f * float(std::sin(0.0123 * i) + 0.3 * std::sin(0.00071 * i));
    }
    sample.LoopMode().SetValue(0);
    sample.Mapping().BaseNote().SetValue(kSeekNote);
    sample.AutoSeek().SetValue(autoseek);
  }

  TSequencerTrack& Document(int32_t track) const {
    return *static_cast<TSequencerTrack*>(mpDocument->Track(track));
  }
  TPlayerTrack& Track(int32_t track) const { return *mpEngine->PlayerSong().Track(track); }
  TPlayerTrackNoteColumnPlayer& ColumnPlayer(int32_t track, int32_t column) const {
    return *static_cast<TPlayerTrackNoteColumnPlayer*>(Track(track).NoteColumnPlayer(column));
  }
  // A line of the document's pattern of that slot, as the GUI writes it.
  void Write(int32_t slot, int32_t track, int32_t line, const std::vector<TColumn>& columns,
             const std::vector<TEffect>& effects = {}) {
    TPatternLine documentLine = LineTest::DocumentLineOf(effects);
    for (size_t c = 0; c < columns.size(); ++c) {
      documentLine.PutNoteColumn(int32_t(c), LineTest::NoteColumnOf(columns[c]), false);
    }
    mpDocument->PatternPool()->PatternTrack(slot, track)->SetLine(line, documentLine, true);
    DrainAudioRole();
  }
  template <typename TCall>
  void Audio(TCall call) {
    TScopedThreadRole role(kThreadRoleAudio);
    call(*mpEngine);
  }
  // One block in the Audio role the caller holds; its left side is kept.
  void RunBlock() {
    float* left[] = {mSamples.data()};
    float* right[] = {mSamples.data() + kBlock};
    mpEngine->Process({}, {}, {left, 1}, {right, 1}, kBlock, nullptr);
    mRendered.insert(mRendered.end(), mSamples.begin(), mSamples.begin() + kBlock);
  }
  void Blocks(int32_t count) {
    TScopedThreadRole role(kThreadRoleAudio);
    for (int32_t i = 0; i < count; ++i) {
      RunBlock();
    }
  }
  // Stops everything, then plays from the line of slot 0 for the blocks;
  // what they rendered.
  std::vector<float> PlayFrom(int32_t line, int32_t blocks, int32_t slot = 0) {
    Audio([](TPlayerEngine& engine) {
      engine.StopSong();
      engine.StopAllInstrumentsAndEffects();
    });
    Blocks(8);
    Audio([&](TPlayerEngine& engine) {
      engine.SetCurrentPosInSequencer(slot);
      engine.SetCurrentLine(line);
      engine.StartPlayingAt(slot, 0, false, true);
    });
    mRendered.clear();
    Blocks(blocks);
    return mRendered;
  }
  // The playing voice of the note on a voice column; null when none plays it.
  static const TPlayerSampleChannel* Voice(const TPlayerNoteColumn& column, int32_t note) {
    for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
      const TPlayerSampleChannel& channel = column.Channel(i);
      if (channel.mState == TPlayerSampleChannel::kPlaying && channel.mNote == note) {
        return &channel;
      }
    }
    return nullptr;
  }
  // The frame the track's column plays its voice of the note at; -1 when
  // none plays it.
  int64_t VoiceFrame(int32_t track, int32_t column, int32_t note = kSeekNote) const {
    const TPlayerSampleChannel* voice = Voice(ColumnPlayer(track, column).DirectColumn(), note);
    return voice ? voice->PositionFrame() : -1;
  }
  TPlayerEngineAutoseek& Seeker() const { return mpEngine->Autoseek(); }

  int32_t mTracks = 2;
  TPtr<TTestInstrument> mpInstrument;
  TPlayerNoteColumn mSubColumns[TPlayerTrackNoteColumnPlayer::kPhraseColumns];
  std::vector<float> mSamples = std::vector<float>(2 * kBlock);
  std::vector<float> mRendered;
};

// The largest difference between the two stretches.
float LargestDifference(const std::vector<float>& a, size_t fromA, const std::vector<float>& b,
                        size_t fromB, size_t frames) {
  float largest = 0.0f;
  for (size_t i = 0; i < frames; ++i) {
    largest = std::max(largest, std::fabs(a[fromA + i] - b[fromB + i]));
  }
  return largest;
}

float Peak(const std::vector<float>& samples, size_t from, size_t frames) {
  return LargestDifference(samples, from, std::vector<float>(samples.size()), from, frames);
}

}  // namespace

// ---- requests

TEST_F(AutoseekTest, RequestsMergeUntilTheLineStartTakesThem) {
  const struct {
    const char* mName;
    std::vector<int> mSteps;  // 0 and 1: a request with that flag; -1 a cancel
    bool mRequested;
    bool mSilentColumnsOnly;
  } cases[] = {
      {"nothing asked", {}, false, false},
      {"a jump", {0}, true, false},
      {"an unmute", {1}, true, true},
      {"two unmutes", {1, 1}, true, true},
      {"an unmute and a jump", {1, 0}, true, false},
      {"a jump and an unmute", {0, 1}, true, false},
      {"cancelled", {1, -1}, false, true},
      {"cancelled, then an unmute", {0, -1, 1}, true, true},
  };
  for (const auto& c : cases) {
    TPlayerEngineAutoseek seeker(mpEngine, &mpEngine->PlayerSong());
    for (const int step : c.mSteps) {
      if (step < 0) {
        seeker.Cancel();
      } else {
        seeker.Request(step == 1);
      }
    }
    EXPECT_EQ(c.mRequested, seeker.IsRequested()) << c.mName;
    if (c.mRequested) {
      EXPECT_EQ(c.mSilentColumnsOnly, seeker.SilentColumnsOnly()) << c.mName;
    }
    EXPECT_FALSE(seeker.IsSeeking()) << c.mName;
  }
}

TEST_F(AutoseekTest, JumpsStartsAndUnmutesRequestAndAStoppedLineCancels) {
  Audio([](TPlayerEngine& engine) { engine.Autoseek().Cancel(); });
  Audio([](TPlayerEngine& engine) { engine.SetCurrentLine(5); });
  EXPECT_TRUE(Seeker().IsRequested());
  // A stopped engine drops it at its next line.
  Blocks(30);
  EXPECT_FALSE(Seeker().IsRequested());
  Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
  EXPECT_TRUE(Seeker().IsRequested());
  EXPECT_FALSE(Seeker().SilentColumnsOnly());
  // The first line takes it.
  Blocks(1);
  EXPECT_FALSE(Seeker().IsRequested());
  Document(1).NoteColumnState(1).SetValue(TSequencerTrackTypes::kMute);
  DrainAudioRole();
  EXPECT_FALSE(Seeker().IsRequested());
  Document(1).NoteColumnState(1).SetValue(TSequencerTrackTypes::kActive);
  DrainAudioRole();
  EXPECT_TRUE(Seeker().IsRequested());
  EXPECT_TRUE(Seeker().SilentColumnsOnly());
}

// ---- start points

TEST_F(AutoseekTest, TheStartPointIsTheEarliestNoteThatStillSounds) {
  const struct {
    const char* mName;
    // Lines of track 0 as (slot, line, columns, effects).
    std::vector<std::pair<std::pair<int32_t, int32_t>,
                          std::pair<std::vector<TColumn>, std::vector<TEffect>>>>
        mLines;
    TPoint mAt;
    TPoint mFirst;
    TPoint mLast;
  } cases[] = {
      {"nothing written", {}, {0, 8}, {}, {}},
      {"a note before", {{{0, 2}, {{{kSeekNote, 0}}, {}}}}, {0, 8}, {0, 2}, {0, 2}},
      {"on the line itself", {{{0, 8}, {{{kSeekNote, 0}}, {}}}}, {0, 8}, {}, {}},
      {"after the line", {{{0, 9}, {{{kSeekNote, 0}}, {}}}}, {0, 8}, {}, {}},
      {"ended by its note-off",
       {{{0, 2}, {{{kSeekNote, 0}}, {}}}, {{0, 5}, {{{kOff}}, {}}}},
       {0, 8},
       {},
       {}},
      {"carried on by a glide",
       {{{0, 2}, {{{kSeekNote, 0}}, {}}}, {{0, 5}, {{{kSeekNote + 1, 0}}, {{"0G", 0x10}}}}},
       {0, 8},
       {0, 2},
       {0, 2}},
      {"a sample without autoseek", {{{0, 2}, {{{kPlainNote, 0}}, {}}}}, {0, 8}, {}, {}},
      {"a note of the phrase", {{{0, 2}, {{{kPhraseNote, 0}}, {}}}}, {0, 8}, {}, {}},
      {"no instrument", {{{0, 2}, {{{kSeekNote, 255}}, {}}}}, {0, 8}, {}, {}},
      {"an instrument past the list", {{{0, 2}, {{{kSeekNote, 7}}, {}}}}, {0, 8}, {}, {}},
      {"the later note of a column wins",
       {{{0, 2}, {{{kSeekNote, 0}}, {}}}, {{0, 4}, {{{kSeekNote, 0}}, {}}}},
       {0, 8},
       {0, 4},
       {0, 4}},
      {"the earliest column gives the start",
       {{{0, 3}, {{{}, {kSeekNote, 0}}, {}}}, {{0, 6}, {{{kSeekNote, 0}}, {}}}},
       {0, 8},
       {0, 3},
       {0, 6}},
      {"an earlier slot", {{{0, 12}, {{{kSeekNote, 0}}, {}}}}, {1, 4}, {0, 12}, {0, 12}},
      {"across an empty slot", {{{0, 12}, {{{kSeekNote, 0}}, {}}}}, {2, 4}, {0, 12}, {0, 12}},
  };
  for (const auto& c : cases) {
    for (int32_t slot = 0; slot < 3; ++slot) {
      for (int32_t line = 0; line < 16; ++line) {
        Write(slot, 0, line, {});
      }
    }
    for (const auto& written : c.mLines) {
      Write(written.first.first, 0, written.first.second, written.second.first,
            written.second.second);
    }
    TScopedThreadRole role(kThreadRoleAudio);
    const auto start =
        Seeker().FindStartPoint(Track(0), c.mAt.mSequencePosition, c.mAt.mLine, false);
    EXPECT_EQ(c.mFirst.mSequencePosition, start.mFirst.mSequencePosition) << c.mName;
    EXPECT_EQ(c.mFirst.mLine, start.mFirst.mLine) << c.mName;
    EXPECT_EQ(c.mLast.mSequencePosition, start.mLast.mSequencePosition) << c.mName;
    EXPECT_EQ(c.mLast.mLine, start.mLast.mLine) << c.mName;
  }
}

// A slot where the track is muted ends the search: a note behind it is not
// found, nor one in it.
TEST_F(AutoseekTest, AMutedSlotEndsTheSearch) {
  Write(0, 0, 12, {{kSeekNote, 0}});
  mpDocument->PatternSequence()->Entry(1)->MutedTracks().Append(0);
  DrainAudioRole();
  TScopedThreadRole role(kThreadRoleAudio);
  EXPECT_FALSE(Seeker().FindStartPoint(Track(0), 1, 4, false).mFirst.IsValid());
  EXPECT_FALSE(Seeker().FindStartPoint(Track(0), 2, 4, false).mFirst.IsValid());
  EXPECT_TRUE(Seeker().FindStartPoint(Track(0), 0, 14, false).mFirst.IsValid());
}

// ---- replays

// Playback from the middle of a long note sounds as the tail of playback
// from the note: for a note of the pattern, and for a phrase that a sample
// offset starts at a later line. Only the seeked voice's fade-in differs;
// without autoseek the note stays silent.
TEST_F(AutoseekTest, StartingInsideALongNoteSoundsAsTheTailOfItsWholeRender) {
  constexpr int32_t kSeekLines = 4;
  constexpr int32_t kBlocks = 80;
  // The seeked voice's volume ramps in from 0, settling within 4096 frames.
  constexpr size_t kFadeIn = 4096;
  const struct {
    const char* mName;
    bool mPhrase;
    // The note's line; line 1 starts 368 frames into a block.
    int32_t mLine;
  } cases[] = {
      {"pattern note", false, 0},
      {"phrase", true, 0},
      {"phrase inside a block", true, 1},
  };
  for (const auto& c : cases) {
    const TColumn note{c.mPhrase ? kPhraseNote : kSeekNote, 0};
    const size_t onset = size_t(c.mLine * kLineFrames);
    const size_t compared = kBlocks * kBlock - onset - kSeekLines * kLineFrames - kFadeIn;
    Write(0, 0, c.mLine, {note});
    const std::vector<float> whole = PlayFrom(0, kBlocks);
    // The phrase starts at its line 4 on the pattern's line.
    if (c.mPhrase) {
      Write(0, 0, c.mLine, {note}, {{"0S", kSeekLines}});
    }
    const int32_t start = c.mPhrase ? 0 : kSeekLines;
    const std::vector<float> tail = PlayFrom(start, kBlocks);
    const size_t from = onset + kSeekLines * kLineFrames + kFadeIn;
    ASSERT_GT(Peak(whole, from, compared), 0.1f) << c.mName;
    EXPECT_LT(LargestDifference(whole, from, tail, onset + kFadeIn, compared), 2e-5f) << c.mName;
    mpInstrument->Samples().Sample(0)->AutoSeek().SetValue(false);
    DrainAudioRole();
    const std::vector<float> silent = PlayFrom(start, kBlocks);
    EXPECT_LT(Peak(silent, 0, compared), 1e-5f) << c.mName;
    mpInstrument->Samples().Sample(0)->AutoSeek().SetValue(true);
    Write(0, 0, c.mLine, {});
  }
}

// A phrase that shows its instrument column plays the sample the column
// names, whatever the keyzones hold for the note: started four lines later
// it seeks to the same voice and sounds as the tail of its whole render.
TEST_F(AutoseekTest, ASampleNamedByThePhrasesInstrumentColumnSeeksToItsStraightSound) {
  constexpr int32_t kSeekLines = 4;
  constexpr int32_t kBlocks = 80;
  constexpr size_t kFadeIn = 4096;
  // Note 48 maps to sample 0; the line names sample 1.
  mpInstrument->Samples().Sample(1)->AutoSeek().SetValue(true);
  DrainAudioRole();
  Audio([&](TPlayerEngine&) {
    TPlayerInstrumentPhrase& phrase = *mpInstrument->mpPhrase;
    phrase.SetLineDirect(0, LineTest::LineOf({{kSeekNote, 1}}), false);
    phrase.mInstrumentColumnIsVisible.mValue = true;
  });
  const auto expectNamedVoice = [&](const char* road) {
    const TPlayerSampleChannel* voice = Voice(mSubColumns[0], kSeekNote);
    ASSERT_NE(nullptr, voice) << road;
    EXPECT_EQ(0, voice->mInstrument) << road;
    EXPECT_EQ(1, voice->mSample) << road;
    EXPECT_EQ(48, voice->mBaseNote) << road;
  };
  Write(0, 0, 0, {{kPhraseNote, 0}});
  const std::vector<float> whole = PlayFrom(0, kBlocks);
  expectNamedVoice("played");
  Write(0, 0, 0, {{kPhraseNote, 0}}, {{"0S", kSeekLines}});
  const std::vector<float> tail = PlayFrom(0, kBlocks);
  expectNamedVoice("sought");
  const size_t from = kSeekLines * kLineFrames + kFadeIn;
  const size_t compared = kBlocks * kBlock - from;
  ASSERT_GT(Peak(whole, from, compared), 0.1f);
  EXPECT_LT(LargestDifference(whole, from, tail, kFadeIn, compared), 2e-5f);
}

// A phrase started at its line 8 finds its start line as a pattern does,
// and with its instrument column shown by the sample the column names.
TEST_F(AutoseekTest, APhraseStartedLaterSeeksFromItsEarliestSoundingLine) {
  constexpr int32_t kStart = 8;
  const struct {
    const char* mName;
    bool mInstrumentColumn;
    std::vector<std::pair<int32_t, TPlayerPatternLine>> mLines;
    int32_t mFromLine;  // -1: nothing sounds
  } cases[] = {
      {"a note", false, {{2, LineTest::LineOf({{kSeekNote, 255}})}}, 2},
      {"ended by a note-off",
       false,
       {{2, LineTest::LineOf({{kSeekNote, 255}})}, {5, LineTest::LineOf({{kOff, 255}})}},
       -1},
      {"carried on by a glide",
       false,
       {{2, LineTest::LineOf({{kSeekNote, 255}})},
        {5, LineTest::LineOf({{kSeekNote, 255}}, {{"0G", 0x10}})}},
       2},
      {"a sample without autoseek", false, {{2, LineTest::LineOf({{kPlainNote, 255}})}}, -1},
      {"its sample by the instrument column", true, {{3, LineTest::LineOf({{kSeekNote, 0}})}}, 3},
      {"a sample without autoseek by the column",
       true,
       {{3, LineTest::LineOf({{kSeekNote, 1}})}},
       -1},
      {"a sample past the instrument's", true, {{3, LineTest::LineOf({{kSeekNote, 7}})}}, -1},
      {"no sample named", true, {{3, LineTest::LineOf({{kSeekNote, 255}})}}, -1},
  };
  TPlayerInstrumentPhrase& phrase = *mpInstrument->mpPhrase;
  for (const auto& c : cases) {
    {
      TScopedThreadRole role(kThreadRoleAudio);
      for (int32_t line = 0; line < 16; ++line) {
        phrase.SetLineDirect(line, TPlayerPatternLine(), false);
      }
      for (const auto& written : c.mLines) {
        phrase.SetLineDirect(written.first, written.second, false);
      }
      phrase.mInstrumentColumnIsVisible.mValue = c.mInstrumentColumn;
    }
    Write(0, 0, 0, {{kPhraseNote, 0}}, {{"0S", kStart}});
    PlayFrom(0, 1);
    const TPlayerSampleChannel* voice = Voice(mSubColumns[0], kSeekNote);
    if (c.mFromLine < 0) {
      EXPECT_EQ(nullptr, voice) << c.mName;
    } else if (voice) {
      EXPECT_EQ((kStart - c.mFromLine) * kLineFrames + kBlock, voice->PositionFrame()) << c.mName;
    } else {
      ADD_FAILURE() << c.mName;
    }
  }
}

// The voice stands where the replayed lines put it: song-wide commands on
// the way (of another track) shorten, repeat or skip lines, and the engine
// keeps the tempo of its position; neither a track muted in the slot nor
// an old song replays.
TEST_F(AutoseekTest, TheReplayFollowsSongCommandsAndSkipsMutedTracksAndOldSongs) {
  struct TCommandAt {
    TPoint mAt;
    TEffect mEffect;
  };
  const struct {
    const char* mName;
    std::vector<TCommandAt> mCommands;  // on track 1
    bool mMutedInSlot;
    int32_t mVersion;
    TPoint mNote;
    TPoint mStart;
    int64_t mFrame;
    float mTempo;
  } cases[] = {
      {"plain", {}, false, 6, {0, 0}, {0, 5}, 5 * kLineFrames, 120.0f},
      // 144 BPM from line 2 on: lines of 5000 frames.
      {"tempo command",
       {{{0, 2}, {"ZT", 144}}},
       false,
       6,
       {0, 0},
       {0, 5},
       2 * kLineFrames + 3 * 5000,
       144.0f},
      // The line playback starts on plays its own command.
      {"tempo command on the line",
       {{{0, 5}, {"ZT", 144}}},
       false,
       6,
       {0, 0},
       {0, 5},
       5 * kLineFrames,
       144.0f},
      // Line 1 plays three times.
      {"pattern delay", {{{0, 1}, {"ZD", 2}}}, false, 6, {0, 0}, {0, 5}, 7 * kLineFrames, 120.0f},
      // Lines 1 to 3 of slot 0, then 4 and 5 of slot 1.
      {"break", {{{0, 3}, {"ZB", 4}}}, false, 6, {0, 1}, {1, 6}, 5 * kLineFrames, 120.0f},
      {"muted in the slot", {}, true, 6, {0, 0}, {0, 5}, -1, 120.0f},
      {"version 2", {}, false, 2, {0, 0}, {0, 5}, -1, 120.0f},
  };
  for (const auto& c : cases) {
    mpDocument->GlobalSongData()->PlaybackEngineVersion() = c.mVersion;
    for (int32_t slot = 0; slot < 2; ++slot) {
      for (int32_t line = 0; line < 16; ++line) {
        Write(slot, 0, line, {});
        Write(slot, 1, line, {});
      }
    }
    Write(0, 0, 0, {}, {{"ZT", 120}});
    Write(c.mNote.mSequencePosition, 0, c.mNote.mLine, {{kSeekNote, 0}},
          c.mNote.mLine == 0 ? std::vector<TEffect>{{"ZT", 120}} : std::vector<TEffect>{});
    for (const TCommandAt& command : c.mCommands) {
      Write(command.mAt.mSequencePosition, 1, command.mAt.mLine, {}, {command.mEffect});
    }
    if (c.mMutedInSlot) {
      mpDocument->PatternSequence()->Entry(0)->MutedTracks().Append(0);
    }
    DrainAudioRole();
    // The first line seeks before it plays, then the block renders.
    PlayFrom(c.mStart.mLine, 1, c.mStart.mSequencePosition);
    // Ticks of a fraction of a frame end their line up to a frame late, as
    // in real playback.
    const int64_t frame = VoiceFrame(0, 0);
    if (c.mFrame < 0) {
      EXPECT_EQ(-1, frame) << c.mName;
    } else {
      EXPECT_NEAR(double(c.mFrame + kBlock), double(frame), 1.0) << c.mName;
    }
    EXPECT_FLOAT_EQ(c.mTempo, mpEngine->CurrentBpm()) << c.mName;
    EXPECT_FALSE(mpEngine->IsAutoseeking()) << c.mName;
    mpDocument->PatternSequence()->Entry(0)->MutedTracks().RemoveAll();
    DrainAudioRole();
  }
}

// The replay chases the timing of its start line; the groove switched on
// between there and the position stays on afterwards.
TEST_F(AutoseekTest, TheGrooveOfThePositionStaysAfterTheReplay) {
  Write(0, 0, 0, {}, {{"ZT", 120}});
  Write(0, 0, 1, {{kSeekNote, 0}});
  Write(0, 1, 0, {}, {{"ZG", 0}});
  Write(0, 1, 3, {}, {{"ZG", 1}});
  DrainAudioRole();
  mpDocument->GlobalSongData()->ShuffleIsActive() = false;
  DrainAudioRole();
  PlayFrom(5, 1);
  {
    // The engine writes the groove to the song from the GUI role.
    TScopedThreadRole role(kThreadRoleGui);
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  EXPECT_LT(0, VoiceFrame(0, 0));
  EXPECT_TRUE(mpDocument->GlobalSongData()->ShuffleIsActive().Value());
}

// A column unmuted while the other column of its track plays: only the
// silent one is brought to the position, from the line start inside the
// block on; the playing voice is not touched, also when its note lies
// between the silent column's note and the position.
TEST_F(AutoseekTest, UnmutingAColumnSeeksOnlyTheSilentColumns) {
  const struct {
    const char* mName;
    int32_t mPlayingLine;
    int32_t mSilentLine;
  } cases[] = {
      {"playing note first", 0, 2},
      {"playing note later", 2, 0},
  };
  for (const auto& c : cases) {
    for (int32_t line = 0; line < 3; ++line) {
      Write(0, 0, line, {});
    }
    Write(0, 0, c.mPlayingLine, {{kSeekNote, 0}});
    Write(0, 0, c.mSilentLine, {{}, {kSeekNote, 0}});
    Document(0).NoteColumnState(1).SetValue(TSequencerTrackTypes::kMute);
    DrainAudioRole();
    // Line 6 starts 160 frames into the next block.
    PlayFrom(0, 6 * kLineFrames / kBlock);
    ASSERT_EQ(-1, VoiceFrame(0, 1)) << c.mName;
    const TPlayerSampleChannel* playing = Voice(ColumnPlayer(0, 0).DirectColumn(), kSeekNote);
    ASSERT_NE(nullptr, playing) << c.mName;
    Document(0).NoteColumnState(1).SetValue(TSequencerTrackTypes::kActive);
    DrainAudioRole();
    Blocks(1);
    const int64_t rendered = int64_t(mRendered.size());
    EXPECT_EQ(rendered - c.mSilentLine * kLineFrames, VoiceFrame(0, 1)) << c.mName;
    // The same voice plays on, at full volume.
    EXPECT_EQ(playing, Voice(ColumnPlayer(0, 0).DirectColumn(), kSeekNote)) << c.mName;
    EXPECT_EQ(rendered - c.mPlayingLine * kLineFrames, VoiceFrame(0, 0)) << c.mName;
    EXPECT_GT(playing->Playback().mVolumeRamp.mCurrent, 0.5f) << c.mName;
  }
}

// ---- real time

// Sixteen tracks, each holding a long note, jumped into again and again:
// the replays allocate nothing, take no lock and make no system call, the
// engine says it seeks while it does, and the replayed note-ons reach no
// MIDI instrument.
class AutoseekRealtimeTest : public AutoseekTest {
 protected:
  AutoseekRealtimeTest() { mTracks = 16; }
};

TEST_F(AutoseekRealtimeTest, ReplaysOfSixteenTracksStayRealtime) {
  for (int32_t t = 0; t < mTracks; ++t) {
    Write(0, t, t % 4, {{kSeekNote, 0}, {kSeekNote - 1 - t % 3, 0}});
  }
  TPtr<TMidiNoteCounter> counter(new TMidiNoteCounter(*mpEngine));
  Audio([&](TPlayerEngine&) { Track(1).SetMidiDevicePlayer(counter.Get()); });
  const int32_t instance = CurrentInstanceIndex();
  int64_t seeked = -1;
  mRendered.reserve(240 * kBlock);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int32_t block = 0; block < 240; ++block) {
      const bool counted = block >= 80;
      if (counted) {
        probe.Begin();
      }
      switch (block % 80) {
        case 0: mpEngine->StartPlayingAt(0, 0, true, true); break;
        case 20: mpEngine->SetCurrentLine(8); break;
        case 50: mpEngine->SetCurrentLine(12); break;
        case 79: mpEngine->StopSong(); break;
        default: break;
      }
      RunBlock();
      if (counted) {
        probe.End();
      }
      if (block == 40) {
        seeked = VoiceFrame(15, 0);
      }
    }
  });
  ExpectNothingCounted(counts);
  // Track 15's note on line 3, replayed from the jump to line 8 on.
  EXPECT_GT(seeked, 5 * kLineFrames);
  EXPECT_GT(counter->mNoteOns, 0);
  EXPECT_EQ(0, counter->mWhileSeeking);
  Audio([&](TPlayerEngine&) { Track(1).SetMidiDevicePlayer(nullptr); });
}

}  // namespace velmora
