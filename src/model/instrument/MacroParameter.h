#pragma once

#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

// A knob that the user turns, the host automates or a MIDI controller
// drives, and whose value its owner maps onto device parameters: the
// instrument's eight macros and its pitch bend, modulation wheel and
// channel pressure macros, and the eight macros of the container device.
// A parameter over 0 .. 100 % resting at 50, whose name is saved.
class TMacroParameter : public TFilterDeviceParameter {
 public:
  // Unnamed when the registry makes it.
  explicit TMacroParameter(const TString& name = TString());
  ~TMacroParameter() override;

  // A macro loaded without a name gets an empty one, not the one it had.
  void LoadingBegins() override;

  // The macro's place in its owner: 0 to 7 for the numbered macros, -1
  // pitch bend, -2 modulation wheel, -3 channel pressure. Not saved.
  int TargetIndex() const { return mTargetIndex; }
  void SetTargetIndex(int index) { mTargetIndex = index; }

  // Rests at 0 instead of in the middle; the value stays.
  void SetDefaultToZero() { SetDefaultValue(0.0f); }

 private:
  int mTargetIndex = -1;
};

}  // namespace velmora
