/*
 * Sets up the model of the first filter device and reads its old chunks. Names come from the
 * shared table and the type names from filter bank 1. Chunks exist in a tagged and an older
 * untagged layout, and one flag steers every difference between them.
 */
#include "devices/compatibility/Filter1Device.h"

#include "document/nodes/SerializableProxy.h"
#include "dsp/library/filters/FilterBank1.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

TString TFilter1Device::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TFilter1Device").mName);
}

TString TFilter1Device::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TFilter1Device").mFamily);
}

TFilter1Device::TFilter1Device()
    : TFilterBankEffectDevice(CompatibilityDeviceRow(u"TFilter1Device"),
                              FilterBankTypeNamesFrom(FilterBank1TypeNames())) {
  mpCutoff->SetValueConverter(
      new TValueConverter<float>(TRange<float>{0.0f, 22.05f}, TString(u"kHz"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  UpdateElementName();
}

TFilter1Device::~TFilter1Device() = default;

void TFilter1Device::ReadLegacyChunk(TFile& file) {
  // The second tag is tried only if the first fails; with neither, the chunk counts as the oldest
  // layout.
  const bool tagged =
      ReadAndMatchChunkTag("Filter01", file) || ReadAndMatchChunkTag("Filter00", file);
  const uint8_t active = ReadLegacyChunkByte(file);
  const int32_t type = ReadLegacyChunkInt(file);
  // Stored as a float in the tagged layout, as an int in the oldest.
  const float resonance = tagged ? ReadLegacyChunkFloat(file) : float(ReadLegacyChunkInt(file));
  const float cutoff = ReadLegacyChunkFloat(file);
  const float inertia = ReadLegacyChunkFloat(file);
  // The skip must come before the group, which the oldest layout stores in the byte after it.
  // Tagged chunks derive it from the type: 7 / 5 gives group 1.
  SkipLegacyChunkBytes(file, tagged ? 2 : 11);
  const int typeGroup = tagged ? int(type / 5) : int(ReadLegacyChunkByte(file));

  SetIsActive(active != 0);
  // The mapping of the oldest types counts from 1, the parameter from 0.
  const int32_t typeValue = tagged ? type : FilterBank1TypeFromStoredType(type) - 1;
  mpType->SetValue(float(typeValue));
  // The one value these chunks hold to the range; what is no number is 0.
  mpCutoff->SetValue(ClampFilterBankControl(cutoff));
  SetFromLegacyChunkUnclamped(*mpResonance, resonance);
  SetFromLegacyChunkUnclamped(*mpInnertia, inertia);
  mTypeGroup = typeGroup;
}

}  // namespace velmora
