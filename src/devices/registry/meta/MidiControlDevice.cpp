/*
 * Turns 35 automatable slots into MIDI messages for one linked instrument. On the model side a
 * slot has a type, a number, a name and a value parameter; edits to the first three run through
 * SlotChanged, which refreshes display names and value converters. On the audio side value changes
 * go straight to SendController, which drops repeats by comparing with mLastSent. Link and MIDI
 * device changes only set mResendAll, and the next tick then sends the enabled slots again. Pitch
 * bend shares the 0 to 127 value range, with its centre at 63.5.
 */
#include "devices/registry/meta/MidiControlDevice.h"

#include <algorithm>
#include <cmath>

#include "audio_io/midi/MidiIO.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// Half of 127, so the centre is exact in a float and comes out as the 14-bit centre 8192 in
// SendController.
constexpr float kPitchBendCentre = 63.5f;

// The whole part of x + 0.5; x is never negative here.
int Nearest(float x) { return int(x + 0.5f); }

// A slot's value inside 0 .. 127; a document may hold any number.
float SlotValue(float value) {
  // The finite test comes first because std::clamp would pass a NaN through, and converting that
  // to int is undefined. Infinity becomes 0 too, not 127.
  return std::isfinite(value) ? std::clamp(value, 0.0f, 127.0f) : 0.0f;
}

float SlotDefault(int slot) { return slot == 0 ? kPitchBendCentre : slot == 1 ? 127.0f : 0.0f; }

TMidiControlDevice::TControllerType SlotDefaultType(int slot) {
  return slot == 0   ? TMidiControlDevice::kPitchBend
         : slot == 1 ? TMidiControlDevice::kChannelPressure
                     : TMidiControlDevice::kController;
}

}  // namespace

// ---- slot parameter

TMidiControlDeviceFilterDeviceParameter::TMidiControlDeviceFilterDeviceParameter(
    const TString& name, float defaultValue, TObservableEnumBase* type)
    : TFilterDeviceParameter(name, TRange<float>{0.0f, 127.0f}, defaultValue, kContinuousParameter,
                             0, kDeviceOnly),
      mType(type) {
  SetAppliesImmediately(1);
}

TMidiControlDeviceFilterDeviceParameter::~TMidiControlDeviceFilterDeviceParameter() = default;

bool TMidiControlDeviceFilterDeviceParameter::IsPitchBend() const {
  const TObservableEnumBase* pType = mType.Get();
  // Once the type object is gone the parameter behaves like a plain 0 to 127 slot.
  return pType && pType->Value() == TMidiControlDevice::kPitchBend;
}

// Plain slots round to the nearest whole number. Pitch bend spreads each half of the range over
// its own span: 0 gives 0, 31.75 gives 64, 63.5 gives 128 and 127 gives 127 + 128 = 255.
int TMidiControlDeviceFilterDeviceParameter::ToPatternValue(float value) const {
  if (!IsPitchBend()) {
    return Nearest(value);
  }
  if (value >= kPitchBendCentre) {
    return Nearest((value - kPitchBendCentre) * (1.0f / kPitchBendCentre) * 127.0f) + 128;
  }
  return Nearest(value * (1.0f / kPitchBendCentre) * 128.0f);
}

// Maps a pattern value back into 0 to 127. For pitch bend 64 gives 31.75, 128 gives 63.5 and 255
// gives 128 * 63.5 / 128 + 63.5 = 127. For other types anything above 127 is held at 127.
float TMidiControlDeviceFilterDeviceParameter::FromPatternValue(int patternValue) const {
  if (!IsPitchBend()) {
    return patternValue > 127 ? 127.0f : float(patternValue);
  }
  // Needs its own case: the upper formula counts from 127 and would give about 63.996 here,
  // slightly off centre.
  if (patternValue == 128) {
    return kPitchBendCentre;
  }
  if (patternValue > 128) {
    return float(patternValue - 127) * kPitchBendCentre / 128.0f + kPitchBendCentre;
  }
  return float(patternValue) * kPitchBendCentre / 128.0f;
}

// ---- device

void TMidiControlDevice::TControllerTypeNames::Names(TList<TString>& names) {
  for (const char16_t* pName : {u"PB", u"CP", u"CC", u"Prg"}) {
    names.Append(TString(pName));
  }
}

