#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/math/Numeric.h"

namespace velmora {

// The MIDI input an instrument listens to on its own: a device, a channel
// or all, a key range and the track that records it. So far it holds the
// stored values; opening the device and the song's routing join later.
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

  // ---- the assigned track follows the song's track edits
  // An assigned track inside the range (both ends) moves by delta.
  void ShiftAssignedTrack(const TRange<int>& tracks, int delta);
  void SwapAssignedTrack(int a, int b);
  // The deleted track is no longer assigned.
  void ClearAssignedTrack(int track);

 private:
  TObservableBaseType<TString> mDeviceName;
  TObservableBaseType<char> mChannel{char(kAnyChannel)};
  TObservableBaseType<int> mNoteRangeStart{0};
  TObservableBaseType<int> mNoteRangeEnd{119};
  TObservableBaseType<int> mAssignedTrack{-1};
};

}  // namespace velmora
