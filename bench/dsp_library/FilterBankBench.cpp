// Nanoseconds per stereo frame of every filter bank 3 and filter bank 1
// type, at steady controls (block) and with moving ramps (ramped), of the
// four-pole filter's kinds and of the stereo biquad. Each filter
// benchmark alternates short rounds of the filter and of a low-pass
// biquad on the same signal, so that ratio_to_biquad
// compares the two under the same machine load. The aim for "LP Clean"
// is a ratio within 3.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "BenchSignal.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank3.h"
#include "dsp/library/filters/FourPoleFilter.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 44100.0;

using TClock = std::chrono::steady_clock;

// Fixes the block length, so that a benchmark can create the signal without arguments.
struct TSignal : TBenchSignal {
  TSignal() : TBenchSignal(kFrames) {}
};

// The round of the biquad every bank round is paired with.
class TBiquadRound {
 public:
  // The corner of 1200 Hz is the one BM_FourPoleFilter uses too. The design is done once; the
  // filter state then runs on from round to round.
  TBiquadRound() : mLeft(kFrames), mRight(kFrames) { mBiquad.Design(0, 1200.0, kRate, 0.9, 0.0); }

  // Returns the seconds taken by one block. The copies come before the clock starts, and they are
  // needed each time because the filter works in place and would otherwise be fed its own output.
  double Run(const TSignal& signal) {
    mLeft = signal.left;
    mRight = signal.right;
    const TClock::time_point start = TClock::now();
    mBiquad.ProcessStereo(mLeft.data(), mRight.data(), kFrames);
    // Makes the compiler treat the filtered samples as observed, so that it cannot drop the work
    // or move the writes past the second clock reading.
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(TClock::now() - start).count();
  }

 private:
  TRbjBiquad mBiquad;
  std::vector<float> mLeft, mRight;
};

// A stereo process timed in rounds alternating with the biquad's (in
// turns).
// Between rounds, untimed, prepare(round) may move the controls.
template <typename TPrepare, typename TProcess>
void RunBesideBiquad(benchmark::State& bench, TPrepare&& prepare, TProcess&& process) {
  // Stays untouched; both sides copy from it, so every round starts from the same samples.
  const TSignal signal;
  std::vector<float> left(kFrames), right(kFrames);
  TBiquadRound biquad;
  double seconds = 0.0, biquadSeconds = 0.0;
  int64_t rounds = 0;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    turns.Run(
        [&] {
          left = signal.left;
          right = signal.right;
          // Runs before the timing starts, so the cost of moving controls is left out. Rounds
          // count from 0.
          prepare(rounds);
          const double round = PeerRounds::TimeOf([&] { process(left.data(), right.data()); });
          // Only the filter's own time is reported as iteration time; the biquad's goes into the
          // counters alone.
          bench.SetIterationTime(round);
          seconds += round;
        },
        [&] { biquadSeconds += biquad.Run(signal); });
    ++rounds;
  }
  // One frame count serves both sides, so a turn has to run each side exactly once. For example,
  // 1000 rounds are 256000 frames, and 0.00256 s over them gives 10 ns per frame.
  const double frames = double(rounds) * kFrames;
  bench.counters["ns_per_frame"] = seconds * 1e9 / frames;
  bench.counters["biquad_ns_per_frame"] = biquadSeconds * 1e9 / frames;
  bench.counters["ratio_to_biquad"] = biquadSeconds > 0.0 ? seconds / biquadSeconds : 0.0;
}

// args: type, ramped
void BM_FilterBank3(benchmark::State& bench) {
  const int32_t type = int32_t(bench.range(0));
  const bool ramped = bench.range(1) != 0;
  TFilterBank3 bank;
  bank.SetSampleRate(kRate);
  bank.SetType(type);
  TRampable<float> cutoff, resonance, drive;
  // The cutoff step depends on the filter type, while resonance and drive share one step.
  cutoff.SetStep(FilterBank3CutoffRampStep(type));
  resonance.SetStep(FilterBank3ResonanceRampStep());
  drive.SetStep(FilterBank3ResonanceRampStep());
  // The ramps start at rest on the same values that the steady case passes to ProcessStereoBlock.
  cutoff.SetCurrentAndTarget(64.0f);
  resonance.SetCurrentAndTarget(50.0f);
  drive.SetCurrentAndTarget(10.0f);
  RunBesideBiquad(
      bench,
      [&](int64_t round) {
        if (!ramped) return;
        // New targets each round keep the ramps moving.
        const bool up = (round & 1) == 0;
        // Even rounds aim high and odd rounds low, so a new target is set every 256 frames: cutoff
        // goes to 100, then 30, then 100 again.
        cutoff.SetTarget(up ? 100.0f : 30.0f);
        resonance.SetTarget(up ? 90.0f : 20.0f);
        drive.SetTarget(up ? 40.0f : 0.0f);
      },
      [&](float* left, float* right) {
        if (ramped)
          bank.ProcessStereoRamped(cutoff, resonance, drive, left, right, kFrames);
        else
          bank.ProcessStereoBlock(64.0f, 50.0f, 10.0f, left, right, kFrames);
      });
}