TString TMidiControlDevice::ClassDisplayName() { return TString(u"*Instr. MIDI Control"); }

TMidiControlDevice::TMidiControlDevice()
    : TInstrumentControlDevice(ClassDisplayName(), TString(u"*MIDI"), 0),
      mVisiblePages(1),
      mpPlainConverter(new TValueConverter<float>(TRange<float>{0.0f, 127.0f}, TString(), TString(),
                                                  TString(u"%.0f"), TString(u"%f"))),
      mpBipolarConverter(new TValueConverter<float>(TRange<float>{-100.0f, 100.0f}, TString(u"%"),
                                                    TString(), TString(u"%.0f"), TString(u"%f"))) {
  mpPlainConverter->SetSteps(1.0f, 16.0f);
  mpBipolarConverter->SetSteps(1.0f, 10.0f);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // -1 means the slot is off: it is shown as "Disabled" and sends nothing, whatever its type.
    mControllerNumbers[slot] = -1;
    mControllerNames[slot] = TString(u"Untitled");
    mControllerTypes[slot].SetEnumValue(SlotDefaultType(slot));
    mpControllerValues[slot] = new TMidiControlDeviceFilterDeviceParameter(
        TString(u"Param ") + IntToString(slot), SlotDefault(slot), &mControllerTypes[slot]);
    RegisterParameter(mpControllerValues[slot].Get(),
                      IndexedMemberName(u"mpControllerValues", slot));
    RegisterSlotMember(mControllerNumbers[slot], u"mControllerNumbers", slot);
    RegisterSlotMember(mControllerNames[slot], u"mControllerNames", slot);
    RegisterSlotMember(mControllerTypes[slot], u"mControllerTypes", slot);
    // Observers are added only after this slot's own members are set. SlotChanged walks all slots
    // and dereferences their parameters, and those of later slots do not exist yet.
    for (TObservable* pMember : std::initializer_list<TObservable*>{
             &mControllerNumbers[slot], &mControllerNames[slot], &mControllerTypes[slot]}) {
      pMember->AddObserver(this, &TMidiControlDevice::SlotChanged);
    }
  }
  RegisterLinkedInstrument();
  VELMORA_ADD_MEMBER(mVisiblePages, kOptionFlags);
  // The defaults were set before anything was observed, so converters and display names need this
  // first pass by hand.
  UpdateParameterConverters();
  UpdateControllerNames();
  UpdateElementName();
}

TMidiControlDevice::~TMidiControlDevice() = default;

void TMidiControlDevice::LoadingBegins() {
  TInstrumentControlDevice::LoadingBegins();
  // Clears the "Untitled" set by the constructor, so a name absent from the document differs from
  // one stored as "Untitled".
  for (TObservableBaseType<TString>& name : mControllerNames) {
    name = TString();
  }
}

// Parameter values and mVisiblePages are not touched. Converters are not updated directly either;
// they follow the type changes through SlotChanged.
void TMidiControlDevice::ResetOptions() {
  mLinkedInstrument = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    mControllerNumbers[slot] = -1;
    mControllerNames[slot] = TString(u"Untitled");
    mControllerTypes[slot].SetEnumValue(SlotDefaultType(slot));
  }
  UpdateControllerNames();
}

void TMidiControlDevice::PrepareAsPresetCopy(bool flag) {
  if (flag) {
    RemoveMember(&mLinkedInstrument);
  }
}

// An index out of range is ignored. The three assignments are observed one by one, so the display
// name may briefly mix old and new settings until the last one is in.
void TMidiControlDevice::SetSlot(int slot, TControllerType type, int number, const TString& name) {
  if (slot < 0 || slot >= kSlotCount) {
    return;
  }
  mControllerTypes[slot].SetEnumValue(type);
  mControllerNumbers[slot] = number;
  mControllerNames[slot] = name;
}

// The sender is not looked at: a change in one slot refreshes them all, which stays cheap for
// converters because unchanged ones are skipped.
void TMidiControlDevice::SlotChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateParameterConverters();
    UpdateControllerNames();
  }
}

