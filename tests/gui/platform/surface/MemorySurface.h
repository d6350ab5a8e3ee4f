#pragma once

#include <cstdint>

#include "gui/platform/surface/PixelCopySurface.h"

namespace velmora {

// The tests' device: a surface over an aligned heap buffer of exactly
// pitch x height bytes, in one of the four formats, with any pitch.
class TMemorySurface : public TPixelCopySurface {
 public:
  // A pitch of 0 packs the rows.
  TMemorySurface(const TSurfaceSize& size, TPixelFormatId format, int pitch = 0);
  ~TMemorySurface() override;

  int BitsPerPixel() const override { return mFormat.mBitsPerPixel; }
  void* NativeSurface() const override { return mpBuffer; }
  bool CopyToClipboard() override { return false; }
  bool IsActive() const override { return mActive; }
  bool Activate() override { return mActive = true; }
  void Deactivate() override { mActive = false; }
  bool Lock() override;
  bool IsLocked() const override { return mLocked; }
  bool Unlock() override;
  void SetRestoreCallback(const TRestoreCallback& callback) override {
    mRestoreCallback = callback;
  }
  // A device copies from surfaces that are not locked, as the line caches'
  // chunks are between renders.
  void HardwareBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                    bool useColorKey) override {
    const bool lockSource = source && !source->IsLocked();
    if (lockSource) source->Lock();
    Blit(point, source, sourceRect, 1.0f, useColorKey);
    if (lockSource) source->Unlock();
  }
  void HardwareStretchBlit(const TRect& destRect, TSurface* source, const TRect& sourceRect,
                           bool smooth) override {
    StretchBlit(destRect, source, sourceRect, 1.0f, smooth);
  }
  TColor UnpackColor(uint32_t packed) const override { return mPacking.Unpack(packed); }
  uint32_t PackColor(const TColor& color) const override { return mPacking.Pack(color); }

  using TPixelCopySurface::SetRenderer;
  const TPixelFormatDescription& Format() const { return mFormat; }
  uint8_t* Buffer() const { return mpBuffer; }
  int BufferPitch() const { return mBufferPitch; }
  size_t BufferBytes() const { return static_cast<size_t>(mBufferPitch) * Size().mHeight; }
  int LockCount() const { return mLockCount; }

 private:
  TPixelFormatDescription mFormat;
  TColorPacking mPacking;
  uint8_t* mpBuffer = nullptr;
  int mBufferPitch = 0;
  bool mActive = false;
  bool mLocked = false;
  int mLockCount = 0;
  TRestoreCallback mRestoreCallback;
};

// A locked memory surface held by a counted pointer.
TPtr<TMemorySurface> MakeLockedSurface(int width, int height, TPixelFormatId format, int pitch = 0);

}  // namespace velmora
