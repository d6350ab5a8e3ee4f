/*
 * Copies glyph bitmaps, one bit or one byte per pixel, onto a surface in a text colour.
 * DrawGlyphBitmap clips first, then tries to write straight into the rows of a 32-bit software
 * surface, and otherwise sends covered pixels through a TGlyphTarget, which also keeps the
 * surface's alpha mask. Turned glyphs go through TGlyphTarget point by point, while two-tone
 * drawing picks between two packed colours for grey glyphs. Grey bytes become coverage through a
 * table chosen from the text colour.
 */
#include "gui/platform/fonts/GlyphWriters.h"

#include <algorithm>

#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/surface/AlphaMask.h"
#include "gui/platform/surface/PixelCopySurface.h"
#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

namespace {

// Where a bitmap pixel lands for each turn, relative to the glyph's point.
TPoint TurnedOffset(TTextDirection direction, int x, int y, int rows, int width) {
  // Rows and columns count from 0, so a flipped axis yields offsets from 1 up. With 10 rows under
  // kDown, y 0 lands at x offset 10 and y 9 at 1.
  switch (direction) {
    case TTextDirection::kDown: return {rows - y, x};
    case TTextDirection::kMirrored: return {width - x, y};
    case TTextDirection::kUp: return {y, width - x};
    default: return {x, y};
  }
}

// Bounds the points TurnedOffset can produce. The extra 1 matches the flipped axis starting at 1,
// so the two functions must change together.
TRect TurnedBox(TTextDirection direction, const TPoint& p, int rows, int width) {
  switch (direction) {
    case TTextDirection::kDown: return {p.mX + 1, p.mY, rows, width};
    case TTextDirection::kMirrored: return {p.mX + 1, p.mY, width, rows};
    case TTextDirection::kUp: return {p.mX, p.mY + 1, rows, width};
    default: return {p.mX, p.mY, width, rows};
  }
}

// A full byte scales to 256, so the table needs 257 entries. With 256 grey levels, p 128 gives 128
// / 255 * 256 = 128.5, cut to entry 128.
float ShapedCoverage(const float* table, uint8_t p, float greyScale) {
  return table[TruncToInt(static_cast<float>(p) * greyScale * 256.0f)];
}

// Maps the highest grey value, levels - 1, to 1.0. The fallback avoids dividing by zero for a
// single level.
float GreyScale(const TGlyphBitmap& bitmap) {
  return bitmap.mGreyLevels > 1 ? 1.0f / static_cast<float>(bitmap.mGreyLevels - 1) : 1.0f;
}

// One glyph writer's view of the surface for one glyph.
class TGlyphTarget {
 public:
  // Works out once per glyph what each pixel needs. mpMask is null both for kIgnore and for a
  // surface without a mask, so the pixel methods test only the pointer.
  TGlyphTarget(TSurface& surface, const TColor& color, float opacity, TGlyphMaskMode maskMode,
               float maskLimit)
      : mSurface(surface),
        mColor(color),
        mOpacity(opacity),
        mMaskLimit(maskLimit),
        mpMask(maskMode == TGlyphMaskMode::kIgnore ? nullptr : surface.AlphaMask()),
        mAccumulate(maskMode == TGlyphMaskMode::kAccumulate),
        mPacked(surface.PackColor(color)),
        mpTable(CoverageTableFor(color)) {}

  // A set bit of a mono glyph; the caller clipped the point.
  void MonoPixel(const TPoint& point) {
    if (mOpacity < 0.99999f) {
      if (!mpMask) {
        mSurface.SetPixel(point, mColor, mOpacity);
      } else if (!mAccumulate || mpMask->AlphaAt(point) <= 0.0f) {
        // On an empty spot, or when not accumulating, the colour goes in undiluted and the mask
        // alone carries the opacity, so the old colour does not tint the glyph.
        mSurface.SetPixel(point, mColor, 1.0f);
        mpMask->SetAlpha(point, mOpacity);
      } else {
        // Something is already drawn here, so colours mix by opacity and alphas add up to at most
        // mMaskLimit. Opacity 0.5 over alpha 0.25 gives an even mix and alpha 0.75, if the limit
        // allows it.
        const TColor old = mSurface.Pixel(point);
        const float a = mOpacity;
        const TColor mixed(TruncToInt(mColor.mRed * a + old.mRed * (1.0f - a)),
                           TruncToInt(mColor.mGreen * a + old.mGreen * (1.0f - a)),
                           TruncToInt(mColor.mBlue * a + old.mBlue * (1.0f - a)));
        mSurface.SetPixel(point, mixed, 1.0f);
        mpMask->SetAlpha(point, std::min(mpMask->AlphaAt(point) + a, mMaskLimit));
      }
    } else {
      mSurface.SetPackedPixel(point, mPacked);
      if (mpMask) mpMask->SetAlpha(point, mOpacity);
    }
  }

