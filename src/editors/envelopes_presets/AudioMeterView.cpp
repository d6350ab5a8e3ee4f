/*
 * Paints a level meter from values polled from its owner. Refresh reads a report, turns each level
 * into an even number of pixels, invalidates the strips that differ from the stored lengths and
 * then stores the new ones. Draw works from those stored lengths alone and does not ask the owner.
 * Both take their rectangles from Geometry, so what is invalidated and what is painted stay in
 * step. The colour ramps that DrawBar uses are built for one bar length, so they must be rebuilt
 * whenever the size, the clip box or the skin changes.
 */
#include "editors/envelopes_presets/AudioMeterView.h"

#include <algorithm>
#include <cmath>

#include "dsp/library/MeterLevels.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntry.h"

namespace velmora {

namespace {

constexpr float kFullScale = 32768.0f;

// A level in the engine's sample scale as dB: exactly 0 at full scale,
// -200 for silence.
float SampleLevelToDb(float level) {
  // Half of full scale, 16384, gives 0.5 and so about -6.02 dB. Zero, negative and NaN amplitudes
  // all fail the comparison below, so log10 is not reached with them.
  const float amplitude = level / kFullScale;
  if (amplitude == 1.0f) {
    return 0.0f;
  }
  return amplitude > 1e-12f ? 20.0f * std::log10(amplitude) : -200.0f;
}

TRect GrownRect(const TRect& rect, int32_t by) {
  return TRect{rect.mX - by, rect.mY - by, rect.mWidth + 2 * by, rect.mHeight + 2 * by};
}

TRect MovedRect(const TRect& rect, const TPoint& by) {
  return TRect{rect.mX + by.mX, rect.mY + by.mY, rect.mWidth, rect.mHeight};
}

}  // namespace

TAudioMeterView::TAudioMeterView(TLevelCallback levelCallback, TMarkerCallback markerCallback,
                                 TClickCallback clickCallback, void* owner,
                                 TObservableMeterMode* modeObservable)
    : mpClipIndicator(new TView()),
      mLevelCallback(levelCallback),
      mMarkerCallback(markerCallback),
      mClickCallback(clickCallback),
      mpOwner(owner),
      mModeObservable(modeObservable) {
  mpClipIndicator->SetToolTip(TString(u"Clipping indicator. Click to reset."));
  AddChild(mpClipIndicator);
  // The starting value is copied here so that the meter shows the observable's mode before any
  // change is reported. Without an observable the meter keeps its own mode, which ChooseMode then
  // sets directly.
  if (modeObservable) {
    mMeterMode = modeObservable->EnumValue();
    modeObservable->AddObserver(this, &TAudioMeterView::OnMeterModeChanged, kDeliverByRole);
  }
}

TAudioMeterView::~TAudioMeterView() {
  // The observable is held weakly and may be gone before the meter; the observer is removed only
  // if it still exists.
  if (TObservableMeterMode* observable = mModeObservable.Get()) {
    observable->RemoveObserver(this, &TAudioMeterView::OnMeterModeChanged);
  }
}

void TAudioMeterView::UseAlternateLayout() {
  if (mLayout != kLayoutCentreZero) {
    mLayout = kLayoutCentreZero;
    Invalidate();
  }
}

void TAudioMeterView::SetMeterStyle(int32_t style) {
  // DrawBar indexes mBitmaps with the style unchecked, so the clamp here is what keeps that index
  // in range: -1 becomes 0 and 7 becomes 2.
  style = std::clamp(style, 0, kNumStyles - 1);
  if (mStyle != style) {
    mStyle = style;
    Invalidate();
  }
}

void TAudioMeterView::SetChannels(TChannels channels) {
  if (mChannels != channels) {
    mChannels = channels;
    Invalidate();
  }
}

void TAudioMeterView::SetMeterMode(TAudioTypes::TMeterMode mode) {
  if (mMeterMode != mode) {
    mMeterMode = mode;
    Invalidate();
  }
}

void TAudioMeterView::SetInverted() {
  if (!mInverted) {
    mInverted = true;
    Invalidate();
  }
}

void TAudioMeterView::RemoveClipIndicator() {
  if (mHasClipBox) {
    // The flag must change before OnResized, because Geometry reads it: the bars grow into the
    // freed square, the ramps are rebuilt for the greater length and the indicator view shrinks to
    // an empty box.
    mHasClipBox = false;
    mpClipIndicator->SetVisible(false);
    OnResized();
    Invalidate();
  }
}

void TAudioMeterView::ResetClipIndicator() {
  if (mClipped) {
    mClipped = false;
    Invalidate();
  }
  RemoveClipIndicator();
}

// Derives every rectangle from the current size, so nothing has to be kept up to date. A 100 x 20
// view with a clip box and both channels gives a length of 80, bars 8 thick at y 1 and y 11, and a
// clip box 18 wide at x 81. A square view counts as vertical, and with a clip box it has no length
// left for the bars.
TAudioMeterView::TGeometry TAudioMeterView::Geometry() const {
  TGeometry g;
  const int32_t w = Width();
  const int32_t h = Height();
  g.mHorizontal = w > h;
  const int32_t side = std::min(w, h);
  const int32_t box = mHasClipBox ? side : 0;
  g.mLength = std::max((g.mHorizontal ? w : h) - box, 0);
  // A vertical meter's clip box sits on top, its bar region below it.
  const int32_t top = g.mHorizontal ? 0 : box;
  if (mChannels == kChannelsBoth) {
    if (g.mHorizontal) {
      const int32_t t = (h - 4) / 2;
      g.mLeftBar = TRect{0, (h - 2 * t) / 2 - 1, g.mLength, t};
      g.mRightBar = TRect{0, g.mLeftBar.mY + t + 2, g.mLength, t};
    } else {
      const int32_t t = (w - 4) / 2;
      g.mLeftBar = TRect{(w - 2 * t) / 2 - 1, top, t, g.mLength};
      g.mRightBar = TRect{g.mLeftBar.mX + t + 2, top, t, g.mLength};
    }
  } else {
    // With one channel both rectangles are the same, so callers can use the bar of whichever
    // channel is shown without a special case.
    g.mLeftBar = g.mHorizontal ? TRect{0, 2, g.mLength, h - 2} : TRect{2, top, w - 2, g.mLength};
    g.mRightBar = g.mLeftBar;
  }
  if (mHasClipBox) {
    g.mClipBox = g.mHorizontal ? TRect{w - h + 1, 1, h - 2, h - 2} : TRect{1, 1, w - 2, w - 2};
  }
  return g;
}

// Vertical positions count up from the bar's bottom edge, while y grows downwards. A peak of 40
// covers columns 38 and 39 of a horizontal bar at x 0, and rows 58 and 59 of a vertical bar whose
// bottom edge is at y 100.
TRect TAudioMeterView::PeakRect(const TRect& bar, int32_t peak) const {
  if (Width() > Height()) {
    return TRect{bar.mX + peak - 2, bar.mY, 2, bar.mHeight};
  }
  return TRect{bar.mX, bar.mY + bar.mHeight - peak - 2, bar.mWidth, 2};
}

TRect TAudioMeterView::MarkerRect(int32_t marker) const {
  const TGeometry g = Geometry();
  if (g.mHorizontal) {
    return TRect{marker, 2, 4, Height() - 4};
  }
  return TRect{2, g.mLeftBar.mY + g.mLength - marker - 2, Width() - 4, 4};
}

int32_t TAudioMeterView::LevelToPixels(float level, TAudioTypes::TMeterMode mode, int32_t length) {
  // A mode that matches neither branch leaves the position at 0 and so lights nothing. For the dB
  // modes the enum's own number is passed on as the scale argument.
  float position = 0.0f;
  if (mode == TAudioTypes::kMeterLinear) {
    position = level / kFullScale;
  } else if (mode >= TAudioTypes::kMeter24Db && mode <= TAudioTypes::kMeter96Db) {
    position = MeterPositionForLevel(SampleLevelToDb(level), int32_t(mode));
  }
  // NaN lights nothing, +inf all.
  position = position > 0.0f ? std::min(position, 1.0f) : 0.0f;
  // Rounds first and then drops to an even number: a linear level of 16384 on a length of 101
  // gives 50.5, rounds to 51 and ends as 50. The even steps keep small level changes from causing
  // repaints.
  const int32_t pixels = int32_t(std::lround(position * float(length)));
  return 2 * (pixels / 2);
}

bool TAudioMeterView::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  // Capture is wanted for the right button because OnRightMouseUp opens the mode menu only while
  // the view holds it.
  return (flags & kMouseFlagRightHeld) != 0;
}

