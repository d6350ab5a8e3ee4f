// Nanoseconds per stereo frame at 48 kHz of the filter and equaliser
// devices, their own block processing in 256-frame blocks, settled, each
// against libsox running comparable effects on the same blocks in
// interleaved rounds (ratio_to_sox: ours over libsox's time):
// - "EQ 10" with every band at +6 or -6 dB against ten chained
//   "equalizer" effects (aim: a ratio of 1 or less);
// - "Mixer EQ" against "bass", "equalizer" and "treble" (aim: 1 or less);
// - "Digital Filter"'s "Butterworth 8n" low-pass at 1x against four
//   chained "lowpass" biquads with the Butterworth Qs (aim: 1 or less);
// - each "Analog Filter" model at 1x against one "lowpass" biquad (aim:
//   "2P K35" within 3 times it).

#include <benchmark/benchmark.h>
#include <sox.h>

#include <string>
#include <vector>

#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/AnalogFilterDspDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDspDevice.h"
#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MixerEqDspDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDspDevice.h"
#include "devices_time_dynamics/DeviceBench.h"
#include "support/BenchConfig.h"
#include "support/DspBenchInstance.h"

namespace velmora {

namespace {

using DeviceBench::kFrames;
using DeviceBench::kRate;
using DeviceBench::RunDeviceAgainstSox;
using DeviceBench::SettledAt48k;

void BM_Eq10(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TEq10Device> model(new TEq10Device());
  std::vector<std::vector<std::string>> bands;
  for (int band = 0; band < model->BandCount(); ++band) {
    const float gain = band % 2 ? -6.0f : 6.0f;
    model->Gain(band)->SetValue(gain);
    bands.push_back({"equalizer", SoxNumber(model->Frequency(band)->Value()),
                     SoxNumber(model->BandWidth(band)->Value()) + "o", SoxNumber(gain)});
  }
  TPtr<TEq10DspDevice> dsp = SettledAt48k<TEq10DspDevice>(model.Get());
  TSoxChains sox(bands, double(kRate), kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void BM_MixerEq(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TMixerEqDevice> model(new TMixerEqDevice());
  model->mpLowGain->SetValue(6.0f);
  model->mpMidGain->SetValue(-4.0f);
  model->mpHiGain->SetValue(3.0f);
  TPtr<TMixerEqDspDevice> dsp = SettledAt48k<TMixerEqDspDevice>(model.Get());
  TSoxChains sox({{"bass", "6", "70"}, {"equalizer", "2200", "1q", "-4"}, {"treble", "3", "10500"}},
                 double(kRate), kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void BM_DigitalButterworth8(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TDigitalFilterDevice> model(new TDigitalFilterDevice());
  model->mModel.SetEnumValue(TDigitalFilterDevice::kButterworth8);
  model->mOversamplingFactor.SetEnumValue(TOversampler::kFactor1x);
  model->mpCutoff->SetValue(0.5f);
  TPtr<TDigitalFilterDspDevice> dsp = SettledAt48k<TDigitalFilterDspDevice>(model.Get());
  const std::string corner = SoxNumber(DigitalFilterDesign(0.0f, 0.5f, 0.0f, 0.0f, kRate).mCutoff);
  TSoxChains sox({{"lowpass", corner, "0.5098q"},
                  {"lowpass", corner, "0.6013q"},
                  {"lowpass", corner, "0.9000q"},
                  {"lowpass", corner, "2.5629q"}},
                 double(kRate), kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void BM_AnalogFilter(benchmark::State& bench, TAnalogFilterDevice::TModel filterModel) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TPtr<TAnalogFilterDevice> model(new TAnalogFilterDevice());
  model->mModel.SetEnumValue(filterModel);
  model->mOversamplingFactor.SetEnumValue(TOversampler::kFactor1x);
  model->mpCutoff->SetValue(0.5f);
  model->mpResonance->SetValue(0.5f);
  TPtr<TAnalogFilterDspDevice> dsp = SettledAt48k<TAnalogFilterDspDevice>(model.Get());
  TSoxChains sox({{"lowpass", SoxNumber(AnalogFilterCutoffHz(0.5f)), "0.707q"}}, double(kRate),
                 kFrames);
  RunDeviceAgainstSox(bench, *dsp, sox);
}

void Register() {
  benchmark::RegisterBenchmark("Eq10/AllBands6dB/Stereo48k", BM_Eq10)->UseManualTime();
  benchmark::RegisterBenchmark("MixerEq/Stereo48k", BM_MixerEq)->UseManualTime();
  benchmark::RegisterBenchmark("DigitalFilter/Butterworth8n/LowPass/Stereo48k",
                               BM_DigitalButterworth8)
      ->UseManualTime();
  const std::pair<const char*, TAnalogFilterDevice::TModel> models[] = {
      {"AnalogFilter/2P K35/Stereo48k", TAnalogFilterDevice::k2PoleK35},
      {"AnalogFilter/2P Moog/Stereo48k", TAnalogFilterDevice::k2PoleMoog},
      {"AnalogFilter/4P Moog/Stereo48k", TAnalogFilterDevice::k4PoleMoog},
      {"AnalogFilter/4P Diode/Stereo48k", TAnalogFilterDevice::k4PoleDiode}};
  for (const auto& [name, filterModel] : models) {
    benchmark::RegisterBenchmark(name, BM_AnalogFilter, filterModel)->UseManualTime();
  }
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-filter-eq-bench");
  return velmora::RunSoxBenchmarks(argc, argv, &velmora::Register);
}
