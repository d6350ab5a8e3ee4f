/*
 * Takes down pieces of a document around a change and puts them back later. A state's constructor
 * stores where the change happened, as paths from the root and indices, and what was there, as
 * text or bytes. Restore finds the place again by those paths, because the objects may have been
 * replaced since, and does nothing when the place is gone or an index does not fit. What Restore
 * needs is registered as state members, so a state can be saved, made again by class name through
 * the registry, and loaded; the registry has to be created first.
 */
#include "document/undo/RestorableState.h"

#include <map>

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/SerializableProxy.h"
#include "document/observables/ElementNames.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/undo/UndoChain.h"
#include "document/xml/DocumentByteBag.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/system/Messages.h"

namespace velmora {

namespace {

// Null until CreateRestorableStateRegistry runs and again after the registry is destroyed;
// registering is then ignored and lookups return null.
std::map<TString, TRestorableStateCreator>* gpStateClasses = nullptr;

// The property name of a value whose text is nested XML (a proxy's element
// name), else empty.
TString PropertyNameOf(const TSerializable* value) {
  if (value && value->IsNestedXml()) {
    if (auto* pProxy = dynamic_cast<const TSerializableProxyBase*>(value)) {
      return pProxy->ElementName();
    }
  }
  return TString();
}

void SetPropertyName(TSerializable* value, const TString& name) {
  if (value->IsNestedXml()) {
    if (auto* pProxy = dynamic_cast<TSerializableProxyBase*>(value)) {
      pProxy->SetElementName(name);
    }
  }
}

TString PathFromRoot(const TDocumentNode* node) {
  return TDocumentNode::PathFrom(node->DocumentRoot(), node);
}

// Where a list member's state finds it again: its node's path from the
// root and the list's path in the node.
void CaptureListPlace(TDocumentNode* owner, const TObservableListBase* list,
                      TObservableBaseType<TString>& nodePath,
                      TObservableBaseType<TString>& listPath) {
  if (owner) {
    nodePath = PathFromRoot(owner);
    listPath = TDocumentNode::MemberPath(owner, list);
  }
}

// A path that leads nowhere, or to a member that is not such a list, gives null, and the callers
// then restore nothing.
TObservableListCore* ListAt(TDocumentRoot* root, const TString& nodePath, const TString& listPath) {
  TDocumentNode* pOwner = TDocumentNode::NodeAtPath(root, nodePath);
  return pOwner ? dynamic_cast<TObservableListCore*>(TDocumentNode::MemberAtPath(pOwner, listPath))
                : nullptr;
}

TDocumentListCore* DocumentListAt(TDocumentRoot* root, const TString& path) {
  return dynamic_cast<TDocumentListCore*>(TDocumentNode::NodeAtPath(root, path));
}

// Insertion may also go behind the last element, so those callers pass count + 1: a list of 3
// takes 0 to 3 for inserting and 0 to 2 for removing.
bool IsIndexIn(int index, int count) { return index >= 0 && index < count; }

// After an insertion and before a removal the element is in the list: the
// state keeps it, and restoring the state puts it back.
bool KeepsElement(int action) {
  return action == kListActionAfterInsert || action == kListActionBeforeRemove;
}

// Before an insertion and after a removal it is not: restoring removes it.
// A number read back that names no action restores nothing.
bool RemovesElement(int action) {
  return action == kListActionBeforeInsert || action == kListActionAfterRemove;
}

}  // namespace

// ---- base

TRestorableState::TRestorableState(TUndoChain* chain) : mChain(chain) {}

TRestorableState::~TRestorableState() = default;

void TRestorableState::AddStateMember(TObservable* member, const char16_t* memberName) {
  AddMember(member, MemberElementName(memberName), kMemberWritten);
}

TString TRestorableState::TempFileName(const TString& extension) const {
  TUndoChain* pChain = mChain.Get();
  return pChain ? pChain->TempFileName(extension) : TString();
}

TVoidRestorableState::TVoidRestorableState(TUndoChain* chain) : TRestorableState(chain) {
  UpdateElementName();
}

// ---- member values

TObservableState::TObservableState() { RegisterMembers(); }

TObservableState::TObservableState(TUndoChain* chain, TDocumentNode* node, TObservable* observable)
    : TRestorableState(chain), mObservable(observable), mNode(node) {
  RegisterMembers();
  // Values are written as text, so the locale is fixed here and in Restore; 1.5 written in one
  // locale could not be read back as 1.5 in another that uses a decimal comma.
  TScopedCLocale locale;
  mParentNodePath = PathFromRoot(node);
  mObservablePath = TDocumentNode::MemberPath(node, observable);
  // A member that is not serializable leaves the value empty, and Restore passes over it by the
  // same cast.
  if (auto* pValue = dynamic_cast<TSerializable*>(observable)) {
    mObservableValue = pValue->ToString();
    mObservablePropertyName = PropertyNameOf(pValue);
  }
}

// Both constructors call this, so a state made empty for loading has the same members under the
// same names as the one that was saved.
void TObservableState::RegisterMembers() {
  AddStateMember(&mParentNodePath, u"mParentNodePath");
  AddStateMember(&mObservablePath, u"mObservablePath");
  AddStateMember(&mObservableValue, u"mObservableValue");
  AddStateMember(&mObservablePropertyName, u"mObservablePropertyName");
  UpdateElementName();
}

void TObservableState::Restore(TDocumentRoot* root) {
  TScopedCLocale locale;
  TDocumentNode* pNode = TDocumentNode::NodeAtPath(root, mParentNodePath.Value());
  auto* pValue = pNode ? dynamic_cast<TSerializable*>(
                             TDocumentNode::MemberAtPath(pNode, mObservablePath.Value()))
                       : nullptr;
  if (!pValue) {
    return;
  }
  // The element name is set before the text, which was captured while the value went by that name.
  SetPropertyName(pValue, mObservablePropertyName.Value());
  pValue->FromString(mObservableValue.Value());
}

// ---- observable lists

TObservableListState::TObservableListState() { RegisterMembers(); }

TObservableListState::TObservableListState(TUndoChain* chain, TObservableListBase* list, int index,
                                           TSerializable* element, TListAction action)
    : TObservableListStateBase(chain) {
  RegisterMembers();
  TScopedCLocale locale;
  mOwner = list->ParentNode();
  CaptureListPlace(list->ParentNode(), list, mParentNodePath, mListPath);
  mListIndex = index;
  mObjectType = element ? ElementNameFromTypeName(typeid(*element)) : TString(u"TObservable");
  mAction = action;
  // Only a state that puts the element back needs its content; for the removing side the index is
  // enough.
  if (element && KeepsElement(action)) {
    // A nested list keeps its whole content: it has no text of its own.
    auto* pNested = dynamic_cast<const TObservableListCore*>(element);
    mObservableValue = pNested ? pNested->ContentText() : element->ToString();
    mObservablePropertyName = PropertyNameOf(element);
  }
}

void TObservableListState::RegisterMembers() {
  AddStateMember(&mParentNodePath, u"mParentNodePath");
  AddStateMember(&mListPath, u"mListPath");
  AddStateMember(&mListIndex, u"mListIndex");
  AddStateMember(&mObjectType, u"mObjectType");
  AddStateMember(&mAction, u"mAction");
  AddStateMember(&mObservableValue, u"mObservableValue");
  AddStateMember(&mObservablePropertyName, u"mObservablePropertyName");
  UpdateElementName();
}

// The action tells which way to go. For an insertion at index 2, the state taken before it removes
// whatever is at 2, and the one taken after it makes a new element there from the saved text.
void TObservableListState::Restore(TDocumentRoot* root) {
  TScopedCLocale locale;
  TObservableListCore* pList = ListAt(root, mParentNodePath.Value(), mListPath.Value());
  if (!pList) {
    return;
  }
  const int index = mListIndex.Value();
  const int action = mAction.Value();
  if (RemovesElement(action)) {
    if (IsIndexIn(index, pList->Count())) {
      pList->RemoveAndDestroyAt(index);
    }
  } else if (KeepsElement(action) && IsIndexIn(index, pList->Count() + 1)) {
    // Restoring makes a new element instead of bringing back the old object, so pointers to the
    // removed one do not become valid again.
    TSerializable* pElement = pList->CreateElement();
    SetPropertyName(pElement, mObservablePropertyName.Value());
    if (auto* pNested = dynamic_cast<TObservableListCore*>(pElement)) {
      pNested->AppendContentFromText(mObservableValue.Value());
    }
    pList->InsertElementFromString(pElement, mObservableValue.Value(), index);
  }
}

TObservableListElementsSwappedState::TObservableListElementsSwappedState() { RegisterMembers(); }

TObservableListElementsSwappedState::TObservableListElementsSwappedState(TUndoChain* chain,
                                                                         TDocumentNode* owner,
                                                                         TObservableListBase* list,
                                                                         int index1, int index2)
    : TObservableListStateBase(chain) {
  RegisterMembers();
  TScopedCLocale locale;
  mOwner = owner;
  CaptureListPlace(owner, list, mParentNodePath, mListPath);
  mListIndex1 = index1;
  mListIndex2 = index2;
}

void TObservableListElementsSwappedState::RegisterMembers() {
  AddStateMember(&mParentNodePath, u"mParentNodePath");
  AddStateMember(&mListPath, u"mListPath");
  AddStateMember(&mListIndex1, u"mListIndex1");
  AddStateMember(&mListIndex2, u"mListIndex2");
  UpdateElementName();
}

// A swap undoes itself, so no action is stored: the same code serves undo and redo. Both indices
// are tested first, and if either no longer fits, the list is left as it is.
void TObservableListElementsSwappedState::Restore(TDocumentRoot* root) {
  TScopedCLocale locale;
  TObservableListCore* pList = ListAt(root, mParentNodePath.Value(), mListPath.Value());
  if (pList && IsIndexIn(mListIndex1.Value(), pList->Count()) &&
      IsIndexIn(mListIndex2.Value(), pList->Count())) {
    pList->Swap(mListIndex1.Value(), mListIndex2.Value());
  }
}

TObservableListContentState::TObservableListContentState() { RegisterMembers(); }

// Holds the whole list, so two of these, taken before and after, stand for any number of changes
// between them.
TObservableListContentState::TObservableListContentState(TUndoChain* chain,
                                                         TObservableListCore* list)
    : TObservableListStateBase(chain) {
  RegisterMembers();
  TScopedCLocale locale;
  mOwner = list->ParentNode();
  CaptureListPlace(list->ParentNode(), list, mParentNodePath, mListPath);
  mListContent = list->UndoContentText();
}

void TObservableListContentState::RegisterMembers() {
  AddStateMember(&mParentNodePath, u"mParentNodePath");
  AddStateMember(&mListPath, u"mListPath");
  AddStateMember(&mListContent, u"mListContent");
  UpdateElementName();
}

// The text comes from UndoContentText, so it has to go back through RestoreUndoContent and not
// through the loader used for nested elements.
void TObservableListContentState::Restore(TDocumentRoot* root) {
  TScopedCLocale locale;
  if (TObservableListCore* pList = ListAt(root, mParentNodePath.Value(), mListPath.Value())) {
    pList->RestoreUndoContent(mListContent.Value());
  }
}

// ---- document lists

TDocumentListState::TDocumentListState() { RegisterMembers(); }

TDocumentListState::TDocumentListState(TUndoChain* chain, TDocumentListBase* list, int index,
                                       TDocumentNode* node, TListAction action)
    : TDocumentListStateBase(chain) {
  RegisterMembers();
  mParent = list->Parent();
  // A document list is a node itself, so one path from the root is enough to find it.
  mListPath = PathFromRoot(list);
  mListIndex = index;
  // The class name is what Restore and CheckReadBack make the new node from.
  mObjectType = DocumentNodeClassName(node);
  mAction = action;
  if (node && KeepsElement(action)) {
    mSavedRootName = node->RootElementName();
    TMemoryStream bytes;
    node->SaveToMemory(bytes);
    // Kept with a closing zero byte, as the stored form always was.
    const int size = bytes.Size();
    // A node of 100 bytes is kept as 101; SavedNode takes the zero off again before the bytes are
    // loaded.
    bytes.Reallocate(size + 1);
    bytes[size] = 0;
    mpData->SetData(bytes.Data(), bytes.Size());
  }
}

TDocumentListState::~TDocumentListState() = default;

void TDocumentListState::RegisterMembers() {
  // The byte bag has to exist before it is added as a child, in an empty state too, since loading
  // fills it.
  mpData = new TDocumentByteBag();
  AddStateMember(&mListPath, u"mListPath");
  AddStateMember(&mListIndex, u"mListIndex");
  AddStateMember(&mObjectType, u"mObjectType");
  AddStateMember(&mAction, u"mAction");
  AddStateMember(&mSavedRootName, u"mSavedRootName");
  AddChildNode(mpData.Get(), MemberElementName(u"mpData"), kMemberWritten);
  UpdateElementName();
}

// Works as TObservableListState::Restore does, with bytes in place of text. A class name that
// cannot be made into a node leaves the list unchanged.
void TDocumentListState::Restore(TDocumentRoot* root) {
  TDocumentListCore* pList = DocumentListAt(root, mListPath.Value());
  if (!pList) {
    return;
  }
  const int index = mListIndex.Value();
  const int action = mAction.Value();
  if (RemovesElement(action)) {
    if (IsIndexIn(index, pList->NodeCount())) {
      pList->RemoveAt(index);
    }
    return;
  }
  if (!KeepsElement(action) || !IsIndexIn(index, pList->NodeCount() + 1)) {
    return;
  }
  if (TDocumentNode* pNode = CreateDocumentNodeByName(mObjectType.Value())) {
    pList->InsertFromMemory(pNode, SavedNode(), index);
  }
}

TMemoryStream TDocumentListState::SavedNode() const {
  TMemoryStream bytes;
  int size = mpData->Size();
  // One closing zero is removed if present, so data without it comes through whole; with no data
  // the stream stays empty.
  if (size > 0 && mpData->Data()[size - 1] == 0) {
    --size;
  }
  bytes.SetSize(size);
  if (size > 0) {
    CopyBytes(bytes.Data(), mpData->Data(), size_t(size));
  }
  return bytes;
}

// Loads the saved bytes into a node that is thrown away afterwards, so that content which cannot
// be loaded is noticed now. States that just remove an element have nothing to test.
void TDocumentListState::CheckReadBack() const {
  if (!KeepsElement(mAction.Value())) {
    return;
  }
  TPtr<TDocumentNode> node(CreateDocumentNodeByName(mObjectType.Value()));
  if (node) {
    // Outside its list the node may go by another name than it was saved
    // under.
    if (!mSavedRootName.Value().IsEmpty()) node->SetRootElementName(mSavedRootName.Value());
    node->LoadFromMemory(SavedNode());
  }
}

TDocumentListElementsSwappedState::TDocumentListElementsSwappedState() { RegisterMembers(); }

TDocumentListElementsSwappedState::TDocumentListElementsSwappedState(TUndoChain* chain,
                                                                     TDocumentListBase* list,
                                                                     int index1, int index2)
    : TDocumentListStateBase(chain) {
  RegisterMembers();
  mParent = list->Parent();
  mListPath = PathFromRoot(list);
  mListIndex1 = index1;
  mListIndex2 = index2;
}

void TDocumentListElementsSwappedState::RegisterMembers() {
  AddStateMember(&mListPath, u"mListPath");
  AddStateMember(&mListIndex1, u"mListIndex1");
  AddStateMember(&mListIndex2, u"mListIndex2");
  UpdateElementName();
}

// Applied for undo and redo alike, as two swaps of the same places cancel out.
void TDocumentListElementsSwappedState::Restore(TDocumentRoot* root) {
  TDocumentListCore* pList = DocumentListAt(root, mListPath.Value());
  if (pList && IsIndexIn(mListIndex1.Value(), pList->NodeCount()) &&
      IsIndexIn(mListIndex2.Value(), pList->NodeCount())) {
    pList->SwapNodes(mListIndex1.Value(), mListIndex2.Value());
  }
}

// ---- registry

void CreateRestorableStateRegistry() {
  // A second call keeps the map and the classes already in it.
  if (!gpStateClasses) {
    gpStateClasses = new std::map<TString, TRestorableStateCreator>();
  }
  // The names must match what RestorableStateClassName returns for the class, since ReadState
  // looks up the name that WriteState stored.
  RegisterRestorableStateClass(u"TObservableState",
                               &CreateRestorableStateOfClass<TObservableState>);
  RegisterRestorableStateClass(u"TObservableListState",
                               &CreateRestorableStateOfClass<TObservableListState>);
  RegisterRestorableStateClass(u"TObservableListElementsSwappedState",
                               &CreateRestorableStateOfClass<TObservableListElementsSwappedState>);
  RegisterRestorableStateClass(u"TObservableListContentState",
                               &CreateRestorableStateOfClass<TObservableListContentState>);
  RegisterRestorableStateClass(u"TDocumentListState",
                               &CreateRestorableStateOfClass<TDocumentListState>);
  RegisterRestorableStateClass(u"TDocumentListElementsSwappedState",
                               &CreateRestorableStateOfClass<TDocumentListElementsSwappedState>);
}

void DestroyRestorableStateRegistry() {
  delete gpStateClasses;
  // The pointer is cleared so that later lookups return null instead of reading a deleted map.
  gpStateClasses = nullptr;
}

void RegisterRestorableStateClass(const TString& className, TRestorableStateCreator creator) {
  // emplace does not overwrite, so the first creator registered under a name stays.
  if (gpStateClasses) {
    gpStateClasses->emplace(className, creator);
  }
}

TRestorableState* CreateRestorableState(const TString& className) {
  if (!gpStateClasses) {
    return nullptr;
  }
  auto found = gpStateClasses->find(className);
  // A name not in the map gives null, which ReadState reports as an unknown kind of state.
  return found == gpStateClasses->end() ? nullptr : found->second();
}

TString RestorableStateClassName(const TRestorableState* state) {
  return state ? DocumentNodeClassName(state) : TString(u"TRestorableState");
}

}  // namespace velmora
