#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "files/audio/AudioTestTools.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/instrument/SampleChannelTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

using SampleChannelTest::CountingSample;
using SampleChannelTest::SampleChannelFixture;
using SampleChannelTest::TFakeChannelSample;

namespace {

double Rms(const float* data, size_t count) {
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) sum += double(data[i]) * double(data[i]);
  return std::sqrt(sum / double(count));
}

// Rising zero crossings, placed between their two frames by linear
// interpolation: cycles over the time from the first to the last.
double FrequencyByZeroCrossings(const std::vector<float>& signal, double rate) {
  double first = -1.0;
  double last = -1.0;
  int64_t crossings = 0;
  for (size_t i = 1; i < signal.size(); ++i) {
    const double a = signal[i - 1];
    const double b = signal[i];
    if (a < 0.0 && b >= 0.0) {
      const double at = double(i - 1) + a / (a - b);
      if (first < 0.0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings > 1 ? double(crossings - 1) / (last - first) * rate : 0.0;
}

}  // namespace

// A sine made by sox and read by the WAV reader, played through the direct
// column at its base note, a fifth and an octave up at 48 kHz: its pitch
// is the note's, its level the sample's gain times the pan law.
TEST_F(SampleChannelFixture, ASineFromSoxSoundsAtTheNotesPitchAndTheSamplesLevel) {
  if (AudioTest::FindTool("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string path = VelmoraTest::CurrentTestFolder("sine") + "/sine.wav";
  ASSERT_EQ(0, AudioTest::RunTool({"sox", "-D", "-n", "-r", "44100", "-b", "16", "-c", "1", path,
                                   "synth", "1", "sine", "441", "vol", "0.5"}));
  TString error;
  TPtr<TAudioFile> file = OpenAudioFile(AudioTest::ToPath(path), error);
  ASSERT_TRUE(file);
  const int32_t frames = int32_t(file->NumFrames());
  ASSERT_EQ(44100, frames);
  TPtr<TSample::TMasterBuffer> buffer(
      new TSample::TMasterBuffer(frames, 1, 16, file->SampleRate()));
  TAudioChannels channels(1);
  channels[0] = buffer->ChannelData(0);
  ASSERT_EQ(frames, file->Stream()->ReadFramesConverted(channels, frames));
  const double sourceLevel = Rms(buffer->ChannelData(0), size_t(frames));
  ASSERT_GT(sourceLevel, 8000.0);

  TPtr<TFakeChannelSample> sample(new TFakeChannelSample(buffer.Get()));
  sample->mProperties.mVolume = 0.5f;
  sample->mProperties.mPanning = 0.25f;
  // 441 whole cycles: the loop over the whole second is seamless.
  sample->mProperties.mLoopMode = 1;
  sample->mProperties.mLoopEnd = uint32_t(frames);
  AddSample(sample.Get());
  const double leftGain = 0.5 * std::sqrt(0.75) * 1.4142135;
  const double rightGain = 0.5 * std::sqrt(0.25) * 1.4142135;

  for (int32_t semitones : {0, 7, 12}) {
    Direct().Reset();
    Play(48 + semitones);
    std::vector<float> left, right;
    for (int32_t block = 0; block < 200; ++block) {
      ASSERT_TRUE(RenderVoices(240));
      if (block < 4) continue;
      left.insert(left.end(), mLeft.begin(), mLeft.end());
      right.insert(right.end(), mRight.begin(), mRight.end());
    }
    const double expected = 441.0 * std::pow(2.0, semitones / 12.0);
    EXPECT_NEAR(expected, FrequencyByZeroCrossings(left, 48000.0), expected * 0.001)
        << semitones;
    EXPECT_NEAR(expected, FrequencyByZeroCrossings(right, 48000.0), expected * 0.001)
        << semitones;
    EXPECT_NEAR(leftGain, Rms(left.data(), left.size()) / sourceLevel, leftGain * 0.005)
        << semitones;
    EXPECT_NEAR(rightGain, Rms(right.data(), right.size()) / sourceLevel, rightGain * 0.005)
        << semitones;
  }
}

// 33 voices on three columns with forward, backward and ping-pong loops,
// note-offs that release loops or fade, and new notes stealing and
// cutting: after the first blocks nothing allocates, locks or calls the
// system.
TEST_F(SampleChannelFixture, LoopingAndReleasedVoicesRenderInRealTime) {
  constexpr int32_t kFrames = 256;
  const int32_t modes[] = {1, 2, 3, 1};
  for (int32_t i = 0; i < 4; ++i) {
    TPtr<TFakeChannelSample> sample = CountingSample(20000, 1 + i % 2);
    sample->mProperties.mLoopMode = modes[i];
    sample->mProperties.mLoopRelease = i % 2 == 0;
    sample->mProperties.mLoopStart = 2000;
    sample->mProperties.mLoopEnd = 6000;
    sample->mProperties.mOversample = i == 3;
    sample->mProperties.mInterpolationMode = 2 + i % 2;
    AddSample(sample.Get());
  }
  TPlayerNoteColumn* columns[] = {&Direct(), &mSubColumns[0], &mSubColumns[1]};
  std::vector<float> left(kFrames), right(kFrames);
  std::vector<float> scratchLeft(4 * kFrames), scratchRight(4 * kFrames);
  const int32_t instance = CurrentInstanceIndex();
  int32_t mostVoices = 0;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int32_t block = 0; block < 400; ++block) {
      // Every road (note-offs, kills, offsets) is taken once before the
      // count starts: the sanitizer's first type checks call the system.
      const bool counted = block >= 60;
      if (counted) probe.Begin();
      for (int32_t c = 0; c < 3; ++c) {
        TPlayerNoteColumn& column = *columns[c];
        if ((block + c) % 3 == 0) {
          const int32_t note = 36 + (block * 7 + c * 5) % 48;
          column.NoteOnFrom(note, note, 0, -1, 0, 0.8f, 255, 0.5f, 255, block % 5 == 0 ? 16 : -1,
                            false, block % 7 == 0, false, false, -1, false);
        }
        if (block % 17 == 5) column.NoteOffNow(-1, false);
        if (block % 41 == 40) column.KillAll();
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        column.Render(mpResampler.Get(), left.data(), right.data(), kFrames, scratchLeft.data(),
                      scratchRight.data());
      }
      int32_t voices = 0;
      for (TPlayerNoteColumn* column : columns) voices += column->ActiveChannelCount();
      mostVoices = std::max(mostVoices, voices);
      if (counted) probe.End();
    }
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  EXPECT_GE(mostVoices, 32);
}

// A real instrument document with one looped sine sample: a note through
// the note-column player sounds an octave up at the note's pitch, straight
// into the column's outputs or, for a sample on the instrument's effect
// chain, only through the sample generator. Removing the sample while its
// voice sounds stops the voice before its player sample goes.
TEST_F(SampleChannelFixture, ANoteOnARealInstrumentSoundsThroughTheColumnPlayer) {
  constexpr int32_t kFrames = 44100;
  constexpr int32_t kBlock = 240;
  const struct {
    const char* mName;
    int32_t mDeviceChain;
  } cases[] = {{"no effect chain", -1}, {"effect chain 0", 0}};
  for (const auto& c : cases) {
    ClearSamples();
    TInstrumentSampleGenerator& samples = mInstruments[0]->Samples();
    ASSERT_EQ(1, samples.DeviceChainCount()) << c.mName;
    TSample& sample = *samples.InsertSample(0, false, false, 0);
    ASSERT_TRUE(sample.CreateSampleData(kFrames, 1, 16, 44100)) << c.mName;
    float* data = sample.Buffer()->ChannelData(0);
    // 441 whole cycles: the loop over the whole second is seamless.
    for (int32_t i = 0; i < kFrames; ++i) {
      data[i] = 0.5f * float(std::sin(2.0 * M_PI * 441.0 * i / kFrames));
    }
    sample.LoopMode().SetValue(1);
    sample.LoopStart().SetValue(0u);
    sample.LoopEnd().SetValue(uint32_t(kFrames));
    sample.DeviceChainIndex().SetValue(c.mDeviceChain);
    TPlayerInstrumentSampleGenerator& generator = mInstruments[0]->SampleGenerator();
    ASSERT_EQ(&sample, generator.Sample(0)->Document()) << c.mName;

    mpPlayer->Reset();
    Note(60, 0);
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<float> scratchLeft(4 * kBlock), scratchRight(4 * kBlock);
    std::vector<float> heard;
    bool columnSilent = true;
    for (int32_t block = 0; block < 200; ++block) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      mpPlayer->Render(mpResampler.Get(), left.data(), right.data(), kBlock, scratchLeft.data(),
                       scratchRight.data());
      columnSilent = columnSilent && Rms(left.data(), left.size()) == 0.0;
      generator.Render(false, left.data(), right.data(), kBlock);
      if (block >= 4) heard.insert(heard.end(), left.begin(), left.end());
    }
    EXPECT_EQ(c.mDeviceChain != -1, columnSilent) << c.mName;
    EXPECT_GT(Rms(heard.data(), heard.size()), 0.1) << c.mName;
    EXPECT_NEAR(882.0, FrequencyByZeroCrossings(heard, 48000.0), 882.0 * 0.001) << c.mName;

    ASSERT_EQ(1, Direct().ActiveChannelCount()) << c.mName;
    samples.Samples().RemoveAt(0);
    EXPECT_EQ(0, Direct().ActiveChannelCount()) << c.mName;
    generator.ClearBuffers();
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    EXPECT_FALSE(mpPlayer->Render(mpResampler.Get(), left.data(), right.data(), kBlock,
                                  scratchLeft.data(), scratchRight.data()))
        << c.mName;
    EXPECT_EQ(0.0, Rms(left.data(), left.size())) << c.mName;
  }
}

// A value set out of its range plays as the bound it is kept at, and a
// refused one (not a number, infinite) as the value before it: each case
// renders a note once with the value out of range and once with its bound,
// and the two renders are the same samples. The transposes pair up so that
// the kept bounds cancel out and the note sounds at its own pitch.
TEST_F(SampleChannelFixture, ValuesOutOfRangePlayAsTheirBounds) {
  constexpr int32_t kFrames = 44100;
  constexpr int32_t kBlock = 240;
  ClearSamples();
  TVelmoraInstrument& instrument = *mInstruments[0]->Document();
  TSample& sample = *instrument.SampleGenerator().InsertSample(0, false, false, 0);
  ASSERT_TRUE(sample.CreateSampleData(kFrames, 1, 16, 44100));
  float* data = sample.Buffer()->ChannelData(0);
  for (int32_t i = 0; i < kFrames; ++i) {
    data[i] = 0.25f * float(std::sin(2.0 * M_PI * 441.0 * i / kFrames));
  }
  sample.LoopMode().SetValue(1);
  sample.LoopEnd().SetValue(uint32_t(kFrames));
  sample.DeviceChainIndex().SetValue(-1);
  TSampleSplitMapping& mapping = sample.Mapping();
  TInstrumentGlobalProperties& global = instrument.GlobalProperties();
  const auto reset = [&] {
    sample.Volume().SetValue(1.0f);
    sample.Panning().SetValue(0.5f);
    sample.Transpose().SetValue(char(0));
    sample.Finetune().SetValue(char(0));
    mapping.BaseNote().SetValue(60);
    mapping.NoteStart().SetValue(0);
    mapping.NoteEnd().SetValue(119);
    global.Volume().SetValue(1.0f);
    global.Transpose().SetValue(0);
  };
  // Both channels of 20 blocks after the first four.
  const auto render = [&](int32_t note) {
    mpPlayer->Reset();
    Note(note, 0);
    std::vector<float> left(kBlock), right(kBlock), heard;
    std::vector<float> scratchLeft(4 * kBlock), scratchRight(4 * kBlock);
    for (int32_t block = 0; block < 24; ++block) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      mpPlayer->Render(mpResampler.Get(), left.data(), right.data(), kBlock, scratchLeft.data(),
                       scratchRight.data());
      if (block >= 4) {
        heard.insert(heard.end(), left.begin(), left.end());
        heard.insert(heard.end(), right.begin(), right.end());
      }
    }
    return heard;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct TCase {
    const char* mName;
    std::function<void()> mOutOfRange;
    std::function<void()> mBound;
    int32_t mNote = 60;
  };
  const std::vector<TCase> cases = {
      {"sample volume 1000", [&] { sample.Volume().SetValue(1000.0f); },
       [&] { sample.Volume().SetValue(4.0f); }},
      {"sample volume -1", [&] { sample.Volume().SetValue(-1.0f); },
       [&] { sample.Volume().SetValue(0.0f); }},
      {"sample volume not a number", [&] { sample.Volume().SetValue(0.5f), sample.Volume().SetValue(nan); },
       [&] { sample.Volume().SetValue(0.5f); }},
      {"sample volume infinite", [&] { sample.Volume().SetValue(0.5f), sample.Volume().SetValue(inf); },
       [&] { sample.Volume().SetValue(0.5f); }},
      {"panning 7", [&] { sample.Panning().SetValue(7.0f); },
       [&] { sample.Panning().SetValue(1.0f); }},
      {"panning -3", [&] { sample.Panning().SetValue(-3.0f); },
       [&] { sample.Panning().SetValue(0.0f); }},
      {"finetune -128", [&] { sample.Finetune().SetValue(char(-128)); },
       [&] { sample.Finetune().SetValue(char(-127)); }},
      {"sample transpose 127 against -120",
       [&] { global.Transpose().SetValue(-120), sample.Transpose().SetValue(char(127)); },
       [&] { global.Transpose().SetValue(-120), sample.Transpose().SetValue(char(120)); }},
      {"instrument transpose 200 against -120",
       [&] { sample.Transpose().SetValue(char(-120)), global.Transpose().SetValue(200); },
       [&] { sample.Transpose().SetValue(char(-120)), global.Transpose().SetValue(120); }},
      {"instrument volume 10", [&] { global.Volume().SetValue(10.0f); },
       [&] { global.Volume().SetValue(4.0f); }},
      {"instrument volume not a number", [&] { global.Volume().SetValue(nan); },
       [&] { global.Volume().SetValue(1.0f); }},
      {"base note below every note", [&] { mapping.BaseNote().SetValue(std::numeric_limits<int>::min()); },
       [&] { mapping.BaseNote().SetValue(0); }, 12},
      {"base note 1000", [&] { mapping.BaseNote().SetValue(1000); },
       [&] { mapping.BaseNote().SetValue(119); }, 110},
      {"keyzone -5 to 500", [&] { mapping.NoteStart().SetValue(-5), mapping.NoteEnd().SetValue(500); },
       [&] { mapping.NoteStart().SetValue(0), mapping.NoteEnd().SetValue(119); }, 119},
  };
  reset();
  const std::vector<float> plain = render(60);
  ASSERT_GT(Rms(plain.data(), plain.size()), 0.01);
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    reset();
    test.mOutOfRange();
    const std::vector<float> outOfRange = render(test.mNote);
    reset();
    test.mBound();
    const std::vector<float> bound = render(test.mNote);
    EXPECT_TRUE(outOfRange == bound);
    EXPECT_TRUE(std::all_of(outOfRange.begin(), outOfRange.end(),
                            [](float value) { return std::isfinite(value); }));
  }
  // The transposes that cancel out sound the note's own pitch.
  reset();
  cases[7].mOutOfRange();
  const std::vector<float> heard = render(60);
  std::vector<float> left;
  for (size_t i = 0; i < heard.size(); i += 2 * kBlock) {
    left.insert(left.end(), heard.begin() + long(i), heard.begin() + long(i + kBlock));
  }
  EXPECT_GT(Rms(left.data(), left.size()), 0.01);
}

// A voice started on a channel that sounded before plays bit for bit as
// the same note on a channel that never sounded (positions, ramps, the
// decimator's history start over), except for the filter, whose memory
// carries from note to note on a channel. A channel's large state is
// built at its first note, not before.
TEST_F(SampleChannelFixture, AVoiceOnAUsedChannelSoundsAsOnAFreshOneButForTheFilter) {
  const struct {
    const char* mName;
    int32_t mFilterType;
    bool mOversample;
    TAudioTypes::TSampleInterpolationMode mInterpolation;
    bool mSame;
  } cases[] = {
      {"cubic", 0, false, TAudioTypes::TSampleInterpolationMode::kCubic, true},
      {"oversampled sinc", 0, true, TAudioTypes::TSampleInterpolationMode::kSinc, true},
      {"through a resonant low-pass", 1, true, TAudioTypes::TSampleInterpolationMode::kSinc, false},
  };
  for (const auto& c : cases) {
    UseFilteredTone(c.mFilterType, c.mOversample, c.mInterpolation);

    TPlayerNoteColumn used;
    TPlayerNoteColumn fresh;
    for (TPlayerNoteColumn* column : {&used, &fresh}) {
      column->Initialize(&Song(), Song().Track(0), nullptr, 0, -1);
    }
    const auto render = [&](TPlayerNoteColumn& column, int32_t blocks) {
      std::vector<float> heard;
      for (int32_t block = 0; block < blocks; ++block) {
        RenderColumn(column, 240);
        heard.insert(heard.end(), mLeft.begin(), mLeft.end());
        heard.insert(heard.end(), mRight.begin(), mRight.end());
      }
      return heard;
    };
    const auto note = [](TPlayerNoteColumn& column, int32_t key) {
      column.NoteOn(key, 0, 1.0f, 255, 0.5f, 255, -1, false, false, -1, false);
    };
    // Every channel of the used column sounds once, different notes, each
    // cut and played out until it is free.
    for (int32_t n = 0; n < TPlayerNoteColumn::kChannels; ++n) {
      note(used, 40 + n);
      render(used, 8);
      used.NoteCut(-1);
      const auto allFree = [&] {
        for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
          if (!used.Channel(i).IsFree()) return false;
        }
        return true;
      };
      for (int32_t block = 0; block < 400 && !allFree(); ++block) render(used, 1);
      ASSERT_TRUE(allFree()) << c.mName << n;
    }
    for (int32_t i = 0; i < TPlayerNoteColumn::kChannels; ++i) {
      EXPECT_TRUE(used.Channel(i).IsVoiceBuilt()) << c.mName << i;
      EXPECT_FALSE(fresh.Channel(i).IsVoiceBuilt()) << c.mName << i;
    }
    note(used, 48);
    note(fresh, 48);
    EXPECT_EQ(1, std::count_if(
                     &fresh.Channel(0), &fresh.Channel(0) + TPlayerNoteColumn::kChannels,
                     [](const TPlayerSampleChannel& channel) { return channel.IsVoiceBuilt(); }))
        << c.mName;
    const std::vector<float> usedHeard = render(used, 20);
    const std::vector<float> freshHeard = render(fresh, 20);
    ASSERT_GT(Rms(freshHeard.data(), freshHeard.size()), 0.01) << c.mName;
    size_t differ = 0;
    for (size_t i = 0; i < freshHeard.size(); ++i) differ += usedHeard[i] != freshHeard[i] ? 1 : 0;
    EXPECT_EQ(c.mSame, differ == 0) << c.mName << ": " << differ;
    used.Reset();
    fresh.Reset();
  }
}

