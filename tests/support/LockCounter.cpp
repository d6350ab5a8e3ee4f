#include "support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace velmora {

namespace {

using TLockFunction = int (*)(pthread_mutex_t*);

thread_local uint64_t tLocks = 0;
std::atomic<TLockFunction> gLock{nullptr};
std::atomic<TLockFunction> gTryLock{nullptr};

// The C library's function, looked up on first use: no guard that could
// itself lock.
TLockFunction NextFunction(std::atomic<TLockFunction>& slot, const char* name) {
  TLockFunction function = slot.load(std::memory_order_acquire);
  if (!function) {
    function = reinterpret_cast<TLockFunction>(dlsym(RTLD_NEXT, name));
    slot.store(function, std::memory_order_release);
  }
  return function;
}

int CountedLock(pthread_mutex_t* mutex) {
  ++tLocks;
  return NextFunction(gLock, "pthread_mutex_lock")(mutex);
}

int CountedTryLock(pthread_mutex_t* mutex) {
  ++tLocks;
  return NextFunction(gTryLock, "pthread_mutex_trylock")(mutex);
}

}  // namespace

uint64_t LockCounter::ThreadCount() { return tLocks; }

}  // namespace velmora

// Replacements of the C library's functions live in the global namespace.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) { return velmora::CountedLock(mutex); }
extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  return velmora::CountedTryLock(mutex);
}
