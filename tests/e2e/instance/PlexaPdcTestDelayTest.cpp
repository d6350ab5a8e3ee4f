// Two sample effect chains of the sine instrument, as a user sets them up
// to try delay compensation: both play the sine, one through a PDC Test
// Delay, each to its own output pair.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/modulation_character/PdcTestDelayDevice.h"
#include "foundation/memory/ScopeExit.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestEnvironment.h"

namespace velmora {

using namespace vst;

namespace {

TIntPtr PdcDispatch(TEffect* effect, int32_t opcode, int32_t index = 0, TIntPtr value = 0,
                    void* ptr = nullptr, float opt = 0.0f) {
  return effect->mDispatcher(effect, opcode, index, value, ptr, opt);
}

// Both samples of the note on their own chain and output pair; the second
// chain holds the delay. Edited holding the GUI-role lock: the opened
// instance's timer does GUI work of its own meanwhile.
TPdcTestDelayDevice* SetUpTwoChains(TEffect* effect, const std::string& sine) {
  TPtr<TPdcTestDelayDevice> pDelay(new TPdcTestDelayDevice());
  PlexaSine::EditInstrument(effect, [&](TVelmoraInstrument& instrument) {
    PlexaSine::LoadSineSample(instrument, sine);
    PlexaSine::LoadSineSample(instrument, sine);
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    for (int chain = 0; chain < 2; ++chain) {
      generator.InsertDeviceChain(chain);
      generator.Sample(chain)->DeviceChainIndex().SetValue(chain);
      generator.SampleDeviceChain(chain)->RoutingIndexObservable() = chain;
    }
    generator.SampleDeviceChain(1)->AppendDevice(pDelay.Get());
  });
  return pDelay.Get();
}

// The first frame whose level passes 100 (of 1), or -1.
int32_t Onset(const std::vector<float>& samples) {
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] > 0.003f || samples[i] < -0.003f) return int32_t(i);
  }
  return -1;
}

struct TPairs {
  std::vector<float> mFirst;
  std::vector<float> mSecond;
};

// Settles the engine on its compensation, then note 69 for 0.5 s; the left
// channel of output pairs 1 and 2.
TPairs RenderPdcNote(TEffect* effect) {
  for (int block = 0; block < 4; ++block) {
    PluginHost::TBlock silence(512);
    silence.Process(effect, 512);
  }
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  PdcDispatch(effect, kEffProcessEvents, 0, 0, note.List());
  TPairs pairs;
  while (pairs.mFirst.size() < 22050) {
    PluginHost::TBlock block(512);
    block.Process(effect, 512);
    pairs.mFirst.insert(pairs.mFirst.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
    pairs.mSecond.insert(pairs.mSecond.end(), block.mOutputs[2].begin(), block.mOutputs[2].end());
  }
  PluginHost::TEventList off({PluginHost::Midi(0x80, PlexaSine::kNote, 0, 0)});
  PdcDispatch(effect, kEffProcessEvents, 0, 0, off.List());
  for (int block = 0; block < 200; ++block) {
    PluginHost::TBlock silence(512);
    silence.Process(effect, 512);
  }
  return pairs;
}

}  // namespace

TEST(PlexaPdcTestDelayTest, ChainsStayAlignedWhileTheDelayReportsAndFallApartWithout) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::string sine = VelmoraTest::MakeTempFolder("pdc-chains") + "/Sine440.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(sine));
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  // Opened as hosts do: the plug-in's GUI work runs on its timer. Closed
  // also when a check below gives up, so that no timer outlives the test.
  PdcDispatch(effect, kEffOpen);
  TScopeExit close([effect] { PdcDispatch(effect, kEffClose); });
  PdcDispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
  PdcDispatch(effect, kEffSetBlockSize, 0, 512);
  PdcDispatch(effect, kEffMainsChanged, 0, 1);
  gHost.TakeNotifications();
  TPdcTestDelayDevice* pDelay = SetUpTwoChains(effect, sine);

  // The delay's new lines fade their first 32 frames in; after them both
  // pairs are the same.
  const TPairs reported = RenderPdcNote(effect);
  // The host hears of the instrument's latency, once.
  EXPECT_EQ(8820, effect->mInitialDelay);
  const auto ioChanges = [] {
    EXPECT_TRUE(gHost.WaitFor(kHostIoChanged, 5000));
    const std::vector<THostNotification> taken = gHost.TakeNotifications();
    return std::count_if(taken.begin(), taken.end(), [](const THostNotification& notification) {
      return notification.mOpcode == kHostIoChanged;
    });
  };
  EXPECT_EQ(1, ioChanges());
  const int32_t first = Onset(reported.mFirst);
  ASSERT_GE(first, 8820);
  EXPECT_NEAR(first, Onset(reported.mSecond), 1);
  for (size_t i = size_t(first) + 32; i < reported.mFirst.size(); ++i) {
    ASSERT_EQ(reported.mFirst[i], reported.mSecond[i]) << i;
  }

  PlexaSine::EditDocument(
      effect, [pDelay](TPlexaPluginDocument&) { pDelay->mpReportLatency->SetValue(0.0f); });
  const TPairs unreported = RenderPdcNote(effect);
  EXPECT_EQ(0, effect->mInitialDelay);
  EXPECT_EQ(1, ioChanges());
  const int32_t direct = Onset(unreported.mFirst);
  ASSERT_GE(direct, 0);
  ASSERT_LT(direct, 512);
  EXPECT_EQ(direct + 8820, Onset(unreported.mSecond));
  for (size_t i = 8820 + size_t(direct); i < unreported.mSecond.size(); ++i) {
    ASSERT_EQ(unreported.mFirst[i - 8820], unreported.mSecond[i]) << i;
  }
}

}  // namespace velmora
