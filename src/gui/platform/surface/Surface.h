#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/system/Colour.h"
#include "foundation/text/String.h"
#include "foundation/threads/MemberCallback.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

class TAlphaMask;
enum class TFontRole : int;
enum class TTextDirection : int;

// One entry of a recolouring table: pixels of the source colour become the
// replacement at the opacity.
struct TRecolorEntry {
  TColor mSourceColor;
  TColor mReplacement;
  float mOpacity = 1.0f;
};
using TRecolorList = TList<TRecolorEntry>;
using TPointList = TList<TPointF>;
// Called after a lost surface came back, so that its owner redraws or
// reloads it.
using TRestoreCallback = TCallbackSlot<>;

// The image files a surface region can be saved as; any other value
// writes a BMP.
enum class TImageFileFormat : int {
  kBmp = 0,
  kTiff = 1,
  kPng = 2,
  kPalettePng = 3,
  kJpeg = 4,
};

// The drawing interface every pixel of the GUI goes through. Opacities are
// floats: 0 or less (or not a number) draws nothing, 1 or more writes the
// colour, anything between blends. Drawing needs a locked surface and
// stays inside the clip rectangle.
class TSurface : public TReferenceCountable {
 public:
  virtual TSurfaceSize Size() const = 0;
  virtual int BitsPerPixel() const = 0;
  virtual const TRect& ClipRect() const = 0;
  virtual void SetClipRect(const TRect& rect) = 0;
  virtual bool HasColorKey() const = 0;
  virtual TColor ColorKey() const = 0;
  virtual void SetColorKey(const TColor& color) = 0;
  virtual void* NativeSurface() const = 0;
  virtual bool CopyToClipboard() = 0;
  virtual void SaveToFile(const TString& path, TImageFileFormat format) = 0;
  virtual void SaveRectToFile(const TString& path, const TRect& rect, TImageFileFormat format) = 0;
  virtual bool IsActive() const = 0;
  virtual bool Activate() = 0;
  virtual void Deactivate() = 0;
  virtual bool Lock() = 0;
  virtual bool IsLocked() const = 0;
  virtual bool Unlock() = 0;
  virtual void SetRestoreCallback(const TRestoreCallback& callback) = 0;
  virtual TAlphaMask* AlphaMask() const = 0;
  virtual void CreateAlphaMask(float opacity) = 0;
  // A mask from an image file's alpha, or its brightness without one.
  virtual void LoadAlphaMask(const TString& path) = 0;
  virtual void Fill(const TColor& color) = 0;
  virtual void Blit(const TPoint& point, TSurface* source, const TRect& sourceRect, float opacity,
                    bool useColorKey) = 0;
  virtual void StretchBlit(const TRect& destRect, TSurface* source, const TRect& sourceRect,
                           float opacity, bool smooth) = 0;
  virtual void BlitThroughAlphaMask(const TPoint& point, TSurface* source, const TRect& sourceRect,
                                    float opacity) = 0;
  virtual void BlitLuminanceAsAlpha(const TPoint& point, TSurface* source, const TRect& sourceRect,
                                    float opacity) = 0;
  virtual void TileBlit(const TRect& destRect, TSurface* source) = 0;
  virtual void DrawColorThroughMask(const TPoint& point, const TColor& color, float opacity,
                                    TSurface* mask, const TRect& maskRect) = 0;
  virtual void DrawDuotoneThroughAlphaMask(const TPoint& point, const TColor& light,
                                           const TColor& dark, float opacity, TSurface* source,
                                           const TRect& sourceRect) = 0;
  virtual void RecolorBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                           const TRecolorList& recolors) = 0;
  virtual void RecolorBlitWithAlpha(const TPoint& point, TSurface* source, const TRect& sourceRect,
                                    const TRecolorList& recolors) = 0;
  virtual void HardwareBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                            bool useColorKey) = 0;
  virtual void HardwareStretchBlit(const TRect& destRect, TSurface* source, const TRect& sourceRect,
                                   bool smooth) = 0;
  virtual void ColorizeRect(const TRect& rect, const TColor& light, const TColor& dark,
                            float offset) = 0;
  virtual void ColorizeRectExceptKey(const TRect& rect, const TColor& light, const TColor& dark,
                                     const TColor& key, float offset) = 0;
  virtual TColor InterpolatedPixel(const TPointF& point) const = 0;
  virtual TColor Pixel(const TPoint& point) const = 0;
  virtual void SetPixel(const TPoint& point, const TColor& color, float opacity) = 0;
  virtual void DrawLine(const TPoint& from, const TPoint& to, const TColor& color,
                        float opacity) = 0;
  virtual void DrawVerticalLine(const TPoint& point, int length, const TColor& color,
                                float opacity) = 0;
  virtual void DrawHorizontalLine(const TPoint& point, int length, const TColor& color,
                                  float opacity) = 0;
  virtual void DrawRect(const TRect& rect, const TColor& color, float opacity) = 0;
  virtual void FillRect(const TRect& rect, const TColor& color, float opacity) = 0;
  virtual void DrawPolyline(const TPointList& points, const TColor& color, float opacity,
                            float lineWidth) = 0;
  virtual void DrawPolygon(const TPointList& points, const TColor& color, float opacity,
                           float lineWidth) = 0;
  virtual void FillPolygon(const TPointList& points, const TColor& color, float opacity) = 0;
  virtual void DrawRoundedRect(const TRect& rect, const TColor& color, float opacity,
                               float lineWidth, float radiusTopLeft, float radiusTopRight,
                               float radiusBottomLeft, float radiusBottomRight) = 0;
  // Ellipses of equal radii.
  virtual void DrawCircle(const TPointF& centre, float radius, const TColor& color, float opacity,
                          float lineWidth) {
    DrawEllipse(centre, radius, radius, color, opacity, lineWidth);
  }
  virtual void FillCircle(const TPointF& centre, float radius, const TColor& color, float opacity) {
    FillEllipse(centre, radius, radius, color, opacity);
  }
  virtual void DrawEllipse(const TPointF& centre, float radiusX, float radiusY, const TColor& color,
                           float opacity, float lineWidth) = 0;
  virtual void FillEllipse(const TPointF& centre, float radiusX, float radiusY, const TColor& color,
                           float opacity) = 0;
  // Text in the graph port's font of the role; without that font nothing
  // is drawn and texts measure 0.
  virtual int TextWidth(const TString& text, TFontRole role) const = 0;
  virtual int TextHeight(const TString& text, TFontRole role) const = 0;
  virtual int CharWidth(char16_t c, TFontRole role) const = 0;
  // The pen position after the text.
  virtual TPoint DrawText(const TPoint& position, const TString& text, const TColor& color,
                          TFontRole role) = 0;
  virtual TPoint DrawRotatedText(const TPoint& position, const TString& text, const TColor& color,
                                 TTextDirection direction, TFontRole role) = 0;
  // Counts the whole surface's pixels by brightness; answers the count.
  virtual int LuminanceHistogram(double bins[256], double& mean) const = 0;
  virtual uint8_t* Pixels() const = 0;
  virtual int Pitch() const = 0;
  virtual TColor UnpackColor(uint32_t packed) const = 0;
  virtual uint32_t PackColor(const TColor& color) const = 0;
  virtual uint32_t PackedPixel(const TPoint& point) const = 0;
  virtual void SetPackedPixel(const TPoint& point, uint32_t packed) = 0;
  // Device pixels per unit of this surface's coordinates: 1, or the
  // interface's scale for a surface views draw on in logical pixels.
  virtual int DeviceScale() const { return 1; }
  // The surface holding the device pixels: this one, or the one a scaled
  // surface draws on. Pixels() and Pitch() are always the device's.
  virtual TSurface* DeviceSurface() { return this; }
  virtual const TSurface* DeviceSurface() const { return this; }

 protected:
  // A line along a row or a column, from the smaller end and as long as
  // the ends lie apart, through the straight-line calls; false for a
  // slanted one.
  bool DrawStraightLine(const TPoint& from, const TPoint& to, const TColor& color, float opacity) {
    const auto distance = [](int a, int b) { return a < b ? b - a : a - b; };
    if (from.mX == to.mX) {
      DrawVerticalLine({from.mX, std::min(from.mY, to.mY)}, distance(from.mY, to.mY), color,
                       opacity);
      return true;
    }
    if (from.mY == to.mY) {
      DrawHorizontalLine({std::min(from.mX, to.mX), from.mY}, distance(from.mX, to.mX), color,
                         opacity);
      return true;
    }
    return false;
  }
};

}  // namespace velmora