  // A coverage byte of a grey glyph; the caller clipped the point.
  void GreyPixel(const TPoint& point, uint8_t p, float greyScale) {
    float v = mOpacity * ShapedCoverage(mpTable, p, greyScale);
    if (!mpMask) {
      // Full weight needs no read of the old pixel, and a weight near zero leaves it untouched.
      if (v >= 1.0f) {
        mSurface.SetPackedPixel(point, mPacked);
      } else if (v > 1e-7f) {
        Blend(point, v);
      }
      return;
    }
    v = std::min(v, 1.0f);
    // Same choice as in MonoPixel, with the shaped coverage as part of the alpha: opacity 0.5 and
    // coverage 0.5 store 0.25.
    if (!mAccumulate || mpMask->AlphaAt(point) <= 0.0f) {
      mSurface.SetPackedPixel(point, mPacked);
      mpMask->SetAlpha(point, v);
    } else {
      Blend(point, v);
      mpMask->SetAlpha(point, std::min(mpMask->AlphaAt(point) + v, mMaskLimit));
    }
  }

 private:
  void Blend(const TPoint& point, float v) {
    const TColor old = mSurface.UnpackColor(mSurface.PackedPixel(point));
    mSurface.SetPackedPixel(point,
                            mSurface.PackColor(BlendColors(mColor, old, TruncToInt(v * 256.0f))));
  }

