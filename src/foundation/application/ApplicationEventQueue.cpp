/*
 * Delivers application events to registered listeners, at once or from a list of posted ones.
 * Listeners enter and leave the queue in their own constructor and destructor, and posted events
 * go through SendEvent when ProcessPostedEvents runs. Sending and removing share mDeliveryIndex,
 * so that a handler can take a listener out of the list while a delivery walks it.
 */
#include "foundation/application/ApplicationEventQueue.h"

#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

TApplicationEvent::~TApplicationEvent() = default;

TApplicationEventListener::TApplicationEventListener() {
  if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
    queue->AddListener(this);
  }
}

TApplicationEventListener::~TApplicationEventListener() {
  if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
    queue->RemoveListener(this);
  }
}

namespace {

// The slot holds a void pointer, so creator and destroyer both go through TSingletonBase: with
// several base classes the address of another base can differ, and the delete would get a wrong
// pointer.
void* NewEventQueue() { return static_cast<TSingletonBase*>(new TApplicationEventQueueImpl()); }

void DeleteEventQueue(void* slotValue) { delete static_cast<TSingletonBase*>(slotValue); }

}  // namespace

TApplicationEventQueue* TApplicationEventQueue::CreateInstance(bool registerForLaterInstances) {
  // The base constructor stores the queue in the slot already.
  TApplicationEventQueue* queue = new TApplicationEventQueueImpl();
  if (registerForLaterInstances) {
    SetGlobalSlotCreator(Slot(), &NewEventQueue);
    SetGlobalSlotDestroyer(Slot(), &DeleteEventQueue);
  }
  queue->OnCreate();
  return queue;
}

void TApplicationEventQueue::DestroyInstance() {
  TApplicationEventQueue* queue = Instance();
  if (!queue) {
    return;
  }
  queue->OnRelease();
  delete queue;
  SetGlobalSlot(Slot(), nullptr);
}

TApplicationEventQueueImpl::~TApplicationEventQueueImpl() = default;

void TApplicationEventQueueImpl::PostEvent(TApplicationEvent* event) {
  mPostedEvents.Append(TPtr(event));
}

void TApplicationEventQueueImpl::SendEvent(TApplicationEvent* event) {
  const TPtr<TApplicationEvent> held(event);
  // A handler may send another event. If listener 2 does so, the inner delivery starts at 0, then
  // the index returns to 2 and the outer one goes on with 3.
  const int32_t savedIndex = mDeliveryIndex;
  TScopeExit restore([this, savedIndex] { mDeliveryIndex = savedIndex; });
  try {
    for (mDeliveryIndex = 0; mDeliveryIndex < mListeners.Count(); ++mDeliveryIndex) {
      TApplicationEventListener* listener = mListeners[mDeliveryIndex].Get();
      if (!listener) {
        continue;
      }
      // Counted listeners stay alive while they handle the event, even if
      // it drops their last reference; uncounted ones must not vanish.
      auto* counted = dynamic_cast<TReferenceCountable*>(listener);
      // A count of 0 means that no TPtr owns the listener; holding it here would delete it on
      // release.
      TPtr<TReferenceCountable> keepAlive(counted && counted->ReferenceCount() > 0 ? counted
                                                                                   : nullptr);
      if (!listener->HandleApplicationEvent(*event)) {
        break;
      }
    }
  } catch (const TOutOfMemoryException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

void TApplicationEventQueueImpl::ProcessPostedEvents() {
  if (!mListeners.IsEmpty()) {
    for (int i = 0; i < mPostedEvents.Count(); ++i) {
      // The copy keeps the event alive while handlers post more, which may move the list's
      // storage.
      const TPtr<TApplicationEvent> event = mPostedEvents[i];
      SendEvent(event.Get());
    }
  }
  mPostedEvents.ReleaseAll();
}

void TApplicationEventQueueImpl::AddListener(TApplicationEventListener* listener) {
  mListeners.Append(TWeakPtr<TApplicationEventListener>(listener));
}

void TApplicationEventQueueImpl::RemoveListener(TApplicationEventListener* listener) {
  for (int i = mListeners.Count() - 1; i >= 0; --i) {
    if (mListeners[i].Get() != listener) {
      continue;
    }
    mListeners.RemoveAt(i);
    // Entries behind i move down by one: removing 1 during delivery at 2 sets the index to 1, and
    // the loop's increment then reaches the former 3.
    if (mDeliveryIndex != -1 && i <= mDeliveryIndex) {
      --mDeliveryIndex;
    }
    return;
  }
}

}  // namespace velmora
