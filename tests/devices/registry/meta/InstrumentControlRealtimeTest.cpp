#include <gtest/gtest.h>

#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentControlRig.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "foundation/threads/InstanceGlobals.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "player/engine/devices/AudioPluginDspDevice.h"
#include "support/RealtimeExpectations.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakePluginHost;

// The three devices on track 0, all on instrument 0, which plays a fake
// plug-in of eight parameters.
class InstrumentControlRealtime : public InstrumentControlTest::InstrumentControlRig {
 protected:
  void SetUp() override {
    InstrumentControlRig::SetUp();
    mHost.mSetups["synth"] = InstrumentControlTest::SynthSetup(8);
    mpPluginModel = new TAudioPluginDevice(kPluginArchitectureVst, TString(u"synth"),
                                           TString(u"Synth"), TString(u"S"), true);
    mpPlugin = mHost.mpLast.Get();
    // Room for every write, so that the fake allocates nothing.
    mpPlugin->mParameterWrites.reserve(1 << 16);
    mpPlugin->mCalls.reserve(256);
    mpPluginDsp = new TAudioPluginInstrumentDspDevice(mpPluginModel.Get());
    mpPluginDsp->SetBlockSize(kBlock);
    mInstruments[0]->PluginGenerator().SetInstrumentDevice(mpPluginDsp.Get());
    for (TFilterDevice* pModel :
         std::initializer_list<TFilterDevice*>{mpMacros.Get(), mpAutomation.Get(), mpMidi.Get()}) {
      static_cast<TInstrumentControlDevice*>(pModel)->mLinkedInstrument = 0;
    }
    FromGui([&] {
      // Controllers the instrument's own controls take as modulation or
      // pass by (volume, glide and scale settings are document values).
      const int controllers[] = {1, 2, 3, 4, 10, 11};
      for (int slot = 2; slot < 8; ++slot) {
        mpMidi->SetSlot(slot, TMidiControlSlots::kController, controllers[slot - 2], TString());
      }
      mpMidi->SetSlot(0, TMidiControlSlots::kPitchBend, 0, TString());
    });
    mpMacrosDsp = new TInstrumentMacroDspDevice(mpMacros.Get());
    mpAutomationDsp = new TInstrumentAutomationDspDevice(mpAutomation.Get());
    mpMidiDsp = new TMidiControlDspDevice(mpMidi.Get());
    TrackChain(0).InsertDevice(mpMacrosDsp.Get(), 0);
    TrackChain(0).InsertDevice(mpAutomationDsp.Get(), 1);
    TrackChain(0).InsertDevice(mpMidiDsp.Get(), 2);
    Settle();
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      TrackChain(0).RemoveDevice(0);
    }
    mInstruments[0]->PluginGenerator().SetInstrumentDevice(nullptr);
    mpPluginDsp.Reset();
    InstrumentControlRig::TearDown();
  }

  static constexpr int32_t kBlock = 256;
  TFakePluginHost mHost;
  TPtr<TAudioPluginDevice> mpPluginModel;
  TFakeAudioPlugin* mpPlugin = nullptr;
  TPtr<TAudioPluginInstrumentDspDevice> mpPluginDsp;
  TPtr<TInstrumentMacroDevice> mpMacros{new TInstrumentMacroDevice()};
  TPtr<TInstrumentAutomationDevice> mpAutomation{new TInstrumentAutomationDevice()};
  TPtr<TMidiControlDevice> mpMidi{new TMidiControlDevice()};
  TPtr<TInstrumentMacroDspDevice> mpMacrosDsp;
  TPtr<TInstrumentAutomationDspDevice> mpAutomationDsp;
  TPtr<TMidiControlDspDevice> mpMidiDsp;
};

// Ticks with values moving on both sides, changes delayed through the
// plug-in device's scheduler and every MIDI message type: no allocation,
// lock or system call on the audio thread.
TEST_F(InstrumentControlRealtime, TicksAndChangesOfTheThreeDevicesStayRealtime) {
  TPlayerInstrumentGlobalProperties& controls = *mInstruments[0]->GlobalProperties();
  float left[kBlock] = {};
  float right[kBlock] = {};
  const TRealtimeCounts counts = CountWarmAudioRounds(mpAudioRole, [&] {
    for (int32_t block = 0; block < 64; ++block) {
      const float x = float(block % 16) / 16.0f;
      // The instrument's and the plug-in's own moves come back at the
      // tick.
      controls.ModulationSource(block % 8)->SetValue(1.0f - x, 0);
      mpPlugin->OnParameterAutomated(block % 8, x);
      // Device parameters moved on the audio thread, and their sends.
      TrackChain(0).SetEventOffset(block % 4 * 64);
      mpMacros->ControlParameter(-(block % 3) - 1)->SetValue(x);
      mpMacrosDsp->SendValue(-(block % 3) - 1, x);
      mpAutomation->SlotParameter(block % 8).SetValue(x);
      mpAutomationDsp->SendParameter(block % 8, x);
      mpMidi->ControllerValue(block % 8).SetValue(x * 127.0f);
      mpMidiDsp->SendController(block % 8, false);
      TrackChain(0).SetEventOffset(0);
      Song().BroadcastTickStart();
      mpPluginDsp->ProcessBlock(left, right, kBlock);
    }
    Song().BroadcastRelocate(0.0);
    mpMidiDsp->MidiReenabled();
  });
  ExpectNothingCounted(counts);
  EXPECT_GT(mpPlugin->mParameterWrites.size(), 100u);
  EXPECT_FALSE(Sent().empty());
}

}  // namespace

}  // namespace velmora
