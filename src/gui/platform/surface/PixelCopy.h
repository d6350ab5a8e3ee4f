#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/surface/PixelFormat.h"

namespace velmora {

class TSurface;

// Raw access to a locked pixel buffer in its own format. Callers clip:
// rectangles lie inside both buffers, lengths are positive and a source
// surface has the copier's pixel format.
class TPixelCopy : public TReferenceCountable {
 public:
  TPixelCopy(const TPixelFormatDescription& format, int pitch) : mFormat(format), mPitch(pitch) {}

  virtual uint32_t PackedPixel(const TPoint& point) const = 0;
  virtual void SetPackedPixel(const TPoint& point, uint32_t packed) = 0;
  virtual void VerticalLine(const TPoint& point, int length, uint32_t packed) = 0;
  virtual void HorizontalLine(const TPoint& point, int length, uint32_t packed) = 0;
  virtual void FillRect(const TRect& rect, uint32_t packed) = 0;
  // Only for opacities between 0 and 1.
  virtual void BlendFillRect(const TRect& rect, uint32_t packed, float opacity) = 0;
  virtual void Copy(const TPoint& point, const TSurface& source, const TRect& sourceRect) = 0;
  // Nearest-neighbour stretch of the source rectangle onto the destination.
  virtual void ScaledCopy(const TRect& destRect, const TSurface& source,
                          const TRect& sourceRect) = 0;
  // Copies the pixels that differ from the source's packed colour key.
  virtual void KeyedCopy(const TPoint& point, const TSurface& source, const TRect& sourceRect) = 0;

  const TPixelFormatDescription& Format() const { return mFormat; }
  // In pixels for the 16- and 32-bit copiers, in bytes for the 24-bit one.
  int Pitch() const { return mPitch; }

 protected:
  TPixelFormatDescription mFormat;
  int mPitch;
};

// The copier of a buffer: 24 bits per pixel get the byte-triple copier, 32
// the 32-bit one, anything else the 16-bit one. The pitch is in bytes.
TPtr<TPixelCopy> CreatePixelCopy(const TPixelFormatDescription& format, uint8_t* pixels,
                                 int bytePitch);

}  // namespace velmora
