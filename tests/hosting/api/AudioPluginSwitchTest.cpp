#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hosting/api/AudioPlugin.h"
#include "hosting/support/FakeAudioPlugin.h"

namespace velmora {

namespace {

using VelmoraTest::PlainPluginSetup;
using VelmoraTest::TFakeAudioPlugin;

// Switching off while a block runs: blocks that start now skip the plug-in,
// and the switch returns only after the running block's Process, without a
// lock on the audio side.
TEST(AudioPluginSwitch, SwitchingOffWaitsForTheRunningBlock) {
  constexpr int kFrames = 8;
  VelmoraTest::TFakePluginSetup setup = PlainPluginSetup(1, 0);
  setup.mIsSynth = true;
  TPtr<TFakeAudioPlugin> pPlugin = VelmoraTest::LoadedPlugin(setup);
  pPlugin->SetActive(true);
  std::vector<float> left(kFrames), right(kFrames);
  float* outputs[] = {left.data(), right.data()};
  const float* inputs[] = {left.data(), right.data(), left.data(), right.data()};
  const TAudioTimeInfo time;

  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> switchedOff{false};
  bool switchedOffDuringProcess = true;
  pPlugin->mOnProcess = [&] {
    entered = true;
    while (!release.load()) {
      std::this_thread::yield();
    }
    switchedOffDuringProcess = switchedOff.load();
  };
  std::thread audio([&] { pPlugin->ProcessBlock(inputs, outputs, time, kFrames); });
  while (!entered.load()) {
    std::this_thread::yield();
  }
  std::thread gui([&] {
    pPlugin->SetActive(false);
    switchedOff = true;
  });
  // The switch has begun: the flag blocks read is down, the block still runs.
  while (pPlugin->IsProcessing()) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(switchedOff.load());
  release = true;
  audio.join();
  gui.join();
  EXPECT_FALSE(switchedOffDuringProcess);
  EXPECT_EQ((std::vector<bool>{true, false}), pPlugin->mActivations);
  EXPECT_FALSE(pPlugin->IsActive());

  pPlugin->mOnProcess = nullptr;
  pPlugin->ProcessBlock(inputs, outputs, time, kFrames);
  EXPECT_EQ(1, pPlugin->mProcessedBlocks);
  EXPECT_EQ(std::vector<float>(kFrames, 0.0f), left);
}

}  // namespace

}  // namespace velmora
