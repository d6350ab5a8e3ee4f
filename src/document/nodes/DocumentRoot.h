#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableList.h"

namespace velmora {

class TActionRecord;
class TDocumentListBase;
class TManeuver;
class TObservableListBase;
class TObservableListCore;
class TRestorableState;
class TUndoChain;

// The node at the top of a document. It decides which changes become undo
// steps and receives them from the nodes' forwarders through the recorder
// operations below (Begin... before and End... after each change); its undo
// chain keeps the finished steps (document/undo/).
class TDocumentRoot : public TDocumentNode {
 public:
  TDocumentRoot();
  ~TDocumentRoot() override;

  bool IsDocumentRoot() const override { return true; }

  // A load replaces the content: the history goes. Successful loads and
  // saves leave the document unmodified.
  void LoadingEnds(bool success) override;
  void SavingEnds(bool success) override;

  // ---- steps

  virtual void BeginManeuver();
  virtual void EndManeuver();
  bool IsManeuverOpen() const { return mManeuverOpen; }
  // Names the open step once; with merge, a step of the same name within
  // the window continues the last step.
  virtual void SetUndoActionName(const TString& name, bool merge, float mergeWindowMs);
  void ClearUndoHistory();
  // The open step holds records, or a recorder holds some pending.
  bool HasPendingChanges() const;
  bool CanUndo() const;
  bool CanRedo() const;
  // TReadableException from the restore passes on after the restore
  // bracket was aborted.
  void Undo();
  void Redo();
  TUndoChain* UndoChain() const { return mpUndoChain.Get(); }

  // Fire kAfterChange when a step was opened and when it was closed.
  TObservable& ManeuverBegunObservable() { return mManeuverBegun; }
  TObservable& ManeuverEndedObservable() { return mManeuverEnded; }
  virtual void ManeuverBegun() {}
  virtual void ManeuverEnded() {}

  // The millisecond clock of the merge window (tests set their own).
  using TUndoClock = uint64_t (*)();
  void SetUndoClock(TUndoClock clock);

  void SuspendUndo() { ++mSuspendCount; }
  void ResumeUndo() { --mSuspendCount; }
  bool IsUndoSuspended() const { return mSuspendCount != 0; }

  // True when a step is open, undo is not suspended, the change comes from
  // the GUI role and every link from the node up to the top is undoable.
  bool IsUndoableChange(const TDocumentNode* node) const;
  // The same for changes still to come, whatever thread makes them.
  bool IsRecordedNode(const TDocumentNode* node) const;

  // ---- recorders: Begin before a change, End after it

  virtual void BeginValueChange(TDocumentNode* node, TObservable* member);
  virtual void EndValueChange(TDocumentNode* node, TObservable* member);
  virtual void BeginListInsert(TObservableListBase* list, int index, TSerializable* element);
  virtual void EndListInsert(TObservableListBase* list, int index, TSerializable* element);
  virtual void BeginListRemove(TObservableListBase* list, int index, TSerializable* element);
  virtual void EndListRemove(TObservableListBase* list, int index, TSerializable* element);
  virtual void BeginListSwap(TObservableListBase* list, int i, int j);
  virtual void EndListSwap(TObservableListBase* list, int i, int j);
  virtual void BeginNodeInsert(TDocumentListBase* list, int index, TDocumentNode* node);
  virtual void EndNodeInsert(TDocumentListBase* list, int index, TDocumentNode* node);
  virtual void BeginNodeRemove(TDocumentListBase* list, int index, TDocumentNode* node);
  virtual void EndNodeRemove(TDocumentListBase* list, int index, TDocumentNode* node);
  virtual void BeginNodeSwap(TDocumentListBase* list, int i, int j);
  virtual void EndNodeSwap(TDocumentListBase* list, int i, int j);

  // ---- one record for many changes of one list
  // Between Begin and End the changes of an observable list member and of
  // its elements (values, insertions, removals, swaps) are kept as one
  // record of the list's content before and after, not one per change: a
  // block edit of many elements stays cheap. Steps are named as the single
  // changes name them. Pairs on one list nest; when the list's changes are
  // not recorded (no open step), the pair does nothing.
  void BeginListBatch(TObservableListCore* list);
  void EndListBatch(TObservableListCore* list);

