/*
 * Handles mouse input on the waveform: selecting frames, drawing sample values, setting slice
 * markers, scrolling, zooming and opening the context menu. Presses, drags and the repeat ticks of
 * a held button go through SelectAt, ExtendSelectionTo or DrawAt, which use mMouseSelecting and
 * mDrawing to tell the first call of a gesture from the later ones. The first call sets the anchor
 * frame, the moving edge or the channel, and OnCaptureEnded clears the flags for the next gesture.
 * Selecting and drawing both turn pixels into frames through FrameOfClampedPixel.
 */
#include <algorithm>
#include <cstdlib>

#include "editors/sample/CreateOrAdjustSampleTypeDialog.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleLoopMarkerView.h"
#include "editors/sample/SampleProcessor.h"
#include "editors/sample/SampleSliceMarkerView.h"
#include "editors/sample/SampleWaveView.h"
#include "document/undo/ActionRecord.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "model/instrument/SampleBuffer.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Mouse flags.
constexpr int32_t kMouseControl = 0x1;
constexpr int32_t kMouseAlt = 0x2;
constexpr int32_t kMouseShift = 0x4;
constexpr int32_t kMouseRepeatTick = 0x10;
constexpr int32_t kMouseRightHeld = 0x40;
constexpr int32_t kMouseMiddleHeld = 0x80;
// Presses closer than this to the press point are no drag.
constexpr int kDragSlop = 2;
// The wheel reaches this far beside the view.
constexpr int kWheelReach = 10;
// With kScrollPixels, one wheel event moves by the frames of about 32 pixels.
constexpr int kWheelScrollSteps = 4;
constexpr int kFastScrollSteps = 4;
constexpr float kScrollPixels = 8.0f;

// Shift or the middle button suspends the draw and slice tools, so a selection can be made while
// one is on.
bool Bypasses(int32_t flags) { return (flags & (kMouseShift | kMouseMiddleHeld)) != 0; }

const char16_t kDrawStepName[] = u"Draw in Sample";
// The segments of one stroke join its first step however long it lasts.
constexpr float kStrokeMergeMs = 1.0e9f;

}  // namespace

bool TSampleWaveView::IsDrawToolOn() const {
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  return prefs && prefs->mDrawToolEnabled.Value();
}

// An alias can be selected in but not drawn on or sliced, so presses on it fall through to
// selecting.
bool TSampleWaveView::IsEditableSample() const { return HasSampleData() && !mpSample->IsAlias(); }

// Shift extends only while the draw tool is off; with the tool on, Shift already serves to reach
// plain selecting.
bool TSampleWaveView::IsExtending(int32_t flags) const {
  return (!IsDrawToolOn() && (flags & kMouseShift)) || (flags & kMouseRightHeld) ||
         Cursor() == kCursorEdgeResize;
}

// Needs sample data, which the callers check first. The margins return the exact display edges,
// and the right one gives start + length, one past the last shown frame. Between them the mapping
// is linear: 1000 frames over 500 inner pixels put pixel 100 past the margin at start + 200.
double TSampleWaveView::FrameOfClampedPixel(int xc) const {
  const int vx = AbsoluteOrigin().mX;
  const double start = mpSample->DisplayStart().Value();
  const double length = mpSample->DisplayLength().Value();
  if (xc <= vx + kMargin) {
    return start;
  }
  if (xc >= vx + Width() - kMargin) {
    return start + length;
  }
  return start + length / double(Width() - 2 * kMargin) * double(xc - vx - kMargin);
}

// ---- capture

bool TSampleWaveView::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  // Declining the capture leaves the press to a loop or slice marker under the pointer.
  for (const TPtr<TSampleLoopMarkerView>& marker : mpLoopMarkers) {
    if (marker->IsVisible() && marker->WantsMouseCapture(x, y, flags)) {
      return false;
    }
  }
  return mpSliceMarkerViews->HitTest(x, y) == nullptr;
}

// A flag left set would make the next press continue the old gesture, for example by drawing a
// line from the last stroke's end.
void TSampleWaveView::OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  mMouseSelecting = false;
  mClickConsumed = false;
  mDrawing = false;
  mDrawChannel = 0;
}

// ---- buttons

