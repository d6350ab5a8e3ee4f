// The five editors of the filters and equalisers on a full-HD frame, the
// equalisers in full display. BM_DeviceEditorBuildAndDraw builds one
// editor (by its index) and paints it (the aim: under 2 ms each).
// BM_DeviceEditorRowRedraw paints a 1920-pixel row of all five whole
// (under 8 ms). BM_DeviceEditorIdleFrame paints frames with nothing
// changed: its counters "invalidated" and "allocations" over 1,000 frames
// must stay 0. BM_LfoMeterRefreshPass moves the LFOs of a chorus, a
// flanger and a phaser editor and paints: its counter "outside" (dirty
// rectangles not within a meter) must stay 0.
// The compressor, gate, maximizer, delay, multitap, reverb and convolver
// editors likewise: BM_TimeDynamicsEditorBuildAndDraw (under 2 ms each)
// and BM_TimeDynamicsEditorsIdleFrame (0 allocated, 0 invalidated).
// BM_TimeDynamicsMeterRefresh moves every meter and lamp each frame; its
// counter "dirty area" (pixels left to paint per frame) stays within the
// meter strips and lamps, far below the editors' "editor area".
// The older generation's thirteen editors likewise:
// BM_CompatibilityEditorBuildAndDraw (under 2 ms each) and
// BM_CompatibilityEditorsIdleFrame (0 allocated, 0 invalidated).
// BM_CompressorThresholdDrag recomputes and draws the transfer curve per
// threshold step; its "allocations" over 100 steps must stay 0.

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "DeviceViewsBenchSupport.h"
#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/StutterDevice.h"
#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "dsp/library/CurveTables.h"
#include "editors/device_editors/CompatibilityEffectEditors.h"
#include "editors/device_editors/CompatibilityFilterEditors.h"
#include "editors/device_editors/CompressorDeviceEditors.h"
#include "editors/device_editors/DelayDeviceEditors.h"
#include "editors/device_editors/EqDeviceEditors.h"
#include "editors/device_editors/FilterDeviceEditors.h"
#include "editors/device_editors/FormulaDeviceEditors.h"
#include "editors/device_editors/MidiCCDeviceEditors.h"
#include "editors/device_editors/ModulationDeviceEditors.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/device_editors/ReverbDeviceEditors.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using TEditorMaker = std::function<TPtr<TFilterDeviceView>(TFilterDevice*)>;

// One row of a kinds table: how to make a device and how to make its editor. They are separate
// because TEditorsFrame makes each device once but builds a new view at every Show.
struct TEditorKind {
  std::function<TPtr<TFilterDevice>()> mMakeDevice;
  TEditorMaker mMakeView;
};

// Pairs one editor class with its device class and hides both behind the base types, so unrelated
// editors fit in one table. The view maker casts the device down without a check, so it must be
// given a device from the same entry's mMakeDevice; Show keeps to this by using one index for
// both.
template <typename TEditor, typename TDevice>
TEditorKind EditorKind() {
  return {[] {
            TPtr<TDevice> device(new TDevice());
            // Decided at compile time: for a device not derived from TMultiBandEqDevice the branch
            // is dropped, so such a device needs no mVisualizationMode member.
            if constexpr (std::is_base_of_v<TMultiBandEqDevice, TDevice>) {
              // Set on the device before any view exists, so the editor is built in full display
              // rather than switched to it inside a timed round.
              device->mVisualizationMode.SetValue(TMultiBandEqDevice::kFullDisplay);
            }
            // The returned pointer takes hold of the device while the local one still does, so the
            // device outlives the end of this function.
            return TPtr<TFilterDevice>(device.Get());
          },
          [](TFilterDevice* device) {
            return TPtr<TFilterDeviceView>(new TEditor(static_cast<TDevice*>(device)));
          }};
}

// The tables are built at the first call and live until the program ends, which lets TEditorsFrame
// keep a mere reference. The order counts: a benchmark's argument is an index into it, so adding
// an entry means widening the DenseRange of its build benchmark too.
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

// BM_CompressorThresholdDrag expects the bus compressor at index 1 and casts without a check, so
// that entry has to keep its place.
const std::vector<TEditorKind>& TimeDynamicsEditorKinds() {
  static const std::vector<TEditorKind> sKinds = {
      EditorKind<TCompressorDeviceView, TCompressorDevice>(),
      EditorKind<TBusCompressorDeviceView, TBusCompressorDevice>(),
      EditorKind<TGate2DeviceView, TGate2Device>(),
      EditorKind<TMaximizerDeviceView, TMaximizerDevice>(),
      EditorKind<TDelayDeviceView, TDelayDevice>(),
      EditorKind<TMultitapDeviceView, TMultitapDevice>(),
      EditorKind<TReverbDeviceView, TReverbDevice>(),
      EditorKind<TConvolverDeviceView, TConvolverDevice>(),
  };
  return sKinds;
}

