/*
 * Turns mouse input and modifier keys on the envelope graph into edits: creating, dragging,
 * drawing and deleting points, moving a selected block, selecting a time range, and the context
 * menu. A press starts a gesture; drag events then go to EditStep or ExtendRangeSelection
 * according to mDragging, mMovingSelection and mRangeSelecting, until the end of the capture
 * clears these flags. EditStep changes a copy, mpWorkingEnvelope, and ApplyWorkingEnvelope writes
 * it back under mApplyingOwnEdit, so that the graph's own change handler does not end the gesture.
 * Relative movement is measured from mLastMousePoint, which has to be kept in step with the
 * pointer.
 */
#include <algorithm>
#include <cmath>

#include "editors/envelopes_presets/envelopes/AutomationKeyBindings.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeViewMarker.h"
#include "foundation/text/AudioValueConverters.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

namespace {

// Modifier bits of mouse events.
constexpr int32_t kMouseControl = 1;
constexpr int32_t kMouseShift = 4;
constexpr int32_t kMouseRepeat = 0x10;
constexpr int32_t kMouseRightHeld = 0x40;
// Modifier bits of key events.
constexpr int32_t kKeyShift = 1;
// Key masks number the modifiers differently from mouse flags: bit 1 is Shift here but Control
// there, so a mask must be tested with the constants of its own kind of event.
constexpr int32_t kKeyControl = 2;
// Control-dragged values move this much per pixel.
constexpr float kFineValueStep = 1.0f / 1024.0f;
// Two fine steps, used in place of the snap width in pixels while Control is held, so that fine
// values near a landmark stay reachable.
constexpr float kFineSnap = 1.0f / 512.0f;

// The next multiple of q at or above (up) or at or below the time.
int32_t RoundToQuantum(int32_t time, int32_t q, bool up) {
  // A quantum of 0 or 1 leaves the time as it is, which also keeps zero out of the division. With
  // a quantum of 8 the time 13 becomes 16 upwards and 8 downwards, while 16 stays 16 either way.
  if (q <= 1) return time;
  const double steps = double(time) / q;
  return int32_t(up ? std::ceil(steps) : std::floor(steps)) * q;
}

// The value snapped to the target within the distance.
float Attract(float value, float target, float distance) {
  return std::fabs(value - target) < distance ? target : value;
}

}  // namespace

// ---- gesture state

void TEnvelopeGraphView::ResetGesture() {
  mDragging = false;
  mMovingSelection = false;
  mGrabbedPoints.ClearCount();
  mMovedPoints.ClearCount();
}

// Moves the system pointer onto the point. mLastMousePoint is set before the cursor and window are
// looked up, so the next drag step measures from the point's pixel and not from where the mouse
// was.
void TEnvelopeGraphView::WarpPointerTo(const TEnvelopePoint& point) {
  const TPoint pixel = mOrientation == kHorizontal
                           ? TPoint{PixelAtTime(point.mTime), PixelAtValue(point.mValue)}
                           : TPoint{PixelAtValue(point.mValue), PixelAtTime(point.mTime)};
  mLastMousePoint = pixel;
  TCursor* cursor = TCursor::Instance();
  const TMainFrameView* frame = MainFrame();
  const TViewWindow* window = frame ? frame->Window() : nullptr;
  if (!cursor || !window) return;
  const TPoint client = window->ClientPosition();
  cursor->SetMousePosition(TPoint{client.mX + pixel.mX, client.mY + pixel.mY});
}

// mApplyingOwnEdit spans the points and the selection, since OnPointsChanged would otherwise call
// ResetGesture in the middle of a drag. A moved block takes its shifted range along; any other
// edit written here drops the selection.
void TEnvelopeGraphView::ApplyWorkingEnvelope() {
  TEnvelope* envelope = mEnvelope.Get();
  if (!envelope) return;
  mApplyingOwnEdit = true;
  envelope->Assign(*mpWorkingEnvelope);
  if (!mMovingSelection) {
    envelope->Selection().Clear();
  } else {
    envelope->Selection().SetRange(mpWorkingEnvelope->Selection().CursorPos(),
                                   mpWorkingEnvelope->Selection().RangePos());
  }
  mApplyingOwnEdit = false;
}

// ---- range selection

