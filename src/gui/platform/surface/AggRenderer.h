#pragma once

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/system/Colour.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/surface/PixelFormat.h"
#include "gui/platform/surface/Surface.h"

namespace velmora {

// Draws a surface's anti-aliased shapes straight into its locked buffer.
// The surface culls shapes by their boxes before it calls the renderer.
class TPixelCopyAggRenderer : public TReferenceCountable {
 public:
  virtual void DrawRoundedRect(const TRect& rect, const TColor& color, float opacity,
                               float lineWidth, float radiusTopLeft, float radiusTopRight,
                               float radiusBottomLeft, float radiusBottomRight) = 0;
  virtual void DrawPolyline(const TPointList& points, const TColor& color, float opacity,
                            float lineWidth) = 0;
  virtual void DrawPolygon(const TPointList& points, const TColor& color, float opacity,
                           float lineWidth) = 0;
  virtual void FillPolygon(const TPointList& points, const TColor& color, float opacity) = 0;
  virtual void DrawEllipse(const TPointF& centre, float radiusX, float radiusY, const TColor& color,
                           float opacity, float lineWidth) = 0;
  virtual void FillEllipse(const TPointF& centre, float radiusX, float radiusY, const TColor& color,
                           float opacity) = 0;
};

// The renderer of a locked surface in the format: 1 RGB565, 2 BGR24,
// 3 BGRA32, anything else RGB555. Reads the surface's pixels, size and
// pitch once.
TPtr<TPixelCopyAggRenderer> CreateAggRenderer(TPixelFormatId formatId, TSurface& surface);

// The steps of an ellipse of the radii: trunc(2 pi / (2 acos(ra / (ra + 1/8))))
// with ra the mean radius.
int EllipseSteps(double radiusX, double radiusY);

}  // namespace velmora
