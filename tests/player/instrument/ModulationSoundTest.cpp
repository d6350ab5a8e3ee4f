#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "files/audio/AudioFile.h"
#include "files/audio/AudioTestTools.h"
#include "model/instrument/SampleModulationDevices.h"
#include "player/instrument/SampleChannelTestSupport.h"

namespace velmora {

using SampleChannelTest::SampleChannelFixture;
using SampleChannelTest::TFakeChannelSample;

namespace {

using TOp = TInstrumentTypes::TModulationOperator;

// The unit value of a parameter whose converter shows `shown` over
// `display` cubic (the modulation times).
float CubicUnit(double shown, double display) { return float(std::cbrt(shown / display)); }
// The same for the two-decade logarithmic LFO frequency in Hz.
float HzUnit(double hz) {
  const double lo = 1.0 / 512.0, hi = 20.0;
  return float(std::log10((hz - lo) / (hi - lo) * 99.0 + 1.0) / 2.0);
}

// A sine made by sox, looped, played by instrument 0 through its first
// modulation set at 48 kHz.
class ModulationSound : public SampleChannelFixture {
 protected:
  void SetUp() override {
    SampleChannelFixture::SetUp();
    if (AudioTest::FindTool("sox").empty()) GTEST_SKIP() << "sox is not installed";
    mpSetDocument = mInstruments[0]->Samples().ModulationSet(0);
    ASSERT_NE(nullptr, mpSetDocument);
  }
  // 441 Hz, or the frequency given, as whole cycles over one second.
  void LoadSine(int32_t hz) {
    const std::string path =
        VelmoraTest::CurrentTestFolder("sine") + "/sine" + std::to_string(hz) + ".wav";
    ASSERT_EQ(0, AudioTest::RunTool({"sox", "-D", "-n", "-r", "48000", "-b", "16", "-c", "1", path,
                                     "synth", "1", "sine", std::to_string(hz), "vol", "0.5"}));
    TString error;
    TPtr<TAudioFile> file = OpenAudioFile(AudioTest::ToPath(path), error);
    ASSERT_TRUE(file);
    const auto frames = int32_t(file->NumFrames());
    mpBuffer = new TSample::TMasterBuffer(frames, 1, 16, file->SampleRate());
    TAudioChannels channels(1);
    channels[0] = mpBuffer->ChannelData(0);
    ASSERT_EQ(frames, file->Stream()->ReadFramesConverted(channels, frames));
    mpSample = new TFakeChannelSample(mpBuffer.Get());
    mpSample->mProperties.mLoopMode = 1;
    mpSample->mProperties.mLoopEnd = uint32_t(frames);
    mpSample->mProperties.mModulationSetIndex = 0;
    AddSample(mpSample.Get());
  }
  // A 400 Hz sine, each note its own voice, through a sustaining volume
  // envelope (the release is the caller's) and a low-pass.
  TSampleAhdsrModulationDevice* LoadSineThroughLowPass() {
    LoadSine(400);
    mpSample->mProperties.mNewNoteAction = 2;
    auto* ahdsr = Add<TSampleAhdsrModulationDevice>(0, TOp::kMultiply);
    ahdsr->Attack()->SetValue(CubicUnit(5.0, 60000.0));
    ahdsr->Hold()->SetValue(0.0f);
    ahdsr->Decay()->SetValue(0.0f);
    ahdsr->Sustain()->SetValue(1.0f);
    mpSetDocument->FilterBankVersionObservable().SetValue(3);
    mpSetDocument->FilterTypeObservable().SetValue(1);
    return ahdsr;
  }
  template <typename TDevice>
  TDevice* Add(int target, TOp op, bool bipolar = false) {
    TPtr<TDevice> device(new TDevice());
    mpSetDocument->InsertDeviceForTarget(device.Get(), target);
    device->Operator().SetValue(int(op));
    device->Bipolar().SetValue(bipolar);
    return device.Get();
  }
  // The left channel over `blocks` blocks of 240 frames.
  std::vector<float> Render(int32_t blocks, int32_t releaseAtBlock = -1) {
    std::vector<float> heard;
    for (int32_t block = 0; block < blocks; ++block) {
      if (block == releaseAtBlock) Voice().Release(TPlayerSampleChannel::kReleased, 0);
      RenderVoices(240);
      heard.insert(heard.end(), mLeft.begin(), mLeft.end());
    }
    return heard;
  }
  // The peak of each window of `window` frames.
  static std::vector<double> Peaks(const std::vector<float>& signal, size_t window) {
    std::vector<double> peaks;
    for (size_t i = 0; i + window <= signal.size(); i += window) {
      double peak = 0.0;
      for (size_t j = i; j < i + window; ++j) peak = std::max(peak, double(std::fabs(signal[j])));
      peaks.push_back(peak);
    }
    return peaks;
  }

