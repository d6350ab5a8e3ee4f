#pragma once

#include <memory>
#include <type_traits>

#include "document/nodes/DocumentList.h"
#include "document/observables/ElementNames.h"

namespace velmora {

// Fails a read: no element of the list can be made for the name.
[[noreturn]] void ThrowCannotCreateElement(const TString& name);

// The event of a list's combined observable: which of the added, removed or
// swapped events was fired.
class TDocumentListAddedRemovedOrSwappedObservable : public TObservableOneShotBang {
 public:
  TDocumentListAddedRemovedOrSwappedObservable(TDocumentListBase* list,
                                               TObservableOneShotBang* event);
  TDocumentListBase* List() const;
  TObservableOneShotBang* Event() const { return mpEvent.Get(); }

 private:
  TWeakPtr<TDocumentListBase> mList;
  TPtr<TObservableOneShotBang> mpEvent;
};

// Everything of a document list that does not depend on the element class:
// the node array, the names of the elements' XML elements, the events and
// the brackets around every change. The list template adds the class.
class TDocumentListCore : public TDocumentListBase {
 public:
  TDocumentListCore();
  ~TDocumentListCore() override;

  int NodeCount() const override { return mNodes.Count(); }
  TDocumentNode* NodeAt(int index) const override { return mNodes[index].Get(); }

  // Sets the class names with the element name written for each; the item
  // name is then unused.
  void SetTypeNames(const TList<TString>& classNames, const TList<TString>& elementNames);
  // The element name written for the node (null: the item name).
  TString ItemElementName(const TDocumentNode* node) const;

  TObservable& AddedObservable() override { return mAdded; }
  TObservable& RemovedObservable() override { return mRemoved; }
  TObservable& SwappedObservable() override { return mSwapped; }
  // Fires before and after each addition, removal and swap, with the event
  // that was fired attached.
  TObservable& AddedRemovedOrSwappedObservable();

  void BeforeInsertNode(TDocumentNode* node, int index);
  void AfterInsertNode(TDocumentNode* node, int index);
  void BeforeRemoveNode(TDocumentNode* node, int index);
  void AfterRemoveNode(TDocumentNode* node, int index);
  void BeforeSwap(int i, int j);
  void AfterSwap(int i, int j);

  void InsertNode(TDocumentNode* node, int index);
  void RemoveAt(int index);
  // Inserts the node after it read its content from the image (undo puts
  // removed nodes back with it).
  void InsertFromMemory(TDocumentNode* node, const TMemoryStream& image, int index);
  // Exchanges two nodes with the swap events, registrations and bindings.
  void SwapNodes(int i, int j);
  void ClearAndReserve(int capacity) override;
  TDocumentNode* CreateChildFromXml(const TString& name, bool isClassName) override;

  virtual TDocumentNode* CreateElement(const TString& className);
  // Whether a node made from a class name may sit in this list.
  virtual bool AcceptsElement(const TDocumentNode* node) const = 0;

 private:
  void ForwardAnyChange(TObservable* sender, TNotificationKind kind);

  TList<TPtr<TDocumentNode>> mNodes;
  TObservableBang mAdded;
  TObservableBang mRemoved;
  TObservableBang mSwapped;
  std::unique_ptr<TObservableBang> mpAnyChange;
};

// A document list of nodes of class T (or of classes derived from it).
template <typename T>
class TDocumentList : public TDocumentListCore {
 public:
  TDocumentList() {
    TList<TString> names;
    names.Append(ElementNameFromTypeName(typeid(T)));
    SetElementTypeNames(names);
    UpdateElementName();
  }

  bool ElementsAreLists() const override { return std::is_base_of_v<TDocumentListBase, T>; }
  bool NeedsTypeAttribute(const TDocumentNode* node) const override {
    return DocumentNodeClassName(node) != ElementNameFromTypeName(typeid(T));
  }
  bool AcceptsElement(const TDocumentNode* node) const override {
    if (!dynamic_cast<const T*>(node)) {
      return false;
    }
    return HasSingleElementClass() || ElementTypeNames().Contains(DocumentNodeClassName(node));
  }

  T* At(int index) const { return static_cast<T*>(NodeAt(index)); }
  void Insert(T* node, int index) { InsertNode(node, index); }
  void Append(T* node) { InsertNode(node, NodeCount()); }
  void Erase(int index) { RemoveAt(index); }
  void Swap(int a, int b) { SwapNodes(a, b); }
};

}  // namespace velmora