bool TAudioMeterView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  // This clears only the meter's copy. The next Refresh takes over the owner's clip state again,
  // so the light comes back if the owner still reports clipping.
  if (mClickToReset && mClipped) {
    mClipped = false;
    Invalidate();
  }
  if (mClickCallback) {
    const TPoint origin = AbsoluteOrigin();
    mClickCallback(mpOwner, x - origin.mX, y - origin.mY, flags);
  }
  return true;
}

bool TAudioMeterView::OnRightMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return true;
}

bool TAudioMeterView::OnMiddleMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return true;
}

bool TAudioMeterView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!HasMouseCapture() || IsRepeatedClick(flags) || !mModeMenuEnabled) {
    return false;
  }
  TMenuEntry::TEntries entries;
  // Entries hold the meter weakly, so choosing one after the meter has gone does nothing.
  const TWeakPtr<TAudioMeterView> self(this);
  for (int32_t value = 0; value < TAudioTypes::kNumMeterModes; ++value) {
    const auto mode = TAudioTypes::TMeterMode(value);
    TPtr<TMenuEntry> entry(new TMenuEntry([self, mode] {
      if (TAudioMeterView* meter = self.Get()) {
        meter->ChooseMode(mode);
      }
    }));
    entry->SetCaption(TString(TAudioTypes::kMeterModeNames[value]));
    entry->SetChecked(mode == mMeterMode);
    entry->SetPayload(uint64_t(value));
    if (mode == TAudioTypes::kMeter24Db) {
      entry->SetSecondaryText(true, TString());
    }
    entries.Append(entry);
  }
  const TPtr<TContextMenu> menu(new TContextMenu(this, TString(), entries, TPoint{x, y}, false));
  return true;
}

