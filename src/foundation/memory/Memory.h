#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Every allocation of the system goes through these routines. When the heap
// fails, requests below 1 MiB are served from the process-wide emergency
// reserve (the first use warns the user once); anything else raises
// TOutOfMemoryException.

// Null for size 0. The tag names the class or allocator that asks; it is
// passed on to the heap and not kept.
void* MemAlloc(const char* tag, size_t size);
void* MemAllocUntagged(size_t size);
// count zeroed 32-bit elements from the heap; no reserve.
void* MemCalloc(size_t count);
// A reserve block stays in the reserve, a heap block in the heap.
void* MemRealloc(void* block, size_t size);
// Null is ignored; nothing is freed once the module is detached.
void MemFree(void* block);

// alignment: a power of two. Null for size 0.
void* MemAllocAligned(size_t size, size_t alignment, const char* tag = nullptr);
void MemFreeAligned(void* block);

size_t SystemPageSize();

// A count of 0 does nothing; MoveBytes allows overlap.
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

// ---- the emergency reserve

// Requests from this size on never touch the reserve.
constexpr size_t kEmergencyReserveRequestLimit = 1048576;

// Made during static initialisation (also on first use, whichever comes
// first); the shutdown gives the cushion back if it is still held.
void InitEmergencyMemoryReserve();
void ShutdownEmergencyMemoryReserve();

bool IsEmergencyReserveBlock(const void* block);
// Set on the first use of the reserve, never cleared.
bool EmergencyReserveWarned();
bool EmergencyReserveHoldsCushion();

// ---- the heap below the routines

// The runtime heap the routines ask first. Tests install a failing one to
// drive the reserve; every block a heap hands out must be released by the
// same heap's free.
struct TRuntimeHeap {
  void* (*mAlloc)(const char* tag, size_t size);
  void* (*mRealloc)(void* block, size_t size);
  void (*mFree)(void* block);
  void* (*mAllocAligned)(const char* tag, size_t size, size_t alignment);
  void (*mFreeAligned)(void* block);
};

// The C library's heap.
const TRuntimeHeap& CRuntimeHeap();
// Installs a heap (null: the C heap) and returns the one used before.
const TRuntimeHeap* SetRuntimeHeap(const TRuntimeHeap* heap);

}  // namespace velmora
