#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/threads/AudioThreadLocal.h"

namespace velmora {

// Every per-instance object of the system lives in a numbered slot of its
// plug-in instance's globals table. Each thread works against the table it
// selected; a thread without a selection reads the default table (index 0,
// made when the library is loaded and never given creators' objects).

constexpr int kGlobalSlotCount = 256;

struct TInstanceGlobals {
  int32_t mIndex;
  void* mSlots[kGlobalSlotCount];
};

// ---- slot numbering and registration (process-wide)

// Hands out the next slot number. Used while the library loads, once per
// type that keeps an object in a slot.
int32_t AllocateGlobalSlot();

// A creator makes the object of its slot for a new table; a destroyer
// disposes of a slot's object when a table is destroyed. Registering a slot
// again replaces its function and keeps its place in the order.
using TGlobalSlotCreator = void* (*)();
using TGlobalSlotDestroyer = void (*)(void* object);
void SetGlobalSlotCreator(int32_t slot, TGlobalSlotCreator creator);
void SetGlobalSlotDestroyer(int32_t slot, TGlobalSlotDestroyer destroyer);
// Empties both lists.
void ResetGlobalSlotTables();

// ---- tables

// Makes a table, runs every registered creator for it (in registration
// order, with the new table selected) and returns its index.
int32_t CreateInstanceGlobals();
// Runs the destroyers in reverse order and frees the table. An index beyond
// the list throws std::out_of_range.
void DestroyInstanceGlobals(int32_t index);

// The index of the calling thread's selected table, -1 without one.
int32_t CurrentInstanceIndex();
// The selected table, or the default table when none is selected.
inline TInstanceGlobals* CurrentGlobalsTable();

// Unchecked slot access in the table CurrentGlobalsTable gives.
inline void* GetGlobalSlot(int32_t slot);
inline void SetGlobalSlot(int32_t slot, void* object);

// Selects table `index` (-1: none) for the calling thread while the scope
// lives, then selects again what was selected before. Selecting the table
// that is already selected does nothing and takes no lock. An index beyond
// the table list throws std::out_of_range.
class TScopedInstanceContext {
 public:
  explicit TScopedInstanceContext(int32_t index);
  ~TScopedInstanceContext();
  TScopedInstanceContext(const TScopedInstanceContext&) = delete;
  TScopedInstanceContext& operator=(const TScopedInstanceContext&) = delete;

 private:
  int32_t mPreviousIndex;
  int32_t mIndex;
};

// Selects a table the caller already holds (CurrentGlobalsTable while its
// instance was selected) while the scope lives, then the one selected
// before. It looks nothing up and takes no lock: the audio thread's entries
// use it. The caller makes sure both tables outlive the scope.
class TScopedInstanceTable {
 public:
  explicit TScopedInstanceTable(TInstanceGlobals* table);
  ~TScopedInstanceTable();
  TScopedInstanceTable(const TScopedInstanceTable&) = delete;
  TScopedInstanceTable& operator=(const TScopedInstanceTable&) = delete;

 private:
  TInstanceGlobals* mpPrevious;
};

// Base of objects entered from outside their instance's call paths (shell,
// window glue, events, threads): they select mInstanceIndex before working.
class TGlobalStorageAware {
 public:
  TGlobalStorageAware();
  int32_t InstanceIndex() const { return mInstanceIndex; }

 protected:
  friend void CaptureCurrentInstanceIndex(TGlobalStorageAware& object);

  int32_t mInstanceIndex;
};

void CaptureCurrentInstanceIndex(TGlobalStorageAware& object);

// ---- inline access

// Read inline: the ramps and singleton lookups ask for the table per piece
// on the audio thread. Constant-initialised, so other files read the
// thread's pointer directly rather than through a TLS init wrapper.
extern constinit VELMORA_AUDIO_THREAD_LOCAL TInstanceGlobals* tCurrentTable;
extern constinit std::atomic<TInstanceGlobals*> gDefaultInstanceTable;

inline TInstanceGlobals* CurrentGlobalsTable() {
  TInstanceGlobals* table = tCurrentTable;
  return table ? table : gDefaultInstanceTable.load(std::memory_order_acquire);
}

inline void* GetGlobalSlot(int32_t slot) { return CurrentGlobalsTable()->mSlots[slot]; }
inline void SetGlobalSlot(int32_t slot, void* object) {
  CurrentGlobalsTable()->mSlots[slot] = object;
}

}  // namespace velmora
