#pragma once

#include <cstdint>
#include <memory>

#include "gui/platform/surface/Geometry.h"
#include "gui/platform/surface/PixelFormat.h"

namespace velmora {

// The device's pixel memory behind one surface. Calls answer device
// results (DeviceErrors.h): a transfer still reading the pixels answers
// "still drawing", a surface of a device that went away "surface lost".
class TNativeSurface {
 public:
  virtual ~TNativeSurface() = default;
  virtual TSurfaceSize Size() const = 0;
  virtual TPixelFormatDescription PixelFormat() const = 0;
  virtual int32_t Lock(uint8_t*& pixels, int& pitch) = 0;
  virtual int32_t Unlock() = 0;
  virtual int32_t Restore() = 0;
};

// Pixel memory on the heap, for devices without shared memory and for
// images that never reach the screen.
class THeapNativeSurface : public TNativeSurface {
 public:
  THeapNativeSurface(const TSurfaceSize& size, const TPixelFormatDescription& format);

  TSurfaceSize Size() const override { return mSize; }
  TPixelFormatDescription PixelFormat() const override { return mFormat; }
  int32_t Lock(uint8_t*& pixels, int& pitch) override;
  int32_t Unlock() override;
  int32_t Restore() override;

 private:
  TSurfaceSize mSize;
  TPixelFormatDescription mFormat;
  int mPitch = 0;
  std::unique_ptr<uint8_t[]> mpPixels;
};

// The row pitch of a surface: rows start on four-byte boundaries.
int SurfacePitch(int width, int bitsPerPixel);

}  // namespace velmora