int32_t TEnvelopeGraphView::SelectionTimeAt(int32_t x) const {
  // Callers check that there is an envelope. Without a drawable range both limits stay 0. The time
  // is clamped again after Snap, because the callback may push it outside the envelope; holding
  // Control skips the snap.
  TEnvelope* envelope = mEnvelope.Get();
  int32_t first = 0;
  int32_t last = 0;
  DrawableRange(first, last);
  int32_t time = std::clamp(TimeAtPixel(x), first, std::max(first, last));
  time = std::clamp(time, 0, std::max(envelope->Length() - 1, 0));
  if (!mControlHeld) {
    if (const TEnvelopeViewCallbacks* callbacks = mCallbacks.Get()) {
      TEnvelopePoint point{time, 0.0f};
      int32_t step = envelope->TimeQuantum();
      callbacks->Snap(envelope, point, step);
      time = std::clamp(point.mTime, 0, std::max(envelope->Length() - 1, 0));
    }
  }
  return time;
}

void TEnvelopeGraphView::StartRangeSelection(int32_t x) {
  TEnvelope* envelope = mEnvelope.Get();
  if (!envelope) return;
  const int32_t time = SelectionTimeAt(x);
  envelope->Selection().SetCursorAndRange(time);
  envelope->Selection().SetAnchor(time);
  mRangeSelecting = true;
  UpdateCursor();
  UpdateHover(mLastMousePoint.mX, mLastMousePoint.mY);
}

void TEnvelopeGraphView::ExtendRangeSelection(int32_t x) {
  TEnvelope* envelope = mEnvelope.Get();
  if (!envelope || !mRangeSelecting) return;
  envelope->Selection().RangeFromCursor(SelectionTimeAt(x));
}

void TEnvelopeGraphView::EndRangeSelection() {
  mRangeSelecting = false;
  UpdateCursor();
  UpdateHover(mLastMousePoint.mX, mLastMousePoint.mY);
}

// ---- creating points

void TEnvelopeGraphView::CreatePointAt(int32_t x, int32_t y) {
  // Without an envelope the owner is asked to create one, and mEnvelope is read again afterwards,
  // because the callback may or may not have supplied it.
  if (!mEnvelope.Get()) {
    if (const TEnvelopeViewCallbacks* callbacks = mCallbacks.Get()) {
      if (callbacks->mCreateEnvelope) {
        callbacks->mCreateEnvelope(callbacks->mpCreateEnvelopeContext, nullptr, TEnvelopePoint{-1, 0.0f});
      }
    }
  }
  TEnvelope* envelope = mEnvelope.Get();
  // An envelope without positions takes no point.
  if (!envelope || envelope->Length() <= 0) return;
  TEnvelopePoint point;
  // On a miss HitTest leaves the raw pointer position in point, which can lie outside the envelope
  // and outside 0 to 1, hence the clamps. On a hit the existing point is grabbed and none is
  // added.
  const bool hit = HitTest(x, y, point);
  point.mValue = std::clamp(point.mValue, 0.0f, 1.0f);
  point.mTime = std::clamp(point.mTime, 0, std::max(envelope->Length() - 1, 0));
  if (!mControlHeld) {
    if (const TEnvelopeViewCallbacks* callbacks = mCallbacks.Get()) {
      int32_t step = envelope->TimeQuantum();
      callbacks->Snap(envelope, point, step);
    }
  }
  if (!hit) {
    mApplyingOwnEdit = true;
    envelope->AddPoint(point.mTime, point.mValue);
    envelope->Selection().Clear();
    mApplyingOwnEdit = false;
  }
  // The drag counts as begun, so later mouse movement continues without a new hit test. Press and
  // AddLinePoint clear the flag again where they want EditStep to begin with its own.
  mDragging = true;
  mGrabPoint = point;
  mCurrentPoint = point;
}

bool TEnvelopeGraphView::AddLinePoint(int32_t x, int32_t y, TEnvelopePoint& added) {
  CreatePointAt(x, y);
  if (!mEnvelope.Get()) return false;
  // With the flag cleared, the EditStep below counts as the first of a gesture and grabs the new
  // point. When another view holds the capture, it stays clear and no drag starts here.
  mDragging = false;
  // Pressed here (not on the ruler, which keeps the drag): grabbed, until
  // the release the point follows the mouse, snapping as the line tool does.
  if (HoldsMouseCapture(this)) {
    mLastMousePoint = TPoint{x, y};
    EditStep(x, y);
  }
  added = mCurrentPoint;
  return true;
}

// ---- the press and the double click

