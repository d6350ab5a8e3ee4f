#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "foundation/threads/ThreadRole.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/views/MainFrameView.h"
#include "support/AllocationCounter.h"

namespace velmora {

// A main frame of a size over a memory surface, painted as a window's frame
// loop paints: what the view benchmarks put their view in. The program
// links the tests' memory surface and allocation counter.
struct TViewFrameBench {
  TViewFrameBench(int32_t width, int32_t height)
      : mpFrame(new TMainFrameView()),
        mpSurface(MakeLockedSurface(width, height, TPixelFormatId::kBgra32)) {
    mpFrame->SetSize(width, height);
  }
  void Paint() {
    mpFrame->RefreshRecursive();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }
  // Everything redrawn, each iteration.
  void MeasureFullRedraws(benchmark::State& state) {
    for (auto _ : state) {
      mpFrame->Invalidate();
      Paint();
      benchmark::ClobberMemory();
    }
  }
  // 1000 frames with nothing changed count what they drew and allocated
  // (both should be 0); then the time of one such frame.
  void MeasureIdleFrames(benchmark::State& state) {
    Paint();
    const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
    int drawn = 0;
    for (int frame = 0; frame < 1000; ++frame) {
      mpFrame->RefreshRecursive();
      drawn += mpFrame->DirtyRects().Count();
      mpFrame->DrawDirtyRects(mPainted, *mpSurface);
    }
    state.counters["allocations"] = double(AllocationCounter::ThreadCount() - allocationsBefore);
    state.counters["dirty_rects"] = double(drawn);
    for (auto _ : state) {
      Paint();
      benchmark::ClobberMemory();
    }
  }

  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TMainFrameView> mpFrame;
  TPtr<TMemorySurface> mpSurface;
  TList<TRect> mPainted;
};

}  // namespace velmora
