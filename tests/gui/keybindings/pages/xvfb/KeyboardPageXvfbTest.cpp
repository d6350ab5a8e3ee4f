#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/keybindings/pages/KeyboardLearnField.h"
#include "gui/keybindings/pages/KeyboardPageTestSupport.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/Dialog.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using KeyboardPageTest::TScopedKeyboardPrefs;
using KeyboardPageTest::TTestKeyApplication;
using VelmoraTest::Utf8;
using WidgetsXvfbTest::TWidgetsWindowFixture;

// The keyboard page in the application's main window with the real
// pointer and keys, over the stand-in application's bindings.
class KeyboardPageXvfbTest : public TWidgetsWindowFixture {
 protected:
  static void SetUpTestSuite() {
    TWidgetsWindowFixture::SetUpTestSuite();
    RegisterKeyBindingClasses();
  }
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpPrefs = std::make_unique<TScopedKeyboardPrefs>();
    // The height leaves four pixels above and below the page's groups: 4 + 470 + 4 = 478.
    StartWindow(TSurfaceSize{346, 478}, nullptr, "keyboard-page-");
    // Kept in a static because the hook's lambda below captures nothing.
    sMainWindow = mpWindow.Get();
    mSavedHooks = WindowApplicationHooks();
    WindowApplicationHooks().mpMainWindow = [] { return sMainWindow; };
    // Needs the window, as its constructor registers the table in the window's bindings.
    mpApp = std::make_unique<TTestKeyApplication>(*mpWindow);
  }
  void TearDown() override {
    // TearDown() also runs after a skipped SetUp(), when there is nothing to take down.
    if (!HasDisplay()) return;
    // Together with the button release this keeps a test that stopped early from leaving a capture
    // or a pressed button behind.
    ReleaseMouseCapture(0, 0, 0);
    Button(1, false);
    if (mpPage) mpFrame->RemoveChild(mpPage.Get());
    mpPage.Reset();
    // After the page, which may still observe the application's bang, and before the window whose
    // bindings it refers to.
    mpApp.reset();
    WindowApplicationHooks() = mSavedHooks;
    sMainWindow = nullptr;
    StopWindow();
    mpPrefs.reset();
  }
  void OpenPage() {
    mpPage = new TKeyboardConfigsView();
    mpPage->SetPosition(4, 4);
    mpFrame->AddChild(mpPage);
    ShowWithPointerAt(TPoint{340, 472});
  }
  TPoint Middle(const TView& view) const {
    const TRect rect = view.AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  }
  // The middle of the binding's row, unfolded and scrolled into view.
  TPoint RowOf(const TKeyBinding& binding) {
    TKeyboardBindingListView& list = mpPage->BindingList();
    // Bindings in folded topics have no row of their own, so everything is unfolded before the
    // search.
    list.ExpandAll();
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      const auto* node =
          dynamic_cast<const TKeyboardBindingListView::TBindingNode*>(list.NodeAtRow(row));
      // Compared by address, since names repeat: "Copy" and "Undo" each occur in two categories.
      // Topic rows fail the cast and are passed over.
      if (node && &node->Binding() == &binding) {
        list.ScrollIntoView(row);
        // Lets the scrolling take effect before the row's rectangle is read.
        Frame(0);
        const TRect rect = list.RowRect(row);
        return TPoint{rect.mX + 60, rect.mY + rect.mHeight / 2};
      }
    }
    // Marks the test as failed without ending it; the caller goes on with the point 0, 0.
    ADD_FAILURE() << "no row";
    return TPoint{0, 0};
  }

  static inline TWindow* sMainWindow = nullptr;
  std::unique_ptr<TScopedKeyboardPrefs> mpPrefs;
  TWindowApplicationHooks mSavedHooks;
  std::unique_ptr<TTestKeyApplication> mpApp;
  TPtr<TKeyboardConfigsView> mpPage;
  ViewTest::TScriptedMessages mMessages;
};

