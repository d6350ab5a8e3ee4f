// The band graphs of the multiband send and the exciter and the Kovvel's
// mappings list. BM_CrossoverGraphRedraw and BM_ExciterDisplayRedraw
// repaint the graph on its cached grid each round (the aim: under 0.2 ms);
// their counters "grid builds" over the rounds must stay 0.
// BM_CrossoverIdleFrame and BM_ExciterIdleFrame paint frames with nothing
// changed: their counters "invalidated" and "allocations" over 1,000
// frames must stay 0.
// BM_KovvelMappingsListRebuild rebuilds the rows of a macro with 64
// mappings onto eight inner devices (the aim: under 5 ms); "rows" is 64.

#include <benchmark/benchmark.h>

#include "DeviceViewsBenchSupport.h"
#include "devices/modulation_character/ExciterDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "editors/device_editors/CrossoverDeviceEditors.h"
#include "editors/device_editors/ExciterDeviceEditors.h"
#include "editors/device_editors/KovvelDeviceEditors.h"

namespace velmora {

namespace {

// An editor of a new device alone on the frame, painted once.
template <typename TDevice, typename TEditor>
struct TEditorFrame : DeviceViewsBench::TDeviceViewsFrame {
  TEditorFrame() : mpDevice(new TDevice()), mpView(new TEditor(mpDevice.Get())) {
    mpFrame->AddChild(mpView);
    Paint();
  }
  ~TEditorFrame() { mpFrame->RemoveChild(mpView.Get()); }

  // The graph repainted each round on its cached grid.
  template <typename TGraph>
  void RedrawGraph(benchmark::State& state, TGraph& graph) {
    const TSurface* cache = graph.BackgroundCache();
    int builds = 0;
    for (auto _ : state) {
      graph.Invalidate();
      mpFrame->DrawDirtyRects(mPainted, *mpSurface);
      if (graph.BackgroundCache() != cache) ++builds;
      benchmark::ClobberMemory();
    }
    state.counters["grid builds"] = builds;
  }

  TPtr<TDevice> mpDevice;
  TPtr<TEditor> mpView;
};

using TCrossoverFrame = TEditorFrame<TCrossoverDevice, TCrossoverDeviceView>;
using TExciterFrame = TEditorFrame<TExciterDevice, TExciterDeviceView>;

void BM_CrossoverGraphRedraw(benchmark::State& state) {
  TCrossoverFrame bench;
  bench.mpDevice->SetBandAmountDb(1, -30.0f);
  bench.Paint();
  bench.RedrawGraph(state, bench.mpView->ResponseView());
}
BENCHMARK(BM_CrossoverGraphRedraw)->Unit(benchmark::kMicrosecond);

void BM_CrossoverIdleFrame(benchmark::State& state) {
  TCrossoverFrame bench;
  bench.IdleFramesCountingDirt(state);
}
BENCHMARK(BM_CrossoverIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_ExciterDisplayRedraw(benchmark::State& state) {
  TExciterFrame bench;
  bench.mpDevice->mVisibleBand.SetValue(1);
  bench.Paint();
  bench.RedrawGraph(state, bench.mpView->ResponseView());
}
BENCHMARK(BM_ExciterDisplayRedraw)->Unit(benchmark::kMicrosecond);

void BM_ExciterIdleFrame(benchmark::State& state) {
  TExciterFrame bench;
  bench.IdleFramesCountingDirt(state);
}
BENCHMARK(BM_ExciterIdleFrame)->Unit(benchmark::kMicrosecond);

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
