/*
 * Checks which atlas cells the phrase renderer draws for a pattern line, for the bar of the cursor
 * line and for empty rows, and how wide the columns come out. The fixture builds a font atlas and
 * a 64-line phrase; a test then changes the phrase, selection or preferences, draws into a new
 * surface and searches for the atlas row whose pixels equal a drawn cell. A row number thus stands
 * for a colour scheme, such as 0 for a plain line and 24 for the play position. Phrase and
 * preferences keep their values between table cases, so a later case sees what an earlier one
 * wrote.
 */
#include <gtest/gtest.h>

#include <string>

#include "editors/phrase/PhraseLinesTestSupport.h"
#include "gui/skins/SkinColors.h"

namespace velmora {

using PhraseLinesTest::MakePhrase;
using PhraseLinesTest::PhraseLinesFixture;
using PhraseLinesTest::PutEffect;
using PhraseLinesTest::PutField;
using PhraseLinesTest::PutNote;
using PhraseLinesTest::TCountingSurface;
using PhraseLinesTest::TTestPhraseRenderer;

namespace {

constexpr int kVolume = TPatternLineContainer::kVolumeField;
constexpr int kPanning = TPatternLineContainer::kPanningField;
constexpr int kDelay = TPatternLineContainer::kDelayField;
constexpr int kEffectNumber = TPatternLineContainer::kSampleEffectNumberField;
constexpr int kEffectAmount = TPatternLineContainer::kSampleEffectAmountField;

}  // namespace

// One phrase line drawn into a surface and read back cell by cell: a cell
// is identified by the atlas row whose cell of the glyph it equals.
class PatternLineRendererTest : public PhraseLinesFixture {
 protected:
  // The colours are made distinct before the atlas is built, because the lookups below return the
  // first row that matches: two rows with equal pixels would both be reported as the lower one.
  PatternLineRendererTest() {
    WriteFixtureFonts();
    SetDistinctColors();
    mpMaster = new TPatternMasterFont();
    mpFont = new TPatternFont(mpMaster.Get());
    mpPhrase = MakePhrase(64);
    mpRenderer = new TTestPhraseRenderer(mpFont.Get(), mpPhrase.Get());
    mpFont->BuildAtlas();
    W = mpFont->CellWidth();
    H = mpFont->CellHeight();
  }
  // Draws line `line` at (0, 0) of a fresh surface wider than the line.
  TCountingSurface& Draw(int line, bool play = false, bool showSelection = true) {
    // Four spare cells to the right let a test read pixels just past the end of the line, where
    // the last separator lies.
    mpSurface = new TCountingSurface({mpRenderer->TotalWidth() + 4 * W, H + 6});
    mpSurface->Lock();
    // Gives pixels the line does not cover a fixed colour, since the separator test also probes
    // beyond TotalWidth().
    mpSurface->Fill(TColor(1, 2, 3));
    mpRenderer->DrawLine(*mpSurface, *mpPhrase, TPoint{0, 0}, line, play, showSelection,
                         mpRenderer->LineIsDimmed(), mpRenderer->HasFocus());
    return *mpSurface;
  }
  // The bar of the cursor line is H + 6 pixels tall, so its cells are looked up with BarKindAt;
  // KindAt compares cells of height H.
  TCountingSurface& DrawCursor(int line, int cursor) {
    mpSurface = new TCountingSurface({mpRenderer->TotalWidth() + 4 * W, H + 6});
    mpSurface->Lock();
    mpRenderer->DrawCursorLine(*mpSurface, TPoint{0, 0}, mpPhrase->Line(line), line, cursor, false,
                               mpRenderer->HasFocus());
    return *mpSurface;
  }
  // A single differing pixel rejects the cell, so both the glyph and its colours have to match.
  // The glyph selects the atlas column, the caller's atlasTop the row.
  bool CellEquals(int x, int glyph, int atlasTop, int height) const {
    TSurface& atlas = *mpFont->Atlas();
    for (int y = 0; y < height; ++y) {
      for (int i = 0; i < W; ++i) {
        if (mpSurface->Pixel({x + i, y}) != atlas.Pixel({glyph * W + i, atlasTop + y})) {
          return false;
        }
      }
    }
    return true;
  }
  // The line row kind whose cell of the glyph is at x, -1 for none.
  int KindAt(int x, int glyph) const {
    // Line rows are stacked from the top of the atlas, H pixels each, so kind 9 starts at y = 9 *
    // H. The lowest matching kind wins.
    for (int kind = 0; kind < kLineRowKindCount; ++kind) {
      if (CellEquals(x, glyph, kind * H, H)) return kind;
    }
    return -1;
  }
  int BarKindAt(int x, int glyph) const {
    for (int kind = 0; kind < kCenterBarKindCount; ++kind) {
      // Bar rows follow after all the line rows and are 6 pixels taller, so bar kind 2 starts at
      // kLineRowKindCount * H + 2 * (H + 6).
      if (CellEquals(x, glyph, kLineRowKindCount * H + kind * (H + 6), H + 6)) return kind;
    }
    return -1;
  }
  // The cells of the fields of note column 0 with every sub-column shown.
  int NoteX() const { return 0; }
  // Each offset is the one before plus that field's cells and a gap: three note cells and 2 pixels
  // give 3 * W + 2, two instrument cells and 6 pixels more give 5 * W + 8. Hiding a sub-column
  // would move those to its right, and these numbers would no longer fit.
  int InstrumentX() const { return 3 * W + 2; }
  int VolumeX() const { return 5 * W + 8; }
  int PanningX() const { return 7 * W + 14; }
  int DelayX() const { return 9 * W + 20; }
  int EffectX() const { return 11 * W + 26; }