bool TSampleWaveView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (!HoldsMouseCapture(this)) {
    return false;
  }
  mpSliceMarkerViews->DeselectAll();
  if (IsEditableSample() && !Bypasses(flags)) {
    if (IsDrawToolOn()) {
      return DrawAt(x, y);
    }
    if (mSliceToolEnabled.Value()) {
      AddSliceMarkerAtPixel(x);
      return true;
    }
  }
  // Set by a context menu click or a select-all double click; it blocks selecting until the
  // capture ends.
  if (mClickConsumed || !HasSampleData()) {
    return false;
  }
  // With a tool on, Shift only bypasses the tool, so the press starts a new selection instead of
  // extending the old one.
  if (IsDrawToolOn() || mSliceToolEnabled.Value() || (!(flags & kMouseShift) && Cursor() != kCursorEdgeResize)) {
    return SelectAt(x, y);
  }
  return ExtendSelectionTo(x, y);
}

bool TSampleWaveView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (IsEditableSample() && !Bypasses(flags)) {
    if (IsDrawToolOn()) {
      return DrawAt(x, y);
    }
    // The press has already set the marker; swallowing the drag keeps it from adding more or
    // starting a selection.
    if (mSliceToolEnabled.Value()) {
      return true;
    }
  }
  if (mClickConsumed || !HasSampleData()) {
    return false;
  }
  return IsExtending(flags) ? ExtendSelectionTo(x, y) : SelectAt(x, y);
}

bool TSampleWaveView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!HasSampleData()) {
    if (!IsDrawToolOn()) {
      return false;
    }
    TSampleEditorView* editor = TSampleEditorView::Instance();
    // This runs before the repeat tick test, so the instance check also keeps later ticks from
    // opening a second dialog.
    if (editor && !TCreateOrAdjustSampleTypeDialog::Instance()) {
      new TCreateOrAdjustSampleTypeDialog(false, editor);
    }
    return true;
  }
  // A real release has nothing left to do, because selection and stroke were applied during the
  // press and drags. Only repeat ticks of a running gesture go on.
  if (!(flags & kMouseRepeatTick) || (!mMouseSelecting && !mDrawing)) {
    return true;
  }
  // A held button beyond an edge scrolls there.
  const int steps = (flags & kMouseControl) ? kFastScrollSteps : 1;
  // Selecting widens the shown range, while a stroke moves it at the same zoom unless Shift is
  // held.
  const bool grow = (flags & kMouseShift) || !mDrawing;
  const int offset = x - AbsoluteOrigin().mX;
  const bool left = offset <= kMargin;
  const bool right = !left && offset >= Width() - kMargin;
  if (!left && !right) {
    return true;
  }
  ScrollBy(left ? -steps : steps, grow);
  if (mMouseSelecting) {
    // The channel is read before the selection edge moves and written back afterwards, so
    // scrolling leaves it as it was.
    const TAudioTypes::TChannelMixMode channel = SelectedChannel();
    if (left) {
      mpSample->SetSelectionStart(mpSample->DisplayStart().Value());
    } else {
      mpSample->SetSelectionEnd(mpSample->DisplayStart().Value() + mpSample->DisplayLength().Value());
    }
    mpSample->SetSelectedChannel(channel);
  }
  RefreshWaveform();
  // After the scroll the same pixel stands for another frame, so the gesture is applied again
  // although the pointer may not have moved.
  if (mMouseSelecting) {
    if (!IsExtending(flags)) {
      SelectAt(x, y);
    } else if (std::abs(x - LastPressPoint().mX) > kDragSlop || (flags & kMouseShift)) {
      ExtendSelectionTo(x, y);
    }
  } else if (mDrawing) {
    DrawAt(x, y);
  }
  return true;
}

// The toolkit turns a right press into a left one; the view keeps it for
// its menu.
bool TSampleWaveView::OnRightMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }

bool TSampleWaveView::OnRightMouseDoubleClick(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return false;
}

bool TSampleWaveView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  const TPoint press = LastPressPoint();
  // A right release within one pixel of the press, with no selection under way, is a click and
  // opens the menu. Anything else takes the left button's path, edge scrolling included.
  if (!(flags & kMouseRepeatTick) && !mMouseSelecting && std::abs(x - press.mX) < kDragSlop &&
      std::abs(y - press.mY) < kDragSlop) {
    mClickConsumed = true;
    if (TSampleEditorView* editor = TSampleEditorView::Instance()) {
      editor->ShowContextMenu(TPoint{x, y});
    }
    return true;
  }
  return OnMouseUp(x, y, flags);
}

bool TSampleWaveView::OnMiddleMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!OnMouseUp(x, y, flags)) {
    return false;
  }
  // Repeat ticks arrive here too and may only scroll; playing waits for the real release.
  if (!(flags & kMouseRepeatTick)) {
    PlaySelection();
  }
  return true;
}

