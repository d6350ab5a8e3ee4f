/*
 * Keeps the tree of document nodes together with its XML binding and its change tracking.
 * Registering a member or child sets its parent, binds it to an XML node if it is read or written,
 * and subscribes handlers if it is undoable. A change then travels from the observable to the
 * handlers of the node that registered it, which pass it to the undo recorder of the document root
 * and mark the node and its ancestors modified. Loading, saving and restoring walk down the same
 * registrations between begin and end calls, and the path functions turn those registrations into
 * text addresses and back.
 */
#include "document/nodes/DocumentNode.h"

#include "document/nodes/DocumentList.h"
#include "document/nodes/DocumentRoot.h"
#include "document/observables/ElementNames.h"
#include "document/observables/ObservableList.h"
#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlDocument.h"
#include "document/xml/XmlLayer.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

// Either flag is enough for an XML binding, so a child registered only as written still takes part
// in BeginLoading and EndLoading.
bool IsBound(int flags) { return (flags & (kMemberRead | kMemberWritten)) != 0; }

}  // namespace

TString DocumentNodeClassName(const TDocumentNode* node) {
  // The dynamic type decides, so a derived node reports its own class through a base pointer. Null
  // gives the base class name.
  return node ? ElementNameFromTypeName(typeid(*node)) : ElementNameFromTypeName(typeid(TDocumentNode));
}

TDocumentNode::TDocumentNode() : TObserver(kThreadRoleGui) {
  mpXmlDocument = new TXmlDocument(this);
  UpdateElementName();
}

TDocumentNode::~TDocumentNode() {
  // Subscriptions go before the members they point at do.
  DetachAll();
}

TString TDocumentNode::TypeName() const { return ClassNameToRegistryName(ClassName()); }

// Finds the class by name in the node registry, so a class must be registered there to be created
// this way.
TDocumentNode* TDocumentNode::CreateNew() const { return CreateDocumentNodeByName(TypeName()); }

TString TDocumentNode::ClassName() const { return DocumentNodeClassName(this); }

void TDocumentNode::UpdateElementName() {
  // While a constructor runs, the dynamic type is the class being constructed. A derived class
  // must call this again from its own constructor, or the root element keeps the name of its base.
  mpXmlDocument->SetRootElementName(XmlElementNameFromClassName(ClassName()));
}

// ---- registration

void TDocumentNode::AddMember(TObservable* member, const TString& elementName, int flags,
                              int xmlIndex) {
  // The node stores only a bare pointer, so a member has to live as long as its registration or be
  // taken out with RemoveMember.
  member->SetParentNode(this);
  if (flags & kMemberUndoable) {
    member->AddObserver(this, &TDocumentNode::ValueChanged);
  }
  mMembers.Append(TProperty<TObservable*>{member, elementName, flags});
  if (IsBound(flags)) {
    TXmlNode* pBinding = new TXmlNode(elementName);
    // A negative index or one beyond the end appends. An index equal to the child count is still
    // valid and inserts at the end.
    if (xmlIndex < 0 || xmlIndex > mpXmlDocument->ChildCount()) {
      mpXmlDocument->AddChild(pBinding, static_cast<TSerializable*>(member), flags);
    } else {
      mpXmlDocument->InsertChild(pBinding, static_cast<TSerializable*>(member), flags, xmlIndex);
    }
  }
}

void TDocumentNode::AddListMember(TObservableListBase* list, const TString& elementName,
                                  int flags) {
  list->SetParentNode(this);
  if (!list->HasItemName()) {
    list->SetItemName(ListItemElementName(elementName));
  }
  mMembers.Append(TProperty<TObservable*>{list, elementName, flags});
  if (flags & kMemberUndoable) {
    // Subscribes to the list's events and to the elements it already holds, not just to later
    // ones.
    LinkElementForwarders(list, true);
  }
  if (IsBound(flags)) {
    TXmlNode* pBinding = new TXmlNode(elementName);
    // The list manages its elements below this node itself, so the binding is added without a
    // value. RemoveMember has to compare the binding's list as well as its value for that reason.
    list->SetXmlNode(pBinding);
    mpXmlDocument->AddChild(pBinding, nullptr, flags);
  }
}

