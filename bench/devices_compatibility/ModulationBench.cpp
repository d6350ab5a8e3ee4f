// Nanoseconds per stereo frame of "Chorus", "Flanger" and "Phaser" at
// 48 kHz, the devices' own block processing in 256-frame blocks with their
// default settings (the parameters at rest), against libsox's "chorus",
// "flanger" and "phaser" (one per channel) on the same blocks, in
// interleaved rounds. The aim: each at least as fast as its libsox peer
// (ratio_to_sox of 1 or less).

#include <benchmark/benchmark.h>
#include <sox.h>

#include <string>
#include <vector>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/ChorusDspDevice.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/FlangerDspDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/PhaserDspDevice.h"
#include "dsp_library/SoxChains.h"
#include "foundation/threads/ThreadManager.h"
#include "support/BenchConfig.h"
#include "support/DspBenchInstance.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kRate = 48000;

template <typename TModel, typename TDsp>
void RunModulation(benchmark::State& bench, const std::vector<std::string>& soxEffect) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TModel> model(new TModel());
  TPtr<TDsp> dsp(new TDsp(model.Get()));
  dsp->SetSampleRate(kRate);
  TSoxChains sox({soxEffect}, double(kRate), kFrames);
  TScopedThreadRole role(kThreadRoleAudio);
  RunInterleavedWithSox(
      bench, kFrames, [&](float* left, float* right) { dsp->Process(left, right, kFrames); }, sox);
}

// A chorus voice of 25 ms swung 2 ms at 1 Hz, a flanger and a phaser with
// libsox's defaults.
void BM_Chorus(benchmark::State& bench) {
  RunModulation<TChorusDevice, TChorusDspDevice>(
      bench, {"chorus", "0.7", "0.9", "25", "0.4", "1", "2", "-s"});
}
void BM_Flanger(benchmark::State& bench) {
  RunModulation<TFlangerDevice, TFlangerDspDevice>(bench, {"flanger"});
}
void BM_Phaser(benchmark::State& bench) {
  RunModulation<TPhaserDevice, TPhaserDspDevice>(bench, {"phaser"});
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-modulation-bench");
  return velmora::RunSoxBenchmarks(argc, argv, [] {
    benchmark::RegisterBenchmark("Compatibility/Chorus", velmora::BM_Chorus)->UseManualTime();
    benchmark::RegisterBenchmark("Compatibility/Flanger", velmora::BM_Flanger)->UseManualTime();
    benchmark::RegisterBenchmark("Compatibility/Phaser", velmora::BM_Phaser)->UseManualTime();
  });
}
