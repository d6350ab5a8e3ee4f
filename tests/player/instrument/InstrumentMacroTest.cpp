#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/SampleModulationDevices.h"
#include "player/instrument/NoteColumnTestSupport.h"
#include "support/RealtimeExpectations.h"

namespace velmora {

namespace {

// Instrument 0's global properties and their player mirror, with an
// operand in its first modulation set that the macros map to.
class InstrumentMacros : public NoteColumnTest::NoteColumnFixture {
 protected:
  void SetUp() override {
    NoteColumnFixture::SetUp();
    mpDocument = mInstruments[0]->Document();
    mpOperand = new TSampleOperandModulationDevice();
    mpDocument->SampleGenerator().ModulationSet(0)->InsertDeviceForTarget(mpOperand.Get(), 0);
    Settle();
    mpGlobals = mInstruments[0]->GlobalProperties();
    ASSERT_NE(nullptr, mpGlobals);
  }
  int OperandValueIndex() const {
    for (int i = 0; i < mpOperand->ParameterCount(); ++i) {
      if (mpOperand->Parameter(i) == mpOperand->Value()) return i;
    }
    return -1;
  }
  // A mapping of macro `macro` to the operand's value.
  TInstrumentParameterMapping* Map(int macro, float min, float max, int scaling, int set = 0,
                                   int device = 1, int parameter = -2) {
    TPtr<TInstrumentParameterMapping> mapping(new TInstrumentParameterMapping());
    mapping->mDestChainType.SetValue(int(TInstrumentTypes::TTargetChain::kModulationSet));
    mapping->mDestChainIndex.SetValue(set);
    mapping->mDestDeviceIndex.SetValue(device);
    mapping->mDestParameterIndex.SetValue(parameter == -2 ? OperandValueIndex() : parameter);
    mapping->mMin.SetValue(min);
    mapping->mMax.SetValue(max);
    mapping->mScaling.SetValue(scaling);
    mpDocument->GlobalProperties().Macro(macro)->AppendMapping(mapping.Get());
    Settle();
    return mapping.Get();
  }
  float OperandNormalized() const { return mpOperand->Value()->NormalizedValue(); }
  // Runs body on a new thread in the instance's Audio role and expects no
  // allocation, lock or system call between its probe's Begin and End.
  // With onWorker the thread is an audio worker instead, as when a track
  // renders beside others.
  void ExpectRealTime(const std::function<void(TRealtimeProbe&)>& body, bool onWorker = false) {
    mpAudioRole.reset();
    const int32_t instance = CurrentInstanceIndex();
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      if (onWorker) {
        TThreadManager::Instance()->RegisterAudioSlaveThread();
        body(probe);
        TThreadManager::Instance()->UnregisterAudioSlaveThread();
        return;
      }
      TScopedThreadRole audio(kThreadRoleAudio);
      body(probe);
    });
    mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
    ExpectNothingCounted(counts);
  }

  TVelmoraInstrument* mpDocument = nullptr;
  TPtr<TSampleOperandModulationDevice> mpOperand;
  TPlayerInstrumentGlobalProperties* mpGlobals = nullptr;
};

TEST_F(InstrumentMacros, MappingsScaleIntoTheirRange) {
  struct TCase {
    int mScaling;
    float mMin;
    float mMax;
    double mExpected;
  };
  // 0 "Log Fast", 1 "Log Slow", 2 "Linear", 3 "Exp Slow", 4 "Exp Fast".
  const TCase cases[] = {
      {2, 0.0f, 1.0f, 0.5},
      {3, 0.0f, 1.0f, 0.2},
      {4, 0.0f, 1.0f, 1.0 / 15.0},
      {0, 0.0f, 1.0f, (std::pow(16.0, std::pow(0.5, 0.1)) - 1.0) / 15.0},
      {1, 0.0f, 1.0f, (std::pow(16.0, std::pow(0.5, 0.2)) - 1.0) / 15.0},
      {2, 0.8f, 0.2f, 0.5},
  };
  for (const TCase& c : cases) {
    TInstrumentMacroParameter& macro = *mpDocument->GlobalProperties().Macro(0);
    while (macro.MappingCount() > 0) macro.Mappings().RemoveAt(0);
    Map(0, c.mMin, c.mMax, c.mScaling);
    mpGlobals->ModulationSource(0)->SetValue(0.5f, 0);
    EXPECT_NEAR(c.mExpected, OperandNormalized(), 1e-4) << c.mScaling;
  }
  // Downward: the macro's top gives the minimum's side.
  mpGlobals->ModulationSource(0)->SetValue(1.0f, 0);
  EXPECT_NEAR(0.2, OperandNormalized(), 1e-5);
}

