/*
 * Carries out cursor, selection, zoom and loop commands by working out frames from the selection,
 * the display range or a pixel and writing them to the selected sample through its setters. The
 * view's own share of the state is mCursorFrame, where -1 means no cursor, just as a selection of
 * -1..-1 means none. Cursor keys run through MoveCursorBy and snap with SnapMove, which looks in
 * the direction of travel; dragged loop handles use SnapFrame, which takes the nearest point.
 * Zooms that change the display in two steps hold mRedrawGuard and then call RefreshWaveform once.
 * Loop edits finish with ClampLoopToData after the points are written.
 */
#include <algorithm>
#include <cmath>

#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleSliceMarkerView.h"
#include "editors/sample/SampleTimePixelConverter.h"
#include "editors/sample/SampleWaveView.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using TChannel = TAudioTypes::TChannelMixMode;
using TSnapMode = TSampleEditorPrefs::TSampleSnapMode;

// A zero-crossing search looks this far from the target.
constexpr int kZeroCrossingReach = 50000;
// Markers snap within this many pixels.
constexpr int kMarkerSnapPixels = 10;
// Cursor keys speed up from 1x to 20x over five seconds of holding.
constexpr float kRepeatAcceleration = 0.004f;
constexpr float kMaxAcceleration = 20.0f;

// Reads data[i + 1], so i may be at most the frame count minus 2. A sample of exactly zero counts
// at its own index: for 0.3, 0.0 the first index is no crossing and the second one is, while -0.2,
// 0.1 crosses at the first.
bool IsCrossingAt(const float* data, int i) {
  const float a = data[i];
  const float b = data[i + 1];
  return a == 0.0f || (a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f);
}

}  // namespace

// Needs a sample, which callers check first. Range and channel are two separate changes, and
// mCursorFrame is left alone, so a command that wants the cursor somewhere sets it itself.
void TSampleWaveView::SetSelection(int start, int end, TChannel channel) {
  mpSample->SetSelectionRange(TRange<int>{start, end});
  mpSample->SetSelectedChannel(channel);
}

// ---- cursor keys

void TSampleWaveView::MoveCursor(TCursorMove kind, bool repeat) {
  if (!HasSampleData()) {
    return;
  }
  if (kind == kMoveUp || kind == kMoveDown) {
    // Up and down switch channels instead of moving in time, which only has a meaning for a stereo
    // sample with a selection.
    if (!HasSelection() || mpSample->Buffer()->ChannelCount() != 2) {
      return;
    }
    TChannel channel = SelectedChannel();
    if (kind == kMoveUp) {
      // The order from top to bottom is left, both, right, and a press moves one place: up from
      // right gives both, up again gives left, and a further press stays there.
      channel = channel == TAudioTypes::kChannelLeftAndRight ? TAudioTypes::kChannelLeft
                : channel == TAudioTypes::kChannelRight      ? TAudioTypes::kChannelLeftAndRight
                                                             : channel;
    } else {
      channel = channel == TAudioTypes::kChannelLeftAndRight ? TAudioTypes::kChannelRight
                : channel == TAudioTypes::kChannelLeft       ? TAudioTypes::kChannelLeftAndRight
                                                             : channel;
    }
    mpSample->SetSelectedChannel(channel);
    // Without Shift the selection also collapses to the cursor; with Shift the range is kept and
    // just its channel changes.
    if (!mShiftHeld) {
      mpSample->SetSelectionRange(TRange<int>{mCursorFrame, mCursorFrame});
    }
    return;
  }
  // One unaccelerated step is the width of one pixel, so the keys move further per press the more
  // the view is zoomed out.
  MoveCursorBy(kind, repeat, FramesPerPixel());
}

void TSampleWaveView::MoveCursorBigStep(TCursorMove kind, bool repeat) {
  // A tenth of the view's width: at 800 pixels and 2 frames per pixel the step is 160 frames
  // before acceleration.
  MoveCursorBy(kind, repeat, FramesPerPixel() * float(Width()) * 0.1f);
}

