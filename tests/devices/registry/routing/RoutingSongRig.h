#pragma once

#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

namespace RoutingRig {

using DeviceRig::TBlock;

// The rig engine's block.
inline constexpr int32_t kFrames = 256;

// A song of two sequencer tracks (0, 1), the master (2) and two send
// tracks (3, 4) whose chains start with their mixers, all driven by the
// rig's fake engine: what sends reach and what their chains keep.
class RoutingSongTest : public DeviceRig::DspDeviceTest {
 protected:
  enum : int32_t { kTrackCount = 5, kFirstSend = 3 };

  void SetUp() override;
  void TearDown() override;

  // Appends the device to the track's chain at the engine's settings.
  void Add(int32_t track, TDspDevice* device);
  // The track's chain over the block, in place, in the Audio role.
  bool Run(int32_t track, TBlock& block);
  // What send track 0 or 1 received since it was last asked.
  TBlock Received(int32_t sendTrack, int32_t frames);
  // The same into a block of the caller's, without allocating.
  void TakeReceived(int32_t sendTrack, TBlock& into);
  bool HasInput(int32_t sendTrack) const { return mReceivers[size_t(sendTrack)]->HasAnyInput(); }
  // Schedules the device's switch-on for the frame (a multiple of 16)
  // of its next block.
  void SwitchOnAt(TDspDevice& device, int32_t frame);

  DspTest::TFakeDspSong mSong;
  std::vector<TPtr<TPlayerDspDeviceChain>> mChains;
  std::vector<TPtr<TFilterDevice>> mMixerModels;
  std::vector<TPtr<TPlayerSendTrackMixerDspDevice>> mReceivers;
};

}  // namespace RoutingRig

}  // namespace velmora
