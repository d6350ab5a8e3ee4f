#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// "Note" of the comb: 0 .. 119 by name; pattern commands carry the note
// number itself.
class TComb2NoteFilterDeviceParameter : public TFilterDeviceParameter {
 public:
  explicit TComb2NoteFilterDeviceParameter(const TString& name);

  // The note, cut to a whole number.
  int ToPatternValue(float value) const override;
  // The pattern value as a note, held to 0 .. 119.
  float FromPatternValue(int patternValue) const override;
};

// "Comb Filter 2": a feedback comb tuned to one period of a note and its
// transposition, with a glide and a dry/wet mix.
class TComb2Device : public TEffectDevice {
 public:
  TComb2Device();
  ~TComb2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  TPtr<TFilterDeviceParameter> mpNote;
  TPtr<TFilterDeviceParameter> mpTranspose;
  // -1 .. 1; the loop feeds back at most 0.99 of it.
  TPtr<TFilterDeviceParameter> mpFeedback;
  TPtr<TFilterDeviceParameter> mpInertia;
  TPtr<TFilterDeviceParameter> mpDryWet;
};

}  // namespace velmora
