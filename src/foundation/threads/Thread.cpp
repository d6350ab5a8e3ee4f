/*
 * Starts detached threads, tracks them by id until they finish, and sets their nice value and
 * real-time scheduling. StartThread fills a heap record, puts a new id into a shared set and
 * creates the thread; ThreadStartRoutine then sets up instance, priority and role, runs the
 * function, undoes the set-up and takes the id out again. WaitForThreadEnd watches that set, not a
 * pthread handle, so an id must go in before its thread exists and come out after the last
 * clean-up.
 */
#include "foundation/threads/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/ThreadsLog.h"

namespace velmora {

namespace {

// Everything the new thread needs, on the heap so that StartThread may return first.
// ThreadStartRoutine deletes it; StartThread does so only when no thread was created.
struct TStartRecord {
  int32_t mInstanceIndex;
  TThreadFunction mFunction;
  void* mData;
  TThreadRole mRole;
  int32_t mPriorityLevel;
  TThreadId mId;
  char mName[16];
};

// Threads started and not yet finished, so that owners can wait for them.
struct TRunningThreads {
  std::mutex mMutex;
  std::condition_variable mEnded;
  std::set<TThreadId> mIds;
  // Only counts up, so a late wait on a finished thread cannot hit a newer one with the same id.
  // Starting at 1 keeps 0 free for failure.
  TThreadId mNextId = 1;
};

TRunningThreads& RunningThreads() {
  static TRunningThreads* sThreads = new TRunningThreads;  // outlives exit-time threads
  return *sThreads;
}

constinit std::atomic<bool> sRealTimeRefusalLogged{false};

void LogRealTimeRefusedOnce(int error) {
  if (!sRealTimeRefusalLogged.exchange(true)) {
    LogThreadsFormat("Threads",
                     "Real-time thread priorities are not available (%s). Running at normal "
                     "priority.",
                     std::strerror(error));
  }
}

void* ThreadStartRoutine(void* argument) {
  auto* record = static_cast<TStartRecord*>(argument);
  pthread_setname_np(pthread_self(), record->mName);
  uint32_t result = 0;
  {
    // The context ends with this block, before the id leaves the set, so a waiter that goes on
    // finds the thread already out of its instance.
    TScopedInstanceContext context(record->mInstanceIndex);
    SetThreadPriorityLevel(record->mPriorityLevel);

    int32_t taskPriority = -1;
    switch (record->mRole) {
      case kThreadRoleMidi:
      case kThreadRoleMidiServer:
        taskPriority = 2;
        break;
      case kThreadRoleAudio:
        taskPriority = 1;
        break;
      case kThreadRoleGui:
      case kThreadRoleGuiIdle:
      case kThreadRoleFile:
      case kThreadRoleFilePreload:
        break;
      // The remaining roles, none included, get real-time scheduling only by level: highest gives
      // task priority 0, time critical gives 1, and any other level leaves -1, which skips the
      // join.
      default:
        if (record->mPriorityLevel == kThreadPriorityHighest) {
          taskPriority = 0;
        } else if (record->mPriorityLevel == kThreadPriorityTimeCritical) {
          taskPriority = 1;
        }
        break;
    }
    const intptr_t task = taskPriority >= 0 ? JoinProAudioTask(taskPriority) : 0;

    TThreadManager* manager = record->mRole != kThreadRoleNone ? TThreadManager::Instance() : nullptr;
    if (manager) {
      manager->RegisterCurrentThread(record->mRole);
    }
    result = record->mFunction(record->mData);
    if (manager) {
      manager->UnregisterCurrentThread(record->mRole);
    }
    if (task) {
      LeaveProAudioTask(task);
    }
  }
  const TThreadId id = record->mId;
  delete record;

  TRunningThreads& running = RunningThreads();
  {
    std::lock_guard<std::mutex> lock(running.mMutex);
    running.mIds.erase(id);
  }
  running.mEnded.notify_all();
  return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

}  // namespace

TThreadId StartThread(TThreadFunction function, void* data, TThreadRole role, int32_t priorityLevel,
                      const char* name) {
  auto* record = new TStartRecord{CurrentInstanceIndex(), function, data, role, priorityLevel, 0, {}};
  const char* threadName = name ? name : ThreadRoleName(role);
  // The array starts zeroed and at most 15 bytes are copied, so the name always ends in a zero.
  std::strncpy(record->mName, threadName ? threadName : "Velmora", sizeof(record->mName) - 1);

  TRunningThreads& running = RunningThreads();
  {
    std::lock_guard<std::mutex> lock(running.mMutex);
    record->mId = running.mNextId++;
    running.mIds.insert(record->mId);
  }
  // Copied now, because once pthread_create succeeds the new thread may finish and delete the
  // record before this function returns.
  const TThreadId id = record->mId;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, &ThreadStartRoutine, record);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    LogThreadsFormat("System", "Creating a new thread failed with the error: '%s'!",
                     SystemErrorText(error).CString());
    {
      std::lock_guard<std::mutex> lock(running.mMutex);
      running.mIds.erase(id);
    }
    delete record;
    return 0;
  }
  return id;
}

// A thread must not wait for its own id without limit: the id leaves the set only after the
// thread's function has returned.
bool WaitForThreadEnd(TThreadId id, int milliseconds) {
  TRunningThreads& running = RunningThreads();
  std::unique_lock<std::mutex> lock(running.mMutex);
  auto ended = [&] { return running.mIds.count(id) == 0; };
  if (milliseconds < 0) {
    running.mEnded.wait(lock, ended);
    return true;
  }
  return running.mEnded.wait_for(lock, std::chrono::milliseconds(milliseconds), ended);
}

void SetThreadPriorityLevel(int32_t level) {
  // Nice values of the calling thread (Linux applies them per thread).
  static constexpr int kNiceByLevel[] = {19, 10, 0, -5, -10, -15};
  if (level < kThreadPriorityLowest || level > kThreadPriorityTimeCritical) {
    return;
  }
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  if (setpriority(PRIO_PROCESS, tid, kNiceByLevel[level]) != 0) {
    setpriority(PRIO_PROCESS, tid, 0);
  }
}

intptr_t JoinProAudioTask(int32_t taskPriority) {
  const int minimum = sched_get_priority_min(SCHED_FIFO);
  const int maximum = sched_get_priority_max(SCHED_FIFO);
  // Leave the top priorities to the system's own real-time threads.
  static constexpr int kOffsetByTask[] = {30, 40, 50};
  const int index = taskPriority < 0 ? 0 : (taskPriority > 2 ? 2 : taskPriority);
  sched_param parameters{};
  // On Linux SCHED_FIFO runs from 1 to 99, so task priority 2 gives min(99, 1 + 50) = 51; a task
  // priority of 5 is clamped to index 2 and gives the same.
  parameters.sched_priority = std::min(maximum, minimum + kOffsetByTask[index]);
  const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
  if (error != 0) {
    LogRealTimeRefusedOnce(error);
    return 0;
  }
  // Offset by one, so that task priority 0 returns 1 and differs from the 0 that means refused.
  return 1 + index;
}

void LeaveProAudioTask(intptr_t task) {
  if (task == 0) {
    return;
  }
  sched_param parameters{};
  // SCHED_OTHER accepts no static priority but 0.
  parameters.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &parameters);
}

void ThrowOutOfStackMemory() {
  throw TReadableException("Fatal Error: Running out of stack memory.");
}

}  // namespace velmora
