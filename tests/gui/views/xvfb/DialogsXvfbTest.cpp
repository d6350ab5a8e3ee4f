/*
 * Runs the toolkit's blocking dialogs against real X input. Each test prepares a list of steps and
 * hands it to a TDialogUser before opening the dialog, because the call returns only once the
 * dialog is closed; the steps run from the dialog's own modal loop. Afterwards the test checks the
 * answer, that no time limit struck, and how many steps ran before the dialog closed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/system/Messages.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/TextField.h"
#include "gui/views/xvfb/DialogsXvfbTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using DialogTest::FindButton;
using VelmoraTest::Utf8;
using ViewsXvfbTest::ClickSteps;
using ViewsXvfbTest::Join;
using ViewsXvfbTest::ShotSteps;
using ViewsXvfbTest::StrokeSteps;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::TDialogUser;
using ViewsXvfbTest::TSteps;

TString Str(const char* text) { return VelmoraTest::Text(text); }

// A main window of the instance on the generated skin, with the toolkit's
// message box as the instance's hook.
class DialogsXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    OpenThemedWindow(TSurfaceSize{400, 300});
    // The message and question calls take no parent, while TDialogUser looks for a modal child of
    // mpWindow, so the platform must name this window as the main one.
    mpPlatform->mpMainWindow = mpWindow.Get();
    SetMessageBoxHook(&ShowMessageDialog);
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
  }
  void TearDown() override {
    // The hook and the main window are cleared before the window closes, so that neither is left
    // over for the next test.
    SetMessageBoxHook(nullptr);
    mpPlatform->mpMainWindow = nullptr;
    CloseThemedWindow();
  }

  TSteps Stroke(unsigned long keysym) {
    // The key code is looked up when the steps are built, but they keep a reference to the fixture
    // and press the key later. No modifier is held, so keysyms must be reachable unshifted.
    return StrokeSteps(*this, XKeysymToKeycode(XDisplay(), keysym));
  }

  SkinRig::TImageFilePort mPort;
};

TEST_F(DialogsXvfbTest, AnErrorMessageIsABlockingBoxAnsweredByReturn) {
  const TSteps steps = Join({ShotSteps("dialog-error-box"), Stroke(XK_Return)});
  TDialogUser user(*mpWindow, steps);
  ShowErrorMessage(Str("The sample \"Kick 01.wav\" could not be loaded:\nthe file is damaged."),
                   Str("Loading Samples"));
  EXPECT_FALSE(user.mTimedOut);
  // Shot, press and release make 3 steps, of which 2 ran in the dialog. FinishSteps() returns that
  // 2 and then runs the release, so Return does not stay down.
  EXPECT_EQ(user.FinishSteps(), steps.size() - 1);  // closed at the press
  // The field starts as kMainWindowKind, so this also proves that a dialog was seen.
  EXPECT_EQ(user.mSeenKind, kModalDialogKind);
  EXPECT_EQ(user.mpSeen.Get(), nullptr);  // released with its answer
  EXPECT_EQ(mpWindow->ChildWindows().Count(), 0);
}

TEST_F(DialogsXvfbTest, QuestionsAreAnsweredByTheirCaptions) {
  {
    // Each question has its own scope, so the first user is gone before the second dialog opens.
    const TSteps steps = Join({ShotSteps("dialog-question-two-buttons"), Stroke(XK_y)});
    TDialogUser user(*mpWindow, steps);
    EXPECT_EQ(AskYesNo(Str("Replace the instrument's samples with the dropped files?"),
                       Str("Replace Samples")),
              1);
    EXPECT_FALSE(user.mTimedOut);
    EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  }
  {
    // The button is searched for when the move step runs, since no dialog exists yet here. Shot,
    // move, press and release make 4 steps, and all 4 run in the dialog.
    const TSteps steps = Join(
        {ShotSteps("dialog-question-three-buttons"), ClickSteps(*this, [](TViewWindow& dialog) {
           return FindButton(dialog.MainFrameView(), "No");
         })});
    TDialogUser user(*mpWindow, steps);
    EXPECT_EQ(AskYesNoCancel(Str("Save the changes to \"Strings.xvmi\" before closing?"),
                             Str("Unsaved Changes")),
              0);
    EXPECT_FALSE(user.mTimedOut);
    EXPECT_EQ(user.FinishSteps(), steps.size());  // closed at the release
  }
}

TEST_F(DialogsXvfbTest, TheStringPromptAnswersTheTypedText) {
  // Three letters of 2 steps each, the shot, and Return make 9 steps; the dialog takes 8. The shot
  // comes after the last letter, so it shows the typed text.
  const TSteps steps = Join({Stroke(XK_p), Stroke(XK_a), Stroke(XK_d),
                             ShotSteps("dialog-string-prompt"), Stroke(XK_Return)});
  TDialogUser user(*mpWindow, steps);
  const TString answer =
      ShowGetStringDialog(mpWindow.Get(), Str("Rename Sample"), Str("Kick 01"), false);
  EXPECT_FALSE(user.mTimedOut);
  EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  // Exactly the typed letters, with nothing of "Kick 01" left.
  EXPECT_EQ(Utf8(answer), "pad");
}

}  // namespace

}  // namespace velmora
