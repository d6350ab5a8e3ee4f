#pragma once

// The modulation the voice benchmarks give their instrument's samples, as
// FluidSynth gives every voice its envelopes, filter and LFOs: an AHDSR on
// Volume and another on Cutoff, a vibrato LFO on Pitch, and a resonant
// low-pass of filter bank 3.

#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace VoiceBench {

inline void ModulateSample(TVelmoraInstrument& instrument, TSample& sample) {
  using TOp = TInstrumentTypes::TModulationOperator;
  TSampleModulationSet& set = *instrument.SampleGenerator().ModulationSet(0);
  set.FilterBankVersionObservable().SetValue(3);
  set.FilterTypeObservable().SetValue(1);
  set.MixerDevice()->mpCutoff->SetValue(90.0f);
  set.MixerDevice()->mpResonance->SetValue(20.0f);
  for (int target : {0, 3}) {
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
