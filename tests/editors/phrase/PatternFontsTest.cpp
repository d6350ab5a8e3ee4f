/*
 * Checks how the master font loads its four sizes from the skin and announces preference changes,
 * and how a pattern font built on it prepares an atlas of glyphs in row colours and draws from it.
 * The master loads in its constructor, so a test writes font files and configuration first. The
 * atlas exists only after BuildAtlas or a first draw, and is dropped when the spacing changes or
 * its surface is lost. Expected colours are computed here from the skin colours and compared with
 * atlas pixels exactly, so the helpers must round just as the font does.
 */
#include <gtest/gtest.h>

#include <string>

#include "editors/phrase/PatternFont.h"
#include "editors/phrase/PatternFonts.h"
#include "editors/phrase/PhraseLinesTestSupport.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/SkinColors.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using PhraseLinesTest::kFixtureFonts;
using PhraseLinesTest::PhraseLinesFixture;
using VelmoraTest::Utf8;

namespace {

// Counts the notices of the master font's bang.
class TBangLog : public TGuiObject {
 public:
  // Keeps the two kinds apart, so a test can see that one change sends exactly one notice before
  // and one after.
  void Heard(TObservable* /*sender*/, TNotificationKind kind) {
    mBefore += kind == kNotifyBeforeChange ? 1 : 0;
    mAfter += kind == kNotifyAfterChange ? 1 : 0;
  }
  int mBefore = 0;
  int mAfter = 0;
};

// Names a file for the Big font and leaves out the other three sizes and Big's remaining settings,
// which must then keep their defaults.
std::string ConfigWithBig(const std::string& fileName) {
  return "<?xml version=\"1.0\"?><PatternFontSettings><Big><FileName>" + fileName +
         "</FileName></Big></PatternFontSettings>";
}

// The plain average of two colours, truncated per channel: 100 and 201 give 150. It stands for a
// selection colour laid over a row.
TColor Mix(const TColor& a, const TColor& b) {
  return TColor((a.mRed + b.mRed) / 2, (a.mGreen + b.mGreen) / 2, (a.mBlue + b.mBlue) / 2);
}

// Weighs main with 153/256 and c with 101/256, about 60 to 40, and shifts the two products
// separately. The order matters for the last digit: 255 with 255 gives 152 + 100 = 252, while one
// shift of the sum would give 253.
TColor Dim(const TColor& main, const TColor& c) {
  const auto mix = [](int m, int v) { return std::min(255, ((m * 153) >> 8) + ((v * 101) >> 8)); };
  return TColor(mix(main.mRed, c.mRed), mix(main.mGreen, c.mGreen), mix(main.mBlue, c.mBlue));
}

// The weights 166 and 90 add up to 256, so equal text and back come out unchanged. A text channel
// of 200 on a back of 40 gives 36800 >> 8 = 143.
TColor Marker(const TColor& text, const TColor& back) {
  const auto mix = [](int t, int b) { return (t * 166 + b * 90) >> 8; };
  return TColor(mix(text.mRed, back.mRed), mix(text.mGreen, back.mGreen),
                mix(text.mBlue, back.mBlue));
}

// Colours are compared as six hex digits so that a failed expectation prints something readable.
std::string Hex(const TColor& c) {
  char text[16];
  snprintf(text, sizeof text, "%02x%02x%02x", c.mRed, c.mGreen, c.mBlue);
  return text;
}

}  // namespace

class PatternFontsTest : public PhraseLinesFixture {
 protected:
  TColor Pattern(int index) const { return TSkinColors::Instance()->PatternColor(index).Value(); }
  TColor Main(int index) const { return TSkinColors::Instance()->MainColor(index).Value(); }
  // The cast relies on the fixture's port creating its surfaces as TCountingSurface. The atlas
  // must have been built, as the pointer is used unchecked.
  TColor AtlasPixel(TPatternFont& font, int x, int y) const {
    return static_cast<PhraseLinesTest::TCountingSurface*>(font.Atlas())->PixelAt(x, y);
  }
};

