#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

class TDocumentListBase;

// The one-shot events of document lists.
class TDocumentListNodeEvent : public TObservableOneShotBang {
 public:
  TDocumentListNodeEvent(TDocumentNode* node, TDocumentListBase* list, int index);
  TDocumentNode* Node() const { return mpNode.Get(); }
  TDocumentListBase* List() const;
  int Index() const { return mIndex; }

 private:
  TPtr<TDocumentNode> mpNode;
  TWeakPtr<TDocumentListBase> mList;
  int mIndex;
};

class TDocumentWasAddedObservable : public TDocumentListNodeEvent {
  using TDocumentListNodeEvent::TDocumentListNodeEvent;
};
class TDocumentWasRemovedObservable : public TDocumentListNodeEvent {
  using TDocumentListNodeEvent::TDocumentListNodeEvent;
};

class TDocumentListElementsSwappedObservable : public TObservableOneShotBang {
 public:
  TDocumentListElementsSwappedObservable(int first, int second, TDocumentListBase* list,
                                         TDocumentNode* firstNode, TDocumentNode* secondNode);
  int First() const { return mFirst; }
  int Second() const { return mSecond; }
  TDocumentListBase* List() const;
  TDocumentNode* FirstNode() const { return mpFirstNode.Get(); }
  TDocumentNode* SecondNode() const { return mpSecondNode.Get(); }

 private:
  int mFirst;
  int mSecond;
  TWeakPtr<TDocumentListBase> mList;
  TPtr<TDocumentNode> mpFirstNode;
  TPtr<TDocumentNode> mpSecondNode;
};

// The base of document lists: a document node whose content is an ordered
// list of child documents, created again by class name when read. The list
// template supplies the element class and the typed operations; this base
// fixes what document nodes and the XML layer call.
class TDocumentListBase : public TDocumentNode {
 public:
  TDocumentListBase();
  ~TDocumentListBase() override;

  bool IsDocumentList() const override { return true; }

  virtual bool ElementsAreLists() const = 0;
  // True when the node is of a class derived from the element class.
  virtual bool NeedsTypeAttribute(const TDocumentNode* node) const = 0;
  virtual int NodeCount() const = 0;
  virtual TDocumentNode* NodeAt(int index) const = 0;
  // Removes every node (with the remove brackets), then reserves.
  virtual void ClearAndReserve(int capacity) = 0;
  // Creates and appends one element for an XML element, from a class name
  // ("type" attribute) or an element name; null when no class fits.
  virtual TDocumentNode* CreateChildFromXml(const TString& name, bool isClassName) = 0;

  virtual TObservable& AddedObservable() = 0;
  virtual TObservable& RemovedObservable() = 0;
  virtual TObservable& SwappedObservable() = 0;

  TString ItemName() const { return mItemName; }
  void SetItemName(const TString& name) { mItemName = name; }
  const TList<TString>& ElementTypeNames() const { return mElementTypeNames; }
  void SetElementTypeNames(const TList<TString>& names) { mElementTypeNames = names; }
  bool HasSingleElementClass() const { return mElementTypeNames.Count() == 1; }
  bool IsNamed() const { return !mItemName.IsEmpty() || !mElementNames.IsEmpty(); }

 protected:
  TString mItemName;
  TList<TString> mElementTypeNames;
  TList<TString> mElementNames;
};

}  // namespace velmora
