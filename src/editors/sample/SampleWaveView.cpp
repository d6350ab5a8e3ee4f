/*
 * Shows the selected sample's waveform with its selection, loop and slice markers and moving play
 * cursors. Binding a sample attaches observers, whose notifications either rebuild the cached
 * peaks or redraw just the changed area. The cache holds one minimum and one maximum per pixel
 * column and channel; it is sized on resize, filled from the displayed frame range and only read
 * while drawing. Refresh polls the play positions and compares them with the previous ones to keep
 * redraws small. Geometry helpers convert between frames, view columns and absolute pixels, and
 * drawing, hit tests and invalidation all rely on them.
 */
#include "editors/sample/SampleWaveView.h"

#include <algorithm>
#include <cmath>

#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleLoopMarkerView.h"
#include "editors/sample/SampleSliceMarkerView.h"
#include "editors/sample/SampleWavePreview.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

using TChannel = TAudioTypes::TChannelMixMode;

// Lower bound that keeps the division in ColumnOfFrame away from zero when the display is empty or
// the view has no usable width.
constexpr float kMinFramesPerPixel = 1e-11f;
// Half a play-cursor strip: a moving cursor redraws 128 pixels around it.
constexpr int kPlayStripHalf = 64;

// Per component (a + b) / 2.
TColor WaveAverage(const TColor& a, const TColor& b) {
  return TColor((a.mRed + b.mRed) / 2, (a.mGreen + b.mGreen) / 2, (a.mBlue + b.mBlue) / 2);
}

// A one-pixel relief line: lighter than a dark background, darker than a
// light one.
TColor ReliefLineColor(const TColor& back) {
  return ColorBrightness(back) < 0.5f ? BlendColors(TColor(255, 255, 255), back, 40)
                                      : BlendColors(TColor(0, 0, 0), back, 40);
}

// Can be null, so callers test the result before using it.
TSampleEditorPrefs* WavePrefs() { return TSampleEditorPrefs::Instance(); }

}  // namespace

// The default play position source. Without an engine it reports no positions, and the view then
// shows no cursors.
int TSampleWaveView::EnginePlayPositions(void* /*owner*/, int instrument, int sample,
                                         TSamplePlayPosition* positions, int capacity) {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  return engine ? engine->PlayerSong().SampleEditInfo(instrument, sample, positions, capacity) : 0;
}

TSampleWaveView::TSampleWaveView(TVelmoraSong* song)
    : mpSong(song), mPlayPositionSource(&EnginePlayPositions), mpPreview(new TSampleWavePreviewState) {
  mKeyRepeatStart = TGuiEventTarget::Now();
  // Sized, not just reserved, because Refresh hands its raw storage to the position source. The
  // two cursor lists only need capacity, as they are filled and cleared again on each Refresh.
  mReadPositions.resize(kMaxPlayPositions);
  mPlayCursors.reserve(kMaxPlayPositions);
  mOldPlayCursors.reserve(kMaxPlayPositions);
  for (int i = 0; i < 2; ++i) {
    mpLoopMarkers[i] = new TSampleLoopMarkerView(TSampleLoopMarkerView::TMarker(i), this);
    AddChild(mpLoopMarkers[i]);
    // Hidden until the loop shows its point.
    mpLoopMarkers[i]->SetVisible(false);
  }
  // Must exist before BindSelectedSample runs below, which binds the sample to this list without a
  // null test.
  mpSliceMarkerViews = new TSampleSliceMarkerViewList(this);
  if (mpSong) {
    mpSong->SelectedSampleBang().AddObserver(this, &TSampleWaveView::OnSelectedSampleChanged);
  }
  mSliceToolEnabled.AddObserver(this, &TSampleWaveView::OnToolStateChanged);
  if (TSampleEditorPrefs* prefs = WavePrefs()) {
    prefs->mDrawToolEnabled.AddObserver(this, &TSampleWaveView::OnToolStateChanged);
  }
  BindSelectedSample();
  UpdateMouseCursor();
}

// The observers and the slice marker binding are released while the marker list still exists; only
// then is the list dropped.
TSampleWaveView::~TSampleWaveView() {
  UnbindSample();
  mpSliceMarkerViews = TPtr<TSampleSliceMarkerViewList>();
}

// The owner is handed back as the source's first argument. A null source turns the play cursors
// off.
void TSampleWaveView::SetPlayPositionSource(TPlayPositionSource source, void* owner) {
  mPlayPositionSource = source;
  mpPlayPositionOwner = owner;
}

// ---- queries

bool TSampleWaveView::HasSampleData() const { return mpSample && mpSample->HasSampleData(); }

// An end of -1 means unset, and both ends must be set. A selection with equal ends still counts,
// as a cursor position.
bool TSampleWaveView::HasSelection() const {
  const TRange<int> range = SelectionRange();
  return range.mMin != -1 && range.mMax != -1;
}

bool TSampleWaveView::IsSelectionCollapsed() const {
  const TRange<int> range = SelectionRange();
  return HasSelection() && range.mMin == range.mMax;
}

