/*
 * Keeps the device name, channel, key range and track of an instrument's own MIDI input as stored,
 * undoable members. A change of the name also releases and acquires the MIDI device. Each of the
 * five members passes its changes on to the properties bang, and the two range ends first to the
 * range bang.
 */
#include "model/instrument/InstrumentMidiInputProperties.h"

#include <algorithm>

#include "audio_io/midi/MidiIO.h"
#include "model/instrument/InstrumentMidiGenerator.h"

namespace velmora {

TInstrumentMidiInputProperties::TInstrumentMidiInputProperties() {
  constexpr int kStored = kMemberWritten | kMemberUndoable;
  VELMORA_ADD_MEMBER(mDeviceName, kStored);
  VELMORA_ADD_MEMBER(mChannel, kStored);
  VELMORA_ADD_MEMBER(mNoteRangeStart, kStored);
  VELMORA_ADD_MEMBER(mNoteRangeEnd, kStored);
  VELMORA_ADD_MEMBER(mAssignedTrack, kStored);
  UpdateElementName();
  mDeviceName.AddObserver(this, &TInstrumentMidiInputProperties::DeviceNameChanged, kDeliverDirect);
  for (TObservable* pMember :
       {static_cast<TObservable*>(&mDeviceName), static_cast<TObservable*>(&mChannel),
        static_cast<TObservable*>(&mNoteRangeStart), static_cast<TObservable*>(&mNoteRangeEnd),
        static_cast<TObservable*>(&mAssignedTrack)}) {
    pMember->AddObserver(this, &TInstrumentMidiInputProperties::MemberChanged, kDeliverDirect);
  }
}

TInstrumentMidiInputProperties::~TInstrumentMidiInputProperties() {
  DetachAll();
  // No change notification arrives at destruction, so the before-change step is run by hand to
  // release the device still named.
  DeviceNameChanged(&mDeviceName, kNotifyBeforeChange);
}

void TInstrumentMidiInputProperties::DeviceNameChanged(TObservable* /*sender*/,
                                                       TNotificationKind kind) {
  FollowMidiDeviceName(mDeviceName.Value(), kind, &TMidiIO::ReleaseInputDevice,
                       &TMidiIO::AcquireInputDevice);
}

void TInstrumentMidiInputProperties::MemberChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  if (sender == &mNoteRangeStart || sender == &mNoteRangeEnd) {
    mNoteRangeChanged.Notify(kind);
  }
  mPropertiesChanged.Notify(kind);
}

TRange<int> TInstrumentMidiInputProperties::NoteRange() const {
  const int start = mNoteRangeStart.Value();
  const int end = mNoteRangeEnd.Value();
  return TRange<int>{std::min(start, end), std::max(start, end)};
}

void TInstrumentMidiInputProperties::ShiftAssignedTrack(const TRange<int>& tracks, int delta) {
  const int track = mAssignedTrack.Value();
  // -1 stands for no track and must not move, even if the range reaches below 0. Track 3 in a
  // range of 2 to 5 with a delta of 2 becomes 5.
  if (track != -1 && track >= tracks.mMin && track <= tracks.mMax) {
    mAssignedTrack = track + delta;
  }
}

void TInstrumentMidiInputProperties::SwapAssignedTrack(int a, int b) {
  // The else keeps the second test from seeing the new value: with a = 2 and b = 5, a stored 2
  // becomes 5 and stays 5.
  if (mAssignedTrack.Value() == a) {
    mAssignedTrack = b;
  } else if (mAssignedTrack.Value() == b) {
    mAssignedTrack = a;
  }
}

void TInstrumentMidiInputProperties::ClearAssignedTrack(int track) {
  if (mAssignedTrack.Value() == track) {
    mAssignedTrack = -1;
  }
}

}  // namespace velmora
