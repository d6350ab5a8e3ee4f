/*
 * Links each watched object to the set of owners watching it, in one map under one lock. Adding,
 * removing and moving a link keep the object's own count in step with its set, and the object's
 * destructor uses the set to notify its owners.
 */
#include "foundation/threads/WeakPtr.h"

#include <map>
#include <set>

#include "foundation/threads/Lock.h"

namespace velmora {

namespace {

using TWeakReferenceMap = std::map<const TWeakReferenceable*, std::set<TWeakRefOwner*>>;

TCriticalSection& RegistryLock() {
  static TCriticalSection* sLock = new TCriticalSection;  // outlives every object
  return *sLock;
}

// Creates the lock while this file's statics are initialised.
[[maybe_unused]] TCriticalSection& sRegistryLockAtLoad = RegistryLock();

TWeakReferenceMap* sRegistry = nullptr;  // under RegistryLock

}  // namespace

void CreateWeakReferenceMap() {
  TScopedLock lock(RegistryLock());
  if (!sRegistry) {
    sRegistry = new TWeakReferenceMap;
  }
}

void DestroyWeakReferenceMap() {
  TScopedLock lock(RegistryLock());
  delete sRegistry;
  sRegistry = nullptr;
}

void TWeakReferenceable::AddWeakPtr(TWeakReferenceable* object, TWeakRefOwner* owner) {
  TScopedLock lock(RegistryLock());
  if (!sRegistry) {
    return;
  }
  // Inserting an owner twice changes nothing, so the count rises once per distinct owner.
  if ((*sRegistry)[object].insert(owner).second) {
    ++object->mWeakCount;
  }
}

void TWeakReferenceable::RemoveWeakPtr(TWeakReferenceable* object, TWeakRefOwner* owner) {
  TScopedLock lock(RegistryLock());
  if (!sRegistry) {
    return;
  }
  auto entry = sRegistry->find(object);
  if (entry == sRegistry->end() || entry->second.erase(owner) == 0) {
    return;
  }
  if (entry->second.empty()) {
    sRegistry->erase(entry);
  }
  // Touches the object only after its link was found: a destroyed object's entry is gone, and its
  // destructor needs this same lock.
  --object->mWeakCount;
}

bool TWeakReferenceable::ReplaceWeakPtr(TWeakReferenceable* object, TWeakRefOwner* oldOwner,
                                        TWeakRefOwner* newOwner) {
  TScopedLock lock(RegistryLock());
  if (!sRegistry) {
    return true;
  }
  auto entry = sRegistry->find(object);
  if (entry == sRegistry->end() || entry->second.erase(oldOwner) == 0) {
    return false;
  }
  // One owner takes the other's place, so mWeakCount stays as it is.
  entry->second.insert(newOwner);
  return true;
}

int32_t TWeakReferenceable::WeakPtrCount() const {
  TScopedLock lock(RegistryLock());
  return mWeakCount;
}

TWeakReferenceable::~TWeakReferenceable() {
  TScopedLock lock(RegistryLock());
  if (!sRegistry || mWeakCount <= 0) {
    return;
  }
  auto entry = sRegistry->find(this);
  if (entry == sRegistry->end()) {
    return;
  }
  // The lock is held throughout, so no owner can unregister or move while the set is walked.
  for (TWeakRefOwner* owner : entry->second) {
    owner->ReferenceDestroyed();
    --mWeakCount;
  }
  sRegistry->erase(entry);
}

}  // namespace velmora