  TPtr<TPatternMasterFont> mpMaster;
  TPtr<TPatternFont> mpFont;
  TPtr<TInstrumentPhrase> mpPhrase;
  TPtr<TTestPhraseRenderer> mpRenderer;
  TPtr<TCountingSurface> mpSurface;
  int W = 0;
  int H = 0;
};

TEST_F(PatternLineRendererTest, BeatLinesAndThePlayPosition) {
  const struct {
    int mLine;
    bool mPlay;
    int mKind;
  } cases[] = {{8, false, 9}, {9, false, 0}, {8, true, 24}, {9, true, 24}};
  for (const auto& c : cases) {
    EXPECT_EQ(mpRenderer->RowKind(c.mLine, c.mPlay, false, false, true), c.mKind);
    Draw(c.mLine, c.mPlay);
    EXPECT_EQ(KindAt(NoteX(), kGlyphDotted), c.mKind) << c.mLine;
    EXPECT_EQ(KindAt(InstrumentX(), kGlyphShortDash), c.mKind) << c.mLine;
  }
}

TEST_F(PatternLineRendererTest, SelectionAndMutedColumnsChooseTheirKinds) {
  PutField(*mpPhrase, 8, 0, kVolume, "40");
  PutField(*mpPhrase, 9, 0, kVolume, "40");
  mpRenderer->mSelection.SelectField(*mpPhrase, 0, 0, 3, {8, 9});
  const struct {
    bool mFocus;
    bool mMuted;
    int mLine;
    int mVolumeKind;
    int mPanningKind;
  } cases[] = {
      // Unfocused selection: 21 on beats, else 20.
      {false, false, 8, 21, 9},
      {false, false, 9, 20, 0},
      // Focused: 19 and 18; the plain panning keeps its category row.
      {true, false, 8, 19, 9},
      {true, false, 9, 18, 0},
      // Muted: the unselected fields dimmed, the selected keep the selection.
      {true, true, 8, 19, 23},
      {true, true, 9, 18, 22},
  };
  for (const auto& c : cases) {
    mpRenderer->mFocus = c.mFocus;
    // Focus and mute are set anew in each case, because the renderer and the phrase are shared by
    // the whole table.
    mpPhrase->NoteColumnState(0).SetValue(c.mMuted ? 1 : 0);
    Draw(c.mLine);
    EXPECT_EQ(KindAt(VolumeX(), 4), c.mVolumeKind) << c.mLine << c.mFocus << c.mMuted;
    EXPECT_EQ(KindAt(VolumeX() + W, 0), c.mVolumeKind);
    // Empty panning "FF" is of the panning category: row 2 (11 on beats)
    // unless muted.
    const int panning = c.mPanningKind == 9 ? 11 : c.mPanningKind == 0 ? 2 : c.mPanningKind;
    EXPECT_EQ(KindAt(PanningX(), kGlyphLowDot), panning) << c.mLine << c.mFocus << c.mMuted;
  }
}

TEST_F(PatternLineRendererTest, FieldsDrawTheirGlyphsInTheirCategoryColours) {
  // (field, value, line, glyphs of the two or four cells, kind on line 9)
  const struct {
    // Glyph numbers follow the digits and then the letters, so "4" is 4, "A" is 10, "G" is 16 and
    // "K" is 20. Two of the four glyph slots are used here, as each of these fields has two cells.
    int mField;
    const char* mValue;
    int mGlyphs[4];
    int mKind;
  } cases[] = {
      {kVolume, "40", {4, 0}, 1},    // volume colour
      {kVolume, "G2", {16, 2}, 3},   // pitch
      {kVolume, "A3", {10, 3}, 8},   // not a known command
      {kPanning, "K1", {20, 1}, 2},  // panning
      {kPanning, "FF", {kGlyphLowDot, kGlyphLowDot}, 2},
      {kDelay, "10", {1, 0}, 4},  // always the delay colour
      {kDelay, "00", {kGlyphDash, kGlyphDash}, 4},
  };
  // Indexed directly by the field constant, so volume, panning and delay must be 2, 3 and 4; the
  // first two entries are fillers.
  const int x[] = {0, 0, VolumeX(), PanningX(), DelayX()};
  for (const auto& c : cases) {
    PutField(*mpPhrase, 9, 0, c.mField, c.mValue);
    Draw(9);
    const int at = x[c.mField];
    EXPECT_EQ(KindAt(at, c.mGlyphs[0]), c.mKind) << c.mValue;
    EXPECT_EQ(KindAt(at + W, c.mGlyphs[1]), c.mKind) << c.mValue;
    // Beat lines take the highlighted row of the category.
    PutField(*mpPhrase, 8, 0, c.mField, c.mValue);
    Draw(8);
    EXPECT_EQ(KindAt(at, c.mGlyphs[0]), c.mKind + 9) << c.mValue;
  }
  // Without syntax highlighting the plain rows.
  Prefs().mSyntaxHighlightingInPattern = false;
  Draw(9);
  EXPECT_EQ(KindAt(DelayX(), kGlyphDash), 0);
  // An empty instrument is two short dashes, note and instrument plain.
  PutNote(*mpPhrase, 9, 0, 61, 0x2A);
  Draw(9);
  EXPECT_EQ(KindAt(NoteX(), 12), 0);
  EXPECT_EQ(KindAt(NoteX() + W, kGlyphSharp), 0);
  EXPECT_EQ(KindAt(NoteX() + 2 * W, 5), 0);
  EXPECT_EQ(KindAt(InstrumentX(), 2), 0);
  EXPECT_EQ(KindAt(InstrumentX() + W, 10), 0);
  Draw(10);
  EXPECT_EQ(KindAt(InstrumentX(), kGlyphShortDash), 0);
  EXPECT_EQ(KindAt(InstrumentX() + W, kGlyphShortDash), 0);
}

TEST_F(PatternLineRendererTest, SampleEffectsAndHiddenZeros) {
  const struct {
    const char* mNumber;
    const char* mAmount;
    bool mHide;
    // The leading zero of the number is dotted in every case. The other zeros are dotted when the
    // whole effect is zero and hiding is on, so the amount "01" keeps its 0.
    int mGlyphs[4];
    int mKind;
  } cases[] = {
      {"0A", "37", true, {kGlyphDotted, 10, 3, 7}, 3},  // pitch
      {"0B", "01", true, {kGlyphDotted, 11, 0, 1}, 4},  // delay
      {"00", "00", true, {kGlyphDotted, kGlyphDotted, kGlyphDotted, kGlyphDotted}, 0},
      {"00", "00", false, {kGlyphDotted, 0, 0, 0}, 0},
      {"0J", "10", true, {kGlyphDotted, 19, 1, 0}, 8},  // not for phrases
  };
  for (const auto& c : cases) {
    Prefs().mHideZeroPatternEffects = c.mHide;
    PutField(*mpPhrase, 9, 0, kEffectNumber, c.mNumber);
    PutField(*mpPhrase, 9, 0, kEffectAmount, c.mAmount);
    Draw(9);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(KindAt(EffectX() + i * W, c.mGlyphs[i]), c.mKind) << c.mNumber << " cell " << i;
    }
  }
}

