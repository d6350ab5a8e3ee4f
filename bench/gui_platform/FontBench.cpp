// A 60-character line of DejaVu Sans at 11 pixels drawn from cached glyphs
// into a BGRA32 surface, in rounds that alternate our font, the same
// FreeType bitmaps blended through AGG directly, and cairo_show_text on a
// cairo-ft face of the same file and size. Every round draws the line on
// 40 rows. ratio_to_agg and ratio_to_cairo are our time over theirs (below
// 1 is faster); the aim is at least cairo's glyphs per second
// (ratio_to_cairo up to 1). The width benchmark sets TextWidth beside
// cairo_text_extents.

#include <cairo-ft.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "SurfaceBenchTarget.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/fonts/FreetypeFont.h"

namespace velmora {

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Plain ASCII, so each byte is one character code and RenderLine can pass the bytes straight to
// FT_Load_Char.
const char* const kLine = "The quick brown fox jumps over the lazy dog, 0123456789 ABCDE";
constexpr int kPixels = 11;
constexpr int kRows = 40;
const TColor kInk(20, 20, 20);

// The glyphs of the line as FreeType renders them, for AGG to blend.
struct TAggGlyph {
  // mLeft runs from the pen to the bitmap, mTop from the top of the text line down to the bitmap's
  // first row, both in whole pixels. mPitch is bytes per row, which for one-bit glyphs is less
  // than mWidth.
  int mLeft = 0, mTop = 0, mAdvance = 0, mRows = 0, mWidth = 0, mPitch = 0;
  bool mMono = false;
  std::vector<uint8_t> mBytes;
};

std::vector<TAggGlyph> RenderLine(FT_Library library, bool antiAlias) {
  FT_Face face = nullptr;
  FT_New_Face(library, kFontPath, 0, &face);
  // The size is in 64ths of a point, and at 72 dpi a point is one pixel, so 11 * 64 = 704 asks for
  // 11 pixels.
  FT_Set_Char_Size(face, kPixels * 64, kPixels * 64, 72, 72);
  std::vector<TAggGlyph> glyphs;
  for (const char* c = kLine; *c; ++c) {
    // With the mono target FreeType renders one bit per pixel, otherwise one coverage byte per
    // pixel; mMono records which of the two DrawWithAgg will find.
    FT_Load_Char(face, *c, FT_LOAD_RENDER | (antiAlias ? 0 : FT_LOAD_TARGET_MONO));
    const FT_GlyphSlot slot = face->glyph;
    TAggGlyph glyph;
    glyph.mLeft = slot->bitmap_left;
    // bitmap_top counts upwards from the baseline, while rows on the surface count downwards, so
    // it is taken from the ascender. An ascender of 11 and a bitmap_top of 8 give row 11 - 8 + 1 =
    // 4.
    glyph.mTop = static_cast<int>(face->size->metrics.ascender >> 6) - slot->bitmap_top + 1;
    // Rounds the advance from 64ths to the nearest pixel: 480 (7.5 pixels) becomes 512 >> 6 = 8.
    glyph.mAdvance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.mRows = static_cast<int>(slot->bitmap.rows);
    glyph.mWidth = static_cast<int>(slot->bitmap.width);
    glyph.mPitch = slot->bitmap.pitch;
    glyph.mMono = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    // The slot belongs to the face and is overwritten by the next FT_Load_Char, so the bytes are
    // copied out. A space has no rows and leaves the vector empty, yet its advance still moves the
    // pen.
    glyph.mBytes.assign(slot->bitmap.buffer, slot->bitmap.buffer + glyph.mRows * glyph.mPitch);
    glyphs.push_back(std::move(glyph));
  }
  FT_Done_Face(face);
  return glyphs;
}

// Walks the glyphs from x = 4, the start that the other two sides use as well, and blends each
// bitmap row as one span. y is the top of the text line, not the baseline.
void DrawWithAgg(TAggBase& base, const std::vector<TAggGlyph>& glyphs, int y) {
  const agg::rgba8 ink(kInk.mRed, kInk.mGreen, kInk.mBlue);
  // Holds one unpacked row, so a mono glyph may be at most 256 pixels wide.
  uint8_t covers[256];
  int pen = 4;
  for (const TAggGlyph& glyph : glyphs) {
    for (int row = 0; row < glyph.mRows; ++row) {
      const uint8_t* source = glyph.mBytes.data() + row * glyph.mPitch;
      if (glyph.mMono) {
        for (int x = 0; x < glyph.mWidth; ++x) {
          // Bits run from the highest down: x = 10 reads byte 1 with the mask 0x80 >> 2 = 0x20.
          covers[x] = (source[x >> 3] & (0x80 >> (x & 7))) ? agg::cover_full : 0;
        }
        source = covers;
      }
      // AGG expects one coverage byte per pixel, so grey rows go in as FreeType made them and mono
      // rows only after unpacking.
      base.blend_solid_hspan(pen + glyph.mLeft, y + glyph.mTop + row, glyph.mWidth, ink, source);
    }
    pen += glyph.mAdvance;
  }
}

// Prepares the same font file, size and smoothing for all three sides, so that the timed rounds
// only draw or measure.
struct TFontBench {
  explicit TFontBench(bool antiAlias) {
    InitFontLibrary();
    mpFont = new TFreetypeFont();
    mpFont->LoadFontFile(TString().FromMultiByte(kFontPath), 0, kPixels, kPixels, 0, 0, 0,
                         antiAlias, false, false);
    FT_Init_FreeType(&mLibrary);
    mAggGlyphs = RenderLine(mLibrary, antiAlias);
    // RenderLine closes the face it opens, so cairo gets one of its own, which has to stay open
    // for as long as cairo draws with it.
    FT_New_Face(mLibrary, kFontPath, 0, &mCairoFace);
    mpCairoFont = cairo_ft_font_face_create_for_ft_face(mCairoFace, 0);
    cairo_set_font_face(mTarget.mpCairo, mpCairoFont);
    cairo_set_font_size(mTarget.mpCairo, kPixels);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options,
                                     antiAlias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_DEFAULT);
    // cairo copies the options, so they can be destroyed right after.
    cairo_set_font_options(mTarget.mpCairo, options);
    cairo_font_options_destroy(options);
    cairo_set_source_rgb(mTarget.mpCairo, kInk.mRed / 255.0, kInk.mGreen / 255.0,
                         kInk.mBlue / 255.0);
    mText.FromMultiByte(kLine);
  }
  ~TFontBench() {
    cairo_font_face_destroy(mpCairoFont);
    FT_Done_Face(mCairoFace);
    FT_Done_FreeType(mLibrary);
    // Released by hand, because the member's own destructor would run only after ExitFontLibrary.
    mpFont = nullptr;
    ExitFontLibrary();
  }