// A voice's modulation ticks fall on the same frames however the blocks
// cut its frames (one frame, ending on a tick, one past it, long ones):
// it ages by the same ticks and sounds bit for bit the same, through its
// modulated filter, its start ramp and its release.
TEST_F(SampleChannelFixture, ModulationTicksFallOnTheSameFramesWhateverTheBlocks) {
  UseFilteredTone(1);
  const struct {
    const char* mName;
    std::vector<int32_t> mBlocks;  // repeated
  } cases[] = {
      {"64", {64}}, {"single frames", {1}}, {"93", {93}}, {"94", {94}},
      {"7 then 250", {7, 250}}, {"1000", {1000}},
  };
  constexpr int32_t kHeld = 3000;
  constexpr int32_t kReleased = 3000;
  struct THeard {
    std::vector<float> mSound;
    double mHeldAge = 0.0;
  };
  const auto play = [&](const std::vector<int32_t>& blocks) {
    THeard heard;
    Direct().Reset();
    Play(48);
    size_t next = 0;
    for (int32_t done = 0; done < kHeld + kReleased;) {
      if (done == kHeld) {
        heard.mHeldAge = Voice().mAge;
        Direct().NoteOffNow(-1, false);
      }
      const int32_t end = done < kHeld ? kHeld : kHeld + kReleased;
      const int32_t frames = std::min(blocks[next++ % blocks.size()], end - done);
      RenderVoices(frames);
      heard.mSound.insert(heard.mSound.end(), mLeft.begin(), mLeft.end());
      done += frames;
    }
    return heard;
  };
  const THeard reference = play({64});
  // Both parts sound: the released one is compared as well.
  ASSERT_GT(Rms(reference.mSound.data(), kHeld), 1.0);
  ASSERT_GT(Rms(reference.mSound.data() + kHeld, kReleased), 1.0);
  EXPECT_GT(reference.mHeldAge, 20.0);
  for (const auto& c : cases) {
    const THeard heard = play(c.mBlocks);
    EXPECT_EQ(reference.mHeldAge, heard.mHeldAge) << c.mName;
    ASSERT_EQ(reference.mSound.size(), heard.mSound.size()) << c.mName;
    size_t differ = 0;
    for (size_t i = 0; i < heard.mSound.size(); ++i) {
      differ += heard.mSound[i] != reference.mSound[i] ? 1 : 0;
    }
    EXPECT_EQ(0u, differ) << c.mName;
  }
}

