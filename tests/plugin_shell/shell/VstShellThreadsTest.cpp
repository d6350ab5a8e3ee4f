#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FakeHost.h"
#include "FakePluginParts.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstPluginShell.h"
#include "support/RealtimeProbe.h"

namespace velmora {

using namespace vst;

namespace {

// A new instance over fresh fakes.
TEffect* NewInstance() {
  gHost.Reset();
  gFakeParts = TFakePluginParts();
  return CreatePluginInstance(FakeHostCallback);
}

void ResumeWithBlockSize(TEffect* effect, int32_t frames) {
  effect->mDispatcher(effect, kEffSetBlockSize, 0, frames, nullptr, 0.0f);
  effect->mDispatcher(effect, kEffMainsChanged, 0, 1, nullptr, 0.0f);
}

}  // namespace

// Hosts call parameters and chunks from threads of their own while the
// audio thread renders and the shell's timer runs GUI work.
TEST(VstShellThreadsTest, ChunkAndParameterCallsFromAnotherThreadDuringBlocks) {
  TEffect* effect = NewInstance();
  ASSERT_NE(effect, nullptr);
  const auto dispatch = [effect](int32_t opcode, int32_t index, TIntPtr value, void* ptr, float opt) {
    return effect->mDispatcher(effect, opcode, index, value, ptr, opt);
  };
  dispatch(kEffOpen, 0, 0, nullptr, 0.0f);
  dispatch(kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
  dispatch(kEffSetBlockSize, 0, 128, nullptr, 0.0f);
  dispatch(kEffMainsChanged, 0, 1, nullptr, 0.0f);
  gFakeParts.mpLastEngine->mReceived.Reserve(64);

  std::atomic<bool> hostDone{false};
  std::thread audio([&] {
    std::vector<std::vector<float>> inputs(2, std::vector<float>(128, 0.1f));
    std::vector<std::vector<float>> outputs(24, std::vector<float>(128, 0.0f));
    std::vector<float*> in = {inputs[0].data(), inputs[1].data()};
    std::vector<float*> out;
    for (auto& channel : outputs) {
      out.push_back(channel.data());
    }
    TMidiEvent note = {};
    note.mType = kMidiEventType;
    note.mByteSize = int32_t(sizeof(TMidiEvent));
    note.mDeltaFrames = 5;
    note.mMidiData[0] = char(0x90);
    note.mMidiData[1] = 60;
    note.mMidiData[2] = 100;
    TEvents events = {1, 0, {reinterpret_cast<TEvent*>(&note), nullptr}};
    for (int block = 0; block < 400 || !hostDone.load(); ++block) {
      effect->mDispatcher(effect, kEffProcessEvents, 0, 0, &events, 0.0f);
      gFakeParts.mpLastEngine->mReceived.ClearCount();
      effect->mProcessReplacing(effect, in.data(), out.data(), 128);
    }
  });
  std::thread host([&] {
    for (int i = 0; i < 200; ++i) {
      effect->mSetParameter(effect, i % 8, float(i % 10) / 10.0f);
      EXPECT_GE(effect->mGetParameter(effect, i % 8), 0.0f);
      void* data = nullptr;
      const TIntPtr size = effect->mDispatcher(effect, kEffGetChunk, 0, 0, &data, 0.0f);
      std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
      effect->mDispatcher(effect, kEffSetChunk, 0, size, chunk.data(), 0.0f);
    }
    hostDone = true;
  });
  host.join();
  audio.join();
  EXPECT_GE(gFakeParts.mpLastEngine->mBlocks, 400);
  dispatch(kEffClose, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(LivePluginInstanceCount(), 0);
}

// Hosts that change the rate and block size while resumed, from another
// thread than the audio thread's: no change lands under a block, so every
// block finds the engine and the shell sized for it.
TEST(VstShellThreadsTest, RateAndBlockSizeChangesWhileResumedNeverMeetABlock) {
  TEffect* effect = NewInstance();
  ASSERT_NE(effect, nullptr);
  TFakeEngine* engine = gFakeParts.mpLastEngine;
  ResumeWithBlockSize(effect, 512);

  std::atomic<bool> hostDone{false};
  std::thread audio([&] {
    PluginHost::TBlock buffers(512, 0.0f, 0.1f);
    for (int block = 0; block < 200 || !hostDone.load(); ++block) {
      // The accumulating call also reads the shell's scratch buffers.
      effect->mProcess(effect, buffers.mInputPointers.data(), buffers.mOutputPointers.data(),
                       block % 2 ? 512 : 64);
    }
  });
  std::thread host([&] {
    for (int i = 0; i < 300; ++i) {
      effect->mDispatcher(effect, kEffSetBlockSize, 0, i % 2 ? 512 : 64, nullptr, 0.0f);
      effect->mDispatcher(effect, kEffSetSampleRate, 0, 0, nullptr, i % 3 ? 48000.0f : 44100.0f);
      effect->mDispatcher(effect, kEffSetBlockSizeAndSampleRate, 0, i % 2 ? 64 : 512, nullptr,
                          96000.0f);
    }
    hostDone = true;
  });
  host.join();
  audio.join();
  EXPECT_GE(engine->mBlocks, 200);
  EXPECT_EQ(engine->mBlocksBeyondWork, 0);
  effect->mDispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(LivePluginInstanceCount(), 0);
}

// The host's GUI thread loads chunks (replacing the document's parameters)
// while another host thread and the audio thread set and read parameters,
// and the shell's timer runs the GUI role: the document is only touched in
// the GUI role, by one thread at a time.
TEST(VstShellThreadsTest, ParameterCallsOnAnyThreadMeetChunkLoadsInTheGuiRole) {
  TEffect* effect = NewInstance();
  ASSERT_NE(effect, nullptr);
  TFakeDocument* document = gFakeParts.mpLastDocument;
  effect->mDispatcher(effect, kEffOpen, 0, 0, nullptr, 0.0f);
  ResumeWithBlockSize(effect, 64);
  document->mWatchesGuiRole = true;

  std::atomic<bool> guiDone{false};
  std::thread gui([&] {
    float values[TFakeDocument::kParameterCount] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    for (int i = 0; i < 200; ++i) {
      effect->mDispatcher(effect, kEffSetChunk, 0, sizeof(values), values, 0.0f);
      void* data = nullptr;
      EXPECT_EQ(effect->mDispatcher(effect, kEffGetChunk, 0, 0, &data, 0.0f), TIntPtr(sizeof(values)));
      effect->mDispatcher(effect, kEffEditIdle, 0, 0, nullptr, 0.0f);
    }
    guiDone = true;
  });
  std::thread host([&] {
    for (int i = 0; !guiDone.load(); ++i) {
      effect->mSetParameter(effect, i % 8, float(i % 10) / 10.0f);
      const float value = effect->mGetParameter(effect, (i + 3) % 8);
      EXPECT_TRUE(value >= 0.0f && value <= 1.0f);
    }
  });
  std::thread audio([&] {
    PluginHost::TBlock buffers(64, 0.1f, 0.1f);
    for (int i = 0; !guiDone.load(); ++i) {
      effect->mProcessReplacing(effect, buffers.mInputPointers.data(), buffers.mOutputPointers.data(), 64);
      effect->mSetParameter(effect, 7, float(i % 4) / 4.0f);
      const float value = effect->mGetParameter(effect, 0);
      EXPECT_TRUE(value >= 0.0f && value <= 1.0f);
    }
  });
  gui.join();
  host.join();
  audio.join();
  EXPECT_EQ(document->mCallsOutsideGuiRole.load(), 0);
  effect->mDispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(LivePluginInstanceCount(), 0);
}

// Hosts send MIDI from their GUI thread while the audio thread runs its own
// event and process calls: the other thread's events reach the engine in
// the order sent, each in a block of the audio thread, with the block's own
// events at their offsets.
TEST(VstShellThreadsTest, EventsFromAnotherThreadReachTheBlocksInOrder) {
  TEffect* effect = NewInstance();
  ASSERT_NE(effect, nullptr);
  TFakeEngine* engine = gFakeParts.mpLastEngine;
  ResumeWithBlockSize(effect, 64);
  engine->mReceived.Reserve(int32_t(TVstPluginShell::kHostEventRoom) + 8);
  constexpr int kBlocks = 10000;
  constexpr int kSent = 8000;  // numbered in the two data bytes
  // The other thread's events the blocks have taken.
  std::atomic<int> taken{0};
  // Lost events would leave the other thread waiting for them.
  std::atomic<bool> stopWaiting{false};
  std::atomic<bool> guiDone{false};
  PluginHost::TBlock buffers(64);
  // Until its first block the shell cannot tell the audio thread, so its
  // events share the other threads' queue and may wait behind a push under
  // way there for one block: the blocks below start with the thread known.
  buffers.Process(effect, 64);
  engine->mReceived.ClearCount();

  std::thread gui([&] {
    for (int i = 0; i < kSent; ++i) {
      // Never far ahead of what the blocks took, however the threads are
      // scheduled: the queue's room is not the test.
      while (i >= taken.load() + 64 && !stopWaiting.load()) std::this_thread::yield();
      PluginHost::TEventList list({PluginHost::Midi(0x90, uint8_t(i >> 7), uint8_t(i & 0x7F), 7)});
      EXPECT_EQ(effect->mDispatcher(effect, kEffProcessEvents, 0, 0, list.List(), 0.0f), 1);
    }
    guiDone = true;
  });
  int nextFromGui = 0;
  int ownArrived = 0;
  std::string faults;
  PluginHost::TEventList own({PluginHost::Midi(0x91, 60, 100, 63)});
  int ownSent = 0;
  int block = 0;
  // The blocks go on until the other thread is done, and one more.
  for (bool last = false; block < kBlocks || !last; ++block) {
    last = guiDone.load();
    if (block % 3 == 0) {
      effect->mDispatcher(effect, kEffProcessEvents, 0, 0, own.List(), 0.0f);
      ++ownSent;
    }
    buffers.Process(effect, 64);
    for (const TPluginMidiEvent& event : engine->mReceived) {
      if (event.mMessage.mStatus == 0x91) {
        ownArrived += block % 3 == 0 && event.mFrameOffset == 63 ? 1 : 0;
      } else if (event.mMessage.mStatus != 0x90 ||
                 (event.mMessage.mData1 << 7 | event.mMessage.mData2) != nextFromGui++ ||
                 event.mFrameOffset != 7) {
        if (faults.size() < 200) faults += " block " + std::to_string(block);
      }
    }
    engine->mReceived.ClearCount();
    taken = nextFromGui;
    if (!faults.empty() || block > 1000 * kBlocks) stopWaiting = true;
  }
  gui.join();
  EXPECT_GE(block, kBlocks);
  EXPECT_EQ(faults, "");
  EXPECT_EQ(nextFromGui, kSent);
  EXPECT_EQ(ownArrived, ownSent);
  effect->mDispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(LivePluginInstanceCount(), 0);
}

// A host thread sending in a tight loop, faster than the blocks take:
// each block takes at most its budget, without allocating or locking; the
// rest waits for the next blocks or, beyond the queue's room, is dropped
// and counted. Every event sent is either received or counted.
TEST(VstShellThreadsTest, AFloodFromAnotherThreadNeverHoldsABlock) {
  TEffect* effect = NewInstance();
  ASSERT_NE(effect, nullptr);
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  TFakeEngine* engine = gFakeParts.mpLastEngine;
  ResumeWithBlockSize(effect, 64);
  engine->mReceived.Reserve(int32_t(2 * TVstPluginShell::kHostEventRoom));
  std::atomic<bool> stop{false};
  std::atomic<int64_t> sent{0};
  std::atomic<bool> audioKnown{false};
  std::thread flood([&] {
    while (!audioKnown.load()) std::this_thread::yield();
    PluginHost::TEventList list(
        {PluginHost::Midi(0x90, 60, 100, 7), PluginHost::Midi(0x80, 60, 0, 9)});
    while (!stop.load()) {
      effect->mDispatcher(effect, kEffProcessEvents, 0, 0, list.List(), 0.0f);
      sent += 2;
    }
  });
  int64_t received = 0;
  int32_t most = 0;
  PluginHost::TBlock buffers(64);
  const auto block = [&] {
    buffers.Process(effect, 64);
    most = std::max(most, int32_t(engine->mReceived.Count()));
    received += int64_t(engine->mReceived.Count());
    engine->mReceived.ClearCount();
  };
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    block();  // the shell now knows its audio thread
    audioKnown = true;
    // A full backlog and a sender that keeps it full.
    while (shell->DroppedHostEventCount() == 0) std::this_thread::yield();
    probe.Begin();
    for (int i = 0; i < 200; ++i) block();
    probe.End();
    stop = true;
    flood.join();
    // What waits goes with the next blocks.
    for (int i = 0; i < 8; ++i) block();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  EXPECT_LE(most, TVstPluginShell::kMaxHostEventsPerBlock);
  EXPECT_GE(received, int64_t(TVstPluginShell::kHostEventRoom));
  EXPECT_EQ(received + shell->DroppedHostEventCount(), sent.load());
  effect->mDispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(LivePluginInstanceCount(), 0);
}

}  // namespace velmora