TEST_F(InstrumentMacros, TargetsOutsideTheirListsDoNothing) {
  mpOperand->Value()->SetNormalizedValue(0.25f);
  Map(1, 0.0f, 1.0f, 2, -1);
  Map(1, 0.0f, 1.0f, 2, 5);
  Map(1, 0.0f, 1.0f, 2, 0, -1);
  Map(1, 0.0f, 1.0f, 2, 0, 9);
  Map(1, 0.0f, 1.0f, 2, 0, 1, -1);
  Map(1, 0.0f, 1.0f, 2, 0, 1, 40);
  mpGlobals->ModulationSource(1)->SetValue(1.0f, 0);
  EXPECT_FLOAT_EQ(0.25f, OperandNormalized());
  EXPECT_EQ(nullptr, mpGlobals->ModulationSource(8));
  EXPECT_EQ(nullptr, mpGlobals->ModulationSource(-4));
}

// A macro set in another role reaches its targets only where the Audio
// role takes the change over.
TEST_F(InstrumentMacros, MappingsApplyInTheAudioRole) {
  Map(2, 0.0f, 1.0f, 2);
  mpOperand->Value()->SetNormalizedValue(0.0f);
  mpAudioRole.reset();
  {
    TScopedThreadRole gui(kThreadRoleGui);
    mpDocument->GlobalProperties().Macro(2)->SetNormalizedValue(0.75f);
  }
  EXPECT_FLOAT_EQ(0.0f, OperandNormalized());
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  Settle();
  EXPECT_NEAR(0.75f, OperandNormalized(), 1e-6);
}

TEST_F(InstrumentMacros, ControllersPressureAndPitchBend) {
  TInstrumentGlobalProperties& document = mpDocument->GlobalProperties();
  mpGlobals->ProcessController(0, 0, -1, 1, 127, 0, 0);
  EXPECT_FLOAT_EQ(1.0f, mpGlobals->ModulationSource(-2)->NormalizedValue());
  // The audio side's copy changes at once; the document in the GUI role.
  struct TCase {
    int mController;
    int mValue;
    std::function<int()> mRead;
    std::function<int()> mReadCopy;
    int mExpected;
  };
  const TCase cases[] = {
      {5, 100, [&] { return document.MonophonicGlide().Value(); },
       [&] { return mpGlobals->mMonophonicGlide.Value(); }, 100 * 255 / 127},
      {7, 127, [&] { return int(document.Volume().Value() * 1000.0f); },
       [&] { return int(mpGlobals->mVolume.Value() * 1000.0f); }, 1000},
      {9, 7, [&] { return document.Quantize().Value(); },
       [&] { return mpGlobals->mQuantize.Value(); }, 3},
      {14, 12, [&] { return document.ScaleKey().Value(); },
       [&] { return mpGlobals->mScaleKey.Value(); }, 11},
      {15, 100, [&] { return document.Scale().Value(); }, [&] { return mpGlobals->mScale.Value(); },
       35},
      {126, 0, [&] { return int(document.Monophonic().Value()); },
       [&] { return int(mpGlobals->mMonophonic.Value()); }, 1},
      {127, 0, [&] { return int(document.Monophonic().Value()); },
       [&] { return int(mpGlobals->mMonophonic.Value()); }, 0},
      {99, 5, [&] { return document.Scale().Value(); }, [&] { return mpGlobals->mScale.Value(); },
       35},
  };
  for (const TCase& c : cases) {
    mpGlobals->ProcessController(0, 0, -1, c.mController, c.mValue, 0, 0);
    EXPECT_EQ(c.mExpected, c.mReadCopy()) << c.mController;
    Settle();
    EXPECT_EQ(c.mExpected, c.mRead()) << c.mController;
    EXPECT_EQ(c.mExpected, c.mReadCopy()) << c.mController;
  }
  mpGlobals->ProcessPitchBend(-1, 64, 0, 0);
  EXPECT_NEAR(8192.0 / 16383.0, mpGlobals->ModulationSource(-1)->NormalizedValue(), 1e-6);
  mpGlobals->ProcessChannelPressure(-1, 127, 0);
  EXPECT_FLOAT_EQ(1.0f, mpGlobals->ModulationSource(-3)->NormalizedValue());
  mpGlobals->ProcessController(0, 0, -1, 121, 0, 0, 0);
  for (int input : {-1, -2, -3}) {
    TPlayerInstrumentMacroParameter& source = *mpGlobals->ModulationSource(input);
    EXPECT_FLOAT_EQ(source.Document()->ToNormalizedValue(source.DefaultValue()),
                    source.NormalizedValue())
        << input;
  }
}

