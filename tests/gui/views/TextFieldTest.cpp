/*
 * Drives a text field with keyboard, mouse and frame events and checks its edit buffer, its
 * selection, the document value behind it and the pixels it draws. The fixture puts the field in a
 * frame inside a window whose document root owns the edited string. Without live update an edit
 * stays in the field until it is committed, so the tests compare Edit(), the buffer, with Value(),
 * the document's string. Time stands still unless Frame() moves the clock, which makes scrolling
 * and blinking exact to the millisecond.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "document/undo/UndoChain.h"
#include "foundation/application/Clipboard.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/TextField.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using BasicViewsTest::TBasicViewsRig;
using VelmoraTest::Utf8;

// Not reset between tests, so only differences count. It is a global because the dispatcher takes
// the clock as a plain function.
uint64_t gFieldClock = 5000;
uint64_t FieldClock() { return gFieldClock; }

// The document the field edits a member of.
class TFieldDocument : public TDocumentRoot {
 public:
  TFieldDocument() {
    // Registered as undoable, so that Steps() can count the writes the field makes.
    AddMember(&mName, u"Name", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<TString> mName;
};

// A focus root that notes the field's linked text when a press reaches it.
class TPressWitness : public TFocusRootView {
 public:
  explicit TPressWitness(TObservableBaseType<TString>& value) : mValue(value) {}
  // The text is copied during the press itself. Read after the click, it could not tell a commit
  // made before the press was delivered from one made after it.
  bool OnMouseDown(int32_t, int32_t, int32_t) override {
    mSeen.push_back(Utf8(mValue.Value()));
    return true;
  }
  // Refers into the document, which therefore has to outlive the witness.
  TObservableBaseType<TString>& mValue;
  std::vector<std::string> mSeen;
};

// One key press: code, modifiers, the character of a character key, repeat.
struct TFieldKey {
  int32_t mCode;
  int32_t mModifiers = kKeyModifierNone;
  // Press() reads this only when mCode is kKeyCodeCharacter.
  char16_t mCharacter = 0;
  bool mRepeat = false;
};

constexpr int32_t kLeft = 95;
constexpr int32_t kRight = 96;
constexpr int32_t kShift = kKeyModifierShift;
constexpr int32_t kControl = kKeyModifierControl;

TFieldKey Char(char16_t c) { return TFieldKey{kKeyCodeCharacter, kKeyModifierNone, c}; }
TFieldKey Ctrl(int32_t code) { return TFieldKey{code, kControl}; }
// The letter key (A .. Z) of the US layout.
int32_t Letter(char c) { return kKeyCodeA + (c - 'a'); }

// The field covers x 10 to 130 and y 20 to 38 of a 200 by 60 window. The point (30, 25) is thus
// inside it, and there is room to its right for a second view.
class TextFieldTest : public testing::Test {
 protected:
  TextFieldTest() {
    // The clipboard is shared by the whole process. The fixture makes one only if there is none,
    // and later destroys only what it made.
    if (!TClipboard::TextSlot()) {
      TClipboard::CreateInstance();
      mMadeClipboard = true;
    }
    TTimerDispatcher::Create(false);
    // Set before the field exists, so no timer of the field can start on another clock.
    TTimerDispatcher::Instance()->SetClock(&FieldClock);
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{200, 60});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpDocument = new TFieldDocument();
    mpWindow->SetDocumentRoot(mpDocument.Get());
    // The field is bound to the document's own member, not to a copy, so the document must stay
    // alive as long as the field does.
    mpField = new TTextField(mpDocument->mName, kBackgroundValueBox);
    mpField->SetPosition(10, 20);
    mpField->SetSize(120, 18);
    mpFrame->AddChild(mpField);
  }
  ~TextFieldTest() override {
    // A test that stops at a failed ASSERT can leave a button down, so the capture goes first.
    // Then the views are released before the document they are bound to, and the dispatcher goes
    // after both.
    ReleaseMouseCapture(0, 0, 0);
    mpField = nullptr;
    mpFrame = nullptr;
    mpWindow = nullptr;
    // The rig is a member and dies after this body. Roots left in it would outlive the document
    // and the dispatcher.
    mRig.mRoots.clear();
    mpDocument = nullptr;
    TTimerDispatcher::Destroy();
    if (mMadeClipboard) TClipboard::DestroyInstance();
  }
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  // A press and a release through the window, each its own event.
  void Press(const TFieldKey& key) {
    const TKeyboardKey made = key.mCode == kKeyCodeCharacter
                                  ? TKeyboardKey::ForCharacter(key.mCharacter, key.mModifiers)
                                  : TKeyboardKey(key.mCode, key.mModifiers);
    // The second argument is 0 for the press and 1 for the release. The repeat flag goes with
    // both, so a held key is a press marked as a repeat, still followed by a release.
    TViewRig::Send(new TKeyboardEvent(made, 0, key.mRepeat, mpWindow.Get()));
    TViewRig::Send(new TKeyboardEvent(made, 1, key.mRepeat, mpWindow.Get()));
  }
  void Type(const std::u16string& text) {
    for (const char16_t c : text) Press(Char(c));
  }
  bool Mouse(int32_t x, int32_t y, TMouseAction kind, int32_t flags = 0) {
    // The view under the pointer is brought up to date first, as a real pointer would have moved
    // there before the button event.
    mpFrame->UpdateMouseOver(x, y, flags);
    return mpFrame->HandleMouseEvent(x, y, kind, flags);
  }
  void Frame(uint64_t ms) {
    // The clock moves before the event is sent, so a timer that came due within these milliseconds
    // runs in this frame.
    gFieldClock += ms;
    TViewRig::Send(new TBeginOfNewFrameEvent());
  }
  void SetClipboard(const std::u16string& text) {
    TClipboard::SetTextContent(TClipboard::TextSlot(), TString(text.c_str()));
  }
  std::string Edit() const { return Utf8(mpField->Text()); }
  std::string Value() const { return Utf8(mpDocument->mName.Value()); }
  int Steps() const { return mpDocument->UndoChain()->Count(); }
  // The x of the gap before character `index` of the shown text.
  int32_t GapX(const std::u16string& text, int index) const {
    // The 4 is the text's inset from the field's left edge: index 0 gives the origin plus 4.
    // Scrolling is left out, so the result holds only while ScrollPosition() is 0.
    return mpField->AbsoluteOrigin().mX + 4 +
           mRig.TextWidth(TString(text.substr(0, index).c_str()));
  }

  using TViewRig = ViewTest::TViewRig;
  TBasicViewsRig mRig;
  bool mMadeClipboard = false;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TFieldDocument> mpDocument;
  TPtr<TTextField> mpField;
};

// Each row is an edit of its own. BeginEditing() selects the whole text, so a character typed
// first replaces it, and rows that need the old text begin with End or Home.
TEST_F(TextFieldTest, KeysActOnTheEditBuffer) {
  struct TCase {
    const char* mWhat;
    std::u16string mStart;
    // 0 is left to right, 1 is right to left.
    int32_t mDirection;
    bool mNumeric;
    bool mNoRepeat;
    std::vector<TFieldKey> mKeys;
    std::string mText;
    // Cursor and anchor count gaps between characters. The cursor is the end that moves and the
    // anchor the one that stays; equal values mean no selection. End and two shift+left in "hello"
    // give cursor 3 and anchor 5.
    int32_t mCursor;
    int32_t mAnchor;
  };
  const TFieldKey a = Char(u'a');
  const TFieldKey b = Char(u'b');
  const TFieldKey undo = Ctrl(Letter('z'));
  const TFieldKey redo = Ctrl(Letter('y'));
  const TFieldKey end{kKeyCodeEnd};
  const TFieldKey home{kKeyCodeHome};
  const TFieldKey left{kLeft};
  const TFieldKey shiftLeft{kLeft, kShift};
  const TFieldKey back{kKeyCodeBack};
  const TFieldKey heldBack{kKeyCodeBack, kKeyModifierNone, 0, true};
  // Some rows need tracing. In "right on a selection", the first Home drops the selection 0 to 2,
  // the next shift+right selects 0 to 1, and the plain right lands on 1. In "ctrl+back", the last
  // word spans 4 to 7, so "one " with its blank remains. Right to left, the cursor stays at gap 0
  // after each character, so b goes in before a and the text reads "ba". Undoing a typed-over
  // selection brings back "xy" with anchor 0 and cursor 2, as it was selected.
  const TCase cases[] = {
      {"typing replaces the selection", u"xyz", 0, false, false, {a, b}, "ab", 2, 2},
      {"undo takes the last character", u"", 0, false, false, {a, b, undo}, "a", 1, 1},
      {"undo to the start selects the value's text",
       u"",
       0,
       false,
       false,
       {a, b, undo, undo},
       "",
       0,
       0},
      {"redo gives both back", u"", 0, false, false, {a, b, undo, undo, redo}, "ab", 2, 2},
      {"undo of a replaced selection gives the text all selected",
       u"xy",
       0,
       false,
       false,
       {a, undo},
       "xy",
       2,
       0},
      {"ctrl+right in the last word goes to the end",
       u"one two",
       0,
       false,
       false,
       {end, left, left, Ctrl(kRight)},
       "one two",
       7,
       7},
      {"ctrl+left goes back to the word's start",
       u"one two",
       0,
       false,
       false,
       {end, Ctrl(kLeft)},
       "one two",
       4,
       4},
      {"shift+left extends the selection",
       u"hello",
       0,
       false,
       false,
       {end, shiftLeft, shiftLeft},
       "hello",
       3,
       5},
      {"left on a selection goes to its start",
       u"hello",
       0,
       false,
       false,
       {end, shiftLeft, shiftLeft, left},
       "hello",
       3,
       3},
      {"right on a selection goes to its end",
       u"hello",
       0,
       false,
       false,
       {home, TFieldKey{kRight, kShift}, TFieldKey{kRight, kShift}, home, TFieldKey{kRight, kShift},
        TFieldKey{kRight}},
       "hello",
       1,
       1},
      {"back and delete",
       u"abcd",
       0,
       false,
       false,
       {end, back, home, {kKeyCodeDelete}},
       "bc",
       0,
       0},
      {"ctrl+back removes the word",
       u"one two",
       0,
       false,
       false,
       {end, Ctrl(kKeyCodeBack)},
       "one ",
       4,
       4},
      {"a held back removes one without key repeat",
       u"abc",
       0,
       false,
       true,
       {end, back, heldBack, heldBack},
       "ab",
       2,
       2},
      {"a held back repeats otherwise", u"abc", 0, false, false, {end, back, heldBack}, "a", 1, 1},
      {"tab inserts two blanks", u"", 0, false, false, {a, {kKeyCodeTab}, b}, "a  b", 4, 4},
      {"shift+return is handled and inserts nothing",
       u"ab",
       0,
       false,
       false,
       {end, {kKeyCodeReturn, kShift}},
       "ab",
       2,
       2},
      {"letters do not enter a numeric field",
       u"",
       0,
       true,
       false,
       {Char(u'1'), a, Char(u'.'), Char(u'5')},
       "1.5",
       3,
       3},
      {"right to left the cursor stays", u"", 1, false, false, {a, b}, "ba", 0, 0},
      {"ctrl+k empties the text", u"abc", 0, false, false, {Ctrl(Letter('k'))}, "", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    // All rows share one field, so every setting is written again before the edit starts;
    // otherwise a numeric or right-to-left row would leak into the next.
    mpDocument->mName.SetValue(TString(c.mStart.c_str()));
    mpField->SetTextDirection(c.mDirection);
    mpField->SetNumeric(c.mNumeric);
    mpField->SetNoKeyRepeat(c.mNoRepeat);
    mpField->BeginEditing();
    ASSERT_TRUE(mpField->IsEditing());
    for (const TFieldKey& key : c.mKeys) Press(key);
    EXPECT_EQ(Edit(), c.mText);
    EXPECT_EQ(mpField->CursorPosition(), c.mCursor);
    EXPECT_EQ(mpField->AnchorPosition(), c.mAnchor);
    // No key in the table ends an edit, shift+return included.
    EXPECT_TRUE(mpField->IsEditing());
    EXPECT_EQ(Value(), Utf8(TString(c.mStart.c_str())));  // nothing committed yet
    // Drops the edit, so the next row begins with a field that is not editing.
    mpField->CancelEditing();
  }
}

TEST_F(TextFieldTest, PasteIsOneLineAndANumericFieldTakesANumber) {
  struct TCase {
    const char* mWhat;
    bool mNumeric;
    std::u16string mClipboard;
    std::string mText;
  };
  // The numeric rows show that the pasted text is read as a number and written anew, not copied.
  // The third clipboard splits into "  one", an empty line, "\ttwo  ", "three" and an empty rest;
  // what is left after trimming is joined with single blanks.
  const TCase cases[] = {
      {"a number keeps its shortest form", true, u"1.50", "1.5"},
      {"letters give 0", true, u"abc", "0"},
      {"lines are trimmed and joined, empty ones dropped", false, u"  one\r\n\r\n\ttwo  \nthree\n",
       "one two three"},
      {"a plain line is inserted", false, u"word", "word"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    // The 7 is selected when the edit starts, so the paste has to replace it. A 7 left in the
    // result would mean it was inserted beside it.
    mpDocument->mName.SetValue(TString(u"7"));
    mpField->SetNumeric(c.mNumeric);
    SetClipboard(c.mClipboard);
    mpField->BeginEditing();
    Press(Ctrl(Letter('v')));
    EXPECT_EQ(Edit(), c.mText);
    // The size counts bytes, which equals characters here because the expected texts are plain
    // ASCII.
    EXPECT_EQ(mpField->CursorPosition(), static_cast<int32_t>(c.mText.size()));
    mpField->CancelEditing();
  }
  // Cut, then paste it back twice: the clipboard holds the selection.
  mpField->SetNumeric(false);
  mpDocument->mName.SetValue(TString(u"ab"));
  mpField->BeginEditing();
  // The edit starts with "ab" selected, so the cut takes all of it. The first paste leaves the
  // cursor behind the text with nothing selected, and the second therefore appends.
  Press(Ctrl(Letter('x')));
  EXPECT_EQ(Edit(), "");
  Press(Ctrl(Letter('v')));
  Press(Ctrl(Letter('v')));
  EXPECT_EQ(Edit(), "abab");
  // After the pastes nothing is selected, so the copy needs this select-all.
  Press(Ctrl(Letter('a')));
  Press(Ctrl(Letter('c')));
  EXPECT_EQ(Utf8(TClipboard::GetTextContent(TClipboard::TextSlot())), "abab");
}

TEST_F(TextFieldTest, ACommittedEditIsOneUndoStepAndLiveUpdateOnePerKey) {
  mpDocument->mName.SetValue(TString(u"old"));
  // Setting the start value is a write to an undoable member too; clearing makes the counts below
  // start at 0.
  mpDocument->ClearUndoHistory();
  mpField->BeginEditing();
  Type(u"new");
  EXPECT_EQ(Value(), "old");
  EXPECT_EQ(Steps(), 0);
  Press(TFieldKey{kKeyCodeReturn});
  EXPECT_FALSE(mpField->IsEditing());
  EXPECT_EQ(Value(), "new");
  EXPECT_EQ(Steps(), 1);
  // The undo is the document's, not the field's own. The caption must follow the value although
  // the field took no part in it.
  mpDocument->Undo();
  EXPECT_EQ(Value(), "old");
  EXPECT_EQ(Utf8(mpField->Background()->Caption()), "old");

  // Escape restores: nothing written, no step.
  mpDocument->ClearUndoHistory();
  mpField->BeginEditing();
  Type(u"zz");
  Press(TFieldKey{kKeyCodeEscape});
  EXPECT_FALSE(mpField->IsEditing());
  EXPECT_EQ(Value(), "old");
  EXPECT_EQ(Steps(), 0);

  mpField->SetLiveUpdate(true);
  mpField->BeginEditing();
  Type(u"ab");
  EXPECT_EQ(Value(), "ab");
  // Counted from the clear before the Escape case, which added nothing: one step for "a" and one
  // for "ab".
  EXPECT_EQ(Steps(), 2);
  Press(TFieldKey{kKeyCodeReturn});
  EXPECT_EQ(Steps(), 2);  // the commit writes what is there already
}

TEST_F(TextFieldTest, FocusLossAndHidingCommit) {
  TPtr<TPressWitness> witness(new TPressWitness(mpDocument->mName));
  // Clear of the field, which ends at x 130, so the press at 160 lands on the witness alone.
  witness->SetPosition(150, 20);
  witness->SetSize(40, 18);
  mpFrame->AddChild(witness);
  mpField->BeginEditing();
  Type(u"by click");
  EXPECT_TRUE(Mouse(160, 25, kMouseLeftDown));
  Mouse(160, 25, kMouseLeftUp);
  EXPECT_FALSE(mpField->IsEditing());
  ASSERT_EQ(witness->mSeen.size(), 1u);
  EXPECT_EQ(witness->mSeen[0], "by click");  // committed before the other view acts

  // The new edit starts with "by click" selected, so the typed text replaces it.
  mpField->BeginEditing();
  Type(u"hidden");
  // No key or press ends this edit; hiding the field alone has to write the text rather than lose
  // it.
  mpField->SetVisible(false);
  EXPECT_FALSE(mpField->IsEditing());
  EXPECT_EQ(Value(), "hidden");
}

TEST_F(TextFieldTest, ClicksSelectAllThenPlaceTheCursorAndADoubleClickTakesAWord) {
  const std::u16string text = u"alpha beta";
  mpDocument->mName.SetValue(TString(text.c_str()));
  const int32_t y = 25;
  // The first click starts the edit with everything selected.
  Mouse(GapX(text, 2), y, kMouseLeftDown);
  Mouse(GapX(text, 2), y, kMouseLeftUp);
  ASSERT_TRUE(mpField->IsEditing());
  EXPECT_EQ(mpField->AnchorPosition(), 0);
  // The text has 10 characters, so anchor 0 and cursor 10 span all of it.
  EXPECT_EQ(mpField->CursorPosition(), 10);
  // The second places the cursor; left of the first character's middle is
  // before it.
  Mouse(GapX(text, 2), y, kMouseLeftDown);
  Mouse(GapX(text, 2), y, kMouseLeftUp);
  EXPECT_EQ(mpField->CursorPosition(), 2);
  EXPECT_EQ(mpField->AnchorPosition(), 2);
  // One pixel in is still within the inset of 4, left of all characters, and must give gap 0.
  Mouse(mpField->AbsoluteOrigin().mX + 1, y, kMouseLeftDown);
  Mouse(mpField->AbsoluteOrigin().mX + 1, y, kMouseLeftUp);
  EXPECT_EQ(mpField->CursorPosition(), 0);
  // A drag from there selects.
  Mouse(GapX(text, 1), y, kMouseLeftDown);
  // The move carries the held flag, which makes it a drag. The press at gap 1 set the anchor, and
  // the move takes the cursor to gap 4.
  Mouse(GapX(text, 4), y, kMouseMove, kMouseFlagLeftHeld);
  Mouse(GapX(text, 4), y, kMouseLeftUp);
  EXPECT_EQ(mpField->AnchorPosition(), 1);
  EXPECT_EQ(mpField->CursorPosition(), 4);
  // A double click in "beta".
  Mouse(GapX(text, 8), y, kMouseLeftDoubleClick);
  Mouse(GapX(text, 8), y, kMouseLeftUp);
  // Gap 8 lies between "be" and "ta". The word runs from 6, after the blank, to 10, the end of the
  // text.
  EXPECT_EQ(mpField->AnchorPosition(), 6);
  EXPECT_EQ(mpField->CursorPosition(), 10);
}

TEST_F(TextFieldTest, ADragPastTheEdgeScrollsEvery25Ms) {
  const std::u16string text = u"a long text that is much wider than the narrow field";
  mpDocument->mName.SetValue(TString(text.c_str()));
  mpField->SetSize(60, 18);
  const int32_t y = 25;
  mpField->BeginEditing();
  // The edit begins with the cursor at the end of a text wider than the field. Home brings the
  // view back to 0, which GapX() relies on below.
  Press(TFieldKey{kKeyCodeHome});
  ASSERT_EQ(mpField->ScrollPosition(), 0);
  Mouse(GapX(text, 1), y, kMouseLeftDown);
  // 60 is the field's width, so this point is 20 pixels beyond its right edge.
  const int32_t outside = mpField->AbsoluteOrigin().mX + 60 + 20;
  Mouse(outside, y, kMouseMove, kMouseFlagLeftHeld);
  Frame(20);
  EXPECT_EQ(mpField->ScrollPosition(), 0);
  Frame(10);  // 30 ms since the start: one step
  EXPECT_EQ(mpField->ScrollPosition(), 1);
  // Each of these frames is longer than 25 ms and brings one step: from 1 to 2, then to 3.
  Frame(26);
  Frame(26);
  EXPECT_EQ(mpField->ScrollPosition(), 3);
  EXPECT_EQ(mpField->AnchorPosition(), 1);
  // Only a lower bound, because the exact gap under the pointer depends on the widths of the
  // characters.
  EXPECT_GT(mpField->CursorPosition(), 3);  // follows the pointer
  // The release comes outside the field as well and still has to end the drag there.
  Mouse(outside, y, kMouseLeftUp);
  Frame(26);
  EXPECT_EQ(mpField->ScrollPosition(), 3);  // released: no more scrolling
}

TEST_F(TextFieldTest, TheCursorBlinksEvery400Ms) {
  mpField->BeginEditing();
  EXPECT_TRUE(mpField->IsCursorShown());
  // At exactly 400 ms the cursor is still shown; it changes only once more than 400 have passed,
  // hence the 401 in the later frames.
  Frame(400);
  EXPECT_TRUE(mpField->IsCursorShown());
  Frame(1);
  EXPECT_FALSE(mpField->IsCursorShown());
  Frame(401);
  EXPECT_TRUE(mpField->IsCursorShown());
  Frame(401);
  // The frame before hid the cursor, so it is the key that brings it back.
  Press(Char(u'x'));  // typing shows it at once
  EXPECT_TRUE(mpField->IsCursorShown());

  // A blink repaints the caret's strip alone, where the caret stands in
  // the window.
  mRig.Draw(mpWindow.Get());
  // Drawing has to leave nothing dirty, or the single rectangle expected below could not be put
  // down to the blink.
  ASSERT_TRUE(mpFrame->DirtyRects().IsEmpty());
  Frame(401);
  ASSERT_FALSE(mpField->IsCursorShown());
  ASSERT_EQ(mpFrame->DirtyRects().Count(), 1);
  const TRect strip = mpFrame->DirtyRects()[0];
  // One character has been typed, so the caret stands at gap 1.
  EXPECT_EQ(strip.mX, GapX(u"x", 1));
  EXPECT_EQ(strip.mWidth, 2);
  EXPECT_TRUE(RectContainsRect(mpField->AbsoluteRect(), strip));
  EXPECT_GT(strip.mY, mpField->AbsoluteOrigin().mY);
}

// A key handler that destroys the field it handles keys of.
struct TDestroyingHandler {
  static bool OnKey(void* object, const TKeyboardKey&, int32_t released, bool) {
    auto* self = static_cast<TDestroyingHandler*>(object);
    // Only the press destroys the field; a release is passed on untouched.
    if (released) return false;
    // The frame lets go first, while the fixture's pointer still holds the field. Clearing that
    // pointer next drops the fixture's reference.
    self->mpFrame->RemoveChild(self->mpField->Get());
    *self->mpField = nullptr;
    // self is the handler, which lives on the test's stack, so it can still be read once the field
    // is gone.
    return self->mAnswer;
  }
  ViewsTest::TTestMainFrame* mpFrame;
  // Points at the fixture's own pointer, so that the handler can clear it.
  TPtr<TTextField>* mpField;
  bool mAnswer;
};

TEST_F(TextFieldTest, AKeyHandlerMayDestroyItsField) {
  // Routed through the window, and straight to the field with no other
  // reference held, so that the field dies inside its own handler.
  for (const bool routed : {true, false}) {
    // An answer of false asks the field to go on with the key itself, so it must first notice that
    // it no longer exists.
    for (const bool answer : {true, false}) {
      SCOPED_TRACE(std::string(routed ? "routed, " : "direct, ") +
                   (answer ? "taken" : "passed on"));
      // Each pass destroys the field, so all but the first need a new one. It gets no size, as
      // keys do not depend on one.
      if (!mpField) {
        mpField = new TTextField(mpDocument->mName, kBackgroundValueBox);
        mpFrame->AddChild(mpField);
      }
      TDestroyingHandler handler{mpFrame.Get(), &mpField, answer};
      mpField->SetKeyHandler(&handler, &TDestroyingHandler::OnKey);
      mpField->BeginEditing();
      if (routed) {
        Press(Char(u'q'));
      } else {
        TTextField* field = mpField.Get();
        // True is expected for both answers: a field that died in its handler reports the key as
        // taken.
        EXPECT_TRUE(field->OnKeyboardEvent(TKeyboardKey::ForCharacter(u'q'), 0, false));
      }
      EXPECT_EQ(mpField, nullptr);  // ASan reports any touch of the freed field
    }
  }
}

TEST_F(TextFieldTest, DrawsSelectionCursorAndPlaceholder) {
  mpField->SetPlaceholderText(TString(u"Search"));
  // The placeholder needs an empty value and no edit in progress.
  mpDocument->mName.SetValue(TString());
  const std::string folder = VelmoraTest::TempRoot() + "/views-screenshots";
  std::filesystem::create_directories(folder);
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  // The images are there to be looked at; the checks count pixels of the surface directly.
  ViewTest::WritePng(folder + "/text-field-placeholder.png", ViewTest::ImageOf(*surface));
  const TColor back = TBasicViewsRig::Main(0);
  const TColor caption = mpField->Background()->CaptionColor();
  // The placeholder is expected in the colour halfway between caption and background, worked out
  // channel by channel.
  const TColor dim((caption.mRed + back.mRed) / 2, (caption.mGreen + back.mGreen) / 2,
                   (caption.mBlue + back.mBlue) / 2);
  EXPECT_GT(BasicViewsTest::CountPixels(*surface, dim), 0);

  mpDocument->mName.SetValue(TString(u"selected text"));
  mpField->BeginEditing();
  surface = mRig.Draw(mpWindow.Get());
  ViewTest::WritePng(folder + "/text-field-selected.png", ViewTest::ImageOf(*surface));
  EXPECT_GT(BasicViewsTest::CountPixels(*surface, mpField->SelectionBackColor()), 100);

  // End drops the selection, so the count of its colour falls below the limit it exceeded before.
  Press(TFieldKey{kKeyCodeEnd});
  surface = mRig.Draw(mpWindow.Get());
  ViewTest::WritePng(folder + "/text-field-cursor.png", ViewTest::ImageOf(*surface));
  EXPECT_LT(BasicViewsTest::CountPixels(*surface, mpField->SelectionBackColor()), 100);
  EXPECT_EQ(mpField->CursorOffset().mX, 4 + mRig.TextWidth(TString(u"selected text")));
}

TEST_F(TextFieldTest, AnOutsideChangeReplacesTheEditAndKeepsPositionsInside) {
  mpDocument->mName.SetValue(TString(u"a longer text"));
  mpField->BeginEditing();
  Press(TFieldKey{kKeyCodeEnd});
  // The cursor stood at 13, the end of the longer text. The new one has 2 characters, so the
  // cursor must come down to 2.
  mpDocument->mName.SetValue(TString(u"ab"));
  EXPECT_EQ(Edit(), "ab");
  EXPECT_EQ(mpField->CursorPosition(), 2);
  // Shows that the corrected position can be edited from: Back removes the b.
  Press(TFieldKey{kKeyCodeBack});
  EXPECT_EQ(Edit(), "a");
  mpField->InsertText(TString(u"xyz"));  // composed text: not written
  EXPECT_EQ(Edit(), "axyz");
  EXPECT_EQ(Value(), "ab");
}

TEST_F(TextFieldTest, TheWindowsInputMethodFollowsTheEditingField) {
  mpDocument->mName.SetValue(TString(u"ab"));
  EXPECT_TRUE(mpWindow->WantsImeDisabled());
  mpField->BeginEditing();
  EXPECT_FALSE(mpWindow->WantsImeDisabled());
  Press(TFieldKey{kKeyCodeEnd});
  const TPoint caret = mpWindow->ImeCaretPosition();
  EXPECT_EQ(caret.mX, mpField->AbsoluteOrigin().mX + mpField->CursorOffset().mX);
  // The input method gets window coordinates and a point 14 below the top of the caret.
  EXPECT_EQ(caret.mY, mpField->AbsoluteOrigin().mY + mpField->CursorOffset().mY + 14);
  // More than the bare inset of 4, so the caret really stands behind the text and the comparison
  // above is not met by an empty offset.
  EXPECT_GT(mpField->CursorOffset().mX, 4);
  mpWindow->ImeText(TString(u"\u00e9"));
  // The accented letter is two bytes in UTF-8 but one character, so the position after it is 3,
  // not 4.
  EXPECT_EQ(Edit(), "ab\xc3\xa9");
  EXPECT_EQ(mpField->AnchorPosition(), 3);  // a second text goes after the first
  // Right to left the composed text stays selected.
  mpField->SetTextDirection(1);
  mpWindow->ImeText(TString(u"xy"));
  EXPECT_EQ(Edit(), "ab\xc3\xa9xy");
  // The two characters go in at 3. The cursor stays there and the anchor moves to 3 + 2 = 5.
  EXPECT_EQ(mpField->CursorPosition(), 3);
  EXPECT_EQ(mpField->AnchorPosition(), 5);
  // The field goes on editing, but without text input the window turns its input method off and
  // reports no caret.
  mpField->SetAcceptsTextInput(false);
  EXPECT_TRUE(mpWindow->WantsImeDisabled());
  EXPECT_EQ(mpWindow->ImeCaretPosition(), (TPoint{0, 0}));
  // Switched on again, so that the last check depends on the end of the edit alone.
  mpField->SetAcceptsTextInput(true);
  mpField->EndEditing();
  EXPECT_TRUE(mpWindow->WantsImeDisabled());
}

TEST_F(TextFieldTest, TheShownTextFitsTheWidthAndAReadOnlyFieldNeverEdits) {
  const std::u16string text = u"a name far too long for the narrow field";
  mpDocument->mName.SetValue(TString(text.c_str()));
  mpField->SetSize(60, 18);
  const std::string shown = Utf8(mpField->Background()->Caption());
  EXPECT_LT(shown.size(), Utf8(TString(text.c_str())).size());
  // The caption is cut to the width, so the tool tip carries the whole text.
  EXPECT_EQ(Utf8(mpField->ToolTip()), Utf8(TString(text.c_str())));
  mpField->SetMiddleEllipsis(true);
  // Only a difference is checked: the cut has moved, whatever the exact characters are.
  EXPECT_NE(Utf8(mpField->Background()->Caption()), shown);
  // A width of 0 counts as not laid out: the caption is left whole, and with nothing cut there is
  // no tool tip.
  mpField->SetSize(0, 18);
  EXPECT_EQ(Utf8(mpField->Background()->Caption()), Utf8(TString(text.c_str())));
  EXPECT_EQ(Utf8(mpField->ToolTip()), "");

  mpField->SetSize(120, 18);
  mpField->SetReadOnly(true);
  EXPECT_EQ(mpField->Cursor(), -1);
  // Read-only blocks the call as well as the click that follows.
  mpField->BeginEditing();
  EXPECT_FALSE(mpField->IsEditing());
  Mouse(30, 25, kMouseLeftDown);
  Mouse(30, 25, kMouseLeftUp);
  EXPECT_FALSE(mpField->IsEditing());
  mpField->SetReadOnly(false);
  EXPECT_EQ(mpField->Cursor(), TTextField::kEditCursor);
  // The same click that did nothing on the read-only field now starts an edit.
  Mouse(30, 25, kMouseLeftDown);
  Mouse(30, 25, kMouseLeftUp);
  EXPECT_TRUE(mpField->IsEditing());
  EXPECT_EQ(Utf8(mpField->Background()->Caption()), "");  // the field draws the edit itself
}

}  // namespace

}  // namespace velmora
