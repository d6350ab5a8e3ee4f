#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/threads/ThreadManager.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/DspDeviceTestSupport.h"

namespace velmora {

namespace {

using DspTest::DrainAudioRole;
using DspTest::TBlock;
using DspTest::TProbeDspDevice;
using DspTest::TProbeModel;
using EngineTest::TEngineFixture;

// A device of a kind no player factory knows (one from elsewhere, in a
// loaded chain).
class TForeignModel : public TEffectDevice {
 public:
  TForeignModel() : TEffectDevice(TString(u"Foreign"), TString(), TString()) {}
};

TProbeDspDevice* Probe(TPlayerDspDeviceChain& chain, int32_t index) {
  return dynamic_cast<TProbeDspDevice*>(chain.Device(index));
}

// The chain follows the model's insertions, removals and moves; a device
// the factory makes nothing for gets a pass-through stand-in, so indices
// stay in step. A device inserted while playing is built in the changing
// thread and only inserted in the Audio role.
TEST_F(TEngineFixture, AChainMirrorsItsModelWithStandInsForUnknownDevices) {
  DspTest::RegisterProbeDevice();
  TPtr<TFilterDeviceContainer> pModel(new TFilterDeviceContainer());
  TPtr<TProbeModel> pFirst(new TProbeModel());
  TPtr<TForeignModel> pForeign(new TForeignModel());
  TPtr<TProbeModel> pLast(new TProbeModel());
  pModel->AppendDevice(pFirst.Get());
  pModel->AppendDevice(pForeign.Get());
  pModel->AppendDevice(pLast.Get());
  DrainAudioRole();
  DspTest::TFakeDspSong song;
  TPtr<TPlayerDspDeviceChain> pChain(new TPlayerDspDeviceChain(&song, 0, pModel.Get()));
  ASSERT_EQ(pChain->DeviceCount(), 3);
  EXPECT_NE(Probe(*pChain, 0), nullptr);
  EXPECT_NE(dynamic_cast<TPlaceholderDspDevice*>(pChain->Device(1)), nullptr);
  EXPECT_EQ(pChain->Device(1)->Device(), pForeign.Get());
  EXPECT_EQ(pChain->Device(2)->Device(), pLast.Get());
  EXPECT_EQ(pChain->Device(1)->Chain(), pChain.Get());

  TPtr<TProbeModel> pInserted(new TProbeModel());
  pModel->InsertDevice(pInserted.Get(), 1);
  EXPECT_EQ(pChain->DeviceCount(), 3);
  DrainAudioRole();
  ASSERT_EQ(pChain->DeviceCount(), 4);
  ASSERT_NE(Probe(*pChain, 1), nullptr);
  EXPECT_EQ(Probe(*pChain, 1)->Device(), pInserted.Get());
  EXPECT_NE(Probe(*pChain, 1)->mBuiltIn, kThreadRoleAudio);

  pModel->RemoveDevice(pFirst.Get());
  DrainAudioRole();
  ASSERT_EQ(pChain->DeviceCount(), 3);
  EXPECT_EQ(pChain->Device(0)->Device(), pInserted.Get());
  EXPECT_EQ(pChain->Device(1)->Device(), pForeign.Get());

  // Swapped in the model, swapped in the chain and in the order it runs.
  std::vector<std::string> order;
  Probe(*pChain, 0)->mpOrder = &order;
  Probe(*pChain, 0)->mName = "inserted";
  Probe(*pChain, 2)->mpOrder = &order;
  Probe(*pChain, 2)->mName = "last";
  pModel->MoveDeviceLeft(pLast.Get());
  pModel->MoveDeviceLeft(pLast.Get());
  DrainAudioRole();
  EXPECT_EQ(pChain->Device(0)->Device(), pLast.Get());
  TBlock block(64, 1.0f);
  EXPECT_TRUE(pChain->Process(true, block.Left(), block.Right(), 64));
  EXPECT_EQ(order, (std::vector<std::string>{"last", "inserted"}));
  // The stand-in passes the signal through untouched.
  EXPECT_EQ(block.mLeft, std::vector<float>(64, 1.0f));
  EXPECT_EQ(pChain->IndexOfDevice(pChain->Device(2)), 2);
  pChain->NoteOn(0, 48, 100, 0);
  EXPECT_EQ(Probe(*pChain, 0)->Only("note"), std::vector<std::string>{"note 48"});
  EXPECT_EQ(Probe(*pChain, 1)->Only("note"), std::vector<std::string>{"note 48"});
  pChain->Reset();
  EXPECT_FALSE(Probe(*pChain, 0)->IsRunning());
}

// The player song's broadcasts reach every device of the chain in order,
// each as its own notification with its arguments; playback starting
// snaps the ramps of snap bit 1.
TEST(PlayerDspDeviceChain, BroadcastsReachEveryDevice) {
  TPtr<TPlayerDspDeviceChain> pChain(new TPlayerDspDeviceChain());
  std::vector<TPtr<TProbeModel>> models;
  for (int32_t i = 0; i < 2; ++i) {
    models.push_back(new TProbeModel());
    pChain->InsertDevice(new TProbeDspDevice(models.back().Get(), 2), i);
  }
  Probe(*pChain, 0)->RegisterRamp(&Probe(*pChain, 0)->mRamp, 1);
  Probe(*pChain, 0)->mRamp.mTarget = 3.0f;
  const TDeviceBroadcast events[] = {
      {TDeviceBroadcast::kLineStarted},
      {TDeviceBroadcast::kTickStarted},
      {TDeviceBroadcast::kTransportStarted, 12.0},
      {TDeviceBroadcast::kTransportStopped},
      {TDeviceBroadcast::kPositionChanged, 7.0},
      {TDeviceBroadcast::kTempoChanged, 0.0, 140.0f},
      {TDeviceBroadcast::kTimingChanged, 0.0, 0.0f, 4, 12},
  };
  for (const TDeviceBroadcast& event : events) {
    pChain->Broadcast(event);
  }
  const std::vector<std::string> expected = {
      "line",       "tick",      "playback started 12", "playback stopped",
      "position 7", "tempo 140", "timing 4 12"};
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Probe(*pChain, i)->mEvents, expected) << "device " << i;
  }
  EXPECT_EQ(Probe(*pChain, 0)->mRamp.mCurrent, 3.0f);
}

