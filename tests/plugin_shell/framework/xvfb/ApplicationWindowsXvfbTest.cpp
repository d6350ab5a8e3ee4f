/*
 * Runs the application's focus cycling and its full screen rule against windows of a real X
 * server. The fixture makes one application per test, the tests give it a main window, and the
 * outcome is read back both from the windows and from the server. The server changes focus in its
 * own time, so each focus step waits before the next begins.
 */
#include <gtest/gtest.h>

#include "foundation/system/SystemServices.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

namespace {

using WindowTest::TTestWindow;

// An application of the test's own with X11 windows of the instance.
class ApplicationWindowsXvfbTest : public ::testing::Test, public X11Test::TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display";
    TGraphPortPrefs::Create(false);
    mpApplication = new TApplication();
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when no application was made.
    if (mpApplication) mpApplication->SetMainWindow(nullptr);
    mpApplication = nullptr;
    TGraphPortPrefs::Destroy();
  }

  TPtr<TApplication> mpApplication;
};

TEST_F(ApplicationWindowsXvfbTest, FocusCyclingMovesTheServersFocus) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  TTestWindow* second = Make("second", main, kMainWindowKind);
  // A modeless dialog is no part of the cycle, which runs main, second, third and back to main.
  TTestWindow* dialog = Make("dialog", main, kModelessDialogKind);
  TTestWindow* third = Make("third", main, kMainWindowKind);
  mpApplication->SetMainWindow(main);
  EXPECT_EQ(MainWindowHandle(), main->Impl()->NativeHandle());
  // Shown in this order, third comes last and ends up with the focus. The first step forward must
  // therefore wrap round to main.
  for (TTestWindow* window : {main, second, dialog, third}) {
    ShowAndWait(window);
  }
  ASSERT_TRUE(WaitUntil([&] { return third->HasSystemFocus(); }));
  mpApplication->FocusNextWindow();
  EXPECT_TRUE(WaitUntil([&] { return main->HasSystemFocus(); }));
  EXPECT_EQ(Focus(), HandleOf(main));
  mpApplication->FocusNextWindow();
  EXPECT_TRUE(WaitUntil([&] { return second->HasSystemFocus(); }));
  mpApplication->FocusPreviousWindow();
  EXPECT_TRUE(WaitUntil([&] { return main->HasSystemFocus(); }));
  // A window outside the cycle counts as none focused: next is the second.
  ShowAndWait(dialog);
  ASSERT_TRUE(WaitUntil([&] { return dialog->HasSystemFocus(); }));
  mpApplication->FocusNextWindow();
  EXPECT_TRUE(WaitUntil([&] { return second->HasSystemFocus(); }));
  EXPECT_EQ(Focus(), HandleOf(second));
}

TEST_F(ApplicationWindowsXvfbTest, OnlyAResizableMainWindowGoesFullScreen) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  mpApplication->SetMainWindow(main);
  // The main window stays the same throughout; the answer has to follow its resizable state at the
  // time of asking.
  Impl(main).SetResizable(false);
  EXPECT_FALSE(mpApplication->CanToggleFullscreen());
  Impl(main).SetResizable(true);
  EXPECT_TRUE(mpApplication->CanToggleFullscreen());
  mpApplication->SetMainWindow(nullptr);
  EXPECT_EQ(MainWindowHandle(), nullptr);
  EXPECT_FALSE(mpApplication->CanToggleFullscreen());
}

}  // namespace

}  // namespace velmora
