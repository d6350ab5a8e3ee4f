#pragma once

#include <cstdint>

namespace velmora {

class TThreadEvent;

// What the application's frame loop asks of the platform: its clock, the
// window messages and the waits. The X11 windows serve it unless a test
// installs its own. GUI role.
class TFrameLoopPlatform {
 public:
  virtual ~TFrameLoopPlatform() = default;
  // Milliseconds of a monotonic clock.
  virtual uint64_t NowMs() = 0;
  // Handles the waiting window messages (at most 250 ms); false once a
  // quit came.
  virtual bool DispatchMessages() = 0;
  // Waits at most the milliseconds for key, mouse or paint input; true when
  // some arrived.
  virtual bool WaitForInput(int milliseconds) = 0;
  // Waits at most the milliseconds for the event.
  virtual void WaitForWake(TThreadEvent& event, int milliseconds) = 0;
};

// Null goes back to the X11 windows.
void SetFrameLoopPlatform(TFrameLoopPlatform* platform);
TFrameLoopPlatform& FrameLoopPlatform();
uint64_t FrameLoopNowMs();

// Counts drawn frames and, once more than the interval passed on the frame
// loop's clock, writes their rate as the graph port's measured one and
// starts counting again.
class TFrameRateMeter {
 public:
  explicit TFrameRateMeter(uint64_t intervalMs) : mIntervalMs(intervalMs) {}
  void CountFrame();

 private:
  uint64_t mIntervalMs;
  int32_t mFrameCount = 0;
  uint64_t mStartMs = FrameLoopNowMs();
};

}  // namespace velmora