void TEnvelopeGraphView::Press(int32_t x, int32_t y, int32_t flags) {
  TEnvelopeView* view = mEnvelopeView.Get();
  if (!view || !mEnabled) return;
  // The line tool sees the press first and may consume it. After that, draw mode and single-click
  // creation add a point where none is within reach and drag it, a hit grabs the existing point,
  // and everything else, Shift included, starts a range selection.
  if (view->LinePress(x, y, flags)) return;
  if (!HoldsMouseCapture(this) || (flags & kMouseRepeat)) return;
  mNextDoubleClickIsClick = false;
  mLastMousePoint = TPoint{x, y};
  TEnvelopePoint point;
  const bool withinReach = mEnvelope.Get() && HitTest(x, y, point);
  const bool singleClicks = CreatesWithSingleClicks();
  if (!mShiftHeld) {
    if ((IsDrawMode() || singleClicks) && !withinReach) CreatePointAt(x, y);
    if (!mEnvelope.Get()) return;
    if (singleClicks || IsDrawMode() || withinReach) {
      // CreatePointAt may have set the flag. Cleared, it makes EditStep look for the point again
      // and decide between dragging that point and moving the selected block.
      mDragging = false;
      EditStep(x, y);
    } else {
      StartRangeSelection(x);
    }
  } else if (mEnvelope.Get()) {
    StartRangeSelection(x);
  }
}

// With single-click creation the first click has usually placed a point already, so the double
// click finds it and deletes it. Without that preference a double click creates a point out of
// reach of the others and deletes one within reach. Shift selects everything.
void TEnvelopeGraphView::DoubleClick(int32_t x, int32_t y, int32_t) {
  TEnvelope* envelope = mEnvelope.Get();
  TEnvelopeView* view = mEnvelopeView.Get();
  if (!envelope) return;
  if (mShiftHeld) {
    if (view) view->SelectAll();
    return;
  }
  TEnvelopePoint point;
  const bool withinReach = HitTest(x, y, point);
  if (!CreatesWithSingleClicks() && !withinReach) {
    CreatePointAt(x, y);
    return;
  }
  const int32_t time = std::clamp(point.mTime, 0, std::max(envelope->Length() - 1, 0));
  if (envelope->HasPointAt(time)) {
    ResetGesture();
    envelope->DeletePointAt(time);
    // When no point before the end is left, the owner is told that the envelope is empty: through
    // the view if there is one, otherwise directly through the callback.
    if (!envelope->FirstPointBeforeEnd()) {
      if (view) {
        view->EnvelopeEmptied(envelope);
      } else if (const TEnvelopeViewCallbacks* callbacks = mCallbacks.Get();
                 callbacks && callbacks->mEnvelopeEmptied) {
        callbacks->mEnvelopeEmptied(callbacks->mpEnvelopeEmptiedContext, envelope, nullptr);
      }
    }
  } else {
    CreatePointAt(x, y);
  }
}

// ---- one drag step

