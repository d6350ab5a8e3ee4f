// The edits that change a sample's length, the rate conversion of
// AdjustSampleType next to libsamplerate's best sinc, and the onset
// detection of a click track, on a 10-million-frame stereo sample.

#include "SampleStructuralBench.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BenchWorld.h"
#include "editors/sample/OnsetSampleSlicer.h"
#include "editors/sample/SampleEditorModule.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleProcessor.h"
#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SampleFileAccess.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace {

constexpr int32_t kLongFrames = 10000000;
constexpr int32_t kPastedFrames = 1000000;
constexpr int32_t kSampleRate = 44100;
// Each round remakes the long sample first: a few rounds bound the run.
constexpr int kEditRounds = 5;

// The song's second sample, remade for each round; the processor records
// no undo data.
struct TStructuralBench {
  TStructuralBench()
      : mLeft(PeerRounds::Signal(kLongFrames, 30000.0, 1)),
        mRight(PeerRounds::Signal(kLongFrames, 30000.0, 2)) {
    TBenchWorld& world = BenchWorld();
    InitializeSampleEditor();
    TSampleEditorPrefs::Instance()->mUndoInSampleEditor = false;
    auto& instrument = static_cast<TVelmoraInstrument&>(*world.mpSong->Instrument(0));
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    // Appended behind the samples that are already there. A later insertion at index 0 moves it,
    // so its index is looked up when needed and not stored.
    mpSample = generator.InsertSample(generator.SampleCount(), false, false, 0);
    mpProcessor = new TSampleProcessor(world.mpSong.Get(), nullptr);
  }
  // The signal again, 16 bits at 44.1 kHz, selected, with a cursor.
  void Reset(int cursor) {
    TInstrumentSampleGenerator& generator = *mpSample->SampleGenerator();
    generator.SetSelectedSampleIndex(mpSample->SampleIndex());
    mpSample->CreateSampleData(kLongFrames, 2, 16, kSampleRate);
    std::copy(mLeft.begin(), mLeft.end(), mpSample->Buffer()->ChannelData(0));
    std::copy(mRight.begin(), mRight.end(), mpSample->Buffer()->ChannelData(1));
    // An empty range is the cursor. Paste and InsertSilence get their position from it; the
    // deletion replaces it with a real selection.
    mpSample->SetSelectionRange(TRange<int>{cursor, cursor});
    mpSample->SetSelectedChannel(TAudioTypes::kChannelLeftAndRight);
  }
  // A clipboard of the signal's first frames, written once.
  void FillClipboard() {
    if (!mClipboardFilled) {
      if (!TClipboard::SampleSlot()) {
        TClipboard::CreateInstance();
      }
      // An earlier edit may have left the sample changed, and the clipboard should hold the plain
      // signal.
      Reset(0);
      const TString path = TempFileName(TDirectory::Temp(), TString(u".wav"));
      mpSample->SaveRangeToFile(0, kPastedFrames, TSample::kAllChannels, path, kSampleFileWav,
                                false);
      // The slot is given the path of the file and not its frames, so the file has to stay in
      // place for the pastes that follow.
      TClipboard::SetFilePath(TClipboard::SampleSlot(), path);
      mClipboardFilled = true;
    }
  }

  std::vector<float> mLeft, mRight;
  TSample* mpSample = nullptr;
  TPtr<TSampleProcessor> mpProcessor;
  bool mClipboardFilled = false;
};

// A world apart from the one behind the processor benchmarks: both functions have internal
// linkage, and this one holds its own sample in the same instrument.
TStructuralBench& Bench() {
  static TStructuralBench sBench;
  return sBench;
}

// An edit timed alone after its reset; nanoseconds per frame of the sample.
template <typename TEdit>
void RunEdit(benchmark::State& bench, int cursor, TEdit edit) {
  TStructuralBench& world = Bench();
  double seconds = 0.0;
  int64_t rounds = 0;
  for (auto _ : bench) {
    // Outside the timed span, but needed before each edit; a second deletion would otherwise start
    // from a sample that is already shorter.
    world.Reset(cursor);
    const PeerRounds::TClock::time_point start = PeerRounds::TClock::now();
    edit(world);
    benchmark::ClobberMemory();
    const double round = PeerRounds::SecondsSince(start);
    bench.SetIterationTime(round);
    seconds += round;
    ++rounds;
  }
  bench.counters["ns_per_frame"] = seconds * 1e9 / (double(rounds) * kLongFrames);
}

// libsamplerate's best sinc on both channels.
void ConvertWithLibsamplerate(const std::vector<float>& input, double ratio) {
  // Room for the rounded-up length and one frame more. 10,000,000 frames at 48000 / 44100 make
  // 10,884,353.7, so the buffer gets 10,884,355.
  const long outFrames = long(std::ceil(double(input.size()) * ratio)) + 1;
  // Allocated and zeroed within the call, so this belongs to the time counted for libsamplerate.
  std::vector<float> output(size_t(outFrames), 0.0f);
  SRC_DATA data{};
  data.data_in = input.data();
  data.input_frames = long(input.size());
  data.data_out = output.data();
  data.output_frames = outFrames;
  data.src_ratio = ratio;
  // The last argument is the number of interleaved channels. Ours are kept in separate vectors, so
  // the function is called once for the left and once for the right.
  src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
  // The converted frames are not used further; this keeps the compiler from treating them as dead.
  benchmark::DoNotOptimize(output.data());
}

