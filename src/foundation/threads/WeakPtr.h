#pragma once

#include <atomic>
#include <cstdint>

namespace velmora {

// Weak pointers become null when their object dies, in whatever thread it
// dies: the links live in one process-wide registry under one lock.

class TWeakRefOwner;

class TWeakReferenceable {
 public:
  TWeakReferenceable() = default;
  // A copy is a new object that no weak pointer watches yet.
  TWeakReferenceable(const TWeakReferenceable&) {}
  TWeakReferenceable& operator=(const TWeakReferenceable&) { return *this; }
  // Clears every weak pointer to the object.
  virtual ~TWeakReferenceable();

  static void AddWeakPtr(TWeakReferenceable* object, TWeakRefOwner* owner);
  static void RemoveWeakPtr(TWeakReferenceable* object, TWeakRefOwner* owner);
  // False when the registry exists but holds no registration of the old
  // owner for the object (it died meanwhile, or the owner was never
  // registered).
  static bool ReplaceWeakPtr(TWeakReferenceable* object, TWeakRefOwner* oldOwner,
                             TWeakRefOwner* newOwner);

  // The number of registered weak pointers (read under the registry lock).
  int32_t WeakPtrCount() const;

 private:
  int32_t mWeakCount = 0;  // under the registry lock
};

class TWeakRefOwner {
 public:
  virtual ~TWeakRefOwner() = default;
  // Called under the registry lock when the watched object dies; must not
  // take other locks.
  virtual void ReferenceDestroyed() = 0;
};

// The registry exists while the foundation runs; weak pointers set outside
// that time are neither registered nor cleared.
void CreateWeakReferenceMap();
void DestroyWeakReferenceMap();

template <typename T>
class TWeakPtr : public TWeakRefOwner {
 public:
  TWeakPtr() = default;
  TWeakPtr(T* object) { Attach(object); }
  TWeakPtr(const TWeakPtr& other) : TWeakRefOwner() { Attach(other.Get()); }
  TWeakPtr(TWeakPtr&& other) noexcept {
    T* object = other.mpObject.load(std::memory_order_acquire);
    TWeakReferenceable* referenceable = other.mpReferenceable.load(std::memory_order_acquire);
    if (!referenceable) {
      return;
    }
    // Stored before the registration moves here, so that a death right
    // after the move clears this place and not a stale copy.
    mpObject.store(object, std::memory_order_release);
    mpReferenceable.store(referenceable, std::memory_order_release);
    if (!TWeakReferenceable::ReplaceWeakPtr(referenceable, &other, this) && other.IsNull()) {
      // The object died before the move: its death cleared the source.
      mpObject.store(nullptr, std::memory_order_release);
      mpReferenceable.store(nullptr, std::memory_order_release);
    }
    other.mpObject.store(nullptr, std::memory_order_release);
    other.mpReferenceable.store(nullptr, std::memory_order_release);
  }
  ~TWeakPtr() override { Detach(); }

  TWeakPtr& operator=(T* object) {
    if (object != Get()) {
      Detach();
      Attach(object);
    }
    return *this;
  }
  TWeakPtr& operator=(const TWeakPtr& other) { return *this = other.Get(); }

  // Null once the object died. Read it in the role that owns the object or
  // while holding a strong reference.
  T* Get() const { return mpObject.load(std::memory_order_acquire); }
  T* operator->() const { return Get(); }
  bool IsNull() const { return Get() == nullptr; }
  explicit operator bool() const { return Get() != nullptr; }

  void ReferenceDestroyed() override {
    mpObject.store(nullptr, std::memory_order_release);
    mpReferenceable.store(nullptr, std::memory_order_release);
  }

 private:
  void Attach(T* object) {
    TWeakReferenceable* referenceable = object;
    mpObject.store(object, std::memory_order_release);
    mpReferenceable.store(referenceable, std::memory_order_release);
    if (referenceable) {
      TWeakReferenceable::AddWeakPtr(referenceable, this);
    }
  }
  void Detach() {
    if (TWeakReferenceable* referenceable = mpReferenceable.load(std::memory_order_acquire)) {
      TWeakReferenceable::RemoveWeakPtr(referenceable, this);
    }
    mpObject.store(nullptr, std::memory_order_release);
    mpReferenceable.store(nullptr, std::memory_order_release);
  }

  std::atomic<T*> mpObject{nullptr};
  std::atomic<TWeakReferenceable*> mpReferenceable{nullptr};
};

}  // namespace velmora
