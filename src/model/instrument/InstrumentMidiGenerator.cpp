/*
 * Holds the settings for playing a MIDI output device and sends the bank and program selection to
 * it. Changes of the device name drive the ownership of the device: the observer sees the old name
 * before a change and releases it, then sees the new name and acquires it. Loading, SetDeviceName
 * and the destructor rely on this pairing, so the name must change through its observable. Program
 * changes go out at once or through a posted command that calls the same method again.
 */
#include "model/instrument/InstrumentMidiGenerator.h"

#include "audio_io/midi/MidiIO.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/playback/PlayerEngineAccess.h"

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
  mDeviceName.AddObserver(this, &TInstrumentMidiGenerator::DeviceNameChanged, kDeliverDirect);
}

TInstrumentMidiGenerator::~TInstrumentMidiGenerator() {
  // Observation ends first, then the release is made by hand: the name doesn't change here, so no
  // notification would give the device back.
  DetachAll();
  DeviceNameChanged(&mDeviceName, kNotifyBeforeChange);
}

void FollowMidiDeviceName(const TString& name, int kind, TMidiDeviceUse release,
                          TMidiDeviceUse acquire) {
  TMidiIO* pMidi = TMidiIO::Instance();
  if (!pMidi || name.IsEmpty()) {
    return;
  }
  if (kind == kNotifyBeforeChange) {
    (pMidi->*release)(name);
  } else if (kind == kNotifyAfterChange) {
    (pMidi->*acquire)(name);
  }
}

// The same member is read for both kinds. It still holds the old name before the change and
// already the new one after it, which keeps releases and acquisitions paired.
void TInstrumentMidiGenerator::DeviceNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  FollowMidiDeviceName(mDeviceName.Value(), kind, &TMidiIO::ReleaseOutputDevice,
                       &TMidiIO::AcquireOutputDevice);
}

// The name is saved before it is cleared, and clearing it releases the device. A document that
// stores no name thus can't inherit the earlier one.
void TInstrumentMidiGenerator::LoadingBegins() {
  mDeviceNameBeforeLoading = mDeviceName.Value();
  mDeviceName.SetValue(TString());
}

void TInstrumentMidiGenerator::LoadingEnds(bool success) {
  // A name that was read before the load failed is kept. Otherwise putting the saved one back
  // acquires its device again.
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
  // An empty name turns the device off but leaves type and channel as they were.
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

void TInstrumentMidiGenerator::SendProgramChanges(bool deferred) {
  const int bank = mBank.Value();
  const int program = mProgram.Value();
  TMidiIO* pMidi = TMidiIO::Instance();
  if (!pMidi || !HasDeviceName() || (bank == kNone && program == kNone)) {
    return;
  }
  const int device = pMidi->OutputDeviceIndex(mDeviceName.Value());
  if (device == -1) {
    return;
  }
  // The command reads device, bank and program afresh when it runs, so changes made in the
  // meantime are what gets sent. Without a communicator a deferred call sends nothing.
  if (deferred) {
    TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
    TCommand* pSend =
        pCommunicator ? new TInstrumentPropertiesSendProgramChangesCommand(this) : nullptr;
    if (TCommand* pDelayer = pSend ? new TCommandDelayer(pSend) : nullptr) {
      pCommunicator->PostCommand(kThreadRoleGui, pDelayer);
    }
    return;
  }
  // A status byte with a fifth bit or a data byte above 127 would be read
  // as another message.
  const int channel = mChannel.Value();
  // Channel 16 would turn 0xB0 into 0xC0, a program change. A bank has 14 bits, seven for each of
  // two data bytes, hence the limit 0x3FFF. kNone passes for bank and program and is skipped
  // below.
  if (channel < 0 || channel > 15 || bank < kNone || bank > 0x3FFF || program < kNone ||
      program > 127) {
    return;
  }
  const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  const bool restricted = pEngine && pEngine->RestrictsMidiSends();
  // The bank goes first because a MIDI device applies it with the next program change. Bank 300 is
  // sent as 300 & 0x7F = 44 on controller 32 and 300 >> 7 = 2 on controller 0, as 2 * 128 + 44 =
  // 300.
  if (bank != kNone) {
    const float time = pMidi->CurrentTime();
    pMidi->SendShortMessage(device, TMidiMessageRecord{0xB0 + channel, 32, bank & 0x7F, time},
                            kMidiSendImmediately, 0.0f, restricted);
    pMidi->SendShortMessage(device, TMidiMessageRecord{0xB0 + channel, 0, (bank >> 7) & 0x7F, time},
                            kMidiSendImmediately, 0.0f, restricted);
  }
  if (program != kNone) {
    pMidi->SendShortMessage(device, TMidiMessageRecord{0xC0 + channel, program, 0, 0.0f},
                            kMidiSendImmediately, 0.0f, restricted);
  }
}

void TInstrumentPropertiesSendProgramChangesCommand::Execute() {
  if (TInstrumentMidiGenerator* pGenerator = mGenerator.Get()) {
    // Passing false sends now; true would post another command instead.
    pGenerator->SendProgramChanges(false);
  }
}

}  // namespace velmora
