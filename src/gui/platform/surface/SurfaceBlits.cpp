/*
 * Draws rectangles of source pixels onto a surface, or recolours the pixels already there, without
 * leaving the clip rectangle. Calls that place a source at a point cut it with ClipBlit first;
 * stretching, tiling and colourizing intersect with the clip rectangle themselves. Plain copies
 * and unsmoothed stretches at full opacity go to mpPixelCopy as whole rectangles, and the rest run
 * pixel by pixel, taking their opacity from the call, an alpha mask, the brightness or a recolour
 * entry. Blit is also the last step of TileBlit and of a stretch that changes no size.
 */
#include <algorithm>

#include "foundation/memory/Array.h"
#include "gui/platform/surface/PixelCopySurface.h"
#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

namespace {

// A recolour entry with its colours packed once for the destination.
struct TLongRecolorEntry {
  uint32_t mPackedSource;
  uint32_t mPackedReplacement;
  // Kept unpacked as well, because BlendPixel takes a colour and not a packed value.
  TColor mReplacement;
  float mOpacity;
};

// The list packed once for the destination; opacities capped at 1 when
// asked.
TArray<TLongRecolorEntry> PackRecolors(const TSurface& dest, const TRecolorList& recolors,
                                       bool capOpacity) {
  TArray<TLongRecolorEntry> table(recolors.Count());
  for (int k = 0; k < recolors.Count(); ++k) {
    const TRecolorEntry& e = recolors[k];
    table[k] = {dest.PackColor(e.mSourceColor), dest.PackColor(e.mReplacement), e.mReplacement,
                capOpacity ? std::min(e.mOpacity, 1.0f) : e.mOpacity};
  }
  return table;
}

// The first entry for the packed source colour, or null.
const TLongRecolorEntry* FindRecolor(const TArray<TLongRecolorEntry>& table, uint32_t packed) {
  for (const TLongRecolorEntry& e : table) {
    if (e.mPackedSource == packed) return &e;
  }
  return nullptr;
}

}  // namespace

// Cuts the wanted rectangle to the clip rectangle and moves the source's corner by the same
// amount, so that each remaining pixel keeps its partner. With the clip rectangle starting at 0,
// an 8 wide source rectangle at x 10 drawn at x -3 gives a destination at 0 and a source at 13,
// both 5 wide. False means nothing is left, and then the source output is not set. The source's
// own size is not consulted, so the caller's rectangle has to fit it.
bool TPixelCopySurface::ClipBlit(const TPoint& point, const TRect& sourceRect, TRect& dest,
                                 TRect& source) const {
  const TRect wanted{point.mX, point.mY, sourceRect.mWidth, sourceRect.mHeight};
  dest = IntersectRects(wanted, mClipRect);
  if (dest.IsEmpty()) return false;
  source = TRect{sourceRect.mX + (dest.mX - point.mX), sourceRect.mY + (dest.mY - point.mY),
                 dest.mWidth, dest.mHeight};
  return true;
}

void TPixelCopySurface::Blit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                             float opacity, bool useColorKey) {
  TRect dest, from;
  if (DrawsNothing(opacity) || !source || !ClipBlit(point, sourceRect, dest, from)) return;
  if (opacity >= 1.0f) {
    if (useColorKey) {
      mpPixelCopy->KeyedCopy({dest.mX, dest.mY}, *source, from);
    } else {
      mpPixelCopy->Copy({dest.mX, dest.mY}, *source, from);
    }
  } else {
    const int weight = OpacityWeight(opacity);
    // The key is the source's, compared before blending; at full opacity KeyedCopy does this work.
    const TColor key = source->ColorKey();
    for (int i = 0; i < dest.mHeight; ++i) {
      for (int j = 0; j < dest.mWidth; ++j) {
        const TColor c = source->Pixel({from.mX + j, from.mY + i});
        if (useColorKey && c == key) continue;
        BlendPixel({dest.mX + j, dest.mY + i}, c, weight);
      }
    }
  }
  // The mask goes along for the whole clipped rectangle, whatever the opacity or colour key, and
  // only when both surfaces have one.
  if (source->AlphaMask() && mpAlphaMask)
    mpAlphaMask->CopyFrom({dest.mX, dest.mY}, *source->AlphaMask(), from);
}

