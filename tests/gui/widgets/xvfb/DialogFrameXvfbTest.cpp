/*
 * A message box with its own frame and caption is shown over a themed main window, measured, and
 * closed through the caption's close button. ShowMessageDialog returns only when the box has
 * closed, so the steps are handed to a TDialogUser beforehand and run while the call is waiting.
 * What they measure goes into locals of the test, which are compared after the answer is back.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/system/Messages.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/xvfb/DialogsXvfbTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/Widgets.h"
#include "gui/widgets/WindowChrome.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ViewsXvfbTest::ClickSteps;
using ViewsXvfbTest::Join;
using ViewsXvfbTest::ShotSteps;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::TDialogUser;
using ViewsXvfbTest::TSteps;

// The window must be a TDialog, since the static_cast does not check it. A caption bar of another
// class gives null.
TWindowCaption* CaptionOf(TViewWindow& window) {
  auto& dialog = static_cast<TDialog&>(window);
  return dynamic_cast<TWindowCaption*>(dialog.DialogFrame()->CaptionBar());
}

// Dialogs in their own frame (as in full screen), with the widgets' caption
// bar and resize border, over a main window on the generated skin.
class DialogFrameXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    StartWidgets();
    // This setting is static and outlasts the test, so TearDown switches the system frames on
    // again.
    TWindow::DisableSystemDialogFrames();
    OpenThemedWindow(TSurfaceSize{400, 300});
    mpPlatform->mpMainWindow = mpWindow.Get();
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
  }
  void TearDown() override {
    TWindow::EnableSystemDialogFrames();
    StopWidgets();
    // The platform holds a plain pointer to the main window, so it is cleared before that window
    // closes.
    mpPlatform->mpMainWindow = nullptr;
    CloseThemedWindow();
  }

  SkinRig::TImageFilePort mPort;
};

TEST_F(DialogFrameXvfbTest, AnOwnFramedBoxClosedByItsCaptionAnswersCancel) {
  TSurfaceSize client;
  TRect caption;
  TRect content;
  const TSteps steps = Join(
      {{[&](TViewWindow& dialog) {
         // The sizes are copied here because the dialog is gone by the time they are compared.
         client = dialog.ClientSize();
         caption = CaptionOf(dialog)->AbsoluteRect();
         content = static_cast<TDialog&>(dialog).ContentView()->AbsoluteRect();
       }},
       ShotSteps("dialog-own-frame"),
       ClickSteps(*this, [](TViewWindow& dialog) { return CaptionOf(dialog)->CloseButton(); })});
  TDialogUser user(*mpWindow, steps);
  const TString answer = ShowMessageDialog(
      kWarningMessage, VelmoraTest::Text("The plug-in's window can not be scaled further."),
      VelmoraTest::Text("Window Size"),
      [] {
        TStringList buttons;
        buttons.Append(VelmoraTest::Text("Ok"));
        return buttons;
      }(),
      TString());
  EXPECT_FALSE(user.mTimedOut);
  EXPECT_EQ(user.FinishSteps(), steps.size());
  // The box offers just an Ok button, yet closing it by the caption answers Cancel.
  EXPECT_EQ(VelmoraTest::Utf8(answer), "Cancel");
  // The frame: one pixel round, the 22-pixel caption at (1, 1).
  EXPECT_EQ(caption, (TRect{1, 1, client.mWidth - 2, 22}));
  // For a client area of 300 x 150 the caption is 298 wide and the content starts at 1 + 22 = 23
  // with a height of 126. It ends at 149, which leaves the one pixel of frame at the bottom.
  EXPECT_EQ(content, (TRect{1, 23, client.mWidth - 2, client.mHeight - 24}));
}

}  // namespace

}  // namespace velmora