// Settles a starting frame, moves it by an accelerated and snapped step, scrolls it into view,
// then either extends the selection (Shift) or collapses it onto the cursor. kMoveUp and kMoveDown
// do not move here and leave at the default case.
void TSampleWaveView::MoveCursorBy(TCursorMove kind, bool repeat, float stepFrames) {
  if (!HasSampleData()) {
    return;
  }
  // A fresh press restarts the clock that acceleration is measured from; repeats keep it running.
  if (!repeat) {
    mKeyRepeatStart = TGuiEventTarget::Now();
  }
  const TChannel channel = SelectedChannel();
  const TRange<int> display = DisplayRange();
  // A collapsed selection is the cursor, so it overrules mCursorFrame. With no cursor at all,
  // moving left starts from the right end of the display and the other moves start from its left
  // end.
  if (IsSelectionCollapsed()) {
    mCursorFrame = SelectionRange().mMin;
  } else if (mCursorFrame == -1) {
    mCursorFrame = kind == kMoveLeft ? display.mMax : display.mMin;
  }
  // Plants a collapsed selection at the starting frame, so that the extending code below has a
  // fixed end to stretch from.
  if (mShiftHeld && !HasRangeSelection()) {
    SetSelection(mCursorFrame, mCursorFrame, channel);
  }
  const float elapsed = float(TGuiEventTarget::Now() - mKeyRepeatStart);
  // The factor stays at 1 until 250 ms have passed, is 10 at 2500 ms and stops at 20 from 5000 ms
  // on.
  const float accel = std::clamp(elapsed * kRepeatAcceleration, 1.0f, kMaxAcceleration);
  // Zoomed in far enough, a pixel is less than one frame and the product truncates to 0; the
  // minimum of 1 keeps the key moving.
  const int step = std::max(1, TruncToInt(accel * stepFrames));
  const TRange<int> selection = SelectionRange();
  const bool range = HasRangeSelection();
  // True on the first Shift move on an existing range: the edge on the side of travel is then the
  // one that moves, wherever the cursor was. Once mShiftExtending is set, the cursor itself is the
  // moving edge.
  const bool fromEdge = !mShiftExtending && range;
  int anchor = mCursorFrame;
  switch (kind) {
    case kMoveLeft:
      // Without Shift a range is not stepped from but collapsed to its edge on the side of travel,
      // with no snapping or scrolling.
      if (!mShiftHeld && range) {
        mCursorFrame = selection.mMin;
        SetSelection(mCursorFrame, mCursorFrame, channel);
        return;
      }
      if (fromEdge) {
        anchor = selection.mMin;
        mCursorFrame = SnapMove(selection.mMin, -step);
      } else {
        mCursorFrame = SnapMove(mCursorFrame, -step);
      }
      break;
    case kMoveRight:
      if (!mShiftHeld && range) {
        mCursorFrame = selection.mMax;
        SetSelection(mCursorFrame, mCursorFrame, channel);
        return;
      }
      if (fromEdge) {
        anchor = selection.mMax;
        mCursorFrame = SnapMove(selection.mMax, step);
      } else {
        mCursorFrame = SnapMove(mCursorFrame, step);
      }
      break;
    case kMoveSampleStart:
    case kMoveVisibleStart:
      mCursorFrame = kind == kMoveSampleStart ? 0 : display.mMin;
      if (fromEdge) {
        anchor = selection.mMin;
      }
      break;
    case kMoveSampleEnd:
    case kMoveVisibleEnd:
      mCursorFrame = kind == kMoveSampleEnd ? mpSample->FrameCount() : display.mMax;
      if (fromEdge) {
        anchor = selection.mMax;
      }
      break;
    default: return;
  }
  // SnapMove can answer a frame outside the sample when snapping is off or no crossing is found.
  // The upper limit is the frame count itself, one past the last frame, so a selection can reach
  // the very end.
  mCursorFrame = std::clamp(mCursorFrame, 0, mpSample->FrameCount());
  const int length = mpSample->DisplayLength().Value();
  // The display's end is exclusive. With 0..1000 shown, a cursor at 1010 asks for a start of 10,
  // which puts it on the right edge; a cursor left of the display becomes its new start.
  if (mCursorFrame >= display.mMax) {
    mpSample->SetDisplayStart(mCursorFrame - length);
  } else if (mCursorFrame < display.mMin) {
    mpSample->SetDisplayStart(mCursorFrame);
  }
  // Kept in a local and written back at the end, so the cursor finishes on the moving edge even if
  // a reaction to the selection change touches mCursorFrame.
  const int cursor = mCursorFrame;
  if (mShiftHeld) {
    const TRange<int> current = SelectionRange();
    // The anchor is where the moving edge was before the step; comparing it with the selection's
    // start tells which edge to replace.
    mMovingStartEdge = anchor == current.mMin;
    int start = mMovingStartEdge ? cursor : current.mMin;
    int end = mMovingStartEdge ? current.mMax : cursor;
    // The moving edge may pass the fixed one. From a collapsed 100..100, a move right to 110
    // replaces the start, giving 110..100, and the swap makes it 100..110.
    if (start > end) {
      std::swap(start, end);
    }
    SetSelection(start, end, channel);
    mShiftExtending = true;
  } else {
    SetSelection(cursor, cursor, channel);
  }
  mCursorFrame = cursor;
}

