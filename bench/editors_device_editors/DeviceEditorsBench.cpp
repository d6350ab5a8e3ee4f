// The five editors of the filters and equalisers on a full-HD frame, the
// equalisers in full display. BM_DeviceEditorBuildAndDraw builds one
// editor (by its index) and paints it (the aim: under 2 ms each).
// BM_DeviceEditorRowRedraw paints a 1920-pixel row of all five whole
// (under 8 ms). BM_DeviceEditorIdleFrame paints frames with nothing
// changed: its counters "invalidated" and "allocations" over 1,000 frames
// must stay 0. BM_LfoMeterRefreshPass moves the LFOs of a chorus, a
// flanger and a phaser editor and paints: its counter "outside" (dirty
// rectangles not within a meter) must stay 0.

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "DeviceViewsBenchSupport.h"
#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "dsp/library/CurveTables.h"
#include "editors/device_editors/EqDeviceEditors.h"
#include "editors/device_editors/FilterDeviceEditors.h"
#include "editors/device_editors/ModulationDeviceEditors.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using TEditorMaker = std::function<TPtr<TFilterDeviceView>(TFilterDevice*)>;

struct TEditorKind {
  std::function<TPtr<TFilterDevice>()> mMakeDevice;
  TEditorMaker mMakeView;
};

template <typename TEditor, typename TDevice>
TEditorKind EditorKind() {
  return {[] {
            TPtr<TDevice> device(new TDevice());
            if constexpr (std::is_base_of_v<TMultiBandEqDevice, TDevice>) {
              device->mVisualizationMode.SetValue(TMultiBandEqDevice::kFullDisplay);
            }
            return TPtr<TFilterDevice>(device.Get());
          },
          [](TFilterDevice* device) {
            return TPtr<TFilterDeviceView>(new TEditor(static_cast<TDevice*>(device)));
          }};
}

const std::vector<TEditorKind>& EditorKinds() {
  static const std::vector<TEditorKind> sKinds = {
      EditorKind<TAnalogFilterDeviceView, TAnalogFilterDevice>(),
      EditorKind<TDigitalFilterDeviceView, TDigitalFilterDevice>(),
      EditorKind<TEq5DeviceView, TEq5Device>(),
      EditorKind<TEq10DeviceView, TEq10Device>(),
      EditorKind<TMixerEqDeviceView, TMixerEqDevice>(),
  };
  return sKinds;
}

struct TEditorsFrame : DeviceViewsBench::TDeviceViewsFrame {
  TEditorsFrame() {
    InitCurveLookupTables();
    for (const TEditorKind& kind : EditorKinds()) mDevices.push_back(kind.mMakeDevice());
  }
  ~TEditorsFrame() {
    Clear();
    mDevices.clear();
  }
  void Clear() {
    for (const TPtr<TFilterDeviceView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
  }
  // The editor of device `index` right of the last one.
  void Show(size_t index) {
    TPtr<TFilterDeviceView> view = EditorKinds()[index].mMakeView(mDevices[index].Get());
    view->SetPosition(mViews.empty() ? 0 : mViews.back()->Position().mX + mViews.back()->Width(),
                      0);
    mpFrame->AddChild(view);
    mViews.push_back(view);
  }
  std::vector<TPtr<TFilterDevice>> mDevices;
  std::vector<TPtr<TFilterDeviceView>> mViews;
};

void BM_DeviceEditorBuildAndDraw(benchmark::State& state) {
  TEditorsFrame bench;
  const size_t index = size_t(state.range(0));
  for (auto _ : state) {
    bench.Clear();
    bench.Show(index);
    bench.Paint();
    benchmark::ClobberMemory();
  }
  state.counters["width"] = bench.mViews.back()->Width();
}
BENCHMARK(BM_DeviceEditorBuildAndDraw)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_DeviceEditorRowRedraw(benchmark::State& state) {
  TEditorsFrame bench;
  for (size_t index = 0; index < EditorKinds().size(); ++index) bench.Show(index);
  bench.Paint();
  state.counters["row"] = bench.mViews.back()->Position().mX + bench.mViews.back()->Width();
  bench.FullRedraw(state);
}
BENCHMARK(BM_DeviceEditorRowRedraw)->Unit(benchmark::kMillisecond);

void BM_DeviceEditorIdleFrame(benchmark::State& state) {
  TEditorsFrame bench;
  for (size_t index = 0; index < EditorKinds().size(); ++index) bench.Show(index);
  bench.Paint();
  bench.IdleFramesCountingDirt(state);
}
BENCHMARK(BM_DeviceEditorIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_LfoMeterRefreshPass(benchmark::State& state) {
  DeviceViewsBench::TDeviceViewsFrame bench;
  const TPtr<TChorus2Device> chorus(new TChorus2Device());
  const TPtr<TFlanger2Device> flanger(new TFlanger2Device());
  const TPtr<TPhaser2Device> phaser(new TPhaser2Device());
  const TPtr<TChorus2DeviceView> chorusView(new TChorus2DeviceView(chorus.Get()));
  const TPtr<TFlanger2DeviceView> flangerView(new TFlanger2DeviceView(flanger.Get()));
  const TPtr<TPhaser2DeviceView> phaserView(new TPhaser2DeviceView(phaser.Get()));
  flangerView->SetPosition(chorusView->Width(), 0);
  phaserView->SetPosition(chorusView->Width() + flangerView->Width(), 0);
  for (TView* view : {static_cast<TView*>(chorusView.Get()), static_cast<TView*>(flangerView.Get()),
                      static_cast<TView*>(phaserView.Get())})
    bench.mpFrame->AddChild(TPtr<TView>(view));
  bench.Paint();
  const TRect meters[] = {chorusView->LfoMeter().AbsoluteRect(),
                          flangerView->LfoMeter().AbsoluteRect(),
                          phaserView->LfoMeter().AbsoluteRect()};
  TLfoEffectDevice* const devices[] = {chorus.Get(), flanger.Get(), phaser.Get()};
  int64_t outside = 0;
  float position = -1.0f;
  for (auto _ : state) {
    position = position >= 1.0f ? -1.0f : position + 0.125f;
    for (TLfoEffectDevice* device : devices) device->SetLfoPosition(position);
    bench.mpFrame->RefreshRecursive();
    for (const TRect& rect : bench.mpFrame->DirtyRects()) {
      bool inMeter = false;
      for (const TRect& meter : meters) inMeter = inMeter || IntersectRects(rect, meter) == rect;
      if (!inMeter) ++outside;
    }
    bench.mpFrame->DrawDirtyRects(bench.mPainted, *bench.mpSurface);
    benchmark::ClobberMemory();
  }
  state.counters["outside"] = double(outside);
  for (TView* view : {static_cast<TView*>(chorusView.Get()), static_cast<TView*>(flangerView.Get()),
                      static_cast<TView*>(phaserView.Get())})
    bench.mpFrame->RemoveChild(view);
}
BENCHMARK(BM_LfoMeterRefreshPass)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
