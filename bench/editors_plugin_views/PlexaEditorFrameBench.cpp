// The plug-in's editor frame in a 1920 x 1080 main frame: a full redraw
// (the aim is under 8 ms), and idle frames, which should draw and allocate
// nothing.

#include <benchmark/benchmark.h>

#include "BenchWorld.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "files/FileHandler.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/MainFrameView.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

struct TFrameBench {
  TFrameBench()
      : mpFrame(new TMainFrameView()),
        mpSurface(MakeLockedSurface(1920, 1080, TPixelFormatId::kBgra32)) {
    TBenchWorld& world = BenchWorld();
    SetDefaultInstrumentPartCounts(1, 1);
    TSkinColors::Create(false);
    TSkin::CreateInstance(false);
    mpFrame->SetSize(1920, 1080);
    mpView = new TPlexaEditorFrameView(world.mpSong.Get());
    mpView->SetSize(1920, 1080);
    mpFrame->AddChild(mpView);
    Paint();
  }
  void Paint() {
    mpFrame->RefreshRecursive();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }

  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TMainFrameView> mpFrame;
  TPtr<TMemorySurface> mpSurface;
  TList<TRect> mPainted;
  TPtr<TPlexaEditorFrameView> mpView;
};

TFrameBench& FrameBench() {
  static TFrameBench sBench;
  return sBench;
}

void BM_PlexaEditorFrameFullRedraw(benchmark::State& state) {
  TFrameBench& bench = FrameBench();
  for (auto _ : state) {
    bench.mpFrame->Invalidate();
    bench.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlexaEditorFrameFullRedraw)->Unit(benchmark::kMillisecond);

void BM_PlexaEditorFrameIdleFrame(benchmark::State& state) {
  TFrameBench& bench = FrameBench();
  bench.Paint();
  const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
  int drawn = 0;
  for (int frame = 0; frame < 1000; ++frame) {
    bench.mpFrame->RefreshRecursive();
    drawn += bench.mpFrame->DirtyRects().Count();
    bench.mpFrame->DrawDirtyRects(bench.mPainted, *bench.mpSurface);
  }
  state.counters["allocations"] = double(AllocationCounter::ThreadCount() - allocationsBefore);
  state.counters["dirty_rects"] = double(drawn);
  for (auto _ : state) {
    bench.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlexaEditorFrameIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
