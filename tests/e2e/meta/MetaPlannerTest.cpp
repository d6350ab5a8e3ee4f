/*
 * Checks how the engine's thread planner treats tracks whose devices drive devices on other
 * tracks. The fixture plays a song document through a real engine; tests append devices to its
 * chains and aim their links at a track, a device and a parameter. The outcome is read either as
 * the track descriptions the planner starts from or, after a rendered block, as the track lists of
 * the threads. Edits need the GUI role, rendering and describing the audio role, so the helpers
 * switch roles themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/registry/NativeDevices.h"
#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/KovvelDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/CurveTables.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineMixer.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/engine/PlayerEngineThreadPlan.h"
#include "player/engine/PlayerEngineWorkers.h"
#include "player/instrument/SampleMixerDspDevice.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DspTest::IndexIn;

// A Hydra whose destinations must be processed after it.
class TPlannedFollowerDevice : public THydraDevice {
 public:
  // This answer is what makes the planner order tracks. A plain Hydra with the same links leaves
  // the linked tracks of its own track empty.
  bool OnlyDownstreamDestinations() const override { return true; }
};

// Eight sequencer tracks and the master of a song document, played by the
// engine of a plug-in instance with one audio thread; the devices put into
// the document's track chains get their audio sides from the factory.
class MetaDevicesInAPlayerSong : public ::testing::Test {
 protected:
  void SetUp() override {
    TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
    InitCurveLookupTables();
    InitPlayerSubsystems();
    // Set before the engine is created, so each test starts from the same thread count.
    TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
    // The mixer device factory is made before the document and destroyed after it in TearDown().
    TVelmoraSongMixerDeviceFactory::Create();
    InstallMixerDspDevices();
    TList<TPlayerDspDeviceFactory::TDeviceInfo> infos;
    infos.Append({DeviceTypeName<TGainerDevice>(), &NewDspDevice<TGainerDevice, TGainerDspDevice>});
    infos.Append({DeviceTypeName<THydraDevice>(), &NewDspDevice<THydraDevice, THydraDspDevice>});
    // Entries are keyed by type name, so the derived test class needs its own, even though it
    // shares Hydra's audio side.
    infos.Append({DeviceTypeName<TPlannedFollowerDevice>(),
                  &NewDspDevice<TPlannedFollowerDevice, THydraDspDevice>});
    infos.Append({DeviceTypeName<TKovvelDevice>(), &NewDspDevice<TKovvelDevice, TKovvelDspDevice>});
    TPlayerDspDeviceFactory::Instance()->RegisterDeviceInfos(infos);
    mpDocument = new TVelmoraSong();
    mpDocument->SetNumberOfTracks(8, 1);
    mpEngine = TPlayerEngine::Create(new TVelmoraEngineSong(mpDocument.Get()), true);
    mpEngine->SetBlockSize(256);
    DeviceRig::DrainAudioRole();
  }
  void TearDown() override {
    // The engine goes before the document its song was built on, and the audio role is drained in
    // between.
    TPlayerEngine::Destroy();
    mpEngine = nullptr;
    DeviceRig::DrainAudioRole();
    mpDocument.Reset();
    TVelmoraSongMixerDeviceFactory::Destroy();
    ShutdownPlayerSubsystems();
  }

  // Appended to the track's chain in the GUI role; its index there.
  int32_t Append(int32_t track, TFilterDevice* device) {
    TFilterDeviceContainer& chain = *mpDocument->SequencerTrack(track)->TrackDeviceChain();
    {
      // The role ends with this block, before the audio role is drained.
      TScopedThreadRole gui(kThreadRoleGui);
      chain.AppendDevice(device);
    }
    DeviceRig::DrainAudioRole();
    // The index is read back rather than assumed to be 0, since the chain may already hold
    // devices.
    return chain.DeviceCount() - 1;
  }
  // Aims one link of a meta device. The three numbers are stored as float parameters: track, index
  // in that track's chain, and the parameter's index in the device. A track of -1 means the
  // device's own track, and an effect of -1 leaves the link without a target.
  static void Point(TMetaDevice& meta, int link, float track, float effect,
                    const TFilterDevice& device, const TFilterDeviceParameter* parameter) {
    SetFromGui(meta.Link(link).TrackParameter(), track);
    SetFromGui(meta.Link(link).EffectParameter(), effect);
    SetFromGui(meta.Link(link).ParameterParameter(), float(IndexIn(device, parameter)));
  }
  void RenderBlock() {
    // One buffer serves both sides: samples 0 to 255 are left, 256 to 511 right.
    std::vector<float> output(512, 0.0f);
    float* left[] = {output.data()};
    float* right[] = {output.data() + 256};
    TScopedThreadRole audio(kThreadRoleAudio);
    mpEngine->Process({}, {}, {left, 1}, {right, 1}, 256, nullptr);
  }
  // The plan of whichever thread renders the track.
  std::vector<int32_t> PlanHolding(int32_t track, int32_t plan) const {
    const TPlayerEngineThreads& threads = mpEngine->Mixer().Threads();
    // The main thread renders tracks too, so its context is searched along with those of the
    // workers.
    std::vector<const TPlayerEngineThreadContext*> contexts = {&threads.MainContext()};
    contexts.insert(contexts.end(), threads.WorkerList().begin(), threads.WorkerList().end());
    for (const TPlayerEngineThreadContext* pContext : contexts) {
      const std::vector<int32_t>& tracks = pContext->Plan(plan);
      if (std::find(tracks.begin(), tracks.end(), track) != tracks.end()) return tracks;
    }
    // An empty list means no thread has the track in this plan.
    return {};
  }
  TPlayerEngineThreadPlanTracks Described() {
    TPlayerEngineThreadPlanTracks tracks;
    TScopedThreadRole audio(kThreadRoleAudio);
    mpEngine->Mixer().DescribeTracks(tracks, false);
    return tracks;
  }

  TPtr<TVelmoraSong> mpDocument;
  TPlayerEngine* mpEngine = nullptr;
};

TEST_F(MetaDevicesInAPlayerSong, FollowersLinkTheTracksTheyDriveAndThePlannerKeepsThemTogether) {
  TPtr<TPlannedFollowerDevice> pFollower(new TPlannedFollowerDevice());
  TPtr<THydraDevice> pHydra(new THydraDevice());
  TPtr<TGainerDevice> pGainer(new TGainerDevice());
  Append(2, pFollower.Get());
  const int32_t hydra = Append(5, pHydra.Get());
  const int32_t gainer = Append(7, pGainer.Get());
  // Builds a path over three tracks: the follower on 2 drives the Hydra's input on 5, which drives
  // the Gainer's panning on 7.
  Point(*pFollower, 0, 5.0f, float(hydra), *pHydra, pHydra->mpInputValue.Get());
  Point(*pHydra, 0, 7.0f, float(gainer), *pGainer, pGainer->mpPanning.Get());

  TPlayerEngineThreadPlanTracks tracks = Described();
  // Eight sequencer tracks and the master.
  ASSERT_EQ(tracks.size(), 9u);
  const std::vector<int32_t> driven = {5, 7};
  for (int32_t track = 0; track < 9; ++track) {
    // Track 2 lists 7 as well, although its own link reaches only 5: targets are followed through
    // the Hydra. Track 5 lists nothing, because its Hydra asks for no order.
    EXPECT_EQ(tracks[size_t(track)].mLinkedTracks, track == 2 ? driven : std::vector<int32_t>())
        << track;
  }
  // One component holds 2, 5 and 7, processed in that order; every other
  // track stays on its own.
  std::vector<int32_t> components;
  ThreadPlanComponents(tracks, 0, components);
  EXPECT_EQ(components[2], components[5]);
  EXPECT_EQ(components[2], components[7]);
  for (int32_t track : {0, 1, 3, 4, 6}) {
    EXPECT_NE(components[size_t(track)], components[2]) << track;
  }

  // A Hydra alone orders nothing.
  SetFromGui(pFollower->Link(0).EffectParameter(), -1.0f);
  // The link from 5 to 7 still stands here, but the follower no longer leads into it.
  for (const TPlayerEngineThreadPlanTrack& track : Described()) {
    EXPECT_TRUE(track.mLinkedTracks.empty());
  }
}

// With audio workers, pointing the links re-plans at the next block: the
// thread that renders track 2 renders 5 and 7 after it, whichever it is.
TEST_F(MetaDevicesInAPlayerSong, LinkingTracksReplansThemOntoOneThreadInOrder) {
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 3;
  DeviceRig::DrainAudioRole();
  ASSERT_EQ(mpEngine->Mixer().WorkerCount(), 3);
  TPtr<TPlannedFollowerDevice> pFollower(new TPlannedFollowerDevice());
  TPtr<THydraDevice> pHydra(new THydraDevice());
  TPtr<TGainerDevice> pGainer(new TGainerDevice());
  Append(2, pFollower.Get());
  const int32_t hydra = Append(5, pHydra.Get());
  const int32_t gainer = Append(7, pGainer.Get());
  // Uses up any re-plan request from appending the devices, so the one expected below can only
  // come from the links.
  RenderBlock();
  ASSERT_FALSE(mpEngine->Mixer().IsReplanRequested());
  Point(*pFollower, 0, 5.0f, float(hydra), *pHydra, pHydra->mpInputValue.Get());
  Point(*pHydra, 0, 7.0f, float(gainer), *pGainer, pGainer->mpPanning.Get());
  EXPECT_TRUE(mpEngine->Mixer().IsReplanRequested());
  RenderBlock();
  // Each thread context holds both plans, and the order has to be right in each.
  for (int32_t plan : {0, 1}) {
    std::vector<int32_t> together = PlanHolding(2, plan);
    // Other tracks may share the thread, so they are dropped without changing the order. A list of
    // 0, 2, 5, 3, 7 becomes 2, 5, 7 and passes; 5, 2, 7 would fail.
    together.erase(
        std::remove_if(together.begin(), together.end(),
                       [](int32_t track) { return track != 2 && track != 5 && track != 7; }),
        together.end());
    EXPECT_EQ(together, (std::vector<int32_t>{2, 5, 7})) << plan;
  }
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
  DeviceRig::DrainAudioRole();
}

// The lists are sized by what the Kovvels hold: a chain of Hydras inside
// one, each driving the next, lists more devices than the song's chains
// hold, all on the Kovvel's own track.
TEST_F(MetaDevicesInAPlayerSong, DevicesInsideAKovvelFitThePlannersLists) {
  TPtr<TKovvelDevice> pKovvel(new TKovvelDevice());
  constexpr int kInner = 24;
  std::vector<TPtr<THydraDevice>> inner;
  // Only the first device demands an order; the 23 behind it are plain Hydras reached through its
  // link.
  inner.push_back(new TPlannedFollowerDevice());
  for (int i = 1; i < kInner; ++i) {
    inner.push_back(new THydraDevice());
  }
  {
    TScopedThreadRole gui(kThreadRoleGui);
    for (const TPtr<THydraDevice>& pHydra : inner) {
      pKovvel->InnerChain().AppendDevice(pHydra.Get());
    }
  }
  Append(1, pKovvel.Get());
  // Device i drives device i + 1, which makes 23 links; the last device drives nothing. The effect
  // number is the position in the Kovvel's inner chain, where the devices were appended in this
  // order.
  for (int i = 0; i + 1 < kInner; ++i) {
    Point(*inner[size_t(i)], 0, -1.0f, float(i + 1), *inner[size_t(i + 1)],
          inner[size_t(i + 1)]->mpInputValue.Get());
  }
  TPlayerEngineThreadPlanTracks tracks;
  EXPECT_NO_THROW(tracks = Described());
  ASSERT_EQ(tracks.size(), 9u);
  for (const TPlayerEngineThreadPlanTrack& track : tracks) {
    // All 24 devices sit on track 1, and a track is not listed as linked to itself.
    EXPECT_TRUE(track.mLinkedTracks.empty());
  }
}

}  // namespace

}  // namespace velmora
