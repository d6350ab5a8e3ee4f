#pragma once

#include "audio_io/midi/MidiMessages.h"
#include "foundation/text/String.h"
#include "foundation/threads/MemberCallback.h"

namespace velmora {

// An object's member function that is told of a received message and
// answers whether it consumed it. An empty handler answers false. Two
// handlers are equal when they call the same function of the same object.
template <typename TRecord>
class TMidiInputHandler {
 public:
  TMidiInputHandler() = default;
  template <typename T>
  TMidiInputHandler(T* object, bool (T::*member)(const TRecord&))
      : mpInvoker(&Invoke<T>), mCallback(TMemberCallback::Make(object, member)) {}

  bool operator()(const TRecord& record) const { return mpInvoker ? mpInvoker(mCallback, record) : false; }
  bool operator==(const TMidiInputHandler& other) const { return mCallback == other.mCallback; }

 private:
  using TInvoker = bool (*)(const TMemberCallback&, const TRecord&);

  template <typename T>
  static bool Invoke(const TMemberCallback& callback, const TRecord& record) {
    auto member = callback.Member<bool (T::*)(const TRecord&)>();
    return (static_cast<T*>(callback.Object())->*member)(record);
  }

  TInvoker mpInvoker = nullptr;
  TMemberCallback mCallback;
};

// A receiver of the messages of one input device (its name compared
// exactly). Routings are asked before the router, in the order they were
// added; the first handler that answers true ends the message's way.
struct TMidiInputRouting {
  TString mDeviceName;
  TMidiInputHandler<TMidiMessageRecord> mShortHandler;
  TMidiInputHandler<TMidiSysexMessageRecord> mSysexHandler;

  bool operator==(const TMidiInputRouting& other) const {
    return mDeviceName == other.mDeviceName && mShortHandler == other.mShortHandler &&
           mSysexHandler == other.mSysexHandler;
  }
};

}  // namespace velmora
