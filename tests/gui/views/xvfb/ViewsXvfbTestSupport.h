#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/ViewWindow.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace ViewsXvfbTest {

// The window drawn anew, written as "views-screenshots/<name>.png" below
// test-tmp for a look; null when the window has no memory surface.
inline TMemorySurface* WindowScreenshot(TViewWindow& window, const std::string& name) {
  window.Redraw();
  // The device's pixels: at 200 % the screenshot shows what the screen does.
  TSurface* drawn = window.Surface();
  auto* surface = drawn ? dynamic_cast<TMemorySurface*>(drawn->DeviceSurface()) : nullptr;
  if (surface) {
    ViewTest::WriteScreenshot(*surface, "views-screenshots", name);
  }
  return surface;
}

// A main view window on X at (100, 100) with a probe main frame in the
// theme's body colour; the fixture makes the theme and skin (mSkin) first.
class TBodyWindowFixture : public testing::Test, public X11Test::TX11Fixture {
 protected:
  // Makes the window of the client size, on the document when one is given.
  void OpenWindow(const TSurfaceSize& size, TDocumentRoot* document = nullptr) {
    mClientSize = size;
    mpWindow = new TViewWindow(nullptr, kMainWindowKind);
    mRoots.emplace_back(mpWindow.Get());
    Impl(mpWindow.Get()).SetClientRect(TRect{100, 100, size.mWidth, size.mHeight});
    if (document) mpWindow->SetDocumentRoot(document);
    mpFrame = new ViewsTest::TTestMainFrame(mViewLog, "frame");
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
    mpWindow->SetMainFrameView(mpFrame);
  }
  // Shows the window and notes where it lies on the screen; false when its
  // frame never took the client size.
  bool ShowWindow() {
    ShowAndWait(mpWindow.Get());
    if (!WaitUntil([&] { return mpFrame->Size() == mClientSize; })) return false;
    mOrigin = ScreenOriginOf(mpWindow.Get());
    return true;
  }

  // A window point in logical pixels; the screen's are the device's.
  void MoveTo(int x, int y) {
    MovePointer(mOrigin.mX + DevicePixels(x), mOrigin.mY + DevicePixels(y));
  }
  void MoveTo(const TPoint& point) { MoveTo(point.mX, point.mY); }
  // A left click there through XTest, each step handled before the next.
  void Click(const TPoint& point) {
    MoveTo(point);
    Settle();
    Button(1, true);
    Settle();
    Button(1, false);
    Settle();
  }
  // X events in, the keyboard's state polled; answers false, so that it
  // can lead a WaitUntil condition.
  bool Pump() {
    Settle();
    if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) keyboard->Poll();
    return false;
  }
  // A key press and release through XTest, each step pumped; a held
  // modifier's symbol (XK_Shift_L ...) goes down before and up after.
  void Stroke(unsigned long keysym, unsigned long heldKeysym = 0) {
    const int held = heldKeysym ? KeyCodeOfSymbol(heldKeysym) : 0;
    if (held) {
      Key(held, true);
      Pump();
    }
    const int code = KeyCodeOfSymbol(keysym);
    Key(code, true);
    Pump();
    Key(code, false);
    Pump();
    if (held) {
      Key(held, false);
      Pump();
    }
  }
  // The window drawn anew and written as "<mShotPrefix><name>.png".
  TMemorySurface* Screenshot(const std::string& name) {
    return WindowScreenshot(*mpWindow, mShotPrefix + name);
  }

  std::optional<ViewsTest::TScopedSkin> mSkin;
  ViewsTest::TLog mViewLog;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TSurfaceSize mClientSize;
  TPoint mOrigin;
  std::string mShotPrefix;
};

// A body window in the theme on a document: the document classes are
// registered for the suite; the skin, the fonts and, when asked, the
// screen's real work areas are made before the window and undone after it.
// A fixture drops its own views before it closes the window.
class TThemedWindowFixture : public TBodyWindowFixture {
 protected:
  static void SetUpTestSuite() {
    RegisterDocumentCoreClasses();
    RegisterSkinColorsUpgrades();
  }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  void OpenThemedWindow(const TSurfaceSize& size, TDocumentRoot* document = nullptr,
                        bool realWorkAreas = false,
                        ViewsTest::TSkinTextures textures = ViewsTest::TSkinTextures::kDefault) {
    if (realWorkAreas) {
      mPreviousScreen = ScreenGeometry();
      SetScreenGeometry(TScreenGeometry{&DesktopWorkArea, &MonitorWorkAreaAt});
    }
    mRealWorkAreas = realWorkAreas;
    mSkin.emplace(textures);
    // Where the whole program keeps one foundation, the table creators hand
    // each new instance an engine like an earlier fixture's: replace it.
    if (TFontEngine::Instance()) TFontEngine::Destroy();
    TFontEngine::CreateInstance();
    OpenWindow(size, document);
  }
  void CloseThemedWindow() {
    ReleaseMouseCapture(0, 0, 0);
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    TFontEngine::DestroyInstance();
    mSkin.reset();
    if (mRealWorkAreas) SetScreenGeometry(mPreviousScreen);
  }

 private:
  TScreenGeometry mPreviousScreen;
  bool mRealWorkAreas = false;
};

}  // namespace ViewsXvfbTest

}  // namespace velmora
