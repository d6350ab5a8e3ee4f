/*
 * Drives a multi-line text field and its find panel inside a real window and checks text,
 * selection, layout, scrolling, drawing and undo steps after each action. A test sets the text
 * through the fixture, sends key, mouse or frame events the way the application would, then reads
 * the result from the field and from the document's paragraph list that the field edits. Time
 * stands still unless a test advances the shared clock, so blinking and drag scrolling are
 * repeatable. The fixture brings up the clipboard, timers, window and document in that order of
 * need and takes the views down before the document and the timers. The panel tests add
 * preferences and a fixed screen on top of the same fixture, while the last test uses a separate
 * one for the themed look.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/undo/UndoChain.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/Clipboard.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/TextField.h"
#include "gui/widgets/FindAndReplacePanel.h"
#include "gui/widgets/MultilineTextFieldTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using BasicViewsTest::CountPixels;
using BasicViewsTest::TBasicViewsRig;
using MultilineTest::AllText;
using MultilineTest::Joined;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Starts above zero and is not reset between tests, so a test may rely on the time it adds itself
// but not on an absolute value.
uint64_t gMultilineClock = 10000;
uint64_t MultilineClock() { return gMultilineClock; }

constexpr int32_t kShift = kKeyModifierShift;
constexpr int32_t kControl = kKeyModifierControl;
constexpr int32_t kAlt = kKeyModifierAlt;
constexpr int32_t kLeftKey = 95;
constexpr int32_t kRightKey = 96;

// One key press: code, modifiers, the character of a character key.
struct TPress {
  // With kKeyCodeCharacter the key is built from mCharacter; with another code mCharacter is
  // ignored.
  int32_t mCode;
  int32_t mModifiers = kKeyModifierNone;
  char16_t mCharacter = 0;
};
TPress Char(char16_t c) { return TPress{kKeyCodeCharacter, kKeyModifierNone, c}; }
TPress Named(int32_t code, int32_t modifiers = kKeyModifierNone) {
  return TPress{code, modifiers, 0};
}
// Control with the US layout's letter key.
TPress CtrlLetter(char c, int32_t modifiers = kControl) {
  // Letter codes follow one another from kKeyCodeA, so 'c' gives kKeyCodeA + 2. Only lower-case
  // letters work here, since the offset is taken from 'a'.
  return TPress{kKeyCodeA + (c - 'a'), modifiers, 0};
}

// Both numbers count from zero, and the second is a gap between characters rather than a
// character: in "abc" At(0, 0) stands before the "a" and At(0, 3) is the end.
TTextPosition At(int32_t paragraph, int32_t c) { return TTextPosition{paragraph, c}; }

std::string Shown(const TTextPosition& p) {
  return "(" + std::to_string(p.mParagraph) + ", " + std::to_string(p.mChar) + ")";
}

// A window of 320 x 200 with an editable field at (10, 10) bound to a
// comments document that is not the application's: every key gesture is
// one undo step of it. The font is DejaVu Sans 12 for every role.
class MultilineTextFieldTest : public testing::Test {
 protected:
  MultilineTextFieldTest() {
    // The text slot may already exist in this process. It is created only when missing, and
    // mMadeClipboard makes the destructor remove only what was created here.
    if (!TClipboard::TextSlot()) {
      TClipboard::CreateInstance();
      mMadeClipboard = true;
    }
    TTimerDispatcher::Create(false);
    // The dispatcher reads the test clock instead of real time, so a timer can come due only after
    // Frame has moved the clock.
    TTimerDispatcher::Instance()->SetClock(&MultilineClock);
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{320, 200});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpDocument = new TCommentsDocument();
    // The field edits the document's own list and keeps no separate text. That is why the tests
    // read mpDocument->mLines after typing, and why the field can be left behind by a list that
    // dies.
    mpField = new TMultilineTextField(mpDocument->mLines);
    mpField->SetPosition(10, 10);
    mpField->SetSize(200, 120);
    mpField->SetReadOnly(false);
    mpFrame->AddChild(mpField);
  }
  // The order matters. Mouse capture is let go while the field still exists, then the views are
  // dropped before the document whose list they show. The dispatcher goes after them because a
  // focused field keeps a timer running. The rig's roots are cleared by hand since mRig, being a
  // member, would otherwise be destroyed only after this body, when the dispatcher is already
  // gone.
  ~MultilineTextFieldTest() override {
    ReleaseMouseCapture(0, 0, 0);
    mpField = nullptr;
    mpFrame = nullptr;
    mpWindow = nullptr;
    mRig.mRoots.clear();
    mpDocument = nullptr;
    TTimerDispatcher::Destroy();
    if (mMadeClipboard) TClipboard::DestroyInstance();
  }
  // Registration happens once per suite, not per test. The derived panel fixture inherits this
  // pair, so its suite registers and unregisters for itself.
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  // The text set without an undo step, the cursor and anchor placed.
  void Start(const std::u16string& text, const TTextPosition& anchor = {},
             const TTextPosition& cursor = {}) {
    // Setting the text changes the document's list, so it runs inside a maneuver whose record is
    // then thrown away; Steps() therefore counts from zero afterwards. The selection comes last
    // because its positions refer to the new text.
    mpDocument->BeginManeuver();
    mpField->SetText(TString(text.c_str()));
    mpDocument->EndManeuver();
    mpDocument->ClearUndoHistory();
    mpField->SetSelection(anchor, cursor);
  }
  void Focus() { GrabKeyboardFocus(mpField.Get()); }
  // Sends the press (0) and the release (1) together. The undo step a key opens lasts until its
  // release, so a press sent alone leaves the document with an open step, which one test below
  // uses on purpose.
  void Press(const TPress& key, bool repeat = false) {
    const TKeyboardKey made = key.mCode == kKeyCodeCharacter
                                  ? TKeyboardKey::ForCharacter(key.mCharacter, key.mModifiers)
                                  : TKeyboardKey(key.mCode, key.mModifiers);
    ViewTest::TViewRig::Send(new TKeyboardEvent(made, 0, repeat, mpWindow.Get()));
    ViewTest::TViewRig::Send(new TKeyboardEvent(made, 1, repeat, mpWindow.Get()));
  }
  // Each character is a full press and release, hence an undo step of its own: typing "yz" adds
  // two steps.
  void Type(const std::u16string& text) {
    for (const char16_t c : text) Press(Char(c));
  }
  bool Mouse(int32_t x, int32_t y, TMouseAction kind, int32_t flags = 0) {
    // The mouse-over state is brought to the same point before the event is handled, so a test can
    // jump between places without sending the moves in between.
    mpFrame->UpdateMouseOver(x, y, flags);
    return mpFrame->HandleMouseEvent(x, y, kind, flags);
  }
  void Frame(uint64_t ms) {
    // The clock moves before the frame event goes out, so timers handled in this frame already see
    // the new time.
    gMultilineClock += ms;
    ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
  }
  void SetClipboard(const std::u16string& text) {
    TClipboard::SetTextContent(TClipboard::TextSlot(), TString(text.c_str()));
  }
  std::string Clipboard() const { return Utf8(TClipboard::GetTextContent(TClipboard::TextSlot())); }
  // The field's width for a text width: the margin without the bar.
  int32_t WidthForText(const std::u16string& text) const {
    // The 8 pixels are the margin on both sides together, so the wrap width comes out as exactly
    // the width of the given text.
    return mRig.TextWidth(TString(text.c_str())) + 8;
  }
  int32_t TextWidth(const std::u16string& text) const {
    return mRig.TextWidth(TString(text.c_str()));
  }
  // The absolute point in visible line k at pixel x of the text.
  TPoint PointIn(int32_t line, int32_t x) const {
    const TPoint origin = mpField->AbsoluteOrigin();
    return TPoint{origin.mX + mpField->GutterWidth() + 4 + x, origin.mY + line * 14 + 2 + 7};
  }
  // Collects the character offset at which each wrapped line of one paragraph begins: "abc def"
  // broken after the blank gives 0 and 4.
  std::vector<int32_t> LineStarts(int32_t paragraph) const {
    std::vector<int32_t> starts;
    const auto* p = mpField->Paragraphs().Paragraph(paragraph);
    for (int32_t i = 0; i < p->LineCount(); ++i) starts.push_back(p->LineStart(i));
    return starts;
  }
  int Steps() const { return mpDocument->UndoChain()->Count(); }
  std::string UndoName() const { return Utf8(mpDocument->UndoChain()->UndoName()); }

  TBasicViewsRig mRig;
  bool mMadeClipboard = false;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TCommentsDocument> mpDocument;
  // The frame holds the field as its child too. A test that wants the field destroyed has to
  // remove it from the frame and clear this pointer as well.
  TPtr<TMultilineTextField> mpField;
};

// ---- model

TEST_F(MultilineTextFieldTest, WrapsAtBlanksAndCutsWordsWiderThanTheLine) {
  // Two words where only the first with its blank fits.
  mpField->SetSize(WidthForText(u"abc "), 120);
  Start(u"abc def");
  // The blank stays at the end of the first line, so the second one starts at 4 with the "d".
  EXPECT_EQ(LineStarts(0), (std::vector<int32_t>{0, 4}));

  // A word three and a half letters wide: pieces narrower than the line.
  const int32_t m = TextWidth(u"m");
  // With an "m" of 10 pixels the line is 35 wide and takes three letters, 30 pixels, so ten
  // letters need four lines. The checks below hold for other letter widths as well, as they
  // compare with the measured width.
  mpField->SetSize(m * 7 / 2 + 8, 120);
  Start(u"mmmmmmmmmm");
  const std::vector<int32_t> starts = LineStarts(0);
  ASSERT_GE(starts.size(), 3u);
  for (size_t i = 0; i < starts.size(); ++i) {
    // The last piece has no following start, so its end is the length of the text, 10.
    const int32_t end = i + 1 < starts.size() ? starts[i + 1] : 10;
    EXPECT_LT(TextWidth(std::u16string(end - starts[i], u'm')), m * 7 / 2) << i;
    EXPECT_GE(end - starts[i], 1);
  }

  // Narrower than one letter: each letter stands alone.
  mpField->SetSize(m - 1 + 8, 120);
  // A line takes at least one letter even when that letter is wider than the line; without this
  // rule the wrapping could not advance.
  Start(u"mmm");
  EXPECT_EQ(LineStarts(0), (std::vector<int32_t>{0, 1, 2}));
  // A position at a line start belongs to that line.
  EXPECT_EQ(mpField->LineOfPosition(At(0, 1)), 1);
  // The end of the text, 3, has no line start of its own and belongs to the last line, which
  // starts at 2.
  EXPECT_EQ(mpField->LineOfPosition(At(0, 3)), 2);
}

// The character to the right of the position decides the class: 12 lies between the "c" and the
// "(" and yields the bracket. The range then grows over neighbours of the same class. At the start
// of a later paragraph the range is the break before it, and at a paragraph's end it is empty.
TEST_F(MultilineTextFieldTest, WordRangesByCharacterClass) {
  Start(u"call my_func(x) ((y  z\nnext");
  struct TCase {
    TTextPosition mAt;
    TTextPosition mStart;
    TTextPosition mEnd;
  };
  const TCase cases[] = {
      {At(0, 7), At(0, 5), At(0, 12)},    // letters and underscores stop at "("
      {At(0, 12), At(0, 12), At(0, 13)},  // a lone bracket
      {At(0, 16), At(0, 16), At(0, 18)},  // two brackets together
      {At(0, 19), At(0, 19), At(0, 21)},  // the run of blanks
      {At(1, 0), At(0, 22), At(1, 0)},    // the break before a paragraph
      {At(0, 0), At(0, 0), At(0, 0)},     // the first paragraph's start
      {At(0, 22), At(0, 22), At(0, 22)},  // the paragraph's end
  };
  for (const TCase& c : cases) {
    TTextPosition start;
    TTextPosition end;
    mpField->WordRangeAt(c.mAt, start, end);
    EXPECT_EQ(start, c.mStart) << Shown(c.mAt) << " starts at " << Shown(start);
    EXPECT_EQ(end, c.mEnd) << Shown(c.mAt) << " ends at " << Shown(end);
  }
}

TEST_F(MultilineTextFieldTest, TextBetweenJoinsParagraphsWithLineFeeds) {
  Start(u"abcd\nef\ngh");
  struct TCase {
    TTextPosition mStart;
    TTextPosition mEnd;
    const char* mText;
  };
  // A reversed pair gives an empty text and is not swapped. Positions outside are brought to the
  // nearest valid one: At(1, 9) becomes At(1, 2) and At(7, 9) becomes At(2, 2), which leaves the
  // last break and "gh".
  const TCase cases[] = {
      {At(0, 2), At(2, 1), "cd\nef\ng"}, {At(0, 1), At(0, 3), "bc"},
      {At(1, 2), At(2, 0), "\n"},        {At(2, 1), At(0, 2), ""},  // reversed
      {At(1, 9), At(7, 9), "\ngh"},                                 // clamped from outside
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Utf8(mpField->TextBetween(c.mStart, c.mEnd)), c.mText)
        << Shown(c.mStart) << " to " << Shown(c.mEnd);
  }
}

TEST_F(MultilineTextFieldTest, SetTextSplitsAtEveryLineBreakAndTurnsTabsIntoBlanks) {
  struct TCase {
    std::u16string mText;
    int32_t mParagraphs;
    const char* mJoined;
    bool mHasText;
  };
  // A carriage return followed by a line feed counts as one break, so the third text has four
  // paragraphs. A break at the end leaves an empty last paragraph, and an empty text still has one
  // paragraph although HasText is false. A tab becomes two blanks whatever its column, unlike the
  // Tab key, which fills up to the next even column.
  const TCase cases[] = {
      {u"", 1, "", false},
      {u"a\n", 2, "a\n", true},
      {u"a\rb\r\nc\nd", 4, "a\nb\nc\nd", true},
      {u"\tx\ty", 1, "  x  y", true},
  };
  for (const TCase& c : cases) {
    mpField->SetSelection(At(0, 0), At(0, 0));
    mpField->SetText(TString(c.mText.c_str()));
    EXPECT_EQ(mpField->ParagraphCount(), c.mParagraphs) << c.mJoined;
    EXPECT_EQ(Joined(mpDocument->mLines), c.mJoined);
    EXPECT_EQ(mpField->HasText(), c.mHasText) << c.mJoined;
    EXPECT_EQ(mpField->TextCursor(), At(0, 0));
  }
  TStringList lines;
  lines.Append(TString(u"one\r\ntwo"));
  lines.Append(TString());
  // An entry that contains a break is split as well, and an empty entry becomes an empty
  // paragraph, so two entries give three paragraphs.
  mpField->SetLines(lines);
  EXPECT_EQ(Joined(mpDocument->mLines), "one\ntwo\n");
}

TEST_F(MultilineTextFieldTest, AnUndoMovesTheCursorOfAFocusedFieldOnly) {
  Start(u"hello world\nsecond");
  for (const bool focused : {true, false}) {
    SCOPED_TRACE(focused);
    if (focused) Focus();
    // The cursor waits in the paragraph the undo does not touch, so a move to paragraph 0 can only
    // come from the undo.
    mpField->SetSelection(At(1, 3), At(1, 3));
    mpDocument->BeginManeuver();
    mpDocument->mLines[0].SetValue(TString(u"hello there"));
    mpDocument->EndManeuver();
    mpDocument->Undo();
    EXPECT_EQ(Joined(mpDocument->mLines), "hello world\nsecond");
    // "hello world" and "hello there" share their first six characters, so the change begins at
    // At(0, 6). A field without focus keeps its own position, so an undo made elsewhere does not
    // pull its cursor along.
    EXPECT_EQ(mpField->TextCursor(), focused ? At(0, 6) : At(1, 3));
    EXPECT_EQ(mpField->SelectionAnchor(), mpField->TextCursor());
    // The first pass ran with focus; giving it up here makes the second pass the unfocused case.
    ReleaseKeyboardFocus(mpField.Get());
  }
}

TEST_F(MultilineTextFieldTest, OutsideRemovalsClampAndSwapsKeepEachLayout) {
  mpField->SetSize(WidthForText(u"abc "), 60);  // 4 visible lines
  Start(u"a\nb\nc\nd\ne\nabc def");
  mpField->SetSelection(At(5, 1), At(5, 6));
  mpField->ScrollToLine(3);
  ASSERT_EQ(mpField->TopLinePosition(), At(3, 0));
  // Both ends of the selection lay in the removed paragraph 5. They collapse to the end of the new
  // last paragraph, "e", which is At(4, 1).
  mpDocument->mLines.RemoveLast();
  EXPECT_EQ(mpField->TextCursor(), At(4, 1));
  EXPECT_EQ(mpField->SelectionAnchor(), At(4, 1));
  EXPECT_EQ(mpField->TopLinePosition(), At(1, 0));  // 5 lines, 4 visible
  EXPECT_TRUE(mpField->IsValidPosition(mpField->TopLinePosition()));

  mpDocument->mLines.Append(TString(u"abc def"));
  // The line layout must travel with its paragraph and the stored index must follow. If the
  // layouts stayed in place, "abc def" at 0 would still have the single line of "a".
  mpDocument->mLines.Swap(0, 5);
  EXPECT_EQ(LineStarts(0), (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(LineStarts(5), (std::vector<int32_t>{0}));
  EXPECT_EQ(mpField->Paragraphs().Paragraph(0)->Index(), 0);
  EXPECT_EQ(mpField->Paragraphs().Paragraph(5)->Index(), 5);
}

TEST_F(MultilineTextFieldTest, AnEmptyListWorksAtTheStartAndGetsAParagraphWhenEditingStarts) {
  // An empty list has no paragraph at all, yet At(0, 0) counts as valid, so cursor, hit test and
  // line movement have a position to return.
  EXPECT_EQ(mpField->ParagraphCount(), 0);
  EXPECT_TRUE(mpField->IsValidPosition(At(0, 0)));
  EXPECT_FALSE(mpField->IsValidPosition(At(0, 1)));
  EXPECT_EQ(mpField->PositionAtPoint(50, 50), At(0, 0));
  EXPECT_EQ(mpField->LineDown(At(0, 0)), At(0, 0));
  EXPECT_EQ(mpField->TotalLineCount(), 0);
  mpField->SelectAll();
  EXPECT_FALSE(mpField->HasSelection());
  // The field is editable, so taking the focus starts editing and adds the first paragraph that
  // typing needs.
  Focus();
  EXPECT_EQ(mpField->ParagraphCount(), 1);
  Type(u"hi");
  EXPECT_EQ(Joined(mpDocument->mLines), "hi");
}

// The mend: the document that holds the list is gone.
TEST_F(MultilineTextFieldTest, ADeadListCountsAsEmptyAndDropsEdits) {
  Start(u"first\nsecond");
  Focus();
  mpField->SetSelection(At(1, 2), At(1, 2));
  // This was the last reference, so the document and its list die while the field still has the
  // focus. The stored cursor stays as it is, and each action below has to cope with a position
  // that no longer points to any text.
  mpDocument = nullptr;
  EXPECT_EQ(mpField->ParagraphCount(), 0);
  EXPECT_EQ(mpField->TextCursor(), At(1, 2));  // clamped when used
  Type(u"xyz");
  Press(Named(kKeyCodeReturn));
  Press(Named(kKeyCodeBack));
  Press(Named(kKeyCodeDelete));
  Press(Named(kKeyCodeTab));
  SetClipboard(u"pasted");
  Press(CtrlLetter('v'));
  Press(CtrlLetter('a'));
  Press(CtrlLetter('x'));
  Press(Named(kKeyCodeEnd, kControl));
  mpField->ReplaceSelection(TString(u"x"), false);
  mpField->SetText(TString(u"new"));
  mpField->IndentSelection(2);
  EXPECT_EQ(mpField->ParagraphCount(), 0);
  EXPECT_EQ(mpField->SelectedText(), TString());
  EXPECT_EQ(mpField->CaretPoint(), (TPoint{0, 0}));
  // Drawing must get through without a paragraph as well, as the window may be painted while the
  // field outlives its document.
  EXPECT_NE(mRig.Draw(mpWindow.Get()), nullptr);
}

// ---- view

TEST_F(MultilineTextFieldTest, SetTextAndFitSizeSizesTheFieldToItsText) {
  mpField->SetTextAndFitSize(TString(u"short\na longer line"), 500);
  // The height is two lines of 14 plus a vertical margin of 4, and the width is that of the
  // longest line plus 8.
  EXPECT_EQ(mpField->Size(), (TSurfaceSize{TextWidth(u"a longer line") + 8, 2 * 14 + 4}));
  // Wider than allowed: laid out again from the wrapped lines.
  const int32_t limit = TextWidth(u"a longer ");
  // The limit leaves room for "a longer " only, so "line" moves to a second line and the height is
  // 32 again.
  mpField->SetTextAndFitSize(TString(u"a longer line"), limit);
  EXPECT_EQ(mpField->TotalLineCount(), 2);
  EXPECT_EQ(mpField->Height(), 2 * 14 + 4);
  EXPECT_GE(mpField->Width(), limit + 8);
}

TEST_F(MultilineTextFieldTest, ATooNarrowFieldWrapsAndDrawsNothing) {
  Start(u"some text\nmore");
  Focus();
  mpField->SetSize(200, 60);
  mpField->ScrollToLine(1);
  ASSERT_EQ(mpField->TopLine(), 0);  // all fits
  // After the 8 pixels of margin these widths leave 0 and -4. Both are reported as a wrap width of
  // -1, meaning no layout is possible, and hit tests and the top line then fall back to At(0, 0).
  // One pixel more, a width of 9, already wraps at 1.
  for (const int32_t width : {8, 4}) {
    mpField->SetSize(width, 60);
    EXPECT_EQ(mpField->Paragraphs().WrapWidth(), -1) << width;
    EXPECT_EQ(mpField->PositionAtPoint(2, 30), At(0, 0));
    EXPECT_EQ(mpField->TopLinePosition(), At(0, 0));
  }
  mpField->SetSize(9, 60);
  EXPECT_EQ(mpField->Paragraphs().WrapWidth(), 1);
}

TEST_F(MultilineTextFieldTest, VisibleLinesFollowTheHeight) {
  struct TCase {
    int32_t mHeight;
    int32_t mLines;
  };
  // The count is the height less a margin of 4, divided by 14 and rounded down: 108 gives 104 / 14
  // = 7, and 17 falls one pixel short of a single line.
  const TCase cases[] = {{60, 4}, {108, 7}, {17, 0}, {18, 1}};
  for (const TCase& c : cases) {
    mpField->SetSize(200, c.mHeight);
    EXPECT_EQ(mpField->VisibleLines(), c.mLines) << c.mHeight;
  }
}

TEST_F(MultilineTextFieldTest, TheCaretAtAWrapPointShowsOnTheNextLineAndBlinks) {
  mpField->SetSize(WidthForText(u"abc "), 120);
  Start(u"abc def", At(0, 4), At(0, 4));
  Focus();
  // Offset 4 is both the end of "abc " and the start of "def". The caret takes the start of the
  // second line: x is the margin of 4 and y is 2 + 14.
  EXPECT_EQ(mpField->CaretPoint(), (TPoint{4, 16}));
  EXPECT_TRUE(mpField->IsTimerRunning());
  EXPECT_TRUE(mpField->IsCaretVisible());
  for (int i = 0; i < 8; ++i) Frame(50);  // 400 ms: not yet
  EXPECT_TRUE(mpField->IsCaretVisible());
  // The ninth step makes 450 ms, by which the caret has gone out; nine more bring it back.
  Frame(50);
  EXPECT_FALSE(mpField->IsCaretVisible());
  for (int i = 0; i < 9; ++i) Frame(50);
  EXPECT_TRUE(mpField->IsCaretVisible());
  Frame(50);
  Press(Named(kRightKey));  // a key shows it at once
  EXPECT_TRUE(mpField->IsCaretVisible());
  EXPECT_EQ(mpField->CaretPoint(), (TPoint{4 + TextWidth(u"d"), 16}));
  // The blink timer belongs to the focus, so a field that loses it leaves no timer behind.
  ReleaseKeyboardFocus(mpField.Get());
  EXPECT_FALSE(mpField->IsTimerRunning());
}

TEST_F(MultilineTextFieldTest, ClicksHitTheLineBandAndDoubleClicksSelect) {
  Start(u"one two\nthree");
  Focus();
  const TPoint origin = mpField->AbsoluteOrigin();
  // The band of line 1 starts 4 pixels below its top.
  struct TCase {
    int32_t mY;
    TTextPosition mHit;
  };
  // The x used here lies left of the text, so a hit on a line gives column 0. Below the last line
  // the x no longer counts and the answer is the end of the text, At(1, 5).
  const TCase cases[] = {
      {origin.mY + 2, At(0, 0)},   // the first line's top: that line
      {origin.mY + 16, At(0, 0)},  // line 1's top two pixels: the line above
      {origin.mY + 17, At(0, 0)},  {origin.mY + 18, At(1, 0)},
      {origin.mY + 100, At(1, 5)},  // below the text: its end
  };
  for (const TCase& c : cases) {
    // A press takes the mouse capture, so each case also sends the release before the next one
    // starts.
    Mouse(origin.mX + 2, c.mY, kMouseLeftDown);
    Mouse(origin.mX + 2, c.mY, kMouseLeftUp);
    EXPECT_EQ(mpField->TextCursor(), c.mHit) << c.mY;
  }
  // The click selects after the gap a pixel column ends.
  const TPoint inWord = PointIn(0, TextWidth(u"one t") + 1);
  Mouse(inWord.mX, inWord.mY, kMouseLeftDoubleClick);
  EXPECT_EQ(mpField->SelectionAnchor(), At(0, 4));
  EXPECT_EQ(mpField->TextCursor(), At(0, 7));
  Mouse(inWord.mX, inWord.mY, kMouseLeftUp);

  // Read-only changes what a double click selects: the same point that chose the word "two" now
  // takes all of "one two", from 0 to 7.
  mpField->SetReadOnly(true);
  Mouse(inWord.mX, inWord.mY, kMouseLeftDoubleClick);
  EXPECT_EQ(mpField->SelectionAnchor(), At(0, 0));
  EXPECT_EQ(mpField->TextCursor(), At(0, 7));
  Mouse(inWord.mX, inWord.mY, kMouseLeftUp);

  // Shift extends from the anchor.
  mpField->SetReadOnly(false);
  const TPoint second = PointIn(1, TextWidth(u"thr") + 1);
  // The anchor is the one left by the double click above, At(0, 0), and only the cursor moves.
  Mouse(second.mX, second.mY, kMouseLeftDown, kMouseFlagShift);
  EXPECT_EQ(mpField->SelectionAnchor(), At(0, 0));
  EXPECT_EQ(mpField->TextCursor(), At(1, 3));
  Mouse(second.mX, second.mY, kMouseLeftUp);
}

TEST_F(MultilineTextFieldTest, ScrollToCursorShowsTheCursorLineAndCentres) {
  mpField->SetSize(200, 60);  // 4 lines
  Start(u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
  ASSERT_EQ(mpField->TotalLineCount(), 10);
  for (const bool centre : {false, true}) {
    mpField->ScrollToLine(0);
    mpField->SetSelection(At(9, 0), At(9, 0));
    mpField->ScrollToCursor(centre);
    EXPECT_EQ(mpField->TopLine(), 6) << centre;
  }
  // Up from below: the cursor's line becomes the top; centring puts it a
  // quarter down.
  mpField->SetSelection(At(4, 0), At(4, 0));
  mpField->ScrollToCursor(false);
  EXPECT_EQ(mpField->TopLine(), 4);
  mpField->ScrollToLine(9);
  mpField->ScrollToCursor(true);
  EXPECT_EQ(mpField->TopLine(), 3);
  // A long paragraph wrapped into many lines keeps the cursor's line in
  // view as well.
  mpField->SetSize(WidthForText(u"ab ") + 18, 60);  // the bar shows
  Start(u"ab ab ab ab ab ab ab ab");
  ASSERT_EQ(mpField->TotalLineCount(), 8);
  mpField->SetSelection(At(0, 21), At(0, 21));
  mpField->ScrollToCursor(false);
  EXPECT_EQ(mpField->TopLine(), 4);
}

TEST_F(MultilineTextFieldTest, ADragBeyondAnEdgeScrollsOnTheTimer) {
  mpField->SetSize(200, 60);  // 4 lines
  Start(u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
  Focus();
  mpField->ScrollToLine(6);
  const TPoint inside = PointIn(1, 2);
  Mouse(inside.mX, inside.mY, kMouseLeftDown);
  // Without the capture the moves above the field's edge would not reach it, and the drag could
  // not go on outside.
  ASSERT_TRUE(HoldsMouseCapture(mpField.Get()));
  EXPECT_EQ(mpField->TextCursor(), At(7, 0));
  const int32_t top = mpField->AbsoluteOrigin().mY;
  Mouse(inside.mX, top - 60, kMouseMove, kMouseFlagLeftHeld);  // 60 pixels above: 2 lines
  // The move only records where the mouse is; the scrolling happens when the timer fires in a
  // frame. The top goes from 6 to 4 here and by the minimum of one line to 3 in the next round.
  Frame(50);
  EXPECT_EQ(mpField->TopLine(), 4);
  Mouse(inside.mX, top - 10, kMouseMove, kMouseFlagLeftHeld);  // at least one line
  Frame(50);
  EXPECT_EQ(mpField->TopLine(), 3);
  Mouse(inside.mX, top - 10, kMouseLeftUp);
  Frame(50);
  EXPECT_EQ(mpField->TopLine(), 3);  // released: no more scrolling
}

TEST_F(MultilineTextFieldTest, TheWheelScrollsThreeLinesOrAPage) {
  mpField->SetSize(200, 60);
  Start(u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
  const TPoint inside = PointIn(1, 5);
  struct TCase {
    TMouseAction mWheel;
    int32_t mFlags;
    int32_t mTop;
  };
  // The cases build on each other, so their order matters. With ten lines and four visible the top
  // stays between 0 and 6, and the repeated turns at 6 and at 0 check that it stops there.
  const TCase cases[] = {
      {kMouseWheelTowards, 0, 3},
      {kMouseWheelTowards, kMouseFlagControl, 6},
      {kMouseWheelTowards, 0, 6},
      {kMouseWheelAway, 0, 3},
      {kMouseWheelAway, kMouseFlagControl, 0},
      {kMouseWheelAway, 0, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_TRUE(Mouse(inside.mX, inside.mY, c.mWheel, c.mFlags));
    EXPECT_EQ(mpField->TopLine(), c.mTop) << c.mWheel << " " << c.mFlags;
  }
  Start(u"0\n1\n2");
  // The wheel is taken even when the whole text fits and nothing moves, so it does not go on to a
  // view behind the field.
  EXPECT_TRUE(Mouse(inside.mX, inside.mY, kMouseWheelTowards));
  EXPECT_EQ(mpField->TopLine(), 0);
}

TEST_F(MultilineTextFieldTest, SelectionsDrawInTheFocusedAndTheStandbyColours) {
  Start(u"one two three\n\nfour", At(0, 4), At(2, 2));
  const TColor focusedBack = TBasicViewsRig::Main(TSkinColors::kSelectionBack);
  const TColor standbyBack = TBasicViewsRig::Main(TSkinColors::kStandBySelectionBack);
  // The first paragraph's part of the selection, in window pixels: the field's position of 10, its
  // margins of 4 and 2, the unselected "one " to the left and one line of 14.
  const TRect selected{10 + 4 + TextWidth(u"one "), 10 + 2, TextWidth(u"two three"), 14};
  auto count = [&](TMemorySurface* surface, const TColor& color) {
    int n = 0;
    for (int y = selected.mY; y < selected.mY + selected.mHeight; ++y) {
      for (int x = selected.mX; x < selected.mX + selected.mWidth; ++x) {
        if (surface->Pixel(TPoint{x, y}) == color) ++n;
      }
    }
    return n;
  };
  // The letters cover part of the background and their blended edges match neither colour, so the
  // test asks for more than half of the area rather than all of it.
  const int area = selected.mWidth * selected.mHeight;
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  EXPECT_GT(count(surface, standbyBack), area / 2);
  EXPECT_EQ(count(surface, focusedBack), 0);
  // The empty paragraph inside the selection shows a mark of 4 pixels.
  EXPECT_EQ(surface->Pixel(TPoint{10 + 5, 10 + 14 + 2 + 5}), standbyBack);
  Focus();
  surface = mRig.Draw(mpWindow.Get());
  EXPECT_GT(count(surface, focusedBack), area / 2);
  EXPECT_EQ(count(surface, standbyBack), 0);

  const std::string folder = VelmoraTest::TempRoot() + "/widgets-screenshots";
  std::filesystem::create_directories(folder);
  // The picture is written for people to look at; the test does not compare it with a stored one.
  ViewTest::WritePng(folder + "/multiline-focused.png", ViewTest::ImageOf(*surface));
}

// ---- keys and undo

TEST_F(MultilineTextFieldTest, KeysEditTheParagraphs) {
  struct TCase {
    const char* mWhat;
    std::u16string mStart;
    TTextPosition mAnchor;
    TTextPosition mCursor;
    std::vector<TPress> mKeys;
    const char* mText;
    TTextPosition mEndAnchor;
    TTextPosition mEndCursor;
  };
  // Tab fills up to the next even column: from 3 it adds one blank, from 4 it adds two. With a
  // selection over several paragraphs it indents each by two and moves both ends along, so At(0,
  // 1) becomes At(0, 3).
  const TPress tab = Named(kKeyCodeTab);
  // Removes at most two leading blanks from each paragraph and fewer if there are fewer: "   a"
  // loses two and " b" loses one, and the ends move left by the same amounts, 4 to 2 and 1 to 0.
  const TPress shiftTab = Named(kKeyCodeTab, kShift);
  // The new paragraph repeats the leading blanks and the cursor lands after them: splitting "
  // abcd" at 6 ends at At(1, 4). At offset 0 nothing is copied, so the text moves down unchanged
  // below an empty paragraph.
  const TPress ret = Named(kKeyCodeReturn);
  // Back and delete remove the break when they stand at a paragraph's edge; at the two ends of the
  // whole text there is nothing to remove and the key has no effect.
  const TPress back = Named(kKeyCodeBack);
  const TPress del = Named(kKeyCodeDelete);
  const TPress home = Named(kKeyCodeHome);
  // An opening bracket wraps a selection of letters and keeps the result selected, so "(abc)" runs
  // from 2 to 7; a selection that already has brackets is simply replaced. Control+d removes the
  // paragraph and its break, but the last paragraph is only emptied.
  const TCase cases[] = {
      {"typing over a selection",
       u"hello",
       At(0, 1),
       At(0, 4),
       {Char(u'X')},
       "hXo",
       At(0, 2),
       At(0, 2)},
      {"tab at column 3 adds one blank",
       u"abc",
       At(0, 3),
       At(0, 3),
       {tab},
       "abc ",
       At(0, 4),
       At(0, 4)},
      {"tab at column 4 adds two",
       u"abcd",
       At(0, 4),
       At(0, 4),
       {tab},
       "abcd  ",
       At(0, 6),
       At(0, 6)},
      {"tab over two paragraphs indents both",
       u"a\nb",
       At(0, 1),
       At(1, 0),
       {tab},
       "  a\n  b",
       At(0, 3),
       At(1, 2)},
      {"shift+tab removes up to two",
       u"   a\n b",
       At(0, 4),
       At(1, 1),
       {shiftTab},
       " a\nb",
       At(0, 2),
       At(1, 0)},
      {"return keeps the indentation",
       u"    abcd",
       At(0, 6),
       At(0, 6),
       {ret},
       "    ab\n    cd",
       At(1, 4),
       At(1, 4)},
      {"return at a paragraph's start inserts an empty one above",
       u"  ab",
       At(0, 0),
       At(0, 0),
       {ret},
       "\n  ab",
       At(1, 0),
       At(1, 0)},
      {"return at the end starts an indented paragraph",
       u" ab",
       At(0, 3),
       At(0, 3),
       {ret},
       " ab\n ",
       At(1, 1),
       At(1, 1)},
      {"back at a paragraph's start joins",
       u"ab\ncd",
       At(1, 0),
       At(1, 0),
       {back},
       "abcd",
       At(0, 2),
       At(0, 2)},
      {"back at the very start does nothing",
       u"ab",
       At(0, 0),
       At(0, 0),
       {back},
       "ab",
       At(0, 0),
       At(0, 0)},
      {"delete at the very end does nothing",
       u"ab\ncd",
       At(1, 2),
       At(1, 2),
       {del},
       "ab\ncd",
       At(1, 2),
       At(1, 2)},
      {"delete at a paragraph's end joins",
       u"ab\ncd",
       At(0, 2),
       At(0, 2),
       {del},
       "abcd",
       At(0, 2),
       At(0, 2)},
      {"home goes to the first non-blank",
       u"  abc",
       At(0, 5),
       At(0, 5),
       {home},
       "  abc",
       At(0, 2),
       At(0, 2)},
      {"a second home to the line's start",
       u"  abc",
       At(0, 5),
       At(0, 5),
       {home, home},
       "  abc",
       At(0, 0),
       At(0, 0)},
      {"control+home resets",
       u"ab\ncd",
       At(1, 1),
       At(1, 1),
       {Named(kKeyCodeHome, kControl)},
       "ab\ncd",
       At(0, 0),
       At(0, 0)},
      {"control+end goes to the end",
       u"ab\ncd",
       At(0, 1),
       At(0, 1),
       {Named(kKeyCodeEnd, kControl)},
       "ab\ncd",
       At(1, 2),
       At(1, 2)},
      {"shift+right extends",
       u"ab",
       At(0, 0),
       At(0, 0),
       {Named(kRightKey, kShift)},
       "ab",
       At(0, 0),
       At(0, 1)},
      {"left collapses to the start",
       u"abc",
       At(0, 1),
       At(0, 3),
       {Named(kLeftKey)},
       "abc",
       At(0, 1),
       At(0, 1)},
      {"right at a paragraph's end goes on",
       u"ab\ncd",
       At(0, 2),
       At(0, 2),
       {Named(kRightKey)},
       "ab\ncd",
       At(1, 0),
       At(1, 0)},
      {"down keeps the column",
       u"abc\nabc",
       At(0, 2),
       At(0, 2),
       {Named(kKeyCodeDown)},
       "abc\nabc",
       At(1, 2),
       At(1, 2)},
      {"a bracket wraps three letters",
       u"x abc y",
       At(0, 2),
       At(0, 5),
       {Char(u'(')},
       "x (abc) y",
       At(0, 2),
       At(0, 7)},
      {"a bracket replaces a bracketed selection",
       u"x (a) y",
       At(0, 2),
       At(0, 5),
       {Char(u'(')},
       "x ( y",
       At(0, 3),
       At(0, 3)},
      {"control+d deletes the paragraph",
       u"ab\ncd\nef",
       At(1, 1),
       At(1, 1),
       {CtrlLetter('d')},
       "ab\nef",
       At(1, 0),
       At(1, 0)},
      {"control+d empties the last one",
       u"ab\ncd",
       At(1, 1),
       At(1, 1),
       {CtrlLetter('d')},
       "ab\n",
       At(1, 0),
       At(1, 0)},
      {"control+alt+a does nothing",
       u"ab",
       At(0, 1),
       At(0, 1),
       {CtrlLetter('a', kControl | kAlt)},
       "ab",
       At(0, 1),
       At(0, 1)},
      {"control+a selects all",
       u"ab\ncd",
       At(0, 1),
       At(0, 1),
       {CtrlLetter('a')},
       "ab\ncd",
       At(0, 0),
       At(1, 2)},
  };
  // The focus is taken once for the whole table; Start gives each case its own text, selection and
  // empty undo history.
  Focus();
  for (const TCase& c : cases) {
    Start(c.mStart, c.mAnchor, c.mCursor);
    for (const TPress& key : c.mKeys) Press(key);
    EXPECT_EQ(Joined(mpDocument->mLines), c.mText) << c.mWhat;
    EXPECT_EQ(mpField->SelectionAnchor(), c.mEndAnchor)
        << c.mWhat << ": anchor " << Shown(mpField->SelectionAnchor());
    EXPECT_EQ(mpField->TextCursor(), c.mEndCursor)
        << c.mWhat << ": cursor " << Shown(mpField->TextCursor());
  }
}

TEST_F(MultilineTextFieldTest, HomeTogglesOnAWrappedLine) {
  mpField->SetSize(WidthForText(u"abc   "), 120);
  Start(u"abc   de");
  ASSERT_EQ(LineStarts(0), (std::vector<int32_t>{0, 6}));
  // A blank pushed to the second line makes that line begin with blanks, so its start and its
  // first letter are different targets for Home.
  Start(u"abcd   ef");  // "abcd " fits with two more blanks: "  ef" is line 2
  const std::vector<int32_t> starts = LineStarts(0);
  ASSERT_EQ(starts.size(), 2u);
  Focus();
  mpField->SetSelection(At(0, 9), At(0, 9));
  Press(Named(kKeyCodeHome));
  // Where the line breaks depends on the width of a blank, so only the lower bound is checked:
  // Home must stay on the wrapped line and not jump to the paragraph's start.
  const int32_t first = mpField->TextCursor().mChar;
  EXPECT_GE(first, starts[1]);
  Press(Named(kKeyCodeHome));
  EXPECT_EQ(mpField->TextCursor(), At(0, starts[1]));
}

TEST_F(MultilineTextFieldTest, EveryKeyGestureIsOneNamedStep) {
  Start(u"hello world", At(0, 0), At(0, 5));
  Focus();
  Press(Char(u'X'));
  EXPECT_EQ(Joined(mpDocument->mLines), "X world");
  EXPECT_EQ(Steps(), 1);
  // Typing over a selection deletes first and inserts second within one step, and the step shows
  // the name of the deletion.
  EXPECT_EQ(UndoName(), "Delete Selection");
  Type(u"yz");
  EXPECT_EQ(Steps(), 3);
  Press(CtrlLetter('z'));
  Press(CtrlLetter('z'));
  EXPECT_EQ(Joined(mpDocument->mLines), "X world");
  Press(CtrlLetter('z'));
  EXPECT_EQ(Joined(mpDocument->mLines), "hello world");
  EXPECT_EQ(mpField->TextCursor(), At(0, 0));  // where the text changed
  // Both shortcuts redo. Three undos had emptied the line of steps, so two redos bring back the
  // "X" and the "y" but not the "z".
  Press(CtrlLetter('y'));
  Press(CtrlLetter('z', kControl | kShift));
  EXPECT_EQ(Joined(mpDocument->mLines), "Xy world");
  // Keys that no handler takes are consumed as well.
  const TPtr<TMultilineTextField> field = mpField;
  // The focused field reports both press and release as handled even when nothing happens, which
  // keeps such keys from triggering something elsewhere. Without the focus it takes nothing, as
  // the last check shows.
  for (const TKeyboardKey& key :
       {TKeyboardKey(kKeyCodeF1, kKeyModifierNone), TKeyboardKey(kKeyCodeA + 5, kControl),
        TKeyboardKey(kKeyCodeA, kControl | kAlt), TKeyboardKey(kKeyCodeLShift, kShift)}) {
    EXPECT_TRUE(field->OnKeyboardEvent(key, 0, false)) << key.KeyCode();
    EXPECT_TRUE(field->OnKeyboardEvent(key, 1, false)) << key.KeyCode();
  }
  ReleaseKeyboardFocus(mpField.Get());
  EXPECT_FALSE(field->OnKeyboardEvent(TKeyboardKey::ForCharacter(u'a'), 0, false));
}

// The field owns only the steps its key presses open: a step another
// gesture holds open outlives the key, and a field that dies between press
// and release leaves no step open.
TEST_F(MultilineTextFieldTest, KeyStepsEndWithTheirOwnPressOnly) {
  Start(u"hello", At(0, 5), At(0, 5));
  Focus();
  mpDocument->BeginManeuver();
  Press(Char(u'!'));
  // The test opened this step itself, so the key's edit joins it and the release must not close
  // it. Closing it afterwards gives a single step.
  EXPECT_TRUE(mpDocument->IsManeuverOpen());
  mpDocument->EndManeuver();
  EXPECT_EQ(Steps(), 1);

  const TKeyboardKey key = TKeyboardKey::ForCharacter(u'?');
  // Only the press is sent, so the step opened by the key is still open when the field goes away.
  ViewTest::TViewRig::Send(new TKeyboardEvent(key, 0, false, mpWindow.Get()));
  EXPECT_TRUE(mpDocument->IsManeuverOpen());
  mpFrame->RemoveChild(mpField.Get());
  mpField = nullptr;
  EXPECT_FALSE(mpDocument->IsManeuverOpen());
  EXPECT_EQ(Joined(mpDocument->mLines), "hello!?");
  EXPECT_EQ(Steps(), 2);
}

TEST_F(MultilineTextFieldTest, AFieldWithoutADocumentEditsWithoutSteps) {
  // Declared before the field pointer, so at the end of the test the field's reference is dropped
  // before the list is destroyed.
  TParagraphStrings lines;
  lines.Append(TString(u"free"));
  TPtr<TMultilineTextField> field(new TMultilineTextField(lines));
  field->SetReadOnly(false);
  field->SetPosition(10, 140);
  field->SetSize(200, 40);
  mpFrame->AddChild(field);
  GrabKeyboardFocus(field.Get());
  field->SetSelection(At(0, 4), At(0, 4));
  Type(u"ly");
  Press(CtrlLetter('z'));
  EXPECT_EQ(Utf8(lines.Value(0)), "freely");
  // The edits reach the list directly. Control+z changed nothing, and the fixture's document,
  // which has no part in this list, recorded no step.
  EXPECT_EQ(Steps(), 0);
  // The frame's own reference would otherwise keep the field alive after the local list has ended.
  mpFrame->RemoveChild(field.Get());
}

TEST_F(MultilineTextFieldTest, CopyAndPasteThroughTheTextSlot) {
  Start(u"one\ntwo\nthree", At(1, 1), At(1, 1));
  Focus();
  // With no selection the copy takes the cursor's whole paragraph together with its break, here
  // "two" and a line feed.
  Press(CtrlLetter('c'));
  EXPECT_EQ(Clipboard(), "two\n");
  mpField->SetSelection(At(2, 2), At(2, 2));
  Press(CtrlLetter('c'));
  EXPECT_EQ(Clipboard(), "three");  // the last paragraph without a break

  // Three lines in the middle of a paragraph keep the tail after them.
  SetClipboard(u"A\r\nB\rC\tD");
  mpField->SetSelection(At(0, 1), At(0, 1));
  // "one" is split after the "o". The first pasted line joins the "o", the last joins "ne", and
  // the tab turns into two blanks. The cursor ends after the pasted "C  D", at offset 4 of
  // paragraph 2.
  Press(CtrlLetter('v'));
  EXPECT_EQ(Joined(mpDocument->mLines), "oA\nB\nC  Dne\ntwo\nthree");
  EXPECT_EQ(mpField->TextCursor(), At(2, 4));
  EXPECT_EQ(UndoName(), "Paste Text");

  // Cut copies and deletes; an empty clipboard pastes nothing but the
  // selection still goes.
  Start(u"abcdef", At(0, 1), At(0, 3));
  Press(CtrlLetter('x'));
  EXPECT_EQ(Clipboard(), "bc");
  EXPECT_EQ(Joined(mpDocument->mLines), "adef");
  SetClipboard(u"");
  mpField->SetSelection(At(0, 0), At(0, 2));
  Press(CtrlLetter('v'));
  EXPECT_EQ(Joined(mpDocument->mLines), "ef");
}

TEST_F(MultilineTextFieldTest, ReplaceSelectionKeepsTheInsertedTextSelected) {
  Start(u"abXYcd", At(0, 2), At(0, 4));
  // With true the selection spans what was inserted, from the old start At(0, 2) to the end of "3"
  // at At(2, 1). The next call therefore replaces exactly those three lines and, with false,
  // leaves only a cursor after the "z".
  mpField->ReplaceSelection(TString(u"1\n2\n3"), true);
  EXPECT_EQ(Joined(mpDocument->mLines), "ab1\n2\n3cd");
  EXPECT_EQ(mpField->SelectionAnchor(), At(0, 2));
  EXPECT_EQ(mpField->TextCursor(), At(2, 1));
  mpField->ReplaceSelection(TString(u"z"), false);
  EXPECT_EQ(Joined(mpDocument->mLines), "abzcd");
  EXPECT_FALSE(mpField->HasSelection());
  EXPECT_EQ(mpField->TextCursor(), At(0, 3));
}

TEST_F(MultilineTextFieldTest, TheContextMenuOffersWhatTheFieldCanDo) {
  Start(u"text", At(0, 0), At(0, 2));
  SetClipboard(u"clip");
  struct TEntryCase {
    const char* mCaption;
    int32_t mKeyCode;
    bool mEnabled;
    bool mSeparator;
  };
  auto check = [&](const std::vector<TEntryCase>& expected) {
    const TMenuEntry::TEntries entries = mpField->ContextMenuEntries();
    // A failed ASSERT in a lambda leaves only the lambda, and the test goes on after it. It still
    // protects the loop from reading past either list.
    ASSERT_EQ(entries.Count(), int(expected.size()));
    for (int i = 0; i < entries.Count(); ++i) {
      EXPECT_EQ(Utf8(entries[i]->mCaption), expected[i].mCaption);
      EXPECT_EQ(entries[i]->ShortcutKey().KeyCode(), expected[i].mKeyCode) << i;
      EXPECT_EQ(entries[i]->ShortcutKey().Modifiers(), kControl) << i;
      EXPECT_EQ(entries[i]->IsEnabled(), expected[i].mEnabled) << expected[i].mCaption;
      EXPECT_EQ(entries[i]->mSeparatorAbove, expected[i].mSeparator) << expected[i].mCaption;
    }
  };
  // The shortcuts are letter keys counted from A: 23 is x, 2 is c and 21 is v.
  const int32_t a = kKeyCodeA;
  check({{"Select All", a, true, false},
         {"Cut", a + 23, true, true},
         {"Copy", a + 2, true, false},
         {"Paste", a + 21, true, false}});
  // Cut and Copy depend on a selection and Paste on a text in the clipboard, so clearing both
  // greys out three entries while Select All stays usable.
  mpField->SetSelection(At(0, 1), At(0, 1));
  SetClipboard(u"");
  check({{"Select All", a, true, false},
         {"Cut", a + 23, false, true},
         {"Copy", a + 2, false, false},
         {"Paste", a + 21, false, false}});
  mpField->SetReadOnly(true);
  // Read-only holds back the user's edits, not calls from code, so the text can still be emptied
  // here. Without text Select All is disabled too, and the entries that would edit are left out
  // altogether.
  mpField->SetText(TString());
  check({{"Copy", a + 2, false, false}, {"Select All", a, false, false}});

  // Choosing an entry runs its action on the field.
  mpField->SetReadOnly(false);
  Start(u"abc");
  mpField->ContextMenuEntries()[0]->Invoke();
  EXPECT_EQ(mpField->SelectedText(), TString(u"abc"));
}

// A fixed work area, whatever point is asked for, keeps the menu's placement independent of the
// monitors of the machine that runs the test.
TRect MenuWorkArea(const TPoint&) { return TRect{0, 0, 1920, 1080}; }

TEST_F(MultilineTextFieldTest, ARightClickOpensTheMenuWhoseEntryRunsOnTheField) {
  TBaseViewsPrefs::Create(false);
  const TScreenGeometry previous = ScreenGeometry();
  SetScreenGeometry(TScreenGeometry{nullptr, &MenuWorkArea});
  Start(u"one two", At(0, 1), At(0, 1));
  Focus();
  const TPoint inside = PointIn(0, 5);
  Mouse(inside.mX, inside.mY, kMouseRightDown);
  Mouse(inside.mX, inside.mY, kMouseRightUp);
  TContextMenu* menu = nullptr;
  // The menu opens as a child window of the field's window, so it is looked for there and
  // recognised by its type.
  for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
    if (auto* found = dynamic_cast<TContextMenu*>(child.Get())) menu = found;
  }
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->View(), mpField.Get());
  TContextMenuMainFrameView* level = menu->RootLevel();
  ASSERT_NE(level, nullptr);
  const TMenuEntry::TEntries& entries = level->Content()->Entries();
  ASSERT_GE(entries.Count(), 4);
  EXPECT_EQ(Utf8(entries[0]->mCaption), "Select All");
  EXPECT_EQ(mpField->TextCursor(), At(0, 1));  // the right button leaves the cursor
  level->Choose(0);
  EXPECT_EQ(mpField->SelectedText(), TString(u"one two"));
  // Windows that are still open are closed before the screen functions and the preferences they
  // may use are put back or destroyed.
  for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
    if (child->HasHandle()) child->Destroy();
  }
  SetScreenGeometry(previous);
  TBaseViewsPrefs::Destroy();
}

// ---- find and replace

TEST_F(MultilineTextFieldTest, FindNextWalksEveryMatchAndWraps) {
  Start(u"ab ab\nx\nab", At(0, 0), At(0, 0));
  mpField->SetFindText(TString(u"ab"));
  // The search starts after the cursor, so the match at At(0, 0) is skipped at first and comes
  // only after wrapping round from paragraph 2.
  const TTextPosition expected[] = {At(0, 3), At(2, 0), At(0, 0), At(0, 3)};
  for (const TTextPosition& p : expected) {
    EXPECT_TRUE(mpField->FindNext());
    EXPECT_EQ(mpField->TextCursor(), p);
    // A match is selected backwards, with the anchor at its end and the cursor at its start. For
    // "ab" at 3 the anchor is at 5, and the next search goes on from 3.
    EXPECT_EQ(mpField->SelectionAnchor(), At(p.mParagraph, p.mChar + 2));
  }
  EXPECT_TRUE(mpField->FindPrevious());
  EXPECT_EQ(mpField->TextCursor(), At(0, 0));
  // The starting paragraph is visited once: a match before the cursor in
  // the only paragraph is not found.
  Start(u"ab cd", At(0, 3), At(0, 3));
  EXPECT_FALSE(mpField->FindNext());
  // Nothing found clears a selection that is not the find text.
  mpField->SetSelection(At(0, 3), At(0, 5));
  EXPECT_FALSE(mpField->FindNext());
  EXPECT_FALSE(mpField->HasSelection());
  // An empty find text matches nothing; it also clears the selection, just as a failed search
  // does.
  mpField->SetFindText(TString());
  mpField->SetSelection(At(0, 0), At(0, 2));
  EXPECT_FALSE(mpField->FindNext());
  EXPECT_FALSE(mpField->HasSelection());
}

// A match is whole when both neighbours are separators or the text ends there. The underscore
// separates here, while WordRangeAt counts it as part of a word, so the two must not share one
// rule without care.
TEST_F(MultilineTextFieldTest, WholeWordsStandBetweenSeparators) {
  struct TCase {
    const char16_t* mText;
    int32_t mIndex;
    bool mWhole;
  };
  const TCase cases[] = {
      {u"x ab y", 2, true}, {u"(ab)", 1, true}, {u"ab.", 0, true},  {u"xaby", 1, false},
      {u"xab", 1, false},   {u"abx", 0, false}, {u"a_ab", 2, true},  // the underscore is
                                                                     // punctuation here
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TMultilineTextField::IsWholeWordAt(TString(c.mText), TString(u"ab"), c.mIndex),
              c.mWhole)
        << Utf8(TString(c.mText));
  }
}

TEST_F(MultilineTextFieldTest, ReplaceAllReplacesEachOriginalOnceInOneStep) {
  Start(u"a banana\nAa", At(1, 2), At(1, 2));
  mpField->SetFindText(TString(u"a"));
  mpField->ReplaceText().SetValue(TString(u"aa"));
  // The search goes on behind each inserted text. If it looked at the replacement again, turning
  // "a" into "aa" would never finish. The "A" is replaced as well, since case is ignored here.
  mpField->ReplaceAll();
  EXPECT_EQ(Joined(mpDocument->mLines), "aa baanaanaa\naaaa");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(UndoName(), "Replace All");
  // Shortening clamps the positions back into the text.
  mpField->SetSelection(At(1, 4), At(1, 4));
  mpField->SetFindText(TString(u"aa"));
  mpField->ReplaceText().SetValue(TString());
  // "aaaa" shrinks to nothing, so the cursor at offset 4 of paragraph 1 has to come back to 0.
  mpField->ReplaceAll();
  EXPECT_EQ(Joined(mpDocument->mLines), " bnn\n");
  EXPECT_EQ(mpField->TextCursor(), At(1, 0));
  EXPECT_EQ(mpField->SelectionAnchor(), At(1, 0));
  // Equal texts open no step.
  mpField->ReplaceText().SetValue(TString(u"aa"));
  mpField->ReplaceAll();
  EXPECT_EQ(Steps(), 2);
}

// The find panel with the base views' preferences and a screen for its
// options menu.
class FindAndReplacePanelTest : public MultilineTextFieldTest {
 protected:
  // The base fixture has already built the window and the field, so the preferences and the screen
  // are in place before the panel is enabled.
  FindAndReplacePanelTest() {
    TBaseViewsPrefs::Create(false);
    mPreviousScreen = ScreenGeometry();
    SetScreenGeometry(TScreenGeometry{nullptr, &MenuWorkArea});
    mpField->EnableFindAndReplace();
  }
  // Runs before the base destructor, while mpWindow is still set. Open menus are closed first,
  // then the screen and the preferences go.
  ~FindAndReplacePanelTest() override {
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (child->HasHandle()) child->Destroy();
    }
    SetScreenGeometry(mPreviousScreen);
    TBaseViewsPrefs::Destroy();
  }
  // A closed menu may stay in the list of child windows without a handle, so only one with a
  // handle counts as open. Returns null when there is none; the caller does not own the result.
  TContextMenuMainFrameView* OpenMenu() const {
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (auto* menu = dynamic_cast<TContextMenu*>(child.Get()); menu && child->HasHandle()) {
        return menu->RootLevel();
      }
    }
    return nullptr;
  }

  TScreenGeometry mPreviousScreen;
};

TEST_F(FindAndReplacePanelTest, ThePanelTakesItsRowAndNarrowsToCloseAndOptions) {
  mpField->SetSize(300, 60);
  ASSERT_EQ(mpField->VisibleLines(), 4);
  mpField->ShowFindAndReplacePanel();
  TFindAndReplacePanel* panel = mpField->FindAndReplacePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Height(), 26);
  EXPECT_EQ(panel->Position(), (TPoint{0, 34}));
  // The panel takes 26 pixels at the bottom, 60 - 26 = 34 being its top, and the text has (34 - 4)
  // / 14 = 2 lines left.
  EXPECT_EQ(mpField->VisibleLines(), 2);
  struct TCase {
    int32_t mWidth;
    bool mFind;
    bool mReplace;
    int32_t mFindWidth;
  };
  // The pairs sit on both sides of each threshold. From 132 on the find field gets every further
  // pixel, 40 + 163 = 203 at 295. At 296 the replace field appears and the two share the growth:
  // 104 pixels more at 400 give the find field 60 + 52 = 112.
  const TCase cases[] = {
      {131, false, false, 0}, {132, true, false, 40}, {295, true, false, 203},
      {296, true, true, 60},  {400, true, true, 112},
  };
  for (const TCase& c : cases) {
    mpField->SetSize(c.mWidth, 60);
    EXPECT_EQ(panel->Width(), c.mWidth);
    EXPECT_TRUE(panel->CloseButton()->IsVisible());
    EXPECT_TRUE(panel->OptionsButton()->IsVisible());
    EXPECT_EQ(panel->FindField()->IsVisible(), c.mFind) << c.mWidth;
    EXPECT_EQ(panel->FindNextButton()->IsVisible(), c.mFind) << c.mWidth;
    EXPECT_EQ(panel->ReplaceField()->IsVisible(), c.mReplace) << c.mWidth;
    EXPECT_EQ(panel->ReplaceAllButton()->IsVisible(), c.mReplace) << c.mWidth;
    if (c.mFind) EXPECT_EQ(panel->FindField()->Width(), c.mFindWidth) << c.mWidth;
  }
  // A read-only field cannot replace, so its panel goes away and the row returns to the text.
  mpField->SetReadOnly(true);
  EXPECT_EQ(mpField->FindAndReplacePanel(), nullptr);
  EXPECT_EQ(mpField->VisibleLines(), 4);
}

TEST_F(FindAndReplacePanelTest, ReturnTabAndEscapeInThePanelsFields) {
  Start(u"one x two x", At(0, 0), At(0, 0));
  Focus();
  Press(CtrlLetter('f'));
  TFindAndReplacePanel* panel = mpField->FindAndReplacePanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->FindField()->IsEditing());
  // Keys are sent to the window and follow the focus, so the same helper now types into the
  // panel's field and not into the document.
  Type(u"x");
  EXPECT_EQ(Utf8(mpField->FindText().Value()), "x");  // live
  Press(Named(kKeyCodeReturn));
  // The first "x" is at 4. The focus stays in the panel, so pressing Return again would go on to
  // the next match.
  EXPECT_EQ(mpField->TextCursor(), At(0, 4));
  EXPECT_TRUE(panel->FindField()->IsEditing());
  Press(Named(kKeyCodeTab));
  ASSERT_TRUE(panel->ReplaceField()->IsEditing());
  Type(u"Y");
  Press(Named(kKeyCodeReturn));  // replaces the match, selects the next
  EXPECT_EQ(Joined(mpDocument->mLines), "one Y two x");
  EXPECT_EQ(mpField->TextCursor(), At(0, 10));
  // Typing in the panel's own fields leaves no step in the document; only the replacement counts.
  ASSERT_EQ(Steps(), 1);
  EXPECT_EQ(UndoName(), "Replace Text");
  Press(Named(kKeyCodeTab, kShift));
  EXPECT_TRUE(panel->FindField()->IsEditing());
  Press(Named(kKeyCodeEscape));
  EXPECT_EQ(mpField->FindAndReplacePanel(), nullptr);
  EXPECT_TRUE(mpField->HasKeyboardFocus());  // given back to the field
  // The texts survive the panel.
  Press(CtrlLetter('h'));
  ASSERT_NE(mpField->FindAndReplacePanel(), nullptr);
  EXPECT_TRUE(mpField->FindAndReplacePanel()->ReplaceField()->IsEditing());
  EXPECT_EQ(Utf8(mpField->ReplaceText().Value()), "Y");
}

TEST_F(FindAndReplacePanelTest, TheOptionsMenuTogglesTheSharedPreferences) {
  mpField->ShowFindAndReplacePanel();
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  struct TCase {
    int32_t mIndex;
    bool mCase;
    bool mWhole;
  };
  // The choices add up, each one flipping a single option: case on, whole word on, then case off
  // again. The search below therefore runs with whole words only.
  const TCase cases[] = {{0, true, false}, {1, true, true}, {0, false, true}};
  for (const TCase& c : cases) {
    mpField->FindAndReplacePanel()->ShowOptionsMenu();
    TContextMenuMainFrameView* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    const TMenuEntry::TEntries& entries = menu->Content()->Entries();
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(Utf8(entries[0]->mCaption), "Case Sensitive");
    EXPECT_EQ(Utf8(entries[1]->mCaption), "Match Whole Word");
    menu->Choose(c.mIndex);
    EXPECT_EQ(prefs->mFindAndReplaceCaseSensitive.Value(), c.mCase);
    EXPECT_EQ(prefs->mFindAndReplaceMatchWholeWord.Value(), c.mWhole);
  }
  // Whole words and case now decide what is found.
  Start(u"Ab xab ab", At(0, 0), At(0, 0));
  mpField->SetFindText(TString(u"ab"));
  // The "Ab" at 0 is at the cursor and is passed over, and the "ab" inside "xab" at 4 is not a
  // whole word, so the match at 7 is the first that counts.
  EXPECT_TRUE(mpField->FindNext());
  EXPECT_EQ(mpField->TextCursor(), At(0, 7));
  // The context menu offers the panel while none of its fields edits.
  const TMenuEntry::TEntries entries = mpField->ContextMenuEntries();
  ASSERT_EQ(entries.Count(), 5);
  EXPECT_EQ(Utf8(entries[4]->mCaption), "Find & Replace...");
  EXPECT_TRUE(entries[4]->mSeparatorAbove);
  EXPECT_TRUE(entries[4]->IsEnabled());
}

// The panel in the default theme with the skin's generated icons.
class FindAndReplacePanelLookTest : public ControlsTest::ControlsFixture {
 protected:
  ControlsTest::TScopedFonts mFonts;
};

TEST_F(FindAndReplacePanelLookTest, TheButtonsShowTheirIcons) {
  TParagraphStrings lines;
  const TPtr<TMultilineTextField> field =
      Place(TPtr<TMultilineTextField>(new TMultilineTextField(lines)), TRect{4, 4, 192, 92});
  field->SetReadOnly(false);
  field->EnableFindAndReplace();
  field->SetText(TString(u"Find the word, then the next word."));
  field->ShowFindAndReplacePanel();
  field->FindText().SetValue(TString(u"word"));
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  const std::string folder = VelmoraTest::TempRoot() + "/widgets-screenshots";
  std::filesystem::create_directories(folder);
  ViewTest::WritePng(folder + "/find-panel.png", ViewTest::ImageOf(*surface));
  // The icon differs from the button's face inside the close button.
  const TRect close = field->FindAndReplacePanel()->CloseButton()->AbsoluteRect();
  // The face colour is sampled two pixels in from the corner, and the loop leaves out four pixels
  // on each side, so the button's border is not counted as part of the icon.
  const TColor face = surface->Pixel(TPoint{close.mX + 2, close.mY + 2});
  int iconPixels = 0;
  for (int y = close.mY + 4; y < close.mY + close.mHeight - 4; ++y) {
    for (int x = close.mX + 4; x < close.mX + close.mWidth - 4; ++x) {
      if (surface->Pixel(TPoint{x, y}) != face) ++iconPixels;
    }
  }
  EXPECT_GT(iconPixels, 8);
  // The list is local to this test, so the frame has to let go of the field before the list ends.
  mpFrame->RemoveChild(field.Get());
}

}  // namespace

}  // namespace velmora
