#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace velmora {

namespace {

std::atomic<uint64_t> gAllocations{0};
// Constant-initialised: counting never allocates, not even on a new thread.
thread_local uint64_t tAllocations = 0;

void CountAllocation() {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  ++tAllocations;
}

}  // namespace

uint64_t AllocationCounter::Count() { return gAllocations.load(std::memory_order_relaxed); }

uint64_t AllocationCounter::ThreadCount() { return tAllocations; }

}  // namespace velmora

// The hooks and the stand-ins are called from C: they live outside the
// project namespace, as the C library's own names must.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// Exported by the sanitizer runtimes; GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void OnMalloc(const volatile void*, std::size_t) { velmora::CountAllocation(); }
void OnFree(const volatile void*) {}
[[maybe_unused]] const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

}  // namespace

#else

// glibc's allocator behind its public names; free stays glibc's own.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);

void* malloc(std::size_t size) noexcept {
  velmora::CountAllocation();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  velmora::CountAllocation();
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
  velmora::CountAllocation();
  return __libc_realloc(block, size);
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, bytes);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  velmora::CountAllocation();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pBlock = memalign(alignment, size);
  if (!pBlock) return ENOMEM;
  *block = pBlock;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  velmora::CountAllocation();
  return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept {
  velmora::CountAllocation();
  return __libc_pvalloc(size);
}
}

#endif