void TEnvelopeGraphView::EditStep(int32_t x, int32_t y) {
  // Each step starts from a fresh copy of the envelope. The first step finds out by hit test what
  // is grabbed; later ones read time and value straight from the pointer.
  TEnvelope* envelope = mEnvelope.Get();
  if (!envelope || envelope->Length() <= 0) return;
  const bool drawMode = IsDrawMode();
  const bool firstStep = !mDragging && !mMovingSelection;
  // Free movement may pass neighbouring points and erases them on the way; otherwise neighbours
  // act as walls. The draw tool is free without Shift, and a point drag under way becomes free
  // while Shift is held.
  const bool free = (drawMode && !mShiftHeld) || (mShiftHeld && mDragging);
  const int32_t length = envelope->Length();
  const int32_t lastTime = std::max(length - 1, 0);
  mpWorkingEnvelope->Assign(*envelope);
  mpWorkingEnvelope->Selection().SetCursorPos(envelope->Selection().CursorPos());
  mpWorkingEnvelope->Selection().SetRangePos(envelope->Selection().RangePos());

  // 2. the position
  TEnvelopePoint position;
  bool hit = false;
  if (firstStep) {
    hit = HitTest(x, y, position);
  } else {
    position = TEnvelopePoint{TimeAtPixel(mOrientation == kHorizontal ? x : y),
                              ValueAtPixel(mOrientation == kHorizontal ? y : x)};
  }
  bool warp = false;
  const int32_t firstVisible = FirstVisibleTime();
  const int32_t lastVisible = std::max(firstVisible, LastVisibleTime());
  // A time outside the visible part is pulled back to its edge, and the pointer is warped along so
  // that it does not run ahead of the point.
  if (position.mTime < firstVisible || position.mTime > lastVisible) {
    position.mTime = std::clamp(position.mTime, firstVisible, lastVisible);
    warp = true;
  }
  position.mTime = std::clamp(position.mTime, 0, lastTime);
  position.mValue = std::clamp(position.mValue, 0.0f, 1.0f);

  // 3. the grab
  if (firstStep) {
    mGrabPoint = position;
    mCurrentPoint = position;
    mDragging = hit || mDragging;
    const TEnvelopeSelection& selection = envelope->Selection();
    // A block moves only if the grabbed point lies inside a non-empty selection and the draw tool
    // is off. Points and range are remembered as they were at the grab; each step shifts these
    // originals, so clamping in one step does not distort the next.
    mMovingSelection = !drawMode && hit && selection.HasCursor() && !selection.IsRangeEmpty() &&
                       position.mTime >= selection.RangeStart() &&
                       position.mTime <= selection.RangeEnd();
    if (mMovingSelection) {
      mGrabbedRangeStart = selection.RangeStart();
      mGrabbedRangeEnd = selection.RangeEnd();
      envelope->SelectedPoints(mGrabbedPoints, true);
      mMovedPoints.ClearCount();
    }
  }

  // 4. the owner's snap
  int32_t q = envelope->TimeQuantum();
  if (const TEnvelopeViewCallbacks* callbacks = mCallbacks.Get()) callbacks->Snap(envelope, position, q);
  // Where the envelope will store it: the next step clears from the
  // current point's time, which must be the stored one.
  position.mTime = envelope->QuantizeTime(position.mTime, true);

  const bool bipolar = envelope->Polarity() == TEnvelope::kBipolar;
  const float valueLength = float(std::max(ValueAxisLength(), 1));
  // Pixels moved towards higher values since the last step: upwards in a horizontal graph, to the
  // right in a vertical one.
  const int32_t dy = mOrientation == kHorizontal ? mLastMousePoint.mY - y : x - mLastMousePoint.mX;
  if (mMovingSelection) {
    // 5. the selected block
    if (mControlHeld) {
      // Control locks the time and makes the value fine: 8 pixels change it by 8/1024, about
      // 0.008. The block then moves less than the mouse, so the pointer is warped back to it.
      position.mTime = mGrabPoint.mTime;
      position.mValue = dy * kFineValueStep + mCurrentPoint.mValue;
      warp = true;
    }
    int32_t delta = position.mTime - mGrabPoint.mTime;
    if (mMovedPoints.Count() == 0) mMovedPoints = mGrabbedPoints;
    if (!free && mGrabbedPoints.Count() > 0) {
      const int32_t presentFirst = mMovedPoints[0].mTime;
      const int32_t presentLast = mMovedPoints[mMovedPoints.Count() - 1].mTime;
      const int32_t blockFirst = mGrabbedPoints[0].mTime;
      const int32_t blockLast = mGrabbedPoints[mGrabbedPoints.Count() - 1].mTime;
      // Neighbours are searched from where the block stands now, since the envelope already holds
      // the moved points. Example: grab at 100, first block point at 90, neighbour at 80, quantum
      // 4. The limit is 81, so the grab may go to 91, rounded up to 92; the delta becomes -8 and
      // the first point lands on 82.
      if (delta < 0) {
        const int index = envelope->LowerBound(presentFirst) - 1;
        const int32_t limit = index >= 0 ? envelope->Point(index).mTime + 1 : 0;
        if (blockFirst + delta < limit) {
          const int32_t time = RoundToQuantum(mGrabPoint.mTime + (limit - blockFirst) , q, true);
          delta = time - mGrabPoint.mTime;
        }
      } else if (delta > 0) {
        const int index = envelope->LowerBound(presentLast + 1);
        const int32_t limit = index < envelope->PointCount() ? envelope->Point(index).mTime - 1 : lastTime;
        if (blockLast + delta > limit) {
          const int32_t time = RoundToQuantum(mGrabPoint.mTime + (limit - blockLast), q, false);
          delta = time - mGrabPoint.mTime;
        }
      }
    }
    // The block's previous place is cleared before the points are added at the new one, or each
    // step would leave old copies behind.
    if (mMovedPoints.Count() > 0) {
      mpWorkingEnvelope->ClearRange(mMovedPoints[0].mTime, mMovedPoints[mMovedPoints.Count() - 1].mTime);
    }
    const float valueDelta = position.mValue - mGrabPoint.mValue;
    mMovedPoints.ClearCount();
    for (const TEnvelopePoint& grabbed : mGrabbedPoints) {
      const TEnvelopePoint moved{std::clamp(grabbed.mTime + delta, 0, lastTime),
                                 std::clamp(grabbed.mValue + valueDelta, 0.0f, 1.0f)};
      mpWorkingEnvelope->AddPoint(moved.mTime, moved.mValue);
      mMovedPoints.Append(moved);
    }
    mpWorkingEnvelope->Selection().SetRange(std::max(0, mGrabbedRangeStart + delta),
                                            std::min(lastTime, mGrabbedRangeEnd + delta));
    // The shift really applied, not the one the mouse asked for, decides where the current point
    // and the warped pointer go.
    position.mTime = std::clamp(mGrabPoint.mTime + delta, 0, lastTime);
  } else if (drawMode || mDragging || CreatesWithSingleClicks()) {
    // 6. a single point, or a stroke of the draw tool
    mDragging = true;
    if (mControlHeld && !drawMode) {
      position.mTime = mCurrentPoint.mTime;
      warp = true;
    }
    const int32_t current = mCurrentPoint.mTime;
    // Moving left, the loop passes the points between target and current point and ends at the
    // nearest: with points at 10 and 20, current time 30 and target 5, the time ends at 21. Moving
    // right, the first point met is already the nearest, hence the break.
    if (!free && current >= 0) {
      if (position.mTime < current) {
        for (int i = mpWorkingEnvelope->LowerBound(position.mTime);
             i < mpWorkingEnvelope->PointCount() && mpWorkingEnvelope->Point(i).mTime < current; ++i) {
          position.mTime = RoundToQuantum(mpWorkingEnvelope->Point(i).mTime + 1, q, true);
          warp = true;
        }
      } else if (position.mTime > current) {
        const int from = mpWorkingEnvelope->LowerBound(current + 1);
        for (int i = from; i < mpWorkingEnvelope->PointCount() &&
                           mpWorkingEnvelope->Point(i).mTime <= position.mTime; ++i) {
          position.mTime = RoundToQuantum(mpWorkingEnvelope->Point(i).mTime - 1, q, false);
          warp = true;
          break;
        }
      }
    }
    // Clearing from the old time to the new one removes the point from its former place, together
    // with points passed over in free movement.
    if (current >= 0 && position.mTime != current) {
      if (position.mTime < current) {
        mpWorkingEnvelope->ClearRange(position.mTime, current);
      } else {
        mpWorkingEnvelope->DeletePointsInRange(current, position.mTime);
      }
    }
    // the value
    const float vq = envelope->ValueQuantum();
    // If half a quantum is finer than a pixel, reading the value from the pointer could skip
    // quanta, so each pixel moves it by half a quantum: with quantum 0.005 and 100 pixels of
    // height, 4 pixels give 0.01. For coarser quanta the value read from the pointer stays.
    if (vq != 0.0f && vq * 0.5f < 1.0f / valueLength) {
      position.mValue = vq * 0.5f * dy + mCurrentPoint.mValue;
      position.mValue = bipolar && std::fabs(position.mValue - 0.5f) < 2.0f * vq
                            ? 0.5f
                            : std::clamp(position.mValue, 0.0f, 1.0f);
      if (dy != 0) warp = true;
    } else if (vq == 0.0f) {
      // Without a quantum the value snaps to a landmark within one pixel, or four with the line
      // tool: the middle when bipolar, otherwise 0 dB if the converter shows volumes. The tiny
      // addend lets a distance of exactly the snap width count.
      float snap = (mLineTool ? 4.0f : 1.0f) / valueLength;
      if (mControlHeld && !drawMode) {
        position.mValue = mCurrentPoint.mValue + dy * kFineValueStep;
        snap = kFineSnap;
      }
      if (bipolar) {
        position.mValue = Attract(position.mValue, 0.5f, snap + 1e-6f);
      } else if (const auto* volume = dynamic_cast<const TVolumeValueConverter*>(mpValueConverter.Get())) {
        float zeroDb = 0.0f;
        if (volume->FromString(zeroDb, TString(u"0"), TRange<float>{0.0f, 1.0f})) {
          position.mValue = Attract(position.mValue, zeroDb, snap + 1e-6f);
        }
      }
      position.mValue = std::clamp(position.mValue, 0.0f, 1.0f);
    }
    // Leaves room for a whole quantum before the end: with length 64 and quantum 16 the last time
    // is 48.
    if (q > 1) position.mTime = std::clamp(position.mTime, 0, std::max(0, length - q));
    // The mouse can jump over several positions between two events, so the stroke interpolates
    // between the last point and this one. Where snapping puts several times on one place the
    // latest value wins, and a time falling behind the last entry is dropped, which keeps the list
    // ascending.
    if (drawMode && current >= 0 && current != position.mTime) {
      TEnvelopePointList stroke;
      const int32_t low = std::min(current, position.mTime);
      const int32_t high = std::max(current, position.mTime);
      const float lowValue = current < position.mTime ? mCurrentPoint.mValue : position.mValue;
      const float highValue = current < position.mTime ? position.mValue : mCurrentPoint.mValue;
      const TEnvelopeView* view = mEnvelopeView.Get();
      for (int32_t t = low; t <= high; ++t) {
        const float f = high > low ? float(t - low) / float(high - low) : 0.0f;
        TEnvelopePoint point{t, std::clamp(lowValue + (highValue - lowValue) * f, 0.0f, 1.0f)};
        int32_t step = q;
        if (const TEnvelopeViewCallbacks* callbacks = mCallbacks.Get()) callbacks->Snap(envelope, point, step);
        if (view) point.mTime = view->SnapTimeToGrid(point.mTime);
        point.mTime = std::clamp(point.mTime, 0, lastTime);
        if (stroke.Count() > 0 && point.mTime == stroke[stroke.Count() - 1].mTime) {
          stroke[stroke.Count() - 1].mValue = point.mValue;
        } else if (stroke.Count() == 0 || point.mTime > stroke[stroke.Count() - 1].mTime) {
          stroke.Append(point);
        }
      }
      mpWorkingEnvelope->AddPoints(stroke);
    }
    mpWorkingEnvelope->AddPoint(position.mTime, position.mValue);
  }

  // 7. apply
  if (mDragging || mMovingSelection) {
    ApplyWorkingEnvelope();
    mHoveredPoint = mpWorkingEnvelope->PointIndexAt(position.mTime);
    if (firstStep) Invalidate();
    // Must follow the write: the change handler refreshes mCurrentPoint by its old time and sets
    // it to none if the point has left there.
    mCurrentPoint = position;
    mLastMousePoint = TPoint{x, y};
    UpdateCursor();
    Invalidate();
  }
  // 8. keep the pointer on the point
  if (!drawMode && (mDragging || mMovingSelection)) {
    // The pointer returns to the point when the point could not follow it or when it has left the
    // view, so a drag can go on past the edge. The draw tool leaves the pointer alone.
    const TRect area = AbsoluteRect();
    const bool left = x < area.mX || y < area.mY || x >= area.mX + area.mWidth ||
                      y >= area.mY + area.mHeight;
    if (warp || left) WarpPointerTo(position);
  }
}

