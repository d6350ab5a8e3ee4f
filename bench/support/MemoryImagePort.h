#pragma once

#include "gui/platform/graphport/PixelCopyGraphPort.h"
#include "gui/platform/surface/MemorySurface.h"

namespace velmora {

// Decodes the skin's image files into memory surfaces and makes every
// other surface in memory too: a graph port for views drawn without a
// display. The program links the tests' memory surface.
class TMemoryImagePort : public TPixelCopyGraphPort {
 public:
  TPtr<TSurface> CreateWindowSurface(TWindow&, const TSurfaceSize& size) override {
    return CreateLockedOffscreenSurface(size, TRestoreCallback());
  }
  void PresentDirtyRects(TWindow&, const TList<TRect>&) override {}
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback&) override {
    return MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
  }
};

}  // namespace velmora
