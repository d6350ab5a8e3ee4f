/*
 * Walks through assigning a key in the preferences dialog with real pointer and key input on an X
 * server. The fixture opens a themed main window, points the application hooks at it and makes the
 * application whose bindings are edited. The test finds a binding's row, double-clicks it, types
 * the new key and presses the assign button. Input arrives as server events, so the steps pump or
 * wait until the dialog shows the effect.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gui/keybindings/pages/KeyboardLearnField.h"
#include "gui/keybindings/pages/KeyboardPageTestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "plugin_shell/framework/PreferencesDialog.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using KeyboardPageTest::TScopedKeyboardPrefs;
using KeyboardPageTest::TTestKeyApplication;
using ViewsXvfbTest::TThemedWindowFixture;

// The preferences window with the keyboard page over a themed main window
// and the stand-in application's bindings, used through XTest.
class PreferencesKeyboardXvfbTest : public TThemedWindowFixture {
 protected:
  // This static function hides the one of the base class, which therefore has to be called by
  // hand.
  static void SetUpTestSuite() {
    TThemedWindowFixture::SetUpTestSuite();
    RegisterKeyBindingClasses();
  }
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpPrefs = std::make_unique<TScopedKeyboardPrefs>();
    OpenThemedWindow(TSurfaceSize{300, 200});
    // The hook below is a lambda without captures, so the window reaches it through this static
    // member.
    sMainWindow = mpWindow.Get();
    // Saved before the first change, since TearDown writes this copy back.
    mSavedHooks = WindowApplicationHooks();
    WindowApplicationHooks().mpMainWindow = [] { return sMainWindow; };
    mpApp = std::make_unique<TTestKeyApplication>(*mpWindow);
    ASSERT_TRUE(ShowWindow());
  }
  void TearDown() override {
    // After a skip the hooks were not saved, and going on would overwrite them with an empty set.
    if (!HasDisplay()) return;
    // Taken down in the reverse order of SetUp: the dialog goes while the application and the main
    // window it works with still exist.
    if (mpDialog) CloseDialogWindow(*mpDialog);
    mpDialog.Reset();
    mpApp.reset();
    WindowApplicationHooks() = mSavedHooks;
    sMainWindow = nullptr;
    CloseThemedWindow();
    mpPrefs.reset();
  }
  // Clicks at a point of the dialog's client area, pumped.
  void ClickInDialog(const TPoint& point, int clicks) {
    MovePointerInto(mpDialog.Get(), point);
    // The move is handled before the button goes down, so that the press lands on the view under
    // the new position.
    Pump();
    for (int i = 0; i < clicks; ++i) {
      Button(1, true);
      Pump();
      Button(1, false);
      Pump();
    }
  }

  static inline TWindow* sMainWindow = nullptr;
  // The pages' icons are read from the generated skin files.
  SkinRig::TImageFilePort mPort;
  std::unique_ptr<TScopedKeyboardPrefs> mpPrefs;
  TWindowApplicationHooks mSavedHooks;
  std::unique_ptr<TTestKeyApplication> mpApp;
  TPtr<TPreferencesDialog> mpDialog;
  ViewTest::TScriptedMessages mMessages;
};

TEST_F(PreferencesKeyboardXvfbTest, AKeyLearntOnTheKeysPageIsAssigned) {
  TList<TPtr<TPreferencePaneView>> pages;
  // Kept in a pointer of its own, because the test reaches into the page after handing it to the
  // dialog.
  const TPtr<TKeyboardConfigsView> page(new TKeyboardConfigsView());
  pages.Append(TPtr<TPreferencePaneView>(page.Get()));
  mpDialog = new TPreferencesDialog(pages);
  ASSERT_TRUE(WaitUntil([&] { return mpDialog->IsVisible() && mpDialog->HasSystemFocus(); }));
  ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*mpDialog, "preferences-keys"), nullptr);

  // A reference to the live binding. Its address tells the right row apart, as "Edit", "Copy"
  // exists in the Phrase Editor too.
  TKeyBinding& copy = mpApp->Binding(u"Disk Browser", u"Edit", u"Copy");
  TKeyboardBindingListView& list = page->BindingList();
  list.ExpandAll();
  int32_t row = -1;
  for (int32_t i = 0; i < list.ItemCount(); ++i) {
    // Rows that are no bindings, such as headings, give null here and are passed over.
    const auto* node =
        dynamic_cast<const TKeyboardBindingListView::TBindingNode*>(list.NodeAtRow(i));
    if (node && &node->Binding() == &copy) row = i;
  }
  ASSERT_GE(row, 0);
  list.ScrollIntoView(row);
  Pump();
  // Read after scrolling, which moves the rows.
  const TRect rect = list.RowRect(row);
  // Two clicks on the row start the learn field, which must be editing before the key is typed.
  ClickInDialog(TPoint{rect.mX + 40, rect.mY + rect.mHeight / 2}, 2);
  ASSERT_TRUE(WaitUntil([&] { return page->LearnField().IsEditing(); }));
  Stroke(XK_F9);
  // F1 plus 8 is F9, the key just struck.
  ASSERT_TRUE(WaitUntil([&] { return page->NewKey() == TKeyboardKey(kKeyCodeF1 + 8, 0); }));
  EXPECT_EQ(VelmoraTest::Utf8(page->ConflictBox().Caption()), "No conflicts");
  const TRect assign = page->AssignButton().AbsoluteRect();
  ClickInDialog(TPoint{assign.mX + assign.mWidth / 2, assign.mY + assign.mHeight / 2}, 1);
  ASSERT_TRUE(WaitUntil([&] { return copy.mKey == TKeyboardKey(kKeyCodeF1 + 8, 0); }));
  // A plus 2 is C: this binding still has Control + C.
  EXPECT_EQ(mpApp->Binding(u"Phrase Editor", u"Edit", u"Copy").mKey,
            TKeyboardKey(kKeyCodeA + 2, kKeyModifierControl))
      << "another category keeps its own";
  ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*mpDialog, "preferences-keys-assigned"), nullptr);
}

}  // namespace

}  // namespace velmora
