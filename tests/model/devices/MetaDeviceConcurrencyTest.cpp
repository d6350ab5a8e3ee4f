#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "document/DocumentTestSupport.h"
#include "model/devices/MetaDevice.h"

namespace velmora {

namespace {

using VelmoraTest::RunInRole;

// The audio side writes a link's levels while the GUI role reads them and
// resets them with every change of the destination.
TEST(MetaDeviceLinkLevels, AudioWritesWhileTheGuiReadsAndResets) {
  TPtr<TMetaDevice> device(new TMetaDevice(TString(u"Meta"), TString(), TString(), 1));
  TMetaDeviceLink& link = device->Link(0);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    RunInRole(kThreadRoleAudio, [&] {
      for (int i = 1; i <= 5000; ++i) {
        link.SetInputLevel(float(i % 100) / 100.0f);
        link.SetOutputLevel(float(i % 10) / 10.0f);
      }
    });
    done = true;
  });
  int outOfRange = 0;
  for (int i = 0; !done; ++i) {
    link.EffectParameter().SetValue(float(i % 3));
    const float input = link.InputLevel();
    outOfRange += input < 0.0f || input > 1.0f || link.OutputLevel() > 1.0f;
  }
  audio.join();
  EXPECT_EQ(0, outOfRange);
  EXPECT_LT(link.InputLevel(), 1.0f);
}

}  // namespace

}  // namespace velmora