TEST_F(PatternFontsTest, WithoutAConfigurationTheFourDefaultFontsLoad) {
  WriteFixtureFonts();
  TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  // The index is the size value, from Small at 0 to Huge at 3.
  const char* const names[4] = {"Fonts/PatternFont Small.fon", "Fonts/PatternFont.fon",
                                "Fonts/PatternFont Big.fon", "Fonts/PatternFont Huge.fon"};
  for (int size = 0; size < 4; ++size) {
    const auto& settings = master->Settings().Font(size);
    EXPECT_EQ(Utf8(settings.mFileName.Value()), names[size]);
    EXPECT_EQ(settings.mSize.Value(), (TPoint{-1, -1}));
    EXPECT_FALSE(settings.mAntiAlias.Value());
    ASSERT_NE(master->Font(size), nullptr);
    // The widest glyph string without the drawn markers; the line height
    // rounded, plus one.
    EXPECT_EQ(master->GlyphMetrics(size).mX, kFixtureFonts[size].mWidth) << size;
    // Adding 0.5 before the cut to int rounds to the nearest pixel: a height of 12.4 becomes 12,
    // and 13 with the extra line.
    EXPECT_EQ(master->GlyphMetrics(size).mY, int(master->Font(size)->Height() + 0.5f) + 1);
  }
  // An absent configuration file is a normal case and must not produce a message.
  EXPECT_TRUE(mMessages.empty());
  EXPECT_EQ(master->CurrentFont(), master->Font(TPatternEditorPrefs::kNormal));
  // The Normal glyph is 8 pixels wide and the default horizontal spacing is 1. The height below
  // adds the default vertical spacing of 2.
  EXPECT_EQ(master->CellWidth(), 8 + 1);
  EXPECT_EQ(master->CellHeight(), master->GlyphMetrics(1).mY + 2);
}

TEST_F(PatternFontsTest, AConfigurationSettingOnlyBigChangesThatFont) {
  WriteFixtureFonts();
  // Any font with a width different from the default Big font would do. This one is 7 pixels wide,
  // which shows below that the configured file was really used.
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(
      mFolder + "Fonts/Other.fon",
      VelmoraTest::ReadFileBytes("/usr/share/fonts/X11/misc/7x14.pcf.gz")));
  WriteSkinFile("Fonts/PatternConfig.xml", ConfigWithBig("Fonts/Other.fon"));
  TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  EXPECT_EQ(Utf8(master->Settings().Font(2).mFileName.Value()), "Fonts/Other.fon");
  EXPECT_EQ(master->GlyphMetrics(2).mX, 7);
  // The sizes that the configuration leaves out still have the widths of the default files.
  for (int size : {0, 1, 3}) {
    EXPECT_EQ(master->GlyphMetrics(size).mX, kFixtureFonts[size].mWidth) << size;
  }
  EXPECT_TRUE(mMessages.empty());
}

TEST_F(PatternFontsTest, ABrokenConfigurationIsReportedAndTheDefaultsStay) {
  WriteFixtureFonts();
  // The text ends inside open elements, so parsing it must fail.
  WriteSkinFile("Fonts/PatternConfig.xml", "<PatternFontSettings><Big><FileName>");
  TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  // One message for the whole file, not one per font size.
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_EQ(mMessages[0],
            "2: Failed to load the pattern font preferences file. Maybe the config "
            "file '" +
                mFolder +
                "Fonts/PatternConfig.xml' is broken.\n\nPlease reinstall the "
                "application...");
  // Big is the font the broken text was about to set, so its default width shows that nothing was
  // half applied.
  EXPECT_EQ(master->GlyphMetrics(2).mX, kFixtureFonts[2].mWidth);
}

TEST_F(PatternFontsTest, AMissingFontFilePassesTheFontEnginesErrorOn) {
  // The argument names the size whose file is left out.
  WriteFixtureFonts(TPatternEditorPrefs::kHuge);
  std::string text;
  // No explicit failure is needed for the case that nothing is thrown: text then stays empty and
  // the comparison below fails. Unlike a broken configuration, this error leaves the constructor
  // as an exception.
  try {
    TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  } catch (const TReadableException& exception) {
    text = Utf8(exception.Message());
  }
  EXPECT_EQ(text, "The font file '" + mFolder + "Fonts/PatternFont Huge.fon' does not exist.");
}

