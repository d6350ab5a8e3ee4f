#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "hosting/api/AudioPlugin.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using VelmoraTest::LoadedPlugin;
using VelmoraTest::PlainPluginSetup;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakeMidiEvent;
using VelmoraTest::TFakePluginSetup;
using VelmoraTest::TPluginNoticeLog;
using TAutomation = TPluginNoticeLog::TAutomation;

constexpr int kFrames = 16;
constexpr float kUntouched = 7.0f;

// Channel buffers filled with a mark, one more than a plug-in uses.
struct TBuffers {
  explicit TBuffers(int count) : mData(size_t(count + 1), std::vector<float>(kFrames, kUntouched)) {
    for (std::vector<float>& buffer : mData) {
      mPointers.push_back(buffer.data());
    }
  }
  std::vector<std::vector<float>> mData;
  std::vector<float*> mPointers;
};

TEST(AudioPluginProcessing, ActivePluginsProcessInactiveInstrumentsGiveSilence) {
  struct TCase {
    const char* mName;
    bool mActive;
    bool mSynth;
    bool mReplacing;
    // What each of the plug-in's three output buffers holds afterwards.
    float mOutput;
  };
  const TCase cases[] = {
      {"active effect", true, false, true, 1.0f},
      {"active instrument", true, true, false, 1.0f},
      {"inactive instrument", false, true, false, 0.0f},
      {"inactive replacing effect", false, false, true, kUntouched},
      {"inactive adding effect", false, false, false, 0.0f},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TFakePluginSetup setup = PlainPluginSetup(1, 0);
    setup.mIsSynth = test.mSynth;
    setup.mReplacing = test.mReplacing;
    setup.mOutputs = 2;
    setup.mOutputChannels = {2, 1};
    TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(setup);
    pPlugin->SetActive(test.mActive);
    pPlugin->SendNoteOn(0, 60, 100, 3, true);
    TBuffers inputs(4);
    TBuffers outputs(3);
    TAudioTimeInfo time;
    time.mTempo = 133.0f;
    pPlugin->ProcessBlock(inputs.mPointers.data(), outputs.mPointers.data(), time, kFrames);
    EXPECT_EQ(133.0f, pPlugin->TimeInfo().mTempo);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(std::vector<float>(kFrames, test.mOutput), outputs.mData[size_t(i)]) << i;
    }
    // Only the bus channels are touched.
    EXPECT_EQ(std::vector<float>(kFrames, kUntouched), outputs.mData[3]);
    EXPECT_EQ(test.mActive ? 1 : 0, pPlugin->mPreparedBlocks);
    EXPECT_EQ(test.mActive ? 1u : 0u, pPlugin->mSentMidi.size());
    pPlugin->SetActive(false);
  }
}

