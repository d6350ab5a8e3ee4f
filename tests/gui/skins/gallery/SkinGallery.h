#pragma once

namespace velmora {

class TSurface;

namespace SkinGallery {

// Each section draws every operation of its group in every state in rows
// starting at `top`, every rectangle multiplied by `scale` (1 or 2), within
// `width` pixels of the surface, with the skin and theme that are current.
// It answers the first row below what it drew.
int DrawButtonSection(TSurface& surface, int top, int width, int scale);
int DrawSliderSection(TSurface& surface, int top, int width, int scale);
int DrawTextPanelSection(TSurface& surface, int top, int width, int scale);

}  // namespace SkinGallery
}  // namespace velmora
