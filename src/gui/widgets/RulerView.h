#pragma once

#include <cstdint>

#include "gui/views/View.h"
#include "gui/widgets/PixelTimeConverter.h"

namespace velmora {

// Which edge a ruler's ticks grow from; labels sit at the other side.
enum TRulerOrientation : int32_t {
  kRulerTicksFromTop = 0,
  kRulerTicksFromBottom = 1,
  kRulerTicksFromLeft = 2,
  kRulerTicksFromRight = 3
};

// The scale beside a map or graph: ticks at the converter's minor steps,
// longer ones with labels at its major steps, over the visible part only.
// The editor changes the converter's zoom and invalidates the ruler. GUI
// role.
class TRulerView : public TView {
 public:
  TRulerView(const TPtr<TPixelTimeConverter>& converter, TRulerOrientation orientation);

  TPixelTimeConverter* Converter() const { return mpConverter.Get(); }
  TRulerOrientation Orientation() const { return mOrientation; }

  void Draw(TSurface& surface) override;

 private:
  bool IsHorizontal() const {
    return mOrientation == kRulerTicksFromTop || mOrientation == kRulerTicksFromBottom;
  }
  void DrawTick(TSurface& surface, int32_t pixel, bool major, const TColor& color);
  void DrawLabel(TSurface& surface, int32_t pixel, int32_t boxLength, const TString& text,
                 const TColor& color);

  TPtr<TPixelTimeConverter> mpConverter;
  TRulerOrientation mOrientation;
};

}  // namespace velmora
