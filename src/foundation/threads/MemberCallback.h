#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

namespace velmora {

// An object bound to one of its member functions: the callback form of
// observers, log sinks, widget actions and handlers. The member-function
// pointer is kept as 16 bytes, so callbacks of any class share one type.
class TMemberCallback {
 public:
  static constexpr size_t kPointerBytes = 16;

  TMemberCallback() = default;
  TMemberCallback(void* object, const void* memberPointer, size_t size) : mpObject(object) {
    std::memcpy(mMember, memberPointer, size < kPointerBytes ? size : kPointerBytes);
  }

  template <typename T, typename TMember>
  static TMemberCallback Make(T* object, TMember member) {
    static_assert(sizeof(TMember) <= kPointerBytes);
    return TMemberCallback(object, &member, sizeof(TMember));
  }

  // Same object and same function (the first 8 bytes of the pointer).
  bool operator==(const TMemberCallback& other) const {
    return mpObject == other.mpObject && std::memcmp(mMember, other.mMember, 8) == 0;
  }
  bool operator!=(const TMemberCallback& other) const { return !(*this == other); }

  void* Object() const { return mpObject; }
  template <typename TMember>
  TMember Member() const {
    TMember member;
    std::memcpy(&member, mMember, sizeof(TMember));
    return member;
  }

 private:
  void* mpObject = nullptr;
  unsigned char mMember[kPointerBytes] = {};
};

// A callback slot for one call signature: the invoker that knows the bound
// class and calls the member function with the slot's arguments.
template <typename... TArgs>
class TCallbackSlot {
 public:
  using TInvoker = void (*)(const TMemberCallback&, TArgs...);

  TCallbackSlot() = default;
  // An invoker of its own calls a member function of another signature
  // (typed subscriptions adapt the arguments so).
  TCallbackSlot(TInvoker invoker, const TMemberCallback& callback)
      : mpInvoker(invoker), mCallback(callback) {}

  template <typename T>
  TCallbackSlot(T* object, void (T::*member)(TArgs...))
      : mpInvoker(&Invoke<T>), mCallback(TMemberCallback::Make(object, member)) {}

  void operator()(TArgs... args) const {
    if (mpInvoker) mpInvoker(mCallback, std::forward<TArgs>(args)...);
  }
  bool IsSet() const { return mpInvoker != nullptr; }
  const TMemberCallback& Callback() const { return mCallback; }
  bool operator==(const TCallbackSlot& other) const { return mCallback == other.mCallback; }

 private:
  template <typename T>
  static void Invoke(const TMemberCallback& callback, TArgs... args) {
    auto member = callback.Member<void (T::*)(TArgs...)>();
    (static_cast<T*>(callback.Object())->*member)(std::forward<TArgs>(args)...);
  }

  TInvoker mpInvoker = nullptr;
  TMemberCallback mCallback;
};

}  // namespace velmora
