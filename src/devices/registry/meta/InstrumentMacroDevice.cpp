/*
 * Mirrors an instrument's macros and performance controls as device parameters and keeps both ends
 * in step. The model device owns the parameters and the link, and the audio device observes both.
 * A parameter change travels through OnValueChanged and SendValue to the instrument's control, and
 * TickStarted brings the instrument's values back. The two directions share mLastValues, which
 * lets OnValueChanged recognise a value that a tick has just written and not send it back.
 */
#include "devices/registry/meta/InstrumentMacroDevice.h"

#include <cmath>

#include "foundation/text/ValueText.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/instrument/PlayerInstrument.h"

namespace velmora {

// ---- model

TString TInstrumentMacroDevice::ClassDisplayName() { return TString(u"*Instr. Macros"); }

TInstrumentMacroDevice::TInstrumentMacroDevice()
    : TInstrumentControlDevice(ClassDisplayName(), TString(), -1),
      mpPitchbendValue(NewControlParameter(TString(u"Pitchbend"), 0.5f, 1)),
      mpModulationValue(NewControlParameter(TString(u"Modulation"), 0.0f, 0)),
      mpChannelPressureValue(NewControlParameter(TString(u"Channel Pressure"), 0.0f, 0)) {
  for (int i = 0; i < kMacroCount; ++i) {
    mpParameterValues[i] = NewControlParameter(TString(u"Macro ") + IntToString(i), 0.5f, 0);
    RegisterParameter(mpParameterValues[i].Get(), IndexedMemberName(u"mpParameterValues", i));
  }
  RegisterParameter(mpPitchbendValue.Get(), u"mpPitchbendValue");
  RegisterParameter(mpModulationValue.Get(), u"mpModulationValue");
  RegisterParameter(mpChannelPressureValue.Get(), u"mpChannelPressureValue");
  RegisterLinkedInstrument();
  // The base constructor cannot reach this class's UpdateLink, so the first title is set here.
  UpdateLink();
  UpdateElementName();
}

TInstrumentMacroDevice::~TInstrumentMacroDevice() = default;

void TInstrumentMacroDevice::ResetOptions() { mLinkedInstrument = -1; }

void TInstrumentMacroDevice::PrepareAsPresetCopy(bool flag) {
  // Without the flag the device stays whole.
  if (!flag) {
    return;
  }
  RemoveMember(&mLinkedInstrument);
  // Access indices -3 to 7 cover the three performance controls and the eight macros, so no
  // parameter stays in the preset.
  for (int i = kFirstAccessIndex; i < kMacroCount; ++i) {
    RemoveChildNode(ControlParameter(i));
  }
}

// The loops from kFirstAccessIndex up to kMacroCount use the result without a null check, so the
// three named constants have to fill -3 to -1 without a gap.
TFilterDeviceParameter* TInstrumentMacroDevice::ControlParameter(int accessIndex) const {
  switch (accessIndex) {
    case TInstrumentGlobalProperties::kPitchbendMacro: return mpPitchbendValue.Get();
    case TInstrumentGlobalProperties::kModulationWheelMacro: return mpModulationValue.Get();
    case TInstrumentGlobalProperties::kChannelPressureMacro: return mpChannelPressureValue.Get();
    default:
      return accessIndex >= 0 && accessIndex < kMacroCount ? mpParameterValues[accessIndex].Get()
                                                           : nullptr;
  }
}

void TInstrumentMacroDevice::UpdateLink() {
  TVelmoraInstrument* pInstrument = LinkedInstrument();
  // The title needs nothing but the instrument's name, hence false for the plug-in.
  ObserveInstrument(pInstrument, false);
  SetShortName(TString(u"*IM>") + (pInstrument ? InstrumentTitle(*pInstrument, TString(u"Instr."))
                                               : TString(u"None")));
}

// The names are a snapshot: UpdateLink does not refresh them, so this has to be called again after
// the link or the mappings change.
void TInstrumentMacroDevice::UpdateParameterNames() {
  const TVelmoraInstrument* pInstrument = LinkedInstrument();
  for (int i = kFirstAccessIndex; i < kMacroCount; ++i) {
    TString name(u"(N/A)");
    if (const TInstrumentMacroParameter* pControl =
            pInstrument ? pInstrument->GlobalProperties().Macro(i) : nullptr) {
      if (pControl->HasMappings()) {
        name = pControl->ShownName();
      } else {
        // Negative indices are the performance controls. One named "Pitchbend" without mappings
        // reads "Pitchbend (N/A)", where a macro reads just "Unmapped".
        name = i < 0 ? pControl->ShownName() + TString(u" (N/A)") : TString(u"Unmapped");
      }
    }
    ControlParameter(i)->DisplayNameObservable() = name;
  }
}

// ---- audio side

TInstrumentMacroDspDevice::TInstrumentMacroDspDevice(TInstrumentMacroDevice* device)
    : TDspDevice(device, 3), mpModel(device), mLinkedInstrument(device->mLinkedInstrument.Value()) {
  // -1 lies outside the parameters' 0 to 1 range, so the first value a tick reads from the
  // instrument counts as new.
  for (float& value : mLastValues) {
    value = -1.0f;
  }
  for (int32_t i = TInstrumentMacroDevice::kFirstAccessIndex;
       i < TInstrumentMacroDevice::kMacroCount; ++i) {
    device->ControlParameter(i)->AudioValueObservable().AddObserver(
        this, &TInstrumentMacroDspDevice::OnValueChanged);
  }
  device->mLinkedInstrument.AddObserver(this, &TInstrumentMacroDspDevice::OnLinkChanged);
}

TInstrumentMacroDspDevice::~TInstrumentMacroDspDevice() = default;

TPlayerSongInstrument* TInstrumentMacroDspDevice::PlayerInstrument() const {
  return ControlledPlayerInstrument(*this, mLinkedInstrument);
}

// The control is looked up afresh on every call, so a changed link takes effect at once. Null
// comes back when there is no instrument, when it is of another kind or when it has no global
// properties.
TPlayerInstrumentMacroParameter* TInstrumentMacroDspDevice::Control(int32_t accessIndex) const {
  const auto* pInstrument = dynamic_cast<const TPlayerInstrument*>(PlayerInstrument());
  const TPlayerInstrumentGlobalProperties* pProperties =
      pInstrument ? pInstrument->GlobalProperties() : nullptr;
  return pProperties ? pProperties->ModulationSource(accessIndex) : nullptr;
}

void TInstrumentMacroDspDevice::OnLinkChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsValueDelivery(kind)) {
    // The audio side works from this copy of the link. No values are sent on a relink; the next
    // tick reads from the new instrument.
    mLinkedInstrument = mpModel->mLinkedInstrument.Value();
  }
}