// ---- snapping

double TSampleWaveView::SnapGrid() const {
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  if (!HasSampleData() || !prefs || !prefs->mSnappingEnabled.Value()) {
    return 1.0;
  }
  const TSnapMode mode = prefs->mSnapMode.EnumValue();
  switch (mode) {
    case TSampleEditorPrefs::kSnapZeroCrossing:
    case TSampleEditorPrefs::kSnapMarkers: return 1.0;
    case TSampleEditorPrefs::kSnapOffsetEffect: {
      const TGlobalSongData* global = mpSong ? mpSong->GlobalSongData() : nullptr;
      if (global && const_cast<TGlobalSongData*>(global)->SampleOffsetCompatibilityMode().Value()) {
        return 256.0;
      }
      // Splits the sample into 256 equal steps: 51200 frames give a grid of 200, and a short
      // sample can give a fraction of a frame.
      return double(mpSample->FrameCount()) / 256.0;
    }
    default: break;
  }
  const double beat = TSampleTimePixelConverter::FramesPerBeat(
      *mpSample, TSampleTimePixelConverter::LinesPerBeat(), TSampleTimePixelConverter::Bpm());
  // Relies on the order of the enumerators: each one after kSnapBeats halves the grid, so the
  // second after it gives a quarter of a beat.
  return beat / double(1 << (int(mode) - int(TSampleEditorPrefs::kSnapBeats)));
}

