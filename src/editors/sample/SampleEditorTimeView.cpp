/*
 * Draws a ruler whose columns follow the selected sample's displayed range. A polled set of
 * inputs, the format preference and the slice markers each report changes; the first two recompute
 * the zoom, and all three ask for a redraw. Drawing then picks slice numbers or a time grid, and
 * both turn frames into columns with the zoom held by the shared converter, so that zoom has to be
 * current before a draw. The right-click menu writes only the preference, and the ruler follows
 * through its observer.
 */
#include "editors/sample/SampleEditorTimeView.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntry.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Labels stay this far from the right edge.
constexpr int kLabelRoom = 20;
// Slice markers closer than this to the last numbered one get no number.
constexpr int kSliceLabelDistance = 12;
constexpr float kMajorTickOpacity = 0.75f;
constexpr float kMinorTickOpacity = 0.35f;
// A right click is a release this close to its press.
constexpr int kClickSlop = 2;

// Grid positions and columns both go through this one rounding, so a tick computed twice lands on
// the same value.
double NearestWhole(double value) { return std::round(value); }

}  // namespace

TSampleEditorTimeView::TSampleEditorTimeView(TVelmoraSong* song,
                                             TSampleEditorPrefs::TObservableRulerFormat* format,
                                             bool upper)
    : mpConverter(new TSampleTimePixelConverter(song, format ? format->Value() : 0)),
      mpSong(song),
      mIsUpperRuler(upper ? 1 : 0),
      mpRulerFormat(format) {
  mpInputs = new TConstLinkedViewValue<TInputs>(
      this, TLinkedGetter<TInputs>(this, &TSampleEditorTimeView::ReadInputs));
  mpInputs->AddObserver(this, &TSampleEditorTimeView::OnInputsChanged);
  // Registered by hand on an object that outlives the ruler, so the destructor has to undo it.
  if (mpRulerFormat) mpRulerFormat->AddObserver(this, &TSampleEditorTimeView::OnFormatChanged);
}

TSampleEditorTimeView::~TSampleEditorTimeView() {
  if (mpRulerFormat) mpRulerFormat->RemoveObserver(this, &TSampleEditorTimeView::OnFormatChanged);
}

TSample* TSampleEditorTimeView::SelectedSample() const {
  return mpSong ? dynamic_cast<TSample*>(mpSong->SelectedSample()) : nullptr;
}

// Gathers every value whose change should trigger a repaint by polling; the format and the markers
// are left out because they have observers of their own. A new dependency of the labels or ticks
// belongs in TInputs too, or the ruler would stay stale. Without a sample the fields keep their
// zero defaults.
TSampleEditorTimeView::TInputs TSampleEditorTimeView::ReadInputs() const {
  TInputs inputs;
  if (TSample* sample = SelectedSample()) {
    inputs.mHasData = sample->HasSampleData();
    inputs.mSliced = sample->IsSliced();
    inputs.mFrames = sample->FrameCount();
    inputs.mTranspose = sample->Transpose().Value();
    inputs.mFinetune = sample->Finetune().Value();
    inputs.mBeatSync = sample->BeatSyncIsActive().Value();
    inputs.mBeatSyncLines = sample->BeatSyncLines().Value();
    inputs.mDisplayStart = sample->DisplayStart().Value();
    inputs.mDisplayLength = sample->DisplayLength().Value();
  }
  if (const TPlayerEngineAccess* engine = TPlayerEngineAccess::Instance()) {
    inputs.mBpm = engine->CurrentBpm();
    inputs.mTicksPerLine = engine->TicksPerLine();
    inputs.mLinesPerBeat = engine->LinesPerBeat();
  } else {
    // Without an engine, the beat values still have to be usable, so fixed ones stand in for
    // zeros.
    inputs.mBpm = 120.0f;
    inputs.mTicksPerLine = 6;
    inputs.mLinesPerBeat = 4;
  }
  if (TGlobalSongData* global = mpSong ? mpSong->GlobalSongData() : nullptr) {
    inputs.mCompatibility = global->SampleOffsetCompatibilityMode().Value();
  }
  return inputs;
}

// Works out frames per pixel over the columns between the two margins. A ruler 812 pixels wide has
// 812 - 12 = 800 columns, so 80000 displayed frames give a zoom of 100.
void TSampleEditorTimeView::UpdateZoom() {
  TSample* sample = SelectedSample();
  if (!sample || !sample->HasSampleData() || Width() <= 0 || Height() <= 0) return;
  const double columns = double(Width() - 2 * kMargin);
  const double zoom = columns > 0.0 ? double(sample->DisplayLength().Value()) / columns : 0.0;
  // The floor keeps the zoom above zero when the ruler is no wider than its margins or the
  // displayed length is 0; the drawing code divides by it.
  mpConverter->SetZoom(std::max(zoom, 1e-9));
}

