/*
 * Runs callbacks from the instance's frame and idle events. Each dispatch measures the time since
 * the last one, adds it to the millisecond timers, counts one frame for the frame timers on frame
 * events, and calls those that are due. Callbacks may add or remove timers, so the running
 * position is kept in members that RemoveTimer adjusts.
 */
#include "foundation/application/TimerDispatcher.h"

#include <cmath>

#include "foundation/application/ApplicationState.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/threads/Timers.h"

namespace velmora {

TTimerDispatcher::TTimerDispatcher()
    : mpClock(&MillisecondClock), mDispatchStart(MillisecondClock()) {}

TTimerDispatcher::~TTimerDispatcher() = default;

uint64_t GuiClockNow() {
  const TTimerDispatcher* timers = TTimerDispatcher::Instance();
  return timers ? timers->Now() : MillisecondClock();
}

void TTimerDispatcher::SetClock(TClock clock) {
  mpClock = clock ? clock : &MillisecondClock;
  // Readings of two clocks can't be subtracted, so measuring starts afresh; time already gathered
  // by the timers stays.
  mDispatchStart = mpClock();
}

int32_t TTimerDispatcher::IndexOf(const TCallback& callback) const {
  for (int32_t i = 0; i < mTimers.Count(); ++i) {
    if (mTimers[i].mCallback == callback) {
      return i;
    }
  }
  return -1;
}

bool TTimerDispatcher::HasTimer(const TCallback& callback) const { return IndexOf(callback) != -1; }

float TTimerDispatcher::AccumulatedTime(const TCallback& callback) const {
  const int32_t index = IndexOf(callback);
  return index == -1 ? 0.0f : mTimers[index].mAccumulated;
}

void TTimerDispatcher::Add(TTimerType type, const TCallback& callback, int32_t interval) {
  // A callback has one entry whatever its type, so a frame timer can't be added beside its
  // millisecond timer.
  if (HasTimer(callback)) {
    return;
  }
  TTimerEntry entry;
  entry.mType = type;
  entry.mCallback = callback;
  entry.mInterval = interval;
  mTimers.Append(entry);
}

void TTimerDispatcher::AddTimer(const TCallback& callback, int32_t intervalMs) {
  Add(kMillisecondTimer, callback, intervalMs);
}

void TTimerDispatcher::AddFrameTimer(const TCallback& callback, int32_t intervalFrames) {
  Add(kFrameTimer, callback, intervalFrames);
}

void TTimerDispatcher::RemoveTimer(const TCallback& callback) {
  const int32_t index = IndexOf(callback);
  if (index == -1) {
    return;
  }
  if (mCurrentIndex != -1) {
    if (index == mCurrentIndex) {
      mCurrentRemoved = true;
    }
    // Keeps the loop in step as later entries move down. With entry 2 running, removing entry 1
    // sets the index to 1, where the running entry now lies, and the loop goes on with 2.
    if (index <= mCurrentIndex) {
      --mCurrentIndex;
    }
  }
  mTimers.RemoveAt(index);
}

bool TTimerDispatcher::HandleApplicationEvent(const TApplicationEvent& event) {
  const bool frame = IsEventOf<TBeginOfNewFrameEvent>(event);
  if (!frame && !IsEventOf<TGuiIdleEvent>(event)) {
    return true;
  }
  // The time keeps gathering until the document lets its notifications go.
  if (ApplicationDocumentHoldsNotifications()) {
    return true;
  }
  const uint64_t now = mpClock();
  const float elapsed = static_cast<float>(now - mDispatchStart);
  mDispatchStart = now;

  // A callback may cause another dispatch; the outer loop gets its position back when the inner
  // one ends.
  const int32_t savedIndex = mCurrentIndex;
  const bool savedRemoved = mCurrentRemoved;
  TScopeExit restore([this, savedIndex, savedRemoved] {
    mCurrentIndex = savedIndex;
    mCurrentRemoved = savedRemoved;
  });
  for (mCurrentIndex = 0; mCurrentIndex < mTimers.Count(); ++mCurrentIndex) {
    mCurrentRemoved = false;
    TTimerEntry& entry = mTimers[mCurrentIndex];
    // A copy, because the callback may remove its own entry while it runs.
    const TCallback callback = entry.mCallback;
    if (entry.mType == kMillisecondTimer) {
      entry.mAccumulated += elapsed;
      if (entry.mAccumulated >= static_cast<float>(entry.mInterval)) {
        callback();
        // Callbacks may add timers and move the list: look the entry up anew.
        if (!mCurrentRemoved) {
          TTimerEntry& ran = mTimers[mCurrentIndex];
          const float interval = static_cast<float>(ran.mInterval);
          // Late by two intervals or more: the backlog is dropped.
          ran.mAccumulated = ran.mAccumulated >= 2.0f * interval
                                 ? 0.0f
                                 : std::fmod(ran.mAccumulated - interval, interval);
        }
      }
    } else if (frame) {
      entry.mAccumulated += 1.0f;
      if (entry.mAccumulated >= static_cast<float>(entry.mInterval)) {
        callback();
        if (!mCurrentRemoved) {
          mTimers[mCurrentIndex].mAccumulated = 0.0f;
        }
      }
    }
  }
  return true;
}

}  // namespace velmora
