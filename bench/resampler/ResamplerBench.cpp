// Speed of every resampler kernel, with and without 4x oversampling, as a
// ratio to libsamplerate's converter for the same mode on the same data, the
// same pitch and the same channel count: sinc against SRC_SINC_FASTEST,
// cubic and linear against SRC_LINEAR (it has no cubic converter), direct
// against SRC_ZERO_ORDER_HOLD.
//
// Both sides run in one benchmark, in alternating short rounds (the order
// swapped every round), and the ratio is their total times over the whole
// run, so load from other work on the machine falls on both alike.
//
//   resampler_bench [--vector_build=plain|avx2|wide] [benchmark flags]
//
// --vector_build lowers the resampler's vector build (default: the widest
// the processor has). A table of the ratios follows the usual output.

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dsp/library/VectorBuild.h"
#include "dsp/resampler/Resampler.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 65536;
constexpr int32_t kBlock = 256;
// Blocks per side and round: a few microseconds for the fastest kernels, a
// few hundred for libsamplerate's sinc.
constexpr int kRoundBlocks = 16;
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

const TBenchData& Data() {
  static const TBenchData data;
  return data;
}

const TResampler& Resampler() {
  static const std::unique_ptr<TResampler> resampler = std::make_unique<TResampler>();
  return *resampler;
}

struct TKernelCase {
  TAudioTypes::TSampleInterpolationMode mode;
  bool ramping;
  bool stereo;
  bool oversampling;
};

// One voice of the resampler, looping over the whole sample.
class TResamplerSide {
public:
  explicit TResamplerSide(const TKernelCase& c) : mRamping(c.ramping) {
    const TBenchData& data = Data();
    mState.mNumChannels = c.stereo ? 2 : 1;
    mState.mNumFrames = kFrames;
    mState.mpLeftData = data.planar[0].data() + 1;
    mState.mpRightData = c.stereo ? data.planar[1].data() + 1 : nullptr;
    mState.mInterpolation = c.mode;
    mState.mOversampling = c.oversampling;
    mState.mStep = int64_t(std::llround(kRatio * 4294967296.0));
    mState.mLoopMode = TAudioTypes::TLoopMode::kForward;
    mState.mLoopStart = 0;
    mState.mLoopEnd = kFrames;
    mState.mVolume = 0.7f;
    // A counted ramp long enough to keep the voice on the ramping kernels.
    if (c.ramping) mState.mModulationVolumeRamp.SetTarget(0.5f, 1 << 30);
  }

  void RenderBlock() {
    benchmark::DoNotOptimize(Resampler().Render(mState, mLeft.data(), mRight.data(), kBlock));
    benchmark::ClobberMemory();
  }

  bool KeptItsKernel() const { return mRamping == !mState.AreRampsSettled(); }

private:
  const bool mRamping;
  TResamplerState mState;
  std::vector<float> mLeft = std::vector<float>(4 * kBlock);
  std::vector<float> mRight = std::vector<float>(4 * kBlock);
};

// libsamplerate on the same data, block by block.
class TLibsamplerateSide {
public:
  TLibsamplerateSide(int converter, int channels) : mChannels(channels) {
    int error = 0;
    mpConverter = src_new(converter, channels, &error);
    if (mpConverter == nullptr) mError = src_strerror(error);
    mOutput.resize(size_t(kBlock) * size_t(channels));
  }
  ~TLibsamplerateSide() {
    if (mpConverter != nullptr) src_delete(mpConverter);
  }
  TLibsamplerateSide(const TLibsamplerateSide&) = delete;
  TLibsamplerateSide& operator=(const TLibsamplerateSide&) = delete;

  const char* Error() const { return mError; }

  void RenderBlock() {
    const TBenchData& data = Data();
    const float* input = mChannels == 2 ? data.interleaved.data() : data.mono.data();
    const long inputFrames = long(kBlock * kRatio) + 64;
    if (mOffset + inputFrames > kFrames) mOffset = 0;
    SRC_DATA block{};
    block.data_in = input + mOffset * mChannels;
    block.input_frames = inputFrames;
    block.data_out = mOutput.data();
    block.output_frames = kBlock;
    block.src_ratio = 1.0 / kRatio;
    if (src_process(mpConverter, &block) != 0) mError = "src_process failed";
    mOffset += block.input_frames_used;
    benchmark::DoNotOptimize(block.output_frames_gen);
    benchmark::ClobberMemory();
  }

private:
  const int mChannels;
  SRC_STATE* mpConverter = nullptr;
  const char* mError = nullptr;
  std::vector<float> mOutput;
  long mOffset = 0;
};

struct TPeer {
  int converter;
  const char* name;
};

TPeer PeerOf(TAudioTypes::TSampleInterpolationMode mode) {
  switch (mode) {
    case TAudioTypes::TSampleInterpolationMode::kSinc:
      return {SRC_SINC_FASTEST, "SRC_SINC_FASTEST"};
    case TAudioTypes::TSampleInterpolationMode::kCubic:
    case TAudioTypes::TSampleInterpolationMode::kLinear:
      return {SRC_LINEAR, "SRC_LINEAR"};
    default:
      return {SRC_ZERO_ORDER_HOLD, "SRC_ZERO_ORDER_HOLD"};
  }
}

using TClock = std::chrono::steady_clock;