// Snaps only in the direction of travel, since rounding to the nearest point could throw a short
// step back to where it began and leave the cursor stuck.
int TSampleWaveView::SnapMove(int from, int delta) const {
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  if (!HasSampleData() || !prefs || !prefs->mSnappingEnabled.Value()) {
    return from + delta;
  }
  const int frames = mpSample->FrameCount();
  if (prefs->mSnapMode.EnumValue() != TSampleEditorPrefs::kSnapZeroCrossing) {
    const double g = SnapGrid();
    double t = double(from) + double(delta);
    if (g != 0.0) {
      // With a grid of 256, moving from 256 by -1 lands on 0 and by +3 on 512. A target already on
      // a grid line stays there.
      if (delta <= 0) {
        t = std::trunc(t / g) * g;
      } else {
        const double r = std::trunc(t / g) * g;
        t = t <= r ? r : r + g;
      }
    }
    return std::clamp(RoundHalfAway(t), 0, frames);
  }
  const int a = from + delta;
  const float* data = mpSample->Buffer()->ChannelData(0);
  if (!data || frames < 2) {
    return a;
  }
  if (delta <= 0) {
    // Both searches keep their index low enough for IsCrossingAt to read the following frame. Only
    // channel 0 is examined, and without a crossing in reach the plain target is used.
    const int limit = std::min(a - kZeroCrossingReach, frames - 2);
    for (int i = std::min(std::max(a, 0), frames - 2); i > 0 && i > limit; --i) {
      if (IsCrossingAt(data, i)) {
        return i;
      }
    }
  } else {
    const int limit = std::min(a + kZeroCrossingReach, frames - 1);
    for (int i = std::min(std::max(a, 0), frames - 1); i < frames - 3 && i < limit; ++i) {
      if (IsCrossingAt(data, i)) {
        return i;
      }
    }
  }
  return a;
}

// Nearest snap point to a frame, or the clamped frame itself when snapping is off or no marker is
// close enough. Without sample data the frame comes back untouched.
int TSampleWaveView::SnapFrame(int frame) const {
  if (!HasSampleData()) {
    return frame;
  }
  const int frames = mpSample->FrameCount();
  frame = std::clamp(frame, 0, frames);
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  if (!prefs || !prefs->mSnappingEnabled.Value()) {
    return frame;
  }
  const TSnapMode mode = prefs->mSnapMode.EnumValue();
  if (mode == TSampleEditorPrefs::kSnapZeroCrossing) {
    return mpSample->SnapToZeroCrossing(frame, 5000, 0);
  }
  if (mode == TSampleEditorPrefs::kSnapMarkers) {
    // The reach is in pixels, so it grows in frames when zoomed out: at 4 frames per pixel it is
    // 40, where a distance of 39 snaps and 40 does not.
    const int64_t limit = int64_t(std::trunc(double(FramesPerPixel()) * kMarkerSnapPixels));
    int64_t best = -1;
    int64_t bestDistance = INT64_MAX;
    const TSampleSliceMarkerList& markers = mpSample->SliceMarkers();
    for (int i = 0; i < markers.MarkerCount(); ++i) {
      const int64_t position = markers.Marker(i)->Position();
      const int64_t distance = std::llabs(position - frame);
      if (distance < bestDistance) {
        best = position;
        bestDistance = distance;
      }
    }
    // While the loop is on, its points compete with the slice markers. Comparisons are strict, so
    // on a tie a marker wins over the loop start and the start over the loop end.
    if (mpSample->LoopMode().EnumValue() != TAudioTypes::TLoopMode::kOff) {
      const int64_t start = mpSample->LoopStart().Value();
      const int64_t end = mpSample->LoopEnd().Value();
      const int64_t startDistance = std::llabs(start - frame);
      int64_t nearer = bestDistance;
      if (startDistance < bestDistance) {
        best = start;
        bestDistance = startDistance;
      }
      nearer = std::min(nearer, startDistance);
      const int64_t endDistance = std::llabs(end - frame);
      if (endDistance < nearer) {
        best = end;
        bestDistance = endDistance;
      }
    }
    return best != -1 && bestDistance < limit ? int(best) : frame;
  }
  const double g = SnapGrid();
  double f = frame;
  if (g != 0.0) {
    // Adding half a grid step before truncating rounds to the nearest line: with a grid of 256,
    // 383 becomes 256 and 384 becomes 512.
    f = f <= 0.0 ? std::trunc((f - g / 2.0) / g) * g : std::trunc((f + g / 2.0) / g) * g;
  }
  return std::clamp(RoundHalfAway(f), 0, frames);
}

// ---- selection

void TSampleWaveView::SelectAll(TChannel channel) {
  if (!HasSampleData()) {
    return;
  }
  const TRange<int> display = DisplayRange();
  SetSelection(display.mMin, display.mMax, channel);
  mCursorFrame = display.mMin;
}

