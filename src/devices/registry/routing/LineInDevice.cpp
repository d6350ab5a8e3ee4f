/*
 * Keeps the chosen input pair within what the running audio driver offers. LoadingEnds corrects a
 * channel read from a document, while AudioDeviceChanged sets it to -1 before a device change and
 * picks a pair after it. Both ask RunningInputPairs, where -1 (no running driver) differs from 0
 * (a driver without inputs).
 */
#include "devices/registry/routing/LineInDevice.h"

#include "audio_io/AudioIO.h"
#include "document/nodes/SerializableProxy.h"

namespace velmora {

int32_t RunningInputPairs() {
  TAudioIO* pAudio = TAudioIO::Instance();
  TAudioIOArchitecture* pDriver = pAudio ? pAudio->CurrentDriver() : nullptr;
  return pDriver && pDriver->IsRunning() ? pDriver->NumInputPairs() : -1;
}

void TLineInDevice::TInputLatencyModeNames::Names(TList<TString>& names) {
  names.Append(TString(u"Live Recording Mode"));
  names.Append(TString(u"MIDI Return Mode"));
}

TString TLineInDevice::ClassDisplayName() { return TString(u"#Line Input"); }

TLineInDevice::TLineInDevice()
    : TInputDevice(ClassDisplayName(), TString(u"#Line-In")),
      mInputChannel(RunningInputPairs() > 0 ? 0 : -1),
      mInputChannelMode(TAudioTypes::kChannelLeftAndRight),
      mInputLatencyMode(kLiveRecordingMode) {
  VELMORA_ADD_MEMBER(mInputChannel, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mInputChannelMode, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mInputLatencyMode, kMemberWritten | kMemberUndoable);
  RegisterVolumeAndPanning();
  UpdateElementName();
  if (TAudioIO* pAudio = TAudioIO::Instance()) {
    pAudio->DeviceChangeObservable().AddObserver(this, &TLineInDevice::AudioDeviceChanged);
  }
}

TLineInDevice::~TLineInDevice() = default;

void TLineInDevice::LoadingEnds(bool success) {
  TInputDevice::LoadingEnds(success);
  if (mInputChannel.Value() < -1) {
    mInputChannel = -1;
  }
  const int32_t pairs = RunningInputPairs();
  // With no driver running the stored channel stays as it is. With 2 pairs a stored 5 becomes 1,
  // and with 0 pairs it becomes -1.
  if (pairs >= 0 && mInputChannel.Value() >= pairs) {
    mInputChannel = pairs - 1;
  }
}

void TLineInDevice::AudioDeviceChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyBeforeChange) {
    // Saved first, since the next line overwrites the value.
    mSavedInputChannel = mInputChannel.Value();
    mInputChannel = -1;
    return;
  }
  if (kind != kNotifyAfterChange) {
    return;
  }
  const int32_t pairs = RunningInputPairs();
  if (pairs < 0) {
    // The parked channel waits for a device that runs.
    mInputChannel = -1;
    return;
  }
  // With 2 pairs after the change, a saved 3 becomes 1, a saved 1 comes back and a saved -1
  // becomes 0.
  if (mSavedInputChannel < 0) {
    mInputChannel = pairs > 0 ? 0 : -1;
  } else if (mSavedInputChannel >= pairs) {
    mInputChannel = pairs - 1;
  } else {
    mInputChannel = mSavedInputChannel;
  }
  mSavedInputChannel = -1;
}

}  // namespace velmora
