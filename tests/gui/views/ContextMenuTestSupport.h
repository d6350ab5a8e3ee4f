#pragma once

#include <algorithm>

#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BaseViewsPrefs.h"

namespace velmora {

namespace ContextMenuRig {

// Two monitors side by side: 1920 x 1080 at the origin, then 1280 x 1024.
inline TRect MenuTestWorkArea(const TPoint& point) {
  return point.mX < 1920 ? TRect{0, 0, 1920, 1080} : TRect{1920, 0, 1280, 1024};
}

// What a menu window opened by a view of the window needs while the scope
// lasts: the timers, the base views' preferences and the two monitors
// below; at its end the window's menus close and all goes back.
class TScopedMenuScreen {
 public:
  explicit TScopedMenuScreen(TWindow& window) : mWindow(window), mPreviousScreen(ScreenGeometry()) {
    TTimerDispatcher::Create(false);
    TBaseViewsPrefs::Create(false);
    SetScreenGeometry(TScreenGeometry{nullptr, &MenuTestWorkArea});
  }
  ~TScopedMenuScreen() {
    mWindow.CloseChildWindowsOfKind(kPopupWindowKind);
    TBaseViewsPrefs::Destroy();
    SetScreenGeometry(mPreviousScreen);
    TTimerDispatcher::Destroy();
  }
  TScopedMenuScreen(const TScopedMenuScreen&) = delete;
  TScopedMenuScreen& operator=(const TScopedMenuScreen&) = delete;

 private:
  TWindow& mWindow;
  const TScreenGeometry mPreviousScreen;
};

// A menu level and its sub-menu as they lie on the screen, on a grey
// ground, for a look at an open chain.
inline ViewTest::TRgbImage Composite(const TSurface& first, const TRect& firstRect,
                                     const TSurface& second, const TRect& secondRect) {
  const int left = std::min(firstRect.mX, secondRect.mX) - 8;
  const int top = std::min(firstRect.mY, secondRect.mY) - 8;
  const int right = std::max(firstRect.mX + firstRect.mWidth, secondRect.mX + secondRect.mWidth);
  const int bottom = std::max(firstRect.mY + firstRect.mHeight, secondRect.mY + secondRect.mHeight);
  ViewTest::TRgbImage image;
  image.mWidth = right - left + 8;
  image.mHeight = bottom - top + 8;
  image.mRgb.assign(static_cast<size_t>(image.mWidth) * image.mHeight * 3, 96);
  const auto paste = [&](const TSurface& surface, const TRect& rect) {
    const ViewTest::TRgbImage part = ViewTest::ImageOf(surface);
    for (int y = 0; y < part.mHeight; ++y) {
      for (int x = 0; x < part.mWidth; ++x) {
        const size_t from = (static_cast<size_t>(y) * part.mWidth + x) * 3;
        const size_t to =
            (static_cast<size_t>(rect.mY - top + y) * image.mWidth + (rect.mX - left + x)) * 3;
        std::copy_n(part.mRgb.begin() + static_cast<std::ptrdiff_t>(from), 3,
                    image.mRgb.begin() + static_cast<std::ptrdiff_t>(to));
      }
    }
  };
  paste(first, firstRect);
  paste(second, secondRect);
  return image;
}

}  // namespace ContextMenuRig

}  // namespace velmora
