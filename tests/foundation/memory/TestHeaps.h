#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/memory/Memory.h"
#include "foundation/memory/MemoryHooks.h"

namespace velmora {

// Heaps for the tests of the memory routines. Frees always reach the C
// heap: blocks made before a heap was installed may be freed while it is.

// Refuses every request, so the routines fall back to the reserve.
class TFailingHeapScope {
 public:
  TFailingHeapScope() : mpPrevious(SetRuntimeHeap(&kHeap)) {}
  ~TFailingHeapScope() { SetRuntimeHeap(mpPrevious); }
  TFailingHeapScope(const TFailingHeapScope&) = delete;
  TFailingHeapScope& operator=(const TFailingHeapScope&) = delete;

 private:
  static void* Refuse(const char*, size_t) { return nullptr; }
  static void* RefuseRealloc(void*, size_t) { return nullptr; }
  static void* RefuseAligned(const char*, size_t, size_t) { return nullptr; }
  static void Free(void* block) { std::free(block); }
  static constexpr TRuntimeHeap kHeap = {Refuse, RefuseRealloc, Free, RefuseAligned, Free};

  const TRuntimeHeap* mpPrevious;
};

// Takes all the reserve gives, largest blocks first, into `blocks`; the
// heap below is expected to refuse.
inline void UseUpTheReserve(std::vector<void*>& blocks) {
  for (size_t size : {500000, 50000, 5000, 500, 50, 1}) {
    try {
      for (;;) blocks.push_back(MemAlloc("Test", size));
    } catch (...) {
    }
  }
}

// Refuses every request and holds all the reserve gives, so that the
// routines fail outright; everything goes back at the end.
class TExhaustedMemoryScope {
 public:
  TExhaustedMemoryScope() { UseUpTheReserve(mReserveBlocks); }
  ~TExhaustedMemoryScope() {
    for (void* block : mReserveBlocks) MemFree(block);
  }
  TExhaustedMemoryScope(const TExhaustedMemoryScope&) = delete;
  TExhaustedMemoryScope& operator=(const TExhaustedMemoryScope&) = delete;

 private:
  TFailingHeapScope mHeap;
  std::vector<void*> mReserveBlocks;
};

// Serves from the C heap and records the tags and the calls it sees.
class TRecordingHeapScope {
 public:
  TRecordingHeapScope() : mpPrevious(SetRuntimeHeap(&kHeap)) { sRecords.clear(); }
  ~TRecordingHeapScope() { SetRuntimeHeap(mpPrevious); }
  TRecordingHeapScope(const TRecordingHeapScope&) = delete;
  TRecordingHeapScope& operator=(const TRecordingHeapScope&) = delete;

  struct TRecord {
    std::string mCall;  // "alloc", "aligned", "free", "realloc"
    std::string mTag;
    size_t mSize;
  };
  static const std::vector<TRecord>& Records() { return sRecords; }

 private:
  static void* Alloc(const char* tag, size_t size) {
    sRecords.push_back({"alloc", tag ? tag : "", size});
    return CRuntimeHeap().mAlloc(tag, size);
  }
  static void* Realloc(void* block, size_t size) {
    sRecords.push_back({"realloc", "", size});
    return CRuntimeHeap().mRealloc(block, size);
  }
  static void* AllocAligned(const char* tag, size_t size, size_t alignment) {
    sRecords.push_back({"aligned", tag ? tag : "", size});
    return CRuntimeHeap().mAllocAligned(tag, size, alignment);
  }
  static void Free(void* block) {
    sRecords.push_back({"free", "", 0});
    std::free(block);
  }
  static constexpr TRuntimeHeap kHeap = {Alloc, Realloc, Free, AllocAligned, Free};
  static inline std::vector<TRecord> sRecords;

  const TRuntimeHeap* mpPrevious;
};

// Clears the hooks of the layers above for a test and puts the installed
// ones back afterwards.
class TMemoryHooksScope {
 public:
  TMemoryHooksScope()
      : mAttached(ModuleAttachedQuery()),
        mWarning(LowMemoryWarningPoster()),
        mOutside(OutsideGuiRoleQuery()),
        mPoster(GuiRoleDeletePoster()) {
    SetModuleAttachedQuery(nullptr);
    SetLowMemoryWarningPoster(nullptr);
    SetGuiRoleDeletionHooks(nullptr, nullptr);
  }
  ~TMemoryHooksScope() {
    SetModuleAttachedQuery(mAttached);
    SetLowMemoryWarningPoster(mWarning);
    SetGuiRoleDeletionHooks(mOutside, mPoster);
  }
  TMemoryHooksScope(const TMemoryHooksScope&) = delete;
  TMemoryHooksScope& operator=(const TMemoryHooksScope&) = delete;

 private:
  TModuleAttachedQuery mAttached;
  TLowMemoryWarningPoster mWarning;
  TOutsideGuiRoleQuery mOutside;
  TGuiRoleDeletePoster mPoster;
};

}  // namespace velmora
