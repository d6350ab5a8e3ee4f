#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "dsp/library/FastMath.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/Ramps.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// The first generation of built-in devices, kept so that documents that use
// them load and sound as before. Each is a model and an audio side on the
// frame below.

// One device as the registry and its classes know it.
struct TCompatibilityDeviceRow {
  // Registry name and family.
  const char16_t* mName;
  const char16_t* mFamily;
  const char16_t* mModelClass;
  // The model's three texts: name, display name, short name (empty ones
  // follow the one before).
  const char16_t* mModelName;
  const char16_t* mModelDisplayName;
  const char16_t* mModelShortName;
  const char16_t* mDspClass;
  // How the audio side sleeps: 0 with its input, 1 after two seconds of its
  // own silence, 2 after its tail, 3 by the meta devices' own rule.
  int32_t mGateMode;
};

// The sixteen devices in registration order.
std::span<const TCompatibilityDeviceRow> CompatibilityDeviceRows();
// The row of a model class; the table holds every class asked for.
const TCompatibilityDeviceRow& CompatibilityDeviceRow(const char16_t* modelClass);

// A compatibility device's model: constructed with the texts of its row.
class TCompatibilityEffectDevice : public TEffectDevice {
 public:
  explicit TCompatibilityEffectDevice(const TCompatibilityDeviceRow& row);
};

// A parameter as these devices make them: bipolar flag 0, shown on the
// device only.
TPtr<TFilterDeviceParameter> NewCompatibilityParameter(const char16_t* name,
                                                       const TRange<float>& range,
                                                       float defaultValue, int valueKind);
// A continuous parameter of -1 .. 1 with the bipolar flag, device only.
TPtr<TFilterDeviceParameter> NewBipolarCompatibilityParameter(const char16_t* name,
                                                              float defaultValue);

// ---- ramped processing

// True when one step of every ramp, at the process-wide ramp factor, would
// leave it bit for bit where it is.
bool RampsSettled(std::initializer_list<const TRampable<float>*> ramps);

// Runs a pair of filter banks (or anything with their ProcessMono and
// ProcessRamped calls) on a cutoff and a resonance ramp: with settled ramps
// both channels at the constant values; otherwise the left channel with the
// live ramps and the right with copies taken before the block, so both
// follow one parameter path.
template <typename TChannel>
void ProcessRampedChannels(TChannel& leftChannel, TChannel& rightChannel, TRampable<float>& cutoff,
                           TRampable<float>& resonance, float* left, float* right, int32_t frames) {
  if (RampsSettled({&cutoff, &resonance})) {
    leftChannel.ProcessMono(cutoff.mCurrent, resonance.mCurrent, left, frames);
    rightChannel.ProcessMono(cutoff.mCurrent, resonance.mCurrent, right, frames);
    return;
  }
  TRampable<float> cutoffCopy = cutoff;
  TRampable<float> resonanceCopy = resonance;
  leftChannel.ProcessRamped(&cutoff, &resonance, left, frames);
  rightChannel.ProcessRamped(&cutoffCopy, &resonanceCopy, right, frames);
}

// The filter banks read their tables at 0..127 unchecked: values from
// documents and chunks may lie outside, or be no number.
float ClampFilterBankControl(float value);

// ---- the relabelling of the devices on filter bank 2's types

// The bank type (1..20) a type value selects: rounded half away from zero,
// held to 0..19, plus one.
int32_t FilterBank2TypeOfValue(float value);
// Gives the cutoff and resonance parameters the converters and names of
// the type the value selects.
void RelabelFilterBank2Parameters(TFilterDeviceParameter& cutoff, TFilterDeviceParameter& resonance,
                                  float typeValue);

}  // namespace velmora
