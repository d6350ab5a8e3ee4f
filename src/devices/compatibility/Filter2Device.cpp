/*
 * Models a filter with twenty types in four groups of five. A Type change reaches OnTypeChanged,
 * which derives the group, relabels cutoff and resonance to suit and then signals mRelabelBang.
 * ReadLegacyExtrasChunk has to run after ReadLegacyChunk, which clears the output limit that the
 * extras may turn on.
 */
#include "devices/compatibility/Filter2Device.h"

#include <algorithm>

#include "document/nodes/SerializableProxy.h"
#include "dsp/library/filters/FilterBank2.h"
#include "model/devices/LegacyChunks.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

TString TFilter2Device::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TFilter2Device").mName);
}

TString TFilter2Device::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TFilter2Device").mFamily);
}

TFilter2Device::TFilter2Device()
    : TFilterBankEffectDevice(CompatibilityDeviceRow(u"TFilter2Device"),
                              FilterBankTypeNamesFrom(FilterBank2TypeNames())),
      mLimitMoogFilterOutput(true) {
  mpInnertia->SetValueConverter(new TInertiaValueConverter<float>());
  VELMORA_ADD_MEMBER(mLimitMoogFilterOutput, kMemberWritten | kMemberUndoable);
  ObserveParameterValue(mLimitMoogFilterOutput);
  mpType->GuiValueObservable().AddObserver(this, &TFilter2Device::OnTypeChanged);
  UpdateElementName();
}

TFilter2Device::~TFilter2Device() = default;

void TFilter2Device::OnTypeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) {
    return;
  }
  const float value = mpType->GuiValueObservable().Value();
  // Types come in runs of five: 7.4 rounds to 7 and gives group 1, and the clamp keeps the group
  // within 0 .. 3.
  mTypeGroup = std::clamp(RoundHalfAwayFromZero(value), 0, 19) / 5;
  RelabelFilterBank2Parameters(*mpCutoff, *mpResonance, value);
  // Signalled last, so listeners find the new labels in place.
  mRelabelBang.NotifyChange();
}

void TFilter2Device::ReadLegacyChunk(TFile& file) {
  // The stored order puts resonance before cutoff; swapping the reads would exchange the two
  // values.
  const uint8_t active = ReadLegacyChunkByte(file);
  const int32_t type = ReadLegacyChunkInt(file);
  const float resonance = ReadLegacyChunkFloat(file);
  const float cutoff = ReadLegacyChunkFloat(file);
  const float inertia = ReadLegacyChunkFloat(file);
  SetIsActive(active != 0);
  SetFromLegacyChunkUnclamped(*mpCutoff, cutoff);
  SetFromLegacyChunkUnclamped(*mpResonance, resonance);
  SetFromLegacyChunkUnclamped(*mpInnertia, inertia);
  mpType->SetValue(float(type));
  mLimitMoogFilterOutput = false;
}

void TFilter2Device::ReadLegacyExtrasChunk(TFile& file) {
  if (!ReadAndMatchChunkTag("Filter2DeviceExtras00", file)) {
    mLimitMoogFilterOutput = false;
    return;
  }
  mLimitMoogFilterOutput = ReadLegacyChunkByte(file) != 0;
}

}  // namespace velmora
