/*
 * Runs the operations of an observable list on its element storage, with a before and an after
 * step around each insert, removal and swap. Those steps fire the list's events, set the element's
 * parent and keep the XML children in the order of the elements. An inserted element is also
 * subscribed to a forwarder, which turns its change notifications into changed events of the list.
 * The content can be written as length-prefixed text and read back, and elements can be found by
 * an index path through nested lists.
 */
#include <algorithm>
#include <string>

#include "document/observables/ElementNames.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/xml/XmlNode.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

TForwardingObserver::TForwardingObserver(TObservableListCore* list, TFunction function)
    : TObserver(kThreadRoleGui), mpList(list), mFunction(function) {}

void TForwardingObserver::Forward(TObservable* sender, TNotificationKind kind) {
  // Subscribing and unsubscribing call this too, with the attached and detached kinds; without the
  // test the list would report them as changes.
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

// Bypasses BeforeRemove and AfterRemove, so the list fires no removed events and does not take its
// XML children out one by one.
void TObservableListCore::DestroyAllSilently() { mElements.ReleaseAll(); }

// ---- brackets

void TObservableListCore::BeforeInsert(TSerializable* element, int index) {
  element->ClearFlag0();
  element->SetParentNode(ParentNode());
  if (element->IsObservableList()) {
    auto* pNested = static_cast<TObservableListBase*>(element);
    // A name already set is kept. The name must be there before BindElement below, because a
    // nested list that already holds elements binds them under it.
    if (!pNested->HasItemName()) {
      pNested->SetItemName(ElementsAreLists() ? ItemName() : ListItemElementName(ItemName()));
    }
  }
  // Without subscribers neither the event nor the copy of the element is made. The event owns the
  // copy.
  if (mAdded.HasObservers()) {
    TPtr<TObservableWasAddedObservable> event(
        new TObservableWasAddedObservable(CopyElement(element), element, this, index));
    event->FireBefore(mAdded);
  }
  // The XML child goes in before the storage insert, but at the same index, so both orders agree
  // once the insert is done.
  if (Binding()) {
    BindElement(element, index);
  }
}

void TObservableListCore::BindElement(TSerializable* element, int index) {
  TXmlNode* pBinding = Binding();
  TXmlNode* pChild = new TXmlNode(ItemName());
  // A nested list binds its own elements during this call, while the new node is still empty, so
  // the node enters the tree with its content.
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
  // From here on a change of the element reaches ElementChanged. The attached call made by
  // subscribing is dropped in Forward.
  element->AddObserver(mpElementForwarder.Get(), &TForwardingObserver::Forward);
}

void TObservableListCore::BeforeRemove(TSerializable* element, int index) {
  // Unsubscribed first, so that nothing done to the element during its removal is reported as a
  // changed event.
  element->RemoveObserver(mpElementForwarder.Get(), &TForwardingObserver::Forward);
  if (mRemoved.HasObservers()) {
    TPtr<TObservableWasRemovedObservable> event(
        new TObservableWasRemovedObservable(CopyElement(element), element, this, index));
    event->FireBefore(mRemoved);
  }
}

// Runs when the element has left the storage but still exists. The index is its former position,
// which is still the position of its XML child.
void TObservableListCore::AfterRemove(TSerializable* element, int index) {
  if (TXmlNode* pBinding = Binding()) {
    if (index < pBinding->ChildCount()) {
      pBinding->RemoveChildAt(index);
    }
    if (element->IsObservableList()) {
      element->SetXmlNode(nullptr);
    }
  }
  // Queued notifications name the element as their sender, so they must have run before the caller
  // may destroy it.
  element->WaitForPendingNotifications();
  if (mRemoved.HasObservers()) {
    TPtr<TObservableWasRemovedObservable> event(
        new TObservableWasRemovedObservable(CopyElement(element), element, this, index));
    event->FireAfter(mRemoved);
  }
  // Cleared last, so that direct subscribers of the removed event still meet the element with its
  // parent set.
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
  // The children are swapped after the event, so a direct subscriber sees the new order of
  // elements but still the old order of XML children.
  if (TXmlNode* pBinding = Binding()) {
    if (i < pBinding->ChildCount() && j < pBinding->ChildCount()) {
      pBinding->SwapChildren(i, j);
    }
  }
}

// ---- operations

void TObservableListCore::InsertElement(TSerializable* element, int index) {
  // The element belongs to the list from here on. The index runs from 0 to Count(), where Count()
  // appends.
  BeforeInsert(element, index);
  mElements.Insert(element, index);
  AfterInsert(element, index);
}

// Hands the element over to the caller, who must destroy or reuse it; RemoveAndDestroyAt is the
// variant that destroys it.
TSerializable* TObservableListCore::TakeElementAt(int index) {
  TSerializable* pElement = mElements[index];
  BeforeRemove(pElement, index);
  mElements.RemoveAt(index);
  AfterRemove(pElement, index);
  return pElement;
}

void TObservableListCore::AppendNew() { InsertElement(CreateElement(), Count()); }

void TObservableListCore::ClearAndReserve(int capacity) {
  // Removing from the end keeps the remaining indices valid: three elements go as 2, 1, 0, each
  // with its own events.
  while (Count() > 0) {
    RemoveAndDestroyAt(Count() - 1);
  }
  FreeElementStorage();
  mElements.Reserve(capacity);
}

void TObservableListCore::InsertElementFromString(TSerializable* element, const TString& text,
                                                  int index) {
  // Read before the insert, while the forwarder is not yet subscribed: the list reports one added
  // event with the final value and no changed event.
  element->FromString(text);
  InsertElement(element, index);
}

void TObservableListCore::RemoveAndDestroyAt(int index) { DestroyElement(TakeElementAt(index)); }

void TObservableListCore::Swap(int i, int j) {
  // Equal indices are not filtered out: both events fire although the order stays the same.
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
  // The cast holds because this forwarder is subscribed to elements alone, in AfterInsert. The
  // position is not searched for, so the event carries -1 as its index.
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
  // Subscribes on the first call and stays subscribed. From then on the added, removed and swapped
  // events are built even if nobody else listens, at the cost of the element copies.
  if (!mAnyChangeSubscribed) {
    mAnyChangeSubscribed = true;
    mAdded.AddObserver(mpEventForwarder.Get(), &TForwardingObserver::Forward);
    mRemoved.AddObserver(mpEventForwarder.Get(), &TForwardingObserver::Forward);
    mSwapped.AddObserver(mpEventForwarder.Get(), &TForwardingObserver::Forward);
  }
  return mAnyChange;
}

void TObservableListCore::ForwardEvent(TObservable* /*sender*/, TNotificationKind kind) {
  // The sender becomes mAnyChange itself, so its subscribers learn the kind but not the event's
  // element or index.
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

TString ElementUndoText(const TSerializable* element) {
  if (auto* pNested = dynamic_cast<const TObservableListCore*>(element)) {
    return pNested->ContentText();
  }
  TString text;
  element->ToUndoText(text);
  return text;
}

// Each text as its length, ':' and the text, built in one growing buffer:
// a long list must not copy (or measure) the whole text per element.
TString JoinLengthPrefixed(const TList<TString>& texts) {
  std::u16string content;
  size_t total = 0;
  for (const TString& text : texts) {
    // The 12 extra characters cover the ten digits an int length can have and the colon, so the
    // buffer need not grow in the second loop.
    total += size_t(text.Length()) + 12;
  }
  content.reserve(total);
  // The texts "ab" and "" give "2:ab0:". As the length says where a text ends, it may contain
  // digits and colons without escaping, which lets nested lists use the same form.
  for (const TString& text : texts) {
    const int length = text.Length();
    for (const char digit : std::to_string(length)) {
      content.push_back(char16_t(digit));
    }
    content.push_back(u':');
    content.append(text.Chars(), size_t(length));
  }
  return TString(content.c_str(), int(content.size()));
}

// The element texts of ContentText's form; false at the first malformed
// part (the texts before it stay). Works on the characters: the text's own
// search and cut measure the whole text per call.
bool SplitContentText(const TString& text, TList<TString>& elementTexts) {
  const char16_t* pChars = text.Chars();
  const int64_t total = text.Length();
  int64_t at = 0;
  while (at < total) {
    int64_t length = 0;
    int64_t colon = at;
    // Stopping once the length exceeds the total keeps a long run of digits from overflowing; such
    // a length then fails the range test below.
    while (colon < total && pChars[colon] >= u'0' && pChars[colon] <= u'9' &&
           length <= total) {
      length = length * 10 + (pChars[colon] - u'0');
      ++colon;
    }
    // Rejects a missing number, a missing colon and a text that runs past the end: "5:ab" has its
    // colon at 1, and 1 + 1 + 5 is more than 4.
    if (colon == at || colon >= total || pChars[colon] != u':' || colon + 1 + length > total) {
      return false;
    }
    elementTexts.Append(TString(pChars + colon + 1, int(length)));
    at = colon + 1 + length;
  }
  return true;
}

}  // namespace

TString TObservableListCore::JoinedElementTexts(TString (*text)(const TSerializable*)) const {
  TList<TString> texts;
  texts.Reserve(Count());
  for (const TSerializable* pElement : mElements) {
    texts.Append(text(pElement));
  }
  return JoinLengthPrefixed(texts);
}

TString TObservableListCore::ContentText() const { return JoinedElementTexts(&ElementText); }

TString TObservableListCore::UndoContentText() const {
  return JoinedElementTexts(&ElementUndoText);
}

// The new element is filled before it joins a list, so the outer list sees no changes from it.
// Malformed nested content is not reported: the nested list keeps the parts read before the fault.
TSerializable* TObservableListCore::CreateElementFromText(const TString& text) {
  TSerializable* pElement = CreateElement();
  if (auto* pNested = dynamic_cast<TObservableListCore*>(pElement)) {
    pNested->AppendContentFromText(text);
  } else {
    pElement->FromString(text);
  }
  return pElement;
}

bool TObservableListCore::AppendContentFromText(const TString& text) {
  TList<TString> elementTexts;
  // The parts before a malformed one are still appended: "2:ab9:x" adds "ab" and returns false.
  const bool wellFormed = SplitContentText(text, elementTexts);
  for (const TString& elementText : elementTexts) {
    InsertElement(CreateElementFromText(elementText), Count());
  }
  return wellFormed;
}

bool TObservableListCore::RestoreUndoContent(const TString& text) {
  TList<TString> elementTexts;
  // The text is split completely before the list is touched, so a malformed one leaves the list
  // unchanged.
  if (!SplitContentText(text, elementTexts)) {
    return false;
  }
  // Elements are matched by position, and those with equal text are skipped without events. Going
  // from a, b, c to a, x keeps a, rewrites b in place and removes c.
  const int kept = std::min(Count(), elementTexts.Count());
  for (int i = 0; i < kept; ++i) {
    TSerializable* pElement = mElements[i];
    if (ElementUndoText(pElement) == elementTexts[i]) {
      continue;
    }
    if (pElement->IsObservableList()) {
      // A nested list has no text to read: it is replaced whole.
      RemoveAndDestroyAt(i);
      InsertElement(CreateElementFromText(elementTexts[i]), i);
    } else {
      pElement->FromString(elementTexts[i]);
    }
  }
  while (Count() > elementTexts.Count()) {
    RemoveAndDestroyAt(Count() - 1);
  }
  for (int i = Count(); i < elementTexts.Count(); ++i) {
    InsertElement(CreateElementFromText(elementTexts[i]), i);
  }
  return true;
}

// ---- paths

bool TObservableListCore::ElementPath(TString& path, const TSerializable* element) const {
  // Segments are made only for the element and nested lists: a search over
  // a long list must not build a text per element.
  const auto segment = [this](int index) {
    return TString(u"/") + ItemName() + u"[" + IntToString(index) + u"]";
  };
  // Searches depth first and compares addresses, not values. Indices count from 0, so the first
  // element of a nested list at position 1 gives "/Item[1]/Item[0]".
  for (int i = 0; i < Count(); ++i) {
    TSerializable* pElement = mElements[i];
    if (pElement == element) {
      path += segment(i);
      return true;
    }
    if (pElement->IsObservableList()) {
      // The nested search works on a copy, so a branch without the element leaves the caller's
      // path as it was.
      TString nested = path + segment(i);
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
  // The search starts at 1 to pass the leading slash. For "/Item[1]/Item[0]" next is 8, the
  // component is "Item[1]", its index is 1, and "/Item[0]" goes to the nested list. The name
  // before the bracket is not compared.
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
  // Path segments are left over, but a plain element has nothing below it to look in.
  if (!pElement->IsObservableList()) {
    return nullptr;
  }
  return static_cast<TObservableListBase*>(pElement)->ElementAtPath(path.SubString(next));
}

}  // namespace velmora
