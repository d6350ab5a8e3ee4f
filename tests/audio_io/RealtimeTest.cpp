#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio_io/AudioTestSupport.h"
#include "audio_io/BufferOperations.h"
#include "audio_io/RewireSlaveDriver.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using namespace AudioTest;

// Renders and marks every pair active, and does nothing a real-time player
// must not do.
class TQuietPlayer : public TAudioPlayer {
 public:
  TQuietPlayer() : TAudioPlayer(44100, 256) {}
  bool IsOutputPairActive(int32_t pair) override { return true; }
  int mBlocks = 0;
  int mLastFrames = -1;

 protected:
  void OnNumInputsChanged(int32_t) override {}
  void OnNumOutputsChanged(int32_t) override {}
  void OnSampleRateChanged(int32_t) override {}
  void OnBlockSizeChanged(int32_t) override {}
  void ProcessBlock(const TAudioInputChannels&, const TAudioInputChannels&, const TAudioOutputChannels& left,
                    const TAudioOutputChannels& right, int32_t frames, TAudioTimeInfo*) override {
    for (int32_t pair = 0; pair < left.mCount && pair < right.mCount; ++pair) {
      for (int32_t i = 0; i < frames; ++i) left.mpChannels[pair][i] = right.mpChannels[pair][i] = 100.0f;
    }
    ++mBlocks;
    mLastFrames = frames;
  }
};

// A player that builds for new settings, as the engine builds its tables:
// told on the audio thread, it would allocate there.
class TBuildingPlayer : public TQuietPlayer {
 public:
  std::vector<std::string> mSettings;

 protected:
  void OnSampleRateChanged(int32_t rate) override { mSettings.push_back("rate " + std::to_string(rate)); }
  void OnBlockSizeChanged(int32_t frames) override { mSettings.push_back("block " + std::to_string(frames)); }
};

// Starts the slave driver on the master at 48 kHz and 1024 frames; true
// once the slave's thread attached.
bool AttachSlave(TAudioIO& audio, TFakeMaster& master) {
  master.SetSettings(48000, 1024);
  master.File().mRequestedFrames = 1024;
  audio.StartAudioDevice(kStartRewire);
  return audio.CurrentDriver() == audio.RewireSlaveDriver() && master.WaitForSlave();
}

// Runs the work on a thread of the test instance in the Audio role: once to
// warm up, then once more counting.
void ExpectRealtimeSafe(const std::string& what, const std::function<void()>& work) {
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(InstanceIndex());
    TScopedThreadRole role(kThreadRoleAudio);
    work();
    probe.Begin();
    work();
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u) << what;
  EXPECT_EQ(counts.mLocks, 0u) << what;
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u) << what;
  }
}

TEST(RealtimeTest, ProcessAndTheBufferRoutinesAllocateAndLockNothing) {
  TPtr<TVoidAudioPlayer> player(new TVoidAudioPlayer());
  std::vector<float> left(512), right(512);
  float* leftChannel = left.data();
  float* rightChannel = right.data();
  TAudioTimeInfo info;
  ExpectRealtimeSafe("Process", [&] {
    player->Process({}, {}, {&leftChannel, 1}, {&rightChannel, 1}, 512, &info);
  });
  std::vector<float> source(512, 100.0f);
  std::vector<float> real(8192, 1.0f), imaginary(8192, 2.0f), magnitudes(8192);
  float fast = 0.0f, slow = 0.0f, mean = 0.0f, other = 0.0f;
  ExpectRealtimeSafe("buffer routines", [&] {
    AddStereoFloatBuffers(source.data(), source.data(), left.data(), right.data(), 512);
    MixStereoWithGains(source.data(), source.data(), left.data(), right.data(), 512, 0.5f, 0.5f);
    ScaleStereoInPlaceAndMeasure(left.data(), right.data(), 512, 0.5f, &mean, &other);
    ClipStereoToInt16Range(left.data(), right.data(), 512);
    TrackPeakWithRelease(left.data(), 512, 4410.0f, &fast, &slow);
    CopyFloatBuffer(source.data(), left.data(), 512);
    ComplexMagnitude8192(real.data(), imaginary.data(), magnitudes.data());
    ZeroStereoFloatBuffers(left.data(), right.data(), 512);
  });
}

