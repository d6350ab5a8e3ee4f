/*
 * Keeps an envelope's breakpoints in order of time, computes its value at a position and tells
 * observers about finished changes. Edits here open a TChange scope; meanwhile ContentChanged only
 * marks what the members and the point list report, and when the outermost scope ends
 * FireContentChanged copies the content into a TEnvelopeData and sends it. Playback reads such
 * point lists through EnvelopeValueAt, while ValueAt and ValuesInRange evaluate and draw the
 * document itself, sharing one curve polynomial. The lookups are binary searches and need
 * ascending times, which loading and the readers of older forms restore with RebuildSorted. The
 * undo step names are shared by the living envelopes and counted under a lock.
 */
#include "model/devices/Envelope.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>

#include "foundation/files/File.h"
#include "foundation/memory/NeverDestroyed.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/Lock.h"
#include "model/devices/EnvelopeSelection.h"

namespace velmora {

namespace {

// The index of the first time that is not below `time`, over times sorted
// ascending.
template <typename TTimeAt>
int LowerBoundOfTimes(int count, double time, TTimeAt timeAt) {
  // Times before low are below the wanted one, times from high on are not. Over 0, 4, 8 the time 5
  // moves low to 2, then high to 2, and 2 is returned. An empty list gives 0, a time above them
  // all gives the count.
  int low = 0;
  int high = count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (timeAt(middle) < time) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

// ---- the audio side's lookup

int LowerBoundPointByTime(const TEnvelopePointList& points, int32_t time) {
  // An int32 fits a double exactly, so the comparison in double loses nothing.
  return LowerBoundOfTimes(points.Count(), double(time),
                           [&](int index) { return points[index].mTime; });
}

// The polynomial gives y0 at t = 0 and y1 at t = 1 whatever the tangents are; in between, steep
// tangents can carry it past both, hence the clamp. With y0 = 0, y1 = 1 and flat tangents, a3 is
// -2, a2 is 3 and t = 0.5 gives 0.5.
double EvaluateCurveSegment(double t, double y0, double y1, double m0, double m1) {
  const double a3 = 2.0 * y0 - 2.0 * y1 + m0 + m1;
  const double a2 = -3.0 * y0 + 3.0 * y1 - 2.0 * m0 - m1;
  return std::clamp(((a3 * t + a2) * t + m0) * t + y0, 0.0, 1.0);
}

// The segment is looked up by the rounded-up position c, but the interpolation uses the exact one.
// Between 0.0 at time 0 and 1.0 at time 10, position 2 with fraction 0.5 gives c = 3, segment 0 to
// 1 and x = 0.25, so 0.25 when linear. The points must be sorted by time.
float EnvelopeValueAt(const TEnvelopePointList& points, int32_t length, int mode,
                      int32_t position, float fraction) {
  const int count = points.Count();
  if (count == 0) {
    return -1.0f;
  }
  // Computed wide: a position at the top of the int range has no next one.
  const int64_t rounded = int64_t(position) + (fraction > 0.0f ? 1 : 0);
  const int32_t c = int32_t(std::min<int64_t>(rounded, std::numeric_limits<int32_t>::max()));
  // The first value also holds before the first point. Past this test the first time lies below c,
  // so i is at least 1 and points[f] exists.
  if (c <= points[0].mTime) {
    return points[0].mValue;
  }
  const int i = LowerBoundPointByTime(points, c);
  const int f = i - 1;
  // Because c is rounded up, a step already sounds within the fraction before it: position 9 with
  // fraction 0.5 takes the value of a point at 10. The length plays no part in this mode.
  if (mode == TEnvelope::kPoints) {
    // Every point before i lies before c.
    return i < count && points[i].mTime == c ? points[i].mValue : points[f].mValue;
  }
  // A lone point has no segment; it counts as a constant value only while it lies inside the
  // length.
  if (count == 1) {
    return points[0].mTime < length ? points[0].mValue : -1.0f;
  }
  const TEnvelopePoint from = points[f];
  // In a sorted list the last test cannot hold; it keeps the divisor of x above zero if the times
  // do not ascend.
  if (i == count || points[i].mTime >= length || points[i].mTime <= from.mTime) {
    // The value holds after the last point and at the length.
    return from.mValue;
  }
  const TEnvelopePoint to = points[i];
  const double x = (double(position) + double(fraction) - from.mTime) /
                   (double(to.mTime) - double(from.mTime));
  if (mode == TEnvelope::kLinear) {
    return float(double(from.mValue) * (1.0 - x) + double(to.mValue) * x);
  }
  // The first two segments start with their own slope, later ones with the slope from the point
  // before; CurveValue keeps the same rule when it does not draw. For values 0, 1, 0 at times 0,
  // 10, 20, the second segment therefore starts with m0 = -1 / 10, not with 0.
  const TEnvelopePoint before = f <= 1 ? from : points[f - 1];
  const TEnvelopePoint after = i + 1 < count && points[i + 1].mTime > from.mTime ? points[i + 1] : to;
  const double m0 = (double(to.mValue) - before.mValue) / (double(to.mTime) - before.mTime);
  const double m1 = (double(after.mValue) - from.mValue) / (double(after.mTime) - from.mTime);
  return float(EvaluateCurveSegment(x, from.mValue, to.mValue, m0, m1));
}

// ---- points

bool TEnvelopePoint::operator==(const TEnvelopePoint& other) const {
  return mTime == other.mTime && std::fabs(mValue - other.mValue) <= 1e-8f;
}

void ValueToText(const TEnvelopePoint& point, TString& text) {
  text = IntToString(point.mTime) + u"," + FloatToString(point.mValue);
}

// Parses into a local point first, so that a failure in the second field cannot leave the caller's
// point half changed.
bool TextToValue(const TString& text, TEnvelopePoint& point) {
  const TStringList fields = text.Split(u',');
  TEnvelopePoint parsed;
  // A value that is no number would reach the audio side as one.
  if (fields.Count() != 2 || !StringToInt(parsed.mTime, fields[0]) ||
      !StringToFloat(parsed.mValue, fields[1]) || !std::isfinite(parsed.mValue)) {
    return false;
  }
  point = parsed;
  return true;
}

void CopyEnvelopePoints(const TObservableEnvelopePointList& source, TEnvelopePointList& points) {
  points.ClearCount();
  points.Reserve(source.Count());
  for (int i = 0; i < source.Count(); ++i) {
    points.Append(source.Value(i));
  }
}

// ---- snapshot and event

TEnvelopeData::TEnvelopeData(int playMode, float valueQuantum, int length,
                             const TEnvelopePointList& points)
    : mPlayMode(playMode), mValueQuantum(valueQuantum), mLength(length), mPoints(points) {}

TEnvelopeContentChangedObservable::TEnvelopeContentChangedObservable(
    const TPtr<TEnvelopeData>& data)
    : mpData(data) {}

// ---- the step names the envelopes share

namespace {

// The order must match TSharedName, whose values index this array.
struct TSharedUndoNames {
  TString mNames[6] = {TString(u"Add Point in Envelope"),    TString(u"Add Points in Envelope"),
                       TString(u"Delete Point in Envelope"), TString(u"Delete Points in Envelope"),
                       TString(u"Move Point in Envelope"),   TString(u"Move Points in Envelope")};
};

// Envelopes live in documents of several threads (preferences, documents
// read on other threads): the names are made by the first envelope and
// freed by the last under one lock.
std::atomic<int> sEnvelopeCount{0};
std::atomic<TSharedUndoNames*> spSharedUndoNames{nullptr};

TCriticalSection& SharedUndoNamesLock() {
  static TNeverDestroyed<TCriticalSection> sLock;
  return *sLock;
}

// Creation and count change under the same lock, so two first envelopes on different threads
// cannot both make the names. The count rises only after the allocation succeeded.
void AcquireSharedUndoNames() {
  TScopedLock lock(SharedUndoNamesLock());
  if (sEnvelopeCount.load() == 0) {
    spSharedUndoNames.store(new TSharedUndoNames());
  }
  sEnvelopeCount.fetch_add(1);
}

// fetch_sub returns the count before the decrease, so 1 means that the last envelope is going.
void ReleaseSharedUndoNames() {
  TScopedLock lock(SharedUndoNamesLock());
  if (sEnvelopeCount.fetch_sub(1) == 1) {
    delete spSharedUndoNames.exchange(nullptr);
  }
}

}  // namespace

// Takes no lock: the pointer stays valid because a living envelope holds the count above zero.
// Call it, and use the returned reference, only while one exists.
const TString& TEnvelope::SharedUndoName(TSharedName name) {
  return spSharedUndoNames.load()->mNames[name];
}

// ---- envelope

int TEnvelope::ClampTime(int64_t time) {
  return int(std::clamp<int64_t>(time, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max()));
}

// Listed in the order of TTimeSnapMode's values. Preferences store these words, so renaming one
// would orphan stored settings.
TList<TString> GridModeNames() {
  TList<TString> names;
  names.Append(u"Grid");
  names.Append(u"Lines");
  names.Append(u"Beats");
  return names;
}

// Listed in the order of TPlayMode's values 0, 1 and 2.
void TEnvelope::TPlayModeNames::Names(TList<TString>& names) {
  names.Append(u"Points");
  names.Append(u"Linear");
  names.Append(u"Curve");
}

void TEnvelope::TPolarityNames::Names(TList<TString>& names) {
  names.Append(u"Unipolar");
  names.Append(u"Bipolar");
}

TEnvelope::TEnvelope()
    : mPlayMode(kLinear),
      mLength(1),
      mValueQuantum(0.0f),
      mPolarity(kUnipolar),
      mpContentChanged(new TEnvelopeContentChangedObservable(nullptr)) {
  AcquireSharedUndoNames();
  VELMORA_ADD_MEMBER(mPlayMode, kMemberStored);
  VELMORA_ADD_MEMBER(mLength, kMemberStored);
  VELMORA_ADD_MEMBER(mValueQuantum, kMemberStored);
  VELMORA_ADD_MEMBER(mPolarity, kMemberStored);
  VELMORA_ADD_LIST_MEMBER(mPoints, kMemberStored);
  UpdateElementName();
  mpSelection = new TEnvelopeSelection();
  // The selection must exist before this, since ContentChanged clips it when the length changes.
  // The polarity is not observed: TEnvelopeData does not carry it, so changing it alone announces
  // no new content.
  for (TObservable* pSource :
       {static_cast<TObservable*>(&mPlayMode), static_cast<TObservable*>(&mLength),
        static_cast<TObservable*>(&mValueQuantum), &mPoints.AddedObservable(),
        &mPoints.RemovedObservable(), &mPoints.SwappedObservable(),
        &mPoints.ChangedObservable()}) {
    pSource->AddObserver(this, &TEnvelope::ContentChanged);
  }
}

TEnvelope::~TEnvelope() {
  DetachAll();
  ReleaseSharedUndoNames();
}

// Remembers how many exceptions are already in flight, so that a scope opened during some other
// unwinding can still tell whether its own edit failed.
TEnvelope::TChange::TChange(TEnvelope& envelope)
    : mEnvelope(envelope), mUncaughtOnEntry(std::uncaught_exceptions()) {
  ++mEnvelope.mChangeDepth;
}

// May throw, because observers run in here and their failures should reach the caller of the edit.
// The outermost scope announces without asking whether anything changed; inner ones only lower the
// depth.
TEnvelope::TChange::~TChange() noexcept(false) {
  if (--mEnvelope.mChangeDepth != 0) {
    return;
  }
  // While an edit unwinds, what it did is still announced; a failure to
  // announce then must not replace the edit's own.
  if (std::uncaught_exceptions() > mUncaughtOnEntry) {
    try {
      mEnvelope.FireContentChanged();
    } catch (...) {
    }
  } else {
    mEnvelope.FireContentChanged();
  }
}

// Marks the change even while loading or restoring, when nothing is fired; LoadingEnds and
// RestoreEnds announce those. A change made outside any scope is announced at once, one event per
// notification, so edits of several steps need a TChange.
void TEnvelope::ContentChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The last position is the length minus one; a shorter envelope must not keep a selection beyond
  // it.
  if (sender == &mLength) {
    mpSelection->ClipTo(mLength.Value() - 1);
  }
  mChanged = true;
  if (mChangeDepth == 0 && !IsLoading() && !IsRestoring()) {
    FireContentChanged();
  }
}

// The flag falls before observers run, so they find ChangeFlag() false and a change they make
// themselves marks it anew. Without observers the points are not copied at all.
void TEnvelope::FireContentChanged() {
  mChanged = false;
  if (!mpContentChanged->HasObservers()) {
    return;
  }
  TEnvelopePointList points;
  CopyPointsTo(points);
  const TPtr<TEnvelopeData> data(
      new TEnvelopeData(mPlayMode.Value(), mValueQuantum.Value(), mLength.Value(), points));
  // The snapshot travels in an event of its own, while observers stay registered on the permanent
  // observable, whose data is null.
  const TPtr<TEnvelopeContentChangedObservable> event(new TEnvelopeContentChangedObservable(data));
  event->FireAfter(*mpContentChanged);
}

void TEnvelope::LoadingEnds(bool /*success*/) {
  // A broken or hand-made document may hold a length below 1 or unsorted
  // points; the change scope announces the loaded content once.
  TChange change(*this);
  if (mLength.Value() < 1) {
    SetSanitizedLength(mLength.Value());
  }
  RebuildSorted(true);
}

void TEnvelope::RestoreEnds() { FireContentChanged(); }

// ---- grids

void TEnvelope::SetValueQuantum(float quantum) {
  if (quantum == mValueQuantum.Value()) {
    return;
  }
  TChange change(*this);
  // Must be set before the loop, because QuantizeValue reads the grid from this member.
  mValueQuantum = quantum;
  if (quantum != 0.0f) {
    for (int i = 0; i < mPoints.Count(); ++i) {
      const TEnvelopePoint point = Point(i);
      SetPointAt(i, {point.mTime, QuantizeValue(point.mValue)});
    }
  }
}

void TEnvelope::SetTimeQuantum(int quantum) {
  if (quantum == mTimeQuantum) {
    return;
  }
  // Set first, since RequantizeTimes goes by it. The requantised times are worked out on a copy,
  // because points may merge and the list should change only where the result differs.
  mTimeQuantum = quantum;
  if (quantum != 1) {
    TChange change(*this);
    TEnvelopePointList points;
    CopyPointsTo(points);
    RequantizeTimes(points);
    ReplacePointsWith(points);
  }
}

// Rounds to the nearest multiple, halves away from zero, then clamps to 0 .. 1. On a grid of 0.25,
// 0.3 becomes (0.3 + 0.125) / 0.25 = 1.7, cut to 1, which is 0.25.
float TEnvelope::QuantizeValue(float value) const {
  const double quantum = mValueQuantum.Value();
  if (quantum == 0.0) {
    return value;
  }
  const double half = value > 0.0f ? quantum / 2.0 : -quantum / 2.0;
  const double quantized = std::trunc((value + half) / quantum) * quantum;
  return float(std::clamp(quantized, 0.0, 1.0));
}

int TEnvelope::QuantizeTime(int time, bool clamp) const {
  const int64_t quantum = mTimeQuantum;
  if (quantum == 1) {
    return time;
  }
  int64_t quantized = time;
  if (quantum != 0) {
    const double half = time > 0 ? double(quantum) / 2.0 : -double(quantum) / 2.0;
    quantized = int64_t(std::trunc((double(time) + half) / double(quantum))) * quantum;
  }
  if (clamp) {
    // The upper bound is itself a grid time, so that clamping cannot leave the grid. With length
    // 10 and quantum 4 the last position 9 gives 8, and time 10, rounded to 12, comes back to 8. A
    // quantum of 0 rounds nothing and only clamps.
    int64_t last = int64_t(std::max(1, mLength.Value())) - 1;
    if (quantum != 0) {
      last = int64_t(std::floor(double(last) / double(quantum))) * quantum;
    }
    quantized = std::clamp<int64_t>(quantized, 0, std::max<int64_t>(last, 0));
  }
  return ClampTime(quantized);
}

// Works in place: written never passes i, so no unread point is overwritten. With quantum 4, times
// 3 and 5 both become 4 and merge into one point with the second's value. Ascending input makes
// equal results neighbours, which is why comparing with the last written one is enough.
void TEnvelope::RequantizeTimes(TEnvelopePointList& points) const {
  int written = 0;
  for (int i = 0; i < points.Count(); ++i) {
    const TEnvelopePoint point{QuantizeTime(points[i].mTime, true), points[i].mValue};
    if (written > 0 && points[written - 1].mTime == point.mTime) {
      points[written - 1].mValue = point.mValue;
    } else {
      points[written++] = point;
    }
  }
  while (points.Count() > written) {
    points.RemoveLast();
  }
}

// ---- points

bool TEnvelope::FirstPointBeforeEnd() const {
  return HasPoints() && Point(0).mTime < mLength.Value();
}

int TEnvelope::LowerBound(double time) const {
  return LowerBoundOfTimes(mPoints.Count(), time,
                           [this](int index) { return mPoints.Value(index).mTime; });
}

int TEnvelope::PointIndexAt(int time) const {
  const int index = LowerBound(time);
  return index < mPoints.Count() && Point(index).mTime == time ? index : -1;
}

TEnvelopePoint TEnvelope::PointAt(int time) const {
  const int index = PointIndexAt(time);
  return index == -1 ? TEnvelopePoint() : Point(index);
}

void TEnvelope::CopyPointsTo(TEnvelopePointList& points) const {
  CopyEnvelopePoints(mPoints, points);
}

// Value quantum, time quantum and polarity are not compared.
bool TEnvelope::Differs(const TEnvelope& other) const {
  if (mLength.Value() != other.mLength.Value() || mPlayMode.Value() != other.mPlayMode.Value() ||
      mPoints.Count() != other.mPoints.Count()) {
    return true;
  }
  for (int i = 0; i < mPoints.Count(); ++i) {
    if (Point(i) != other.Point(i)) {
      return true;
    }
  }
  return false;
}

// Replaces the value of a point already at that time and otherwise inserts in order, which keeps
// the times ascending and single.
void TEnvelope::SetPoint(TEnvelopePoint point) {
  const int index = LowerBound(point.mTime);
  if (index < mPoints.Count() && Point(index).mTime == point.mTime) {
    SetPointAt(index, point);
  } else {
    mPoints.Insert(point, index);
  }
}

// Does not check the order: a new time has to fit between the neighbours, or the caller must put
// the whole list right.
void TEnvelope::SetPointAt(int index, TEnvelopePoint point) { mPoints[index].SetValue(point); }

void TEnvelope::RemovePointsWhere(int first, int last) {
  const int index = LowerBound(first);
  while (index < mPoints.Count() && Point(index).mTime <= last) {
    // The next point moves into this index, so it does not advance.
    mPoints.RemoveAt(index);
  }
}

void TEnvelope::ClearPoints() { mPoints.RemoveAll(); }

// Walks both lists once. An old point is removed when its successor still lies at or before the
// wanted time: going from 0, 4, 8 to 0, 8 removes only 4. Otherwise the old point is overwritten,
// and an equal one notifies nothing. Both lists should ascend for the removals to hit the right
// points.
void TEnvelope::ReplacePointsWith(const TEnvelopePointList& points) {
  int present = 0;
  for (const TEnvelopePoint& point : points) {
    while (present < mPoints.Count() && Point(present).mTime != point.mTime &&
           present + 1 < mPoints.Count() && Point(present + 1).mTime <= point.mTime) {
      mPoints.RemoveAt(present);
    }
    if (present < mPoints.Count()) {
      SetPointAt(present, point);
    } else {
      mPoints.Append(point);
    }
    ++present;
  }
  while (mPoints.Count() > present) {
    mPoints.RemoveLast();
  }
}

// Sorts by insertion into a separate list. With sanitize, the times 8, -2, 4, 8 become 4, 8, and
// the first point read at 8 keeps its value.
void TEnvelope::RebuildSorted(bool sanitize) {
  TEnvelopePointList sorted;
  sorted.Reserve(mPoints.Count());
  for (int i = 0; i < mPoints.Count(); ++i) {
    const TEnvelopePoint point = Point(i);
    if (sanitize && point.mTime < 0) {
      continue;
    }
    const int index = LowerBoundOfTimes(sorted.Count(), point.mTime,
                                        [&](int at) { return sorted[at].mTime; });
    if (sanitize && index < sorted.Count() && sorted[index].mTime == point.mTime) {
      continue;
    }
    sorted.Insert(point, index);
  }
  ReplacePointsWith(sorted);
}

// Takes 64 bits because callers pass products that may exceed an int. At least one position always
// remains.
void TEnvelope::SetSanitizedLength(int64_t length) {
  mLength = int(std::clamp<int64_t>(length, 1, std::numeric_limits<int32_t>::max()));
}

// ---- evaluation

double TEnvelope::CurveValue(int prev, int next, double h, bool drawn) const {
  const TEnvelopePoint p = Point(prev);
  const TEnvelopePoint n = Point(next);
  // The drawn curve starts each segment after the first with the slope
  // from the point before; evaluation only from the third segment on.
  const bool fromBefore = drawn ? prev >= 1 : prev >= 2;
  const TEnvelopePoint left = fromBefore ? Point(prev - 1) : p;
  const TEnvelopePoint right = next + 1 < mPoints.Count() ? Point(next + 1) : n;
  // A missing neighbour is replaced by the segment's own end, which turns the tangent into the
  // plain slope from p to n.
  const double m0 = (double(n.mValue) - left.mValue) / (double(n.mTime) - left.mTime);
  const double m1 = (double(right.mValue) - p.mValue) / (double(right.mTime) - p.mTime);
  return EvaluateCurveSegment(h, p.mValue, n.mValue, m0, m1);
}

// Finds the segment by the exact position, without the rounding of EnvelopeValueAt: with points at
// 0 and 10 played as steps, 9.5 still gives the value at 0. Beyond the last point, or when the
// next one is not inside the length, the value before holds.
float TEnvelope::ValueAt(double position) const {
  const int count = mPoints.Count();
  if (count == 0) {
    return -1.0f;
  }
  const TEnvelopePoint first = Point(0);
  if (position <= first.mTime) {
    return first.mValue;
  }
  const int next = LowerBound(position);
  if (PlayMode() == kPoints) {
    return next < count && Point(next).mTime == position ? Point(next).mValue
                                                          : Point(next - 1).mValue;
  }
  if (count == 1) {
    return first.mTime < mLength.Value() ? first.mValue : -1.0f;
  }
  const TEnvelopePoint p = Point(next - 1);
  if (next == count || Point(next).mTime >= mLength.Value()) {
    return p.mValue;
  }
  const TEnvelopePoint n = Point(next);
  const double h = (position - p.mTime) / (double(n.mTime) - p.mTime);
  if (PlayMode() == kCurve) {
    return float(CurveValue(next - 1, next, h, false));
  }
  return float((1.0 - h) * p.mValue + h * n.mValue);
}

int TEnvelope::ValuesInRange(TList<float>& cells, int cellCount) const {
  const int64_t length = std::max(1, mLength.Value());
  const int64_t n = cellCount < 0 ? length : cellCount;
  // Multiplies in 64 bits before dividing: with length 100 and 10 cells, position 37 falls into
  // cell 3.
  const auto cellOf = [&](int64_t position) { return ClampTime(n * position / length); };
  cells.ClearCount();
  // Nothing to draw: the array stays empty and the returned index is the one past the last cell.
  if (mPoints.Count() == 0) {
    return int(n);
  }
  if (mPoints.Count() == 1) {
    cells.Append(Point(0).mValue);
    return cellOf(Point(0).mTime);
  }
  // Points at or beyond the length are left out; drawn counts the others.
  const int drawn = LowerBound(double(length));
  if (drawn == 0) {
    return int(n);
  }
  const int lastCell = cellOf(Point(drawn - 1).mTime);
  int firstCell = cellOf(Point(0).mTime);
  // Keeps two cells where possible, so that the first and last values do not share one. If both
  // points fall into cell 5, cells 4 and 5 are used; in cell 0 there is only one.
  if (lastCell - firstCell < 2) {
    firstCell = std::max(0, lastCell - 1);
  }
  const int size = std::max(1, lastCell - firstCell + 1);
  cells.Reserve(size);
  for (int i = 0; i < size; ++i) {
    cells.Append(0.0f);
  }
  // Several positions may share a cell; keeping the largest stops a short peak from vanishing in a
  // coarse drawing.
  const auto draw = [&](int64_t position, double value) {
    const int cell = std::clamp(cellOf(position) - firstCell, 0, size - 1);
    cells[cell] = std::max(cells[cell], float(value));
  };
  for (int segment = 0; segment + 1 < drawn; ++segment) {
    const TEnvelopePoint p = Point(segment);
    const TEnvelopePoint next = Point(segment + 1);
    const double span = double(next.mTime) - p.mTime;
    // Visits each position of the segment, so the work grows with the time span, not with the
    // number of cells. The end point belongs to the next segment.
    for (int64_t position = p.mTime; position < next.mTime; ++position) {
      const double h = (double(position) - p.mTime) / span;
      switch (PlayMode()) {
        case kPoints:
          draw(position, p.mValue);
          break;
        case kCurve:
          draw(position, CurveValue(segment, segment + 1, h, true));
          break;
        default:
          draw(position, (1.0 - h) * p.mValue + h * next.mValue);
          break;
      }
    }
  }
  // The loop stops before the last point, so its value is written here. Both ends show their exact
  // values instead of a maximum; in a single cell the last point wins.
  cells.First() = Point(0).mValue;
  cells.Last() = Point(drawn - 1).mValue;
  return firstCell;
}

// ---- older stored forms

void TEnvelope::ReplacePoints(TFile& file, int timeScale) {
  TChange change(*this);
  int32_t length = 0;
  file.ReadInt32(length);
  SetSanitizedLength(int64_t(timeScale) * length);
  int32_t mode = 0;
  file.ReadInt32(mode);
  // The stored numbers differ from TPlayMode: 0 or less is linear, 1 is points and anything else
  // curve.
  mPlayMode.SetEnumValue(mode <= 0 ? kLinear : (mode == 1 ? kPoints : kCurve));
  int32_t count = 0;
  file.ReadInt32(count);
  ClearPoints();
  // What was read before the file ended stays, in order.
  TScopeExit sortWhatWasRead([this] { RebuildSorted(true); });
  for (int32_t i = 0; i < count; ++i) {
    int32_t time = 0;
    file.ReadInt32(time);
    int32_t valueBits = 0;
    file.ReadInt32(valueBits);
    const float value = std::bit_cast<float>(valueBits);
    if (std::isfinite(value)) {
      mPoints.Append({ClampTime(int64_t(timeScale) * time), value});
    }
  }
}

// Each byte is a value at its index times step, capped at maximum and scaled to 0 .. 1; 255 makes
// no point. With maximum 64 and step 4, byte 32 at index 3 becomes 0.5 at time 12. The length
// follows count, even if fewer bytes are given.
void TEnvelope::SetPoints(int count, const uint8_t* bytes, int byteCount, int playMode,
                          int maximum, int step) {
  TChange change(*this);
  mPlayMode.SetValue(playMode);
  SetSanitizedLength(int64_t(count) * step);
  ClearPoints();
  // A maximum of 0 or less would make the division below meaningless; the envelope then ends up
  // without points.
  if (maximum > 0) {
    for (int i = 0; i < count && i < byteCount; ++i) {
      if (bytes[i] != 255) {
        mPoints.Append({ClampTime(int64_t(i) * step),
                        float(std::min<int>(bytes[i], maximum)) / float(maximum)});
      }
    }
  }
  // Times that coincide, as with a step of 0, are reduced to the first point here, and negative
  // ones are dropped.
  RebuildSorted(true);
}

}  // namespace velmora
