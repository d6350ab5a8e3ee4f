/*
 * Turns mouse input on a grid of cells into a Repeater's mode and divisor, and draws that grid.
 * Each press or drag step moves a virtual pointer kept in view coordinates; CellAt maps it to a
 * cell, and ApplyPointer writes both parameters from it and reports the gesture. In the other
 * direction the view observes the two parameters and the hold flag, and OnDeviceValueChanged
 * derives the selection from their values. The panel, grid and labels are cached in mpBackground,
 * which resizing or a new skin drops and the next Draw rebuilds; hover, selection and pointer
 * marker are painted over it every time.
 */
#include "editors/device_chain/RepeaterDevicePadView.h"

#include <algorithm>
#include <cmath>

#include "devices/modulation_character/RepeaterDevice.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Control.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"
#include "gui/widgets/PointerWarp.h"
#include "gui/widgets/XYPadView.h"

namespace velmora {

namespace {

// Serves twice, in pixels: as the limit of one drag step on each axis, and as the distance the
// real pointer may drift from the virtual one before it is put back.
constexpr int32_t kMaxStep = 10;
constexpr float kFineFactor = 10.0f;
constexpr float kPointerRadius = 3.0f;
constexpr float kSelectionFillOpacity = 0.2f;

// Values that are not finite give -1, because lround has no defined result for them.
int32_t NearestMode(float value) { return std::isfinite(value) ? int32_t(std::lround(value)) : -1; }

}  // namespace

TRepeaterDevicePadView::TRepeaterDevicePadView(TRepeaterDevice* device)
    : mpDevice(device), mHold(device->mHold.Value()) {
  // Pad i belongs to trigger parameter i, and OnResized places the pads by the same index, so the
  // order of appending matters.
  for (int32_t i = 0; i < TRepeaterDevice::kTriggers; ++i) {
    TPtr<TControl> pad(new TControl());
    pad->SetEnabled(false);
    pad->SetOverlayView(TPtr<TView>(new TMidiMappingFrame(device->MidiTriggerParameter(i))));
    AddChild(pad);
    mPadControls.Append(pad);
  }
  device->mpDivisor->GuiValueObservable().AddObserver(
      this, &TRepeaterDevicePadView::OnDeviceValueChanged);
  device->mpMode->GuiValueObservable().AddObserver(this,
                                                   &TRepeaterDevicePadView::OnDeviceValueChanged);
  device->mHold.AddObserver(this, &TRepeaterDevicePadView::OnDeviceValueChanged);
}

// Takes back the three observers the constructor registered, so no notification reaches a dead
// view. The last call covers a view destroyed between HidePointerForDrag and OnCaptureEnded.
TRepeaterDevicePadView::~TRepeaterDevicePadView() {
  mpDevice->mpDivisor->GuiValueObservable().RemoveObserverObject(this);
  mpDevice->mpMode->GuiValueObservable().RemoveObserverObject(this);
  mpDevice->mHold.RemoveObserverObject(this);
  ShowPointerAfterDrag(mSavedCursorId);
}

// ---- geometry

TRect TRepeaterDevicePadView::CellRect(const TCell& cell) const {
  // Row 0 ignores the column and spans the whole width. Elsewhere the rectangle starts one pixel
  // inside its cell: with cells of 25 by 15, column 3 of row 2 gives x 76, y 31 and a size of 24
  // by 14.
  if (cell.mRow == 0) return TRect{1, 1, mInnerWidth - 1, mCellHeight - 1};
  return TRect{cell.mColumn * mCellWidth + 1, cell.mRow * mCellHeight + 1, mCellWidth - 1,
               mCellHeight - 1};
}

TRepeaterDevicePadView::TCell TRepeaterDevicePadView::CellAt(float x, float y) const {
  // Cells have no size until the view is at least 9 pixels wide and 5 high, and dividing by them
  // would then fail.
  if (mCellWidth <= 0 || mCellHeight <= 0) return TCell{0, 0};
  // The clamps catch positions on or past the last cell. With an inner width of 200 and cells of
  // 25, x = 200 divides to 8 and becomes column 7; a drag can really reach that x.
  const int32_t row = std::clamp(int32_t(y) / mCellHeight, 0, kRows - 1);
  const int32_t column = row >= 1 ? std::clamp(int32_t(x) / mCellWidth, 0, kColumns - 1) : 0;
  return TCell{column, row};
}

void TRepeaterDevicePadView::OnResized() {
  mInnerWidth = Width() - 1;
  mInnerHeight = Height() - 1;
  // Integer division leaves any remainder as a strip at the right and bottom: an inner width of
  // 205 gives cells of 25 and 5 pixels over.
  mCellWidth = mInnerWidth / kColumns;
  mCellHeight = mInnerHeight / kRows;
  for (int32_t i = 0; i < mPadControls.Count(); ++i) {
    // The pads fill rows 1 to 3 from left to right, so pad 9 lands in column 1 of row 2.
    const TRect rect = CellRect(TCell{i % kColumns, 1 + i / kColumns});
    mPadControls[i]->SetPosition(rect.mX, rect.mY);
    // In a tiny view CellRect yields sizes of -1, which are raised to 0 here.
    mPadControls[i]->SetSize(std::max(rect.mWidth, 0), std::max(rect.mHeight, 0));
  }
  // The font does not depend on the size, so one success is enough; after a failure each resize
  // tries again.
  if (!mpPadFont) CreatePadFont();
  DropBackground();
}

void TRepeaterDevicePadView::OnSkinChanged() { DropBackground(); }

// Only releases the cache and asks for a repaint. It is also the restore callback of the surface
// made in RenderBackground, so it must not render anything itself.
void TRepeaterDevicePadView::DropBackground() {
  mpBackground.Reset();
  Invalidate();
}

// ---- the pointer

bool TRepeaterDevicePadView::IsMappingMode() const {
  const TBaseViewsPrefs* pPrefs = TBaseViewsPrefs::Instance();
  return pPrefs && pPrefs->mMappingFrameMode.Value() != TBaseViewsPrefs::kNoMapping;
}

bool TRepeaterDevicePadView::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return !IsMappingMode();
}

