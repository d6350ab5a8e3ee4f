/*
 * Renders device chains and the master's output stage block by block in the audio role and expects
 * no allocation, lock or system call. Both tests build their models, devices and buffers before
 * the probe runs, so that only rendering falls between its Begin and End. In the first, track 0
 * feeds the send track within the same block, and the sample chains render after both. Closing
 * expectations on suspensions and on the lowered volume show that the paths to be measured really
 * ran.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/MultiSendDevice.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackMixerDevice.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/engine/devices/TrackMixerDspDevice.h"
#include "player/instrument/MultiSendDspDevice.h"
#include "player/instrument/SampleDspDeviceChain.h"
#include "player/instrument/SampleMixerDspDevice.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using DspTest::IndexIn;
using DspTest::TFakeDspSong;
using DspTest::TProbeModel;
using EngineTest::TEngineFixture;

// Eight blocks are one full round of the first test's input, four loud and four silent, so
// one-time work of both states is done before counting starts.
constexpr int kWarmUpBlocks = 8;
constexpr int32_t kFrames = 256;

// A device with a latency and a short tail that halves its input.
class TLatentDevice : public TDspDevice {
 public:
  TLatentDevice(TFilterDevice* model, int32_t latency) : TDspDevice(model, 2), mLatency(latency) {}
  void Process(float* left, float* right, int32_t frames) override {
    for (int32_t i = 0; i < frames; ++i) {
      left[i] *= 0.5f;
      right[i] *= 0.5f;
    }
  }
  int32_t Latency() const override { return mLatency; }
  // Only counts, so the hook itself adds nothing to what the probe watches.
  void Suspended() override { ++mSuspensions; }

  int32_t mLatency;
  int mSuspensions = 0;
};

// A track chain with its mixer and a send into a send track, and an
// instrument's sample chains with pre- and post-delays and a send between
// them; parameters move every block, devices fall asleep and wake: no
// block allocates, locks or calls the system.
TEST_F(TEngineFixture, DeviceChainsRenderWithoutAllocatingLockingOrCallingTheSystem) {
  mpEngine->SetBlockSize(kFrames);
  TFakeDspSong song;
  // Owns every model made below. It is declared before the tracks, chains and devices, so it is
  // destroyed after them and the raw model pointers stay valid throughout.
  std::vector<TPtr<TFilterDevice>> models;
  auto model = [&](TFilterDevice* device) {
    models.push_back(device);
    return device;
  };

  // Track 0 with its mixer and a send; track 1 the master; track 2 a send
  // track.
  std::vector<TPtr<TPlayerDspDeviceChain>> tracks;
  for (int32_t track = 0; track < 3; ++track) {
    tracks.push_back(new TPlayerDspDeviceChain(&song, track, nullptr));
    song.mChains.push_back(tracks.back().Get());
  }
  // Tracks 1 and 2: the master and the one send track.
  song.mMasterAndSends = 2;
  auto* pMixerModel = static_cast<TTrackMixerDevice*>(model(new TTrackMixerDevice()));
  TPtr<TPlayerTrackMixerDspDevice> pMixer(new TPlayerTrackMixerDspDevice(pMixerModel));
  tracks[0]->InsertDevice(pMixer.Get(), 0);
  auto* pTrackSendModel =
      static_cast<TMultiSendDevice*>(model(new TMultiSendDevice(TString(u"SendTest"), 1)));
  pTrackSendModel->MuteSourceObservable(0) = false;
  TPtr<TMultiSendDspDevice> pTrackSend(new TMultiSendDspDevice(pTrackSendModel));
  tracks[0]->InsertDevice(pTrackSend.Get(), 1);
  TPtr<TPlayerSendTrackMixerDspDevice> pReceiver(new TPlayerSendTrackMixerDspDevice(
      static_cast<TSendTrackMixerDevice*>(model(new TSendTrackMixerDevice()))));
  tracks[2]->InsertDevice(pReceiver.Get(), 0);

  // Chain 0 sends to chain 1 (latency 64) and gets a post-delay of 64;
  // chain 2 gets a pre-delay of 64.
  TPtr<TPlayerSampleDspPdcEngine> pPdc(new TPlayerSampleDspPdcEngine());
  std::vector<TPtr<TPlayerSampleDspDeviceChain>> chains;
  TList<TPlayerSampleDspDeviceChain*> list;
  std::vector<TPtr<TLatentDevice>> latent;
  for (int32_t c = 0; c < 3; ++c) {
    chains.push_back(new TPlayerSampleDspDeviceChain(&song, pPdc.Get(), nullptr, c));
    list.Append(chains.back().Get());
    TPtr<TPlayerSampleMixerDspDevice> pSampleMixer(new TPlayerSampleMixerDspDevice(
        static_cast<TSampleMixerDevice*>(model(new TSampleMixerDevice()))));
    chains.back()->InsertDevice(pSampleMixer.Get(), 0);
    // Only chain 1 reports latency, which gives the delay compensation something to even out.
    latent.push_back(new TLatentDevice(model(new TProbeModel()), c == 1 ? 64 : 0));
    chains.back()->InsertDevice(latent.back().Get(), 1);
  }
  auto* pSampleSendModel =
      static_cast<TMultiSendDevice*>(model(new TMultiSendDevice(TString(u"SendTest"), 1)));
  pSampleSendModel->ReceiverParameter(0).SetValue(1.0f);
  pSampleSendModel->MuteSourceObservable(0) = false;
  TPtr<TMultiSendDspDevice> pSampleSend(new TMultiSendDspDevice(pSampleSendModel));
  // Index 1 puts the send behind the mixer and ahead of the latent device, so chain 0 sends its
  // signal before it is halved.
  chains[0]->InsertDevice(pSampleSend.Get(), 1);
  // Comes after the last insertion, so that the delays are worked out from the complete chains.
  pPdc->SetChains(list);
  // Without these delays the loop would never run the delay lines, and its zero counts would say
  // nothing about them.
  ASSERT_EQ(chains[0]->PostDelay(), 64);
  ASSERT_EQ(chains[2]->PreDelay(), 64);

  const int32_t volume = IndexIn(*pMixerModel, pMixerModel->mpVolume.Get());
  // Read here because the probe's body has to enter this same instance through its own context.
  const int32_t instance = CurrentInstanceIndex();
  std::vector<float> voice(kFrames, 1000.0f);
  std::vector<float> left(kFrames), right(kFrames), sendLeft(kFrames), sendRight(kFrames);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int block = 0; block < 200; ++block) {
      const bool counted = block >= kWarmUpBlocks;
      if (counted) probe.Begin();
      // Blocks 0 to 3 are loud, 4 to 7 silent, and so on: 200 blocks hold 25 silent stretches of
      // 1024 frames in which devices can fall asleep.
      const bool input = block % 8 < 4;
      // The value changes with each block and the last argument alternates: block 12 passes 0.2
      // with 0, block 13 passes 0.3 with 64.
      pMixer->SetParameterNormalized(volume, float(block % 10) / 10.0f, block % 2 ? 64 : 0);
      // The buffers are processed in place and reused by the sample chains below, so each block
      // needs a fresh fill.
      std::fill(left.begin(), left.end(), input ? 1000.0f : 0.0f);
      std::fill(right.begin(), right.end(), input ? 1000.0f : 0.0f);
      tracks[0]->Process(input, left.data(), right.data(), kFrames);
      std::fill(sendLeft.begin(), sendLeft.end(), 0.0f);
      std::fill(sendRight.begin(), sendRight.end(), 0.0f);
      // Asked before TakeInput collects the signal, and after track 0 has rendered, since its send
      // fills the receiver.
      const bool sent = pReceiver->HasAnyInput();
      pReceiver->TakeInput(sendLeft.data(), sendRight.data(), kFrames);
      tracks[2]->Process(sent, sendLeft.data(), sendRight.data(), kFrames);
      // In list order chain 0 renders before chain 1, the target of its send.
      for (const TPtr<TPlayerSampleDspDeviceChain>& pChain : chains) {
        if (input) {
          pChain->AddToInput(voice.data(), voice.data(), kFrames, 0);
        }
        pChain->Render(false, left.data(), right.data(), kFrames);
      }
      if (counted) probe.End();
    }
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  // The system call count means something only where the probe could watch them; elsewhere the
  // check is skipped.
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  // The devices slept and woke.
  EXPECT_GT(latent[2]->mSuspensions, 10);
  // Locals are released in reverse order, the test's device pointers before its chains, so the
  // chains let go of their devices while both still exist.
  for (const TPtr<TPlayerDspDeviceChain>& pChain : tracks) {
    pChain->DetachDevices();
  }
  for (const TPtr<TPlayerSampleDspDeviceChain>& pChain : chains) {
    pChain->DetachDevices();
  }
}

// The master's output stage lowers its post volume and writes it back to
// the model on the audio thread, clips and meters: without allocating,
// locking or calling the system.
TEST_F(TEngineFixture, TheMasterStageReducesGainWithoutAllocatingOrLocking) {
  mpEngine->SetBlockSize(kFrames);
  mpEngine->SetNumOutputs(2);
  TPtr<TMasterTrackMixerDevice> pModel(new TMasterTrackMixerDevice());
  pModel->mAutoGain = true;
  pModel->mSoftClipping = true;
  pModel->mAutoDcCorrection = true;
  TPtr<TPlayerMasterTrackMixerDspDevice> pMaster(
      new TPlayerMasterTrackMixerDspDevice(pModel.Get()));
  // The loop alternates between stages 0 and 1 through block % 2, so both must exist.
  ASSERT_EQ(pMaster->OutputStageCount(), 2);
  const int32_t instance = CurrentInstanceIndex();
  std::vector<float> left(kFrames), right(kFrames);
  // Already above 32767, and raised before its first use: block 0 plays 42000, and the last block
  // about 5.3 million.
  float loudest = 40000.0f;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    for (int block = 0; block < 100; ++block) {
      const bool counted = block >= kWarmUpBlocks;
      if (counted) probe.Begin();
      // Louder every block, against the DC blocker, so that blocks keep
      // reducing the gain.
      loudest *= 1.05f;
      std::fill(left.begin(), left.end(), loudest);
      // The opposite sign gives the two channels opposite offsets.
      std::fill(right.begin(), right.end(), -loudest);
      pMaster->ProcessOutput(left.data(), right.data(), kFrames, block % 2);
      if (counted) probe.End();
    }
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  // The bound is about 0.819, the gain that brings 40000 down to 32767. Reading it from the model
  // also shows that the reduction was written back from the audio role.
  EXPECT_LT(pModel->mpPostVolume->Value(), 32767.0f / 40000.0f);
}

}  // namespace

}  // namespace velmora
