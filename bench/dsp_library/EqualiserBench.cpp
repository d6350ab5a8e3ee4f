// Nanoseconds per stereo frame of the 10-band equaliser and of the mixer
// EQ, each against libsox running the same bands (bass, equalizer, treble:
// one effect per band and channel) on the same blocks. Rounds of ours and
// of libsox alternate inside one benchmark so that ratio_to_sox compares
// them under the same machine load; libsox's time includes its conversion
// to and from its integer samples, which is part of using it. The aim is a
// ratio of 1 or less.

#include <benchmark/benchmark.h>
#include <sox.h>

#include <cmath>
#include <string>
#include <vector>

#include "SoxChains.h"
#include "dsp/library/filters/BiquadSections.h"
#include "dsp/library/filters/MixerEqCore.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 44100.0;

void BM_TenBandFilter(benchmark::State& bench) {
  const float frequencies[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  const float widths[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const float gains[10] = {4, -3, 2, -6, 5, -2, 3, -4, 6, -5};
  TPtr<TMultiBandFilter> filters[2] = {
      TPtr<TMultiBandFilter>(new TMultiBandFilter(frequencies, widths, 10, float(kRate))),
      TPtr<TMultiBandFilter>(new TMultiBandFilter(frequencies, widths, 10, float(kRate)))};
  for (TPtr<TMultiBandFilter>& filter : filters) {
    filter->SetGains(gains);
    filter->SnapRamps();
  }
  std::vector<std::vector<std::string>> bands;
  bands.push_back({"bass", SoxNumber(gains[0]), SoxNumber(frequencies[0]), "1s"});
  for (int band = 1; band < 9; ++band)
    bands.push_back({"equalizer", SoxNumber(frequencies[band]), "1o", SoxNumber(gains[band])});
  bands.push_back({"treble", SoxNumber(gains[9]), SoxNumber(frequencies[9]), "1s"});
  TSoxChains sox(bands, kRate, kFrames);
  RunInterleavedWithSox(
      bench, kFrames,
      [&](float* left, float* right) {
        filters[0]->Process(left, kFrames);
        filters[1]->Process(right, kFrames);
      },
      sox);
}

void BM_MixerEq(benchmark::State& bench) {
  TMixerEqCore core;
  core.SetHighGain(6.0f);
  core.SetMidGain(-4.0f);
  core.SetLowGain(5.0f);
  core.SetMidFrequency(0.6f);
  core.SetMidQ(0.5f);
  TSoxChains sox({{"bass", "5", "70", "1s"},
                  {"equalizer", "1480", "1o", "-4"},
                  {"treble", "6", "10500", "1s"}},
                 kRate, kFrames);
  RunInterleavedWithSox(
      bench, kFrames, [&](float* left, float* right) { core.ProcessStereo(left, right, kFrames); },
      sox);
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  return velmora::RunSoxBenchmarks(argc, argv, [] {
    benchmark::RegisterBenchmark("TenBandFilter/Stereo", velmora::BM_TenBandFilter)
        ->UseManualTime();
    benchmark::RegisterBenchmark("MixerEq/Stereo", velmora::BM_MixerEq)->UseManualTime();
  });
}
