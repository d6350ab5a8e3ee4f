#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/LockFreeQueue.h"

namespace velmora {

// Objects a changing thread builds for the Audio role, which only takes
// them: no lock and no allocation on the taking side. Givers may be any
// threads; one thread takes. What was given but never taken is released
// with the handover.
template <typename T>
class TAudioHandover {
 public:
  explicit TAudioHandover(int32_t room) : mQueue(size_t(room)) {
    mArrived.Reserve(int32_t(mQueue.Room()));
  }
  ~TAudioHandover() {
    T* pObject = nullptr;
    while (mQueue.Pop(pObject)) {
      pObject->ReleaseReference();
    }
  }
  TAudioHandover(const TAudioHandover&) = delete;
  TAudioHandover& operator=(const TAudioHandover&) = delete;

  // False when the handover is full: the taker then builds its own.
  bool Give(const TPtr<T>& object) {
    object->AddReference();
    if (mQueue.Push(object.Get())) {
      return true;
    }
    object->ReleaseReference();
    return false;
  }

  // The given object `matches` accepts, or null. Objects given for other
  // requests wait for theirs.
  template <typename TMatch>
  TPtr<T> Take(TMatch matches) {
    T* pObject = nullptr;
    while (mArrived.Count() < mArrived.Capacity() && mQueue.Pop(pObject)) {
      mArrived.Append(TPtr<T>(pObject));
      pObject->ReleaseReference();
    }
    for (int32_t i = 0; i < mArrived.Count(); ++i) {
      if (matches(*mArrived[i])) {
        TPtr<T> pTaken = mArrived[i];
        mArrived.RemoveAt(i);
        return pTaken;
      }
    }
    return nullptr;
  }

 private:
  TLockFreeQueue<T*> mQueue;
  // Taken from the queue and waiting for their request; owned by the taker.
  TList<TPtr<T>> mArrived;
};

}  // namespace velmora
