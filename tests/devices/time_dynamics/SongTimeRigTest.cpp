/*
 * Drives the test rig's song time and checks that the engine's tempo, line length and position
 * follow, and that a probe device in the chain is told of the changes. StartSongTime has to come
 * first, because until then there is no engine and a line is 0 frames long.
 */
#include <gtest/gtest.h>

#include "devices/support/DspDeviceRig.h"
#include "player/engine/devices/DspDeviceTestSupport.h"

namespace velmora {

namespace {

// The rig's song time is the engine's own: what devices read of it and
// hear of its changes follows the song's tempo, lines per beat and rate.
using SongTimeRig = DeviceRig::DspDeviceTest;

TEST_F(SongTimeRig, SongTimeMovesTheEngineAndTheChainsHearIt) {
  EXPECT_EQ(mEngine.Engine(), nullptr);
  EXPECT_EQ(mEngine.FramesPerLine(), 0.0);
  mEngine.StartSongTime();
  ASSERT_NE(mEngine.Engine(), nullptr);
  EXPECT_EQ(TPlayerEngine::Instance(), mEngine.Engine());
  // Frames per line are rate * 60 / tempo / lines per beat: 44100 * 60 / 120 / 4 = 5512.5.
  EXPECT_DOUBLE_EQ(mEngine.FramesPerLine(), 5512.5);
  EXPECT_EQ(mEngine.Engine()->TimeInfo(0).mTempo, 120.0f);
  EXPECT_EQ(mEngine.Engine()->TimeInfo(0).mLinesPerBeat, 4);

  TPtr<DspTest::TProbeModel> pModel(new DspTest::TProbeModel());
  TPtr<DspTest::TProbeDspDevice> pDsp(new DspTest::TProbeDspDevice(pModel.Get(), 2));
  EXPECT_EQ(pDsp->Engine(), mEngine.Engine());
  mChain.Add(pDsp.Get());

  mEngine.SetTempo(60.0f);
  EXPECT_DOUBLE_EQ(mEngine.FramesPerLine(), 11025.0);
  EXPECT_FLOAT_EQ(mEngine.Engine()->CurrentBpm(), 60.0f);
  mEngine.SetLinesPerBeat(8);
  EXPECT_DOUBLE_EQ(mEngine.FramesPerLine(), 5512.5);
  EXPECT_EQ(mEngine.Engine()->TimeInfo(0).mTempo, 60.0f);
  EXPECT_EQ(mEngine.Engine()->TimeInfo(0).mLinesPerBeat, 8);
  mEngine.SetSampleRate(48000);
  // 48000 * 60 / 60 / 8 = 6000.
  EXPECT_DOUBLE_EQ(mEngine.FramesPerLine(), 6000.0);
  EXPECT_EQ(mEngine.Engine()->SampleRate(), 48000);
  mEngine.StartLine();
  mEngine.StartTick();
  mEngine.SetSongPosition(1000.0, 0.5);
  EXPECT_EQ(mEngine.Engine()->TimeInfo(0).mSamplePosition, 1000.0);
  EXPECT_EQ(mEngine.Engine()->TimeInfo(0).mBeatPosition, 0.5);
  // The order of the calls is checked as well. The change of sample rate leaves no entry.
  EXPECT_EQ(pDsp->mEvents,
            (std::vector<std::string>{"tempo 60", "timing 8 12", "line", "tick", "position 1000"}));
}

}  // namespace

}  // namespace velmora
