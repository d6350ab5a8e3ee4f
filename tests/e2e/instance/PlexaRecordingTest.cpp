// Sampling the host's input as a user does it: the recording panel shown,
// a take opened and closed while the host plays a sine into the plug-in's
// input pair; the take file holds the sine from the end of the latency
// skip on, frame for frame.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/threads/ThreadCommunicator.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PlexaSong.h"
#include "model/song/RecordManager.h"
#include "model/song/SampleFileAccess.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestText.h"

namespace velmora {

using namespace vst;

namespace {

constexpr int32_t kRecordBlock = 512;
constexpr float kRecordRate = 44100.0f;
// 10 ms of extra input latency at 44.1 kHz.
constexpr int32_t kSkip = 441;

// 997 Hz at half scale on the left, its negation on the right.
float Sine(int64_t frame) {
  return 0.5f * float(std::sin(2.0 * M_PI * 997.0 * double(frame) / double(kRecordRate)));
}

class PlexaRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mpEffect = CreatePluginInstance(FakeHostCallback);
    ASSERT_NE(nullptr, mpEffect);
    PluginHost::SwitchOn(mpEffect, kRecordRate, kRecordBlock);
  }
  void TearDown() override {
    if (mpEffect) PluginHost::Dispatch(mpEffect, kEffClose);
  }

  // In the GUI role of the instance, then the GUI's pending commands.
  template <typename TCall>
  void Gui(TCall call) {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(mpEffect)->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    call(*static_cast<TPlexaPluginDocument*>(TVstPluginShell::FromEffect(mpEffect)->Document())
              ->Song()
              ->RecordManager());
    ProcessPendingCommands();
  }
  // Host blocks of the sine on input pair 1.
  void Play(int32_t blocks) {
    for (int32_t b = 0; b < blocks; ++b) {
      PluginHost::TBlock block(kRecordBlock);
      for (int32_t i = 0; i < kRecordBlock; ++i) {
        block.mInputs[0][size_t(i)] = Sine(mFrame + i);
        block.mInputs[1][size_t(i)] = -Sine(mFrame + i);
      }
      block.Process(mpEffect, kRecordBlock);
      mFrame += kRecordBlock;
      Gui([](TRecordManager&) {});
    }
  }

  TEffect* mpEffect = nullptr;
  int64_t mFrame = 0;
};

TEST_F(PlexaRecordingTest, AHostsSineLandsInTheTakeFrameForFrameAfterTheSkip) {
  Play(2);
  TString path;
  int64_t start = 0;
  Gui([&](TRecordManager& manager) {
    TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
    prefs.mRecordInputChannel = 0;
    prefs.mRecordInputChannelMode.SetEnumValue(TAudioTypes::kChannelLeftAndRight);
    prefs.mRecordCompensateLatency = true;
    prefs.mRecordExtraInputLatency = 10;
    prefs.mRecordDry = false;
    prefs.mRecordSyncMode.SetEnumValue(TRecordManagerTypes::kNone);
    manager.SetDialogVisible(true);
    ASSERT_TRUE(manager.CanToggleRecording());
    manager.CreateTemporarySampleFile();
    ASSERT_TRUE(manager.IsRecording());
    path = manager.TakeFilePath();
    start = mFrame;
  });
  Play(20);
  const int64_t stop = mFrame;
  Gui([](TRecordManager& manager) {
    EXPECT_TRUE(manager.StartedObservable().Value());
    manager.RecordingObservable() = false;
  });
  Play(2);
  Gui([](TRecordManager& manager) { EXPECT_FALSE(manager.StartedObservable().Value()); });

  TString error;
  TPtr<TSampleFileReader> reader;
  Gui([&](TRecordManager&) { reader = InstalledSampleFileAccess()->OpenForReading(path, error); });
  ASSERT_TRUE(reader) << VelmoraTest::Utf8(error);
  ASSERT_EQ(reader->NumChannels(), 2);
  ASSERT_EQ(reader->NumFrames(), stop - start);
  const int frames = int(stop - start);
  std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  float* targets[2] = {left.data(), right.data()};
  ASSERT_EQ(reader->ReadFrames(targets, 2, frames), frames);
  for (int i = 0; i < frames; ++i) {
    // The file holds the engine's range.
    const float expected = 32768.0f * Sine(start + kSkip + i);
    if (std::fabs(left[size_t(i)] - expected) > 0.01f ||
        std::fabs(right[size_t(i)] + expected) > 0.01f) {
      FAIL() << "frame " << i << ": " << left[size_t(i)] << ", " << right[size_t(i)] << " for "
             << expected;
    }
  }
}

}  // namespace

}  // namespace velmora
