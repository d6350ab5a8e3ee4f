/*
 * Renders short texts onto small in-memory surfaces and compares where the ink lands and which end
 * point is reported. Most checks have no stored pictures: one rendering is held against another,
 * such as two lines against two separate calls, an outline against its plain text, or turned text
 * against plain points moved by a formula. Paper supplies a fresh surface and Ink turns it into a
 * set of points. End points are relative to the drawing origin.
 */
#include <array>
#include <set>

#include "gui/platform/fonts/FontTestSupport.h"
#include "gui/platform/surface/SurfaceTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using namespace VelmoraTest;

const TColor kPaper(0, 0, 0);
const TColor kInk(255, 255, 255);
// Serves as the offset for Ink when surface coordinates are wanted, and as the expected zero end
// point.
const TPoint kOrigin{0, 0};

class TextLayoutTest : public FontTest {
 protected:
  TPtr<TMemorySurface> Paper(int width = 120, int height = 80) {
    // Renderings that are compared each need their own paper, since ink from an earlier call would
    // stay on it.
    TPtr<TMemorySurface> surface = MakeLockedSurface(width, height, TPixelFormatId::kBgra32);
    surface->Fill(kPaper);
    return surface;
  }
  // The inked points, as (x, y) relative to the origin.
  static std::set<std::pair<int, int>> Ink(const TSurface& surface, const TPoint& origin) {
    // The set sorts by x and then by y. So begin() lies in the leftmost inked column and rbegin()
    // in the rightmost one, which several tests rely on.
    std::set<std::pair<int, int>> points;
    for (int y = 0; y < surface.Size().mHeight; ++y) {
      for (int x = 0; x < surface.Size().mWidth; ++x) {
        // Any difference from the paper counts, so a faint anti-aliased edge is ink just like a
        // full pixel.
        if (surface.Pixel({x, y}) != kPaper) points.insert({x - origin.mX, y - origin.mY});
      }
    }
    return points;
  }
};

