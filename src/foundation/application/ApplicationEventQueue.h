#pragma once

#include <cstdint>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/memory/List.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

// Receives every event of its instance's queue. It registers with the
// queue of the constructing thread's instance and leaves it when
// destroyed; without a queue there it hears nothing. Listeners that are
// also counted are held while their handler runs.
class TApplicationEventListener : public TWeakReferenceable, public TGlobalStorageAware {
 public:
  TApplicationEventListener();
  ~TApplicationEventListener() override;
  TApplicationEventListener(const TApplicationEventListener&) = delete;
  TApplicationEventListener& operator=(const TApplicationEventListener&) = delete;

  // The kinds the listener cares for, as bits of TApplicationEventKind.
  // The queue hands every event to every listener regardless.
  virtual int32_t EventKindMask() const { return kOtherEventKind; }
  // True lets the listeners after this one have the event too.
  virtual bool HandleApplicationEvent(const TApplicationEvent& event) = 0;
};

// The events of one plug-in instance: sent ones go to the listeners at
// once, in registration order, until one consumes them; posted ones wait
// for the next frame. GUI role only, no lock.
class TApplicationEventQueue : public TSingleton<TApplicationEventQueue>,
                               public TGlobalStorageAware {
 public:
  // The calling instance's queue, and (unless told not to) every later
  // instance's.
  static TApplicationEventQueue* CreateInstance(bool registerForLaterInstances = true);
  static void DestroyInstance();

  // Keeps the event until ProcessPostedEvents.
  virtual void PostEvent(TApplicationEvent* event) = 0;
  // Delivers the event now. A handler that runs out of memory ends the
  // delivery with an error message; any other failure passes on.
  virtual void SendEvent(TApplicationEvent* event) = 0;
  // Delivers the posted events, those posted meanwhile included, then
  // drops them all; without listeners they go undelivered.
  virtual void ProcessPostedEvents() = 0;
  virtual void AddListener(TApplicationEventListener* listener) = 0;
  // Unknown listeners change nothing.
  virtual void RemoveListener(TApplicationEventListener* listener) = 0;
  virtual int32_t ListenerCount() const = 0;

 protected:
  TApplicationEventQueue() = default;
};

class TApplicationEventQueueImpl : public TApplicationEventQueue {
 public:
  TApplicationEventQueueImpl() = default;
  ~TApplicationEventQueueImpl() override;

  void PostEvent(TApplicationEvent* event) override;
  void SendEvent(TApplicationEvent* event) override;
  void ProcessPostedEvents() override;
  void AddListener(TApplicationEventListener* listener) override;
  void RemoveListener(TApplicationEventListener* listener) override;

  int32_t ListenerCount() const override { return mListeners.Count(); }
  int32_t PostedEventCount() const { return mPostedEvents.Count(); }

 private:
  // The innermost running delivery's position; -1 while none runs.
  int32_t mDeliveryIndex = -1;
  TList<TWeakPtr<TApplicationEventListener>> mListeners;
  TList<TPtr<TApplicationEvent>> mPostedEvents;
};

}  // namespace velmora