void TSampleWaveView::SelectLoop() {
  if (!IsLoopOn()) {
    return;
  }
  SetSelection(int(mpSample->LoopStart().Value()), int(mpSample->LoopEnd().Value()),
               TAudioTypes::kChannelLeftAndRight);
  mCursorFrame = SelectionRange().mMin;
}

void TSampleWaveView::SelectCurrentSlice() {
  if (HasSampleData() && IsSelectionCollapsed()) {
    SelectSliceAt(PixelOfFrame(SelectionRange().mMin), TAudioTypes::kChannelLeftAndRight);
  }
}

void TSampleWaveView::SelectSliceAt(int x, TChannel channel) {
  if (!HasSampleData()) {
    return;
  }
  // Collects every boundary, unordered: the sample's start and end, slice markers and, while the
  // loop is on, its two points. Loop points thus divide slices like markers do.
  std::vector<int> bounds{0};
  if (mpSample->IsSliced()) {
    const TSampleSliceMarkerList& markers = mpSample->SliceMarkers();
    for (int i = 0; i < markers.MarkerCount(); ++i) {
      bounds.push_back(int(markers.Marker(i)->Position()));
    }
  }
  if (IsLoopOn()) {
    bounds.push_back(int(mpSample->LoopStart().Value()));
    bounds.push_back(int(mpSample->LoopEnd().Value()));
  }
  bounds.push_back(mpSample->FrameCount());
  std::sort(bounds.begin(), bounds.end());
  const int e = FrameAtPixel(x);
  TRange<int> range{-1, -1};
  // The first boundary beyond the frame ends the slice, so a frame on a boundary belongs to the
  // slice it starts: with 0, 1000, 4000, frame 1000 selects 1000..4000. Duplicate boundaries
  // cannot yield an empty slice. At or past the last boundary the range stays -1..-1, which clears
  // selection and cursor.
  for (size_t i = 1; i < bounds.size(); ++i) {
    if (e < bounds[i]) {
      range = TRange<int>{bounds[i - 1], bounds[i]};
      break;
    }
  }
  SetSelection(range.mMin, range.mMax, channel);
  mCursorFrame = range.mMin;
}

// First half of a pair: remembers the cursor in mSelectionMark until EndSelection, and the cursor
// may be moved freely in between.
void TSampleWaveView::BeginSelection() {
  if (HasSampleData() && mCursorFrame != -1) {
    mSelectionMark = mCursorFrame;
    SetSelection(mCursorFrame, mCursorFrame, SelectedChannel());
  }
}

// Does nothing without a mark from BeginSelection. The cursor may lie on either side of the mark,
// and the mark is used up.
void TSampleWaveView::EndSelection() {
  if (HasSampleData() && mCursorFrame != -1 && mSelectionMark != -1) {
    SetSelection(std::min(mCursorFrame, mSelectionMark), std::max(mCursorFrame, mSelectionMark),
                 SelectedChannel());
    mSelectionMark = -1;
  }
}

void TSampleWaveView::UnselectAll() {
  if (!HasSampleData()) {
    return;
  }
  SetSelection(-1, -1, TAudioTypes::kChannelLeftAndRight);
  mCursorFrame = -1;
}

// ---- zoom

namespace {
// Sets a flag for the length of a scope.
class TWaveRedrawGuard {
 public:
  // Guards must not be nested on one flag: the destructor writes false instead of the earlier
  // value, so an inner guard would lower the flag for the outer one. Copying is deleted for the
  // same reason.
  explicit TWaveRedrawGuard(bool& flag) : mFlag(flag) { mFlag = true; }
  ~TWaveRedrawGuard() { mFlag = false; }
  TWaveRedrawGuard(const TWaveRedrawGuard&) = delete;
  TWaveRedrawGuard& operator=(const TWaveRedrawGuard&) = delete;

