/*
 * Carries out the changes to a document list and keeps three things in step: the node array, the
 * child registrations with their XML bindings, and the events. Every insertion, removal and swap
 * runs between a Before and an After method, which fire the events and update the registrations
 * while the operation itself changes the array. Reading XML ends in the same insertion path, after
 * a class has been chosen for the element.
 */
#include "document/nodes/DocumentListTemplate.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

void ThrowCannotCreateElement(const TString& name) {
  throw TReadableException(TString::Format(
      ExpandProductMacros(TString(
          u"Fatal error while reading a document. Failed to create an object of type '%s'!")),
      name));
}

TDocumentListAddedRemovedOrSwappedObservable::TDocumentListAddedRemovedOrSwappedObservable(
    TDocumentListBase* list, TObservableOneShotBang* event)
    : mList(list), mpEvent(event) {}

TDocumentListBase* TDocumentListAddedRemovedOrSwappedObservable::List() const {
  return mList.Get();
}

TDocumentListCore::TDocumentListCore() = default;

TDocumentListCore::~TDocumentListCore() {
  // The list observes its own events; that goes before they do.
  DetachAll();
  mpAnyChange.reset();
}

void TDocumentListCore::SetTypeNames(const TList<TString>& classNames,
                                     const TList<TString>& elementNames) {
  // Entries correspond by position. The item name is cleared because names now depend on the class
  // of the node.
  mElementTypeNames = classNames;
  mElementNames = elementNames;
  mItemName = TString();
}

TString TDocumentListCore::ItemElementName(const TDocumentNode* node) const {
  // The order of choice is: the name paired with the node's class, then a name derived from the
  // class if the list holds several classes, then the item name. A null node goes straight to the
  // item name.
  if (!mElementNames.IsEmpty() && node) {
    const int index = mElementTypeNames.IndexOf(DocumentNodeClassName(node));
    if (index != -1 && index < mElementNames.Count()) {
      return mElementNames[index];
    }
  }
  if (!HasSingleElementClass() && node) {
    return XmlElementNameFromClassName(DocumentNodeClassName(node));
  }
  return mItemName;
}

// ---- brackets

void TDocumentListCore::BeforeInsertNode(TDocumentNode* node, int index) {
  // Has to precede AddChildNode, which would give a list without an item name one derived from its
  // element name.
  if (node->IsDocumentList()) {
    auto* pNested = static_cast<TDocumentListBase*>(node);
    if (!pNested->IsNamed()) {
      const TString name = ItemElementName(nullptr);
      pNested->SetItemName(ElementsAreLists() ? name : ListItemElementName(name));
    }
  }
  if (mAdded.HasObservers()) {
    TPtr<TDocumentWasAddedObservable> event(new TDocumentWasAddedObservable(node, this, index));
    event->FireBefore(mAdded);
  }
  // The class must be recoverable when reading. Paired element names already tell it; otherwise a
  // "type" attribute is added if the list holds several classes or the node's class is not exactly
  // the element class. A plain TValue in a value list gets none, a class derived from it would.
  const bool named = !mElementNames.IsEmpty() && !mElementTypeNames.IsEmpty();
  if (!named && (!HasSingleElementClass() || NeedsTypeAttribute(node))) {
    node->AddTypeAttribute();
  }
  AddChildNode(node, ItemElementName(node), kMemberWritten | kMemberUndoable, index);
}

void TDocumentListCore::AfterInsertNode(TDocumentNode* node, int index) {
  if (mAdded.HasObservers()) {
    TPtr<TDocumentWasAddedObservable> event(new TDocumentWasAddedObservable(node, this, index));
    event->FireAfter(mAdded);
  }
}

void TDocumentListCore::BeforeRemoveNode(TDocumentNode* node, int index) {
  if (mRemoved.HasObservers()) {
    TPtr<TDocumentWasRemovedObservable> event(new TDocumentWasRemovedObservable(node, this, index));
    event->FireBefore(mRemoved);
  }
}

void TDocumentListCore::AfterRemoveNode(TDocumentNode* node, int index) {
  // Unregistered before the event fires, so observers of the after event meet a node without a
  // parent.
  RemoveChildNode(node);
  if (mRemoved.HasObservers()) {
    TPtr<TDocumentWasRemovedObservable> event(new TDocumentWasRemovedObservable(node, this, index));
    event->FireAfter(mRemoved);
  }
}

void TDocumentListCore::BeforeSwap(int i, int j) {
  if (mSwapped.HasObservers()) {
    TPtr<TDocumentListElementsSwappedObservable> event(
        new TDocumentListElementsSwappedObservable(i, j, this, mNodes[i].Get(), mNodes[j].Get()));
    event->FireBefore(mSwapped);
  }
}

