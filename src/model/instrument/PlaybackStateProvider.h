#pragma once

#include <cstdint>

#include "foundation/threads/Lock.h"

namespace velmora {

// How the player reports a live value of a document to the editors: a
// function called with its three words of bound data. The initial one
// answers 0 and binds nothing.
template <typename TValue>
struct TPlaybackStateProvider {
  using TFunction = TValue (*)(const uintptr_t* boundData);
  TFunction mpFunction = &NoState;
  uintptr_t mBoundData[3] = {0, 0, 0};

  static TValue NoState(const uintptr_t*) { return TValue(0); }
  // The function, called with the object as its first word.
  static TPlaybackStateProvider Bound(TFunction function, const void* object) {
    TPlaybackStateProvider provider;
    provider.mpFunction = function;
    provider.mBoundData[0] = reinterpret_cast<uintptr_t>(object);
    return provider;
  }
};

// One installed provider behind its own lock: the player replaces it
// while the GUI asks it for values, so it is never called while replaced.
// Never saved, copied or cloned.
template <typename TValue>
class TPlaybackStateSlot {
 public:
  TPlaybackStateSlot() = default;
  TPlaybackStateSlot(const TPlaybackStateSlot&) = delete;
  TPlaybackStateSlot& operator=(const TPlaybackStateSlot&) = delete;

  void Install(const TPlaybackStateProvider<TValue>& provider) {
    TScopedLock lock(mLock);
    mProvider = provider;
  }
  // 0 without calling the initial provider; the lock is released also when
  // the provider throws.
  TValue Value() const {
    TScopedLock lock(mLock);
    if (mProvider.mpFunction == &TPlaybackStateProvider<TValue>::NoState || !mProvider.mpFunction) {
      return TValue(0);
    }
    return mProvider.mpFunction(mProvider.mBoundData);
  }

 private:
  mutable TCriticalSection mLock;
  TPlaybackStateProvider<TValue> mProvider;
};

}  // namespace velmora