  // 40 rows of 14 pixels and 20 spare make the surface 580 pixels high.
  TTarget mTarget{512, kRows * 14 + 20};
  TPtr<TFreetypeFont> mpFont;
  FT_Library mLibrary = nullptr;
  FT_Face mCairoFace = nullptr;
  cairo_font_face_t* mpCairoFont = nullptr;
  std::vector<TAggGlyph> mAggGlyphs;
  TString mText;
};

void DrawLine(benchmark::State& bench, bool antiAlias) {
  TFontBench b(antiAlias);
  TPoint end;
  RunThreeWay(
      bench,
      [&] {
        for (int row = 0; row < kRows; ++row) {
          b.mpFont->DrawText(end, *b.mTarget.mpSurface, {4, row * 14}, b.mText, kInk, 1.0f,
                             TGlyphMaskMode::kIgnore, 1.0f);
        }
      },
      [&] {
        for (int row = 0; row < kRows; ++row) DrawWithAgg(b.mTarget.mBase, b.mAggGlyphs, row * 14);
      },
      [&] {
        for (int row = 0; row < kRows; ++row) {
          // cairo places text by its baseline, while the other two take the top of the line, hence
          // the added kPixels: row 0 has its baseline at y = 11.
          cairo_move_to(b.mTarget.mpCairo, 4, row * 14 + kPixels);
          cairo_show_text(b.mTarget.mpCairo, kLine);
        }
        // Inside the timed part, so that drawing cairo may have put off counts as its own.
        cairo_surface_flush(b.mTarget.mpCairoSurface);
      });
  // kIsRate divides by time but not by work, so the value has to be the total over all iterations:
  // 40 lines of the text for each.
  bench.counters["glyphs_per_second"] = benchmark::Counter(
      static_cast<double>(bench.iterations()) * kRows * b.mText.Length(),
      benchmark::Counter::kIsRate);
}

void BM_TextLineGrey(benchmark::State& bench) { DrawLine(bench, true); }
void BM_TextLineMono(benchmark::State& bench) { DrawLine(bench, false); }

// TextWidth beside cairo_text_extents; AGG has no measuring, so its round
// sums the advances of the prepared glyphs.
void BM_TextWidth(benchmark::State& bench) {
  TFontBench b(true);
  int width = 0;
  cairo_text_extents_t extents;
  RunThreeWay(
      bench,
      [&] {
        for (int i = 0; i < 100; ++i) width += b.mpFont->TextWidth(b.mText);
      },
      [&] {
        for (int i = 0; i < 100; ++i) {
          for (const TAggGlyph& glyph : b.mAggGlyphs) width += glyph.mAdvance;
        }
      },
      [&] {
        for (int i = 0; i < 100; ++i) {
          // x_advance is how far the pen moves, which matches a sum of advances; the width field
          // would give only the inked box.
          cairo_text_extents(b.mTarget.mpCairo, kLine, &extents);
          width += static_cast<int>(extents.x_advance);
        }
      });
  benchmark::DoNotOptimize(width);
}

// Manual time is needed because RunThreeWay reports our round through SetIterationTime; by default
// the peers' rounds would be counted too.
BENCHMARK(BM_TextLineGrey)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLineMono)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextWidth)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
