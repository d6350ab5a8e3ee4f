#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/platform/surface/MemorySurface.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ControlTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace PointingWidgetsTest {

// The controls' window of 240 x 140 at (100, 100) on the screen, in the
// theme's body colour, with the base views' preferences (pointer warping
// off unless a test turns it on), the fonts, and a pointer that warps
// move. The test's clock stands still.
class PointingFixture : public ControlsTest::ControlsFixture {
 protected:
  PointingFixture() {
    TGuiEventTarget::SetClock(&FrozenClock);
    TBaseViewsPrefs::Create(false);
    Warping(false);
    mpWindow->Impl()->SetClientRect(TRect{100, 100, 240, 140});
    mpFrame->SetSize(240, 140);
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
    ShowCursorId(TCursor::kDefaultCursor);
  }
  ~PointingFixture() override { TBaseViewsPrefs::Destroy(); }

  static uint64_t FrozenClock() { return 5000; }

  void Warping(bool on) { TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = on; }
  // The pointer in window coordinates.
  TPoint Pointer() const {
    const TPoint screen = mRig.mpPlatform->mMousePosition;
    return TPoint{screen.mX - 100, screen.mY - 100};
  }
  // Puts the pointer there (window coordinates), as the system would
  // before an event at that point.
  void PointerTo(int32_t x, int32_t y) {
    mRig.mpPlatform->mMousePosition = TPoint{x + 100, y + 100};
  }
  int32_t ShownCursor() const { return mRig.mpPlatform->mCursor; }

  bool Press(int32_t x, int32_t y, int32_t flags = kMouseFlagLeftHeld) {
    PointerTo(x, y);
    return Mouse(x, y, kMouseLeftDown, flags);
  }
  bool DoubleClick(int32_t x, int32_t y, int32_t flags = kMouseFlagLeftHeld) {
    PointerTo(x, y);
    return Mouse(x, y, kMouseLeftDoubleClick, flags);
  }
  bool DragTo(int32_t x, int32_t y, int32_t flags = kMouseFlagLeftHeld) {
    PointerTo(x, y);
    return Mouse(x, y, kMouseMove, flags);
  }
  bool Release(int32_t x, int32_t y, int32_t flags = 0) {
    PointerTo(x, y);
    return Mouse(x, y, kMouseLeftUp, flags);
  }

  // The window drawn and written as "widgets-screenshots/<name>.png"
  // below test-tmp for a look.
  TMemorySurface* Screenshot(const std::string& name) {
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    if (!surface) return nullptr;
    ViewTest::WriteScreenshot(*surface, "widgets-screenshots", name);
    return surface;
  }

  ControlsTest::TScopedFonts mFonts;
};

}  // namespace PointingWidgetsTest

}  // namespace velmora
