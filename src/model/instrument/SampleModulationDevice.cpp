/*
 * Keeps what modulation devices share: target, operator, polarity and tempo sync, with the unit
 * conversion and the repair after loading that go with them. A change of sync has to go through
 * SetTempoSynced, which lets the concrete device convert its times. A new target renames the
 * device, and ResetOptions hands over to the concrete device at its end. Copying saves one device
 * to memory and loads the other from it.
 */
#include "model/instrument/SampleModulationDevice.h"

#include <algorithm>

#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

// ---- target

void TObservableModulationTarget::ValueNames(TList<TString>& names) const {
  for (const char* name : TInstrumentTypes::kModulationTargetNames) {
    names.Append(TString(name));
  }
}

void TObservableModulationTarget::FromString(const TString& text) {
  int number = 0;
  if (StringToInt(number, text)) {
    // A number out of range is dropped and the old target stays; it is not looked up as a name. -1
    // passes and means no target.
    if (number >= TInstrumentTypes::kNoTarget &&
        number < TInstrumentTypes::kModulationTargetCount) {
      SetValue(number);
    }
    return;
  }
  TObservableEnumBase::FromString(text);
}

// ---- device

TSampleModulationDevice::TSampleModulationDevice(const TString& typeName, const TString& shortName)
    : TFilterDevice(typeName, typeName, shortName) {
  VELMORA_ADD_MEMBER(mTarget, kMemberStored);
  VELMORA_ADD_MEMBER(mOperator, kMemberStored);
  VELMORA_ADD_MEMBER(mBipolar, kMemberStored);
  VELMORA_ADD_MEMBER(mTempoSynced, kMemberStored);
  // A user's change of these marks the preset modified; the set assigns
  // the target.
  ObserveParameterValue(mOperator);
  ObserveParameterValue(mBipolar);
  ObserveParameterValue(mTempoSynced);
  UpdateElementName();
}

TSampleModulationDevice::~TSampleModulationDevice() = default;

void TSampleModulationDevice::SetTarget(int target) {
  // A repeated target leaves the display name alone, so a name set since then survives.
  if (target == mTarget.Value()) {
    return;
  }
  mTarget = target;
  if (target != TInstrumentTypes::kNoTarget) {
    ApplyTargetName();
  }
}

void TSampleModulationDevice::ApplyTargetName() {
  const int target = mTarget.Value();
  // Guards the table lookup below, since -1 is a valid target that has no name.
  if (target < 0 || target >= TInstrumentTypes::kModulationTargetCount) {
    return;
  }
  SetDisplayName(TString(TInstrumentTypes::kModulationTargetNames[target]) + TString(u" ") +
                 DeviceTypeName());
}

void TSampleModulationDevice::SetTempoSynced(bool synced) {
  if (synced != mTempoSynced.Value()) {
    // The flag has to change first, as ConvertTimeParameters goes by the new state. An equal value
    // must do nothing, or times already converted would be converted again.
    mTempoSynced = synced;
    ConvertTimeParameters();
  }
}

float TSampleModulationDevice::SongBeatsPerMinute() {
  const TVelmoraSong* pSong = TVelmoraSong::Instance();
  TGlobalSongData* pData = pSong ? pSong->GlobalSongData() : nullptr;
  return pData ? pData->BeatsPerMin().Value() : 0.0f;
}

float TSampleModulationDevice::SyncedToMilliseconds(float value) const {
  const float tempo = SongBeatsPerMinute();
  // At 120 BPM, 256 units make 256 * 60000 / 30720 = 500 ms.
  return tempo > 0.0f ? value * 60000.0f / (tempo * 256.0f) : value;
}

float TSampleModulationDevice::MillisecondsToSynced(float value) const {
  const float tempo = SongBeatsPerMinute();
  // The factor 1.6666667e-5 is 1 / 60000, so 500 ms at 120 BPM gives 256 again.
  return tempo > 0.0f ? value * 256.0f * tempo * 1.6666667e-5f : value;
}

void TSampleModulationDevice::UnregisterBaseMembers() {
  RemoveMember(&mTarget);
  RemoveMember(&mOperator);
  RemoveMember(&mBipolar);
  RemoveMember(&mTempoSynced);
}

void TSampleModulationDevice::ResetOptions() {
  mOperator.SetEnumValue(TInstrumentTypes::TModulationOperator::kMultiply);
  mBipolar = false;
  if (CanTempoSync()) {
    SetTempoSynced(false);
  }
  // Comes last so that a device can replace the defaults set above, as the LFO does with add and
  // bipolar.
  TargetAssigned(mTarget.Value());
}

void TSampleModulationDevice::ApplyBipolarTargetDefaults(int target) {
  if (TInstrumentTypes::IsBipolarModulationTarget(target)) {
    mOperator.SetEnumValue(TInstrumentTypes::TModulationOperator::kAdd);
    mBipolar = true;
  }
}

void TSampleModulationDevice::LoadingEnds(bool success) {
  TFilterDevice::LoadingEnds(success);
  // Stored values beyond a parameter's range come back inside it.
  for (const TPtr<TFilterDeviceParameter>& pParameter : Parameters()) {
    // Other kinds of parameter keep what was loaded, and a value inside its range is not set
    // again.
    if (dynamic_cast<const TSampleModulationDeviceParameter*>(pParameter.Get())) {
      const TRange<float>& range = pParameter->Range();
      const float value = pParameter->Value();
      if (value < range.mMin || value > range.mMax) {
        pParameter->SetValue(std::clamp(value, range.mMin, range.mMax));
      }
    }
  }
  if (mTarget.Value() != TInstrumentTypes::kNoTarget) {
    ApplyTargetName();
  }
}

void TSampleModulationDevice::CopyModulationDevice(TSampleModulationDevice* destination,
                                                   TSampleModulationDevice* source) {
  if (!destination || !source || destination == source) {
    return;
  }
  THoldCommandQueues hold(destination);
  destination->SetUndoActionName(TString(u"Copy modulation device"));
  // Only a TReadableException becomes a message; other exceptions pass on to the caller.
  try {
    TMemoryStream bytes;
    source->SaveToMemory(bytes, true);
    destination->LoadFromMemory(bytes);
  } catch (const TReadableException& exception) {
    ShowMessage(
        TString::Format(TString(u"Failed to copy a modulation device (%s)."), exception.Message()),
        kErrorMessage);
  }
}

TSampleModulationDeviceClipboard::TSampleModulationDeviceClipboard() { UpdateElementName(); }

}  // namespace velmora