// A voice may start from the modulation stage of one that never sounded:
// the column's search for the voice a note continues matches a free
// voice's instrument (-1) when the note plays the prehear instrument. It
// starts as from a freshly built stage, not from the room of a stage never
// built.
TEST_F(SampleChannelFixture, AVoiceContinuingOneThatNeverSoundedStartsAsFromAFreshOne) {
  UseFilteredTone(1);
  const TPlayerKeyzoneSample* info = mInstruments[0]->SampleGenerator().Sample(0);
  ASSERT_NE(nullptr, info);

  // The source never sounded in one column (built on memory full of
  // garbage, so that a read of its stage's room shows in every build); in
  // the other it was bound once, which builds its stage as a fresh one.
  struct alignas(TPlayerNoteColumn) TColumnRoom {
    unsigned char mBytes[sizeof(TPlayerNoteColumn)];
  };
  const auto room = std::make_unique<TColumnRoom>();
  std::memset(room->mBytes, 0x5A, sizeof(room->mBytes));
  const auto destroy = [](TPlayerNoteColumn* column) { column->~TPlayerNoteColumn(); };
  const std::unique_ptr<TPlayerNoteColumn, decltype(destroy)> placed(
      new (room->mBytes) TPlayerNoteColumn(), destroy);
  TPlayerNoteColumn& never = *placed;
  TPlayerNoteColumn fresh;
  for (TPlayerNoteColumn* column : {&never, &fresh}) {
    column->Initialize(&Song(), Song().Track(0), nullptr, 0, -1);
  }
  fresh.Channel(0).Bind(0, 0, info);
  fresh.Channel(0).Reset();
  const auto play = [&](TPlayerNoteColumn& column) {
    TPlayerSampleChannel& voice = column.Channel(1);
    voice.Bind(0, 0, info);
    TPlayerSampleChannelStart how;
    how.mpSource = &column.Channel(0);
    voice.Start(how, 0);
    std::vector<float> heard;
    for (int32_t block = 0; block < 20; ++block) {
      mLeft.assign(240, 0.0f);
      mRight.assign(240, 0.0f);
      mScratchLeft.assign(4 * 240, 0.0f);
      mScratchRight.assign(4 * 240, 0.0f);
      voice.Render(mpResampler.Get(), mLeft.data(), mRight.data(), 240, 0, mScratchLeft.data(),
                   mScratchRight.data());
      heard.insert(heard.end(), mLeft.begin(), mLeft.end());
      heard.insert(heard.end(), mRight.begin(), mRight.end());
    }
    voice.Reset();
    return heard;
  };
  const std::vector<float> fromNever = play(never);
  const std::vector<float> fromFresh = play(fresh);
  EXPECT_FALSE(never.Channel(0).IsVoiceBuilt());
  ASSERT_GT(Rms(fromFresh.data(), fromFresh.size()), 0.01);
  size_t differ = 0;
  for (size_t i = 0; i < fromFresh.size(); ++i) differ += fromNever[i] != fromFresh[i] ? 1 : 0;
  EXPECT_EQ(0u, differ);
}

}  // namespace velmora
