/*
 * Draws a filter's response curve over a cached grid and lets the pointer drag the bands' handles.
 * The band values live in observables reached through weak links, and handle positions are worked
 * out from them whenever needed, so the view holds no copy that could go stale. A drag runs from
 * OnCaptureStarted through OnMouseDrag, which turns screen movement into new values and writes
 * them back, to OnCaptureEnded, which shows the pointer again. Draw does the expensive work late:
 * it renders the grid when the cache is empty and recomputes the curve when it is marked dirty or
 * the sample rate differs.
 */
#include "editors/device_chain/FilterResponseView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/widgets/PointerWarp.h"
#include "gui/widgets/XYPadView.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

namespace {

constexpr float kResponseHandleRadius = 3.5f;
constexpr float kResponseActiveHandleRadius = 5.5f;
constexpr float kResponseDraggedRingRadius = 7.5f;
// The pointer is put back onto a handle that got further away than this.
constexpr int kResponsePointerSlack = 10;
constexpr int kResponseLevelLabelWidth = 22;
constexpr int kResponseOptionsButtonWidth = 15;
constexpr int kResponseOptionsButtonHeight = 14;
constexpr int kResponseAlignLeft = 0;
constexpr int kResponseAlignRight = 1;
constexpr int kResponseAlignCentre = 2;

// A band's value can go away before the view does. Reading then gives the fallback, and
// WriteObserved does nothing.
float ObservedValue(const TWeakPtr<TValue<float>>& link, float fallback) {
  const TValue<float>* value = link.Get();
  return value ? value->Value() : fallback;
}

void WriteObserved(const TWeakPtr<TValue<float>>& link, float value) {
  if (TValue<float>* target = link.Get()) target->SetValue(value);
}

}  // namespace

// The button gets only its size here. Its place depends on the view's size and is set in
// OnResized.
TFilterResponseView::TFilterResponseView(const std::vector<TFilterParameter>& handles)
    : mpOptionsButton(new TButton()), mHandles(handles) {
  const TPtr<TRecolorableBitmap> arrow = LoadKeyedSkinIcon(TString(u"Icons/ArrowDown.bmp"));
  mpOptionsButton->SetBitmaps(arrow, arrow, true);
  mpOptionsButton->SetSize(kResponseOptionsButtonWidth, kResponseOptionsButtonHeight);
  mpOptionsButton->SetToolTip(ExpandProductMacros(TString(u"Configure view options.")));
  mpOptionsButton->SetClickedCallback([this] { OpenOptionsMenu(); });
  AddChild(mpOptionsButton);
}

TFilterResponseView::~TFilterResponseView() {
  // Dying in a drag ends no capture: the pointer would stay hidden.
  ShowPointerAfterDrag(mSavedCursor);
}

// Built anew at each call, so a moved view or a changed range takes effect at once.
TFilterResponsePlot TFilterResponseView::Plot() const {
  return TFilterResponsePlot{AbsoluteRect(), DbRange()};
}

// A snapshot that ApplyResponseHandleDrag can edit without touching the band. The index must be
// that of an existing handle, as it is not checked here. Missing values read as 0 dB, 1000 Hz and
// the narrowest width.
TResponseHandleValues TFilterResponseView::HandleValues(int index) const {
  const TFilterParameter& handle = mHandles[static_cast<std::size_t>(index)];
  TResponseHandleValues values;
  values.mGain = ObservedValue(handle.mGain, 0.0f);
  values.mFrequency = ObservedValue(handle.mFrequency, 1000.0f);
  values.mBandwidth = ObservedValue(handle.mBandwidth, handle.mBandwidthMin);
  values.mBandwidthMin = handle.mBandwidthMin;
  values.mBandwidthMax = handle.mBandwidthMax;
  return values;
}

TPoint TFilterResponseView::HandlePosition(int index) const {
  const TResponseHandleValues values = HandleValues(index);
  return ResponseHandlePosition(Plot(), values.mFrequency, values.mGain);
}

int TFilterResponseView::HandleAt(const TPoint& point) const {
  // Positions are collected in handle order, so the index found there is the handle's own.
  std::vector<TPoint> positions;
  positions.reserve(mHandles.size());
  for (std::size_t i = 0; i < mHandles.size(); ++i)
    positions.push_back(HandlePosition(static_cast<int>(i)));
  return ResponseHandleAt(positions, point);
}