TEST_F(TextLayoutTest, EveryLineStartsFourteenPixelsBelowTheOneBefore) {
  // Three sizes show that the line step stays at 14 and does not follow the font size.
  for (float size : {8.0f, 11.0f, 20.0f}) {
    TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, size, size, false);
    TPtr<TMemorySurface> twoLines = Paper(), oneLine = Paper();
    TPoint end;
    font->DrawText(end, *twoLines, {2, 1}, Text("ab\nxy"), kInk, 1.0f, TGlyphMaskMode::kIgnore,
                   1.0f);
    // The first line is drawn at y 1 and the second at 1 + 14 = 15, which is where the separate
    // call below puts it. The end point is measured from the origin, so it reads 14 and not 15,
    // and its x covers the last line only.
    EXPECT_EQ(end.mY, 14);
    EXPECT_EQ(end.mX, font->TextWidth(Text("xy")));
    font->DrawText(end, *oneLine, {2, 15}, Text("xy"), kInk, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
    font->DrawText(end, *oneLine, {2, 1}, Text("ab"), kInk, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
    EXPECT_EQ(PackedPixels(*twoLines), PackedPixels(*oneLine)) << size;
  }
}

TEST_F(TextLayoutTest, StrokedTextEndsWhereThePlainTextEnds) {
  TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, 11, 11, true);
  TPtr<TMemorySurface> surface = Paper();
  // Also on later lines: their outlines start where the first line's did.
  for (const char* text : {"Halo", "AVA\nWater", "a\nLong line"}) {
    TPoint plain, stroked;
    font->DrawText(plain, *surface, {10, 10}, Text(text), kInk, 1.0f, TGlyphMaskMode::kIgnore,
                   1.0f);
    // The end point comes back twice, as the return value and through the first argument, and both
    // must agree with the plain text.
    EXPECT_EQ(font->DrawStrokedText(stroked, *surface, {10, 10}, Text(text), kInk, 2, 1.0f,
                                    TGlyphMaskMode::kIgnore, 1.0f),
              plain);
    EXPECT_EQ(stroked, plain) << text;
  }
  // The outline of a line's first glyph starts r pixels left of the plain
  // one, and r pixels higher.
  for (const char* text : {"l", "\nl"}) {
    TPtr<TMemorySurface> plainInk = Paper(), strokedInk = Paper();
    TPoint end;
    font->DrawText(end, *plainInk, {10, 10}, Text(text), kInk, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
    font->DrawStrokedText(end, *strokedInk, {10, 10}, Text(text), kInk, 2, 1.0f,
                          TGlyphMaskMode::kIgnore, 1.0f);
    const std::set<std::pair<int, int>> plain = Ink(*plainInk, {0, 0}),
                                        stroked = Ink(*strokedInk, {0, 0});
    // The first point of the set has the smallest x, so this compares left edges: with radius 2, a
    // plain edge at column 11 needs an outline edge at column 9.
    EXPECT_EQ(stroked.begin()->first, plain.begin()->first - 2) << text;
    // The set is sorted by x, so the top row has to be searched for. The start value 1000 is below
    // every row of an 80 pixel high paper.
    int plainTop = 1000, strokedTop = 1000;
    for (const auto& point : plain) plainTop = std::min(plainTop, point.second);
    for (const auto& point : stroked) strokedTop = std::min(strokedTop, point.second);
    EXPECT_EQ(strokedTop, plainTop - 2) << text;
  }
}

TEST_F(TextLayoutTest, TwoToneTextWithoutLowerThresholdFillsEachGlyphBox) {
  TPtr<TFreetypeFont> font = LoadFont(kDejaVuSansMono, 13, 13, true);
  TPtr<TMemorySurface> surface = Paper();
  // A lower threshold of 0 lets even pixels without coverage be painted, so the ink is the glyph's
  // whole bitmap box and not its shape.
  const float thresholds[2] = {0.0f, 0.6f};
  TPoint end;
  font->DrawTwoToneText(end, *surface, {5, 5}, Text("o"), kInk, TColor(200, 0, 0), thresholds,
                        1.0f);
  EXPECT_EQ(end.mX, font->TextWidth(Text("o")));
  EXPECT_EQ(end.mY, 0);
  const TFreetypeFont::TCachedGlyph* glyph = font->CachedGlyph(u'o', 0);
  // Moving the origin by the glyph's left and top offsets puts the corner of its box at (0, 0).
  const std::set<std::pair<int, int>> ink = Ink(*surface, {5 + glyph->mLeft, 5 + glyph->mTop});
  // The count and the two corners together pin the full rectangle: a bitmap of 7 by 8 pixels must
  // give 56 points, from (0, 0) to (6, 7).
  EXPECT_EQ(static_cast<int>(ink.size()), glyph->mBitmap.mWidth * glyph->mBitmap.mRows);
  EXPECT_EQ(*ink.begin(), std::make_pair(0, 0));
  EXPECT_EQ(*ink.rbegin(), std::make_pair(glyph->mBitmap.mWidth - 1, glyph->mBitmap.mRows - 1));
}

// An outline surrounds its text evenly in every direction: the stroked
// ink's box is the plain ink's box grown on each side alike.
TEST_F(TextLayoutTest, OutlinesSurroundTheirTextInEveryDirection) {
  TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, 11, 11, true);
  const auto box = [](const std::set<std::pair<int, int>>& ink) {
    // The order is left, top, right, bottom. The start values lie outside the paper, so the first
    // inked point replaces all four.
    std::array<int, 4> b{1000, 1000, -1000, -1000};
    for (const auto& [x, y] : ink) {
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
    return b;
  };
  for (const TTextDirection direction : {TTextDirection::kNormal, TTextDirection::kDown,
                                         TTextDirection::kMirrored, TTextDirection::kUp}) {
    for (const int radius : {1, 2}) {
      TPtr<TMemorySurface> plainInk = Paper(), strokedInk = Paper();
      TPoint end;
      // The text starts well inside the paper, because an outline cut off at an edge would no
      // longer look even.
      font->DrawRotatedText(end, *plainInk, {40, 10}, Text("Outline"), kInk, direction, 1.0f,
                            TGlyphMaskMode::kIgnore, 1.0f);
      font->DrawStrokedRotatedText(end, *strokedInk, {40, 10}, Text("Outline"), kInk, radius,
                                   direction, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
      const std::array<int, 4> plain = box(Ink(*plainInk, kOrigin));
      const std::array<int, 4> stroked = box(Ink(*strokedInk, kOrigin));
      SCOPED_TRACE(testing::Message() << static_cast<int>(direction) << " r " << radius);
      // Left growth against right growth, then top against bottom. A plain box from 40 to 80 with
      // an outline from 38 to 82 grows by 2 on both sides.
      EXPECT_EQ(plain[0] - stroked[0], stroked[2] - plain[2]);
      EXPECT_EQ(plain[1] - stroked[1], stroked[3] - plain[3]);
      // Evenness alone would also hold for an outline that adds nothing, so the growth must reach
      // the radius as well.
      EXPECT_GE(plain[0] - stroked[0], radius);
      EXPECT_GE(plain[1] - stroked[1], radius);
    }
  }
}

// Turned and mirrored text against the plain rendering moved point by
// point; T is the text's width, H the font's height.
TEST_F(TextLayoutTest, TurnedTextIsThePlainTextTurnedOrMirrored) {
  for (bool antiAlias : {false, true}) {
    TPtr<TFreetypeFont> font = LoadFont(kDejaVuSansMono, 12, 12, antiAlias);
    const TString text = Text("Fj1");
    // The moves work on whole pixels, so the font's height is cut to an integer.
    const int t = font->TextWidth(text), h = static_cast<int>(font->Height());
    TPtr<TMemorySurface> plainInk = Paper();
    TPoint plainEnd;
    font->DrawText(plainEnd, *plainInk, {30, 30}, text, kInk, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
    const std::set<std::pair<int, int>> plain = Ink(*plainInk, {30, 30});
    ASSERT_FALSE(plain.empty());
    // Each case maps a plain point to its turned place, relative to the origin. With t 21 and h
    // 16, the point (3, 5) goes to (11, 3) for down, (18, 5) for mirrored and (7, 18) for up. The
    // lambdas capture nothing, so that they convert to plain function pointers, and t and h are
    // passed in.
    const struct {
      TTextDirection mDirection;
      std::pair<int, int> (*mMove)(int x, int y, int t, int h);
      TPoint mEnd;
    } cases[] = {
        {TTextDirection::kDown,
         [](int x, int y, int, int h) { return std::make_pair(h - y, x); },
         {0, t}},
        {TTextDirection::kMirrored,
         [](int x, int y, int t, int) { return std::make_pair(t - x, y); },
         {t, 0}},
        {TTextDirection::kUp,
         [](int x, int y, int t, int h) { return std::make_pair(h - 14 + y, t - x); },
         {0, t}},
    };
    for (const auto& c : cases) {
      TPtr<TMemorySurface> turnedInk = Paper();
      TPoint end;
      font->DrawRotatedText(end, *turnedInk, {30, 30}, text, kInk, c.mDirection, 1.0f,
                            TGlyphMaskMode::kIgnore, 1.0f);
      std::set<std::pair<int, int>> expected;
      for (const auto& [x, y] : plain) expected.insert(c.mMove(x, y, t, h));
      // The sets must be equal, so a missing point and an extra one both fail.
      EXPECT_EQ(Ink(*turnedInk, {30, 30}), expected) << static_cast<int>(c.mDirection);
      EXPECT_EQ(end, c.mEnd) << static_cast<int>(c.mDirection);
    }
    TPtr<TMemorySurface> none = Paper();
    // Starts away from zero, so that the reset to the origin can be seen. A direction of 4 draws
    // nothing and reports a zero end point.
    TPoint end{5, 5};
    EXPECT_EQ(
        font->DrawRotatedText(end, *none, {30, 30}, text, kInk, static_cast<TTextDirection>(4),
                              1.0f, TGlyphMaskMode::kIgnore, 1.0f),
        kOrigin);
    EXPECT_EQ(end, kOrigin);
    EXPECT_TRUE(Ink(*none, {0, 0}).empty());
    TPoint normal;
    // The paper is still blank after the refused direction, so it can be used again. The normal
    // direction must give exactly the plain text.
    font->DrawRotatedText(normal, *none, {30, 30}, text, kInk, TTextDirection::kNormal, 1.0f,
                          TGlyphMaskMode::kIgnore, 1.0f);
    EXPECT_EQ(Ink(*none, {30, 30}), plain);
    EXPECT_EQ(normal, plainEnd);
  }
}

}  // namespace

}  // namespace velmora
