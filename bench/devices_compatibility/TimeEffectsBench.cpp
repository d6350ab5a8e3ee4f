// Nanoseconds per stereo frame at 48 kHz of "mpReverb" and "Comb Filter",
// each device's own block processing in 256-frame blocks, against libsox's
// reverb (on interleaved stereo) and "echos" (one chain per channel) on the
// same blocks in interleaved rounds. The aim: at least as fast as libsox
// (ratio_to_peer and ratio_to_sox of 1 or less).

#include <benchmark/benchmark.h>
#include <sox.h>

#include "devices/compatibility/CombDevice.h"
#include "devices/compatibility/CombDspDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/Reverb2DspDevice.h"
#include "dsp_library/SoxChains.h"
#include "foundation/threads/ThreadManager.h"
#include "support/BenchConfig.h"
#include "support/DspBenchInstance.h"
#include "support/SoxReverb.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kRate = 48000;

// Two seconds of decay, the densest room: against libsox's reverb at 50 %
// reverberance.
void BM_MpReverb(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TReverb2Device> model(new TReverb2Device());
  model->mQualitySetup = 2;
  model->mpReverbTime->SetValue(20.0f);
  TPtr<TReverb2DspDevice> dsp(new TReverb2DspDevice(model.Get()));
  dsp->SetSampleRate(kRate);
  TScopedThreadRole role(kThreadRoleAudio);
  RunAgainstSoxReverb(bench, double(kRate), kFrames,
                      [&](float* left, float* right) { dsp->Process(left, right, kFrames); });
}

// The default tuning (a delay of about 5.3 ms) with feedback: against one
// echo of that delay.
void BM_CombFilter(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TCombDevice> model(new TCombDevice());
  model->mpDryOut->SetValue(0.5f);
  TSoxChains sox({{"echos", "0.8", "0.9", "5.3", "0.7"}}, double(kRate), kFrames);
  TPtr<TCombDspDevice> dsp(new TCombDspDevice(model.Get()));
  dsp->SetSampleRate(kRate);
  TScopedThreadRole role(kThreadRoleAudio);
  RunInterleavedWithSox(
      bench, kFrames, [&](float* left, float* right) { dsp->Process(left, right, kFrames); }, sox);
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-time-effects-bench");
  return velmora::RunSoxBenchmarks(argc, argv, [] {
    benchmark::RegisterBenchmark("MpReverb/Quality2", velmora::BM_MpReverb)->UseManualTime();
    benchmark::RegisterBenchmark("CombFilter/Default", velmora::BM_CombFilter)->UseManualTime();
  });
}
