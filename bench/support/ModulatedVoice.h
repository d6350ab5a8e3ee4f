#pragma once

// The modulation the voice benchmarks give their instrument's samples, as
// FluidSynth gives every voice its envelopes, filter and LFOs: an AHDSR on
// Volume and another on Cutoff, a vibrato LFO on Pitch, and a resonant
// low-pass of filter bank 3. Swept, a 5 Hz sine LFO moves the cutoff in
// place of its envelope: 70 +- 32 of 127, about 580 Hz to 7.2 kHz.

#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/VoiceBench.h"

namespace velmora {

namespace VoiceBench {

inline void ModulateSample(TVelmoraInstrument& instrument, TSample& sample, bool swept = false) {
  using TOp = TInstrumentTypes::TModulationOperator;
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
  }
  TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
  set.InsertDeviceForTarget(lfo.Get(), 2);
  lfo->Operator().SetValue(int(TOp::kAdd));
  lfo->Bipolar().SetValue(true);
  lfo->Frequency()->SetValue(0.6f);
  lfo->Amplitude()->SetValue(0.02f);
  sample.ModulationSetIndex().SetValue(0);
}

}  // namespace VoiceBench

}  // namespace velmora
