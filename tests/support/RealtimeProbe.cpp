#include "support/RealtimeProbe.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

namespace velmora {

namespace {

// The listener's descriptor while a probe runs: -1 before the worker made
// it, -2 when the kernel refused.
std::atomic<int> gListener{-1};
std::atomic<bool> gCounting{false};
std::atomic<bool> gWorkerJoined{false};
std::atomic<bool> gSupervisorStarted{false};
std::atomic<uint64_t> gSystemCalls{0};

// The listener's request and answer sizes, asked for before the listener
// exists: once it does, every system call of the watched thread waits for
// an answer, and a supervisor that gave up would leave the thread hanging.
seccomp_notif_sizes gSizes{};
constexpr size_t kMessageBytes = 1024;

// Answering "go on" needs a kernel of 5.5 or later; older kernels refuse
// the answer and the watched call would never return.
bool KernelAnswersGoOn() {
  utsname name{};
  if (uname(&name) != 0) return false;
  int major = 0, minor = 0;
  if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 5 || (major == 5 && minor >= 5);
}

// Answers every system call of the watched thread with "go on", counting
// those made while a stretch is marked, until the thread has been joined:
// it makes calls of its own up to its very end (stack release, exit), and
// no delay of the scheduler may leave one of them unanswered.
void Supervise(int listener) {
  alignas(16) char request[kMessageBytes];
  alignas(16) char response[kMessageBytes];
  while (!gWorkerJoined.load()) {
    pollfd entry{listener, POLLIN, 0};
    if (poll(&entry, 1, 20) <= 0) continue;
    if (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    std::memset(request, 0, gSizes.seccomp_notif);
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) continue;
    if (gCounting.load()) gSystemCalls.fetch_add(1);
    auto* notification = reinterpret_cast<seccomp_notif*>(request);
    auto* answer = reinterpret_cast<seccomp_notif_resp*>(response);
    std::memset(response, 0, gSizes.seccomp_notif_resp);
    answer->id = notification->id;
    answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer);
  }
}

}  // namespace

bool TRealtimeProbe::InstallListener() {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's runtime makes system calls of its own inside the
  // watched code (its clocks and shadow memory); only the other builds count.
  return false;
#endif
  if (!KernelAnswersGoOn()) return false;
  if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &gSizes) != 0) return false;
  if (gSizes.seccomp_notif > kMessageBytes || gSizes.seccomp_notif_resp > kMessageBytes)
    return false;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  sock_filter everything[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF)};
  sock_fprog program{1, everything};
  const long listener =
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
  if (listener < 0) return false;
  gListener.store(int(listener));
  return true;
}

void TRealtimeProbe::Begin() {
  if (gListener.load() == -1 && !InstallListener()) gListener.store(-2);
  if (mMarked) return;
  mMarked = true;
  gCounting.store(true);
  mLocksAtBegin = LockCounter::ThreadCount();
  mAllocationsAtBegin = AllocationCounter::ThreadCount();
}

void TRealtimeProbe::End() {
  if (!mMarked) return;
  mCounts.mAllocations += AllocationCounter::ThreadCount() - mAllocationsAtBegin;
  mCounts.mLocks += LockCounter::ThreadCount() - mLocksAtBegin;
  gCounting.store(false);
  mMarked = false;
}

TRealtimeCounts TRealtimeProbe::Run(const std::function<void(TRealtimeProbe&)>& body) {
  gListener.store(-1);
  gWorkerJoined.store(false);
  gSystemCalls.store(0);
  gSupervisorStarted.store(false);
  // The supervisor has started before the watched thread exists: a thread's
  // start-up allocates (the sanitizers' runtimes do), and an allocator lock
  // held by a watched call that waits for the supervisor would never free.
  std::thread supervisor([] {
    gSupervisorStarted.store(true);
    int listener;
    while ((listener = gListener.load()) == -1) std::this_thread::yield();
    if (listener >= 0) Supervise(listener);
  });
  while (!gSupervisorStarted.load()) std::this_thread::yield();
  TRealtimeCounts counts;
  std::thread worker([&body, &counts] {
    TRealtimeProbe probe;
    body(probe);
    probe.End();
    counts = probe.mCounts;
    // A body that never began still hands over.
    if (gListener.load() == -1) gListener.store(-2);
  });
  worker.join();
  gWorkerJoined.store(true);
  supervisor.join();
  const int listener = gListener.load();
  if (listener >= 0) close(listener);
  counts.mSystemCalls = gSystemCalls.load();
  counts.mSystemCallsWatched = listener >= 0;
  return counts;
}

}  // namespace velmora
