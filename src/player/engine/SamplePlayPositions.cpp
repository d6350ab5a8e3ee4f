/*
 * Passes a column's voice positions from the rendering thread to reader threads through a sequence
 * lock. Publish makes mSequence odd, rewrites the slots, count and stamp, then makes it even
 * again. The three read methods share ReadSlots, which collects matching slots and discards them
 * if the sequence moved meanwhile. Only one thread may publish at a time, since the sequence is
 * raised by separate load and store and mWrittenCount is not atomic.
 */
#include "player/engine/SamplePlayPositions.h"

#include <algorithm>
#include <thread>

namespace velmora {

namespace {

// A reader that keeps meeting a render (its thread may be preempted while
// it writes) gives up until the next paint.
constexpr int32_t kReadAttempts = 64;

}  // namespace

void TSamplePlayPositionBoard::Publish(uint32_t stamp, const TVoice* voices, int32_t count) {
  count = std::clamp(count, 0, kVoices);
  // Empty after empty only renews the stamp: the count is already 0, and with the sequence
  // untouched no reader has to retry.
  if (count == 0 && mWrittenCount == 0) {
    mStamp.store(stamp, std::memory_order_relaxed);
    return;
  }
  // The odd number must become visible before the slot values do, which the release fence ensures:
  // a reader that caught a new value then also finds the sequence changed. The first full write
  // goes from 0 to 1 and ends at 2.
  const uint32_t sequence = mSequence.load(std::memory_order_relaxed);
  mSequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (int32_t i = 0; i < count; ++i) {
    TSlot& slot = mSlots[i];
    slot.mInstrument.store(voices[i].mInstrument, std::memory_order_relaxed);
    slot.mSample.store(voices[i].mSample, std::memory_order_relaxed);
    slot.mFrame.store(voices[i].mFrame, std::memory_order_relaxed);
    slot.mSliceOffset.store(voices[i].mSliceOffset, std::memory_order_relaxed);
    slot.mRightShare.store(voices[i].mRightShare, std::memory_order_relaxed);
    slot.mModulationSet.store(voices[i].mModulationSet, std::memory_order_relaxed);
    slot.mHeldAge.store(voices[i].mHeldAge, std::memory_order_relaxed);
    slot.mReleaseAge.store(voices[i].mReleaseAge, std::memory_order_relaxed);
    // Entries past the clamped count keep old values; readers stop at mDeviceCount and never reach
    // them.
    const int32_t devices = std::clamp(voices[i].mDeviceCount, 0, kDevicePositions);
    for (int32_t d = 0; d < devices; ++d) {
      slot.mDevices[d].store(voices[i].mDevices[d], std::memory_order_relaxed);
      slot.mDevicePositions[d].store(voices[i].mDevicePositions[d], std::memory_order_relaxed);
    }
    slot.mDeviceCount.store(devices, std::memory_order_relaxed);
  }
  mCount.store(count, std::memory_order_relaxed);
  mStamp.store(stamp, std::memory_order_relaxed);
  mSequence.store(sequence + 2, std::memory_order_release);
  mWrittenCount = count;
}

// Matches gather in a local array, so `out` stays untouched until a pass proves consistent. A
// result of 0 means no match, a stale board or no consistent pass within the attempts. `take` can
// run again on the same slot, so it must do nothing but fill its value.
template <typename TValue, typename TTake>
int32_t TSamplePlayPositionBoard::ReadSlots(uint32_t stamp, TValue* out, int32_t capacity,
                                            TTake take) const {
  if (capacity <= 0) {
    return 0;
  }
  TValue found[kVoices];
  for (int32_t attempt = 0; attempt < kReadAttempts; ++attempt) {
    const uint32_t before = mSequence.load(std::memory_order_acquire);
    if (before & 1u) {
      std::this_thread::yield();
      continue;
    }
    // A render may have published after the reader took its number; the
    // difference wraps with the counts.
    const bool fresh =
        static_cast<int32_t>(stamp - mStamp.load(std::memory_order_relaxed)) <= 1;
    // For stamp 10, a board stamped 9, 10 or 11 is fresh and one stamped 8 is stale.
    const int32_t count = fresh ? std::clamp(mCount.load(std::memory_order_relaxed), 0, kVoices)
                                : 0;
    int32_t matched = 0;
    for (int32_t i = 0; i < count; ++i) {
      // A refused slot leaves `matched` where it is, so the next one overwrites whatever `take`
      // stored; ReadModulationAges relies on this.
      if (take(mSlots[i], found[matched])) ++matched;
    }
    // Keeps the slot loads ahead of the second look at the sequence; without it a mixed copy could
    // pass the check.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (mSequence.load(std::memory_order_relaxed) != before) {
      std::this_thread::yield();
      continue;
    }
    const int32_t taken = std::min(matched, capacity);
    std::copy(found, found + taken, out);
    return taken;
  }
  return 0;
}

int32_t TSamplePlayPositionBoard::Read(uint32_t stamp, int32_t instrument, int32_t sample,
                                       bool inMaster, TSamplePlayPosition* positions,
                                       int32_t capacity) const {
  return ReadSlots(stamp, positions, capacity, [&](const TSlot& slot, TSamplePlayPosition& position) {
    if (slot.mInstrument.load(std::memory_order_relaxed) != instrument ||
        slot.mSample.load(std::memory_order_relaxed) != sample) {
      return false;
    }
    // Frame 100 of a slice with offset 4000 reads as 4100 in the master sample.
    const int32_t offset = inMaster ? slot.mSliceOffset.load(std::memory_order_relaxed) : 0;
    position = TSamplePlayPosition{slot.mFrame.load(std::memory_order_relaxed) + offset,
                                   slot.mRightShare.load(std::memory_order_relaxed)};
    return true;
  });
}

int32_t TSamplePlayPositionBoard::ReadModulationAges(uint32_t stamp, int32_t instrument, int32_t set,
                                                     bool released, float* ages,
                                                     int32_t capacity) const {
  if (set < 0) {
    return 0;
  }
  return ReadSlots(stamp, ages, capacity, [&](const TSlot& slot, float& age) {
    if (slot.mInstrument.load(std::memory_order_relaxed) != instrument ||
        slot.mModulationSet.load(std::memory_order_relaxed) != set) {
      return false;
    }
    // An age of -1 marks the other state, so the sign test drops voices that are not in the state
    // asked for.
    age = (released ? slot.mReleaseAge : slot.mHeldAge).load(std::memory_order_relaxed);
    return age >= 0.0f;
  });
}

int32_t TSamplePlayPositionBoard::ReadDevicePositions(uint32_t stamp, int32_t instrument,
                                                      int32_t set, uintptr_t device,
                                                      float* positions, int32_t capacity) const {
  if (set < 0 || device == 0) {
    return 0;
  }
  return ReadSlots(stamp, positions, capacity, [&](const TSlot& slot, float& position) {
    if (slot.mInstrument.load(std::memory_order_relaxed) != instrument ||
        slot.mModulationSet.load(std::memory_order_relaxed) != set) {
      return false;
    }
    const int32_t count =
        std::clamp(slot.mDeviceCount.load(std::memory_order_relaxed), 0, kDevicePositions);
    for (int32_t d = 0; d < count; ++d) {
      if (slot.mDevices[d].load(std::memory_order_relaxed) == device) {
        position = slot.mDevicePositions[d].load(std::memory_order_relaxed);
        return true;
      }
    }
    return false;
  });
}

}  // namespace velmora
