/*
 * Draws whole strings by placing one cached glyph bitmap after another and handing each to the
 * glyph writers. Plain and rotated text are the stroked versions with radius 0, and upright text
 * leaves pen movement to LayOutText, while turned text runs its own loop here. Each stroked or
 * two-tone call first offers itself to DrawOnDevice and draws directly only when that declines.
 * The end point is returned and also stored in the caller's reference.
 */
#include "gui/platform/fonts/FreetypeFont.h"
#include "gui/platform/fonts/GlyphWriters.h"
#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

TPoint TFreetypeFont::DrawText(TPoint& end, TSurface& surface, const TPoint& position,
                               const TString& text, const TColor& color, float opacity,
                               TGlyphMaskMode maskMode, float maskLimit) {
  return DrawStrokedText(end, surface, position, text, color, 0, opacity, maskMode, maskLimit);
}

TPoint TFreetypeFont::DrawStrokedText(TPoint& end, TSurface& surface, const TPoint& position,
                                      const TString& text, const TColor& color, int strokeRadius,
                                      float opacity, TGlyphMaskMode maskMode, float maskLimit) {
  // The callback repeats this call on the device's font and surface with distances multiplied by
  // scale: position (10, 4) and radius 1 at scale 2 become (20, 8) and 2. Opacity and mask limit
  // are not distances and stay as they are.
  if (DrawOnDevice(end, surface, [&](TFreetypeFont& font, TSurface& device, int scale) {
        font.DrawStrokedText(end, device, {position.mX * scale, position.mY * scale}, text, color,
                             strokeRadius * scale, opacity, maskMode, maskLimit);
      })) {
    return end;
  }
  // LayOutText is not given the position, so it is added for each glyph here. The pen is cut to
  // whole pixels first: pen 12.7, position 100 and mLeft 1 put the bitmap at x 113.
  end = LayOutText(text, strokeRadius, [&](const TCachedGlyph& glyph, float pen, float line) {
    DrawGlyphBitmap(surface,
                    {TruncToInt(pen) + position.mX + glyph.mLeft,
                     position.mY + glyph.mTop + TruncToInt(line)},
                    color, glyph.mBitmap, opacity, maskMode, maskLimit);
  });
  return end;
}

TPoint TFreetypeFont::DrawRotatedText(TPoint& end, TSurface& surface, const TPoint& position,
                                      const TString& text, const TColor& color,
                                      TTextDirection direction, float opacity,
                                      TGlyphMaskMode maskMode, float maskLimit) {
  return DrawStrokedRotatedText(end, surface, position, text, color, 0, direction, opacity,
                                maskMode, maskLimit);
}

TPoint TFreetypeFont::DrawStrokedRotatedText(TPoint& end, TSurface& surface, const TPoint& position,
                                             const TString& text, const TColor& color,
                                             int strokeRadius, TTextDirection direction,
                                             float opacity, TGlyphMaskMode maskMode,
                                             float maskLimit) {
  if (DrawOnDevice(end, surface, [&](TFreetypeFont& font, TSurface& device, int scale) {
        font.DrawStrokedRotatedText(end, device, {position.mX * scale, position.mY * scale}, text,
                                    color, strokeRadius * scale, direction, opacity, maskMode,
                                    maskLimit);
      })) {
    return end;
  }
  switch (direction) {
    case TTextDirection::kNormal:
      return DrawStrokedText(end, surface, position, text, color, strokeRadius, opacity, maskMode,
                             maskLimit);
    case TTextDirection::kDown:
    case TTextDirection::kMirrored:
    case TTextDirection::kUp: break;
    // An unknown direction draws nothing and reports a zero end point.
    default: end = {0, 0}; return end;
  }
  const int r = strokeRadius;
  const int h = TruncToInt(mHeight);
  // Both start at -r to make room for the outline, and r is added back at the end. Advances
  // totalling 10 with r 2 take the pen from -2 to 8 and the end to 10; an empty string ends at (0,
  // 0).
  float pen = static_cast<float>(-r), line = static_cast<float>(-r);
  const int length = text.Length();
  // Mirrored and upward text is laid from the last character to the first, because the pen still
  // moves towards larger coordinates. With line breaks, the last line is therefore placed first.
  const bool backwards = direction != TTextDirection::kDown;
  for (int n = 0; n < length; ++n) {
    const int i = backwards ? length - 1 - n : n;
    const char16_t c = text.CharAt(i);
    if (c == u'\n') {
      pen = static_cast<float>(-r);
      line += mLineStep;
      continue;
    }
    const TCachedGlyph* glyph = CachedGlyph(c, strokeRadius);
    if (i > 0) pen += static_cast<float>(KerningPixels(text.CharAt(i - 1), nullptr, *glyph));
    const TGlyphBitmap& bitmap = glyph->mBitmap;
    // The glyph's cell width in whole pixels, within which the mirrored and upward cases flip the
    // bitmap.
    const int b = RoundHalfAway(glyph->mAdvanceX + mExtraHorizontalSpacing);
    TPoint point;
    if (direction == TTextDirection::kDown) {
      // The stroked bitmap's extra rows would push an outline 2 r left of
      // its glyph; it stays centred on it like in the other directions.
      point = {TruncToInt(line) + position.mX + h - glyph->mTop - bitmap.mRows + 2 * r,
               TruncToInt(pen) + position.mY + glyph->mLeft};
    } else if (direction == TTextDirection::kMirrored) {
      // Puts the gap from the glyph's right side on its left: with r 0, a cell of 10, width 7 and
      // mLeft 1, the bitmap is offset by 10 - 7 - 1 = 2.
      point = {TruncToInt(pen) + position.mX + 2 * r + b - bitmap.mWidth - glyph->mLeft,
               TruncToInt(line) + position.mY + glyph->mTop};
    } else {
      // Upward text uses the same flip, but along y, since the pen runs vertically and lines
      // advance along x.
      point = {TruncToInt(line) + position.mX + h + glyph->mTop - static_cast<int>(mLineStep),
               TruncToInt(pen) + position.mY + 2 * r + b - bitmap.mWidth - glyph->mLeft};
    }
    DrawGlyphBitmapRotated(surface, point, color, bitmap, direction, opacity, maskMode, maskLimit);
    pen += GlyphAdvance(*glyph);
  }
  const float fr = static_cast<float>(r);
  // For downward and upward text the pen measures y and the line x, so the two swap places.
  end = direction == TTextDirection::kMirrored
            ? TPoint{TruncToInt(fr + pen), TruncToInt(fr + line)}
            : TPoint{TruncToInt(fr + line), TruncToInt(fr + pen)};
  return end;
}

TPoint TFreetypeFont::DrawTwoToneText(TPoint& end, TSurface& surface, const TPoint& position,
                                      const TString& text, const TColor& color,
                                      const TColor& secondColor, const float thresholds[2],
                                      float opacity) {
  if (DrawOnDevice(end, surface, [&](TFreetypeFont& font, TSurface& device, int scale) {
        // The thresholds compare coverage, not distance, so they are passed on unscaled.
        font.DrawTwoToneText(end, device, {position.mX * scale, position.mY * scale}, text, color,
                             secondColor, thresholds, opacity);
      })) {
    return end;
  }
  end = LayOutText(text, 0, [&](const TCachedGlyph& glyph, float pen, float line) {
    DrawGlyphBitmapTwoTone(surface,
                           {TruncToInt(pen) + position.mX + glyph.mLeft,
                            position.mY + glyph.mTop + TruncToInt(line)},
                           color, secondColor, thresholds, glyph.mBitmap, opacity);
  });
  return end;
}

}  // namespace velmora
