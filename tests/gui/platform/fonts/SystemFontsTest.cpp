/*
 * Checks how a font description becomes a font file: ResolveSystemFont is asked for families,
 * styles and PostScript names, and the path and face index it returns are compared with known
 * files or opened through FreeType to see what the face really is. The first tests go through
 * fontconfig, while the last two put entries in the catalogue, which then answers in its place.
 * The catalogue is shared state behind free functions, so each test that fills it clears it before
 * it ends.
 */
#include "gui/platform/fonts/FontTestSupport.h"
#include "gui/platform/fonts/SystemFonts.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using namespace VelmoraTest;

class SystemFontsTest : public FontTest {};

// The style flags of the face a resolution names.
FT_Long StyleFlags(TReferenceFreetype& freetype, const TSystemFontFile& file) {
  // A file that cannot be opened gives -1. That value has every bit set, so the check that the
  // plain face lacks the bold bit fails for it.
  FT_Face face = nullptr;
  if (FT_New_Face(freetype.Library(), Utf8(file.mPath).c_str(), file.mFaceIndex, &face) != 0) {
    return -1;
  }
  // The flags are copied out first, because FT_Done_Face frees the face they are read from.
  const FT_Long flags = face->style_flags;
  FT_Done_Face(face);
  return flags;
}

TEST_F(SystemFontsTest, InstalledFamiliesResolveToTheirFaces) {
  const struct {
    const char* mFamily;
    bool mBold, mItalic;
    std::string mPath;
  } cases[] = {
      {"DejaVu Sans", false, false, kDejaVuSans},
      {"DejaVu Sans", true, false, kDejaVuSansBold},
      {"DejaVu Sans", false, true, kDejaVuFolder + "DejaVuSans-Oblique.ttf"},
      {"DejaVu Sans Mono", false, false, kDejaVuSansMono},
  };
  for (const auto& c : cases) {
    // The PostScript name stays empty, so only the family and the two style flags can decide the
    // match.
    const TSystemFontFile file = ResolveSystemFont(
        TFontInfo{Text(c.mFamily), Text(c.mFamily), TString(), c.mBold, c.mItalic});
    EXPECT_EQ(Utf8(file.mPath), c.mPath) << c.mFamily << " " << c.mBold << c.mItalic;
    EXPECT_EQ(file.mFaceIndex, 0);
  }
}

// Families that are not installed get fontconfig's substitute, and bold
// asks for its bold face.
TEST_F(SystemFontsTest, ArialResolvesToTheSubstituteAndItsBoldFace) {
  const TSystemFontFile plain =
      ResolveSystemFont(TFontInfo{TString(u"Arial"), TString(u"Arial"), TString(), false, false});
  const TSystemFontFile bold =
      ResolveSystemFont(TFontInfo{TString(u"Arial"), TString(u"Arial"), TString(), true, false});
  // Which family stands in depends on the machine, so no file name is expected here. The paths
  // must be non-empty, must differ, and the faces behind them must differ in their bold bit.
  ASSERT_FALSE(plain.mPath.IsEmpty());
  ASSERT_FALSE(bold.mPath.IsEmpty());
  EXPECT_NE(Utf8(plain.mPath), Utf8(bold.mPath));
  EXPECT_EQ(StyleFlags(mReference, plain) & FT_STYLE_FLAG_BOLD, 0);
  EXPECT_NE(StyleFlags(mReference, bold) & FT_STYLE_FLAG_BOLD, 0);
  EXPECT_EQ(LogCount("Failed to resolve a font"), 0);
}

TEST_F(SystemFontsTest, FallbackCandidatesFindAFaceCoveringTheCharacter) {
  const TList<TFontInfo> candidates = FallbackFontInfos();
  ASSERT_EQ(candidates.Count(), 3);
  EXPECT_EQ(Utf8(candidates[0].mFamilyName), "Arial Unicode MS");
  for (int i = 0; i < candidates.Count(); ++i) {
    // Each candidate is resolved for one character, and every one of the three has to lead to a
    // face that contains it.
    const TSystemFontFile file = ResolveSystemFont(candidates[i], 0x05D0);
    FT_Face face = nullptr;
    // This must stop the test on failure, since the lines below use the face.
    ASSERT_EQ(FT_New_Face(mReference.Library(), Utf8(file.mPath).c_str(), file.mFaceIndex, &face),
              0);
    // FreeType returns glyph index 0 for a character the face does not map, so anything else
    // proves coverage.
    EXPECT_NE(FT_Get_Char_Index(face, 0x05D0), 0u) << Utf8(file.mPath);
    FT_Done_Face(face);
  }
}