void TRepeaterDevicePadView::PlacePointer(int32_t x, int32_t y) {
  const TPoint origin = AbsoluteOrigin();
  x -= origin.mX;
  y -= origin.mY;
  // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when its
  // bounds are reversed.
  mPointerX = float(std::clamp(x, 0, std::max(mInnerWidth - 1, 0)));
  mPointerY = float(std::clamp(y, 0, std::max(mInnerHeight - 1, 0)));
  mHover = CellAt(mPointerX, mPointerY);
}

void TRepeaterDevicePadView::OnCaptureStarted(int32_t x, int32_t y, int32_t flags) {
  // The first drag step is measured from this screen position.
  mSavedCursor = PointerScreenPosition();
  PlacePointer(x, y);
  // With hold on, pressing the cell that is already selected switches the mode off instead of
  // writing it again. mRightButton has to be set before ReportGesture, which passes it on; in the
  // other branch ApplyPointer does that.
  if (mHold && mHover == mSelected) {
    mRightButton = (flags & kMouseFlagRightHeld) != 0;
    SetModeOff();
    ReportGesture(false);
    mSelected = TCell();
  } else {
    mSelected = mHover;
    ApplyPointer(flags);
  }
  // Hides the pointer once per capture, however often a start arrives before the end.
  if (!mCaptured) {
    mCaptured = true;
    HidePointerForDrag(mSavedCursorId);
  }
  Invalidate();
}

