// Instances at different rates in one process: each sounds as it does
// alone, with a voice filter of the older banks and with ramps that move
// while the other plays, and a rate change of one builds the tables it needs
// off the audio thread.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PlexaSong.h"
#include "model/song/SequencerTrack.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/RealtimeExpectations.h"
#include "support/TestEnvironment.h"
#include "support/ThreadPageFaults.h"

namespace velmora {

using namespace vst;

namespace {

constexpr int32_t kRateBlock = 256;
constexpr int kRateBlocks = 24;
// The block before which an instance's ramps are set moving.
constexpr int kMoveBlock = 4;

// As a host ends an instance: switched off, then closed.
void SwitchOffAndClose(TEffect* effect) {
  PluginHost::Dispatch(effect, kEffMainsChanged, 0, 0);
  PluginHost::Dispatch(effect, kEffClose);
}

// What a test does to an instance's document, in its GUI role.
using TSineEdit = std::function<void(TPlexaPluginDocument&)>;

// A plug-in instance playing the sine at a rate: set up before it is
// switched on, moved (when given) before block kMoveBlock.
class TSineInstance {
 public:
  TSineInstance(const std::string& wav, float rate, const TSineEdit& setup,
                TSineEdit move = nullptr)
      : mMove(std::move(move)) {
    mpEffect = CreatePluginInstance(FakeHostCallback);
    if (!mpEffect) return;
    PlexaSine::LoadSineInstrument(mpEffect, wav);
    PlexaSine::EditDocument(mpEffect, setup);
    PluginHost::SwitchOn(mpEffect, rate, kRateBlock);
    PluginHost::Dispatch(mpEffect, kEffEditIdle);
    PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
    PluginHost::Dispatch(mpEffect, kEffProcessEvents, 0, 0, note.List());
  }
  ~TSineInstance() {
    if (mpEffect) SwitchOffAndClose(mpEffect);
  }
  TSineInstance(const TSineInstance&) = delete;
  TSineInstance& operator=(const TSineInstance&) = delete;