  TSampleModulationSet* mpSetDocument = nullptr;
  TPtr<TSample::TMasterBuffer> mpBuffer;
  TPtr<TFakeChannelSample> mpSample;
};

// Rising zero crossings per window: the frequency over time.
std::vector<double> FrequencyTrack(const std::vector<float>& signal, double rate, size_t window) {
  std::vector<double> track;
  for (size_t start = 0; start + window <= signal.size(); start += window) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = start + 1; i < start + window; ++i) {
      const double a = signal[i - 1], b = signal[i];
      if (a < 0.0 && b >= 0.0) {
        const double at = double(i - 1) + a / (a - b);
        if (first < 0.0) first = at;
        last = at;
        ++crossings;
      }
    }
    track.push_back(crossings > 1 ? (crossings - 1) / (last - first) * rate : 0.0);
  }
  return track;
}

}  // namespace

// A 1 Hz LFO of one semitone on Pitch swings the sine between a semitone
// below and above, once a second.
TEST_F(ModulationSound, PitchLfoSwingsTheFrequencyBySemitones) {
  LoadSine(441);
  auto* lfo = Add<TSampleLfoModulationDevice>(2, TOp::kAdd, true);
  lfo->Frequency()->SetValue(HzUnit(1.0));
  // Pitch range 12: a full amount moves 12 semitones.
  lfo->Amplitude()->SetValue(1.0f / 12.0f);
  Settle();
  Play(48);
  const std::vector<float> heard = Render(400);
  const std::vector<double> track = FrequencyTrack(heard, 48000.0, 2400);
  const double high = *std::max_element(track.begin(), track.end());
  const double low = *std::min_element(track.begin(), track.end());
  EXPECT_NEAR(441.0 * std::pow(2.0, 1.0 / 12.0), high, 1.0);
  EXPECT_NEAR(441.0 * std::pow(2.0, -1.0 / 12.0), low, 1.0);
  // The peaks come a second apart (windows of 50 ms).
  const auto peak = std::max_element(track.begin(), track.begin() + 20) - track.begin();
  const auto next =
      std::max_element(track.begin() + peak + 10, track.begin() + peak + 30) - track.begin();
  EXPECT_NEAR(20, next - peak, 1);
}

// An AHDSR on Volume (attack 100 ms, decay 200 ms to 0.5, release 100 ms)
// shapes the level as its times say, within a modulation tick.
TEST_F(ModulationSound, AhdsrShapesTheLevelInTime) {
  LoadSine(400);
  auto* ahdsr = Add<TSampleAhdsrModulationDevice>(0, TOp::kMultiply);
  ahdsr->Attack()->SetValue(CubicUnit(100.0, 60000.0));
  ahdsr->Hold()->SetValue(0.0f);
  ahdsr->Decay()->SetValue(CubicUnit(200.0, 60000.0));
  ahdsr->Sustain()->SetValue(0.5f);
  ahdsr->Release()->SetValue(CubicUnit(100.0, 60000.0));
  Settle();
  Play(48);
  // Released at 400 ms.
  const std::vector<float> heard = Render(120, 80);
  // Peaks over windows of 120 frames (a 400 Hz period), at 2.5 ms each.
  const std::vector<double> peaks = Peaks(heard, 120);
  const double full = *std::max_element(peaks.begin(), peaks.end());
  ASSERT_GT(full, 0.0);
  auto expected = [](double ms) {
    if (ms < 100.0) return ms / 100.0;
    if (ms < 300.0) return 1.0 - (ms - 100.0) / 200.0 * 0.5;
    if (ms < 400.0) return 0.5;
    return std::max(0.0, 0.5 * (1.0 - (ms - 400.0) / 100.0));
  };
  // One tick (1.95 ms) at the steepest slope, 1/100 per ms, plus a window.
  const double tolerance = 0.03;
  for (size_t i = 4; i < peaks.size(); ++i) {
    const double ms = (i + 1) * 2.5;
    EXPECT_NEAR(expected(ms), peaks[i] / full, tolerance) << ms << " ms";
  }
  EXPECT_TRUE(Voice().IsFree() || peaks.back() < full * 0.01);
}

