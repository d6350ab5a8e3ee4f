#pragma once

#include "document/nodes/DocumentRoot.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TDocumentByteBag;
class TDocumentListBase;
class TObservableListBase;
class TObservableListCore;
class TUndoChain;

// The moment of a list change a list state captures. The undo chain's file
// keeps the number.
enum TListAction : int {
  kListActionBeforeInsert = 0,
  kListActionAfterInsert = 1,
  kListActionBeforeRemove = 2,
  kListActionAfterRemove = 3
};

// The saved form of one side of one change. A state names its target by a
// path from the document root and keeps values as text, so it stays valid
// while other steps are undone and redone and while it waits in the undo
// chain's file. States are document nodes: their members are written and
// read like any document's.
//
// Restoring a state whose target no longer resolves (a path that names
// nothing, an index past the end, a class no longer known) does nothing.
class TRestorableState : public TDocumentNode {
 public:
  explicit TRestorableState(TUndoChain* chain = nullptr);
  ~TRestorableState() override;

  virtual void Restore(TDocumentRoot* root) = 0;
  // The node whose member or list the state captured; null once it died
  // and for states read back from the chain's file.
  virtual TDocumentNode* RecordedNode() const { return nullptr; }
  // Called on a state read back from the chain's file, before any state of
  // its step is restored: throws TReadableException when its content is
  // damaged, so that a damaged step changes nothing.
  virtual void CheckReadBack() const {}

  // A new temporary file path (".tmp" for an empty extension) that the
  // chain deletes together with the step, for data kept outside the XML.
  TString TempFileName(const TString& extension) const;

 protected:
  void AddStateMember(TObservable* member, const char16_t* memberName);

 private:
  TWeakPtr<TUndoChain> mChain;
};

// Stands in for a state that could not be captured (out of memory).
class TVoidRestorableState : public TRestorableState {
 public:
  explicit TVoidRestorableState(TUndoChain* chain = nullptr);
  void Restore(TDocumentRoot*) override {}
};

// A member value, as text.
class TObservableState : public TRestorableState {
 public:
  TObservableState();
  TObservableState(TUndoChain* chain, TDocumentNode* node, TObservable* observable);
  void Restore(TDocumentRoot* root) override;
  TDocumentNode* RecordedNode() const override { return mNode.Get(); }

  TObservableBaseType<TString> mParentNodePath;
  TObservableBaseType<TString> mObservablePath;
  TObservableBaseType<TString> mObservableValue;
  TObservableBaseType<TString> mObservablePropertyName;

 private:
  void RegisterMembers();

  TWeakPtr<TObservable> mObservable;
  TWeakPtr<TDocumentNode> mNode;
};

class TObservableListStateBase : public TRestorableState {
 public:
  using TRestorableState::TRestorableState;
  TDocumentNode* RecordedNode() const override { return mOwner.Get(); }

 protected:
  TWeakPtr<TDocumentNode> mOwner;
};

// An insertion into or a removal from an observable list member.
class TObservableListState : public TObservableListStateBase {
 public:
  TObservableListState();
  TObservableListState(TUndoChain* chain, TObservableListBase* list, int index,
                       TSerializable* element, TListAction action);
  void Restore(TDocumentRoot* root) override;

  TObservableBaseType<TString> mParentNodePath;
  TObservableBaseType<TString> mListPath;
  TObservableBaseType<int> mListIndex;
  TObservableBaseType<TString> mObjectType;
  TObservableBaseType<int> mAction;
  TObservableBaseType<TString> mObservableValue;
  TObservableBaseType<TString> mObservablePropertyName;

 private:
  void RegisterMembers();
};

// Two elements of an observable list member exchanged (its own inverse).
class TObservableListElementsSwappedState : public TObservableListStateBase {
 public:
  TObservableListElementsSwappedState();
  TObservableListElementsSwappedState(TUndoChain* chain, TDocumentNode* owner,
                                      TObservableListBase* list, int index1, int index2);
  void Restore(TDocumentRoot* root) override;

  TObservableBaseType<TString> mParentNodePath;
  TObservableBaseType<TString> mListPath;
  TObservableBaseType<int> mListIndex1;
  TObservableBaseType<int> mListIndex2;

 private:
  void RegisterMembers();
};

// The whole content of an observable list member: one record for many
// changes of its elements (a block edit), kept as the elements' undo texts.
// Restoring rewrites only the elements whose text differs.
class TObservableListContentState : public TObservableListStateBase {
 public:
  TObservableListContentState();
  TObservableListContentState(TUndoChain* chain, TObservableListCore* list);
  void Restore(TDocumentRoot* root) override;

  TObservableBaseType<TString> mParentNodePath;
  TObservableBaseType<TString> mListPath;
  TObservableBaseType<TString> mListContent;

 private:
  void RegisterMembers();
};

class TDocumentListStateBase : public TRestorableState {
 public:
  using TRestorableState::TRestorableState;
  TDocumentNode* RecordedNode() const override { return mParent.Get(); }

 protected:
  TWeakPtr<TDocumentNode> mParent;
};

// A node inserted into or removed from a document list; the node's whole
// XML is kept after an insertion and before a removal.
class TDocumentListState : public TDocumentListStateBase {
 public:
  TDocumentListState();
  TDocumentListState(TUndoChain* chain, TDocumentListBase* list, int index, TDocumentNode* node,
                     TListAction action);
  ~TDocumentListState() override;
  void Restore(TDocumentRoot* root) override;
  // The saved node must read back.
  void CheckReadBack() const override;

  TObservableBaseType<TString> mListPath;
  TObservableBaseType<int> mListIndex;
  TObservableBaseType<TString> mObjectType;
  TObservableBaseType<int> mAction;
  // The saved node's root element, which may follow its place (a device's
  // compare preset is named after the device's class).
  TObservableBaseType<TString> mSavedRootName;
  TPtr<TDocumentByteBag> mpData;

 private:
  void RegisterMembers();
  // The saved node's XML without the closing zero byte.
  TMemoryStream SavedNode() const;
};

class TDocumentListElementsSwappedState : public TDocumentListStateBase {
 public:
  TDocumentListElementsSwappedState();
  TDocumentListElementsSwappedState(TUndoChain* chain, TDocumentListBase* list, int index1,
                                    int index2);
  void Restore(TDocumentRoot* root) override;

  TObservableBaseType<TString> mListPath;
  TObservableBaseType<int> mListIndex1;
  TObservableBaseType<int> mListIndex2;

 private:
  void RegisterMembers();
};

// ---- the registry from which states are created by class name when a
// step is read back

using TRestorableStateCreator = TRestorableState* (*)();

void CreateRestorableStateRegistry();
void DestroyRestorableStateRegistry();
// The first registration of a name stays.
void RegisterRestorableStateClass(const TString& className, TRestorableStateCreator creator);
// A new empty state, or null for a name not registered (ordinal match).
TRestorableState* CreateRestorableState(const TString& className);
// The plain class name ("TRestorableState" for null).
TString RestorableStateClassName(const TRestorableState* state);

template <typename T>
TRestorableState* CreateRestorableStateOfClass() {
  return new T();
}

}  // namespace velmora
