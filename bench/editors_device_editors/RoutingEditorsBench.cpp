// The multiband send's band graph and the Kovvel's mappings list.
// BM_CrossoverGraphRedraw repaints the graph on its cached grid each round
// (the aim: under 0.2 ms); its counter "grid builds" over the rounds must
// stay 0. BM_CrossoverIdleFrame paints frames with nothing changed: its
// counters "invalidated" and "allocations" over 1,000 frames must stay 0.
// BM_KovvelMappingsListRebuild rebuilds the rows of a macro with 64
// mappings onto eight inner devices (the aim: under 5 ms); "rows" is 64.

#include <benchmark/benchmark.h>

#include "DeviceViewsBenchSupport.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "editors/device_editors/CrossoverDeviceEditors.h"
#include "editors/device_editors/KovvelDeviceEditors.h"

namespace velmora {

namespace {

struct TCrossoverFrame : DeviceViewsBench::TDeviceViewsFrame {
  TCrossoverFrame() : mpDevice(new TCrossoverDevice()), mpView(new TCrossoverDeviceView(mpDevice.Get())) {
    mpDevice->SetBandAmountDb(1, -30.0f);
    mpFrame->AddChild(mpView);
    Paint();
  }
  ~TCrossoverFrame() { mpFrame->RemoveChild(mpView.Get()); }

  TPtr<TCrossoverDevice> mpDevice;
  TPtr<TCrossoverDeviceView> mpView;
};

void BM_CrossoverGraphRedraw(benchmark::State& state) {
  TCrossoverFrame bench;
  TCrossoverResponseView& graph = bench.mpView->ResponseView();
  const TSurface* cache = graph.BackgroundCache();
  int builds = 0;
  for (auto _ : state) {
    graph.Invalidate();
    bench.mpFrame->DrawDirtyRects(bench.mPainted, *bench.mpSurface);
    if (graph.BackgroundCache() != cache) ++builds;
    benchmark::ClobberMemory();
  }
  state.counters["grid builds"] = builds;
}
BENCHMARK(BM_CrossoverGraphRedraw)->Unit(benchmark::kMicrosecond);

void BM_CrossoverIdleFrame(benchmark::State& state) {
  TCrossoverFrame bench;
  bench.IdleFramesCountingDirt(state);
}
BENCHMARK(BM_CrossoverIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_KovvelMappingsListRebuild(benchmark::State& state) {
  DeviceViewsBench::TDeviceViewsFrame frame;
  TPtr<TKovvelDevice> kovvel(new TKovvelDevice());
  TPtr<TGainerDevice> gainers[8];
  for (TPtr<TGainerDevice>& gainer : gainers) {
    gainer = new TGainerDevice();
    kovvel->InnerChain().AppendDevice(gainer.Get());
  }
  for (int i = 0; i < 64; ++i) {
    TGainerDevice& gainer = *gainers[i % 8];
    kovvel->Macro(0).AddMapping(i % 2 ? gainer.mpVolume.Get() : gainer.mpPanning.Get());
  }
  kovvel->mSelectedMacro = 0;
  TPtr<TKovvelMappingsListView> list(new TKovvelMappingsListView(kovvel.Get()));
  list->SetSize(list->PreferredWidth(), 90);
  for (auto _ : state) {
    list->RebuildRows();
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = list->RowCount();
}
BENCHMARK(BM_KovvelMappingsListRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace velmora