void TDocumentNode::AddChildNode(TDocumentNode* child, const TString& elementName, int flags,
                                 int index) {
  // The attach hooks run inside this call, before the child is entered below; a hook that asks for
  // the child's index here gets -1.
  child->SetParent(this);
  // The index is checked against the child nodes here and against the XML children further down,
  // because the XML children also include the bindings of plain members.
  const int at = (index < 0 || index > mChildNodes.Count()) ? mChildNodes.Count() : index;
  mChildNodes.Insert(TProperty<TDocumentNode*>{child, elementName, flags}, at);
  if (child->IsDocumentList()) {
    TDocumentListBase* pList = static_cast<TDocumentListBase*>(child);
    if (pList->ItemName().IsEmpty()) {
      pList->SetItemName(ListItemElementName(elementName));
    }
    if (flags & kMemberUndoable) {
      // The events of a child list are handled by the node that registers the list, not by the
      // list itself.
      LinkDocumentListForwarders(pList, true);
    }
  }
  if (IsBound(flags)) {
    if (index < 0 || index > mpXmlDocument->ChildCount()) {
      // The child's own XML document serves as the binding, which lets RemoveChildNode and
      // SwapChildNodes find it by pointer.
      mpXmlDocument->AddNamedChild(child->XmlDocument(), elementName, flags);
    } else {
      mpXmlDocument->InsertNamedChild(child->XmlDocument(), elementName, flags, index);
    }
  }
}

void TDocumentNode::AddAttribute(TSerializable* member, const TString& attributeName) {
  member->SetParentNode(this);
  // Recorded as written but not undoable: no handler is subscribed, so a change to an attribute
  // does not reach ValueChanged.
  mMembers.Append(TProperty<TObservable*>{member, attributeName, kMemberWritten});
  mpXmlDocument->AddAttribute(attributeName, member);
}

void TDocumentNode::AddXmlComment(const TString& text) {
  TXmlNode* pComment = new TXmlNode(XmlCommentName());
  pComment->SetText(text);
  mpXmlDocument->AddChild(pComment, nullptr, kMemberWritten);
}

// Undoes AddMember or AddListMember and returns the name, flags and XML position needed to
// register the member again in the same place. An unregistered member still loses its parent and
// yields a default result.
TDocumentNode::TRemovedMember TDocumentNode::RemoveMember(TObservable* member) {
  member->SetParentNode(nullptr);
  for (int i = mMembers.Count() - 1; i >= 0; --i) {
    if (mMembers[i].mpMember != member) {
      continue;
    }
    TRemovedMember removed{mMembers[i].mName, mMembers[i].mFlags};
    if (removed.mFlags & kMemberUndoable) {
      if (member->IsObservableList()) {
        LinkElementForwarders(static_cast<TObservableListBase*>(member), false);
      } else {
        member->RemoveObserver(this, &TDocumentNode::ValueChanged);
      }
    }
    if (IsBound(removed.mFlags)) {
      for (int c = mpXmlDocument->ChildCount() - 1; c >= 0; --c) {
        TXmlNode* pBinding = mpXmlDocument->ChildAt(c);
        if (pBinding->Value() == member ||
            static_cast<TObservable*>(pBinding->ObservableList()) == member) {
          if (member->IsObservableList()) {
            // The list lets go of the binding before it is taken out of the XML document.
            member->SetXmlNode(nullptr);
          }
          removed.mXmlIndex = c;
          mpXmlDocument->RemoveChildAt(c);
          break;
        }
      }
    }
    mMembers.RemoveAt(i);
    return removed;
  }
  return TRemovedMember{};
}

TDocumentNode::TRemovedMember TDocumentNode::RemoveChildNode(TDocumentNode* child) {
  // Clears the parent first, so the detach hooks run while the child is still registered here.
  child->SetParent(nullptr);
  for (int i = mChildNodes.Count() - 1; i >= 0; --i) {
    if (mChildNodes[i].mpMember != child) {
      continue;
    }
    TRemovedMember removed{mChildNodes[i].mName, mChildNodes[i].mFlags};
    if ((removed.mFlags & kMemberUndoable) && child->IsDocumentList()) {
      LinkDocumentListForwarders(static_cast<TDocumentListBase*>(child), false);
    }
    if (IsBound(removed.mFlags)) {
      for (int c = mpXmlDocument->ChildCount() - 1; c >= 0; --c) {
        if (mpXmlDocument->ChildAt(c) == child->XmlDocument()) {
          removed.mXmlIndex = c;
          mpXmlDocument->RemoveChildAt(c);
          break;
        }
      }
    }
    mChildNodes.RemoveAt(i);
    return removed;
  }
  return TRemovedMember{};
}

