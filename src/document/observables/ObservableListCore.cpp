#include "document/observables/ElementNames.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/xml/XmlNode.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

TForwardingObserver::TForwardingObserver(TObservableListCore* list, TFunction function)
    : TObserver(kThreadRoleGui), mpList(list), mFunction(function) {}

void TForwardingObserver::Forward(TObservable* sender, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    (mpList->*mFunction)(sender, kind);
  }
}

TObservableListCore::TObservableListCore()
    : mpElementForwarder(new TForwardingObserver(this, &TObservableListCore::ElementChanged)),
      mpEventForwarder(new TForwardingObserver(this, &TObservableListCore::ForwardEvent)) {}

TObservableListCore::~TObservableListCore() {
  // Queued notifications that still name a forwarder must not reach a
  // list that is gone.
  mpElementForwarder->DetachAll();
  mpEventForwarder->DetachAll();
}

void TObservableListCore::DestroyAllSilently() { mElements.ReleaseAll(); }

// ---- brackets

void TObservableListCore::BeforeInsert(TSerializable* element, int index) {
  element->ClearFlag0();
  element->SetParentNode(ParentNode());
  if (element->IsObservableList()) {
    auto* pNested = static_cast<TObservableListBase*>(element);
    if (!pNested->HasItemName()) {
      pNested->SetItemName(ElementsAreLists() ? ItemName() : ListItemElementName(ItemName()));
    }
  }
  if (mAdded.HasObservers()) {
    TPtr<TObservableWasAddedObservable> event(
        new TObservableWasAddedObservable(CopyElement(element), element, this, index));
    event->FireBefore(mAdded);
  }
  if (Binding()) {
    BindElement(element, index);
  }
}

void TObservableListCore::BindElement(TSerializable* element, int index) {
  TXmlNode* pBinding = Binding();
  TXmlNode* pChild = new TXmlNode(ItemName());
  element->SetXmlNode(pChild);
  pBinding->InsertChild(pChild, element, pBinding->Flags(), index);
}

void TObservableListCore::SetXmlNode(TXmlNode* binding) {
  TObservableListBase::SetXmlNode(binding);
  // A list filled before it was bound (a member registered filled, a
  // nested list inserted with its content) binds what it already holds.
  if (binding && binding->ChildCount() == 0) {
    for (int i = 0; i < Count(); ++i) {
      BindElement(mElements[i], i);
    }
  }
}

void TObservableListCore::AfterInsert(TSerializable* element, int index) {
  if (mAdded.HasObservers()) {
    TPtr<TObservableWasAddedObservable> event(
        new TObservableWasAddedObservable(CopyElement(element), element, this, index));
    event->FireAfter(mAdded);
  }
  element->AddObserver(mpElementForwarder.Get(), &TForwardingObserver::Forward);
}

void TObservableListCore::BeforeRemove(TSerializable* element, int index) {
  element->RemoveObserver(mpElementForwarder.Get(), &TForwardingObserver::Forward);
  if (mRemoved.HasObservers()) {
    TPtr<TObservableWasRemovedObservable> event(
        new TObservableWasRemovedObservable(CopyElement(element), element, this, index));
    event->FireBefore(mRemoved);
  }
}

void TObservableListCore::AfterRemove(TSerializable* element, int index) {
  if (TXmlNode* pBinding = Binding()) {
    if (index < pBinding->ChildCount()) {
      pBinding->RemoveChildAt(index);
    }
    if (element->IsObservableList()) {
      element->SetXmlNode(nullptr);
    }
  }
  element->WaitForPendingNotifications();
  if (mRemoved.HasObservers()) {
    TPtr<TObservableWasRemovedObservable> event(
        new TObservableWasRemovedObservable(CopyElement(element), element, this, index));
    event->FireAfter(mRemoved);
  }
  element->SetParentNode(nullptr);
}

void TObservableListCore::BeforeSwap(int i, int j) {
  if (mSwapped.HasObservers()) {
    TPtr<TObservablesSwappedObservable> event(new TObservablesSwappedObservable(i, j, this));
    event->FireBefore(mSwapped);
  }
}

void TObservableListCore::AfterSwap(int i, int j) {
  if (mSwapped.HasObservers()) {
    TPtr<TObservablesSwappedObservable> event(new TObservablesSwappedObservable(i, j, this));
    event->FireAfter(mSwapped);
  }
  if (TXmlNode* pBinding = Binding()) {
    if (i < pBinding->ChildCount() && j < pBinding->ChildCount()) {
      pBinding->SwapChildren(i, j);
    }
  }
}

// ---- operations

void TObservableListCore::InsertElement(TSerializable* element, int index) {
  BeforeInsert(element, index);
  mElements.Insert(element, index);
  AfterInsert(element, index);
}

TSerializable* TObservableListCore::TakeElementAt(int index) {
  TSerializable* pElement = mElements[index];
  BeforeRemove(pElement, index);
  mElements.RemoveAt(index);
  AfterRemove(pElement, index);
  return pElement;
}

