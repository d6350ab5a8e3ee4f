#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/threads/ProcessorInfo.h"
#include "model/devices/TrackMixerDevice.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

namespace {

using DspTest::TBlock;

// The engine's audio thread and two audio workers send into one send
// track at once, each into its own input set; the track then takes the
// sum of all three.
TEST(SendTrackMixerThreads, AudioThreadsSendIntoTheirOwnInputSets) {
  if (LogicalProcessorCount() < 2) {
    GTEST_SKIP() << "one input set only: no audio workers on this machine";
  }
  TPtr<TSendTrackMixerDevice> pModel(new TSendTrackMixerDevice());
  TPtr<TPlayerSendTrackMixerDspDevice> pMixer(new TPlayerSendTrackMixerDspDevice(pModel.Get()));
  constexpr int32_t kFrames = 64;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> senders;
    for (int32_t worker = -1; worker < 2; ++worker) {
      senders.emplace_back([&pMixer, worker] {
        SetCurrentAudioWorker(worker);
        TBlock source(kFrames, float(worker + 2));
        pMixer->AddInput(source.Left(), source.Right(), kFrames, 0, 1.0f, 1.0f, 1.0f);
      });
    }
    for (std::thread& sender : senders) {
      sender.join();
    }
    ASSERT_TRUE(pMixer->HasAnyInput());
    TBlock sum(kFrames);
    pMixer->TakeInput(sum.Left(), sum.Right(), kFrames);
    EXPECT_EQ(sum.mLeft, std::vector<float>(kFrames, 6.0f));
    EXPECT_FALSE(pMixer->HasAnyInput());
  }
}

}  // namespace

}  // namespace velmora