bool TRepeaterDevicePadView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  const TPoint cursor = PointerScreenPosition();
  // Steps come from the screen position, not from x and y, and are limited: a jump of 25 pixels
  // counts as 10.
  const int32_t dx = std::clamp(cursor.mX - mSavedCursor.mX, -kMaxStep, kMaxStep);
  const int32_t dy = std::clamp(cursor.mY - mSavedCursor.mY, -kMaxStep, kMaxStep);
  if (dx == 0 && dy == 0) return true;
  const float factor = (flags & kMouseFlagControl) ? kFineFactor : 1.0f;
  // The virtual position is a float so that fine steps add up: with Control held, 3 pixels move it
  // by 0.3.
  mPointerX = std::clamp(mPointerX + float(dx) / factor, 0.0f, float(mInnerWidth));
  // Shift freezes the vertical position, which keeps the drag in its row.
  if (!(flags & kMouseFlagShift)) {
    mPointerY = std::clamp(mPointerY + float(dy) / factor, 0.0f, float(mInnerHeight));
  }
  const TCell previous = mHover;
  mHover = CellAt(mPointerX, mPointerY);
  // With hold on, moving inside one cell writes nothing, so a press that has just switched the
  // mode off is not undone by a small movement. Row 0 writes on every step, because its divisor
  // changes continuously within the strip.
  if (!mHold || !(mHover == previous) || mHover.mRow == 0) {
    mSelected = mHover;
    ApplyPointer(flags);
  }
  // Keeps the hidden pointer near the virtual one.
  const TPoint origin = AbsoluteOrigin();
  if (std::abs(mPointerX - float(x - origin.mX)) > float(kMaxStep) ||
      std::abs(mPointerY - float(y - origin.mY)) > float(kMaxStep)) {
    PutPointerBack();
  }
  // Read after the possible put-back, so that the warp itself is not counted as movement in the
  // next step.
  mSavedCursor = PointerScreenPosition();
  Invalidate();
  return true;
}

void TRepeaterDevicePadView::PutPointerBack() {
  const TMainFrameView* pFrame = MainFrame();
  if (!pFrame || !pFrame->Window()) return;
  const TPoint origin = AbsoluteOrigin();
  WarpPointerTo(*this, TPoint{origin.mX + int32_t(mPointerX), origin.mY + int32_t(mPointerY)});
}

// Writes mode and divisor for the virtual position, then reports both as one gesture.
void TRepeaterDevicePadView::ApplyPointer(int32_t flags) {
  const int32_t row = CellAt(mPointerX, mPointerY).mRow;
  float divisor = 0.0f;
  if (mInnerWidth > 0 && row >= 1) {
    const float h = std::clamp(mPointerX / float(mInnerWidth), 0.0f, 1.0f);
    // Rows 1 to 3 snap to eighths. With an inner width of 200, x = 60 gives h = 0.3, then 2.4, cut
    // to 2, so the divisor is 0.25. At the right edge 8 is cut to 7.
    divisor = float(std::min(int32_t(8.0f * h), 7)) / 8.0f;
  } else if (mInnerWidth > 0) {
    // The strip is continuous and shifted by half a cell, which puts the end values under the
    // centres of the end labels. With a width of 200 and cells of 25, x = 12 gives 0 and x = 187
    // gives 175 / 200 = 0.875.
    divisor =
        std::min(7.0f / 8.0f,
                 std::clamp((mPointerX - float(mCellWidth / 2)) / float(mInnerWidth), 0.0f, 1.0f));
  }
  // Row 0 is mode 1 and so on; OnDeviceValueChanged reverses this with mode - 1.
  mpDevice->mpMode->GuiValueObservable().SetValue(float(row + 1));
  mpDevice->mpDivisor->GuiValueObservable().SetValue(std::max(divisor, 0.0f));
  mRightButton = (flags & kMouseFlagRightHeld) != 0;
  ReportGesture(true);
}

void TRepeaterDevicePadView::ReportGesture(bool withDivisor) {
  TParameterList parameters;
  parameters.Append(mpDevice->mpMode.Get());
  if (withDivisor) parameters.Append(mpDevice->mpDivisor.Get());
  CallParameterGestureHook(parameters, mRightButton);
}

void TRepeaterDevicePadView::SetModeOff() {
  mpDevice->mpMode->GuiValueObservable().SetValue(float(TRepeaterDevice::kOff));
}

