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

}  // namespace velmora
