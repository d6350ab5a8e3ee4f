#include <algorithm>

#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Arm length and thickness of the focus brackets: longer arms on bigger
// views, so the mark stays in proportion.
struct TFocusArms {
  int mLength;
  int mThickness;
};

TFocusArms FocusArmsOf(const TRect& rect) {
  const int w = rect.mWidth;
  const int h = rect.mHeight;
  const int d = w > 200 && h > 200 ? 24 : w > 100 && h > 100 ? 18 : w > 40 && h > 40 ? 10 : 6;
  return TFocusArms{d, d > 6 ? 3 : 2};
}

}  // namespace

TList<TRect> TSkin::FocusFrameRects(const TRect& rect) const {
  const int side = FocusArmsOf(rect).mLength + 1;
  const int right = rect.mX + rect.mWidth - side;
  const int bottom = rect.mY + rect.mHeight - side;
  TList<TRect> rects;
  rects.Reserve(4);
  rects.Append(TRect{rect.mX, rect.mY, side, side});
  rects.Append(TRect{right, bottom, side, side});
  rects.Append(TRect{right, rect.mY, side, side});
  rects.Append(TRect{rect.mX, bottom, side, side});
  return rects;
}

void TSkin::DrawFocusCorners(TSurface& surface, const TRect& rect, const TColor& color,
                             float opacity) const {
  const auto [d, t] = FocusArmsOf(rect);
  const int x = rect.mX;
  const int y = rect.mY;
  const int right = rect.mX + rect.mWidth;
  const int bottom = rect.mY + rect.mHeight;
  const TRect bars[] = {
      {x, y, d, t},
      {x, y + t, t, d - t},
      {right - d, y, d, t},
      {right - t, y + t, t, d - t},
      {x, bottom - t, d, t},
      {x, bottom - d, t, d - t},
      {right - d, bottom - t, d, t},
      {right - t, bottom - d, t, d - t},
  };
  for (const TRect& bar : bars) {
    surface.FillRect(bar, color, opacity);
  }
}

void TSkin::DrawFocusFrame(TSurface& surface, const TRect& rect, float opacity) const {
  DrawFocusCorners(surface, rect, ThemeColor(TSkinColors::kSelectionBack), opacity);
}

}  // namespace velmora