// ---- mouse slots

bool TEnvelopeGraphView::WantsMouseCapture(int32_t x, int32_t y, int32_t) {
  if (!mEnabled || TimeAxisLength() <= 0) return false;
  for (const TPtr<TEnvelopeViewMarker>& marker : mMarkers) {
    if (marker->IsVisible() && marker->ContainsPoint(x, y)) return false;
  }
  return true;
}

void TEnvelopeGraphView::OnCaptureEnded(int32_t, int32_t, int32_t) {
  // Ending the gesture undoes nothing; what the steps have written so far stays in the envelope.
  if (mDragging || mMovingSelection) {
    ResetGesture();
    Invalidate();
  }
  mRangeSelecting = false;
  UpdateCursor();
  UpdateHover(mLastMousePoint.mX, mLastMousePoint.mY);
}

void TEnvelopeGraphView::OnCaptureStarted(int32_t x, int32_t y, int32_t) {
  UpdateHover(x, y);
  mLastMousePoint = TPoint{x, y};
  UpdateCursor();
}

bool TEnvelopeGraphView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  Press(x, y, flags);
  return true;
}

bool TEnvelopeGraphView::OnRightMouseDown(int32_t, int32_t, int32_t) {
  mRightDragged = false;
  return mEnabled;
}

bool TEnvelopeGraphView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  TEnvelopeView* view = mEnvelopeView.Get();
  // After a line release a quick second click would arrive as a double click; the flag makes
  // OnMouseDoubleClick treat it as another press.
  if (view && view->LineRelease(x, y, flags) && HoldsMouseCapture(this) && mLineTool) {
    mNextDoubleClickIsClick = true;
  }
  return true;
}