// The strict comparison excludes a plain cursor position, which HasSelection accepts.
bool TSampleWaveView::HasRangeSelection() const {
  const TRange<int> range = SelectionRange();
  return HasSelection() && range.mMin < range.mMax;
}

// For a sample of 1000 frames, a display from 0 with length 1000 is not zoomed; a start of 1 or a
// length of 999 is.
bool TSampleWaveView::IsZoomedIn() const {
  if (!mpSample) {
    return false;
  }
  return mpSample->DisplayStart().Value() >= 1 ||
         mpSample->DisplayLength().Value() < mpSample->FrameCount();
}

// Smaller factors magnify, because DrawWaveform multiplies the sample units per pixel by the
// factor.
bool TSampleWaveView::IsZoomedInVertically() const {
  return mpSample && mpSample->VZoomFactor().Value() < 1.0f;
}

// Also true for a vertical factor above 1, which shrinks the wave and so does not count as zoomed
// in.
bool TSampleWaveView::IsZoomed() const {
  return IsZoomedIn() || IsZoomedInVertically() ||
         (mpSample && mpSample->VZoomFactor().Value() != 1.0f);
}

// The end is start plus length, one past the last displayed frame.
TRange<int> TSampleWaveView::DisplayRange() const {
  if (!mpSample) {
    return TRange<int>{0, 0};
  }
  const int start = mpSample->DisplayStart().Value();
  return TRange<int>{start, start + mpSample->DisplayLength().Value()};
}

// Without a sample both ends are -1, so the selection queries built on this answer false without a
// null test of their own.
TRange<int> TSampleWaveView::SelectionRange() const {
  if (!mpSample) {
    return TRange<int>{-1, -1};
  }
  return TRange<int>{mpSample->SelectionRangeStart().Value(),
                     mpSample->SelectionRangeEnd().Value()};
}

TChannel TSampleWaveView::SelectedChannel() const {
  return mpSample ? mpSample->SelectedChannel().EnumValue() : TAudioTypes::kChannelLeftAndRight;
}

// ---- geometry

float TSampleWaveView::FramesPerPixel() const {
  // The margins on both sides show no frames, so 80000 displayed frames over 800 inner columns
  // give 100 frames per pixel. Without data or room the minimum is returned instead of zero.
  if (!HasSampleData() || !HasSize() || Width() - 2 * kMargin <= 0) {
    return kMinFramesPerPixel;
  }
  return std::max(float(mpSample->DisplayLength().Value()) / float(Width() - 2 * kMargin),
                  kMinFramesPerPixel);
}

// Gives a column relative to the view, not clamped to it. At 100 frames per pixel, a frame 250
// after the display start lies 2 columns right of the left margin. The sample is not tested for
// null here, so callers must have checked it.
int TSampleWaveView::ColumnOfFrame(int frame) const {
  return TruncToInt(float(frame - mpSample->DisplayStart().Value()) / FramesPerPixel()) + kMargin;
}

int TSampleWaveView::PixelOfFrame(int frame) const {
  if (!HasSampleData() || !HasSize()) {
    return 0;
  }
  return ColumnOfFrame(frame) + AbsoluteOrigin().mX;
}

// Inverse of PixelOfFrame. With a display start of 5000 and 100 frames per pixel, a pixel 30 to
// the right of the left margin gives frame 8000. The result can equal the frame count, one past
// the last frame, so it suits range ends but needs a check before it indexes a frame.
int TSampleWaveView::FrameAtPixel(int pixel) const {
  if (!HasSampleData() || !HasSize()) {
    return 0;
  }
  const double frame = double(mpSample->DisplayStart().Value()) +
                       double(FramesPerPixel()) * double(pixel - AbsoluteOrigin().mX - kMargin);
  return std::clamp(RoundHalfAway(frame), 0, mpSample->FrameCount());
}

// Both edges count as visible, including the first column of the right margin, which the play
// cursors leave out.
bool TSampleWaveView::IsFrameVisible(int frame) const {
  if (!HasSampleData() || !HasSize()) {
    return false;
  }
  const int pixel = PixelOfFrame(frame);
  const int x = AbsoluteOrigin().mX;
  return pixel >= x + kMargin && pixel <= x + Width() - kMargin;
}

// In a stereo view 200 pixels high, the rows above 50 pick the left channel, those below 150 the
// right, and the middle half picks both. Samples that don't have exactly two channels give both
// everywhere.
int TSampleWaveView::ChannelAtY(int y) const {
  if (!mpSample || !mpSample->Buffer() || mpSample->Buffer()->ChannelCount() != 2) {
    return TAudioTypes::kChannelLeftAndRight;
  }
  const float top = float(AbsoluteOrigin().mY);
  if (float(y) < top + float(Height()) * 0.25f) {
    return TAudioTypes::kChannelLeft;
  }
  if (float(y) > top + float(Height()) * 0.75f) {
    return TAudioTypes::kChannelRight;
  }
  return TAudioTypes::kChannelLeftAndRight;
}

namespace {
// Kept within 1 and 2, since the peak cache has two channels and the band geometry divides by this
// count. A missing sample or buffer counts as one channel.
int WaveChannelCount(const TSample* sample) {
  return sample && sample->Buffer() ? std::clamp(sample->Buffer()->ChannelCount(), 1, 2) : 1;
}
}  // namespace

