// Nanoseconds per stereo frame of the "#Multiband Send" audio side at
// 48 kHz in 256-frame blocks, every band kept, for each crossover type;
// no Debian library splits into Linkwitz-Riley bands, so the peer is the
// device's own "Steep FIR" (three 65-tap filters), run in alternating
// rounds on the same signal: ratio_to_peer is the type's cost over the
// FIR bank's (below 1 is cheaper). "LR8 gliding" moves both splits all
// the time, so its coefficients are designed once per sample. The aim:
// "LR8" no dearer than "Steep FIR".

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/routing/CrossoverDspDevice.h"
#include "foundation/threads/ThreadManager.h"
#include "support/BenchConfig.h"
#include "support/DspBenchInstance.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kRate = 48000;

// A model with every band kept, of the type, and its audio side at 48 kHz.
struct TCrossover {
  explicit TCrossover(TCrossoverDevice::TCrossoverType type) : mpModel(new TCrossoverDevice()) {
    for (int band = 0; band < 3; ++band) mpModel->MuteSourceObservable(band) = false;
    mpModel->CrossoverTypeObservable().SetEnumValue(type);
    mpDsp = new TCrossoverDspDevice(mpModel.Get());
    TScopedThreadRole role(kThreadRoleAudio);
    mpDsp->SetSampleRate(kRate);
    mpDsp->SetBlockSize(kFrames);
  }

  TPtr<TCrossoverDevice> mpModel;
  TPtr<TCrossoverDspDevice> mpDsp;
};

void RunCrossover(benchmark::State& bench, TCrossoverDevice::TCrossoverType type, bool gliding) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TCrossover ours(type);
  TCrossover peer(TCrossoverDevice::kSteepFir);
  const std::vector<float> signal = PeerRounds::Signal(2 * kFrames, 20000.0);
  std::vector<float> left(kFrames), right(kFrames);
  TScopedThreadRole role(kThreadRoleAudio);
  bool up = false;
  const auto run = [&](TCrossoverDspDevice& dsp) {
    left.assign(signal.begin(), signal.begin() + kFrames);
    right.assign(signal.begin() + kFrames, signal.end());
    dsp.Process(left.data(), right.data(), kFrames);
  };
  PeerRounds::RunRounds(
      bench, kFrames,
      [&] {
        if (gliding) {
          // Targets far enough away that the ramps never settle.
          up = !up;
          ours.mpDsp->mSplitLowRamp.SetTarget(up ? 0.2f : 0.45f);
          ours.mpDsp->mSplitHighRamp.SetTarget(up ? 0.65f : 0.9f);
        }
        run(*ours.mpDsp);
      },
      [&] { run(*peer.mpDsp); });
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  using velmora::TCrossoverDevice;
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-crossover-bench");
  struct TCase {
    const char* mName;
    TCrossoverDevice::TCrossoverType mType;
    bool mGliding;
  };
  for (const TCase& test : {TCase{"MultibandSend/LR2", TCrossoverDevice::kLR2, false},
                            TCase{"MultibandSend/LR4", TCrossoverDevice::kLR4, false},
                            TCase{"MultibandSend/LR8", TCrossoverDevice::kLR8, false},
                            TCase{"MultibandSend/LR8Gliding", TCrossoverDevice::kLR8, true},
                            TCase{"MultibandSend/FastFIR", TCrossoverDevice::kFastFir, false},
                            TCase{"MultibandSend/SteepFIR", TCrossoverDevice::kSteepFir, false}}) {
    benchmark::RegisterBenchmark(test.mName, [test](benchmark::State& bench) {
      velmora::RunCrossover(bench, test.mType, test.mGliding);
    })->UseManualTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