  TSurface& mSurface;
  TColor mColor;
  float mOpacity;
  float mMaskLimit;
  TAlphaMask* mpMask;
  bool mAccumulate;
  uint32_t mPacked;
  const float* mpTable;
};

// The leftmost pixel is the highest bit: x 10 lies in byte 1 under 0x80 >> 2 = 0x20.
bool MonoBit(const TGlyphBitmap& bitmap, int x, int y) {
  return (bitmap.mpBuffer[y * bitmap.mPitch + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

// The locked buffer of a software surface of 32-bit pixels whose device
// packs 8-bit channels in place, so that glyphs can go straight into its
// rows; null mRows otherwise. Blends give what the device would give.
struct TDirectPixels {
  // Returns with mpRows still null when a check fails and sets it only after the last one, so
  // callers need to test just that pointer.
  TDirectPixels(TSurface& surface) {
    auto* software = dynamic_cast<TPixelCopySurface*>(&surface);
    if (!software || !software->Pixels() || !software->PixelCopy()) return;
    const TPixelFormatDescription& format = software->PixelCopy()->Format();
    if (format.mBitsPerPixel != 32 || format.mRedBits != 8 || format.mGreenBits != 8 ||
        format.mBlueBits != 8) {
      return;
    }
    mRedShift = format.mRedShift;
    mGreenShift = format.mGreenShift;
    mBlueShift = format.mBlueShift;
    // Packed black holds the bits outside the three channels, which Pack adds to its result. It
    // must be set before the probe below calls Pack.
    mBase = surface.PackColor(TColor(0, 0, 0));
    // Three different channel values expose swapped or altered channels, in packing as well as
    // unpacking.
    const TColor probe(255, 128, 1);
    if (surface.PackColor(probe) != Pack(255, 128, 1) ||
        !(surface.UnpackColor(Pack(255, 128, 1)) == probe)) {
      return;
    }
    mpRows = software->Pixels();
    mPitch = software->Pitch();
  }
  uint32_t Pack(int red, int green, int blue) const {
    return mBase | (static_cast<uint32_t>(red) << mRedShift) |
           (static_cast<uint32_t>(green) << mGreenShift) |
           (static_cast<uint32_t>(blue) << mBlueShift);
  }
  // The pitch counts bytes, so the row offset is applied before the cast.
  uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(mpRows + y * mPitch); }
  // (old * (256 - g) + C * g) >> 8 per channel.
  uint32_t Blend(uint32_t old, const TColor& color, int g) const {
    // The weight g runs from 0 to 256: channel 200 over 0 with g 128 gives 200 * 128 >> 8 = 100.
    return Pack(BlendChannel(color.mRed, (old >> mRedShift) & 0xFF, g),
                BlendChannel(color.mGreen, (old >> mGreenShift) & 0xFF, g),
                BlendChannel(color.mBlue, (old >> mBlueShift) & 0xFF, g));
  }

  uint8_t* mpRows = nullptr;
  int mPitch = 0;
  int mRedShift = 0, mGreenShift = 0, mBlueShift = 0;
  uint32_t mBase = 0;
};

// The set bits of an opaque unmasked mono glyph over the visible
// rectangle, straight into the rows; false when the surface does not
// allow it.
bool DrawMonoGlyphDirect(TSurface& surface, const TPoint& position, const TRect& visible,
                         const TGlyphBitmap& bitmap, const TColor& color) {
  const TDirectPixels pixels(surface);
  // Refuses before writing anything, so the caller can still draw the whole glyph the other way
  // without painting pixels twice.
  if (!pixels.mpRows) return false;
  const uint32_t packed = surface.PackColor(color);
  for (int y = visible.mY; y < visible.mY + visible.mHeight; ++y) {
    uint32_t* row = pixels.Row(y);
    for (int x = visible.mX; x < visible.mX + visible.mWidth; ++x) {
      if (MonoBit(bitmap, x - position.mX, y - position.mY)) row[x] = packed;
    }
  }
  return true;
}

// The unmasked grey glyph over the visible rectangle, straight into the
// rows; false when the surface does not allow it.
bool DrawGreyGlyphDirect(TSurface& surface, const TPoint& position, const TRect& visible,
                         const TGlyphBitmap& bitmap, const TColor& color, float opacity) {
  const TDirectPixels pixels(surface);
  if (!pixels.mpRows) return false;
  const float* table = CoverageTableFor(color);
  const float greyScale = GreyScale(bitmap);
  const uint32_t packed = surface.PackColor(color);
  for (int y = visible.mY; y < visible.mY + visible.mHeight; ++y) {
    // Starts at the first visible bitmap column: with position.mX -3 and visible.mX 0 that is
    // column 3.
    const uint8_t* coverage =
        bitmap.mpBuffer + (y - position.mY) * bitmap.mPitch + (visible.mX - position.mX);
    uint32_t* row = pixels.Row(y) + visible.mX;
    for (int x = 0; x < visible.mWidth; ++x) {
      const uint8_t p = coverage[x];
      if (p == 0) continue;
      const float v = opacity * ShapedCoverage(table, p, greyScale);
      // Follows the unmasked part of GreyPixel; change both together, or text will differ between
      // surfaces.
      if (v >= 1.0f) {
        row[x] = packed;
      } else if (v > 1e-7f) {
        row[x] = pixels.Blend(row[x], color, TruncToInt(v * 256.0f));
      }
    }
  }
  return true;
}

}  // namespace

// HSV value follows the strongest channel: grey 60 gives 60 / 255 = 0.235 and the dark table, pure
// blue at 255 gives 1.0 and the light one.
const float* CoverageTableFor(const TColor& color) {
  return color.ToHsv().mValue <= 0.25f ? DarkCoverageTable() : LightCoverageTable();
}

void DrawGlyphBitmap(TSurface& surface, const TPoint& position, const TColor& color,
                     const TGlyphBitmap& bitmap, float opacity, TGlyphMaskMode maskMode,
                     float maskLimit) {
  const TRect& clip = surface.ClipRect();
  const TRect visible =
      IntersectRects({position.mX, position.mY, bitmap.mWidth, bitmap.mRows}, clip);
  if (visible.IsEmpty() || !bitmap.mpBuffer) return;
  if (bitmap.mPixelMode != TGlyphPixelMode::kMono && bitmap.mPixelMode != TGlyphPixelMode::kGrey) {
    return;
  }
  const bool masked = maskMode != TGlyphMaskMode::kIgnore && surface.AlphaMask();
  const bool mono = bitmap.mPixelMode == TGlyphPixelMode::kMono;
  // The direct routes ignore masks and the mono one cannot blend, so masked glyphs and translucent
  // mono glyphs go through TGlyphTarget, as does a glyph whose direct call answers false.
  if (!masked &&
      (mono ? opacity >= 0.99999f && DrawMonoGlyphDirect(surface, position, visible, bitmap, color)
            : DrawGreyGlyphDirect(surface, position, visible, bitmap, color, opacity))) {
    return;
  }
  TGlyphTarget target(surface, color, opacity, maskMode, maskLimit);
  // Back to bitmap coordinates: a glyph at x 10 with the clip starting at 12 begins at column 2.
  const int x0 = visible.mX - position.mX, y0 = visible.mY - position.mY;
  const int x1 = x0 + visible.mWidth, y1 = y0 + visible.mHeight;
  if (mono) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (MonoBit(bitmap, x, y)) target.MonoPixel({position.mX + x, position.mY + y});
      }
    }
    return;
  }
  const float greyScale = GreyScale(bitmap);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = bitmap.mpBuffer + y * bitmap.mPitch;
    for (int x = x0; x < x1; ++x) {
      if (row[x] != 0) target.GreyPixel({position.mX + x, position.mY + y}, row[x], greyScale);
    }
  }
}