int TFilterResponseView::CurrentRate() const { return CurrentSampleRate(); }

void TFilterResponseView::InvalidateResponse() {
  // Only a mark: several band changes before the next Draw cost one computation.
  mResponseDirty = true;
  Invalidate();
}

void TFilterResponseView::InvalidateAll() {
  mpBackground.Reset();
  InvalidateResponse();
}

// Leaves the curve as it is. Draw also hands this method to the background surface as its restore
// callback, so a cache dropped that way is rendered again by the next Draw.
void TFilterResponseView::DropBackground() {
  mpBackground.Reset();
  Invalidate();
}

void TFilterResponseView::OnResized() {
  // The button is 15 by 14, so these offsets leave 2 pixels to the right and bottom edges.
  mpOptionsButton->SetPosition(Width() - 17, Height() - 16);
  // The curve has one value per column, so a new width calls for a new response as well as a new
  // grid.
  InvalidateAll();
}

TMenuEntry::TEntries TFilterResponseView::OptionsMenuEntries() {
  TMenuEntry::TEntries entries;
  TPtr<TMenuEntry> reset(new TMenuEntry([this] { ResetParameters(); }));
  reset->SetCaption(TString(u"Reset"));
  entries.Append(reset);
  // This is 0 for a range below 2 dB, which matches no entry, so none is checked.
  const int chosen = ResponseChosenMenuRange(DbRange());
  bool first = true;
  for (int range : ResponseMenuRanges()) {
    TPtr<TMenuEntry> entry(new TMenuEntry([this, range] { SetDbRange(float(range)); }));
    entry->SetCaption(ResponseRangeEntryText(range));
    entry->SetChecked(range == chosen);
    entry->SetSecondaryText(first, TString());
    first = false;
    entries.Append(entry);
  }
  return entries;
}

void TFilterResponseView::OpenOptionsMenu() {
  const TRect button = mpOptionsButton->AbsoluteRect();
  // The entries are built at each opening, so the check mark follows the current range.
  const TPtr<TContextMenu> menu(new TContextMenu(this, TString(), OptionsMenuEntries(),
                                                 TPoint{button.mX + 14, button.mY + 14}, false));
}

// The cached grid holds the old skin's colours. The curve needs no new computation, as Draw asks
// for its colours each time.
void TFilterResponseView::OnSkinChanged() { DropBackground(); }

bool TFilterResponseView::WantsMouseCapture(int32_t x, int32_t y, int32_t /*flags*/) {
  // Without handles there is nothing to drag, and the button's area is left out so that a press
  // there does not start a drag.
  if (mHandles.empty()) return false;
  return !RectContains(mpOptionsButton->AbsoluteRect(), TPoint{x, y});
}

void TFilterResponseView::SetHovered(int index) {
  // Moves within the same handle, or over empty space, cause no repaint.
  if (index == mHoveredHandle) return;
  mHoveredHandle = index;
  Invalidate();
}

void TFilterResponseView::PutPointerOnHandle(int index) {
  const TPoint handle = HandlePosition(index);
  WarpPointerTo(*this, handle);
  // The target becomes the last known position, so that the next drag step does not take the jump
  // for a movement by the user.
  mLastPointer = WindowToScreen(*this, handle);
}

void TFilterResponseView::OnCaptureStarted(int32_t x, int32_t y, int32_t /*flags*/) {
  // Kept in screen coordinates, like the position OnMouseDrag compares it with, whereas x and y
  // are used for the hit test against handle positions.
  mLastPointer = PointerScreenPosition();
  mDraggedHandle = HandleAt(TPoint{x, y});
  // A press beside the handles leaves the index at -1: the pointer stays visible, and OnMouseDrag
  // and OnCaptureEnded do nothing.
  if (mDraggedHandle >= 0) HidePointerForDrag(mSavedCursor);
  Invalidate();
}

