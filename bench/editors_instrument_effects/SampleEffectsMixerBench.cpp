// The Effects tab of an instrument with 16 chains of 8 devices each in a
// 1920 x 1080 main frame: the sample FX mixer over the selected chain's
// editor with the device browser. A full redraw, and idle frames, which
// should draw and allocate nothing (the meters and lamps poll and redraw
// only on a change).

#include <benchmark/benchmark.h>

#include "BenchWorld.h"
#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/instrument/effects/SampleEffectsView.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/ViewFrameBench.h"

namespace velmora {

namespace {

// A plain effect, enough for an entry of the strip.
class TMixerBenchDevice : public TEffectDevice {
 public:
  TMixerBenchDevice() : TEffectDevice(TString(u"Bench Delay"), TString(), TString()) {}
};

struct TSampleEffectsMixerBench : TViewFrameBench {
  TSampleEffectsMixerBench() : TViewFrameBench(1920, 1080) {
    TBenchWorld& world = BenchWorld();
    TSkinColors::Create(false);
    TSkin::CreateInstance(false);
    auto* instrument = dynamic_cast<TVelmoraInstrument*>(world.mpSong->SelectedInstrument());
    TInstrumentSampleGenerator& samples = instrument->SampleGenerator();
    while (samples.DeviceChainCount() < 16) {
      samples.InsertDeviceChain(samples.DeviceChainCount());
      TSampleFilterDeviceChain& chain = *samples.SampleDeviceChain(samples.DeviceChainCount() - 1);
      for (int d = 0; d < 8; ++d) {
        const TPtr<TFilterDevice> device(new TMixerBenchDevice());
        chain.AppendDevice(device.Get());
        if (d % 3 == 2) device->SetIsActive(false);
      }
    }
    samples.SetSelectedDeviceChainIndex(3);
    samples.SampleDeviceChain(3)->SelectDevice(samples.SampleDeviceChain(3)->Device(2));
    if (!TFilterDeviceViewFactory::Instance()) TFilterDeviceViewFactory::Create(false);
    TFilterDeviceViewFactory::Instance()->SetDefaultViewCreator(
        [](TFilterDevice* device) -> TFilterDeviceView* { return new TDefaultFilterDeviceView(device); });
    mpEffects = new TSampleEffectsView(world.mpSong.Get());
    mpMixer = new TSampleEffectsMixerView(mpEffects.Get(), world.mpSong.Get());
    mpMixer->SetSize(1920, 540);
    mpFrame->AddChild(mpMixer);
    mpEffects->SetPosition(0, 540);
    mpEffects->SetSize(1920, 540);
    mpFrame->AddChild(mpEffects);
    Paint();
  }

  TPtr<TSampleEffectsView> mpEffects;
  TPtr<TSampleEffectsMixerView> mpMixer;
};

TSampleEffectsMixerBench& SampleEffectsMixerBench() {
  static TSampleEffectsMixerBench sBench;
  return sBench;
}

void BM_SampleEffectsTabFullRedraw(benchmark::State& state) {
  SampleEffectsMixerBench().MeasureFullRedraws(state);
}
BENCHMARK(BM_SampleEffectsTabFullRedraw)->Unit(benchmark::kMillisecond);

void BM_SampleEffectsTabIdleFrame(benchmark::State& state) {
  SampleEffectsMixerBench().MeasureIdleFrames(state);
}
BENCHMARK(BM_SampleEffectsTabIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
