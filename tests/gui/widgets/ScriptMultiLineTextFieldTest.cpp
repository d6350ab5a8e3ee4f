/*
 * Checks a text field that colours script source and numbers its lines in a gutter. A paragraph is
 * split into coloured pieces, while a state of comment and string depths is carried from one
 * paragraph to the next. Drawing that begins in the middle of the text therefore needs the state
 * gathered from the paragraphs above. Some tests call the highlighter directly and compare its
 * pieces, another counts pixels of a palette colour in the drawn window. The rest cover the width
 * of the gutter, the palette chosen by background brightness and the source of the font.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/files/Directory.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/widgets/MultilineTextFieldTestSupport.h"
#include "gui/widgets/ScriptMultiLineTextField.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using BasicViewsTest::TBasicViewsRig;
using VelmoraTest::Utf8;

using TPieces = std::vector<std::pair<std::string, int>>;
using TScript = TScriptMultiLineTextField;

// A script field of 300 x 200 on a bare list in the rig's window, whose
// theme has a dark main background.
class ScriptMultiLineTextFieldTest : public testing::Test {
 protected:
  ScriptMultiLineTextFieldTest() {
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{320, 220});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpField = new TScriptMultiLineTextField(mLines);
    mpField->SetPosition(10, 10);
    mpField->SetSize(300, 200);
    mpFrame->AddChild(mpField);
  }
  ~ScriptMultiLineTextFieldTest() override {
    // The pointers are dropped from the field outwards and before the rig's roots, so none of
    // these views is held from here once the rig goes.
    mpField = nullptr;
    mpFrame = nullptr;
    mpWindow = nullptr;
    mRig.mRoots.clear();
  }

  // The state is read and changed: passing the same one again continues with the next paragraph,
  // as drawing does.
  TPieces Highlight(const std::u16string& line, TScript::THighlightState& state) const {
    TPieces pieces;
    mpField->HighlightLine(TString(line.c_str()), state,
                           [&](const TString& piece, TScript::TScriptColor color) {
                             pieces.emplace_back(Utf8(piece), int(color));
                           });
    return pieces;
  }
  // Starts from a fresh state, as for a paragraph outside any comment or string.
  TPieces Highlight(const std::u16string& line) const {
    TScript::THighlightState state;
    return Highlight(line, state);
  }

  TBasicViewsRig mRig;
  TParagraphStrings mLines;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TScriptMultiLineTextField> mpField;
};

// The colours as plain int, the type in which TPieces stores them.
constexpr int kPlain = TScript::kScriptPlain;
constexpr int kOperator = TScript::kScriptOperator;
constexpr int kComment = TScript::kScriptComment;
constexpr int kString = TScript::kScriptString;
constexpr int kKeyword = TScript::kScriptKeyword;
constexpr int kNumber = TScript::kScriptNumber;
constexpr int kConstant = TScript::kScriptConstant;

TEST_F(ScriptMultiLineTextFieldTest, TokensTakeTheirColours) {
  struct TCase {
    std::u16string mLine;
    TPieces mPieces;
  };
  // Digits after "0x" must be hexadecimal, so "0xZ" is plain, while "0x" alone still is a number.
  // The point is an operator, which makes "3.25" three pieces. The first dash of "--" is already a
  // comment, so the highlighter must look ahead. Within comments and strings separators remain
  // pieces of their own and only the colour changes. A backslash protects the next character: an
  // escaped quote leaves the string open, but after an escaped backslash the quote closes it.
  const TCase cases[] = {
      {u"if MAX_2 42",
       {{"if", kKeyword},
        {" ", kOperator},
        {"MAX_2", kConstant},
        {" ", kOperator},
        {"42", kNumber}}},
      {u"0x1F+0xZ 0x",
       {{"0x1F", kNumber}, {"+", kOperator}, {"0xZ", kPlain}, {" ", kOperator}, {"0x", kNumber}}},
      {u"3.25 Name",
       {{"3", kNumber}, {".", kOperator}, {"25", kNumber}, {" ", kOperator}, {"Name", kPlain}}},
      {u"a -- b(c)",
       {{"a", kPlain},
        {" ", kOperator},
        {"-", kComment},
        {"-", kComment},
        {" ", kComment},
        {"b", kComment},
        {"(", kComment},
        {"c", kComment},
        {")", kComment}}},
      {u"\"a\\\"b\" c",
       {{"\"", kString},
        {"a", kString},
        {"\\", kString},
        {"\"", kString},
        {"b", kString},
        {"\"", kString},
        {" ", kOperator},
        {"c", kPlain}}},
      {u"'a\\\\' c",
       {{"'", kString},
        {"a", kString},
        {"\\", kString},
        {"\\", kString},
        {"'", kString},
        {" ", kOperator},
        {"c", kPlain}}},
      {u"x=[[s]]y",
       {{"x", kPlain},
        {"=", kOperator},
        {"[", kString},
        {"[", kString},
        {"s", kString},
        {"]", kString},
        {"]", kString},
        {"y", kPlain}}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Highlight(c.mLine), c.mPieces) << Utf8(TString(c.mLine.c_str()));
  }
  // A line comment ends with its paragraph; a drawing pass starts the next
  // one uncommented (DrawLine clears the line state per paragraph).
  TScript::THighlightState state;
  Highlight(u"-- all of it", state);
  EXPECT_EQ(state.mLineCommentDepth, 1);
}

TEST_F(ScriptMultiLineTextFieldTest, ABlockCommentSpansParagraphsAlsoFromTheSecondOnTop) {
  mpField->SetText(TString(u"x = 1\n--[[ one\ntwo\nthree ]] y\nz"));
  // Paragraphs count from 0, so this is the state after "x = 1" and "--[[ one", with the comment
  // open.
  TScript::THighlightState state = mpField->StateBeforeParagraph(2);
  EXPECT_EQ(state.mBlockCommentDepth, 1);
  EXPECT_EQ(Highlight(u"two", state), (TPieces{{"two", kComment}}));
  // Continues with the state that "two" left behind. The closing brackets still have the comment's
  // colour; what follows them is ordinary code again.
  EXPECT_EQ(Highlight(u"three ]] y", state), (TPieces{{"three", kComment},
                                                      {" ", kComment},
                                                      {"]", kComment},
                                                      {"]", kComment},
                                                      {" ", kOperator},
                                                      {"y", kPlain}}));
  EXPECT_EQ(mpField->StateBeforeParagraph(4).mBlockCommentDepth, 0);
  // Long strings nest the same way; a "]]" closes the comment first.
  mpField->SetText(TString(u"a = [[\n--[[ ]]\n]]"));
  EXPECT_EQ(mpField->StateBeforeParagraph(1).mLongStringDepth, 1);
  // Inside the long string "--[[" opens a block comment. The "]]" in the same paragraph closes
  // that comment, so the string remains open.
  EXPECT_EQ(mpField->StateBeforeParagraph(2).mLongStringDepth, 1);
  EXPECT_EQ(mpField->StateBeforeParagraph(2).mBlockCommentDepth, 0);
  // The text has paragraphs 0 to 2; asking for 3 gives the state at its very end, where the last
  // "]]" has closed the string.
  EXPECT_EQ(mpField->StateBeforeParagraph(3).mLongStringDepth, 0);
}

// Drawn: the pass that starts at the comment's second paragraph colours it
// as a comment, the one that starts above it colours its first line plain.
TEST_F(ScriptMultiLineTextFieldTest, TheTopLineInsideABlockCommentDrawsAsComment) {
  // Capital letters alone would be coloured as a constant, so "HHHH" shows whether the state from
  // above reached the drawing.
  mpField->SetText(TString(u"xx = 1\n--[[ one\nHHHH\nIIII ]]\nMMMM"));
  const TColor comment = mpField->PaletteColor(TScript::kScriptComment);
  const TColor constant = mpField->PaletteColor(TScript::kScriptConstant);
  // Draws anew on each call, so it sees the current scroll position, and counts exact matches of
  // the colour only. A line is 14 high. The columns begin right of the gutter, so that line
  // numbers are not counted.
  auto countIn = [&](int32_t visibleLine, const TColor& color) {
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    const int32_t top = mpField->AbsoluteOrigin().mY + visibleLine * 14 + 2;
    int n = 0;
    for (int y = top; y < top + 14; ++y) {
      for (int x = 10 + mpField->GutterWidth() + 4; x < 300; ++x) {
        if (surface->Pixel(TPoint{x, y}) == color) ++n;
      }
    }
    return n;
  };
  // The 4 is the inset, 2 above and 2 below the lines.
  mpField->SetSize(300, 4 + 3 * 14);  // three lines: the rest scrolls
  ASSERT_EQ(mpField->TopLine(), 0);
  EXPECT_EQ(countIn(0, comment), 0);  // "xx = 1"
  mpField->ScrollToLine(2);
  ASSERT_EQ(mpField->TopLinePosition().mParagraph, 2);
  EXPECT_GT(countIn(0, comment), 0);   // "HHHH" inside the comment
  EXPECT_EQ(countIn(0, constant), 0);  // not a constant
  EXPECT_GT(countIn(2, constant), 0);  // "MMMM" after it is one
}

TEST_F(ScriptMultiLineTextFieldTest, TheGutterCountsDigitsAndCanBeHidden) {
  const int32_t advance = static_cast<int32_t>(mpField->Font()->MaxAdvance());
  ASSERT_GT(advance, 0);
  struct TCase {
    int32_t mParagraphs;
    int32_t mAdvances;
  };
  // Room for three digits is the least, even without any line. 999 still fits, 1000 needs a fourth
  // digit and 10000 a fifth.
  const TCase cases[] = {{0, 3}, {5, 3}, {999, 3}, {1000, 4}, {10000, 5}};
  for (const TCase& c : cases) {
    TStringList lines;
    for (int i = 0; i < c.mParagraphs; ++i) lines.Append(TString(u"x"));
    mpField->SetLines(lines);
    // The digits are measured by the font's widest advance, and 12 is added whatever their number.
    EXPECT_EQ(mpField->GutterWidth(), advance * c.mAdvances + 12) << c.mParagraphs;
  }
  mpField->SetText(TString(u"code"));
  mpField->SetReadOnly(false);
  GrabKeyboardFocus(mpField.Get());
  // The text begins 4 to the right of the gutter; once the gutter is hidden, only these 4 remain.
  EXPECT_EQ(mpField->CaretPoint().mX, advance * 3 + 12 + 4);
  mpField->HideLineNumbers();
  EXPECT_EQ(mpField->GutterWidth(), 0);
  EXPECT_EQ(mpField->CaretPoint().mX, 4);
  EXPECT_TRUE(mpField->IsFindAndReplaceEnabled());
}

TEST_F(ScriptMultiLineTextFieldTest, ThePaletteFollowsTheMainBackground) {
  struct TCase {
    TColor mBack;
    TColor mKeyword;
    TColor mComment;
  };
  // The mean of the three channels decides, in whole numbers: 128, 128 and 127 add up to 383,
  // which gives 127 and the dark palette. A mean of 128 is the first to give the light one.
  const TCase cases[] = {
      {TColor(20, 30, 40), TColor(0, 128, 255), TColor(0, 160, 0)},
      {TColor(128, 128, 127), TColor(0, 128, 255), TColor(0, 160, 0)},  // mean 127
      {TColor(128, 128, 128), TColor(0, 32, 160), TColor(0, 100, 0)},
      {TColor(240, 240, 230), TColor(0, 32, 160), TColor(0, 100, 0)},
  };
  for (const TCase& c : cases) {
    TSkinColors::Instance()->MainColor(TSkinColors::kMainBack) = c.mBack;
    // The colour above is written straight into the shared skin, so the views have to be told
    // before the palette is read.
    mpFrame->SkinChangedRecursive();
    EXPECT_EQ(mpField->PaletteColor(TScript::kScriptKeyword), c.mKeyword) << int(c.mBack.mRed);
    EXPECT_EQ(mpField->PaletteColor(TScript::kScriptComment), c.mComment) << int(c.mBack.mRed);
  }
}

TEST_F(ScriptMultiLineTextFieldTest, TheFontComesFromTheSkinFileElseTheMonospacedRole) {
  // No font engine and no file: the role font, silently.
  EXPECT_EQ(mpField->Font().Get(), mRig.Platform().mpFont.Get());

  const std::string folder = VelmoraTest::MakeTempFolder("script-font-skin");
  std::filesystem::create_directories(folder + "/Fonts");
  // Needs this font installed on the machine; copy_file throws if it is not there, and the test
  // fails.
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                             folder + "/Fonts/DejaVuSansMono.ttf");
  TFontEngine::CreateInstance();
  TString path;
  path.FromMultiByte((folder + "/").c_str());
  // The file, the engine and the folder all have to be in place before the field below is
  // constructed.
  SetFontSkinFolder(TDirectory(path));
  {
    // The block ends the field, and with it its hold on the font, before the engine is destroyed.
    TParagraphStrings lines;
    const TPtr<TScriptMultiLineTextField> field(new TScriptMultiLineTextField(lines));
    ASSERT_NE(field->Font().Get(), nullptr);
    EXPECT_NE(field->Font().Get(), mRig.Platform().mpFont.Get());
    // Monospaced: every letter as wide as the next.
    EXPECT_EQ(field->Font()->TextWidth(TString(u"iiii")),
              field->Font()->TextWidth(TString(u"MMMM")));
  }
  // The folder is shared by the whole process, so it is set back to the default for the tests that
  // follow.
  SetFontSkinFolder(TDirectory());
  TFontEngine::DestroyInstance();
}

}  // namespace

}  // namespace velmora