bool TSampleWaveView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
  if (!HoldsMouseCapture(this)) {
    return false;
  }
  const auto channel = TAudioTypes::TChannelMixMode(ChannelAtY(y));
  if (flags & kMouseControl) {
    SelectSliceAt(x, channel);
  } else if ((!IsDrawToolOn() && !mSliceToolEnabled.Value()) || (flags & kMouseShift)) {
    SelectAll(channel);
    // Without this, a small drag before the release would replace the full selection.
    mClickConsumed = true;
  }
  return true;
}

// ---- selecting

bool TSampleWaveView::SelectAt(int x, int y) {
  if (!HasSampleData()) {
    return false;
  }
  const TRect rect = AbsoluteRect();
  const int xc = std::clamp(x, rect.mX + kMargin, rect.mX + rect.mWidth - kMargin);
  int frame = RoundHalfAway(FrameOfClampedPixel(xc));
  // Snapping is left out at the margins, so that a drag to the side reaches the exact display
  // edge.
  if (xc > rect.mX + kMargin && xc < rect.mX + rect.mWidth - kMargin) {
    frame = SnapFrame(frame);
  }
  // The clamped x is tested, so a pointer in a side margin counts as inside. A running selection
  // also goes on above or below the view.
  const bool inside = RectContains(rect, TPoint{xc, y});
  if (!inside && !mMouseSelecting) {
    return false;
  }
  const auto channel = TAudioTypes::TChannelMixMode(ChannelAtY(y));
  if (!mMouseSelecting) {
    mMouseAnchorFrame = frame;
    SetSelection(frame, frame, channel);
    mCursorFrame = frame;
  } else if (std::abs(xc - LastPressPoint().mX) > kDragSlop) {
    // Ordering the two frames lets the drag cross its anchor: anchor 500 and frame 300 select 300
    // to 500.
    SetSelection(std::min(mMouseAnchorFrame, frame), std::max(mMouseAnchorFrame, frame), channel);
  }
  if (inside) {
    mMouseSelecting = true;
  }
  return true;
}

bool TSampleWaveView::ExtendSelectionTo(int x, int y) {
  if (!HasSampleData()) {
    return false;
  }
  const TRange<int> selection = SelectionRange();
  // The edge nearer to the pointer is the one to move. For a selection of 10 to 20, mid is 20 - 5
  // + 1 = 16, so frame 15 moves the start and frame 16 the end.
  const int mid = selection.mMax - (selection.mMax - selection.mMin + 1) / 2 + 1;
  const TRect rect = AbsoluteRect();
  const int xc = std::clamp(x, rect.mX + kMargin, rect.mX + rect.mWidth - kMargin);
  const int frame = SnapFrame(RoundHalfAway(FrameOfClampedPixel(xc)));
  if (!HasSelection()) {
    return false;
  }
  const auto channel = TAudioTypes::TChannelMixMode(ChannelAtY(y));
  if (!mMouseSelecting) {
    mMouseSelecting = true;
    mMovingStartEdge = frame < mid;
  }
  int first = mMovingStartEdge ? frame : selection.mMin;
  int second = mMovingStartEdge ? selection.mMax : frame;
  // The moving edge has passed the fixed one, so they trade roles. Moving the start of 10 to 20 to
  // frame 25 gives 20 to 25, and from then on the end moves.
  if (first > second) {
    std::swap(first, second);
    mMovingStartEdge = frame < mid;
  }
  SetSelection(first, second, channel);
  return true;
}

// ---- the draw tool