void TObservableListCore::AppendNew() { InsertElement(CreateElement(), Count()); }

void TObservableListCore::ClearAndReserve(int capacity) {
  while (Count() > 0) {
    RemoveAndDestroyAt(Count() - 1);
  }
  FreeElementStorage();
  mElements.Reserve(capacity);
}

void TObservableListCore::InsertElementFromString(TSerializable* element, const TString& text,
                                                  int index) {
  element->FromString(text);
  InsertElement(element, index);
}

void TObservableListCore::RemoveAndDestroyAt(int index) { DestroyElement(TakeElementAt(index)); }

void TObservableListCore::Swap(int i, int j) {
  BeforeSwap(i, j);
  TSerializable* pFirst = mElements[i];
  mElements[i] = mElements[j];
  mElements[j] = pFirst;
  AfterSwap(i, j);
}

// ---- forwarding

void TObservableListCore::ElementChanged(TObservable* sender, TNotificationKind kind) {
  if (!mChanged.HasObservers()) {
    return;
  }
  auto* pElement = static_cast<TSerializable*>(sender);
  TPtr<TObservableChangedObservable> event(
      new TObservableChangedObservable(CopyElement(pElement), pElement, this, -1));
  if (kind == kNotifyBeforeChange) {
    event->FireBefore(mChanged);
  } else {
    event->FireAfter(mChanged);
  }
}

TObservable& TObservableListCore::AnyChangeObservable() {
  if (!mAnyChangeSubscribed) {
    mAnyChangeSubscribed = true;
    mAdded.AddObserver(mpEventForwarder.Get(), &TForwardingObserver::Forward);
    mRemoved.AddObserver(mpEventForwarder.Get(), &TForwardingObserver::Forward);
    mSwapped.AddObserver(mpEventForwarder.Get(), &TForwardingObserver::Forward);
  }
  return mAnyChange;
}

void TObservableListCore::ForwardEvent(TObservable* /*sender*/, TNotificationKind kind) {
  mAnyChange.Notify(kind);
}

// ---- content as text

namespace {

TString ElementText(const TSerializable* element) {
  if (auto* pNested = dynamic_cast<const TObservableListCore*>(element)) {
    return pNested->ContentText();
  }
  return element->ToString();
}

}  // namespace

TString TObservableListCore::ContentText() const {
  TString text;
  for (const TSerializable* pElement : mElements) {
    const TString elementText = ElementText(pElement);
    text += IntToString(elementText.Length());
    text += u":";
    text += elementText;
  }
  return text;
}

bool TObservableListCore::AppendContentFromText(const TString& text) {
  int at = 0;
  while (at < text.Length()) {
    const int colon = text.FindChar(u':', at);
    int length = -1;
    if (colon == -1 || !StringToInt(length, text.SubString(at, colon)) || length < 0 ||
        colon + 1 + length > text.Length()) {
      return false;
    }
    const TString elementText = text.SubString(colon + 1, colon + 1 + length);
    TSerializable* pElement = CreateElement();
    if (auto* pNested = dynamic_cast<TObservableListCore*>(pElement)) {
      pNested->AppendContentFromText(elementText);
    } else {
      pElement->FromString(elementText);
    }
    InsertElement(pElement, Count());
    at = colon + 1 + length;
  }
  return true;
}

// ---- paths

bool TObservableListCore::ElementPath(TString& path, const TSerializable* element) const {
  for (int i = 0; i < Count(); ++i) {
    const TString segment = TString(u"/") + ItemName() + u"[" + IntToString(i) + u"]";
    TSerializable* pElement = mElements[i];
    if (pElement == element) {
      path += segment;
      return true;
    }
    if (pElement->IsObservableList()) {
      TString nested = path + segment;
      if (static_cast<TObservableListBase*>(pElement)->ElementPath(nested, element)) {
        path = nested;
        return true;
      }
    }
  }
  return false;
}

TSerializable* TObservableListCore::ElementAtPath(const TString& path) const {
  if (path.IsEmpty()) {
    return nullptr;
  }
  const int next = path.FindChar(u'/', 1);
  const TString component = path.SubString(1, next);
  const int open = component.FindChar(u'[');
  const int close = open == -1 ? -1 : component.FindChar(u']', open);
  if (open == -1 || close == -1) {
    return nullptr;
  }
  const int index = StringToIntOrZero(component.SubString(open + 1, close));
  // Paths come from files and from older structures: an index outside the
  // list names nothing.
  if (index < 0 || index >= Count()) {
    return nullptr;
  }
  TSerializable* pElement = mElements[index];
  if (next == -1) {
    return pElement;
  }
  if (!pElement->IsObservableList()) {
    return nullptr;
  }
  return static_cast<TObservableListBase*>(pElement)->ElementAtPath(path.SubString(next));
}

}  // namespace velmora
