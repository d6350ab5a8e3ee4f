#include "foundation/threads/InstanceGlobals.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "foundation/memory/NeverDestroyed.h"
#include "foundation/threads/AudioThreadLocal.h"
#include "foundation/threads/Lock.h"

namespace velmora {

constinit VELMORA_AUDIO_THREAD_LOCAL TInstanceGlobals* tCurrentTable = nullptr;
constinit std::atomic<TInstanceGlobals*> gDefaultInstanceTable{nullptr};

namespace {

struct TSlotFunctions {
  int32_t mSlot;
  TGlobalSlotCreator mCreator;
  TGlobalSlotDestroyer mDestroyer;
};

// Process-wide state, made on first use so that static initialisers of
// other files may already select tables.
struct TTableRegistry {
  TReadWriteLock mLock;
  std::vector<TInstanceGlobals*> mTables;
  std::vector<TSlotFunctions> mCreators;
  std::vector<TSlotFunctions> mDestroyers;

  TTableRegistry();
};

constinit std::atomic<int32_t> sSlotCounter{0};

// Never destroyed: when a host exits without closing its instances, static
// objects of other files are still released after this file's would be
// (every counted object's release asks the selected table's thread manager
// whether the GUI thread must delete it), and the tables of those instances
// keep their objects.
TTableRegistry& Registry() {
  static TNeverDestroyed<TTableRegistry> sRegistry;
  return *sRegistry;
}

TInstanceGlobals* NewTable(int32_t index) {
  auto* table = new TInstanceGlobals;
  table->mIndex = index;
  for (void*& slot : table->mSlots) {
    slot = nullptr;
  }
  return table;
}

TTableRegistry::TTableRegistry() {
  // Table 0 is the default table: threads without a selection read it, and
  // no creator or destroyer ever runs on it.
  TInstanceGlobals* table = NewTable(0);
  mTables.push_back(table);
  gDefaultInstanceTable.store(table, std::memory_order_release);
}

// Make the registry and table 0 while the library loads.
[[maybe_unused]] const bool sRegistryMade = (Registry(), true);

void SetSlotFunction(std::vector<TSlotFunctions>& list, int32_t slot, TGlobalSlotCreator creator,
                     TGlobalSlotDestroyer destroyer) {
  for (TSlotFunctions& entry : list) {
    if (entry.mSlot == slot) {
      if (creator) entry.mCreator = creator;
      if (destroyer) entry.mDestroyer = destroyer;
      return;
    }
  }
  list.push_back({slot, creator, destroyer});
}

TInstanceGlobals* LookUpTable(TTableRegistry& registry, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= registry.mTables.size()) {
    throw std::out_of_range("instance index out of range");
  }
  return registry.mTables[index];
}

void SelectTable(int32_t index) {
  if (index == -1) {
    tCurrentTable = nullptr;
    return;
  }
  TTableRegistry& registry = Registry();
  TScopedReadWriteLock lock(registry.mLock, TScopedReadWriteLock::kRead);
  tCurrentTable = LookUpTable(registry, index);
}

}  // namespace

int32_t AllocateGlobalSlot() {
  const int32_t slot = sSlotCounter.fetch_add(1, std::memory_order_relaxed);
  if (slot >= kGlobalSlotCount) {
    // A slot beyond the table would silently overwrite memory.
    std::fprintf(stderr, "Fatal: more than %d global slots requested\n", kGlobalSlotCount);
    std::abort();
  }
  return slot;
}

void SetGlobalSlotCreator(int32_t slot, TGlobalSlotCreator creator) {
  SetSlotFunction(Registry().mCreators, slot, creator, nullptr);
}

void SetGlobalSlotDestroyer(int32_t slot, TGlobalSlotDestroyer destroyer) {
  SetSlotFunction(Registry().mDestroyers, slot, nullptr, destroyer);
}

void ResetGlobalSlotTables() {
  Registry().mCreators.clear();
  Registry().mDestroyers.clear();
}

int32_t CreateInstanceGlobals() {
  TTableRegistry& registry = Registry();
  TScopedReadWriteLock lock(registry.mLock, TScopedReadWriteLock::kWrite);
  const auto index = static_cast<int32_t>(registry.mTables.size());
  registry.mTables.push_back(NewTable(index));
  if (!gDefaultInstanceTable.load(std::memory_order_acquire)) {
    gDefaultInstanceTable.store(registry.mTables.back(), std::memory_order_release);
  }
  if (index != 0) {
    TScopedInstanceContext context(index);
    // Copy: a creator may register slots of its own.
    const std::vector<TSlotFunctions> creators = registry.mCreators;
    for (const TSlotFunctions& entry : creators) {
      if (entry.mCreator) {
        SetGlobalSlot(entry.mSlot, entry.mCreator());
      }
    }
  }
  return index;
}

void DestroyInstanceGlobals(int32_t index) {
  TTableRegistry& registry = Registry();
  TScopedReadWriteLock lock(registry.mLock, TScopedReadWriteLock::kWrite);
  TInstanceGlobals* table = LookUpTable(registry, index);
  if (table) {
    if (tCurrentTable == table) {
      tCurrentTable = nullptr;
    }
    if (index != 0) {
      TScopedInstanceContext context(index);
      const std::vector<TSlotFunctions> destroyers = registry.mDestroyers;
      for (auto entry = destroyers.rbegin(); entry != destroyers.rend(); ++entry) {
        void* object = table->mSlots[entry->mSlot];
        if (object && entry->mDestroyer) {
          entry->mDestroyer(object);
          table->mSlots[entry->mSlot] = nullptr;
        }
      }
    }
    for (void*& slot : table->mSlots) {
      slot = nullptr;
    }
    if (gDefaultInstanceTable.load(std::memory_order_acquire) == table) {
      gDefaultInstanceTable.store(nullptr, std::memory_order_release);
    }
    registry.mTables[index] = nullptr;
    delete table;
  }
}

int32_t CurrentInstanceIndex() { return tCurrentTable ? tCurrentTable->mIndex : -1; }

TScopedInstanceContext::TScopedInstanceContext(int32_t index)
    : mPreviousIndex(CurrentInstanceIndex()), mIndex(index) {
  if (mPreviousIndex != mIndex) {
    SelectTable(mIndex);
  }
}

TScopedInstanceContext::~TScopedInstanceContext() {
  if (mPreviousIndex != mIndex) {
    // The previous table may be gone by now; then the thread keeps none.
    try {
      SelectTable(mPreviousIndex);
    } catch (const std::out_of_range&) {
      tCurrentTable = nullptr;
    }
  }
}

[[gnu::hot]] TScopedInstanceTable::TScopedInstanceTable(TInstanceGlobals* table)
    : mpPrevious(tCurrentTable) {
  tCurrentTable = table;
}

[[gnu::hot]] TScopedInstanceTable::~TScopedInstanceTable() { tCurrentTable = mpPrevious; }

TGlobalStorageAware::TGlobalStorageAware() : mInstanceIndex(CurrentInstanceIndex()) {}

void CaptureCurrentInstanceIndex(TGlobalStorageAware& object) {
  object.mInstanceIndex = CurrentInstanceIndex();
}

}  // namespace velmora