bool TEnvelopeGraphView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  // A right drag ends without a menu; the platform marks no release as one.
  if ((flags & kMouseRepeat) || mRightDragged) return true;
  ShowContextMenu(x, y);
  return true;
}

bool TEnvelopeGraphView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
  if (mNextDoubleClickIsClick) {
    Press(x, y, flags);
  } else if (HoldsMouseCapture(this) && !(flags & kMouseRepeat)) {
    DoubleClick(x, y, flags);
  }
  return true;
}

bool TEnvelopeGraphView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (TEnvelopeView* view = mEnvelopeView.Get()) view->TrackRubberBand(x, y);
  if (flags & kMouseRightHeld) {
    const TPoint press = CapturePoint();
    constexpr int32_t kDragDistance = 4;
    // Stays set once the mouse has been more than 4 pixels away, even if it comes back, so the
    // release opens no menu. Exactly 4 pixels still counts as a click.
    mRightDragged |= std::abs(x - press.mX) > kDragDistance || std::abs(y - press.mY) > kDragDistance;
    return true;
  }
  if (!mEnvelope.Get()) return true;
  if ((IsDrawMode() && !mShiftHeld) || mDragging || mMovingSelection) {
    EditStep(x, y);
  } else if (mRangeSelecting) {
    ExtendRangeSelection(x);
  } else if (mShiftHeld) {
    StartRangeSelection(x);
  }
  return true;
}

