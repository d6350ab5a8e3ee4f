// Nanoseconds per stereo frame of "Filter 3" with its "Butterworth 8n"
// model as a low-pass at 48 kHz, the device's own block processing in
// 256-frame blocks: settled (one design per block) and gliding (a design
// per chunk of eight frames, the frequency never coming to rest). Against
// four libsox "lowpass" effects per channel with the Butterworth section
// Qs, chained on the same blocks, in interleaved rounds. The aim: settled
// at least as fast as libsox (ratio_to_sox of 1 or less).

#include <benchmark/benchmark.h>
#include <sox.h>

#include <string>
#include <vector>

#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/Filter3DspDevice.h"
#include "dsp_library/SoxChains.h"
#include "foundation/threads/ThreadManager.h"
#include "support/BenchConfig.h"
#include "support/DspBenchInstance.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kRate = 48000;
constexpr float kFrequency = 0.5f;

void RunFilter3(benchmark::State& bench, bool gliding) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TFilter3Device> model(new TFilter3Device());
  model->mModel.SetEnumValue(TFilter3Device::kButterworth8);
  model->mpFrequency->SetValue(kFrequency);
  TPtr<TFilter3DspDevice> dsp(new TFilter3DspDevice(model.Get()));
  dsp->SetSampleRate(kRate);
  // The libsox sections at the same corner with the Butterworth Qs.
  const std::string corner = SoxNumber(Filter3FrequencyHz(kFrequency));
  TSoxChains sox({{"lowpass", corner, "0.5098q"},
                  {"lowpass", corner, "0.6013q"},
                  {"lowpass", corner, "0.9000q"},
                  {"lowpass", corner, "2.5629q"}},
                 double(kRate), kFrames);
  TScopedThreadRole role(kThreadRoleAudio);
  bool up = false;
  RunInterleavedWithSox(
      bench, kFrames,
      [&](float* left, float* right) {
        if (gliding) {
          up = !up;
          dsp->mFrequency.SetTarget(up ? kFrequency + 0.2f : kFrequency - 0.2f);
        }
        dsp->Process(left, right, kFrames);
      },
      sox);
  bench.counters["designs_per_block"] =
      double(dsp->mButterworth8.DesignCount()) / double(bench.iterations() + 1);
}

void BM_Filter3Settled(benchmark::State& bench) { RunFilter3(bench, false); }
void BM_Filter3Gliding(benchmark::State& bench) { RunFilter3(bench, true); }

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-filter3-bench");
  return velmora::RunSoxBenchmarks(argc, argv, [] {
    benchmark::RegisterBenchmark("Filter3/Butterworth8n/LowPass/Settled",
                                 velmora::BM_Filter3Settled)
        ->UseManualTime();
    benchmark::RegisterBenchmark("Filter3/Butterworth8n/LowPass/Gliding",
                                 velmora::BM_Filter3Gliding)
        ->UseManualTime();
  });
}