// args: type, ramped; one bank per channel.
void BM_FilterBank1(benchmark::State& bench) {
  const int32_t type = int32_t(bench.range(0));
  const bool ramped = bench.range(1) != 0;
  TFilterBank1::NeedBiquads();
  TFilterBank1 banks[2];
  // Each channel has its own ramps, so that processing the left buffer does not move the values
  // from which the right one starts.
  TRampable<float> cutoff[2], resonance[2];
  for (int c = 0; c < 2; ++c) {
    banks[c].SetType(type);
    cutoff[c].SetCurrentAndTarget(64.0f);
    resonance[c].SetCurrentAndTarget(50.0f);
  }
  RunBesideBiquad(
      bench,
      [&](int64_t round) {
        // With ramped false the loop ends at once and the controls stay at 64 and 50. Here round 0
        // aims low, the reverse of BM_FilterBank3.
        for (int c = 0; c < 2 && ramped; ++c) {
          cutoff[c].SetTarget(round & 1 ? 100.0f : 30.0f);
          resonance[c].SetTarget(round & 1 ? 90.0f : 20.0f);
        }
      },
      [&](float* left, float* right) {
        float* buffers[2] = {left, right};
        for (int c = 0; c < 2; ++c) {
          if (ramped)
            banks[c].ProcessRamped(&cutoff[c], &resonance[c], buffers[c], kFrames);
          else
            banks[c].ProcessMono(64.0f, 50.0f, buffers[c], kFrames);
        }
      });
}

// args: kind
void BM_FourPoleFilter(benchmark::State& bench) {
  TFourPoleFilter filter;
  filter.Design(int32_t(bench.range(0)), 1200.0, kRate, 0.5, 6.0);
  // The design is fixed, so there is nothing to prepare between rounds.
  RunBesideBiquad(
      bench, [](int64_t) {},
      [&](float* left, float* right) { filter.ProcessStereo(left, right, kFrames); });
}

// Times the reference biquad with no partner. Its ns_per_frame can be held against
// biquad_ns_per_frame of the paired benchmarks to see how much the alternation itself costs.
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
  // Type 0 is left out, here and for filter bank 3.
  for (int32_t type = 1; type < TFilterBank1::kNumTypes; ++type)
    for (int ramped = 0; ramped < 2; ++ramped) {
      const std::string label = std::string("FilterBank1/") + FilterBank1TypeName(type).CString() +
                                (ramped ? "/StereoRamped" : "/StereoBlock");
      // The argument order must match range(0) and range(1) in the benchmark function. The label
      // dies with this pass of the loop, which is fine because the library keeps its own copy of
      // the name.
      benchmark::RegisterBenchmark(label.c_str(), BM_FilterBank1)
          ->Args({type, ramped})
          ->UseManualTime();
    }
  // All six kinds share one name and are told apart by the argument appended to it.
  for (int32_t kind = 0; kind < 6; ++kind)
    benchmark::RegisterBenchmark("FourPoleFilter/Stereo", BM_FourPoleFilter)
        ->Arg(kind)
        ->UseManualTime();
  for (int32_t type = 1; type < TFilterBank3::kNumTypes; ++type)
    for (int ramped = 0; ramped < 2; ++ramped) {
      // Held in a variable so that the characters CString points to outlive the building of the
      // label.
      TString name = FilterBank3TypeName(type);
      const std::string label = std::string("FilterBank3/") + name.CString() +
                                (ramped ? "/StereoRamped" : "/StereoBlock");
      benchmark::RegisterBenchmark(label.c_str(), BM_FilterBank3)->Args({type, ramped})->UseManualTime();
    }
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  // Fills the tables before any benchmark builds or runs a filter.
  velmora::InitCurveLookupTables();
  velmora::Register();
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows; anything left over ends the run with exit code 1 before
  // a benchmark starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