TEST_F(PatternLineRendererTest, AnEffectColumnCarryingAMidiValueShowsItsZeros) {
  mpPhrase->SetNumberOfVisibleEffectColumns(1);
  // The effect column starts one full note column to the right, 15 * W + 32 pixels. Its amount
  // cells sit 2 pixels further on than its number cells, hence the split at i < 2 below.
  const int effectX = 15 * W + 32;
  PutEffect(*mpPhrase, 9, 0, "00", 0);
  Draw(9);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(KindAt(effectX + (i < 2 ? i * W : i * W + 2), kGlyphDotted), 0) << i;
  }
  // The effect stays at zero here. Setting an instrument together with panning "M1" is what turns
  // its cells from dotted to visible zeros.
  PutNote(*mpPhrase, 9, 0, 48, 1);
  PutField(*mpPhrase, 9, 0, kPanning, "M1");
  Draw(9);
  const int glyphs[4] = {kGlyphDotted, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(KindAt(effectX + (i < 2 ? i * W : i * W + 2), glyphs[i]), 0) << i;
  }
  // The MIDI command's panning is not coloured.
  EXPECT_EQ(KindAt(PanningX(), 22), 0);
  // Without the instrument set the column is an effect column again.
  PutNote(*mpPhrase, 9, 0, 48, 255);
  Draw(9);
  EXPECT_EQ(KindAt(effectX + W, kGlyphDotted), 0);
  EXPECT_EQ(KindAt(PanningX(), 22), 8);
}

