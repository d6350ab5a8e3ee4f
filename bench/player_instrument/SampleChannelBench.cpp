// N held voices (16, 64, 144, 256) of a looped stereo sample, cubic
// interpolation, rendered in blocks of 64 frames through the sample
// channel, against FluidSynth playing the same number of held notes of a
// looping program (one fluid_synth_write_float per 64-frame block, reverb
// and chorus off, 4th-order interpolation, 48 kHz, one thread).
//
// Both sides run in one benchmark, interleaved, with the counters of
// bench/support.
//
//   sample_channel_bench [--soundfont=path] [benchmark flags]

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dsp/library/Ramps.h"
#include "dsp/resampler/Resampler.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "player/instrument/PlayerSampleChannel.h"
#include "support/VoiceBench.h"

namespace velmora {
namespace {

constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 64;
constexpr int kRoundBlocks = 32;
constexpr int32_t kSampleFrames = 96000;

// The instance, the foundation and the Audio role, so that the voices'
// tick commands come from the Audio role's pool as they do in the player.
class TAudioContext {
 public:
  TAudioContext() : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    InitSystem();
    mRole.emplace(kThreadRoleAudio);
    SetDspSampleRateFactor(kRate);
  }
  ~TAudioContext() {
    mRole.reset();
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(mIndex);
  }

 private:
  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
  std::optional<TScopedThreadRole> mRole;
};

// Two seconds of a stereo chord looped from 0.5 s to its end.
class TBenchSample : public TReferenceCountable, public TPlayerChannelSample {
 public:
  TBenchSample() : mpBuffer(new TSample::TMasterBuffer(kSampleFrames, 2, 16, kRate)) {
    for (int32_t c = 0; c < 2; ++c) {
      float* data = mpBuffer->ChannelData(c);
      for (int32_t i = 0; i < kSampleFrames; ++i) {
        const double t = double(i) / kRate;
        data[i] = float(8000.0 * std::sin(2.0 * M_PI * 220.0 * (1 + c) * t) +
                        3000.0 * std::sin(2.0 * M_PI * 330.0 * t));
      }
    }
    mProperties.mLoopMode = 1;
    mProperties.mLoopStart = kSampleFrames / 4;
    mProperties.mLoopEnd = kSampleFrames;
    mProperties.mInterpolationMode = 2;
    mProperties.mVolume = 0.5f;
  }
  void ReadProperties(TProperties& properties) const override { properties = mProperties; }
  TSample::TBuffer* Buffer() const override { return mpBuffer.Get(); }
  int32_t SliceCount() const override { return 0; }
  int64_t SliceFrame(int32_t) const override { return 0; }

 private:
  TPtr<TSample::TMasterBuffer> mpBuffer;
  TProperties mProperties;
};

// Our side: N channels held on notes around the base note (none at the
// unit step, which would skip the interpolation), each rendered into the
// block through the one shared resampler.
class TOurSide {
 public:
  explicit TOurSide(int32_t voices) : mChannels(size_t(voices)) {
    mpResampler = new TResampler();
    mpSample = new TBenchSample();
    for (int32_t i = 0; i < voices; ++i) {
      TPlayerSampleChannel& channel = mChannels[size_t(i)];
      channel.Bind(0, 0, nullptr, mpSample.Get());
      TPlayerSampleChannelStart start;
      start.mNote = 49 + i % 23;
      start.mBaseNote = 60;
      start.mVolume = 0.8f;
      start.mPanning = 0.2f + 0.6f * float(i % 7) / 6.0f;
      channel.Start(start, 0);
    }
  }
  void RenderBlock() {
    std::memset(mLeft, 0, sizeof(mLeft));
    std::memset(mRight, 0, sizeof(mRight));
    for (TPlayerSampleChannel& channel : mChannels) {
      channel.Render(mpResampler.Get(), mLeft, mRight, kBlock, 0, mScratchLeft, mScratchRight);
    }
    benchmark::DoNotOptimize(mLeft);
    benchmark::ClobberMemory();
  }
  int32_t Sounding() const {
    int32_t count = 0;
    for (const TPlayerSampleChannel& channel : mChannels) count += channel.IsSounding() ? 1 : 0;
    return count;
  }

 private:
  TPtr<TResampler> mpResampler;
  TPtr<TBenchSample> mpSample;
  std::vector<TPlayerSampleChannel> mChannels;
  alignas(64) float mLeft[kBlock];
  alignas(64) float mRight[kBlock];
  alignas(64) float mScratchLeft[4 * kBlock];
  alignas(64) float mScratchRight[4 * kBlock];
};

void BM_HeldVoices(benchmark::State& bench) {
  const int32_t voices = int32_t(bench.range(0));
  TAudioContext context;
  TOurSide ours(voices);
  if (!VoiceBench::RunInterleaved(bench, ours, {voices, kRate, kBlock, kRoundBlocks})) return;
  if (ours.Sounding() != voices) bench.SkipWithError("a held voice stopped");
}

BENCHMARK(BM_HeldVoices)->Arg(16)->Arg(64)->Arg(144)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  velmora::VoiceBench::TakeSoundfontFlag(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