// A tick hands the stage the voice's volume as a velocity, rounded half
// away from zero and capped at 127; a velocity tracking of 0..127 on
// Volume shows it as the modulation volume's target.
TEST_F(ModulationSound, TicksHandTheVolumeOnAsARoundedVelocity) {
  LoadSine(400);
  auto* tracking = Add<TSampleVelocityTrackingModulationDevice>(0, TOp::kMultiply);
  tracking->Min()->SetValue(0.0f);
  tracking->Max()->SetValue(127.0f);
  Settle();
  Play(48);
  struct TCase {
    float mVolume;
    int32_t mVelocity;
  };
  const TCase cases[] = {
      {0.0f, 0},   {1e-30f, 0},   {0.25f, 32},  {0.5f, 64},  {0.75f, 95},
      {100.0f / 127.0f, 100},     {1.0f, 127},  {2.0f, 127}, {1e9f, 127},
      // Negative volumes are the lowest velocity, however large.
      {-0.5f, 0},  {-1e10f, 0},
  };
  for (const TCase& c : cases) {
    Voice().mVolume = c.mVolume;
    Voice().ProcessModulationTick();
    EXPECT_NEAR(c.mVelocity / 127.0, Voice().Playback().mModulationVolumeRamp.mTarget, 1e-5)
        << c.mVolume;
  }
}

// A bank 3 low-pass lowers a high sine by what the bank alone does to it
// at that cutoff.
TEST_F(ModulationSound, LowPassLowersAHighSineAsTheBankDoes) {
  LoadSine(8000);
  mpSetDocument->FilterBankVersionObservable().SetValue(3);
  mpSetDocument->FilterTypeObservable().SetValue(1);
  mpSetDocument->MixerDevice()->mpCutoff->SetValue(40.0f);
  mpSetDocument->MixerDevice()->mpResonance->SetValue(0.0f);
  Settle();
  Play(48);
  const std::vector<float> heard = Render(100);

  TFilterBank3 bank;
  bank.SetSampleRate(48000.0);
  bank.SetType(1);
  std::vector<float> source(heard.size());
  for (size_t i = 0; i < source.size(); ++i) source[i] = mpBuffer->ChannelData(0)[i % 48000];
  std::vector<float> filtered = source;
  bank.ProcessMonoBlock(40.0f, 0.0f, 0.0f, filtered.data(), int32_t(filtered.size()));
  auto rms = [](const std::vector<float>& s, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - from));
  };
  const double bankRatio = rms(filtered, 4800) / rms(source, 4800);
  ASSERT_LT(bankRatio, 0.5);
  // The voice's level: the sample's gain and the pan law at the centre.
  EXPECT_NEAR(bankRatio, rms(heard, 4800) / rms(source, 4800), bankRatio * 0.02);
}