void TAudioMeterView::ChooseMode(TAudioTypes::TMeterMode mode) {
  // With an observable only its value is set here; the meter itself changes through
  // OnMeterModeChanged, like any other follower of that value. Calling SetMeterMode as well would
  // let the two differ if the observable ended up with another value.
  if (TObservableMeterMode* observable = mModeObservable.Get()) {
    observable->SetEnumValue(mode);
  } else {
    SetMeterMode(mode);
  }
}

void TAudioMeterView::OnMeterModeChanged(TObservable* sender, TNotificationKind kind) {
  // Other kinds of notification are ignored, as the new mode is to be read only once the change is
  // done.
  if (kind != kNotifyAfterChange) {
    return;
  }
  if (auto* observable = dynamic_cast<TObservableMeterMode*>(sender)) {
    SetMeterMode(observable->EnumValue());
  }
}

TAudioMeterView::TReport TAudioMeterView::ReadReport() const {
  // The report starts from its defaults, so anything the owner leaves unwritten, or a missing
  // callback, reads as silence, no clipping and a marker of -1.
  TReport report;
  if (mLevelCallback) {
    mLevelCallback(mpOwner, &report.mLeft, &report.mRight, &report.mLeftPeak, &report.mRightPeak,
                   &report.mClipped);
  }
  if (mMarkerCallback) mMarkerCallback(mpOwner, &report.mMarker);
  return report;
}