TEST_F(PatternFontsTest, SpacingAndSizeChangesNotifyOnceAndLoadNothing) {
  WriteFixtureFonts();
  TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  TPtr<TBangLog> log(new TBangLog());
  master->ChangedBang().AddObserver(log.Get(), &TBangLog::Heard, kDeliverDirect);
  // Remembered so that the test can tell later whether a change of size loaded new font objects or
  // only selected another one.
  TFont* const fonts[4] = {master->Font(0), master->Font(1), master->Font(2), master->Font(3)};
  const int height = master->CellHeight();
  const int created = Port().mCreated;

  Prefs().mPatternVSpacing = 5;
  EXPECT_EQ(log->mBefore, 1);
  EXPECT_EQ(log->mAfter, 1);
  // The spacing went from 2 to 5, so the cell grows by 3. The glyph itself keeps its height, which
  // is the old cell height minus the old spacing of 2.
  EXPECT_EQ(master->CellHeight(), height + 3);
  EXPECT_EQ(master->GlyphMetrics(1).mY, height - 2);

  Prefs().mPatternFont.SetEnumValue(TPatternEditorPrefs::kHuge);
  EXPECT_EQ(log->mAfter, 2);
  EXPECT_EQ(master->CurrentFont(), fonts[3]);
  // The Huge glyph is 10 pixels wide, again with a horizontal spacing of 1.
  EXPECT_EQ(master->CellWidth(), 10 + 1);
  for (int size = 0; size < 4; ++size) EXPECT_EQ(master->Font(size), fonts[size]);
  // All four sizes were loaded at the start, so switching between them creates nothing in the
  // port.
  EXPECT_EQ(Port().mCreated, created);
  log->DetachAll();
}

