#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/instrument/SampleModulationDevices.h"

namespace velmora {

namespace {

// The audio side installs and removes its provider on one thread while the
// editor asks for the live value on another: every answer is the initial
// provider's 0 or the installed one's value, never a half-replaced one.
TEST(ModulationStateConcurrency, ProvidersChangeWhileTheEditorReads) {
  TPtr<TSampleLfoModulationDevice> pDevice(new TSampleLfoModulationDevice());
  static const float kLive = 0.75f;
  TSampleModulationStateProvider provider;
  provider.mpFunction = [](const uintptr_t* bound) {
    return *reinterpret_cast<const float*>(bound[0]) + float(bound[1]);
  };
  provider.mBoundData[0] = reinterpret_cast<uintptr_t>(&kLive);
  provider.mBoundData[1] = 1;
  std::atomic<bool> done{false};
  std::atomic<int> odd{0};
  std::thread reader([&] {
    while (!done.load()) {
      const float value = pDevice->PlaybackValue();
      if (value != 0.0f && value != 1.75f) ++odd;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    pDevice->SetStateProvider(provider);
    pDevice->SetStateProvider(TSampleModulationStateProvider());
  }
  done = true;
  reader.join();
  EXPECT_EQ(0, odd.load());
  EXPECT_EQ(0.0f, pDevice->PlaybackValue());
}

}  // namespace

}  // namespace velmora
