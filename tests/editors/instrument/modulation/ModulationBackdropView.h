#pragma once

#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/View.h"

namespace velmora {

namespace ModulationViewsTest {

// The body colour behind the views, as a chain shows them.
class TDeviceBackdropView : public TView {
 public:
  void Draw(TSurface& surface) override {
    surface.FillRect(AbsoluteRect(), MainThemeColor(TSkinColors::kBodyBack), 1.0f);
  }
};

}  // namespace ModulationViewsTest

}  // namespace velmora