// The extra pixel per channel makes room for the separator. In a stereo view 200 pixels high the
// centres are rows 50 and 151, with the separator on row 101.
int TSampleWaveView::BandCentre(int channel) const {
  const int n = WaveChannelCount(mpSample.Get());
  const int half = Height() / (2 * n);
  return half + channel * (2 * half + 1);
}

// Two pixels of each band stay free of peaks: 200 rows with two channels give (100 - 2) / 2 = 49
// pixels to either side of the centre.
int TSampleWaveView::BandHalfHeight() const {
  const int n = WaveChannelCount(mpSample.Get());
  return (Height() / n - 2) / 2;
}

// At a height of 200 the left band covers rows 0 to 100 and the right one starts at 102, which
// leaves row 101 to the separator. Selection drawing, play cursors and selection redraws all take
// their bands from here, so what is drawn and what is invalidated stay in step.
void TSampleWaveView::BandOfChannel(TChannel channel, int& top, int& height) const {
  const int h = Height();
  switch (channel) {
    case TAudioTypes::kChannelLeft:
      top = 0;
      height = h / 2 + 1;
      break;
    case TAudioTypes::kChannelRight:
      top = h / 2 + 2;
      height = h / 2;
      break;
    default:
      top = 0;
      height = h;
      break;
  }
}

TRect TSampleWaveView::FocusFrameRect() const {
  const TRect rect = AbsoluteRect();
  return TRect{rect.mX + kMargin, rect.mY, std::max(rect.mWidth - 2 * kMargin, 0), rect.mHeight};
}

// ---- binding

void TSampleWaveView::BindSelectedSample() {
  TSample* selected = mpSong ? dynamic_cast<TSample*>(mpSong->SelectedSample()) : nullptr;
  // Rebinding the same sample would add the observers a second time, so only a real change passes.
  if (selected != mpSample.Get()) {
    UnbindSample();
    mpSample = TPtr<TSample>(selected);
    if (selected) {
      selected->OverviewBufferChangedObservable().AddObserver(this,
                                                              &TSampleWaveView::OnOverviewChanged);
      selected->BufferChangedObservable().AddObserver(this, &TSampleWaveView::OnBufferChanged);
      selected->SelectionChangedObservable().AddObserver(this,
                                                         &TSampleWaveView::OnSelectionChanged);
      selected->DisplayChangedObservable().AddObserver(this, &TSampleWaveView::OnDisplayChanged);
      mpSliceMarkerViews->Bind(selected);
    }
    // The stored cursors are columns of the previous sample and mean nothing for the new one.
    mPlayCursors.clear();
  }
  // Runs even when the sample stayed the same, because its buffer may have been replaced in the
  // meantime.
  CheckSampleBuffer();
}

// Has to mirror the observers added in BindSelectedSample and must run before the sample pointer
// is cleared. The buffer pointer is left alone, so that CheckSampleBuffer can still notice the
// difference.
void TSampleWaveView::UnbindSample() {
  if (TSample* sample = mpSample.Get()) {
    sample->OverviewBufferChangedObservable().RemoveObserver(this,
                                                             &TSampleWaveView::OnOverviewChanged);
    sample->BufferChangedObservable().RemoveObserver(this, &TSampleWaveView::OnBufferChanged);
    sample->SelectionChangedObservable().RemoveObserver(this, &TSampleWaveView::OnSelectionChanged);
    sample->DisplayChangedObservable().RemoveObserver(this, &TSampleWaveView::OnDisplayChanged);
  }
  if (mpSliceMarkerViews) {
    mpSliceMarkerViews->Unbind();
  }
  mpSample = TPtr<TSample>();
}

void TSampleWaveView::CheckSampleBuffer() {
  TSample::TBuffer* buffer = mpSample ? mpSample->Buffer().Get() : nullptr;
  // Compares identity, not content: edits inside the same buffer arrive through OnOverviewChanged
  // instead.
  if (buffer == mpSampleBuffer.Get()) {
    return;
  }
  mpSampleBuffer = TPtr<TSample::TBuffer>(buffer);
  // The mark and the cursor are frame positions in the old buffer, so the mark is dropped and the
  // cursor restarts at the sample's own selection start, or -1 without a sample.
  mSelectionMark = -1;
  mCursorFrame = mpSample ? mpSample->SelectionRangeStart().Value() : -1;
  RefreshWaveform();
  if (!HasSampleData()) {
    // Nothing left to slice.
    mSliceToolEnabled = false;
  }
}

// Waits for the notification after the change, as the song may still report the old sample before
// it.
void TSampleWaveView::OnSelectedSampleChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  BindSelectedSample();
  UpdateMouseCursor();
}

void TSampleWaveView::OnToolStateChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateMouseCursor();
  }
}

void TSampleWaveView::OnOverviewChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  const auto* event = dynamic_cast<TOverviewBufferChangedObservable*>(sender);
  // Ignores an event for another sample. The event's last frame is inclusive, hence the added 1
  // for the range end.
  if (event && event->Sample() == mpSample.Get()) {
    RefreshFrameRange(event->Frames().mMin, event->Frames().mMax + 1);
  }
}

