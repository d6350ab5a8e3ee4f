#include "model/instrument/InstrumentMidiGenerator.h"

namespace velmora {

TInstrumentMidiGenerator::TInstrumentMidiGenerator() {
  constexpr int kStored = kMemberWritten | kMemberUndoable;
  VELMORA_ADD_MEMBER(mChannel, kStored);
  VELMORA_ADD_MEMBER(mDeviceName, kStored);
  VELMORA_ADD_MEMBER(mInstrumentType, kStored);
  VELMORA_ADD_MEMBER(mDelay, kStored);
  VELMORA_ADD_MEMBER(mProgram, kStored);
  VELMORA_ADD_MEMBER(mBank, kStored);
  VELMORA_ADD_MEMBER(mTranspose, kStored);
  VELMORA_ADD_MEMBER(mLength, kStored);
  UpdateElementName();
}

TInstrumentMidiGenerator::~TInstrumentMidiGenerator() = default;

void TInstrumentMidiGenerator::LoadingBegins() {
  mDeviceNameBeforeLoading = mDeviceName.Value();
  mDeviceName.SetValue(TString());
}

void TInstrumentMidiGenerator::LoadingEnds(bool success) {
  if (!success && mDeviceName.Value().IsEmpty()) {
    mDeviceName.SetValue(mDeviceNameBeforeLoading);
  }
  mDeviceNameBeforeLoading.Clear();
}

bool TInstrumentMidiGenerator::IsReWireDeviceName(const TString& name) {
  return name.StartsWith(TString(u"ReWire: "));
}

bool TInstrumentMidiGenerator::IsReWireDevice() const {
  return IsReWireDeviceName(mDeviceName.Value());
}

void TInstrumentMidiGenerator::SetDeviceName(const TString& name) {
  mDeviceName.SetValue(name);
  if (name.IsEmpty()) {
    return;
  }
  using TType = TInstrumentTypes::TMidiInstrumentType;
  if (IsReWireDeviceName(name)) {
    mInstrumentType.SetEnumValue(TType::kInternalMidi);
    mChannel.SetValue(0);
  } else if (mInstrumentType.EnumValue() == TType::kInternalMidi) {
    mInstrumentType.SetEnumValue(TType::kExternalMidi);
  }
}

}  // namespace velmora
