// Nanoseconds per stereo frame at 48 kHz of the tempo-synced delays, their
// own block processing in 256-frame blocks, against libsox's "echos" (one
// chain per channel) on the same blocks in interleaved rounds
// (ratio_to_sox: ours over libsox's time):
// - "Delay" at 100 and 200 ms with feedback, against one echo (aim: a
//   ratio of 1 or less);
// - "Multitap" with four taps filtered "In + Feed", against four echoes
//   (aim: 2 or less);
// - "Repeater" repeating sixteenth notes at 120 BPM: ns_per_frame alone.

#include <benchmark/benchmark.h>
#include <sox.h>

#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/modulation_character/RepeaterDspDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/DelayDspDevice.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "devices/time_dynamics/MultitapDspDevice.h"
#include "devices_time_dynamics/DeviceBench.h"
#include "support/BenchConfig.h"
#include "support/DspBenchInstance.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace {

using DeviceBench::kFrames;
using DeviceBench::kRate;
using DeviceBench::RunDeviceAgainstSox;
using DeviceBench::SettledAt48k;

// Long enough for the filter ramps, which start from 0, to settle.
template <typename TDsp>
void WarmUp(TDsp& dsp) {
  TScopedThreadRole role(kThreadRoleAudio);
  std::vector<float> left(kFrames, 0.0f), right(kFrames, 0.0f);
  for (int block = 0; block < 400; ++block) dsp.Process(left.data(), right.data(), kFrames);
}

void BM_Delay(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TDelayDevice> model(new TDelayDevice());
  model->mpLDelay->SetValue(100.0f);
  model->mpRDelay->SetValue(200.0f);
  TPtr<TDelayDspDevice> dsp = SettledAt48k<TDelayDspDevice>(model.Get());
  TSoxChains sox({{"echos", "1", "1", "100", "0.3"}}, double(kRate), kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void BM_Multitap(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TMultitapDevice> model(new TMultitapDevice());
  for (int tap = 0; tap < TMultitapDevice::kTaps; ++tap) {
    const TMultitapDevice::TTap& p = model->Tap(tap);
    p.mpAmount->SetValue(0.5f);
    p.mpDelayLeft->SetValue(100.0f * float(tap + 1));
    p.mpDelayRight->SetValue(110.0f * float(tap + 1));
    p.mpFilterFreq->SetValue(0.7f);
  }
  TPtr<TMultitapDspDevice> dsp = SettledAt48k<TMultitapDspDevice>(model.Get());
  WarmUp(*dsp);
  TSoxChains sox({{"echos", "1", "1", "100", "0.5", "200", "0.5", "300", "0.5", "400", "0.5"}},
                 double(kRate), kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void BM_Repeater(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TRepeaterDevice> model(new TRepeaterDevice());
  model->mpMode->SetValue(2.0f);
  TPtr<TRepeaterDspDevice> dsp = SettledAt48k<TRepeaterDspDevice>(model.Get());
  TScopedThreadRole role(kThreadRoleAudio);
  const std::vector<float> signal = PeerRounds::Signal(kFrames, 20000.0);
  std::vector<float> left(kFrames), right(kFrames);
  double seconds = 0.0, frames = 0.0;
  for (auto _ : bench) {
    left = signal;
    right = signal;
    const PeerRounds::TClock::time_point start = PeerRounds::TClock::now();
    dsp->Process(left.data(), right.data(), kFrames);
    benchmark::ClobberMemory();
    const double round = PeerRounds::SecondsSince(start);
    bench.SetIterationTime(round);
    seconds += round;
    frames += kFrames;
  }
  bench.counters["ns_per_frame"] = seconds * 1e9 / frames;
}

void Register() {
  benchmark::RegisterBenchmark("Delay/Stereo48k", BM_Delay)->UseManualTime();
  benchmark::RegisterBenchmark("Multitap/FourTapsInAndFeed/Stereo48k", BM_Multitap)
      ->UseManualTime();
  benchmark::RegisterBenchmark("Repeater/Sixteenths/Stereo48k", BM_Repeater)->UseManualTime();
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-delay-bench");
  return velmora::RunSoxBenchmarks(argc, argv, &velmora::Register);
}