void TDocumentListCore::AfterSwap(int i, int j) {
  if (mSwapped.HasObservers()) {
    // The array is already exchanged here, so reading it crosswise reports the same first and
    // second node as the before event.
    TPtr<TDocumentListElementsSwappedObservable> event(
        new TDocumentListElementsSwappedObservable(i, j, this, mNodes[j].Get(), mNodes[i].Get()));
    event->FireAfter(mSwapped);
  }
  // Runs after the observers, which therefore still find the registrations and bindings in the old
  // order.
  SwapChildNodes(i, j);
}

// ---- operations

void TDocumentListCore::InsertNode(TDocumentNode* node, int index) {
  // Holds the node while the events run, before the array has its own reference.
  TPtr<TDocumentNode> keep(node);
  BeforeInsertNode(node, index);
  mNodes.Insert(keep, index);
  AfterInsertNode(node, index);
}

void TDocumentListCore::RemoveAt(int index) {
  // The array's reference goes in the middle of the removal, but the after bracket still uses the
  // node.
  TPtr<TDocumentNode> keep(mNodes[index]);
  BeforeRemoveNode(keep.Get(), index);
  mNodes.RemoveAt(index);
  AfterRemoveNode(keep.Get(), index);
}

void TDocumentListCore::InsertFromMemory(TDocumentNode* node, const TMemoryStream& image,
                                         int index) {
  TPtr<TDocumentNode> keep(node);
  // The node is registered first so that it reads its content with its parent in place. The array
  // takes it only after a successful read, so a failure leaves the array as it was.
  BeforeInsertNode(node, index);
  {
    // A node that could not read its content does not stay half inserted.
    TScopeExit removeOnFailure([&] { RemoveChildNode(node); });
    node->LoadFromMemory(image);
    removeOnFailure.Dismiss();
  }
  mNodes.Insert(keep, index);
  AfterInsertNode(node, index);
}

void TDocumentListCore::SwapNodes(int i, int j) {
  BeforeSwap(i, j);
  TPtr<TDocumentNode> first = mNodes[i];
  mNodes[i] = mNodes[j];
  mNodes[j] = first;
  AfterSwap(i, j);
}

void TDocumentListCore::ClearAndReserve(int capacity) {
  // Taking the last node each time leaves the indexes of the others unchanged.
  while (!mNodes.IsEmpty()) {
    RemoveAt(mNodes.Count() - 1);
  }
  mNodes.Reserve(capacity);
}

TDocumentNode* TDocumentListCore::CreateElement(const TString& className) {
  return CreateDocumentNodeByName(className);
}

TDocumentNode* TDocumentListCore::CreateChildFromXml(const TString& name, bool isClassName) {
  TString className;
  if (isClassName) {
    className = name;
  } else if (const int index = mElementNames.IndexOf(name);
             index != -1 && index < mElementTypeNames.Count()) {
    className = mElementTypeNames[index];
  } else if (HasSingleElementClass()) {
    className = mElementTypeNames[0];
  }
  TPtr<TDocumentNode> node;
  if (!className.IsEmpty()) {
    node = CreateElement(className);
  }
  // A "type" naming a class this list does not hold counts as unknown:
  // the node would otherwise sit in a list of another class.
  if (node && !AcceptsElement(node.Get())) {
    node = nullptr;
  }
  if (node) {
    // The list's own BeginLoading ran before this node existed, so the node is started here. Once
    // inserted it is a registered child and the list's EndLoading finishes it too.
    node->BeginLoading();
    InsertNode(node.Get(), mNodes.Count());
    return node.Get();
  }
  // In a list with members of its own the name may belong to one of them, so null is returned.
  // Without members nothing else could claim it and the read fails.
  if (HasMembers()) {
    return nullptr;
  }
  ThrowCannotCreateElement(name);
}

// ---- combined event

TObservable& TDocumentListCore::AddedRemovedOrSwappedObservable() {
  // Created on first use, so a list nobody watches this way has no subscriptions to its own
  // events. Later calls return the same observable and subscribe nothing again.
  if (!mpAnyChange) {
    mpAnyChange = std::make_unique<TObservableBang>();
    mAdded.AddObserver(this, &TDocumentListCore::ForwardAnyChange);
    mRemoved.AddObserver(this, &TDocumentListCore::ForwardAnyChange);
    mSwapped.AddObserver(this, &TDocumentListCore::ForwardAnyChange);
  }
  return *mpAnyChange;
}

void TDocumentListCore::ForwardAnyChange(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind) || !mpAnyChange->HasObservers()) {
    return;
  }
  // The sender is the one-shot event that was fired, which the combined event carries along for
  // its observers.
  auto* pFired = dynamic_cast<TObservableOneShotBang*>(sender);
  TPtr<TDocumentListAddedRemovedOrSwappedObservable> event(
      new TDocumentListAddedRemovedOrSwappedObservable(this, pFired));
  if (kind == kNotifyBeforeChange) {
    event->FireBefore(*mpAnyChange);
  } else {
    event->FireAfter(*mpAnyChange);
  }
}

}  // namespace velmora
