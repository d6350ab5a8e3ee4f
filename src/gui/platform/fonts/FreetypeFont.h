#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>

#include "foundation/memory/List.h"
#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/SystemFonts.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"

struct FT_FaceRec_;

namespace velmora {

class TFontFileSettings;
class TFontSettings;

// A rendered glyph's pixels: one bit per pixel, most significant bit
// leftmost (mono), or one coverage byte per pixel (grey).
enum class TGlyphPixelMode : uint8_t { kMono = 1, kGrey = 2 };
struct TGlyphBitmap {
  int mRows = 0;
  int mWidth = 0;
  int mPitch = 0;
  uint8_t* mpBuffer = nullptr;
  short mGreyLevels = 0;
  TGlyphPixelMode mPixelMode = TGlyphPixelMode::kGrey;
};

// The pixel size among a bitmap face's fixed sizes that comes closest to
// the wanted one, height first; (0, 0) when there are none.
TPoint ChooseFixedSize(const TList<TPoint>& sizes, float width, float height);

// A font of one face of a font file, sized in pixels, with its glyphs
// rendered once and cached, and characters its face lacks borrowed from
// installed faces that have them.
class TFreetypeFont : public TFont {
 public:
  class TCachedGlyph : public TReferenceCountable {
   public:
    ~TCachedGlyph() override;
    int mLeft = 0;
    // From the line's top to the bitmap's first row.
    int mTop = 0;
    float mAdvanceX = 0.0f;
    float mAdvanceY = 0.0f;
    TGlyphBitmap mBitmap;
    // The face the glyph came from: the font's own or a fallback face,
    // and the glyph's index there.
    FT_FaceRec_* mpFace = nullptr;
    uint32_t mGlyphIndex = 0;
  };

  class TFallbackFont : public TReferenceCountable {
   public:
    TFallbackFont(const TFontInfo& info, FT_FaceRec_* face) : mInfo(info), mpFace(face) {}
    ~TFallbackFont() override;
    TFontInfo mInfo;
    FT_FaceRec_* mpFace = nullptr;
  };

  // An unloaded font; LoadFontFile or LoadSystemFont give it a face.
  TFreetypeFont() = default;
  explicit TFreetypeFont(const TFontSettings& settings);
  explicit TFreetypeFont(const TFontFileSettings& settings);
  ~TFreetypeFont() override;

  // Both throw TReadableException when the font cannot be found, opened or
  // sized. A width or height of -1 lets the other one, or the face, decide.
  // With a character, the installed face chosen must also cover it where
  // one does.
  void LoadSystemFont(const TString& familyName, const TString& postScriptName, float width,
                      float height, float extraHorizontalSpacing, float extraVerticalSpacing,
                      int baselineFix, bool antiAlias, bool bold, bool italic,
                      char32_t character = 0);
  void LoadFontFile(const TString& path, int faceIndex, float width, float height,
                    float extraHorizontalSpacing, float extraVerticalSpacing, int baselineFix,
                    bool antiAlias, bool bold, bool italic);

  // The glyph for the code unit at the stroke radius (0 plain), rendered on
  // first use; it lives as long as the font.
  TCachedGlyph* CachedGlyph(char16_t c, int strokeRadius);
  FT_FaceRec_* FaceForChar(char16_t c);
  FT_FaceRec_* Face() const { return mpFace; }
  int FallbackFontCount() const { return mFallbackFonts.Count(); }
  // How many glyphs were rendered into the cache.
  int RenderedGlyphCount() const { return mRenderedGlyphs; }
  bool IsAntiAliased() const { return mAntiAlias; }
  int BaselineFix() const { return mBaselineFix; }

  // Whole pixels between the code unit before a glyph (whose glyph is given
  // when known) and the glyph, in the glyph's face; 0 without kerning.
  int KerningPixels(char16_t previous, const TCachedGlyph* previousGlyph,
                    const TCachedGlyph& glyph);
  // A glyph's advance plus the extra spacing, rounded for fonts of whole
  // widths.
  float GlyphAdvance(const TCachedGlyph& glyph) const;

  float Height() const override { return mHeight; }
  float Width() const override { return mWidth; }
  bool IsBold() const override { return mBold; }
  bool IsItalic() const override { return mItalic; }
  float UnderlinePosition() const override;
  float MaxAdvance() const override;
  float Ascender() const override;
  float ExtraHorizontalSpacing() const override { return mExtraHorizontalSpacing; }
  float ExtraVerticalSpacing() const override { return mExtraVerticalSpacing; }
  int CharWidth(char16_t c) override;
  int TextWidth(const TString& text) override;
  int TextHeight(const TString& text) override;

