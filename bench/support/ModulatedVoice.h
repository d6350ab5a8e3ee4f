#pragma once

// The modulation the voice benchmarks give their instrument's samples, as
// FluidSynth gives every voice its envelopes, filter and LFOs: an AHDSR on
// Volume and another on Cutoff, a vibrato LFO on Pitch, and a resonant
// low-pass of filter bank 3. Swept, a 5 Hz sine LFO moves the cutoff in
// place of its envelope: 70 +- 32 of 127, about 580 Hz to 7.2 kHz.
// ModulateSample returns the SoundFont generators that give FluidSynth's
// voices the same: its volume envelope with our volume AHDSR's times and
// sustain, its filter over our cutoff's range, moved by its modulation
// envelope with our cutoff AHDSR's times (or swept as ours), and its
// vibrato LFO at our vibrato's rate and depth.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/VoiceBench.h"

namespace velmora {

namespace VoiceBench {

// FluidSynth's generators (see VoiceBench::TPeerVoice) for a voice shaped as
// the AHDSR shapes ours: its times in timecents, its sustain as the
// envelope's attenuation (volume, in centibels over 96 dB) or its fall (0.1 %).
inline void AddPeerEnvelope(std::vector<std::pair<int, float>>& generators,
                            const TSampleAhdsrModulationDevice& ahdsr, bool volume) {
  // attack, hold, decay, sustain and release of the volume envelope, and of
  // the modulation envelope 8 numbers below; a time's default is -12000.
  const int attack = volume ? 34 : 26;
  const auto timecents = [](float ms) {
    return float(1200.0 * std::log2(std::max(ms, 1.0f) / 1000.0)) + 12000.0f;
  };
  const float sustain = ahdsr.Sustain()->Value();
  generators.push_back({attack, timecents(ahdsr.AttackTimeValue())});
  generators.push_back({attack + 1, timecents(ahdsr.HoldTimeValue())});
  generators.push_back({attack + 2, timecents(ahdsr.DecayTimeValue())});
  generators.push_back(
      {attack + 3, volume ? float(200.0 * std::log10(1.0 / std::max(sustain, 1e-5f)) / 0.96)
                          : 1000.0f * (1.0f - sustain)});
  generators.push_back({attack + 4, timecents(ahdsr.ReleaseTimeValue())});
}

// Returns the peer's generators for the same voice (see above).
inline std::vector<std::pair<int, float>> ModulateSample(TVelmoraInstrument& instrument,
                                                         TSample& sample, bool swept = false) {
  using TOp = TInstrumentTypes::TModulationOperator;
  std::vector<std::pair<int, float>> peer =
      swept ? SweptCutoffGenerators() : std::vector<std::pair<int, float>>();
  TSampleModulationSet& set = *instrument.SampleGenerator().ModulationSet(0);
  set.FilterBankVersionObservable().SetValue(3);
  set.FilterTypeObservable().SetValue(1);
  set.MixerDevice()->mpCutoff->SetValue(swept ? kSweptCutoff : 90.0f);
  set.MixerDevice()->mpResonance->SetValue(20.0f);
  for (int target : {0, 3}) {
    if (swept && target == 3) {
      TPtr<TSampleLfoModulationDevice> sweep(new TSampleLfoModulationDevice());
      set.InsertDeviceForTarget(sweep.Get(), target);
      sweep->Operator().SetValue(int(TOp::kAdd));
      sweep->Bipolar().SetValue(true);
      TFilterDeviceParameter& frequency = *sweep->Frequency();
      frequency.SetValue(frequency.ValueConverter()->FromDisplayValue(kSweepHz, frequency.Range()));
      sweep->Amplitude()->SetValue(0.25f);
      continue;
    }
    TPtr<TSampleAhdsrModulationDevice> ahdsr(new TSampleAhdsrModulationDevice());
    set.InsertDeviceForTarget(ahdsr.Get(), target);
    ahdsr->Operator().SetValue(int(TOp::kMultiply));
    ahdsr->Attack()->SetValue(0.05f);
    ahdsr->Decay()->SetValue(0.2f);
    ahdsr->Sustain()->SetValue(0.7f);
    ahdsr->Release()->SetValue(0.3f);
    AddPeerEnvelope(peer, *ahdsr, target == 0);
    if (target == 3) {
      // The cutoff is the mixer's times the envelope: the modulation
      // envelope moves FluidSynth's from our cutoff 0 to the mixer's, in
      // absolute cents (its default 13500).
      const TFilterDeviceParameter& cutoff = *set.MixerDevice()->mpCutoff;
      const auto cents = [&](float value) {
        // The low-pass's frequency at a cutoff, as its control shows it:
        // 40 Hz to 18 kHz on a curve of 10 to the power of twice the position.
        const double n = double(value - cutoff.Range().mMin) / cutoff.Range().Width();
        const double hz = 40.0 + 17960.0 * (std::pow(10.0, 2.0 * n) - 1.0) / 99.0;
        return float(1200.0 * std::log2(hz / 8.176));
      };
      constexpr int kInitialFilterFc = 8, kModEnvToFilterFc = 11;
      peer.push_back({kInitialFilterFc, cents(0.0f) - 13500.0f});
      peer.push_back({kModEnvToFilterFc, cents(cutoff.Value()) - cents(0.0f)});
    }
  }
  TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
  set.InsertDeviceForTarget(lfo.Get(), 2);
  lfo->Operator().SetValue(int(TOp::kAdd));
  lfo->Bipolar().SetValue(true);
  lfo->Frequency()->SetValue(0.6f);
  lfo->Amplitude()->SetValue(0.02f);
  // FluidSynth's vibrato at the same rate and depth: ours adds 0.02 of a
  // pitch span of 12 semitones each way, 24 cents.
  constexpr int kVibLfoToPitch = 6, kFreqVibLfo = 24;
  peer.push_back({kVibLfoToPitch, 1200.0f * lfo->Amplitude()->Value()});
  peer.push_back({kFreqVibLfo, float(1200.0 * std::log2(lfo->FrequencyValue() / 8.176))});
  sample.ModulationSetIndex().SetValue(0);
  return peer;
}

}  // namespace VoiceBench

}  // namespace velmora
