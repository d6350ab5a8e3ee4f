// A device of 60 parameters (every fifth a switch) shown by the default
// device view on a full-HD frame. BM_DefaultDeviceViewBuildAndDraw builds
// the view and paints the frame whole (the aim: under 8 ms).
// BM_DefaultDeviceViewIdleFrame paints frames with nothing changed: its
// counters "invalidated" and "allocations" over 1,000 frames must stay 0.

#include <benchmark/benchmark.h>

#include <string>

#include "DeviceViewsBenchSupport.h"
#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

constexpr int kParameters = 60;

class TSixtyParameterDevice : public TEffectDevice {
 public:
  TSixtyParameterDevice() : TEffectDevice(TString(u"Bench"), TString(), TString()) {
    for (int i = 1; i < kParameters; ++i) {
      const std::string name = "Parameter " + std::to_string(i);
      const int kind = i % 5 == 0 ? TFilterDeviceParameter::kSwitch
                                  : TFilterDeviceParameter::kContinuousParameter;
      TPtr<TFilterDeviceParameter> parameter(
          new TFilterDeviceParameter(TString(name.c_str()), TRange<float>{0.0f, 1.0f}, 0.5f, kind,
                                     0, TFilterDeviceParameter::kDeviceOnly));
      RegisterParameter(parameter.Get(), TString(("mpParameter" + std::to_string(i)).c_str()));
    }
    UpdateElementName();
  }
};

struct TDeviceFrame : DeviceViewsBench::TDeviceViewsFrame {
  TDeviceFrame() { mpDevice = new TSixtyParameterDevice(); }
  ~TDeviceFrame() {
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = nullptr;
    mpDevice = nullptr;
  }
  void Build() {
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = new TDefaultFilterDeviceView(mpDevice.Get());
    mpFrame->AddChild(mpView);
  }
  TPtr<TSixtyParameterDevice> mpDevice;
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