void TDocumentNode::SwapChildNodes(int i, int j) {
  // Child node indexes are not XML indexes, because member bindings share the XML list. An item
  // that binds name, duration and then its rate has the rate as child node 0 but XML child 2. Both
  // positions are therefore searched for by pointer.
  TXmlNode* pFirst = mChildNodes[i].mpMember->XmlDocument();
  TXmlNode* pSecond = mChildNodes[j].mpMember->XmlDocument();
  const TProperty<TDocumentNode*> entry = mChildNodes[i];
  mChildNodes[i] = mChildNodes[j];
  mChildNodes[j] = entry;
  int first = -1;
  int second = -1;
  for (int c = 0; c < mpXmlDocument->ChildCount(); ++c) {
    if (mpXmlDocument->ChildAt(c) == pFirst) first = c;
    if (mpXmlDocument->ChildAt(c) == pSecond) second = c;
  }
  if (first != -1 && second != -1) {
    mpXmlDocument->SwapChildren(first, second);
  }
}

bool TDocumentNode::HasMember(const TObservable* member) const {
  for (const TProperty<TObservable*>& entry : mMembers) {
    if (entry.mpMember == member) {
      return true;
    }
  }
  return false;
}

TString TDocumentNode::MemberName(const TObservable* member) const {
  for (const TProperty<TObservable*>& entry : mMembers) {
    if (entry.mpMember == member) {
      return entry.mName;
    }
    if (entry.mpMember->IsObservableList()) {
      // An element inside a list member answers with the list's item name. Only direct elements
      // are compared, and anything else gives an empty string.
      const TObservableListBase* pList = static_cast<const TObservableListBase*>(entry.mpMember);
      for (int i = 0; i < pList->Count(); ++i) {
        if (pList->ElementAt(i) == member) {
          return pList->ItemName();
        }
      }
    }
  }
  return TString();
}

int TDocumentNode::ChildNodeIndex(const TDocumentNode* child) const {
  for (int i = 0; i < mChildNodes.Count(); ++i) {
    if (mChildNodes[i].mpMember == child) {
      return i;
    }
  }
  return -1;
}

// ---- tree

TDocumentRoot* TDocumentNode::DocumentRoot() const {
  const TDocumentNode* pTop = this;
  while (TDocumentNode* pParent = pTop->Parent()) {
    pTop = pParent;
  }
  // A tree whose topmost node is not a document root has no root, and callers take null as
  // "detached".
  return pTop->IsDocumentRoot() ? static_cast<TDocumentRoot*>(const_cast<TDocumentNode*>(pTop))
                                : nullptr;
}

TDocumentNode* TDocumentNode::ParentSkippingLists() const {
  TDocumentNode* pNode = Parent();
  while (pNode && pNode->IsDocumentList()) {
    pNode = pNode->Parent();
  }
  return pNode;
}

void TDocumentNode::SetParent(TDocumentNode* parent) {
  // The former root is looked up before the parent changes, since afterwards it can no longer be
  // reached from here. The weak pointer does not keep it alive.
  TWeakPtr<TDocumentNode> formerRoot(DocumentRoot());
  const bool hadRoot = formerRoot.Get() != nullptr;
  // Setting the parent a node already has changes nothing and calls no hook. DocumentAdded and
  // AddChildNode rely on this, as both set the parent during one insertion.
  if (parent != Parent()) {
    if (parent) {
      ParentWillBeSet();
      mParent = parent;
      // A node that joins a tree in the middle of a load or restore takes over that state along
      // with its subtree.
      CopyStateFrom(parent, kMemberRead | kMemberWritten | kMemberUndoable);
      ParentSet();
    } else {
      ParentWillBeCleared();
      mParent = nullptr;
      ParentCleared();
    }
  }
  TDocumentRoot* const pRoot = DocumentRoot();
  // Only gaining or losing a root is reported. A move straight from one root to another calls
  // neither the attach nor the detach hooks.
  if (!hadRoot && pRoot) {
    CallAttached(pRoot);
  } else if (hadRoot && !pRoot) {
    CallDetached(static_cast<TDocumentRoot*>(formerRoot.Get()));
  }
}

