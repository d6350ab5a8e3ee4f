/*
 * Runs the theme page in a real X window and drives it with real pointer events, first through the
 * colour picker and then through a double click on a user theme. SetUp prepares the user folder
 * and the skin before it builds the page, and TearDown undoes this in the order the window needs.
 * Input takes effect as frames are run, so the tests run frames or wait before they look at the
 * outcome. They check the skin's stored colour and also a pixel of the window, which shows that
 * the change was drawn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/pages/ThemeBrowser.h"
#include "gui/skins/pages/ThemeConfigsView.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/NodeListTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/ColorPicker.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

using VelmoraTest::Utf8;
using ViewsXvfbTest::WindowScreenshot;
using WidgetsXvfbTest::TWidgetsWindowFixture;

// The theme page in the application's main window with the real pointer,
// the base views' preferences, theme files named ".xvmc" and a user theme
// "Olive" whose main back is (90, 100, 20).
class ThemePageXvfbTest : public TWidgetsWindowFixture {
 protected:
  // Skipping ends SetUp here, before anything is made.
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    SetThemeFileWildcard(u"*.xvmc");
    TBaseViewsPrefs::Create(false);
    TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = false;
    StartWindow(TSurfaceSize{360, 470}, nullptr, "theme-page-");
    // The hook below captures nothing and finds the window through this static, so it has to be
    // set first.
    sMainWindow = mpWindow.Get();
    mSavedHooks = WindowApplicationHooks();
    WindowApplicationHooks().mpMainWindow = [] { return sMainWindow; };
    mUserFolder = Utf8(UserThemesFolder().Path());
    // Starts from an empty folder, so that "Olive" is the one user theme.
    std::filesystem::remove_all(mUserFolder);
    std::filesystem::create_directories(mUserFolder);
    TSkinColors& colors = *TSkinColors::Instance();
    // The olive back is in the skin just long enough to be saved. The old colour then returns;
    // otherwise loading "Olive" would change nothing that a test could see.
    const TColor back = colors.MainColor(TSkinColors::kMainBack).Value();
    colors.MainColor(TSkinColors::kMainBack).SetValue(TColor(90, 100, 20));
    colors.SaveToFile(VelmoraTest::Text(mUserFolder + "Olive.xvmc"));
    colors.MainColor(TSkinColors::kMainBack).SetValue(back);
    // Built after the file is saved, so that its browser finds "Olive" at the start.
    mpPage = new TThemeConfigsView();
    mpFrame->AddChild(mpPage);
  }
  void TearDown() override {
    // TearDown runs after a skip too, and then there is no window or page to take down.
    if (!HasDisplay()) return;
    ReleaseMouseCapture(0, 0, 0);
    // A failed assertion can end a test between press and release, so both buttons are let go
    // here.
    for (const int button : {1, 3}) Button(button, false);
    // The page leaves the frame and is released while its window still exists; the window stops
    // later.
    mpFrame->RemoveChild(mpPage.Get());
    mpPage.Reset();
    WindowApplicationHooks() = mSavedHooks;
    sMainWindow = nullptr;
    StopWindow();
    TBaseViewsPrefs::Destroy();
    std::filesystem::remove_all(mUserFolder);
    SetThemeFileWildcard(u"*.xml");
  }
  // The browser's empty area below its rows, in window coordinates.
  TPoint BrowserBack() const {
    // A point 6 above the bottom edge, which shows the bare background as long as the rows do not
    // reach that far.
    const TRect rect = mpPage->Browser().AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight - 6};
  }
  TPoint Middle(const TView& view) const {
    const TRect rect = view.AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  }
  // Takes a new screenshot for each call, so the pixel is the one now in the window. Without a
  // picture it gives (-1, -1, -1), which equals none of the expected colours.
  TColor PixelAt(const TPoint& point) {
    TMemorySurface* surface = WindowScreenshot(*mpWindow, "theme-page-probe");
    return surface ? surface->Pixel(point) : TColor(-1, -1, -1);
  }

  static inline TWindow* sMainWindow = nullptr;
  TWindowApplicationHooks mSavedHooks;
  std::string mUserFolder;
  TPtr<TThemeConfigsView> mpPage;
  ViewTest::TScriptedMessages mMessages;
};

TEST_F(ThemePageXvfbTest, APickedColourRecoloursTheSkinAtOnce) {
  // Near the lower right corner of the 360 x 470 window.
  ShowWithPointerAt(TPoint{350, 460});
  ASSERT_NE(Screenshot("rgb"), nullptr);
  // The current colour is "Main Back", the browser's background.
  ASSERT_EQ(mpPage->Group(), 0);
  ASSERT_EQ(mpPage->ColorIndex(), int(TSkinColors::kMainBack));
  Click(Middle(mpPage->ColorSwatch()));
  Frame(0);
  TColorPickerWindow* picker = mpPage->ColorSwatch().PickerWindow();
  // The window system shows the picker in its own time. A null picker fails this wait instead of
  // being used below.
  ASSERT_TRUE(WaitUntil([&] { return picker && picker->IsVisible(); }));
  TColorPickerMainFrameView& frame = *picker->PickerFrame();
  // The first user swatch, pure red, clicked in the picker's window.
  const TPoint origin = ScreenOriginOf(picker);
  const TPoint swatch = Middle(frame.UserSwatch(0));
  // MoveTo counts from the main window, so the picker's screen position is first made relative to
  // it. With the main window at (100, 100), the picker at (500, 150) and the swatch at (20, 30),
  // the pointer goes to (420, 80).
  MoveTo(origin.mX - mOrigin.mX + swatch.mX, origin.mY - mOrigin.mY + swatch.mY);
  Frame(0);
  Button(1, true);
  Frame(0);
  Button(1, false);
  Frame(0);
  // The click in the picker is enough; no further button confirms the colour.
  EXPECT_EQ(TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value(), TColor(255, 0, 0));
  EXPECT_EQ(PixelAt(BrowserBack()), TColor(255, 0, 0)) << "the window redrew in the new colour";
  ASSERT_NE(WindowScreenshot(*picker, "theme-page-picker"), nullptr);
  // The picker is a window of its own and is closed before the next click goes to the page.
  picker->Destroy();
  Frame(0);

  // The mode switch shows the HSV sliders.
  Click(Middle(mpPage->ModeSwitch().OffButton()));
  Frame(0);
  // The switch's off side stands for HSV, its on side for RGB.
  EXPECT_FALSE(mpPage->IsRgbModeShown());
  ASSERT_NE(Screenshot("hsv"), nullptr);
}

TEST_F(ThemePageXvfbTest, ADoubleClickInTheBrowserLoadsAUserTheme) {
  ShowWithPointerAt(TPoint{350, 460});
  TThemeBrowser& browser = mpPage->Browser();
  const int32_t row = VelmoraTest::RowShowing(browser, "Olive");
  // Asserted, because a negative row has no rectangle to click.
  ASSERT_GE(row, 0);
  ASSERT_NE(Screenshot("browser"), nullptr);
  const TRect rect = browser.RowRect(row);
  DoubleClick(TPoint{rect.mX + 50, rect.mY + rect.mHeight / 2});
  // Waits for the stored colour, so the checks below run once the theme has been loaded.
  ASSERT_TRUE(WaitUntil([&] {
    return TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value() ==
           TColor(90, 100, 20);
  }));
  EXPECT_EQ(mpPage->ThemeName().Value(), TString(u"Olive"));
  EXPECT_EQ(mMessages.Take(),
            (std::vector<std::string>{"info: Loaded theme '" + mUserFolder + "Olive.xvmc'."}));
  EXPECT_EQ(PixelAt(BrowserBack()), TColor(90, 100, 20));
  // The double click also left the row selected, and "Olive" lies in the user folder, so it may be
  // deleted.
  EXPECT_TRUE(mpPage->CanDeleteTheme());
}

}  // namespace

}  // namespace velmora
