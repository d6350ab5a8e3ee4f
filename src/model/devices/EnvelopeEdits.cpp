/*
 * Carries out the edits on an envelope's points: setting, moving and deleting them, reshaping a
 * range, and copying and pasting. An edit names the undo step, opens a TChange for its scope and
 * puts times and values on the envelope's grid. The loops start at LowerBound and rely on
 * ascending times, so an edit that disturbs the order ends with RebuildSorted. Edits call one
 * another, which nests their changes. The reshaping edits exist twice: the form with start and end
 * takes both as inclusive and leaves the naming to its caller, the other takes its range from the
 * selection.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "audio_io/SampleConversion.h"
#include "document/xml/NodeRegistry.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/devices/Envelope.h"
#include "model/devices/EnvelopeSelection.h"

namespace velmora {

void TEnvelope::Name(const TString& stepName) { SetUndoActionName(stepName); }

// ---- single points

void TEnvelope::AddPoint(int time, float value) {
  Name(SharedUndoName(kAddPointName));
  TChange change(*this);
  SetPoint({QuantizeTime(time, true), QuantizeValue(value)});
}

void TEnvelope::AddPoints(const TEnvelopePointList& points) {
  // An empty list leaves before the step is named, so that nothing is recorded for it.
  if (points.IsEmpty()) {
    return;
  }
  Name(SharedUndoName(kAddPointsName));
  TChange change(*this);
  for (const TEnvelopePoint& point : points) {
    SetPoint({QuantizeTime(point.mTime, true), QuantizeValue(point.mValue)});
  }
}

void TEnvelope::DeletePointAt(int time) {
  Name(SharedUndoName(kDeletePointName));
  TChange change(*this);
  const int index = PointIndexAt(time);
  if (index != -1) {
    mPoints.RemoveAt(index);
  }
}

// The end b is exclusive here, while RemovePointsWhere takes an inclusive one: 4 and 8 remove the
// points at 4 to 7. With b not above a nothing is removed.
void TEnvelope::DeletePointsInRange(int a, int b) {
  Name(SharedUndoName(kDeletePointsName));
  TChange change(*this);
  if (b > a) {
    RemovePointsWhere(a, b - 1);
  }
}

void TEnvelope::DeleteAllPoints() {
  Name(TString(u"Delete All Points in Envelope"));
  TChange change(*this);
  ClearPoints();
}

void TEnvelope::MovePoint(int from, int to) {
  // Only the target goes onto the grid. The old time has to be the exact time of a point, as
  // PointIndexAt looks it up unchanged.
  const int target = QuantizeTime(to, true);
  if (from == target) {
    return;
  }
  Name(SharedUndoName(kMovePointName));
  TChange change(*this);
  const int index = PointIndexAt(from);
  if (index != -1) {
    // The value is read before the removal, because the index no longer refers to this point
    // afterwards.
    const float value = Point(index).mValue;
    mPoints.RemoveAt(index);
    AddPoint(target, value);
  }
}

// ---- ranges of positions

void TEnvelope::ClearRange(int a, int b) {
  Name(TString(u"Clear in Envelope"));
  TChange change(*this);
  RemovePointsWhere(a, b);
}

void TEnvelope::ClearAll() {
  Name(TString(u"Clear in Envelope"));
  ClearRange(0, mLength.Value() - 1);
}

// Removes the selected points and closes the gap by moving the later ones down. In an envelope of
// length 16 with a grid of 1, a selection from 4 to 8 removes 4 to 7 and moves a point at 8 to 4.
// A cursor alone removes its own position and moves the rest by one.
void TEnvelope::DeleteRange() {
  const TEnvelopeSelection& selection = *mpSelection;
  if (!selection.HasCursor()) {
    return;
  }
  Name(TString(u"Delete in Envelope"));
  TChange change(*this);
  // The ordered range, as the other range edits take it.
  const int rangeEnd = selection.RangeEnd();
  // The range end is exclusive, except where it is the last position: nothing could be selected
  // beyond it, so it would otherwise stay out of reach.
  const int end =
      selection.IsRangeEmpty() || rangeEnd == mLength.Value() - 1 ? rangeEnd : rangeEnd - 1;
  const int start = QuantizeTime(selection.RangeStart(), true);
  const int last = QuantizeTime(end, true);
  RemovePointsWhere(start, last);
  const int64_t shift = int64_t(last) - start + 1;
  // The sum is made in double, so that it cannot overflow an int. Going upwards, each point moves
  // down into room already vacated, and the list stays in order without a rebuild.
  for (int i = LowerBound(double(last) + 1.0); i < mPoints.Count(); ++i) {
    const TEnvelopePoint point = Point(i);
    SetPointAt(i, {ClampTime(point.mTime - shift), point.mValue});
  }
}

void TEnvelope::InsertTime(int at, int amount) {
  Name(TString(u"Insert Time in Envelope"));
  TChange change(*this);
  const int start = QuantizeTime(at, true);
  const int64_t shift = QuantizeTime(amount, true);
  const int first = LowerBound(start);
  // Runs from the last point down, so that a point moved later does not pass one still waiting to
  // be moved.
  for (int i = mPoints.Count() - 1; i >= first; --i) {
    const TEnvelopePoint point = Point(i);
    SetPointAt(i, {ClampTime(point.mTime + shift), QuantizeValue(point.mValue)});
  }
  // Points pushed to the length or beyond are dropped only after the move, when their new times
  // are known.
  RemovePointsWhere(mLength.Value(), std::numeric_limits<int>::max());
}

// Turns the selection into inclusive bounds for the reshaping edits, by the same rule as
// DeleteRange. With length 16, a selection from 4 to 8 gives 4 to 7, and one from 4 to 15 gives 4
// to 15. Without a range, also with a cursor alone, the whole envelope is taken.
void TEnvelope::EditRange(int& start, int& end) const {
  const TEnvelopeSelection& selection = *mpSelection;
  const int last = mLength.Value() - 1;
  if (!selection.HasRange()) {
    start = 0;
    end = last;
    return;
  }
  start = selection.RangeStart();
  end = selection.RangeEnd() == last ? last : selection.RangeEnd() - 1;
}

template <typename TFunction>
void TEnvelope::ChangeValuesInRange(int start, int end, TFunction function) {
  // Only values change and the times stay, so no sorting is needed. The function has to keep its
  // result within 0 to 1 itself; the grid is applied after it.
  TChange change(*this);
  for (int i = LowerBound(start); i < mPoints.Count() && Point(i).mTime <= end; ++i) {
    const TEnvelopePoint point = Point(i);
    SetPointAt(i, {point.mTime, QuantizeValue(float(function(double(point.mValue))))});
  }
}

// Reverses the range in time, while MirrorRange turns the values upside down. A point at t goes to
// start + end - t: in a range from 4 to 7 the point at 5 goes to 6.
void TEnvelope::FlipRange(int start, int end) {
  TChange change(*this);
  start = QuantizeTime(start, true);
  end = QuantizeTime(end, true);
  // The start index is looked up once, before the first write, as the list is out of order while
  // the loop runs. Each pass writes only its own index, so the end test still reads unflipped
  // times.
  for (int i = LowerBound(start); i < mPoints.Count() && Point(i).mTime <= end; ++i) {
    const TEnvelopePoint point = Point(i);
    SetPointAt(i, {ClampTime(int64_t(start) + end - point.mTime), point.mValue});
  }
  // Flipping maps different times to different times, so the order has to be restored but no
  // doubles dropped.
  RebuildSorted(false);
}

void TEnvelope::MirrorRange(int start, int end) {
  // Takes values as lying in 0 to 1: 0.25 becomes 0.75.
  ChangeValuesInRange(start, end, [](double value) { return 1.0 - value; });
}

void TEnvelope::AmplifyRange(int start, int end, float factor) {
  ChangeValuesInRange(start, end,
                      [factor](double value) { return std::clamp(value * factor, 0.0, 1.0); });
}

void TEnvelope::ShiftRangeInValue(int start, int end, float delta) {
  ChangeValuesInRange(start, end,
                      [delta](double value) { return std::clamp(value + delta, 0.0, 1.0); });
}

void TEnvelope::HumanizeRange(int start, int end) {
  ChangeValuesInRange(start, end, [](double value) {
    return std::clamp(value + (SharedRandomDraw() - 0.5) * 0.05, 0.0, 1.0);
  });
}

// Rotates the points within the range: what leaves at one end comes back at the other, and points
// outside stay where they are.
void TEnvelope::ShiftRangeInTime(int start, int end, int amount) {
  TChange change(*this);
  start = QuantizeTime(start, true);
  end = QuantizeTime(end, true);
  const int64_t shift = QuantizeTime(amount, false);
  const int64_t span = int64_t(end) - start + 1;
  // Also keeps the modulo below from dividing by zero.
  if (span <= 0) {
    return;
  }
  for (int i = LowerBound(start); i < mPoints.Count() && Point(i).mTime <= end; ++i) {
    const TEnvelopePoint point = Point(i);
    // The remainder of a negative number is negative in C++, hence the added span and second
    // modulo. In a range from 4 to 7 with a shift of -3, the point at 4 gives -3, then 1, and
    // lands on 5; with a shift of 2, the point at 6 wraps round to 4.
    const int64_t offset = ((point.mTime + shift - start) % span + span) % span;
    SetPointAt(i, {QuantizeTime(ClampTime(start + offset), true), point.mValue});
  }
  // Quantising may bring two shifted points onto one position: the first
  // stays, so that no time is held twice.
  RebuildSorted(true);
}

// Replaces the points of the range with a curve sampled every step, from the start up to and
// including the end. A range from 0 to 15 with step 4 sets 0, 4, 8 and 12, so a ramp stops at 0.8:
// it reaches 1 only when a step lands on the end.
void TEnvelope::GenerateRange(int start, int end, int shape, int step) {
  if (int64_t(end) - start <= 0) {
    return;
  }
  const int from = QuantizeTime(start, true);
  const int to = QuantizeTime(end, true);
  const int stride = QuantizeTime(step, true);
  // A step of no length would never advance: nothing is generated, and
  // nothing cleared.
  if (stride <= 0) {
    return;
  }
  TChange change(*this);
  RemovePointsWhere(from, to);
  // The time is 64 bits wide, so that the last addition cannot overflow near the int limit and
  // loop on.
  for (int64_t time = from; time <= to; time += stride) {
    // The grid may bring both ends onto one position; x is then 0 instead of a division by zero.
    const double x = to > from ? double(time - from) / double(to - from) : 0.0;
    double y = 0.0;
    switch (shape) {
      case kRamp:
        y = x;
        break;
      case kExponential:
        // Rises from 0 to 1 by powers of 16: halfway, 16 to the power of 0.5 is 4, and (4 - 1) /
        // 15 gives 0.2.
        y = (std::exp(x * std::log(16.0)) - 1.0) / 15.0;
        break;
      case kRandom:
        y = SharedRandomDraw();
        break;
      case kSine:
        // One full period lifted into 0 to 1: 0.5 at the start, 1 after a quarter, 0 after three
        // quarters.
        y = (std::sin(2.0 * std::numbers::pi * x) + 1.0) * 0.5;
        break;
      default:
        // Goes on with the next position of the loop, so an unknown shape sets no points in the
        // range cleared above.
        continue;
    }
    SetPoint({int(time), QuantizeValue(float(y))});
  }
}

// ---- the named forms on the edit range

template <typename TEdit>
void TEnvelope::EditNamedRange(const char16_t* stepName, TEdit edit) {
  // The name is set before the edit opens its change. The edit runs before this returns, so the
  // callers' lambdas may capture their arguments by reference.
  Name(TString(stepName));
  int start = 0;
  int end = 0;
  EditRange(start, end);
  edit(start, end);
}

void TEnvelope::FlipRange() {
  EditNamedRange(u"Flip in Envelope", [this](int start, int end) { FlipRange(start, end); });
}

void TEnvelope::MirrorRange() {
  EditNamedRange(u"Mirror in Envelope", [this](int start, int end) { MirrorRange(start, end); });
}

void TEnvelope::AmplifyRange(float factor) {
  EditNamedRange(u"Amplify in Envelope",
                 [&](int start, int end) { AmplifyRange(start, end, factor); });
}

void TEnvelope::ShiftRangeInValue(float delta) {
  EditNamedRange(u"Shift in Envelope",
                 [&](int start, int end) { ShiftRangeInValue(start, end, delta); });
}

void TEnvelope::ShiftRangeInTime(int amount) {
  EditNamedRange(u"Shift in Envelope",
                 [&](int start, int end) { ShiftRangeInTime(start, end, amount); });
}

void TEnvelope::HumanizeRange() {
  EditNamedRange(u"Humanize in Envelope",
                 [this](int start, int end) { HumanizeRange(start, end); });
}

void TEnvelope::GenerateRange(int shape, int step) {
  EditNamedRange(u"Generate in Envelope",
                 [&](int start, int end) { GenerateRange(start, end, shape, step); });
}

// ---- copy and paste

void TEnvelope::SelectedPoints(TEnvelopePointList& points, bool includeEnd) const {
  // The list is emptied first, so a selection without a cursor yields no points rather than old
  // ones.
  points.ClearCount();
  const TEnvelopeSelection& selection = *mpSelection;
  if (!selection.HasCursor()) {
    return;
  }
  // One past the last position taken. A cursor alone would span nothing, so its own position is
  // always included.
  const int64_t end = includeEnd || selection.IsRangeEmpty() ? int64_t(selection.RangeEnd()) + 1
                                                             : selection.RangeEnd();
  for (int i = LowerBound(selection.RangeStart()); i < mPoints.Count() && Point(i).mTime < end;
       ++i) {
    points.Append(Point(i));
  }
}

// Returns null when there is no cursor or nothing to copy. Times in the content count from the
// start of the range.
TPtr<TEnvelopeSelectionContent> TEnvelope::CopySelection() const {
  const TEnvelopeSelection& selection = *mpSelection;
  if (!selection.HasCursor()) {
    return nullptr;
  }
  const bool include =
      selection.IsRangeEmpty() || selection.RangeEnd() == mLength.Value() - 1;
  TEnvelopePointList points;
  SelectedPoints(points, include);
  const int begin = selection.RangeStart();
  if (PlayMode() != kPoints) {
    // The values where the range starts and ends go along, so that the
    // copy sounds as the range did.
    const int end = selection.RangeEnd() - (include ? 0 : 1);
    // With a selection from 4 to 8 and a single point at 6, points are added at 4 and 7 with the
    // envelope's values there. A value of -1 means there is none, and then neither is added. The
    // start goes in first, so Last() below has a point to read.
    const float beginValue = ValueAt(begin);
    const float endValue = ValueAt(end);
    if (beginValue != -1.0f && endValue != -1.0f) {
      if (points.IsEmpty() || points.First().mTime != begin) {
        points.Insert({begin, beginValue}, 0);
      }
      if (points.Last().mTime != end) {
        points.Append({end, endValue});
      }
    }
  }
  if (points.IsEmpty()) {
    return nullptr;
  }
  TPtr<TEnvelopeSelectionContent> content(new TEnvelopeSelectionContent());
  // The first point's distance from the range start is kept: a selection from 4 to 8 whose first
  // point lies at 6 gives offset 2 and length 4.
  content->Set(points, points.First().mTime - begin,
               selection.RangeEnd() + (include ? 1 : 0) - begin);
  return content;
}

void TEnvelope::PasteAt(const TEnvelopeSelectionContent& content, int position) {
  Name(TString(u"Paste in Envelope"));
  TChange change(*this);
  const int start = QuantizeTime(position, true);
  const int64_t length = content.RangeLength();
  RemovePointsWhere(start, ClampTime(start + length));
  TEnvelopePointList points;
  content.CopyPointsTo(points);
  for (const TEnvelopePoint& point : points) {
    SetPoint({QuantizeTime(ClampTime(start + int64_t(point.mTime)), true),
              QuantizeValue(point.mValue)});
  }
  RebuildSorted(true);
  // Selects what was pasted, held to the last position: 4 positions pasted at 14 into a length of
  // 16 select 14 to 15.
  mpSelection->SetRange(start, int(std::min<int64_t>(start + length, mLength.Value() - 1)));
}

void TEnvelope::PasteContinuously(const TEnvelopeSelectionContent& content, int position) {
  Name(TString(u"Paste Continuously in Envelope"));
  TChange change(*this);
  const int stride = QuantizeTime(content.RangeLength(), true);
  if (stride <= 0) {
    // A copy of no length would never advance: it is pasted once.
    PasteAt(content, position);
  } else {
    // Repeats the copy up to the end: a length of 4 pasted at 2 into a length of 12 goes to 2, 6
    // and 10. Each paste clears its own stretch first, including whatever the one before left
    // there.
    for (int64_t at = position; at < mLength.Value(); at += stride) {
      PasteAt(content, int(at));
    }
  }
  // Each PasteAt selected only its own copy; this widens the selection to the whole filled
  // stretch.
  mpSelection->SetRange(position, mLength.Value());
}

void TEnvelope::PasteReplacing(const TEnvelopeSelectionContent& content, int position) {
  Name(TString(u"Insert Time in Envelope"));
  TChange change(*this);
  // The gap has to be opened first: after the paste, inserting time would move the pasted points
  // as well.
  InsertTime(position, QuantizeTime(content.RangeLength(), true));
  PasteAt(content, position);
}

// ---- assigning another envelope

void TEnvelope::Assign(const TEnvelope& other) {
  if (&other == this) {
    return;
  }
  Name(TString(u"Change Envelope"));
  TChange change(*this);
  // Length, modes and grids are taken over before the points, because the conversion puts the
  // points on this envelope's grid.
  mLength = other.mLength.Value();
  mPlayMode.SetValue(other.mPlayMode.Value());
  mPolarity.SetValue(other.mPolarity.Value());
  mValueQuantum = other.mValueQuantum.Value();
  mTimeQuantum = other.mTimeQuantum;
  mpSelection->SetCursorPos(other.mpSelection->CursorPos());
  mpSelection->SetRangePos(other.mpSelection->RangePos());
  AssignWithConversion(other);
}

void TEnvelope::AssignWithConversion(const TEnvelope& other) {
  Name(TString(u"Change Envelope"));
  TEnvelopePointList points;
  other.CopyPointsTo(points);
  TEnvelopePointList present;
  CopyPointsTo(present);
  // Compared before conversion, so that equal points leave without a change. Both lists are
  // copies, and converting one leaves the other envelope as it is.
  if (points == present) {
    return;
  }
  TChange change(*this);
  RequantizeTimes(points);
  for (TEnvelopePoint& point : points) {
    point.mValue = QuantizeValue(point.mValue);
  }
  ReplacePointsWith(points);
}

// Writes the other envelope's points over a stretch as long as that envelope, starting at the
// position. Unlike Assign, this keeps the length, modes, grids and selection.
void TEnvelope::AssignIfDifferent(const TEnvelope& other, int position) {
  if (!Differs(other)) {
    return;
  }
  Name(TString(u"Change Envelope"));
  TChange change(*this);
  const int start = QuantizeTime(position, true);
  const int64_t length = other.mLength.Value();
  RemovePointsWhere(start, ClampTime(start + length - 1));
  TEnvelopePointList points;
  other.CopyPointsTo(points);
  RequantizeTimes(points);
  for (const TEnvelopePoint& point : points) {
    // Tested after the times went onto this grid, as that may have moved a point to the length or
    // past it.
    if (point.mTime < length) {
      SetPoint({ClampTime(start + int64_t(point.mTime)), QuantizeValue(point.mValue)});
    }
  }
}

// ---- the application clipboard

void TEnvelope::CopyToClipboard() { WriteClipboardDocument(TString(u"TEnvelope"), *this); }

bool TEnvelope::PasteFromClipboard() {
  const TPtr<TDocumentNode> document = ReadClipboardDocument(TString(u"TEnvelope"));
  // The cast also gives null for a document of another class, so both cases end in false with the
  // envelope unchanged.
  auto* pEnvelope = dynamic_cast<TEnvelope*>(document.Get());
  if (!pEnvelope) {
    return false;
  }
  // The copy carries no time grid (it is not stored): this envelope keeps
  // the one its owner handed over.
  pEnvelope->SetTimeQuantum(mTimeQuantum);
  Assign(*pEnvelope);
  return true;
}

bool TEnvelope::CopySelectionToClipboard() const {
  const TPtr<TEnvelopeSelectionContent> content = CopySelection();
  // With nothing to copy, the clipboard keeps what it holds.
  if (!content) {
    return false;
  }
  WriteClipboardDocument(TString(u"TEnvelopeSelectionContent"), *content);
  return true;
}

TPtr<TEnvelopeSelectionContent> TEnvelope::SelectionContentFromClipboard() {
  const TPtr<TDocumentNode> document =
      ReadClipboardDocument(TString(u"TEnvelopeSelectionContent"));
  return TPtr<TEnvelopeSelectionContent>(
      dynamic_cast<TEnvelopeSelectionContent*>(document.Get()));
}

}  // namespace velmora