// Writes only the parameters' display names, never mControllerNames, so it cannot trigger
// SlotChanged again. For types other than kController the number serves merely as an on/off
// switch: a pitch bend slot with number 0 reads "Pitchbend", with -1 "Disabled".
void TMidiControlDevice::UpdateControllerNames() {
  const TStringList published = PublishedControllerNames(LinkedInstrument());
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const int number = mControllerNumbers[slot].Value();
    TString name;
    if (number == -1) {
      name = TString(u"Disabled");
    } else {
      switch (mControllerTypes[slot].Value()) {
        case kController:
          name = ControllerSlotName(number, mControllerNames[slot].Value(), published);
          break;
        case kPitchBend: name = TString(u"Pitchbend"); break;
        case kChannelPressure: name = TString(u"Cha. Pressure"); break;
        case kProgramChange: name = TString(u"Prg Change"); break;
        default: name = TString(u"Untitled"); break;
      }
    }
    mpControllerValues[slot]->DisplayNameObservable() = name;
  }
}

void TMidiControlDevice::UpdateParameterConverters() {
  bool changed = false;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const TPtr<TValueConverter<float>>& pWanted =
        mControllerTypes[slot].Value() == kPitchBend ? mpBipolarConverter : mpPlainConverter;
    // The slots share two converter objects, so comparing pointers is enough to tell whether the
    // display has to change.
    if (mpControllerValues[slot]->ValueConverter().Get() != pWanted.Get()) {
      mpControllerValues[slot]->SetValueConverter(pWanted);
      changed = true;
    }
  }
  // Notifies once after the whole pass, so that observers find all slots already updated.
  if (changed) {
    mConvertersChanged.NotifyChange();
  }
}

// ---- audio side

TMidiControlDspDevice::TMidiControlDspDevice(TMidiControlDevice* device)
    : TDspDevice(device, 3), mpModel(device), mLinkedInstrument(device->mLinkedInstrument.Value()) {
  // mLastSent has no initialiser, so it must be filled before the first comparison in
  // SendController.
  ForgetSent();
  for (int slot = 0; slot < TMidiControlDevice::kSlotCount; ++slot) {
    device->ControllerValue(slot).AudioValueObservable().AddObserver(
        this, &TMidiControlDspDevice::OnValueChanged);
  }
  device->mLinkedInstrument.AddObserver(this, &TMidiControlDspDevice::OnLinkChanged);
  if (TMidiIO* pMidi = TMidiIO::Instance()) {
    pMidi->DevicesChangedObservable().AddObserver(this,
                                                  &TMidiControlDspDevice::OnMidiDevicesChanged);
  }
}

TMidiControlDspDevice::~TMidiControlDspDevice() = default;

// Keys are built from values clamped to 0 or more, so -1 matches none of them and the next send
// goes through.
void TMidiControlDspDevice::ForgetSent() {
  for (int32_t& key : mLastSent) {
    key = -1;
  }
}

void TMidiControlDspDevice::OnValueChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  for (int32_t slot = 0; slot < TMidiControlDevice::kSlotCount; ++slot) {
    if (sender == &mpModel->ControllerValue(slot).AudioValueObservable()) {
      // Not forced: a move from 63.6 to 64.2 on a controller slot rounds to 64 both times and
      // sends nothing the second time.
      SendController(slot, false);
      return;
    }
  }
}

void TMidiControlDspDevice::OnLinkChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsValueDelivery(kind)) {
    // The index is copied on any value delivery, but a resend is asked for only after a finished
    // change. The "or" keeps a request that is already pending.
    mLinkedInstrument = mpModel->mLinkedInstrument.Value();
    mResendAll = mResendAll || kind == kNotifyAfterChange;
  }
}

void TMidiControlDspDevice::OnMidiDevicesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mResendAll = true;
  }
}

// Sends nothing itself. With the keys cleared, the next value change goes out even if it repeats
// the last message.
void TMidiControlDspDevice::Reset() { ForgetSent(); }

void TMidiControlDspDevice::PlaybackStarted(double /*position*/) { ForgetSent(); }

void TMidiControlDspDevice::PositionChanged(double /*position*/) { ForgetSent(); }

void TMidiControlDspDevice::ActiveChanged() {
  if (IsEffectivelyActive()) {
    // Cleared because SendAll does the work now; otherwise the next tick would send everything a
    // second time.
    mResendAll = false;
    SendAll();
  }
}

void TMidiControlDspDevice::TickStarted() {
  // Several requests between two ticks merge into one pass. The flag starts out true, so the first
  // tick sends the enabled slots.
  if (mResendAll) {
    mResendAll = false;
    SendAll();
  }
}

