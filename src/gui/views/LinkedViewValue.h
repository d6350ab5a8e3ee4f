#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "document/observables/Serializable.h"
#include "foundation/threads/MemberCallback.h"

namespace velmora {

class TView;

// Reads a value that lives elsewhere: an object bound to a const member
// function, or to a plain function taking the object. Copying it is a copy
// of a few words and never allocates.
template <typename T>
class TLinkedGetter {
 public:
  template <typename TClass, typename TResult>
  TLinkedGetter(const TClass* object, TResult (TClass::*member)() const)
      : mpInvoker(&InvokeMember<TClass, TResult (TClass::*)() const>),
        mCallback(TMemberCallback::Make(const_cast<TClass*>(object), member)) {}
  template <typename TClass>
  TLinkedGetter(TClass* object, T (*function)(TClass*))
      : mpInvoker(&InvokeFunction<TClass>), mCallback(TMemberCallback::Make(object, function)) {}

  T operator()() const { return mpInvoker(mCallback); }

 private:
  using TInvoker = T (*)(const TMemberCallback&);

  template <typename TClass, typename TMember>
  static T InvokeMember(const TMemberCallback& callback) {
    auto member = callback.Member<TMember>();
    return (static_cast<const TClass*>(callback.Object())->*member)();
  }
  template <typename TClass>
  static T InvokeFunction(const TMemberCallback& callback) {
    return callback.Member<T (*)(TClass*)>()(static_cast<TClass*>(callback.Object()));
  }

  TInvoker mpInvoker;
  TMemberCallback mCallback;
};

// Writes a value that lives elsewhere, normally through a document operation.
template <typename T>
class TLinkedSetter {
 public:
  template <typename TClass, typename TArg>
  TLinkedSetter(TClass* object, void (TClass::*member)(TArg))
      : mpInvoker(&InvokeMember<TClass, void (TClass::*)(TArg)>),
        mCallback(TMemberCallback::Make(object, member)) {}
  template <typename TClass>
  TLinkedSetter(TClass* object, void (*function)(TClass*, const T&))
      : mpInvoker(&InvokeFunction<TClass>), mCallback(TMemberCallback::Make(object, function)) {}

  void operator()(const T& value) const { mpInvoker(mCallback, value); }

 private:
  using TInvoker = void (*)(const TMemberCallback&, const T&);

  template <typename TClass, typename TMember>
  static void InvokeMember(const TMemberCallback& callback, const T& value) {
    auto member = callback.Member<TMember>();
    (static_cast<TClass*>(callback.Object())->*member)(value);
  }
  template <typename TClass>
  static void InvokeFunction(const TMemberCallback& callback, const T& value) {
    callback.Member<void (*)(TClass*, const T&)>()(static_cast<TClass*>(callback.Object()), value);
  }

  TInvoker mpInvoker;
  TMemberCallback mCallback;
};

// Whether a polled value differs from the cached one. Floats compare their
// bits: a sign change of zero is a change, a NaN that keeps its bits is not.
template <typename T>
bool IsSameLinkedValue(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
  } else {
    return a == b;
  }
}

// The part of every linked value its view sees: the view owns it (and
// deletes it through this base) and polls it once per paint pass.
class TLinkedViewValueBase {
 public:
  // Hands the new link to the view, which owns it from then on.
  explicit TLinkedViewValueBase(TView* view);
  virtual ~TLinkedViewValueBase() = default;
  TLinkedViewValueBase(const TLinkedViewValueBase&) = delete;
  TLinkedViewValueBase& operator=(const TLinkedViewValueBase&) = delete;

  // Reads the source and notifies a change only when there is one.
  virtual void OnSourceChanged() = 0;

  TView* View() const { return mpView; }

 private:
  TView* mpView;
};

// A read-only observable over a getter: writes do nothing and it never
// takes part in a document (no text, no parent, no XML).
template <typename T>
class TConstLinkedViewValue : public TValue<T>, public TLinkedViewValueBase {
 public:
  TConstLinkedViewValue(TView* view, const TLinkedGetter<T>& getter)
      : TLinkedViewValueBase(view), mGetter(getter), mCachedValue(mGetter()) {}

  const T& Value() const override { return mCachedValue; }
  void SetValue(const T&) override {}
  void ForceValue(const T&) override {}

  bool IsPlainText() const override { return true; }
  void ToString(TString& text) const override { text = TString(); }
  void FromString(const TString&) override {}
  using TSerializable::ToString;

  void OnSourceChanged() override {
    T value = mGetter();
    if (IsSameLinkedValue(value, mCachedValue)) return;
    this->NotifyBeforeChange();
    mCachedValue = static_cast<T&&>(value);
    this->NotifyAfterChange();
  }

 protected:
  void Reread() { mCachedValue = mGetter(); }

 private:
  TLinkedGetter<T> mGetter;
  T mCachedValue;
};

// A linked value that writes through a setter and then reads back what the
// source kept (it may clamp, quantise or refuse).
template <typename T>
class TLinkedViewValue : public TConstLinkedViewValue<T> {
  static_assert(!std::is_pointer_v<T>, "model objects are linked read-only");

 public:
  TLinkedViewValue(TView* view, const TLinkedGetter<T>& getter, const TLinkedSetter<T>& setter)
      : TConstLinkedViewValue<T>(view, getter), mSetter(setter) {}

  void SetValue(const T& value) override {
    if (!IsSameLinkedValue(value, this->Value())) ForceValue(value);
  }
  void ForceValue(const T& value) override {
    this->NotifyBeforeChange();
    mSetter(value);
    this->Reread();
    this->NotifyAfterChange();
  }

 private:
  TLinkedSetter<T> mSetter;
};

}  // namespace velmora
