#pragma once

#include "foundation/memory/List.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// Something that happened to the application; listeners tell the kinds
// apart by their class.
class TApplicationEvent {
 public:
  virtual ~TApplicationEvent();
};

// The start of every GUI frame, and every tenth frame while the GUI idles.
class TBeginOfNewFrameEvent : public TApplicationEvent {};
class TGuiIdleEvent : public TApplicationEvent {};
// A device (a sound card, a MIDI port) was connected or removed.
class THardwareDevicesConnectedOrRemovedEvent : public TApplicationEvent {};

class TApplicationEventListener;

// The part of the application that lives before its windows and after
// them: whether its start-up has finished, and the listeners of its event
// queue. One per plug-in instance; GUI role only.
class TApplicationState : public TSingleton<TApplicationState> {
 public:
  ~TApplicationState() override;

  // False until the start-up finished.
  bool IsInitialized() const { return mInitialized; }
  void SetInitialized(bool initialized) { mInitialized = initialized; }

  // Hands the event to every listener in the order they registered, until
  // one answers false. Listeners may come and go meanwhile: one that went
  // is skipped, one that came gets the next event.
  void Dispatch(const TApplicationEvent& event);

  int ListenerCount() const { return mListeners.Count(); }

 private:
  friend class TApplicationEventListener;

  void Register(TApplicationEventListener* listener);
  void Unregister(TApplicationEventListener* listener);

  bool mInitialized = false;
  TList<TApplicationEventListener*> mListeners;
};

// The calling instance's application has finished starting up.
bool ApplicationIsInitialized();

// Receives every event of its instance's application event queue. It
// registers when made and unregisters when destroyed; without an
// application state in the instance it hears nothing.
class TApplicationEventListener {
 public:
  TApplicationEventListener();
  virtual ~TApplicationEventListener();
  TApplicationEventListener(const TApplicationEventListener&) = delete;
  TApplicationEventListener& operator=(const TApplicationEventListener&) = delete;

  // True lets the listeners after this one have the event too.
  virtual bool HandleApplicationEvent(const TApplicationEvent& event) = 0;

 private:
  // Null when none was there at construction, or it went first.
  TApplicationState* mpState;
  friend class TApplicationState;
};

}  // namespace velmora
