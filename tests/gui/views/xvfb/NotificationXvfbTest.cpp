/*
 * Shows notification windows over a parent window on X and checks their place, size, flash and
 * closing. Time comes from a counter that the tests step themselves, so a flash can be caught
 * midway without sleeping. Notify() opens a notification and waits until X can show it; Shot()
 * moves the clock, redraws and returns the picture for pixel checks. SetUp builds skin, fonts,
 * timers and window in that order, and TearDown takes them down in reverse.
 */
#include <gtest/gtest.h>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/NotificationWindow.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

namespace velmora {

namespace {

using ViewsXvfbTest::TBodyWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

// Milliseconds, moved on by Shot() and not reset between tests. That does no harm as long as tests
// rely on elapsed time and not on the value itself.
uint64_t gNotificationXClock = 50000;
uint64_t NotificationXClock() { return gNotificationXClock; }

// A parent window of 360 x 160 on X with the skin, fonts, the skin's icons
// and a timer dispatcher on a clock the test steps.
class NotificationXvfbTest : public TBodyWindowFixture {
 protected:
  static void SetUpTestSuite() { RegisterSkinColorsUpgrades(); }

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mSkin.emplace();
    TFontEngine::CreateInstance();
    TTimerDispatcher::Create(false);
    // Set before any notification opens, so that its timer starts on the test's clock.
    TTimerDispatcher::Instance()->SetClock(&NotificationXClock);
    OpenWindow(TSurfaceSize{360, 160});
    ASSERT_TRUE(ShowWindow());
  }
  void TearDown() override {
    // Null when SetUp skipped for want of a display, as gtest calls TearDown even then.
    if (mpWindow) {
      for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) child->Destroy();
    }
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    TTimerDispatcher::Destroy();
    TFontEngine::DestroyInstance();
    mSkin.reset();
  }

  TNotificationWindow* Notify(const char16_t* text, const TPoint& position, bool highlight) {
    // The returned pointer is not an owning one: a test that looks at the window after it closes
    // needs its own TPtr. The 3000 ms lifetime is far more than the 500 ms the longest test steps
    // through.
    TNotificationWindow* window =
        ShowNotification(TString(text), mpWindow.Get(), position, 3000, highlight);
    WaitViewable(HandleOf(window));
    return window;
  }
  // The notification drawn anew after the milliseconds.
  TMemorySurface* Shot(TNotificationWindow& window, uint64_t afterMs, const std::string& name) {
    // The clock moves before the redraw, so that the picture shows the state at the new time.
    gNotificationXClock += afterMs;
    window.InvalidateAll();
    return WindowScreenshot(window, "notification-" + name);
  }

  SkinRig::TImageFilePort mPort;
};

TEST_F(NotificationXvfbTest, PlainHighlightedAndTwoLineNotificationsAsShown) {
  TNotificationWindow* plain = Notify(u"Instrument saved", TPoint{-1, -1}, false);
  // The position (-1, -1) asks for the centre of the parent: a notification 200 wide would start
  // (360 - 200) / 2 = 80 to the right of the parent's origin.
  EXPECT_EQ(ScreenOriginOf(plain), (TPoint{mOrigin.mX + (360 - plain->ClientSize().mWidth) / 2,
                                           mOrigin.mY + (160 - plain->ClientSize().mHeight) / 2}));
  TMemorySurface* plainShot = Shot(*plain, 200, "plain");
  ASSERT_NE(plainShot, nullptr);
  const TPoint inside{plain->ClientSize().mWidth / 2, 3};
  const TColor plainColor = plainShot->Pixel(inside);

  // Highlighted, 200 ms into its flash: the main font colour at 0.1 over it.
  TNotificationWindow* flashing = Notify(u"Instrument saved", TPoint{-1, -1}, true);
  // The open notification is reused for the same text, so the point taken from its size above
  // still fits.
  ASSERT_EQ(flashing, plain);
  TMemorySurface* flashShot = Shot(*flashing, 200, "highlighted-mid-flash");
  ASSERT_NE(flashShot, nullptr);
  EXPECT_NE(flashShot->Pixel(inside), plainColor);
  // Over: drawn as the plain one again.
  EXPECT_EQ(Shot(*flashing, 300, "highlighted-after-flash")->Pixel(inside), plainColor);

  TNotificationWindow* twoLines =
      Notify(u"Envelope points snapped\nto the grid of the lines", TPoint{10, 10}, false);
  auto* view = dynamic_cast<TNotificationMainFrameView*>(twoLines->MainFrameView());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->ShowsIcon());
  Shot(*twoLines, 0, "two-lines");
}

TEST_F(NotificationXvfbTest, PastTheBottomItOpensAboveThePointerAndAClickCloses) {
  // The tests' platform answers the pointer's place.
  mpPlatform->mMousePosition = TPoint{mOrigin.mX + 100, mOrigin.mY + 140};
  TNotificationWindow* window = Notify(u"Near the bottom", TPoint{20, 150}, false);
  // Keeps the object alive past its closing, for the HasHandle() check below.
  const TPtr<TNotificationWindow> keep(window);
  // From y = 150 it would pass the parent's bottom at 160, so its lower edge goes to the pointer's
  // y instead: with a height of 30 it opens at 140 - 30 = 110.
  EXPECT_EQ(ScreenOriginOf(window),
            (TPoint{mOrigin.mX + 20, mOrigin.mY + 140 - window->ClientSize().mHeight}));
  const TPoint at = ScreenOriginOf(window);
  // The real X pointer, unlike mMousePosition above, which only answers queries; 5 pixels in from
  // the corner is inside the window.
  MovePointer(at.mX + 5, at.mY + 5);
  Settle();
  Button(1, true);
  Settle();
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return !keep->HasHandle(); }));
  EXPECT_TRUE(mpWindow->ChildWindows().IsEmpty());
  // The clock has not moved in this test, so the click closed the window, not the timeout, and the
  // pending timer must have gone with it.
  EXPECT_EQ(TTimerDispatcher::Instance()->TimerCount(), 0);
}

TEST_F(NotificationXvfbTest, TheWindowTakesItsContentsSizeOnX) {
  TNotificationWindow* window = Notify(u"Sized", TPoint{-1, -1}, false);
  const TSurfaceSize content = window->MainFrameView()->Children()[0]->Size();
  // Rules out an empty content view, for which the size comparison below would prove little.
  EXPECT_GT(content.mWidth, 30);
  EXPECT_EQ(window->ClientSize(), content);
  // The frame view may take its new size later than the window, hence a wait instead of a direct
  // check.
  ASSERT_TRUE(WaitUntil([&] { return window->MainFrameView()->Size() == content; }));
}

}  // namespace

}  // namespace velmora
