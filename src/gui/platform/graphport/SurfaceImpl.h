#pragma once

#include <functional>
#include <memory>

#include "gui/platform/graphport/NativeSurface.h"
#include "gui/platform/surface/PixelCopySurface.h"
#include "gui/platform/surface/PixelFormat.h"

namespace velmora {

// Runs a device call under the device's retry rule: at most 50 retries;
// busy and still drawing retry at once, a lost surface after `restore`,
// any other failure is logged under "DirectDraw" by name and tried one
// last time. Answers the last result.
int32_t RetryDeviceCall(const std::function<int32_t()>& call, const std::function<void()>& restore);

// The largest width or height a surface can have.
constexpr int kMaxSurfaceSide = 32767;

// Throws the offscreen-surface text for sizes no surface can have.
void CheckSurfaceSize(const TSurfaceSize& size);

// The graph port's surface: software drawing on the device's pixel memory.
// Every live one of the process is listed, so that the device can restore
// them all after it was lost. GUI role only.
class TSurfaceImpl : public TPixelCopySurface {
 public:
  TSurfaceImpl(std::unique_ptr<TNativeSurface> native, const TSurfaceSize& size);
  ~TSurfaceImpl() override;

  int BitsPerPixel() const override { return mFormat.mBitsPerPixel; }
  void* NativeSurface() const override { return mpNative.get(); }
  // Not on this platform yet: answers false.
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
  // Done in software, as Blit and StretchBlit at full opacity: a smooth
  // stretch is bilinear, else nearest.
  void HardwareBlit(const TPoint& point, TSurface* source, const TRect& sourceRect,
                    bool useColorKey) override;
  void HardwareStretchBlit(const TRect& destRect, TSurface* source, const TRect& sourceRect,
                           bool smooth) override;
  TColor UnpackColor(uint32_t packed) const override { return mPacking.Unpack(packed); }
  uint32_t PackColor(const TColor& color) const override { return mPacking.Pack(color); }

  TNativeSurface& Native() const { return *mpNative; }
  const TPixelFormatDescription& Format() const { return mFormat; }

  // Restores every live surface of the process and calls their owners back.
  static void RestoreAll();
  // Live surfaces of the process.
  static int LiveCount();

 private:
  void ReadPixelFormat();
  int32_t UnlockNative();

  std::unique_ptr<TNativeSurface> mpNative;
  TPixelFormatDescription mFormat;
  TColorPacking mPacking;
  bool mActive = false;
  bool mLocked = false;
  TRestoreCallback mRestoreCallback;
};

// Activates and locks the new surface, fills it black and gives it the
// callback; throws TReadableException when it cannot be locked.
TPtr<TSurface> PrepareLockedSurface(const TPtr<TSurfaceImpl>& surface,
                                    const TRestoreCallback& restoreCallback);

}  // namespace velmora