// The product's configuration with the DejaVu face the build copies into
// the skin: "Normal" as tall as the role fonts, "Huge" twice its size.
TEST_F(PatternFontsTest, TheProductsConfigurationUsesDejaVuSansMono) {
  WriteSkinFile("Fonts/PatternConfig.xml",
                VelmoraTest::ReadFileText(std::string(VELMORA_PLUGIN_SKIN_FOLDER) +
                                          "Fonts/PatternConfig.xml"));
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(
      mFolder + "Fonts/DejaVuSansMono.ttf",
      VelmoraTest::ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")));
  TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  EXPECT_TRUE(mMessages.empty());
  const TPoint normal = master->GlyphMetrics(TPatternEditorPrefs::kNormal);
  const TPoint huge = master->GlyphMetrics(TPatternEditorPrefs::kHuge);
  EXPECT_EQ(master->Settings().Font(1).mSize.Value(), (TPoint{11, 11}));
  // Both widths are whole pixels, so doubling may be off by one: with a Normal width of 7,
  // anything from 13 to 15 passes.
  EXPECT_GE(huge.mX, 2 * normal.mX - 1);
  EXPECT_LE(huge.mX, 2 * normal.mX + 1);
  EXPECT_GT(master->GlyphMetrics(0).mY, 0);
  EXPECT_LT(master->GlyphMetrics(0).mY, normal.mY);
  EXPECT_LT(normal.mY, master->GlyphMetrics(2).mY);
}

// ---- the atlas

TEST_F(PatternFontsTest, TheAtlasHoldsEveryRowInItsColours) {
  WriteFixtureFonts();
  // The colours must differ from one another, or a row drawn in the wrong one could still match.
  SetDistinctColors();
  TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  TPtr<TPatternFont> font(new TPatternFont(master.Get()));
  EXPECT_EQ(font->Atlas(), nullptr);
  font->BuildAtlas();
  ASSERT_NE(font->Atlas(), nullptr);
  const int W = font->CellWidth();
  const int H = font->CellHeight();
  const int w = master->GlyphWidth();
  const int h = master->GlyphHeight();
  // 45 glyph cells wide. The height is 25 plain rows of H plus 6 centre bars of H + 6, which makes
  // 31 * H + 36.
  EXPECT_EQ(font->Atlas()->Size(), (TSurfaceSize{45 * W, 31 * H + 36}));

  using C = TSkinColors;
  const TColor defaultBack = Pattern(C::kPatternDefaultBack);
  const TColor highBack = Pattern(C::kPatternHighlightedBack);
  const TColor selection = Pattern(C::kPatternSelection);
  const TColor standBy = Pattern(C::kPatternStandBySelection);
  const TColor mainBack = Main(C::kMainBack);
  // Rows 0 to 8 are text colours on the default back and rows 9 to 17 are their highlighted
  // counterparts. For rows 18 to 24 the colours chosen first are replaced in the branches below.
  for (int row = 0; row < 25; ++row) {
    TColor back = row < 9 ? defaultBack : highBack;
    TColor text = row < 9 ? Pattern(C::kPatternDefaultFont + row)
                          : Pattern(C::kPatternHighlightedFont + row - 9);
    // Rows 18 and 19 are covered by the selection, 20 and 21 by the stand-by selection. The odd
    // one of each pair is the highlighted line, so row 21 is highlighted colours mixed with
    // stand-by. Text and back are both mixed.
    if (row >= 18 && row <= 21) {
      const bool beat = row == 19 || row == 21;
      back = beat ? highBack : defaultBack;
      text = Pattern(beat ? C::kPatternHighlightedFont : C::kPatternDefaultFont);
      const TColor cover = row <= 19 ? selection : standBy;
      back = Mix(back, cover);
      text = Mix(text, cover);
    } else if (row == 22 || row == 23) {
      // The main back colour is the heavier part, so rows 22 and 23 fade towards it.
      back =
          Dim(mainBack, Pattern(row == 22 ? C::kPatternDefaultBack : C::kPatternHighlightedBack));
      text =
          Dim(mainBack, Pattern(row == 22 ? C::kPatternDefaultFont : C::kPatternHighlightedFont));
    } else if (row == 24) {
      back = Pattern(C::kPatternPlayPositionBack);
      text = Pattern(C::kPatternPlayPositionFont);
    }
    const int top = row * H;
    // The top pixel line of a cell lies above the glyph box, so it shows the bare back colour.
    EXPECT_EQ(Hex(AtlasPixel(*font, 40 * W, top)), Hex(back)) << "row " << row;
    EXPECT_EQ(Hex(font->RowBackColor(row)), Hex(back)) << "row " << row;
    // The block's middle is text.
    EXPECT_EQ(Hex(AtlasPixel(*font, 44 * W + w / 2, top + 1 + h / 2)), Hex(text)) << "row " << row;
  }
  const TColor barBacks[6] = {Pattern(C::kPatternCenterBarBack),
                              Pattern(C::kPatternCenterBarBackStandBy),
                              Mix(Pattern(C::kPatternCenterBarBack), selection),
                              Mix(Pattern(C::kPatternCenterBarBackStandBy), standBy),
                              Main(C::kSelectionBack),
                              Main(C::kStandBySelectionBack)};
  const TColor barTexts[6] = {
      Pattern(C::kPatternCenterBarFont), Pattern(C::kPatternCenterBarFontStandBy),
      Pattern(C::kPatternCenterBarFont), Pattern(C::kPatternCenterBarFontStandBy),
      Main(C::kSelectionFont),           Main(C::kStandBySelectionFont)};
  for (int bar = 0; bar < 6; ++bar) {
    // The bars follow the 25 plain rows and are 6 pixels taller than a row, so bar 2 starts at 25
    // * H + 2 * (H + 6).
    const int top = 25 * H + bar * (H + 6);
    EXPECT_EQ(Hex(AtlasPixel(*font, 40 * W, top)), Hex(barBacks[bar])) << "bar " << bar;
    EXPECT_EQ(Hex(font->CenterBarBackColor(bar)), Hex(barBacks[bar])) << "bar " << bar;
    // The block of the cursor line is in the marker colour.
    const TColor plainBack = bar == 2 ? barBacks[0] : bar == 3 ? barBacks[1] : barBacks[bar];
    TColor marker = Marker(barTexts[bar], plainBack);
    if (bar == 2 || bar == 3) marker = Mix(marker, bar == 2 ? selection : standBy);
    // The extra 3 is half of the bar's additional 6 pixels, which lie above and below the text
    // line.
    EXPECT_EQ(Hex(AtlasPixel(*font, 44 * W + w / 2, top + 3 + 1 + h / 2)), Hex(marker))
        << "bar " << bar;
  }
  // Indexes just outside 0 to 24 for rows and 0 to 5 for bars give black.
  for (int kind : {-1, 25}) EXPECT_EQ(font->RowBackColor(kind), TColor(0, 0, 0));
  for (int kind : {-1, 6}) EXPECT_EQ(font->CenterBarBackColor(kind), TColor(0, 0, 0));
}

TEST_F(PatternFontsTest, MarkersSitWhereTheyBelong) {
  WriteFixtureFonts();
  SetDistinctColors();
  using C = TSkinColors;
  const TColor back = Pattern(C::kPatternDefaultBack);
  const TColor marker = Marker(Pattern(C::kPatternDefaultFont), back);
  // Dotted marker dots by glyph width: 8 pixels (Normal), 6 (Small).
  const struct {
    int mSize;
    const char* mDots;
  } cases[] = {{TPatternEditorPrefs::kNormal, "..x.x.x."}, {TPatternEditorPrefs::kSmall, ".x.x.."}};
  for (const auto& c : cases) {
    // Set before the fonts are created, so that the atlas is built for this glyph width.
    Prefs().mPatternFont.SetValue(c.mSize);
    TPtr<TPatternMasterFont> master(new TPatternMasterFont());
    TPtr<TPatternFont> font(new TPatternFont(master.Get()));
    font->BuildAtlas();
    const int W = font->CellWidth();
    const int w = master->GlyphWidth();
    const int h = master->GlyphHeight();
    const int x0 = 39 * W;  // horizontal spacing 1: the box starts at the cell
    const int y0 = 1;       // vertical spacing 2
    std::string dots;
    // Reads one pixel line through the middle of cell 39 and turns it into a picture, with x for
    // the marker colour.
    for (int i = 0; i < w; ++i) dots += AtlasPixel(*font, x0 + i, y0 + h / 2) == marker ? 'x' : '.';
    EXPECT_EQ(dots, c.mDots) << c.mSize;
    // The short dash and the low dot.
    std::string dash, low;
    for (int i = 0; i < w; ++i) {
      dash += AtlasPixel(*font, 40 * W + i, y0 + h / 2) == marker ? 'x' : '.';
      low += AtlasPixel(*font, 36 * W + i, y0 + 6 * h / 8) == marker ? 'x' : '.';
    }
    std::string expectedDash(size_t(w), '.'), expectedLow(size_t(w), '.');
    // Both marks are a third of the glyph wide and at least one pixel. At width 8 they cover
    // pixels 2 and 3. At width 6 the dash starts at 6 / 3 = 2 but the dot at 6 / 4 = 1.
    for (int i = 0; i < std::max(1, w / 3); ++i) {
      expectedDash[size_t(w / 3 + i)] = 'x';
      expectedLow[size_t(w / 4 + i)] = 'x';
    }
    EXPECT_EQ(dash, expectedDash) << c.mSize;
    EXPECT_EQ(low, expectedLow) << c.mSize;
    // The block leaves a one-pixel rim.
    const TColor text = Pattern(C::kPatternDefaultFont);
    // At width 8 the block fills columns 1 to 6. Its first and last filled corners are checked
    // together with the pixel just outside them.
    EXPECT_EQ(AtlasPixel(*font, 44 * W + 1, y0 + 1), text);
    EXPECT_EQ(AtlasPixel(*font, 44 * W, y0 + 1), back);
    EXPECT_EQ(AtlasPixel(*font, 44 * W + w - 2, y0 + h - 2), text);
    EXPECT_EQ(AtlasPixel(*font, 44 * W + w - 1, y0 + h - 2), back);
  }
}

TEST_F(PatternFontsTest, NotesDrawTheirThreeCells) {
  WriteFixtureFonts();
  TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  TPtr<TPatternFont> font(new TPatternFont(master.Get()));
  const int W = font->CellWidth();
  const int H = font->CellHeight();
  // The atlas cells for a note. Cell 10 is "A", so 12 is "C" and 11 is "B". Note 61 is 5 * 12 + 1,
  // which gives C, the sharp in cell 38 and octave 5. Naturals use cell 37. Note 121 repeats the
  // dotted marker, and 120 has three cells of its own.
  const struct {
    int mNote;
    int mGlyphs[3];
  } cases[] = {{0, {12, 37, 0}},
               {61, {12, 38, 5}},
               {119, {11, 37, 9}},
               {120, {41, 42, 43}},
               {121, {39, 39, 39}}};
  for (const auto& c : cases) {
    PhraseLinesTest::TCountingSurface target({3 * W, H});
    target.Lock();
    // The atlas is not built beforehand. This draw creates it, and the comparison below may read
    // it only afterwards.
    font->DrawNote(target, TPoint{0, 0}, c.mNote, kRowHighlighted);
    for (int cell = 0; cell < 3; ++cell) {
      // Differences are counted per cell, so a wrong glyph reports one failure and not one per
      // pixel.
      int differing = 0;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          differing += target.Pixel({cell * W + x, y}) !=
                               AtlasPixel(*font, c.mGlyphs[cell] * W + x, kRowHighlighted * H + y)
                           ? 1
                           : 0;
        }
      }
      EXPECT_EQ(differing, 0) << "note " << c.mNote << " cell " << cell;
    }
  }
}

