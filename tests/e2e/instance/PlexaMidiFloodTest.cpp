// A host thread sending MIDI in a tight loop, far faster than the blocks
// take it, into a plug-in that plays a sine instrument: notes at spread
// frame offsets, controllers, pitch bends and program changes. Every
// block takes its bounded share of the backlog, allocates nothing and
// stays within a bound of processor time; what it leaves waits or is
// dropped and counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/RealtimeProbe.h"
#include "support/TestEnvironment.h"
#include "support/ThreadProcessorTime.h"

namespace velmora {

using namespace vst;

namespace {

constexpr int32_t kFloodBlock = 64;
constexpr float kFloodRate = 44100.0f;
constexpr int kCountedBlocks = 40;
// The most processor time one block of the flood takes: a block's share
// of the backlog starts and ends a few hundred voices. The whole backlog
// in one block took 250 ms with the sanitizers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
constexpr std::chrono::milliseconds kBlockBound(200);
#else
constexpr std::chrono::milliseconds kBlockBound(50);
#endif
// Wall time the sender has to fill the backlog.
constexpr std::chrono::seconds kBacklogDeadline(30);

// One list as a host sends it, in time order within the block: notes
// starting and ending across it, a controller, a bend and a program.
std::vector<TMidiEvent> FloodList(int round) {
  std::vector<TMidiEvent> list;
  for (int i = 0; i < 8; ++i) {
    const auto note = uint8_t(36 + (round * 8 + i) % 48);
    const int32_t offset = (i * 7 + round) % kFloodBlock;
    list.push_back(PluginHost::Midi(0x90, note, 100, offset));
    list.push_back(PluginHost::Midi(0x80, note, 0, std::min(offset + 5, kFloodBlock - 1)));
  }
  list.push_back(PluginHost::Midi(0xB0, 1, uint8_t(round % 128), 3));
  list.push_back(PluginHost::Midi(0xE0, 0, uint8_t(round % 128), 40));
  list.push_back(PluginHost::Midi(0xC0, uint8_t(round % 4), 0, 50));
  std::sort(list.begin(), list.end(),
            [](const TMidiEvent& a, const TMidiEvent& b) { return a.mDeltaFrames < b.mDeltaFrames; });
  return list;
}

}  // namespace

TEST(PlexaMidiFloodTest, AFloodFromAHostThreadNeverHoldsABlockOfTheEngine) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::string folder = VelmoraTest::MakeTempFolder("midi-flood");
  const std::string wav = folder + "/Sine440.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PlexaSine::LoadSineInstrument(effect, wav);
  PluginHost::SwitchOn(effect, kFloodRate, kFloodBlock);
  PluginHost::Dispatch(effect, kEffEditIdle);
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);

  std::deque<PluginHost::TEventList> lists;
  for (int round = 0; round < 16; ++round) lists.emplace_back(FloodList(round));
  std::atomic<bool> audioKnown{false};
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    while (!audioKnown.load()) std::this_thread::yield();
    for (size_t i = 0; !stop.load(); ++i) {
      effect->mDispatcher(effect, kEffProcessEvents, 0, 0, lists[i % lists.size()].List(), 0.0f);
    }
  });

  PluginHost::TBlock block(kFloodBlock);
  std::chrono::nanoseconds slowest{0};
  bool finite = true;
  float loudest = 0.0f;
  TRealtimeCounts counts;
  std::atomic<bool> audioDone{false};
  bool backlogFull = false;
  std::thread audio([&] {
    counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      // Warm-up: the voices' first starts and the code they run.
      for (int i = 0; i < 8; ++i) block.Process(effect, kFloodBlock);
      audioKnown = true;
      // A full backlog, kept full by the sender; a plug-in that never
      // fills it fails instead of hanging.
      const auto deadline = std::chrono::steady_clock::now() + kBacklogDeadline;
      while (!(backlogFull = shell->DroppedHostEventCount() != 0) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      if (!backlogFull) {
        stop = true;
        return;
      }
      probe.Begin();
      for (int i = 0; i < kCountedBlocks; ++i) {
        const auto start = ThreadProcessorTime();
        block.Process(effect, kFloodBlock);
        slowest = std::max(slowest, ThreadProcessorTime() - start);
        for (float sample : block.mOutputs[0]) finite = finite && std::isfinite(sample);
        for (float sample : block.mOutputs[0]) loudest = std::max(loudest, std::fabs(sample));
      }
      probe.End();
      stop = true;
    });
    audioDone = true;
  });
  // The host's GUI thread idles the plug-in meanwhile: the command pools
  // of the audio thread are refilled there.
  while (!audioDone.load()) PluginHost::Dispatch(effect, kEffEditIdle);
  audio.join();
  flood.join();
  EXPECT_TRUE(backlogFull) << "the sender's events were never dropped";
  EXPECT_EQ(0u, counts.mAllocations);
  // The Audio role's queue, once a block at most.
  EXPECT_LE(counts.mLocks, uint64_t(kCountedBlocks));
  EXPECT_LT(slowest, kBlockBound) << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()
                                  << " ms";
  EXPECT_TRUE(finite);
  EXPECT_GT(loudest, 0.0f);
  PluginHost::Dispatch(effect, kEffMainsChanged, 0, 0);
  PluginHost::Dispatch(effect, kEffClose);
}

}  // namespace velmora