// Follows a key from the learn field through the conflict check to the assignment. Shift+F5 is
// free although Play holds plain F5, because the modifiers differ. For Control+Z the box names the
// Undo of the Phrase Editor and not the one in Automation, which has the same key in another
// category.
TEST_F(KeyboardPageXvfbTest, AKeyPressedInTheLearnFieldIsCheckedAndAssigned) {
  // Has to precede OpenPage(): the print button depends on the style sheet, as the last test shows
  // for its absence.
  mpApp->Bindings().Document().SetXmlStyleSheet(TString(u"KeyBindings.xslt"));
  OpenPage();
  ASSERT_NE(mpPage->PrintButton(), nullptr);
  ASSERT_NE(Screenshot("all"), nullptr);

  TKeyBinding& zoom = mpApp->Binding(u"Phrase Editor", u"", u"Zoom In");
  TKeyBinding& undo = mpApp->Binding(u"Phrase Editor", u"Edit", u"Undo");
  // Chosen before RowOf(), because the category decides which rows the list has. Index 4 is
  // "Phrase Editor".
  mpPage->SetCategoryMenuIndex(4);
  const TPoint row = RowOf(zoom);
  ASSERT_NE(Screenshot("category"), nullptr);
  DoubleClick(row);
  ASSERT_EQ(mpPage->SelectedBinding(), &zoom);
  ASSERT_TRUE(mpPage->LearnField().IsEditing());

  // Shift alone changes nothing; Shift+F5 is learnt.
  Stroke(XK_Shift_L);
  Frame(0);
  EXPECT_EQ(mpPage->NewKey(), zoom.mKey);
  Stroke(XK_F5, XK_Shift_L);
  Frame(0);
  EXPECT_EQ(mpPage->NewKey(), TKeyboardKey(kKeyCodeF1 + 4, kKeyModifierShift));
  EXPECT_EQ(Utf8(mpPage->ConflictBox().Caption()), "No conflicts");
  // Control+Z clashes with Undo.
  Stroke(XK_z, XK_Control_L);
  Frame(0);
  EXPECT_EQ(mpPage->NewKey(), TKeyboardKey(kKeyCodeZ, kKeyModifierControl));
  EXPECT_EQ(Utf8(mpPage->ConflictBox().Caption()), "Already assigned to:\nPhrase Editor:Edit:Undo");
  ASSERT_NE(Screenshot("conflict"), nullptr);

  Click(Middle(mpPage->AssignButton()));
  Frame(0);
  EXPECT_EQ(zoom.mKey, TKeyboardKey(kKeyCodeZ, kKeyModifierControl));
  // Assigning takes the key away from the binding it clashed with, so the conflict is gone and no
  // message was shown.
  EXPECT_FALSE(undo.HasKey());
  EXPECT_EQ(Utf8(mpPage->ConflictBox().Caption()), "No conflicts");
  EXPECT_TRUE(mMessages.Take().empty());
  ASSERT_NE(Screenshot("assigned"), nullptr);
}

// Return is learnt like other keys instead of closing the field. The right Control key is ignored
// while the preference is off and becomes a key with no modifiers once the switch turns it on.
TEST_F(KeyboardPageXvfbTest, ReturnIsLearntAndTheRightControlOnlyWhenAssignable) {
  OpenPage();
  TKeyBinding& panic = mpApp->Binding(u"Global", u"", u"Panic");
  DoubleClick(RowOf(panic));
  ASSERT_TRUE(mpPage->LearnField().IsEditing());
  Stroke(XK_Return);
  Frame(0);
  EXPECT_EQ(mpPage->NewKey(), TKeyboardKey(kKeyCodeReturn, 0));
  EXPECT_TRUE(mpPage->LearnField().IsEditing()) << "Return does not end the learning";
  Stroke(XK_Control_R);
  Frame(0);
  EXPECT_EQ(mpPage->NewKey(), TKeyboardKey(kKeyCodeReturn, 0)) << "a modifier only";
  Click(Middle(mpPage->RightModifiersSwitch().OnButton()));
  Frame(0);
  ASSERT_TRUE(TGraphPortPrefs::Instance()->mUseRightSideModifiersAsMappableKeys.Value());
  // The click on the switch went elsewhere in the page, so learning is started again before the
  // next stroke.
  DoubleClick(RowOf(panic));
  ASSERT_TRUE(mpPage->LearnField().IsEditing());
  Stroke(XK_Control_R);
  Frame(0);
  EXPECT_EQ(mpPage->NewKey(), TKeyboardKey(kKeyCodeRControl, 0));
  // Sent after the right one, so an unchanged NewKey() shows that the left key did not replace it.
  Stroke(XK_Control_L);
  Frame(0);
  EXPECT_EQ(mpPage->NewKey(), TKeyboardKey(kKeyCodeRControl, 0)) << "the left one stays a modifier";
}

TEST_F(KeyboardPageXvfbTest, KeyHintsEndFourPixelsInsideTheRows) {
  OpenPage();
  mpPage->SetCategoryMenuIndex(4);
  TKeyboardBindingListView& list = mpPage->BindingList();
  // Both points are taken before the screenshot, and the second RowOf() may scroll, so the two
  // rows have to fit into the view together.
  const TPoint keyed = RowOf(mpApp->Binding(u"Phrase Editor", u"", u"Zoom In"));
  const TPoint keyless = RowOf(mpApp->Binding(u"Phrase Editor", u"", u"Apply"));
  // Leaves both rows unselected, so that they are compared on their plain background.
  list.ClearSelection();
  TMemorySurface* shot = Screenshot("hints");
  ASSERT_NE(shot, nullptr);
  const int32_t rowsRight = list.AbsoluteOrigin().mX + list.RowsWidth();
  // The rightmost pixel in the row's band unlike the row's background.
  const auto inkRight = [&](const TPoint& row) {
    // The sample comes from the last column of the row, which must therefore be free of the hint.
    const TColor back = shot->Pixel(TPoint{rowsRight - 1, row.mY});
    // Scans 59 columns from the right, each over 11 pixels around the row's middle, and returns
    // the first column with a differing pixel, or -1 if there is none.
    for (int32_t x = rowsRight - 1; x > rowsRight - 60; --x) {
      for (int32_t y = row.mY - 5; y <= row.mY + 5; ++y) {
        if (shot->Pixel(TPoint{x, y}) != back) return x;
      }
    }
    return -1;
  };
  const int32_t right = inkRight(keyed);
  // With rowsRight at 300 the last ink must lie at 292 to 295, so the four columns 296 to 299 stay
  // empty. The lower bound allows for a glyph that does not fill its cell.
  EXPECT_LT(right, rowsRight - 4);
  EXPECT_GE(right, rowsRight - 8);
  EXPECT_EQ(inkRight(keyless), -1) << "no key, no hint";
}