  TPoint DrawTwoToneText(TPoint& end, TSurface& surface, const TPoint& position,
                         const TString& text, const TColor& color, const TColor& secondColor,
                         const float thresholds[2], float opacity) override;
  TPoint DrawText(TPoint& end, TSurface& surface, const TPoint& position, const TString& text,
                  const TColor& color, float opacity, TGlyphMaskMode maskMode,
                  float maskLimit) override;
  TPoint DrawStrokedText(TPoint& end, TSurface& surface, const TPoint& position,
                         const TString& text, const TColor& color, int strokeRadius, float opacity,
                         TGlyphMaskMode maskMode, float maskLimit) override;
  TPoint DrawRotatedText(TPoint& end, TSurface& surface, const TPoint& position,
                         const TString& text, const TColor& color, TTextDirection direction,
                         float opacity, TGlyphMaskMode maskMode, float maskLimit) override;
  TPoint DrawStrokedRotatedText(TPoint& end, TSurface& surface, const TPoint& position,
                                const TString& text, const TColor& color, int strokeRadius,
                                TTextDirection direction, float opacity, TGlyphMaskMode maskMode,
                                float maskLimit) override;

 private:
  // Every line starts this far below the one before, whatever the size
  // (times the scale for a font at a device's size).
  static constexpr float kLineStep = 14.0f;

  // The same face at the device's size of a scaled surface; null at scale
  // 1, or (logged once) when it cannot be loaded: the glyphs are then drawn
  // in logical pixels.
  TFreetypeFont* DeviceFont(const TSurface& surface);
  // Draws through the device's font on a scaled surface: the call gets the
  // font, the device surface and the scale; the end comes back in logical
  // pixels. False at scale 1.
  template <typename TDraw>
  bool DrawOnDevice(TPoint& end, TSurface& surface, TDraw&& draw);

  // Calls place(glyph, pen, line) for each glyph of the text in turn, with
  // kerning applied; pen and line start at minus the stroke radius, and a
  // line break starts the pen again one line lower. Answers where the text
  // ends, the radius added back.
  template <typename TPlace>
  TPoint LayOutText(const TString& text, int strokeRadius, TPlace&& place);

  void SetSize(const TString& path, float width, float height);
  void RenderGlyph(TCachedGlyph& glyph, char16_t c, int strokeRadius);
  // Hands the face over to the caller.
  FT_FaceRec_* ReleaseFace();

  FT_FaceRec_* mpFace = nullptr;
  // Where the face came from, for the device's font.
  TString mPath;
  int mFaceIndex = 0;
  float mLineStep = kLineStep;
  TPtr<TFreetypeFont> mpDeviceFont;
  int mDeviceFontScale = 0;
  bool mDeviceFontFailed = false;
  float mWidth = 0.0f;
  float mHeight = 0.0f;
  float mExtraHorizontalSpacing = 0.0f;
  float mExtraVerticalSpacing = 0.0f;
  int mBaselineFix = 0;
  bool mBold = false;
  bool mItalic = false;
  bool mAntiAlias = false;
  int mRenderedGlyphs = 0;
  std::map<int, std::map<uint16_t, TPtr<TCachedGlyph>>> mGlyphCache;
  // The plain glyphs of the first 256 code units once cached, to spare
  // the common texts the map lookups.
  TCachedGlyph* mPlainLatinGlyphs[256] = {};
  // Kerning of glyph index pairs of the own face, as FreeType answered.
  std::unordered_map<uint64_t, int> mKerningCache;
  TList<TPtr<TFallbackFont>> mFallbackFonts;
};

template <typename TPlace>
TPoint TFreetypeFont::LayOutText(const TString& text, int strokeRadius, TPlace&& place) {
  const float r = static_cast<float>(strokeRadius);
  float pen = -r, line = -r;
  const int length = text.Length();
  const TCachedGlyph* previous = nullptr;
  for (int i = 0; i < length; ++i) {
    const char16_t c = text.CharAt(i);
    if (c == u'\n') {
      pen = -r;
      line += mLineStep;
      previous = nullptr;
      continue;
    }
    const TCachedGlyph* glyph = CachedGlyph(c, strokeRadius);
    if (i > 0) pen += static_cast<float>(KerningPixels(text.CharAt(i - 1), previous, *glyph));
    previous = glyph;
    place(*glyph, pen, line);
    pen += GlyphAdvance(*glyph);
  }
  return {TruncToInt(r + pen), TruncToInt(r + line)};
}

template <typename TDraw>
bool TFreetypeFont::DrawOnDevice(TPoint& end, TSurface& surface, TDraw&& draw) {
  TFreetypeFont* font = DeviceFont(surface);
  if (!font) return false;
  const int scale = surface.DeviceScale();
  draw(*font, *surface.DeviceSurface(), scale);
  end = {end.mX / scale, end.mY / scale};
  return true;
}

}  // namespace velmora