void TMidiControlDspDevice::MidiReenabled() {
  mResendAll = false;
  SendAll();
}

TPlayerSongInstrument* TMidiControlDspDevice::TargetInstrument() const {
  return ControlledPlayerInstrument(*this, mLinkedInstrument);
}

void TMidiControlDspDevice::SendAll() {
  for (int32_t slot = 0; slot < TMidiControlDevice::kSlotCount; ++slot) {
    SendController(slot, true);
  }
}

// Sends one slot's current value to the instrument's MIDI output, its plug-in and its own
// controls. Forced calls skip the repeat check but not the checks for activity, target and number.
void TMidiControlDspDevice::SendController(int32_t slot, bool forced) {
  TPlayerSong* pSong = PlayerSongOf(*this);
  // The instrument is looked up only with a song, so testing pInstrument below also guarantees
  // that pSong can be dereferenced.
  TPlayerSongInstrument* pInstrument = pSong ? TargetInstrument() : nullptr;
  const int number = mpModel->ControllerNumber(slot).Value();
  if (!IsEffectivelyActive() || !pInstrument || number == -1) {
    // Forgetting the key lets the first value after the slot becomes usable again go out, even if
    // it equals the last one sent.
    mLastSent[slot] = -1;
    return;
  }
  const int type = mpModel->ControllerType(slot).Value();
  const float value = SlotValue(mpModel->ControllerValue(slot).Value());
  // Pitch bend is scaled by 127 to keep steps that whole numbers would lose: 64 gives 8128 and
  // 64.5 gives 8192 (8191.5 rounded), about as fine as the 14-bit message.
  const int32_t key = Nearest(type == TMidiControlDevice::kPitchBend ? value * 127.0f : value);
  if (!forced && key == mLastSent[slot]) {
    return;
  }
  mLastSent[slot] = key;

  const int32_t track = MessageTrackOf(*this, *pSong);
  const int32_t instrument = pInstrument->Index();
  TPlayerMidiOutput output;
  const bool midiOut = pInstrument->MidiOutput(output);
  const bool pluginOut = pInstrument->HasPluginOutput();
  // Within 0 to 127, since SlotValue has already clamped the value.
  const int32_t byte = Nearest(value);
  switch (type) {
    case TMidiControlDevice::kPitchBend: {
      // Stretches 0 to 127 over 14 bits, then splits them into two 7-bit halves. The centre 63.5
      // gives 8191.5, rounded to 8192: msb 64, lsb 0. The top, 127, gives 16383: both halves 127.
      const int32_t bend = Nearest(value / 127.0f * 16383.0f);
      const int32_t msb = bend >> 7;
      const int32_t lsb = bend & 0x7F;
      if (midiOut) pSong->SendTrackMidiPitchBend(instrument, track, lsb, msb);
      if (pluginOut) pSong->SendTrackPluginPitchBend(instrument, track, lsb, msb);
      // Takes the high half first, while the two track calls above take the low half first.
      pSong->SendInstrumentPitchBend(instrument, -1, msb, lsb, 0);
      break;
    }
    case TMidiControlDevice::kChannelPressure:
      if (midiOut) pSong->SendTrackMidiChannelPressure(instrument, track, byte);
      if (pluginOut) pSong->SendTrackPluginChannelPressure(instrument, track, byte);
      pSong->SendInstrumentChannelPressure(instrument, -1, byte, 0);
      break;
    case TMidiControlDevice::kController:
      // A data byte never carries the top bit.
      if (number < 0 || number > 127) {
        break;
      }
      if (midiOut) pSong->SendTrackMidiController(instrument, track, number, byte);
      if (pluginOut) pSong->SendTrackPluginController(instrument, track, number, byte);
      pSong->SendInstrumentController(instrument, track, 0, -1, number, byte, 0, 1);
      break;
    case TMidiControlDevice::kProgramChange:
      // Program changes go to the MIDI output and the plug-in only; there is no call for the
      // instrument's own controls as in the other cases.
      if (midiOut) pSong->SendTrackMidiProgramChange(instrument, track, byte);
      if (pluginOut) pSong->SendTrackPluginProgramChange(instrument, track, byte);
      break;
    default: break;
  }
}

}  // namespace velmora
