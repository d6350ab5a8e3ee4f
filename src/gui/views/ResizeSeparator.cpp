/*
 * Turns horizontal pointer movement over a vertical bar into pixel steps for a handler, and paints
 * the bar through the current skin. The start of a capture records the pointer's x, and each drag
 * call measures its step from the x of the call before. Nothing is resized here: that is left to
 * the handler, so the bar's place is read afresh on each step.
 */
#include "gui/views/ResizeSeparator.h"

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"

namespace velmora {

namespace {

constexpr int32_t kHorizontalResizeCursor = 17;

}  // namespace

TResizeSeparator::TResizeSeparator(TResizeSeparatorLook look) : mLook(look) {
  SetSize(4, 18);
  SetCursor(kHorizontalResizeCursor);
}

void TResizeSeparator::SetLook(TResizeSeparatorLook look) {
  if (look == mLook) return;
  mLook = look;
  Invalidate();
}

void TResizeSeparator::UseThinLine() {
  if (mThickness == 2) return;
  mThickness = 2;
  Invalidate();
}

bool TResizeSeparator::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  if (flags & (kMouseFlagRightHeld | kMouseFlagMiddleHeld)) return false;
  return TControl::WantsMouseCapture(x, y, flags);
}

void TResizeSeparator::OnCaptureStarted(int32_t x, int32_t, int32_t) { mLastDragCoordinate = x; }

bool TResizeSeparator::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (x == mLastDragCoordinate) return true;
  const int32_t delta = x - mLastDragCoordinate;
  const int32_t left = AbsoluteOrigin().mX;
  // Only steps towards the pointer from the bar's side are reported.
  const bool towardsPointer = (delta > 0 && x > left) || (delta < 0 && x < left + Width());
  if (towardsPointer && mDragHandler) mDragHandler(delta, y, flags);
  // Swallowed steps advance this too, so they are not made up later: with the bar's left edge at
  // 100, a move from 80 to 90 reports nothing and the next one to 105 reports 15.
  mLastDragCoordinate = x;
  return true;
}

void TResizeSeparator::Draw(TSurface& surface) {
  TSkin* skin = TSkin::Instance();
  if (!skin) return;
  TRect bar = AbsoluteRect();
  if (mThickness != -1) {
    bar.mX += (bar.mWidth - mThickness) / 2;
    bar.mWidth = mThickness;
  }
  switch (mLook) {
    case kSeparatorRaised:
      skin->DrawRaisedPanel(surface, bar, 0, TString(), 2, TFontRole::kStandard);
      break;
    case kSeparatorShaded:
      skin->DrawShadedPanel(surface, bar, TString(), 2, TFontRole::kStandard);
      break;
    case kSeparatorBodyShade: surface.FillRect(bar, skin->BodyShadeColor(), 1.0f); break;
    default: break;
  }
}

}  // namespace velmora
