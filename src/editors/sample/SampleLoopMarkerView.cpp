/*
 * Draws and drags the handle of one loop point over the waveform. The waveform view holds the loop
 * and the pixel mapping; this code asks it where the point is and sends drags back as pixels.
 * RefreshShown compares the point with the last layout and shows, hides or moves the handle, both
 * in a paint pass and after a drag. Mouse hits count on the tab alone, and hovering inverts the
 * tab's colour.
 */
#include "editors/sample/SampleLoopMarkerView.h"

#include "editors/sample/SampleWaveView.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// The tab's square: hits land only there.
constexpr int kTabSize = 14;
constexpr float kShadowOpacity = 0.45f;

// Black on a light tab, white on a dark one.
TColor MarkerLabelColor(const TColor& tab) {
  // A tab of (200, 200, 200) inverts to an average of 55, below 128, so its label is black; a tab
  // of (127, 127, 127) gives 128 and a white label.
  const TColor inverted(255 - tab.mRed, 255 - tab.mGreen, 255 - tab.mBlue);
  return (inverted.mRed + inverted.mGreen + inverted.mBlue) / 3 < 128 ? TColor(0, 0, 0)
                                                                      : TColor(255, 255, 255);
}

}  // namespace

TSampleLoopMarkerView::TSampleLoopMarkerView(TMarker marker, TSampleWaveView* waveView)
    : TSampleWaveHandleView(waveView), mMarker(marker) {}

bool TSampleLoopMarkerView::IsPointShown() const {
  return mMarker == kLoopStart ? mpWaveView->IsLoopStartShown() : mpWaveView->IsLoopEndShown();
}

int TSampleLoopMarkerView::LinePixel() const {
  return mMarker == kLoopStart ? mpWaveView->LoopStartPixel() : mpWaveView->LoopEndPixel();
}

void TSampleLoopMarkerView::Layout() {
  if (!mIsShown) {
    return;
  }
  const int pixel = LinePixel();
  mLaidOutPixel = pixel;
  SetPosition(pixel - mpWaveView->AbsoluteOrigin().mX - LineOffset(), 0);
}

void TSampleLoopMarkerView::RefreshShown() {
  const bool shown = IsPointShown();
  if (shown != mIsShown) {
    // Set before Layout, which does nothing for a hidden handle.
    mIsShown = shown;
    SetVisible(shown);
    Layout();
    Invalidate();
  } else if (mIsShown && LinePixel() != mLaidOutPixel) {
    // Once for the old place and once for the new; without the first call the old line could stay
    // on screen.
    Invalidate();
    Layout();
    Invalidate();
  }
}

bool TSampleLoopMarkerView::ContainsPoint(int32_t x, int32_t y) const {
  if (!TView::ContainsPoint(x, y)) {
    return false;
  }
  const int top = AbsoluteOrigin().mY;
  return mMarker == kLoopStart ? y < top + kTabSize : y >= top + Height() - kTabSize;
}

bool TSampleLoopMarkerView::WantsMouseCapture(int32_t x, int32_t y, int32_t /*flags*/) {
  // Asks the waveform view afresh, as mIsShown is only as new as the last RefreshShown.
  return ContainsPoint(x, y) && IsPointShown();
}

void TSampleLoopMarkerView::OnCaptureStarted(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  // Measured from the line, so that a press without a move keeps the point.
  mGrabOffset = x - (AbsoluteOrigin().mX + LineOffset());
}

bool TSampleLoopMarkerView::OnMouseDrag(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  // A press at 305 on a line at 300 keeps an offset of 5, so dragging to 325 asks for 320.
  const int pixel = x - mGrabOffset;
  if (mMarker == kLoopStart) {
    mpWaveView->SetLoopStartFromPixel(pixel);
  } else {
    mpWaveView->SetLoopEndFromPixel(pixel);
  }
  // The waveform view may settle on another pixel than the one asked for, so the handle follows
  // the stored point and not the mouse. The hover stays on even when the mouse has left the tab.
  RefreshShown();
  SetHovered(true);
  return true;
}

void TSampleLoopMarkerView::OnCaptureEnded(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!ContainsPoint(x, y)) {
    mGrabOffset = 0;
    SetHovered(false);
  }
}

