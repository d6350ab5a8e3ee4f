#pragma once

#include <string>

#include "foundation/text/String.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

// Device pixels per logical pixel of the interface: 1 or 2 for the whole
// process. Views lay out and draw in logical pixels; the windows, surfaces
// and fonts of the platform multiply.
int UiScale();
// Fixes the scale (1 or 2; anything else counts as 1). Tests set it, the
// graph port chooses it once at its first start.
void SetUiScale(int scale);
bool IsUiScaleChosen();

// The rectangle multiplied by the scale.
TRect ScaleRect(const TRect& rect, int scale);
// At the interface's scale: device pixels of logical ones, and logical
// pixels of device ones (rounded down, also below 0).
int DevicePixels(int logical);
int LogicalPixels(int device);
TPoint LogicalPoint(const TPoint& device);
// The logical rectangle covering every pixel of the device one.
TRect LogicalRectCovering(const TRect& device);

// The scale for the override text (VELMORA_UI_SCALE, null when unset) and
// the X server's "Xft.dpi" text (null when unset): a valid override wins,
// an invalid one is ignored with a log line; else 2 from 144 dpi on.
int ChooseUiScale(const char* overrideText, const char* dpiText);
// The value of a resource in X resource-manager text ("name:\tvalue"
// lines); empty when missing.
std::string ResourceValue(const std::string& resources, const std::string& name);

// The file of an image drawn for the scale, beside the 1x one:
// "Name@2x.png" for "Name.png".
TString ScaledImagePath(const TString& path, int scale);

}  // namespace velmora