// A disabled or sizeless meter returns before the owner is asked, and its stored lengths stay as
// they were. A change of the clip state repaints the whole view; everything else repaints by
// strips.
void TAudioMeterView::Refresh() {
  if (!HasSize() || mMeterMode == TAudioTypes::kMeterDisabled) {
    return;
  }
  const TReport report = ReadReport();
  const float left = report.mLeft;
  const float right = report.mRight;
  const float leftPeak = report.mLeftPeak;
  const float rightPeak = report.mRightPeak;
  const float marker = report.mMarker;
  if (report.mClipped != mClipped) {
    mClipped = report.mClipped;
    Invalidate();
  }
  const TGeometry g = Geometry();
  const auto pixels = [&](float level) { return LevelToPixels(level, mMeterMode, g.mLength); };
  // Each strip is invalidated before its new length is stored, because the old length is needed to
  // find it. The lengths of a channel that is not shown are not updated.
  if (mChannels != kChannelsRight) {
    InvalidateBarChange(g.mLeftBar, mLeftLength, pixels(left));
    mLeftLength = pixels(left);
    InvalidatePeakChange(g.mLeftBar, mLeftPeak, pixels(leftPeak));
    mLeftPeak = pixels(leftPeak);
  }
  if (mChannels != kChannelsLeft) {
    InvalidateBarChange(g.mRightBar, mRightLength, pixels(right));
    mRightLength = pixels(right);
    InvalidatePeakChange(g.mRightBar, mRightPeak, pixels(rightPeak));
    mRightPeak = pixels(rightPeak);
  }
  const int32_t markerPixels = pixels(marker);
  if (markerPixels != mMarker) {
    // The marker is invalidated at both its old and its new place, or the old one would stay on
    // screen.
    InvalidateMarkerRect(mMarker);
    mMarker = markerPixels;
    InvalidateMarkerRect(mMarker);
  }
}

void TAudioMeterView::InvalidateBarChange(const TRect& bar, int32_t oldLength, int32_t newLength) {
  if (oldLength == newLength) {
    return;
  }
  // Only the stretch between the two ends changes its look, in the normal, inverted and
  // centre-zero forms alike. Two pixels are added at either side: going from 40 to 50 repaints 38
  // to 52 along the bar.
  const int32_t low = std::min(oldLength, newLength) - 2;
  const int32_t span = std::abs(newLength - oldLength) + 4;
  if (Width() > Height()) {
    InvalidateRect(TRect{bar.mX + low, bar.mY, span, bar.mHeight});
  } else {
    InvalidateRect(TRect{bar.mX, bar.mY + bar.mHeight - low - span, bar.mWidth, span});
  }
}

void TAudioMeterView::InvalidatePeakChange(const TRect& bar, int32_t oldPeak, int32_t newPeak) {
  if (oldPeak == newPeak) {
    return;
  }
  // A peak of 0 is not drawn by DrawBar, so it has no strip to repaint.
  if (oldPeak > 0) {
    InvalidateRect(PeakRect(bar, oldPeak));
  }
  if (newPeak > 0) {
    InvalidateRect(PeakRect(bar, newPeak));
  }
}

void TAudioMeterView::InvalidateMarkerRect(int32_t marker) {
  InvalidateRect(GrownRect(MarkerRect(marker), 2));
}

// Geometry is in view coordinates and the surface is not, so each rectangle is moved by the view's
// absolute origin before it is painted.
void TAudioMeterView::Draw(TSurface& surface) {
  if (!HasSize() || mMeterMode == TAudioTypes::kMeterDisabled) {
    return;
  }
  const TGeometry g = Geometry();
  const TPoint origin = AbsoluteOrigin();
  if (mChannels != kChannelsRight) {
    DrawBar(surface, MovedRect(g.mLeftBar, origin), mLeftLength, mLeftPeak);
  }
  if (mChannels != kChannelsLeft) {
    DrawBar(surface, MovedRect(g.mRightBar, origin), mRightLength, mRightPeak);
  }
  // Position 0 stands for no marker, so a marker at the very start of the scale is not drawn
  // either.
  if (mMarker > 0) {
    const TRect marker = MovedRect(MarkerRect(mMarker), origin);
    const float middle = float(marker.mY) + float(marker.mHeight) / 2.0f;
    const TColor color = MainThemeColor(TSkinColors::kBodyFont);
    surface.FillCircle(TPointF{float(marker.mX - 1), middle}, 2.0f, color, 1.0f);
    surface.FillCircle(TPointF{float(marker.mX + marker.mWidth), middle}, 2.0f, color, 1.0f);
  }
  if (mHasClipBox) {
    const TRect box = MovedRect(g.mClipBox, origin);
    const TColor color =
        VuThemeColor(mClipped ? TSkinColors::kVuMeterBackClipped : TSkinColors::kVuMeterBackNormal);
    surface.FillRect(ShrunkRect(box, 1), color, 1.0f);
    surface.DrawRect(box, DivideColor(color, 1.25f), 1.0f);
  }
}

