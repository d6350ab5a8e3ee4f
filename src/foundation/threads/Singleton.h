#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

// The untyped part of every singleton: the creation hook runs after an
// explicit creation, the release hook before an explicit destruction.
// Objects that a later instance's table creators make get neither.
class TSingletonBase {
 public:
  virtual ~TSingletonBase() = default;
  virtual void OnCreate() {}
  virtual void OnRelease() {}
};

// One object of T per plug-in instance, kept in T's slot of the instance's
// globals table. T derives from TSingleton<T>; T may also be counted
// (TReferenceCountable), then the slot holds one reference.
template <typename T>
class TSingleton : public TSingletonBase {
 public:
  static int32_t Slot() {
    static const int32_t sSlot = AllocateGlobalSlot();
    return sSlot;
  }

  // The calling thread's instance's object, null when it has none.
  static T* Instance() {
    return FromSlot(GetGlobalSlot(Slot()));
  }

  // Creates the object in the calling thread's table, registers it to be
  // made for later tables (unless `registerForLaterInstances` is false) and
  // runs its creation hook. A constructor that throws leaves the slot null.
  // While the table holds one already (made by an earlier call or a table
  // creator) it answers that one and makes none: a second object would
  // take its slot and leave the first to leak.
  static T* Create(bool registerForLaterInstances = true) {
    T* object = Instance();
    const bool made = !object;
    if (made) {
      TScopeExit clearOnFailure([] { SetGlobalSlot(Slot(), nullptr); });
      object = Construct();
      clearOnFailure.Dismiss();
      SetGlobalSlot(Slot(), ToSlot(object));
    }
    if (registerForLaterInstances) {
      SetGlobalSlotCreator(Slot(), &Creator);
      SetGlobalSlotDestroyer(Slot(), &Destroyer);
    }
    if (made) object->OnCreate();
    return object;
  }

  // Runs the release hook and disposes of the calling thread's object.
  static void Destroy() {
    void* slotValue = GetGlobalSlot(Slot());
    if (!slotValue) {
      return;
    }
    FromSlot(slotValue)->OnRelease();
    Destroyer(slotValue);
    SetGlobalSlot(Slot(), nullptr);
  }

 protected:
  // Stores the object in the slot of the calling thread's table already.
  TSingleton() { SetGlobalSlot(Slot(), static_cast<TSingletonBase*>(this)); }

 private:
  // The slot holds the TSingletonBase part, which needs no downcast while
  // the object is still being built.
  static void* ToSlot(T* object) { return static_cast<TSingletonBase*>(object); }
  static T* FromSlot(void* slotValue) {
    return static_cast<T*>(static_cast<TSingletonBase*>(slotValue));
  }

  static T* Construct() {
    T* object = new T();
    if constexpr (std::is_base_of_v<TReferenceCountable, T>) {
      object->AddReference();
    }
    return object;
  }

  static void* Creator() { return ToSlot(Construct()); }

  static void Destroyer(void* slotValue) {
    T* object = FromSlot(slotValue);
    if constexpr (std::is_base_of_v<TReferenceCountable, T>) {
      object->ReleaseReference();
    } else {
      delete object;
    }
  }

  // Hands out the slot number while the library loads.
  static inline const int32_t sSlotAtLoad = Slot();
};

// An object (dialog, view, the song) that can be found from anywhere in its
// instance: the newest living object of T is the current one, the one made
// before it the previous one.
template <typename T>
class TGloballyAccessible {
 public:
  static T* Instance() { return FromSlot(GetGlobalSlot(CurrentSlot())); }
  static bool HasInstance() { return GetGlobalSlot(CurrentSlot()) != nullptr; }
  // The one that was current before the current one, while it lives.
  static T* PreviousInstance() { return FromSlot(GetGlobalSlot(PreviousSlot())); }

 protected:
  TGloballyAccessible() {
    SetGlobalSlot(PreviousSlot(), GetGlobalSlot(CurrentSlot()));
    SetGlobalSlot(CurrentSlot(), static_cast<TGloballyAccessible*>(this));
  }
  ~TGloballyAccessible() {
    void* self = static_cast<TGloballyAccessible*>(this);
    if (GetGlobalSlot(PreviousSlot()) == self) {
      SetGlobalSlot(PreviousSlot(), nullptr);
    }
    if (GetGlobalSlot(CurrentSlot()) == self) {
      SetGlobalSlot(CurrentSlot(), GetGlobalSlot(PreviousSlot()));
    }
  }

 private:
  static int32_t CurrentSlot() {
    static const int32_t sSlot = AllocateGlobalSlot();
    return sSlot;
  }
  static int32_t PreviousSlot() {
    static const int32_t sSlot = AllocateGlobalSlot();
    return sSlot;
  }
  static T* FromSlot(void* slotValue) {
    return static_cast<T*>(static_cast<TGloballyAccessible*>(slotValue));
  }

  static inline const int32_t sSlotsAtLoad = CurrentSlot() + PreviousSlot();
};

}  // namespace velmora
