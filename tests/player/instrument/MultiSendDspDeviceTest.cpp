#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/devices/MultiSendDevice.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackMixerDevice.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/engine/devices/TrackMixerDspDevice.h"
#include "player/instrument/MultiSendDspDevice.h"
#include "player/instrument/SampleDspDeviceChain.h"
#include "player/instrument/SampleMixerDspDevice.h"

namespace velmora {

namespace {

using DspTest::TBlock;
using DspTest::TFakeDspSong;
using EngineTest::TEngineFixture;

// Two sequencer tracks, the master and two send tracks (3 and 4), each
// send track's chain starting with its mixer; a send device on a track.
class TSendFixture : public TEngineFixture {
 protected:
  void SetUp() override {
    TEngineFixture::SetUp();
    for (int32_t track = 0; track < 5; ++track) {
      mChains.push_back(new TPlayerDspDeviceChain(&mSong, track, nullptr));
      mSong.mChains.push_back(mChains.back().Get());
    }
    mSong.mMasterAndSends = 3;
    for (int32_t track : {3, 4}) {
      TPtr<TSendTrackMixerDevice> pModel(new TSendTrackMixerDevice());
      mModels.push_back(pModel);
      mReceivers.push_back(new TPlayerSendTrackMixerDspDevice(pModel.Get()));
      mChains[size_t(track)]->InsertDevice(mReceivers.back().Get(), 0);
    }
  }
  void TearDown() override {
    for (const TPtr<TPlayerDspDeviceChain>& pChain : mChains) {
      pChain->DetachDevices();
    }
    mChains.clear();
    mReceivers.clear();
    mSends.clear();
    mModels.clear();
    TEngineFixture::TearDown();
  }

  // A send on the track with the given receiver, amount and mute-source.
  TMultiSendDspDevice* AddSend(int32_t track, float receiver, float amount = 1.0f,
                               bool muteSource = false) {
    TPtr<TMultiSendDevice> pModel(new TMultiSendDevice(TString(u"SendTest"), 1));
    pModel->ReceiverParameter(0).SetValue(receiver);
    pModel->AmountParameter(0).SetValue(amount);
    pModel->MuteSourceObservable(0) = muteSource;
    mModels.push_back(pModel);
    mSends.push_back(new TMultiSendDspDevice(pModel.Get()));
    TPlayerDspDeviceChain& chain = *mChains[size_t(track)];
    chain.InsertDevice(mSends.back().Get(), chain.DeviceCount());
    return mSends.back().Get();
  }

  // What send track 3 (0) or 4 (1) received this block.
  std::vector<float> Received(int32_t receiver, int32_t frames) {
    TBlock block(frames);
    mReceivers[size_t(receiver)]->TakeInput(block.Left(), block.Right(), frames);
    return block.mLeft;
  }