void TDocumentNode::CopyStateFrom(const TDocumentNode* parent, int mask) {
  if (mask & kMemberRead) {
    mLoading = parent->mLoading;
  }
  if (mask & kMemberUndoable) {
    mRestoring = parent->mRestoring;
  }
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    // Each level narrows the mask by the child's flags. List elements are registered as written
    // and undoable, so when a list gets a new parent they take over its restoring state but not
    // its loading state.
    child.mpMember->CopyStateFrom(parent, mask & child.mFlags);
  }
}

void TDocumentNode::CallAttached(TDocumentRoot* root) {
  AttachedToDocumentRoot(root);
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    child.mpMember->CallAttached(root);
  }
}

void TDocumentNode::CallDetached(TDocumentRoot* formerRoot) {
  DetachedFromDocumentRoot(formerRoot);
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    child.mpMember->CallDetached(formerRoot);
  }
}

// ---- state

void TDocumentNode::SetModified() {
  // Goes up to the top, so a change anywhere marks all ancestors. ClearModified goes down instead
  // and leaves the ancestors marked.
  for (TDocumentNode* pNode = this; pNode; pNode = pNode->Parent()) {
    pNode->mModified = true;
    pNode->mModifiedSinceBackup = true;
    pNode->Modified();
  }
}

void TDocumentNode::ClearModified() {
  mModified = false;
  ModifiedCleared();
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    child.mpMember->ClearModified();
  }
}

void TDocumentNode::ClearModifiedSinceBackup() {
  mModifiedSinceBackup = false;
  ModifiedSinceBackupCleared();
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    child.mpMember->ClearModifiedSinceBackup();
  }
}

void TDocumentNode::BeginRestore() {
  // The flag is set before the hook and the children follow their parent. EndRestore runs the
  // other way round, so both hooks see the node as restoring and a parent ends after its children.
  mRestoring = true;
  RestoreBegins();
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    if (child.mFlags & kMemberUndoable) {
      child.mpMember->BeginRestore();
    }
  }
}

void TDocumentNode::EndRestore() {
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    if (child.mFlags & kMemberUndoable) {
      child.mpMember->EndRestore();
    }
  }
  RestoreEnds();
  mRestoring = false;
}

void TDocumentNode::AbortRestore() {
  // Only drops the flags; the hook for a finished restore is not called.
  mRestoring = false;
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    if (child.mFlags & kMemberUndoable) {
      child.mpMember->AbortRestore();
    }
  }
}

// ---- binding

TString TDocumentNode::RootElementName() const { return mpXmlDocument->RootElementName(); }

void TDocumentNode::SetRootElementName(const TString& name) {
  mpXmlDocument->SetRootElementName(name);
}

TString TDocumentNode::FileName() const { return mpXmlDocument->FileName(); }

TObservableBaseType<TString>& TDocumentNode::FileNameObservable() {
  return mpXmlDocument->FileNameObservable();
}

TString TDocumentNode::XmlStyleSheet() const { return mpXmlDocument->StyleSheet(); }

void TDocumentNode::SetXmlStyleSheet(const TString& href) { mpXmlDocument->SetStyleSheet(href); }

bool TDocumentNode::HasTypeAttribute() const { return mpXmlDocument->HasAttribute(u"type"); }

void TDocumentNode::AddTypeAttribute() {
  // The value is refreshed even if the attribute exists, while the attribute itself is added just
  // once.
  mType.SetValue(TypeName());
  if (!HasTypeAttribute()) {
    mpXmlDocument->AddAttribute(u"type", &mType);
  }
}

void TDocumentNode::SetUndoActionName(const TString& name) {
  if (TDocumentRoot* pRoot = DocumentRoot()) {
    pRoot->SetUndoActionName(name, false, 2000.0f);
  }
}

// ---- forwarders

TDocumentRoot* TDocumentNode::UndoRecordingRoot() const {
  TDocumentRoot* pRoot = DocumentRoot();
  // Null if the node is detached or the root does not count the change as undoable.
  return (pRoot && pRoot->IsUndoableChange(this)) ? pRoot : nullptr;
}