// Thirteen entries, matching the arguments 0 to 12 of BM_CompatibilityEditorBuildAndDraw.
const std::vector<TEditorKind>& CompatibilityEditorKinds() {
  static const std::vector<TEditorKind> sKinds = {
      EditorKind<TFilter1DeviceView, TFilter1Device>(),
      EditorKind<TFilter2DeviceView, TFilter2Device>(),
      EditorKind<TFilter3DeviceView, TFilter3Device>(),
      EditorKind<TReverb2DeviceView, TReverb2Device>(),
      EditorKind<TStutterDeviceView, TStutterDevice>(),
      EditorKind<TDistortionDeviceView, TDistortionDevice>(),
      EditorKind<TLofiDeviceView, TLofiDevice>(),
      EditorKind<TChorusDeviceView, TChorusDevice>(),
      EditorKind<TFlangerDeviceView, TFlangerDevice>(),
      EditorKind<TPhaserDeviceView, TPhaserDevice>(),
      EditorKind<TRingModDeviceView, TRingModDevice>(),
      EditorKind<TFormulaMetaDeviceView, TFormulaMetaDevice>(),
      EditorKind<TMidiCCDeviceView, TMidiCCDevice>(),
  };
  return sKinds;
}

// A frame holding one device for each kind and the editors shown at the moment. Devices stay for
// the frame's whole life, while Clear and Show replace the views, so a build benchmark times the
// editors and not the making of devices.
struct TEditorsFrame : DeviceViewsBench::TDeviceViewsFrame {
  // Only a reference to the table is kept, so pass one that outlives the frame, as the static
  // tables do, and never a temporary.
  explicit TEditorsFrame(const std::vector<TEditorKind>& kinds = EditorKinds()) : mKinds(kinds) {
    InitCurveLookupTables();
    for (const TEditorKind& kind : mKinds) mDevices.push_back(kind.mMakeDevice());
  }
  // Runs before the base destructor, which drops mpFrame and then the skin and preferences, so the
  // views leave while all of these still exist. Views go before devices because they were built on
  // the devices' raw pointers.
  ~TEditorsFrame() {
    Clear();
    mDevices.clear();
  }
  // Removes the views from the frame first and releases them afterwards, so each is still held
  // here while RemoveChild works on it. The devices stay, ready for the next Show.
  void Clear() {
    for (const TPtr<TFilterDeviceView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
  }
  // The editor of device `index` right of the last one, on a new row when
  // the frame's width is used up.
  void Show(size_t index) {
    // Built before it is placed, as its own width decides whether it still fits the row.
    TPtr<TFilterDeviceView> view = mKinds[index].mMakeView(mDevices[index].Get());
    int32_t x = 0;
    int32_t y = 0;
    if (!mViews.empty()) {
      x = mViews.back()->Position().mX + mViews.back()->Width();
      y = mViews.back()->Position().mY;
      // An editor that ends exactly at 1920 stays on the row. With the last one ending at 1500, a
      // width of 420 fits, while 421 moves the new one to x = 0 on the next row.
      if (x + view->Width() > 1920) {
        x = 0;
        // Rows lie a fixed 124 pixels apart, whatever the heights of the editors in them.
        y += 124;
      }
    }
    view->SetPosition(x, y);
    mpFrame->AddChild(view);
    mViews.push_back(view);
  }
  void ShowAll() {
    for (size_t index = 0; index < mKinds.size(); ++index) Show(index);
  }
  // Every meter's source moves, every lamp flips.
  void MoveMeters(int frame) {
    // The step of 997 gives neighbouring frames different levels, so a meter has something new to
    // show each time: frame 1 gives 1997, frame 2 gives 2994, frame 30 gives 30910, and frame 31
    // wraps to 1907.
    const float level = float(1000 + (frame * 997) % 30000);
    const bool lit = frame % 2 == 0;
    // The table mixes device types, so each device is asked for its type and fed through its own
    // setters. A device that matches none of the casts is left as it is.
    for (const TPtr<TFilterDevice>& device : mDevices) {
      if (auto* compressor = dynamic_cast<TCompressorDevice*>(device.Get())) {
        compressor->SetInputMeterLevels(level, level, level, level);
        compressor->SetGainMeterValue(level);
      } else if (auto* gate = dynamic_cast<TGate2Device*>(device.Get())) {
        gate->SetInputMeterLevels(TStereoMeterLevels{level, level, level, level});
        gate->SetGatedLevels(level, level);
      } else if (auto* maximizer = dynamic_cast<TMaximizerDevice*>(device.Get())) {
        maximizer->SetTransientReleaseActive(lit);
      } else if (auto* multitap = dynamic_cast<TMultitapDevice*>(device.Get())) {
        for (int tap = 0; tap < TMultitapDevice::kTaps; ++tap)
          multitap->SetTapMeterLevel(tap, level);
      } else if (auto* convolver = dynamic_cast<TConvolverDevice*>(device.Get())) {
        convolver->SetImpulseLoading(lit);
      }
    }
  }
  const std::vector<TEditorKind>& mKinds;
  // Parallel to mKinds: the device at an index was made by the kind at that index.
  std::vector<TPtr<TFilterDevice>> mDevices;
  // In the order shown; Show places the next editor after the last of these.
  std::vector<TPtr<TFilterDeviceView>> mViews;
};

// One editor of the kinds built and first drawn, again and again.
void BuildAndDrawEditor(benchmark::State& state, const std::vector<TEditorKind>& kinds) {
  TEditorsFrame bench(kinds);
  // The argument comes from the benchmark's DenseRange and is used unchecked as an index, so the
  // range must stay within the table.
  const size_t index = size_t(state.range(0));
  for (auto _ : state) {
    // Part of the measured time: from the second round on, removing the previous editor counts
    // too. It also empties mViews, so Show puts every editor at the top left corner.
    bench.Clear();
    bench.Show(index);
    bench.Paint();
    benchmark::ClobberMemory();
  }
  state.counters["width"] = bench.mViews.back()->Width();
}

void BM_DeviceEditorBuildAndDraw(benchmark::State& state) { BuildAndDrawEditor(state, EditorKinds()); }
// DenseRange includes both ends, so 0 to 4 covers the five entries of EditorKinds.
BENCHMARK(BM_DeviceEditorBuildAndDraw)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_DeviceEditorRowRedraw(benchmark::State& state) {
  TEditorsFrame bench;
  bench.ShowAll();
  bench.Paint();
  // The right edge of the last editor, which is the row's used width as long as all five fit on
  // one row.
  state.counters["row"] = bench.mViews.back()->Position().mX + bench.mViews.back()->Width();
  bench.FullRedraw(state);
}
BENCHMARK(BM_DeviceEditorRowRedraw)->Unit(benchmark::kMillisecond);

void BM_DeviceEditorIdleFrame(benchmark::State& state) {
  TEditorsFrame bench;
  bench.ShowAll();
  // Paints away what building the editors left dirty, so that the idle frames start from a
  // finished picture.
  bench.Paint();
  bench.IdleFramesCountingDirt(state);
}
BENCHMARK(BM_DeviceEditorIdleFrame)->Unit(benchmark::kMicrosecond);

// Uses the plain device frame rather than TEditorsFrame, since it needs the concrete view types to
// reach LfoMeter().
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
  // Taken once, after the views are placed; nothing in the loop moves them, so the rectangles hold
  // for every round.
  const TRect meters[] = {chorusView->LfoMeter().AbsoluteRect(),
                          flangerView->LfoMeter().AbsoluteRect(),
                          phaserView->LfoMeter().AbsoluteRect()};
  TLfoEffectDevice* const devices[] = {chorus.Get(), flanger.Get(), phaser.Get()};
  int64_t outside = 0;
  float position = -1.0f;
  for (auto _ : state) {
    // Runs from -1 to 1 in steps of 0.125 and then starts over: -0.875 in the first round, 1 in
    // the sixteenth, -1 in the seventeenth. The step is exact in binary, so 1 is hit precisely,
    // and every round sets a new position.
    position = position >= 1.0f ? -1.0f : position + 0.125f;
    for (TLfoEffectDevice* device : devices) device->SetLfoPosition(position);
    // Refreshing and drawing are separate calls here so that the dirty rectangles can be examined
    // in between.
    bench.mpFrame->RefreshRecursive();
    for (const TRect& rect : bench.mpFrame->DirtyRects()) {
      bool inMeter = false;
      // The intersection equals the rectangle only if the rectangle lies wholly inside the meter.
      // One that sticks out, or spans two meters, counts as outside.
      for (const TRect& meter : meters) inMeter = inMeter || IntersectRects(rect, meter) == rect;
      if (!inMeter) ++outside;
    }
    bench.mpFrame->DrawDirtyRects(bench.mPainted, *bench.mpSurface);
    benchmark::ClobberMemory();
  }
  state.counters["outside"] = double(outside);
  // The views leave the frame here, before the local pointers and the frame are destroyed; the
  // base frame leaves this to the benchmark.
  for (TView* view : {static_cast<TView*>(chorusView.Get()), static_cast<TView*>(flangerView.Get()),
                      static_cast<TView*>(phaserView.Get())})
    bench.mpFrame->RemoveChild(view);
}
BENCHMARK(BM_LfoMeterRefreshPass)->Unit(benchmark::kMicrosecond);