  // For operations that build records of their own: when a step is open,
  // the pending records go into it, then the record.
  void CommitPendingStates(TActionRecord* record);

 private:
  void AddPendingUndoState(const TObservable* key, TRestorableState* state);
  void SetPendingRedoState(const TObservable* key, TRestorableState* state);
  void StartListRecord(TRestorableState* state);
  void FinishListRecord(TRestorableState* state);
  void StartNodeListRecord(TRestorableState* state);
  void FinishNodeListRecord(TRestorableState* state);
  void FlushValueRecords(TManeuver* step);
  void FlushListRecord(TManeuver* step);
  void FlushNodeListRecord(TManeuver* step);
  // The three above, in their order.
  void FlushPendingRecords(TManeuver* step);
  bool RecordBelongsHere(const TActionRecord* record) const;
  void NameStep(const char16_t* pattern, const TString& text);
  template <typename TBuild>
  TPtr<TRestorableState> CaptureState(TBuild build);
  using TRecordStep = void (TDocumentRoot::*)(TRestorableState*);
  template <typename TBuild>
  void BeginListRecord(TPtr<TActionRecord>& pending, TRecordStep start, TBuild build);
  template <typename TBuild>
  void EndListRecord(TPtr<TActionRecord>& pending, TRecordStep finish, TBuild build);
  void ForgetLastStep();
  struct TListBatch {
    TWeakPtr<TObservableListBase> mList;
    TPtr<TActionRecord> mpRecord;
    int mDepth = 1;
    int mLastFound = 0;
    bool mChanged = false;
  };
  TListBatch* FindListBatch(const TObservableListBase* list);
  // True (and the batch marked changed) when an open batch covers the
  // change: its list, an element of it, an inner list or an inner list's
  // element, as a member of the list's node.
  bool IsBatchedChange(const TDocumentNode* node, const TObservable* member);
  bool IsBatchedChange(const TObservableListBase* list);
  static bool BatchHolds(TListBatch& batch, const TObservableListBase& list,
                         const TObservable* member);
  // Puts the batch's record, with the content as it is now, into the open
  // step when the list changed.
  void FinishListBatch(TListBatch& batch);
  void FinishAllListBatches();
  // The list's content as the record's undo or redo side.
  void CaptureListContent(TActionRecord& record, TObservableListCore* list, bool undo);
  // Undo (true) or redo (false) with its messages.
  void Restore(bool undo);

  TPtr<TUndoChain> mpUndoChain;
  TPtr<TManeuver> mpOpenStep;
  TPtr<TManeuver> mpLastStep;
  TString mLastName;
  TUndoClock mpClock;
  uint64_t mNameTime = 0;
  TPtr<TActionRecord> mpPendingNodeListRecord;
  TPtr<TActionRecord> mpPendingListRecord;

  // One record per changed value, kept in the order the values first
  // changed: a step's records, and so the undo file's bytes, follow the
  // gesture and never the values' heap addresses.
  class TPendingValueRecords {
   public:
    TActionRecord* Find(const TObservable* key) const;
    void Add(const TObservable* key, TActionRecord* record);
    bool IsEmpty() const { return mInOrder.empty(); }
    void Clear();
    const std::vector<TPtr<TActionRecord>>& InOrder() const { return mInOrder; }

   private:
    std::vector<TPtr<TActionRecord>> mInOrder;
    std::unordered_map<const TObservable*, TActionRecord*> mByValue;
  };
  TPendingValueRecords mPendingValueRecords;
  std::vector<TListBatch> mListBatches;
  bool mManeuverOpen = false;
  bool mMerging = false;
  TObservableBang mManeuverBegun;
  TObservableBang mManeuverEnded;
  int mSuspendCount = 0;
  int mRecordingGuard = 0;
};

}  // namespace velmora