namespace {

// Hands one change to the root's "begin" recorder before it happens and,
// after it, marks the node modified and hands it to the "end" recorder.
template <typename TBegin, typename TEnd>
void RecordChange(TDocumentNode* node, TDocumentRoot* root, TNotificationKind kind, TBegin begin,
                  TEnd end) {
  // Without a recording root nothing happens at all: the node is not marked modified either.
  if (!root) {
    return;
  }
  if (kind == kNotifyBeforeChange) {
    begin(root);
  } else {
    node->SetModified();
    end(root);
  }
}

}  // namespace

void TDocumentNode::ValueChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  RecordChange(
      this, UndoRecordingRoot(), kind, [&](TDocumentRoot* root) { root->BeginValueChange(this, sender); },
      [&](TDocumentRoot* root) { root->EndValueChange(this, sender); });
}

void TDocumentNode::ListElementAdded(TObservable* sender, TNotificationKind kind) {
  // The list fires a one-shot event object, which arrives as the sender and carries list, element
  // and index. Other senders are ignored.
  auto* pEvent = dynamic_cast<TObservableListElementEvent*>(sender);
  if (!pEvent || !IsChangeKind(kind)) {
    return;
  }
  TObservableListBase* pList = pEvent->List();
  TSerializable* pElement = pEvent->Element();
  const int index = pEvent->Index();
  RecordChange(
      this, UndoRecordingRoot(), kind,
      [&](TDocumentRoot* root) { root->BeginListInsert(pList, index, pElement); },
      [&](TDocumentRoot* root) { root->EndListInsert(pList, index, pElement); });
  // The new element's own changes are forwarded too, whatever was recorded.
  if (kind == kNotifyAfterChange && pElement) {
    LinkElementForwarders(pElement, true);
  }
}

void TDocumentNode::ListElementRemoved(TObservable* sender, TNotificationKind kind) {
  auto* pEvent = dynamic_cast<TObservableListElementEvent*>(sender);
  if (!pEvent || !IsChangeKind(kind)) {
    return;
  }
  TObservableListBase* pList = pEvent->List();
  TSerializable* pElement = pEvent->Element();
  const int index = pEvent->Index();
  if (kind == kNotifyAfterChange && pElement) {
    // Done whether or not a root records the change; otherwise the removed element would go on
    // reporting its changes to this node.
    LinkElementForwarders(pElement, false);
  }
  RecordChange(
      this, UndoRecordingRoot(), kind,
      [&](TDocumentRoot* root) { root->BeginListRemove(pList, index, pElement); },
      [&](TDocumentRoot* root) { root->EndListRemove(pList, index, pElement); });
}

void TDocumentNode::ListElementsSwapped(TObservable* sender, TNotificationKind kind) {
  auto* pEvent = dynamic_cast<TObservablesSwappedObservable*>(sender);
  if (!pEvent || !IsChangeKind(kind)) {
    return;
  }
  // The list holds the same elements after a swap, so the subscriptions stay as they are.
  RecordChange(
      this, UndoRecordingRoot(), kind,
      [&](TDocumentRoot* root) { root->BeginListSwap(pEvent->List(), pEvent->First(), pEvent->Second()); },
      [&](TDocumentRoot* root) { root->EndListSwap(pEvent->List(), pEvent->First(), pEvent->Second()); });
}

void TDocumentNode::DocumentAdded(TObservable* sender, TNotificationKind kind) {
  auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (!pEvent || !IsChangeKind(kind)) {
    return;
  }
  TDocumentListBase* pList = pEvent->List();
  TDocumentNode* pNode = pEvent->Node();
  if (kind == kNotifyBeforeChange && pNode && pList) {
    // The node belongs to the list before the "begin" recorder sees it. The insertion sets the
    // same parent again later, without effect.
    pNode->SetParent(pList);
  }
  RecordChange(
      this, UndoRecordingRoot(), kind,
      [&](TDocumentRoot* root) { root->BeginNodeInsert(pList, pEvent->Index(), pNode); },
      [&](TDocumentRoot* root) { root->EndNodeInsert(pList, pEvent->Index(), pNode); });
}

