#pragma once

#include <benchmark/benchmark.h>

#include "foundation/threads/ThreadRole.h"
#include "gui/platform/fonts/FreetypeFont.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/MainFrameView.h"
#include "support/AllocationCounter.h"
#include "support/BenchInstance.h"

namespace velmora {

namespace ViewsBench {

// Memory surfaces and DejaVu Sans 12 for every font role.
class TFontBenchGraphPort : public TGraphPort {
 public:
  TFontBenchGraphPort() {
    mpFont = new TFreetypeFont();
    mpFont->LoadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, 0.0f, 12.0f, 0.0f,
                         0.0f, 0, true, false, false);
  }
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback&) override {
    return MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
  }
  TPtr<TSurface> CreateWindowSurface(TWindow&, const TSurfaceSize& size) override {
    return MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
  }
  void PresentDirtyRects(TWindow&, const TList<TRect>&) override {}
  TFont* FontOfRole(TFontRole) const override { return mpFont.Get(); }

 private:
  TPtr<TFreetypeFont> mpFont;
};

// A 1920 x 1080 main frame painted into a memory surface of its size, on
// an instance in the GUI role.
struct TFullHdFrame {
  TFullHdFrame()
      : mpFrame(new TMainFrameView()),
        mpSurface(MakeLockedSurface(1920, 1080, TPixelFormatId::kBgra32)) {
    mpFrame->SetSize(1920, 1080);
  }

  // Paints what changed since the last paint, after the views polled
  // their state.
  void Paint() {
    mpFrame->RefreshRecursive();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }
  // Invalidates the whole frame and paints it in each round of the state.
  void FullRedraw(benchmark::State& state) {
    for (auto _ : state) {
      mpFrame->Invalidate();
      mpFrame->DrawDirtyRects(mPainted, *mpSurface);
      benchmark::ClobberMemory();
    }
  }

  // Paints 1000 frames with nothing to do and records what they allocated;
  // `count` then adds the bench's own counters before idle frames are timed.
  template <typename TCount>
  void IdleFrames(benchmark::State& state, TCount count) {
    const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
    for (int frame = 0; frame < 1000; ++frame) Paint();
    state.counters["allocations"] = double(AllocationCounter::ThreadCount() - allocationsBefore);
    count();
    for (auto _ : state) {
      Paint();
      benchmark::ClobberMemory();
    }
  }

  BenchConfig::TBenchInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TMainFrameView> mpFrame;
  TPtr<TMemorySurface> mpSurface;
  TList<TRect> mPainted;
};

}  // namespace ViewsBench

}  // namespace velmora