void TSampleWaveView::OnBufferChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  CheckSampleBuffer();
  UpdateMouseCursor();
}

void TSampleWaveView::OnSelectionChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The old range and channel can only be read before the change. They are kept so that the
  // notification afterwards can redraw just the difference.
  if (kind == kNotifyBeforeChange) {
    if (HasSampleData()) {
      mOldSelection = SelectionRange();
      mOldSelectedChannel = SelectedChannel();
    } else {
      // An old range of -1 is treated as no selection by InvalidateSelectionChange.
      mOldSelection = TRange<int>{-1, -1};
      mOldSelectedChannel = TAudioTypes::kChannelLeftAndRight;
    }
    return;
  }
  if (kind != kNotifyAfterChange || !HasSampleData()) {
    return;
  }
  InvalidateSelectionChange(mOldSelection.mMin, mOldSelection.mMax, mOldSelectedChannel);
  AdjustCursorToSelection();
}

// While mRedrawGuard is set the cached peaks keep the old display range, until something else
// calls RefreshWaveform.
void TSampleWaveView::OnDisplayChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && !mRedrawGuard) {
    RefreshWaveform();
  }
}

// ---- peaks

bool TSampleWaveView::IsShownWithAncestors() const { return IsShownInTree(); }

void TSampleWaveView::RefreshWaveform() {
  // A first frame of -1 turns off the range filter in FillPeaks, so the whole width is read again.
  RebuildPeaks(-1, -1);
  TView::Invalidate();
}

void TSampleWaveView::RefreshFrameRange(int first, int last) {
  // Nothing is rebuilt while the view is hidden; OnShowStateChanged refreshes the whole waveform
  // once it is shown.
  if (!HasSampleData() || !HasSize() || !IsShownWithAncestors()) {
    return;
  }
  RebuildPeaks(first, last);
  const int w = Width();
  // One column is added on each side, so the columns the changed frames share with their
  // neighbours are redrawn too. Clamping keeps the strip out of the margins.
  const int left = std::clamp(ColumnOfFrame(first) - 1, kMargin, w - kMargin);
  const int right = std::clamp(ColumnOfFrame(last) + 1, kMargin, w - kMargin);
  if (right >= left) {
    InvalidateRect(TRect{left, 0, right - left + 1, Height()});
  }
}

// The slice markers are laid out along with the peaks, because their positions depend on the same
// display range and width.
void TSampleWaveView::RebuildPeaks(int first, int last) {
  FillPeaks(first, last);
  if (mpSliceMarkerViews) {
    mpSliceMarkerViews->LayoutMarkers();
  }
}

void TSampleWaveView::FillPeaks(int first, int last) {
  const int w = Width();
  // Zeroed peaks leave only a flat line, so no wave of an earlier sample or size remains in the
  // cache.
  if (!HasSampleData() || !HasSize() || !IsShownWithAncestors()) {
    for (int c = 0; c < 2; ++c) {
      std::fill(mMinPeaks[c].begin(), mMinPeaks[c].end(), int16_t(0));
      std::fill(mMaxPeaks[c].begin(), mMaxPeaks[c].end(), int16_t(0));
    }
    return;
  }
  const float fpp = FramesPerPixel();
  const int displayStart = mpSample->DisplayStart().Value();
  const int frames = mpSample->FrameCount();
  const int channels = WaveChannelCount(mpSample.Get());
  for (int c = 0; c < channels; ++c) {
    // OnResized sizes the arrays. Until it has run for the current width, writing up to column w
    // would go past their end.
    if (int(mMinPeaks[c].size()) < w) {
      continue;
    }
    for (int k = 1; k + 5 < w - kMargin; ++k) {
      const int j = k + 5;
      // Both ends are rounded from the display start rather than by adding up rounded lengths, so
      // columns join without gaps or drift. At 2.5 frames per pixel the columns start at 0, 2 and
      // 5 with lengths 2, 3 and 2. Below one frame per pixel some lengths are 0.
      const int start = TruncToInt(fpp * float(k - 1)) + displayStart;
      int length = TruncToInt(fpp * float(k)) + displayStart - start;
      // Keeps the end on the last frame: with 1000 frames, a start of 998 and a length of 5 the
      // length becomes 1.
      if (start + length >= frames) {
        length = frames - start - 1;
      }
      // Reads a column too many on the right rather than one too few. For frames 100 to 200 and 50
      // frames per column, the column starting at 250 is still read, as 250 - 50 is not above 200.
      if (first != -1 && !(start + length >= first && start - length <= last)) {
        continue;
      }
      ++mPeakReadCount;
      mpSample->ReadDisplayPeaks(mMinPeaks[c][j], mMaxPeaks[c][j], c, start, length);
    }
  }
}

// ---- drawing

