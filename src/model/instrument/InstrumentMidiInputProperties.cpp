#include "model/instrument/InstrumentMidiInputProperties.h"

#include <algorithm>

namespace velmora {

TInstrumentMidiInputProperties::TInstrumentMidiInputProperties() {
  constexpr int kStored = kMemberWritten | kMemberUndoable;
  VELMORA_ADD_MEMBER(mDeviceName, kStored);
  VELMORA_ADD_MEMBER(mChannel, kStored);
  VELMORA_ADD_MEMBER(mNoteRangeStart, kStored);
  VELMORA_ADD_MEMBER(mNoteRangeEnd, kStored);
  VELMORA_ADD_MEMBER(mAssignedTrack, kStored);
  UpdateElementName();
}

TInstrumentMidiInputProperties::~TInstrumentMidiInputProperties() = default;

TRange<int> TInstrumentMidiInputProperties::NoteRange() const {
  const int start = mNoteRangeStart.Value();
  const int end = mNoteRangeEnd.Value();
  return TRange<int>{std::min(start, end), std::max(start, end)};
}

void TInstrumentMidiInputProperties::ShiftAssignedTrack(const TRange<int>& tracks, int delta) {
  const int track = mAssignedTrack.Value();
  if (track != -1 && track >= tracks.mMin && track <= tracks.mMax) {
    mAssignedTrack = track + delta;
  }
}

void TInstrumentMidiInputProperties::SwapAssignedTrack(int a, int b) {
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