TString TSampleEditorTimeView::LabelText(double frame) const {
  return mpConverter->LabelText(frame);
}

void TSampleEditorTimeView::ObserveSliceMarkers(TSample* sample) {
  if (sample) {
    sample->SliceMarkers().MarkersChangedBang().AddObserver(
        this, &TSampleEditorTimeView::OnMarkersChanged);
  }
}

void TSampleEditorTimeView::StopObservingSliceMarkers(TSample* sample) {
  if (sample) {
    sample->SliceMarkers().MarkersChangedBang().RemoveObserver(
        this, &TSampleEditorTimeView::OnMarkersChanged);
  }
}

void TSampleEditorTimeView::OnInputsChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  UpdateZoom();
  Invalidate();
}

void TSampleEditorTimeView::OnFormatChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpRulerFormat) return;
  // The converter keeps its own copy of the format, which Draw and the menu read, so it must be
  // updated before the zoom and the redraw.
  mpConverter->mFormat = mpRulerFormat->Value();
  UpdateZoom();
  Invalidate();
}

void TSampleEditorTimeView::OnMarkersChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Markers do not affect the displayed range, so a redraw is enough and the zoom stays.
  if (kind == kNotifyAfterChange) Invalidate();
}

void TSampleEditorTimeView::OnResized() { UpdateZoom(); }

// ---- drawing

void TSampleEditorTimeView::Draw(TSurface& surface) {
  const TColor back = BlendColors(MainThemeColor(TSkinColors::kMainBack),
                                  MainThemeColor(TSkinColors::kBodyBack), 192);
  surface.FillRect(AbsoluteRect(), back, 1.0f);
  TSample* sample = SelectedSample();
  if (!sample || !sample->HasSampleData()) return;
  const int format = mpConverter->mFormat;
  // A value outside the known formats counts as offset steps, just like format 0, so it can also
  // lead to the slice ruler.
  const bool offsets = format < TSampleEditorPrefs::kRulerBeats ||
                       format >= TSampleEditorPrefs::kNumRulerFormats;
  if (offsets && sample->IsSliced()) {
    DrawSliceRuler(surface, *sample);
  } else {
    DrawTimeRuler(surface, *sample);
  }
}

// Walks the minor grid from the step at or before the display start. With steps of 1000 and 250
// the ratio is 4; a start of 600 steps back to 500, which is index 2, so the first major tick is
// index 4 at frame 1000. With a length of 1000 the end is 1750, which is excluded, and the last
// tick is at 1500.
void TSampleEditorTimeView::DrawTimeRuler(TSurface& surface, TSample& sample) {
  const double start = sample.DisplayStart().Value();
  const double length = sample.DisplayLength().Value();
  const double zoom = mpConverter->Zoom();
  double major = 0.0;
  double minor = 0.0;
  mpConverter->GridSteps(major, minor);
  // Written as negated comparisons so that a NaN is turned away along with zero and negative
  // values; a step of 0 would never end the loop.
  if (!(minor > 0.0) || !(zoom > 0.0)) return;
  const int64_t ratio = int64_t(NearestWhole(major / minor));
  double p = std::trunc(start / minor) * minor;
  const double end = std::trunc((start + length + minor) / minor) * minor;
  // The index counts minor steps from frame 0, not from the display start, so the same frames stay
  // major while the view scrolls.
  int64_t index = int64_t(NearestWhole(p / minor));
  int last = INT_MIN;
  for (; p < end; ++index, p += minor) {
    // Re-snapped so that sums of the step do not drift off the grid.
    p = NearestWhole(p / minor) * minor;
    const int x = int(NearestWhole(NearestWhole(p - start) / zoom));
    // Steps that round to the same column are drawn once, and the first of them decides whether
    // the tick is major.
    if (x == last) continue;
    // A ratio of 0 is tested first because the remainder by 0 is undefined; every tick is then
    // major.
    if (ratio == 0 || index % ratio == 0) {
      DrawMajorTick(surface, x, mpConverter->LabelText(p));
    } else {
      DrawMinorTick(surface, x);
    }
    last = x;
  }
}

