/*
 * Turns slot values into controller messages for one instrument. A moved parameter goes out at
 * once through OnControllerChanged, while mPending asks the next TickStarted for a full pass
 * through SendAllControllers. Both paths ask SendTarget for permission and a destination, and both
 * end in Send. They share mLastSent, which holds the whole number last sent for a slot, or -1 for
 * none.
 */
#include "devices/compatibility/MidiCCDspDevice.h"

#include "audio_io/midi/MidiIO.h"
#include "dsp/library/FastMath.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/engine/PlayerTrack.h"

namespace velmora {

namespace {

// MIDI data bytes carry seven bits.
constexpr int32_t kDataMask = 0x7F;

}  // namespace

TMidiCCDspDevice::TMidiCCDspDevice(TMidiCCDevice* device)
    : TDspDevice(device, 3), mpModel(device), mLinkedInstrument(device->mLinkedInstrument.Value()) {
  // The array has no initializer, so it is filled here before a notification can compare against
  // it.
  ForgetSentValues();
  for (int32_t slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    mNumbers[slot] = device->ControllerNumber(slot).Value();
    device->ControllerNumber(slot).AddObserver(this, &TMidiCCDspDevice::OnMemberChanged);
    device->ControllerValue(slot).AudioValueObservable().AddObserver(
        this, &TMidiCCDspDevice::OnControllerChanged);
  }
  device->mLinkedInstrument.AddObserver(this, &TMidiCCDspDevice::OnMemberChanged);
  // Without a MIDI instance the device simply gets no notice of device changes.
  if (TMidiIO* pMidi = TMidiIO::Instance()) {
    pMidi->DevicesChangedObservable().AddObserver(this, &TMidiCCDspDevice::OnMidiDevicesChanged);
  }
}

// The observer base ends every subscription.
TMidiCCDspDevice::~TMidiCCDspDevice() = default;

void TMidiCCDspDevice::ForgetSentValues() {
  for (int32_t& value : mLastSent) {
    // -1 lies outside the parameters' range of 0 to 127, so the next value compares as different.
    value = -1;
  }
}

void TMidiCCDspDevice::OnMemberChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mLinkedInstrument) {
    mLinkedInstrument = mpModel->mLinkedInstrument.Value();
    // The link is copied on every value delivery, but a resend is requested only after the change.
    // The "or" keeps a request that is already waiting.
    mPending = mPending || kind == kNotifyAfterChange;
    return;
  }
  // A changed number requests no resend; the copy is used from the next message on.
  for (int32_t slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    if (sender == &mpModel->ControllerNumber(slot)) {
      mNumbers[slot] = mpModel->ControllerNumber(slot).Value();
      return;
    }
  }
}

void TMidiCCDspDevice::OnMidiDevicesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mPending = true;
  }
}

// Sends nothing itself. It only makes the next change of a slot go out, even with an equal whole
// number.
void TMidiCCDspDevice::Reset() { ForgetSentValues(); }

void TMidiCCDspDevice::PlaybackStarted(double /*position*/) { ForgetSentValues(); }

void TMidiCCDspDevice::PositionChanged(double /*position*/) { ForgetSentValues(); }

void TMidiCCDspDevice::ActiveChanged() {
  if (IsEffectivelyActive()) {
    // Sending now also settles a waiting request, so the next tick does not repeat it. While the
    // device is inactive the request stays.
    mPending = false;
    SendAllControllers();
  }
}

void TMidiCCDspDevice::TickStarted() {
  if (mPending) {
    // Cleared before the attempt, so a pass that finds no target is not repeated at the next tick.
    mPending = false;
    SendAllControllers();
  }
}

void TMidiCCDspDevice::MidiReenabled() {
  mPending = false;
  SendAllControllers();
}

TPlayerSongInstrument* TMidiCCDspDevice::TargetInstrument() const {
  return ControlledPlayerInstrument(*this, mLinkedInstrument);
}

// The song can be set while the instrument is null, so callers must go by the result.
bool TMidiCCDspDevice::SendTarget(TPlayerSong*& song, TPlayerSongInstrument*& instrument) const {
  song = PlayerSongOf(*this);
  instrument = song && IsEffectivelyActive() ? TargetInstrument() : nullptr;
  return instrument != nullptr;
}

bool TMidiCCDspDevice::ControllerDiffersFromDefault(int32_t slot) const {
  const TMidiCCFactoryDefault& factory = MidiCCFactoryDefaults[slot];
  const TFilterDeviceParameter& value = mpModel->ControllerValue(slot);
  // Slot 0 with number 7 and value 100 counts as default and is held back; value 101, another
  // number, automation or an envelope makes it differ.
  return mNumbers[slot] != factory.mNumber || value.Value() != float(factory.mValue) ||
         value.IsAutomated() || value.HasAutomationEnvelope();
}

void TMidiCCDspDevice::SendAllControllers() {
  TPlayerSong* pSong = nullptr;
  TPlayerSongInstrument* pInstrument = nullptr;
  if (!SendTarget(pSong, pInstrument)) {
    return;
  }
  for (int32_t slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    if (mNumbers[slot] == -1 || !ControllerDiffersFromDefault(slot)) {
      // A skipped slot forgets its last value, so its next change is sent.
      mLastSent[slot] = -1;
      continue;
    }
    mLastSent[slot] = TruncateToInt(mpModel->ControllerValue(slot).Value());
    Send(*pSong, *pInstrument, slot, mLastSent[slot]);
  }
}

void TMidiCCDspDevice::OnControllerChanged(TObservable* sender, TNotificationKind kind) {
  TPlayerSong* pSong = nullptr;
  TPlayerSongInstrument* pInstrument = nullptr;
  if (kind != kNotifyAfterChange || !SendTarget(pSong, pInstrument)) {
    return;
  }
  for (int32_t slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    TFilterDeviceParameter& parameter = mpModel->ControllerValue(slot);
    if (sender != &parameter.AudioValueObservable()) {
      continue;
    }
    if (mNumbers[slot] == -1) {
      mLastSent[slot] = -1;
      return;
    }
    // Fractions are cut off: a move from 64.2 to 64.9 stays 64 and sends nothing, and 65.0 then
    // sends 65.
    const int32_t value = TruncateToInt(parameter.Value());
    if (value != mLastSent[slot]) {
      mLastSent[slot] = value;
      Send(*pSong, *pInstrument, slot, value);
    }
    return;
  }
}

void TMidiCCDspDevice::Send(TPlayerSong& song, const TPlayerSongInstrument& instrument,
                            int32_t slot, int32_t value) const {
  const int32_t track = MessageTrackOf(*this, song);
  const int32_t index = instrument.Index();
  // Keeps the low seven bits, so 130 becomes 2. The value is masked the same way below, while
  // mLastSent keeps the unmasked number.
  const int32_t number = mNumbers[slot] & kDataMask;
  TPlayerMidiOutput output;
  // The two outputs are tested independently, so an instrument with both gets the message twice,
  // once on each path.
  if (instrument.MidiOutput(output)) {
    song.SendTrackMidiController(index, track, number, value & kDataMask);
  }
  if (instrument.HasPluginOutput()) {
    song.SendTrackPluginController(index, track, number, value & kDataMask);
  }
}

}  // namespace velmora