  TFakeDspSong mSong;
  std::vector<TPtr<TPlayerDspDeviceChain>> mChains;
  std::vector<TPtr<TPlayerSendTrackMixerDspDevice>> mReceivers;
  std::vector<TPtr<TMultiSendDspDevice>> mSends;
  std::vector<TPtr<TFilterDevice>> mModels;
};

struct TTargetCase {
  const char* mName;
  int32_t mTrack;
  float mReceiver;
  // The receiving track, -1 for none.
  int32_t mTarget;
};

// Receiver 0 is the first send track; a send feeds only a later send
// track, so -1, an earlier send track, itself and a receiver past the list
// send nothing.
TEST_F(TSendFixture, SendsFeedOnlyLaterSendTracks) {
  const TTargetCase cases[] = {
      {"receiver 0", 0, 0.0f, 3},     {"receiver 1", 1, 1.0f, 4},
      {"receiver -1", 0, -1.0f, -1},  {"an earlier send track", 4, 0.0f, -1},
      {"its own track", 3, 0.0f, -1}, {"past the send tracks", 0, 5.0f, -1},
  };
  for (const TTargetCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TMultiSendDspDevice* pSend = AddSend(test.mTrack, test.mReceiver);
    TPlayerDspDeviceChain* pTarget = pSend->TargetSendTrack(0);
    EXPECT_EQ(pTarget ? pTarget->Track() : -1, test.mTarget);
    TBlock block(8, 1.0f);
    EXPECT_TRUE(mChains[size_t(test.mTrack)]->Process(true, block.Left(), block.Right(), 8));
    for (int32_t receiver = 0; receiver < 2; ++receiver) {
      const float expected = receiver + 3 == test.mTarget ? 1.0f : 0.0f;
      EXPECT_EQ(Received(receiver, 8), std::vector<float>(8, expected)) << "receiver " << receiver;
    }
    TList<int32_t> targets;
    pSend->CollectSendTargets(targets);
    EXPECT_EQ(targets.Count(), test.mTarget >= 0 ? 1 : 0);
    mChains[size_t(test.mTrack)]->RemoveDevice(mChains[size_t(test.mTrack)]->DeviceCount() - 1);
  }
}

// A settled amount of 0 sends nothing, yet mute-source still silences the
// chain after the send; a target muted in the sequence gets silence.
TEST_F(TSendFixture, AmountZeroSendsNothingButMuteSourceStillSilences) {
  AddSend(0, 0.0f, 0.0f, true);
  TBlock block(8, 1.0f);
  mChains[0]->Process(true, block.Left(), block.Right(), 8);
  EXPECT_FALSE(mReceivers[0]->HasAnyInput());
  EXPECT_EQ(block.mLeft, std::vector<float>(8, 0.0f));
  EXPECT_EQ(mSong.mMeteredFrames, 8);

  AddSend(1, 0.0f);
  mSong.mSequenceMutedTrack = 3;
  TBlock other(8, 1.0f);
  mChains[1]->Process(true, other.Left(), other.Right(), 8);
  EXPECT_TRUE(mReceivers[0]->HasAnyInput());
  EXPECT_EQ(Received(0, 8), std::vector<float>(8, 0.0f));
  EXPECT_EQ(other.mLeft, std::vector<float>(8, 1.0f));
}

// Moving ramps are sent in chunks of four frames, each with the ramps one
// step further: ten frames as 4, 4 and 2.
TEST_F(TSendFixture, MovingRampsSendTenFramesAsFourFourTwo) {
  TMultiSendDspDevice* pSend = AddSend(0, 0.0f);
  // Awake first: waking snaps the ramps.
  TBlock first(10, 1.0f);
  mChains[0]->Process(true, first.Left(), first.Right(), 10);
  Received(0, 10);
  pSend->Output(0).mAmount.SetTarget(0.0f);
  TBlock block(10, 1.0f);
  mChains[0]->Process(true, block.Left(), block.Right(), 10);
  std::vector<float> expected;
  float amount = 1.0f;
  for (int32_t chunk : {4, 4, 2}) {
    amount = amount + (1.0f / 64.0f) * (0.0f - amount);
    expected.insert(expected.end(), size_t(chunk), amount);
  }
  EXPECT_EQ(Received(0, 10), expected);
}

// Sends between an instrument's sample chains feed later chains only.
TEST_F(TEngineFixture, SampleChainSendsFeedLaterChains) {
  TFakeDspSong song;
  TPtr<TPlayerSampleDspPdcEngine> pPdc(new TPlayerSampleDspPdcEngine());
  TPtr<TPlayerSampleDspDeviceChain> pFirst(
      new TPlayerSampleDspDeviceChain(&song, pPdc.Get(), nullptr, 0));
  TPtr<TPlayerSampleDspDeviceChain> pSecond(
      new TPlayerSampleDspDeviceChain(&song, pPdc.Get(), nullptr, 1));
  TList<TPlayerSampleDspDeviceChain*> chains;
  chains.Append(pFirst.Get());
  chains.Append(pSecond.Get());
  pPdc->SetChains(chains);
  TPtr<TMultiSendDevice> pForward(new TMultiSendDevice(TString(u"SendTest"), 1));
  pForward->ReceiverParameter(0).SetValue(1.0f);
  TPtr<TMultiSendDevice> pBackward(new TMultiSendDevice(TString(u"SendTest"), 1));
  pBackward->ReceiverParameter(0).SetValue(0.0f);
  pBackward->MuteSourceObservable(0) = false;
  TPtr<TMultiSendDspDevice> pForwardSend(new TMultiSendDspDevice(pForward.Get()));
  TPtr<TMultiSendDspDevice> pBackwardSend(new TMultiSendDspDevice(pBackward.Get()));
  pFirst->InsertDevice(pForwardSend.Get(), 0);
  pSecond->InsertDevice(pBackwardSend.Get(), 0);
  EXPECT_EQ(pForwardSend->TargetSendTrack(0), pSecond.Get());
  EXPECT_EQ(pBackwardSend->TargetSendTrack(0), nullptr);

  TBlock voice(8, 100.0f);
  pFirst->AddToInput(voice.Left(), voice.Right(), 8, 0);
  TBlock track(8);
  // The forward send mutes its source: the first chain adds nothing.
  EXPECT_TRUE(pFirst->Render(false, track.Left(), track.Right(), 8));
  EXPECT_EQ(track.mLeft, std::vector<float>(8, 0.0f));
  EXPECT_TRUE(pSecond->Render(false, track.Left(), track.Right(), 8));
  EXPECT_EQ(track.mLeft, std::vector<float>(8, 100.0f));
  pFirst->DetachDevices();
  pSecond->DetachDevices();
}

// The song's mixer factory makes the player's mixer of each mixer class
// once the player installed them.
TEST_F(TEngineFixture, TheMixerFactoryMakesThePlayersMixers) {
  TVelmoraSongMixerDeviceFactory::Create();
  InstallMixerDspDevices();
  TPlayerDspDeviceFactory& factory = *TPlayerDspDeviceFactory::Instance();
  const auto make = [&](TFilterDevice* device) {
    TPtr<TFilterDevice> pModel(device);
    return factory.CreateDspDevice(device, TPlayerDspDeviceFactory::kChainDevice);
  };
  EXPECT_TRUE(
      dynamic_cast<TPlayerMasterTrackMixerDspDevice*>(make(new TMasterTrackMixerDevice()).Get()));
  EXPECT_TRUE(
      dynamic_cast<TPlayerGroupTrackMixerDspDevice*>(make(new TGroupTrackMixerDevice()).Get()));
  const TPtr<TDspDevice> pSend = make(new TSendTrackMixerDevice());
  EXPECT_TRUE(dynamic_cast<TPlayerSendTrackMixerDspDevice*>(pSend.Get()));
  EXPECT_FALSE(dynamic_cast<TPlayerGroupTrackMixerDspDevice*>(pSend.Get()));
  const TPtr<TDspDevice> pTrack = make(new TTrackMixerDevice());
  EXPECT_TRUE(dynamic_cast<TPlayerTrackMixerDspDevice*>(pTrack.Get()));
  EXPECT_FALSE(dynamic_cast<TPlayerSendTrackMixerDspDevice*>(pTrack.Get()));
  EXPECT_TRUE(dynamic_cast<TPlayerSampleMixerDspDevice*>(make(new TSampleMixerDevice()).Get()));
  TVelmoraSongMixerDeviceFactory::Destroy();
}

}  // namespace

}  // namespace velmora
