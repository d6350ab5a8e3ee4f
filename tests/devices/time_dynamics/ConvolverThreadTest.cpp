#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/ConvolverTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

using ConvolverTest::RandomImpulse;
using ConvolverTest::WaitForThread;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

using ConvolverThreads = ConvolverTest::ConvolverDspTest;

// Each round a change asks for new engines and the tick posts their
// preparation, so the thread swaps engines while blocks are processed. The
// tick's post wakes the thread (one system call per preparation); it runs
// beside the counted processing, not in it.
TEST_F(ConvolverThreads, ProcessingWhileEnginesAreSwappedStaysRealtime) {
  ConvolverTest::SetDocumentImpulse(*mpModel, RandomImpulse(4000, 1), RandomImpulse(4000, 2),
                                    44100);
  TConvolverDspDevice& dsp = Build();
  Prepare(dsp);
  TBlock block = RandomBlock(256, 9);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        mpModel->mpGain->SetValue(0.1f + 0.05f * float(round % 9));
        mpModel->mpColor->SetValue(float(round % 5) / 4.0f);
        mpModel->mpWet->SetValue(float(round % 3) / 2.0f);
        mpModel->mpPreDelay->SetValue(float(round % 7) * 10.0f);
        ConvolverTest::ConvolverNow() += 250;
        dsp.TickStarted();
      },
      [&](int round) { mChain.Run(block, round % 13 != 0); }));
  WaitForThread(dsp);
  EXPECT_FALSE(mpModel->IsImpulseLoading());
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i]));
  }
}

// The GUI role changes "Resample" while the audio thread takes the
// changes, ticks and processes; preparations queue up faster than the
// thread builds them and swap engines under the running blocks. The
// loading count stays raised until the last has ended.
TEST_F(ConvolverThreads, PreparationsSwapEnginesUnderTheRunningAudioThread) {
  ConvolverTest::SetDocumentImpulse(*mpModel, RandomImpulse(20000, 3), {}, 48000);
  TConvolverDspDevice& dsp = Build();
  const int32_t instance = CurrentInstanceIndex();
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    TBlock block = RandomBlock(128, 4);
    while (!stop.load() || blocks.load() < 50) {
      TThreadCommunicator::Instance()->ProcessCommands();
      ConvolverTest::ConvolverNow() += 50;
      dsp.TickStarted();
      mChain.Run(block);
      blocks.fetch_add(1);
    }
  });
  for (int round = 0; round < 40; ++round) {
    mpModel->mpResample->SetValue(float(round % 6) / 5.0f);
    mpModel->mpGain->SetValue(0.2f + 0.01f * float(round));
  }
  stop.store(true);
  audio.join();
  DeviceRig::DrainAudioRole();
  ConvolverTest::ConvolverNow() += 1000;
  dsp.TickStarted();
  WaitForThread(dsp);
  EXPECT_FALSE(mpModel->IsImpulseLoading());
  EXPECT_TRUE(dsp.HasEngines());
}

}  // namespace

}  // namespace velmora
