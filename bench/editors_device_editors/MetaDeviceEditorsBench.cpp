// The instrument automation editor over a test plug-in of 512 parameters,
// linked from a song's track chain. BM_InstrumentAutomationRefresh runs the
// names' refresh with nothing renamed: its counter "popups rebuilt" must
// stay 0, and so must "allocations", what one refresh allocates.
// BM_InstrumentAutomationRedraw paints the editor at all eight pages whole.
// The LFO editor in a song's track chain: BM_LfoDeviceViewRedraw paints it
// whole with a sine (0) and with "Custom" and its envelope panel (1);
// BM_LfoDeviceViewIdleFrame paints frames of the custom LFO with nothing
// changed: its counters "invalidated" and "allocations" over 1,000 frames
// must stay 0.

#include <benchmark/benchmark.h>

#include <string>

#include "DeviceViewsBenchSupport.h"
#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/LfoDevice.h"
#include "editors/device_editors/InstrumentControlDeviceEditors.h"
#include "editors/device_editors/LfoDeviceEditors.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

struct TAutomationFrame : DeviceViewsBench::TDeviceViewsFrame {
  explicit TAutomationFrame(int pages) {
    RegisterDocumentCoreClasses();
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    RegisterDocumentNodeClass(u"TSampleMixerDevice", &CreateDocumentNodeOfClass<TSampleMixerDevice>);
    VelmoraTest::TFakePluginSetup setup;
    setup.mName = "Synth";
    setup.mIsSynth = true;
    setup.mInputs = 0;
    for (int i = 0; i < 512; ++i) {
      VelmoraTest::TFakeParameter parameter;
      parameter.mName = "Parameter " + std::to_string(i);
      parameter.mUnit = "dB";
      setup.mParameters.push_back(parameter);
    }
    mHost.mSetups["synth"] = setup;
    mpSong->SetNumberOfTracks(1, 1);
    mpSong->SetNumberOfInstruments(1);
    auto& instrument = dynamic_cast<TVelmoraInstrument&>(*mpSong->Instrument(0));
    TPtr<TAudioPluginDevice> plugin(new TAudioPluginDevice(
        kPluginArchitectureVst, TString(u"synth"), TString(u"Synth"), TString(u"S"), true));
    instrument.PluginGenerator().AssignPlugin(plugin.Get());
    mpDevice = new TInstrumentAutomationDevice();
    mpDevice->mLinkedInstrument = 0;
    mpDevice->VisiblePages() = pages;
    mpSong->Tracks().At(0)->TrackDeviceChain()->AppendDevice(mpDevice.Get());
    mpView = new TInstrumentAutomationDeviceView(mpDevice.Get());
    mpFrame->AddChild(mpView);
    Paint();
  }
  ~TAutomationFrame() {
    mpFrame->RemoveChild(mpView.Get());
    mpView.Reset();
    mpDevice.Reset();
    mpSong.Reset();
  }
  int PopUpsSet() const {
    int count = 0;
    for (int32_t i = 0; i < TInstrumentAutomationDevice::kSlotCount; ++i) {
      count += mpView->Slider(i).EntriesSetCount();
    }
    return count;
  }

  VelmoraTest::TFakePluginHost mHost;
  TPtr<TVelmoraSong> mpSong{new TVelmoraSong(TVelmoraSong::kPluginInstruments)};
  TPtr<TInstrumentAutomationDevice> mpDevice;
  TPtr<TInstrumentAutomationDeviceView> mpView;
};

void BM_InstrumentAutomationRefresh(benchmark::State& state) {
  TAutomationFrame bench(1);
  const int popUps = bench.PopUpsSet();
  uint64_t allocations = 0;
  int64_t refreshes = 0;
  for (auto _ : state) {
    const uint64_t before = AllocationCounter::Count();
    bench.mpView->RefreshParameters();
    allocations += AllocationCounter::Count() - before;
    ++refreshes;
  }
  state.counters["popups rebuilt"] = double(bench.PopUpsSet() - popUps);
  state.counters["allocations"] = double(allocations) / double(refreshes);
}
BENCHMARK(BM_InstrumentAutomationRefresh)->Unit(benchmark::kMicrosecond);

void BM_InstrumentAutomationRedraw(benchmark::State& state) {
  TAutomationFrame bench(8);
  state.counters["width"] = bench.mpView->Width();
  bench.FullRedraw(state);
}
BENCHMARK(BM_InstrumentAutomationRedraw)->Unit(benchmark::kMillisecond);

// An LFO in a song's track chain with its editor, the shared presets and
// the large editor's place; the waveform "Custom" when asked.
struct TLfoFrame : DeviceViewsBench::TDeviceViewsFrame {
  explicit TLfoFrame(bool custom) {
    RegisterDocumentCoreClasses();
    RegisterSongModelClasses();
    TVelmoraTrackDspsPrefs::Create(false);
    TExternalEnvelopeView::Create(false);
    mpSong->SetNumberOfTracks(1, 1);
    mpDevice = new TLfoDevice();
    mpSong->Tracks().At(0)->TrackDeviceChain()->AppendDevice(mpDevice.Get());
    if (custom) mpDevice->mpType->GuiValueObservable().SetValue(float(TLfoDevice::kCustom));
    mpDevice->SetDisplayedPhase(90.0f);
    mpView = new TLfoDeviceView(mpDevice.Get());
    mpFrame->AddChild(mpView);
    Paint();
  }
  ~TLfoFrame() {
    mpFrame->RemoveChild(mpView.Get());
    mpView.Reset();
    mpDevice.Reset();
    mpSong.Reset();
    TExternalEnvelopeView::Destroy();
    TVelmoraTrackDspsPrefs::Destroy();
  }

  TPtr<TVelmoraSong> mpSong{new TVelmoraSong()};
  TPtr<TLfoDevice> mpDevice;
  TPtr<TLfoDeviceView> mpView;
};

void BM_LfoDeviceViewRedraw(benchmark::State& state) {
  TLfoFrame bench(state.range(0) == 1);
  state.counters["width"] = bench.mpView->Width();
  bench.FullRedraw(state);
}
BENCHMARK(BM_LfoDeviceViewRedraw)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_LfoDeviceViewIdleFrame(benchmark::State& state) {
  TLfoFrame bench(true);
  bench.IdleFramesCountingDirt(state);
}
BENCHMARK(BM_LfoDeviceViewIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