void TInstrumentMacroDspDevice::OnValueChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  for (int32_t i = TInstrumentMacroDevice::kFirstAccessIndex;
       i < TInstrumentMacroDevice::kMacroCount; ++i) {
    TFilterDeviceParameter* pParameter = mpModel->ControlParameter(i);
    // One handler serves all the parameters, and the sender's address tells which one changed.
    if (sender == &pParameter->AudioValueObservable()) {
      const float value = pParameter->Value();
      // The value a tick copied from the instrument comes back here later;
      // the instrument may have moved on since.
      if (value != LastValue(i)) {
        SendValue(i, value);
      }
      return;
    }
  }
}

void TInstrumentMacroDspDevice::SendValue(int32_t accessIndex, float value) {
  // A change made while inactive is dropped, not queued. ActiveChanged sends the parameters'
  // current values once the device is active again.
  if (!IsEffectivelyActive()) {
    return;
  }
  if (TPlayerInstrumentMacroParameter* pControl = Control(accessIndex)) {
    pControl->SetValue(value, ChainChangeDelayInLines(*this));
  }
}

void TInstrumentMacroDspDevice::ActiveChanged() {
  if (!IsEffectivelyActive() || !PlayerInstrument()) {
    return;
  }
  for (int32_t i = TInstrumentMacroDevice::kFirstAccessIndex;
       i < TInstrumentMacroDevice::kMacroCount; ++i) {
    // This goes straight to SendValue, past the comparison with the last value, because the
    // instrument may have missed changes in the meantime.
    SendValue(i, mpModel->ControlParameter(i)->Value());
  }
}

void TInstrumentMacroDspDevice::TickStarted() {
  if (!PlayerInstrument()) {
    // Forgetting the last values makes the first tick with an instrument copy its values again.
    for (float& value : mLastValues) {
      value = -1.0f;
    }
    return;
  }
  for (int32_t i = TInstrumentMacroDevice::kFirstAccessIndex;
       i < TInstrumentMacroDevice::kMacroCount; ++i) {
    const TPlayerInstrumentMacroParameter* pControl = Control(i);
    if (!pControl) {
      continue;
    }
    const float value = pControl->NormalizedValue();
    float& last = LastValue(i);
    // NaN differs even from itself, so without these tests it would be written again at every
    // tick.
    if (!std::isnan(value) && !std::isnan(last) && value != last) {
      // The last value has to be stored before the parameter is set, because OnValueChanged
      // compares the resulting notification with it.
      last = value;
      mpModel->ControlParameter(i)->SetValue(value);
    }
  }
}

}  // namespace velmora
