#include "support/RealtimeProbe.h"
#include "support/ThreadPageFaults.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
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
constexpr uint64_t kCallsDescribed = 3;
constexpr size_t kStackPagesScanned = 8;
constexpr size_t kPageBytes = 4096;
constexpr int kReturnAddressesShown = 24;

// The sanitizer tree's type check of a virtual call, on a miss in its
// cache, probes memory through a pipe: four system calls of the runtime's
// own. The cache is shared by every thread of the process, so other
// threads evict the watched thread's entries at random; calls made inside
// the check are not the watched code's and are not counted.
thread_local std::atomic<bool> tInTypeCheck{false};
// The watched thread's flag, read by the supervisor while that thread
// waits inside a call.
std::atomic<const std::atomic<bool>*> gWatchedInTypeCheck{nullptr};

#if defined(__SANITIZE_ADDRESS__)
using TTypeCheck = void (*)(void*, uintptr_t, uintptr_t);

TTypeCheck RuntimeTypeCheck(const char* name) {
  return reinterpret_cast<TTypeCheck>(dlsym(RTLD_NEXT, name));
}

// Looked up before any test runs: the lookup may allocate.
TTypeCheck gTypeCheck = RuntimeTypeCheck("__ubsan_handle_dynamic_type_cache_miss");
TTypeCheck gTypeCheckAbort = RuntimeTypeCheck("__ubsan_handle_dynamic_type_cache_miss_abort");

// On a miss in its small cache the runtime looks in a table of the
// type/vtable pairs it has passed before; only a pair it has not seen makes
// it probe the object's memory, through a pipe of its own. With no
// descriptor left for that pipe (a test uses them all up so that no file
// can be opened) it takes a sound object for one of no type and reports
// it: that check cannot tell then and is left out. Only pairs not yet seen
// passing are probed for, since a pipe on every miss would slow the tests
// down several times. The checked code's errno is kept: the check sits
// inside any expression.
constexpr size_t kPassedPairs = 1 << 16;
std::atomic<uintptr_t> gPassedPairs[kPassedPairs];

bool RuntimeCanProbeMemory(uintptr_t hash) {
  if (gPassedPairs[hash % kPassedPairs].load(std::memory_order_relaxed) == hash) return true;
  const int savedErrno = errno;
  int ends[2];
  const bool made = pipe2(ends, O_CLOEXEC) == 0;
  if (made) {
    close(ends[0]);
    close(ends[1]);
  }
  errno = savedErrno;
  return made;
}

void RunTypeCheck(TTypeCheck& check, const char* name, void* data, uintptr_t pointer,
                  uintptr_t hash) {
  if (!check) check = RuntimeTypeCheck(name);
  tInTypeCheck.store(true);
  if (RuntimeCanProbeMemory(hash)) {
    check(data, pointer, hash);
    gPassedPairs[hash % kPassedPairs].store(hash, std::memory_order_relaxed);
  }
  tInTypeCheck.store(false);
}
#endif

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

// What the supervisor keeps of a counted call: its number and arguments,
// and a copy of the top of the calling thread's stack. It neither allocates
// nor looks up symbols, since the waiting call may hold the lock either
// needs; the copy is read after the thread was joined.
struct TCallSeen {
  seccomp_data mData;
  size_t mWords;
  uintptr_t mStack[kStackPagesScanned * kPageBytes / sizeof(uintptr_t)];
};
TCallSeen gCallsSeen[kCallsDescribed];

// The stack pointer of the task waiting in a system call; 0 when unknown.
uintptr_t StackPointerOf(pid_t task) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", int(task));
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[512];
  const ssize_t length = read(file, text, sizeof text - 1);
  close(file);
  if (length <= 0) return 0;
  text[length] = 0;
  // The number, six arguments, then the stack pointer.
  char* field = text;
  for (int i = 0; i < 7; ++i) {
    field = std::strchr(field, ' ');
    if (!field) return 0;
    ++field;
  }
  return std::strtoull(field, nullptr, 16);
}

