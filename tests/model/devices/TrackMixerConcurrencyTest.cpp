#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/TrackMixerDevice.h"

namespace velmora {

namespace {

using VelmoraTest::RunInRole;

// The Audio role reports a block's peaks while the GUI role reads the
// meters and resets them: neither sees a torn value, and once the audio
// side stops, a reset sticks.
TEST(MasterTrackMixerDeviceMeters, AudioRoleReportsWhileTheGuiRoleReadsAndResets) {
  TPtr<TMasterTrackMixerDevice> master(new TMasterTrackMixerDevice());
  std::atomic<bool> done{false};
  std::thread audio([&] {
    RunInRole(kThreadRoleAudio, [&] {
      for (int block = 0; block < 20000; ++block) {
        const float peak = float(block % 500) * 100.0f;
        master->TrackPeaks(peak, peak * 0.5f, 44100, 64);
      }
    });
    done = true;
  });
  int resets = 0;
  while (!done) {
    const float left = master->LeftPeak();
    EXPECT_GE(left, 0.0f);
    EXPECT_LE(left, 49900.0f);
    EXPECT_LE(master->ClipHoldFrames(), 22050);
    if (master->IsClipping() && ++resets % 3 == 0) {
      master->ResetClipIndicator();
      master->ResetPeaks();
    }
  }
  audio.join();
  master->ResetClipIndicator();
  master->ResetPeaks();
  EXPECT_FALSE(master->IsClipping());
  EXPECT_EQ(0, master->ClipHoldFrames());
  EXPECT_FLOAT_EQ(0.0f, master->LeftPeak());
  EXPECT_FLOAT_EQ(0.0f, master->RightPeak());
}

}  // namespace

}  // namespace velmora
