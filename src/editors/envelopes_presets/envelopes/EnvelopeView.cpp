/*
 * Shows a row of envelope racks in a scroller and turns view-level requests into calls on those
 * racks and their graphs. Display setters write to the content view, the racks or the callback
 * table between a before and an after notification, and the getters read back from rack 0 or the
 * selected rack, with defaults when there is none. Zoom has two modes: locked, where the zoom
 * level fixes how many envelopes the view spans, and unlocked, where the content keeps its own
 * pixel width. The line tool is a small state machine over press and release, held in mLineStart,
 * mLineEnd and mRubberBand.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"

#include <algorithm>
#include <cmath>

#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeRackViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTimePixelConverter.h"
#include "editors/envelopes_presets/envelopes/EnvelopeViewMarker.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

namespace {

// The timer only clears a rubber band whose pointer has left the view, so a coarse period is
// enough.
constexpr int32_t kHoverCheckMs = 1000;
// The line tool ignores presses and releases that carry this bit, so a held button cannot add
// further points.
constexpr int32_t kAutoRepeatFlag = 0x10;
// Envelopes spanned at each zoom level, with the level as index. The last entry is just larger
// than usual rack counts: OnZoomLevelChanged cuts it to the number of racks, so 6 racks give a
// span of 6.
constexpr double kZoomFactors[] = {1.0 / 256, 1.0 / 128, 1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8,
                                   1.0 / 4,   1.0 / 2,   1.0,      2.0,      4.0,      8.0,
                                   16.0,      32.0,      64.0,     1000.0};
// Must keep the order and length of kZoomFactors, as both are indexed by the same level.
constexpr const char16_t* kZoomNames[] = {u"1/256", u"1/128", u"1/64", u"1/32", u"1/16", u"1/8",
                                          u"1/4",   u"1/2",   u"1",    u"2",    u"4",    u"8",
                                          u"16",    u"32",    u"64",   u"Full"};

}  // namespace

void TEnvelopeView::TZoomLevelNames::Names(TList<TString>& names) {
  for (const char16_t* name : kZoomNames) names.Append(TString(name));
}

// A level outside the table gives 1.0 instead of an out-of-bounds read. The enum has to match the
// table: kZoom1of256 as index 0 and kZoomFull as the last one.
double TEnvelopeView::ZoomFactor(int level) {
  return level >= kZoom1of256 && level <= kZoomFull ? kZoomFactors[level] : 1.0;
}

TEnvelopeView::TEnvelopeView(bool withScrollBars)
    : mZoomLevel(kZoom1), mTitle(u"Envelope Editor") {
  mpScroller = TPtr<TMultipleEnvelopeScrollerView>(new TMultipleEnvelopeScrollerView(withScrollBars, this));
  mpContent = TPtr<TMultipleEnvelopeScrollableContentView>(
      new TMultipleEnvelopeScrollableContentView(&mCallbacks, this));
  mpScroller->SetContentView(mpContent);
  mpScroller->SetClipperDrawMode(1);
  AddChild(mpScroller);
  // The zoom starts locked: the scroller takes its fixed-point bar.
  mpContent->SetSpan(ZoomFactor(kZoom1));
  // Added after the first span is set directly, since the initial level is given to the
  // constructor and no change is reported for it.
  mZoomLevel.AddObserver(this, &TEnvelopeView::OnZoomLevelChanged);
  StartMillisecondTimer(kHoverCheckMs);
}

TEnvelopeView::~TEnvelopeView() {
  StopTimer();
  mZoomLevel.RemoveObserver(this, &TEnvelopeView::OnZoomLevelChanged);
}

// ---- content

void TEnvelopeView::SetEnvelope(TEnvelope* envelope, const TString& name) {
  TList<TEntry> entries;
  entries.Append(TEntry{envelope, name});
  SetEnvelopes(entries);
}

// Replaces the racks. A selection past the end moves to the last rack: rack 7 selected with 3 new
// entries becomes rack 2, and an empty list gives 0.
void TEnvelopeView::SetEnvelopes(const TList<TEntry>& entries) {
  mCursor = -1;
  // The line hook may replace the envelopes in the middle of a stroke; the picks must survive
  // that, or the second press would start a new line.
  if (!mLineCallbackRunning) ClearLineState();
  if (mSelectedRack >= entries.Count()) mSelectedRack = std::max(0, int32_t(entries.Count()) - 1);
  mpContent->SetRows(entries);
  // The new rows still need a layout for the present size and zoom mode.
  OnResized();
}

int32_t TEnvelopeView::RackCount() const { return mpContent->RowCount(); }

TSingleEnvelopeRackView* TEnvelopeView::Rack(int32_t index) const { return mpContent->Row(index); }

// Null when the selected index has no rack, so callers test the result before use.
TEnvelopeGraphView* TEnvelopeView::SelectedGraph() const {
  const TSingleEnvelopeRackView* rack = Rack(mSelectedRack);
  return rack ? rack->Graph() : nullptr;
}

TEnvelope* TEnvelopeView::SelectedEnvelope() const {
  const TEnvelopeGraphView* graph = SelectedGraph();
  return graph ? graph->Envelope().Get() : nullptr;
}

// Changes the selection silently; only SelectRackAt wraps it in mSelectedRackChanged. The index is
// not checked: one out of range leaves all racks inactive.
void TEnvelopeView::SelectRack(int32_t index) {
  mSelectedRack = index;
  for (int32_t i = 0; i < RackCount(); ++i) Rack(i)->SetInactive(i != index);
}

bool TEnvelopeView::IsInsideRows(int32_t x, int32_t y) const {
  return RectContains(mpScroller->ClipperRect(), TPoint{x, y});
}

// True only if the selection changed. A point outside the rows and a point on the rack already
// selected both give false, so the result does not tell whether a rack was hit.
bool TEnvelopeView::SelectRackAt(int32_t x, int32_t y) {
  if (!IsInsideRows(x, y)) return false;
  // Content positions count in racks, so the fraction is cut off: 2.7 is rack 2.
  const int32_t index = int32_t(mpContent->PositionAtPixel(mpContent->ToContentX(x)));
  if (index == mSelectedRack) return false;
  mSelectedRackChanged.NotifyBeforeChange();
  SelectRack(index);
  mSelectedRackChanged.NotifyAfterChange();
  return true;
}

// ---- display settings

void TEnvelopeView::NotifySettings(bool before) {
  // Setters call this in pairs, true before the change and false after it.
  before ? mSettingsChanged.NotifyBeforeChange() : mSettingsChanged.NotifyAfterChange();
}

void TEnvelopeView::SetRowMargin(int32_t margin) { mpContent->SetRowMargin(margin); }

int32_t TEnvelopeView::RowMargin() const { return mpContent->RowMargin(); }

void TEnvelopeView::SetLineResolution(int32_t resolution) {
  if (resolution == LineResolution()) return;
  // The large editor copies the ruler's unit from here.
  NotifySettings(true);
  mpContent->SetLineResolution(resolution);
  NotifySettings(false);
}

int32_t TEnvelopeView::LineResolution() const { return mpContent->LineResolution(); }

void TEnvelopeView::SetHexTimeTexts(bool hex) {
  NotifySettings(true);
  for (int32_t i = 0; i < RackCount(); ++i) Rack(i)->SetHexLabels(hex);
  NotifySettings(false);
}

// The grid is kept by the racks, not by this view. Without racks the observers are notified but
// nothing is stored.
void TEnvelopeView::SetTimeGrid(float step, float factor) {
  NotifySettings(true);
  for (int32_t i = 0; i < RackCount(); ++i) Rack(i)->SetTimeGrid(step, factor);
  NotifySettings(false);
}

// The defaults 1 and 4 stand when there is no rack. Rack 0 can answer for the others because
// SetTimeGrid writes the same values to each.
void TEnvelopeView::TimeGrid(float& step, float& factor) const {
  step = 1.0f;
  factor = 4.0f;
  if (const TSingleEnvelopeRackView* rack = Rack(0)) rack->TimeConverter()->TimeGrid(step, factor);
}

void TEnvelopeView::SetGraphParameter(float divisions) {
  NotifySettings(true);
  for (int32_t i = 0; i < RackCount(); ++i) Rack(i)->Graph()->SetValueGridDivisions(divisions);
  NotifySettings(false);
}

float TEnvelopeView::GraphParameter() const {
  const TEnvelopeGraphView* graph = SelectedGraph();
  return graph ? graph->ValueGridDivisions() : 4.0f;
}

void TEnvelopeView::SetValueConverters(const TPtr<TValueConverter<float>>& valueTexts,
                                       const TPtr<TValueConverter<float>>& valueSteps,
                                       const TRange<float>& shownValueRange,
                                       const TPtr<TReferenceCountable>& timeTexts,
                                       const TRange<float>& extra) {
  NotifySettings(true);
  for (int32_t i = 0; i < RackCount(); ++i) {
    Rack(i)->Graph()->SetValueConverters(valueTexts, valueSteps, shownValueRange, timeTexts, extra);
  }
  NotifySettings(false);
}

void TEnvelopeView::SetGenerateResolution(int32_t steps) {
  NotifySettings(true);
  mGenerateResolution = steps;
  NotifySettings(false);
}

// -1 means no resolution of its own, so the result follows later changes of the line resolution.
int32_t TEnvelopeView::GenerateResolution() const {
  return mGenerateResolution == -1 ? LineResolution() : mGenerateResolution;
}

void TEnvelopeView::AddMarker(const TPtr<TEnvelopeViewMarker>& marker) {
  TEnvelopeGraphView* graph = SelectedGraph();
  if (!graph || !marker) return;
  NotifySettings(true);
  // The marker gets its view before the graph receives it.
  marker->SetEnvelopeView(this);
  graph->AddMarker(marker);
  NotifySettings(false);
}

void TEnvelopeView::RemoveMarkers() {
  TEnvelopeGraphView* graph = SelectedGraph();
  if (!graph) return;
  NotifySettings(true);
  graph->RemoveAllMarkers();
  NotifySettings(false);
}

int32_t TEnvelopeView::PixelToTime(int32_t x) const {
  const TEnvelopeGraphView* graph = SelectedGraph();
  return graph ? graph->TimeAtPixel(x) : 0;
}

int32_t TEnvelopeView::SnapTimeToGrid(double time) const {
  if (const TSingleEnvelopeRackView* rack = Rack(0)) rack->TimeConverter()->SnapTime(time);
  return int32_t(std::lround(time));
}

// Hook and context change within one notification pair, so an observer of the after-change call
// never sees a new hook with the old context.
template <typename THook>
void TEnvelopeView::SetHook(THook& slot, void*& slotContext, THook hook, void* context) {
  NotifySettings(true);
  slot = hook;
  slotContext = context;
  NotifySettings(false);
}

void TEnvelopeView::SetPlayingPositionsProvider(TCallbacks::TPlayingPositions provider,
                                                void* context) {
  SetHook(mCallbacks.mPlayingPositions, mCallbacks.mpPlayingPositionsContext, provider, context);
}

void TEnvelopeView::SetEditTimeCallback(TCallbacks::TEditPoint callback, void* context) {
  SetHook(mCallbacks.mEditPointTime, mCallbacks.mpEditPointTimeContext, callback, context);
}

void TEnvelopeView::SetEditValueCallback(TCallbacks::TEditPoint callback, void* context) {
  SetHook(mCallbacks.mEditPointValue, mCallbacks.mpEditPointValueContext, callback, context);
}

void TEnvelopeView::SetSnapCallback(TCallbacks::TSnap callback, void* context) {
  SetHook(mCallbacks.mSnap, mCallbacks.mpSnapContext, callback, context);
}

TRange<float> TEnvelopeView::ShownValueRange() const {
  const TEnvelopeGraphView* graph = SelectedGraph();
  return graph ? graph->ValueRange() : TRange<float>{0.0f, 1.0f};
}

TPtr<TValueConverter<float>> TEnvelopeView::ValueTextConverter() const {
  const TEnvelopeGraphView* graph = SelectedGraph();
  return graph ? graph->LabelConverter() : TPtr<TValueConverter<float>>();
}

TPtr<TValueConverter<float>> TEnvelopeView::ValueStepConverter() const {
  const TEnvelopeGraphView* graph = SelectedGraph();
  return graph ? graph->ValueConverter() : TPtr<TValueConverter<float>>();
}

// The time texts are handed over as a plain TReferenceCountable, hence the cast; the result is
// empty when there is no rack or the object is not a float converter.
TPtr<TValueConverter<float>> TEnvelopeView::TimeTextConverter() const {
  const TSingleEnvelopeRackView* rack = Rack(0);
  return TPtr<TValueConverter<float>>(
      rack ? dynamic_cast<TValueConverter<float>*>(rack->Graph()->ValueTexts().Get()) : nullptr);
}

// At least 1, so a fine grid still gives a usable whole step: 0.25 rounds to 0 and is raised to 1.
int32_t TEnvelopeView::TimeGridStep() const {
  const TSingleEnvelopeRackView* rack = Rack(0);
  if (!rack) return 1;
  double time = 0.0;
  return std::max(1, int32_t(std::lround(rack->TimeConverter()->SnapTime(time))));
}

// Goes through the setters, so observers here get several notification pairs. If the source has no
// racks, the converters, value grid and hex setting of this view stay as they are.
void TEnvelopeView::CopySettingsFrom(const TEnvelopeView& source) {
  if (const TEnvelopeGraphView* graph = source.SelectedGraph()) {
    SetValueConverters(graph->LabelConverter(), graph->ValueConverter(), graph->ValueRange(),
                       graph->ValueTexts(), graph->SecondRange());
    SetGraphParameter(graph->ValueGridDivisions());
  }
  SetLineResolution(source.LineResolution());
  float step = 1.0f;
  float factor = 4.0f;
  source.TimeGrid(step, factor);
  SetTimeGrid(step, factor);
  // Copies the raw member, not GenerateResolution(), so that -1 keeps following the line
  // resolution here too.
  SetGenerateResolution(source.mGenerateResolution);
  if (const TSingleEnvelopeRackView* rack = source.Rack(0)) {
    SetHexTimeTexts(rack->TimeConverter()->HexLabels());
  }
  SetRowMargin(source.RowMargin());
  mLengthRange = source.mLengthRange;
  mShowsFullLength = source.mShowsFullLength;
  NotifySettings(true);
  // Replaces all hooks together with their contexts, so they act on the same objects as the
  // source's hooks. A toolbar on this view needs InstallEditHooks() afterwards to get its own
  // back.
  mCallbacks = source.mCallbacks;
  NotifySettings(false);
  RemoveMarkers();
  if (const TEnvelopeGraphView* graph = source.SelectedGraph()) {
    for (const TPtr<TEnvelopeViewMarker>& marker : graph->Markers()) {
      // Each marker is cloned, because AddMarker ties a marker to one view and sharing it would
      // take it from the source.
      AddMarker(TPtr<TEnvelopeViewMarker>(new TEnvelopeViewMarker(*marker)));
    }
  }
}

// ---- tools

bool TEnvelopeView::IsDrawToolEnabled() const {
  // Rack 0 speaks for the rest, as the setter switches the tool on every rack.
  const TSingleEnvelopeRackView* rack = Rack(0);
  return rack && rack->Graph()->IsDrawToolOn();
}

void TEnvelopeView::SetDrawToolEnabled(bool enabled) {
  if (enabled) {
    // The draw and line tools exclude each other, so the other one goes off first, along with a
    // line already started.
    SetLineToolEnabled(false);
    ClearLineState();
  }
  for (int32_t i = 0; i < RackCount(); ++i) Rack(i)->Graph()->SetDrawTool(enabled);
}

bool TEnvelopeView::IsLineToolEnabled() const {
  const TSingleEnvelopeRackView* rack = Rack(0);
  return rack && rack->Graph()->IsLineToolOn();
}

// Switching off drops a half-drawn line; switching on again while a line is under way keeps its
// start.
void TEnvelopeView::SetLineToolEnabled(bool enabled) {
  if (enabled) {
    for (int32_t i = 0; i < RackCount(); ++i) Rack(i)->Graph()->SetDrawTool(false);
  } else {
    ClearLineState();
  }
  for (int32_t i = 0; i < RackCount(); ++i) Rack(i)->Graph()->SetLineTool(enabled);
}

bool TEnvelopeView::SelectedEnvelopeHasPoints() const {
  const TEnvelope* envelope = SelectedEnvelope();
  return envelope && envelope->HasPoints();
}

bool TEnvelopeView::HasSelectedPoint() const {
  const TEnvelopeGraphView* graph = SelectedGraph();
  return graph && graph->HasCurrentPoint();
}

// 0 is also a valid time, so callers that must tell the cases apart ask HasSelectedPoint() first.
int32_t TEnvelopeView::SelectedPointTime() const {
  return HasSelectedPoint() ? SelectedGraph()->CurrentPointTime() : 0;
}

void TEnvelopeView::SetSelectedPointTime(int32_t time) {
  if (TEnvelopeGraphView* graph = SelectedGraph()) graph->MoveCurrentPoint(time);
}

float TEnvelopeView::SelectedPointValue() const {
  const TEnvelopeGraphView* graph = SelectedGraph();
  return graph ? graph->CurrentPointValue() : 0.0f;
}

void TEnvelopeView::SetSelectedPointValue(float value) {
  if (TEnvelopeGraphView* graph = SelectedGraph()) graph->SetCurrentPointValue(value);
}

// ---- zoom

void TEnvelopeView::SetZoomLevel(int level) {
  // A span wider than the racks becomes Full. With 3 racks, the level for 2 is kept but the one
  // for 4 turns into Full; with no racks every level does.
  if (ZoomFactor(level) > RackCount()) level = kZoomFull;
  mZoomLevel.SetValue(level);
}

void TEnvelopeView::ZoomOut() { SetZoomLevel(std::clamp(ZoomLevel() + 1, 0, int(kZoomFull))); }

// Skips the levels SetZoomLevel would turn back into Full. With 3 racks, stepping in from Full
// passes 64, 32, 16, 8 and 4 and lands on 2; without the loop the zoom would stay stuck at Full.
void TEnvelopeView::ZoomIn() {
  int level = std::max(0, ZoomLevel() - 1);
  while (level > 0 && ZoomFactor(level) > RackCount()) --level;
  SetZoomLevel(level);
}

void TEnvelopeView::OnZoomLevelChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // Limits the span to the racks present, but to no less than 1, so an empty view still has a
  // valid span.
  mpContent->SetSpan(std::min(ZoomFactor(ZoomLevel()), double(std::max(1, RackCount()))));
}

void TEnvelopeView::LockZoom() {
  // Has to be asked before locking, which changes the layout. The rack is scrolled back only if
  // the user could see it.
  const bool visible = IsRackMostlyVisible(mSelectedRack);
  mZoomLocked = true;
  mpContent->LockZoom();
  if (visible) ScrollToRack(mSelectedRack);
}

void TEnvelopeView::UnlockZoom() {
  mZoomLocked = false;
  mpContent->UnlockZoom();
}

void TEnvelopeView::ToggleZoomLock() { mZoomLocked ? UnlockZoom() : LockZoom(); }

void TEnvelopeView::ZoomOutFully() { mZoomLocked ? SetZoomLevel(kZoomFull) : FitContent(); }

// Makes the content exactly as wide as the visible area, so all racks fit. The zoom level is not
// touched, as it has no say while unlocked.
void TEnvelopeView::FitContent() {
  const int32_t width = std::max(1, mpScroller->ClipperRect().mWidth);
  mpContent->SetSize(width, mpContent->Height());
  mpContent->LayOutRows(width);
  mpContent->ScrollTo(TPoint{0, 0});
}

// Locks first, because the zoom level sets the span in locked mode and ScrollToRack picks its way
// of scrolling by the lock.
void TEnvelopeView::ZoomToCurrent() {
  const int32_t rack = mSelectedRack;
  if (!mZoomLocked) LockZoom();
  SetZoomLevel(kZoom1);
  ScrollToRack(rack);
}

bool TEnvelopeView::IsRackMostlyVisible(int32_t index) const { return mpContent->IsRowVisible(index); }

// Does nothing for a missing rack, for one already in view, or while the content is sliding, so it
// does not fight a running movement.
void TEnvelopeView::ScrollToRack(int32_t index) {
  if (!Rack(index) || IsRackMostlyVisible(index) || mpContent->IsPositionVisible(index) ||
      mpContent->IsSliding()) {
    return;
  }
  if (mZoomLocked) {
    // Locked scrolling counts in fixed units per envelope, unlocked scrolling in the rack's pixel
    // position.
    mpScroller->SetHorizontalOffset(index * TMultipleEnvelopeScrollerView::kUnitsPerEnvelope,
                                    false);
  } else {
    mpContent->ScrollTo(TPoint{Rack(index)->Position().mX, 0});
  }
}

bool TEnvelopeView::HasScrollBars() const { return mpScroller->ScrollsOnSomeAxis(); }

// ---- the line tool

bool TEnvelopeView::LinePress(int32_t x, int32_t y, int32_t flags) {
  // A line takes two clicks. The hook gets 0 on the first press, 1 on the second and 2 on the
  // release that ends the line, in each case before this view's own follow-up. True means the line
  // tool took the press, even if no point was added.
  if ((flags & kAutoRepeatFlag) || !IsInsideRows(x, y)) return false;
  // Selecting first lets the second click land on another rack, so a line can run across
  // envelopes.
  SelectRackAt(x, y);
  TEnvelopeGraphView* graph = SelectedGraph();
  if (!graph || !graph->IsLineToolOn()) return false;
  // Keeps SetEnvelopes from clearing the picks if the hook calls it.
  mLineCallbackRunning = true;
  TEnvelopePoint added;
  if (mLineStart.mRack == -1) {
    if (mCallbacks.mLine) mCallbacks.mLine(mCallbacks.mpLineContext, 0, mpContent.Get(), flags);
    // If no point could be added the pick stays unset, and the next press tries the same stage
    // again.
    if (graph->AddLinePoint(x, y, added)) mLineStart = TLinePick{mSelectedRack, added.mTime, added.mValue};
  } else {
    if (mCallbacks.mLine) mCallbacks.mLine(mCallbacks.mpLineContext, 1, mpContent.Get(), flags);
    if (graph->AddLinePoint(x, y, added)) mLineEnd = TLinePick{mSelectedRack, added.mTime, added.mValue};
  }
  mLineCallbackRunning = false;
  return true;
}

bool TEnvelopeView::LineRelease(int32_t x, int32_t y, int32_t flags) {
  if ((flags & kAutoRepeatFlag) || !IsInsideRows(x, y) || mLineStart.mRack == -1) return false;
  // The picked point followed the mouse until now.
  TLinePick& pick = mLineEnd.mRack == -1 ? mLineStart : mLineEnd;
  if (const TSingleEnvelopeRackView* rack = Rack(pick.mRack)) {
    pick.mTime = rack->Graph()->CurrentPoint().mTime;
    pick.mValue = rack->Graph()->CurrentPoint().mValue;
  }
  // Only the start is set; the line waits for its second click.
  if (mLineEnd.mRack == -1) return true;
  mLineCallbackRunning = true;
  if (mCallbacks.mLine) mCallbacks.mLine(mCallbacks.mpLineContext, 2, mpContent.Get(), flags);
  mLineCallbackRunning = false;
  // Cleared after the hook, so the picks stay in place while it runs.
  ClearLineState();
  return true;
}

void TEnvelopeView::TrackRubberBand(int32_t x, int32_t y) {
  if (mLineStart.mRack == -1) return;
  const TRect rect = AbsoluteRect();
  const bool inside = x >= rect.mX && y >= rect.mY && x < rect.mX + rect.mWidth &&
                      y < rect.mY + rect.mHeight;
  // (-1, -1) stands for no rubber band.
  const TPoint point = inside ? TPoint{x, y} : TPoint{-1, -1};
  // An unchanged point returns here, which avoids a repaint on every call.
  if (point.mX == mRubberBand.mX && point.mY == mRubberBand.mY) return;
  mRubberBand = point;
  Invalidate();
}

void TEnvelopeView::ClearLineState() {
  // A default TLinePick must have rack -1, the value the press and release code takes as not
  // picked.
  mLineStart = TLinePick{};
  mLineEnd = TLinePick{};
  mRubberBand = TPoint{-1, -1};
  Invalidate();
}

void TEnvelopeView::DrawOverlay(TSurface& surface) {
  if (HasRubberBand() && mLineStart.mRack != -1) {
    if (const TSingleEnvelopeRackView* rack = Rack(mLineStart.mRack)) {
      const TEnvelopeGraphView* graph = rack->Graph();
      // The start is kept as time and value and converted on every draw, so the line stays on its
      // point when the zoom or scroll position changes.
      const TPoint from{graph->PixelAtTime(mLineStart.mTime), graph->PixelAtValue(mLineStart.mValue)};
      surface.DrawLine(from, mRubberBand, AutomationThemeColor(TSkinColors::kAutomationPoint), 0.5f);
    }
  }
  TFocusRootView::DrawOverlay(surface);
}

// Covers a pointer that left the view without another TrackRubberBand call; the band then goes at
// the next tick.
void TEnvelopeView::OnTimer() {
  if (!HasRubberBand() || !IsShownInTree()) return;
  const TMainFrameView* frame = MainFrame();
  if (!frame) return;
  const TPoint mouse = frame->LastMousePoint();
  const TRect rect = AbsoluteRect();
  if (mouse.mX < rect.mX || mouse.mY < rect.mY || mouse.mX >= rect.mX + rect.mWidth ||
      mouse.mY >= rect.mY + rect.mHeight) {
    mRubberBand = TPoint{-1, -1};
    Invalidate();
  }
}

// ---- focus and layout

bool TEnvelopeView::WantsFocusOnClick(int32_t, int32_t, int32_t flags) const {
  // Both masks need an exact match: 0x80 passes but 0x90 does not, and low bits of 2 pass but 3
  // does not.
  return mConsumesAllKeys || (flags & 0xF0) == 0x80 || (flags & 0x07) == 2;
}

bool TEnvelopeView::SwallowsFocusClick(int32_t, int32_t, int32_t flags) const {
  return (flags & 0x80) != 0 || (flags & 2) != 0;
}

void TEnvelopeView::OnResized() {
  // The scroller is sized first, because the visible width below is read from its clipper.
  mpScroller->SetSize(Width(), Height());
  const int32_t bar = HasScrollBars() ? TScrollerView::kBarThickness : 0;
  const int32_t visibleWidth = std::max(1, mpScroller->ClipperRect().mWidth);
  // Content wider than the view keeps its width, so 900 stays 900 in a view of 400; it grows only
  // when the view is wider.
  mpContent->SetSize(std::max(mpContent->Width(), visibleWidth), std::max(1, Height() - bar));
  if (mZoomLocked) {
    mpContent->RelayoutLocked(visibleWidth);
  } else {
    mpContent->LayOutRows(mpContent->Width());
  }
}

void TEnvelopeView::OnModifierKeysChanged(int32_t mask) {
  const bool shift = (mask & 1) != 0;
  if (shift == mShiftHeld) return;
  // Stored before the focus test, so the state is right even if the key changed while another view
  // had the focus.
  mShiftHeld = shift;
  if (!HasKeyboardFocus(this)) return;
  if (shift) {
    // A new Shift press discards an extension left from before; on release, a pending one sets the
    // selection range from mCursor.
    mRangeExtensionPending = false;
  } else if (mRangeExtensionPending) {
    if (TEnvelope* envelope = SelectedEnvelope()) envelope->Selection().RangeFromCursor(mCursor);
  }
}

TEnvelopeView* TEnvelopeView::CommandTargetInActiveWindow() {
  TMainFrameView* frame = KeyCommandFrame();
  if (!frame) return nullptr;
  // While a menu entry is being invoked the focus is passed over and only the view under the last
  // mouse point counts.
  return CommandTarget(frame, frame->LastMousePoint(), TMenuEntry::IsInvoking());
}

// Prefers the focused envelope view, then the outermost one under the mouse. Null if neither
// exists.
TEnvelopeView* TEnvelopeView::CommandTarget(TView* root, const TPoint& mouse,
                                            bool underPointerOnly) {
  if (!root) return nullptr;
  if (const TMainFrameView* frame = MainFrameOf(root); frame && !underPointerOnly) {
    if (auto* focused = dynamic_cast<TEnvelopeView*>(frame->FocusedView())) return focused;
  }
  // The static_cast holds because the filter accepts only envelope views; a null result passes
  // through.
  return static_cast<TEnvelopeView*>(
      FindViewUnderPoint(root, mouse, TViewUnderPoint::kOutermost, &IsViewOf<TEnvelopeView>));
}

}  // namespace velmora