 private:
  bool& mFlag;
};
}  // namespace

void TSampleWaveView::ZoomInAtCursor() { ZoomAtCursor(0.8, true); }

void TSampleWaveView::ZoomOutAtCursor() { ZoomAtCursor(1.25, false); }

void TSampleWaveView::ZoomAtCursor(double factor, bool zoomIn) {
  if (!HasSampleData()) {
    return;
  }
  // Without a cursor the middle of the selection takes its place and becomes the cursor; with
  // neither, there is nothing to zoom around.
  if (mCursorFrame == -1 && HasSelection()) {
    const TRange<int> selection = SelectionRange();
    mCursorFrame = selection.mMin + (selection.mMax - selection.mMin) / 2;
  }
  if (mCursorFrame == -1) {
    return;
  }
  {
    const TWaveRedrawGuard guard(mRedrawGuard);
    // Zooming in from 1000 frames gives 800, and with the cursor at 500 the display then starts at
    // 100. The floor of 4 frames ends zooming in.
    const int n = std::max(4, TruncToInt(double(mpSample->DisplayLength().Value()) * factor));
    mpSample->SetDisplayRange(TRange<int>{0, n});
    // Zooming out centres on what the sample let the length become.
    const int length = zoomIn ? n : mpSample->DisplayLength().Value();
    mpSample->SetDisplayStart(mCursorFrame - length / 2);
  }
  // Runs after the inner scope has lowered the flag, once for both display changes.
  RefreshWaveform();
}

void TSampleWaveView::ZoomInAtPixel(int x) { ZoomAtPixel(x, true); }

void TSampleWaveView::ZoomOutAtPixel(int x) { ZoomAtPixel(x, false); }

// The frame under the pointer stays under it.
void TSampleWaveView::ZoomAtPixel(int x, bool zoomIn) {
  if (!HasSampleData()) {
    return;
  }
  const auto offsetAt = [this, x] {
    const int offset = RoundHalfAway(double(FramesPerPixel()) * double(x - AbsoluteOrigin().mX - kMargin));
    return std::clamp(offset, 0, std::max(0, mpSample->DisplayLength().Value() - 1));
  };
  {
    const TWaveRedrawGuard guard(mRedrawGuard);
    const int a = offsetAt();
    // Must be read before SetDisplayRange, which moves the start to 0.
    const int start = mpSample->DisplayStart().Value();
    const double factor = zoomIn ? 0.8 : 1.25;
    const int n = std::max(4, TruncToInt(double(mpSample->DisplayLength().Value()) * factor));
    mpSample->SetDisplayRange(TRange<int>{0, n});
    // The pointer's offset is measured again at the new zoom, and the difference shifts the start.
    // With start 2000 and the pointer mid-view, 1000 to 800 frames changes the offset from 500 to
    // 400, so the start becomes 2100 and frame 2500 stays in place.
    mpSample->SetDisplayStart(start + a - offsetAt());
  }
  RefreshWaveform();
}

void TSampleWaveView::ZoomInHalf() {
  if (!HasSampleData()) {
    return;
  }
  const int half = mpSample->DisplayLength().Value() / 2;
  // Keeps the middle: 0..1000 becomes 250..750.
  const int start = mpSample->DisplayStart().Value() + half / 2;
  mpSample->SetDisplayRange(TRange<int>{start, start + half});
}

void TSampleWaveView::ZoomOutDouble() {
  if (!HasSampleData()) {
    return;
  }
  const int length = mpSample->DisplayLength().Value();
  // Extends to the left and keeps the end: 1000..1500 becomes 500..1500.
  const int start = mpSample->DisplayStart().Value() - length;
  mpSample->SetDisplayRange(TRange<int>{start, start + 2 * length});
}

