/*
 * Checks the line number strips of the phrase editor at three levels: how a number splits into
 * digit cells, which kind a row gets from beat and loop, and which pixels end up in the window.
 * The pixel tests move the cursor, draw the whole window and hand the surface to ExpectRow(),
 * which paints the same row with the strip's own font and compares the two. Row positions depend
 * on the cursor line, so a test draws again after moving it.
 */
#include <gtest/gtest.h>

#include <array>

#include "PhraseEditorViewTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorLineNumbers.h"
#include "editors/phrase/PatternFont.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// Three cells hold the lowest three digits, so larger values lose the leading ones: 1234 gives 2,
// 3, 4 and 0x1ABC gives 10, 11, 12. A negative number gives three zeros.
TEST(PhraseLineNumbersTest, NumbersSplitIntoThreeDigitCells) {
  struct TCase {
    int value;
    bool hex;
    std::array<int, 3> digits;
  };
  // A leading 0 is drawn as a blank cell: decimal 5 shows " 05", hex 255
  // "FF" and 256 "100".
  const TCase cases[] = {
      {5, false, {0, 0, 5}},       {99, false, {0, 9, 9}},       {123, false, {1, 2, 3}},
      {1234, false, {2, 3, 4}},    {255, true, {0, 15, 15}},     {256, true, {1, 0, 0}},
      {0xABC, true, {10, 11, 12}}, {0x1ABC, true, {10, 11, 12}}, {-1, false, {0, 0, 0}},
      {-1, true, {0, 0, 0}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SplitLineNumberDigits(c.value, c.hex), c.digits) << c.value << " " << c.hex;
  }
}

}  // namespace

// The strips beside the fixture's phrase editor, drawn into the headless
// window.
class PhraseLineNumbersViewTest : public PhraseEditorViewFixture {
 protected:
  TInstrumentPhraseEditorLineNumbers& Numbers() const { return View().LeftLineNumbers(); }
  int RowHeight() const { return Numbers().Font().CellHeight(); }
  // The top of the row of a line in window coordinates, the cursor's row
  // being the centre row.
  int RowTop(int line) const {
    // The grid's row offset is applied to the strip's origin, which works because both have the
    // same top; TheWidthIsThreeCellsAndFollowsTheSpacing checks that.
    return Numbers().AbsoluteOrigin().mY + Content().RowTop(line);
  }
  // The strip's pixels of a row against the font's own drawing of the
  // digits (a negative digit stays blank).
  void ExpectRow(TMemorySurface& shown, int line, int kind, bool centre,
                 const std::array<int, 3>& glyphs) {
    SCOPED_TRACE("line " + std::to_string(line));
    const int width = Numbers().Width();
    const int height = RowHeight();
    TPtr<TMemorySurface> expected(
        new TMemorySurface(TSurfaceSize{width, height}, TPixelFormatId::kBgra32));
    expected->Lock();
    TPatternFont& font = Numbers().Font();
    // The centre row has its own fill and glyph calls, and kind is then one of the kCenterBar
    // values instead of a kRow value.
    if (centre) {
      font.FillCenterBarRow(*expected, TPoint{0, 0}, width, kind);
    } else {
      font.FillRow(*expected, TPoint{0, 0}, width, kind);
    }
    for (int i = 0; i < 3; ++i) {
      if (glyphs[size_t(i)] < 0) continue;
      // Cells start at the left edge, so the width beyond the three cells shows nothing but the
      // row's fill.
      const TPoint at{i * font.CellWidth(), 0};
      if (centre) {
        font.DrawCenterBarGlyph(*expected, at, glyphs[size_t(i)], kind);
      } else {
        font.DrawGlyph(*expected, at, glyphs[size_t(i)], kind);
      }
    }
    const TPoint origin{Numbers().AbsoluteOrigin().mX, RowTop(line)};
    // Differences are counted over the whole row, so a mismatch gives one failure with its size
    // instead of one per pixel.
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        differing += shown.Pixel(TPoint{origin.mX + x, origin.mY + y}) !=
                             expected->Pixel(TPoint{x, y})
                         ? 1
                         : 0;
      }
    }
    expected->Unlock();
    EXPECT_EQ(differing, 0);
  }
};

TEST_F(PhraseLineNumbersViewTest, TheWidthIsThreeCellsAndFollowsTheSpacing) {
  EXPECT_EQ(Numbers().Width(), 3 * Content().CellWidth() + 6);
  // The new spacing has to reach the width without a draw in between.
  Prefs().mPatternHSpacing = Prefs().mPatternHSpacing.Value() + 2;
  EXPECT_EQ(Numbers().Width(), 3 * Content().CellWidth() + 6);
  EXPECT_EQ(View().RightLineNumbers().Width(), Numbers().Width());
  Draw();
  // Beside every row of the grid.
  EXPECT_EQ(Numbers().AbsoluteOrigin().mY, Content().AbsoluteOrigin().mY);
  EXPECT_GE(Numbers().Height(), Content().Height());
}

