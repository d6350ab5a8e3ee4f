// The processor's operations on a 10-million-frame stereo sample, each
// round followed by libsox's nearest effect on the same frames, and the
// snapshot of the whole range made and restored.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "SampleStructuralBench.h"
#include "SoxChains.h"
#include "editors/sample/RestoreableSampleState.h"
#include "editors/sample/SampleEditorModule.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleProcessor.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 10000000;
constexpr int32_t kRate = 44100;

// The song's first sample, holding the signal at 16 bits; the processor
// records no undo data, so that the rounds time the operations alone.
struct TProcessorBench {
  // The song comes from the shared world, so that world is made first. The signal's channels are
  // built at kFrames before the body runs, and the sample is created at the same length, which
  // Refill relies on when it copies without checking sizes.
  TProcessorBench() : mSignal(kFrames) {
    TBenchWorld& world = BenchWorld();
    InitializeSampleEditor();
    TSampleEditorPrefs::Instance()->mUndoInSampleEditor = false;
    auto& instrument = static_cast<TVelmoraInstrument&>(*world.mpSong->Instrument(0));
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    mpSample = generator.InsertSample(0, false, false, 0);
    generator.SetSelectedSampleIndex(0);
    mpSample->CreateSampleData(kFrames, 2, 16, kRate);
    // Whole numbers, as a 16-bit sample holds them. Flooring the stored signal rather than the
    // sample's copy gives the processor and libsox the same input.
    for (std::vector<float>* pChannel : {&mSignal.left, &mSignal.right}) {
      for (float& value : *pChannel) value = std::floor(value);
    }
    mpProcessor = new TSampleProcessor(world.mpSong.Get(), nullptr);
  }
  // The operations change the sample in place, so a round has to start from the signal again;
  // otherwise a second Normalize would find frames that are already normalized. Selection and
  // channel are set anew as well. The buffer is not resized here, so an operation run through this
  // struct must leave the sample at kFrames frames.
  void Refill() {
    std::copy(mSignal.left.begin(), mSignal.left.end(), mpSample->Buffer()->ChannelData(0));
    std::copy(mSignal.right.begin(), mSignal.right.end(), mpSample->Buffer()->ChannelData(1));
    mpSample->SetSelectionRange(TRange<int>{0, kFrames});
    mpSample->SetSelectedChannel(TAudioTypes::kChannelLeftAndRight);
  }

  TBenchSignal mSignal;
  TSample* mpSample = nullptr;
  TPtr<TSampleProcessor> mpProcessor;
};

// Built on the first call, which comes from inside a running benchmark and not from registration.
// The cost of making the signal and the sample falls outside the manually timed spans.
TProcessorBench& Bench() {
  static TProcessorBench sBench;
  return sBench;
}

// Ours on the sample, then libsox's chain on copies of the same frames.
template <typename TOurs>
void RunAgainstSox(benchmark::State& bench, TOurs ours, const std::vector<std::vector<std::string>>& effects) {
  using PeerRounds::SecondsSince;
  using PeerRounds::TClock;
  TProcessorBench& world = Bench();
  TSoxChains sox(effects, kRate, kFrames);
  // Allocated once before the rounds. The assignments in the loop find the same size and only
  // copy.
  std::vector<float> left(static_cast<size_t>(kFrames));
  std::vector<float> right(static_cast<size_t>(kFrames));
  double ourSeconds = 0.0, soxSeconds = 0.0;
  int64_t rounds = 0;
  for (auto _ : bench) {
    world.Refill();
    TClock::time_point start = TClock::now();
    ours(*world.mpProcessor);
    // Makes the compiler treat the written frames as observed before the clock is read, so the
    // work cannot be moved past the end of the timing.
    benchmark::ClobberMemory();
    const double seconds = SecondsSince(start);
    // This is the time the benchmark reports. The refill, the copies and the libsox run stay out
    // of it, and libsox's time appears in the counters alone.
    bench.SetIterationTime(seconds);
    ourSeconds += seconds;
    left = world.mSignal.left;
    right = world.mSignal.right;
    start = TClock::now();
    sox.Process(left.data(), right.data());
    benchmark::ClobberMemory();
    soxSeconds += SecondsSince(start);
    ++rounds;
  }
  // A frame covers both channels. A round of 10 ms over 10,000,000 frames gives 0.010 * 1e9 / 1e7
  // = 1 ns per frame; a ratio below 1 means that the processor was faster than libsox.
  const double totalFrames = double(rounds) * kFrames;
  bench.counters["ns_per_frame"] = ourSeconds * 1e9 / totalFrames;
  bench.counters["sox_ns_per_frame"] = soxSeconds * 1e9 / totalFrames;
  bench.counters["ratio_to_sox"] = soxSeconds > 0.0 ? ourSeconds / soxSeconds : 0.0;
}

