#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/system/Messages.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/TextField.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using VelmoraTest::Utf8;
using ViewsXvfbTest::TBodyWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

TString Str(const char* text) { return VelmoraTest::Text(text); }

// The first button with the caption below the view.
TButton* ButtonIn(TView* view, const char* caption) {
  auto* button = dynamic_cast<TButton*>(view);
  if (button && Utf8(button->Caption()) == caption) return button;
  for (const TPtr<TView>& child : view->Children()) {
    if (TButton* found = ButtonIn(child.Get(), caption)) return found;
  }
  return nullptr;
}

// The user in front of a modal dialog: at each frame of the dialog's
// modal loop, once the dialog shows and has the keyboard, the next of the
// steps runs. A dialog still open after the frame limit is closed, so that
// a failing test ends.
class TDialogUser : public TApplicationEventListener {
 public:
  using TStep = std::function<void(TViewWindow& dialog)>;

  TDialogUser(TWindow& main, std::vector<TStep> steps) : mMain(main), mSteps(std::move(steps)) {}

  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (!IsEventOf<TBeginOfNewFrameEvent>(event)) return true;
    auto* dialog = dynamic_cast<TViewWindow*>(mMain.InnermostModalChild());
    if (!dialog || !dialog->IsVisible()) return true;
    if (++mFrames > kFrameLimit) {
      mTimedOut = true;
      dialog->RequestClose();
      return true;
    }
    mpSeen = dialog;
    mSeenKind = dialog->WindowKind();
    const bool ready = dialog->HasSystemFocus() && dialog->MainFrameView() &&
                       dialog->MainFrameView()->Size() == dialog->ClientSize();
    if (ready && mNext < mSteps.size()) mSteps[mNext++](*dialog);
    return true;
  }

  // The steps the dialog did not wait for (the release of the key that
  // closed it), so that no key stays down for the next test.
  size_t FinishSteps() {
    const size_t taken = mNext;
    while (mNext < mSteps.size()) mSteps[mNext++](static_cast<TViewWindow&>(mMain));
    return taken;
  }

  static constexpr int kFrameLimit = 600;
  TWindow& mMain;
  std::vector<TStep> mSteps;
  size_t mNext = 0;
  int mFrames = 0;
  bool mTimedOut = false;
  TWeakPtr<TViewWindow> mpSeen;
  TWindowKind mSeenKind = kMainWindowKind;
};

// A main window of the instance on the generated skin, with the toolkit's
// message box as the instance's hook.
class DialogsXvfbTest : public TBodyWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mSkin.emplace();
    TFontEngine::CreateInstance();
    OpenWindow(TSurfaceSize{400, 300});
    mpPlatform->mpMainWindow = mpWindow.Get();
    SetMessageBoxHook(&ShowMessageDialog);
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    mpPlatform->mpMainWindow = nullptr;
    ReleaseMouseCapture(0, 0, 0);
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    TFontEngine::DestroyInstance();
    mSkin.reset();
  }

  using TSteps = std::vector<TDialogUser::TStep>;

  static TSteps Shot(const std::string& name) {
    return {[name](TViewWindow& dialog) { WindowScreenshot(dialog, "dialog-" + name); }};
  }
  // Press and release, a frame each, so that the keyboard's poll sees both.
  TSteps Stroke(unsigned long keysym) {
    const int code = XKeysymToKeycode(XDisplay(), keysym);
    return {[this, code](TViewWindow&) { Key(code, true); },
            [this, code](TViewWindow&) { Key(code, false); }};
  }
  // Moves the pointer over the button, presses and releases, a frame each.
  TSteps ClickButton(const char* caption) {
    auto at = [this, caption](TViewWindow& dialog) {
      TButton* button = ButtonIn(dialog.MainFrameView(), caption);
      EXPECT_NE(button, nullptr) << caption;
      if (!button) return TPoint{};
      const TPoint origin = ScreenOriginOf(&dialog);
      const TRect rect = button->AbsoluteRect();
      return TPoint{origin.mX + rect.mX + rect.mWidth / 2, origin.mY + rect.mY + rect.mHeight / 2};
    };
    return {[this, at](TViewWindow& dialog) {
              const TPoint point = at(dialog);
              MovePointer(point.mX, point.mY);
            },
            [this](TViewWindow&) { Button(1, true); }, [this](TViewWindow&) { Button(1, false); }};
  }
  static TSteps Join(std::initializer_list<TSteps> parts) {
    TSteps steps;
    for (const TSteps& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
  }

  SkinRig::TImageFilePort mPort;
};

TEST_F(DialogsXvfbTest, AnErrorMessageIsABlockingBoxAnsweredByReturn) {
  const TSteps steps = Join({Shot("error-box"), Stroke(XK_Return)});
  TDialogUser user(*mpWindow, steps);
  ShowErrorMessage(Str("The sample \"Kick 01.wav\" could not be loaded:\nthe file is damaged."),
                   Str("Loading Samples"));
  EXPECT_FALSE(user.mTimedOut);
  EXPECT_EQ(user.FinishSteps(), steps.size() - 1);  // closed at the press
  EXPECT_EQ(user.mSeenKind, kModalDialogKind);
  EXPECT_EQ(user.mpSeen.Get(), nullptr);  // released with its answer
  EXPECT_EQ(mpWindow->ChildWindows().Count(), 0);
}

TEST_F(DialogsXvfbTest, QuestionsAreAnsweredByTheirCaptions) {
  {
    const TSteps steps = Join({Shot("question-two-buttons"), Stroke(XK_y)});
    TDialogUser user(*mpWindow, steps);
    EXPECT_EQ(AskYesNo(Str("Replace the instrument's samples with the dropped files?"),
                       Str("Replace Samples")),
              1);
    EXPECT_FALSE(user.mTimedOut);
    EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  }
  {
    const TSteps steps = Join({Shot("question-three-buttons"), ClickButton("No")});
    TDialogUser user(*mpWindow, steps);
    EXPECT_EQ(AskYesNoCancel(Str("Save the changes to \"Strings.xvmi\" before closing?"),
                             Str("Unsaved Changes")),
              0);
    EXPECT_FALSE(user.mTimedOut);
    EXPECT_EQ(user.FinishSteps(), steps.size());  // closed at the release
  }
}

TEST_F(DialogsXvfbTest, TheStringPromptAnswersTheTypedText) {
  const TSteps steps =
      Join({Stroke(XK_p), Stroke(XK_a), Stroke(XK_d), Shot("string-prompt"), Stroke(XK_Return)});
  TDialogUser user(*mpWindow, steps);
  const TString answer =
      ShowGetStringDialog(mpWindow.Get(), Str("Rename Sample"), Str("Kick 01"), false);
  EXPECT_FALSE(user.mTimedOut);
  EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  EXPECT_EQ(Utf8(answer), "pad");
}

}  // namespace

}  // namespace velmora
