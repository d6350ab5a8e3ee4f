#pragma once

#include <benchmark/benchmark.h>

#include "foundation/threads/ThreadRole.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/views/MainFrameView.h"
#include "support/BenchInstance.h"

namespace velmora {

namespace ViewsBench {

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

  BenchConfig::TBenchInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TMainFrameView> mpFrame;
  TPtr<TMemorySurface> mpSurface;
  TList<TRect> mPainted;
};

}  // namespace ViewsBench

}  // namespace velmora