void TDocumentNode::DocumentRemoved(TObservable* sender, TNotificationKind kind) {
  auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (!pEvent || !IsChangeKind(kind)) {
    return;
  }
  TDocumentListBase* pList = pEvent->List();
  TDocumentNode* pNode = pEvent->Node();
  RecordChange(
      this, UndoRecordingRoot(), kind,
      [&](TDocumentRoot* root) { root->BeginNodeRemove(pList, pEvent->Index(), pNode); },
      [&](TDocumentRoot* root) { root->EndNodeRemove(pList, pEvent->Index(), pNode); });
  if (kind == kNotifyAfterChange && pNode) {
    // Comes after the "end" recorder. A list built on TDocumentListCore has already cleared the
    // parent by then, and clearing it again does nothing.
    pNode->SetParent(nullptr);
  }
}

void TDocumentNode::DocumentsSwapped(TObservable* sender, TNotificationKind kind) {
  auto* pEvent = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (!pEvent || !IsChangeKind(kind)) {
    return;
  }
  RecordChange(
      this, UndoRecordingRoot(), kind,
      [&](TDocumentRoot* root) { root->BeginNodeSwap(pEvent->List(), pEvent->First(), pEvent->Second()); },
      [&](TDocumentRoot* root) { root->EndNodeSwap(pEvent->List(), pEvent->First(), pEvent->Second()); });
}

namespace {

// Subscribes or unsubscribes the node's handler to one observable.
template <typename THandler>
void LinkForwarder(TObservable& observable, TDocumentNode* node, THandler handler, bool subscribe) {
  if (subscribe) {
    observable.AddObserver(node, handler);
  } else {
    observable.RemoveObserver(node, handler);
  }
}

}  // namespace

// A nested list may arrive holding elements already (a copy, a restored
// step): those are observed as well as the ones added later.
void TDocumentNode::LinkElementForwarders(TSerializable* element, bool subscribe) {
  // Plain elements report value changes, lists report additions, removals and swaps and pass the
  // call on to their elements. A list of two lists with three values each makes 3 + 2 * 3 + 6 = 15
  // subscriptions, and unsubscribing walks the same elements to undo them.
  if (!element->IsObservableList()) {
    LinkForwarder(*element, this, &TDocumentNode::ValueChanged, subscribe);
    return;
  }
  auto* pList = static_cast<TObservableListBase*>(element);
  LinkForwarder(pList->AddedObservable(), this, &TDocumentNode::ListElementAdded, subscribe);
  LinkForwarder(pList->RemovedObservable(), this, &TDocumentNode::ListElementRemoved, subscribe);
  LinkForwarder(pList->SwappedObservable(), this, &TDocumentNode::ListElementsSwapped, subscribe);
  for (int i = 0; i < pList->Count(); ++i) {
    LinkElementForwarders(pList->ElementAt(i), subscribe);
  }
}

void TDocumentNode::LinkDocumentListForwarders(TDocumentListBase* list, bool subscribe) {
  // Does not descend into the nodes of the list: each node observes its own members, and a list
  // nested in this one is linked when it is registered as a child.
  LinkForwarder(list->AddedObservable(), this, &TDocumentNode::DocumentAdded, subscribe);
  LinkForwarder(list->RemovedObservable(), this, &TDocumentNode::DocumentRemoved, subscribe);
  LinkForwarder(list->SwappedObservable(), this, &TDocumentNode::DocumentsSwapped, subscribe);
}

// ---- loading and saving

void TDocumentNode::BeginLoading() {
  // The hook runs before the flag is set, and a node starts before its children. EndLoading
  // handles the children first and calls its hook last, when the flags are settled.
  LoadingBegins();
  mLoading = true;
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    if (IsBound(child.mFlags)) {
      child.mpMember->BeginLoading();
    }
  }
}

void TDocumentNode::EndLoading(bool success) {
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    if (IsBound(child.mFlags)) {
      child.mpMember->EndLoading(success);
    }
  }
  mLoading = false;
  // A failed load keeps the flags it had: an unread document is unchanged,
  // and a partly read one is marked modified by the caller.
  if (success) {
    mModified = false;
    mModifiedSinceBackup = false;
  }
  LoadingEnds(success);
}

void TDocumentNode::PostLoad() {
  // Runs parent first and reaches every child whatever its flags, unlike the begin and end calls
  // around a load.
  PostLoadHook();
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    child.mpMember->PostLoad();
  }
}

void TDocumentNode::PrepareSave() {
  // Also reaches children that are not written, since their preparation may matter to nodes that
  // are.
  PrepareSaveHook();
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    child.mpMember->PrepareSave();
  }
}

