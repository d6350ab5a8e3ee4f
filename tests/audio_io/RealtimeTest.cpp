#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio_io/AudioTestSupport.h"
#include "audio_io/BufferOperations.h"
#include "audio_io/RewireSlaveDriver.h"
#include "foundation/system/ProcessPipe.h"
#include "foundation/threads/ThreadManager.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using namespace AudioTest;

// Runs the work once to warm up, then again counting what the calling
// thread allocates.
void ExpectNoAllocation(const std::string& what, const std::function<void()>& work) {
  work();
  const uint64_t before = AllocationCounter::ThreadCount();
  work();
  EXPECT_EQ(AllocationCounter::ThreadCount() - before, 0u) << what;
}

TEST(RealtimeTest, ProcessAndTheBufferRoutinesAllocateNothing) {
  TPtr<TVoidAudioPlayer> player(new TVoidAudioPlayer());
  std::vector<float> left(512), right(512);
  float* leftChannel = left.data();
  float* rightChannel = right.data();
  TAudioTimeInfo info;
  ExpectNoAllocation("Process", [&] {
    player->Process({}, {}, {&leftChannel, 1}, {&rightChannel, 1}, 512, &info);
  });
  std::vector<float> source(512, 100.0f);
  float fast = 0.0f, slow = 0.0f, mean = 0.0f, other = 0.0f;
  ExpectNoAllocation("buffer routines", [&] {
    AddStereoFloatBuffers(source.data(), source.data(), left.data(), right.data(), 512);
    MixStereoWithGains(source.data(), source.data(), left.data(), right.data(), 512, 0.5f, 0.5f);
    ScaleStereoInPlaceAndMeasure(left.data(), right.data(), 512, 0.5f, &mean, &other);
    ClipStereoToInt16Range(left.data(), right.data(), 512);
    TrackPeakWithRelease(left.data(), 512, 4410.0f, &fast, &slow);
    VectorZeroStereoFloatBuffers(left.data(), right.data(), 512);
  });
}

TEST(RealtimeTest, OneBlockOfEachDriverAllocatesNothing) {
  TAudioIOScope scope;
  TAudioIO& audio = scope.Audio();
  TPtr<TRecordingPlayer> player(new TRecordingPlayer());
  audio.SetAudioPlayer(player.Get());

  // The host slave: the host's block goes straight to the current player.
  TPluginHostSlaveDriver& host = *audio.PluginHostSlaveDriver();
  host.SetNumOutputPairs(2);
  audio.StartAudioDevice(2);
  std::vector<float> samples(4 * 256);
  float* outputs[4] = {&samples[0], &samples[256], &samples[512], &samples[768]};
  ExpectNoAllocation("host-slave block", [&] {
    TScopedThreadRole role(kThreadRoleAudio);
    audio.CurrentPlayer()->Process({}, {}, {outputs, 2}, {outputs + 2, 2}, 256, nullptr);
  });
  audio.StopAudioDevice();

  // The dummy's clock stands still, so its thread renders nothing while
  // this thread renders one of its blocks.
  TDummyAudioArchitecture& dummy = static_cast<TDummyAudioArchitecture&>(*audio.Driver(0));
  TManualClock clock;
  dummy.SetClock(&clock);
  dummy.StoreInputDeviceIndex(0);
  ASSERT_TRUE(audio.SetActiveDeviceType(2));
  ExpectNoAllocation("dummy block", [&] { dummy.RenderBlock(); });
  EXPECT_EQ(player->mLastFrames.load(), 8192);
  audio.StopAudioDevice();
  dummy.SetClock(nullptr);

  // The ReWire slave's thread waits for the master's request while this
  // thread serves one.
  TMemoryMappedFile file(RewireConnectionNames().mSharedFile);
  DeleteMappingFile(RewireConnectionNames().mSharedFile);
  ASSERT_TRUE(file.Create(TMemoryMappedFile::kReadWrite, TRewireSharedFile::kBytes));
  TRewireSharedFile& shared = *static_cast<TRewireSharedFile*>(file.Data());
  shared.mVersion = TRewireSharedFile::kVersion;
  shared.mMasterActive = 1;
  shared.mMasterSettingsValid = 1;
  shared.mTimeInfo.mFlags = TAudioTimeInfo::kSampleRateValid | TAudioTimeInfo::kBlockSizeValid;
  shared.mTimeInfo.mSampleRate = 48000;
  shared.mTimeInfo.mBlockSize = 1024;
  shared.mRequestedFrames = 1024;
  TNamedEvent connect;
  ASSERT_TRUE(connect.Create(RewireConnectionNames().mConnectEvent));
  audio.StartAudioDevice(1);
  ASSERT_EQ(audio.CurrentDriver(), audio.RewireSlaveDriver());
  ASSERT_TRUE(connect.Wait(10000));
  player->mActivePairs[0] = true;
  ExpectNoAllocation("ReWire slave block", [&] {
    TScopedThreadRole role(kThreadRoleAudio);
    audio.RewireSlaveDriver()->ServeRequest();
  });
  EXPECT_EQ(player->mLastFrames.load(), 1024);
  EXPECT_EQ(shared.mPairActive[0], 1);
  audio.StopAudioDevice();
  file.Unmap();
  DeleteMappingFile(RewireConnectionNames().mSharedFile);
  audio.SetAudioPlayer(nullptr);
}

}  // namespace

}  // namespace velmora
