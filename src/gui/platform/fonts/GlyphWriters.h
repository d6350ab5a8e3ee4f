#pragma once

#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FreetypeFont.h"

namespace velmora {

// Write one glyph bitmap into a locked surface at the point, clipped to the
// surface's clip rectangle. Grey coverage is shaped by the coverage table
// the colour's brightness picks.
void DrawGlyphBitmap(TSurface& surface, const TPoint& position, const TColor& color,
                     const TGlyphBitmap& bitmap, float opacity, TGlyphMaskMode maskMode,
                     float maskLimit);
void DrawGlyphBitmapRotated(TSurface& surface, const TPoint& position, const TColor& color,
                            const TGlyphBitmap& bitmap, TTextDirection direction, float opacity,
                            TGlyphMaskMode maskMode, float maskLimit);
// Shaped coverage from the upper threshold on gets the colour, from the
// lower one on the second colour; nothing is blended.
void DrawGlyphBitmapTwoTone(TSurface& surface, const TPoint& position, const TColor& color,
                            const TColor& secondColor, const float thresholds[2],
                            const TGlyphBitmap& bitmap, float opacity);

// The coverage table for text of the colour: the dark one for colours of
// HSV value up to 0.25.
const float* CoverageTableFor(const TColor& color);

}  // namespace velmora
