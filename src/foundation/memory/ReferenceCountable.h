#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace velmora {

// The base of every shared object. The count is 0 after construction, is
// changed only atomically and is -1 from the release of the last reference
// until the object is gone. An object that asks to die in the GUI thread and
// loses its last reference on another thread while the thread system runs
// is handed to the GUI role and deleted there (see MemoryHooks.h).
class TReferenceCountable {
 public:
  TReferenceCountable() noexcept : mReferenceCount(0) {}
  // A copy is a new object with no references of its own.
  TReferenceCountable(const TReferenceCountable&) noexcept : mReferenceCount(0) {}
  TReferenceCountable& operator=(const TReferenceCountable&) noexcept { return *this; }

  virtual ~TReferenceCountable();
  // True by default; commands answer false and die where they are released.
  virtual bool DeleteInGuiThread() const { return true; }
  // True by default; an object that answers false stays alive with count
  // -1 and its owner deletes it later.
  virtual bool ReadyToBeDeleted() { return true; }

  int64_t ReferenceCount() const { return mReferenceCount.load(std::memory_order_acquire); }

  void AddReference() noexcept { mReferenceCount.fetch_add(1, std::memory_order_relaxed); }
  // Exactly one of several concurrent releasers sees the count fall from 1
  // and runs OnLastReferenceReleased.
  void ReleaseReference() {
    if (mReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) OnLastReferenceReleased();
  }
  // Called by whoever dropped the count from 1 to 0: marks the object dying
  // and deletes it now, or hands it to the GUI role.
  void OnLastReferenceReleased();

  // Counted objects come from MemAlloc, tagged "TReferenceCountable".
  static void* operator new(size_t size);
  static void* operator new(size_t size, std::align_val_t alignment);
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, std::align_val_t alignment) noexcept;
  // Placement forms stay available to derived classes.
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

 private:
  std::atomic<int64_t> mReferenceCount;
};

// The strong pointer: the object pointer (access and comparison) and the
// same object seen as its counted base (counting), both null when empty.
template <typename T>
class TPtr {
  template <typename U>
  friend class TPtr;

 public:
  TPtr() noexcept = default;
  TPtr(std::nullptr_t) noexcept {}
  TPtr(T* object) : mpObject(object), mpCounted(object) {
    if (mpCounted) mpCounted->AddReference();
  }
  TPtr(const TPtr& other) : mpObject(other.mpObject), mpCounted(other.mpCounted) {
    if (mpCounted) mpCounted->AddReference();
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TPtr(const TPtr<U>& other) : mpObject(other.mpObject), mpCounted(other.mpCounted) {
    if (mpCounted) mpCounted->AddReference();
  }
  TPtr(TPtr&& other) noexcept : mpObject(other.mpObject), mpCounted(other.mpCounted) {
    other.mpObject = nullptr;
    other.mpCounted = nullptr;
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TPtr(TPtr<U>&& other) noexcept : mpObject(other.mpObject), mpCounted(other.mpCounted) {
    other.mpObject = nullptr;
    other.mpCounted = nullptr;
  }
  ~TPtr() { Release(); }

  TPtr& operator=(T* object) {
    Store(object, object);
    return *this;
  }
  TPtr& operator=(const TPtr& other) {
    Store(other.mpObject, other.mpCounted);
    return *this;
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TPtr& operator=(const TPtr<U>& other) {
    Store(other.mpObject, other.mpCounted);
    return *this;
  }
  TPtr& operator=(TPtr&& other) noexcept {
    Take(other);
    return *this;
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TPtr& operator=(TPtr<U>&& other) noexcept {
    Take(other);
    return *this;
  }

  // Empties the pointer and releases the object it held.
  void Reset() {
    TReferenceCountable* counted = mpCounted;
    mpObject = nullptr;
    mpCounted = nullptr;
    if (counted) counted->ReleaseReference();
  }

  T* Get() const { return mpObject; }
  T* operator->() const { return mpObject; }
  T& operator*() const { return *mpObject; }
  bool IsNull() const { return mpObject == nullptr; }
  explicit operator bool() const { return mpObject != nullptr; }

  template <typename U>
  bool operator==(const TPtr<U>& other) const {
    return mpObject == other.Get();
  }
  bool operator==(const T* object) const { return mpObject == object; }
  bool operator==(std::nullptr_t) const { return mpObject == nullptr; }
  template <typename U>
  bool operator<(const TPtr<U>& other) const {
    return mpObject < other.Get();
  }

 private:
  // The new object gains its reference before the old one loses its own,
  // and both words are stored first, so the old object's destructor sees
  // this pointer already holding the new one.
  void Store(T* object, TReferenceCountable* counted) {
    if (object == mpObject) return;
    if (counted) counted->AddReference();
    TReferenceCountable* old = mpCounted;
    mpObject = object;
    mpCounted = counted;
    if (old) old->ReleaseReference();
  }
  template <typename U>
  void Take(TPtr<U>& other) noexcept {
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) return;
    if (other.mpObject == mpObject) return;
    TReferenceCountable* old = mpCounted;
    mpObject = other.mpObject;
    mpCounted = other.mpCounted;
    other.mpObject = nullptr;
    other.mpCounted = nullptr;
    if (old) old->ReleaseReference();
  }
  void Release() {
    if (mpCounted) mpCounted->ReleaseReference();
  }

  T* mpObject = nullptr;
  TReferenceCountable* mpCounted = nullptr;
};

}  // namespace velmora
