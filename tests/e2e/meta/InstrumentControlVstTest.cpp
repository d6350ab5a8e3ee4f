/*
 * Drives a real VST instrument through an automation device and a MIDI control device. The fixture
 * puts the plug-in's player device behind instrument 0 and the two control devices into track 0's
 * chain, in a fixed order that teardown relies on. The test then changes values in the GUI role,
 * renders blocks by hand and reads the result back from the plug-in. Parameter values travel both
 * ways, while MIDI waits in the plug-in until its next block.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentControlRig.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "hosting/vst/VstPlug.h"
#include "model/devices/AudioPluginDevice.h"
#include "player/engine/devices/AudioPluginDspDevice.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;

const std::string kNekobi = "/usr/lib/vst/Nekobi-vst.so";
constexpr int32_t kBlock = 256;

// "nekobi" opens Debian's Nekobi in this process.
class TNekobiHost : public VelmoraTest::TFakePluginHost {
 public:
  // Neither the architecture nor the identifier is looked at: each request loads the file at
  // kNekobi. A failed load gives a null pointer, which SetUp() catches when it checks Plugin().
  TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier,
                                          int sampleRate, int blockSize) override {
    TPtr<TVstPlug> plug(new TVstPlug());
    if (!plug->Load(Text(kNekobi), TString(), nullptr, 1, sampleRate, blockSize)) {
      return TPtr<TAudioPlugin>();
    }
    return plug;
  }
};

// Instrument 0 plays Nekobi, and track 0's plug-in player is the real one;
// an automation and a MIDI control device on track 0 drive it.
class InstrumentControlVst : public InstrumentControlTest::InstrumentControlRig {
 protected:
  void SetUp() override {
    InstrumentControlRig::SetUp();
    // The skip returns from SetUp() at once, but TearDown() still runs, with the device pointers
    // below still null.
    if (access(kNekobi.c_str(), R_OK) != 0) {
      GTEST_SKIP() << "Debian's Nekobi is needed";
    }
    mpPluginModel = new TAudioPluginDevice(kPluginArchitectureVst, TString(u"nekobi"),
                                           TString(u"Nekobi"), TString(u"N"), true);
    // A plain pointer into the model device, usable only while mpPluginModel keeps its plug-in.
    mpPlugin = mpPluginModel->Plugin();
    ASSERT_NE(mpPlugin, nullptr);
    mpPluginDsp = new TAudioPluginInstrumentDspDevice(mpPluginModel.Get());
    // Must match the block length that Render() passes.
    mpPluginDsp->SetBlockSize(kBlock);
    mInstruments[0]->PluginGenerator().SetInstrumentDevice(mpPluginDsp.Get());
    Song().Track(0)->SetPluginDevicePlayer(
        new TPlayerTrackPluginDevicePlayer(&Song(), Song().Track(0)));
    mpAutomationDsp = new TInstrumentAutomationDspDevice(mpAutomation.Get());
    mpMidiDsp = new TMidiControlDspDevice(mpMidi.Get());
    // The automation device takes index 0 and the MIDI device index 1; TearDown() removes them by
    // these numbers.
    TrackChain(0).InsertDevice(mpAutomationDsp.Get(), 0);
    TrackChain(0).InsertDevice(mpMidiDsp.Get(), 1);
    Settle();
  }
  void TearDown() override {
    // Null when SetUp() ended early, in which case nothing was inserted and nothing may be
    // removed.
    if (mpAutomationDsp) {
      // The higher index goes first; removing index 0 first would move the MIDI device down to 0.
      TrackChain(0).RemoveDevice(1);
      TrackChain(0).RemoveDevice(0);
      mInstruments[0]->PluginGenerator().SetInstrumentDevice(nullptr);
    }
    mpPluginDsp.Reset();
    InstrumentControlRig::TearDown();
  }
  // One block of the plug-in device, then one of the plug-in, which takes
  // its MIDI.
  void Render() {
    std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
    mpPluginDsp->ProcessBlock(left.data(), right.data(), kBlock);
    // Inputs and outputs are the same two buffers, so the plug-in works in place on what the
    // device left there.
    float* outputs[] = {left.data(), right.data()};
    const float* inputs[] = {left.data(), right.data()};
    mpPlugin->ProcessBlock(inputs, outputs, TAudioTimeInfo(), kBlock);
  }

  // Declared before the model and player devices, so it is destroyed after them.
  TNekobiHost mHost;
  TPtr<TAudioPluginDevice> mpPluginModel;
  TAudioPlugin* mpPlugin = nullptr;
  TPtr<TAudioPluginInstrumentDspDevice> mpPluginDsp;
  TPtr<TInstrumentAutomationDevice> mpAutomation{new TInstrumentAutomationDevice()};
  TPtr<TMidiControlDevice> mpMidi{new TMidiControlDevice()};
  TPtr<TInstrumentAutomationDspDevice> mpAutomationDsp;
  TPtr<TMidiControlDspDevice> mpMidiDsp;
};

TEST_F(InstrumentControlVst, AutomationAndPitchBendReachARealInstrument) {
  // Slot 3 on the plug-in's parameter 2, both ways.
  FromGui([&] {
    mpAutomation->mLinkedInstrument = 0;
    mpAutomation->ParameterNumber(3) = 2;
  });
  // Parameter 2 is the third one, so the plug-in needs at least three.
  ASSERT_GT(mpPlugin->NumParameters(), 2);
  FromGui([&] { mpAutomation->SlotParameter(3).SetValue(0.3f); });
  Render();
  EXPECT_NEAR(mpPlugin->GetParameterValue(2), 0.3f, 1e-3f);
  // The way back needs no block: the plug-in reports 0.8 and the slot shows it once the tick start
  // is broadcast.
  mpPlugin->OnParameterAutomated(2, 0.8f);
  Song().BroadcastTickStart();
  EXPECT_FLOAT_EQ(mpAutomation->SlotParameter(3).Value(), 0.8f);

  // Pitch bend at the top goes into the plug-in's MIDI, which its next
  // block takes.
  EXPECT_FALSE(mpPlugin->HasPendingMidi());
  FromGui([&] {
    mpMidi->mLinkedInstrument = 0;
    mpMidi->SetSlot(0, TMidiControlSlots::kPitchBend, 0, TString(u"Untitled"));
    mpMidi->ControllerValue(0).SetValue(127.0f);
  });
  // The MIDI is queued by the value change itself, before any block is rendered.
  EXPECT_TRUE(mpPlugin->HasPendingMidi());
  Render();
  EXPECT_FALSE(mpPlugin->HasPendingMidi());
}

}  // namespace

}  // namespace velmora
