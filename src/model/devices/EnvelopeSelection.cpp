/*
 * Holds an envelope's cursor and range, and the points copied from such a range. The two positions
 * may lie in either order, so readers go through RangeStart and RangeEnd, which sort them on each
 * call. Copied content stores its times relative to the range start, so it can be pasted at
 * another position.
 */
#include "model/devices/EnvelopeSelection.h"

#include <algorithm>

namespace velmora {

// ---- selection

TEnvelopeSelection::TEnvelopeSelection() : mCursorPos(-1), mRangePos(-1) {
  VELMORA_ADD_MEMBER(mCursorPos, kMemberStored);
  VELMORA_ADD_MEMBER(mRangePos, kMemberStored);
  UpdateElementName();
}

// An unset range position counts as the cursor, so that a cursor alone is
// an empty range and not one reaching down to -1.
int TEnvelopeSelection::RangeStart() const {
  return mRangePos.Value() < 0 ? mCursorPos.Value()
                               : std::min(mCursorPos.Value(), mRangePos.Value());
}

int TEnvelopeSelection::RangeEnd() const {
  return mRangePos.Value() < 0 ? mCursorPos.Value()
                               : std::max(mCursorPos.Value(), mRangePos.Value());
}

// The anchor is left alone, so a range can still be drawn from it.
void TEnvelopeSelection::Clear() {
  mCursorPos = -1;
  mRangePos = -1;
}

void TEnvelopeSelection::SetCursorAndRange(int position) {
  mCursorPos = position;
  mRangePos = position;
}

void TEnvelopeSelection::SetRange(int a, int b) {
  mCursorPos = std::min(a, b);
  mRangePos = std::max(a, b);
}

// Despite the name, the range runs from the anchor: with the anchor at 8, position 3 selects 3 to
// 8.
void TEnvelopeSelection::RangeFromCursor(int position) {
  if (mAnchor != -1) {
    SetRange(position, mAnchor);
  }
}

bool TEnvelopeSelection::HasRange() const {
  return HasCursor() && RangeEnd() - RangeStart() > 0;
}

// With last at 15, a selection from 4 to 20 becomes 4 to 15, but a cursor at 20 drops the whole
// selection instead of moving.
void TEnvelopeSelection::ClipTo(int last) {
  if (last < mCursorPos.Value() || mCursorPos.Value() < 0) {
    Clear();
  }
  if (mRangePos.Value() != -1) {
    mRangePos = std::clamp(mRangePos.Value(), 0, std::max(last, 0));
  }
}

// ---- copied content

TEnvelopeSelectionContent::TEnvelopeSelectionContent() : mRangeLength(0) {
  VELMORA_ADD_LIST_MEMBER(mPoints, kMemberWritten);
  VELMORA_ADD_MEMBER(mRangeLength, kMemberWritten);
  UpdateElementName();
}

void TEnvelopeSelectionContent::Set(const TEnvelopePointList& points, int offset,
                                    int rangeLength) {
  mRangeLength = rangeLength;
  mPoints.RemoveAll();
  if (points.IsEmpty()) {
    return;
  }
  // Points at 6 and 7 with offset 2 are moved by -4, to 2 and 3.
  const int64_t shift = int64_t(offset) - points.First().mTime;
  for (const TEnvelopePoint& point : points) {
    mPoints.Append({TEnvelope::ClampTime(point.mTime + shift), point.mValue});
  }
}

void TEnvelopeSelectionContent::CopyPointsTo(TEnvelopePointList& points) const {
  CopyEnvelopePoints(mPoints, points);
}

// Measures from the first point, not from the range start: with length 4 and points at 2, 5 and 6,
// only the one at 6 goes. A length of 0 removes them all.
void TEnvelopeSelectionContent::SetRangeLength(int length) {
  mRangeLength = length;
  while (mPoints.Count() > 0 &&
         int64_t(mPoints.Value(mPoints.Count() - 1).mTime) - mPoints.Value(0).mTime >= length) {
    mPoints.RemoveLast();
  }
}

}  // namespace velmora
