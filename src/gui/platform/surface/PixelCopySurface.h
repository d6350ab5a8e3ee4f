#pragma once

#include "gui/platform/surface/AggRenderer.h"
#include "gui/platform/surface/AlphaMask.h"
#include "gui/platform/surface/PixelCopy.h"
#include "gui/platform/surface/Surface.h"

namespace velmora {

// The software surface: every drawing operation on the locked buffer, in
// one of the four pixel formats. What needs the device (locking, colour
// packing, hardware blits, the clipboard, activation) is left to it.
class TPixelCopySurface : public TSurface {
 public:
  explicit TPixelCopySurface(const TSurfaceSize& size);
  ~TPixelCopySurface() override;

  TSurfaceSize Size() const override { return mSize; }
  const TRect& ClipRect() const override { return mClipRect; }
  void SetClipRect(const TRect& rect) override;
  bool HasColorKey() const override { return mColorKeyEnabled; }
  TColor ColorKey() const override { return mColorKey; }
  void SetColorKey(const TColor& color) override;
  void SaveToFile(const TString& path, TImageFileFormat format) override;
  void SaveRectToFile(const TString& path, const TRect& rect, TImageFileFormat format) override;
  TAlphaMask* AlphaMask() const override { return mpAlphaMask.Get(); }
  void CreateAlphaMask(float opacity) override;
  void LoadAlphaMask(const TString& path) override;
  void Fill(const TColor& color) override;

  void Blit(const TPoint& point, TSurface* source, const TRect& sourceRect, float opacity,
            bool useColorKey) override;
  void StretchBlit(const TRect& destRect, TSurface* source, const TRect& sourceRect, float opacity,
                   bool smooth) override;
  void BlitThroughAlphaMask(const TPoint& point, TSurface* source, const TRect& sourceRect,
                            float opacity) override;
  void BlitLuminanceAsAlpha(const TPoint& point, TSurface* source, const TRect& sourceRect,
                            float opacity) override;
  void TileBlit(const TRect& destRect, TSurface* source) override;
  void DrawColorThroughMask(const TPoint& point, const TColor& color, float opacity, TSurface* mask,
                            const TRect& maskRect) override;
  void DrawDuotoneThroughAlphaMask(const TPoint& point, const TColor& light, const TColor& dark,
                                   float opacity, TSurface* source,
                                   const TRect& sourceRect) override;
  void RecolorBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                   const TRecolorList& recolors) override;
  void RecolorBlitWithAlpha(const TPoint& point, TSurface* source, const TRect& sourceRect,
                            const TRecolorList& recolors) override;
  void ColorizeRect(const TRect& rect, const TColor& light, const TColor& dark,
                    float offset) override;
  void ColorizeRectExceptKey(const TRect& rect, const TColor& light, const TColor& dark,
                             const TColor& key, float offset) override;

  TColor InterpolatedPixel(const TPointF& point) const override;
  TColor Pixel(const TPoint& point) const override {
    return UnpackColor(mpPixelCopy->PackedPixel(point));
  }
  void SetPixel(const TPoint& point, const TColor& color, float opacity) override;
  void DrawLine(const TPoint& from, const TPoint& to, const TColor& color, float opacity) override;
  void DrawVerticalLine(const TPoint& point, int length, const TColor& color,
                        float opacity) override;
  void DrawHorizontalLine(const TPoint& point, int length, const TColor& color,
                          float opacity) override;
  void DrawRect(const TRect& rect, const TColor& color, float opacity) override;
  void FillRect(const TRect& rect, const TColor& color, float opacity) override;
  void DrawPolyline(const TPointList& points, const TColor& color, float opacity,
                    float lineWidth) override;
  void DrawPolygon(const TPointList& points, const TColor& color, float opacity,
                   float lineWidth) override;
  void FillPolygon(const TPointList& points, const TColor& color, float opacity) override;
  void DrawRoundedRect(const TRect& rect, const TColor& color, float opacity, float lineWidth,
                       float radiusTopLeft, float radiusTopRight, float radiusBottomLeft,
                       float radiusBottomRight) override;
  void DrawEllipse(const TPointF& centre, float radiusX, float radiusY, const TColor& color,
                   float opacity, float lineWidth) override;
  void FillEllipse(const TPointF& centre, float radiusX, float radiusY, const TColor& color,
                   float opacity) override;
  int TextWidth(const TString& text, TFontRole role) const override;
  int TextHeight(const TString& text, TFontRole role) const override;
  int CharWidth(char16_t c, TFontRole role) const override;
  TPoint DrawText(const TPoint& position, const TString& text, const TColor& color,
                  TFontRole role) override;
  TPoint DrawRotatedText(const TPoint& position, const TString& text, const TColor& color,
                         TTextDirection direction, TFontRole role) override;
  int LuminanceHistogram(double bins[256], double& mean) const override;
  uint8_t* Pixels() const override { return mpPixels; }
  int Pitch() const override { return mPitch; }
  uint32_t PackedPixel(const TPoint& point) const override {
    return mpPixelCopy->PackedPixel(point);
  }
  void SetPackedPixel(const TPoint& point, uint32_t packed) override;

  TPixelCopy* PixelCopy() const { return mpPixelCopy.Get(); }
  TPixelCopyAggRenderer* Renderer() const { return mpRenderer.Get(); }

 protected:
  // The device calls these when its lock succeeds and when it unlocks: a
  // buffer that moved or changed its pitch gets a new copier and renderer.
  void AttachLockedBuffer(uint8_t* pixels, int pitch, const TPixelFormatDescription& format);
  void DetachLockedBuffer();
  void SetRenderer(const TPtr<TPixelCopyAggRenderer>& renderer) { mpRenderer = renderer; }

 private:
  // The blend of the colour over the pixel at the weight; no clipping.
  void BlendPixel(const TPoint& point, const TColor& color, int weight);
  // Writes the colour at opacities of 1 or more, else blends; not above 0
  // is skipped.
  void PutPixel(const TPoint& point, const TColor& color, float opacity);
  // The destination of a blit at the point, clipped, with its source
  // rectangle; false when nothing is left.
  bool ClipBlit(const TPoint& point, const TRect& sourceRect, TRect& dest, TRect& source) const;
  // Whether a shape of the opacity and box can show inside the clip.
  bool ShapeBoxVisible(float opacity, float left, float top, float width, float height) const;
  bool OutlineVisible(const TPointList& points, float opacity, float lineWidth) const;
  // The recolour blits: blended into the pixels, or written with the
  // entry's opacity going into this surface's alpha mask.
  void Recolor(const TPoint& point, TSurface* source, const TRect& sourceRect,
               const TRecolorList& recolors, bool intoMask);
  void Colorize(const TRect& rect, const TColor& light, const TColor& dark, const TColor* key,
                float offset);

  TSurfaceSize mSize;
  TRect mClipRect;
  uint8_t* mpPixels = nullptr;
  int mPitch = 0;
  bool mColorKeyEnabled = false;
  TColor mColorKey;
  TPtr<TPixelCopy> mpPixelCopy;
  TPtr<TPixelCopyAggRenderer> mpRenderer;
  TPtr<TAlphaMask> mpAlphaMask;
};

}  // namespace velmora
