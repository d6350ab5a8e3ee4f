#pragma once

#include <cstddef>
#include <cstdint>

// Every allocation of the system goes through these routines. When the heap
// fails, requests below 1 MiB are served from the process-wide emergency
// reserve; anything else raises TOutOfMemoryException.

void* MemAlloc(const char* tag, size_t size);
void* MemAllocUntagged(size_t size);
void* MemCalloc(size_t count);
void* MemRealloc(void* block, size_t size);
void MemFree(void* block);

void* MemAllocAligned(size_t size, size_t alignment);
void MemFreeAligned(void* block);

size_t SystemPageSize();

void CopyBytes(void* dest, const void* source, size_t count);
void MoveBytes(void* dest, const void* source, size_t count);
void FillBytes(void* dest, uint8_t value, size_t count);
void FillWords(void* dest, uint16_t value, size_t count);
void FillDWords(void* dest, uint32_t value, size_t count);
void ZeroBytes(void* dest, size_t count);
void MemCopy(void* dest, const void* source, size_t count);

// Raises TOutOfMemoryException with the prepared text; defined with the
// exceptions so that this header needs no string class.
[[noreturn]] void ThrowOutOfMemoryException();
