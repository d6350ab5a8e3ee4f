#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "foundation/memory/Array.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

// The image-file layer of the graph port: images are decoded into surfaces
// in the screen's format, and small ones (icons, buttons, skin slices) are
// kept in memory so that later loads copy rows instead of decoding.
class TPixelCopyGraphPort : public TGraphPort {
 public:
  // Images below this many pixels are cached.
  static constexpr int kCachedPixelLimit = 1000;

  ~TPixelCopyGraphPort() override;

  void RecreateDevice() override { ClearBitmapCache(); }
  void RestoreSurfaces() override { ClearBitmapCache(); }
  // At a scale above 1 the image comes from the file of the scale beside
  // it ("Name@2x.png"), else from the file itself stretched (logged once):
  // a surface in logical pixels over the device's.
  TPtr<TSurface> LoadBitmapFile(const TString& path, const TRestoreCallback& restoreCallback,
                                bool ignoreAlpha) override;
  // Device pixels per logical pixel of the surfaces it makes.
  virtual int DeviceScale() const { return 1; }

  void ClearBitmapCache() { mBitmapCache.clear(); }
  int CachedBitmapCount() const { return static_cast<int>(mBitmapCache.size()); }

 protected:
  // A locked surface of device pixels; the offscreen one where the port
  // does not scale.
  virtual TPtr<TSurface> CreateLockedDeviceSurface(const TSurfaceSize& size,
                                                   const TRestoreCallback& restoreCallback) {
    return CreateLockedOffscreenSurface(size, restoreCallback);
  }
  // The whole file; false when it cannot be read. Tests count the reads.
  virtual bool ReadImageFile(const TString& path, std::vector<uint8_t>& bytes);

 private:
  struct TCachedBitmap {
    std::vector<uint8_t> mPixels;
    int mPitch = 0;
    TSurfaceSize mSize;
    TArray<uint8_t> mAlpha;
  };
  struct TNoCaseLess {
    bool operator()(const TString& a, const TString& b) const { return a.CompareNoCase(b) < 0; }
  };

  // The file's pixels as they are, cached when small.
  TPtr<TSurface> LoadDeviceBitmap(const TString& path, const TRestoreCallback& restoreCallback,
                                  bool ignoreAlpha);
  TPtr<TSurface> LoadScaledBitmap(const TString& path, const TRestoreCallback& restoreCallback,
                                  bool ignoreAlpha, int scale);
  TPtr<TSurface> LoadCachedBitmap(const TString& path, const TCachedBitmap& entry,
                                  const TRestoreCallback& restoreCallback, bool ignoreAlpha);
  TPtr<TSurface> DecodeBitmap(const TString& path, const TRestoreCallback& restoreCallback,
                              bool ignoreAlpha);

  std::map<TString, TCachedBitmap, TNoCaseLess> mBitmapCache;
  // Images logged as missing their file of the scale.
  std::set<TString, TNoCaseLess> mStretchedImages;
};

}  // namespace velmora