bool TEnvelopeGraphView::OnMouseMove(int32_t x, int32_t y, int32_t) {
  if (TEnvelopeView* view = mEnvelopeView.Get()) view->TrackRubberBand(x, y);
  mLastMousePoint = TPoint{x, y};
  if (mEnvelope.Get()) {
    UpdateHover(x, y);
    UpdateCursor();
  }
  return false;
}

void TEnvelopeGraphView::OnMouseEnter(int32_t x, int32_t y, int32_t flags) {
  mLastMousePoint = TPoint{x, y};
  const bool shown = mEnvelope.Get() != nullptr;
  SetControlHeld(shown && (flags & kMouseControl));
  SetShiftHeld(shown && (flags & kMouseShift));
}

void TEnvelopeGraphView::OnMouseLeave(int32_t x, int32_t y, int32_t) {
  UpdateHover(x, y);
  if (mHoveredPoint != -1) {
    mHoveredPoint = -1;
    Invalidate();
  }
  SetControlHeld(false);
  SetShiftHeld(false);
  if (TEnvelopeView* view = mEnvelopeView.Get()) view->TrackRubberBand(-1, -1);
}

void TEnvelopeGraphView::OnModifierKeysChanged(int32_t mask) {
  const TMainFrameView* frame = MainFrame();
  // The key event carries no position, so the last mouse point decides whether this graph is
  // meant. Modifiers changed while the mouse is elsewhere are picked up from the mouse flags in
  // OnMouseEnter.
  const TPoint mouse = frame ? frame->LastMousePoint() : mLastMousePoint;
  const TRect area = AbsoluteRect();
  if (mouse.mX < area.mX || mouse.mY < area.mY || mouse.mX >= area.mX + area.mWidth ||
      mouse.mY >= area.mY + area.mHeight) {
    return;
  }
  const bool shown = mEnvelope.Get() != nullptr;
  SetControlHeld(shown && (mask & kKeyControl));
  SetShiftHeld(shown && (mask & kKeyShift));
}

// ---- the context menu

