#pragma once

#include <cstdint>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/memory/List.h"
#include "foundation/threads/MemberCallback.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The GUI's timers: no system timers, but callbacks that run on the frame
// events of the instance's queue, so the frame rate bounds their
// precision. Millisecond timers gather the time between frame and idle
// events; frame timers count the frames. One per plug-in instance, made
// after the event queue; GUI role only.
class TTimerDispatcher : public TSingleton<TTimerDispatcher>, public TApplicationEventListener {
 public:
  using TCallback = TCallbackSlot<>;
  // Milliseconds of a monotonic clock.
  using TClock = uint64_t (*)();

  TTimerDispatcher();
  ~TTimerDispatcher() override;

  // A callback already registered keeps its entry and interval.
  void AddTimer(const TCallback& callback, int32_t intervalMs);
  void AddFrameTimer(const TCallback& callback, int32_t intervalFrames);
  // Unknown callbacks change nothing. Safe from inside a running callback.
  void RemoveTimer(const TCallback& callback);
  bool HasTimer(const TCallback& callback) const;

  int32_t TimerCount() const { return mTimers.Count(); }
  // The time gathered by the timer of the callback, 0 when none.
  float AccumulatedTime(const TCallback& callback) const;

  // Restarts the dispatch time on the new clock; null restores the
  // system's.
  void SetClock(TClock clock);
  // Now on the dispatch clock, for animations timed by their callbacks.
  uint64_t Now() const { return mpClock(); }

  bool HandleApplicationEvent(const TApplicationEvent& event) override;

 private:
  enum TTimerType : int32_t { kFrameTimer = 0, kMillisecondTimer = 1 };
  struct TTimerEntry {
    TTimerType mType = kMillisecondTimer;
    TCallback mCallback;
    float mAccumulated = 0.0f;
    int32_t mInterval = 0;
  };

  void Add(TTimerType type, const TCallback& callback, int32_t interval);
  int32_t IndexOf(const TCallback& callback) const;

  TClock mpClock;
  // When the last dispatch ran, on mpClock.
  uint64_t mDispatchStart;
  TList<TTimerEntry> mTimers;
  bool mCurrentRemoved = false;
  int32_t mCurrentIndex = -1;
};

// Now on the instance's dispatch clock, else on the system's millisecond
// clock: what the GUI times blinking and auto-scrolling with.
uint64_t GuiClockNow();

}  // namespace velmora
