#pragma once

#include <new>
#include <type_traits>

#include "document/observables/ObservableList.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/threads/BlockAllocator.h"

namespace velmora {

class TObservableListCore;

// An observer of the GUI role that hands each notification it gets to one
// member function of its list. Lists use two: one subscribed to every
// element, one to the list's own events.
class TForwardingObserver : public TObserver {
 public:
  using TFunction = void (TObservableListCore::*)(TObservable* sender, TNotificationKind kind);

  TForwardingObserver(TObservableListCore* list, TFunction function);
  void Forward(TObservable* sender, TNotificationKind kind);

 private:
  TObservableListCore* mpList;
  TFunction mFunction;
};

// Everything of an observable list that does not depend on the element
// type: the element array, the events and the brackets that announce every
// change before and after, the binding children of the elements and the
// element paths. The list template adds the element storage.
class TObservableListCore : public TObservableListBase {
 public:
  TObservableListCore();
  ~TObservableListCore() override;

  void SetXmlNode(TXmlNode* binding) override;

  int Count() const override { return mElements.Count(); }
  TSerializable* ElementAt(int index) const override { return mElements[index]; }

  void AppendNew() override;
  void ClearAndReserve(int capacity) override;
  // Sets a new element from the text, then inserts it (undo puts removed
  // elements back with it).
  void InsertElementFromString(TSerializable* element, const TString& text, int index);
  void RemoveAndDestroyAt(int index);
  // Exchanges two elements with the swap events.
  void Swap(int i, int j);

  // A new element of the element type's default value, owned by the caller
  // until it is inserted; DestroyElement gives such an element back.
  virtual TSerializable* CreateElement() = 0;
  virtual void DestroyElement(TSerializable* element) = 0;
  // A copy of the element's value, allocated on its own and owned by the
  // caller (plain delete).
  virtual TSerializable* CopyElement(const TSerializable* element) const = 0;
  virtual void FreeElementStorage() = 0;
  // A new element read from one element text of ContentText's form.
  TSerializable* CreateElementFromText(const TString& text);

  // The values of all elements (nested lists included) as one text, for
  // undo: a list has no text form of its own. Each element is its text's
  // length, ':' and the text.
  TString ContentText() const;
  // Appends elements made from ContentText's form; false when the text
  // does not have that form (the elements read so far stay).
  bool AppendContentFromText(const TString& text);
  // ContentText's form of the elements' undo texts (nested lists give
  // their ContentText).
  TString UndoContentText() const;
  // Makes the list hold the elements of an UndoContentText: an element
  // whose text differs reads the saved one, the others are left alone and
  // the count follows with removals or insertions at the end. A text not
  // of that form changes nothing and answers false.
  bool RestoreUndoContent(const TString& text);

  bool ElementPath(TString& path, const TSerializable* element) const override;
  // Null for a path that does not lead to an element.
  TSerializable* ElementAtPath(const TString& path) const override;

  TObservable& AddedObservable() override { return mAdded; }
  TObservable& RemovedObservable() override { return mRemoved; }
  TObservable& SwappedObservable() override { return mSwapped; }
  TObservable& ChangedObservable() override { return mChanged; }
  // Hears additions, removals and swaps (no payload); not value changes.
  TObservable& AnyChangeObservable();

  // The brackets around every change of the element array.
  void BeforeInsert(TSerializable* element, int index);
  void AfterInsert(TSerializable* element, int index);
  void BeforeRemove(TSerializable* element, int index);
  void AfterRemove(TSerializable* element, int index);
  void BeforeSwap(int i, int j);
  void AfterSwap(int i, int j);

 protected:
  // Inserts with the brackets; the list owns the element afterwards.
  void InsertElement(TSerializable* element, int index);
  // Removes with the brackets; the caller destroys the element.
  TSerializable* TakeElementAt(int index);
  // Frees the element array without events (destruction).
  void DestroyAllSilently();

  TList<TSerializable*> mElements;

 private:
  friend class TForwardingObserver;

  void BindElement(TSerializable* element, int index);
  // ContentText's form of one text per element.
  TString JoinedElementTexts(TString (*text)(const TSerializable*)) const;
  void ElementChanged(TObservable* sender, TNotificationKind kind);
  void ForwardEvent(TObservable* sender, TNotificationKind kind);