void RegisterOperation(const char* name, TSampleOperation kind, std::vector<std::vector<std::string>> effects) {
  // The kind and the effects are captured by value, since the benchmark runs after this function
  // has returned.
  benchmark::RegisterBenchmark(name, [kind, effects](benchmark::State& bench) {
    RunAgainstSox(bench, [kind](TSampleProcessor& processor) { processor.Process(kind); }, effects);
  })->UseManualTime()->Unit(benchmark::kMillisecond);
}

void RegisterBenchmarks() {
  RegisterStructuralBenchmarks();
  // The suffix "s" makes libsox read the number as samples and not as seconds, so both fades
  // stretch over the whole sample.
  const std::string length = std::to_string(kFrames) + "s";
  RegisterOperation("Reverse", kSampleReverse, {{"reverse"}});
  // A fixed gain of 6 dB without a search for the peak. The ratio compares the cost of two passes
  // here, not equal results.
  RegisterOperation("Normalize", kSampleNormalize, {{"gain", "6"}});
  RegisterOperation("FadeIn", kSampleFadeIn, {{"fade", "t", length}});
  RegisterOperation("FadeOut", kSampleFadeOut, {{"fade", "t", "0", length, length}});
  RegisterOperation("Invert", kSampleInvert, {{"vol", "-1"}});
  RegisterOperation("CrossFade", kSampleCrossFade, {{"reverse"}});
  RegisterOperation("DcAdjust", kSampleDcAdjust, {{"highpass", "-1", "1"}});
  benchmark::RegisterBenchmark("AdjustVolume", [](benchmark::State& bench) {
    // A factor of 0.5 is close to -6 dB, as 10^(-6/20) is about 0.501.
    RunAgainstSox(bench, [](TSampleProcessor& processor) { processor.AdjustVolume(0.5f); }, {{"gain", "-6"}});
  })->UseManualTime()->Unit(benchmark::kMillisecond);
  // The undo snapshot of the whole range, written to its file and read back.
  benchmark::RegisterBenchmark("RangeSnapshotMadeAndRestored", [](benchmark::State& bench) {
    TProcessorBench& world = Bench();
    world.Refill();
    TVelmoraSong* pSong = BenchWorld().mpSong.Get();
    for (auto _ : bench) {
      // Made inside the loop, so that writing the snapshot is timed along with restoring it. The
      // state also goes out of scope inside the iteration, which counts its release too.
      TPtr<TRestoreableSampleRangeState> pState(new TRestoreableSampleRangeState(
          pSong, 0, 0, TRange<int>{0, kFrames}, TRange<int>{0, kFrames}, TRange<int>{0, kFrames},
          TAudioTypes::kChannelLeftAndRight));
      // Without a file there is nothing to read back, and the round would report a time for work
      // that was not done.
      if (pState->mSampleDataFileRef.Value().IsEmpty()) {
        bench.SkipWithError("the snapshot wrote no file");
        return;
      }
      pState->Restore(pSong);
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) { return velmora::RunSoxBenchmarks(argc, argv, &velmora::RegisterBenchmarks); }
