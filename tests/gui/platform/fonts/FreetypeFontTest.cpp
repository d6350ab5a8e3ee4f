/*
 * Checks how TFreetypeFont sizes itself, measures text, caches glyphs, borrows from other faces
 * and holds its font file. Cases load real fonts through the fixture's LoadFont and compare the
 * results with FreeType's own metrics and bitmaps, many of them taken from mReference, which runs
 * on a separate FreeType library. Fallback searches are seen through log lines, whose counts add
 * up within a test, so the order of calls there is part of the check. File mappings are read from
 * the process's /proc entries, and those cases copy the font into mFolder first, so that no other
 * user of the installed file disturbs the count.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/fonts/FontTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using namespace VelmoraTest;

// Gives these cases a suite name of their own; set-up and shared state come from FontTest.
class FreetypeFontTest : public FontTest {};

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int Round(float value) { return static_cast<int>(std::lround(value)); }

TEST_F(FreetypeFontTest, AMissingDimensionTakesTheOther) {
  // A dimension of -1 counts as missing: {-1, 12} loads at 12 x 12. The sizes are whole numbers
  // because x_ppem and y_ppem are integers and are compared exactly.
  const struct {
    float mWidth, mHeight, mExpectedWidth, mExpectedHeight;
  } cases[] = {{-1, 12, 12, 12}, {9, -1, 9, 9}, {8, 14, 8, 14}};
  for (const auto& c : cases) {
    TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, c.mWidth, c.mHeight, true);
    EXPECT_EQ(font->Width(), c.mExpectedWidth);
    EXPECT_EQ(font->Height(), c.mExpectedHeight);
    FT_Face face = font->Face();
    EXPECT_EQ(face->size->metrics.x_ppem, c.mExpectedWidth);
    EXPECT_EQ(face->size->metrics.y_ppem, c.mExpectedHeight);
  }
}

TEST_F(FreetypeFontTest, FixedSizesAreChosenByHeightThenWidth) {
  // For 12 x 12 the strike 13 is one pixel off and 10 is two, so 13 wins, and the second row shows
  // that list order has no say. A lone strike is taken however far off it is, and an empty list
  // gives {0, 0}.
  const struct {
    std::vector<TPoint> mSizes;
    float mWidth, mHeight;
    TPoint mChosen;
  } cases[] = {
      {{{10, 10}, {13, 13}}, 12, 12, {13, 13}},
      {{{13, 13}, {10, 10}}, 12, 12, {13, 13}},
      {{{10, 10}, {12, 12}, {13, 13}}, 12, 12, {12, 12}},
      {{{6, 12}, {8, 12}}, 8, 12, {8, 12}},  // same height: the closer width
      {{{5, 7}}, 20, 20, {5, 7}},
      {{}, 12, 12, {0, 0}},
  };
  for (const auto& c : cases) {
    TList<TPoint> sizes;
    for (const TPoint& size : c.mSizes) sizes.Append(size);
    EXPECT_EQ(ChooseFixedSize(sizes, c.mWidth, c.mHeight), c.mChosen) << c.mSizes.size();
  }
}

TEST_F(FreetypeFontTest, ABitmapFaceLoadsAtItsStrike) {
  // Neither no size (-1) nor a size the face does not have (12) may fail: a bitmap face can't be
  // scaled, so both end at its first strike.
  for (float size : {-1.0f, 12.0f}) {
    TPtr<TFreetypeFont> font = LoadFont(kFixedFace, size, size, false);
    FT_Face face = font->Face();
    ASSERT_GT(face->num_fixed_sizes, 0);
    // Strike sizes are stored in 1/64 pixel, the metrics' ppem in whole pixels, hence the shift by
    // 6.
    EXPECT_EQ(face->size->metrics.x_ppem, face->available_sizes[0].x_ppem >> 6);
    EXPECT_EQ(face->size->metrics.y_ppem, face->available_sizes[0].y_ppem >> 6);
    const TFreetypeFont::TCachedGlyph* glyph = font->CachedGlyph(u'A', 0);
    EXPECT_EQ(glyph->mBitmap.mPixelMode, TGlyphPixelMode::kMono);
    EXPECT_GT(glyph->mBitmap.mRows, 0);
    EXPECT_EQ(font->CharWidth(u'A'), 10);
  }
  // With no size asked for, the font reports the strike's own 10 x 20 instead of the -1 it was
  // given.
  TPtr<TFreetypeFont> font = LoadFont(kFixedFace, -1, -1, false);
  EXPECT_EQ(font->Width(), 10.0f);
  EXPECT_EQ(font->Height(), 20.0f);
}

TEST_F(FreetypeFontTest, TextsAreMeasuredByTheirWidestLineAndTheirLineCount) {
  TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, 11, 11, false);
  EXPECT_EQ(font->TextWidth(Text("ab\nabcd")), font->TextWidth(Text("abcd")));
  EXPECT_EQ(font->TextWidth(Text("abcd\nab")), font->TextWidth(Text("abcd")));
  EXPECT_EQ(font->TextWidth(TString()), 0);
  EXPECT_EQ(font->TextHeight(Text("a\nb")), Round(2 * font->Ascender()));
  // "\r\n" is one line break and a lone "\r" is another, which makes three lines.
  EXPECT_EQ(font->TextHeight(Text("a\r\nb\rc")), Round(3 * font->Ascender()));
  EXPECT_EQ(font->Ascender(), font->Face()->size->metrics.ascender / 64.0f);
}

// Widths against FreeType's own advances and kerning: whole font widths
// round every advance, others add them as they are.
TEST_F(FreetypeFontTest, WidthsFollowFreetypesAdvancesAndKerning) {
  const char* const texts[] = {"AVAWTo", "Yo, LT.", "iiii"};
  for (float width : {11.0f, 11.5f}) {
    TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, width, width, true);
    for (const char* text : texts) {
      FT_Face face = mReference.OpenFace(kDejaVuSans, 0);
      // At 72 dpi a point is a pixel, and sizes are in 1/64 pixel: 11.5 becomes 736, a size that
      // whole pixels could not express.
      FT_Set_Char_Size(face, Round(width * 64), Round(width * 64), 72, 72);
      float expected = 0.0f;
      int kerned = 0;
      for (size_t i = 0; text[i]; ++i) {
        FT_Load_Char(face, text[i], FT_LOAD_DEFAULT);
        const float advance = face->glyph->advance.x / 64.0f;
        expected += width == 11.0f ? std::round(advance) : advance;
        if (i > 0) {
          FT_Vector delta{0, 0};
          FT_Get_Kerning(face, FT_Get_Char_Index(face, text[i - 1]),
                         FT_Get_Char_Index(face, text[i]), FT_KERNING_DEFAULT, &delta);
          // Kerning comes in 1/64 pixel and is rounded to the nearest whole pixel at both widths:
          // -40 gives (-40 + 32) >> 6 = -1, while -20 gives 0.
          expected += static_cast<float>((delta.x + 32) >> 6);
          kerned += delta.x != 0;
        }
      }
      EXPECT_EQ(font->TextWidth(Text(text)), Round(expected)) << text << " at " << width;
      if (std::string(text) == "AVAWTo") {
        // Makes sure the face really kerns this text; otherwise the widths would match even if
        // kerning were ignored.
        EXPECT_GT(kerned, 0);
      }
    }
    FT_Load_Char(font->Face(), 'W', FT_LOAD_DEFAULT);
    // A single character's width is rounded even at 11.5, where the advances within a text are
    // added unrounded.
    EXPECT_EQ(font->CharWidth(u'W'), Round(font->Face()->glyph->advance.x / 64.0f));
  }
}

TEST_F(FreetypeFontTest, EachGlyphIsRenderedOncePerStrokeRadius) {
  TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, 11, 11, true);
  TPtr<TMemorySurface> surface = MakeLockedSurface(80, 40, TPixelFormatId::kBgra32);
  TPoint end;
  // The second and third pass must find every glyph in the cache. Measuring and plain drawing
  // share the entries of radius 0, and the line break adds none.
  for (int pass = 0; pass < 3; ++pass) {
    font->TextWidth(Text("abba"));
    font->DrawText(end, *surface, {0, 0}, Text("abc\nab"), TColor(255, 255, 255), 1.0f,
                   TGlyphMaskMode::kIgnore, 1.0f);
    font->DrawStrokedText(end, *surface, {0, 20}, Text("aab"), TColor(0, 0, 0), 1, 1.0f,
                          TGlyphMaskMode::kIgnore, 1.0f);
  }
  EXPECT_EQ(font->RenderedGlyphCount(), 5);  // a, b, c plain; a, b stroked
}

TEST_F(FreetypeFontTest, GlyphsMatchFreetypesBitmapsAndStrokedOnesMoveByTheRadius) {
  for (bool antiAlias : {false, true}) {
    TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, 11, 11, antiAlias);
    const int ascender = static_cast<int>(font->Ascender());
    for (int radius : {0, 2}) {
      const TReferenceGlyph expected = mReference.Render(kDejaVuSans, 11, 'g', antiAlias, radius);
      const TFreetypeFont::TCachedGlyph* glyph = font->CachedGlyph(u'g', radius);
      EXPECT_EQ(glyph->mLeft, expected.mLeft + radius);
      // FreeType counts a bitmap's top upwards from the baseline, the cache downwards from the top
      // of the line: with an ascender of 10 and a top of 6 the glyph starts at row 5. A stroke
      // pushes the bitmap's left and top edges outwards by about its radius, and adding the radius
      // to both takes that back.
      EXPECT_EQ(glyph->mTop, ascender - expected.mTop + 1 + radius);
      EXPECT_EQ(glyph->mAdvanceX, expected.mAdvanceX);
      // Rows and pitch stop the test when they differ, because the buffer is read below with the
      // expected length and could otherwise be overrun.
      ASSERT_EQ(glyph->mBitmap.mRows, expected.mRows);
      ASSERT_EQ(glyph->mBitmap.mPitch, expected.mPitch);
      EXPECT_EQ(glyph->mBitmap.mPixelMode, expected.mPixelMode);
      EXPECT_EQ(std::vector<uint8_t>(glyph->mBitmap.mpBuffer,
                                     glyph->mBitmap.mpBuffer + expected.mBytes.size()),
                expected.mBytes);
    }
  }
}

TEST_F(FreetypeFontTest, AMissingCharacterIsBorrowedFromAnInstalledFace) {
  TPtr<TFreetypeFont> font = LoadFont(kDejaVuSansMono, 11, 11, true);
  // The case needs a character the font's own face lacks; index 0 is FreeType's answer for a
  // missing one.
  ASSERT_EQ(FT_Get_Char_Index(font->Face(), 0x05D0), 0u);
  const TFreetypeFont::TCachedGlyph* glyph = font->CachedGlyph(0x05D0, 0);
  EXPECT_NE(glyph->mpFace, font->Face());
  EXPECT_NE(FT_Get_Char_Index(glyph->mpFace, 0x05D0), 0u);
  EXPECT_EQ(LogCount("Trying to load Fallbackfont: 'Arial Unicode MS' (PS-Name: '')..."), 1);
  EXPECT_EQ(LogCount("Fallbackfont was successfully loaded.\r\n"), 1);
  EXPECT_EQ(font->FallbackFontCount(), 1);
  // The borrowed glyph is that face's own at the font's size.
  FT_Load_Char(glyph->mpFace, 0x05D0, FT_LOAD_RENDER);
  // This refers to the face's glyph slot, which the next load on that face overwrites, so it has
  // to be compared before anything else is loaded.
  const FT_Bitmap& bitmap = glyph->mpFace->glyph->bitmap;
  ASSERT_EQ(glyph->mBitmap.mRows, static_cast<int>(bitmap.rows));
  EXPECT_EQ(std::vector<uint8_t>(glyph->mBitmap.mpBuffer,
                                 glyph->mBitmap.mpBuffer + bitmap.rows * bitmap.pitch),
            std::vector<uint8_t>(bitmap.buffer, bitmap.buffer + bitmap.rows * bitmap.pitch));
  // A second missing character the held fallback face covers needs no search.
  EXPECT_EQ(font->FaceForChar(0x05D1), glyph->mpFace);
  EXPECT_EQ(LogCount("Trying to load Fallbackfont"), 1);
}

// Fallback faces take the font's width as width: a narrow font borrows
// narrow glyphs.
TEST_F(FreetypeFontTest, FallbackFacesKeepTheFontsProportions) {
  TPtr<TFreetypeFont> font = LoadFont(kDejaVuSansMono, 6, 20, true);
  FT_Face fallback = font->FaceForChar(0x05D0);
  // On the font's own face the sizes below would hold anyway and prove nothing about fallback
  // faces.
  ASSERT_NE(fallback, font->Face());
  EXPECT_EQ(fallback->size->metrics.x_ppem, 6);
  EXPECT_EQ(fallback->size->metrics.y_ppem, 20);
}

TEST_F(FreetypeFontTest, ACharacterNoFaceHasKeepsTheOwnFaceAndSearchesPerRadius) {
  TPtr<TFreetypeFont> font = LoadFont(kDejaVuSansMono, 11, 11, false);
  // The first code point of Unicode's private use area, to which the standard assigns no
  // character.
  const char16_t missing = 0xE000;
  EXPECT_EQ(font->CachedGlyph(missing, 0)->mpFace, font->Face());
  EXPECT_EQ(LogCount("Trying to load Fallbackfont"), 3);
  EXPECT_EQ(LogCount("can not handle the requested character(s). Skipping..."), 3);
  font->CachedGlyph(missing, 0);
  // Measuring uses the entry of radius 0 cached above, so the failed search is not repeated.
  font->TextWidth(TString(&missing, 1));
  EXPECT_EQ(LogCount("Trying to load Fallbackfont"), 3);
  font->CachedGlyph(missing, 1);
  // Radius 1 has a cache entry of its own, so three more faces are tried: 3 + 3 = 6. Faces that
  // lack the character are not kept, which leaves the fallback count at 0.
  EXPECT_EQ(LogCount("Trying to load Fallbackfont"), 6);
  EXPECT_EQ(font->FallbackFontCount(), 0);
}

TEST_F(FreetypeFontTest, AFontReleasedAfterTheLibraryEndedLeavesItsFaceAlone) {
  TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, 11, 11, false);
  font->CachedGlyph(u'a', 0);
  ExitFontLibrary();
  EXPECT_EQ(FontLibrary(), nullptr);
  font = nullptr;  // the sanitizer build catches a face freed twice
  // Starts the library again, as the fixture had it, for whatever runs after the test body.
  InitFontLibrary();
}

// The mappings of a file in this process, also once it was removed.
int MappingsOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    // A removed file's line ends in " (deleted)", so the path is searched for anywhere in the
    // line.
    if (line.find(path) != std::string::npos) ++count;
  }
  return count;
}

TEST_F(FreetypeFontTest, FacesOfOneFileShareOneMappingWhileTheFileStaysTheSame) {
  namespace fs = std::filesystem;
  const std::string path = mFolder + "shared.ttf";
  fs::copy_file(kDejaVuSans, path);
  TPtr<TFreetypeFont> first = LoadFont(path, 11, 11, true);
  TPtr<TFreetypeFont> second = LoadFont(path, 14, 14, false);
  EXPECT_EQ(MappingsOf(path), 1);
  EXPECT_EQ(second->Face()->family_name, std::string("DejaVu Sans"));
  // Another file put in its place is read anew; the old faces keep theirs.
  fs::remove(path);
  fs::copy_file(kDejaVuSansMono, path);
  TPtr<TFreetypeFont> replaced = LoadFont(path, 11, 11, true);
  EXPECT_EQ(replaced->Face()->family_name, std::string("DejaVu Sans Mono"));
  // One mapping of the removed file, still used by the first two fonts, and one of the new file
  // under the same path.
  EXPECT_EQ(MappingsOf(path), 2);
  first = nullptr;
  // The second font still uses the old file, so releasing the first changes nothing.
  EXPECT_EQ(MappingsOf(path), 2);
  second = nullptr;
  replaced = nullptr;
  EXPECT_EQ(MappingsOf(path), 0) << "the last face gives its file back";
}

// The resident kilobytes of a file's mappings in this process.
int ResidentKilobytesOf(const std::string& path) {
  std::ifstream smaps("/proc/self/smaps");
  int kilobytes = 0;
  bool inFile = false;
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's line names its range before any colon; its fields after.
    if (line.find(' ') < line.find(':')) {
      // A header such as "7f00-7f10 r--p 0 08:01 5 /x.ttf" has a space before its first colon; a
      // field such as "Rss:   12 kB" has the colon first. The flag then applies to all fields up
      // to the next header.
      inFile = line.ends_with(path);
    } else if (inFile && line.rfind("Rss:", 0) == 0) {
      // Skips "Rss:"; atoi passes over the blanks and stops before "kB".
      kilobytes += std::atoi(line.c_str() + 4);
    }
  }
  return kilobytes;
}

TEST_F(FreetypeFontTest, AFontHoldsNoPageOfItsFileUntilItDraws) {
  const std::string path = mFolder + "resident.ttf";
  std::filesystem::copy_file(kDejaVuSans, path);
  TPtr<TFreetypeFont> font = LoadFont(path, 11, 11, true);
  // Without a mapping the resident size would be 0 as well, and the next check would say nothing.
  ASSERT_EQ(MappingsOf(path), 1);
  EXPECT_EQ(ResidentKilobytesOf(path), 0) << "opening and sizing left the file's pages mapped";
  // Drawing reads the file again, with the values it had.
  const TReferenceGlyph expected = mReference.Render(path, 11, 'g', true);
  const TFreetypeFont::TCachedGlyph* glyph = font->CachedGlyph(u'g', 0);
  EXPECT_GT(ResidentKilobytesOf(path), 0);
  ASSERT_EQ(glyph->mBitmap.mRows, expected.mRows);
  ASSERT_EQ(glyph->mBitmap.mPitch, expected.mPitch);
  EXPECT_EQ(std::vector<uint8_t>(glyph->mBitmap.mpBuffer,
                                 glyph->mBitmap.mpBuffer + expected.mRows * expected.mPitch),
            expected.mBytes);
}

TEST_F(FreetypeFontTest, FilesThatCannotServeAsFontsAreRefused) {
  const std::string notAFont = mFolder + "notes.ttf";
  ASSERT_TRUE(WriteFileText(notAFont, "these are notes, not a font"));
  const struct {
    std::string mPath;
    float mSize;
    std::string mMessage;
  } cases[] = {
      {notAFont, 11,
       "Failed to initialize the font file: '" + notAFont + "' (Error: unknown file format)!"},
      {mFolder + "missing.ttf", 11, "The font file '" + mFolder + "missing.ttf' does not exist."},
      {kDejaVuSans, 1e9f, "Failed to set the font size for font: '" + kDejaVuSans + "'!"},
  };
  for (const auto& c : cases) {
    // Built by hand, so that the object can still be examined after its load has thrown.
    TPtr<TFreetypeFont> font(new TFreetypeFont());
    EXPECT_EQ(ThrownText([&] {
                font->LoadFontFile(Text(c.mPath), 0, c.mSize, c.mSize, 0, 0, 0, false, false,
                                   false);
              }),
              c.mMessage);
    // Holds for the oversized case too, where the font file itself is a good one: a failed load
    // leaves no face behind.
    EXPECT_EQ(font->Face(), nullptr);
  }
}

}  // namespace

}  // namespace velmora