// A device taken out of its chain, or whose chain goes, while changes still
// wait in its own scheduler drops them: nothing is left holding the device
// or its model.
TEST(PlayerDspDeviceChain, ADeviceLeavingItsChainDropsItsWaitingCommands) {
  struct TCase {
    const char* mName;
    void (*mSchedule)(TDspDevice& device, const TProbeModel& model);
  };
  const TCase cases[] = {
      {"parameter change",
       [](TDspDevice& device, const TProbeModel& model) {
         device.SetParameterNormalizedInFrames(DspTest::IndexIn(model, model.mpLevel.Get()), 0.5f,
                                               4096);
       }},
      {"stop",
       [](TDspDevice& device, const TProbeModel& /*model*/) {
         device.ScheduleCommand(new TDspDeviceStopProcessingCommand(&device), 4096);
       }},
  };
  for (const TCase& testCase : cases) {
    for (const bool chainGoes : {false, true}) {
      TPtr<TProbeModel> pModel(new TProbeModel());
      TPtr<TPlayerDspDeviceChain> pChain(new TPlayerDspDeviceChain());
      pChain->InsertDevice(new TProbeDspDevice(pModel.Get(), 2), 0);
      testCase.mSchedule(*pChain->Device(0), *pModel);
      ASSERT_GE(pChain->Device(0)->FramesUntilNextCommand(), 0) << testCase.mName;
      if (chainGoes) {
        pChain = nullptr;
      } else {
        pChain->RemoveDevice(0);
      }
      EXPECT_EQ(pModel->ReferenceCount(), 1) << testCase.mName << (chainGoes ? ", chain gone" : "");
    }
  }
}

