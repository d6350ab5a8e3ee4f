/*
 * Gives font tests something to compare with: glyph bitmaps and kerning taken straight from
 * FreeType, without going through TFreetypeFont. It also replaces the fontconfig configuration for
 * the length of a scope, and puts a log and the font library around each FontTest.
 */
#include "gui/platform/fonts/FontTestSupport.h"

#include <fontconfig/fontconfig.h>
#include FT_STROKER_H
#include FT_GLYPH_H

#include "foundation/system/Log.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace VelmoraTest {

FT_Face TReferenceFreetype::OpenFace(const std::string& path, int pixels) {
  FT_Face face = nullptr;
  if (FT_New_Face(mLibrary, path.c_str(), 0, &face) != 0) return nullptr;
  // Sizes are in 64ths of a point, and at 72 dpi a point is one pixel: 11 pixels pass as 704.
  FT_Set_Char_Size(face, pixels * 64, pixels * 64, 72, 72);
  mFaces.push_back(face);
  return face;
}

TReferenceGlyph TReferenceFreetype::Render(const std::string& path, int pixels, char32_t c,
                                           bool antiAlias, int strokeRadius) {
  TReferenceGlyph result;
  FT_Face face = OpenFace(path, pixels);
  if (!face || FT_Load_Char(face, c, antiAlias ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO) != 0) {
    return result;
  }
  FT_Glyph glyph = nullptr;
  // Takes a copy of the glyph, which the stroker and the bitmap step replace in turn; the final 1
  // in those calls frees the glyph they replace.
  FT_Get_Glyph(face->glyph, &glyph);
  if (strokeRadius > 0) {
    FT_Stroker stroker = nullptr;
    FT_Stroker_New(mLibrary, &stroker);
    FT_Stroker_Set(stroker, strokeRadius * 64, FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_ROUND,
                   0);
    FT_Glyph_Stroke(&glyph, stroker, 1);
    FT_Stroker_Done(stroker);
  }
  FT_Glyph_To_Bitmap(&glyph, antiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, nullptr, 1);
  const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
  const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
  result.mLeft = bitmapGlyph->left;
  result.mTop = bitmapGlyph->top;
  result.mAdvanceX = static_cast<float>(face->glyph->advance.x) / 64.0f;
  result.mRows = static_cast<int>(bitmap.rows);
  result.mWidth = static_cast<int>(bitmap.width);
  result.mPitch = bitmap.pitch;
  result.mGreyLevels = bitmap.num_grays;
  result.mPixelMode = static_cast<TGlyphPixelMode>(bitmap.pixel_mode);
  // Copied here because FT_Done_Glyph frees the buffer.
  result.mBytes.assign(bitmap.buffer, bitmap.buffer + bitmap.rows * bitmap.pitch);
  FT_Done_Glyph(glyph);
  return result;
}

int TReferenceFreetype::KerningPixels(const std::string& path, int pixels, char32_t a, char32_t b) {
  FT_Face face = OpenFace(path, pixels);
  FT_Vector delta{0, 0};
  FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT,
                 &delta);
  // Rounds 64ths to the nearest pixel: 40 gives 72 >> 6 = 1, and -40 gives -8 >> 6 = -1.
  return static_cast<int>((delta.x + 32) >> 6);
}

// Takes a reference to the current configuration, so it survives until the destructor puts it
// back.
TScopedEmptyFontconfig::TScopedEmptyFontconfig()
    : mpPrevious(FcConfigReference(nullptr)), mpEmpty(FcConfigCreate()) {
  FcConfigSetCurrent(mpEmpty);
}

TScopedEmptyFontconfig::~TScopedEmptyFontconfig() {
  // Put back before the empty configuration is released, so fontconfig is not left using it.
  FcConfigSetCurrent(mpPrevious);
  FcConfigDestroy(mpPrevious);
  FcConfigDestroy(mpEmpty);
}

// The log comes first, so messages from starting the library can reach it; TearDown goes the
// reverse way.
void FontTest::SetUp() {
  mFolder = CurrentTestFolder("fonts-");
  SetLog(new TLog(Text(mFolder), TString(u"Log.txt")));
  InitFontLibrary();
}

void FontTest::TearDown() {
  ExitFontLibrary();
  SetLog(nullptr);
}

std::string FontTest::LogText() const { return ReadFileText(mFolder + "Log.txt"); }

int FontTest::LogCount(const std::string& line) const {
  const std::string log = LogText();
  int count = 0;
  // Moves on by one character after a match, so overlapping matches count too.
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  return count;
}

TPtr<TFreetypeFont> FontTest::LoadFont(const std::string& path, float width, float height,
                                       bool antiAlias) {
  TPtr<TFreetypeFont> font(new TFreetypeFont());
  font->LoadFontFile(Text(path), 0, width, height, 0.0f, 0.0f, 0, antiAlias, false, false);
  return font;
}

}  // namespace VelmoraTest

}  // namespace velmora
