/*
 * Checks editing through a separate window laid over the field. With such windows switched on and
 * the field in the main window, BeginEditing() opens a child window holding a field of its own,
 * and the source field mirrors what is typed there. Return in that window commits the text once,
 * ending the edit from the source discards it, and if no window can be made the field edits in
 * place. The switch and the main window handle are global, so the fixture sets both and takes both
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/nodes/DocumentRoot.h"
#include "foundation/system/SystemServices.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/TextField.h"
#include "gui/views/TextFieldWindow.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using BasicViewsTest::TBasicViewsRig;
using VelmoraTest::Utf8;
using WindowTest::TTestWindowImpl;
using WindowTest::TTestWindowPlatform;

// Counts the edit-state calls that found the field no longer editing.
struct TEditStates {
  void Note() {
    // Calls that arrive while the edit is still running are let through uncounted, so mEnded is
    // the number of times the end was reported.
    if (mpField && !mpField->IsEditing()) ++mEnded;
  }
  TTextField* mpField = nullptr;
  int mEnded = 0;
};

class TWindowFieldDocument : public TDocumentRoot {
 public:
  TWindowFieldDocument() {
    AddMember(&mName, u"Name", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<TString> mName;
};

// The main window (its native handle the main window handle) at (100, 50)
// with a field on the document's name, text-field windows switched on; a
// second field beside it holds the focus first.
class TextFieldWindowTest : public testing::Test {
 protected:
  TextFieldWindowTest() {
    mpWindow = mRig.Window(kFrameWindowKind);
    // The window must carry the same handle that SetMainWindowHandle() is given below; that match
    // makes it the main window.
    Platform(mpWindow.Get()).mpNativeHandle = &mNativeHandle;
    // A position away from the origin, so that a child placed without adding the parent's position
    // would be noticed.
    mpWindow->SetClientRect(TRect{100, 50, 200, 60});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpDocument = new TWindowFieldDocument();
    mpDocument->mName.SetValue(TString(u"Old"));
    mpWindow->SetDocumentRoot(mpDocument.Get());
    mpField = new TTextField(mpDocument->mName, kBackgroundValueBox);
    mpField->SetPosition(10, 20);
    mpField->SetSize(120, 18);
    mpFrame->AddChild(mpField);
    mEditStates.mpField = mpField.Get();
    SetMainWindowHandle(&mNativeHandle);
    EnableTextFieldWindows();
  }
  ~TextFieldWindowTest() override {
    // The switch and the handle are taken back before anything is torn down, so a focus change on
    // the way cannot open another window.
    EnableTextFieldWindows(false);
    ReleaseMainWindowHandle(&mNativeHandle);
    // A test may end with its text-field window still open, as the first one does; it goes before
    // its parent.
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) child->Destroy();
    mpField = nullptr;
    mpFrame = nullptr;
    mpWindow = nullptr;
    mRig.mRoots.clear();
  }
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  static TTestWindowImpl& Platform(TWindow* window) {
    // The cast relies on the rig making its windows on the test platform.
    return *static_cast<TTestWindowImpl*>(window->Impl());
  }
  void Type(TWindow* window, const std::u16string& text) {
    for (const char16_t c : text) Key(window, TKeyboardKey::ForCharacter(c, kKeyModifierNone));
  }
  void Key(TWindow* window, const TKeyboardKey& key) {
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 0, false, window));
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 1, false, window));
  }
  std::string Value() const { return Utf8(mpDocument->mName.Value()); }

  TBasicViewsRig mRig;
  // Only its address is used, as a handle that is not null and belongs to this fixture.
  int mNativeHandle = 0;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TWindowFieldDocument> mpDocument;
  TPtr<TTextField> mpField;
  TEditStates mEditStates;
};

TEST_F(TextFieldWindowTest, OnlyAFieldOfTheMainWindowNeedsAWindow) {
  EXPECT_TRUE(mpField->NeedsTextFieldWindow());
  // Each condition is taken away by itself and put back: first the switch, then the main window
  // handle.
  EnableTextFieldWindows(false);
  EXPECT_FALSE(mpField->NeedsTextFieldWindow());
  EnableTextFieldWindows();
  ReleaseMainWindowHandle(&mNativeHandle);
  EXPECT_FALSE(mpField->NeedsTextFieldWindow());
  SetMainWindowHandle(&mNativeHandle);

  mpField->BeginEditing();
  const TPtr<TTextFieldWindow> window(mpField->TextFieldWindow());
  ASSERT_TRUE(window);
  // Its own field is in a text-field window: it edits in place.
  EXPECT_FALSE(window->Field()->NeedsTextFieldWindow());
  EXPECT_TRUE(HasKeyboardFocus(window->Field()));
  // Over the field: the parent's client position plus the field's origin.
  EXPECT_EQ(window->ClientPosition(), (TPoint{110, 70}));
  // The window has exactly the field's size and, below, its background style, so it can stand in
  // for the field on screen. Its position is 100 + 10 and 50 + 20.
  EXPECT_EQ(window->ClientSize(), (TSurfaceSize{120, 18}));
  EXPECT_EQ(window->Field()->Background()->Style(), kBackgroundValueBox);
}

TEST_F(TextFieldWindowTest, TheWindowsEditIsMirroredAndCommittedOnceWhenItCloses) {
  mpField->SetEditStateCallback(TTextField::TEditStateCallback(&mEditStates, &TEditStates::Note));
  mpField->BeginEditing();
  // Holding a reference keeps the window object alive after it closes, so that it can still be
  // asked for its handle.
  const TPtr<TTextFieldWindow> window(mpField->TextFieldWindow());
  ASSERT_TRUE(window);
  Type(window.Get(), u"ab");
  // "ab" replaced the selected "Old"; the composed text must join it at the cursor and reach the
  // source field just as typed keys do.
  window->ImeText(TString(u"c"));
  EXPECT_EQ(Utf8(mpField->Text()), "abc");
  EXPECT_EQ(mpField->CursorPosition(), 3);
  // Mirroring changes the source's buffer only; the document waits for the commit.
  EXPECT_EQ(Value(), "Old");
  // The source field still holds its main frame's focus here (no system
  // focus moves headless): the window's focus coming back must not
  // reopen a window when this one closes.
  Key(window.Get(), TKeyboardKey(kKeyCodeReturn, kKeyModifierNone));
  EXPECT_FALSE(window->HasHandle());
  EXPECT_EQ(Value(), "abc");
  EXPECT_EQ(mpField->TextFieldWindow(), nullptr);
  EXPECT_FALSE(mpField->IsEditing());
  EXPECT_FALSE(HasKeyboardFocus(mpField.Get()));
  EXPECT_TRUE(mpWindow->ChildWindows().IsEmpty());
  EXPECT_EQ(Utf8(mpField->Background()->Caption()), "abc");
  // The commit and the closing of the window both end the edit, yet the end must be reported once.
  EXPECT_EQ(mEditStates.mEnded, 1);
}

TEST_F(TextFieldWindowTest, EndingTheSourcesEditDropsTheWindowsEdit) {
  mpField->BeginEditing();
  const TPtr<TTextFieldWindow> window(mpField->TextFieldWindow());
  ASSERT_TRUE(window);
  Type(window.Get(), u"xy");
  EXPECT_EQ(Utf8(mpField->Background()->Caption()), "");  // the mirrored edit shows
  // Set only now, so that nothing from the start of the edit or the typing can be counted.
  mpField->SetEditStateCallback(TTextField::TEditStateCallback(&mEditStates, &TEditStates::Note));
  mpField->EndEditing();
  EXPECT_FALSE(window->HasHandle());
  // The test still holds the window, so the window itself must have let go of its source field.
  EXPECT_EQ(window->SourceField(), nullptr);
  // The typed "xy" is thrown away, unlike with Return in the window.
  EXPECT_EQ(Value(), "Old");
  EXPECT_FALSE(mpField->IsEditing());
  EXPECT_EQ(mEditStates.mEnded, 1);
  EXPECT_EQ(Utf8(mpField->Background()->Caption()), "Old");
  EXPECT_TRUE(mpWindow->ChildWindows().IsEmpty());
}

TEST_F(TextFieldWindowTest, WithoutAWindowTheFieldEditsInPlaceAndCommitsOnFocusLoss) {
  // Called after the fixture has made the main window, so the failure hits the text-field window
  // that BeginEditing() asks for.
  TTestWindowPlatform::FailNextPlatformWindow();
  mpField->BeginEditing();
  EXPECT_EQ(mpField->TextFieldWindow(), nullptr);
  // The keys below are sent to the main window and reach the field only through its focus.
  ASSERT_TRUE(HasKeyboardFocus(mpField.Get()));
  Type(mpWindow.Get(), u"in place");
  EXPECT_EQ(Utf8(mpField->Text()), "in place");
  // In place there is no window to close, so losing the focus is what commits the text.
  ReleaseKeyboardFocus(mpField.Get());
  EXPECT_EQ(Value(), "in place");
  EXPECT_FALSE(mpField->IsEditing());
}

}  // namespace

}  // namespace velmora