void TRepeaterDevicePadView::OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  // The pointer is moved while still hidden, so it reappears where the virtual one was.
  PutPointerBack();
  // With hold on, mode and selection stay as the drag left them. Without it the mode goes off, but
  // that is reported only for a right-button drag while the device plays, and before mRightButton
  // is cleared, since the report carries it.
  if (!mHold) {
    mSelected = TCell();
    SetModeOff();
    if (mRightButton && mpDevice->IsPlaying()) ReportGesture(false);
    mRightButton = false;
  }
  mCaptured = false;
  ShowPointerAfterDrag(mSavedCursorId);
  Invalidate();
}

bool TRepeaterDevicePadView::OnMouseMove(int32_t x, int32_t y, int32_t /*flags*/) {
  PlacePointer(x, y);
  Invalidate();
  return false;
}

void TRepeaterDevicePadView::OnMouseEnter(int32_t x, int32_t y, int32_t /*flags*/) {
  const TPoint origin = AbsoluteOrigin();
  mHover = CellAt(float(x - origin.mX), float(y - origin.mY));
  Invalidate();
}

void TRepeaterDevicePadView::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  mHover = TCell();
  Invalidate();
}

// ---- the device

int32_t TRepeaterDevicePadView::DivisorColumn() const {
  // Truncates to the column, so both 0.25 and 0.3 select column 2. A value that is not finite
  // falls back to column 0, as converting it to an integer is undefined.
  const float divisor = mpDevice->mpDivisor->GuiValueObservable().Value();
  return std::isfinite(divisor) ? std::clamp(int32_t(8.0f * divisor), 0, kColumns - 1) : 0;
}

void TRepeaterDevicePadView::OnDeviceValueChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  const int32_t mode = NearestMode(mpDevice->mpMode->GuiValueObservable().Value());
  // The sender is recognised by its address, because one handler serves all three observables.
  if (sender == &mpDevice->mHold) {
    mHold = mpDevice->mHold.Value();
    if (!mHold) mSelected = TCell();
  } else if (sender == &mpDevice->mpDivisor->GuiValueObservable()) {
    // While the mode is off, a new divisor leaves the selection alone.
    if (mode == TRepeaterDevice::kOff) return;
    mSelected.mColumn = DivisorColumn();
  } else if (mode >= TRepeaterDevice::kFree && mode <= TRepeaterDevice::kDotted) {
    mSelected = TCell{DivisorColumn(), mode - 1};
  } else if (mode == TRepeaterDevice::kOff) {
    mSelected = TCell();
  } else {
    // A mode outside the list selects nothing that shows.
    mSelected = TCell{DivisorColumn(), -1};
  }
  Invalidate();
}

// ---- drawing

void TRepeaterDevicePadView::CreatePadFont() {
  TGraphPort* port = TGraphPort::Instance();
  if (!port) return;
  try {
    mpPadFont = port->CreateFontFromFile(TString(u"Fonts/DejaVuSans.ttf"), TPoint{0, 9}, true);
  } catch (const TReadableException&) {
    // The skin's standard font stands in.
    mpPadFont.Reset();
  }
}

void TRepeaterDevicePadView::DrawLabel(TSurface& surface, const TString& text, int32_t centreX,
                                       int32_t centreY) {
  const TColor color = MainFontColour();
  if (mpPadFont) {
    // Centres the text and lifts it by 2 pixels: a text of 20 by 10 centred on (30, 15) starts at
    // (20, 8).
    const TPoint at{centreX - mpPadFont->TextWidth(text) / 2,
                    centreY - mpPadFont->TextHeight(text) / 2 - 2};
    TPoint end;
    mpPadFont->DrawText(end, surface, at, text, color, 1.0f, TGlyphMaskMode::kIgnore, 0.0f);
    return;
  }
  const TPoint at{centreX - surface.TextWidth(text, TFontRole::kStandard) / 2,
                  centreY - surface.TextHeight(text, TFontRole::kStandard) / 2 - 2};
  surface.DrawText(at, text, color, TFontRole::kStandard);
}