void TSampleWaveView::ZoomSelection() {
  if (!HasSampleData() || !HasSelection()) {
    return;
  }
  const TRange<int> selection = SelectionRange();
  // A collapsed selection still yields a range of one frame, as an empty display range would leave
  // nothing to show.
  mpSample->SetDisplayRange(
      TRange<int>{selection.mMin, std::max(selection.mMin + 1, selection.mMax)});
}

void TSampleWaveView::ZoomOutFull() {
  if (!HasSampleData()) {
    return;
  }
  {
    const TWaveRedrawGuard guard(mRedrawGuard);
    mpSample->SetDisplayRange(TRange<int>{0, mpSample->FrameCount()});
    mpSample->SetVZoomFactor(1.0f);
  }
  RefreshWaveform();
}

void TSampleWaveView::ZoomInVertical() {
  if (!HasSampleData()) {
    return;
  }
  const float factor = mpSample->VZoomFactor().Value();
  // A smaller factor means a closer view, and 1.0 is fully zoomed out. The test comes before the
  // multiplication, so the last step can end a little below 0.1.
  if (factor > 0.1f) {
    mpSample->SetVZoomFactor(std::min(factor * 0.7501876f, 1.0f));
  }
}

void TSampleWaveView::ZoomOutVertical() {
  if (HasSampleData()) {
    // Close to the inverse of the step in ZoomInVertical, so one step in and one out return to
    // about the same factor.
    mpSample->SetVZoomFactor(std::min(mpSample->VZoomFactor().Value() * 1.333f, 1.0f));
  }
}

// ---- loop

void TSampleWaveView::SetLoop(int start, int end) {
  // Negative frames are raised to 0 first, since converting them to unsigned would turn them into
  // huge positions.
  mpSample->SetLoopStart(unsigned(std::max(start, 0)));
  mpSample->SetLoopEnd(unsigned(std::max(end, 0)));
}

bool TSampleWaveView::IsLoopStartShown() const {
  return IsLoopOn() && IsFrameVisible(int(mpSample->LoopStart().Value()));
}

bool TSampleWaveView::IsLoopEndShown() const {
  return IsLoopOn() && IsFrameVisible(int(mpSample->LoopEnd().Value()));
}

int TSampleWaveView::LoopStartPixel() const {
  return IsLoopOn() && HasSize() ? PixelOfFrame(int(mpSample->LoopStart().Value())) : 0;
}

int TSampleWaveView::LoopEndPixel() const {
  return IsLoopOn() && HasSize() ? PixelOfFrame(int(mpSample->LoopEnd().Value())) : 0;
}

// Leaves mSnappingEnabled out, which makes no difference to a dragged handle: with snapping off,
// SnapFrame would return the frame as it is.
bool TSampleWaveView::IsSnappingToMarkers() const {
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  return prefs && prefs->mSnapMode.EnumValue() == TSampleEditorPrefs::kSnapMarkers;
}

void TSampleWaveView::SetLoopStartFromPixel(int pixel) {
  if (!HasSampleData() || !HasSize()) {
    return;
  }
  const int oldStart = int(mpSample->LoopStart().Value());
  const int end = int(mpSample->LoopEnd().Value());
  // Stops one frame short of the loop end, so the drag itself cannot ask for an empty loop.
  int frame = std::clamp(FrameAtPixel(pixel), 0, std::max(end - 1, 0));
  if (!IsSnappingToMarkers()) {
    frame = SnapFrame(frame);
  }
  if (mShiftHeld) {
    // Moves the end by the same distance as the start: in a loop of 100..300, dragging the start
    // to 150 asks for an end of 350.
    mpSample->SetLoopEnd(unsigned(std::max(end - oldStart + frame, 0)));
    mpSample->ClampLoopToData();
  }
  mpSample->SetLoopStart(unsigned(frame));
  mpSample->ClampLoopToData();
  if (pixel > Width() - TSampleLoopMarkerView::kWidth && Parent()) {
    Parent()->Invalidate();
  }
}

