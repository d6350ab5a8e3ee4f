#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FakeHost.h"
#include "FakePluginParts.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstPluginShell.h"

namespace velmora {

using namespace vst;

// Hosts call parameters and chunks from threads of their own while the
// audio thread renders and the shell's timer runs GUI work.
TEST(VstShellThreadsTest, ChunkAndParameterCallsFromAnotherThreadDuringBlocks) {
  gHost.Reset();
  gFakeParts = TFakePluginParts();
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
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

// The host's GUI thread loads chunks (replacing the document's parameters)
// while another host thread and the audio thread set and read parameters,
// and the shell's timer runs the GUI role: the document is only touched in
// the GUI role, by one thread at a time.
TEST(VstShellThreadsTest, ParameterCallsOnAnyThreadMeetChunkLoadsInTheGuiRole) {
  gHost.Reset();
  gFakeParts = TFakePluginParts();
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  TFakeDocument* document = gFakeParts.mpLastDocument;
  effect->mDispatcher(effect, kEffOpen, 0, 0, nullptr, 0.0f);
  effect->mDispatcher(effect, kEffSetBlockSize, 0, 64, nullptr, 0.0f);
  effect->mDispatcher(effect, kEffMainsChanged, 0, 1, nullptr, 0.0f);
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

}  // namespace velmora
