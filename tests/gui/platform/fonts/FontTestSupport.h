#pragma once

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/FreetypeFont.h"
#include "gui/platform/surface/MemorySurface.h"

namespace velmora {

namespace VelmoraTest {

inline const std::string kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kDejaVuSans = kDejaVuFolder + "DejaVuSans.ttf";
inline const std::string kDejaVuSansBold = kDejaVuFolder + "DejaVuSans-Bold.ttf";
inline const std::string kDejaVuSansMono = kDejaVuFolder + "DejaVuSansMono.ttf";
inline const std::string kFixedFace = "/usr/share/fonts/X11/misc/10x20.pcf.gz";

// A glyph as FreeType renders it by itself, for the expectations.
struct TReferenceGlyph {
  int mLeft = 0;
  int mTop = 0;
  float mAdvanceX = 0.0f;
  int mRows = 0;
  int mWidth = 0;
  int mPitch = 0;
  int mGreyLevels = 0;
  TGlyphPixelMode mPixelMode = TGlyphPixelMode::kGrey;
  std::vector<uint8_t> mBytes;

  TGlyphBitmap Bitmap() {
    return TGlyphBitmap{mRows,     mWidth, mPitch, mBytes.data(), static_cast<short>(mGreyLevels),
                        mPixelMode};
  }
  bool IsSet(int x, int y) const {
    return mPixelMode == TGlyphPixelMode::kMono
               ? (mBytes[y * mPitch + (x >> 3)] & (0x80 >> (x & 7))) != 0
               : mBytes[y * mPitch + x] != 0;
  }
};

// The test's own FreeType, apart from the one the fonts use.
class TReferenceFreetype {
 public:
  TReferenceFreetype() { FT_Init_FreeType(&mLibrary); }
  ~TReferenceFreetype() { FT_Done_FreeType(mLibrary); }
  FT_Face OpenFace(const std::string& path, int pixels);
  // Stroked with the radius when it is above 0.
  TReferenceGlyph Render(const std::string& path, int pixels, char32_t c, bool antiAlias,
                         int strokeRadius = 0);
  int KerningPixels(const std::string& path, int pixels, char32_t a, char32_t b);
  FT_Library Library() const { return mLibrary; }

 private:
  FT_Library mLibrary = nullptr;
  std::vector<FT_Face> mFaces;
};

// A fixture with a plug-in instance, a log of its own and the font library
// started.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string LogText() const;
  int LogCount(const std::string& line) const;
  TPtr<TFreetypeFont> LoadFont(const std::string& path, float width, float height, bool antiAlias);

  std::string mFolder;
  TReferenceFreetype mReference;

 private:
  TTestPluginInstance mInstance;
};

// fontconfig without any font while it lives.
class TScopedEmptyFontconfig {
 public:
  TScopedEmptyFontconfig();
  ~TScopedEmptyFontconfig();
  TScopedEmptyFontconfig(const TScopedEmptyFontconfig&) = delete;
  TScopedEmptyFontconfig& operator=(const TScopedEmptyFontconfig&) = delete;

 private:
  FcConfig* mpPrevious;
  FcConfig* mpEmpty;
};

// A surface that counts what glyph writers read and write.
class TCountingSurface : public TMemorySurface {
 public:
  using TMemorySurface::TMemorySurface;
  TColor Pixel(const TPoint& point) const override {
    ++mReads;
    return TMemorySurface::Pixel(point);
  }
  uint32_t PackedPixel(const TPoint& point) const override {
    ++mReads;
    return TMemorySurface::PackedPixel(point);
  }
  void SetPixel(const TPoint& point, const TColor& color, float opacity) override {
    ++mWrites;
    TMemorySurface::SetPixel(point, color, opacity);
  }
  void SetPackedPixel(const TPoint& point, uint32_t packed) override {
    ++mWrites;
    TMemorySurface::SetPackedPixel(point, packed);
  }
  mutable int mReads = 0;
  int mWrites = 0;
};

}  // namespace VelmoraTest

}  // namespace velmora