void TEnvelopeGraphView::ShowContextMenu(int32_t x, int32_t y) {
  TEnvelopeView* view = mEnvelopeView.Get();
  if (!mEnabled || !view) return;
  // The menu callbacks hold weak references and check them on each call, so an entry used after
  // the view or graph has gone does nothing or shows as disabled.
  const TWeakPtr<TEnvelopeView> target(view);
  const TWeakPtr<TEnvelopeGraphView> self(this);
  const auto editable = [self] { return self.Get() && self.Get()->mEnvelope.Get(); };
  const auto cursor = [self] {
    const TEnvelopeGraphView* graph = self.Get();
    const TEnvelope* envelope = graph ? graph->mEnvelope.Get() : nullptr;
    return envelope && envelope->Selection().HasCursor();
  };
  const auto clipboard = [] { return TEnvelopeView::HasClipboardContent(); };
  // Each entry shows the key its "Automation" command has now.
  const auto entry = [&target](TMenuEntry::TEntries& into, const char16_t* caption,
                               void (TEnvelopeView::*command)(), TAutomationCommand key,
                               const TMenuEntry::TStateCallback& enabled, bool separator = false) {
    TPtr<TMenuEntry> item(new TMenuEntry([target, command] {
      if (TEnvelopeView* v = target.Get()) (v->*command)();
    }));
    item->SetCaption(TString(caption));
    item->SetFunctionHandler(AutomationKeyHandler(key));
    item->SetEnabledCallback(enabled);
    item->mSeparatorAbove = separator;
    into.Append(item);
    return item;
  };
  const auto always = [] { return true; };
  const auto both = [editable, cursor] { return editable() && cursor(); };

  TMenuEntry::TEntries entries;
  entry(entries, u"Cut", &TEnvelopeView::CutSelection, kCutInEnvelope, both);
  entry(entries, u"Copy", &TEnvelopeView::CopySelectionToClipboard, kCopyInEnvelope, both);
  // The two plain paste commands need just clipboard content, while Insert Paste also needs an
  // envelope with a cursor.
  entry(entries, u"Paste", &TEnvelopeView::Paste, kPasteInEnvelope, clipboard);
  entry(entries, u"Paste Continuously", &TEnvelopeView::PasteContinuously, kPasteContinuously, clipboard);
  entry(entries, u"Insert Paste", &TEnvelopeView::InsertPaste, kInsertInEnvelope,
        [both, clipboard] { return both() && clipboard(); });
  entry(entries, u"Cut Selected Time", &TEnvelopeView::CutTime, kCutTime, both, true);
  entry(entries, u"Delete Envelope", &TEnvelopeView::DeleteEnvelope, kDeleteEnvelope, editable);

  TMenuEntry::TEntries process;
  entry(process, u"Flip Selection", &TEnvelopeView::Flip, kFlipEnvelope, both);
  entry(process, u"Mirror Selection", &TEnvelopeView::Mirror, kMirrorEnvelope, both);
  entry(process, u"Humanize Selection", &TEnvelopeView::Humanize, kHumanizeEnvelope, both);
  const auto generator = [&](const char16_t* caption, int32_t shape, TAutomationCommand key,
                             bool separator) {
    TPtr<TMenuEntry> item(new TMenuEntry([target, shape] {
      if (TEnvelopeView* v = target.Get()) v->Generate(shape);
    }));
    item->SetCaption(TString(caption));
    item->SetFunctionHandler(AutomationKeyHandler(key));
    item->SetEnabledCallback(editable);
    item->mSeparatorAbove = separator;
    process.Append(item);
  };
  generator(u"Create Random Points", TEnvelope::kRandom, kCreateRandomPoints, true);
  generator(u"Create Exponential Curve", TEnvelope::kExponential, kCreateExponentialRamp, false);
  generator(u"Create Linear Curve", TEnvelope::kRamp, kCreateLinearRamp, false);
  generator(u"Create Sine Curve", TEnvelope::kSine, kCreateSineCurve, false);
  const TPtr<TMenuEntry> processEntry = TMenuEntry::ConstructSubMenu(process);
  processEntry->SetCaption(TString(u"Process"));
  processEntry->mSeparatorAbove = true;
  entries.Append(processEntry);

  if (view->HasScrollBars()) {
    const TPtr<TMenuEntry> lock = entry(entries, u"Lock Zoom", &TEnvelopeView::ToggleZoomLock, kLockZoom, always, true);
    lock->SetCheckedCallback([target] { return target.Get() && target.Get()->IsZoomLocked(); });
    entry(entries, u"Zoom Out Fully", &TEnvelopeView::ZoomOutFully, kZoomOutFully, always);
    entry(entries, u"Zoom To Current", &TEnvelopeView::ZoomToCurrent, kZoomToCurrent, always);
  }
  const TPtr<TMenuEntry> draw = entry(entries, u"Draw Tool", &TEnvelopeView::ToggleDrawTool, kDrawTool, always, true);
  draw->SetCheckedCallback([target] { return target.Get() && target.Get()->IsDrawToolEnabled(); });
  if (view->Callbacks().mLineToolAllowed) {
    const TPtr<TMenuEntry> line = entry(entries, u"Line Tool", &TEnvelopeView::ToggleLineTool, kLineTool, always);
    line->SetCheckedCallback([target] { return target.Get() && target.Get()->IsLineToolEnabled(); });
  }
  const TPtr<TContextMenu> menu(new TContextMenu(this, view->Title(), entries, TPoint{x, y}, false));
}

}  // namespace velmora
