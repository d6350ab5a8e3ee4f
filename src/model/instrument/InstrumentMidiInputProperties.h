#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/math/Numeric.h"

namespace velmora {

// The MIDI input an instrument listens to on its own: a device, a channel
// or all, a key range and the track that records it. The named device
// stays open (acquired from the MIDI layer) while the properties name it;
// the song routes the input by them.
class TInstrumentMidiInputProperties : public TDocumentNode {
 public:
  static constexpr int kAnyChannel = -1;

  TInstrumentMidiInputProperties();
  ~TInstrumentMidiInputProperties() override;

  TObservableBaseType<TString>& DeviceNameObservable() { return mDeviceName; }
  TObservableBaseType<char>& Channel() { return mChannel; }
  TObservableBaseType<int>& NoteRangeStart() { return mNoteRangeStart; }
  TObservableBaseType<int>& NoteRangeEnd() { return mNoteRangeEnd; }
  TObservableBaseType<int>& AssignedTrack() { return mAssignedTrack; }

  bool HasDeviceName() const { return !mDeviceName.Value().IsEmpty(); }
  TString DeviceName() const { return mDeviceName.Value(); }
  // Start and end in order.
  TRange<int> NoteRange() const;
  // Fire before and after a change of the key range, and of any of the
  // five members.
  TObservable& NoteRangeChangedObservable() { return mNoteRangeChanged; }
  TObservable& PropertiesChangedObservable() { return mPropertiesChanged; }

  // ---- the assigned track follows the song's track edits
  // An assigned track inside the range (both ends) moves by delta.
  void ShiftAssignedTrack(const TRange<int>& tracks, int delta);
  void SwapAssignedTrack(int a, int b);
  // The deleted track is no longer assigned.
  void ClearAssignedTrack(int track);

 private:
  void DeviceNameChanged(TObservable* sender, TNotificationKind kind);
  void MemberChanged(TObservable* sender, TNotificationKind kind);

  TObservableBang mNoteRangeChanged;
  TObservableBang mPropertiesChanged;
  TObservableBaseType<TString> mDeviceName;
  TObservableBaseType<char> mChannel{char(kAnyChannel)};
  TObservableBaseType<int> mNoteRangeStart{0};
  TObservableBaseType<int> mNoteRangeEnd{119};
  TObservableBaseType<int> mAssignedTrack{-1};
};

}  // namespace velmora
