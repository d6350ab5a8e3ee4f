#pragma once

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/system/Colour.h"
#include "foundation/text/String.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

class TSurface;

// How text is laid out across the surface. Values outside these draw
// nothing.
enum class TTextDirection : int {
  kNormal = 0,
  // Turned a quarter clockwise, read top to bottom.
  kDown = 1,
  // Mirrored left to right.
  kMirrored = 2,
  // Turned a quarter anticlockwise, read bottom to top.
  kUp = 3,
};

// How glyphs meet a surface's alpha mask; values above these overwrite.
enum class TGlyphMaskMode : int {
  kIgnore = 0,
  // Blend where the mask holds coverage already and add to it up to the
  // limit.
  kAccumulate = 1,
  // Write the pixel and set the mask to the glyph's coverage.
  kOverwrite = 2,
};

// The font interface of the GUI: metrics, widths and drawing. The drawing
// operations write the end of the text into `end` and answer it.
class TFont : public TReferenceCountable {
 public:
  virtual float Height() const = 0;
  virtual float Width() const = 0;
  virtual bool IsBold() const = 0;
  virtual bool IsItalic() const = 0;
  virtual float UnderlinePosition() const = 0;
  virtual float MaxAdvance() const = 0;
  virtual float Ascender() const = 0;
  virtual float ExtraHorizontalSpacing() const = 0;
  virtual float ExtraVerticalSpacing() const = 0;
  virtual int CharWidth(char16_t c) = 0;
  virtual int TextWidth(const TString& text) = 0;
  virtual int TextHeight(const TString& text) = 0;
  // Pixels whose shaped coverage reaches the upper threshold get the colour,
  // those from the lower one on the second colour.
  virtual TPoint DrawTwoToneText(TPoint& end, TSurface& surface, const TPoint& position,
                                 const TString& text, const TColor& color,
                                 const TColor& secondColor, const float thresholds[2],
                                 float opacity) = 0;
  virtual TPoint DrawText(TPoint& end, TSurface& surface, const TPoint& position,
                          const TString& text, const TColor& color, float opacity,
                          TGlyphMaskMode maskMode, float maskLimit) = 0;
  // The outlines of the glyphs widened by the radius.
  virtual TPoint DrawStrokedText(TPoint& end, TSurface& surface, const TPoint& position,
                                 const TString& text, const TColor& color, int strokeRadius,
                                 float opacity, TGlyphMaskMode maskMode, float maskLimit) = 0;
  virtual TPoint DrawRotatedText(TPoint& end, TSurface& surface, const TPoint& position,
                                 const TString& text, const TColor& color, TTextDirection direction,
                                 float opacity, TGlyphMaskMode maskMode, float maskLimit) = 0;
  virtual TPoint DrawStrokedRotatedText(TPoint& end, TSurface& surface, const TPoint& position,
                                        const TString& text, const TColor& color, int strokeRadius,
                                        TTextDirection direction, float opacity,
                                        TGlyphMaskMode maskMode, float maskLimit) = 0;
};

}  // namespace velmora