void TDocumentNode::BeginSaving() {
  SavingBegins();
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    if (child.mFlags & kMemberWritten) {
      child.mpMember->BeginSaving();
    }
  }
  if (HasTypeAttribute()) {
    // Refreshes the attribute just before the write, so the file names the node's actual class.
    mType.SetValue(TypeName());
  }
}

void TDocumentNode::EndSaving(bool success) {
  SavingEnds(success);
  for (const TProperty<TDocumentNode*>& child : mChildNodes) {
    if (child.mFlags & kMemberWritten) {
      child.mpMember->EndSaving(success);
    }
  }
}

// Shared frame of all loads: begin, read, end, then PostLoad for the whole subtree. If the read
// throws, the guard ends the load as failed, PostLoad is skipped and the exception goes on to the
// caller.
template <typename TRead>
void TDocumentNode::Load(TRead read) {
  BeginLoading();
  TScopeExit endOnFailure([&] {
    // Asked before the load is ended. If values were already overwritten, the node no longer
    // matches what it held before and has to count as modified, which also marks its ancestors.
    const bool partlyRead = mpXmlDocument->ReadTouchedValues();
    EndLoading(false);
    if (partlyRead) {
      SetModified();
    }
  });
  read();
  endOnFailure.Dismiss();
  EndLoading(true);
  PostLoad();
}

// Shared frame of all saves. The guard exists only from the write on, so an exception from
// PrepareSave or BeginSaving leaves without a call to EndSaving.
template <typename TWrite>
void TDocumentNode::Save(TWrite write) {
  PrepareSave();
  BeginSaving();
  TScopeExit endOnFailure([&] { EndSaving(false); });
  write();
  endOnFailure.Dismiss();
  EndSaving(true);
}

void TDocumentNode::LoadFromFile(const TString& path) {
  Load([&] { mpXmlDocument->ReadFile(path); });
}

void TDocumentNode::LoadFromMemory(const TMemoryStream& stream) {
  Load([&] { mpXmlDocument->ReadMemory(stream); });
}

void TDocumentNode::SaveToFile(const TString& path, bool force) {
  Save([&] { mpXmlDocument->WriteFile(path, force); });
}

void TDocumentNode::SaveToMemory(TMemoryStream& stream, bool force) {
  Save([&] { mpXmlDocument->WriteMemory(stream, force); });
}

TPtr<TDocumentNode> TDocumentNode::Clone() const {
  // The copy is made by writing this node to memory and reading the bytes into a new one, so state
  // without an XML binding is not carried over.
  TPtr<TDocumentNode> copy(CreateNew());
  if (!copy) {
    return nullptr;
  }
  if (copy->IsDocumentList() && IsDocumentList()) {
    const auto* pSource = static_cast<const TDocumentListBase*>(this);
    // Several class names are set on the list object, so a newly created list may lack them and
    // would then refuse elements of those classes.
    if (!pSource->HasSingleElementClass()) {
      static_cast<TDocumentListBase*>(copy.Get())->SetElementTypeNames(pSource->ElementTypeNames());
    }
  }
  try {
    TMemoryStream bytes;
    // The cast is needed because saving runs hooks and refreshes the type attribute of the source.
    const_cast<TDocumentNode*>(this)->SaveToMemory(bytes);
    copy->LoadFromMemory(bytes);
  } catch (const TReadableException& exception) {
    // Only readable exceptions become a message and a null result; others pass through to the
    // caller.
    ShowMessage(TString::Format(u"Fatal Error: Failed to create an object of type '%s' (%s).",
                                ClassName(), exception.Message()),
                kErrorMessage);
    return nullptr;
  }
  // Called once the content is read and PostLoad has run, so the hook works on a complete copy.
  copy->CopiedFrom(this);
  return copy;
}

// ---- paths