// Builds the cached picture, panel first so that grid and labels lie on top. If no surface can be
// made, mpBackground stays empty: Draw then paints only the moving parts and tries again next
// time.
void TRepeaterDevicePadView::RenderBackground() {
  TGraphPort* port = TGraphPort::Instance();
  if (!port || !HasSize()) return;
  try {
    mpBackground = port->CreateLockedOffscreenSurface(
        Size(), TRestoreCallback(this, &TRepeaterDevicePadView::DropBackground));
  } catch (const TReadableException&) {
    mpBackground.Reset();
  }
  if (!mpBackground) return;
  TSurface& surface = *mpBackground;
  if (const TSkin* skin = TSkin::Instance()) {
    skin->DrawBackPanel(surface, TRect{0, 0, Width(), Height()}, TString(), 2,
                        TFontRole::kStandard);
  }
  const TColor grid = ResponseGraphGridColors();
  // Row 0: the strip from 1/1 to 1/128 with dotted column marks.
  surface.DrawRect(CellRect(TCell{0, 0}), grid, 1.0f);
  DrawLabel(surface, TString(u"1/1"), mCellWidth / 2, mCellHeight / 2);
  DrawLabel(surface, TString(u"1/128"), mCellWidth / 2 + 7 * mCellWidth, mCellHeight / 2);
  for (int32_t column = 1; column < kColumns; ++column) {
    for (int32_t y = 1; y < mCellHeight; y += 4) {
      surface.SetPixel(TPoint{column * mCellWidth, y}, grid, 1.0f);
    }
  }
  static const char16_t* const kRowSuffixes[kRows] = {u"", u"", u"T", u"D"};
  for (int32_t row = 1; row < kRows; ++row) {
    for (int32_t column = 0; column < kColumns; ++column) {
      surface.DrawRect(CellRect(TCell{column, row}), grid, 1.0f);
      // The division doubles with each column, so column 7 of row 2 reads "1/128T".
      const TString label = TString(u"1/") + IntToString(1 << column) + TString(kRowSuffixes[row]);
      DrawLabel(surface, label, column * mCellWidth + mCellWidth / 2,
                row * mCellHeight + mCellHeight / 2);
    }
  }
}

void TRepeaterDevicePadView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  if (!mpBackground) RenderBackground();
  const TPoint origin = AbsoluteOrigin();
  if (mpBackground) {
    surface.Blit(origin, mpBackground.Get(), TRect{0, 0, Width(), Height()}, 1.0f, false);
  }
  if (IsMappingMode()) return;
  // Moves a rectangle from view to window coordinates and shrinks it on all sides: 24 by 14 with
  // an inset of 3 becomes 18 by 8.
  const auto shifted = [&](TRect rect, int32_t inset) {
    return TRect{origin.mX + rect.mX + inset, origin.mY + rect.mY + inset, rect.mWidth - 2 * inset,
                 rect.mHeight - 2 * inset};
  };
  const TColor label = MainFontColour();
  if (mHover.mRow >= 0) surface.DrawRect(shifted(CellRect(mHover), 0), label, 1.0f);
  // Painted after the hover outline, so it wins when both are the same cell. A row of -1 draws
  // nothing, whatever the column holds.
  if (mSelected.mRow >= 0) {
    const TColor selection = MainThemeColor(TSkinColors::kSelectionBack);
    const TRect cell = CellRect(mSelected);
    surface.DrawRect(shifted(cell, 0), selection, 1.0f);
    surface.DrawRect(shifted(cell, 1), selection, 1.0f);
    surface.FillRect(shifted(cell, 3), selection, kSelectionFillOpacity);
  }
  // Stands in for the real pointer, which is hidden during the capture.
  if (mCaptured) {
    surface.DrawCircle(TPointF{float(origin.mX) + mPointerX, float(origin.mY) + mPointerY},
                       kPointerRadius, label, 1.0f, 1.0f);
  }
}

}  // namespace velmora
