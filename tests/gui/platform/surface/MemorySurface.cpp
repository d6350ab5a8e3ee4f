/*
 * A surface over its own heap buffer: the constructor sizes and clears it, Lock attaches it to the
 * base class for drawing and Unlock detaches it.
 */
#include "gui/platform/surface/MemorySurface.h"

#include <cstring>

#include "foundation/memory/Memory.h"

namespace velmora {

TMemorySurface::TMemorySurface(const TSurfaceSize& size, TPixelFormatId format, int pitch)
    : TPixelCopySurface(size), mFormat(StandardPixelFormat(format)), mPacking(mFormat) {
  // Must be set before the allocation, since BufferBytes multiplies it by the height. Packed, 3
  // pixels of 24 bits give 9 bytes.
  mBufferPitch = pitch > 0 ? pitch : size.mWidth * (mFormat.mBitsPerPixel / 8);
  mpBuffer = static_cast<uint8_t*>(MemAllocAligned(BufferBytes(), 16, "TMemorySurface"));
  std::memset(mpBuffer, 0, BufferBytes());
}

TMemorySurface::~TMemorySurface() { MemFreeAligned(mpBuffer); }

// Locks do not nest: one Unlock ends them however many came before.
bool TMemorySurface::Lock() {
  AttachLockedBuffer(mpBuffer, mBufferPitch, mFormat);
  mLocked = true;
  ++mLockCount;
  return true;
}

bool TMemorySurface::Unlock() {
  DetachLockedBuffer();
  mLocked = false;
  return true;
}

TPtr<TMemorySurface> MakeLockedSurface(int width, int height, TPixelFormatId format, int pitch) {
  TPtr<TMemorySurface> surface(new TMemorySurface({width, height}, format, pitch));
  surface->Lock();
  return surface;
}

}  // namespace velmora
