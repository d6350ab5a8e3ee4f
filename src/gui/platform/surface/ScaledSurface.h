#pragma once

#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/UiScale.h"

namespace velmora {

// A surface in logical pixels over a device surface `scale` times as large:
// every coordinate, size and line width is multiplied on the way down, so
// that lines and rectangle edges cover whole device pixels and shapes go
// through the anti-aliasing at the device's resolution. Text is drawn by
// the fonts at the device's size (TFreetypeFont). Blits between scaled
// surfaces copy device pixels; a source of another scale is stretched
// (nearest, its colour key unused).
class TScaledSurface : public TSurface {
 public:
  TScaledSurface(const TPtr<TSurface>& device, int scale);

  TSurfaceSize Size() const override { return mSize; }
  int BitsPerPixel() const override { return mpDevice->BitsPerPixel(); }
  const TRect& ClipRect() const override { return mClipRect; }
  void SetClipRect(const TRect& rect) override;
  bool HasColorKey() const override { return mpDevice->HasColorKey(); }
  TColor ColorKey() const override { return mpDevice->ColorKey(); }
  void SetColorKey(const TColor& color) override { mpDevice->SetColorKey(color); }
  void* NativeSurface() const override { return mpDevice->NativeSurface(); }
  bool CopyToClipboard() override { return mpDevice->CopyToClipboard(); }
  // Device pixels: the file shows what the screen shows.
  void SaveToFile(const TString& path, TImageFileFormat format) override;
  void SaveRectToFile(const TString& path, const TRect& rect, TImageFileFormat format) override;
  bool IsActive() const override { return mpDevice->IsActive(); }
  bool Activate() override { return mpDevice->Activate(); }
  void Deactivate() override { mpDevice->Deactivate(); }
  bool Lock() override { return mpDevice->Lock(); }
  bool IsLocked() const override { return mpDevice->IsLocked(); }
  bool Unlock() override { return mpDevice->Unlock(); }
  void SetRestoreCallback(const TRestoreCallback& callback) override {
    mpDevice->SetRestoreCallback(callback);
  }
  // The device's mask, in device pixels.
  TAlphaMask* AlphaMask() const override { return mpDevice->AlphaMask(); }
  void CreateAlphaMask(float opacity) override { mpDevice->CreateAlphaMask(opacity); }
  void LoadAlphaMask(const TString& path) override;
  void Fill(const TColor& color) override { mpDevice->Fill(color); }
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
  void HardwareBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                    bool useColorKey) override;
  void HardwareStretchBlit(const TRect& destRect, TSurface* source, const TRect& sourceRect,
                           bool smooth) override;
  void ColorizeRect(const TRect& rect, const TColor& light, const TColor& dark,
                    float offset) override;
  void ColorizeRectExceptKey(const TRect& rect, const TColor& light, const TColor& dark,
                             const TColor& key, float offset) override;
  // The top-left device pixel of the logical one.
  TColor InterpolatedPixel(const TPointF& point) const override;
  TColor Pixel(const TPoint& point) const override;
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
  // Measured with the logical fonts, as at scale 1.
  int TextWidth(const TString& text, TFontRole role) const override {
    return mpDevice->TextWidth(text, role);
  }
  int TextHeight(const TString& text, TFontRole role) const override {
    return mpDevice->TextHeight(text, role);
  }
  int CharWidth(char16_t c, TFontRole role) const override { return mpDevice->CharWidth(c, role); }
  TPoint DrawText(const TPoint& position, const TString& text, const TColor& color,
                  TFontRole role) override;
  TPoint DrawRotatedText(const TPoint& position, const TString& text, const TColor& color,
                         TTextDirection direction, TFontRole role) override;
  int LuminanceHistogram(double bins[256], double& mean) const override {
    return mpDevice->LuminanceHistogram(bins, mean);
  }
  uint8_t* Pixels() const override { return mpDevice->Pixels(); }
  int Pitch() const override { return mpDevice->Pitch(); }
  TColor UnpackColor(uint32_t packed) const override { return mpDevice->UnpackColor(packed); }
  uint32_t PackColor(const TColor& color) const override { return mpDevice->PackColor(color); }
  uint32_t PackedPixel(const TPoint& point) const override;
  void SetPackedPixel(const TPoint& point, uint32_t packed) override;
  int DeviceScale() const override { return mScale; }
  TSurface* DeviceSurface() override { return mpDevice.Get(); }
  const TSurface* DeviceSurface() const override { return mpDevice.Get(); }

 private:
  TPoint Device(const TPoint& point) const { return {point.mX * mScale, point.mY * mScale}; }
  TRect Device(const TRect& rect) const { return ScaleRect(rect, mScale); }
  TPointF Device(const TPointF& point) const;
  TPointList Device(const TPointList& points) const;
  // A source's rectangle in its own device pixels.
  static TRect SourceDevice(const TSurface* source, const TRect& rect);
  static TSurface* DeviceOf(TSurface* source) { return source ? source->DeviceSurface() : nullptr; }
  // A source of another scale goes through a stretch; true when it did.
  bool StretchedForeign(const TPoint& point, TSurface* source, const TRect& sourceRect,
                        float opacity);

  TPtr<TSurface> mpDevice;
  int mScale;
  TSurfaceSize mSize;
  TRect mClipRect;
};

// The surface for views: the device surface itself at scale 1, else a
// scaled surface over it (whose sides must divide by the scale).
TPtr<TSurface> ScaledSurfaceOver(const TPtr<TSurface>& device, int scale);

}  // namespace velmora