void TSampleWaveView::Draw(TSurface& surface) {
  if (!HasSize()) {
    return;
  }
  const TPoint origin = AbsoluteOrigin();
  const int w = Width();
  const int h = Height();
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  const TColor bodyBack = MainThemeColor(TSkinColors::kBodyBack);
  const TColor margin = BlendColors(bodyBack, mainBack, 64);
  // The backgrounds come first and the notice last, so the cursors lie over the wave and the
  // notice text over both.
  surface.FillRect(TRect{origin.mX, origin.mY, kMargin, h}, margin, 1.0f);
  surface.FillRect(TRect{origin.mX + kMargin, origin.mY, std::max(w - 2 * kMargin, 0), h}, mainBack,
                   1.0f);
  surface.FillRect(TRect{origin.mX + w - kMargin, origin.mY, kMargin, h}, margin, 1.0f);
  DrawWaveform(surface);
  DrawPlayCursors(surface);
  DrawLoopDisabledNotice(surface);
}

// Gives the selected columns as a half-open range, or -1 for both when there is no selection or it
// lies outside the display. Callers test first against -1 before drawing.
void TSampleWaveView::SelectedColumns(int& first, int& end) const {
  first = end = -1;
  if (!HasSelection()) {
    return;
  }
  const TRange<int> display = DisplayRange();
  const TRange<int> selection = SelectionRange();
  if (selection.mMax < display.mMin || selection.mMin > display.mMax) {
    return;
  }
  const int w = Width();
  const int startColumn = ColumnOfFrame(selection.mMin);
  const int endColumn = ColumnOfFrame(selection.mMax);
  first = std::clamp(startColumn, kMargin, w - kMargin);
  // A selection narrower than a pixel still gets one column: 10 frames at 100 frames per pixel
  // starting in column 40 give 40 to 41.
  end = std::clamp(std::max(startColumn + 1, endColumn), kMargin, w - kMargin);
}

void TSampleWaveView::DrawWaveform(TSurface& surface) {
  const TPoint origin = AbsoluteOrigin();
  const int x = origin.mX;
  const int y = origin.mY;
  const int w = Width();
  const int h = Height();
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  const TColor mainFont = MainThemeColor(TSkinColors::kMainFont);
  if (!HasSampleData()) {
    if (const TSkin* skin = TSkin::Instance()) {
      const TString text =
          ExpandProductMacros(TString(mpSample ? u"No sample loaded" : u"No sample selected"));
      skin->DrawText(surface, TRect{x, y, w, h}, text, 2, WaveAverage(mainBack, mainFont),
                     TFontRole::kStandard);
    }
    return;
  }
  const bool range = HasRangeSelection();
  TColor wave = mainFont;
  TColor selected = range ? SelectionTextColor() : mainFont;
  if (mpSample->IsAlias()) {
    wave = WaveAverage(mainBack, mainFont);
    selected = BlendColors(selected, range ? mainBack : SelectionBackColor(), 128);
  }
  int first = -1;
  int end = -1;
  SelectedColumns(first, end);
  const TChannel channel = SelectedChannel();
  // Filled before the peaks, which would otherwise be painted over. A collapsed selection gets its
  // dashed line at the end instead.
  if (range && first != -1) {
    int top = 0;
    int height = 0;
    BandOfChannel(channel, top, height);
    surface.FillRect(TRect{x + first, y + top, end - first, height}, SelectionBackColor(), 1.0f);
  }

  const int channels = WaveChannelCount(mpSample.Get());
  const int usable = h / channels - 2;
  const int half = BandHalfHeight();
  for (int c = 0; c < channels; ++c) {
    const int centre = y + BandCentre(c);
    // A band under 3 pixels has no room for peaks.
    if (usable > 0 && int(mMinPeaks[c].size()) >= w) {
      // Sample units per pixel. With 128 usable rows and a factor of 1 this is 512, so a peak of
      // 16384 reaches 32 pixels; a factor of 0.5 doubles that to 64. The lower limit of 1 stops
      // the magnification at one pixel per unit.
      const float s = std::max(1.0f, 65536.0f / float(usable) * mpSample->VZoomFactor().Value());
      const float scale = 1.0f / s;
      // When only one channel is selected, the other band keeps the plain wave colour even in the
      // selected columns.
      const bool bandSelected = !(channel == TAudioTypes::kChannelLeft && c == 1) &&
                                !(channel == TAudioTypes::kChannelRight && c == 0);
      for (int j = kMargin; j < w - kMargin; ++j) {
        int lo = TruncToInt(float(mMinPeaks[c][j]) * scale);
        int hi = TruncToInt(float(mMaxPeaks[c][j]) * scale);
        // A column whose two peaks both lie beyond the same edge is skipped, as clamping would
        // leave a false dot there. With a half height of 64, peaks of 80 and 120 draw nothing,
        // while -10 and 120 are clamped to -10 and 64.
        if ((lo < 0 && hi < 0 && lo < -half && hi < -half) ||
            (lo > 0 && hi > 0 && lo > half && hi > half)) {
          continue;
        }
        lo = std::clamp(lo, -half, half);
        hi = std::clamp(hi, -half, half);
        const bool isSelected = bandSelected && first <= j && j < end;
        // Rows grow downwards, so the line starts at the higher peak. Both ends are included: -10
        // to 64 takes 75 pixels.
        surface.DrawVerticalLine(TPoint{x + j, centre - hi}, std::max(1, hi - lo + 1),
                                 isSelected ? selected : wave, 1.0f);
      }
    }
    surface.DrawHorizontalLine(TPoint{x + kMargin, centre}, std::max(w - 2 * kMargin, 0),
                               ReliefLineColor(mainBack), 1.0f);
  }
  if (channels == 2) {
    const TColor separator = BlendColors(MainThemeColor(TSkinColors::kBodyBack), mainBack, 192);
    for (int o = 0; o < w - 14; o += 4) {
      surface.DrawHorizontalLine(TPoint{x + kMargin + o, y + h / 2 + 1}, 2, separator, 1.0f);
    }
  }
  if (IsSelectionCollapsed() && first != -1) {
    int top = 0;
    int height = 0;
    BandOfChannel(channel, top, height);
    // The column is cleared to the background first, so the wave doesn't show through the gaps
    // between the dashes.
    surface.FillRect(TRect{x + first, y + top, 1, height}, mainBack, 1.0f);
    const TColor dash = SelectionBackColor();
    for (int line = top; line < top + height - 2; line += 4) {
      surface.DrawVerticalLine(TPoint{x + first, y + line}, 2, dash, 1.0f);
    }
  }
}

