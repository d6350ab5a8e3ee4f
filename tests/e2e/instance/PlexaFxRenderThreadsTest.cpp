// A user bakes a sample's effects in while the host plays: the host's audio
// thread keeps calling process throughout, the editor's thread renders the
// chain on the engine as its audio thread. The host's blocks must stay out
// of the engine (silent) for the render's length, and the render must come
// out as if alone. Built for the ThreadSanitizer tree as well (label
// "tsan").

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio_io/AudioIO.h"
#include "devices/modulation_character/GainerDevice.h"
#include "editors/sample/SampleProcessor.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"

namespace velmora {

using vst::kEffClose;
using vst::kEffOpen;
using vst::kEffProcessEvents;
using vst::TEffect;

namespace {

constexpr int32_t kFxRenderBlock = 128;
constexpr int kFxRenderFrames = 200000;
// Host blocks the render waits for once it acts as the audio thread.
constexpr int kBlocksInsideRender = 16;
// Only a hang ends a wait this long.
constexpr auto kFxRenderWaitLimit = std::chrono::seconds(60);

float FxRenderSignal(int channel, int frame) {
  return std::round(8000.0f * std::sin(0.01f * float(frame + 1) * float(channel + 1)));
}

// What the host's audio thread saw.
struct TFxHostLog {
  std::atomic<bool> mPlaying{true};
  std::atomic<int> mBlocks{0};
  std::atomic<int> mLoudBlocks{0};
  // Blocks with the driver closed from their start to their end.
  std::atomic<int> mClosedBlocks{0};
  std::atomic<int> mLoudClosedBlocks{0};
};

// Run by the render's thread once it holds the Audio role: the host's
// thread goes on meanwhile, and the render waits for its blocks.
class TAwaitHostBlocksCommand : public TCommand {
 public:
  explicit TAwaitHostBlocksCommand(TFxHostLog& log) : mLog(log) {}
  void Execute() override {
    const int until = mLog.mClosedBlocks.load() + kBlocksInsideRender;
    const auto start = std::chrono::steady_clock::now();
    while (mLog.mClosedBlocks.load() < until &&
           std::chrono::steady_clock::now() - start < kFxRenderWaitLimit) {
      std::this_thread::yield();
    }
    mWaited.store(mLog.mClosedBlocks.load() >= until);
  }
  TFxHostLog& mLog;
  std::atomic<bool> mWaited{false};
};

// Hears the driver close (in the render, before its thread takes the Audio
// role) and posts the wait to the Audio role then.
class TDriverCloseHook : public TObserver {
 public:
  TDriverCloseHook(TAudioIOArchitecture& driver, TFxHostLog& log)
      : TObserver(kThreadRoleNone), mDriver(driver), mLog(log) {
    TAudioIO::Instance()->DeviceChangeObservable().AddObserver(this, &TDriverCloseHook::Heard,
                                                               kDeliverDirect);
  }
  ~TDriverCloseHook() override {
    TAudioIO::Instance()->DeviceChangeObservable().RemoveObserver(this, &TDriverCloseHook::Heard);
  }
  void Heard(TObservable* /*sender*/, TNotificationKind kind) {
    if (kind == kNotifyAfterChange && !mDriver.IsRunning() && !mpCommand) {
      // From the instance's command pool, which only its roles reach.
      mpCommand = new TAwaitHostBlocksCommand(mLog);
      TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, mpCommand.Get());
    }
  }
  TAudioIOArchitecture& mDriver;
  TFxHostLog& mLog;
  TPtr<TAwaitHostBlocksCommand> mpCommand;
};

bool IsLoud(const PluginHost::TBlock& block) {
  for (int channel : {0, 1}) {
    for (float sample : block.mOutputs[size_t(channel)]) {
      if (sample != 0.0f) return true;
    }
  }
  return false;
}

}  // namespace