bool TFilterResponseView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (mDraggedHandle < 0) return false;
  const TPoint pointer = PointerScreenPosition();
  TResponseHandleValues values = HandleValues(mDraggedHandle);
  // The movement comes from the screen position. x and y serve only for the distance check below.
  const uint32_t changed = ApplyResponseHandleDrag(values, DbRange(), pointer.mX - mLastPointer.mX,
                                                   pointer.mY - mLastPointer.mY, flags);
  const TFilterParameter& handle = mHandles[static_cast<std::size_t>(mDraggedHandle)];
  // Only what the step changed is written, so a gain held by Alt or a frequency held by Shift
  // causes no write.
  if (changed & kResponseDragGain) WriteObserved(handle.mGain, values.mGain);
  if (changed & kResponseDragBandwidth) WriteObserved(handle.mBandwidth, values.mBandwidth);
  if (changed & kResponseDragFrequency) WriteObserved(handle.mFrequency, values.mFrequency);
  // Must come before PutPointerOnHandle, which replaces it with the handle's position.
  mLastPointer = pointer;
  if (changed != 0) {
    const TPoint position = HandlePosition(mDraggedHandle);
    // The handle can lag behind the pointer: 10 pixels sideways are 10 / 140 of a decade, which on
    // a plot 210 columns wide (70 per decade) is only 5 pixels. Control and the value limits widen
    // the gap until the pointer is put back.
    if (std::abs(position.mX - x) > kResponsePointerSlack ||
        std::abs(position.mY - y) > kResponsePointerSlack)
      PutPointerOnHandle(mDraggedHandle);
    Invalidate();
  }
  return true;
}

void TFilterResponseView::OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (mDraggedHandle < 0) return;
  // The index is still needed here, so it is cleared further down. Moving the pointer while it is
  // hidden lets it reappear on the handle.
  PutPointerOnHandle(mDraggedHandle);
  ShowPointerAfterDrag(mSavedCursor);
  mDraggedHandle = -1;
  Invalidate();
}

bool TFilterResponseView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
  if (!WantsMouseCapture(x, y, flags)) return false;
  const int index = HandleAt(TPoint{x, y});
  // Flattens the band: its gain returns to 0 dB, while frequency and width stay. A double click on
  // empty space also counts as handled.
  if (index >= 0) WriteObserved(mHandles[static_cast<std::size_t>(index)].mGain, 0.0f);
  return true;
}

bool TFilterResponseView::OnMouseMove(int32_t x, int32_t y, int32_t /*flags*/) {
  SetHovered(HandleAt(TPoint{x, y}));
  return false;
}

void TFilterResponseView::OnMouseEnter(int32_t x, int32_t y, int32_t /*flags*/) {
  SetHovered(HandleAt(TPoint{x, y}));
}

void TFilterResponseView::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  SetHovered(-1);
}

void TFilterResponseView::RenderBackground(TSurface& surface) {
  // The surface has its own origin and is 4 pixels smaller than the view each way; Draw copies it
  // in 2 pixels from the view's top left corner.
  const int width = Width() - 4;
  const int height = Height() - 4;
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawBackPanel(surface, TRect{0, 0, width, height}, TString(), 2, TFontRole::kStandard);
  const float range = DbRange();
  const TColor grid = ResponseGraphGridColors();
  const TColor label = AutomationGridColour();
  const std::vector<int> levels = ResponseGridLevels(range);
  for (int level : levels)
    surface.DrawHorizontalLine(TPoint{0, ResponseGridLevelRow(level, range, height)}, width - 1,
                               grid, 1.0f);
  const auto columnOf = [&](float frequency) {
    return static_cast<int>(std::lround(ResponseFrequencyFraction(frequency) * float(width)));
  };
  for (float frequency : ResponseGridFrequencies())
    surface.DrawVerticalLine(TPoint{columnOf(frequency), 0}, height, grid, 1.0f);
  // The level labels come after the vertical lines, so that those do not run through the digits.
  for (int level : levels) {
    const int row = ResponseGridLevelRow(level, range, height);
    surface.DrawHorizontalLine(TPoint{0, row}, width - 1, grid, 1.0f);
    // Wide enough for "-36": a 16-pixel box clipped the minus signs.
    DrawSkinText(surface, TRect{2, row - 8, kResponseLevelLabelWidth, 14},
                 FormatIntegerValue(level, IntFormatString()), kResponseAlignRight, label,
                 TFontRole::kStandard);
  }
  for (float frequency : ResponseLabelledFrequencies()) {
    const TString text = ResponseFrequencyLabel(frequency);
    const int textWidth = surface.TextWidth(text, TFontRole::kStandard);
    surface.DrawText(TPoint{columnOf(frequency) - textWidth / 2, 0}, text, label,
                     TFontRole::kStandard);
  }
}