// The cursors already hold view columns in mPosition; AddPlayCursor converted them from frames.
void TSampleWaveView::DrawPlayCursors(TSurface& surface) const {
  if (mPlayCursors.empty()) {
    return;
  }
  const TPoint origin = AbsoluteOrigin();
  const TColor color =
      TSkinColors::Instance()
          ? TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationMarkerPlay).Value()
          : TColor();
  for (const TSamplePlayPosition& cursor : mPlayCursors) {
    const int j = cursor.mPosition;
    // Tested again here because the view may have been resized since the columns were stored.
    if (!(j > kMargin - 1 && j < Width() - kMargin)) {
      continue;
    }
    TChannel band = TAudioTypes::kChannelLeftAndRight;
    // Only a share of exactly 0 or 1 confines the cursor to one channel's band; anything between
    // spans the full height.
    if (cursor.mRightShare == 0.0f) {
      band = TAudioTypes::kChannelLeft;
    } else if (cursor.mRightShare == 1.0f) {
      band = TAudioTypes::kChannelRight;
    }
    int top = 0;
    int height = 0;
    BandOfChannel(band, top, height);
    surface.DrawVerticalLine(TPoint{origin.mX + j, origin.mY + top}, height, color, 1.0f);
  }
}

bool TSampleWaveView::IsLoopOn() const {
  return HasSampleData() && mpSample->LoopMode().EnumValue() != TAudioTypes::TLoopMode::kOff;
}

// Holds only while a loop mode is set, since without a loop there is nothing to warn about.
bool TSampleWaveView::ShowsLoopDisabledNotice() const {
  if (!IsLoopOn()) {
    return false;
  }
  return mpSample->OneShotTrigger().Value() ||
         mpSample->Mapping().Layer().EnumValue() ==
             TInstrumentTypes::TSampleSplitNoteLayer::kNoteOff;
}

void TSampleWaveView::DrawLoopDisabledNotice(TSurface& surface) const {
  if (!ShowsLoopDisabledNotice()) {
    return;
  }
  const TSkin* skin = TSkin::Instance();
  if (!skin) {
    return;
  }
  // The note-off layer takes precedence in the text when both reasons apply.
  const bool noteOff =
      mpSample->Mapping().Layer().EnumValue() == TInstrumentTypes::TSampleSplitNoteLayer::kNoteOff;
  const TString text = TString::Format(
      TString(u"NB: Loop playback is disabled. %s."),
      TString(noteOff ? u"Sample is in note-off layer" : u"One-shot triggering option is enabled"));
  const TPoint origin = AbsoluteOrigin();
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  skin->DrawOutlinedText(surface, TRect{origin.mX, origin.mY + Height() - 18, Width(), 14},
                         ExpandProductMacros(text), 2,
                         WaveAverage(mainBack, MainThemeColor(TSkinColors::kMainFont)), mainBack,
                         TFontRole::kStandard);
}

// ---- the wheel of a dragged handle

bool TSampleWaveView::ForwardWheel(TWheel wheel, int32_t x, int32_t y, int32_t flags) {
  switch (wheel) {
    case kWheelUp: return OnMouseWheelUp(x, y, flags);
    case kWheelDown: return OnMouseWheelDown(x, y, flags);
    case kWheelLeft: return OnMouseWheelLeft(x, y, flags);
    case kWheelRight: return OnMouseWheelRight(x, y, flags);
  }
  return false;
}

// ---- play positions

void TSampleWaveView::InvalidateColumnStrip(int column) {
  InvalidateRect(TRect{column - kPlayStripHalf, 0, 2 * kPlayStripHalf, Height()});
}