// A chain of input-gated devices that never want idle processing stops
// walking its gates once silent; whatever would let a device through in a
// walk reaches the device in the same block as before. A chain whose device
// makes no such promise keeps asking it each block.
TEST_F(TEngineFixture, ASleepingChainWakesForWhatWouldLetADeviceThrough) {
  struct TCase {
    const char* mName;
    bool mPromise;
    void (*mPoke)(TProbeDspDevice& device, const TProbeModel& model);
    // What the block after the poke must have done.
    bool (*mDone)(const TProbeDspDevice& device, const TProbeModel& model);
  };
  const TCase cases[] = {
      {"a parameter change ahead", true,
       [](TProbeDspDevice& device, const TProbeModel& model) {
         device.SetParameterNormalizedInFrames(DspTest::IndexIn(model, model.mpLevel.Get()), 0.5f,
                                               32);
       },
       [](const TProbeDspDevice&, const TProbeModel& model) {
         return model.mpLevel->Value() == 0.5f;
       }},
      {"a command ahead", true,
       [](TProbeDspDevice& device, const TProbeModel&) {
         device.ScheduleCommand(new TDspDeviceStopProcessingCommand(&device), 32);
       },
       [](const TProbeDspDevice& device, const TProbeModel&) {
         return !device.Only("stopped").empty();
       }},
      {"auto-suspend switched off", true,
       [](TProbeDspDevice& device, const TProbeModel&) {
         TScopedThreadRole role(kThreadRoleAudio);
         device.SetAutoSuspend(false);
       },
       [](const TProbeDspDevice& device, const TProbeModel&) {
         return !device.Only("process 64").empty();
       }},
      {"idle processing wished without the promise", false,
       [](TProbeDspDevice& device, const TProbeModel&) { device.mWantsIdle = true; },
       [](const TProbeDspDevice& device, const TProbeModel&) {
         return !device.Only("idle 64").empty();
       }},
      {"a stop in time", true,
       [](TProbeDspDevice& device, const TProbeModel&) {
         device.SetTimeOffset(32);
         device.StopProcessingInTime();
       },
       [](const TProbeDspDevice& device, const TProbeModel&) {
         return !device.Only("stopped").empty();
       }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TProbeModel> pModel(new TProbeModel());
    TPtr<TPlayerDspDeviceChain> pChain(new TPlayerDspDeviceChain());
    for (int32_t i = 0; i < 2; ++i) {
      auto* pDevice = new TProbeDspDevice(pModel.Get(), 0);
      pDevice->mNeverWantsIdle = test.mPromise;
      pChain->InsertDevice(pDevice, i);
    }
    TProbeDspDevice& last = *Probe(*pChain, 1);
    TBlock block(64);
    // Input runs both devices; the silent blocks after it put them to sleep.
    EXPECT_TRUE(pChain->Process(true, block.Left(), block.Right(), 64));
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_FALSE(pChain->Process(false, block.Left(), block.Right(), 64));
      EXPECT_FALSE(pChain->RanDevice());
    }
    if (test.mPromise) {
      // Asleep, a device that breaks its promise is not even asked.
      last.mWantsIdle = true;
      pChain->Process(false, block.Left(), block.Right(), 64);
      EXPECT_TRUE(last.Only("idle").empty()) << testing::PrintToString(last.mEvents);
      last.mWantsIdle = false;
    }
    last.mEvents.clear();
    test.mPoke(last, *pModel);
    pChain->Process(false, block.Left(), block.Right(), 64);
    EXPECT_TRUE(pChain->RanDevice());
    EXPECT_TRUE(test.mDone(last, *pModel)) << testing::PrintToString(last.mEvents);
    pChain->DetachDevices();
  }
}

// A silent chain of sleeping devices returns false; one whose slowly
// decaying device heard input keeps returning true for two seconds.
TEST_F(TEngineFixture, ASlowlyDecayingDeviceKeepsItsChainSoundingTwoSeconds) {
  DspTest::TFakeDspSong song;
  TPtr<TProbeModel> pModel(new TProbeModel());
  TPtr<TPlayerDspDeviceChain> pChain(new TPlayerDspDeviceChain(&song, 0, nullptr));
  TPtr<TProbeDspDevice> pReverb(new TProbeDspDevice(pModel.Get(), 1));
  TPtr<TProbeDspDevice> pEqualiser(new TProbeDspDevice(pModel.Get(), 0));
  pChain->InsertDevice(pEqualiser.Get(), 0);
  pChain->InsertDevice(pReverb.Get(), 1);
  TBlock block(512);
  EXPECT_FALSE(pChain->Process(false, block.Left(), block.Right(), 512));
  EXPECT_TRUE(pReverb->Only("process").empty());

  EXPECT_TRUE(pChain->Process(true, block.Left(), block.Right(), 512));
  int32_t soundingBlocks = 0;
  while (pChain->Process(false, block.Left(), block.Right(), 512) && soundingBlocks < 1000) {
    ++soundingBlocks;
  }
  // 173 blocks of 512 are the first to exceed 88200 frames; the device
  // still renders the last of them.
  EXPECT_EQ(soundingBlocks, 173);
  EXPECT_FALSE(pChain->Process(false, block.Left(), block.Right(), 512));

  // Auto-suspend off: the chain's gates follow at once.
  {
    TScopedThreadRole role(kThreadRoleAudio);
    pReverb->SetAutoSuspend(false);
  }
  EXPECT_TRUE(pChain->Process(false, block.Left(), block.Right(), 512));
  pChain->DetachDevices();
}

}  // namespace

}  // namespace velmora