TEST(PlexaFxRenderThreadsTest, HostBlocksStaySilentAndOutOfTheEngineWhileASampleRenders) {
  gHost.Reset();
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  std::vector<float> input[2];
  PlexaSine::EditInstrument(effect, [&input](TVelmoraInstrument& instrument) {
    TInstrumentSampleGenerator& samples = instrument.SampleGenerator();
    TSample& sample = *samples.InsertSample(0, false, false, 0);
    ASSERT_TRUE(sample.CreateSampleData(kFxRenderFrames, 2, 16, 44100));
    for (int c : {0, 1}) {
      float* data = sample.Buffer()->ChannelData(c);
      for (int f = 0; f < kFxRenderFrames; ++f) data[f] = FxRenderSignal(c, f);
      input[c].assign(data, data + kFxRenderFrames);
    }
    samples.SetSelectedSampleIndex(0);
    samples.InsertDeviceChain(0);
    sample.DeviceChainIndex() = 0;
    TPtr<TGainerDevice> gainer(new TGainerDevice());
    gainer->mSmoothParameterChanges = false;
    gainer->mpVolume->SetValue(0.5f);
    samples.SampleDeviceChain(0)->AppendDevice(gainer.Get());
  });
  PluginHost::Dispatch(effect, kEffOpen);
  // Closed also when a check below gives up: no timer outlives the test.
  TScopeExit closeOnFailure([effect] { PluginHost::Dispatch(effect, kEffClose); });
  PluginHost::SwitchOn(effect, 44100.0f, kFxRenderBlock);

  // The host strikes the sample in every block: a block that entered the
  // engine during the render would sound.
  TFxHostLog log;
  TAudioIOArchitecture* driver = nullptr;
  PlexaSine::EditDocument(
      effect, [&driver](TPlexaPluginDocument&) { driver = TAudioIO::Instance()->CurrentDriver(); });
  ASSERT_NE(driver, nullptr);
  std::thread audio([&] {
    PluginHost::TBlock block(kFxRenderBlock);
    PluginHost::TEventList note({PluginHost::Midi(0x90, 60, 127, 0)});
    while (log.mPlaying.load()) {
      PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
      const bool closedBefore = !driver->IsRunning();
      block.Process(effect, kFxRenderBlock);
      const bool closed = closedBefore && !driver->IsRunning();
      const bool loud = IsLoud(block);
      log.mLoudBlocks.fetch_add(loud ? 1 : 0);
      log.mLoudClosedBlocks.fetch_add(closed && loud ? 1 : 0);
      log.mClosedBlocks.fetch_add(closed ? 1 : 0);
      log.mBlocks.fetch_add(1);
    }
  });
  const auto awaitLoudBlock = [&log] {
    const int until = log.mLoudBlocks.load() + 1;
    const auto start = std::chrono::steady_clock::now();
    while (log.mLoudBlocks.load() < until &&
           std::chrono::steady_clock::now() - start < kFxRenderWaitLimit) {
      std::this_thread::yield();
    }
    return log.mLoudBlocks.load() >= until;
  };
  EXPECT_TRUE(awaitLoudBlock());

  std::vector<float> output[2];
  bool running = false;
  bool waited = false;
  PlexaSine::EditDocument(effect, [&](TPlexaPluginDocument& document) {
    TDriverCloseHook hook(*driver, log);
    TPtr<TSampleProcessor> processor(new TSampleProcessor(document.Song(), nullptr));
    TSample& sample = *document.AttachedInstrument()->SampleGenerator().Sample(0);
    sample.SetSelectionRange(TRange<int>{0, kFxRenderFrames});
    processor->Process(kSampleProcessFxChain);
    ASSERT_NE(hook.mpCommand, nullptr);
    waited = hook.mpCommand->mWaited.load();
    EXPECT_EQ(sample.DeviceChainIndex().Value(), -1);
    for (int c : {0, 1}) {
      const float* data = sample.Buffer()->ChannelData(c);
      output[c].assign(data, data + kFxRenderFrames);
    }
    running = driver->IsRunning();
  });
  EXPECT_TRUE(waited);
  EXPECT_TRUE(running);
  EXPECT_GE(log.mClosedBlocks.load(), kBlocksInsideRender);
  EXPECT_EQ(log.mLoudClosedBlocks.load(), 0);

  // The engine plays for the host again.
  EXPECT_TRUE(awaitLoudBlock());
  log.mPlaying.store(false);
  audio.join();

  for (int c : {0, 1}) {
    int firstWrong = -1;
    for (int f = 0; f < kFxRenderFrames && firstWrong < 0; ++f) {
      if (std::abs(output[c][size_t(f)] - input[c][size_t(f)] * 0.5f) > 0.05f) firstWrong = f;
    }
    EXPECT_EQ(firstWrong, -1) << "channel " << c;
  }
  closeOnFailure.Dismiss();
  PluginHost::Dispatch(effect, kEffClose);
  EXPECT_EQ(LivePluginInstanceCount(), 0);
}

}  // namespace velmora
