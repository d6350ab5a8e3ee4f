/*
 * Ends the life of counted objects: the release of the last reference marks the object dying, asks
 * whether it may go, then deletes it here or posts it to the GUI role.
 */
#include "foundation/memory/ReferenceCountable.h"

#include "foundation/memory/Memory.h"
#include "foundation/memory/MemoryHooks.h"

namespace velmora {

TReferenceCountable::~TReferenceCountable() = default;

void TReferenceCountable::OnLastReferenceReleased() {
  // With -1 stored, one temporary reference taken and dropped in a destructor moves the count -1,
  // 0, -1 and starts no second delete.
  mReferenceCount.exchange(-1, std::memory_order_acq_rel);
  if (!ReadyToBeDeleted()) return;
  if (DeleteInGuiThread() && MustHandDeletionToGuiRole()) {
    bool posted = false;
    try {
      posted = PostDeleteToGuiRole(this);
    } catch (...) {
      // No command could be made: better to die here than to leak.
    }
    if (posted) return;
  }
  delete this;
}

void* TReferenceCountable::operator new(size_t size) {
  return MemAlloc("TReferenceCountable", size);
}

void* TReferenceCountable::operator new(size_t size, std::align_val_t alignment) {
  return MemAllocAligned(size, static_cast<size_t>(alignment), "TReferenceCountable");
}

void TReferenceCountable::operator delete(void* block) noexcept { MemFree(block); }

void TReferenceCountable::operator delete(void* block, std::align_val_t) noexcept {
  MemFreeAligned(block);
}

}  // namespace velmora
