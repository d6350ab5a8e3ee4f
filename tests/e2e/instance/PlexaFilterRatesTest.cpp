// Instances at different rates, each with a voice filter of the older
// banks: each sounds as it does alone, and a rate change of one builds the
// tables it needs off the audio thread.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/RealtimeExpectations.h"
#include "support/TestEnvironment.h"

namespace velmora {

using namespace vst;

namespace {

constexpr int32_t kRateBlock = 256;
constexpr int kRateBlocks = 24;

struct TVoiceFilter {
  int mBankVersion;
  int mType;
  float mCutoff;
  float mResonance;
};

// A plug-in instance playing the sine through its voice filter at a rate.
class TFilteredSine {
 public:
  TFilteredSine(const std::string& wav, const TVoiceFilter& filter, float rate) {
    mpEffect = CreatePluginInstance(FakeHostCallback);
    if (!mpEffect) return;
    PlexaSine::LoadSineInstrument(mpEffect, wav);
    PlexaSine::EditInstrument(mpEffect, [&filter](TVelmoraInstrument& instrument) {
      TSampleModulationSet& set = *instrument.SampleGenerator().ModulationSet(0);
      set.FilterBankVersionObservable().SetValue(filter.mBankVersion);
      set.FilterTypeObservable().SetValue(filter.mType);
      set.MixerDevice()->mpCutoff->SetValue(filter.mCutoff);
      set.MixerDevice()->mpResonance->SetValue(filter.mResonance);
    });
    PluginHost::SwitchOn(mpEffect, rate, kRateBlock);
    PluginHost::Dispatch(mpEffect, kEffEditIdle);
    PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
    PluginHost::Dispatch(mpEffect, kEffProcessEvents, 0, 0, note.List());
  }
  ~TFilteredSine() {
    if (!mpEffect) return;
    PluginHost::Dispatch(mpEffect, kEffMainsChanged, 0, 0);
    PluginHost::Dispatch(mpEffect, kEffClose);
  }
  TFilteredSine(const TFilteredSine&) = delete;
  TFilteredSine& operator=(const TFilteredSine&) = delete;

  // One block; pair one's both sides appended to the output.
  void Render() {
    mBlock.Process(mpEffect, kRateBlock);
    PluginHost::Dispatch(mpEffect, kEffEditIdle);
    for (int side = 0; side < 2; ++side) {
      mOutput.insert(mOutput.end(), mBlock.mOutputs[size_t(side)].begin(),
                     mBlock.mOutputs[size_t(side)].end());
    }
  }

  TEffect* mpEffect = nullptr;
  PluginHost::TBlock mBlock{kRateBlock};
  std::vector<float> mOutput;
};

template <typename TParam>
class TSineFixture : public ::testing::TestWithParam<TParam> {
 protected:
  void SetUp() override {
    if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
    mWav = VelmoraTest::MakeTempFolder("filter-rates") + "/sine.wav";
    ASSERT_TRUE(PlexaSine::WriteSineWav(mWav));
  }

  std::string mWav;
};

// A voice filter and two rates. A new instance runs at 44.1 kHz before its
// host announces a rate, so only the second pair has both instances change
// their rate.
using TRatePair = std::pair<float, float>;
class PlexaFilterRatesTest : public TSineFixture<std::tuple<TVoiceFilter, TRatePair>> {
 protected:
  static const TVoiceFilter& Filter() { return std::get<0>(GetParam()); }
  static const TRatePair& Rates() { return std::get<1>(GetParam()); }

  std::vector<float> Alone(float rate) {
    TFilteredSine instance(mWav, Filter(), rate);
    for (int i = 0; i < kRateBlocks; ++i) instance.Render();
    return instance.mOutput;
  }
};

// Both instances switched on before either plays, blocks taken in turn.
TEST_P(PlexaFilterRatesTest, TwoInstancesAtTwoRatesEachSoundAsAlone) {
  const std::vector<float> firstAlone = Alone(Rates().first);
  const std::vector<float> secondAlone = Alone(Rates().second);
  ASSERT_NE(firstAlone, secondAlone);
  TFilteredSine first(mWav, Filter(), Rates().first);
  TFilteredSine second(mWav, Filter(), Rates().second);
  ASSERT_NE(nullptr, first.mpEffect);
  ASSERT_NE(nullptr, second.mpEffect);
  for (int i = 0; i < kRateBlocks; ++i) {
    first.Render();
    second.Render();
  }
  EXPECT_TRUE(first.mOutput == firstAlone);
  EXPECT_TRUE(second.mOutput == secondAlone);
}

// A host that switches to rates the process never ran at while it plays:
// the tables are built on the host's thread, and the audio thread only
// finds them.
using PlexaFilterRateChangeTest = TSineFixture<TVoiceFilter>;

TEST_P(PlexaFilterRateChangeTest, ANewRateWhilePlayingBuildsItsTablesOffTheAudioThread) {
  TFilteredSine instance(mWav, GetParam(), 44100.0f);
  ASSERT_NE(nullptr, instance.mpEffect);
  TEffect* effect = instance.mpEffect;
  // Rates of this test's own, one pair per filter case.
  const int32_t offset = 10 * GetParam().mBankVersion + GetParam().mType;
  const std::vector<int32_t> rates = {41000 + offset, 47000 + offset};
  int changes = 0;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    for (int i = 0; i < 12; ++i) {
      if (i % 4 == 3) {
        ++changes;
        const float rate = float(rates[size_t(i / 4) % rates.size()]);
        std::thread gui([effect, rate] {
          PluginHost::Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, rate);
        });
        gui.join();
      }
      // The first blocks warm up what a new audio thread meets once.
      if (i >= 2) probe.Begin();
      instance.mBlock.Process(effect, kRateBlock);
      if (i >= 2) probe.End();
    }
  });
  // One lock per change at most: the Audio role's queue.
  ExpectCleanOnNewThread(counts, uint64_t(changes));
}

const TVoiceFilter kVoiceFilters[] = {{1, TFilterBank1::kLowPass12, 60.0f, 40.0f},
                                      {2, TFilterBank2::kLowPassBiquad, 60.0f, 40.0f},
                                      {2, TFilterBank2::kLowPass2x2Pole, 50.0f, 30.0f}};

INSTANTIATE_TEST_SUITE_P(VoiceFilters, PlexaFilterRatesTest,
                         ::testing::Combine(::testing::ValuesIn(kVoiceFilters),
                                            ::testing::Values(TRatePair{44100.0f, 48000.0f},
                                                              TRatePair{48000.0f, 96000.0f})));
INSTANTIATE_TEST_SUITE_P(VoiceFilters, PlexaFilterRateChangeTest,
                         ::testing::ValuesIn(kVoiceFilters));

}  // namespace

}  // namespace velmora
