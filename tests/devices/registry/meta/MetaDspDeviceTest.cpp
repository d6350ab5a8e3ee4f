/*
 * Checks the devices that write into other devices' parameters: the Hydra with its nine links, the
 * mixer, the XY pad and the signal follower. A link names a track, an effect and a parameter, plus
 * a range and a curve. The audio side mirrors these in link records, maps its input through them
 * and writes into the destination. The fixture holds eight track chains, and Put() appends the
 * devices whose positions the links then count on. A Hydra sends input changes at once, while
 * range edits and switching on wait for the next tick.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/MetaMixerDevice.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "document/DocumentTestSupport.h"
#include "dsp/library/CurveTables.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DspTest::IndexIn;
using DspTest::TBlock;

// A Hydra that may write only into devices processed after it.
class TFollowingHydraDevice : public THydraDevice {
 public:
  bool OnlyDownstreamDestinations() const override { return true; }
};

// Counts the after-changes of a bang fired in the Audio role.
struct TAudioBangCounter : public TAudioObject {
  void Heard(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange ? 1 : 0; }
  int mCount = 0;
};

// The Hydra's audio side with its link hooks written down.
class TRecordingHydraDspDevice : public THydraDspDevice {
 public:
  using THydraDspDevice::THydraDspDevice;
  // The hooks are replaced, not extended, so the base versions do not run. The text keeps the link
  // number, as in "min 4", so that order and target can be compared together.
  void DestTrackChanged(int32_t link) override { Record("track", link); }
  void DestEffectChanged(int32_t link) override { Record("effect", link); }
  void DestParameterChanged(int32_t link) override { Record("parameter", link); }
  void DestMinChanged(int32_t link) override { Record("min", link); }
  void DestMaxChanged(int32_t link) override { Record("max", link); }
  void DestScalingChanged(int32_t link) override { Record("scaling", link); }
  std::vector<std::string> mHooks;

 private:
  void Record(const char* what, int32_t link) {
    mHooks.push_back(std::string(what) + " " + std::to_string(link));
  }
};

// Eight track chains of a song, driven by the fake engine; devices are put
// into them by the test.
class MetaDspDevices : public ::testing::Test {
 protected:
  // A track's number, its place in mTracks and its place in the song's chain list are the same, so
  // the tests can use one number for all three.
  MetaDspDevices() {
    InitCurveLookupTables();
    for (int32_t track = 0; track < 8; ++track) {
      mTracks.push_back(new TPlayerDspDeviceChain(&mSong, track, nullptr));
      mSong.mChains.push_back(mTracks.back().Get());
      mEngine.Drive(mTracks.back().Get());
    }
  }
  // The chains are emptied here because mModels is declared last and destroyed first; otherwise
  // the audio devices would outlive the models held there.
  ~MetaDspDevices() override {
    for (const TPtr<TPlayerDspDeviceChain>& pChain : mTracks) {
      mEngine.Release(pChain.Get());
      while (pChain->DeviceCount() > 0) {
        pChain->RemoveDevice(0);
      }
    }
  }

  // The device goes to the end of the chain, so its index is the old device count. mModels keeps
  // the model, which callers may hand in as a bare new. The returned reference lasts while the
  // chain keeps the device.
  template <typename TDsp, typename TModel, typename... TArgs>
  TDsp& Put(int32_t track, TModel* model, TArgs... args) {
    TPtr<TDsp> pDsp(new TDsp(model, args...));
    mTracks[size_t(track)]->InsertDevice(pDsp.Get(), mTracks[size_t(track)]->DeviceCount());
    mModels.push_back(TPtr<TFilterDevice>(model));
    return *pDsp;
  }
  TGainerDevice& PutGainer(int32_t track) {
    auto* pModel = new TGainerDevice();
    Put<TGainerDspDevice>(track, pModel);
    return *pModel;
  }
  THydraDspDevice& PutHydra(int32_t track) {
    return Put<THydraDspDevice>(track, new THydraDevice());
  }
  // The cast holds for audio sides built on a THydraDevice or a class derived from it, such as the
  // following kind above.
  static THydraDevice& ModelOf(THydraDspDevice& hydra) {
    return static_cast<THydraDevice&>(*hydra.Device());
  }
  // Track -1 is the Hydra's own chain.
  static void Point(THydraDspDevice& hydra, int link, float track, float effect,
                    const TFilterDevice& device, const TFilterDeviceParameter* parameter) {
    // The selectors are set one after another, so for a moment the link can name a destination
    // made of new and old parts.
    TMetaDeviceLink& model = ModelOf(hydra).Link(link);
    SetFromGui(model.TrackParameter(), track);
    SetFromGui(model.EffectParameter(), effect);
    SetFromGui(model.ParameterParameter(), float(IndexIn(device, parameter)));
  }
  // Renders one block of a single track without the engine. Writes scheduled in its devices run at
  // their frames inside this block.
  void RunTrack(int32_t track, TBlock& block) {
    TScopedThreadRole role(kThreadRoleAudio);
    mTracks[size_t(track)]->Process(true, block.Left(), block.Right(), block.Frames());
  }
  // Does the work of Point() for other meta devices, starting from the model instead of the audio
  // side.
  static void PointLink(TMetaDevice& meta, int link, float track, float effect,
                        const TFilterDevice& device, const TFilterDeviceParameter* parameter) {
    SetFromGui(meta.Link(link).TrackParameter(), track);
    SetFromGui(meta.Link(link).EffectParameter(), effect);
    SetFromGui(meta.Link(link).ParameterParameter(), float(IndexIn(device, parameter)));
  }
  // A tick sends what earlier edits left waiting, so tests also call it to clear the way for the
  // next step.
  static void Tick(TDspDevice& device) {
    TScopedThreadRole role(kThreadRoleAudio);
    device.TickStarted();
  }

  TDeviceModelScope mModel;
  DeviceRig::TFakeEngine mEngine;
  DspTest::TFakeDspSong mSong;
  std::vector<TPtr<TPlayerDspDeviceChain>> mTracks;
  std::vector<TPtr<TFilterDevice>> mModels;
};

TEST_F(MetaDspDevices, LinkRecordsMirrorTheModel) {
  THydraDspDevice& hydra = PutHydra(0);
  TMetaDeviceLink& link = ModelOf(hydra).Link(0);
  const struct {
    float mValue;
    int32_t mIndex;
  } indices[] = {{-0.4f, -1}, {2.5f, 3}, {2.49f, 2}, {0.0f, 0}};
  for (const auto& row : indices) {
    SetFromGui(link.TrackParameter(), row.mValue);
    SetFromGui(link.EffectParameter(), row.mValue);
    SetFromGui(link.ParameterParameter(), row.mValue);
    EXPECT_EQ(hydra.Link(0).mDestTrack, row.mIndex) << row.mValue;
    EXPECT_EQ(hydra.Link(0).mDestEffect, row.mIndex) << row.mValue;
    EXPECT_EQ(hydra.Link(0).mDestParameter, row.mIndex) << row.mValue;
  }
  // The list follows the order of the scaling's enum values, so the position is the scaling.
  const float exponents[] = {0.1f, 0.2f, -1.0f, 1.0f, 2.0f};
  for (int32_t scaling = 0; scaling < 5; ++scaling) {
    {
      // Scaling is an observable and not a parameter, so it is set in the GUI role and then
      // drained by hand.
      TScopedThreadRole role(kThreadRoleGui);
      link.ScalingObservable().SetEnumValue(TAudioTypes::TSignalScaling(scaling));
    }
    DeviceRig::DrainAudioRole();
    EXPECT_EQ(hydra.Link(0).mDestScaling, scaling);
    EXPECT_FLOAT_EQ(hydra.Link(0).mCurveExponent, exponents[scaling]);
    EXPECT_FLOAT_EQ(TMetaDspDevice::CurveExponentOf(scaling), exponents[scaling]);
  }
  // Values outside the enum, above or below it, take the exponent of the first entry.
  EXPECT_FLOAT_EQ(TMetaDspDevice::CurveExponentOf(7), 0.1f);
  EXPECT_FLOAT_EQ(TMetaDspDevice::CurveExponentOf(-1), 0.1f);
  SetFromGui(link.MinParameter(), 0.25f);
  SetFromGui(link.MaxParameter(), 0.75f);
  EXPECT_FLOAT_EQ(hydra.Link(0).mDestMin, 0.25f);
  EXPECT_FLOAT_EQ(hydra.Link(0).mDestMax, 0.75f);
}

// The bang tells listeners that the destination may be another one. Track, effect and parameter
// can cause that, a range or curve cannot, so three of the six edits are counted. The hooks record
// all six in the order they were made.
TEST_F(MetaDspDevices, SelectorsFireTheLinksBangRangesOnlyTheirHooks) {
  auto& hydra = Put<TRecordingHydraDspDevice>(0, new THydraDevice());
  TAudioBangCounter bang;
  hydra.LinksObservable()->AddObserver(&bang, &TAudioBangCounter::Heard);
  // A link other than the first, so a hook called with a wrong index would show.
  TMetaDeviceLink& link = ModelOf(hydra).Link(4);
  SetFromGui(link.MinParameter(), 0.3f);
  EXPECT_EQ(bang.mCount, 0);
  SetFromGui(link.MaxParameter(), 0.6f);
  SetFromGui(link.EffectParameter(), 1.0f);
  EXPECT_EQ(bang.mCount, 1);
  SetFromGui(link.TrackParameter(), 2.0f);
  SetFromGui(link.ParameterParameter(), 1.0f);
  EXPECT_EQ(bang.mCount, 3);
  {
    TScopedThreadRole role(kThreadRoleGui);
    link.ScalingObservable().SetEnumValue(TAudioTypes::kSignalScalingExpFast);
  }
  DeviceRig::DrainAudioRole();
  EXPECT_EQ(bang.mCount, 3);
  EXPECT_EQ(hydra.mHooks, (std::vector<std::string>{"min 4", "max 4", "effect 4", "track 4",
                                                    "parameter 4", "scaling 4"}));
  hydra.LinksObservable()->RemoveObserver(&bang, &TAudioBangCounter::Heard);
}

// The input is bent by the curve and spread from min to max: 0.2 + 0.7 * 0.2 = 0.34. With min
// above max it runs downwards: 0.8 - 0.25 * 0.6 = 0.65.
TEST_F(MetaDspDevices, HydraMapsItsInputThroughEachLink) {
  const struct {
    const char* mName;
    float mInput;
    float mMin;
    float mMax;
    TAudioTypes::TSignalScaling mScaling;
    float mSent;
  } cases[] = {
      {"linear", 0.7f, 0.2f, 0.4f, TAudioTypes::kSignalScalingLinear, 0.34f},
      {"inverted range", 0.25f, 0.8f, 0.2f, TAudioTypes::kSignalScalingLinear, 0.65f},
      {"exp fast", 0.4f, 0.2f, 0.6f, TAudioTypes::kSignalScalingExpFast,
       0.2f + 0.4f * ApplyScalingCurve(0.4f, TAudioTypes::kSignalScalingExpFast)},
      {"log slow", 0.4f, 0.0f, 1.0f, TAudioTypes::kSignalScalingLogSlow,
       ApplyScalingCurve(0.4f, TAudioTypes::kSignalScalingLogSlow)},
  };
  for (const auto& row : cases) {
    THydraDspDevice& hydra = PutHydra(1);
    TGainerDevice& gainer = PutGainer(1);
    // The rows pile up on track 1, so the Gainer is found from this row's Hydra, which stands
    // right before it.
    const float effect = float(mTracks[1]->IndexOfDevice(&hydra) + 1);
    Point(hydra, 0, -1.0f, effect, gainer, gainer.mpPanning.Get());
    TMetaDeviceLink& link = ModelOf(hydra).Link(0);
    SetFromGui(link.MinParameter(), row.mMin);
    SetFromGui(link.MaxParameter(), row.mMax);
    {
      TScopedThreadRole role(kThreadRoleGui);
      link.ScalingObservable().SetEnumValue(row.mScaling);
    }
    // No tick is needed here, since an input change is sent at once.
    SetFromGui(*ModelOf(hydra).mpInputValue, row.mInput);
    EXPECT_NEAR(gainer.mpPanning->Value(), row.mSent, 1e-6f) << row.mName;
  }
}

// The chain holds the Hydra at 0 and the Gainer at 1, and the song has tracks 0 to 7, so effect 2
// and track 8 are the first ones past the end.
TEST_F(MetaDspDevices, LinksThatPointNowhereWriteNothing) {
  THydraDspDevice& hydra = PutHydra(0);
  TGainerDevice& gainer = PutGainer(0);
  const int32_t pan = IndexIn(gainer, gainer.mpPanning.Get());
  const struct {
    const char* mName;
    float mTrack;
    float mEffect;
    float mParameter;
  } cases[] = {
      {"no effect", -1.0f, -1.0f, float(pan)},
      {"no parameter", -1.0f, 1.0f, -1.0f},
      {"effect past the chain", -1.0f, 2.0f, float(pan)},
      {"parameter past the device", -1.0f, 1.0f, 40.0f},
      {"track past the song", 8.0f, 0.0f, float(pan)},
  };
  for (const auto& row : cases) {
    TMetaDeviceLink& link = ModelOf(hydra).Link(0);
    SetFromGui(link.TrackParameter(), row.mTrack);
    SetFromGui(link.EffectParameter(), row.mEffect);
    SetFromGui(link.ParameterParameter(), row.mParameter);
    Tick(hydra);
    // Two different values, so at least one is a change whatever the row before left, and a write
    // would move the panning off 0.5.
    SetFromGui(*ModelOf(hydra).mpInputValue, 0.1f);
    SetFromGui(*ModelOf(hydra).mpInputValue, 0.9f);
    EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.5f) << row.mName;
  }
}

// With a maximum of 0.5 the starting input of 0.5 gives 0.25. Input 0.8 is taken in while the
// Hydra is off but not sent; the tick after switching on sends it to the nine links as 0.8 * 0.5 =
// 0.4.
TEST_F(MetaDspDevices, SwitchedOffSendsNothingAndOnAgainSendsAllNineAtTheNextTick) {
  THydraDspDevice& hydra = PutHydra(0);
  std::vector<TGainerDevice*> gainers;
  for (int link = 0; link < THydraDevice::kOutputCount; ++link) {
    gainers.push_back(&PutGainer(2));
    Point(hydra, link, 2.0f, float(link), *gainers.back(), gainers.back()->mpPanning.Get());
    SetFromGui(ModelOf(hydra).Link(link).MaxParameter(), 0.5f);
  }
  Tick(hydra);
  SetFromGui(*ModelOf(hydra).IsActiveParameter(), 0.0f);
  SetFromGui(*ModelOf(hydra).mpInputValue, 0.8f);
  for (TGainerDevice* pGainer : gainers) {
    EXPECT_FLOAT_EQ(pGainer->mpPanning->Value(), 0.25f);
  }
  SetFromGui(*ModelOf(hydra).IsActiveParameter(), 1.0f);
  // Switching on only marks the links for sending; the panning still has the old value until the
  // tick.
  EXPECT_FLOAT_EQ(gainers[0]->mpPanning->Value(), 0.25f);
  Tick(hydra);
  for (TGainerDevice* pGainer : gainers) {
    EXPECT_FLOAT_EQ(pGainer->mpPanning->Value(), 0.4f);
  }
  // One link's change goes out alone, at the next tick.
  for (TGainerDevice* pGainer : gainers) {
    // Set to 0 by hand, so a link that is sent again without a change of its own would show as
    // 0.4.
    SetFromGui(*pGainer->mpPanning, 0.0f);
  }
  // Link 2 now sends 0.8 over a range up to 1, while the other eight keep the 0 set by hand.
  SetFromGui(ModelOf(hydra).Link(2).MaxParameter(), 1.0f);
  EXPECT_FLOAT_EQ(gainers[2]->mpPanning->Value(), 0.0f);
  Tick(hydra);
  for (int link = 0; link < THydraDevice::kOutputCount; ++link) {
    EXPECT_FLOAT_EQ(gainers[size_t(link)]->mpPanning->Value(), link == 2 ? 0.8f : 0.0f) << link;
  }
}

// A link that drove one of the Hydra's own selectors would move a destination in the middle of
// sending, so such a write is held back and the track selector stays at -1. The maximum of link 5
// is not a selector and takes the input, 0.3.
TEST_F(MetaDspDevices, OwnSelectorsAreNeverDrivenOtherOwnParametersAre) {
  THydraDspDevice& hydra = PutHydra(0);
  THydraDevice& model = ModelOf(hydra);
  Point(hydra, 0, -1.0f, 0.0f, model, &model.Link(0).TrackParameter());
  Point(hydra, 1, -1.0f, 0.0f, model, &model.Link(5).MaxParameter());
  SetFromGui(*model.mpInputValue, 0.3f);
  EXPECT_FLOAT_EQ(model.Link(0).TrackParameter().Value(), -1.0f);
  EXPECT_FLOAT_EQ(model.Link(5).MaxParameter().Value(), 0.3f);
}

// Track 2 gets a Gainer at 0, the Hydra at 1 and a Gainer at 2, so the order of these calls
// matters. A destination is later when its track is higher, or when it has a higher index on the
// same track. Naming the own track as -1 or as 2 makes no difference.
TEST_F(MetaDspDevices, DestinationsThatMustFollowLieLaterInTheSong) {
  PutGainer(2);
  auto& hydra = Put<THydraDspDevice>(2, new TFollowingHydraDevice());
  PutGainer(2);
  TGainerDevice& before = PutGainer(1);
  TGainerDevice& after = PutGainer(3);
  TGainerDevice& same = *static_cast<TGainerDevice*>(mTracks[2]->Device(0)->Device());
  TGainerDevice& later = *static_cast<TGainerDevice*>(mTracks[2]->Device(2)->Device());
  const struct {
    const char* mName;
    float mTrack;
    float mEffect;
    TGainerDevice* mpGainer;
    bool mWritten;
  } cases[] = {
      {"lower index, own chain", -1.0f, 0.0f, &same, false},
      {"lower index, own track", 2.0f, 0.0f, &same, false},
      {"higher index", -1.0f, 2.0f, &later, true},
      {"earlier track", 1.0f, 0.0f, &before, false},
      {"later track", 3.0f, 0.0f, &after, true},
  };
  for (const auto& row : cases) {
    Point(hydra, 0, row.mTrack, row.mEffect, *row.mpGainer, row.mpGainer->mpPanning.Get());
    SetFromGui(*ModelOf(hydra).mpInputValue, 0.125f);
    // If writes pass, the last value 0.75 stays; if not, the panning keeps its default of 0.5.
    SetFromGui(*ModelOf(hydra).mpInputValue, 0.75f);
    EXPECT_FLOAT_EQ(row.mpGainer->mpPanning->Value(), row.mWritten ? 0.75f : 0.5f) << row.mName;
  }
}

// The bang is fired by hand, to put a value between its two halves, where a link counts as
// changing. Holding the Audio role for the whole test lets the calls run in place, without a
// drain.
TEST_F(MetaDspDevices, ValuesArrivingWhileALinkChangesAreDroppedNoNumberGoesOutAsZero) {
  THydraDspDevice& hydra = PutHydra(0);
  TGainerDevice& gainer = PutGainer(0);
  Point(hydra, 0, -1.0f, 1.0f, gainer, gainer.mpPanning.Get());
  TScopedThreadRole role(kThreadRoleAudio);
  TObservable& bang = ModelOf(hydra).Link(0).DestinationChangedBang();
  bang.NotifyBeforeChange();
  hydra.SetDestinationValue(0.9f, 0, 0);
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.5f);
  bang.NotifyAfterChange();
  hydra.SetDestinationValue(0.9f, 0, 0);
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.9f);
  // The panning stands at 0.9 here, so reading 0 shows that the NaN was replaced and written, not
  // skipped.
  hydra.SetDestinationValue(std::numeric_limits<float>::quiet_NaN(), 0, 0);
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.0f);
}

// With a change delay in the chain, the destination takes the value at the
// delay's frame, cut to 16-frame steps, plus its time offset.
TEST_F(MetaDspDevices, DelayedWritesLandOnSixteenFrameSteps) {
  // 100 is cut to 96, which splits the 256 frames into 96 and 160; 15 is cut to 0, so the new
  // level fills the block. In the last row the offset comes in before the cut: 40 + 24 = 64 is
  // already a full step, where cutting first would give 32 + 24 = 56.
  const struct {
    const char* mName;
    int32_t mDelay;
    int32_t mTimeOffset;
    std::vector<std::string> mProcessed;
  } cases[] = {
      {"100 frames late", 100, 0, {"process 96 level=0.25", "process 160 level=0.50"}},
      {"15 frames late", 15, 0, {"process 256 level=0.50"}},
      {"with a time offset", 40, 24, {"process 64 level=0.25", "process 192 level=0.50"}},
  };
  for (const auto& row : cases) {
    THydraDspDevice& hydra = PutHydra(4);
    TPtr<DspTest::TProbeModel> pProbe(new DspTest::TProbeModel());
    auto& probe = Put<DspTest::TProbeDspDevice>(4, pProbe.Get(), 2);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      probe.SetTimeOffset(row.mTimeOffset);
    }
    Point(hydra, 0, -1.0f, float(mTracks[4]->IndexOfDevice(&probe)), *pProbe,
          pProbe->mpLevel.Get());
    // Drops what setting up the link may have recorded, so the list holds the events of the block.
    probe.mEvents.clear();
    {
      TScopedThreadRole role(kThreadRoleAudio);
      // The chain's event offset is what ChainChangeDelay() passes on. It can go back to 0 before
      // the block runs, because the write is scheduled by then.
      mTracks[4]->SetEventOffset(row.mDelay);
      hydra.SetDestinationValue(0.5f, hydra.ChainChangeDelay(), 0);
      mTracks[4]->SetEventOffset(0);
    }
    TBlock block(256, 1.0f);
    RunTrack(4, block);
    EXPECT_EQ(probe.Only("process"), row.mProcessed) << row.mName;
    // The next row starts on an empty track.
    while (mTracks[4]->DeviceCount() > 0) {
      mTracks[4]->RemoveDevice(0);
    }
  }
}

// Two writes meet a device that has left: one queued for frame 64 before the removal, and one due
// at frame 0 after it. Neither may move the panning from its default.
TEST_F(MetaDspDevices, QueuedWritesTouchNoDeviceThatLeftItsChain) {
  TGainerDevice& gainer = PutGainer(0);
  // Keeps the device alive when the chain lets go of it, so that its queue can still be run.
  TPtr<TDspDevice> pGainer(mTracks[0]->Device(0));
  const int32_t pan = IndexIn(gainer, gainer.mpPanning.Get());
  TScopedThreadRole role(kThreadRoleAudio);
  TPtr<TCommand> pCommand(new TMetaDeviceAudioTimeAutomationCommand(pGainer.Get(), pan, 0.75f));
  pGainer->ScheduleCommand(pCommand.Get(), 64);
  mTracks[0]->RemoveDevice(0);
  TBlock block(256, 1.0f);
  // The device is run directly, since it is in no chain that would process it.
  pGainer->ProcessBlock(block.Left(), block.Right(), block.Frames());
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.5f);
  TPtr<TCommand> pAtOnce(new TMetaDeviceAudioTimeAutomationCommand(pGainer.Get(), pan, 0.75f));
  pGainer->ScheduleCommand(pAtOnce.Get(), 0);
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.5f);
}

// As the planner asks: each device of a track with an empty device list.
std::vector<int32_t> PlannedTracks(TPlayerDspDeviceChain& chain) {
  TDspDevice* devices[64];
  // The track list is shared by the chain's devices, so it gathers tracks over the whole chain.
  // Both lists work in this fixed storage and cannot outgrow it.
  int32_t tracks[16];
  TStackList<int32_t> trackList(tracks, 16);
  chain.ForEachDevice([&](TDspDevice& device) {
    TStackList<TDspDevice*> deviceList(devices, 64);
    device.CollectDestinationDevices(deviceList, trackList);
  });
  return std::vector<int32_t>(trackList.begin(), trackList.end());
}

// The follower on track 2 drives a Hydra on track 5, which drives a Gainer on track 7. Collecting
// goes on through the driven Hydra, so track 2 yields 5 and 7. The plain Hydra, asked by itself,
// yields no track.
TEST_F(MetaDspDevices, FollowersOrderTheTracksOfWhatTheyDriveAHydraAloneNothing) {
  auto& follower = Put<THydraDspDevice>(2, new TFollowingHydraDevice());
  THydraDspDevice& hydra = PutHydra(5);
  TGainerDevice& gainer = PutGainer(7);
  Point(follower, 0, 5.0f, 0.0f, ModelOf(hydra), ModelOf(hydra).mpInputValue.Get());
  Point(hydra, 0, 7.0f, 0.0f, gainer, gainer.mpPanning.Get());
  EXPECT_EQ(PlannedTracks(*mTracks[2]), (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(PlannedTracks(*mTracks[5]), std::vector<int32_t>());
  // Lists too small for what the planner sized raise, not overrun.
  TDspDevice* devices[1];
  int32_t tracks[1];
  TStackList<TDspDevice*> deviceList(devices, 1);
  // Tracks 5 and 7 would have to go into a list with room for one.
  TStackList<int32_t> trackList(tracks, 1);
  EXPECT_ANY_THROW(follower.CollectDestinationDevices(deviceList, trackList));
}

// The same link is asked about twice: a destination on track 5 lies after track 2 and is listed,
// one on track 1 lies before it and is not.
TEST_F(MetaDspDevices, ASignalFollowerRendersBeforeTheLaterTrackItDrivesOnly) {
  auto* pFollower = new TSignalFollowerDevice();
  Put<TSignalFollowerDspDevice>(2, pFollower);
  TGainerDevice& later = PutGainer(5);
  TGainerDevice& earlier = PutGainer(1);
  PointLink(*pFollower, 0, 5.0f, 0.0f, later, later.mpPanning.Get());
  EXPECT_EQ(PlannedTracks(*mTracks[2]), std::vector<int32_t>{5});
  PointLink(*pFollower, 0, 1.0f, 0.0f, earlier, earlier.mpPanning.Get());
  EXPECT_EQ(PlannedTracks(*mTracks[2]), std::vector<int32_t>());
}

// The nine destinations sit on track 1, one Gainer per link, so link and effect index are the same
// number.
TEST_F(MetaDspDevices, NineLinksSentInTicksTouchNoHeapLockOrSystem) {
  THydraDspDevice& hydra = PutHydra(0);
  std::vector<TGainerDevice*> gainers;
  for (int link = 0; link < THydraDevice::kOutputCount; ++link) {
    gainers.push_back(&PutGainer(1));
    Point(hydra, link, 1.0f, float(link), *gainers.back(), gainers.back()->mpVolume.Get());
  }
  TBlock block(256, 1.0f);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      64,
      [&](int round) {
        // Changes the range of one link per round, in turn, which leaves it waiting for the tick
        // below.
        ModelOf(hydra).Link(round % 9).MaxParameter().SetValue(float(round % 4) * 0.25f);
      },
      [&](int round) {
        hydra.TickStarted();
        // A change delay schedules the writes in the destinations.
        mTracks[0]->SetEventOffset(round % 2 == 0 ? 0 : 100);
        hydra.SetDestinationValue(float(round % 3) * 0.5f, hydra.ChainChangeDelay(), round % 9);
        mTracks[0]->SetEventOffset(0);
        // Runs the writes scheduled in this round. A delay of 100 falls inside the 256 frames, so
        // they do not pile up from round to round.
        mTracks[1]->Process(true, block.Left(), block.Right(), block.Frames());
      }));
}

// Links are counted from 0 in the code and from 1 in the names, so link 8 is Out9.
TEST(HydraDevice, NamesMembersAndRoundTrips) {
  TDeviceModelScope model;
  TPtr<THydraDevice> pHydra(new THydraDevice());
  EXPECT_EQ(pHydra->ShortDisplayName(), TString(u"*Hydra"));
  EXPECT_EQ(pHydra->mVisiblePages.Value(), 1);
  EXPECT_FLOAT_EQ(pHydra->mpInputValue->Value(), 0.5f);
  EXPECT_EQ(pHydra->mpInputValue->AppliesImmediately(), 1);
  EXPECT_EQ(pHydra->Link(0).TrackParameter().DisplayName(), TString(u"Out1 Track"));
  EXPECT_EQ(pHydra->Link(8).ParameterParameter().DisplayName(), TString(u"Out9 Parameter"));
  pHydra->mVisiblePages = 2;
  pHydra->mpInputValue->SetValue(0.7f);
  // The last link and one in the middle get values of their own, so a link saved under another's
  // name would show.
  pHydra->Link(8).MaxParameter().SetValue(0.25f);
  pHydra->Link(3).ScalingObservable().SetEnumValue(TAudioTypes::kSignalScalingExpSlow);
  const std::string xml = VelmoraTest::SavedXml(*pHydra);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<VisiblePages>2", "<InputValue>", "<Out1DestTrack>", "<Out1DestEffect>",
            "<Out1DestParameter>", "<Out1Min>", "<Out1Max>", "<Out1Scaling>",
            "<Out4Scaling>Exp Slow", "<Out9DestTrack>", "<Out9Max>", "<Out9Scaling>"});
  TPtr<THydraDevice> pRead(new THydraDevice());
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  EXPECT_EQ(pRead->mVisiblePages.Value(), 2);
  EXPECT_FLOAT_EQ(pRead->mpInputValue->Value(), 0.7f);
  EXPECT_FLOAT_EQ(pRead->Link(8).MaxParameter().Value(), 0.25f);
  // Saving the loaded device has to give the same text, which also covers the saved members not
  // looked at one by one.
  EXPECT_EQ(xml, VelmoraTest::SavedXml(*pRead));
  // "Init Parameters": every curve linear, the pages kept.
  pRead->InitParameters();
  EXPECT_EQ(pRead->Link(3).ScalingObservable().Value(), TAudioTypes::kSignalScalingLinear);
  EXPECT_EQ(pRead->mVisiblePages.Value(), 2);
  EXPECT_FLOAT_EQ(pRead->mpInputValue->Value(), 0.5f);
}

TEST_F(MetaDspDevices, MetaMixerSendsTheWeightedMeanOfItsInputs) {
  const struct {
    const char* mName;
    float mInputs[3];
    float mWeights[3];
    TAudioTypes::TSignalScaling mScaling;
    float mSent;
  } cases[] = {
      {"no weight gives the minimum",
       {0.9f, 0.8f, 0.7f},
       {0.0f, 0.0f, 0.0f},
       TAudioTypes::kSignalScalingLinear,
       0.2f},
      {"A alone",
       {0.7f, 0.1f, 0.9f},
       {1.0f, 0.0f, 0.0f},
       TAudioTypes::kSignalScalingLinear,
       0.2f + 0.7f * 0.6f},
      {"weighted",
       {1.0f, 0.0f, 0.5f},
       {0.5f, 0.5f, 1.0f},
       TAudioTypes::kSignalScalingLinear,
       0.2f + 0.5f * 0.6f},
      {"weighted, exp fast",
       {1.0f, 0.0f, 0.5f},
       {0.5f, 0.5f, 1.0f},
       TAudioTypes::kSignalScalingExpFast,
       0.2f + 0.6f / 15.0f},
  };
  for (const auto& row : cases) {
    auto* pModel = new TMetaMixerDevice();
    auto& mixer = Put<TMetaMixerDspDevice>(3, pModel);
    TGainerDevice& gainer = PutGainer(3);
    // Each row adds its own pair to track 3, so the Gainer stands one place after this row's
    // mixer.
    PointLink(*pModel, 0, -1.0f, float(mTracks[3]->IndexOfDevice(&mixer) + 1), gainer,
              gainer.mpPanning.Get());
    SetFromGui(pModel->Link(0).MinParameter(), 0.2f);
    SetFromGui(pModel->Link(0).MaxParameter(), 0.8f);
    {
      TScopedThreadRole role(kThreadRoleGui);
      pModel->Link(0).ScalingObservable().SetEnumValue(row.mScaling);
    }
    // Weights first, then the inputs in the same order, so i + 3 is the input that belongs to
    // weight i. The values are checked after the last of the six changes, when the mix is
    // complete.
    TFilterDeviceParameter* const parameters[] = {pModel->mpWeightA.Get(), pModel->mpWeightB.Get(),
                                                  pModel->mpWeightC.Get(), pModel->mpInputA.Get(),
                                                  pModel->mpInputB.Get(),  pModel->mpInputC.Get()};
    for (int i = 0; i < 3; ++i) {
      SetFromGui(*parameters[i], row.mWeights[i]);
      SetFromGui(*parameters[i + 3], row.mInputs[i]);
    }
    EXPECT_NEAR(gainer.mpPanning->Value(), row.mSent, 1e-6f) << row.mName;
    // The output level is the value as sent, after curve and range, and not the bare mean.
    EXPECT_NEAR(pModel->Link(0).OutputLevel(), row.mSent, 1e-6f) << row.mName;
  }
}

// The weights start at 0.5, so input A at 1 gives 0.5 / 1.5 = 1/3. While off, the mixer takes in
// weight B = 0 without sending. After switching on, the tick sends the new mix, 0.5 / 1 = 0.5.
TEST_F(MetaDspDevices, MetaMixerSwitchedOffSendsTheCurrentMixAtTheTickAfterSwitchingOn) {
  auto* pModel = new TMetaMixerDevice();
  auto& mixer = Put<TMetaMixerDspDevice>(0, pModel);
  TGainerDevice& gainer = PutGainer(0);
  PointLink(*pModel, 0, -1.0f, 1.0f, gainer, gainer.mpPanning.Get());
  SetFromGui(*pModel->mpInputA, 1.0f);
  Tick(mixer);
  EXPECT_NEAR(gainer.mpPanning->Value(), 1.0f / 3.0f, 1e-6f);
  SetFromGui(*pModel->IsActiveParameter(), 0.0f);
  SetFromGui(*pModel->mpWeightB, 0.0f);
  Tick(mixer);
  EXPECT_NEAR(gainer.mpPanning->Value(), 1.0f / 3.0f, 1e-6f);
  SetFromGui(*pModel->IsActiveParameter(), 1.0f);
  Tick(mixer);
  EXPECT_NEAR(gainer.mpPanning->Value(), 0.5f, 1e-6f);
}

// A change on one axis sends X and then Y. So an overwritten X destination gets its value back
// when Y moves, and Y wins when both links name the same parameter.
TEST_F(MetaDspDevices, XYPadSendsBothAxesOnEitherChangeTheSecondWinsOnOneDestination) {
  auto* pModel = new TXYPadDevice();
  Put<TXYPadDspDevice>(0, pModel);
  TGainerDevice& gainer = PutGainer(0);
  TGainerDevice& other = PutGainer(0);
  PointLink(*pModel, 0, -1.0f, 1.0f, gainer, gainer.mpPanning.Get());
  PointLink(*pModel, 1, -1.0f, 2.0f, other, other.mpPanning.Get());
  SetFromGui(*pModel->mpValueX, 0.3f);
  // Overwritten by hand, so the 0.3 expected below has to come from a new send of X.
  SetFromGui(*gainer.mpPanning, 0.9f);
  // Only Y moves; X's value goes out again with it.
  SetFromGui(*pModel->mpValueY, 0.6f);
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.3f);
  EXPECT_FLOAT_EQ(other.mpPanning->Value(), 0.6f);
  EXPECT_FLOAT_EQ(pModel->Link(1).InputLevel(), 0.6f);
  // Both links on one parameter: Y is sent last.
  PointLink(*pModel, 1, -1.0f, 1.0f, gainer, gainer.mpPanning.Get());
  SetFromGui(*pModel->mpValueX, 0.1f);
  // X's new 0.1 was written first and then covered by Y's 0.6.
  EXPECT_FLOAT_EQ(gainer.mpPanning->Value(), 0.6f);
}

// The mixer stands at 0, the pad at 1 and the Gainer at 2. The mixer and the pad's second link
// write the same panning, so the load includes two writers on one parameter.
TEST_F(MetaDspDevices, MixerAndPadChangesTouchNoHeapLockOrSystem) {
  auto* pMixer = new TMetaMixerDevice();
  auto& mixer = Put<TMetaMixerDspDevice>(0, pMixer);
  auto* pPad = new TXYPadDevice();
  auto& pad = Put<TXYPadDspDevice>(0, pPad);
  TGainerDevice& gainer = PutGainer(0);
  PointLink(*pMixer, 0, -1.0f, 2.0f, gainer, gainer.mpPanning.Get());
  PointLink(*pPad, 0, -1.0f, 2.0f, gainer, gainer.mpVolume.Get());
  PointLink(*pPad, 1, -1.0f, 2.0f, gainer, gainer.mpPanning.Get());
  TBlock block(256, 1.0f);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      64,
      [&](int round) {
        // Goes from 0 to 1 in quarters, so the value differs from that of the round before.
        const float value = float(round % 5) * 0.25f;
        (round % 2 == 0 ? pMixer->mpInputB : pMixer->mpWeightC)->SetValue(value);
        (round % 3 == 0 ? pPad->mpValueX : pPad->mpValueY)->SetValue(1.0f - value);
      },
      [&](int) {
        mixer.TickStarted();
        pad.TickStarted();
        mTracks[0]->Process(true, block.Left(), block.Right(), block.Frames());
      }));
}

TEST(MetaMixerAndXYPadDevices, NamesDefaultsTitlesAndRoundTrips) {
  TDeviceModelScope model;
  TPtr<TMetaMixerDevice> pMixer(new TMetaMixerDevice());
  EXPECT_EQ(pMixer->ShortDisplayName(), TString(u"*MMix>None"));
  EXPECT_EQ(pMixer->Link(0).TrackParameter().DisplayName(), TString(u"Dest. Track"));
  const struct {
    TFilterDeviceParameter* mpParameter;
    const char16_t* mName;
    float mDefault;
    const char16_t* mText;
  } mixerRows[] = {
      {pMixer->mpInputA.Get(), u"Input A", 0.0f, u"25.000 %"},
      {pMixer->mpInputC.Get(), u"Input C", 0.0f, u"25.000 %"},
      {pMixer->mpWeightA.Get(), u"Weight A", 0.5f, u"25.000"},
      {pMixer->mpWeightC.Get(), u"Weight C", 0.5f, u"25.000"},
  };
  for (const auto& row : mixerRows) {
    EXPECT_EQ(row.mpParameter->DisplayName(), TString(row.mName));
    EXPECT_FLOAT_EQ(row.mpParameter->DefaultValue(), row.mDefault);
    EXPECT_EQ(row.mpParameter->AppliesImmediately(), 1);
    EXPECT_EQ(row.mpParameter->ValueConverter()->ToString(0.25f, row.mpParameter->Range()),
              TString(row.mText));
  }
  // Moved off its default of 0.5, so a load that left the defaults in place would give another
  // XML.
  pMixer->mpWeightB->SetValue(0.25f);
  const std::string mixerXml = VelmoraTest::SavedXml(*pMixer);
  VelmoraTest::ExpectElementsInOrder(
      mixerXml,
      {"<DestScaling>", "<DestTrack>", "<DestEffect>", "<DestParameter>", "<DestMin>", "<DestMax>",
       "<InputA>", "<InputB>", "<InputC>", "<WeightA>", "<WeightB>", "<WeightC>"});
  TPtr<TMetaMixerDevice> pMixerRead(new TMetaMixerDevice());
  pMixerRead->LoadFromMemory(VelmoraTest::ToBytes(mixerXml));
  EXPECT_EQ(mixerXml, VelmoraTest::SavedXml(*pMixerRead));

  TPtr<TXYPadDevice> pPad(new TXYPadDevice());
  EXPECT_EQ(pPad->ShortDisplayName(), TString(u"*XY"));
  EXPECT_EQ(pPad->mpValueX->DisplayName(), TString(u"X-Axis"));
  EXPECT_EQ(pPad->Link(1).MaxParameter().DisplayName(), TString(u"Out2 Max"));
  // These settings serve twice: for the round trip, and for InitParameters() at the end, which
  // resets some of them and keeps the others.
  pPad->mSlidersVisible = false;
  pPad->mResetOnRelease = true;
  pPad->mResetSnapBackValueX = 0.25f;
  pPad->mResetSnapBackValueY = 0.75f;
  pPad->mpValueX->SetValue(0.1f);
  pPad->Link(1).ScalingObservable().SetEnumValue(TAudioTypes::kSignalScalingLogFast);
  const std::string padXml = VelmoraTest::SavedXml(*pPad);
  VelmoraTest::ExpectElementsInOrder(
      padXml, {"<SlidersVisible>false", "<ResetOnRelease>true", "<ResetSnapBackValueX>",
               "<ResetSnapBackValueY>", "<ValueX>", "<ValueY>", "<Out1DestTrack>", "<Out1Scaling>",
               "<Out2DestTrack>", "<Out2Scaling>Log Fast"});
  TPtr<TXYPadDevice> pPadRead(new TXYPadDevice());
  pPadRead->LoadFromMemory(VelmoraTest::ToBytes(padXml));
  EXPECT_EQ(padXml, VelmoraTest::SavedXml(*pPadRead));
  // "Init Parameters": axes and snap-back reset, layout and curves kept.
  pPadRead->InitParameters();
  // The loaded pad had 0.1 on this axis and 0.25 and 0.75 as snap-back values, so the 0.5 in each
  // of them comes from the reset.
  EXPECT_FLOAT_EQ(pPadRead->mpValueX->Value(), 0.5f);
  EXPECT_FALSE(pPadRead->mResetOnRelease.Value());
  EXPECT_FLOAT_EQ(pPadRead->mResetSnapBackValueX.Value(), 0.5f);
  EXPECT_FLOAT_EQ(pPadRead->mResetSnapBackValueY.Value(), 0.5f);
  EXPECT_FALSE(pPadRead->mSlidersVisible.Value());
  EXPECT_EQ(pPadRead->Link(1).ScalingObservable().Value(), TAudioTypes::kSignalScalingLogFast);
}

}  // namespace

}  // namespace velmora