  // One block; pair one's both sides appended to the output.
  void Render() {
    if (mMove && mBlocks == kMoveBlock) PlexaSine::EditDocument(mpEffect, mMove);
    ++mBlocks;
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

 private:
  TSineEdit mMove;
  int mBlocks = 0;
};

// Two rates. A new instance runs at 44.1 kHz before its host announces a
// rate, so only a pair without it has both instances change their rate.
using TRatePair = std::pair<float, float>;

// Each instance alone, then both switched on before either plays and their
// blocks taken in turn: each sounds bit for bit as it did alone. A third
// instance at a rate of its own sits in the process throughout.
void ExpectEachSoundsAsAlone(const std::string& wav, const TRatePair& rates, const TSineEdit& setup,
                             const TSineEdit& move) {
  const TSineInstance bystander(wav, 32000.0f, setup);
  const auto alone = [&](float rate) {
    TSineInstance instance(wav, rate, setup, move);
    for (int i = 0; i < kRateBlocks; ++i) instance.Render();
    return instance.mOutput;
  };
  const std::vector<float> firstAlone = alone(rates.first);
  const std::vector<float> secondAlone = alone(rates.second);
  ASSERT_NE(firstAlone, secondAlone);
  TSineInstance first(wav, rates.first, setup, move);
  TSineInstance second(wav, rates.second, setup, move);
  ASSERT_NE(nullptr, first.mpEffect);
  ASSERT_NE(nullptr, second.mpEffect);
  for (int i = 0; i < kRateBlocks; ++i) {
    first.Render();
    second.Render();
  }
  EXPECT_TRUE(first.mOutput == firstAlone);
  EXPECT_TRUE(second.mOutput == secondAlone);
}

struct TVoiceFilter {
  int mBankVersion;
  int mType;
  float mCutoff;
  float mResonance;
};

TSineEdit VoiceFilterSetup(const TVoiceFilter& filter) {
  return [filter](TPlexaPluginDocument& document) {
    TSampleModulationSet& set = *document.AttachedInstrument()->SampleGenerator().ModulationSet(0);
    set.FilterBankVersionObservable().SetValue(filter.mBankVersion);
    set.FilterTypeObservable().SetValue(filter.mType);
    set.MixerDevice()->mpCutoff->SetValue(filter.mCutoff);
    set.MixerDevice()->mpResonance->SetValue(filter.mResonance);
  };
}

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

using PlexaFilterRatesTest = TSineFixture<std::tuple<TVoiceFilter, TRatePair>>;

TEST_P(PlexaFilterRatesTest, TwoInstancesAtTwoRatesEachSoundAsAlone) {
  ExpectEachSoundsAsAlone(mWav, std::get<1>(GetParam()), VoiceFilterSetup(std::get<0>(GetParam())),
                          nullptr);
}

// A host that switches to rates the process never ran at while it plays:
// the tables are built on the host's thread, and the audio thread only
// finds them.
using PlexaFilterRateChangeTest = TSineFixture<TVoiceFilter>;

TEST_P(PlexaFilterRateChangeTest, ANewRateWhilePlayingBuildsItsTablesOffTheAudioThread) {
  TSineInstance instance(mWav, 44100.0f, VoiceFilterSetup(GetParam()));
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

// The voice filter of a case, with sinc interpolation for the sine.
TSineEdit SincVoiceFilterSetup(const TVoiceFilter& filter) {
  return [filter](TPlexaPluginDocument& document) {
    VoiceFilterSetup(filter)(document);
    document.AttachedInstrument()->SampleGenerator().Sample(0)->InterpolationMode().SetValue(
        int(TAudioTypes::TSampleInterpolationMode::kSinc));
  };
}

// The biquads of the older banks and the sinc rows are built only once
// something may read them. A playing voice switched to them in the GUI
// role finds them built: its blocks neither allocate, lock nor call the
// system, and fault in no page. The same thread first ran the same
// kernels for an instance at another rate, so that their code and the
// stack they use are mapped before the count.
using PlexaTablesOnDemandTest = TSineFixture<TVoiceFilter>;

TEST_P(PlexaTablesOnDemandTest, AVoiceSwitchedToThemFindsThemBuiltAndPaged) {
  TSineInstance warm(mWav, 32000.0f, SincVoiceFilterSetup(GetParam()));
  ASSERT_NE(nullptr, warm.mpEffect);
  // A rate of this case's own, away from the sine's.
  const float rate = float(43000 + 10 * GetParam().mBankVersion + GetParam().mType);
  TSineInstance instance(mWav, rate, [](TPlexaPluginDocument&) {});
  ASSERT_NE(nullptr, instance.mpEffect);
  TEffect* effect = instance.mpEffect;
  constexpr int kSwitchBlock = 4;
  // A voice takes its interpolation when it starts: the note again.
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  uint64_t faults = 0;
  std::vector<float> switched;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    for (int i = 0; i < 4; ++i) warm.mBlock.Process(warm.mpEffect, kRateBlock);
    for (int i = 0; i < 10; ++i) {
      if (i == kSwitchBlock) {
        std::thread gui([effect, setup = SincVoiceFilterSetup(GetParam())] {
          PlexaSine::EditDocument(effect, setup);
        });
        gui.join();
      }
      // The first blocks warm up what a new audio thread meets once.
      const uint64_t faultsBefore = ThreadPageFaults();
      if (i >= 2) probe.Begin();
      if (i == kSwitchBlock) PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
      instance.mBlock.Process(effect, kRateBlock);
      if (i >= 2) probe.End();
      if (i >= kSwitchBlock) {
        // From the note's start on, as the voice keeps reading rows of
        // the tables.
        faults += ThreadPageFaults() - faultsBefore;
        switched.insert(switched.end(), instance.mBlock.mOutputs[0].begin(),
                        instance.mBlock.mOutputs[0].end());
      }
    }
  });
  // One lock at most: the Audio role's queue, for the edit.
  ExpectCleanOnNewThread(counts, 1);
  if (kPageFaultsCounted) {
    EXPECT_EQ(0u, faults);
  }
  // Zeroed sinc rows or biquads would silence the voice.
  EXPECT_GT(PlexaSine::TonePower(switched, PlexaSine::kFrequency, double(rate)), 0.0);
}

INSTANTIATE_TEST_SUITE_P(VoiceFilters, PlexaTablesOnDemandTest,
                         ::testing::Values(TVoiceFilter{1, TFilterBank1::kBandPass, 90.0f, 20.0f},
                                           TVoiceFilter{2, TFilterBank2::kBandPass, 90.0f,
                                                        20.0f}));

// The factor the instance's ramps read, where its calls read it.
float InstanceFactor(TEffect* effect) {
  float factor = 0.0f;
  PlexaSine::EditDocument(effect,
                          [&factor](TPlexaPluginDocument&) { factor = DspSampleRateFactor(); });
  return factor;
}

// Each instance's ramps follow the rate its own host announced, on
// whichever host thread, and threads of no instance keep theirs.
TEST(PlexaRampFactorTest, EachInstanceRampsAtTheRateItsHostAnnounced) {
  const float unselected = DspSampleRateFactor();
  // The rate at switch-on, and one a host thread of its own announces later
  // (0: none). 44.1 kHz is the rate a new instance starts at.
  const struct {
    float mRate;
    float mLaterRate;
  } cases[] = {{48000.0f, 0.0f}, {96000.0f, 0.0f}, {44100.0f, 88200.0f}, {32000.0f, 44100.0f}};
  std::vector<std::unique_ptr<TEffect, void (*)(TEffect*)>> instances;
  for (const auto& test : cases) {
    instances.emplace_back(CreatePluginInstance(FakeHostCallback), &SwitchOffAndClose);
    ASSERT_NE(nullptr, instances.back());
    PluginHost::SwitchOn(instances.back().get(), test.mRate, kRateBlock);
  }
  for (size_t i = 0; i < instances.size(); ++i) {
    if (cases[i].mLaterRate == 0.0f) continue;
    std::thread host([effect = instances[i].get(), rate = cases[i].mLaterRate] {
      PluginHost::Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, rate);
    });
    host.join();
  }
  for (size_t i = 0; i < instances.size(); ++i) {
    const float rate = cases[i].mLaterRate != 0.0f ? cases[i].mLaterRate : cases[i].mRate;
    EXPECT_EQ(InstanceFactor(instances[i].get()), float(44100.0 / double(rate))) << rate;
  }
  EXPECT_EQ(DspSampleRateFactor(), unselected);
}

// Ramps set moving while the sine plays: a track's mixer and devices of the
// sample's effects, of smoothed and of linear ramps.
struct TRampMove {
  const char* mName;
  TSineEdit mSetup;
  TSineEdit mMove;
};

void PrintTo(const TRampMove& move, std::ostream* os) { *os << move.mName; }

// The first device of TDevice in the sine's sample effects.
template <typename TDevice>
TDevice& SampleEffect(TPlexaPluginDocument& document) {
  TSampleFilterDeviceChain& chain =
      *document.AttachedInstrument()->SampleGenerator().SampleDeviceChain(0);
  for (int i = 0; i < chain.DeviceCount(); ++i) {
    if (auto* pDevice = dynamic_cast<TDevice*>(chain.Device(i))) return *pDevice;
  }
  throw std::logic_error("no such sample effect");
}

template <typename TDevice>
void AddSampleEffect(TPlexaPluginDocument& document) {
  TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
  generator.InsertDeviceChain(0);
  generator.Sample(0)->DeviceChainIndex().SetValue(0);
  TPtr<TDevice> pDevice(new TDevice());
  generator.SampleDeviceChain(0)->AppendDevice(pDevice.Get());
}

TTrackMixerDevice& TrackMixer(TPlexaPluginDocument& document) {
  return *static_cast<TTrackMixerDevice*>(
      document.Song()->SequencerTrack(0)->TrackDeviceChain()->Device(0));
}

const TRampMove kRampMoves[] = {
    {"TrackMixer", [](TPlexaPluginDocument&) {},
     [](TPlexaPluginDocument& document) {
       TrackMixer(document).mpVolume->SetValue(0.3f);
       TrackMixer(document).mpPanning->SetValue(0.8f);
     }},
    {"Gainer", &AddSampleEffect<TGainerDevice>,
     [](TPlexaPluginDocument& document) {
       SampleEffect<TGainerDevice>(document).mpVolume->SetValue(0.25f);
     }},
    {"AnalogFilter",
     [](TPlexaPluginDocument& document) {
       AddSampleEffect<TAnalogFilterDevice>(document);
       SampleEffect<TAnalogFilterDevice>(document).mpCutoff->SetValue(0.6f);
     },
     [](TPlexaPluginDocument& document) {
       TAnalogFilterDevice& filter = SampleEffect<TAnalogFilterDevice>(document);
       filter.mpCutoff->SetValue(0.3f);
       filter.mpResonance->SetValue(0.7f);
       filter.mpDrive->SetValue(0.5f);
     }}};

using PlexaRampRatesTest = TSineFixture<std::tuple<TRampMove, TRatePair>>;

TEST_P(PlexaRampRatesTest, TwoInstancesAtTwoRatesEachMoveTheirRampsAsAlone) {
  const TRampMove& ramp = std::get<0>(GetParam());
  ExpectEachSoundsAsAlone(mWav, std::get<1>(GetParam()), ramp.mSetup, ramp.mMove);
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
INSTANTIATE_TEST_SUITE_P(RampMoves, PlexaRampRatesTest,
                         ::testing::Combine(::testing::ValuesIn(kRampMoves),
                                            ::testing::Values(TRatePair{44100.0f, 96000.0f},
                                                              TRatePair{48000.0f, 96000.0f})));

}  // namespace

}  // namespace velmora
