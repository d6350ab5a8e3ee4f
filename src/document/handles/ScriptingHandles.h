#pragma once

namespace velmora {

// What a script holds to reach a document object. The object embeds its
// handle and the handle points back at the object; the scripting host gives
// the handles their behaviour, the document model only keeps them.
template <typename TOwner>
class TScriptingHandleBase {
 public:
  explicit TScriptingHandleBase(TOwner* owner) : mpOwner(owner) {}
  TScriptingHandleBase(const TScriptingHandleBase&) = delete;
  TScriptingHandleBase& operator=(const TScriptingHandleBase&) = delete;

  TOwner* Owner() const { return mpOwner; }

 private:
  TOwner* const mpOwner;
};

// The three handles a document object may carry: the main one and two
// auxiliary ones for objects that scripts see under more than one class.
template <typename TOwner>
class TScriptingHandle : public TScriptingHandleBase<TOwner> {
  using TScriptingHandleBase<TOwner>::TScriptingHandleBase;
};
template <typename TOwner>
class TScriptingAuxHandle : public TScriptingHandleBase<TOwner> {
  using TScriptingHandleBase<TOwner>::TScriptingHandleBase;
};
template <typename TOwner>
class TScriptingAux2Handle : public TScriptingHandleBase<TOwner> {
  using TScriptingHandleBase<TOwner>::TScriptingHandleBase;
};

// The handle of an object of a derived class that scripts reach through its
// base class's handle.
template <typename TDerived, typename TBase>
class TDerivedScriptingHandle : public TScriptingHandle<TBase> {
 public:
  explicit TDerivedScriptingHandle(TDerived* owner) : TScriptingHandle<TBase>(owner) {}

  TDerived* DerivedOwner() const { return static_cast<TDerived*>(this->Owner()); }
};

}  // namespace velmora
