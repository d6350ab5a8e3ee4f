#pragma once

// What the filter benchmarks share to compare against libsox: one chain of
// libsox effects per channel, run by their own flow calls on the engine's
// +-32768 floats, and the rounds of ours and of libsox interleaved inside
// one benchmark so that ratio_to_sox compares them under the same machine
// load. libsox's time includes its conversion to and from its integer
// samples, which is part of using it.

#include <benchmark/benchmark.h>
#include <sox.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "BenchSignal.h"
#include "support/PeerRounds.h"

namespace velmora {

class TSoxChains {
 public:
  // Each effect is its name and its arguments.
  TSoxChains(const std::vector<std::vector<std::string>>& effects, double rate, int32_t frames)
      : mFrames(frames), mA(size_t(frames)), mB(size_t(frames)) {
    for (int channel = 0; channel < 2; ++channel) {
      for (const std::vector<std::string>& band : effects) {
        sox_effect_t* effect = sox_create_effect(sox_find_effect(band[0].c_str()));
        std::vector<char*> arguments;
        for (size_t i = 1; i < band.size(); ++i)
          arguments.push_back(const_cast<char*>(band[i].c_str()));
        sox_effect_options(effect, int(arguments.size()), arguments.data());
        const sox_signalinfo_t signal = {rate, 1, 32, 0, nullptr};
        effect->in_signal = signal;
        effect->out_signal = signal;
        effect->handler.start(effect);
        mEffects[channel].push_back(effect);
      }
    }
  }
  ~TSoxChains() {
    for (auto& effects : mEffects)
      for (sox_effect_t* effect : effects) {
        effect->handler.stop(effect);
        sox_delete_effect(effect);
      }
  }
  TSoxChains(const TSoxChains&) = delete;
  TSoxChains& operator=(const TSoxChains&) = delete;

  void Process(float* left, float* right) {
    float* buffers[2] = {left, right};
    for (int channel = 0; channel < 2; ++channel) {
      SOX_SAMPLE_LOCALS;
      size_t clips = 0;
      for (int32_t i = 0; i < mFrames; ++i)
        mA[size_t(i)] = SOX_FLOAT_32BIT_TO_SAMPLE(buffers[channel][i] * (1.0f / 32768.0f), clips);
      sox_sample_t* in = mA.data();
      sox_sample_t* out = mB.data();
      for (sox_effect_t* effect : mEffects[channel]) {
        size_t inCount = size_t(mFrames), outCount = size_t(mFrames);
        effect->handler.flow(effect, in, out, &inCount, &outCount);
        std::swap(in, out);
      }
      for (int32_t i = 0; i < mFrames; ++i)
        buffers[channel][i] = SOX_SAMPLE_TO_FLOAT_32BIT(in[i], clips) * 32768.0f;
    }
  }

 private:
  int32_t mFrames;
  std::vector<sox_effect_t*> mEffects[2];
  std::vector<sox_sample_t> mA;
  std::vector<sox_sample_t> mB;
};

inline std::string SoxNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Sox's counters from a pairing's rounds.
inline void ReportAgainstSox(benchmark::State& bench, const PeerRounds::TRounds& rounds) {
  bench.counters["ns_per_frame"] = rounds.mOurs * 1e9 / rounds.mFrames;
  bench.counters["sox_ns_per_frame"] = rounds.mPeer * 1e9 / rounds.mFrames;
  bench.counters["ratio_to_sox"] = rounds.mPeer > 0.0 ? rounds.mOurs / rounds.mPeer : 0.0;
}

// Each round runs ours and libsox in turns on fresh copies of the signal;
// only ours is the benchmark's manual time.
template <typename TOurs>
void RunInterleavedWithSox(benchmark::State& bench, int32_t frames, TOurs&& ours, TSoxChains& sox) {
  const TBenchSignal signal(frames);
  std::vector<float> left(static_cast<size_t>(frames));
  std::vector<float> right(static_cast<size_t>(frames));
  PeerRounds::TRounds rounds;
  PeerRounds::TTurns turns;
  const auto fresh = [&] {
    left = signal.left;
    right = signal.right;
  };
  for (auto _ : bench) {
    turns.Run(
        [&] {
          fresh();
          const double seconds = PeerRounds::TimeOf([&] { ours(left.data(), right.data()); });
          bench.SetIterationTime(seconds);
          rounds.mOurs += seconds;
        },
        [&] {
          fresh();
          rounds.mPeer += PeerRounds::TimeOf([&] { sox.Process(left.data(), right.data()); });
        });
    rounds.mFrames += frames;
  }
  ReportAgainstSox(bench, rounds);
}

// The main of a benchmark program against libsox: libsox started, the
// benchmarks the function registers run as the arguments ask, libsox ended.
inline int RunSoxBenchmarks(int argc, char** argv, void (*registerBenchmarks)()) {
  if (sox_init() != SOX_SUCCESS) return 1;
  registerBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sox_quit();
  return 0;
}

}  // namespace velmora
