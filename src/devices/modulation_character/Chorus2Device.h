#pragma once

#include "devices/modulation_character/LfoEffectDevice.h"

namespace velmora {

// "Chorus 2": a modulated delay line per channel, swept by a sine LFO pair,
// with a filter on what enters the lines, feedback and a dry/wet mix.
class TChorus2Device : public TFilteredLfoEffectDevice {
 public:
  TChorus2Device();
  ~TChorus2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  TPtr<TFilterDeviceParameter> mpRate;
  TPtr<TFilterDeviceParameter> mpDepth;
  TPtr<TFilterDeviceParameter> mpFeedback;
  // 0 .. 1 on a square law over 0 .. 100 ms.
  TPtr<TFilterDeviceParameter> mpDelay;
  TPtr<TFilterDeviceParameter> mpDryWetMix;
  // The right LFO's lead, 0 .. pi.
  TPtr<TFilterDeviceParameter> mpDephase;
  // Restarts the LFOs at value / 255 of a turn; rests at -1.
  TPtr<TFilterDeviceParameter> mpReset;
};

}  // namespace velmora
