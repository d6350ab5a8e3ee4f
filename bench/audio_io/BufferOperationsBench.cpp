// Nanoseconds per sample of the audio buffer routines next to memcpy of the
// same bytes. Each benchmark alternates short rounds of the routine and of
// memcpy on buffers of the same size, so that ratio_to_memcpy compares the
// two under the same machine load. The routines run inside a block's
// floating-point mode, as in the engine. The aim is a ratio within 1.5.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "audio_io/AudioPlayer.h"
#include "audio_io/BufferOperations.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace {

using TClock = std::chrono::steady_clock;

// Rounds of many calls, so that the clock's own cost stays small.
constexpr int kCallsPerRound = 64;

struct TBuffers {
  explicit TBuffers(int32_t frames) : a(size_t(frames)), b(size_t(frames)), c(size_t(frames)), d(size_t(frames)) {
    for (int32_t i = 0; i < frames; ++i) {
      a[size_t(i)] = float((i * 7919) % 2001 - 1000) * 20.0f;
      b[size_t(i)] = float((i * 104729) % 3001 - 1500) * 10.0f;
    }
  }
  std::vector<float> a, b, c, d;
};

using TRoutine = void (*)(TBuffers& buffers, int32_t frames);

// Each routine's work on one channel of `frames` samples, next to a memcpy
// of as many bytes as it writes.
const struct {
  const char* mName;
  TRoutine mRoutine;
  int mChannelsWritten;
} kRoutines[] = {
    {"CopyFloatBuffer", [](TBuffers& x, int32_t n) { CopyFloatBuffer(x.a.data(), x.c.data(), n); }, 1},
    {"ZeroStereoFloatBuffers", [](TBuffers& x, int32_t n) { ZeroStereoFloatBuffers(x.c.data(), x.d.data(), n); }, 2},
    {"AddFloatBuffer", [](TBuffers& x, int32_t n) { AddFloatBuffer(x.a.data(), x.c.data(), n); }, 1},
    {"ScaleFloatBuffer", [](TBuffers& x, int32_t n) { ScaleFloatBuffer(x.a.data(), x.c.data(), n, 0.5f); }, 1},
    {"ScaleStereoFloatBuffersInPlace",
     [](TBuffers& x, int32_t n) { ScaleStereoFloatBuffersInPlace(x.c.data(), x.d.data(), n, 0.999f); }, 2},
    {"MixStereoWithGains",
     [](TBuffers& x, int32_t n) { MixStereoWithGains(x.a.data(), x.b.data(), x.c.data(), x.d.data(), n, 0.5f, 0.25f); },
     2},
    {"SumToScaledBuffer", [](TBuffers& x, int32_t n) { SumToScaledBuffer(x.a.data(), x.b.data(), x.c.data(), n); }, 1},
    {"ClipStereoToInt16Range", [](TBuffers& x, int32_t n) { ClipStereoToInt16Range(x.c.data(), x.d.data(), n); }, 2},
};

double TimeRound(const std::function<void()>& work) {
  const TClock::time_point start = TClock::now();
  for (int i = 0; i < kCallsPerRound; ++i) {
    work();
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// args: routine index, frames
void BM_BufferRoutine(benchmark::State& bench) {
  const auto& routine = kRoutines[bench.range(0)];
  const int32_t frames = int32_t(bench.range(1));
  TBuffers buffers(frames);
  std::vector<float> copySource(size_t(frames) * 2, 1.0f);
  std::vector<float> copyTarget(size_t(frames) * 2);
  const size_t copyBytes = sizeof(float) * size_t(frames) * size_t(routine.mChannelsWritten);
  double routineSeconds = 0.0;
  double memcpySeconds = 0.0;
  int64_t rounds = 0;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    turns.Run(
        [&] {
          const double seconds = TimeRound([&] { routine.mRoutine(buffers, frames); });
          bench.SetIterationTime(seconds);
          routineSeconds += seconds;
        },
        [&] {
          memcpySeconds +=
              TimeRound([&] { std::memcpy(copyTarget.data(), copySource.data(), copyBytes); });
        });
    ++rounds;
  }
  const double samples = double(rounds) * kCallsPerRound * frames * routine.mChannelsWritten;
  bench.counters["ns_per_sample"] = routineSeconds * 1e9 / samples;
  bench.counters["memcpy_ns_per_sample"] = memcpySeconds * 1e9 / samples;
  bench.counters["ratio_to_memcpy"] = memcpySeconds > 0.0 ? routineSeconds / memcpySeconds : 0.0;
}

void Register() {
  for (size_t i = 0; i < sizeof(kRoutines) / sizeof(kRoutines[0]); ++i) {
    for (int64_t frames : {256, 4096}) {
      benchmark::RegisterBenchmark((std::string(kRoutines[i].mName) + "/" + std::to_string(frames)).c_str(),
                                   BM_BufferRoutine)
          ->Args({int64_t(i), frames})
          ->UseManualTime();
    }
  }
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  velmora::SetDspBufferRoutines(&velmora::VectorDspBufferRoutines());
  const velmora::TScopedAudioFloatingPointMode mode;
  velmora::Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