void TPixelCopySurface::StretchBlit(const TRect& destRect, TSurface* source,
                                    const TRect& sourceRect, float opacity, bool smooth) {
  if (!source) return;
  // The steps come from the uncut rectangles, so clipping does not change the scale. Equal sides
  // above 1 give a step of exactly 1 and take the plain copy; a side of 1 gives a step of 0 and
  // stays on the stretching path.
  const TStretchSteps steps(destRect, sourceRect);
  if (steps.mStepX == 1.0 && steps.mStepY == 1.0) {
    Blit({destRect.mX, destRect.mY}, source, sourceRect, opacity, false);
    return;
  }
  const TRect c = IntersectRects(destRect, mClipRect);
  if (DrawsNothing(opacity) || c.IsEmpty()) return;
  // Takes from the source the share that clipping took from the destination. When 10 source
  // columns cover 20 and the first 4 are clipped, kx is 0.5, so the source starts 2 columns later
  // and is 8 wide. The divisions come after the test for an empty intersection, which keeps a zero
  // side out of them.
  const double kx = static_cast<double>(sourceRect.mWidth) / destRect.mWidth;
  const double ky = static_cast<double>(sourceRect.mHeight) / destRect.mHeight;
  const TRect from{sourceRect.mX + TruncToInt((c.mX - destRect.mX) * kx),
                   sourceRect.mY + TruncToInt((c.mY - destRect.mY) * ky),
                   sourceRect.mWidth - TruncToInt((destRect.mWidth - c.mWidth) * kx),
                   sourceRect.mHeight - TruncToInt((destRect.mHeight - c.mHeight) * ky)};
  if (opacity >= 1.0f && !smooth) {
    mpPixelCopy->ScaledCopy(c, *source, from);
  } else {
    const int weight = OpacityWeight(opacity);
    for (int i = 0; i < c.mHeight; ++i) {
      for (int j = 0; j < c.mWidth; ++j) {
        // Columns and rows count from the clipped corner, which matches the start of the cut
        // source rectangle. Unclipped, 10 source columns over 19 have a step of 9 / 18 = 0.5, so
        // column 18 lands on source column 9, the last one.
        const TPointF at = steps.SourcePosition(j, i, from);
        const TColor color = smooth ? source->InterpolatedPixel(at) : source->Pixel(RoundPoint(at));
        const TPoint to{c.mX + j, c.mY + i};
        if (opacity >= 1.0f) {
          mpPixelCopy->SetPackedPixel(to, PackColor(color));
        } else {
          BlendPixel(to, color, weight);
        }
      }
    }
  }
  if (source->AlphaMask() && mpAlphaMask)
    mpAlphaMask->StretchCopyFrom(c, *source->AlphaMask(), from, smooth);
}

void TPixelCopySurface::BlitThroughAlphaMask(const TPoint& point, TSurface* source,
                                             const TRect& sourceRect, float opacity) {
  TRect dest, from;
  if (DrawsNothing(opacity) || !source || !source->AlphaMask() ||
      !ClipBlit(point, sourceRect, dest, from)) {
    return;
  }
  const TAlphaMask& mask = *source->AlphaMask();
  for (int i = 0; i < dest.mHeight; ++i) {
    for (int j = 0; j < dest.mWidth; ++j) {
      const TPoint q{from.mX + j, from.mY + i};
      // The mask is read at the source's coordinates, and its value scales the call's opacity.
      PutPixel({dest.mX + j, dest.mY + i}, source->Pixel(q), mask.AlphaAt(q) * opacity);
    }
  }
}

void TPixelCopySurface::BlitLuminanceAsAlpha(const TPoint& point, TSurface* source,
                                             const TRect& sourceRect, float opacity) {
  TRect dest, from;
  if (DrawsNothing(opacity) || !source || !ClipBlit(point, sourceRect, dest, from)) return;
  for (int i = 0; i < dest.mHeight; ++i) {
    for (int j = 0; j < dest.mWidth; ++j) {
      const TColor c = source->Pixel({from.mX + j, from.mY + i});
      // Black gets opacity 0 and white the full opacity; pure red has brightness 85 / 255, so at
      // opacity 0.5 it is drawn at about 0.17.
      PutPixel({dest.mX + j, dest.mY + i}, c, ColorBrightness(c) * opacity);
    }
  }
}

void TPixelCopySurface::TileBlit(const TRect& destRect, TSurface* source) {
  if (!source) return;
  const TRect r = IntersectRects(destRect, mClipRect);
  const TSurfaceSize tile = source->Size();
  if (r.IsEmpty() || tile.mWidth <= 0 || tile.mHeight <= 0) return;
  // The pattern is anchored at the surface's origin, not at destRect, so neighbouring or partly
  // redrawn areas join without a seam. With a tile 16 wide and columns 20 to 49, the pieces are 12
  // wide from tile column 4, then 16, then 2 from column 0. The check above for an empty tile
  // prevents a modulo by zero.
  for (int x = r.mX; x < r.mX + r.mWidth;) {
    const int sx = x % tile.mWidth;
    const int width = std::min(tile.mWidth - sx, r.mX + r.mWidth - x);
    for (int y = r.mY; y < r.mY + r.mHeight;) {
      const int sy = y % tile.mHeight;
      const int height = std::min(tile.mHeight - sy, r.mY + r.mHeight - y);
      Blit({x, y}, source, TRect{sx, sy, width, height}, 1.0f, false);
      y += height;
    }
    x += width;
  }
}

