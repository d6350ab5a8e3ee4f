// Output frames per second of every resampler kernel, with and without 4x
// oversampling, against libsamplerate's SRC_LINEAR and SRC_SINC_FASTEST on
// the same data and the same pitch.
//
// items_per_second is the average over the whole run, which other work on
// the machine drags down; best_frames_per_second is the rate of the fastest
// stretch of 64 blocks, the steadier figure when comparing builds.

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/resampler/Resampler.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 65536;
constexpr int32_t kBlock = 256;
constexpr double kRatio = 1.2345;  // source frames per output frame

// Planar channels with their guard frames, and the same data interleaved.
struct TBenchData {
  TBenchData() {
    for (int c = 0; c < 2; ++c) {
      planar[c].resize(kFrames + 3);
      for (int32_t i = 0; i < kFrames; ++i) {
        const double t = double(i) / 44100.0;
        planar[c][size_t(i) + 1] =
            float(12000.0 * std::sin(2.0 * 3.14159265 * (220.0 + 110.0 * c) * t) +
                  3000.0 * std::sin(2.0 * 3.14159265 * 3520.0 * t));
      }
      // A loop over the whole sample: the wrap-around frames as guards.
      planar[c][0] = planar[c][kFrames];
      planar[c][kFrames + 1] = planar[c][1];
      planar[c][kFrames + 2] = planar[c][2];
    }
    interleaved.resize(2 * size_t(kFrames));
    for (int32_t i = 0; i < kFrames; ++i) {
      interleaved[2 * size_t(i)] = planar[0][size_t(i) + 1];
      interleaved[2 * size_t(i) + 1] = planar[1][size_t(i) + 1];
    }
    mono.assign(planar[0].begin() + 1, planar[0].end() - 2);
  }
  std::vector<float> planar[2];
  std::vector<float> interleaved;
  std::vector<float> mono;
};

// The rate of the fastest stretch of kStretch iterations.
class TBestRate {
public:
  explicit TBestRate(int32_t framesPerIteration) : mFramesPerIteration(framesPerIteration) {}

  void Tick() {
    if (++mIterations < kStretch) return;
    const TClock::time_point now = TClock::now();
    const double seconds = std::chrono::duration<double>(now - mStart).count();
    if (mBestSeconds == 0.0 || seconds < mBestSeconds) mBestSeconds = seconds;
    mStart = now;
    mIterations = 0;
  }

  void Report(benchmark::State& bench) const {
    if (mBestSeconds > 0.0)
      bench.counters["best_frames_per_second"] =
          double(kStretch) * mFramesPerIteration / mBestSeconds;
  }

private:
  using TClock = std::chrono::steady_clock;
  static constexpr int kStretch = 64;
  const int32_t mFramesPerIteration;
  TClock::time_point mStart = TClock::now();
  int mIterations = 0;
  double mBestSeconds = 0.0;
};

const TBenchData& Data() {
  static const TBenchData data;
  return data;
}

const TResampler& Resampler() {
  static const std::unique_ptr<TResampler> resampler = std::make_unique<TResampler>();
  return *resampler;
}

// args: interpolation mode, ramping, stereo, oversampling
void BM_Resampler(benchmark::State& bench) {
  const int mode = int(bench.range(0));
  const bool ramping = bench.range(1) != 0;
  const bool stereo = bench.range(2) != 0;
  const TBenchData& data = Data();
  TResamplerState state;
  state.mNumChannels = stereo ? 2 : 1;
  state.mNumFrames = kFrames;
  state.mpLeftData = data.planar[0].data() + 1;
  state.mpRightData = stereo ? data.planar[1].data() + 1 : nullptr;
  state.mInterpolation = mode;
  state.mOversampling = bench.range(3) != 0;
  state.mStep = int64_t(std::llround(kRatio * 4294967296.0));
  state.mLoopMode = 1;
  state.mLoopStart = 0;
  state.mLoopEnd = kFrames;
  state.mVolume = 0.7f;
  // A counted ramp long enough to keep the voice on the ramping kernels.
  if (ramping) state.mModulationVolumeRamp.SetTarget(0.5f, 1 << 30);

  std::vector<float> left(4 * kBlock), right(4 * kBlock);
  const TResampler& resampler = Resampler();
  TBestRate best(kBlock);
  for (auto _ : bench) {
    benchmark::DoNotOptimize(resampler.Render(state, left.data(), right.data(), kBlock));
    benchmark::ClobberMemory();
    best.Tick();
  }
  if (ramping != !state.AreRampsSettled()) bench.SkipWithError("ramp state changed");
  bench.SetItemsProcessed(int64_t(bench.iterations()) * kBlock);
  best.Report(bench);
}

void RegisterResampler() {
  const char* modes[] = {"Direct", "Linear", "Cubic", "Sinc"};
  for (int oversampling = 0; oversampling < 2; ++oversampling)
    for (int mode = 3; mode >= 0; --mode)
      for (int ramping = 1; ramping >= 0; --ramping)
        for (int stereo = 1; stereo >= 0; --stereo) {
          const std::string name = std::string("Resampler/") + modes[mode] +
                                   (ramping ? "Ramping" : "Settled") +
                                   (stereo ? "Stereo" : "Mono") +
                                   (oversampling ? "/Oversampled" : "");
          benchmark::RegisterBenchmark(name.c_str(), BM_Resampler)
              ->Args({mode, ramping, stereo, oversampling});
        }
}

// args: converter type, channels
void BM_Libsamplerate(benchmark::State& bench) {
  const int channels = int(bench.range(1));
  const TBenchData& data = Data();
  const float* input = channels == 2 ? data.interleaved.data() : data.mono.data();
  int error = 0;
  SRC_STATE* converter = src_new(int(bench.range(0)), channels, &error);
  if (converter == nullptr) {
    bench.SkipWithError(src_strerror(error));
    return;
  }
  std::vector<float> output(size_t(kBlock) * size_t(channels));
  const long inputFrames = long(kBlock * kRatio) + 64;
  long offset = 0;
  TBestRate best(kBlock);
  for (auto _ : bench) {
    if (offset + inputFrames > kFrames) offset = 0;
    SRC_DATA block{};
    block.data_in = input + offset * channels;
    block.input_frames = inputFrames;
    block.data_out = output.data();
    block.output_frames = kBlock;
    block.src_ratio = 1.0 / kRatio;
    if (src_process(converter, &block) != 0) {
      bench.SkipWithError("src_process failed");
      break;
    }
    offset += block.input_frames_used;
    benchmark::DoNotOptimize(block.output_frames_gen);
    benchmark::ClobberMemory();
    best.Tick();
  }
  src_delete(converter);
  bench.SetItemsProcessed(int64_t(bench.iterations()) * kBlock);
  best.Report(bench);
}

void RegisterLibsamplerate() {
  const struct {
    const char* name;
    int type;
  } converters[] = {{"SincFastest", SRC_SINC_FASTEST}, {"Linear", SRC_LINEAR}};
  for (const auto& converter : converters)
    for (int channels = 2; channels >= 1; --channels) {
      const std::string name = std::string("Libsamplerate/") + converter.name +
                               (channels == 2 ? "Stereo" : "Mono");
      benchmark::RegisterBenchmark(name.c_str(), BM_Libsamplerate)
          ->Args({converter.type, channels});
    }
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  RegisterResampler();
  RegisterLibsamplerate();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
