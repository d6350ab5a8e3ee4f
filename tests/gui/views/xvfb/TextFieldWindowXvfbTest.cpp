#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/system/SystemServices.h"
#include "gui/views/TextFieldWindow.h"
#include "gui/views/xvfb/TextFieldXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/Xutil.h>

namespace velmora {

namespace {

using ViewsXvfbTest::TNameFieldFixture;
using ViewsXvfbTest::WindowScreenshot;

// The name field in the main window (its handle stored as the main
// window's, as the plug-in's editor stores it), with the text-field
// windows switched on as the plug-in's start does.
class TextFieldWindowXvfbTest : public TNameFieldFixture {
 protected:
  void SetUp() override {
    mShotPrefix = "text-field-window-";
    TNameFieldFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetMainWindowHandle(mpWindow->NativeHandle());
    EnableTextFieldWindows();
  }
  void TearDown() override {
    EnableTextFieldWindows(false);
    if (mpWindow) ReleaseMainWindowHandle(mpWindow->NativeHandle());
    TNameFieldFixture::TearDown();
  }
  // A click on the field opens its window; null unless it took the keys.
  // Each click lands elsewhere on the field: two in one place would make a
  // double click.
  TTextFieldWindow* OpenFieldWindow() {
    mClickX += 30;
    Click(TPoint{mClickX, 29});
    if (!WaitUntil([&] { return Pump() || mpField->TextFieldWindow(); })) return nullptr;
    TTextFieldWindow* window = mpField->TextFieldWindow();
    if (!WaitUntil([&] { return Pump() || window->HasSystemFocus(); })) return nullptr;
    return window;
  }
  bool WindowClosed(const TPtr<TTextFieldWindow>& window) {
    return WaitUntil([&] { return Pump() || (!window->HasHandle() && !mpField->IsEditing()); });
  }

  int32_t mClickX = 30;
};

TEST_F(TextFieldWindowXvfbTest, AFieldEditsInAWindowOverItAndReturnCommitsOneStep) {
  const TPtr<TTextFieldWindow> window(OpenFieldWindow());
  ASSERT_TRUE(window);
  // A frameless transient editor window exactly over the field.
  EXPECT_EQ(window->WindowKind(), kFrameWindowKind);
  EXPECT_TRUE(window->IsTransient());
  EXPECT_EQ(window->ParentWindow(), mpWindow.Get());
  EXPECT_EQ(ScreenOriginOf(window.Get()), (TPoint{mOrigin.mX + 20, mOrigin.mY + 20}));
  EXPECT_EQ(window->ClientSize(), (TSurfaceSize{200, 18}));
  // Placed by us, not by a window manager, and without its decorations.
  const std::vector<long> sizeHints = Longs(HandleOf(window.Get()), "WM_NORMAL_HINTS");
  ASSERT_FALSE(sizeHints.empty());
  EXPECT_EQ(sizeHints[0] & (USPosition | PPosition), USPosition | PPosition);
  const std::vector<long> motif = Longs(HandleOf(window.Get()), "_MOTIF_WM_HINTS");
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[2], 0);
  TTextField* field = window->Field();
  EXPECT_EQ(field->SourceField(), mpField.Get());
  EXPECT_TRUE(mpField->IsEditing());
  EXPECT_EQ(field->AnchorPosition(), 0);  // all selected, as in place
  EXPECT_EQ(field->CursorPosition(), 8);

  // The input method follows the window's field.
  EXPECT_FALSE(window->WantsImeDisabled());
  EXPECT_TRUE(mpWindow->WantsImeDisabled());
  const TPoint caret = window->ImeCaretPosition();
  EXPECT_EQ(caret.mX, field->AbsoluteOrigin().mX + field->CursorOffset().mX);
  EXPECT_EQ(caret.mY, field->AbsoluteOrigin().mY + field->CursorOffset().mY + 14);

  Stroke(XK_n);
  Stroke(XK_e);
  Stroke(XK_w);
  ASSERT_TRUE(EditIs("new"));  // the source field mirrors the window's edit
  window->ImeText(TString(u"\u00fc"));
  EXPECT_EQ(VelmoraTest::Utf8(field->Text()), "new\u00fc");
  ASSERT_TRUE(EditIs("new\u00fc"));
  EXPECT_EQ(mpField->CursorPosition(), 4);
  EXPECT_EQ(Name(), "Old name");
  WindowScreenshot(*window, "text-field-window-field");
  Screenshot("owner-while-editing");

  Stroke(XK_Return);
  ASSERT_TRUE(WindowClosed(window));
  EXPECT_EQ(Name(), "new\u00fc");
  EXPECT_TRUE(mpWindow->ChildWindows().IsEmpty());  // the focus coming back opened none
  EXPECT_FALSE(mpField->IsEditing());
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpWindow->HasSystemFocus(); }));
  Screenshot("committed");
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpDocument->CanUndo(); }));
  mpDocument->Undo();
  EXPECT_EQ(Name(), "Old name");
  EXPECT_FALSE(mpDocument->CanUndo());  // the whole edit was one step

  // A second edit opens a new window.
  const TPtr<TTextFieldWindow> again(OpenFieldWindow());
  ASSERT_TRUE(again);
  EXPECT_NE(again.Get(), window.Get());
  Stroke(XK_Return);
  ASSERT_TRUE(WindowClosed(again));
}

TEST_F(TextFieldWindowXvfbTest, EscapeRestoresAndAClickInTheOwnerCommits) {
  const TPtr<TTextFieldWindow> escaped(OpenFieldWindow());
  ASSERT_TRUE(escaped);
  Stroke(XK_x);
  ASSERT_TRUE(EditIs("x"));
  Stroke(XK_Escape);
  ASSERT_TRUE(WindowClosed(escaped));
  EXPECT_EQ(Name(), "Old name");
  EXPECT_EQ(VelmoraTest::Utf8(mpField->Text()), "Old name");
  EXPECT_FALSE(mpDocument->CanUndo());

  const TPtr<TTextFieldWindow> clicked(OpenFieldWindow());
  ASSERT_TRUE(clicked);
  Stroke(XK_a);
  Stroke(XK_b);
  ASSERT_TRUE(EditIs("ab"));
  Click(TPoint{120, 50});  // the owner's main frame, off the field
  ASSERT_TRUE(WindowClosed(clicked));
  EXPECT_EQ(Name(), "ab");
  EXPECT_TRUE(mpWindow->ChildWindows().IsEmpty());
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpDocument->CanUndo(); }));
  mpDocument->Undo();
  EXPECT_EQ(Name(), "Old name");
}

TEST_F(TextFieldWindowXvfbTest, HidingTheSourceClosesTheWindowWithoutWriting) {
  const TPtr<TTextFieldWindow> window(OpenFieldWindow());
  ASSERT_TRUE(window);
  Stroke(XK_z);
  ASSERT_TRUE(EditIs("z"));
  mpField->SetVisible(false);
  ASSERT_TRUE(WindowClosed(window));
  EXPECT_EQ(window->SourceField(), nullptr);
  EXPECT_EQ(Name(), "Old name");
  EXPECT_TRUE(mpWindow->ChildWindows().IsEmpty());
}

}  // namespace

}  // namespace velmora