// Adds a cursor in view columns and redraws only if its column had none in the previous list.
// Positions in the margins are dropped, and the limit keeps the list within its reserved capacity.
void TSampleWaveView::AddPlayCursor(const TSamplePlayPosition& position,
                                    const TSamplePlayPosition* old, int oldCount) {
  const int j = ColumnOfFrame(position.mPosition);
  if (j <= kMargin - 1 || j >= Width() - kMargin) {
    return;
  }
  if (int(mPlayCursors.size()) >= kMaxPlayPositions) {
    return;
  }
  mPlayCursors.push_back(TSamplePlayPosition{j, position.mRightShare});
  const bool seen = std::any_of(
      old, old + oldCount, [j](const TSamplePlayPosition& entry) { return entry.mPosition == j; });
  if (!seen) {
    InvalidateColumnStrip(j);
  }
}

void TSampleWaveView::Refresh() {
  for (const TPtr<TSampleLoopMarkerView>& marker : mpLoopMarkers) {
    marker->RefreshShown();
  }
  const bool notice = ShowsLoopDisabledNotice();
  // The notice depends on several sample settings, so its state is compared on each Refresh and
  // the view redrawn only when it flips.
  if (notice != mNoticeShown) {
    mNoticeShown = notice;
    TView::Invalidate();
  }
  if (!HasSize()) {
    return;
  }
  // The old columns are needed twice: to skip redraws for cursors that stayed, and below to erase
  // those that left.
  mOldPlayCursors.assign(mPlayCursors.begin(), mPlayCursors.end());
  mPlayCursors.clear();
  if (HasSampleData() && mPlayPositionSource && mpSong) {
    // The count comes from a replaceable callback, so it is limited to what mReadPositions holds
    // before it is used as a loop bound.
    const int count = std::clamp(
        mPlayPositionSource(mpPlayPositionOwner, mpSong->SelectedInstrumentIndex(),
                            mpSample->SampleIndex(), mReadPositions.data(), kMaxPlayPositions),
        0, kMaxPlayPositions);
    for (int i = 0; i < count; ++i) {
      AddPlayCursor(mReadPositions[i], mOldPlayCursors.data(), int(mOldPlayCursors.size()));
    }
  }
  // Erases columns that no longer hold a cursor. With old cursors at 100 and 200 and new ones at
  // 100 and 205, AddPlayCursor redraws around 205, this loop around 200, and 100 asks for nothing.
  for (const TSamplePlayPosition& old : mOldPlayCursors) {
    const int j = old.mPosition;
    if (j > kMargin - 1 && j < Width() - kMargin &&
        std::none_of(mPlayCursors.begin(), mPlayCursors.end(),
                     [j](const TSamplePlayPosition& entry) { return entry.mPosition == j; })) {
      InvalidateColumnStrip(j);
    }
  }
}

// ---- selection redraws

void TSampleWaveView::InvalidateSelectionChange(int oldStart, int oldEnd, TChannel oldChannel) {
  if (!HasSize()) {
    return;
  }
  const TRange<int> display = DisplayRange();
  // An end of -1 counts as no selection, and a selection outside the display needs no redraw.
  const auto overlaps = [&](int start, int end) {
    return start != -1 && end != -1 && end >= display.mMin && start <= display.mMax;
  };
  const TRange<int> selection = SelectionRange();
  const bool hasOld = overlaps(oldStart, oldEnd);
  const bool hasNew = overlaps(selection.mMin, selection.mMax);
  if (!hasOld && !hasNew) {
    return;
  }
  const TChannel channel = SelectedChannel();
  int top = 0;
  int height = Height();
  // One band is enough only if the same single channel was selected before and after; otherwise
  // the other band may hold old highlighting to clear.
  if (channel != TAudioTypes::kChannelLeftAndRight && channel == oldChannel) {
    BandOfChannel(channel, top, height);
  }
  const int w = Width();
  const auto column = [&](int frame) {
    return std::clamp(ColumnOfFrame(frame), kMargin, w - kMargin);
  };
  int from = 0;
  int to = 0;
  // If one edge stays in its column, only the span the other edge crossed is redrawn: 100 to 200
  // growing to 100 to 250 redraws columns 200 to 250. When both edges or the channel changed, the
  // span covering both selections is taken. The added 1 includes the last column.
  if (hasOld && hasNew) {
    const int os = column(oldStart);
    const int oe = column(oldEnd);
    const int ns = column(selection.mMin);
    const int ne = column(selection.mMax);
    if (channel != oldChannel) {
      from = std::min(os, ns);
      to = std::max(oe, ne) + 1;
    } else if (os == ns) {
      from = std::min(oe, ne);
      to = std::max(oe, ne) + 1;
    } else if (oe == ne) {
      from = std::min(os, ns);
      to = std::max(os, ns) + 1;
    } else {
      from = std::min(os, ns);
      to = std::max(oe, ne) + 1;
    }
  } else if (hasNew) {
    from = column(selection.mMin);
    to = column(selection.mMax) + 1;
  } else {
    from = column(oldStart);
    to = column(oldEnd) + 1;
  }
  to = std::min(to, w - kMargin);
  if (to > from && height > 0) {
    InvalidateRect(TRect{from, top, to - from, height});
  }
}

