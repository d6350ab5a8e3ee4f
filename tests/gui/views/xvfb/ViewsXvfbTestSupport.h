#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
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
#include "gui/views/ContextMenu.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/PopupListView.h"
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

// The index of the menu level's entry with the caption, -1 when none.
inline int32_t MenuEntryIndex(const TContextMenuMainFrameView& level, const char16_t* caption) {
  const TMenuEntry::TEntries& entries = level.Content()->Entries();
  for (int32_t i = 0; i < entries.Count(); ++i) {
    if (entries[i]->mCaption == TString(caption)) return i;
  }
  return -1;
}

// The centre of a menu level's entry on the screen.
inline TPoint MenuEntryOnScreen(const X11Test::TX11Fixture& fixture,
                                const TContextMenuMainFrameView& level, int32_t index) {
  const TRect row = level.Content()->EntryRect(index);
  const TPoint origin = fixture.ScreenOriginOf(level.Window());
  return TPoint{origin.mX + row.mX + row.mWidth / 2, origin.mY + row.mY + row.mHeight / 2};
}

// A left click on the level's entry through XTest, `pump` after each step
// (see ClickOnScreen); false when the level has no entry of the caption.
inline bool ClickMenuEntry(X11Test::TX11Fixture& fixture, const TContextMenuMainFrameView& level,
                           const char16_t* caption, const std::function<void()>& pump = {}) {
  const int32_t index = MenuEntryIndex(level, caption);
  if (index < 0) return false;
  fixture.ClickOnScreen(MenuEntryOnScreen(fixture, level, index), pump);
  return true;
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
  TPoint OnScreen(const TPoint& point) const {
    return TPoint{mOrigin.mX + DevicePixels(point.mX), mOrigin.mY + DevicePixels(point.mY)};
  }
  void MoveTo(int x, int y) { MoveTo(TPoint{x, y}); }
  void MoveTo(const TPoint& point) {
    const TPoint screen = OnScreen(point);
    MovePointer(screen.mX, screen.mY);
  }
  // A left click there through XTest, each step handled before the next.
  void Click(const TPoint& point) { TX11Fixture::ClickOnScreen(OnScreen(point)); }
  // A left click on the centre of a view in another window of the test.
  void ClickIn(TWindow& window, const TView& view) {
    const TPtr<TWindow> keep(&window);
    const TPoint centre = ViewsTest::CentreOf(view);
    const TPoint origin = ScreenOriginOf(&window);
    Click(TPoint{origin.mX - mOrigin.mX + centre.mX, origin.mY - mOrigin.mY + centre.mY});
  }
  // A left click at the screen point, each step pumped.
  void ClickOnScreen(const TPoint& screen) {
    TX11Fixture::ClickOnScreen(screen, [this] { Pump(); });
  }
  // A left click on the menu level's entry, each step pumped; false when
  // the level has no entry of the caption.
  bool ClickMenuEntry(const TContextMenuMainFrameView& level, const char16_t* caption) {
    return ViewsXvfbTest::ClickMenuEntry(*this, level, caption, [this] { Pump(); });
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
  // Opens the drop-down by a click on its middle and waits for its list
  // on the screen.
  bool OpenPopUp(TPopUpMenu& menu) {
    const TRect rect = menu.AbsoluteRect();
    Click(TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2});
    if (!WaitUntil([&] { return Pump() || menu.IsPopupOpen(); })) return false;
    const bool viewable = WaitViewable(HandleOf(menu.PopupWindow()));
    Pump();
    return viewable;
  }
  // A point of a row of the drop-down's open list, in the window's client
  // coordinates.
  TPoint PopUpRowPoint(TPopUpMenu& menu, int32_t row) const {
    constexpr int32_t kRow = TPopupMainFrameView::kRowHeight;
    const TPoint popup = ScreenOriginOf(menu.PopupWindow());
    return TPoint{popup.mX - mOrigin.mX + 30, popup.mY - mOrigin.mY + row * kRow + kRow / 2};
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
