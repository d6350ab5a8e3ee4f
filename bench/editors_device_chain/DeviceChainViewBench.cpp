// A chain of 30 devices of six parameters each in a chain view as wide as a
// full-HD frame. BM_DeviceChainLayoutAndDraw lays the chain out and paints
// the frame whole (the aim: under 8 ms). BM_DeviceChainIdleFrame paints
// frames with nothing changed: its counters "invalidated" and
// "allocations" over 1,000 frames must stay 0.

#include <benchmark/benchmark.h>

#include <string>

#include "DeviceViewsBenchSupport.h"
#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

constexpr int kChainDevices = 30;

struct TChainFrame : DeviceViewsBench::TDeviceViewsFrame {
  TChainFrame() {
    TFilterDeviceViewFactory::Create(false)->SetDefaultViewCreator(
        [](TFilterDevice* device) -> TFilterDeviceView* {
          return new TDefaultFilterDeviceView(device);
        });
    mpChain = new TFilterDeviceContainer();
    for (int i = 0; i < kChainDevices; ++i) {
      mpChain->AppendDevice(new DeviceViewsBench::TManyParameterDevice(7, false));
    }
    mpView = new TFilterDeviceChainView(mpChain.Get());
    mpView->SetSize(1920, 146);
    mpFrame->AddChild(mpView);
  }
  ~TChainFrame() {
    mpFrame->RemoveChild(mpView.Get());
    mpView = nullptr;
    mpChain = nullptr;
    TFilterDeviceViewFactory::Destroy();
  }
  TPtr<TFilterDeviceContainer> mpChain;
  TPtr<TFilterDeviceChainView> mpView;
};

void BM_DeviceChainLayoutAndDraw(benchmark::State& state) {
  TChainFrame bench;
  for (auto _ : state) {
    bench.mpView->Relayout();
    bench.mpFrame->Invalidate();
    bench.mpFrame->RefreshRecursive();
    bench.mpFrame->DrawDirtyRects(bench.mPainted, *bench.mpSurface);
    benchmark::ClobberMemory();
  }
  state.counters["content width"] = bench.mpView->Content()->Width();
}
BENCHMARK(BM_DeviceChainLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_DeviceChainIdleFrame(benchmark::State& state) {
  TChainFrame bench;
  bench.Paint();
  bench.IdleFrames(state, [&] {
    state.counters["invalidated"] = double(bench.mpFrame->DirtyRects().Count());
  });
}
BENCHMARK(BM_DeviceChainIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
