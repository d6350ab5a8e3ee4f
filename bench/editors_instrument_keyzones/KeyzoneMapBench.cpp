// The keyzone map of an instrument with 120 samples spread over the
// keyboard, in a 1920 x 1080 main frame: a full redraw (the aim is under
// 8 ms), and idle frames, which should draw and allocate nothing.

#include <benchmark/benchmark.h>

#include "BenchWorld.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/ViewFrameBench.h"

namespace velmora {

namespace {

struct TKeyzoneMapBench : TViewFrameBench {
  TKeyzoneMapBench() : TViewFrameBench(1920, 1080) {
    TBenchWorld& world = BenchWorld();
    TSkinColors::Create(false);
    TSkin::CreateInstance(false);
    auto* instrument = dynamic_cast<TVelmoraInstrument*>(world.mpSong->SelectedInstrument());
    TInstrumentSampleGenerator& samples = instrument->SampleGenerator();
    while (samples.SampleCount() < 120) samples.InsertSample(samples.SampleCount(), false, false, 0);
    samples.SplitMap().GenerateDistributedRangeMap();
    mpView = new TSampleSplitMapView(world.mpSong.Get());
    mpView->SetSize(1920, 1080);
    mpFrame->AddChild(mpView);
    // Half of them selected, the last of those current.
    TList<TSampleSplitMapping*> selected;
    for (int i = 0; i < 120; i += 2) selected.Append(&samples.Sample(i)->Mapping());
    mpView->SetSelectedMappings(selected);
    Paint();
  }

  TPtr<TSampleSplitMapView> mpView;
};

TKeyzoneMapBench& KeyzoneMapBench() {
  static TKeyzoneMapBench sBench;
  return sBench;
}

void BM_KeyzoneMapFullRedraw(benchmark::State& state) {
  TKeyzoneMapBench& bench = KeyzoneMapBench();
  state.counters["zones"] = double(bench.mpView->Container().ZoneViews().Count());
  bench.MeasureFullRedraws(state);
}
BENCHMARK(BM_KeyzoneMapFullRedraw)->Unit(benchmark::kMillisecond);

void BM_KeyzoneMapIdleFrame(benchmark::State& state) { KeyzoneMapBench().MeasureIdleFrames(state); }
BENCHMARK(BM_KeyzoneMapIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