void DrawGlyphBitmapRotated(TSurface& surface, const TPoint& position, const TColor& color,
                            const TGlyphBitmap& bitmap, TTextDirection direction, float opacity,
                            TGlyphMaskMode maskMode, float maskLimit) {
  const TRect& clip = surface.ClipRect();
  if (!RectsOverlap(TurnedBox(direction, position, bitmap.mRows, bitmap.mWidth), clip) ||
      !bitmap.mpBuffer) {
    return;
  }
  const bool mono = bitmap.mPixelMode == TGlyphPixelMode::kMono;
  if (!mono && bitmap.mPixelMode != TGlyphPixelMode::kGrey) return;
  TGlyphTarget target(surface, color, opacity, maskMode, maskLimit);
  const float greyScale = GreyScale(bitmap);
  for (int y = 0; y < bitmap.mRows; ++y) {
    const uint8_t* row = bitmap.mpBuffer + y * bitmap.mPitch;
    for (int x = 0; x < bitmap.mWidth; ++x) {
      if (mono ? !MonoBit(bitmap, x, y) : row[x] == 0) continue;
      const TPoint offset = TurnedOffset(direction, x, y, bitmap.mRows, bitmap.mWidth);
      const TPoint point{position.mX + offset.mX, position.mY + offset.mY};
      // The box test above only rejects glyphs wholly outside; a partly visible one needs each
      // turned point tested, because TGlyphTarget does not clip.
      if (!RectContains(clip, point)) continue;
      if (mono) {
        target.MonoPixel(point);
      } else {
        target.GreyPixel(point, row[x], greyScale);
      }
    }
  }
}

void DrawGlyphBitmapTwoTone(TSurface& surface, const TPoint& position, const TColor& color,
                            const TColor& secondColor, const float thresholds[2],
                            const TGlyphBitmap& bitmap, float opacity) {
  // Mono glyphs have no intermediate coverage to split, so they take the first colour alone.
  if (bitmap.mPixelMode != TGlyphPixelMode::kGrey) {
    DrawGlyphBitmap(surface, position, color, bitmap, opacity, TGlyphMaskMode::kIgnore, 1.0f);
    return;
  }
  const TRect visible =
      IntersectRects({position.mX, position.mY, bitmap.mWidth, bitmap.mRows}, surface.ClipRect());
  if (visible.IsEmpty() || !bitmap.mpBuffer) return;
  const float* table = CoverageTableFor(color);
  const uint32_t first = surface.PackColor(color), second = surface.PackColor(secondColor);
  const float greyScale = GreyScale(bitmap);
  for (int y = visible.mY - position.mY; y < visible.mY - position.mY + visible.mHeight; ++y) {
    const uint8_t* row = bitmap.mpBuffer + y * bitmap.mPitch;
    for (int x = visible.mX - position.mX; x < visible.mX - position.mX + visible.mWidth; ++x) {
      const float v = opacity * ShapedCoverage(table, row[x], greyScale);
      // The upper threshold comes first because values above it pass the lower one too. With
      // thresholds 0.25 and 0.6, v 0.7 takes the first colour, 0.3 the second, and 0.1 leaves the
      // pixel as it was.
      if (v >= thresholds[1]) {
        surface.SetPackedPixel({position.mX + x, position.mY + y}, first);
      } else if (v >= thresholds[0]) {
        surface.SetPackedPixel({position.mX + x, position.mY + y}, second);
      }
    }
  }
}

}  // namespace velmora