// Controllers, pressure and pitch bend of phrase sub-columns leave the
// instrument's inputs alone; those of the direct column move them.
TEST_F(InstrumentMacros, OnlyTheDirectColumnMovesTheInputs) {
  const struct {
    TPlayerNoteColumn* mpColumn;
    bool mMoves;
  } cases[] = {{&mSubColumns[0], false}, {&mSubColumns[11], false}, {&Direct(), true}};
  for (const auto& c : cases) {
    mpGlobals->Reset();
    std::vector<float> before;
    for (int input : {-1, -2, -3})
      before.push_back(mpGlobals->ModulationSource(input)->NormalizedValue());
    c.mpColumn->Controller(0, 1, 127, 0);
    c.mpColumn->ChannelPressure(0, 127, 0);
    c.mpColumn->PitchBend(0, 127, 127, 0);
    for (int input : {-1, -2, -3}) {
      const float value = mpGlobals->ModulationSource(input)->NormalizedValue();
      if (c.mMoves) {
        EXPECT_FLOAT_EQ(1.0f, value) << input;
      } else {
        EXPECT_FLOAT_EQ(before[size_t(-1 - input)], value) << input;
      }
    }
  }
}

// Macros moving every block on the audio thread write their targets
// without allocating, locking or calling the system.
TEST_F(InstrumentMacros, MovingMacrosStayRealTime) {
  Map(0, 0.0f, 1.0f, 2);
  Map(0, 1.0f, 0.0f, 3);
  TPlayerInstrumentMacroParameter& macro = *mpGlobals->ModulationSource(0);
  macro.SetValue(0.0f, 0);
  ExpectRealTime([&](TRealtimeProbe& probe) {
    // The first change posts the targets' deliveries to the GUI role.
    macro.SetValue(0.5f, 0);
    probe.Begin();
    for (int block = 1; block <= 64; ++block) {
      macro.SetValue(float(block) / 64.0f, 0);
      mpGlobals->OnTick();
    }
    probe.End();
  });
  EXPECT_NEAR(0.0f, OperandNormalized(), 1e-6);
}

// Controllers that change the instrument's settings on the audio thread or
// on an audio worker take no lock and allocate nothing: the document's
// values arrive in the GUI role, and the player's copies follow them.
TEST_F(InstrumentMacros, SettingControllersStayRealTime) {
  TInstrumentGlobalProperties& document = mpDocument->GlobalProperties();
  const int controllers[] = {5, 7, 9, 14, 15, 126, 127};
  for (bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "worker" : "audio thread");
    const int offset = onWorker ? 1 : 0;
    ExpectRealTime(
        [&](TRealtimeProbe& probe) {
          // The first round posts what a new thread meets once.
          for (int round = 0; round < 9; ++round) {
            if (round == 1) probe.Begin();
            for (int controller : controllers) {
              mpGlobals->ProcessController(0, 0, -1, controller, 10 * round + offset, 0, 0);
            }
          }
          probe.End();
        },
        onWorker);
    Settle();
    EXPECT_EQ((80 + offset) * 255 / 127, document.MonophonicGlide().Value());
    EXPECT_FLOAT_EQ(float(80 + offset) / 127.0f, document.Volume().Value());
    EXPECT_EQ(3, document.Quantize().Value());
    EXPECT_EQ(11, document.ScaleKey().Value());
    EXPECT_EQ(35, document.Scale().Value());
    EXPECT_FALSE(document.Monophonic().Value());
    EXPECT_EQ((80 + offset) * 255 / 127, mpGlobals->mMonophonicGlide.Value());
    EXPECT_FLOAT_EQ(float(80 + offset) / 127.0f, mpGlobals->mVolume.Value());
    EXPECT_FALSE(mpGlobals->mMonophonic.Value());
  }
}

