#pragma once

#include "model/devices/Envelope.h"

namespace velmora {

// An envelope's cursor and range: "mCursorPos" starts the range,
// "mRangePos" is its other end; -1 when unset.
class TEnvelopeSelection : public TDocumentNode {
 public:
  TEnvelopeSelection();

  int CursorPos() const { return mCursorPos.Value(); }
  int RangePos() const { return mRangePos.Value(); }
  TObservableBaseType<int>& CursorPosObservable() { return mCursorPos; }
  TObservableBaseType<int>& RangePosObservable() { return mRangePos; }
  // The smaller and the larger of the two positions.
  int RangeStart() const;
  int RangeEnd() const;

  void Clear();
  void SetCursorPos(int position) { mCursorPos = position; }
  void SetRangePos(int position) { mRangePos = position; }
  void SetCursorAndRange(int position);
  // Cursor the smaller, range position the larger.
  void SetRange(int a, int b);
  // The position a range is drawn from (not saved); -1 for none.
  int Anchor() const { return mAnchor; }
  void SetAnchor(int position) { mAnchor = position; }
  // A range from the anchor to the position; nothing without an anchor.
  void RangeFromCursor(int position);

  bool HasCursor() const { return mCursorPos.Value() != -1; }
  // Also for a cursor without a range position.
  bool IsRangeEmpty() const { return HasCursor() && RangeStart() == RangeEnd(); }
  bool HasRange() const;
  // Keeps the selection inside 0 .. last.
  void ClipTo(int last);

 private:
  TObservableBaseType<int> mCursorPos;
  TObservableBaseType<int> mRangePos;
  int mAnchor = -1;
};

// The points of a copied selection, their times relative to the start of
// the copied range, and the range's length.
class TEnvelopeSelectionContent : public TDocumentNode {
 public:
  TEnvelopeSelectionContent();

  int RangeLength() const { return mRangeLength.Value(); }
  const TObservableEnvelopePointList& Points() const { return mPoints; }
  // Stores the length and the points moved so that the first lies at the
  // offset.
  void Set(const TEnvelopePointList& points, int offset, int rangeLength);
  void CopyPointsTo(TEnvelopePointList& points) const;
  // Drops the points that lie the length or more after the first.
  void SetRangeLength(int length);

 private:
  TObservableEnvelopePointList mPoints;
  TObservableBaseType<int> mRangeLength;
};

}  // namespace velmora
