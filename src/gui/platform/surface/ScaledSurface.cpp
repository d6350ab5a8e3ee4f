/*
 * Draws in logical pixels on a device surface whose pixels are finer by a whole factor: positions,
 * sizes, line widths and radii are multiplied by the scale and the call is passed on. A source
 * rectangle is multiplied by the source's own scale instead, and several of the blits turn into
 * stretches when the two scales differ. Pixels, straight lines and rectangle outlines become
 * filled rectangles, while other shapes are drawn at the device's resolution. The clip rectangle
 * is kept here in logical pixels and repeated on the device, so both have to change together.
 */
#include "gui/platform/surface/ScaledSurface.h"

#include <algorithm>
#include <cstdlib>

namespace velmora {

// The device must not be null, as its size is read at once. A scale below 1 counts as 1, which
// also keeps the divisions valid. They round down: a device 1921 wide at scale 2 gives 960 logical
// pixels, and the last device column lies outside the clip. The size has to be set before
// SetClipRect, which intersects with it.
TScaledSurface::TScaledSurface(const TPtr<TSurface>& device, int scale)
    : mpDevice(device), mScale(std::max(scale, 1)) {
  const TSurfaceSize size = device->Size();
  mSize = TSurfaceSize{size.mWidth / mScale, size.mHeight / mScale};
  SetClipRect(TRect{0, 0, mSize.mWidth, mSize.mHeight});
}

TPtr<TSurface> ScaledSurfaceOver(const TPtr<TSurface>& device, int scale) {
  // At scale 1 or less the caller gets the device itself back, without a wrapper, and a null
  // device comes back as null. This check is what lets the constructor read the device freely.
  if (!device || scale <= 1) return device;
  return TPtr<TSurface>(new TScaledSurface(device, scale));
}

// Maps a position to the top left of its block and adds no centring; callers that want the middle
// add it themselves.
TPointF TScaledSurface::Device(const TPointF& point) const {
  const float scale = static_cast<float>(mScale);
  return TPointF{point.mX * scale, point.mY * scale};
}

TPointList TScaledSurface::Device(const TPointList& points) const {
  TPointList scaled;
  scaled.Reserve(points.Count());
  for (int i = 0; i < points.Count(); ++i) scaled.Append(Device(points[i]));
  return scaled;
}

// The rectangle is in the source's logical pixels, so this surface's scale plays no part. A 16x16
// rectangle stays 16x16 for a source of scale 1 and becomes 32x32 for one of scale 2. A null
// source counts as scale 1.
TRect TScaledSurface::SourceDevice(const TSurface* source, const TRect& rect) {
  return ScaleRect(rect, source ? source->DeviceScale() : 1);
}

// Handles a source whose scale differs from this surface's, and returns true when it has done the
// drawing, so the caller must stop. The destination keeps the logical size: at scale 2, a 10x10
// rectangle from a source of scale 1 drawn at (5, 5) fills 20x20 device pixels from (10, 10). A
// null source returns false and goes on to the caller's own device call.
bool TScaledSurface::StretchedForeign(const TPoint& point, TSurface* source,
                                      const TRect& sourceRect, float opacity) {
  if (!source || source->DeviceScale() == mScale) return false;
  const TPoint at = Device(point);
  mpDevice->StretchBlit(
      TRect{at.mX, at.mY, sourceRect.mWidth * mScale, sourceRect.mHeight * mScale},
      DeviceOf(source), SourceDevice(source, sourceRect), opacity, false);
  return true;
}

void TScaledSurface::SetClipRect(const TRect& rect) {
  // Trimmed to the logical size first, so a rectangle reaching past the edge can't open the device
  // columns left over by the rounded size.
  mClipRect = IntersectRects(rect, TRect{0, 0, mSize.mWidth, mSize.mHeight});
  mpDevice->SetClipRect(Device(mClipRect));
}

void TScaledSurface::SaveToFile(const TString& path, TImageFileFormat format) {
  mpDevice->SaveToFile(path, format);
}

void TScaledSurface::SaveRectToFile(const TString& path, const TRect& rect,
                                    TImageFileFormat format) {
  // The rectangle is logical but the device does the saving, so 100x50 at scale 2 asks for 200x100
  // device pixels.
  mpDevice->SaveRectToFile(path, Device(rect), format);
}

void TScaledSurface::LoadAlphaMask(const TString& path) { mpDevice->LoadAlphaMask(path); }

// ---- blits

void TScaledSurface::Blit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                          float opacity, bool useColorKey) {
  // Past this check both scales are equal, or the source is null, and the rectangle has the same
  // device size on both sides, so a plain copy is enough.
  if (StretchedForeign(point, source, sourceRect, opacity)) return;
  mpDevice->Blit(Device(point), DeviceOf(source), SourceDevice(source, sourceRect), opacity,
                 useColorKey);
}

void TScaledSurface::StretchBlit(const TRect& destRect, TSurface* source, const TRect& sourceRect,
                                 float opacity, bool smooth) {
  // No check for a differing scale is needed, because the two rectangles are scaled separately and
  // the stretch absorbs the difference.
  mpDevice->StretchBlit(Device(destRect), DeviceOf(source), SourceDevice(source, sourceRect),
                        opacity, smooth);
}