void TPixelCopySurface::DrawColorThroughMask(const TPoint& point, const TColor& color,
                                             float opacity, TSurface* mask, const TRect& maskRect) {
  TRect dest, from;
  if (!mask || !ClipBlit(point, maskRect, dest, from)) return;
  for (int i = 0; i < dest.mHeight; ++i) {
    for (int j = 0; j < dest.mWidth; ++j) {
      // The mask's packed value is unpacked with this surface's format, so both surfaces must
      // share it. A packed 0 is skipped without computing a brightness.
      const uint32_t v = mask->PackedPixel({from.mX + j, from.mY + i});
      if (v != 0)
        PutPixel({dest.mX + j, dest.mY + i}, color, ColorBrightness(UnpackColor(v)) * opacity);
    }
  }
}

void TPixelCopySurface::DrawDuotoneThroughAlphaMask(const TPoint& point, const TColor& light,
                                                    const TColor& dark, float opacity,
                                                    TSurface* source, const TRect& sourceRect) {
  TRect dest, from;
  if (!source || !source->AlphaMask() || !ClipBlit(point, sourceRect, dest, from)) return;
  const TAlphaMask& mask = *source->AlphaMask();
  for (int i = 0; i < dest.mHeight; ++i) {
    for (int j = 0; j < dest.mWidth; ++j) {
      const TPoint q{from.mX + j, from.mY + i};
      const float x = mask.AlphaAt(q) * opacity;
      // Written this way round so that not-a-number is skipped too.
      if (!(x > 0.0f)) continue;
      // The weight of the light colour: white gives 256, which is exactly light, black gives 0,
      // which is exactly dark, and a grey of 128 gives 128, an even mix.
      const int b = TruncToInt(ColorBrightness(source->Pixel(q)) * 256.0f);
      PutPixel({dest.mX + j, dest.mY + i}, BlendColors(light, dark, b), x);
    }
  }
}

void TPixelCopySurface::Recolor(const TPoint& point, TSurface* source, const TRect& sourceRect,
                                const TRecolorList& recolors, bool intoMask) {
  TRect dest, from;
  if (!source || (intoMask && !mpAlphaMask) || !ClipBlit(point, sourceRect, dest, from)) return;
  // The table is packed in this surface's format but compared with the source's packed pixels, so
  // the two formats must agree for a match. Pixels without an entry leave the destination as it
  // was.
  const TArray<TLongRecolorEntry> table = PackRecolors(*this, recolors, intoMask);
  for (int i = 0; i < dest.mHeight; ++i) {
    for (int j = 0; j < dest.mWidth; ++j) {
      const TLongRecolorEntry* entry =
          FindRecolor(table, source->PackedPixel({from.mX + j, from.mY + i}));
      if (!entry) continue;
      const TPoint to{dest.mX + j, dest.mY + i};
      if (intoMask) {
        // Nothing is blended here: the replacement is written whole and the entry's opacity goes
        // into this surface's mask.
        mpPixelCopy->SetPackedPixel(to, entry->mPackedReplacement);
        mpAlphaMask->SetAlpha(to, entry->mOpacity);
      } else if (entry->mOpacity >= 1.0f) {
        mpPixelCopy->SetPackedPixel(to, entry->mPackedReplacement);
      } else {
        BlendPixel(to, entry->mReplacement, OpacityWeight(entry->mOpacity));
      }
    }
  }
}

void TPixelCopySurface::RecolorBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                                    const TRecolorList& recolors) {
  Recolor(point, source, sourceRect, recolors, false);
}

void TPixelCopySurface::RecolorBlitWithAlpha(const TPoint& point, TSurface* source,
                                             const TRect& sourceRect,
                                             const TRecolorList& recolors) {
  Recolor(point, source, sourceRect, recolors, true);
}

void TPixelCopySurface::Colorize(const TRect& rect, const TColor& light, const TColor& dark,
                                 const TColor* key, float offset) {
  const TRect q = IntersectRects(mClipRect, rect);
  for (int y = q.mY; y < q.mY + q.mHeight; ++y) {
    for (int x = q.mX; x < q.mX + q.mWidth; ++x) {
      const TColor c = Pixel({x, y});
      if (key && c == *key) continue;
      // The weight of light is the pixel's brightness plus the offset, in 256ths. A grey of 128
      // gives 128, and with an offset of 0.25 it gives 192. Offsets can push the weight outside 0
      // to 256; BlendColors then runs past light or dark and clamps each channel, so white with an
      // offset of 1 gives 512, which is twice light minus dark.
      const int h =
          TruncToInt((static_cast<float>(c.mRed + c.mGreen + c.mBlue) + offset * 3.0f * 255.0f) *
                     (1.0f / 765.0f) * 256.0f);
      mpPixelCopy->SetPackedPixel({x, y}, PackColor(BlendColors(light, dark, h)));
    }
  }
}

void TPixelCopySurface::ColorizeRect(const TRect& rect, const TColor& light, const TColor& dark,
                                     float offset) {
  Colorize(rect, light, dark, nullptr, offset);
}

void TPixelCopySurface::ColorizeRectExceptKey(const TRect& rect, const TColor& light,
                                              const TColor& dark, const TColor& key, float offset) {
  Colorize(rect, light, dark, &key, offset);
}

}  // namespace velmora