void TFilterResponseView::Draw(TSurface& surface) {
  // At 6 pixels or less the inset leaves no columns or rows. A negative column count cast to
  // size_t below would ask for an enormous buffer.
  if (Width() <= 6 || Height() <= 6) return;
  if (!mpBackground) {
    mpBackground = NewGraphBackgroundSurface(
        TSurfaceSize{Width() - 4, Height() - 4},
        TRestoreCallback(this, &TFilterResponseView::DropBackground));
    // If no surface could be made, this pass goes without a grid, and the next Draw tries again
    // because the cache is still empty.
    if (mpBackground) RenderBackground(*mpBackground);
  }
  const TRect rect = AbsoluteRect();
  if (mpBackground)
    surface.Blit(TPoint{rect.mX + 2, rect.mY + 2}, mpBackground.Get(),
                 TRect{0, 0, Width() - 4, Height() - 4}, 1.0f, false);

  // The rate is compared at each Draw, so a change of it needs no notification, but shows only
  // with the next repaint.
  const int rate = CurrentRate();
  if (rate != mSampleRate) {
    mSampleRate = rate;
    mResponseDirty = true;
  }
  const TFilterResponsePlot plot = Plot();
  if (mResponseDirty) {
    // Cleared first, so that a request arriving while the response is computed is kept for the
    // next Draw.
    mResponseDirty = false;
    // ComputeResponse multiplies into the buffer, so it must start at 1.0, which is 0 dB. Old
    // contents would otherwise be multiplied in again.
    mResponse.assign(static_cast<std::size_t>(plot.Columns()), 1.0f);
    ComputeResponse(mResponse);
  }
  const TColor font = MainFontColour();
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const std::vector<TPointF> curve = ResponseCurvePoints(plot, mResponse.data(), mResponse.size());
  // Magnitudes that are not positive add no point, so fewer than two may be left, too few for a
  // line.
  if (curve.size() >= 2) {
    TPointList points;
    for (const TPointF& point : curve) points.Append(point);
    surface.DrawPolyline(points, font, 1.0f, 1.0f);
  }

  for (int i = 0; i < static_cast<int>(mHandles.size()); ++i) {
    const TPoint position = HandlePosition(i);
    const TPointF centre{float(position.mX) - 0.5f, float(position.mY) - 0.5f};
    const bool active = i == mDraggedHandle || i == mHoveredHandle;
    surface.FillCircle(centre, active ? kResponseActiveHandleRadius : kResponseHandleRadius, font,
                       1.0f);
    // Handles are numbered from 1 by a single digit that fits the disc: the tenth shows 0, the
    // eleventh 1 again.
    if (i == mHoveredHandle)
      DrawSkinText(surface, TRect{position.mX - 6, position.mY - 6, 10, 10},
                   FormatIntegerValue((i + 1) % 10, IntFormatString()), kResponseAlignCentre, back,
                   TFontRole::kStandard);
    if (i == mDraggedHandle)
      surface.DrawCircle(centre, kResponseDraggedRingRadius, font, 1.0f, 1.0f);
  }

  // A drag keeps its own label even when another handle is hovered.
  const int labelled = mDraggedHandle >= 0 ? mDraggedHandle : mHoveredHandle;
  if (labelled >= 0) {
    const TResponseHandleValues values = HandleValues(labelled);
    const TString text = FormatFloatValue(values.mFrequency, "%.1fHz");
    const int textWidth = surface.TextWidth(text, TFontRole::kStandard);
    // The label goes to the edge opposite the handle: at the bottom for gains of 0 or more, at the
    // top for cuts.
    const int top = values.mGain >= 0.0f ? plot.Top() + plot.Rows() - 13 : plot.Top() - 1;
    // Clear of the options button in the bottom right corner.
    const int rightmost = plot.Left() + plot.Columns() - textWidth - (values.mGain > 0.0f ? 18 : 4);
    // The left edge is applied last and so wins when the text is wider than the plot.
    const int left =
        std::max(plot.Left(), std::min(HandlePosition(labelled).mX - textWidth / 2, rightmost));
    DrawOutlinedSkinText(surface, TRect{left, top, textWidth + 4, 14}, text, kResponseAlignLeft,
                         font, back, TFontRole::kStandard);
  }
  // Drawn last, so that the frame covers whatever curve, handles or background reach the view's
  // edge.
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawRoundedFrame(surface, rect, skin->BodyFrameColor());
}

}  // namespace velmora