void TAudioMeterView::DrawBar(TSurface& surface, const TRect& bar, int32_t length,
                              int32_t peak) const {
  const TSkin* skin = TSkin::Instance();
  if (!skin || bar.IsEmpty()) {
    return;
  }
  const bool horizontal = Width() > Height();
  const TSkin::TMeterRamp& ramp = mBitmaps[mStyle];
  // The part of the bar from `from` to `to` pixels along it.
  const auto part = [&](int32_t from, int32_t to) {
    // Clamping `to` against `from` makes a reversed or overlong stretch empty or cut off, never
    // negative in size. On a vertical bar 100 high at y 10, the part from 0 to 30 starts at y 80.
    from = std::clamp(from, 0, horizontal ? bar.mWidth : bar.mHeight);
    to = std::clamp(to, from, horizontal ? bar.mWidth : bar.mHeight);
    return horizontal ? TRect{bar.mX + from, bar.mY, to - from, bar.mHeight}
                      : TRect{bar.mX, bar.mY + bar.mHeight - to, bar.mWidth, to - from};
  };
  const auto back = [&](const TRect& rect) {
    if (rect.IsEmpty()) return;
    horizontal ? skin->DrawHMeterBack(surface, rect) : skin->DrawVMeterBack(surface, rect);
  };
  // The ramp runs along the whole bar; a part shows its own stretch of it.
  const auto lit = [&](const TRect& rect) {
    const TRect saved = surface.ClipRect();
    // The intersection keeps the painting within the clip already set on the surface. The saved
    // clip is put back afterwards, or the next part would be cut to this one.
    const TRect clip = IntersectRects(saved, rect);
    if (clip.IsEmpty()) return;
    surface.SetClipRect(clip);
    horizontal ? skin->DrawHMeterBar(surface, bar, ramp) : skin->DrawVMeterBar(surface, bar, ramp);
    surface.SetClipRect(saved);
  };
  const int32_t full = horizontal ? bar.mWidth : bar.mHeight;
  if (mLayout == kLayoutCentreZero) {
    // With a length of 100 the centre is 50: a level at 70 lights 50 to 70, one at 30 lights 30 to
    // 50, and the two pixels around the centre are lit in every case.
    const int32_t d = full / 2;
    back(part(0, full));
    lit(part(d - 1, d + 1));
    if (length > d) {
      lit(part(d, length));
    } else if (length < d) {
      lit(part(length, d));
    }
  } else if (mInverted) {
    // Inverted, the bar is unlit up to the level and lit beyond it: 30 of 100 lights 30 to 100.
    back(part(0, length));
    lit(part(length, full));
  } else {
    lit(part(0, length));
    back(part(length, full));
  }
  if (peak > 0) {
    surface.FillRect(PeakRect(bar, peak), VuThemeColor(TSkinColors::kVuMeterPeak), 1.0f);
  }
}

// Builds the ramps of all styles at once, so SetMeterStyle needs only a repaint. The left bar's
// length serves for both, since the two bars are equally long.
void TAudioMeterView::RenderBitmaps() {
  const TSkin* skin = TSkin::Instance();
  if (!skin || !HasSize()) {
    return;
  }
  const TGeometry g = Geometry();
  const int32_t length = g.mHorizontal ? g.mLeftBar.mWidth : g.mLeftBar.mHeight;
  skin->BuildMeterRamp(mBitmaps[0], TSkin::kMeterRampLevel, length);
  skin->BuildMeterRamp(mBitmaps[1], TSkin::kMeterRampPlain, length);
  skin->BuildMeterRamp(mBitmaps[2], TSkin::kMeterRampClip, length);
}

void TAudioMeterView::OnResized() {
  RenderBitmaps();
  const TRect box = Geometry().mClipBox;
  mpClipIndicator->SetPosition(box.mX, box.mY);
  mpClipIndicator->SetSize(box.mWidth, box.mHeight);
}

void TAudioMeterView::OnSkinChanged() {
  // The ramps are made by the skin, so they are rebuilt before the repaint that shows them.
  RenderBitmaps();
  Invalidate();
}

}  // namespace velmora
