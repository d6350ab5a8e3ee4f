// A device of 60 parameters (every fifth a switch) shown by the default
// device view on a full-HD frame. BM_DefaultDeviceViewBuildAndDraw builds
// the view and paints the frame whole (the aim: under 8 ms).
// BM_DefaultDeviceViewIdleFrame paints frames with nothing changed: its
// counters "invalidated" and "allocations" over 1,000 frames must stay 0.

#include <benchmark/benchmark.h>

#include <string>

#include "DeviceViewsBenchSupport.h"
#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

constexpr int kParameters = 60;

struct TDeviceFrame : DeviceViewsBench::TDeviceViewsFrame {
  TDeviceFrame() : mpDevice(new DeviceViewsBench::TManyParameterDevice(kParameters, true)) {}
  ~TDeviceFrame() {
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = nullptr;
  }
  void Build() {
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = new TDefaultFilterDeviceView(mpDevice.Get());
    mpFrame->AddChild(mpView);
  }
  TPtr<DeviceViewsBench::TManyParameterDevice> mpDevice;
  TPtr<TDefaultFilterDeviceView> mpView;
};

void BM_DefaultDeviceViewBuildAndDraw(benchmark::State& state) {
  TDeviceFrame bench;
  for (auto _ : state) {
    bench.Build();
    bench.mpFrame->Invalidate();
    bench.mpFrame->RefreshRecursive();
    bench.mpFrame->DrawDirtyRects(bench.mPainted, *bench.mpSurface);
    benchmark::ClobberMemory();
  }
  state.counters["width"] = bench.mpView->Width();
}
BENCHMARK(BM_DefaultDeviceViewBuildAndDraw)->Unit(benchmark::kMillisecond);

void BM_DefaultDeviceViewIdleFrame(benchmark::State& state) {
  TDeviceFrame bench;
  bench.Build();
  bench.Paint();
  bench.IdleFramesCountingDirt(state);
}
BENCHMARK(BM_DefaultDeviceViewIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
