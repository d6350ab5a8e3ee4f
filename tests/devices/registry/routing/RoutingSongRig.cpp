/*
 * Builds a five-track song on a fake engine so that tests can run one track's chain and read what
 * its sends deliver. SetUp gives each track a chain and each send track a receiving mixer; a test
 * then appends devices with Add, processes with Run and collects the sent signal with Received or
 * TakeReceived.
 */
#include "devices/registry/routing/RoutingSongRig.h"

#include "foundation/threads/ThreadManager.h"
#include "model/devices/TrackMixerDevice.h"

namespace velmora {

namespace RoutingRig {

void RoutingSongTest::SetUp() {
  for (int32_t track = 0; track < kTrackCount; ++track) {
    mChains.push_back(new TPlayerDspDeviceChain(&mSong, track, nullptr));
    mSong.mChains.push_back(mChains.back().Get());
    mEngine.Drive(mChains.back().Get());
  }
  // The master and both send tracks: 5 - 3 + 1 = 3.
  mSong.mMasterAndSends = kTrackCount - kFirstSend + 1;
  for (int32_t track = kFirstSend; track < kTrackCount; ++track) {
    auto* pModel = new TSendTrackMixerDevice();
    mMixerModels.push_back(pModel);
    mReceivers.push_back(new TPlayerSendTrackMixerDspDevice(pModel));
    Add(track, mReceivers.back().Get());
  }
}

void RoutingSongTest::TearDown() {
  // Each chain leaves the engine and lets go of its devices before the chains, the receivers and
  // finally the receivers' models are released.
  for (const TPtr<TPlayerDspDeviceChain>& pChain : mChains) {
    mEngine.Release(pChain.Get());
    pChain->DetachDevices();
  }
  mChains.clear();
  mReceivers.clear();
  mMixerModels.clear();
}

void RoutingSongTest::Add(int32_t track, TDspDevice* device) {
  TPlayerDspDeviceChain& chain = *mChains[size_t(track)];
  chain.InsertDevice(device, chain.DeviceCount());
  TScopedThreadRole role(kThreadRoleAudio);
  device->SetSampleRate(mEngine.SampleRate());
  device->SetBlockSize(mEngine.BlockSize());
}

bool RoutingSongTest::Run(int32_t track, TBlock& block) {
  TScopedThreadRole role(kThreadRoleAudio);
  return mChains[size_t(track)]->Process(true, block.Left(), block.Right(), block.Frames());
}

TBlock RoutingSongTest::Received(int32_t sendTrack, int32_t frames) {
  TBlock block(frames);
  TakeReceived(sendTrack, block);
  return block;
}

void RoutingSongTest::SwitchOnAt(TDspDevice& device, int32_t frame) {
  const TFilterDevice& model = *device.Device();
  int32_t index = 0;
  // The command addresses a parameter by index, so the loop finds the position of the on/off
  // parameter by comparing pointers.
  while (index < model.Parameters().Count() &&
         model.Parameters()[index].Get() != model.IsActiveParameter()) {
    ++index;
  }
  TPtr<TCommand> pSwitchOn(new TDspDeviceSetParameterValueCommand(&device, index, 1.0f));
  device.ScheduleCommand(pSwitchOn.Get(), frame);
}

void RoutingSongTest::TakeReceived(int32_t sendTrack, TBlock& into) {
  TScopedThreadRole role(kThreadRoleAudio);
  mReceivers[size_t(sendTrack)]->TakeInput(into.Left(), into.Right(), into.Frames());
}

}  // namespace RoutingRig

}  // namespace velmora