// A released voice frees its channel within two modulation ticks (94
// frames each here) of rendering silent (every sample below 2^-12), with or
// without a filter, ending on an envelope's release or fading out without
// one: no hold follows its silence. Ticks, not blocks, decide, so that the
// voice sounds the same however the host cuts its blocks.
TEST_F(ModulationSound, AReleasedVoiceEndsAsItFallsSilent) {
  LoadSine(400);
  // The envelope comes with the second case and stays.
  const struct {
    const char* mName;
    int32_t mFilterType;
    float mResonance;
    bool mEnvelope;
  } cases[] = {
      {"fade, low-pass", 1, 0.0f, false},
      {"envelope, no filter", 0, 0.0f, true},
      {"envelope, low-pass", 1, 0.0f, true},
      {"envelope, resonant low-pass", 1, 100.0f, true},
  };
  constexpr int32_t kBlock = 32;
  const float threshold = 1.0f / 4096.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    if (c.mEnvelope && mpSetDocument->DeviceCountOfTarget(0) == 0) {
      auto* ahdsr = Add<TSampleAhdsrModulationDevice>(0, TOp::kMultiply);
      ahdsr->Attack()->SetValue(0.0f);
      ahdsr->Sustain()->SetValue(1.0f);
      ahdsr->Release()->SetValue(CubicUnit(20.0, 60000.0));
    }
    mpSetDocument->FilterBankVersionObservable().SetValue(3);
    mpSetDocument->FilterTypeObservable().SetValue(c.mFilterType);
    mpSetDocument->MixerDevice()->mpCutoff->SetValue(90.0f);
    mpSetDocument->MixerDevice()->mpResonance->SetValue(c.mResonance);
    Settle();
    Direct().Reset();
    Play(48);
    for (int32_t block = 0; block < 80; ++block) RenderVoices(kBlock);
    ASSERT_TRUE(Voice().IsSounding());
    Voice().Release(TPlayerSampleChannel::kReleased, 0);
    int32_t blocks = 0;
    int32_t silentFrames = 0;
    for (; blocks < 48000 / kBlock && !Voice().IsFree(); ++blocks) {
      RenderVoices(kBlock);
      for (int32_t i = 0; i < kBlock; ++i) {
        const bool quiet = std::fabs(mLeft[i]) < threshold && std::fabs(mRight[i]) < threshold;
        silentFrames = quiet ? silentFrames + 1 : 0;
      }
      ASSERT_LE(silentFrames, 2 * 94 + kBlock) << "held after silence, block " << blocks;
    }
    EXPECT_TRUE(Voice().IsFree());
    // The release itself takes its time: 20 ms are 30 blocks.
    EXPECT_GE(blocks, 25);
  }
}

// Notes released together, counted block by block at 64 frames: all
// three sound through their envelope's release, and once it has ended and
// the low-pass's output has stayed below the silence level (2^-16 of the
// samples' +-32768 scale) for 20 ms and two modulation ticks (94 frames
// each) none is left: a voice is not held while its filter's tail decays
// far below that level. A 300 ms release ends them soon after its end.
TEST_F(ModulationSound, ReleasedVoicesAreCountedOutAsTheirReleaseFallsSilent) {
  auto* ahdsr = LoadSineThroughLowPass();
  mpSetDocument->MixerDevice()->mpCutoff->SetValue(70.0f);
  mpSetDocument->MixerDevice()->mpResonance->SetValue(20.0f);
  constexpr int32_t kBlock = 64;
  constexpr float kSilence = 32768.0f / 65536.0f;
  constexpr int32_t kTwoTicksAndABlock = 48000 / 50 + 2 * 94 + kBlock;
  const struct {
    double mReleaseMs;
    int32_t mReleaseBlocks;
    // Freed within this many blocks after the release's end, or -1 for a
    // tail that the filter's output decides.
    int32_t mWithin;
  } cases[] = {{300.0, 225, 26}, {40.0, 30, -1}, {0.0, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mReleaseMs);
    ahdsr->Release()->SetValue(CubicUnit(c.mReleaseMs, 60000.0));
    Settle();
    Direct().Reset();
    for (int32_t note : {48, 52, 55}) {
      Play(note);
      RenderVoices(kBlock);
    }
    for (int32_t block = 0; block < 30; ++block) RenderVoices(kBlock);
    ASSERT_EQ(3, Direct().ActiveChannelCount());
    Direct().NoteOffNow(-1, false);
    int32_t quietFrames = 0;
    int32_t block = 0;
    for (; block < 400 && Direct().ActiveChannelCount() > 0; ++block) {
      RenderVoices(kBlock);
      const int32_t sounding = Direct().ActiveChannelCount();
      // The release's last tick may fall a block early.
      if (block < c.mReleaseBlocks - 1) ASSERT_EQ(3, sounding) << block;
      for (int32_t i = 0; i < kBlock; ++i) {
        quietFrames = std::fabs(mLeft[size_t(i)]) < kSilence ? quietFrames + 1 : 0;
      }
      if (block > c.mReleaseBlocks + 1 && quietFrames > kTwoTicksAndABlock) {
        ASSERT_EQ(0, sounding) << "held after its output fell silent, block " << block;
      }
    }
    EXPECT_EQ(0, Direct().ActiveChannelCount());
    if (c.mWithin >= 0) EXPECT_LE(block, c.mReleaseBlocks + c.mWithin);
  }
}

