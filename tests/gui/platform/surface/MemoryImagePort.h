#pragma once

#include "gui/platform/graphport/PixelCopyGraphPort.h"
#include "gui/platform/surface/MemorySurface.h"

namespace velmora {

// Decodes image files for real into memory surfaces and makes every other
// surface in memory too: a graph port for views drawn without a display.
// Its program links the memory surface.
class TMemoryImagePort : public TPixelCopyGraphPort {
 public:
  TPtr<TSurface> CreateWindowSurface(TWindow& /*window*/, const TSurfaceSize& size) override {
    return CreateLockedOffscreenSurface(size, TRestoreCallback());
  }
  void PresentDirtyRects(TWindow& /*window*/, const TList<TRect>& /*rects*/) override {}
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback& restore) override {
    return CreateLockedDeviceSurface(size, restore);
  }

 protected:
  TPtr<TSurface> CreateLockedDeviceSurface(const TSurfaceSize& size,
                                           const TRestoreCallback& /*restore*/) override {
    TPtr<TMemorySurface> surface =
        MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
    surface->Fill(TColor());
    return surface;
  }
};

}  // namespace velmora
