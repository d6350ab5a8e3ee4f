#include "foundation/memory/Memory.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Plain heap routines; the emergency reserve is layered on top of these.

void* MemAlloc(const char* /*tag*/, size_t size) {
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  if (!p) ThrowOutOfMemoryException();
  return p;
}

void* MemAllocUntagged(size_t size) { return MemAlloc(nullptr, size); }

void* MemCalloc(size_t count) {
  void* p = std::calloc(count ? count : 1, sizeof(uint32_t));
  if (!p) ThrowOutOfMemoryException();
  return p;
}

void* MemRealloc(void* block, size_t size) {
  void* p = std::realloc(block, size);
  if (!p && size > 0) ThrowOutOfMemoryException();
  return p;
}

void MemFree(void* block) { std::free(block); }

void* MemAllocAligned(size_t size, size_t alignment) {
  void* p = nullptr;
  if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size ? size : 1) != 0)
    ThrowOutOfMemoryException();
  return p;
}

void MemFreeAligned(void* block) { std::free(block); }

size_t SystemPageSize() {
  static const size_t sSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return sSize;
}

void CopyBytes(void* dest, const void* source, size_t count) {
  if (count) std::memcpy(dest, source, count);
}
void MoveBytes(void* dest, const void* source, size_t count) {
  if (count) std::memmove(dest, source, count);
}
void FillBytes(void* dest, uint8_t value, size_t count) {
  if (count) std::memset(dest, value, count);
}
void FillWords(void* dest, uint16_t value, size_t count) {
  auto* d = static_cast<uint16_t*>(dest);
  for (size_t i = 0; i < count; ++i) d[i] = value;
}
void FillDWords(void* dest, uint32_t value, size_t count) {
  auto* d = static_cast<uint32_t*>(dest);
  for (size_t i = 0; i < count; ++i) d[i] = value;
}
void ZeroBytes(void* dest, size_t count) { FillBytes(dest, 0, count); }
void MemCopy(void* dest, const void* source, size_t count) { CopyBytes(dest, source, count); }