// Blocks with MIDI and automation in the Audio role neither allocate nor
// lock nor call the system; the notices reach the observers in the GUI role.
// The GUI role takes them between blocks, so every block posts anew.
TEST(AudioPluginProcessing, BlocksAndAutomationInTheAudioRoleAreRealtimeSafe) {
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(3, 0));
  TPluginNoticeLog direct(*pPlugin);
  TPluginNoticeLog byRole(*pPlugin, true);
  pPlugin->SetActive(true);
  pPlugin->mParameterWrites.reserve(64);
  pPlugin->mSetup.mLatency = 5;
  TBuffers inputs(2);
  TBuffers outputs(2);
  const int32_t instance = CurrentInstanceIndex();
  constexpr int kBlocks = 16;
  std::vector<size_t> heardOnTheAudioSide;
  heardOnTheAudioSide.reserve(kBlocks);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    const auto deliverAsGui = [] {
      TScopedThreadRole gui(kThreadRoleGui);
      VelmoraTest::ProcessCommands();
    };
    TAudioTimeInfo time;
    // What runs once only: the sanitizers' first checks.
    pPlugin->ProcessBlock(inputs.mPointers.data(), outputs.mPointers.data(), time, kFrames);
    pPlugin->OnParameterAutomated(0, 0.0f);
    deliverAsGui();
    for (int block = 0; block < kBlocks; ++block) {
      const size_t heard = direct.mAutomations.size();
      probe.Begin();
      pPlugin->SendController(0, 1, block, 0, true);
      pPlugin->ProcessBlock(inputs.mPointers.data(), outputs.mPointers.data(), time, kFrames);
      pPlugin->SetParameterAndNotify(block % 3, float(block) / 32.0f);
      pPlugin->OnParameterAutomated(2, 0.5f);
      probe.End();
      heardOnTheAudioSide.push_back(direct.mAutomations.size() - heard);
      deliverAsGui();
    }
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
  EXPECT_EQ(size_t(kBlocks), pPlugin->mSentMidi.size());
  EXPECT_EQ(kBlocks + 1, pPlugin->mProcessedBlocks);

  EXPECT_EQ(std::vector<size_t>(kBlocks, 0u), heardOnTheAudioSide);
  std::vector<TAutomation> expected = {{0, 0, 0.0f}};
  for (int block = 0; block < kBlocks; ++block) {
    expected.push_back({0, block % 3, float(block) / 32.0f});
    expected.push_back({0, 2, 0.5f});
  }
  EXPECT_EQ(expected, direct.mAutomations);
  EXPECT_EQ(expected, byRole.mAutomations);
  EXPECT_EQ(1, direct.mLatencyChanged);
  EXPECT_EQ(5, pPlugin->CachedLatency());
  pPlugin->SetActive(false);
}

// A plug-in that grew: once the GUI side followed its count, the Audio
// role's settings and the plug-in's own moves of the new parameters are
// cached and announced, still without allocating or locking.
TEST(AudioPluginProcessing, AGrownPluginsNewParametersAreAnnouncedFromTheAudioRole) {
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(3, 0));
  TPluginNoticeLog byRole(*pPlugin, true);
  pPlugin->TakeSetup(PlainPluginSetup(12, 0));
  pPlugin->FollowParameterCount();
  ASSERT_EQ(12, pPlugin->CachedParameterCount());
  EXPECT_FLOAT_EQ(0.1f * 11.0f, pPlugin->CachedParameterValue(10));
  pPlugin->mParameterWrites.reserve(64);
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    // What runs once only: the sanitizers' first checks.
    pPlugin->OnParameterAutomated(0, 0.0f);
    {
      TScopedThreadRole gui(kThreadRoleGui);
      VelmoraTest::ProcessCommands();
    }
    probe.Begin();
    pPlugin->SetParameterAndNotify(10, 0.25f);
    pPlugin->OnParameterAutomated(11, 0.75f);
    probe.End();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  VelmoraTest::ProcessCommands();
  EXPECT_EQ((std::vector<TAutomation>{{0, 0, 0.0f}, {0, 10, 0.25f}, {0, 11, 0.75f}}),
            byRole.mAutomations);
  EXPECT_FLOAT_EQ(0.25f, pPlugin->CachedParameterValue(10));
  EXPECT_FLOAT_EQ(0.75f, pPlugin->CachedParameterValue(11));
}

// The cache grows on the GUI side while the Audio role stores into it: the
// block it replaced is freed only once no store holds it (the address
// sanitizer sees a store into a freed block).
TEST(AudioPluginProcessing, TheCacheGrowsUnderTheAudioRolesStores) {
  constexpr int kRounds = 200;
  const int32_t instance = CurrentInstanceIndex();
  for (int round = 0; round < kRounds; ++round) {
    TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(3, 0));
    pPlugin->TakeSetup(PlainPluginSetup(12, 0));
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleAudio);
      for (int i = 0; !stop.load(); i = (i + 1) % 12) {
        pPlugin->OnParameterAutomated(i, 0.5f);
        started.store(true);
      }
    });
    while (!started.load()) {
      std::this_thread::yield();
    }
    pPlugin->FollowParameterCount();
    stop.store(true);
    audio.join();
    ASSERT_EQ(12, pPlugin->CachedParameterCount());
    VelmoraTest::ProcessCommands();
  }
}

}  // namespace

}  // namespace velmora