TString TDocumentNode::PathFrom(const TDocumentNode* top, const TDocumentNode* node) {
  if (node == top) {
    return TString(u"/");
  }
  // Built from the node upwards, each segment put in front of the last. A rate in element 2 of a
  // list gives "/rate", then "/track[2]/rate", then "/tracks/track[2]/rate", if the elements are
  // named "track" and the list "tracks".
  TString path;
  const TDocumentNode* pCurrent = node;
  while (pCurrent) {
    const TDocumentNode* pParent = pCurrent->Parent();
    if (!pParent) {
      break;
    }
    const int index = pParent->ChildNodeIndex(pCurrent);
    // A parent that does not have the node registered ends the climb, and the segments gathered so
    // far are returned.
    if (index < 0) {
      break;
    }
    TString segment = pParent->mChildNodes[index].mName;
    if (pParent->IsDocumentList()) {
      segment += u"[";
      segment += IntToString(index);
      segment += u"]";
    }
    path = TString(u"/") + segment + path;
    // The climb stops at the parent that has no ancestors other than lists; that parent is the
    // node the path starts from.
    bool hasOtherAncestor = false;
    for (const TDocumentNode* p = pParent->Parent(); p; p = p->Parent()) {
      if (!p->IsDocumentList()) {
        hasOtherAncestor = true;
        break;
      }
    }
    pCurrent = hasOtherAncestor ? pParent : nullptr;
  }
  return path;
}

TDocumentNode* TDocumentNode::NodeAtPath(TDocumentNode* start, const TString& path) {
  if (path == u"/") {
    return start;
  }
  TDocumentNode* pCurrent = start;
  TString remaining = path;
  // Takes one segment per round. For "/tracks/track[2]/rate" the next slash is at 7, the segment
  // is "tracks", and the rest, "/track[2]/rate", keeps its leading slash for the next round.
  while (pCurrent && remaining.StartsWithChar(u'/')) {
    const int next = remaining.FindChar(u'/', 1);
    const TString segment = remaining.SubString(1, next);
    TDocumentNode* pNext = nullptr;
    const int open = segment.FindChar(u'[');
    if (open != -1) {
      const int close = segment.FindChar(u']', open);
      int index = 0;
      // With brackets only the number counts and the name before them is not compared. A number
      // that cannot be read is taken as 0, one out of range finds nothing.
      if (!StringToInt(index, segment.SubString(open + 1, close))) {
        index = 0;
      }
      if (index >= 0 && index < pCurrent->mChildNodes.Count()) {
        pNext = pCurrent->mChildNodes[index].mpMember;
      }
    } else {
      for (const TProperty<TDocumentNode*>& child : pCurrent->mChildNodes) {
        // The first child of that name wins if several share it.
        if (child.mName == segment) {
          pNext = child.mpMember;
          break;
        }
      }
    }
    if (next == -1) {
      // The last segment returns its result even if that is null. A segment missing earlier makes
      // the current node null, which ends the loop.
      return pNext;
    }
    remaining = remaining.SubString(next);
    pCurrent = pNext;
  }
  return nullptr;
}

TString TDocumentNode::MemberPath(const TDocumentNode* node, const TObservable* member) {
  // Searches only this node's own members, so the result is relative to the node. A list member
  // adds the element's path within the list to its own name, and an unknown member gives an empty
  // string.
  for (const TProperty<TObservable*>& entry : node->mMembers) {
    if (entry.mpMember == member) {
      return TString(u"/") + entry.mName;
    }
    if (entry.mpMember->IsObservableList()) {
      TString elementPath;
      const auto* pList = static_cast<const TObservableListBase*>(entry.mpMember);
      if (pList->ElementPath(elementPath, static_cast<const TSerializable*>(member))) {
        return TString(u"/") + entry.mName + elementPath;
      }
    }
  }
  return TString();
}

TObservable* TDocumentNode::MemberAtPath(const TDocumentNode* node, const TString& path) {
  if (!path.StartsWithChar(u'/')) {
    return nullptr;
  }
  const int next = path.FindChar(u'/', 1);
  const TString segment = path.SubString(1, next);
  for (const TProperty<TObservable*>& entry : node->mMembers) {
    if (entry.mName != segment) {
      continue;
    }
    if (entry.mpMember->IsObservableList()) {
      // A path that ends at a list means the list itself; anything after it is resolved by the
      // list. If the list finds no such element, the search goes on with further members of the
      // same name.
      if (next == -1) {
        return entry.mpMember;
      }
      auto* pList = static_cast<TObservableListBase*>(entry.mpMember);
      if (TSerializable* pElement = pList->ElementAtPath(path.SubString(next))) {
        return pElement;
      }
    } else {
      // A plain member has nothing below it, so the rest of the path is not looked at.
      return entry.mpMember;
    }
  }
  return nullptr;
}

}  // namespace velmora