// 64 voices of a set with an AHDSR, an LFO, an envelope, a stepper and a
// filter, while two macros move the operand and the cutoff every block: no
// allocation, lock or system call on the audio thread.
TEST_F(InstrumentMacros, ModulatedVoicesWithMovingMacrosStayRealTime) {
  using TOp = TInstrumentTypes::TModulationOperator;
  TSampleModulationSet& set = *mpDocument->SampleGenerator().ModulationSet(0);
  const std::pair<TSampleModulationDevice*, int> devices[] = {
      {new TSampleAhdsrModulationDevice(), 0},
      {new TSampleLfoModulationDevice(), 2},
      {new TSampleEnvelopeModulationDevice(), 3},
      {new TSampleStepperModulationDevice(), 1},
  };
  for (const auto& [device, target] : devices) {
    const TPtr<TSampleModulationDevice> held(device);
    set.InsertDeviceForTarget(device, target);
    device->Operator().SetValue(int(target == 0 ? TOp::kMultiply : TOp::kAdd));
  }
  set.FilterBankVersionObservable().SetValue(3);
  set.FilterTypeObservable().SetValue(1);
  Map(0, 0.0f, 1.0f, 2);
  int cutoff = -1;
  for (int i = 0; i < set.MixerDevice()->ParameterCount(); ++i) {
    if (set.MixerDevice()->Parameter(i) == set.MixerDevice()->mpCutoff.Get()) cutoff = i;
  }
  Map(1, 0.2f, 0.9f, 2, 0, 0, cutoff);
  TPlayerSampleModulationSet* player = mInstruments[0]->SampleGenerator().ModulationSet(0);
  ASSERT_NE(nullptr, player);
  std::vector<TPlayerSampleModulationProcessor> stages(64);
  for (TPlayerSampleModulationProcessor& stage : stages) stage.Bind(&Song(), false);
  std::vector<float> left(128), right(128);
  TPlayerInstrumentMacroParameter& operand = *mpGlobals->ModulationSource(0);
  TPlayerInstrumentMacroParameter& filter = *mpGlobals->ModulationSource(1);
  operand.SetValue(0.0f, 0);
  filter.SetValue(0.0f, 0);
  ExpectRealTime([&](TRealtimeProbe& probe) {
    // A held and a released block before the watched ones: the sanitizers'
    // type checks cache what they looked up once.
    for (int block = -2; block < 16; ++block) {
      if (block == 0) probe.Begin();
      operand.SetValue(float(block) / 16.0f, 0);
      filter.SetValue(1.0f - float(block) / 16.0f, 0);
      mpGlobals->OnTick();
      for (size_t v = 0; v < stages.size(); ++v) {
        if (block <= 0) stages[v].Start(player, int32_t(v), 100, false, true, nullptr);
        float volume = 1.0f, panning = 0.0f, pitch = 0.0f;
        stages[v].Update(block < 12 && block != -1 ? 0 : 3, int32_t(v), 100, 1.0, volume, panning,
                         pitch);
        std::fill(left.begin(), left.end(), 1000.0f);
        std::fill(right.begin(), right.end(), -1000.0f);
        stages[v].FilterStereo(left.data(), right.data(), int32_t(left.size()));
      }
    }
    probe.End();
  });
  EXPECT_TRUE(stages[0].FilterIsActive());
  for (TPlayerSampleModulationProcessor& stage : stages) stage.Unbind();
}

// Volume, transpose and quantize reach what the voices and live input
// read.
TEST_F(InstrumentMacros, GlobalsReachThePlayer) {
  TInstrumentGlobalProperties& document = mpDocument->GlobalProperties();
  document.Volume().SetValue(0.5f);
  document.Transpose().SetValue(-7);
  document.Quantize().SetValue(2);
  Settle();
  EXPECT_FLOAT_EQ(0.5f, mInstruments[0]->GlobalVolume());
  EXPECT_EQ(-7, mInstruments[0]->GlobalTranspose());
  EXPECT_EQ(2, mInstruments[0]->Quantize());
}