TEST_F(PatternFontsTest, WiderSpacingRebuildsTheAtlasOnTheNextDraw) {
  WriteFixtureFonts();
  TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  TPtr<TPatternFont> font(new TPatternFont(master.Get()));
  const int W = font->CellWidth();
  const int H = font->CellHeight();
  PhraseLinesTest::TCountingSurface target({64, 64});
  target.Lock();
  font->DrawGlyph(target, TPoint{0, 0}, 10, kRowDefault);  // "A"
  ASSERT_NE(font->Atlas(), nullptr);
  std::vector<TColor> before;
  // One pixel line through the middle of the glyph serves as the reference for both redraws below.
  for (int x = 0; x < W; ++x) before.push_back(target.Pixel({x, H / 2}));

  // A lost atlas surface is dropped and drawn again on the next draw.
  const TRestoreCallback* pRestore = Port().RestoreOf(font->Atlas());
  ASSERT_NE(pRestore, nullptr);
  (*pRestore)();
  EXPECT_EQ(font->Atlas(), nullptr);
  font->DrawGlyph(target, TPoint{0, 0}, 10, kRowDefault);
  ASSERT_NE(font->Atlas(), nullptr);
  for (int x = 0; x < W; ++x) EXPECT_EQ(target.Pixel({x, H / 2}), before[size_t(x)]) << x;

  Prefs().mPatternHSpacing = 3;
  // The change drops the atlas at once, but the new one waits for the next draw. The cell width is
  // up to date even before that.
  EXPECT_EQ(font->Atlas(), nullptr);
  EXPECT_EQ(font->CellWidth(), W + 2);
  font->DrawGlyph(target, TPoint{0, 0}, 10, kRowDefault);
  ASSERT_NE(font->Atlas(), nullptr);
  EXPECT_EQ(font->Atlas()->Size().mWidth, 45 * (W + 2));
  // The glyph moved one pixel right: centred in the wider cell.
  for (int x = 0; x < W; ++x) {
    // The glyph box starts at half the spacing in whole pixels: 1 / 2 = 0 before and 3 / 2 = 1
    // now.
    EXPECT_EQ(target.Pixel({x + 1, H / 2}), before[size_t(x)]) << x;
  }
  // The first and the last column of the wider cell are both outside the glyph box, so both show
  // the back colour.
  EXPECT_EQ(target.Pixel({0, H / 2}), target.Pixel({W + 1, H / 2}));
}

}  // namespace velmora
