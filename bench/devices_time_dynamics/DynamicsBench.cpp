// Nanoseconds per stereo frame at 48 kHz of the dynamics devices, their own
// block processing in 256-frame blocks, each against libsox's "compand"
// set up as the nearest compressor, gate or limiter (one per channel, with
// the same look-ahead as its delay), on the same blocks in interleaved
// rounds (ratio_to_sox: ours over libsox's time):
// - "Compressor" at its defaults (aim: a ratio of 1 or less);
// - "Bus Compressor" at its defaults, two detectors and four biquads per
//   frame (aim: 2 or less);
// - "Gate 2" with its side-chain filters in use (aim: 1 or less);
// - "Maximizer" with 6 dB of boost (aim: 1 or less).

#include <benchmark/benchmark.h>
#include <sox.h>

#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/BusCompressorDspDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/CompressorDspDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/Gate2DspDevice.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "devices/time_dynamics/MaximizerDspDevice.h"
#include "devices_time_dynamics/DeviceBench.h"
#include "support/BenchConfig.h"
#include "support/DspBenchInstance.h"

namespace velmora {

namespace {

using DeviceBench::kRate;
using DeviceBench::RunDeviceAgainstSox;
using DeviceBench::SettledAt48k;

void BM_Compressor(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TCompressorDevice> model(new TCompressorDevice());
  TPtr<TCompressorDspDevice> dsp = SettledAt48k<TCompressorDspDevice>(model.Get());
  // 2:1 above -20 dB, 0.1 ms attack, 10 ms release, 2 ms look-ahead.
  TSoxChains sox({{"compand", "0.0001,0.01", "-70,-70,-20,-20,0,-10", "3", "-90", "0.002"}},
                 double(kRate), DeviceBench::kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void BM_BusCompressor(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TBusCompressorDevice> model(new TBusCompressorDevice());
  TPtr<TBusCompressorDspDevice> dsp = SettledAt48k<TBusCompressorDspDevice>(model.Get());
  // 1.25:1 above -22 dB with a soft knee, 0.5 ms attack, 50 ms release,
  // 1 ms look-ahead.
  TSoxChains sox({{"compand", "0.0005,0.05", "6:-70,-70,-22,-22,0,-4.4", "0", "-90", "0.001"}},
                 double(kRate), DeviceBench::kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void BM_Gate2(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TGate2Device> model(new TGate2Device());
  model->mpSideChainHpFreq->SetValue(20.0f);
  model->mpSideChainLpFreq->SetValue(100.0f);
  TPtr<TGate2DspDevice> dsp = SettledAt48k<TGate2DspDevice>(model.Get());
  // Below -18 dB down to silence, 1 ms attack, 100 ms release, 1 ms
  // look-ahead.
  TSoxChains sox({{"compand", "0.001,0.1", "-90,-90,-18.01,-90,-18,-18,0,0", "0", "-90", "0.001"}},
                 double(kRate), DeviceBench::kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void BM_Maximizer(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TMaximizerDevice> model(new TMaximizerDevice());
  model->mpInputGain->SetValue(6.0f);
  TPtr<TMaximizerDspDevice> dsp = SettledAt48k<TMaximizerDspDevice>(model.Get());
  // 6 dB up, limited at -0.02 dB without look-ahead.
  TSoxChains sox({{"compand", "0.00001,0.08", "-90,-84,-6.02,-0.02,0,-0.02", "0", "0", "0"}},
                 double(kRate), DeviceBench::kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void Register() {
  benchmark::RegisterBenchmark("Compressor/Stereo48k", BM_Compressor)->UseManualTime();
  benchmark::RegisterBenchmark("BusCompressor/Stereo48k", BM_BusCompressor)->UseManualTime();
  benchmark::RegisterBenchmark("Gate2/SideChainFiltered/Stereo48k", BM_Gate2)->UseManualTime();
  benchmark::RegisterBenchmark("Maximizer/Boost6dB/Stereo48k", BM_Maximizer)->UseManualTime();
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-dynamics-bench");
  return velmora::RunSoxBenchmarks(argc, argv, &velmora::Register);
}