TEST_F(SystemFontsTest, WithoutInstalledFontsNothingResolvesAndTheFailureIsLogged) {
  // Declared outside the block so that the result can be checked after noFonts is gone.
  TSystemFontFile file;
  {
    TScopedEmptyFontconfig noFonts;
    file = ResolveSystemFont(
        TFontInfo{TString(u"Arial"), TString(u"Arial"), TString(u"ArialMT"), false, false});
  }
  EXPECT_TRUE(file.mPath.IsEmpty());
  EXPECT_EQ(file.mFaceIndex, 0);
  EXPECT_EQ(LogCount("Failed to resolve a font: Family name 'Arial' PostScript name: 'ArialMT'"),
            1);
}

TEST_F(SystemFontsTest, AFilledCatalogueAnswersInsteadOfFontconfig) {
  const TSystemFontFile regular{TString(u"/fonts/one.ttf"), 0};
  // The index 3 is not the default, so a lookup that dropped the face index would be noticed.
  const TSystemFontFile boldItalic{TString(u"/fonts/one.ttc"), 3};
  AddSystemFontCatalogueEntry(
      TFontInfo{TString(u"One"), TString(u"One"), TString(u"One-Regular"), false, false}, regular);
  AddSystemFontCatalogueEntry(TFontInfo{TString(u"One Bold Italic"), TString(u"One"),
                                        TString(u"One-BoldItalic"), true, true},
                              boldItalic);
  // The first case asks for a regular style but gets the bold italic face, because a PostScript
  // match wins over the style flags and ignores letter case. In the fourth, bold without italic
  // matches neither entry, and the result is an empty path with index 0 and not the nearest style.
  const struct {
    const char16_t *mFamily, *mPostScript;
    bool mBold, mItalic;
    const char* mPath;
    int mIndex;
  } cases[] = {
      {u"", u"one-bolditalic", false, false, "/fonts/one.ttc", 3},  // PostScript name first
      {u"ONE", u"", false, false, "/fonts/one.ttf", 0},
      {u"one", u"Unknown-PS", true, true, "/fonts/one.ttc", 3},  // falls back to the family
      {u"one", u"", true, false, "", 0},                         // no such style
      {u"", u"", false, false, "", 0},
      {u"DejaVu Sans", u"", false, false, "", 0},  // installed, yet not catalogued
  };
  for (const auto& c : cases) {
    const TSystemFontFile file = ResolveSystemFont(TFontInfo{
        TString(c.mFamily), TString(c.mFamily), TString(c.mPostScript), c.mBold, c.mItalic});
    EXPECT_EQ(Utf8(file.mPath), c.mPath) << Utf8(TString(c.mFamily));
    EXPECT_EQ(file.mFaceIndex, c.mIndex);
  }
  ClearSystemFontCatalogue();
  EXPECT_EQ(SystemFontCatalogueSize(), 0);
}

TEST_F(SystemFontsTest, TheCatalogueListsEachInstalledFaceOnce) {
  BuildSystemFontCatalogue();
  // The number of faces depends on the machine, so the size is only compared with itself and with
  // the log line.
  const int size = SystemFontCatalogueSize();
  EXPECT_GT(size, 0);
  BuildSystemFontCatalogue();  // a full catalogue is kept
  EXPECT_EQ(SystemFontCatalogueSize(), size);
  const TSystemFontFile file = ResolveSystemFont(
      TFontInfo{TString(u"DejaVu Sans"), TString(u"DejaVu Sans"), TString(), true, false});
  // With a start position of 0, rfind matches only at the very beginning, so this is a prefix
  // test. The exact file is left open, and the bold bit is then read from the face itself.
  EXPECT_EQ(Utf8(file.mPath).rfind(kDejaVuFolder + "DejaVuSans", 0), 0u) << Utf8(file.mPath);
  EXPECT_NE(StyleFlags(mReference, file) & FT_STYLE_FLAG_BOLD, 0);
  // One log line for two builds: the second call did not report a new search.
  EXPECT_EQ(LogCount("Found " + std::to_string(size) + " usable fonts"), 1);
  ClearSystemFontCatalogue();
}

}  // namespace

}  // namespace velmora
