#pragma once

#include <cstdint>

#include "plugin_shell/framework/FrameLoop.h"

namespace velmora {

// The GUI's clock, moved by the test, on a platform that never waits;
// installed while it lives.
class TFakeFrameClock : public TFrameLoopPlatform {
 public:
  TFakeFrameClock() { SetFrameLoopPlatform(this); }
  ~TFakeFrameClock() override { SetFrameLoopPlatform(nullptr); }
  TFakeFrameClock(const TFakeFrameClock&) = delete;
  TFakeFrameClock& operator=(const TFakeFrameClock&) = delete;

  uint64_t NowMs() override { return mNow; }
  bool DispatchMessages() override { return true; }
  bool WaitForInput(int) override { return false; }
  void WaitForWake(TThreadEvent&, int) override {}

  uint64_t mNow = 100000;
};

}  // namespace velmora
