/*
 * Shows several envelopes next to each other as one scrollable strip, each row stacking a
 * selection bar on a graph that shares the bar's time converter. Row widths follow the envelopes'
 * visible lengths, and each row then fits its own zoom to its width. A place in the strip is a
 * position: row index plus the fraction of that row, so 1.5 is the middle of the second row. With
 * the view's zoom unlocked, the scroller works in its base class's pixels. Locked, it works in
 * fixed-point positions, and the content derives its pixel width from the first position and the
 * number of rows to show. Locked changes run from the scroller through the content's relayout to
 * the rows, then back to the bars.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeRackViews.h"

#include <algorithm>
#include <cmath>

#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTimePixelConverter.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Pixels left free below the graph, taken off its height in SetRowSize.
constexpr int32_t kRowGap = 1;
// Free pixels a tick label needs to its right before the bar ends.
constexpr int32_t kLabelRoom = 8;
// Upper bound for the ticks of one redraw; above it VisibleTicks returns an empty list.
constexpr double kMaxTicks = 8192.0;
// Left button held during a drag.
constexpr int32_t kLeftHeldFlags = 0x20 | 0x80;

}  // namespace

// ---- selection bar

TEnvelopeGraphSelectionBar::TEnvelopeGraphSelectionBar(
    const TPtr<TEnvelopeTimePixelConverter>& converter, TEnvelopeView* envelopeView,
    TEnvelopeGraphView* graph)
    : mpConverter(converter), mEnvelopeView(envelopeView), mGraph(graph) {
  SetCursor(TEnvelopeGraphView::kCursorEditText);
}

void TEnvelopeGraphSelectionBar::SetEnvelope(TEnvelope* envelope) {
  mEnvelope = envelope;
  Invalidate();
}

void TEnvelopeGraphSelectionBar::SetMargins(int32_t left, int32_t right) {
  if (left == mMarginLeft && right == mMarginRight) return;
  mMarginLeft = left;
  mMarginRight = right;
  Invalidate();
}

void TEnvelopeGraphSelectionBar::SetInactive(bool inactive) {
  if (inactive == mInactive) return;
  mInactive = inactive;
  Invalidate();
}

bool TEnvelopeGraphSelectionBar::WantsMouseCapture(int32_t, int32_t, int32_t) { return mEnabled; }

// The view gets the press before the range selection starts. mSelecting is set just when a
// selection really began, so that the drag and the end of the capture extend and finish nothing
// that was not started here.
bool TEnvelopeGraphSelectionBar::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (!mEnabled) return false;
  if (TEnvelopeView* view = mEnvelopeView.Get()) view->LinePress(x, y, flags | 0x100);
  TEnvelopeGraphView* graph = mGraph.Get();
  if (graph && mEnvelope.Get()) {
    graph->StartRangeSelection(x);
    mSelecting = true;
  }
  return true;
}

bool TEnvelopeGraphSelectionBar::OnMouseDrag(int32_t x, int32_t, int32_t flags) {
  TEnvelopeGraphView* graph = mGraph.Get();
  if ((flags & kLeftHeldFlags) && graph && mEnvelope.Get() && mSelecting) {
    graph->ExtendRangeSelection(x);
  }
  return true;
}

// The flag is cleared even when the graph or envelope has gone in the meantime, so a later drag
// cannot continue the old selection.
void TEnvelopeGraphSelectionBar::OnCaptureEnded(int32_t, int32_t, int32_t) {
  TEnvelopeGraphView* graph = mGraph.Get();
  if (graph && mEnvelope.Get() && mSelecting) graph->EndRangeSelection();
  mSelecting = false;
}

bool TEnvelopeGraphSelectionBar::OnRightMouseUp(int32_t x, int32_t y, int32_t) {
  if (!mEnabled) return false;
  if (TEnvelopeGraphView* graph = mGraph.Get()) graph->ShowContextMenu(x, y);
  return true;
}

// Selects the whole envelope from the first to the last time: a length of 64 gives 0 to 63. An
// empty envelope gives 0 to 0 instead of a negative end.
bool TEnvelopeGraphSelectionBar::OnMouseDoubleClick(int32_t, int32_t, int32_t) {
  TEnvelope* envelope = mEnvelope.Get();
  if (!mEnabled || !envelope) return false;
  envelope->Selection().SetCursorPos(0);
  envelope->Selection().SetRangePos(std::max(envelope->Length() - 1, 0));
  return true;
}

void TEnvelopeGraphSelectionBar::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  surface.FillRect(rect, BlendColors(MainThemeColor(TSkinColors::kBodyBack), mainBack, 64), 1.0f);
  const TColor grid = AutomationThemeColor(TSkinColors::kAutomationGrid);
  TColor major = BlendColors(grid, mainBack, 166);
  TColor minor = BlendColors(grid, mainBack, 89);
  TColor label = BlendColors(grid, mainBack, 250);
  // Dimming blends the three finished colours with the background once more, so their differences
  // stay visible.
  if (mInactive || !mEnabled) {
    major = BlendColors(major, mainBack, 153);
    minor = BlendColors(minor, mainBack, 153);
    label = BlendColors(label, mainBack, 153);
  }
  const int32_t resolution = mpConverter->LineResolution();
  TList<TTick> ticks;
  VisibleTicks(surface, ticks);
  bool subLines = false;
  // Sub-line labels need a resolution of at least 2 and major ticks closer than one line. With 256
  // units per line and a major step of 64 there are four major ticks per line, and their labels
  // fall into two kinds that the loop below tells apart by the colon.
  if (resolution >= 2) {
    double majorStep = 0.0;
    double minorStep = 0.0;
    mpConverter->GridSteps(majorStep, minorStep);
    subLines = majorStep != 0.0 && majorStep < resolution;
  }
  for (const TTick& tick : ticks) {
    if (!tick.mMajor) {
      const int32_t height = kHeight / 8;
      surface.DrawVerticalLine(TPoint{tick.mX, rect.mY + rect.mHeight - height}, height, minor,
                               1.0f);
      continue;
    }
    const int32_t height = rect.mHeight / 2;
    surface.DrawVerticalLine(TPoint{tick.mX, rect.mY + rect.mHeight - height}, height, major, 1.0f);
    if (tick.mText.IsEmpty()) continue;
    // With sub-lines, a text containing a colon takes the tick colour and sits at the top edge,
    // while one without it takes the label colour and sits 2 pixels higher. Without sub-lines each
    // label is drawn the second way, but in the tick colour.
    const bool partOfLine = tick.mText.Find(TString(u":")) >= 0;
    const TColor color = subLines && !partOfLine ? label : major;
    const int32_t top = subLines && partOfLine ? rect.mY : rect.mY - 2;
    surface.DrawText(TPoint{tick.mX + 2, top}, tick.mText, color, TFontRole::kStandard);
  }
}

// Collects the ticks around the visible part of the bar. Zoom is time units per pixel, so pixels
// are multiplied by it to get times and times divided by it to get pixels.
void TEnvelopeGraphSelectionBar::VisibleTicks(const TSurface& surface, TList<TTick>& ticks) const {
  double majorStep = 0.0;
  double minorStep = 0.0;
  mpConverter->GridSteps(majorStep, minorStep);
  const double zoom = mpConverter->Zoom();
  // Written as negated comparisons so that NaN is rejected along with zero and negative values;
  // both numbers are divisors below.
  if (!(minorStep > 0.0) || !(zoom > 0.0)) return;
  const TRect rect = AbsoluteRect();
  const TRect& visible = VisibleRect();
  const int32_t origin = rect.mX + mMarginLeft;
  // Rounding down to a whole step keeps the ticks on the same times however far the bar is
  // scrolled. With a zoom of 0.5, a step of 4 and the visible part starting 30 pixels after the
  // origin, 15 / 4 is rounded down to 3 and the first time is 12.
  const double firstTime = std::floor((visible.mX - origin) * zoom / minorStep) * minorStep;
  const double lastTime = (visible.mX + visible.mWidth - origin) * zoom + minorStep;
  if ((lastTime - firstTime) / minorStep > kMaxTicks) return;
  // Number of minor steps per major tick: steps of 16 and 4 give 4. Without a major step each tick
  // counts as major.
  const int64_t every = majorStep > 0.0 ? std::max<int64_t>(1, std::llround(majorStep / minorStep)) : 1;
  // Times before the envelope's start get no tick. Adding the step repeatedly gathers small
  // errors, which the rounding in the major test absorbs.
  for (double time = std::max(0.0, firstTime); time <= lastTime; time += minorStep) {
    TTick tick;
    tick.mX = origin + int32_t(std::lround(time / zoom));
    tick.mMajor = !(majorStep > 0.0 && std::llround(time / minorStep) % every != 0);
    if (tick.mMajor) {
      TString text = mpConverter->LabelText(time);
      const int32_t width = surface.TextWidth(text, TFontRole::kStandard);
      // A label that would run out of the bar is dropped while its tick stays. In a bar 100 pixels
      // wide, a tick at 70 with a text of 25 needs 103 and remains without text.
      if (tick.mX - rect.mX + width + kLabelRoom < rect.mWidth) tick.mText = text;
    }
    ticks.Append(tick);
  }
}

// ---- one row

TSingleEnvelopeRackView::TSingleEnvelopeRackView(TEnvelopeViewCallbacks* callbacks,
                                                 TEnvelopeView* envelopeView)
    : mpConverter(new TEnvelopeTimePixelConverter()),
      mpEnvelope(new TEnvelope()) {
  // The graph comes before the bar because the bar's constructor takes it. Both get the same
  // converter, so one zoom change moves the bar's ticks and the graph's time axis together.
  mpGraph = TPtr<TEnvelopeGraphView>(new TEnvelopeGraphView(
      TEnvelopeGraphView::kHorizontal, TPtr<TPixelTimeConverter>(mpConverter.Get()), callbacks,
      envelopeView));
  mpGraph->SetSize(10, 10);
  mpBar = TPtr<TEnvelopeGraphSelectionBar>(
      new TEnvelopeGraphSelectionBar(mpConverter, envelopeView, mpGraph.Get()));
  mpBar->SetSize(10, TEnvelopeGraphSelectionBar::kHeight);
  AddChild(mpBar);
  AddChild(mpGraph);
  mpGraph->SetPosition(0, TEnvelopeGraphSelectionBar::kHeight);
}

// For a null envelope the row holds a new empty one, so VisibleLength can use mpEnvelope without a
// check. The bar and the graph get the null itself, and the bar then ignores selection gestures.
void TSingleEnvelopeRackView::SetEnvelope(TEnvelope* envelope, const TString& name) {
  mpEnvelope = envelope ? TPtr<TEnvelope>(envelope) : TPtr<TEnvelope>(new TEnvelope());
  mpBar->SetEnvelope(envelope);
  mpGraph->SetEnvelope(envelope);
  mpGraph->SetName(name);
}

const TString& TSingleEnvelopeRackView::Name() const { return mpGraph->Name(); }

// Time units spread over the row's width. Without extending to the end the last time lies on the
// right edge, so a length of 65 counts as 64. The minimum of 1 protects the divisions by this
// length elsewhere.
int32_t TSingleEnvelopeRackView::VisibleLength() const {
  const int32_t length = mpEnvelope->Length();
  return std::max(1, mpGraph->ExtendsToEnd() ? length : length - 1);
}

bool TSingleEnvelopeRackView::IsEnabled() const { return mpGraph->IsEnabled(); }

void TSingleEnvelopeRackView::SetInactive(bool inactive) {
  mpBar->SetInactive(inactive);
  mpGraph->SetInactive(inactive);
}

void TSingleEnvelopeRackView::SetLineResolution(int32_t resolution) {
  if (resolution == mpConverter->LineResolution()) return;
  mpConverter->SetLineResolution(resolution);
  RedrawAxis();
}

// Small float differences count as unchanged, which saves a redraw.
void TSingleEnvelopeRackView::SetTimeGrid(float step, float factor) {
  float oldStep = 0.0f;
  float oldFactor = 0.0f;
  mpConverter->TimeGrid(oldStep, oldFactor);
  if (std::fabs(step - oldStep) <= 1e-6f && std::fabs(factor - oldFactor) <= 1e-6f) return;
  mpConverter->SetTimeGrid(step, factor);
  RedrawAxis();
}

void TSingleEnvelopeRackView::SetHexLabels(bool hex) {
  if (hex == mpConverter->HexLabels()) return;
  mpConverter->SetHexLabels(hex);
  RedrawAxis();
}

// This changes VisibleLength but not the zoom; SetRows lays the rows out afterwards, which fits
// the zoom again.
void TSingleEnvelopeRackView::SetExtendToEnd(bool extend) { mpGraph->SetExtendToEnd(extend); }

void TSingleEnvelopeRackView::SetMargins(int32_t left, int32_t right, int32_t top,
                                         int32_t bottom) {
  mMarginLeft = left;
  mMarginRight = right;
  mMarginTop = top;
  mMarginBottom = bottom;
  mpBar->SetMargins(left, right);
  mpGraph->SetMargins(left, right, top, bottom);
  FitZoom();
}

void TSingleEnvelopeRackView::SetZoom(double zoom) {
  mpConverter->SetZoom(zoom);
  RedrawAxis();
}

double TSingleEnvelopeRackView::Zoom() const { return mpConverter->Zoom(); }

// Chooses the zoom that makes the visible length fill the width between the margins. A width of
// 420 with margins of 10 leaves 400 pixels, so 64 units give 0.16 units per pixel.
void TSingleEnvelopeRackView::FitZoom() {
  const int32_t room = std::max(Width() - mMarginLeft - mMarginRight, 1);
  SetZoom(double(std::max(VisibleLength(), 1)) / room);
}

void TSingleEnvelopeRackView::SetRowSize(int32_t width, int32_t height) {
  mpBar->SetSize(width, TEnvelopeGraphSelectionBar::kHeight);
  mpGraph->SetSize(width, std::max(1, height - TEnvelopeGraphSelectionBar::kHeight - kRowGap));
  SetSize(width, height);
}

// Markers are placed by time, so they have to be laid out again whenever the converter changes.
void TSingleEnvelopeRackView::RedrawAxis() {
  mpBar->Invalidate();
  mpGraph->LayOutMarkers();
}

void TSingleEnvelopeRackView::OnResized() { FitZoom(); }

// ---- the rows side by side

TMultipleEnvelopeScrollableContentView::TMultipleEnvelopeScrollableContentView(
    TEnvelopeViewCallbacks* callbacks, TEnvelopeView* envelopeView)
    : mpCallbacks(callbacks), mEnvelopeView(envelopeView) {
  // The size has to be set before AddRows, which derives the first row's size from it.
  SetSize(40, 40);
  AddRows(1);
}

// Observers are held through weak pointers, so a length that has already been destroyed is
// skipped.
TMultipleEnvelopeScrollableContentView::~TMultipleEnvelopeScrollableContentView() {
  for (const TWeakPtr<TObservable>& observed : mObservedLengths) {
    if (TObservable* length = observed.Get()) {
      length->RemoveObserver(this, &TMultipleEnvelopeScrollableContentView::OnLengthChanged);
    }
  }
}

TSingleEnvelopeRackView* TMultipleEnvelopeScrollableContentView::Row(int32_t index) const {
  return index >= 0 && index < mRows.Count() ? mRows[index].Get() : nullptr;
}

// Matches the rows to the entries in order, reusing existing rows and adding or removing at the
// right end. Nothing happens when the envelopes and names are all unchanged. New lengths or
// selection states are not part of that comparison.
void TMultipleEnvelopeScrollableContentView::SetRows(const TList<TEnvelopeView::TEntry>& entries) {
  bool same = entries.Count() == mRows.Count();
  for (int32_t i = 0; same && i < entries.Count(); ++i) {
    same = mRows[i]->Envelope() == entries[i].mpEnvelope && mRows[i]->Name() == entries[i].mName;
  }
  if (same) return;
  if (entries.Count() > mRows.Count()) AddRows(entries.Count() - mRows.Count());
  if (entries.Count() < mRows.Count()) RemoveRows(mRows.Count() - entries.Count());
  const TEnvelopeView* view = mEnvelopeView.Get();
  for (int32_t i = 0; i < mRows.Count(); ++i) {
    TSingleEnvelopeRackView* row = mRows[i].Get();
    row->SetEnvelope(entries[i].mpEnvelope, entries[i].mName);
    row->SetInactive(view && i != view->SelectedRack());
    // Each row except the last runs to its full length, so that the next row starts where it ends.
    // Two envelopes of length 64 therefore count 64 and 63 units.
    row->SetExtendToEnd(i != mRows.Count() - 1);
    if (TEnvelope* envelope = entries[i].mpEnvelope) {
      TObservable* length = &envelope->LengthObservable();
      bool observed = false;
      // Several entries may share one envelope, and rows are reassigned often, so each length is
      // looked up first and observed once.
      for (const TWeakPtr<TObservable>& known : mObservedLengths) observed |= known.Get() == length;
      if (!observed) {
        length->AddObserver(this, &TMultipleEnvelopeScrollableContentView::OnLengthChanged);
        mObservedLengths.Append(TWeakPtr<TObservable>(length));
      }
    }
  }
  // This comes after the loop because envelopes and the extend flags both change the visible
  // lengths that the widths depend on.
  LayOutRows(Width());
}

// New rows take the first row's zoom, or 0.1 when there is none, and the stored line resolution.
// Their positions and sizes are provisional: SetRows replaces them through LayOutRows.
void TMultipleEnvelopeScrollableContentView::AddRows(int32_t count) {
  const double zoom = mRows.Count() > 0 ? mRows[0]->Zoom() : 0.1;
  for (int32_t i = 0; i < count; ++i) {
    TPtr<TSingleEnvelopeRackView> row(new TSingleEnvelopeRackView(mpCallbacks, mEnvelopeView.Get()));
    row->SetZoom(zoom);
    row->SetLineResolution(mLineResolution);
    const TSingleEnvelopeRackView* last = mRows.Count() > 0 ? mRows[mRows.Count() - 1].Get() : nullptr;
    row->SetPosition(last ? last->Position().mX + last->Width() : 0, 0);
    row->SetRowSize(std::max(1, Width() / std::max(1, mRows.Count() + count)), Height());
    mRows.Append(row);
    AddChild(row);
  }
  LayOutMargins();
}

void TMultipleEnvelopeScrollableContentView::RemoveRows(int32_t count) {
  TEnvelopeView* view = mEnvelopeView.Get();
  for (int32_t i = 0; i < count && mRows.Count() > 0; ++i) {
    const int32_t last = mRows.Count() - 1;
    // The selection moves to the left neighbour before its row goes, so the selected index still
    // names a row. With one row left there is no neighbour to select.
    if (view && view->SelectedRack() == last && last > 0) view->SelectRack(last - 1);
    // The child is detached while the list still holds its reference; after RemoveAt the index
    // would no longer be valid.
    RemoveChild(mRows[last].Get());
    mRows.RemoveAt(last);
  }
  LayOutMargins();
}

void TMultipleEnvelopeScrollableContentView::SetRowMargin(int32_t margin) {
  if (margin == mRowMargin) return;
  mRowMargin = margin;
  LayOutMargins();
}

// Side margins appear just at the two outer ends, so neighbouring graphs join without a gap. Three
// rows with a margin of 6 get left margins 6, 0, 0 and right margins 0, 0, 6.
void TMultipleEnvelopeScrollableContentView::LayOutMargins() {
  const int32_t count = mRows.Count();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t left = count == 1 || i == 0 ? mRowMargin : 0;
    const int32_t right = count == 1 || i == count - 1 ? mRowMargin : 0;
    mRows[i]->SetMargins(left, right, mRowMargin, mRowMargin);
  }
}

// The value is stored too, because AddRows gives it to rows created later.
int32_t TMultipleEnvelopeScrollableContentView::SetLineResolution(int32_t resolution) {
  mLineResolution = resolution;
  for (const TPtr<TSingleEnvelopeRackView>& row : mRows) row->SetLineResolution(resolution);
  return mRows.Count();
}

int32_t TMultipleEnvelopeScrollableContentView::TotalVisibleLength() const {
  int32_t total = 0;
  for (const TPtr<TSingleEnvelopeRackView>& row : mRows) total += row->VisibleLength();
  return total;
}

// Shares out the width in proportion to the visible lengths. Starts are truncated from a running
// sum, so rounding errors do not add up: lengths 16 and 48 in 90 pixels end at 22.5 and 90, giving
// widths 22 and 68. A very short row still gets one pixel.
void TMultipleEnvelopeScrollableContentView::LayOutRows(int32_t width) {
  const double total = std::max(1, TotalVisibleLength());
  double f = 0.0;
  for (const TPtr<TSingleEnvelopeRackView>& row : mRows) {
    const int32_t start = int32_t(f);
    f += row->VisibleLength() / total * width;
    const int32_t rowWidth = std::clamp(int32_t(f) - start, 1, std::max(width, 1));
    row->SetRowSize(rowWidth, Height());
    row->SetPosition(start, 0);
    // The zoom depends on the length as well as the width, so it is fitted again even for a row
    // whose size stays the same.
    row->FitZoom();
  }
}

// Turns a pixel of the content into a position. If the second row starts at 200 and is 100 wide,
// pixel 250 gives 1.5.
double TMultipleEnvelopeScrollableContentView::PositionAtPixel(int32_t x) const {
  const int32_t count = mRows.Count();
  if (count == 0) return 0.0;
  int32_t index = count - 1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t start = mRows[i]->Position().mX;
    const bool nextAfter = i + 1 >= count || mRows[i + 1]->Position().mX > x;
    if (start <= x && nextAfter) {
      index = i;
      break;
    }
  }
  const TSingleEnvelopeRackView* row = mRows[index].Get();
  const double part = double(x - row->Position().mX) / std::max(row->Width(), 1);
  // The fraction stays below 1 so that the whole part keeps naming this row, also for pixels
  // beyond the last row's right edge.
  return index + std::clamp(part, 0.0, 0.9999);
}

int32_t TMultipleEnvelopeScrollableContentView::PixelAtPosition(double position) const {
  if (mRows.Count() == 0) return 0;
  const int32_t index = std::clamp(int32_t(position), 0, mRows.Count() - 1);
  const TSingleEnvelopeRackView* row = mRows[index].Get();
  return row->Position().mX + int32_t(std::lround((position - index) * row->Width()));
}

// A row counts as visible when its shown part exceeds a quarter of the view or a quarter of the
// row. With 120 pixels showing, a row of 400 passes in a view of 1000, because 480 is more than
// 400.
bool TMultipleEnvelopeScrollableContentView::IsRowVisible(int32_t index) const {
  const TSingleEnvelopeRackView* row = Row(index);
  if (!row) return false;
  const TRect& visible = row->VisibleRect();
  const int32_t visibleWidth = VisibleAreaRect().mWidth;
  return visible.mWidth * 4 > visibleWidth || visible.mWidth * 4 > row->Width();
}

bool TMultipleEnvelopeScrollableContentView::IsPositionVisible(double position) const {
  const int32_t pixel = PixelAtPosition(position) - ScrollOffset().mX;
  return pixel > 0 && pixel < VisibleAreaRect().mWidth;
}

// The span is the number of rows to show, possibly a fraction. It has to be stored first, since
// the scroller's SetRange calls back into RelayoutLocked, which reads it.
void TMultipleEnvelopeScrollableContentView::SetSpan(double span) {
  mSpan = span;
  if (auto* scroller = dynamic_cast<TMultipleEnvelopeScrollerView*>(Scroller())) {
    scroller->SetRange(TMultipleEnvelopeScrollerView::ToUnits(span));
  }
}

// Keeps the position now at the left edge, read before the relayout moves the rows. The view must
// already report its zoom as locked, otherwise SetRange stores the range and does nothing more.
void TMultipleEnvelopeScrollableContentView::LockZoom() {
  mPosition = PositionAtPixel(ScrollOffset().mX);
  SetSpan(mSpan);
}

void TMultipleEnvelopeScrollableContentView::UnlockZoom() {
  if (auto* scroller = dynamic_cast<TMultipleEnvelopeScrollerView*>(Scroller())) {
    scroller->ResetScroll();
  }
}

void TMultipleEnvelopeScrollableContentView::SetPosition(double position) {
  mPosition = position;
  const int32_t visibleWidth = VisibleAreaRect().mWidth;
  int32_t left = -PixelAtPosition(position);
  // Keeps the view filled: content of 1000 in a view of 400 can move no further left than -600,
  // even if the position lies at pixel 700. mPosition still holds the requested value.
  if (visibleWidth < Width()) left = std::clamp(left, visibleWidth - Width(), 0);
  TView::SetPosition(left, TView::Position().mY);
}

// Sizes the content so that mSpan rows, starting at mPosition, fill the visible width. The
// position is snapped to a step, the time units inside the span are counted, and the total width
// is scaled by total units over shown units.
void TMultipleEnvelopeScrollableContentView::RelayoutLocked(int32_t visibleWidth) {
  const int32_t n = mRows.Count();
  if (n == 0 || visibleWidth <= 0 || Height() <= 0) return;
  const double step = Step();
  double span = mSpan;
  const auto toStep = [&](double p) { return std::round(p / step) * step; };
  double position = toStep(mPosition);
  // Moves the start left until the span fits. With four rows, a span of 2 and a step of 1,
  // position 3 becomes 2. If even position 0 leaves too little room, the span shrinks to the
  // number of rows.
  while (span > n - position) {
    if (position <= 0.0) {
      span = n;
      break;
    }
    position -= step;
  }
  position = std::max(0.0, toStep(position));
  const int32_t first = std::min(int32_t(position), n - 1);
  const int32_t firstLength = mRows[first]->VisibleLength();
  // Offset into the first row in whole time units, held below its length so that at least one unit
  // of it is shown.
  const int32_t e =
      std::clamp(int32_t(std::lround((position - first) * firstLength)), 0, firstLength - 1);
  double end = position + span;
  // An end exactly on the right edge would index a row past the last one, so it is put just inside
  // the last row.
  if (int32_t(end) >= n) end = n - 1 + 0.999999;
  const int32_t last = int32_t(end);
  // Adds the rest of the first row, the whole rows between and the shown part of the last. Rows of
  // 64, 64, 64 and 63 from position 0.5 with span 2 give 32 + 64 + 32 = 128 units. Of 255 in
  // total, a view of 512 pixels then needs a content width of 1020. A span inside one row is
  // counted directly instead.
  int64_t units = firstLength - e;
  for (int32_t i = first + 1; i < last; ++i) units += mRows[i]->VisibleLength();
  if (last > first) units += std::lround((end - last) * mRows[last]->VisibleLength());
  else units = std::lround((end - position) * firstLength);
  units = std::max<int64_t>(units, 1);
  const int32_t width = std::max<int32_t>(
      1, int32_t(std::lround(double(TotalVisibleLength()) / double(units) * visibleWidth)));
  SetSize(width, Height());
  LayOutRows(width);
  // Has to come last, as it turns the position into pixels using the rows' new places and widths.
  // It also stores the position rounded to a whole time unit.
  SetPosition(first + double(e) / firstLength);
}

// The widest zoom gives each time unit the view's pixels per step, or 8 without a view.
TSurfaceSize TMultipleEnvelopeScrollableContentView::MaximumSize() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  const int32_t perStep = view ? view->PixelsPerStep() : 8;
  return TSurfaceSize{std::max(1, perStep * TotalVisibleLength()), Height()};
}

// Unlocked, the factor zooms around the mouse; locked, the factor is ignored and the direction
// changes the zoom level by one step. False means there was nothing to zoom, and the scroller then
// falls back to its base class.
bool TMultipleEnvelopeScrollableContentView::Wheel(int32_t x, float factor, int direction) {
  TEnvelopeView* view = mEnvelopeView.Get();
  auto* scroller = dynamic_cast<TMultipleEnvelopeScrollerView*>(Scroller());
  if (!view || !scroller || !scroller->ScrollsOnSomeAxis()) return false;
  if (!view->IsZoomLocked()) {
    ZoomHorizontallyAround(factor, ToContentX(x));
    LayOutRows(Width());
    return true;
  }
  // Must be read before the zoom changes, because the rows have other widths afterwards. If this
  // position ends up at pixel 900 and the mouse is 100 pixels into the view, the new left edge is
  // pixel 800.
  const double before = PositionAtPixel(ToContentX(x));
  const int32_t offsetInView = x - VisibleAreaRect().mX;
  direction < 0 ? view->ZoomIn() : view->ZoomOut();
  // Scroll so that the position under the mouse stays there, as near as
  // the scroller's step allows.
  const int32_t pixel = PixelAtPosition(before) - offsetInView;
  scroller->SetHorizontalOffset(
      TMultipleEnvelopeScrollerView::ToUnits(PositionAtPixel(std::max(0, pixel))), false);
  return true;
}

bool TMultipleEnvelopeScrollableContentView::OnMouseWheelUp(int32_t x, int32_t, int32_t) {
  return Wheel(x, 0.75f, -1);
}

bool TMultipleEnvelopeScrollableContentView::OnMouseWheelDown(int32_t x, int32_t, int32_t) {
  return Wheel(x, 1.25f, 1);
}

void TMultipleEnvelopeScrollableContentView::OnResized() { LayOutRows(Width()); }

// Reacts after the change, when the new length can be read. Locked, the content width is computed
// again to keep the span of rows; unlocked, the width stays and is shared out anew.
void TMultipleEnvelopeScrollableContentView::OnLengthChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  TEnvelopeView* view = mEnvelopeView.Get();
  if (view && view->IsZoomLocked()) {
    RelayoutLocked(VisibleAreaRect().mWidth);
  } else {
    LayOutRows(Width());
  }
}

// ---- the scroller

TMultipleEnvelopeScrollerView::TMultipleEnvelopeScrollerView(bool withScrollBars,
                                                             TEnvelopeView* envelopeView)
    : TScrollerView(kZoomableScrollBar, withScrollBars ? kScrollBarAlways : kScrollBarNone,
                    kPlainScrollBar, kScrollBarNone),
      mEnvelopeView(envelopeView),
      mScrollBars(withScrollBars) {}

int32_t TMultipleEnvelopeScrollerView::ToUnits(double position) {
  return int32_t(std::lround(position * kUnitsPerEnvelope));
}

// The logarithm makes the levels even steps in ratio: within the limits, doubling the bar width
// raises the level by one.
int TMultipleEnvelopeScrollerView::ZoomLevelForBarWidth(int64_t width) {
  const double v = double(std::clamp<int64_t>(width, kSmallestBarWidth, kLargestBarWidth));
  return std::clamp(int(std::lround(std::log2(v * 0.00025601638))), 0, 15);
}

TMultipleEnvelopeScrollableContentView* TMultipleEnvelopeScrollerView::Rows() const {
  return dynamic_cast<TMultipleEnvelopeScrollableContentView*>(ContentView());
}

// Translates a pulled scroll bar handle into a zoom level. While mUpdating is set, SetRange leaves
// mPosition alone, so the bar does not jump under the mouse; the earlier value is restored to
// allow nested calls.
void TMultipleEnvelopeScrollerView::OnZoomBarResized(int64_t width) {
  const TPtr<TEnvelopeView> view(mEnvelopeView.Get());
  if (!view || !view->IsZoomLocked()) return;
  const int32_t v = int32_t(std::clamp<int64_t>(width, kSmallestBarWidth, kLargestBarWidth));
  const bool wasUpdating = mUpdating;
  mUpdating = true;
  const int level = ZoomLevelForBarWidth(v);
  if (level != view->ZoomLevel()) view->SetZoomLevel(level);
  // The bar pulled over everything while the level shows less: one more.
  if (v == ContentWidth() && mRange < v) view->ZoomOut();
  mUpdating = wasUpdating;
  // Written after the level change, since SetRange puts the level's own range here and the bar
  // should keep the size it was pulled to.
  mZoomValue = v;
  PollBars();
}

bool TMultipleEnvelopeScrollerView::ZoomLocked() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view && view->IsZoomLocked();
}

void TMultipleEnvelopeScrollerView::ResetScroll() {
  SetHorizontalBarMode(kZoomContentSize);
  SetScrollStep(1, 1);
  PollBars();
}

// Takes the range to show, in position units. While unlocked it is just remembered.
void TMultipleEnvelopeScrollerView::SetRange(int32_t range) {
  mRange = range;
  if (!ZoomLocked()) return;
  mZoomValue = range;
  SetHorizontalBarMode(kZoomVisibleSize);
  if (TMultipleEnvelopeScrollableContentView* content = Rows()) {
    content->RelayoutLocked(ClipperRect().mWidth);
    // The relayout may have snapped or shifted the position, so it is read back, except while the
    // bar itself is being pulled.
    if (!mUpdating) mPosition = ToUnits(content->Position());
  }
  // The step is one row, or the whole range when less than a row shows. The position is put back
  // afterwards so that setting the step cannot alter it.
  const int32_t kept = mPosition;
  SetScrollStep(std::min(range, kUnitsPerEnvelope), 1);
  mPosition = kept;
  PollBars();
}

// Offset, visible width and content width switch between pixels and position units on the same
// condition; mixing them would give the bar wrong proportions.
int32_t TMultipleEnvelopeScrollerView::HorizontalOffset() const {
  return ZoomLocked() ? mPosition : TScrollerView::HorizontalOffset();
}

void TMultipleEnvelopeScrollerView::SetHorizontalOffset(int32_t offset, bool smooth) {
  TMultipleEnvelopeScrollableContentView* content = Rows();
  if (!ZoomLocked() || !content) {
    TScrollerView::SetHorizontalOffset(offset, smooth);
    return;
  }
  // Holds a reference so that the scroller outlives the calls below.
  const TPtr<TView> keep(this);
  const int32_t whole = ContentWidth();
  // Keeps the offset as requested, before snapping, so that small movements of the bar can add up
  // to a whole step. With four rows and one showing, the largest offset is three rows.
  mPosition = std::clamp(offset, 0, std::max(whole - VisibleWidth(), 0));
  // The content shows whole steps: a row, or a part of one when zoomed in.
  const double step = content->Step();
  const int32_t snapped = SnapOffset(mPosition, ToUnits(step), whole, ToUnits(content->Span()));
  // Lays out again just when the snapped offset differs from the step already shown. The position
  // is set first because RelayoutLocked starts from it.
  if (snapped != ToUnits(std::round(content->Position() / step) * step)) {
    content->SetPosition(double(snapped) / kUnitsPerEnvelope);
    content->RelayoutLocked(ClipperRect().mWidth);
  }
  PollBars();
}

int32_t TMultipleEnvelopeScrollerView::VisibleWidth() const {
  return ZoomLocked() ? mZoomValue : TScrollerView::VisibleWidth();
}

void TMultipleEnvelopeScrollerView::SetVisibleWidth(int32_t width) { OnZoomBarResized(width); }

// Counts at least one row, so the bar has a non-empty range even without content.
int32_t TMultipleEnvelopeScrollerView::ContentWidth() const {
  if (!ZoomLocked()) return TScrollerView::ContentWidth();
  const TMultipleEnvelopeScrollableContentView* content = Rows();
  return ToUnits(content ? std::max(content->RowCount(), 1) : 1);
}

void TMultipleEnvelopeScrollerView::SetContentWidth(int32_t width) {
  // Locked, the rows' count is the width.
  if (!ZoomLocked()) TScrollerView::SetContentWidth(width);
}

// Switches between the selected row alone and a wider view. Locked, a visible row at kZoom1 goes
// to kZoomFull; otherwise the level is set first and the row scrolled to afterwards, as the
// offset's limit depends on the visible width. Without a selected row the base class decides.
void TMultipleEnvelopeScrollerView::ResetHorizontalZoom() {
  const TPtr<TEnvelopeView> view(mEnvelopeView.Get());
  TMultipleEnvelopeScrollableContentView* content = Rows();
  if (!view || !content || !content->Row(view->SelectedRack())) {
    TScrollerView::ResetHorizontalZoom();
    return;
  }
  const int32_t rack = view->SelectedRack();
  if (!ZoomLocked()) {
    ResetUnlockedZoom(*content, rack);
  } else if (content->IsRowVisible(rack) && view->ZoomLevel() == TEnvelopeView::kZoom1) {
    view->SetZoomLevel(TEnvelopeView::kZoomFull);
  } else {
    view->SetZoomLevel(TEnvelopeView::kZoom1);
    SetHorizontalOffset(rack * kUnitsPerEnvelope, false);
  }
}

// Unlocked counterpart: a row that already fills the view returns to the base class's reset zoom,
// otherwise the row is made to fill it.
void TMultipleEnvelopeScrollerView::ResetUnlockedZoom(
    TMultipleEnvelopeScrollableContentView& content, int32_t rack) {
  // Within this many pixels of both edges the row counts as filling the view.
  constexpr int32_t kCoverSlack = 5;
  const TSingleEnvelopeRackView* row = content.Row(rack);
  const int32_t left = content.ScrollOffset().mX;
  const int32_t right = left + ClipperRect().mWidth;
  const int32_t start = row->Position().mX;
  if (content.IsRowVisible(rack) && start <= left + kCoverSlack &&
      start + row->Width() >= right - kCoverSlack) {
    TScrollerView::ResetHorizontalZoom();
    return;
  }
  // The factor is the row's share of the strip: 64 units of 256 give 0.25.
  content.SetHorizontalZoomFactor(float(row->VisibleLength()) /
                                  float(std::max(content.TotalVisibleLength(), 1)));
  // The row's place is read again here, because the start taken above dates from before the zoom.
  SetHorizontalOffset(row->Position().mX, false);
}

// The content gets the wheel first; the base class scrolls when the content declines.
bool TMultipleEnvelopeScrollerView::OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) {
  auto* content = dynamic_cast<TMultipleEnvelopeScrollableContentView*>(ContentView());
  return (content && content->OnMouseWheelUp(x, y, flags)) ||
         TScrollerView::OnMouseWheelUp(x, y, flags);
}

bool TMultipleEnvelopeScrollerView::OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) {
  auto* content = dynamic_cast<TMultipleEnvelopeScrollableContentView*>(ContentView());
  return (content && content->OnMouseWheelDown(x, y, flags)) ||
         TScrollerView::OnMouseWheelDown(x, y, flags);
}

}  // namespace velmora
