/*
 * Checks how a container device with macros drives the parameters of the devices inside it. The
 * tests make the model side first (inner devices, macro mappings), let Build() put the audio side
 * into a track, and then feed it GUI edits, tick starts or audio blocks. Edits made straight on
 * the model reach the audio side when its role is drained, hence the DrainAudioRole() calls after
 * them. Results are read back from the inner devices, from rendered blocks, or from the rig's
 * counts of heap, lock and system use.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/registry/NativeDevices.h"
#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/KovvelDspDevice.h"
#include "devices/registry/routing/LineInDevice.h"
#include "devices/registry/routing/LineInDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/CurveTables.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DspTest::IndexIn;
using DspTest::TBlock;

// A change is announced before and after it happens; counting the after-change alone makes one
// change count as one.
struct TAudioBangCount : public TAudioObject {
  void Heard(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange ? 1 : 0; }
  int mCount = 0;
};

// A Kovvel on track 0 of a one-track song, its inner devices made by the
// instance's factory: Gainers, Hydras and probe devices.
class KovvelDspDevice : public ::testing::Test {
 protected:
  // The members, mpKovvel among them, exist before this body runs. The Kovvel's audio side is made
  // later, in Build(), so the factory and its device infos have to be ready by then and not
  // sooner.
  KovvelDspDevice() {
    InitCurveLookupTables();
    TPlayerPrefs::Create();
    TPlayerDspDeviceFactory::Create();
    DspTest::RegisterProbeDevice();
    TList<TPlayerDspDeviceFactory::TDeviceInfo> infos;
    infos.Append({DeviceTypeName<TGainerDevice>(), &NewDspDevice<TGainerDevice, TGainerDspDevice>});
    infos.Append({DeviceTypeName<THydraDevice>(), &NewDspDevice<THydraDevice, THydraDspDevice>});
    infos.Append({DeviceTypeName<TLineInDevice>(), &NewDspDevice<TLineInDevice, TLineInDspDevice>});
    TPlayerDspDeviceFactory::Instance()->RegisterDeviceInfos(infos);
    // The track has number 0 and is the first chain pushed, so its own number and its place in the
    // song agree.
    mSong.mChains.push_back(mpTrack.Get());
    mEngine.Drive(mpTrack.Get());
  }
  // This body runs before the members are destroyed, which fixes the order: the engine lets go of
  // the track, the track is emptied, the audio side goes before the model it was built on, and
  // both go before the factory and the preferences.
  ~KovvelDspDevice() override {
    mEngine.Release(mpTrack.Get());
    while (mpTrack->DeviceCount() > 0) {
      mpTrack->RemoveDevice(0);
    }
    mpDsp.Reset();
    mpKovvel.Reset();
    TPlayerDspDeviceFactory::Destroy();
    TPlayerPrefs::Destroy();
  }

  // The local pointer ends here, so the returned reference holds as long as the inner chain keeps
  // the Gainer.
  TGainerDevice& AddInnerGainer() {
    TPtr<TGainerDevice> pGainer(new TGainerDevice());
    mpKovvel->InnerChain().AppendDevice(pGainer.Get());
    DeviceRig::DrainAudioRole();
    return *pGainer;
  }
  // The audio side, put into the track's chain.
  TKovvelDspDevice& Build() {
    // Built from the model as it stands, so mappings made before Build() count as well.
    mpDsp = new TKovvelDspDevice(mpKovvel.Get());
    mpTrack->InsertDevice(mpDsp.Get(), 0);
    return *mpDsp;
  }
  // The mapping is edited field by field, so the drain comes last and hands over the finished
  // state. The minimum may be the larger end: 1 to 0 at macro 30 gives 0.7.
  TKovvelParameterMapping& Map(int macro, TFilterDeviceParameter* parameter, float min, float max,
                               TAudioTypes::TSignalScaling scaling) {
    TKovvelParameterMapping* pMapping = mpKovvel->Macro(macro).AddMapping(parameter);
    pMapping->mMin = min;
    pMapping->mMax = max;
    pMapping->mScaling.SetEnumValue(scaling);
    DeviceRig::DrainAudioRole();
    return *pMapping;
  }
  // Calls the device straight, not through the engine, so a test decides when waiting mapping
  // edits go out. Build() must have run, since mpDsp is null before it.
  void Tick() {
    TScopedThreadRole role(kThreadRoleAudio);
    mpDsp->TickStarted();
  }

  // Declared first, so it is there before mpKovvel is made and outlives the other members.
  TDeviceModelScope mModel;
  DeviceRig::TFakeEngine mEngine;
  DspTest::TFakeDspSong mSong;
  TPtr<TPlayerDspDeviceChain> mpTrack{new TPlayerDspDeviceChain(&mSong, 0, nullptr)};
  TPtr<TKovvelDevice> mpKovvel{new TKovvelDevice()};
  TPtr<TKovvelDspDevice> mpDsp;
};

// The macro is taken as 0..1, bent by the curve, spread from min to max and cut to the parameter's
// range. At 50 the linear row gives 0.2 + 0.5 * 0.4 = 0.4, and exp fast turns 0.5 into 0.066667.
// The last two rows work out to 1.5 and -0.95, which land on the ends 1 and 0.
TEST_F(KovvelDspDevice, MacrosWriteTheirMappedValuesClamped) {
  const struct {
    const char* mName;
    float mMacro;
    float mMin;
    float mMax;
    TAudioTypes::TSignalScaling mScaling;
    float mWritten;
  } cases[] = {
      {"linear", 50.0f, 0.2f, 0.6f, TAudioTypes::kSignalScalingLinear, 0.4f},
      {"exp fast", 50.0f, 0.2f, 0.6f, TAudioTypes::kSignalScalingExpFast, 0.2f + 0.4f * 0.066667f},
      {"above the range", 100.0f, 0.5f, 1.5f, TAudioTypes::kSignalScalingLinear, 1.0f},
      {"below the range", 10.0f, -1.0f, -0.5f, TAudioTypes::kSignalScalingLinear, 0.0f},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    AddInnerGainer();
  }
  // Row i has macro i and inner device i to itself, so no row overwrites another's result.
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto& gainer = *static_cast<TGainerDevice*>(mpKovvel->InnerChain().Device(int(i)));
    Map(int(i), gainer.mpPanning.Get(), cases[i].mMin, cases[i].mMax, cases[i].mScaling);
  }
  Build();
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto& gainer = *static_cast<TGainerDevice*>(mpKovvel->InnerChain().Device(int(i)));
    // A macro starts at 50, so writing 50 straight away would be no change in the first two rows.
    // Going through 0 makes the second write a real one.
    SetFromGui(mpKovvel->Macro(int(i)), 0.0f);
    SetFromGui(mpKovvel->Macro(int(i)), cases[i].mMacro);
    EXPECT_NEAR(gainer.mpPanning->Value(), cases[i].mWritten, 1e-5f) << cases[i].mName;
  }
}

// With one inner Gainer, devices 3 and -1 miss the chain, and parameters 40 and -1 miss the
// Gainer. Both ways of sending are tried: the tick after a mapping edit and the change of the
// macro itself.
TEST_F(KovvelDspDevice, MappingsToMissingDevicesOrParametersWriteNothing) {
  TGainerDevice& gainer = AddInnerGainer();
  TKovvelParameterMapping& mapping =
      Map(0, gainer.mpPanning.Get(), 0.0f, 1.0f, TAudioTypes::kSignalScalingLinear);
  Build();
  for (const auto& [device, parameter] :
       {std::pair{3, 1}, std::pair{-1, 1}, std::pair{0, 40}, std::pair{0, -1}}) {
    mapping.mDestDeviceIndex = device;
    mapping.mDestParameterIndex = parameter;
    DeviceRig::DrainAudioRole();
    Tick();
    // The rows give 64, 60, 100 and 59, each different from the value before it, so the macro
    // changes every time.
    SetFromGui(mpKovvel->Macro(0), float(device + parameter + 60));
    EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.5f);
  }
}

// The first tick uses up what building may have left to send. Switching on again sends at once,
// without a tick: macro 80 over 0 to 1 gives 0.8.
TEST_F(KovvelDspDevice, BypassedWritesNothingAndResendsWhenActiveAgain) {
  TGainerDevice& gainer = AddInnerGainer();
  Map(0, gainer.mpPanning.Get(), 0.0f, 1.0f, TAudioTypes::kSignalScalingLinear);
  Build();
  Tick();
  SetFromGui(*mpKovvel->IsActiveParameter(), 0.0f);
  SetFromGui(mpKovvel->Macro(0), 80.0f);
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.5f);
  SetFromGui(*mpKovvel->IsActiveParameter(), 1.0f);
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.8f);
}

// An edit leaves the parameter alone until the tick, so of three edits the last maximum counts:
// 0.5 * 0.4 = 0.2.
TEST_F(KovvelDspDevice, MappingEditsGoOutOnceAtTheNextTick) {
  TGainerDevice& gainer = AddInnerGainer();
  TKovvelParameterMapping& mapping =
      Map(0, gainer.mpPanning.Get(), 0.0f, 1.0f, TAudioTypes::kSignalScalingLinear);
  Build();
  Tick();
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.5f);
  for (float max : {0.8f, 0.6f, 0.4f}) {
    mapping.mMax = max;
    DeviceRig::DrainAudioRole();
  }
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.5f);
  Tick();
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.2f);
  // A value set by hand after the send survives the next tick, which shows that the edit is not
  // sent a second time.
  SetFromGui(*gainer.mpPanning, 0.9f);
  Tick();
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.9f);
}

// Each round tries both orders: the delayed probe second, where it shifts nothing, then first,
// where its 64 frames shift the other probe if compensation is on. The container reports the 64
// frames with compensation on or off.
TEST_F(KovvelDspDevice, InnerLatenciesShiftLaterDevicesOnlyWithCompensation) {
  for (int i = 0; i < 2; ++i) {
    mpKovvel->InnerChain().AppendDevice(
        TPtr<DspTest::TProbeModel>(new DspTest::TProbeModel()).Get());
  }
  Build();
  TPlayerDspDeviceChain& inner = *mpDsp->InnerChain();
  ASSERT_EQ(inner.DeviceCount(), 2);
  auto& delayed = static_cast<DspTest::TProbeDspDevice&>(*inner.Device(1));
  auto& other = static_cast<DspTest::TProbeDspDevice&>(*inner.Device(0));
  delayed.mLatency = 64;
  for (const bool compensation : {true, false}) {
    SetFromGui(TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn, compensation);
    EXPECT_EQ(other.TimeOffset(), 0);
    {
      TScopedThreadRole role(kThreadRoleGui);
      mpKovvel->InnerChain().MoveDeviceLeft(delayed.Device());
    }
    DeviceRig::DrainAudioRole();
    ASSERT_EQ(inner.Device(0), &delayed);
    EXPECT_EQ(other.TimeOffset(), compensation ? 64 : 0) << compensation;
    EXPECT_EQ(mpDsp->Latency(), 64);
    {
      TScopedThreadRole role(kThreadRoleGui);
      // Puts the other probe first again, so the next round starts from the same order.
      mpKovvel->InnerChain().MoveDeviceLeft(other.Device());
    }
    DeviceRig::DrainAudioRole();
  }
}

// A Hydra writes into parameters, so its arrival changes what the container drives, and so does a
// new destination in one of its links. Both have to come out of the container's own observable,
// with one after-change each.
TEST_F(KovvelDspDevice, InnerDevicesThatDriveParametersFireTheContainersLinks) {
  AddInnerGainer();
  Build();
  TAudioBangCount links;
  mpDsp->LinksObservable()->AddObserver(&links, &TAudioBangCount::Heard);
  TPtr<THydraDevice> pHydra(new THydraDevice());
  mpKovvel->InnerChain().AppendDevice(pHydra.Get());
  DeviceRig::DrainAudioRole();
  EXPECT_EQ(links.mCount, 1);
  SetFromGui(pHydra->Link(0).EffectParameter(), 0.0f);
  EXPECT_EQ(links.mCount, 2);
  EXPECT_EQ(mpDsp->DependencyCount(), 2);
  // The observer is local and mpDsp outlives the test body, so it has to be taken off here.
  mpDsp->LinksObservable()->RemoveObserver(&links, &TAudioBangCount::Heard);
}

// Macro 0 runs a curved mapping and macro 1 an inverted one, in turn. The first function makes the
// edits, the second does the audio work.
TEST_F(KovvelDspDevice, MovingMacrosOverTheInnerChainTouchesNoHeapLockOrSystem) {
  TGainerDevice& gainer = AddInnerGainer();
  Map(0, gainer.mpVolume.Get(), 0.0f, 0.5f, TAudioTypes::kSignalScalingExpSlow);
  Map(1, gainer.mpPanning.Get(), 1.0f, 0.0f, TAudioTypes::kSignalScalingLinear);
  Build();
  TBlock block(256, 1.0f);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      64,
      [&](int round) {
        mpKovvel->Macro(round % 2).SetValue(float(round % 10) * 10.0f);
        mpKovvel->Macro(round % 2).Mapping(0)->mMax = float(round % 3) * 0.1f;
      },
      [&](int round) {
        mpDsp->TickStarted();
        mpTrack->Process(true, block.Left(), block.Right(), block.Frames());
      }));
  // The last rounds' macro values reached the inner parameters.
  EXPECT_NEAR(gainer.mpPanning->Value(), 0.7f, 1e-5f);
}

// A value written on the audio thread 96 frames ahead changes the sound
// from frame 96 of the block that runs it, written into a device straight
// or through a macro into an inner device.
TEST_F(KovvelDspDevice, AudioThreadWritesReachTheSoundAtTheirFrame) {
  TGainerDevice& inner = AddInnerGainer();
  Map(0, inner.mpVolume.Get(), 0.0f, 1.0f, TAudioTypes::kSignalScalingLinear);
  Build();
  TPtr<TGainerDevice> pOuter(new TGainerDevice());
  TPtr<TGainerDspDevice> pOuterDsp(new TGainerDspDevice(pOuter.Get()));
  mpTrack->InsertDevice(pOuterDsp.Get(), 1);
  // Smoothing would spread the step over several frames. Without it frame 96 has the full new
  // level and the rest of the block stays flat.
  for (TGainerDevice* pGainer : {&inner, pOuter.Get()}) {
    SetFromGui(pGainer->mSmoothParameterChanges, false);
  }
  const struct {
    const char* mName;
    TDspDevice* mpWriter;
    int32_t mIndex;
    TFilterDeviceParameter* mpVolume;
  } cases[] = {
      {"straight", pOuterDsp.Get(), IndexIn(*pOuter, pOuter->mpVolume.Get()),
       pOuter->mpVolume.Get()},
      {"macro", mpDsp.Get(), IndexIn(*mpKovvel, &mpKovvel->Macro(0)), inner.mpVolume.Get()},
  };
  for (const auto& row : cases) {
    TBlock block(256, 1.0f);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      // In the macro row, normalized 0.1 is macro 10, which the 0 to 1 mapping turns into volume
      // 0.1.
      row.mpWriter->SetParameterNormalizedInFrames(row.mIndex, 0.1f, 96);
      mpTrack->Process(true, block.Left(), block.Right(), block.Frames());
    }
    const float before = block.Left()[0];
    // Frame 95 is the last at the old level and frame 96 the first at the new one.
    EXPECT_FLOAT_EQ(block.Left()[95], before) << row.mName;
    EXPECT_NE(block.Left()[96], before) << row.mName;
    EXPECT_FLOAT_EQ(block.Left()[255], block.Left()[96]) << row.mName;
    DeviceRig::DrainAudioRole();
    // Both volumes are set to 1, so the next row hears its own change alone.
    for (TFilterDeviceParameter* pVolume : {pOuter->mpVolume.Get(), inner.mpVolume.Get()}) {
      SetFromGui(*pVolume, 1.0f);
    }
  }
  // The outer Gainer's model belongs to this test body, so its audio side leaves the track before
  // the body ends.
  mpTrack->RemoveDevice(1);
}

// A bypassed Kovvel runs its inner devices through the bypassed wrapper:
// a Line Input woken there stays silent but meters its input, and in a
// block cut at a tick by a change due at frame 96 each cut reads the
// input of its own frames (a ramp: the peaks of the block's last frame,
// where the first cut's frames again would peak at frame 159).
TEST_F(KovvelDspDevice, AnInnerLineInputReadsTheInputFramesOfEachCut) {
  constexpr int32_t kFrames = 256;
  constexpr int32_t kTickFrame = 96;
  std::vector<float> left(kFrames);
  std::vector<float> right(kFrames);
  for (int32_t i = 0; i < kFrames; ++i) {
    left[size_t(i)] = float(i);
    // The slope of -2 tells the right channel from the left and a peak from a signed maximum: 510
    // is the size of -2 * 255.
    right[size_t(i)] = -2.0f * float(i);
  }
  mSong.mInputs[0].push_back(left);
  mSong.mInputs[1].push_back(right);
  TPtr<TLineInDevice> pInput(new TLineInDevice());
  pInput->mInputChannel = 0;
  mpKovvel->InnerChain().AppendDevice(pInput.Get());
  DeviceRig::DrainAudioRole();
  Build();
  mEngine.StartPlaying();
  SetFromGui(*mpKovvel->IsActiveParameter(), 0.0f);
  TDspDevice& inner = *mpDsp->InnerChain()->Device(0);
  for (const char* round : {"woken", "running"}) {
    SCOPED_TRACE(round);
    // Without this the hold of the first round, already 255 and 510, would cover a wrong reading
    // in the second.
    pInput->ClearMeters();
    TBlock block(kFrames, 0.0f);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      // The centre the panning holds: the cut changes nothing else.
      TPtr<TCommand> pCut(new TDspDeviceSetParameterValueCommand(
          &inner, IndexIn(*pInput, &pInput->PanningParameter()), 0.5f));
      inner.ScheduleCommand(pCut.Get(), kTickFrame);
      mpTrack->Process(true, block.Left(), block.Right(), block.Frames());
    }
    // The block goes in silent, so a sound here would be the input coming through the bypass.
    EXPECT_EQ(std::vector<float>(block.Left(), block.Left() + kFrames),
              std::vector<float>(kFrames, 0.0f));
    float level[2] = {};
    float hold[2] = {};
    bool clipped = false;
    pInput->MeterLevels(level[0], level[1], hold[0], hold[1], clipped);
    EXPECT_FLOAT_EQ(hold[0], 255.0f);
    EXPECT_FLOAT_EQ(hold[1], 510.0f);
  }
}

// The same ticks run once with macro moves and once with added mappings. The moves give the rig's
// own lock count to compare against.
TEST_F(KovvelDspDevice, MappingsAddedWhileRunningTouchNoHeapLockOrSystem) {
  TGainerDevice& gainer = AddInnerGainer();
  Build();
  TKovvelMacroParameter& macro = mpKovvel->Macro(0);
  const auto run = [&](const std::function<void(int)>& change) {
    return DeviceRig::CountRealtimeRounds(48, change, [&](int) { mpDsp->TickStarted(); });
  };
  const DeviceRig::TRealtimeRounds moves = run([&](int round) { macro.SetValue(float(round)); });
  // Enough mappings that the mirror list outgrows its room several times.
  const DeviceRig::TRealtimeRounds adds = run([&](int round) {
    macro.AddMapping(round % 2 ? gainer.mpPanning.Get() : gainer.mpVolume.Get());
  });
  DeviceRig::ExpectRealtime(adds);
  // The rig's drain takes its own locks; inserting a mirror adds none.
  EXPECT_EQ(adds.mDrains.mLocks, moves.mDrains.mLocks);

  // The mirrors on the audio side have to match the model's mappings in count, order and identity.
  const auto expectMirrored = [&] {
    const TKovvelDspDevice::TPlayerMacro& mirror = mpDsp->Macro(0);
    ASSERT_EQ(mirror.MappingCount(), macro.MappingCount());
    for (int i = 0; i < macro.MappingCount(); ++i) {
      EXPECT_EQ(mirror.Mapping(i).Model(), macro.Mapping(i)) << i;
    }
  };
  // 48 rounds with one mapping per call leave 96, so the rig calls the change twice per round.
  ASSERT_EQ(macro.MappingCount(), 96);
  expectMirrored();
  // The list closes up after each removal, so with 96, 95 and 94 entries these are the first, one
  // in the middle and the last.
  for (const int index : {0, 50, 93}) {
    macro.RemoveMapping(macro.Mapping(index));
  }
  DeviceRig::DrainAudioRole();
  expectMirrored();
  // Macro 100 puts the panning mappings that are left at the top of their range.
  SetFromGui(macro, 100.0f);
  Tick();
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 1.0f);
}

}  // namespace

}  // namespace velmora
