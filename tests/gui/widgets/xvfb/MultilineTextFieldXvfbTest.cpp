/*
 * Drives a multiline text field and its script variant on an X display with key strokes and
 * clicks, and checks the text, cursor, clipboard and undo history they leave. The fixture builds
 * the clipboard, skin, fonts, document, window and field in that order. Each test sets a text,
 * clicks into the field and waits for the keyboard focus before it sends strokes. From there the
 * strokes go through Pump, and their result is read from the lines of the document, which the
 * field edits in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "document/nodes/DocumentNode.h"
#include "document/undo/UndoChain.h"
#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/MultilineTextFieldTestSupport.h"
#include "gui/widgets/ScriptMultiLineTextField.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using MultilineTest::Joined;
using ViewsXvfbTest::TBodyWindowFixture;

// Paragraph and column both count from 0: Place(1, 6) lies behind the sixth character of the
// second paragraph.
TTextPosition Place(int32_t paragraph, int32_t c) { return TTextPosition{paragraph, c}; }

// A window of 360 x 200 in the default theme with an editable field on a
// comments document of its own (not the window's): each key gesture is one
// undo step of that document.
class MultilineTextFieldXvfbTest : public TBodyWindowFixture {
 protected:
  static void SetUpTestSuite() {
    RegisterDocumentCoreClasses();
    RegisterSkinColorsUpgrades();
  }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  void SetUp() override {
    // gtest runs TearDown even after a skip, so the clean-up has to cope with nothing having been
    // set up.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    // The layout belongs to the X server and outlives a test, so each test starts from "us" and
    // the first group again.
    RunTool("setxkbmap us");
    XkbLockGroup(XDisplay(), XkbUseCoreKbd, 0);
    // Remembers whether the clipboard was made here, so that TearDown destroys it just in that
    // case.
    if (!TClipboard::TextSlot()) {
      TClipboard::CreateInstance();
      mMadeClipboard = true;
    }
    mSkin.emplace(ViewsTest::TSkinTextures::kNone);
    TFontEngine::CreateInstance();
    mShotPrefix = "multiline-";
    mpDocument = new TCommentsDocument();
    OpenWindow(TSurfaceSize{360, 200});
    mpField = new TMultilineTextField(mpDocument->mLines);
    mpField->SetReadOnly(false);
    mpField->SetPosition(20, 20);
    mpField->SetSize(220, 116);
    mpFrame->AddChild(mpField);
    ASSERT_TRUE(ShowWindow());
    // Strokes sent before the window has the system focus could go elsewhere. A failed assertion
    // here skips the test body but still runs TearDown.
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    // The right-to-left test leaves another layout on the server; the next test must not inherit
    // it.
    if (HasDisplay()) RunTool("setxkbmap us");
    ReleaseMouseCapture(0, 0, 0);
    // The views go before the document whose lines they edit, and the font engine and the skin
    // follow once nothing is left to draw.
    mpField.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    mpDocument.Reset();
    TFontEngine::DestroyInstance();
    mSkin.reset();
    if (mMadeClipboard) TClipboard::DestroyInstance();
  }

  // X events in, the keyboard's state polled.
  bool Pump() {
    Settle();
    if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) keyboard->Poll();
    // The false result lets a wait condition read "Pump() || done": each poll first handles the
    // pending events and then evaluates the condition itself.
    return false;
  }
  // Looks the keysym up in the layout in force. The result names the key alone, not its shift
  // level, so "(" has to be sent as XK_9 with Shift.
  int Code(unsigned long keysym) const { return XKeysymToKeycode(XDisplay(), keysym); }
  // The key pressed and released with the modifiers held around it.
  void Stroke(unsigned long keysym, std::initializer_list<unsigned long> modifiers = {}) {
    // Each press is pumped on its own, so the modifiers are already down when the key arrives.
    for (const unsigned long modifier : modifiers) {
      Key(Code(modifier), true);
      Pump();
    }
    Key(Code(keysym), true);
    Pump();
    Key(Code(keysym), false);
    Pump();
    for (const unsigned long modifier : modifiers) {
      Key(Code(modifier), false);
      Pump();
    }
  }
  void TypeLetters(const std::string& letters) {
    // Takes lowercase a to z and blanks: the letter keysyms are consecutive, so 'd' becomes XK_a +
    // 3. Other characters would give a wrong keysym.
    for (const char c : letters) Stroke(c == ' ' ? XK_space : XK_a + (c - 'a'));
  }
  bool TextIs(const std::string& text) {
    // Passes as soon as the text matches. For a stroke that should change nothing it would pass at
    // once and prove little, so those checks pump and compare directly.
    return WaitUntil([&] { return Pump() || Joined(mpDocument->mLines) == text; });
  }
  // The text set in a step of its own that is then forgotten.
  void SetText(const char16_t* text) {
    mpDocument->BeginManeuver();
    mpField->SetText(TString(text));
    mpDocument->EndManeuver();
    // With the history empty, Steps counts from 0 for the strokes that follow.
    mpDocument->ClearUndoHistory();
  }
  void Start(const char16_t* text, const TTextPosition& anchor, const TTextPosition& cursor) {
    SetText(text);
    // An anchor equal to the cursor gives a bare cursor without a selection.
    mpField->SetSelection(anchor, cursor);
  }
  int Steps() const { return mpDocument->UndoChain()->Count(); }
  std::string UndoName() const { return VelmoraTest::Utf8(mpDocument->UndoChain()->UndoName()); }

  bool mMadeClipboard = false;
  TPtr<TCommentsDocument> mpDocument;
  TPtr<TMultilineTextField> mpField;
};

// One long session: each part goes on with the text left by the one before until the next Start
// replaces it. The text checks are assertions because later strokes make no sense on a wrong text.
TEST_F(MultilineTextFieldXvfbTest, RealKeysEditInNamedUndoSteps) {
  SetText(u"Release notes\n    indented");
  Click(TPoint{120, 30});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpField->HasKeyboardFocus(); }));
  EXPECT_FALSE(mpWindow->WantsImeDisabled());

  // Typing over a selection: one step named after the deletion.
  mpField->SetSelection(Place(0, 0), Place(0, 7));
  Stroke(XK_n);
  ASSERT_TRUE(TextIs("n notes\n    indented"));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(UndoName(), "Delete Selection");

  // Tab to the next even column, Return keeping the indentation.
  Start(u"abc\n    xyzw", Place(0, 3), Place(0, 3));
  Stroke(XK_Tab);
  ASSERT_TRUE(TextIs("abc \n    xyzw"));
  // Column 6 lies between "xy" and "zw". The new paragraph begins with the same four blanks, and
  // the cursor lands behind them, at column 4.
  mpField->SetSelection(Place(1, 6), Place(1, 6));
  Stroke(XK_Return);
  ASSERT_TRUE(TextIs("abc \n    xy\n    zw"));
  EXPECT_EQ(mpField->TextCursor(), Place(2, 4));
  // Home goes to column 0, not to the first letter, so the Backspace after it joins the two
  // paragraphs. The four blanks stay in the text, and the cursor ends at 6, the length of "
  // xy".
  Stroke(XK_Home);
  Pump();
  EXPECT_EQ(mpField->TextCursor(), Place(2, 0));
  Stroke(XK_BackSpace);
  ASSERT_TRUE(TextIs("abc \n    xy    zw"));
  EXPECT_EQ(mpField->TextCursor(), Place(1, 6));
  Stroke(XK_Home, {XK_Control_L});
  Pump();
  EXPECT_EQ(mpField->TextCursor(), Place(0, 0));
  Stroke(XK_Tab, {XK_Shift_L});  // one paragraph: a blank pair at the cursor
  ASSERT_TRUE(TextIs("  abc \n    xy    zw"));
  // Shift+Tab over two paragraphs takes up to two blanks from each.
  mpField->SetSelection(Place(0, 3), Place(1, 2));
  Stroke(XK_Tab, {XK_Shift_L});
  ASSERT_TRUE(TextIs("abc \n  xy    zw"));

  // Tab at column 4 adds two blanks; Return at a paragraph's start puts an
  // empty paragraph above; Delete at the very end does nothing.
  Start(u"abcd\nef", Place(0, 4), Place(0, 4));
  Stroke(XK_Tab);
  ASSERT_TRUE(TextIs("abcd  \nef"));
  mpField->SetSelection(Place(1, 0), Place(1, 0));
  Stroke(XK_Return);
  ASSERT_TRUE(TextIs("abcd  \n\nef"));
  EXPECT_EQ(mpField->TextCursor(), Place(2, 0));
  Stroke(XK_End, {XK_Control_L});
  Stroke(XK_Delete);
  // Control+End has put the cursor behind "ef", at (2, 2), where there is nothing left to delete.
  Pump();
  EXPECT_EQ(Joined(mpDocument->mLines), "abcd  \n\nef");
  EXPECT_EQ(mpField->TextCursor(), Place(2, 2));

  // "(" over three letters wraps them and keeps them selected.
  Start(u"call foo now", Place(0, 5), Place(0, 8));
  // Shift+9 is "(" in the "us" layout. The selection grows from columns 5 to 8 to columns 5 to 10,
  // parentheses included.
  Stroke(XK_9, {XK_Shift_L});
  ASSERT_TRUE(TextIs("call (foo) now"));
  EXPECT_EQ(mpField->SelectedText(), TString(u"(foo)"));

  // Control+C without a selection copies the paragraph with its break;
  // three pasted lines keep the tail after the cursor.
  Start(u"one\ntwo", Place(0, 1), Place(0, 1));
  Stroke(XK_c, {XK_Control_L});
  Pump();
  EXPECT_EQ(VelmoraTest::Utf8(TClipboard::GetTextContent(TClipboard::TextSlot())), "one\n");
  TClipboard::SetTextContent(TClipboard::TextSlot(), TString(u"A\nB\nC"));
  mpField->SetSelection(Place(1, 1), Place(1, 1));
  Stroke(XK_v, {XK_Control_L});
  // "two" is split behind its "t": "A" joins the head, "C" takes the tail "wo", and the cursor
  // ends behind "C".
  ASSERT_TRUE(TextIs("one\ntA\nB\nCwo"));
  EXPECT_EQ(mpField->TextCursor(), Place(3, 1));
  const int stepsBefore = Steps();
  // Control+Alt+A: consumed, nothing changes, no step.
  Stroke(XK_a, {XK_Control_L, XK_Alt_L});
  Pump();
  EXPECT_EQ(Joined(mpDocument->mLines), "one\ntA\nB\nCwo");
  EXPECT_EQ(Steps(), stepsBefore);
  Screenshot("typed");

  // Undo by the key, step by step.
  Stroke(XK_z, {XK_Control_L});
  // A single Control+Z takes back all three pasted lines and returns the cursor to where the paste
  // began.
  ASSERT_TRUE(TextIs("one\ntwo"));
  EXPECT_EQ(mpField->TextCursor(), Place(1, 1));
}

TEST_F(MultilineTextFieldXvfbTest, RightToLeftComposedTextLeavesTheCursorAtTheInsertionPoint) {
  SetText(u"ab|cd");
  Click(TPoint{60, 30});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpField->HasKeyboardFocus(); }));
  ASSERT_TRUE(RunTool("setxkbmap il"));
  Pump();
  // Without this check a layout that failed to switch would make the test run the left-to-right
  // case.
  ASSERT_TRUE(IsRightToLeftKeyboardLayout());
  mpField->SetSelection(Place(0, 2), Place(0, 3));
  // The composed text replaces the "|" and spreads over three paragraphs: "1" joins "ab", and "3"
  // takes the tail "cd".
  mpWindow->ImeText(TString(u"1\n2\n3"));
  EXPECT_EQ(Joined(mpDocument->mLines), "ab1\n2\n3cd");
  EXPECT_EQ(mpField->TextCursor(), Place(0, 2));
  // The anchor lies behind the "3" and the cursor before the "1", so the inserted text is left
  // selected backwards.
  EXPECT_EQ(mpField->SelectionAnchor(), Place(2, 1));
  // The window's input method asks the field for its caret.
  const TPoint origin = mpField->AbsoluteOrigin();
  EXPECT_EQ(mpWindow->ImeCaretPosition(),
            (TPoint{origin.mX + mpField->CaretPoint().mX, origin.mY + 2 + 14}));
}

TEST_F(MultilineTextFieldXvfbTest, WrappedTextWithSelectionsAndTheCaret) {
  mpField->SetText(
      TString(u"Velmora Plexa comments wrap at blanks and keep long words whole where they "
              u"fit.\n\n    An indented paragraph follows an empty one."));
  mpField->SetSelection(Place(0, 8), Place(0, 40));
  // Taken before the click, so it shows the selection of a field without the keyboard focus.
  Screenshot("standby-selection");
  Click(TPoint{30, 100});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpField->HasKeyboardFocus(); }));
  // Set again after the click, which acts on the cursor; this time the selection runs across the
  // empty paragraph.
  mpField->SetSelection(Place(0, 8), Place(2, 10));
  mpField->ShowCaret();
  Screenshot("focused-selection");
  mpField->SetSelection(Place(0, 23), Place(0, 23));
  mpField->ShowCaret();
  TMemorySurface* surface = Screenshot("caret");
  ASSERT_NE(surface, nullptr);
  EXPECT_GT(mpField->Paragraphs().Paragraph(0)->LineCount(), 2);
}

TEST_F(MultilineTextFieldXvfbTest, TheFindPanelAndTheScriptFieldInBothPalettes) {
  SetText(u"find the word and the next word");
  Click(TPoint{60, 30});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpField->HasKeyboardFocus(); }));
  mpField->EnableFindAndReplace();
  // The click left the cursor somewhere in the text; the search is to begin at the start.
  mpField->SetSelection(Place(0, 0), Place(0, 0));
  Stroke(XK_f, {XK_Control_L});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpField->FindAndReplacePanel() != nullptr; }));
  TypeLetters("word");
  Stroke(XK_Return);
  // The first "word" starts at column 9, behind "find the "; the second would be at 27. The cursor
  // rests at the start of the match.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpField->TextCursor() == Place(0, 9); }));
  Screenshot("find-panel");

  mpFrame->RemoveChild(mpField.Get());
  // The skin's mono font, as the product's resources hold it.
  const std::string folder = VelmoraTest::MakeTempFolder("script-font-skin");
  std::filesystem::create_directories(folder + "/Fonts");
  // copy_file throws if the font is not installed at this path, which fails the test.
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                             folder + "/Fonts/DejaVuSansMono.ttf");
  TString path;
  path.FromMultiByte((folder + "/").c_str());
  SetFontSkinFolder(TDirectory(path));
  TSkinColors::Instance()->MainColor(TSkinColors::kMainBack) = TColor(38, 40, 46);
  TSkinColors::Instance()->MainColor(TSkinColors::kMainFont) = TColor(224, 224, 224);
  mpFrame->SkinChangedRecursive();
  // Declared before the script field on it, so that it is destroyed after that field.
  TParagraphStrings lines;
  const TPtr<TScriptMultiLineTextField> script(new TScriptMultiLineTextField(lines));
  // The temporary folder is in force just while the script field is constructed.
  SetFontSkinFolder(TDirectory());
  script->SetReadOnly(false);
  script->SetPosition(20, 20);
  script->SetSize(320, 160);
  mpFrame->AddChild(script);
  script->SetText(
      TString(u"-- Velmora Plexa formula\nlocal MAX_GAIN = 0x7F\nfunction gain(x)\n"
              u"  if x > 0.5 then return \"loud\" end\n  --[[ a block\n  comment ]]\n"
              u"  return x * MAX_GAIN / 2\nend"));
  GrabKeyboardFocus(script.Get());
  // Paragraph 6 is "  return x * MAX_GAIN / 2"; columns 2 to 8 hold the word "return".
  script->SetSelection(TTextPosition{6, 2}, TTextPosition{6, 8});
  script->ShowCaret();
  EXPECT_EQ(script->PaletteColor(TScriptMultiLineTextField::kScriptKeyword), TColor(0, 128, 255));
  Screenshot("script-dark");
  TSkinColors::Instance()->MainColor(TSkinColors::kMainBack) = TColor(232, 232, 226);
  TSkinColors::Instance()->MainColor(TSkinColors::kMainFont) = TColor(20, 20, 20);
  mpFrame->SkinChangedRecursive();
  // The same field has changed its keyword colour from a bright to a dark blue: the palette
  // follows the main colours on SkinChangedRecursive, without a new field.
  EXPECT_EQ(script->PaletteColor(TScriptMultiLineTextField::kScriptKeyword), TColor(0, 32, 160));
  Screenshot("script-light");
  // The frame lives until TearDown, but the lines end with this test, so the field must leave the
  // frame here.
  mpFrame->RemoveChild(script.Get());
}

}  // namespace

}  // namespace velmora
