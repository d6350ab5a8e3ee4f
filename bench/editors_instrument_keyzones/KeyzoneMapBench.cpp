// The keyzone map of an instrument with 120 samples spread over the
// keyboard, in a 1920 x 1080 main frame: a full redraw (the aim is under
// 8 ms), and idle frames, which should draw and allocate nothing.

#include <benchmark/benchmark.h>

#include "BenchWorld.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/MainFrameView.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

struct TKeyzoneMapBench {
  TKeyzoneMapBench()
      : mpFrame(new TMainFrameView()),
        mpSurface(MakeLockedSurface(1920, 1080, TPixelFormatId::kBgra32)) {
    TBenchWorld& world = BenchWorld();
    TSkinColors::Create(false);
    TSkin::CreateInstance(false);
    auto* instrument = dynamic_cast<TVelmoraInstrument*>(world.mpSong->SelectedInstrument());
    TInstrumentSampleGenerator& samples = instrument->SampleGenerator();
    while (samples.SampleCount() < 120) samples.InsertSample(samples.SampleCount(), false, false, 0);
    samples.SplitMap().GenerateDistributedRangeMap();
    mpFrame->SetSize(1920, 1080);
    mpView = new TSampleSplitMapView(world.mpSong.Get());
    mpView->SetSize(1920, 1080);
    mpFrame->AddChild(mpView);
    // Half of them selected, one current.
    TList<TSampleSplitMapping*> selected;
    for (int i = 0; i < 120; i += 2) selected.Append(&samples.Sample(i)->Mapping());
    mpView->SetSelectedMappings(selected);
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
  TPtr<TSampleSplitMapView> mpView;
};

TKeyzoneMapBench& KeyzoneMapBench() {
  static TKeyzoneMapBench sBench;
  return sBench;
}

void BM_KeyzoneMapFullRedraw(benchmark::State& state) {
  TKeyzoneMapBench& bench = KeyzoneMapBench();
  state.counters["zones"] = double(bench.mpView->Container().ZoneViews().Count());
  for (auto _ : state) {
    bench.mpFrame->Invalidate();
    bench.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KeyzoneMapFullRedraw)->Unit(benchmark::kMillisecond);

void BM_KeyzoneMapIdleFrame(benchmark::State& state) {
  TKeyzoneMapBench& bench = KeyzoneMapBench();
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
BENCHMARK(BM_KeyzoneMapIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
