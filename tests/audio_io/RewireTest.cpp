/*
 * Checks that the Rewire slave and master still answer with no connection: nothing is open and no
 * device is found, yet use counts and audio settings are tracked. One test drives both singletons,
 * whose instances are null again once they are shut down. The master's sample rate and block size
 * are read at successive stages, so the order of the audio calls matters.
 */
#include <gtest/gtest.h>

#include "audio_io/AudioTestSupport.h"
#include "audio_io/Rewire.h"

namespace velmora {

namespace {

using namespace AudioTest;

bool EngineAt96k(int32_t& sampleRate, int32_t& blockSize) {
  sampleRate = 96000;
  blockSize = 64;
  return true;
}

TEST(RewireTest, BothRolesStayDisabledAndAnswer) {
  TAudioIOScope scope;
  InitializeRewireSlave();
  InitializeRewireMaster();
  TRewireSlave& slave = *TRewireSlave::Instance();
  TRewireMaster& master = *TRewireMaster::Instance();
  EXPECT_FALSE(slave.IsConnected());
  slave.ProcessPanelMessages();
  EXPECT_FALSE(master.IsOpen());
  EXPECT_EQ(master.DeviceCount(), 0);
  EXPECT_EQ(master.DeviceIndexOfName(TString(u"Any Device")), -1);
  EXPECT_EQ(master.DeviceOfChannelName(TString(u"Mix L")).mDevice, -1);
  master.RenderDevices(256);

  // Use counts come and go with their users.
  master.OpenDevice(TString(u"Synth"), &slave);
  master.OpenDevice(TString(u"Synth"), &master);
  EXPECT_EQ(master.UseCount(TString(u"Synth")), 2);
  master.ReleaseDevice(TString(u"Synth"), &master);
  master.ReleaseDevice(TString(u"Synth"), &slave);
  EXPECT_EQ(master.UseCount(TString(u"Synth")), 0);
  master.ReleaseDevice(TString(u"Never Opened"), &slave);
  EXPECT_EQ(master.UseCount(TString(u"Never Opened")), 0);

  // The settings follow the audio device, without any running driver
  // 44100 Hz and 256 frames, and the engine's once it answers.
  EXPECT_EQ(master.SampleRate(), -1);
  TAudioIO& audio = scope.Audio();
  TPluginHostSlaveDriver& host = *audio.PluginHostSlaveDriver();
  // Set before the device starts, 22050 must not show: the master still reports 44100.
  host.SetSampleRate(22050);
  EXPECT_EQ(master.SampleRate(), 44100);
  EXPECT_EQ(master.BlockSize(), 256);
  audio.StartAudioDevice(kStartPluginHost);
  host.SetSampleRate(48000);
  EXPECT_EQ(master.SampleRate(), 48000);
  host.SetBlockSize(1024);
  EXPECT_EQ(master.BlockSize(), 1024);
  SetEngineAudioSettingsQuery(&EngineAt96k);
  // The size passed here wins over the query's 64, while the rate is the query's 96000 and no
  // longer the host's 48000.
  master.EngineBlockSizeChanged(128);
  EXPECT_EQ(master.BlockSize(), 128);
  EXPECT_EQ(master.SampleRate(), 96000);
  // The query is not tied to this test's scope, so it is cleared by hand.
  SetEngineAudioSettingsQuery(nullptr);
  audio.StopAudioDevice();

  ShutdownRewireMaster();
  ShutdownRewireSlave();
  EXPECT_EQ(TRewireMaster::Instance(), nullptr);
  EXPECT_EQ(TRewireSlave::Instance(), nullptr);
}

}  // namespace

}  // namespace velmora