void TSampleWaveView::SetLoopEndFromPixel(int pixel) {
  if (!HasSampleData() || !HasSize()) {
    return;
  }
  const int start = int(mpSample->LoopStart().Value());
  const int oldEnd = int(mpSample->LoopEnd().Value());
  const int frames = mpSample->FrameCount();
  int frame = std::clamp(FrameAtPixel(pixel), start, frames);
  if (!IsSnappingToMarkers()) {
    // Snapping can pull the frame back before the loop start, hence the second clamp: with start
    // 100 and a grid of 256, frame 120 snaps to 0 and returns to 100.
    frame = std::clamp(SnapFrame(frame), start, frames);
  }
  if (mShiftHeld) {
    // The counterpart for the end handle: in 100..300, dragging the end to 250 moves the start to
    // 50.
    mpSample->SetLoopStart(unsigned(std::max(start - oldEnd + frame, 0)));
    mpSample->ClampLoopToData();
  }
  mpSample->SetLoopEnd(unsigned(frame));
  mpSample->ClampLoopToData();
  if (pixel < TSampleLoopMarkerView::kWidth && Parent()) {
    Parent()->Invalidate();
  }
}

void TSampleWaveView::SetLoopStartOrRange() {
  if (!HasSampleData()) {
    return;
  }
  const TRange<int> selection = SelectionRange();
  const TRange<int> display = DisplayRange();
  const bool range = HasRangeSelection();
  int start = int(mpSample->LoopStart().Value());
  int end = int(mpSample->LoopEnd().Value());
  // A range sets both points, a collapsed selection only the start; with no selection the start
  // goes to the left end of the display.
  if (HasSelection()) {
    start = selection.mMin;
    if (range) {
      end = selection.mMax;
    }
  } else {
    start = display.mMin;
  }
  if (mpSample->LoopMode().EnumValue() == TAudioTypes::TLoopMode::kOff) {
    mpSample->LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
    if (range) {
      end = selection.mMax;
    }
  }
  // The new start may lie behind the old end: a loop of 100..300 with the cursor at 500 and
  // 0..1000 shown becomes 500..1000.
  if (end < start) {
    end = range ? selection.mMax : display.mMax;
  }
  SetLoop(start, end);
  mpSample->ClampLoopToData();
}

void TSampleWaveView::SetLoopEndOrRange() {
  if (!HasSampleData()) {
    return;
  }
  const TRange<int> selection = SelectionRange();
  const TRange<int> display = DisplayRange();
  const bool range = HasRangeSelection();
  int start = int(mpSample->LoopStart().Value());
  int end = int(mpSample->LoopEnd().Value());
  if (HasSelection()) {
    if (range) {
      start = selection.mMin;
      end = selection.mMax;
    } else {
      end = selection.mMin;
    }
  } else {
    end = display.mMax - 1;
  }
  if (mpSample->LoopMode().EnumValue() == TAudioTypes::TLoopMode::kOff) {
    mpSample->LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
    if (range) {
      start = selection.mMin;
    }
  }
  // Mirrors SetLoopStartOrRange: a loop of 400..600 with the cursor at 200 and 0..1000 shown
  // becomes 0..200.
  if (end < start) {
    start = range ? selection.mMin : display.mMin;
  }
  SetLoop(start, end);
  mpSample->ClampLoopToData();
}

}  // namespace velmora

namespace velmora {

// Needs a collapsed selection, since a range names no single frame to mark. The frame is passed on
// as a pixel, so keyboard and mouse share the same way of adding.
void TSampleWaveView::AddSliceMarkerAtCursor() {
  if (HasSampleData() && IsSelectionCollapsed()) {
    mpSliceMarkerViews->AddMarkerAtPixel(PixelOfFrame(SelectionRange().mMin));
  }
}

void TSampleWaveView::AddSliceMarkerAtPixel(int x) {
  if (HasSampleData()) {
    mpSliceMarkerViews->AddMarkerAtPixel(x);
  }
}

}  // namespace velmora
