#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/threads/ThreadRole.h"

namespace velmora {

// Every thread of the system starts here: the new thread works in its
// creator's plug-in instance for its whole life, gets its priority level
// and, by role, real-time scheduling, and holds its role while it runs.

using TThreadFunction = uint32_t (*)(void* data);
using TThreadId = uint64_t;

// Priority levels: 0 lowest, 1 below normal, 2 normal, 3 above normal,
// 4 highest, 5 time critical; any other level leaves the priority as is.
enum : int32_t {
  kThreadPriorityLowest = 0,
  kThreadPriorityBelowNormal = 1,
  kThreadPriorityNormal = 2,
  kThreadPriorityAboveNormal = 3,
  kThreadPriorityHighest = 4,
  kThreadPriorityTimeCritical = 5
};

// Returns the new thread's id, or 0 when it could not be started (logged).
// The thread is named `name` (at most 15 characters are kept), or after its
// role when no name is given.
TThreadId StartThread(TThreadFunction function, void* data, TThreadRole role, int32_t priorityLevel,
                      const char* name = nullptr);

// Waits until a thread made by StartThread has finished, including its own
// clean-up. True when it ended within the time (a negative time waits
// without limit); an unknown or finished id gives true at once.
bool WaitForThreadEnd(TThreadId id, int milliseconds = -1);

// Sets the calling thread's priority level. Levels above normal need rights
// the system may refuse; the thread then stays at normal priority.
void SetThreadPriorityLevel(int32_t level);

// Real-time scheduling for audio and MIDI work, task priority 0 normal,
// 1 high, 2 critical. Returns a handle for LeaveProAudioTask, or 0 when the
// system does not allow real-time scheduling (logged once per process).
intptr_t JoinProAudioTask(int32_t taskPriority);
void LeaveProAudioTask(intptr_t task);

// Places an array of `count` 8-byte elements in caller-provided stack
// memory of StackArraySize bytes (for example from alloca).
constexpr size_t kStackArrayAlignment = 16;
constexpr size_t StackArraySize(size_t count) {
  return count * 8 + kStackArrayAlignment - 1;
}

template <typename T>
class TStackArray {
  static_assert(sizeof(T) == 8, "stack arrays hold 8-byte elements");

 public:
  explicit TStackArray(size_t count) : mCount(count) {}
  // Throws TReadableException "Fatal Error: Running out of stack memory."
  // when the memory is null while elements are needed.
  void Attach(void* memory);
  T& operator[](size_t index) { return mpData[index]; }
  size_t Count() const { return mCount; }
  T* Data() { return mpData; }

 private:
  T* mpData = nullptr;
  size_t mCount;
};

[[noreturn]] void ThrowOutOfStackMemory();

template <typename T>
void TStackArray<T>::Attach(void* memory) {
  if (!memory) {
    if (mCount > 0) {
      ThrowOutOfStackMemory();
    }
    mpData = nullptr;
    return;
  }
  const auto address = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t aligned = (address + kStackArrayAlignment - 1) & ~(kStackArrayAlignment - 1);
  mpData = reinterpret_cast<T*>(aligned);
}

}  // namespace velmora