// The page sits in a dialog window, where Escape and Return could be taken as answers before the
// field sees them. The last key learnt must be Return and the dialog must still be visible, then
// F7 is learnt and assigned to Panic in place of F12.
TEST_F(KeyboardPageXvfbTest, InAModelessDialogTheLearnFieldGetsItsKeysFirst) {
  ShowWithPointerAt(TPoint{10, 10});
  const TPtr<TDialog> dialog(new TDialog(mpWindow.Get(), kModelessDialogKind, 1, true));
  mpPage = new TKeyboardConfigsView();
  const TSurfaceSize size = dialog->SetupFrame(mpPage->Title(), mpPage->Size());
  dialog->ContentView()->AddChild(mpPage);
  dialog->SetupWindow(size, false);
  // Strokes go to the window with the system focus, so the test waits for the dialog to have it.
  ASSERT_TRUE(WaitUntil([&] { return dialog->IsVisible() && dialog->HasSystemFocus(); }));
  const TPoint origin = ScreenOriginOf(dialog.Get());
  // Points from RowOf() and Middle() are relative to the window, so the dialog's screen origin is
  // added to each.
  const auto moveTo = [&](const TPoint& point) {
    MovePointer(origin.mX + point.mX, origin.mY + point.mY);
    Frame(0);
  };
  TKeyBinding& panic = mpApp->Binding(u"Global", u"", u"Panic");
  const TPoint row = RowOf(panic);
  moveTo(row);
  // Two full presses at the same place make the double click that starts the learning.
  for (int i = 0; i < 2; ++i) {
    Button(1, true);
    Settle();
    Button(1, false);
    Settle();
  }
  Frame(0);
  ASSERT_TRUE(mpPage->LearnField().IsEditing());
  // Escape and Return would answer the dialog: the field learns them.
  for (const unsigned long keysym : {XK_Escape, XK_Return}) {
    Stroke(keysym);
    Frame(0);
  }
  EXPECT_EQ(mpPage->NewKey(), TKeyboardKey(kKeyCodeReturn, 0));
  EXPECT_TRUE(dialog->IsVisible());
  Stroke(XK_F7);
  Frame(0);
  moveTo(Middle(mpPage->AssignButton()));
  Button(1, true);
  Settle();
  Button(1, false);
  Settle();
  Frame(0);
  EXPECT_EQ(panic.mKey, TKeyboardKey(kKeyCodeF1 + 6, 0));
  ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*dialog, "keyboard-page-dialog"), nullptr);
  // The page is taken out before the dialog closes, as the fixture still holds it in mpPage.
  dialog->ContentView()->RemoveChild(mpPage.Get());
  CloseDialogWindow(*dialog);
  Frame(0);
}

TEST_F(KeyboardPageXvfbTest, WithoutTheStyleSheetThereIsNoPrintButton) {
  OpenPage();
  EXPECT_EQ(mpPage->PrintButton(), nullptr);
  EXPECT_EQ(mpPage->CategoryMenu().Width(), 210);
  // Shown and polled, the groups still end 470 below the page's top.
  const TRect mouse = mpPage->Group(3).AbsoluteRect();
  EXPECT_EQ(mouse.mY + mouse.mHeight, mpPage->AbsoluteOrigin().mY + 470);
  ASSERT_NE(Screenshot("no-print"), nullptr);

  // The category menu chosen by the keys of its popup list.
  TPopUpMenu& menu = mpPage->CategoryMenu();
  Click(Middle(menu));
  Frame(0);
  // The strokes below are meant for the popup, so they wait until its window exists and has the
  // focus.
  ASSERT_TRUE(WaitUntil([&] {
    Pump();
    return menu.PopupWindow() && menu.PopupWindow()->HasSystemFocus();
  }));
  // Four steps down lead to index 4, "Phrase Editor", although that category is registered second.
  for (int i = 0; i < 4; ++i) Stroke(XK_Down);
  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpPage->CategoryMenuIndex() == 4; }));
  EXPECT_EQ(Utf8(mpPage->ShownCategory()), "Phrase Editor");
  EXPECT_FALSE(mpPage->BindingList().ShowsAllCategories());
  // Topics keep the order of the table, where "Navigation" comes before "Edit"; sorted by name,
  // "Edit" would be first.
  EXPECT_EQ(Utf8(mpPage->BindingList().NodeAtRow(0)->DisplayText()), "Navigation");
}

}  // namespace

}  // namespace velmora
