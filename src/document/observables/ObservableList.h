#pragma once

#include <memory>

#include "document/observables/Serializable.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TDocumentNode;
class TObservableListBase;

// The one-shot events of observable lists. They carry a copy of the element
// concerned, so that a subscriber that runs later in another role sees the
// value as it was at the moment of the change.
class TObservableListElementEvent : public TObservableOneShotBang {
 public:
  TObservableListElementEvent(TSerializable* copy, TSerializable* element,
                              TObservableListBase* list, int index);
  ~TObservableListElementEvent() override;

  TSerializable* Copy() const { return mpCopy.get(); }
  TSerializable* Element() const { return mpElement; }
  TObservableListBase* List() const;
  int Index() const { return mIndex; }

 private:
  std::unique_ptr<TSerializable> mpCopy;
  TSerializable* mpElement;
  TWeakPtr<TObservableListBase> mList;
  int mIndex;
};

class TObservableWasAddedObservable : public TObservableListElementEvent {
  using TObservableListElementEvent::TObservableListElementEvent;
};
class TObservableWasRemovedObservable : public TObservableListElementEvent {
  using TObservableListElementEvent::TObservableListElementEvent;
};
class TObservableChangedObservable : public TObservableListElementEvent {
  using TObservableListElementEvent::TObservableListElementEvent;
};

class TObservablesSwappedObservable : public TObservableOneShotBang {
 public:
  TObservablesSwappedObservable(int first, int second, TObservableListBase* list);
  int First() const { return mFirst; }
  int Second() const { return mSecond; }
  TObservableListBase* List() const;

 private:
  int mFirst;
  int mSecond;
  TWeakPtr<TObservableListBase> mList;
};

// The base of the observable lists: ordered lists of serializable values
// that are members of a document node. Each element is bound into the XML
// binding tree under the list's item name; every structural change is
// announced before and after through the list's events.
//
// The element storage, the typed operations and the events' firing belong to
// the list template; this base fixes what document nodes and the XML layer
// call.
class TObservableListBase : public TSerializable {
 public:
  TObservableListBase() = default;
  ~TObservableListBase() override;

  bool IsObservableList() const override { return true; }
  void SetParentNode(TDocumentNode* parent) override;
  void SetXmlNode(TXmlNode* binding) override;

  TDocumentNode* ParentNode() const { return mParentNode.Get(); }
  TXmlNode* Binding() const { return mpBinding.Get(); }

  TString ItemName() const { return mItemName; }
  void SetItemName(const TString& name) { mItemName = name; }
  bool HasItemName() const { return !mItemName.IsEmpty(); }

  virtual int Count() const = 0;
  virtual TSerializable* ElementAt(int index) const = 0;
  virtual bool ElementsAreLists() const = 0;
  // Appends an element of the element type's default value.
  virtual void AppendNew() = 0;
  // Removes every element (with its events), then reserves the capacity.
  virtual void ClearAndReserve(int capacity) = 0;
  // The element's path within the list ("/Item[2]", nested lists repeat
  // it); false when the list does not hold the element.
  virtual bool ElementPath(TString& path, const TSerializable* element) const = 0;
  virtual TSerializable* ElementAtPath(const TString& path) const = 0;

  virtual TObservable& AddedObservable() = 0;
  virtual TObservable& RemovedObservable() = 0;
  virtual TObservable& SwappedObservable() = 0;
  virtual TObservable& ChangedObservable() = 0;

 private:
  TString mItemName;
  TWeakPtr<TDocumentNode> mParentNode;
  TPtr<TXmlNode> mpBinding;
};

}  // namespace velmora