// A delayed change of a modulation target waits for its frame on the
// render timeline: half a line is 3000 frames, 2992 on the 16-frame grid.
TEST_F(InstrumentMacros, DelayedModulationTargetsLandAtTheirFrame) {
  Map(3, 0.0f, 1.0f, 2);
  mpOperand->Value()->SetNormalizedValue(0.0f);
  mpGlobals->ModulationSource(3)->SetValue(1.0f, 128);
  EXPECT_FLOAT_EQ(0.0f, OperandNormalized());
  RenderBlock(2048);
  EXPECT_FLOAT_EQ(0.0f, OperandNormalized());
  RenderBlock(1024);
  EXPECT_FLOAT_EQ(1.0f, OperandNormalized());
}

// The wheel, pressure and pitch bend a pattern line sends with a delay of
// half a line move their targets at that frame (2992 on the render grid).
TEST_F(InstrumentMacros, ChannelMessagesOfALineLandAtTheirDelay) {
  const struct {
    int mInput;
    std::function<void()> mSend;
  } cases[] = {
      {TInstrumentGlobalProperties::kModulationWheelMacro,
       [&] { Direct().Controller(0, 1, 127, 0x80); }},
      {TInstrumentGlobalProperties::kChannelPressureMacro,
       [&] { Direct().ChannelPressure(0, 127, 0x80); }},
      {-1, [&] { Direct().PitchBend(0, 127, 127, 0x80); }},
  };
  for (const auto& c : cases) {
    TInstrumentMacroParameter& input = *mpDocument->GlobalProperties().Macro(c.mInput);
    input.SetNormalizedValue(0.0f);
    Map(c.mInput, 0.0f, 1.0f, 2);
    mpOperand->Value()->SetNormalizedValue(0.0f);
    c.mSend();
    RenderBlock(2048);
    EXPECT_FLOAT_EQ(0.0f, OperandNormalized()) << c.mInput;
    RenderBlock(1024);
    EXPECT_FLOAT_EQ(1.0f, OperandNormalized()) << c.mInput;
    input.Mappings().RemoveAt(0);
    Settle();
  }
}

// Controller 123 of the direct column stops the column's notes at its
// delay; a phrase sub-column's leaves them sounding.
TEST_F(InstrumentMacros, Controller123StopsTheColumnsNotesAtItsDelay) {
  using TState = TPlayerSampleChannel::TState;
  mInstruments[0]->AddSample({});
  Settle();
  Note(60, 0);
  mSubColumns[0].Controller(0, 123, 0, 0);
  RenderDirect(64);
  EXPECT_EQ(1, CountInState(Direct(), TState::kPlaying));
  Direct().Controller(0, 123, 0, 0x80);
  EXPECT_EQ(1, CountInState(Direct(), TState::kPlaying));
  RenderDirect(2999);
  EXPECT_EQ(1, CountInState(Direct(), TState::kPlaying));
  RenderDirect(2);
  EXPECT_EQ(0, CountInState(Direct(), TState::kPlaying));
  EXPECT_EQ(1, CountInState(Direct(), TState::kReleased));
}

// Volume and transpose reach the voices that sound already; only the
// transpose re-pitches them.
TEST_F(InstrumentMacros, VolumeAndTransposeRefreshSoundingVoices) {
  mInstruments[0]->AddSample({});
  Settle();
  Note(60, 0);
  const TPlayerSampleChannel* voice = ChannelOfNote(60);
  ASSERT_NE(nullptr, voice);
  const float volume = voice->Playback().mVolume;
  const int64_t step = voice->BaseStep();
  TInstrumentGlobalProperties& document = mpDocument->GlobalProperties();
  document.Volume().SetValue(0.5f);
  Settle();
  EXPECT_FLOAT_EQ(volume * 0.5f, voice->Playback().mVolume);
  EXPECT_EQ(step, voice->BaseStep());
  document.Transpose().SetValue(12);
  Settle();
  EXPECT_NEAR(2.0, double(voice->BaseStep()) / double(step), 1e-6);
  EXPECT_FLOAT_EQ(volume * 0.5f, voice->Playback().mVolume);
}

}  // namespace

}  // namespace velmora