bool TSampleWaveView::DrawAt(int x, int y) {
  if (!IsEditableSample()) {
    return false;
  }
  const TRect rect = AbsoluteRect();
  const int channels = mpSample->Buffer()->ChannelCount();
  // Bands under 3 pixels leave no height to draw in.
  const int bandHeight = rect.mHeight / std::max(channels, 1) - 2;
  if (bandHeight <= 0) {
    return false;
  }
  const int xc = std::clamp(x, rect.mX + kMargin, rect.mX + rect.mWidth - kMargin);
  const int start = mpSample->DisplayStart().Value();
  // The right margin maps to one past the last shown frame, which can lie beyond the sample; the
  // clamp keeps the index valid.
  const int frame = std::clamp(start + TruncToInt(FrameOfClampedPixel(xc) - start), 0, mpSample->FrameCount() - 1);
  if ((y < rect.mY || y >= rect.mY + rect.mHeight) && !mDrawing) {
    return false;
  }
  // The channel is chosen once per stroke. A pointer that strays into another band then draws at
  // the value limit instead of switching channels.
  if (!mDrawing) {
    mDrawChannel = std::clamp((y - rect.mY) / bandHeight, 0, channels - 1);
  }
  const float zoom = mpSample->VZoomFactor().Value();
  // The band's top is the highest value and its bottom the lowest. At zoom 1 a share of 0 gives
  // 32767, 0.5 gives -1, and 1 gives -32769, clamped to -32768.
  const float share = float(y - bandHeight * mDrawChannel - rect.mY) / float(bandHeight);
  const float value = std::clamp(zoom * 32767.0f - share * (zoom * 65536.0f), -32768.0f, 32767.0f);
  int firstFrame = frame;
  int lastFrame = frame;
  float firstValue = value;
  float lastValue = value;
  // Each call draws a line from the previous point, so fast pointer moves leave no gaps. Frames
  // and values are swapped together to keep the line's ends matched.
  if (mDrawing) {
    firstFrame = mDrawLastFrame;
    firstValue = mDrawLastValue;
    if (firstFrame > lastFrame) {
      std::swap(firstFrame, lastFrame);
      std::swap(firstValue, lastValue);
    }
  }
  TSampleEditorView* editor = TSampleEditorView::Instance();
  // Read before mDrawing is set below, or the first segment would merge into an earlier undo step.
  const bool joinsStroke = mDrawing;
  mDrawing = true;
  mDrawLastFrame = frame;
  mDrawLastValue = value;
  if (editor && mpSong) {
    // A stroke's first segment starts a step; the others join it.
    const TUndoManeuverScope step(mpSong);
    mpSong->SetUndoActionName(TString(kDrawStepName), true, joinsStroke ? kStrokeMergeMs : 0.0f);
    editor->Processor().Draw(mDrawChannel, firstFrame, lastFrame, firstValue, lastValue);
  }
  return true;
}

// ---- scrolling and the wheel

void TSampleWaveView::ScrollBy(int steps, bool grow) {
  if (!mpSample) {
    return;
  }
  const int step = TruncToInt(FramesPerPixel() * kScrollPixels);
  // Zoomed in far enough, eight pixels hold less than a frame and step is 0, so at least one frame
  // is moved. At 10 frames per pixel, 4 steps make 320 frames. Passing 0 steps would move left by
  // one.
  const int delta = steps > 0 ? std::max(1, steps * step) : std::min(-1, steps * step);
  const int start = mpSample->DisplayStart().Value();
  const int length = mpSample->DisplayLength().Value();
  if (!grow) {
    mpSample->SetDisplayStart(start + delta);
  } else if (delta > 0) {
    if (start + length + delta >= mpSample->FrameCount()) {
      // Near the end the range slides instead of growing: showing 800 to 950 of 1000 frames with a
      // delta of 80 gives 850 to 1000.
      mpSample->SetDisplayStart(mpSample->FrameCount() - length);
    } else if (start + length - delta >= 0) {
      mpSample->SetDisplayLength(length + delta);
    } else {
      mpSample->SetDisplayStart(0);
    }
  } else if (start != 0) {
    mpSample->SetDisplayRange(TRange<int>{start + delta, start + length - delta});
  }
}

bool TSampleWaveView::IsInWheelReach(int32_t x, int32_t y) const {
  // The extra reach is sideways only: a view at x 100 and 400 wide takes 90 to 509. The sample
  // data check here also covers the zoom and scroll calls of the wheel handlers.
  const TRect rect = AbsoluteRect();
  return HasSampleData() && x >= rect.mX - kWheelReach && x < rect.mX + rect.mWidth + kWheelReach &&
         y >= rect.mY && y < rect.mY + rect.mHeight;
}

bool TSampleWaveView::OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) {
  if (!IsInWheelReach(x, y)) {
    return false;
  }
  if (flags & kMouseAlt) {
    ScrollBy(-kWheelScrollSteps, false);
  } else {
    ZoomInAtPixel(x);
  }
  return true;
}

bool TSampleWaveView::OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) {
  if (!IsInWheelReach(x, y)) {
    return false;
  }
  if (flags & kMouseAlt) {
    ScrollBy(kWheelScrollSteps, false);
  } else {
    ZoomOutAtPixel(x);
  }
  return true;
}

bool TSampleWaveView::OnMouseWheelLeft(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!IsInWheelReach(x, y)) {
    return false;
  }
  ScrollBy(-kWheelScrollSteps, false);
  return true;
}

bool TSampleWaveView::OnMouseWheelRight(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!IsInWheelReach(x, y)) {
    return false;
  }
  ScrollBy(kWheelScrollSteps, false);
  return true;
}

}  // namespace velmora
