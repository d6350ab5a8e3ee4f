/*
 * Shows an envelope as a curve or as bars with grid, selection, points and playing positions, and
 * holds the conversions between pixels and envelope times that drawing, hit testing and editing
 * share. Changes of the envelope, its selection or the markers arrive as notifications, which
 * refresh the current point or the marker layout and invalidate the view; the playing positions
 * are polled by a timer instead. Pixels in the conversions are absolute, not relative to the view,
 * and times are scaled by the zoom of mpTimeConverter. A time of -1 in mCurrentPoint means that
 * there is no current point.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editors/envelopes_presets/envelopes/EnvelopeTimePixelConverter.h"
#include "editors/envelopes_presets/envelopes/EnvelopeViewMarker.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/widgets/PixelTimeConverter.h"

namespace velmora {

namespace {

// Interval at which OnTimer polls the playing positions; a poll that finds nothing new invalidates
// nothing.
constexpr int32_t kGraphTimerMs = 2;
constexpr float kCurveFillOpacity = 0.75f;
constexpr float kCurveEdgeWidth = 1.35f;
constexpr int32_t kMarkerThickness = 8;
constexpr int32_t kNameLeft = 4;
constexpr int32_t kNameTop = 2;
constexpr int32_t kLabelHeight = 12;
// The label box is 12 pixels high, so starting 17 above the point leaves a gap of 5, the same as
// kLabelBelow gives on the other side.
constexpr int32_t kLabelAbove = 17;
constexpr int32_t kLabelBelow = 5;
// More grid lines than this are not drawn.
constexpr double kMaxGridLines = 8192.0;

// Used wherever the owner supplies no converter, so both converter members are set from
// construction on.
TPtr<TValueConverter<float>> NewPercentConverter() {
  return TPtr<TValueConverter<float>>(new TValueConverter<float>(
      TRange<float>{0.0f, 100.0f}, TString(u"%"), TString(), DefaultFloatDisplayFormat(),
      TString(u"%g")));
}

}  // namespace

// The colours of one redraw, dimmed when the graph is.
struct TEnvelopeGraphView::TColors {
  TColor mMainBack;
  TColor mBase;
  TColor mMinor;
  TColor mMajor;
  TColor mSelectedMinor;
  TColor mSelectedMajor;
  TColor mCursor;
  TColor mFill;
  TColor mEdge;
  TColor mSelectedFill;
  TColor mSelectedEdge;
  TColor mPoint;
  bool mDimmed = false;

  // Reads mMainBack and mDimmed, so Draw has to fill these two before it passes a colour through
  // here.
  TColor Dim(const TColor& c) const { return mDimmed ? BlendColors(c, mMainBack, 102) : c; }
};

TEnvelopeGraphView::TEnvelopeGraphView(TOrientation orientation,
                                       const TPtr<TPixelTimeConverter>& timeConverter,
                                       TEnvelopeViewCallbacks* callbacks,
                                       TEnvelopeView* envelopeView)
    : mpWorkingEnvelope(new TEnvelope()),
      mOrientation(orientation),
      mpLabelConverter(NewPercentConverter()),
      mpValueConverter(NewPercentConverter()),
      mpTimeConverter(timeConverter),
      mEnvelopeView(envelopeView),
      mCallbacks(callbacks) {
  mCurrentPoint = TEnvelopePoint{-1, 0.0f};
  // Started once for the view; OnTimer itself skips the work while the graph is not shown.
  StartMillisecondTimer(kGraphTimerMs);
}

// Takes back the registrations made by SetEnvelope and AddMarker. The envelope and the marker
// positions can live longer than the graph and would otherwise notify a destroyed object.
TEnvelopeGraphView::~TEnvelopeGraphView() {
  ObserveEnvelope(mEnvelope.Get(), false);
  for (const TPtr<TEnvelopeViewMarker>& marker : mMarkers) {
    if (TObservableBaseType<int>* position = marker->PositionValue()) {
      position->RemoveObserver(this, &TEnvelopeGraphView::OnMarkerMoved);
    }
  }
}

// ---- what it shows

void TEnvelopeGraphView::ObserveEnvelope(TEnvelope* envelope, bool observe) {
  // Adds or removes the same five registrations, so each call with true needs its counterpart with
  // false for the same envelope. Null is accepted, which spares the callers a check.
  if (!envelope) return;
  // The content event comes once after each finished edit.
  TObservable* observables[] = {&envelope->ContentChangedObservable(),
                                &envelope->PolarityObservable(), &envelope->PlayModeObservable()};
  TObservable* selection[] = {&envelope->Selection().CursorPosObservable(),
                              &envelope->Selection().RangePosObservable()};
  for (TObservable* observable : observables) {
    if (observe) {
      observable->AddObserver(this, &TEnvelopeGraphView::OnPointsChanged);
    } else {
      observable->RemoveObserver(this, &TEnvelopeGraphView::OnPointsChanged);
    }
  }
  for (TObservable* observable : selection) {
    if (observe) {
      observable->AddObserver(this, &TEnvelopeGraphView::OnSelectionChanged);
    } else {
      observable->RemoveObserver(this, &TEnvelopeGraphView::OnSelectionChanged);
    }
  }
}

void TEnvelopeGraphView::SetEnvelope(TEnvelope* envelope) {
  if (envelope == mEnvelope.Get()) return;
  // The gesture ends before the envelope is exchanged, because the grabbed points belong to the
  // old one, and the old one is unobserved while mEnvelope still refers to it. The current point
  // survives only if the new envelope has a point at the same time, and then takes that point's
  // value.
  if (HasMouseCapture() && MouseCaptureTarget() == this) ReleaseMouseCapture(0, 0, 0);
  ResetGesture();
  ObserveEnvelope(mEnvelope.Get(), false);
  mEnvelope = envelope;
  ObserveEnvelope(envelope, true);
  // Without an envelope no modifier counts as held, the same rule as in OnMouseEnter and
  // OnModifierKeysChanged.
  if (!envelope) {
    mShiftHeld = false;
    mControlHeld = false;
  }
  mHoveredPoint = -1;
  LayOutMarkers();
  RefreshCurrentPoint();
  Invalidate();
}

void TEnvelopeGraphView::SetName(const TString& name) {
  if (name == mName) return;
  mName = name;
  Invalidate();
}

void TEnvelopeGraphView::SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  if (left == mMarginLeft && right == mMarginRight && top == mMarginTop &&
      bottom == mMarginBottom) {
    return;
  }
  mMarginLeft = left;
  mMarginRight = right;
  mMarginTop = top;
  mMarginBottom = bottom;
  LayOutMarkers();
  Invalidate();
}

void TEnvelopeGraphView::SetValueGridDivisions(float divisions) {
  if (divisions == mValueGridDivisions) return;
  mValueGridDivisions = divisions;
  Invalidate();
}

bool TEnvelopeGraphView::CreatesWithSingleClicks() const {
  // Without a preferences object the answer is false, and points outside draw mode are then
  // created by double click.
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs && prefs->mCreateEnvelopePointsWithSingleClicks.Value();
}

void TEnvelopeGraphView::SetInactive(bool inactive) {
  if (inactive == mInactive) return;
  // A click that activates the row must not make the next one a double.
  if (mInactive && HoldsMouseCapture(this) && CreatesWithSingleClicks()) {
    mNextDoubleClickIsClick = true;
  }
  mInactive = inactive;
  Invalidate();
}

void TEnvelopeGraphView::SetEnabled(bool enabled) {
  if (enabled == mEnabled) return;
  mEnabled = enabled;
  Invalidate();
}

void TEnvelopeGraphView::SetExtendToEnd(bool extend) {
  if (extend == mExtendToEnd) return;
  mExtendToEnd = extend;
  Invalidate();
}

void TEnvelopeGraphView::SetValueConverters(const TPtr<TValueConverter<float>>& labelConverter,
                                            const TPtr<TValueConverter<float>>& valueConverter,
                                            const TRange<float>& valueRange,
                                            const TPtr<TReferenceCountable>& valueTexts,
                                            const TRange<float>& secondRange) {
  // Null converters are replaced, so neither member is null after this call. The value range maps
  // the stored 0 to 1 to the displayed values, in both directions.
  mpLabelConverter = labelConverter ? labelConverter : NewPercentConverter();
  mpValueConverter = valueConverter ? valueConverter : NewPercentConverter();
  mValueRange = valueRange;
  mpValueTexts = valueTexts;
  mSecondRange = secondRange;
  Invalidate();
}

// ---- markers

void TEnvelopeGraphView::AddMarker(const TPtr<TEnvelopeViewMarker>& marker) {
  if (!marker) return;
  mMarkers.Append(marker);
  // A marker may have no observable position; it is then placed only when LayOutMarkers runs for
  // another reason, such as a resize or new margins.
  if (TObservableBaseType<int>* position = marker->PositionValue()) {
    position->AddObserver(this, &TEnvelopeGraphView::OnMarkerMoved);
  }
  AddChild(marker);
  LayOutMarkers();
}

void TEnvelopeGraphView::RemoveAllMarkers() {
  while (mMarkers.Count() > 0) {
    // The local pointer keeps the marker alive while it leaves the child list and mMarkers. Going
    // from the back means no remaining entry has to move.
    const TPtr<TEnvelopeViewMarker> marker = mMarkers[mMarkers.Count() - 1];
    if (TObservableBaseType<int>* position = marker->PositionValue()) {
      position->RemoveObserver(this, &TEnvelopeGraphView::OnMarkerMoved);
    }
    RemoveChild(marker.Get());
    mMarkers.RemoveAt(mMarkers.Count() - 1);
  }
  Invalidate();
}

void TEnvelopeGraphView::LayOutMarkers() {
  const int32_t valueLength = ValueAxisLength();
  for (const TPtr<TEnvelopeViewMarker>& marker : mMarkers) {
    // PixelAtTime is absolute while a child's position is relative to the view. With the view at
    // 200 and a margin of 10 the axis starts at 210; a marker at pixel 260 with a handle offset of
    // 4 is placed at 260 + 10 - 210 - 4 = 56.
    const int32_t pixel = PixelAtTime(marker->Position());
    if (mOrientation == kHorizontal) {
      marker->SetSize(kMarkerThickness, std::max(valueLength, 1));
      marker->SetPosition(pixel + mMarginLeft - TimeAxisStart() - marker->HandleOffset(),
                          mMarginTop);
    } else {
      marker->SetSize(std::max(valueLength, 1), kMarkerThickness);
      marker->SetPosition(mMarginLeft,
                          pixel + mMarginTop - TimeAxisStart() - marker->HandleOffset());
    }
  }
  Invalidate();
}

void TEnvelopeGraphView::OnMarkerMoved(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) LayOutMarkers();
}

// ---- notifications

void TEnvelopeGraphView::OnPointsChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // A change from elsewhere makes the grabbed points stale, so the gesture ends. The graph's own
  // writes are marked by mApplyingOwnEdit and let the drag go on.
  if (!mApplyingOwnEdit) ResetGesture();
  RefreshCurrentPoint();
  Invalidate();
}

void TEnvelopeGraphView::OnSelectionChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (TEnvelope* envelope = mEnvelope.Get()) {
    const TEnvelopeSelection& selection = envelope->Selection();
    // A cursor placed on a point makes that point current; a cursor beside the points leaves the
    // current point as it was.
    if (selection.HasCursor() && envelope->HasPointAt(selection.CursorPos())) {
      mCurrentPoint = envelope->PointAt(selection.CursorPos());
    }
  }
  Invalidate();
}

// ---- the current point

bool TEnvelopeGraphView::HasCurrentPoint() const {
  // mCurrentPoint is only a copy, so the envelope is asked whether it still has a point at that
  // time.
  const TEnvelope* envelope = mEnvelope.Get();
  return envelope && mCurrentPoint.mTime >= 0 && envelope->HasPointAt(mCurrentPoint.mTime);
}

float TEnvelopeGraphView::CurrentPointValue() const {
  if (!HasCurrentPoint()) return 0.0f;
  float value = mCurrentPoint.mValue;
  const float quantum = mEnvelope.Get()->ValueQuantum();
  // Rounds to the nearest quantum, half of it away from zero: with quantum 0.25 the value 0.37
  // becomes (0.37 + 0.125) / 0.25 = 1.98, cut to 1, hence 0.25. In a range from -50 to 50 that is
  // returned as -25.
  if (quantum != 0.0f) {
    value = std::trunc((value + std::copysign(quantum / 2.0f, value)) / quantum) * quantum;
  }
  return mValueRange.mMin + mValueRange.Width() * value;
}

void TEnvelopeGraphView::SetCurrentPointValue(float displayValue) {
  if (!HasCurrentPoint() || mValueRange.Width() == 0.0f) return;
  // Inverse of the mapping in CurrentPointValue, without its rounding: 25 in a range from -50 to
  // 50 is stored as 0.75. The check above keeps a range of zero width out of the division, and
  // input beyond the range ends at its limit.
  const float value = std::clamp((displayValue - mValueRange.mMin) / mValueRange.Width(), 0.0f, 1.0f);
  mCurrentPoint.mValue = value;
  mApplyingOwnEdit = true;
  mEnvelope.Get()->AddPoint(mCurrentPoint.mTime, value);
  mApplyingOwnEdit = false;
}

void TEnvelopeGraphView::MoveCurrentPoint(int32_t time) {
  TEnvelope* envelope = mEnvelope.Get();
  if (!HasCurrentPoint()) return;
  time = std::clamp(time, 0, std::max(envelope->Length() - 1, 0));
  const int32_t from = mCurrentPoint.mTime;
  // Set before MovePoint, because the change notification runs RefreshCurrentPoint, which looks
  // the point up by this time. With the old time it would find nothing there and forget the
  // current point.
  mCurrentPoint.mTime = time;
  if (time != from) envelope->MovePoint(from, time);
}

void TEnvelopeGraphView::SetCurrentPointTime(int32_t time) {
  if (time == mCurrentPoint.mTime) return;
  // Makes another point current without editing the envelope. If there is no point at this time,
  // RefreshCurrentPoint leaves the graph without a current point.
  mCurrentPoint.mTime = time;
  RefreshCurrentPoint();
  Invalidate();
}

void TEnvelopeGraphView::RefreshCurrentPoint() {
  const TEnvelope* envelope = mEnvelope.Get();
  // The time identifies the point and the value is read anew, so an edit of the value elsewhere
  // shows up here, while a deleted or moved point is dropped.
  if (envelope && mCurrentPoint.mTime >= 0 && envelope->HasPointAt(mCurrentPoint.mTime)) {
    mCurrentPoint.mValue = envelope->PointAt(mCurrentPoint.mTime).mValue;
  } else {
    mCurrentPoint = TEnvelopePoint{-1, 0.0f};
  }
}

// ---- geometry

int32_t TEnvelopeGraphView::TimeAxisStart() const {
  // This is the absolute pixel of time 0, from which the time conversions below count.
  const TPoint origin = AbsoluteOrigin();
  return mOrientation == kHorizontal ? origin.mX + mMarginLeft : origin.mY + mMarginTop;
}

int32_t TEnvelopeGraphView::TimeAxisLength() const {
  return mOrientation == kHorizontal ? Width() - mMarginLeft - mMarginRight
                                     : Height() - mMarginTop - mMarginBottom;
}

int32_t TEnvelopeGraphView::ValueAxisStart() const {
  const TPoint origin = AbsoluteOrigin();
  return mOrientation == kHorizontal ? origin.mY + mMarginTop : origin.mX + mMarginLeft;
}

int32_t TEnvelopeGraphView::ValueAxisLength() const {
  return mOrientation == kHorizontal ? Height() - mMarginTop - mMarginBottom
                                     : Width() - mMarginLeft - mMarginRight;
}

double TEnvelopeGraphView::ExactTimeAtPixel(int32_t pixel) const {
  // Zoom is time per pixel: with the axis starting at 100 and a zoom of 4, pixel 110 is time 40.
  // Pixels before the axis give negative times, which callers have to clamp.
  return double(pixel - TimeAxisStart()) * mpTimeConverter->Zoom();
}

int32_t TEnvelopeGraphView::TimeAtPixel(int32_t pixel) const {
  return RoundHalfAway(ExactTimeAtPixel(pixel));
}

float TEnvelopeGraphView::PixelAtTimeF(double time) const {
  // A zoom of zero or less puts every time at the axis start instead of dividing by it. The
  // fraction of a pixel is kept for the smooth curve.
  const double zoom = mpTimeConverter->Zoom();
  return float(TimeAxisStart() + (zoom > 0.0 ? time / zoom : 0.0));
}

int32_t TEnvelopeGraphView::PixelAtTime(double time) const {
  const double zoom = mpTimeConverter->Zoom();
  const double pixel = TimeAxisStart() + std::round(zoom > 0.0 ? time / zoom : 0.0);
  // Converting a double beyond the int32_t range is undefined, and a tiny zoom can push a time
  // that far. The negated test also catches NaN, for which both comparisons are false.
  if (!(pixel >= double(INT32_MIN) && pixel <= double(INT32_MAX))) return INT32_MIN;
  return int32_t(pixel);
}

float TEnvelopeGraphView::ValueAtPixel(int32_t pixel) const {
  const int32_t length = ValueAxisLength();
  if (length <= 0) return 0.0f;
  // Not clamped, so pixels beyond the axis give values outside 0 to 1. With start 100 and length
  // 200, pixel 150 is 0.75 in a horizontal graph, where 1 is at the top, and 0.25 in a vertical
  // one, where values grow to the right.
  const float value = float(ValueAxisStart() + length - pixel) / float(length);
  return mOrientation == kHorizontal ? value : 1.0f - value;
}

int32_t TEnvelopeGraphView::PixelAtValue(float value) const {
  const int32_t length = ValueAxisLength();
  // The conversion cuts off the fraction: 0.999 on 200 pixels lies 199 pixels above the bottom.
  // PixelAtValueF keeps the fraction.
  return mOrientation == kHorizontal ? ValueAxisStart() + length - int32_t(length * value)
                                     : ValueAxisStart() + int32_t(length * value);
}

float TEnvelopeGraphView::PixelAtValueF(float value) const {
  const float length = float(ValueAxisLength());
  return mOrientation == kHorizontal ? ValueAxisStart() + length - length * value
                                     : ValueAxisStart() + length * value;
}

int32_t TEnvelopeGraphView::FirstVisibleTime() const {
  const TRect& visible = VisibleRect();
  const int32_t edge = mOrientation == kHorizontal ? visible.mX : visible.mY;
  // Rounded inwards, so a time whose exact place lies before the edge does not count as visible.
  // DrawableRange rounds outwards instead.
  return std::max(0, int32_t(std::ceil(ExactTimeAtPixel(edge))));
}

int32_t TEnvelopeGraphView::LastVisibleTime() const {
  const TRect& visible = VisibleRect();
  const int32_t edge = mOrientation == kHorizontal ? visible.mX + visible.mWidth
                                                   : visible.mY + visible.mHeight;
  int32_t last = int32_t(std::floor(ExactTimeAtPixel(edge)));
  if (const TEnvelope* envelope = mEnvelope.Get()) {
    // Times from the last position on become Length() - 1, which is -1 for an empty envelope.
    // EditStep therefore takes the larger of this result and the first visible time before it
    // clamps.
    if (last > envelope->Length() - 2) last = envelope->Length() - 1;
  }
  return last;
}

bool TEnvelopeGraphView::DrawableRange(int32_t& first, int32_t& last) const {
  const TEnvelope* envelope = mEnvelope.Get();
  if (!envelope || envelope->Length() <= 0) return false;
  const TRect& visible = VisibleRect();
  const bool horizontal = mOrientation == kHorizontal;
  const int32_t nearEdge = horizontal ? visible.mX : visible.mY;
  const int32_t farEdge = nearEdge + (horizontal ? visible.mWidth : visible.mHeight);
  // One time before the visible edge and two after it are included, so that the curve runs out of
  // the view instead of ending inside it: visible times 50 to 200 give 49 to 202, cut at the last
  // position. On success first does not exceed last; on failure both arguments stay untouched.
  first = std::max(0, TimeAtPixel(nearEdge) - 1);
  const int32_t farTime = TimeAtPixel(farEdge);
  last = farTime > 0 ? farTime + 2 : 2;
  last = std::min(last, envelope->Length() - 1);
  first = std::min(first, last);
  return true;
}

bool TEnvelopeGraphView::HitTest(int32_t x, int32_t y, TEnvelopePoint& point) const {
  const bool horizontal = mOrientation == kHorizontal;
  // Searches outwards from the pointer in rounds of one pixel of time, left before right, so the
  // first point close enough in value is also the nearest in time to within a pixel. On a miss,
  // point keeps the unclamped pointer position, which CreatePointAt builds on.
  const double g = ExactTimeAtPixel(horizontal ? x : y);
  const float u = ValueAtPixel(horizontal ? y : x);
  point = TEnvelopePoint{RoundHalfAway(g), u};
  const TEnvelope* envelope = mEnvelope.Get();
  if (!envelope) return false;
  const double zoom = mpTimeConverter->Zoom();
  const int32_t length = envelope->Length();
  const double valueLength = ValueAxisLength();
  const auto hits = [&](int32_t t) {
    if (t < 0 || t >= length) return false;
    const int index = envelope->PointIndexAt(t);
    if (index < 0) return false;
    const TEnvelopePoint candidate = envelope->Point(index);
    // The tolerance keeps a point exactly kHitPixels away inside.
    if (std::fabs(double(u) - candidate.mValue) * valueLength > kHitPixels + 1e-3) return false;
    point = candidate;
    return true;
  };
  // The previous bounds keep the rounds from testing a time twice. At time 100.4 and a zoom of 4,
  // round 1 tries 100 down to 97 and then 101 to 104; round 2 goes on with 96 down to 93 and 105
  // to 108.
  double previousLeft = g;
  double previousRight = g;
  for (int32_t round = 1; round <= kHitPixels; ++round) {
    const double left = g - round * zoom;
    const int32_t leftHigh =
        round == 1 ? int32_t(std::floor(g)) : int32_t(std::ceil(previousLeft)) - 1;
    for (int32_t t = leftHigh; t >= int32_t(std::ceil(left)); --t) {
      if (hits(t)) return true;
    }
    const double right = g + round * zoom;
    for (int32_t t = int32_t(std::floor(previousRight)) + 1; t <= int32_t(std::floor(right)); ++t) {
      if (hits(t)) return true;
    }
    previousLeft = left;
    previousRight = right;
  }
  return false;
}

// ---- hover, cursor, modifiers

void TEnvelopeGraphView::UpdateHover(int32_t x, int32_t y) {
  const TEnvelope* envelope = mEnvelope.Get();
  if (!envelope || IsDimmed()) return;
  int32_t hovered = -1;
  // A visible marker under the mouse wins over a point beneath it, in line with WantsMouseCapture,
  // which leaves such a press to the marker.
  bool onMarker = false;
  for (const TPtr<TEnvelopeViewMarker>& marker : mMarkers) {
    if (marker->IsVisible() && marker->ContainsPoint(x, y)) onMarker = true;
  }
  TEnvelopePoint point;
  if (!onMarker && IsMouseOver() && HitTest(x, y, point)) {
    hovered = envelope->PointIndexAt(point.mTime);
  }
  if (hovered != mHoveredPoint) {
    mHoveredPoint = hovered;
    Invalidate();
  }
}

void TEnvelopeGraphView::UpdateCursor() {
  int32_t cursor = kCursorDefault;
  const bool drawMode = IsDrawMode();
  // The order of these tests is the precedence. A dragged point hides the pointer, which EditStep
  // may warp repeatedly, and a moved block shows the drag cursor unless Control is held. The last
  // test needs a point inside the selected range under the mouse, because only such a point lets
  // EditStep move the block.
  if (!drawMode && !mLineTool && mDragging) {
    cursor = mControlHeld || !mMovingSelection ? kCursorEmpty : kCursorDrag;
  } else if (drawMode && (!mShiftHeld || mDragging)) {
    cursor = kCursorPencil;
  } else if (mLineTool) {
    cursor = kCursorCrosshair;
  } else if (mShiftHeld || mRangeSelecting) {
    cursor = kCursorEditText;
  } else if (const TEnvelope* envelope = mEnvelope.Get()) {
    TEnvelopePoint point;
    const TEnvelopeSelection& selection = envelope->Selection();
    if (selection.HasRange() && HitTest(mLastMousePoint.mX, mLastMousePoint.mY, point) &&
        point.mTime >= selection.RangeStart() && point.mTime <= selection.RangeEnd()) {
      cursor = kCursorCanDrag;
    }
  }
  mCursorId = cursor;
  SetCursor(cursor);
}

void TEnvelopeGraphView::SetControlHeld(bool held) {
  if (held == mControlHeld) return;
  mControlHeld = held;
  // When Control is released during a drag, the next step reads the position from the pointer
  // again. Putting the pointer onto the point first keeps the point from jumping.
  if (!held && mDragging && HasCurrentPoint()) WarpPointerTo(mCurrentPoint);
  UpdateCursor();
  Invalidate();
}

void TEnvelopeGraphView::SetShiftHeld(bool held) {
  if (held == mShiftHeld) return;
  mShiftHeld = held;
  UpdateCursor();
  Invalidate();
}

void TEnvelopeGraphView::SetDrawTool(bool on) {
  if (on == mDrawTool) return;
  mDrawTool = on;
  // The draw and line tools exclude each other; SetLineTool does the same the other way round.
  if (on) mLineTool = false;
  UpdateCursor();
  Invalidate();
}

void TEnvelopeGraphView::SetLineTool(bool on) {
  if (on == mLineTool) return;
  mLineTool = on;
  if (on) mDrawTool = false;
  UpdateCursor();
  Invalidate();
}

// ---- playing positions

void TEnvelopeGraphView::InvalidatePlayingPosition(const TEnvelopePlayingPos& position) {
  // Uses the same limit as DrawPlayingPositions, or the rectangle would miss a line held at the
  // axis end. It takes in one extra pixel on each side of the line.
  const int32_t pixel = std::min(PixelAtTime(position.mPosition), TimeAxisStart() + TimeAxisLength());
  const TPoint origin = AbsoluteOrigin();
  if (mOrientation == kHorizontal) {
    InvalidateAbsoluteRect(TRect{pixel - 1, origin.mY, 3, Height()});
  } else {
    InvalidateAbsoluteRect(TRect{origin.mX, pixel - 1, Width(), 3});
  }
}

void TEnvelopeGraphView::UpdatePlayingPositions() {
  std::array<TEnvelopePlayingPos, kMaxPlayingPositions> fresh;
  int32_t count = 0;
  const TEnvelopeViewCallbacks* callbacks = mCallbacks.Get();
  TEnvelope* envelope = mEnvelope.Get();
  // If there is no envelope or callback, count stays 0 and lines shown before are removed below.
  if (envelope && callbacks && callbacks->mPlayingPositions && (mShowPlayPositions || !mInactive)) {
    const int32_t found = callbacks->mPlayingPositions(callbacks->mpPlayingPositionsContext,
                                                       envelope, fresh.data(), kMaxPlayingPositions);
    // Kept entries are packed to the front of the same array, which is possible because count does
    // not run ahead of i. The clamp keeps a result outside the capacity from indexing past the
    // array.
    for (int32_t i = 0; i < std::clamp(found, 0, kMaxPlayingPositions); ++i) {
      if (fresh[i].mKind == 0 && !mShowPlayPositions) continue;
      if (fresh[i].mKind == 1 && mInactive) continue;
      fresh[count++] = fresh[i];
    }
  }
  if (count == mPlayingPositionCount &&
      std::equal(fresh.begin(), fresh.begin() + count, mPlayingPositions.begin())) {
    return;
  }
  // The old places are invalidated before the array is overwritten and the new ones afterwards, so
  // lines disappear where they were and appear where they are now.
  for (int32_t i = 0; i < mPlayingPositionCount; ++i) InvalidatePlayingPosition(mPlayingPositions[i]);
  mPlayingPositions = fresh;
  mPlayingPositionCount = count;
  for (int32_t i = 0; i < mPlayingPositionCount; ++i) InvalidatePlayingPosition(mPlayingPositions[i]);
}

void TEnvelopeGraphView::OnTimer() {
  if (IsShownInTree()) UpdatePlayingPositions();
}

// ---- slots of the view

bool TEnvelopeGraphView::IsOpaqueInRect(const TRect& rect) const {
  const TRect area = AbsoluteRect();
  // The background panel fills only the area inside the margins. A rectangle reaching into a
  // margin must not count as opaque, since what lies behind would then show through unpainted.
  const TRect inner{area.mX + mMarginLeft, area.mY + mMarginTop,
                    area.mWidth - mMarginLeft - mMarginRight,
                    area.mHeight - mMarginTop - mMarginBottom};
  return rect.mX >= inner.mX && rect.mY >= inner.mY &&
         rect.mX + rect.mWidth <= inner.mX + inner.mWidth &&
         rect.mY + rect.mHeight <= inner.mY + inner.mHeight;
}

void TEnvelopeGraphView::OnResized() { LayOutMarkers(); }

void TEnvelopeGraphView::OnFocusChanged(TFocusRootView*, TFocusRootView*, bool) {
  const TEnvelope* envelope = mEnvelope.Get();
  // Without a cursor there is no selection to recolour, so a change of focus needs no redraw.
  if (envelope && envelope->Selection().HasCursor()) Invalidate();
}

// ---- drawing

bool TEnvelopeGraphView::WideItems() const {
  const auto* converter = dynamic_cast<const TEnvelopeTimePixelConverter*>(mpTimeConverter.Get());
  const double zoom = mpTimeConverter->Zoom();
  // Wide bars and larger points are used once neighbouring lines are at least 2 pixels apart: a
  // resolution of 16 at zoom 4 gives 4 pixels, at zoom 16 just 1. Other converters count as
  // resolution 1.
  const int32_t resolution = converter ? converter->LineResolution() : 1;
  return zoom > 0.0 && resolution / zoom >= 2.0;
}

bool TEnvelopeGraphView::SelectedColumns(int32_t& first, int32_t& last, bool& range) const {
  const TEnvelope* envelope = mEnvelope.Get();
  if (!envelope || !envelope->Selection().HasCursor()) return false;
  const TEnvelopeSelection& selection = envelope->Selection();
  // These pixels are not clipped to the view, so callers limit them where it matters. range is
  // false for a bare cursor, whose two columns are then the same place.
  first = PixelAtTime(selection.RangeStart());
  last = PixelAtTime(selection.RangeEnd());
  range = !selection.IsRangeEmpty();
  return true;
}

void TEnvelopeGraphView::Draw(TSurface& surface) {
  if (TimeAxisLength() <= 0) return;
  TColors colors;
  colors.mMainBack = MainThemeColor(TSkinColors::kMainBack);
  colors.mDimmed = IsDimmed();
  const TColor grid = AutomationThemeColor(TSkinColors::kAutomationGrid);
  const TColor base = BlendColors(colors.mMainBack, SelectionBackColor(), 128);
  colors.mBase = colors.Dim(base);
  colors.mMinor = colors.Dim(BlendColors(grid, colors.mMainBack, 76));
  colors.mMajor = colors.Dim(BlendColors(grid, colors.mMainBack, 166));
  colors.mSelectedMinor = colors.Dim(BlendColors(grid, base, 76));
  colors.mSelectedMajor = colors.Dim(BlendColors(grid, base, 192));
  colors.mCursor = colors.Dim(BlendColors(AutomationThemeColor(TSkinColors::kAutomationPoint), base, 76));
  const TColor fill = AutomationThemeColor(TSkinColors::kAutomationLineFill);
  const TColor edge = AutomationThemeColor(TSkinColors::kAutomationLineEdge);
  colors.mFill = colors.Dim(fill);
  colors.mEdge = colors.Dim(edge);
  TColor inverseFill = fill;
  inverseFill.Invert();
  colors.mSelectedFill = colors.Dim(inverseFill);
  colors.mSelectedEdge = colors.Dim(BlendColors(edge, inverseFill, 128));
  colors.mPoint = colors.Dim(AutomationThemeColor(TSkinColors::kAutomationPoint));

  DrawBackgroundAndGrid(surface, colors);
  const TEnvelope* envelope = mEnvelope.Get();
  // An envelope without a point before its end still gets its grid, name and playing positions.
  // The layers go from back to front: the name covers the curve but not the points, and the value
  // label comes last so that nothing drawn here hides it.
  const bool hasPoints = envelope && envelope->FirstPointBeforeEnd();
  if (hasPoints) {
    if (envelope->PlayMode() == TEnvelope::kPoints) {
      DrawBars(surface, colors);
    } else {
      DrawCurve(surface, colors);
    }
  }
  DrawName(surface);
  if (hasPoints) DrawPoints(surface, colors);
  DrawPlayingPositions(surface);
  if (hasPoints) DrawValueLabel(surface);
}

void TEnvelopeGraphView::DrawBackgroundAndGrid(TSurface& surface, const TColors& colors) {
  const TRect view = AbsoluteRect();
  const TRect area{view.mX + mMarginLeft, view.mY + mMarginTop,
                   view.mWidth - mMarginLeft - mMarginRight,
                   view.mHeight - mMarginTop - mMarginBottom};
  if (const TSkin* skin = TSkin::Instance()) {
    skin->DrawFramedBackPanel(surface, area, TString(), 0, TFontRole::kStandard);
  } else {
    surface.FillRect(area, colors.mMainBack, 1.0f);
  }
  const TEnvelope* envelope = mEnvelope.Get();
  const bool horizontal = mOrientation == kHorizontal;
  int32_t selFirst = 0;
  int32_t selLast = -1;
  bool range = false;
  const bool hasSelection = SelectedColumns(selFirst, selLast, range);
  if (hasSelection && range && horizontal) {
    const TRect columns{selFirst, area.mY, selLast - selFirst + 1, area.mHeight};
    surface.FillRect(columns, colors.mBase, 1.0f);
    surface.DrawRect(columns, ScaleColor(colors.mBase, 0.85f), 1.0f);
  }

  // vertical (time) lines
  int32_t first = 0;
  int32_t last = 0;
  // Without an envelope, or with an empty one, the grid still spans the visible times.
  if (!DrawableRange(first, last)) {
    first = std::max(0, TimeAtPixel(horizontal ? VisibleRect().mX : VisibleRect().mY));
    last = TimeAtPixel(horizontal ? VisibleRect().mX + VisibleRect().mWidth
                                  : VisibleRect().mY + VisibleRect().mHeight);
  }
  double major = 0.0;
  double minor = 0.0;
  mpTimeConverter->GridSteps(major, minor);
  // Each line is computed from its index instead of by adding up steps, so rounding errors do not
  // accumulate. With steps of 96 and 24 each fourth index is major; a major step of 0 makes all
  // lines major. The limit drops the grid when it would be too dense and bounds the loop.
  if (minor > 0.0 && (last - first) / minor < kMaxGridLines) {
    const int64_t majorEvery = major > 0.0 ? std::max<int64_t>(1, std::llround(major / minor)) : 1;
    const int64_t firstIndex = int64_t(std::floor(first / minor));
    const int64_t lastIndex = int64_t(std::floor(last / minor));
    for (int64_t index = firstIndex; index <= lastIndex; ++index) {
      const int32_t pixel = PixelAtTime(double(index) * minor);
      const bool isMajor = major == 0.0 || index % majorEvery == 0;
      const bool inside = hasSelection && range && pixel >= selFirst && pixel <= selLast;
      const TColor color = inside ? (isMajor ? colors.mSelectedMajor : colors.mSelectedMinor)
                                  : (isMajor ? colors.mMajor : colors.mMinor);
      if (horizontal) {
        surface.DrawVerticalLine(TPoint{pixel, view.mY}, view.mHeight, color, 1.0f);
      } else {
        surface.DrawHorizontalLine(TPoint{view.mX, pixel}, view.mWidth, color, 1.0f);
      }
    }
  }
  if (!horizontal) return;

  // horizontal (value) lines
  const int32_t valueLength = ValueAxisLength();
  const int32_t timeStart = TimeAxisStart();
  const int32_t timeEnd = timeStart + TimeAxisLength();
  if (mValueGridDivisions > 0.0f) {
    // Lines lie between the bands and not on the outer edges: 200 pixels in 4 divisions give lines
    // at 50, 100 and 150.
    const double band = valueLength / double(mValueGridDivisions);
    for (int32_t k = 1; band > 0.0 && k * band < valueLength; ++k) {
      const int32_t y = ValueAxisStart() + int32_t(k * band);
      if (hasSelection && range) {
        // The line is split in three at the selection so that the middle part can have its own
        // colour. Clamping to the axis leaves the parts that fall outside with zero length instead
        // of a negative one.
        const int32_t a = std::clamp(selFirst, timeStart, timeEnd);
        const int32_t b = std::clamp(selLast + 1, timeStart, timeEnd);
        surface.DrawHorizontalLine(TPoint{timeStart, y}, a - timeStart, colors.mMinor, 1.0f);
        surface.DrawHorizontalLine(TPoint{a, y}, b - a, colors.mSelectedMinor, 1.0f);
        surface.DrawHorizontalLine(TPoint{b, y}, timeEnd - b, colors.mMinor, 1.0f);
      } else {
        surface.DrawHorizontalLine(TPoint{timeStart, y}, timeEnd - timeStart, colors.mMinor, 1.0f);
      }
    }
  }
  if (envelope && envelope->Polarity() == TEnvelope::kBipolar) {
    surface.DrawHorizontalLine(TPoint{timeStart, ValueAxisStart() + valueLength / 2},
                               timeEnd - timeStart, colors.mMajor, 1.0f);
  }
  if (hasSelection && !range) {
    // A cursor without a range appears as a dashed line, 2 pixels on and 2 off, with the last dash
    // cut at the end of the axis.
    for (int32_t y = ValueAxisStart(); y < ValueAxisStart() + valueLength; y += 4) {
      surface.DrawVerticalLine(TPoint{selFirst, y},
                               std::min(2, ValueAxisStart() + valueLength - y), colors.mCursor,
                               1.0f);
    }
  }
}

void TEnvelopeGraphView::DrawCurvePiece(TSurface& surface, const TColors& colors, bool selected,
                                        float baseline) {
  const int32_t count = mPiece.Count();
  // A single sample has neither area nor line; DrawCurve can produce such a piece at its end.
  if (count < 2) return;
  const TColor fill = selected ? colors.mSelectedFill : colors.mFill;
  if (mOrientation == kHorizontal) {
    // One span a column: far cheaper than an anti-aliased polygon of the
    // whole area, and the stroke covers the top edge. Columns are half
    // open so that pieces sharing a sample do not blend twice.
    // Columns go in bands: the rows every column of a band shares blend as
    // one rectangle, row by row, and only the rest as columns; each pixel
    // still blends once.
    constexpr int32_t kBand = 16;
    int32_t tops[kBand];
    int32_t bottoms[kBand];
    // Carries over from band to band: the columns run from left to right, so the search for the
    // segment under a column only moves forward and the piece is walked through once.
    int32_t segment = 0;
    const int32_t base = RoundHalfAway(baseline);
    const int32_t to = int32_t(std::ceil(mPiece[count - 1].mX));
    for (int32_t bandStart = int32_t(std::ceil(mPiece[0].mX)); bandStart < to; bandStart += kBand) {
      const int32_t columns = std::min(kBand, to - bandStart);
      int32_t sharedTop = INT32_MIN;
      int32_t sharedBottom = INT32_MAX;
      for (int32_t i = 0; i < columns; ++i) {
        const int32_t x = bandStart + i;
        while (segment + 2 < count && mPiece[segment + 1].mX <= x) ++segment;
        const TPointF a = mPiece[segment];
        const TPointF b = mPiece[segment + 1];
        const float t = b.mX > a.mX ? (x - a.mX) / (b.mX - a.mX) : 0.0f;
        const int32_t y = RoundHalfAway(a.mY + (b.mY - a.mY) * t);
        // The curve can lie on either side of the base line, as in a bipolar envelope, so top and
        // bottom are sorted. The rows run from the top up to but not including the bottom.
        tops[i] = std::min(y, base);
        bottoms[i] = std::max(y, base);
        sharedTop = std::max(sharedTop, tops[i]);
        sharedBottom = std::min(sharedBottom, bottoms[i]);
      }
      // With tops 10 and 40 and the base at 50, rows 40 to 49 are shared and the first column adds
      // 10 to 39. If the columns lie on opposite sides of the base nothing is shared; INT32_MAX
      // then makes the loop below draw each column whole in its first call and skip the second.
      if (sharedTop >= sharedBottom) {
        sharedTop = sharedBottom = INT32_MAX;
      } else {
        surface.FillRect(TRect{bandStart, sharedTop, columns, sharedBottom - sharedTop}, fill,
                         kCurveFillOpacity);
      }
      for (int32_t i = 0; i < columns; ++i) {
        const int32_t above = std::min(bottoms[i], sharedTop);
        surface.DrawVerticalLine(TPoint{bandStart + i, tops[i]}, above - tops[i], fill,
                                 kCurveFillOpacity);
        if (sharedBottom < bottoms[i]) {
          surface.DrawVerticalLine(TPoint{bandStart + i, sharedBottom}, bottoms[i] - sharedBottom,
                                   fill, kCurveFillOpacity);
        }
      }
    }
  } else {
    const TPointF firstPoint = mPiece[0];
    const TPointF lastPoint = mPiece[count - 1];
    // Two corners on the base line close the area for the fill. They are removed again so that the
    // polyline below follows only the curve.
    mPiece.Append(TPointF{baseline, lastPoint.mY});
    mPiece.Append(TPointF{baseline, firstPoint.mY});
    surface.FillPolygon(mPiece, fill, kCurveFillOpacity);
    while (mPiece.Count() > count) mPiece.RemoveLast();
  }
  surface.DrawPolyline(mPiece, selected ? colors.mSelectedEdge : colors.mEdge, 1.0f,
                       kCurveEdgeWidth);
}

void TEnvelopeGraphView::DrawCurve(TSurface& surface, const TColors& colors) {
  const TEnvelope* envelope = mEnvelope.Get();
  int32_t first = 0;
  int32_t last = 0;
  if (!DrawableRange(first, last)) return;
  const bool horizontal = mOrientation == kHorizontal;
  const auto place = [&](double time, float value) {
    const float t = PixelAtTimeF(time);
    const float v = PixelAtValueF(std::clamp(value, 0.0f, 1.0f));
    return horizontal ? TPointF{t, v} : TPointF{v, t};
  };
  // An empty range by default: no time is both at least -1 and at most -2, so without a selection
  // no sample counts as selected.
  int32_t selStart = -1;
  int32_t selEnd = -2;
  const TEnvelopeSelection& selection = envelope->Selection();
  if (selection.HasCursor() && !selection.IsRangeEmpty()) {
    selStart = selection.RangeStart();
    selEnd = selection.RangeEnd();
  }
  mCurvePoints.ClearCount();
  mCurveSelected.ClearCount();
  const auto addSample = [&](double time) {
    mCurvePoints.Append(place(time, envelope->ValueAt(time)));
    mCurveSelected.Append(time >= selStart && time <= selEnd ? 1 : 0);
  };
  // When the axis has at least one pixel for each position, every time in the range is sampled.
  // Otherwise one sample per pixel is enough, and the work depends on the visible pixels, not on
  // the length of the envelope.
  if (TimeAxisLength() >= envelope->Length()) {
    for (int32_t t = first; t <= last; ++t) addSample(t);
  } else {
    const int32_t firstPixel = PixelAtTime(first);
    const int32_t lastPixel = PixelAtTime(last);
    for (int32_t p = firstPixel; p <= lastPixel; ++p) {
      // Rounding to pixels can put the first or last one slightly outside the range, so the time
      // is clamped before the envelope is evaluated.
      addSample(std::clamp(ExactTimeAtPixel(p), double(first), double(last)));
    }
  }
  if (mExtendToEnd && mCurvePoints.Count() > 0) {
    // Holds the last value flat up to the pixel of the following time. The extra sample copies its
    // neighbour's selection state, which keeps both lists equally long.
    const TPointF end = mCurvePoints[mCurvePoints.Count() - 1];
    const float edge = PixelAtTimeF(last + 1);
    mCurvePoints.Append(horizontal ? TPointF{edge, end.mY} : TPointF{end.mX, edge});
    mCurveSelected.Append(mCurveSelected[mCurveSelected.Count() - 1]);
  }
  const int32_t valueLength = ValueAxisLength();
  const float baseline = float(ValueAxisStart()) +
                         (envelope->Polarity() == TEnvelope::kBipolar
                              ? valueLength / 2
                              : (horizontal ? valueLength : 0));
  // Pieces of one selection state, sharing their boundary sample.
  int32_t start = 0;
  // Runs one past the end to flush the last piece. For the states 0 0 1 1 0 the pieces are samples
  // 0 to 2, 2 to 4 and 4 alone; the shared sample closes the gap between two colours, and the
  // single one is skipped by DrawCurvePiece.
  for (int32_t i = 1; i <= mCurvePoints.Count(); ++i) {
    if (i < mCurvePoints.Count() && mCurveSelected[i] == mCurveSelected[start]) continue;
    mPiece.ClearCount();
    for (int32_t j = start; j < std::min(i + 1, mCurvePoints.Count()); ++j) mPiece.Append(mCurvePoints[j]);
    DrawCurvePiece(surface, colors, mCurveSelected[start] != 0, baseline);
    start = i;
  }
}

void TEnvelopeGraphView::DrawBars(TSurface& surface, const TColors& colors) {
  const TEnvelope* envelope = mEnvelope.Get();
  int32_t first = 0;
  int32_t last = 0;
  if (!DrawableRange(first, last)) return;
  const bool horizontal = mOrientation == kHorizontal;
  const int32_t width = WideItems() ? 3 : 1;
  const int32_t valueLength = ValueAxisLength();
  const int32_t baseline = envelope->Polarity() == TEnvelope::kBipolar
                               ? ValueAxisStart() + valueLength / 2
                               : (horizontal ? ValueAxisStart() + valueLength : ValueAxisStart());
  const TEnvelopeSelection& selection = envelope->Selection();
  const bool range = selection.HasCursor() && !selection.IsRangeEmpty();
  // Points are ordered by time, so the loop starts at the first drawable one and may stop at the
  // first beyond the range.
  for (int index = envelope->LowerBound(first); index < envelope->PointCount(); ++index) {
    const TEnvelopePoint point = envelope->Point(index);
    if (point.mTime > last) break;
    const int32_t t = PixelAtTime(point.mTime);
    const int32_t v = PixelAtValue(point.mValue);
    const bool inside =
        range && point.mTime >= selection.RangeStart() && point.mTime <= selection.RangeEnd();
    const TColor color = inside ? colors.mSelectedFill : colors.mFill;
    const int32_t low = std::min(baseline, v);
    // The extra pixel keeps a point lying exactly on the base line visible. A width of 3 reaches
    // from t - 1 to t + 1.
    const int32_t length = std::abs(baseline - v) + 1;
    const TRect bar = horizontal ? TRect{t - width / 2, low, width, length}
                                 : TRect{low, t - width / 2, length, width};
    surface.FillRect(bar, color, 1.0f);
  }
}

void TEnvelopeGraphView::DrawName(TSurface& surface) {
  if (mName.IsEmpty()) return;
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  TColor color = BlendColors(MainThemeColor(TSkinColors::kSelectionBack), mainBack, 179);
  if (IsDimmed()) color = BlendColors(color, mainBack, 102);
  const TPoint origin = AbsoluteOrigin();
  const TPoint at{origin.mX + kNameLeft, origin.mY + kNameTop};
  const auto role = static_cast<TFontRole>(2);
  surface.DrawText(at, mName, mainBack, role);
  surface.DrawText(at, mName, color, role);
}

void TEnvelopeGraphView::DrawPoints(TSurface& surface, const TColors& colors) {
  const TEnvelope* envelope = mEnvelope.Get();
  int32_t first = 0;
  int32_t last = 0;
  if (!DrawableRange(first, last)) return;
  const bool horizontal = mOrientation == kHorizontal;
  const float radius = WideItems() ? 3.0f : 2.0f;
  TPointF lastCentre{-1.0f, -1.0f};
  // No disc has size 0, so the comparison below cannot skip the first point.
  float lastSize = 0.0f;
  for (int index = envelope->LowerBound(first); index < envelope->PointCount(); ++index) {
    const TEnvelopePoint point = envelope->Point(index);
    if (point.mTime > last) break;
    const float t = float(PixelAtTime(point.mTime));
    const float v = float(PixelAtValue(point.mValue));
    const TPointF centre = horizontal ? TPointF{t, v} : TPointF{v, t};
    // The current point is recognised by its time, the hovered one by its index. The current one
    // gets a ring of radius 4 around a dot of 2.5, whatever the zoom.
    if (point.mTime == mCurrentPoint.mTime) {
      surface.DrawCircle(centre, 4.0f, colors.mPoint, 1.0f, 1.0f);
      surface.FillCircle(centre, 2.5f, colors.mPoint, 1.0f);
    } else {
      const float size = radius + (index == mHoveredPoint ? 1.0f : 0.0f);
      // Dense points share pixels: the same disc again would change nothing.
      if (centre == lastCentre && size == lastSize) continue;
      surface.FillCircle(centre, size, colors.mPoint, 1.0f);
      lastCentre = centre;
      lastSize = size;
    }
  }
}

void TEnvelopeGraphView::DrawPlayingPositions(TSurface& surface) {
  if (mOrientation != kHorizontal) return;
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  const int32_t end = TimeAxisStart() + TimeAxisLength();
  for (int32_t i = 0; i < mPlayingPositionCount; ++i) {
    const TEnvelopePlayingPos& position = mPlayingPositions[i];
    TColor color = AutomationThemeColor(position.mKind == 1 ? TSkinColors::kAutomationMarkerSingle
                                                            : TSkinColors::kAutomationMarkerPlay);
    if (IsDimmed()) color = BlendColors(color, mainBack, 102);
    // A position beyond the axis is held at its end instead of being drawn into the margin.
    const int32_t x = std::min(PixelAtTime(position.mPosition), end);
    surface.DrawVerticalLine(TPoint{x, ValueAxisStart()}, ValueAxisLength(), color, 1.0f);
  }
}

void TEnvelopeGraphView::DrawValueLabel(TSurface& surface) {
  if (mOrientation != kHorizontal || !mpLabelConverter) return;
  TEnvelopePoint point;
  // The label belongs to the dragged point or, while Control is held, to the point under the
  // mouse; otherwise none is shown.
  if (mDragging) {
    point = mCurrentPoint;
  } else if (!mControlHeld || !HitTest(mLastMousePoint.mX, mLastMousePoint.mY, point)) {
    return;
  }
  if (point.mTime < 0) return;
  const float shown = mValueRange.mMin + mValueRange.Width() * point.mValue;
  const TString text = mpLabelConverter->ToString(shown, mValueRange);
  const TRect& visible = VisibleRect();
  const int32_t width = surface.TextWidth(text, TFontRole::kStandard) + 4;
  // A label wider than the view is left out, which also gives std::clamp below valid limits, as
  // its lower one must not exceed the upper.
  if (width > visible.mWidth) return;
  const int32_t x = PixelAtTime(point.mTime);
  const int32_t y = PixelAtValue(point.mValue);
  int32_t left = std::clamp(x - width / 2, visible.mX, visible.mX + visible.mWidth - width);
  // The label sits above the point unless it would cross the top of the value axis: with the axis
  // starting at 20 and the point at 30, 13 is too high, so the box starts at 35 below the point.
  int32_t top = y - kLabelAbove;
  if (top < ValueAxisStart()) top = y + kLabelBelow;
  const TRect box{left, top, width, kLabelHeight};
  surface.FillRect(box, MainThemeColor(TSkinColors::kMainBack), 0.75f);
  DrawSkinText(surface, box, text, 2, AutomationThemeColor(TSkinColors::kAutomationPoint),
               TFontRole::kStandard);
}

}  // namespace velmora