void TSampleWaveView::AdjustCursorToSelection() {
  if (!HasSampleData() || !HasSelection()) {
    mCursorFrame = -1;
    return;
  }
  const TRange<int> selection = SelectionRange();
  // The cursor must sit on one end of the selection. One that is on neither moves to the nearer
  // end, and to the later one on a tie: a cursor at 100 goes to 200 for a selection of 200 to 500.
  if (mCursorFrame != selection.mMin && mCursorFrame != selection.mMax) {
    mCursorFrame = std::abs(mCursorFrame - selection.mMin) < std::abs(mCursorFrame - selection.mMax)
                       ? selection.mMin
                       : selection.mMax;
  }
}

// ---- mouse cursor

bool TSampleWaveView::IsOverSelectionEdge() const {
  if (!HasRangeSelection() || !HasSize() || !RectContains(AbsoluteRect(), mLastMouse)) {
    return false;
  }
  const TRange<int> selection = SelectionRange();
  const int ps = PixelOfFrame(selection.mMin);
  const int pe = PixelOfFrame(selection.mMax);
  const int width = pe - ps;
  // The grab zone shrinks with the selection, so its middle stays free: a width of 30 pixels
  // allows 6, 15 allows 4 and 8 allows 2.
  const int tolerance = width > 18 ? 6 : (width > 12 ? 4 : 2);
  const int y = AbsoluteOrigin().mY;
  const int h = Height();
  int top = y;
  int bottom = y + h;
  // With a single channel selected in a stereo sample, the edges can be grabbed only in that
  // channel's half.
  if (WaveChannelCount(mpSample.Get()) == 2) {
    if (SelectedChannel() == TAudioTypes::kChannelLeft) {
      bottom = y + h - h / 2;
    } else if (SelectedChannel() == TAudioTypes::kChannelRight) {
      top = y + h / 2;
    }
  }
  if (mLastMouse.mY < top || mLastMouse.mY > bottom) {
    return false;
  }
  return std::abs(mLastMouse.mX - ps) <= tolerance || std::abs(mLastMouse.mX - pe) <= tolerance;
}

void TSampleWaveView::UpdateMouseCursor() {
  int32_t cursor = kCursorDefault;
  // An alias keeps the default cursor. Otherwise the draw tool comes before the slice tool and
  // both before the selection edge; holding Shift suspends the two tools, so the edge cursor can
  // appear while one is active.
  if (mpSample && !mpSample->IsAlias()) {
    const TSampleEditorPrefs* prefs = WavePrefs();
    if (prefs && prefs->mDrawToolEnabled.Value() && !mShiftHeld) {
      cursor = kCursorPencil;
    } else if (mSliceToolEnabled.Value() && !mShiftHeld) {
      cursor = kCursorPlaceMarker;
    } else if (IsOverSelectionEdge()) {
      cursor = kCursorEdgeResize;
    }
  }
  SetCursor(cursor);
}

bool TSampleWaveView::OnMouseMove(int32_t x, int32_t y, int32_t /*flags*/) {
  // Stored before the update, because the edge test reads the mouse position from here, in
  // absolute coordinates.
  mLastMouse = TPoint{x, y};
  UpdateMouseCursor();
  return false;
}

void TSampleWaveView::OnModifierKeysChanged(int32_t mask) {
  const bool shift = (mask & 1) != 0;
  // Changes of other modifiers stop here, so they don't end a Shift extension or a drawing stroke.
  if (shift == mShiftHeld) {
    return;
  }
  mShiftHeld = shift;
  mShiftExtending = false;
  // Shift ends a stroke of the draw tool.
  if (shift) {
    mDrawing = false;
  }
  UpdateMouseCursor();
}

// ---- view slots

void TSampleWaveView::LayoutLoopMarkers() {
  for (const TPtr<TSampleLoopMarkerView>& marker : mpLoopMarkers) {
    marker->SetSize(TSampleLoopMarkerView::kWidth, Height());
    marker->Layout();
  }
}

void TSampleWaveView::OnResized() {
  LayoutLoopMarkers();
  // The arrays must match the new width before the refresh, as FillPeaks and DrawWaveform skip a
  // channel whose arrays are shorter. A negative width is taken as 0.
  for (int c = 0; c < 2; ++c) {
    mMinPeaks[c].assign(size_t(std::max(Width(), 0)), int16_t(0));
    mMaxPeaks[c].assign(size_t(std::max(Width(), 0)), int16_t(0));
  }
  RefreshWaveform();
}

void TSampleWaveView::OnShowStateChanged() {
  TFocusRootView::OnShowStateChanged();
  // Peaks are not read while the view or a parent is hidden, so they are rebuilt as soon as the
  // view can be seen.
  if (IsShownWithAncestors()) {
    RefreshWaveform();
  }
}

void TSampleWaveView::OnAttachedToMainFrame() {
  TFocusRootView::OnAttachedToMainFrame();
  RefreshWaveform();
}

void TSampleWaveView::OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining,
                                     bool focused) {
  TFocusRootView::OnFocusChanged(losing, gaining, focused);
  // Asks for a redraw only when there is a selection; otherwise a focus change repaints nothing
  // here.
  if (HasSampleData() && HasSelection()) {
    TView::Invalidate();
  }
}

}  // namespace velmora