  TObservableBang mSwapped;
  TObservableBang mAdded;
  TObservableBang mRemoved;
  TObservableBang mChanged;
  TObservableBang mAnyChange;
  bool mAnyChangeSubscribed = false;
  TPtr<TForwardingObserver> mpElementForwarder;
  TPtr<TForwardingObserver> mpEventForwarder;
};

template <typename T>
concept THasObservableValue = requires(const T& element) {
  element.Value();
};

// The value an element of type T holds: the value of an observable value,
// the list itself for a list of lists.
template <typename T>
struct TObservableListValueType {
  using TType = T;
};
template <THasObservableValue T>
struct TObservableListValueType<T> {
  using TType = std::decay_t<decltype(std::declval<const T&>().Value())>;
};

// An observable list of elements of type T (an observable value class, or
// another observable list for lists of lists).
template <typename T>
class TObservableList : public TObservableListCore {
 public:
  using TValueType = typename TObservableListValueType<T>::TType;

  TObservableList() = default;
  TObservableList(const TObservableList& other) : TObservableListCore() {
    SetItemName(other.ItemName());
    *this = other;
  }
  ~TObservableList() override {
    for (TSerializable* element : mElements) {
      DestroyElement(element);
    }
    DestroyAllSilently();
  }

  TObservableList& operator=(const TObservableList& other) {
    if (&other == this) {
      return *this;
    }
    RemoveAll();
    mElements.Reserve(other.Count());
    for (int i = 0; i < other.Count(); ++i) {
      Append(other.Value(i));
    }
    return *this;
  }

  // ---- typed access

  T& operator[](int index) const { return *static_cast<T*>(mElements[index]); }
  const TValueType& Value(int index) const {
    return ValueOf(static_cast<const T&>((*this)[index]));
  }

  void Insert(const TValueType& value, int index) {
    T* pElement = NewElement();
    {
      TScopeExit destroyOnFailure([&] { DestroyElement(pElement); });
      SetElementValue(*pElement, value);
      destroyOnFailure.Dismiss();
    }
    InsertElement(pElement, index);
  }
  void Append(const TValueType& value) { Insert(value, Count()); }
  void RemoveAt(int index) { DestroyElement(TakeElementAt(index)); }
  void RemoveLast() { RemoveAt(Count() - 1); }
  void RemoveAll() {
    while (Count() > 0) {
      RemoveLast();
    }
  }
  // Appends `fill` or drops the last elements until it holds `count`.
  void Resize(int count, const TValueType& fill) {
    while (Count() < count) {
      Append(fill);
    }
    while (Count() > count) {
      RemoveLast();
    }
  }

  // ---- element storage

  bool ElementsAreLists() const override { return std::is_base_of_v<TObservableListBase, T>; }
  TSerializable* CreateElement() override { return NewElement(); }
  void DestroyElement(TSerializable* element) override {
    T* pElement = static_cast<T*>(element);
    pElement->~T();
    mAllocator.Free(pElement);
  }
  TSerializable* CopyElement(const TSerializable* element) const override {
    T* pCopy = new T();
    SetElementValue(*pCopy, ValueOf(*static_cast<const T*>(element)));
    return pCopy;
  }
  void FreeElementStorage() override { mElements.ReleaseAll(); }

  // ---- text: the content is written through the elements' bindings

  bool IsPlainText() const override { return !std::is_same_v<TValueType, TString>; }
  void ToString(TString& text) const override { text = TString(); }
  void FromString(const TString&) override {}
  using TSerializable::ToString;

 private:
  static const TValueType& ValueOf(const T& element) {
    if constexpr (THasObservableValue<T>) {
      return element.Value();
    } else {
      return element;
    }
  }
  static void SetElementValue(T& element, const TValueType& value) {
    if constexpr (THasObservableValue<T>) {
      element.SetValue(value);
    } else {
      element = value;
    }
  }
  T* NewElement() {
    void* pMemory = mAllocator.Allocate();
    TScopeExit freeOnFailure([&] { mAllocator.Free(pMemory); });
    T* pElement = ::new (pMemory) T();
    freeOnFailure.Dismiss();
    return pElement;
  }

  // Elements come sixteen to a block.
  TBlockObjectAllocator<T> mAllocator;
};

}  // namespace velmora