TEST(RealtimeTest, OneBlockOfEachDriverAllocatesAndLocksNothing) {
  TAudioIOScope scope;
  TAudioIO& audio = scope.Audio();
  TPtr<TQuietPlayer> player(new TQuietPlayer());
  audio.SetAudioPlayer(player.Get());

  // The host slave: the host's block goes straight to the current player.
  TPluginHostSlaveDriver& host = *audio.PluginHostSlaveDriver();
  host.SetNumOutputPairs(2);
  audio.StartAudioDevice(kStartPluginHost);
  std::vector<float> samples(4 * 256);
  float* outputs[4] = {&samples[0], &samples[256], &samples[512], &samples[768]};
  ExpectRealtimeSafe("host-slave block", [&] {
    TAudioIO::Instance()->CurrentPlayer()->Process({}, {}, {outputs, 2}, {outputs + 2, 2}, 256, nullptr);
  });
  audio.StopAudioDevice();

  // The dummy's clock stands still, so its thread renders nothing while
  // the probe renders one of its blocks.
  TDummyAudioArchitecture& dummy = static_cast<TDummyAudioArchitecture&>(*audio.Driver(0));
  TManualDriverClock clock;
  dummy.SetClock(&clock);
  dummy.StoreInputDeviceIndex(0);
  ASSERT_TRUE(audio.SetActiveDeviceType(2));
  ExpectRealtimeSafe("dummy block", [&] { dummy.RenderBlock(); });
  EXPECT_EQ(player->mLastFrames, 8192);
  audio.StopAudioDevice();
  dummy.SetClock(nullptr);

  // The ReWire slave's thread waits for the master's request while the
  // probe serves one.
  TFakeMaster master;
  ASSERT_TRUE(AttachSlave(audio, master));
  ExpectRealtimeSafe("ReWire slave block", [&] { TAudioIO::Instance()->RewireSlaveDriver()->ServeRequest(); });
  EXPECT_EQ(player->mLastFrames, 1024);
  EXPECT_EQ(master.File().mPairActive[31], 1);
  EXPECT_EQ(master.File().mChannels[31][1][1023], 100.0f / 32768.0f);
  audio.StopAudioDevice();
  audio.SetAudioPlayer(nullptr);
}

// A master that changes its rate and block size: the slave's thread keeps
// serving blocks, and the player, which builds for new settings, is told
// by the GUI role.
TEST(RealtimeTest, TheMastersNewSettingsReachThePlayerOffTheSlavesThread) {
  TAudioIOScope scope;
  TAudioIO& audio = scope.Audio();
  TPtr<TBuildingPlayer> player(new TBuildingPlayer());
  audio.SetAudioPlayer(player.Get());
  TFakeMaster master;
  ASSERT_TRUE(AttachSlave(audio, master));
  EXPECT_EQ(player->mSettings, (std::vector<std::string>{"rate 48000", "block 1024"}));
  // No room kept: a change told on the slave's thread would allocate.
  player->mSettings = std::vector<std::string>();
  TAudioTimeInfo& time = master.File().mTimeInfo;
  ExpectRealtimeSafe("ReWire slave block at new settings", [&] {
    time.mSampleRate = time.mSampleRate == 96000 ? 88200 : 96000;
    time.mBlockSize /= 2;
    TAudioIO::Instance()->RewireSlaveDriver()->ServeRequest();
  });
  EXPECT_EQ(player->mLastFrames, 256);
  EXPECT_TRUE(player->mSettings.empty());
  TThreadCommunicator::Instance()->ProcessCommands();
  EXPECT_EQ(player->mSettings, (std::vector<std::string>{"rate 96000", "block 512", "rate 88200", "block 256"}));
  EXPECT_EQ(player->SampleRate(), 88200);
  EXPECT_EQ(player->BlockSize(), 256);
  audio.StopAudioDevice();
  audio.SetAudioPlayer(nullptr);
}

}  // namespace

}  // namespace velmora
