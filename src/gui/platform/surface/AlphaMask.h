#pragma once

#include <cstdint>

#include "foundation/memory/Array.h"
#include "foundation/memory/ReferenceCountable.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

// One opacity per pixel of a surface, 0 to 1 across the interface.
class TAlphaMask : public TReferenceCountable {
 public:
  virtual TSurfaceSize Size() const = 0;
  virtual float InterpolatedAlphaAt(const TPointF& point) const = 0;
  virtual float AlphaAt(const TPoint& point) const = 0;
  virtual void SetAlpha(const TPoint& point, float opacity) = 0;
  virtual void Fill(float opacity) = 0;
  // Copies a rectangle of the source's opacities to the point; the caller
  // keeps both rectangles inside their masks.
  virtual void CopyFrom(const TPoint& point, const TAlphaMask& source, const TRect& sourceRect) = 0;
  virtual void StretchCopyFrom(const TRect& destRect, const TAlphaMask& source,
                               const TRect& sourceRect, bool smooth) = 0;
};

// The opacity byte of a float opacity: the low 8 bits of trunc(a * 255),
// 0 for not-a-number.
uint8_t OpacityToAlphaByte(float opacity);

// Opacities as bytes, rows top to bottom, 0 transparent and 255 opaque.
class TPixelCopyAlphaMask : public TAlphaMask {
 public:
  TPixelCopyAlphaMask(const TSurfaceSize& size, float opacity);

  TSurfaceSize Size() const override { return mSize; }
  float InterpolatedAlphaAt(const TPointF& point) const override;
  float AlphaAt(const TPoint& point) const override;
  void SetAlpha(const TPoint& point, float opacity) override;
  void Fill(float opacity) override;
  void CopyFrom(const TPoint& point, const TAlphaMask& source, const TRect& sourceRect) override;
  void StretchCopyFrom(const TRect& destRect, const TAlphaMask& source, const TRect& sourceRect,
                       bool smooth) override;

  uint8_t AlphaByte(const TPoint& point) const { return mData[point.mY * mSize.mWidth + point.mX]; }
  uint8_t InterpolatedAlphaByte(const TPointF& point) const;
  void SetAlphaByte(const TPoint& point, uint8_t value) {
    mData[point.mY * mSize.mWidth + point.mX] = value;
  }
  // Replaces the whole data by a copy of the bytes.
  void AssignBytes(const TArray<uint8_t>& bytes);
  const TArray<uint8_t>& Bytes() const { return mData; }

 private:
  TSurfaceSize mSize;
  TArray<uint8_t> mData;
};

}  // namespace velmora