void TScaledSurface::BlitThroughAlphaMask(const TPoint& point, TSurface* source,
                                          const TRect& sourceRect, float opacity) {
  if (StretchedForeign(point, source, sourceRect, opacity)) return;
  mpDevice->BlitThroughAlphaMask(Device(point), DeviceOf(source), SourceDevice(source, sourceRect),
                                 opacity);
}

void TScaledSurface::BlitLuminanceAsAlpha(const TPoint& point, TSurface* source,
                                          const TRect& sourceRect, float opacity) {
  if (StretchedForeign(point, source, sourceRect, opacity)) return;
  mpDevice->BlitLuminanceAsAlpha(Device(point), DeviceOf(source), SourceDevice(source, sourceRect),
                                 opacity);
}

void TScaledSurface::TileBlit(const TRect& destRect, TSurface* source) {
  mpDevice->TileBlit(Device(destRect), DeviceOf(source));
}

void TScaledSurface::DrawColorThroughMask(const TPoint& point, const TColor& color, float opacity,
                                          TSurface* mask, const TRect& maskRect) {
  mpDevice->DrawColorThroughMask(Device(point), color, opacity, DeviceOf(mask),
                                 SourceDevice(mask, maskRect));
}

void TScaledSurface::DrawDuotoneThroughAlphaMask(const TPoint& point, const TColor& light,
                                                 const TColor& dark, float opacity,
                                                 TSurface* source, const TRect& sourceRect) {
  mpDevice->DrawDuotoneThroughAlphaMask(Device(point), light, dark, opacity, DeviceOf(source),
                                        SourceDevice(source, sourceRect));
}

void TScaledSurface::RecolorBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                                 const TRecolorList& recolors) {
  mpDevice->RecolorBlit(Device(point), DeviceOf(source), SourceDevice(source, sourceRect),
                        recolors);
}

void TScaledSurface::RecolorBlitWithAlpha(const TPoint& point, TSurface* source,
                                          const TRect& sourceRect, const TRecolorList& recolors) {
  mpDevice->RecolorBlitWithAlpha(Device(point), DeviceOf(source), SourceDevice(source, sourceRect),
                                 recolors);
}

void TScaledSurface::HardwareBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                                  bool useColorKey) {
  if (source && source->DeviceScale() != mScale) {
    // The rectangle passed on is still logical, since HardwareStretchBlit scales it. Scaling it
    // here as well would apply the factor twice.
    HardwareStretchBlit(TRect{point.mX, point.mY, sourceRect.mWidth, sourceRect.mHeight}, source,
                        sourceRect, false);
    return;
  }
  mpDevice->HardwareBlit(Device(point), DeviceOf(source), SourceDevice(source, sourceRect),
                         useColorKey);
}

void TScaledSurface::HardwareStretchBlit(const TRect& destRect, TSurface* source,
                                         const TRect& sourceRect, bool smooth) {
  mpDevice->HardwareStretchBlit(Device(destRect), DeviceOf(source),
                                SourceDevice(source, sourceRect), smooth);
}

void TScaledSurface::ColorizeRect(const TRect& rect, const TColor& light, const TColor& dark,
                                  float offset) {
  mpDevice->ColorizeRect(Device(rect), light, dark, offset);
}

void TScaledSurface::ColorizeRectExceptKey(const TRect& rect, const TColor& light,
                                           const TColor& dark, const TColor& key, float offset) {
  mpDevice->ColorizeRectExceptKey(Device(rect), light, dark, key, offset);
}

// ---- pixels

TColor TScaledSurface::InterpolatedPixel(const TPointF& point) const {
  // The middle of the logical pixel's block, so that whole positions read
  // the block's own colour.
  const float middle = static_cast<float>(mScale - 1) / 2.0f;
  // At scale 3 the middle is 1, so logical x 4 reads device x 13, the centre of 12 to 14. At scale
  // 2 it is 0.5, and x 4 reads 8.5, halfway between the block's two columns.
  const TPointF at = Device(point);
  return mpDevice->InterpolatedPixel(TPointF{at.mX + middle, at.mY + middle});
}

// Reads the top left device pixel of the block. That stands for the whole logical pixel while the
// block has one colour; anti-aliased edges and finer sources can leave it mixed.
TColor TScaledSurface::Pixel(const TPoint& point) const { return mpDevice->Pixel(Device(point)); }

uint32_t TScaledSurface::PackedPixel(const TPoint& point) const {
  return mpDevice->PackedPixel(Device(point));
}

void TScaledSurface::SetPixel(const TPoint& point, const TColor& color, float opacity) {
  FillRect(TRect{point.mX, point.mY, 1, 1}, color, opacity);
}

// Fills the whole block, 9 writes at scale 3. The value is in the device's own packing, the same
// that PackedPixel returns, so it needs no conversion.
void TScaledSurface::SetPackedPixel(const TPoint& point, uint32_t packed) {
  const TPoint at = Device(point);
  for (int y = 0; y < mScale; ++y) {
    for (int x = 0; x < mScale; ++x) mpDevice->SetPackedPixel({at.mX + x, at.mY + y}, packed);
  }
}

