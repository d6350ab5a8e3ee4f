/*
 * Opens native pixel memory to software drawing and can restore the surfaces of the whole process
 * together. Locking and unlocking go through one retry rule, and attach or detach the buffer the
 * drawing code writes to. Construction enters a surface in a shared registry and destruction
 * removes it; RestoreAll walks that registry, which has no lock of its own.
 */
#include "gui/platform/graphport/SurfaceImpl.h"

#include <algorithm>
#include <vector>

#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/graphport/DeviceErrors.h"

namespace velmora {

namespace {

constexpr int kDeviceRetries = 50;

// Every live surface; GUI role only.
std::vector<TSurfaceImpl*>& SurfaceRegistry() {
  static std::vector<TSurfaceImpl*> sSurfaces;
  return sSurfaces;
}

bool IsRegistered(const TSurfaceImpl* surface) {
  const std::vector<TSurfaceImpl*>& registry = SurfaceRegistry();
  return std::find(registry.begin(), registry.end(), surface) != registry.end();
}

// Locks a surface for a software blit when it is not locked; unlocks again
// at the end.
class TBlitLock {
 public:
  // A null surface is accepted and is simply not ready. A surface the caller had locked already
  // stays locked when the guard ends.
  explicit TBlitLock(TSurface* surface)
      : mpSurface(surface), mLocked(surface && !surface->IsLocked() && surface->Lock()) {}
  ~TBlitLock() {
    if (mLocked) mpSurface->Unlock();
  }
  TBlitLock(const TBlitLock&) = delete;
  TBlitLock& operator=(const TBlitLock&) = delete;

  bool Ready() const { return mpSurface && mpSurface->IsLocked(); }

 private:
  TSurface* mpSurface;
  bool mLocked;
};

}  // namespace

int32_t RetryDeviceCall(const std::function<int32_t()>& call,
                        const std::function<void()>& restore) {
  int32_t result = call();
  // There is no pause between tries. Counting the first call, a device that stays busy is called
  // 51 times before its last result is answered.
  for (int retry = 0; retry < kDeviceRetries && result != kDeviceOk; ++retry) {
    if (result == kDeviceSurfaceLost) {
      restore();
    } else if (result != kDeviceSurfaceBusy && result != kDeviceWasStillDrawing) {
      TLog::Log("DirectDraw", "%s", DirectDrawErrorName(result));
      return call();
    }
    result = call();
  }
  return result;
}

TSurfaceImpl::TSurfaceImpl(std::unique_ptr<TNativeSurface> native, const TSurfaceSize& size)
    : TPixelCopySurface(size), mpNative(std::move(native)) {
  ReadPixelFormat();
  SurfaceRegistry().push_back(this);
}

TSurfaceImpl::~TSurfaceImpl() {
  // Dropping a locked surface still releases the native lock, which must happen while mpNative
  // exists.
  if (mLocked) {
    UnlockNative();
  }
  std::vector<TSurfaceImpl*>& registry = SurfaceRegistry();
  registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

void TSurfaceImpl::ReadPixelFormat() {
  const TPixelFormatDescription native = mpNative->PixelFormat();
  mFormat = DescribePixelFormat(native.mBitsPerPixel, native.mRedMask, native.mGreenMask,
                                native.mBlueMask);
  mPacking.Build(mFormat);
}

bool TSurfaceImpl::Lock() {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  const int32_t result = RetryDeviceCall([&] { return mpNative->Lock(pixels, pitch); },
                                         [this] { mpNative->Restore(); });
  // Success without pixels counts as failure too. Detaching drops the buffer of an earlier lock,
  // so drawing cannot go on through an old pointer.
  if (result != kDeviceOk || !pixels) {
    mLocked = false;
    DetachLockedBuffer();
    return false;
  }
  mLocked = true;
  AttachLockedBuffer(pixels, pitch, mFormat);
  return true;
}

int32_t TSurfaceImpl::UnlockNative() {
  return RetryDeviceCall([this] { return mpNative->Unlock(); }, [this] { mpNative->Restore(); });
}

bool TSurfaceImpl::Unlock() {
  const int32_t result = UnlockNative();
  // The surface counts as unlocked even if the device call failed; the result only reports it.
  mLocked = false;
  DetachLockedBuffer();
  return result == kDeviceOk;
}

void TSurfaceImpl::HardwareBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                                bool useColorKey) {
  // If the source is this same surface, the first guard locks it and the second finds it locked,
  // so it is unlocked just once.
  const TBlitLock target(this);
  const TBlitLock from(source);
  if (target.Ready() && from.Ready()) {
    Blit(point, source, sourceRect, 1.0f, useColorKey);
  }
}

void TSurfaceImpl::HardwareStretchBlit(const TRect& destRect, TSurface* source,
                                       const TRect& sourceRect, bool smooth) {
  const TBlitLock target(this);
  const TBlitLock from(source);
  // When either lock fails the blit is skipped without an error.
  if (target.Ready() && from.Ready()) {
    StretchBlit(destRect, source, sourceRect, 1.0f, smooth);
  }
}

void TSurfaceImpl::RestoreAll() {
  // Walks a copy, because callbacks may create or release surfaces and so change the registry.
  // Surfaces created meanwhile are not visited.
  const std::vector<TSurfaceImpl*> snapshot = SurfaceRegistry();
  for (TSurfaceImpl* surface : snapshot) {
    // An earlier owner's callback may have released it.
    if (!IsRegistered(surface)) {
      continue;
    }
    // Holds a reference, so the surface survives a callback that lets go of its owner's.
    const TPtr<TSurfaceImpl> keep(surface);
    // Restoring may change memory and format, so the old buffer is given up first. The callback
    // finds the surface unlocked.
    if (surface->mLocked) {
      surface->Unlock();
    }
    surface->mpNative->Restore();
    surface->ReadPixelFormat();
    // A copy, since the callback may set a new one on this surface while it runs.
    const TRestoreCallback callback = surface->mRestoreCallback;
    callback();
  }
}

void CheckSurfaceSize(const TSurfaceSize& size) {
  // A side of 32767 passes; 0 and 32768 throw.
  if (size.mWidth <= 0 || size.mHeight <= 0 || size.mWidth > kMaxSurfaceSide ||
      size.mHeight > kMaxSurfaceSide) {
    throw TReadableException(
        TString::Format("Internal Error: Failed to create an offscreen surface with size %s,%s",
                        IntToString(size.mWidth), IntToString(size.mHeight)));
  }
}

TPtr<TSurface> PrepareLockedSurface(const TPtr<TSurfaceImpl>& surface,
                                    const TRestoreCallback& restoreCallback) {
  // Fill writes to the attached buffer, so the lock has to come first. The surface is returned
  // still locked.
  if (!surface->Activate() || !surface->Lock()) {
    throw TReadableException(
        ExpandProductMacros("Internal Error: Failed to lock an offscreen surface"));
  }
  surface->Fill(TColor{0, 0, 0});
  surface->SetRestoreCallback(restoreCallback);
  return surface;
}

int TSurfaceImpl::LiveCount() { return static_cast<int>(SurfaceRegistry().size()); }

}  // namespace velmora
