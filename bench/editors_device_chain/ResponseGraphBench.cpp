// An EQ 10's response graph of 600 x 200 on a full-HD frame, redrawn as
// during a drag of one band's handle. BM_Eq10GraphDragRedraw moves the
// band's gain each round and paints what changed (the aim: under 2 ms);
// the grid stays in its cache: its counter "grids" must stay 1.

#include <benchmark/benchmark.h>

#include "DeviceViewsBenchSupport.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "editors/device_chain/MultiBandFilterResponseView.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

void BM_Eq10GraphDragRedraw(benchmark::State& state) {
  DeviceViewsBench::TDeviceViewsFrame bench;
  TPtr<TEq10Device> eq(new TEq10Device());
  TPtr<TMultiBandFilterResponseView> graph(new TMultiBandFilterResponseView(eq.Get()));
  graph->SetPosition(40, 40);
  graph->SetSize(600, 200);
  bench.mpFrame->AddChild(graph);
  bench.Paint();
  const TSurface* grid = graph->BackgroundCache();
  int grids = 1;
  TObservableBaseType<float>& gain = eq->Gain(4)->GuiValueObservable();
  int step = 0;
  for (auto _ : state) {
    gain.SetValue(float(step++ % 24 - 12));
    bench.Paint();
    if (graph->BackgroundCache() != grid) {
      grid = graph->BackgroundCache();
      ++grids;
    }
    benchmark::ClobberMemory();
  }
  state.counters["grids"] = grids;
  bench.mpFrame->RemoveChild(graph.Get());
}
BENCHMARK(BM_Eq10GraphDragRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