// A released voice whose gains fell silent is freed only once its filtered
// output has stayed below the silence level (2^-16 of the +-32768 scale)
// for 20 ms: a low resonant ring is not cut where one tick reads it near
// a zero crossing, nor a quiet sample's filtered tail while it is above
// the level. Its output rings above the level after the release first.
TEST_F(ModulationSound, AFilteredReleaseIsFreedOnlyOnceItsOutputStayedSilent) {
  auto* ahdsr = LoadSineThroughLowPass();
  constexpr int32_t kBlock = 64;
  constexpr float kSilence = 32768.0f / 65536.0f;
  constexpr int32_t kQuietSpan = 48000 / 50;
  float* data = mpBuffer->ChannelData(0);
  const std::vector<float> loud(data, data + mpBuffer->FrameCount());
  const struct {
    const char* mName;
    float mGain;
    float mCutoff;
    float mResonance;
    double mReleaseMs;
    // The output rings above this after the release's first 10 ms.
    float mRingsAbove;
  } cases[] = {{"a low resonant ring after a short release", 1.0f, 8.0f, 120.0f, 2.0, 16.0f},
               {"a quiet sample's resonant tail", 0.0063f, 30.0f, 120.0f, 2.0, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    for (size_t i = 0; i < loud.size(); ++i) data[i] = loud[i] * c.mGain;
    mpSetDocument->MixerDevice()->mpCutoff->SetValue(c.mCutoff);
    mpSetDocument->MixerDevice()->mpResonance->SetValue(c.mResonance);
    ahdsr->Release()->SetValue(CubicUnit(c.mReleaseMs, 60000.0));
    Settle();
    Direct().Reset();
    Play(48);
    for (int32_t block = 0; block < 100; ++block) RenderVoices(kBlock);
    ASSERT_EQ(1, Direct().ActiveChannelCount());
    Direct().NoteOffNow(-1, false);
    int32_t quietFrames = 0;
    float loudestAfterRelease = 0.0f;
    int32_t block = 0;
    for (; block < 2000 && Direct().ActiveChannelCount() > 0; ++block) {
      const int32_t quietBefore = quietFrames;
      RenderVoices(kBlock);
      for (int32_t i = 0; i < kBlock; ++i) {
        const float level = std::fabs(mLeft[size_t(i)]);
        quietFrames = level < kSilence ? quietFrames + 1 : 0;
        if (block * kBlock + i > 48000 / 100) loudestAfterRelease = std::max(loudestAfterRelease, level);
      }
      // Before the 200 ms hold, which ends a voice by its own measure.
      if (Direct().ActiveChannelCount() == 0 && block * kBlock < 48000 / 5) {
        EXPECT_GE(quietBefore + kBlock, kQuietSpan) << "freed while it rang, block " << block;
      }
    }
    EXPECT_EQ(0, Direct().ActiveChannelCount());
    EXPECT_GT(loudestAfterRelease, c.mRingsAbove * kSilence);
  }
}

}  // namespace velmora
