#pragma once

#include <new>
#include <utility>

namespace velmora {

// Storage for a process-wide object that every static destructor may still
// reach: built in place, never destroyed. A host may end the process with
// exit() while plug-in instances live, and then the static destructors of
// all files run in the order the linker happened to choose; an object that
// went early (the instance tables, the log, the string constants) would be
// used after its end by those that go later. Whatever the object holds at
// exit stays reachable, so leak checkers see no loss.
template <typename T>
class TNeverDestroyed {
 public:
  template <typename... TArgs>
  explicit TNeverDestroyed(TArgs&&... args) {
    ::new (static_cast<void*>(mStorage)) T(std::forward<TArgs>(args)...);
  }
  TNeverDestroyed(const TNeverDestroyed&) = delete;
  TNeverDestroyed& operator=(const TNeverDestroyed&) = delete;

  T& Get() { return *std::launder(reinterpret_cast<T*>(mStorage)); }
  T& operator*() { return Get(); }
  T* operator->() { return &Get(); }

 private:
  alignas(T) unsigned char mStorage[sizeof(T)];
};

}  // namespace velmora