// Clicks of decaying noise every quarter second.
float Click(int i) {
  // 11025 frames are a quarter of a second at 44.1 kHz. What follows depends on t and not on i, so
  // all clicks are identical: frame 11025 has the value of frame 0.
  const int t = i % 11025;
  // The unsigned product wraps modulo 2^32, which is well defined and scatters neighbouring values
  // of t.
  const uint32_t hash = uint32_t(t) * 2654435761u;
  // The top 24 bits of the hash become a number from -1 up to but not including 1, and the
  // envelope falls to 1/e after 250 frames, about 5.7 ms. At t = 0 the hash is 0, so a click
  // starts at -20000, its loudest value.
  return float(20000.0 * std::exp(-t / 250.0) * (double(hash >> 8) / double(1u << 24) * 2.0 - 1.0));
}

}  // namespace

void RegisterStructuralBenchmarks() {
  benchmark::RegisterBenchmark("DeleteSelection",
                               [](benchmark::State& bench) {
                                 RunEdit(bench, 0, [](TStructuralBench& world) {
                                   // Reset leaves just a cursor, so the selection is made here,
                                   // inside the timing. Eight million frames lie behind the
                                   // removed part.
                                   world.mpSample->SetSelectionRange(TRange<int>{1000000, 2000000});
                                   world.mpProcessor->Process(kSampleDeleteSelection);
                                 });
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(kEditRounds);
  benchmark::RegisterBenchmark(
      "Paste1MFrames",
      [](benchmark::State& bench) {
        // Has to come before RunEdit, because it resets the sample itself. It is not part of the
        // manually set times.
        Bench().FillClipboard();
        RunEdit(bench, kLongFrames / 2,
                [](TStructuralBench& world) { world.mpProcessor->Process(kSamplePaste); });
        // The sample still holds the result of the last round, as Reset runs at the start of a
        // round and not at its end. A paste that did nothing would otherwise pass for a very fast
        // one.
        if (Bench().mpSample->FrameCount() != kLongFrames + kPastedFrames) {
          bench.SkipWithError("the paste left the sample as it was");
        }
      })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(kEditRounds);
  benchmark::RegisterBenchmark("InsertSilence1MFrames",
                               [](benchmark::State& bench) {
                                 RunEdit(bench, kLongFrames / 2, [](TStructuralBench& world) {
                                   world.mpProcessor->InsertSilence(kPastedFrames);
                                 });
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(kEditRounds);
  // 44100 -> 48000 Hz, ours (libresample's high quality) against
  // libsamplerate's best sinc on the same two channels.
  benchmark::RegisterBenchmark("AdjustSampleType44100To48000",
                               [](benchmark::State& bench) {
                                 // Does not use RunEdit, since both converters are timed in the
                                 // same iteration.
                                 TStructuralBench& world = Bench();
                                 PeerRounds::TRounds rounds;
                                 for (auto _ : bench) {
                                   world.Reset(0);
                                   PeerRounds::TClock::time_point start = PeerRounds::TClock::now();
                                   // Two channels and 16 bits are what the sample has already; the
                                   // rate is the one thing that changes.
                                   world.mpProcessor->AdjustSampleType(2, 16, 48000,
                                                                       TMonoConversion::kMix);
                                   benchmark::ClobberMemory();
                                   const double seconds = PeerRounds::SecondsSince(start);
                                   bench.SetIterationTime(seconds);
                                   rounds.mOurs += seconds;
                                   start = PeerRounds::TClock::now();
                                   // Reads the stored signal, which our conversion of the sample
                                   // does not touch, so both sides start from the same frames.
                                   ConvertWithLibsamplerate(world.mLeft, 48000.0 / 44100.0);
                                   ConvertWithLibsamplerate(world.mRight, 48000.0 / 44100.0);
                                   rounds.mPeer += PeerRounds::SecondsSince(start);
                                   // Input frames are counted, not the larger number that comes
                                   // out.
                                   rounds.mFrames += kLongFrames;
                                 }
                                 rounds.Report(bench);
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  // No peer: frames analysed per second at the default sensitivity.
  benchmark::RegisterBenchmark(
      "OnsetDetectionClickTrack",
      [](benchmark::State& bench) {
        TStructuralBench& world = Bench();
        // Needed for the length, the rate and the format; the signal it copies in is overwritten
        // by the clicks.
        world.Reset(0);
        for (int c = 0; c < 2; ++c) {
          float* pData = world.mpSample->Buffer()->ChannelData(c);
          // Rounded to whole numbers for the 16-bit sample, and the same in both channels.
          // 10,000,000 frames hold the starts of 908 clicks, against which the "onsets" counter
          // can be read.
          for (int i = 0; i < kLongFrames; ++i) pData[i] = std::round(Click(i));
        }
        TPtr<TOnsetSampleSlicer> pSlicer(new TOnsetSampleSlicer());
        int64_t onsets = 0;
        for (auto _ : bench) {
          onsets = int64_t(pSlicer->DetectOnsets(*world.mpSample).size());
          benchmark::ClobberMemory();
        }
        bench.counters["onsets"] = double(onsets);
        // The frames of one iteration, which the library multiplies by the iterations and divides
        // by the time: half a second per iteration would show as 20 million frames per second.
        bench.counters["frames_per_second"] =
            benchmark::Counter(double(kLongFrames), benchmark::Counter::kIsIterationInvariantRate);
      })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(kEditRounds);
}

}  // namespace velmora