// Relies on the markers being in ascending order: those before the range are skipped and the first
// one behind it ends the loop.
void TSampleEditorTimeView::DrawSliceRuler(TSurface& surface, TSample& sample) {
  const double start = sample.DisplayStart().Value();
  const double length = sample.DisplayLength().Value();
  const double zoom = mpConverter->Zoom();
  if (!(zoom > 0.0)) return;
  const TSampleSliceMarkerList& markers = sample.SliceMarkers();
  int previous = INT_MIN;
  int labelled = INT_MIN;
  for (int i = 0; i < markers.MarkerCount(); ++i) {
    const double position = markers.Marker(i)->Position();
    if (position < start) continue;
    if (position > start + length) break;
    const int x = int((position - start) / zoom);
    if (x == previous) continue;
    previous = x;
    // The INT_MIN test comes first, since subtracting INT_MIN would overflow. Distance is measured
    // from the last numbered marker: of columns 10, 18 and 25, the first is numbered, 18 is only 8
    // away and gets a plain tick, and 25 is 15 away and is numbered again.
    if (labelled == INT_MIN || std::abs(x - labelled) > kSliceLabelDistance) {
      char text[16];
      // Numbers are hexadecimal and count from the first marker of the sample, not the first
      // visible one, so the tenth slice reads "0A" wherever the view is scrolled.
      std::snprintf(text, sizeof text, "%02X", i + 1);
      DrawMajorTick(surface, x, TString(text));
      labelled = x;
    } else {
      DrawMinorTick(surface, x);
    }
  }
}

void TSampleEditorTimeView::DrawMajorTick(TSurface& surface, int x, const TString& label) {
  const TRect rect = AbsoluteRect();
  const TColor color = AutomationThemeColor(TSkinColors::kAutomationGrid);
  // At the standard height of 16 this is 16 / 2 - 3 = 5 pixels, against 4 for a minor tick.
  const int length = rect.mHeight / 2 - 3;
  const int top = mIsUpperRuler ? rect.mY + rect.mHeight - length : rect.mY;
  surface.DrawVerticalLine(TPoint{rect.mX + kMargin + x, top}, length, color, kMajorTickOpacity);
  // Close to the right edge the tick remains and only its label is dropped.
  if (x + kLabelRoom >= rect.mWidth) return;
  // Left-aligned skin text starts 2 pixels into its box.
  const int textTop = mIsUpperRuler ? rect.mY - 2 : rect.mY + 3;
  const TRect box{rect.mX + 1 + x, textTop, mpConverter->LabelWidth() + 4, kSkinTextLineHeight};
  DrawSkinText(surface, box, label, 0, color, TFontRole::kStandard);
}

void TSampleEditorTimeView::DrawMinorTick(TSurface& surface, int x) {
  const TRect rect = AbsoluteRect();
  const TColor color = AutomationThemeColor(TSkinColors::kAutomationGrid);
  const int length = rect.mHeight / 4;
  const int top = mIsUpperRuler ? rect.mY + rect.mHeight - length : rect.mY;
  surface.DrawVerticalLine(TPoint{rect.mX + kMargin + x, top}, length, color, kMinorTickOpacity);
}

// ---- the format menu

bool TSampleEditorTimeView::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  // Capturing while the right button is held lets the ruler receive the release that decides
  // between a click and a drag.
  return (flags & kMouseFlagRightHeld) != 0;
}

bool TSampleEditorTimeView::OnRightMouseDown(int32_t x, int32_t y, int32_t /*flags*/) {
  mRightDown = TPoint{x, y};
  return true;
}

bool TSampleEditorTimeView::OnRightMouseUp(int32_t x, int32_t y, int32_t /*flags*/) {
  // Movement of 1 pixel on either axis still counts as a click: a press at (50, 8) released at
  // (51, 8) opens the menu, one released at (52, 8) does not.
  if (std::abs(x - mRightDown.mX) >= kClickSlop || std::abs(y - mRightDown.mY) >= kClickSlop) {
    return false;
  }
  // Moves the stored press far outside the ruler, so a later release without a new press cannot
  // pass the distance test.
  mRightDown = TPoint{-100, -100};
  ShowFormatMenu(x, y);
  return true;
}

void TSampleEditorTimeView::ShowFormatMenu(int32_t x, int32_t y) {
  TMenuEntry::TEntries entries;
  // The entries hold the ruler weakly, because an entry may be chosen after the ruler is gone; it
  // then does nothing.
  const TWeakPtr<TSampleEditorTimeView> self(this);
  const int current = mpConverter->mFormat;
  for (int format = 0; format < TSampleEditorPrefs::kNumRulerFormats; ++format) {
    TPtr<TMenuEntry> entry(new TMenuEntry([self, format] {
      TSampleEditorTimeView* ruler = self.Get();
      if (ruler && ruler->mpRulerFormat) ruler->mpRulerFormat->SetValue(format);
    }));
    entry->SetCaption(TString(TSampleEditorPrefs::kSampleRulerFormatNames[format]));
    entry->SetChecked(format == current);
    entries.Append(entry);
  }
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, TString(u"Sample Editor Ruler"), entries, TPoint{x, y}, false));
}

}  // namespace velmora
