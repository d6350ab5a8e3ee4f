/*
 * Draws a framed bar that is either filled to a fraction with a text over it or, while the
 * progress is kBusy, carries a block that wraps around. A change of mProgress reaches
 * OnProgressChanged, which invalidates the view. Refresh computes the block's offset from the
 * clock time since construction, so its speed does not depend on how often Refresh is called. Draw
 * reads the stored offset and the progress and changes neither.
 */
#include "gui/widgets/ProgressBar.h"

#include <algorithm>
#include <cstdio>

#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// The busy block travels this many pixels a second.
constexpr double kBusyPixelsPerSecond = 128.0;
constexpr int32_t kMinimumBusyBlock = 10;
// The frame's width on each side.
constexpr int32_t kBarInset = 2;

float BevelAmount() {
  TSkinColors* colors = TSkinColors::Instance();
  return colors ? colors->ButtonBevalAmount().Value() : 1.0f;
}

}  // namespace

TProgressBar::TProgressBar() : mBusyStart(GuiClockNow()) {
  SetSize(80, 18);
  mProgress.AddObserver(this, &TProgressBar::OnProgressChanged);
}

TProgressBar::~TProgressBar() { mProgress.RemoveObserverObject(this); }

void TProgressBar::OnProgressChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

int32_t TProgressBar::BusyBlockWidth() const {
  const int32_t inner = Width() - 2 * kBarInset;
  if (inner <= 0) return 0;
  // A quarter of the inner width, but at least 10 pixels and never more than there is. A bar 80
  // wide has 76 inside and a block of 19; an inner width of 30 gives 10, and one of 6 gives 6.
  return std::min(inner, std::max(kMinimumBusyBlock, inner / 4));
}

TString TProgressBar::Text() const {
  const float progress = mProgress.Value();
  // Zero, kBusy and NaN all fail this comparison and give no text.
  if (!(progress > 0.0f)) return TString();
  if (progress >= 1.0f) return TString(u"Done.");
  char text[16];
  // Truncated, not rounded, so 0.999 still reads "99%" and "Done." waits for the full 1. Two
  // digits are kept: 0.0625 reads "06%".
  std::snprintf(text, sizeof text, "%02d%%", int32_t(progress * 100.0f));
  return TString(text);
}

void TProgressBar::Refresh() {
  if (mProgress.Value() != kBusy) return;
  const int32_t inner = Width() - 2 * kBarInset;
  // Too narrow for a block: nothing moves.
  if (inner <= 0) return;
  const double elapsed = double(GuiClockNow() - mBusyStart);
  // The clock counts milliseconds. After 1000 ms the block has travelled 128 pixels, which in an
  // inner width of 76 is offset 52 on the second pass.
  const int32_t offset = int32_t(int64_t(elapsed * 0.001 * kBusyPixelsPerSecond) % inner);
  // Skips the repaint when the block has not moved by a whole pixel.
  if (offset == mBusyOffset) return;
  mBusyOffset = offset;
  Invalidate();
}

void TProgressBar::DrawBusyBlock(TSurface& surface, const TRect& inner) {
  const int32_t block = BusyBlockWidth();
  if (block <= 0) return;
  TSkin* skin = TSkin::Instance();
  const TColor color = MainThemeColor(TSkinColors::kValueBoxFont);
  const float bevel = BevelAmount();
  // The offset was stored by an earlier Refresh; if the bar has become narrower since, it could
  // lie outside the inner area.
  const int32_t offset = std::min(mBusyOffset, inner.mWidth - 1);
  // A block that runs over the right edge is drawn in two pieces. With 76 inside, a block of 19 at
  // offset 70 puts 6 pixels at the right and the other 13 at the left.
  if (offset + block > inner.mWidth) {
    skin->DrawVGradientBox(surface,
                           TRect{inner.mX, inner.mY, offset + block - inner.mWidth, inner.mHeight},
                           color, bevel);
    skin->DrawVGradientBox(surface,
                           TRect{inner.mX + offset, inner.mY, inner.mWidth - offset, inner.mHeight},
                           color, bevel);
  } else {
    skin->DrawVGradientBox(surface, TRect{inner.mX + offset, inner.mY, block, inner.mHeight}, color,
                           bevel);
  }
}

void TProgressBar::Draw(TSurface& surface) {
  TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TRect rect = AbsoluteRect();
  const TRect inner{rect.mX + kBarInset, rect.mY + kBarInset, rect.mWidth - 2 * kBarInset,
                    std::max(rect.mHeight - 2 * kBarInset, 0)};
  if (TTexture* texture = skin->InnerBodyTexture(0)) texture->Draw(surface, inner);
  const float progress = mProgress.Value();
  if (progress == kBusy) {
    DrawBusyBlock(surface, inner);
  } else if (progress > 0.0f) {
    // Progress above 1 fills the bar and no more, and a bar narrower than its frame gives 0
    // instead of a negative width.
    const int32_t filled =
        std::clamp(int32_t(float(inner.mWidth) * progress), 0, std::max(inner.mWidth, 0));
    if (filled > 0) {
      skin->DrawVGradientBox(surface, TRect{inner.mX, inner.mY, filled, inner.mHeight},
                             MainThemeColor(TSkinColors::kValueBoxFont), BevelAmount());
    }
    const TString text = Text();
    const TPoint at{rect.mX + (rect.mWidth - surface.TextWidth(text, TFontRole::kStandard)) / 2,
                    rect.mY + (rect.mHeight - kSkinTextLineHeight) / 2};
    // In the bar's colour over the filled part, in the body's beside it.
    const TRect clip = surface.ClipRect();
    const TRect parts[2] = {IntersectRects(clip, TRect{inner.mX, inner.mY, filled, inner.mHeight}),
                            IntersectRects(clip, TRect{rect.mX + filled + 1, rect.mY,
                                                       rect.mWidth - filled, rect.mHeight})};
    const TColor partColors[2] = {MainThemeColor(TSkinColors::kValueBoxBack),
                                  MainThemeColor(TSkinColors::kStrongBodyFont)};
    // The same text is drawn at the same place once per part, and the clip decides which colour
    // shows where. Each part is cut with the caller's clip, so nothing is painted outside it, and
    // that clip is put back afterwards.
    for (int part = 0; part < 2; ++part) {
      if (parts[part].IsEmpty()) continue;
      surface.SetClipRect(parts[part]);
      surface.DrawText(at, text, partColors[part], TFontRole::kStandard);
    }
    surface.SetClipRect(clip);
  }
  skin->DrawThickRoundedFrame(surface, rect, skin->BodyShadeColor());
}

}  // namespace velmora
