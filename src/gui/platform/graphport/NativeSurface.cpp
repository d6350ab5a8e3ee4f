/*
 * Backs a surface with zeroed heap memory that stays in place for its lifetime, so a lock only
 * hands out address and pitch.
 */
#include "gui/platform/graphport/NativeSurface.h"

#include "gui/platform/graphport/DeviceErrors.h"

namespace velmora {

// Rounds up to four bytes: 3 pixels at 24 bits take 9 bytes, giving a pitch of 12.
int SurfacePitch(int width, int bitsPerPixel) { return (width * (bitsPerPixel / 8) + 3) / 4 * 4; }

THeapNativeSurface::THeapNativeSurface(const TSurfaceSize& size,
                                       const TPixelFormatDescription& format)
    : mSize(size),
      mFormat(format),
      mPitch(SurfacePitch(size.mWidth, format.mBitsPerPixel)),
      mpPixels(new uint8_t[static_cast<size_t>(mPitch) * static_cast<size_t>(size.mHeight) + 1]()) {
}

int32_t THeapNativeSurface::Lock(uint8_t*& pixels, int& pitch) {
  pixels = mpPixels.get();
  pitch = mPitch;
  return kDeviceOk;
}

int32_t THeapNativeSurface::Unlock() { return kDeviceOk; }

int32_t THeapNativeSurface::Restore() { return kDeviceOk; }

}  // namespace velmora
