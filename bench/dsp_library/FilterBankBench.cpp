// Nanoseconds per stereo frame of every filter bank 3 type, at steady
// controls (block) and with moving ramps (ramped), and of the stereo
// biquad. Each filter bank benchmark alternates short rounds of the bank
// and of a low-pass biquad on the same signal, so that ratio_to_biquad
// compares the two under the same machine load. The aim for "LP Clean"
// is a ratio within 3.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/library/CurveTables.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/FilterBank3.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 44100.0;

using TClock = std::chrono::steady_clock;

struct TSignal {
  TSignal() : left(kFrames), right(kFrames) {
    for (int32_t i = 0; i < kFrames; ++i) {
      left[size_t(i)] = float(12000.0 * std::sin(i * 0.05) + 3000.0 * std::sin(i * 1.3));
      right[size_t(i)] = float(11000.0 * std::sin(i * 0.07) + 2500.0 * std::sin(i * 0.9));
    }
  }
  std::vector<float> left, right;
};

// The round of the biquad every bank round is paired with.
class TBiquadRound {
 public:
  TBiquadRound() : mLeft(kFrames), mRight(kFrames) { mBiquad.Design(0, 1200.0, kRate, 0.9, 0.0); }

  double Run(const TSignal& signal) {
    mLeft = signal.left;
    mRight = signal.right;
    const TClock::time_point start = TClock::now();
    mBiquad.ProcessStereo(mLeft.data(), mRight.data(), kFrames);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(TClock::now() - start).count();
  }

 private:
  TRbjBiquad mBiquad;
  std::vector<float> mLeft, mRight;
};

// args: type, ramped
void BM_FilterBank3(benchmark::State& bench) {
  const int32_t type = int32_t(bench.range(0));
  const bool ramped = bench.range(1) != 0;
  const TSignal signal;
  TFilterBank3 bank;
  bank.SetSampleRate(kRate);
  bank.SetType(type);
  TRampable<float> cutoff, resonance, drive;
  cutoff.SetStep(FilterBank3CutoffRampStep(type));
  resonance.SetStep(FilterBank3ResonanceRampStep());
  drive.SetStep(FilterBank3ResonanceRampStep());
  cutoff.SetCurrentAndTarget(64.0f);
  resonance.SetCurrentAndTarget(50.0f);
  drive.SetCurrentAndTarget(10.0f);
  std::vector<float> left(kFrames), right(kFrames);
  TBiquadRound biquad;
  double bankSeconds = 0.0, biquadSeconds = 0.0;
  int64_t round = 0;
  for (auto _ : bench) {
    left = signal.left;
    right = signal.right;
    if (ramped) {
      // New targets each round keep the ramps moving.
      const bool up = (round & 1) == 0;
      cutoff.SetTarget(up ? 100.0f : 30.0f);
      resonance.SetTarget(up ? 90.0f : 20.0f);
      drive.SetTarget(up ? 40.0f : 0.0f);
    }
    const TClock::time_point start = TClock::now();
    if (ramped)
      bank.ProcessStereoRamped(cutoff, resonance, drive, left.data(), right.data(), kFrames);
    else
      bank.ProcessStereoBlock(64.0f, 50.0f, 10.0f, left.data(), right.data(), kFrames);
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    bench.SetIterationTime(seconds);
    bankSeconds += seconds;
    biquadSeconds += biquad.Run(signal);
    ++round;
  }
  const double frames = double(round) * kFrames;
  bench.counters["ns_per_frame"] = bankSeconds * 1e9 / frames;
  bench.counters["biquad_ns_per_frame"] = biquadSeconds * 1e9 / frames;
  bench.counters["ratio_to_biquad"] = biquadSeconds > 0.0 ? bankSeconds / biquadSeconds : 0.0;
}

void BM_RbjBiquad(benchmark::State& bench) {
  const TSignal signal;
  TBiquadRound biquad;
  double seconds = 0.0;
  int64_t rounds = 0;
  for (auto _ : bench) {
    const double round = biquad.Run(signal);
    bench.SetIterationTime(round);
    seconds += round;
    ++rounds;
  }
  bench.counters["ns_per_frame"] = seconds * 1e9 / (double(rounds) * kFrames);
}

void Register() {
  benchmark::RegisterBenchmark("RbjBiquad/Stereo", BM_RbjBiquad)->UseManualTime();
  for (int32_t type = 1; type < TFilterBank3::kNumTypes; ++type)
    for (int ramped = 0; ramped < 2; ++ramped) {
      TString name = FilterBank3TypeName(type);
      const std::string label = std::string("FilterBank3/") + name.CString() +
                                (ramped ? "/StereoRamped" : "/StereoBlock");
      benchmark::RegisterBenchmark(label.c_str(), BM_FilterBank3)->Args({type, ramped})->UseManualTime();
    }
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  velmora::InitCurveLookupTables();
  velmora::Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
