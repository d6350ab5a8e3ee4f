/*
 * Draws the master output's peak texts and its clip lamp. Refresh polls the mixer device, compares
 * the result with what the view last stored, and invalidates the view only on a difference; Draw
 * then paints the stored state without asking the device. A click on either view resets the peaks
 * and the clip state in the device, and the views pick that up at their next Refresh.
 */
#include "editors/plugin_views/MasterMeterViews.h"

#include <cstdio>

#include "foundation/math/Numeric.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/GuiEventTarget.h"
#include "model/devices/TrackMixerDevice.h"

namespace velmora {

// ---- TMasterMeterViewBase

TMasterMeterViewBase::TMasterMeterViewBase(TMasterTrackMixerDevice* device) : mpDevice(device) {}

TMasterMeterViewBase::~TMasterMeterViewBase() = default;

// Without the mouse capture nothing is reset and the click is reported as unhandled.
bool TMasterMeterViewBase::OnMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (!HoldsMouseCapture(this)) return false;
  mpDevice->ResetClipIndicator();
  mpDevice->ResetPeaks();
  return true;
}

// ---- TMasterPeakMeterView

TMasterPeakMeterView::TMasterPeakMeterView(TMasterTrackMixerDevice* device)
    : TMasterMeterViewBase(device) {}

TMasterPeakMeterView::~TMasterPeakMeterView() = default;

TString TMasterPeakMeterView::PeakText(float peak) {
  // Scales to full scale first: a peak of 32767 gives 0 dB, and 16383.5 gives 0.5, shown as
  // "-6.021 dB".
  const float db = LinearToDb(peak * (1.0f / 32767.0f));
  // Written as a negation so that NaN, which fails every comparison, also reads as "-INF dB". A
  // peak of 1 is about -90.3 dB and falls below the limit too.
  if (!(db >= -90.0f)) return TString(u"-INF dB");
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f dB", double(db));
  return TString(text);
}

void TMasterPeakMeterView::Refresh() {
  TString left = PeakText(Device().LeftPeak());
  TString right = PeakText(Device().RightPeak());
  // Comparing the texts, not the peaks, skips redraws for changes too small to show in three
  // decimals.
  if (left == mLeftText && right == mRightText) return;
  mLeftText = left;
  mRightText = right;
  Invalidate();
}

void TMasterPeakMeterView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const TRect area = ShrunkRect(AbsoluteRect(), 4);
  const TColor color = MainThemeColor(TSkinColors::kStrongBodyFont);
  const int32_t line = surface.TextHeight(mLeftText, TFontRole::kStandard);
  DrawSkinText(surface, TRect{area.mX, area.mY, area.mWidth, line}, mLeftText, 0, color,
               TFontRole::kStandard);
  DrawSkinText(surface, TRect{area.mX, area.mY + line, area.mWidth, line}, mRightText, 0, color,
               TFontRole::kStandard);
}

// ---- TMasterClipView

TMasterClipView::TMasterClipView(TMasterTrackMixerDevice* device) : TMasterMeterViewBase(device) {}

TMasterClipView::~TMasterClipView() = default;

void TMasterClipView::Refresh() {
  const bool lit = Device().IsClipping();
  if (lit == mLit) return;
  mLit = lit;
  Invalidate();
}

void TMasterClipView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const TRect area = AbsoluteRect();
  const TColor color =
      VuThemeColor(mLit ? TSkinColors::kVuMeterBackClipped : TSkinColors::kVuMeterBackNormal);
  // The fill leaves one pixel free on each side for the frame, whose darker shade follows the
  // lamp's colour.
  surface.FillRect(ShrunkRect(area, 1), color, 1.0f);
  surface.DrawRect(area, DivideColor(color, 1.25f), 1.0f);
}

}  // namespace velmora