TEST_F(PatternLineRendererTest, SeparatorsFollowNoteColumnsWhereTheyDivide) {
  const TColor main = TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value();
  const int width = mpRenderer->NoteColumnWidth();
  const struct {
    int mNoteColumns;
    int mEffectColumns;
    bool mSampleEffects;
    // One character per note column, 'x' where a separator is found. A single column gets one if
    // an effect column follows and the sample effects are shown; with two note columns the last
    // one has it too.
    const char* mExpected;
  } cases[] = {
      {1, 0, true, "."},
      {2, 0, true, "xx"},
      {1, 1, true, "x"},
      {1, 1, false, "."},
  };
  for (const auto& c : cases) {
    mpPhrase->SetNumberOfVisibleNoteColumns(c.mNoteColumns);
    mpPhrase->SetNumberOfVisibleEffectColumns(c.mEffectColumns);
    mpPhrase->SetSampleEffectsColumnVisible(c.mSampleEffects);
    // Read again in each case, because hiding the sample effects narrows the column and moves the
    // probe.
    const int columnWidth = mpRenderer->NoteColumnWidth();
    Draw(9);
    std::string found;
    for (int i = 1; i <= c.mNoteColumns; ++i) {
      // The separator is probed 4 pixels before the next column would start. Without effect
      // columns that is 2 pixels past TotalWidth(), which ends 6 pixels short.
      const TColor pixel = mpSurface->Pixel({i * columnWidth - 4, H / 2});
      found += pixel == main ? 'x' : '.';
    }
    EXPECT_EQ(found, c.mExpected) << c.mNoteColumns << "/" << c.mEffectColumns;
    // The play line has none; an empty row outside the phrase has them.
    Draw(9, true);
    EXPECT_NE(mpSurface->Pixel({columnWidth - 4, H / 2}), main);
    const TColor empty(10, 20, 30);
    // Drawn over the play line just tested, so the separators found next must come from this call.
    mpRenderer->DrawEmptyRow(*mpSurface, TPoint{0, 0}, mpRenderer->TotalWidth(), empty);
    std::string rowFound;
    for (int i = 1; i <= c.mNoteColumns; ++i) {
      rowFound += mpSurface->Pixel({i * columnWidth - 4, H / 2}) == main ? 'x' : '.';
    }
    EXPECT_EQ(rowFound, c.mExpected);
    EXPECT_EQ(mpSurface->Pixel({2, H / 2}), empty);
  }
  EXPECT_GT(width, 0);
}

