#pragma once

#include "document/nodes/DocumentRoot.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TFile;
class TRestorableState;

// One recorded change: the state undo puts back (captured before the
// change) and the state redo puts back (captured after it).
class TActionRecord : public TReferenceCountable {
 public:
  TActionRecord();
  ~TActionRecord() override;

  void SetUndoState(TRestorableState* state);
  void SetRedoState(TRestorableState* state);
  TRestorableState* UndoState() const { return mpUndoState.Get(); }
  TRestorableState* RedoState() const { return mpRedoState.Get(); }
  bool IsComplete() const { return mpUndoState && mpRedoState; }

  void RestoreUndo(TDocumentRoot* root);
  void RestoreRedo(TDocumentRoot* root);

  // The undo chain's file layout; both throw TReadableException.
  void Write(TFile& file) const;
  void Read(TFile& file);

 private:
  TPtr<TRestorableState> mpUndoState;
  TPtr<TRestorableState> mpRedoState;
};

// One undo step: the records of one user gesture in the order they were
// made, and the name shown to the user.
class TManeuver : public TReferenceCountable {
 public:
  TManeuver();
  ~TManeuver() override;

  void AddRecord(TActionRecord* record) { mRecords.Append(TPtr<TActionRecord>(record)); }
  bool HasRecords() const { return !mRecords.IsEmpty(); }
  int RecordCount() const { return mRecords.Count(); }
  TActionRecord* RecordAt(int index) const { return mRecords[index].Get(); }

  bool HasName() const { return !mName.IsEmpty(); }
  const TString& Name() const { return mName; }
  void SetName(const TString& name) { mName = name; }

  // Undo runs the records backwards, redo forwards.
  void RestoreUndo(TDocumentRoot* root);
  void RestoreRedo(TDocumentRoot* root);

  // The records only; the name is kept beside the stored step. Read first
  // drops the records held.
  void Write(TFile& file) const;
  void Read(TFile& file);

 private:
  TList<TPtr<TActionRecord>> mRecords;
  TString mName;
};

// Opens an undo step for a gesture unless one is open already (with force
// the open one is closed and a new one begins); closes it when it opened it
// and the document still exists.
class TUndoManeuverScope {
 public:
  explicit TUndoManeuverScope(TDocumentRoot* root, bool force = false);
  ~TUndoManeuverScope();
  TUndoManeuverScope(const TUndoManeuverScope&) = delete;
  TUndoManeuverScope& operator=(const TUndoManeuverScope&) = delete;

 private:
  TWeakPtr<TDocumentRoot> mRoot;
  bool mOpened = false;
};

// Keeps the changes of an observable list member and of its elements as one
// record while it lives (TDocumentRoot::BeginListBatch).
class TUndoListBatchScope {
 public:
  explicit TUndoListBatchScope(TObservableListCore& list);
  ~TUndoListBatchScope();
  TUndoListBatchScope(const TUndoListBatchScope&) = delete;
  TUndoListBatchScope& operator=(const TUndoListBatchScope&) = delete;

 private:
  TWeakPtr<TDocumentRoot> mRoot;
  TWeakPtr<TObservableListBase> mList;
};

// Records nothing while it lives (restores use it).
class TSuspendUndoScope {
 public:
  explicit TSuspendUndoScope(TDocumentRoot* root);
  ~TSuspendUndoScope();
  TSuspendUndoScope(const TSuspendUndoScope&) = delete;
  TSuspendUndoScope& operator=(const TSuspendUndoScope&) = delete;

 private:
  TWeakPtr<TDocumentRoot> mRoot;
};

}  // namespace velmora