template <class TSide>
double TimeRound(TSide& side) {
  const TClock::time_point start = TClock::now();
  for (int b = 0; b < kRoundBlocks; ++b) side.RenderBlock();
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// One iteration is one round of each side.
void BM_Kernel(benchmark::State& bench, TKernelCase c) {
  const TPeer peer = PeerOf(c.mode);
  TResamplerSide ours(c);
  TLibsamplerateSide theirs(peer.converter, c.stereo ? 2 : 1);
  if (theirs.Error() != nullptr) {
    bench.SkipWithError(theirs.Error());
    return;
  }
  // Warm both up outside the measurement.
  TimeRound(ours);
  TimeRound(theirs);

  double ourSeconds = 0.0;
  double theirSeconds = 0.0;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    turns.Run([&] { ourSeconds += TimeRound(ours); }, [&] { theirSeconds += TimeRound(theirs); });
  }
  if (theirs.Error() != nullptr) bench.SkipWithError(theirs.Error());
  if (!ours.KeptItsKernel()) bench.SkipWithError("ramp state changed");

  const double frames = double(bench.iterations()) * kRoundBlocks * kBlock;
  bench.counters["ours_frames_per_second"] = frames / ourSeconds;
  bench.counters["peer_frames_per_second"] = frames / theirSeconds;
  bench.counters["ratio"] = theirSeconds / ourSeconds;
  bench.SetLabel(std::string("vs ") + peer.name + (c.stereo ? " stereo" : " mono"));
}

const char* ModeName(TAudioTypes::TSampleInterpolationMode mode) {
  switch (mode) {
    case TAudioTypes::TSampleInterpolationMode::kSinc:
      return "Sinc";
    case TAudioTypes::TSampleInterpolationMode::kCubic:
      return "Cubic";
    case TAudioTypes::TSampleInterpolationMode::kLinear:
      return "Linear";
    default:
      return "Direct";
  }
}

void RegisterKernels() {
  const TAudioTypes::TSampleInterpolationMode modes[] = {
      TAudioTypes::TSampleInterpolationMode::kSinc, TAudioTypes::TSampleInterpolationMode::kCubic,
      TAudioTypes::TSampleInterpolationMode::kLinear, TAudioTypes::TSampleInterpolationMode::kNone};
  for (bool oversampling : {false, true})
    for (TAudioTypes::TSampleInterpolationMode mode : modes)
      for (bool ramping : {true, false})
        for (bool stereo : {true, false}) {
          const std::string name = std::string("Resampler/") + ModeName(mode) +
                                   (ramping ? "Ramping" : "Settled") +
                                   (stereo ? "Stereo" : "Mono") +
                                   (oversampling ? "/Oversampled" : "");
          benchmark::RegisterBenchmark(name.c_str(), BM_Kernel,
                                       TKernelCase{mode, ramping, stereo, oversampling});
        }
}

// The console output, then one line per benchmark: both rates and the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto ratio = run.counters.find("ratio");
      if (ratio == run.counters.end()) continue;
      const std::string name = run.benchmark_name();
      if (mRows.count(name) == 0) mOrder.push_back(name);
      mRows[name] = {run.counters.at("ours_frames_per_second").value,
                     run.counters.at("peer_frames_per_second").value, ratio->second.value,
                     run.report_label};
    }
  }

  void PrintTable(const char* build) const {
    std::printf("\nRatios to libsamplerate, %s build (output frames/s, M):\n", build);
    std::printf("%-44s %9s %9s %7s  %s\n", "kernel", "ours", "peer", "ratio", "peer");
    for (const std::string& name : mOrder) {
      const TRow& row = mRows.at(name);
      std::printf("%-44s %9.1f %9.1f %7.2f  %s\n", name.c_str(), row.ours / 1e6, row.peer / 1e6,
                  row.ratio, row.label.c_str());
    }
  }

private:
  struct TRow {
    double ours;
    double peer;
    double ratio;
    std::string label;
  };
  std::map<std::string, TRow> mRows;
  std::vector<std::string> mOrder;
};

// Takes --vector_build=... out of the arguments and selects that build.
bool SelectVectorBuild(int& argc, char** argv) {
  const char* const prefix = "--vector_build=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) != 0) continue;
    const std::string value = argv[i] + std::strlen(prefix);
    TVectorBuild build;
    if (value == "plain") {
      build = TVectorBuild::kPlain;
    } else if (value == "avx2") {
      build = TVectorBuild::kAvx2;
    } else if (value == "wide") {
      build = TVectorBuild::kWide;
    } else {
      std::fprintf(stderr, "unknown vector build '%s' (plain, avx2 or wide)\n", value.c_str());
      return false;
    }
    if (SetVectorBuild(build) != build) {
      std::fprintf(stderr, "this processor lacks the %s build\n", value.c_str());
      return false;
    }
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    --i;
  }
  return true;
}

const char* VectorBuildName() {
  switch (VectorBuild()) {
    case TVectorBuild::kWide: return "512-bit";
    case TVectorBuild::kAvx2: return "AVX2";
    default:
      return "plain";
  }
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  if (!SelectVectorBuild(argc, argv)) return 1;
  RegisterKernels();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("resampler_vector_build", VectorBuildName());
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable(VectorBuildName());
  benchmark::Shutdown();
  return 0;
}
