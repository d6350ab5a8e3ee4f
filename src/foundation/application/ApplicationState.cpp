#include "foundation/application/ApplicationState.h"

namespace velmora {

TApplicationEvent::~TApplicationEvent() = default;

TApplicationState::~TApplicationState() {
  for (int i = 0; i < mListeners.Count(); ++i) {
    mListeners[i]->mpState = nullptr;
  }
}

void TApplicationState::Dispatch(const TApplicationEvent& event) {
  const TList<TApplicationEventListener*> listeners = mListeners;
  for (int i = 0; i < listeners.Count(); ++i) {
    if (mListeners.IndexOf(listeners[i]) < 0) {
      continue;
    }
    if (!listeners[i]->HandleApplicationEvent(event)) {
      return;
    }
  }
}

void TApplicationState::Register(TApplicationEventListener* listener) { mListeners.Append(listener); }

void TApplicationState::Unregister(TApplicationEventListener* listener) {
  const int index = mListeners.IndexOf(listener);
  if (index >= 0) {
    mListeners.RemoveAt(index);
  }
}

bool ApplicationIsInitialized() {
  const TApplicationState* state = TApplicationState::Instance();
  return state && state->IsInitialized();
}

TApplicationEventListener::TApplicationEventListener() : mpState(TApplicationState::Instance()) {
  if (mpState) {
    mpState->Register(this);
  }
}

TApplicationEventListener::~TApplicationEventListener() {
  if (mpState) {
    mpState->Unregister(this);
  }
}

}  // namespace velmora