void BM_CompatibilityEditorBuildAndDraw(benchmark::State& state) {
  BuildAndDrawEditor(state, CompatibilityEditorKinds());
}
BENCHMARK(BM_CompatibilityEditorBuildAndDraw)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

void BM_CompatibilityEditorsIdleFrame(benchmark::State& state) {
  TEditorsFrame bench(CompatibilityEditorKinds());
  bench.ShowAll();
  bench.Paint();
  bench.IdleFramesCountingDirt(state);
}
BENCHMARK(BM_CompatibilityEditorsIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_TimeDynamicsEditorBuildAndDraw(benchmark::State& state) {
  BuildAndDrawEditor(state, TimeDynamicsEditorKinds());
}
BENCHMARK(BM_TimeDynamicsEditorBuildAndDraw)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_TimeDynamicsEditorsIdleFrame(benchmark::State& state) {
  TEditorsFrame bench(TimeDynamicsEditorKinds());
  bench.ShowAll();
  bench.Paint();
  bench.IdleFramesCountingDirt(state);
}
BENCHMARK(BM_TimeDynamicsEditorsIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_TimeDynamicsMeterRefresh(benchmark::State& state) {
  TEditorsFrame bench(TimeDynamicsEditorKinds());
  bench.ShowAll();
  bench.Paint();
  double editors = 0.0;
  // The sum of all the editors' areas, as the yardstick for the dirty area.
  for (const TPtr<TFilterDeviceView>& view : bench.mViews)
    editors += double(view->Width()) * double(view->Height());
  int frame = 0;
  double dirty = 0.0;
  for (auto _ : state) {
    // Counting starts at 1, so after the loop `frame` equals the number of rounds and serves as
    // the divisor of the average.
    bench.MoveMeters(++frame);
    bench.mpFrame->RefreshRecursive();
    // Read between refresh and drawing. Areas are simply added, so pixels shared by two rectangles
    // would count twice.
    for (const TRect& rect : bench.mpFrame->DirtyRects())
      dirty += double(rect.mWidth) * double(rect.mHeight);
    bench.mpFrame->DrawDirtyRects(bench.mPainted, *bench.mpSurface);
    benchmark::ClobberMemory();
  }
  state.counters["dirty area"] = frame > 0 ? dirty / frame : 0.0;
  state.counters["editor area"] = editors;
}
BENCHMARK(BM_TimeDynamicsMeterRefresh)->Unit(benchmark::kMicrosecond);

// Counts allocations over a fixed number of steps first and times the drag afterwards, so the
// counters do not depend on how many rounds the library chooses.
void BM_CompressorThresholdDrag(benchmark::State& state) {
  TEditorsFrame bench(TimeDynamicsEditorKinds());
  // Index 1 is the bus compressor. It is the only view shown, hence mViews[0] below, while its
  // device keeps index 1 in mDevices.
  bench.Show(1);
  bench.Paint();
  auto* device = static_cast<TBusCompressorDevice*>(bench.mDevices[1].Get());
  TCompressorShapeView& shape = static_cast<TBusCompressorDeviceView&>(*bench.mViews[0]).Shape();
  int step = 0;
  // The curve's own share of a drag step: a new threshold, then the
  // shape's draw (the sliders' texts are not counted).
  const auto drag = [&] {
    // Step 1 sets -59, step 59 sets -1, step 60 sets -60, and then it repeats. Consecutive steps
    // always differ, so each draw meets a changed threshold.
    device->mpThreshold->SetValue(-60.0f + float(++step % 60));
    // Read after the threshold is set, so only allocations made by this thread during the draw are
    // in the difference.
    const uint64_t before = AllocationCounter::ThreadCount();
    shape.Draw(*bench.mpSurface);
    return AllocationCounter::ThreadCount() - before;
  };
  // Ten steps whose allocations are ignored, so that whatever the draw sets up only at its start
  // stays out of the count.
  for (int i = 0; i < 10; ++i) drag();
  uint64_t allocations = 0;
  // A hundred steps pass through all 60 thresholds at least once.
  for (int i = 0; i < 100; ++i) allocations += drag();
  state.counters["allocations"] = double(allocations);
  // Read before the timed loop, so the timed rounds do not add to it.
  state.counters["curves"] = double(shape.CurveComputations());
  for (auto _ : state) {
    drag();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CompressorThresholdDrag)->Unit(benchmark::kMicrosecond);


}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