// ---- lines and rectangles

void TScaledSurface::DrawLine(const TPoint& from, const TPoint& to, const TColor& color,
                              float opacity) {
  // True means the line is already drawn; going on would blend it a second time.
  if (DrawStraightLine(from, to, color, opacity)) return;
  // Through the pixels' middles, one logical pixel wide.
  const auto middle = [](const TPoint& point) {
    return TPointF{static_cast<float>(point.mX) + 0.5f, static_cast<float>(point.mY) + 0.5f};
  };
  // The points stay logical here because DrawPolyline scales them. Adding the half before scaling
  // is what centres the line: at scale 4, pixel 0 becomes 0.5 and then device position 2, the
  // middle of its block.
  TPointList points;
  points.Append(middle(from));
  points.Append(middle(to));
  DrawPolyline(points, color, opacity, 1.0f);
}

void TScaledSurface::DrawVerticalLine(const TPoint& point, int length, const TColor& color,
                                      float opacity) {
  // The starting pixel counts towards the length: from y 2, a length of 5 covers rows 2 to 6.
  FillRect(TRect{point.mX, point.mY, 1, length}, color, opacity);
}

void TScaledSurface::DrawHorizontalLine(const TPoint& point, int length, const TColor& color,
                                        float opacity) {
  FillRect(TRect{point.mX, point.mY, length, 1}, color, opacity);
}

void TScaledSurface::DrawRect(const TRect& rect, const TColor& color, float opacity) {
  if (!RectsOverlap(rect, mClipRect)) return;
  // The four sides as the plain surface draws them, corners twice.
  const TRect sides[4] = {{rect.mX, rect.mY, 1, rect.mHeight},
                          {rect.mX + rect.mWidth - 1, rect.mY, 1, rect.mHeight},
                          {rect.mX, rect.mY, rect.mWidth, 1},
                          {rect.mX, rect.mY + rect.mHeight - 1, rect.mWidth, 1}};
  // At partial opacity the order and overlap show: white at 0.5 over black gives about half
  // brightness along the sides but three quarters at the corners, which are blended twice.
  for (const TRect& side : sides) FillRect(side, color, opacity);
}

// SetPixel, the vertical and horizontal lines and DrawRect all end here. Position and size take
// the same whole factor, so neighbouring rectangles still meet without gap or overlap: at scale 3,
// x 3 with width 2 covers 9 to 14, and the next one starts at 15.
void TScaledSurface::FillRect(const TRect& rect, const TColor& color, float opacity) {
  mpDevice->FillRect(Device(rect), color, opacity);
}

// ---- anti-aliased shapes

void TScaledSurface::DrawPolyline(const TPointList& points, const TColor& color, float opacity,
                                  float lineWidth) {
  // The width is a length like the coordinates, so it has to grow with them: 1.5 at scale 2
  // becomes 3 device pixels. Left unscaled, lines would look thinner as the scale rises.
  mpDevice->DrawPolyline(Device(points), color, opacity, lineWidth * static_cast<float>(mScale));
}

void TScaledSurface::DrawPolygon(const TPointList& points, const TColor& color, float opacity,
                                 float lineWidth) {
  mpDevice->DrawPolygon(Device(points), color, opacity, lineWidth * static_cast<float>(mScale));
}

void TScaledSurface::FillPolygon(const TPointList& points, const TColor& color, float opacity) {
  mpDevice->FillPolygon(Device(points), color, opacity);
}

void TScaledSurface::DrawRoundedRect(const TRect& rect, const TColor& color, float opacity,
                                     float lineWidth, float radiusTopLeft, float radiusTopRight,
                                     float radiusBottomLeft, float radiusBottomRight) {
  // Radii take the same factor as the rectangle, which keeps the shape's proportions: a radius of
  // 4 on a width of 20 becomes 8 on 40 at scale 2.
  const float scale = static_cast<float>(mScale);
  mpDevice->DrawRoundedRect(Device(rect), color, opacity, lineWidth * scale, radiusTopLeft * scale,
                            radiusTopRight * scale, radiusBottomLeft * scale,
                            radiusBottomRight * scale);
}

void TScaledSurface::DrawEllipse(const TPointF& centre, float radiusX, float radiusY,
                                 const TColor& color, float opacity, float lineWidth) {
  // The centre is scaled in floating point, so a centre between pixels survives: 10.5 at scale 3
  // becomes 31.5.
  const float scale = static_cast<float>(mScale);
  mpDevice->DrawEllipse(Device(centre), radiusX * scale, radiusY * scale, color, opacity,
                        lineWidth * scale);
}

void TScaledSurface::FillEllipse(const TPointF& centre, float radiusX, float radiusY,
                                 const TColor& color, float opacity) {
  const float scale = static_cast<float>(mScale);
  mpDevice->FillEllipse(Device(centre), radiusX * scale, radiusY * scale, color, opacity);
}

}  // namespace velmora