TEST_F(PhraseLineNumbersViewTest, BeatLinesAreHighlightedAndTheLoopTinted) {
  TInstrumentPhraseTriggerOptions& options = Phrase().TriggerOptions();
  Phrase().LinesPerBeat() = 4;
  options.Loop() = false;
  for (int line = 0; line < 12; ++line) {
    EXPECT_EQ(Numbers().RowKind(line), line % 4 == 0 ? kRowHighlighted : kRowDefault) << line;
  }
  // A loop over lines 8 to 15.
  options.Loop() = true;
  options.LoopStart() = 8;
  options.LoopEnd() = 16;
  EXPECT_TRUE(Numbers().IsLoopShown());
  const int kinds[] = {0, 0, 0, 0, 9, 0, 0, 0, 19, 18, 18, 18, 19, 18, 18, 18, 9, 0};
  for (int line = 2; line < 18; ++line) {
    EXPECT_EQ(Numbers().RowKind(line), kinds[line]) << line;
  }
  // A loop over the whole phrase is not shown.
  options.LoopStart() = 0;
  options.LoopEnd() = Phrase().NumberOfLines();
  EXPECT_FALSE(Numbers().IsLoopShown());
  EXPECT_EQ(Numbers().RowKind(8), kRowHighlighted);
  // Changing the beat length moves the highlight: 6 is a multiple of 3, but 8, highlighted a
  // moment ago, is not.
  Phrase().LinesPerBeat() = 3;
  EXPECT_EQ(Numbers().RowKind(6), kRowHighlighted);
  EXPECT_EQ(Numbers().RowKind(8), kRowDefault);
}

TEST_F(PhraseLineNumbersViewTest, KeymapModeReadsTheSelectedMappingsLoop) {
  Phrase().TriggerOptions().Loop() = false;
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  Command([&] { View().OnCreatePhraseClicked(); });
  TInstrumentPhraseMapping* mapping = Generator().PhraseMap().SelectedMapping();
  ASSERT_NE(mapping, nullptr);
  mapping->TriggerOptions().Loop() = true;
  mapping->TriggerOptions().LoopStart() = 4;
  mapping->TriggerOptions().LoopEnd() = 8;
  // With the phrase's own loop off, the loop of 4 to 8 checked below can only come from the
  // mapping.
  View().Phrase()->TriggerOptions().Loop() = false;
  EXPECT_TRUE(Numbers().IsLoopShown());
  EXPECT_EQ(Numbers().LoopStart(), 4);
  EXPECT_EQ(Numbers().LoopEnd(), 8);
  EXPECT_EQ(Numbers().RowKind(5), kRowSelected);
  // Without a selected mapping there is no loop to read, and LoopStart() answers -1.
  Generator().PhraseMap().SetSelectedMappingIndex(-1);
  EXPECT_FALSE(Numbers().IsLoopShown());
  EXPECT_EQ(Numbers().LoopStart(), -1);
}

TEST_F(PhraseLineNumbersViewTest, RowsShowDecimalOrHexDigitsAndEmptyRowsOutside) {
  Phrase().SetNumberOfLines(300);
  Phrase().LinesPerBeat() = 4;
  Phrase().TriggerOptions().Loop() = false;
  Prefs().mPatternNrFormatIsHex = false;
  View().SetCursorLine(6, 1);
  TMemorySurface* shown = Draw();
  ASSERT_NE(shown, nullptr);
  // Line 5 shows a blank cell, then 0 and 5; the cursor's line 6 in the
  // focused centre bar.
  ExpectRow(*shown, 5, kRowDefault, false, {-1, 0, 5});
  ExpectRow(*shown, 4, kRowHighlighted, false, {-1, 0, 4});
  ExpectRow(*shown, 6, kCenterBarFocused, true, {-1, 0, 6});
  // Lines before the first are empty rows in Main_Back.
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const int left = Numbers().AbsoluteOrigin().mX;
  View().SetCursorLine(1, 1);
  shown = Draw();
  ASSERT_GE(Content().LinesAboveCursor(), 3);
  EXPECT_EQ(shown->Pixel(TPoint{left + 1, RowTop(-1) + 1}), back);
  EXPECT_EQ(shown->Pixel(TPoint{left + 1, RowTop(-2) + 1}), back);
  ExpectRow(*shown, 0, kRowHighlighted, false, {-1, 0, 0});

  Prefs().mPatternNrFormatIsHex = true;
  View().SetCursorLine(256, 1);
  shown = Draw();
  ExpectRow(*shown, 255, kRowDefault, false, {-1, 15, 15});
  ExpectRow(*shown, 256, kCenterBarFocused, true, {1, 0, 0});
  ExpectRow(*shown, 257, kRowDefault, false, {1, 0, 1});

  // Past the last line the rows are empty too.
  View().SetCursorLine(299, 1);
  shown = Draw();
  EXPECT_EQ(shown->Pixel(TPoint{left + 1, RowTop(300) + 1}), back);
  EXPECT_EQ(shown->Pixel(TPoint{left + 1, RowTop(305) + 1}), back);
}

TEST_F(PhraseLineNumbersViewTest, LosingTheFocusDrawsTheStandByCentreRow) {
  View().SetCursorLine(10, 1);
  Draw();
  SetFocus(false);
  TMemorySurface* shown = Draw();
  ASSERT_NE(shown, nullptr);
  ExpectRow(*shown, 10, kCenterBarUnfocused, true, {-1, 1, 0});
  // The two bars must differ in colour, or the pixel comparisons could not tell a focused row from
  // an unfocused one.
  EXPECT_NE(Numbers().Font().CenterBarBackColor(kCenterBarUnfocused),
            Numbers().Font().CenterBarBackColor(kCenterBarFocused));
  SetFocus(true);
  ExpectRow(*Draw(), 10, kCenterBarFocused, true, {-1, 1, 0});
}

TEST_F(PhraseLineNumbersViewTest, WithoutAPhraseTheStripIsHidden) {
  Generator().SetSelectedPhraseIndex(-1);
  Draw();
  EXPECT_FALSE(Numbers().IsShownInTree());
  EXPECT_FALSE(Numbers().IsLoopShown());
  EXPECT_EQ(Numbers().LoopStart(), -1);
  EXPECT_EQ(Numbers().RowKind(4), kRowHighlighted);
}

}  // namespace velmora
