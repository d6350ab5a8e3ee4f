// Nanoseconds per stereo frame of the 10-band equaliser and of the mixer
// EQ, each against libsox running the same bands (bass, equalizer, treble:
// one effect per band and channel) on the same blocks. Rounds of ours and
// of libsox alternate inside one benchmark so that ratio_to_sox compares
// them under the same machine load; libsox's time includes its conversion
// to and from its integer samples, which is part of using it. The aim is a
// ratio of 1 or less.

#include <benchmark/benchmark.h>
#include <sox.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "BenchSignal.h"
#include "dsp/library/filters/BiquadSections.h"
#include "dsp/library/filters/MixerEqCore.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 44100.0;

using TClock = std::chrono::steady_clock;

// One libsox effect per band and channel, run by their own flow calls.
class TSoxBands {
 public:
  explicit TSoxBands(const std::vector<std::vector<std::string>>& bands) {
    for (int channel = 0; channel < 2; ++channel) {
      for (const std::vector<std::string>& band : bands) {
        sox_effect_t* effect = sox_create_effect(sox_find_effect(band[0].c_str()));
        std::vector<char*> arguments;
        for (size_t i = 1; i < band.size(); ++i)
          arguments.push_back(const_cast<char*>(band[i].c_str()));
        sox_effect_options(effect, int(arguments.size()), arguments.data());
        const sox_signalinfo_t signal = {kRate, 1, 32, 0, nullptr};
        effect->in_signal = signal;
        effect->out_signal = signal;
        effect->handler.start(effect);
        mEffects[channel].push_back(effect);
      }
    }
  }
  ~TSoxBands() {
    for (auto& effects : mEffects)
      for (sox_effect_t* effect : effects) {
        effect->handler.stop(effect);
        sox_delete_effect(effect);
      }
  }

  void Process(float* left, float* right) {
    float* buffers[2] = {left, right};
    for (int channel = 0; channel < 2; ++channel) {
      SOX_SAMPLE_LOCALS;
      size_t clips = 0;
      for (int32_t i = 0; i < kFrames; ++i)
        mA[i] = SOX_FLOAT_32BIT_TO_SAMPLE(buffers[channel][i] * (1.0f / 32768.0f), clips);
      sox_sample_t* in = mA;
      sox_sample_t* out = mB;
      for (sox_effect_t* effect : mEffects[channel]) {
        size_t inCount = kFrames, outCount = kFrames;
        effect->handler.flow(effect, in, out, &inCount, &outCount);
        std::swap(in, out);
      }
      for (int32_t i = 0; i < kFrames; ++i)
        buffers[channel][i] = SOX_SAMPLE_TO_FLOAT_32BIT(in[i], clips) * 32768.0f;
    }
  }

 private:
  std::vector<sox_effect_t*> mEffects[2];
  sox_sample_t mA[kFrames];
  sox_sample_t mB[kFrames];
};

std::string Text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

template <typename TOurs>
void RunInterleaved(benchmark::State& bench, TOurs&& ours, TSoxBands& sox) {
  const TBenchSignal signal(kFrames);
  std::vector<float> left(kFrames), right(kFrames);
  double ourSeconds = 0.0, soxSeconds = 0.0;
  int64_t rounds = 0;
  for (auto _ : bench) {
    left = signal.left;
    right = signal.right;
    TClock::time_point start = TClock::now();
    ours(left.data(), right.data());
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    bench.SetIterationTime(seconds);
    ourSeconds += seconds;
    left = signal.left;
    right = signal.right;
    start = TClock::now();
    sox.Process(left.data(), right.data());
    benchmark::ClobberMemory();
    soxSeconds += std::chrono::duration<double>(TClock::now() - start).count();
    ++rounds;
  }
  const double frames = double(rounds) * kFrames;
  bench.counters["ns_per_frame"] = ourSeconds * 1e9 / frames;
  bench.counters["sox_ns_per_frame"] = soxSeconds * 1e9 / frames;
  bench.counters["ratio_to_sox"] = soxSeconds > 0.0 ? ourSeconds / soxSeconds : 0.0;
}

void BM_TenBandFilter(benchmark::State& bench) {
  const float frequencies[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  const float widths[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const float gains[10] = {4, -3, 2, -6, 5, -2, 3, -4, 6, -5};
  TPtr<TMultiBandFilter> filters[2] = {
      TPtr<TMultiBandFilter>(new TMultiBandFilter(frequencies, widths, 10, float(kRate))),
      TPtr<TMultiBandFilter>(new TMultiBandFilter(frequencies, widths, 10, float(kRate)))};
  for (TPtr<TMultiBandFilter>& filter : filters) {
    filter->SetGains(gains);
    filter->SnapRamps();
  }
  std::vector<std::vector<std::string>> bands;
  bands.push_back({"bass", Text(gains[0]), Text(frequencies[0]), "1s"});
  for (int band = 1; band < 9; ++band)
    bands.push_back({"equalizer", Text(frequencies[band]), "1o", Text(gains[band])});
  bands.push_back({"treble", Text(gains[9]), Text(frequencies[9]), "1s"});
  TSoxBands sox(bands);
  RunInterleaved(
      bench,
      [&](float* left, float* right) {
        filters[0]->Process(left, kFrames);
        filters[1]->Process(right, kFrames);
      },
      sox);
}

void BM_MixerEq(benchmark::State& bench) {
  TMixerEqCore core;
  core.SetHighGain(6.0f);
  core.SetMidGain(-4.0f);
  core.SetLowGain(5.0f);
  core.SetMidFrequency(0.6f);
  core.SetMidQ(0.5f);
  TSoxBands sox({{"bass", "5", "70", "1s"},
                 {"equalizer", "1480", "1o", "-4"},
                 {"treble", "6", "10500", "1s"}});
  RunInterleaved(
      bench, [&](float* left, float* right) { core.ProcessStereo(left, right, kFrames); }, sox);
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  if (sox_init() != SOX_SUCCESS) return 1;
  benchmark::RegisterBenchmark("TenBandFilter/Stereo", velmora::BM_TenBandFilter)->UseManualTime();
  benchmark::RegisterBenchmark("MixerEq/Stereo", velmora::BM_MixerEq)->UseManualTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sox_quit();
  return 0;
}