TEST_F(PatternLineRendererTest, TheCursorCellAloneTakesTheCursorColours) {
  PutNote(*mpPhrase, 9, 0, 48, 0x01);
  const struct {
    bool mFocus;
    int mCursor;
    // mPlain is the bar row of the cursor cell itself, 4 with focus and 5 without; the local plain
    // below is the row of the other cells. Cursor position 2 is the second instrument digit.
    int mPlain;
  } cases[] = {{true, 2, 4}, {false, 2, 5}};
  for (const auto& c : cases) {
    mpRenderer->mFocus = c.mFocus;
    DrawCursor(9, c.mCursor);
    const int plain = c.mFocus ? 0 : 1;
    EXPECT_EQ(BarKindAt(InstrumentX() + W, 1), c.mPlain);
    EXPECT_EQ(BarKindAt(InstrumentX(), 0), plain);
    EXPECT_EQ(BarKindAt(NoteX(), 12), plain);
    EXPECT_EQ(BarKindAt(VolumeX(), kGlyphLowDot), plain);
  }
  // A selected field shows the selection rows of the cursor line.
  mpRenderer->mFocus = true;
  mpRenderer->mSelection.SelectField(*mpPhrase, 0, 0, 3, {8, 10});
  DrawCursor(9, 0);
  EXPECT_EQ(BarKindAt(NoteX(), 12), 4);
  EXPECT_EQ(BarKindAt(VolumeX(), kGlyphLowDot), 2);
  EXPECT_EQ(BarKindAt(PanningX(), kGlyphLowDot), 0);
}

// The grid's widths from the cell width W (Phrase editor layout).
TEST_F(PatternLineRendererTest, ColumnWidthsFollowTheVisibleSubColumns) {
  const struct {
    bool mInstrument, mVolume, mPanning, mDelay, mEffects;
    // A note alone takes 3 * W + 6. The instrument adds 2 * W + 2, volume, panning and delay 2 * W
    // + 6 each, and the sample effects 4 * W + 6, which sums to 15 * W + 32.
    int mNoteWidth;
  } cases[] = {
      {false, false, false, false, false, 3 * W + 6}, {true, false, false, false, false, 5 * W + 8},
      {true, true, false, false, false, 7 * W + 14},  {false, true, true, true, false, 9 * W + 24},
      {true, true, true, true, true, 15 * W + 32},
  };
  for (const auto& c : cases) {
    mpPhrase->SetInstrumentColumnVisible(c.mInstrument);
    mpPhrase->SetVolumeColumnVisible(c.mVolume);
    mpPhrase->SetPanningColumnVisible(c.mPanning);
    mpPhrase->SetDelayColumnVisible(c.mDelay);
    mpPhrase->SetSampleEffectsColumnVisible(c.mEffects);
    EXPECT_EQ(mpRenderer->NoteColumnWidth(), c.mNoteWidth);
    mpPhrase->SetNumberOfVisibleNoteColumns(3);
    mpPhrase->SetNumberOfVisibleEffectColumns(2);
    EXPECT_EQ(mpRenderer->TotalWidth(), 3 * c.mNoteWidth + 2 * (4 * W + 8) - 6);
    // The end of the range is exclusive: 1 to 4 covers note columns 1 and 2 and the first effect
    // column. The 6 trailing pixels are taken off once per range, but an empty range is 0, not -6.
    EXPECT_EQ(mpRenderer->ColumnRangeWidth(1, 4), 2 * c.mNoteWidth + (4 * W + 8) - 6);
    EXPECT_EQ(mpRenderer->ColumnRangeWidth(2, 2), 0);
    mpPhrase->SetNumberOfVisibleNoteColumns(1);
    mpPhrase->SetNumberOfVisibleEffectColumns(0);
  }
  EXPECT_EQ(mpRenderer->EffectColumnWidth(), 4 * W + 8);
}

}  // namespace velmora