void TSampleLoopMarkerView::OnMouseEnter(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  SetHovered(true);
}

void TSampleLoopMarkerView::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  SetHovered(false);
}

void TSampleLoopMarkerView::SetHovered(bool hovered) {
  if (mIsHovered != hovered) {
    mIsHovered = hovered;
    Invalidate();
  }
}

void TSampleLoopMarkerView::Draw(TSurface& surface) {
  if (!mIsShown || !HasSize()) {
    return;
  }
  const TSkinColors* colors = TSkinColors::Instance();
  const TSkin* skin = TSkin::Instance();
  if (!colors || !skin) {
    return;
  }
  const TPoint origin = AbsoluteOrigin();
  const int x = origin.mX;
  const int y = origin.mY;
  const int h = Height();
  const TColor shadow = MainThemeColor(TSkinColors::kMainBack);
  const TColor marker =
      const_cast<TSkinColors*>(colors)->AutomationColor(TSkinColors::kAutomationMarkerPair).Value();
  TColor tab = marker;
  if (mIsHovered) {
    tab.Invert();
  }
  const TColor label = MarkerLabelColor(tab);
  // Shadows go first and the solid shapes over them. The line must lie at x + 1 here and at x + 12
  // for the end, as in LineOffset, or Layout would place it off the loop point.
  if (mMarker == kLoopStart) {
    surface.DrawVerticalLine(TPoint{x, y}, h, shadow, kShadowOpacity);
    surface.DrawVerticalLine(TPoint{x + 2, y}, h, shadow, kShadowOpacity);
    surface.FillRect(TRect{x + 1, y, 12, 12}, shadow, kShadowOpacity);
    surface.DrawHorizontalLine(TPoint{x + 2, y + 12}, 11, shadow, kShadowOpacity);
    surface.DrawVerticalLine(TPoint{x + 13, y}, 12, shadow, kShadowOpacity);
    surface.SetPixel(TPoint{x + 13, y + 12}, shadow, kShadowOpacity / 2.0f);
    surface.DrawVerticalLine(TPoint{x + 1, y}, h, marker, 1.0f);
    surface.FillRect(TRect{x + 1, y, 11, 12}, tab, 1.0f);
    surface.SetPixel(TPoint{x + 12, y}, tab, 0.5f);
    surface.DrawVerticalLine(TPoint{x + 12, y + 1}, 10, tab, 1.0f);
    surface.SetPixel(TPoint{x + 12, y + 11}, tab, 0.5f);
    skin->DrawText(surface, TRect{x + 1, y - 2, 12, kTabSize}, TString(u"S"), 0, label,
                   TFontRole::kStandard);
  } else {
    // The start handle mirrored: the tab spans x + 1 to x + 12 at the bottom, to the left of its
    // line.
    const int bottom = y + h;
    surface.DrawVerticalLine(TPoint{x + 11, y}, h, shadow, kShadowOpacity);
    surface.DrawVerticalLine(TPoint{x + 13, y}, h, shadow, kShadowOpacity);
    surface.FillRect(TRect{x + 1, bottom - 12, 12, 12}, shadow, kShadowOpacity);
    surface.DrawHorizontalLine(TPoint{x + 1, bottom - 13}, 11, shadow, kShadowOpacity);
    surface.DrawVerticalLine(TPoint{x, bottom - 12}, 12, shadow, kShadowOpacity);
    surface.SetPixel(TPoint{x, bottom - 13}, shadow, kShadowOpacity / 2.0f);
    surface.DrawVerticalLine(TPoint{x + 12, y}, h, marker, 1.0f);
    surface.FillRect(TRect{x + 2, bottom - 12, 11, 12}, tab, 1.0f);
    surface.SetPixel(TPoint{x + 1, bottom - 12}, tab, 0.5f);
    surface.DrawVerticalLine(TPoint{x + 1, bottom - 11}, 10, tab, 1.0f);
    surface.SetPixel(TPoint{x + 1, bottom - 1}, tab, 0.5f);
    skin->DrawText(surface, TRect{x + 1, bottom - 14, 12, kTabSize}, TString(u"E"), 0, label,
                   TFontRole::kStandard);
  }
}

}  // namespace velmora