void Keep(const seccomp_notif& notification, TCallSeen& seen) {
  seen.mData = notification.data;
  seen.mWords = 0;
  const uintptr_t stack = StackPointerOf(pid_t(notification.pid));
  if (stack == 0) return;
  // Page by page through the kernel: the stack may end within the stretch,
  // and a read past its end must fail, not fault.
  iovec local{seen.mStack, sizeof seen.mStack};
  iovec remote[kStackPagesScanned];
  const uintptr_t page = stack & ~(kPageBytes - 1);
  for (size_t i = 0; i < kStackPagesScanned; ++i) {
    const uintptr_t start = i == 0 ? stack : page + i * kPageBytes;
    remote[i] = {reinterpret_cast<void*>(start), size_t(page + (i + 1) * kPageBytes - start)};
  }
  const ssize_t bytes = process_vm_readv(getpid(), &local, 1, remote, kStackPagesScanned, 0);
  seen.mWords = bytes > 0 ? size_t(bytes) / sizeof(uintptr_t) : 0;
}

// The word's symbol when it points into code of a loaded object.
bool SymbolOf(uintptr_t word, std::string& name) {
  Dl_info info{};
  if (word < kPageBytes || dladdr(reinterpret_cast<void*>(word), &info) == 0 || !info.dli_sname) {
    return false;
  }
  int status = 0;
  char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
  name = status == 0 && demangled ? demangled : info.dli_sname;
  std::free(demangled);
  return true;
}

// The call's number and arguments, then the words on its stack that point
// into named code, innermost first: a scan, not an unwind, so a stale word
// may show up among the real return addresses.
std::string Describe(const TCallSeen& seen) {
  std::ostringstream text;
  text << "system call " << seen.mData.nr << " (";
  for (int i = 0; i < 6; ++i) {
    text << (i ? ", " : "") << "0x" << std::hex << seen.mData.args[i] << std::dec;
  }
  text << ")\n";
  int shown = 0;
  for (size_t i = 0; i < seen.mWords && shown < kReturnAddressesShown; ++i) {
    std::string name;
    if (SymbolOf(seen.mStack[i], name)) {
      text << "  " << name << "\n";
      ++shown;
    }
  }
  return text.str();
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
    auto* notification = reinterpret_cast<seccomp_notif*>(request);
    const std::atomic<bool>* inTypeCheck = gWatchedInTypeCheck.load();
    const bool counted = gCounting.load() && !(inTypeCheck && inTypeCheck->load());
    if (counted) {
      const uint64_t index = gSystemCalls.fetch_add(1);
      if (index < kCallsDescribed) Keep(*notification, gCallsSeen[index]);
    }
    auto* answer = reinterpret_cast<seccomp_notif_resp*>(response);
    std::memset(response, 0, gSizes.seccomp_notif_resp);
    answer->id = notification->id;
    answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer);
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __ubsan_handle_dynamic_type_cache_miss(void* data, uintptr_t pointer,
                                                       uintptr_t hash) {
  RunTypeCheck(gTypeCheck, "__ubsan_handle_dynamic_type_cache_miss", data, pointer, hash);
}

extern "C" void __ubsan_handle_dynamic_type_cache_miss_abort(void* data, uintptr_t pointer,
                                                             uintptr_t hash) {
  RunTypeCheck(gTypeCheckAbort, "__ubsan_handle_dynamic_type_cache_miss_abort", data, pointer,
               hash);
}
#endif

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
  // Read before system calls count: getrusage is one.
  mPageFaultsAtBegin = ThreadPageFaults();
  gCounting.store(true);
  mLocksAtBegin = LockCounter::ThreadCount();
  mAllocationsAtBegin = AllocationCounter::ThreadCount();
}

void TRealtimeProbe::End() {
  if (!mMarked) return;
  mCounts.mAllocations += AllocationCounter::ThreadCount() - mAllocationsAtBegin;
  mCounts.mLocks += LockCounter::ThreadCount() - mLocksAtBegin;
  gCounting.store(false);
  mCounts.mPageFaults += ThreadPageFaults() - mPageFaultsAtBegin;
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
    gWatchedInTypeCheck.store(&tInTypeCheck);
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
  gWatchedInTypeCheck.store(nullptr);
  const int listener = gListener.load();
  if (listener >= 0) close(listener);
  counts.mSystemCalls = gSystemCalls.load();
  counts.mSystemCallsWatched = listener >= 0;
  for (uint64_t i = 0; i < counts.mSystemCalls && i < kCallsDescribed; ++i) {
    counts.mSystemCallsSeen += Describe(gCallsSeen[i]);
  }
  return counts;
}

}  // namespace velmora
