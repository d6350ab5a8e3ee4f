// Host parameter 1, the second macro, mapped to the cutoff of the sample's
// modulation set as a user maps it: moving the parameter moves a low-pass
// over a sox-made sine by what the filter bank does at that cutoff.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/library/filters/FilterBank3.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestEnvironment.h"

namespace velmora {

using namespace vst;

namespace {

constexpr int32_t kCutoffBlock = 512;
constexpr double kCutoffRate = 44100.0;
constexpr int32_t kCutoffParameter = 1;

// The bank alone: the power at 440 Hz of the sample's own data after a
// bank 3 low-pass at the cutoff, over the second half of a second.
double BankPower(const std::vector<float>& source, float cutoff) {
  std::vector<float> filtered = source;
  TFilterBank3 bank;
  bank.SetSampleRate(kCutoffRate);
  bank.SetType(1);
  bank.ProcessMonoBlock(cutoff, 0.0f, 0.0f, filtered.data(), int32_t(filtered.size()));
  filtered.erase(filtered.begin(), filtered.begin() + long(filtered.size() / 2));
  return PlexaSine::TonePower(filtered, PlexaSine::kFrequency, kCutoffRate);
}

class PlexaMacroCutoffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
    const std::string wav = VelmoraTest::MakeTempFolder("macro-cutoff") + "/sine.wav";
    ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
    mpEffect = CreatePluginInstance(FakeHostCallback);
    ASSERT_NE(nullptr, mpEffect);
    PlexaSine::LoadSineInstrument(mpEffect, wav);
    TVstPluginShell* shell = TVstPluginShell::FromEffect(mpEffect);
    TScopedInstanceContext context(shell->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    TVelmoraInstrument& instrument =
        *static_cast<TPlexaPluginDocument*>(shell->Document())->AttachedInstrument();
    // Whole periods in the second: the loop is seamless.
    TSample& sample = *instrument.SampleGenerator().Sample(0);
    sample.LoopMode().SetValue(int(TAudioTypes::TLoopMode::kForward));
    sample.LoopStart().SetValue(0u);
    sample.LoopEnd().SetValue(uint32_t(sample.FrameCount()));
    const float* data = sample.Buffer()->ChannelData(0);
    mSource.assign(data, data + sample.FrameCount());
    TSampleModulationSet& set = *instrument.SampleGenerator().ModulationSet(0);
    set.FilterBankVersionObservable().SetValue(3);
    set.FilterTypeObservable().SetValue(1);
    TSampleMixerModulationDevice& mixer = *set.MixerDevice();
    mixer.mpResonance->SetValue(0.0f);
    int cutoff = -1;
    for (int i = 0; i < mixer.ParameterCount(); ++i) {
      if (mixer.Parameter(i) == mixer.mpCutoff.Get()) cutoff = i;
    }
    TPtr<TInstrumentParameterMapping> mapping(new TInstrumentParameterMapping());
    mapping->mDestChainType.SetValue(int(TInstrumentTypes::TTargetChain::kModulationSet));
    mapping->mDestChainIndex.SetValue(0);
    mapping->mDestDeviceIndex.SetValue(0);
    mapping->mDestParameterIndex.SetValue(cutoff);
    mapping->mScaling.SetValue(2);
    instrument.GlobalProperties().Macro(kCutoffParameter)->AppendMapping(mapping.Get());
  }
  void TearDown() override {
    if (mpEffect) PluginHost::Dispatch(mpEffect, kEffClose);
  }

  // The parameter set by the host, half a second settling and half a
  // second measured: the power at 440 Hz on output pair 1's left.
  double Play(float value) {
    mpEffect->mSetParameter(mpEffect, kCutoffParameter, value);
    PluginHost::Dispatch(mpEffect, kEffEditIdle);
    std::vector<float> left;
    const int32_t blocks = int32_t(kCutoffRate) / kCutoffBlock;
    for (int32_t b = 0; b < blocks; ++b) {
      PluginHost::TBlock block(kCutoffBlock);
      block.Process(mpEffect, kCutoffBlock);
      // The host's idle calls carry the macro's target values to the
      // mirrors the voices read.
      PluginHost::Dispatch(mpEffect, kEffEditIdle);
      if (b >= blocks / 2) {
        left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
      }
    }
    return PlexaSine::TonePower(left, PlexaSine::kFrequency, kCutoffRate);
  }
  std::vector<float> mSource;

  TEffect* mpEffect = nullptr;
};

TEST_F(PlexaMacroCutoffTest, HostParameterMovesTheCutoffAsTheBankComputes) {
  PluginHost::SwitchOn(mpEffect, float(kCutoffRate), kCutoffBlock);
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  PluginHost::Dispatch(mpEffect, kEffProcessEvents, 0, 0, note.List());
  const double open = Play(1.0f);
  ASSERT_GT(open, 0.0);
  for (const float value : {0.25f, 0.15f}) {
    const double expected = BankPower(mSource, 127.0f * value) / BankPower(mSource, 127.0f);
    ASSERT_LT(expected, 0.5) << value;
    EXPECT_NEAR(expected, Play(value) / open, expected * 0.05) << value;
  }
  PluginHost::Dispatch(mpEffect, kEffMainsChanged, 0, 0);
}

}  // namespace

}  // namespace velmora
