// The undo side of the document root: steps, their names and merging, the
// recorders that fill the open step, and undo and redo.

#include <algorithm>

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentRoot.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/RestorableState.h"
#include "document/undo/UndoChain.h"
#include "document/xml/XmlDocument.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

constexpr float kDefaultMergeWindowMs = 2000.0f;

void ShowOutOfMemory(bool undo) {
  ShowMessage(ExpandProductMacros(TString(
                  undo ? u"Out of memory!\nUndo will not work for the last performed action."
                       : u"Out of memory!\nRedo will not work for the last performed action.")),
              kErrorMessage);
}

// The element name a document list gives the node (the item name for lists
// not made from the list template).
TString ItemElementNameIn(const TDocumentListBase* list, const TDocumentNode* node) {
  const auto* pCore = dynamic_cast<const TDocumentListCore*>(list);
  return pCore ? pCore->ItemElementName(node) : list->ItemName();
}

}  // namespace

// The name time is read again from the new clock, because SetUndoActionName subtracts it from
// later readings and times of two clocks cannot be compared.
void TDocumentRoot::SetUndoClock(TUndoClock clock) {
  mpClock = clock;
  mNameTime = mpClock();
}

// ---- steps

void TDocumentRoot::BeginManeuver() {
  // The guard is above zero while CaptureState builds a state. Opening a step then would throw
  // away the records the capture belongs to.
  if (mRecordingGuard != 0) {
    return;
  }
  // Changes already recorded are closed off as a step of their own first; otherwise replacing
  // mpOpenStep below would lose them. An open step without changes is simply replaced, and no end
  // is announced for it.
  if (HasPendingChanges()) {
    EndManeuver();
  }
  mManeuverOpen = true;
  mMerging = false;
  mpOpenStep = new TManeuver();
  mPendingValueRecords.Clear();
  mpPendingNodeListRecord = nullptr;
  mListBatches.clear();
  ManeuverBegun();
  mManeuverBegun.NotifyAfterChange();
}

void TDocumentRoot::EndManeuver() {
  if (mRecordingGuard != 0) {
    return;
  }
  try {
    // A batch still open ends with the step it belongs to.
    FinishAllListBatches();
    // FinishListBatch needs mpOpenStep, so the batches are finished before the step is moved out.
    // From here on the step is reached through the local pointer.
    TPtr<TManeuver> step = std::move(mpOpenStep);
    FlushPendingRecords(step.Get());
    mpPendingListRecord = nullptr;
    mpPendingNodeListRecord = nullptr;
    mPendingValueRecords.Clear();
    if (step && step->HasRecords()) {
      // While merging, the step is mpLastStep with the new records appended, so the chain's last
      // entry is replaced by the longer step. With 3 records stored and 2 added, the same entry
      // then holds 5.
      const bool stored = (mMerging && mpLastStep) ? mpUndoChain->ReplaceLast(step.Get())
                                                   : mpUndoChain->Add(step.Get());
      // A step that was not stored is no step to continue: merging into
      // it would overwrite the stored step before it.
      if (stored) {
        mpLastStep = step;
      } else {
        ForgetLastStep();
      }
    }
    mManeuverOpen = false;
    mMerging = false;
  } catch (const TOutOfMemoryException&) {
    // Memory can run out while flushing or storing. The whole step is given up: the pending slots,
    // the batches and the merge state are reset, so that the next gesture starts from nothing.
    mManeuverOpen = false;
    mMerging = false;
    mListBatches.clear();
    mpOpenStep = nullptr;
    mpLastStep = nullptr;
    mpPendingListRecord = nullptr;
    mpPendingNodeListRecord = nullptr;
    mPendingValueRecords.Clear();
    ShowOutOfMemory(true);
  }
  ManeuverEnded();
  mManeuverEnded.NotifyAfterChange();
}

void TDocumentRoot::SetUndoActionName(const TString& name, bool merge, float mergeWindowMs) {
  if (!mpOpenStep || mpOpenStep->HasName()) {
    return;
  }
  // Merging swaps the fresh open step for the last one, so it is tried only while the fresh step
  // holds no changes; they would be lost with it.
  if (merge && !HasPendingChanges()) {
    const float elapsed = float(mpClock() - mNameTime);
    // With a window of 2000, the same name set at clock 1000 and again at 2500 continues the step
    // (1500 < 2000), while 3000 starts a new one. mNameTime moves with each name, so a run of
    // short gestures can last longer than the window.
    if (mpLastStep && name == mLastName && elapsed < mergeWindowMs) {
      mMerging = true;
      mpOpenStep = mpLastStep;
    } else {
      BeginManeuver();
    }
    mLastName = name;
    mNameTime = mpClock();
  } else if (mMerging) {
    mMerging = false;
    ForgetLastStep();
    mNameTime = mpClock();
    BeginManeuver();
  } else {
    // A name set without merging, or after changes were recorded, breaks the link to the last
    // step, so this step stands alone.
    ForgetLastStep();
    mNameTime = mpClock();
  }
  if (mpOpenStep) {
    mpOpenStep->SetName(name);
  }
}

void TDocumentRoot::ForgetLastStep() {
  mpLastStep = nullptr;
  mLastName = TString();
}

void TDocumentRoot::ClearUndoHistory() {
  mpUndoChain->Clear();
  ForgetLastStep();
}

// A batch counts once something in it has changed; an untouched batch does not hold back undo or
// force BeginManeuver to end the step.
bool TDocumentRoot::HasPendingChanges() const {
  const bool batchChanged = std::any_of(mListBatches.begin(), mListBatches.end(),
                                        [](const TListBatch& batch) { return batch.mChanged; });
  return (mpOpenStep && mpOpenStep->HasRecords()) || !mPendingValueRecords.IsEmpty() ||
         mpPendingListRecord || mpPendingNodeListRecord || batchChanged;
}

// Undo and redo wait until the open step is ended: stored states hold paths and indices that fit
// the document as the stored steps left it, and half-recorded changes may have moved them.
bool TDocumentRoot::CanUndo() const { return mpUndoChain->CanUndo() && !HasPendingChanges(); }

bool TDocumentRoot::CanRedo() const { return mpUndoChain->CanRedo() && !HasPendingChanges(); }

void TDocumentRoot::Undo() { Restore(true); }

void TDocumentRoot::Redo() { Restore(false); }

void TDocumentRoot::Restore(bool undo) {
  if (undo ? !CanUndo() : !CanRedo()) {
    return;
  }
  const TString name = undo ? mpUndoChain->UndoName() : mpUndoChain->RedoName();
  if (name.IsEmpty()) {
    ShowMessage(ExpandProductMacros(TString(undo ? u"Undoing..." : u"Redoing...")), kInfoMessage);
  } else {
    ShowMessage(TString::Format(undo ? u"Undoing '%s'..." : u"Redoing '%s'...", name),
                kInfoMessage);
  }
  if (TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance()) {
    if (TThreadManager* pManager = TThreadManager::Instance()) {
      const TThreadRole role = pManager->CurrentRole();
      if (role >= 0 && role < kThreadRoleCount) {
        pCommunicator->WaitUntilAllProcessed(role);
      }
    }
  }
  bool restored = false;
  {
    // The hold ends with this block, also when an exception leaves it, so the queues are released
    // before SetModified and the closing message.
    THoldCommandQueues hold(this);
    BeginRestore();
    try {
      restored = undo ? mpUndoChain->Undo() : mpUndoChain->Redo();
    } catch (const TReadableException&) {
      AbortRestore();
      ForgetLastStep();
      throw;
    }
    EndRestore();
    // After an undo the chain's last step need not be mpLastStep. A later merge would make
    // ReplaceLast overwrite the wrong entry.
    ForgetLastStep();
  }
  // A step that could not be read back changed nothing and was reported
  // as failed: it is not announced as done.
  if (!restored) {
    return;
  }
  SetModified();
  if (name.IsEmpty()) {
    ShowMessage(ExpandProductMacros(TString(undo ? u"Undo finished." : u"Redo finished.")),
                kInfoMessage);
  } else {
    ShowMessage(TString::Format(undo ? u"'%s' was undone." : u"'%s' was redone.", name),
                kInfoMessage);
  }
}

// ---- recorders

void TDocumentRoot::NameStep(const char16_t* pattern, const TString& text) {
  // The Begin recorders call this before a change, so a step goes by its first change unless a
  // name was set earlier. Passing merge as false keeps automatically named steps from joining the
  // step before.
  if (mpOpenStep && !mpOpenStep->HasName()) {
    SetUndoActionName(TString::Format(pattern, text), false, kDefaultMergeWindowMs);
  }
}

// Runs build with the guard raised, so BeginManeuver and EndManeuver do nothing if reading the
// document reaches them. The scope exit lowers the guard also when build throws
// TOutOfMemoryException, which the callers turn into a void state; a guard left raised would block
// each later step.
template <typename TBuild>
TPtr<TRestorableState> TDocumentRoot::CaptureState(TBuild build) {
  ++mRecordingGuard;
  TScopeExit endGuard([&] { --mRecordingGuard; });
  return TPtr<TRestorableState>(build());
}

void TDocumentRoot::BeginValueChange(TDocumentNode* node, TObservable* member) {
  // The member's name is looked up only for a step still without one.
  if (mpOpenStep && !mpOpenStep->HasName()) {
    NameStep(u"Change %s", node->MemberName(member));
  }
  // Naming comes before this test, so a step made up of batched changes alone still gets a name.
  if (IsBatchedChange(node, member)) {
    return;
  }
  try {
    AddPendingUndoState(member, CaptureState([&] {
                                  return new TObservableState(mpUndoChain.Get(), node, member);
                                }).Get());
  } catch (const TOutOfMemoryException&) {
    if (!mPendingValueRecords.Find(member)) {
      TPtr<TActionRecord> record(new TActionRecord());
      record->SetUndoState(new TVoidRestorableState(mpUndoChain.Get()));
      mPendingValueRecords.Add(member, record.Get());
    }
    ShowOutOfMemory(true);
  }
}

void TDocumentRoot::EndValueChange(TDocumentNode* node, TObservable* member) {
  if (IsBatchedChange(node, member)) {
    return;
  }
  try {
    SetPendingRedoState(member, CaptureState([&] {
                                  return new TObservableState(mpUndoChain.Get(), node, member);
                                }).Get());
  } catch (const TOutOfMemoryException&) {
    if (TActionRecord* pRecord = mPendingValueRecords.Find(member)) {
      pRecord->SetRedoState(new TVoidRestorableState(mpUndoChain.Get()));
    }
    ShowOutOfMemory(false);
  }
}

// The first undo state of a member wins and, in SetPendingRedoState, the last redo state does. A
// value going from 1 to 2 to 3 within one step therefore leaves one record that undoes to 1 and
// redoes to 3, unless a list change flushed the record in between.
void TDocumentRoot::AddPendingUndoState(const TObservable* key, TRestorableState* state) {
  TPtr<TRestorableState> keep(state);
  if (!mPendingValueRecords.Find(key)) {
    TPtr<TActionRecord> record(new TActionRecord());
    record->SetUndoState(state);
    mPendingValueRecords.Add(key, record.Get());
  }
}

void TDocumentRoot::SetPendingRedoState(const TObservable* key, TRestorableState* state) {
  TPtr<TRestorableState> keep(state);
  if (TActionRecord* pRecord = mPendingValueRecords.Find(key)) {
    pRecord->SetRedoState(state);
  }
}

// The list recorders share one shape: capture and hand the state on; out of
// memory degrades the record to a void state.
template <typename TBuild>
void TDocumentRoot::BeginListRecord(TPtr<TActionRecord>& pending, TRecordStep start, TBuild build) {
  try {
    (this->*start)(CaptureState(build).Get());
  } catch (const TOutOfMemoryException&) {
    TPtr<TActionRecord> record(new TActionRecord());
    record->SetUndoState(new TVoidRestorableState(mpUndoChain.Get()));
    pending = record;
    ShowOutOfMemory(true);
  }
}

template <typename TBuild>
void TDocumentRoot::EndListRecord(TPtr<TActionRecord>& pending, TRecordStep finish, TBuild build) {
  try {
    (this->*finish)(CaptureState(build).Get());
  } catch (const TOutOfMemoryException&) {
    if (pending) {
      pending->SetRedoState(new TVoidRestorableState(mpUndoChain.Get()));
    }
    ShowOutOfMemory(false);
  }
}

void TDocumentRoot::BeginListInsert(TObservableListBase* list, int index, TSerializable* element) {
  NameStep(u"Insert %s", list->ItemName());
  if (IsBatchedChange(list)) {
    return;
  }
  // Inserting at index 2 leaves two states with that index: this one says the element was not
  // there yet, so restoring it removes index 2, and the one from EndListInsert keeps the element's
  // text, so restoring it inserts at 2 again.
  BeginListRecord(mpPendingListRecord, &TDocumentRoot::StartListRecord, [&] {
    return new TObservableListState(mpUndoChain.Get(), list, index, element,
                                    kListActionBeforeInsert);
  });
}

void TDocumentRoot::EndListInsert(TObservableListBase* list, int index, TSerializable* element) {
  if (IsBatchedChange(list)) {
    return;
  }
  EndListRecord(mpPendingListRecord, &TDocumentRoot::FinishListRecord, [&] {
    return new TObservableListState(mpUndoChain.Get(), list, index, element,
                                    kListActionAfterInsert);
  });
}

void TDocumentRoot::BeginListRemove(TObservableListBase* list, int index, TSerializable* element) {
  NameStep(u"Delete %s", list->ItemName());
  if (IsBatchedChange(list)) {
    return;
  }
  // Here the undo side carries the element's content, which is why it must be captured before the
  // removal; the redo side needs the index alone.
  BeginListRecord(mpPendingListRecord, &TDocumentRoot::StartListRecord, [&] {
    return new TObservableListState(mpUndoChain.Get(), list, index, element,
                                    kListActionBeforeRemove);
  });
}

void TDocumentRoot::EndListRemove(TObservableListBase* list, int index, TSerializable* element) {
  if (IsBatchedChange(list)) {
    return;
  }
  EndListRecord(mpPendingListRecord, &TDocumentRoot::FinishListRecord, [&] {
    return new TObservableListState(mpUndoChain.Get(), list, index, element,
                                    kListActionAfterRemove);
  });
}

void TDocumentRoot::BeginListSwap(TObservableListBase* list, int i, int j) {
  NameStep(u"Swap %s", list->ItemName());
  if (IsBatchedChange(list)) {
    return;
  }
  // Swapping the same two places again brings the old order back, so both sides of the record are
  // the same kind of state with the same indices.
  BeginListRecord(mpPendingListRecord, &TDocumentRoot::StartListRecord, [&] {
    return new TObservableListElementsSwappedState(mpUndoChain.Get(), list->ParentNode(), list, i,
                                                   j);
  });
}

void TDocumentRoot::EndListSwap(TObservableListBase* list, int i, int j) {
  if (IsBatchedChange(list)) {
    return;
  }
  EndListRecord(mpPendingListRecord, &TDocumentRoot::FinishListRecord, [&] {
    return new TObservableListElementsSwappedState(mpUndoChain.Get(), list->ParentNode(), list, i,
                                                   j);
  });
}

void TDocumentRoot::BeginNodeInsert(TDocumentListBase* list, int index, TDocumentNode* node) {
  NameStep(u"Insert %s", ItemElementNameIn(list, node));
  BeginListRecord(mpPendingNodeListRecord, &TDocumentRoot::StartNodeListRecord, [&] {
    return new TDocumentListState(mpUndoChain.Get(), list, index, node, kListActionBeforeInsert);
  });
}

void TDocumentRoot::EndNodeInsert(TDocumentListBase* list, int index, TDocumentNode* node) {
  EndListRecord(mpPendingNodeListRecord, &TDocumentRoot::FinishNodeListRecord, [&] {
    return new TDocumentListState(mpUndoChain.Get(), list, index, node, kListActionAfterInsert);
  });
}

void TDocumentRoot::BeginNodeRemove(TDocumentListBase* list, int index, TDocumentNode* node) {
  NameStep(u"Delete %s", ItemElementNameIn(list, node));
  BeginListRecord(mpPendingNodeListRecord, &TDocumentRoot::StartNodeListRecord, [&] {
    return new TDocumentListState(mpUndoChain.Get(), list, index, node, kListActionBeforeRemove);
  });
}

void TDocumentRoot::EndNodeRemove(TDocumentListBase* list, int index, TDocumentNode* node) {
  EndListRecord(mpPendingNodeListRecord, &TDocumentRoot::FinishNodeListRecord, [&] {
    return new TDocumentListState(mpUndoChain.Get(), list, index, node, kListActionAfterRemove);
  });
}

void TDocumentRoot::BeginNodeSwap(TDocumentListBase* list, int i, int j) {
  const TString bindingName = list->XmlDocument()->Name();
  NameStep(u"Swap in %s", bindingName.IsEmpty() ? list->RootElementName() : bindingName);
  BeginListRecord(mpPendingNodeListRecord, &TDocumentRoot::StartNodeListRecord, [&] {
    return new TDocumentListElementsSwappedState(mpUndoChain.Get(), list, i, j);
  });
}

void TDocumentRoot::EndNodeSwap(TDocumentListBase* list, int i, int j) {
  EndListRecord(mpPendingNodeListRecord, &TDocumentRoot::FinishNodeListRecord, [&] {
    return new TDocumentListElementsSwappedState(mpUndoChain.Get(), list, i, j);
  });
}

// ---- list batches

TDocumentRoot::TListBatch* TDocumentRoot::FindListBatch(const TObservableListBase* list) {
  for (TListBatch& batch : mListBatches) {
    if (batch.mList.Get() == list) {
      return &batch;
    }
  }
  return nullptr;
}

bool TDocumentRoot::IsBatchedChange(const TObservableListBase* list) {
  return IsBatchedChange(list->ParentNode(), list);
}

// Answers whether a batch takes care of the change and marks that batch as changed on the way, so
// it is more than a query: FinishListBatch throws away a batch that was never marked.
bool TDocumentRoot::IsBatchedChange(const TDocumentNode* node, const TObservable* member) {
  for (TListBatch& batch : mListBatches) {
    const TObservableListBase* pList = batch.mList.Get();
    if (pList && pList->ParentNode() == node && BatchHolds(batch, *pList, member)) {
      batch.mChanged = true;
      return true;
    }
  }
  return false;
}

bool TDocumentRoot::BatchHolds(TListBatch& batch, const TObservableListBase& list,
                               const TObservable* member) {
  if (member == &list) {
    return true;
  }
  // Inner lists and their values are the batch's too: its record puts
  // them back whole.
  if (list.ElementsAreLists()) {
    TString path;
    return list.ElementPath(path, static_cast<const TSerializable*>(member));
  }
  // A pointer walk outwards from the last element found: block edits go
  // along the list, and each change asks twice (before and after).
  const int count = list.Count();
  // The list may have shrunk since the last hit, hence the min. With 10 elements and a last hit at
  // 5 the order is 5, 6, 4, 7, 3, 8 and so on; indices off either end are skipped. An empty list
  // never enters the loop.
  const int start = std::min(batch.mLastFound, count - 1);
  for (int distance = 0; distance < count; ++distance) {
    for (const int i : {start - distance, start + distance + 1}) {
      if (i >= 0 && i < count && list.ElementAt(i) == member) {
        batch.mLastFound = i;
        return true;
      }
    }
  }
  return false;
}

void TDocumentRoot::BeginListBatch(TObservableListCore* list) {
  // A batch inside a batch of the same list joins it. The inner EndListBatch just lowers the
  // depth, and the outermost one writes the record.
  if (TListBatch* pBatch = FindListBatch(list)) {
    ++pBatch->mDepth;
    return;
  }
  // Without an open step, or for a list whose node is not recorded, no batch is made; the matching
  // EndListBatch finds none and does nothing.
  if (!mpOpenStep || !list->ParentNode() || !IsRecordedNode(list->ParentNode())) {
    return;
  }
  // The records so far go first: a later record of an element must not
  // be restored before the batch has put the list back.
  FlushPendingRecords(mpOpenStep.Get());
  TListBatch batch;
  batch.mList = list;
  batch.mpRecord = new TActionRecord();
  // The undo side is taken at once, as the old content cannot be read after the first change. The
  // redo side follows in FinishListBatch.
  CaptureListContent(*batch.mpRecord, list, true);
  mListBatches.push_back(std::move(batch));
}

void TDocumentRoot::CaptureListContent(TActionRecord& record, TObservableListCore* list,
                                       bool undo) {
  TPtr<TRestorableState> state;
  try {
    state = CaptureState(
        [&] { return new TObservableListContentState(mpUndoChain.Get(), list); });
  } catch (const TOutOfMemoryException&) {
    state = new TVoidRestorableState(mpUndoChain.Get());
    ShowOutOfMemory(undo);
  }
  if (undo) {
    record.SetUndoState(state.Get());
  } else {
    record.SetRedoState(state.Get());
  }
}

void TDocumentRoot::EndListBatch(TObservableListCore* list) {
  for (auto it = mListBatches.begin(); it != mListBatches.end(); ++it) {
    if (it->mList.Get() != list) {
      continue;
    }
    if (--it->mDepth == 0) {
      TListBatch batch = std::move(*it);
      mListBatches.erase(it);
      FinishListBatch(batch);
    }
    return;
  }
}

void TDocumentRoot::FinishListBatch(TListBatch& batch) {
  auto* pList = static_cast<TObservableListCore*>(batch.mList.Get());
  if (!batch.mChanged || !pList || !mpOpenStep) {
    return;
  }
  CaptureListContent(*batch.mpRecord, pList, false);
  // Records of other members made while the batch was open go in ahead of it, so undo restores the
  // list content before them.
  FlushPendingRecords(mpOpenStep.Get());
  if (RecordBelongsHere(batch.mpRecord.Get())) {
    mpOpenStep->AddRecord(batch.mpRecord.Get());
  }
}

void TDocumentRoot::FinishAllListBatches() {
  // Emptying mListBatches first means a batch scope that ends later finds nothing to finish, so
  // the batch is not recorded twice.
  std::vector<TListBatch> batches = std::move(mListBatches);
  mListBatches.clear();
  for (TListBatch& batch : batches) {
    FinishListBatch(batch);
  }
}

void TDocumentRoot::StartListRecord(TRestorableState* state) {
  TPtr<TRestorableState> keep(state);
  // Value records made before the list change must come before it in the step. Undo runs
  // backwards, so the list is put back first and the paths stored in the value records fit again.
  FlushValueRecords(mpOpenStep.Get());
  FlushListRecord(mpOpenStep.Get());
  mpPendingListRecord = new TActionRecord();
  mpPendingListRecord->SetUndoState(state);
}

void TDocumentRoot::FinishListRecord(TRestorableState* state) {
  TPtr<TRestorableState> keep(state);
  if (mpPendingListRecord) {
    mpPendingListRecord->SetRedoState(state);
  }
  FlushListRecord(mpOpenStep.Get());
}

void TDocumentRoot::StartNodeListRecord(TRestorableState* state) {
  TPtr<TRestorableState> keep(state);
  FlushValueRecords(mpOpenStep.Get());
  FlushNodeListRecord(mpOpenStep.Get());
  mpPendingNodeListRecord = new TActionRecord();
  mpPendingNodeListRecord->SetUndoState(state);
}

void TDocumentRoot::FinishNodeListRecord(TRestorableState* state) {
  TPtr<TRestorableState> keep(state);
  if (mpPendingNodeListRecord) {
    mpPendingNodeListRecord->SetRedoState(state);
  }
  FlushNodeListRecord(mpOpenStep.Get());
}

// Decides which pending records enter a step: both sides must be set, and the node must still hang
// under this root. The undo side is not asked for a node, so a record with a void undo state can
// still be kept for redo.
bool TDocumentRoot::RecordBelongsHere(const TActionRecord* record) const {
  if (!record->IsComplete()) {
    return false;
  }
  // A record whose redo side could not be captured names no node; it has
  // nothing to redo and is dropped with the others of removed nodes.
  const TDocumentNode* pNode = record->RedoState()->RecordedNode();
  return pNode && pNode->DocumentRoot() == this;
}

TActionRecord* TDocumentRoot::TPendingValueRecords::Find(const TObservable* key) const {
  const auto found = mByValue.find(key);
  return found == mByValue.end() ? nullptr : found->second;
}

// mInOrder owns the records and keeps the order of the first changes; mByValue holds plain
// pointers to them for lookup. Callers ask Find first, since adding a key twice would leave two
// records in mInOrder and only the later one reachable.
void TDocumentRoot::TPendingValueRecords::Add(const TObservable* key, TActionRecord* record) {
  mInOrder.emplace_back(record);
  mByValue[key] = record;
}

void TDocumentRoot::TPendingValueRecords::Clear() {
  mByValue.clear();
  mInOrder.clear();
}

// The pending records are dropped even without a step, and so is a value change that has begun but
// not ended.
void TDocumentRoot::FlushValueRecords(TManeuver* step) {
  if (step) {
    for (const TPtr<TActionRecord>& record : mPendingValueRecords.InOrder()) {
      if (RecordBelongsHere(record.Get())) {
        step->AddRecord(record.Get());
      }
    }
  }
  mPendingValueRecords.Clear();
}

void TDocumentRoot::FlushListRecord(TManeuver* step) {
  if (step && mpPendingListRecord && RecordBelongsHere(mpPendingListRecord.Get())) {
    step->AddRecord(mpPendingListRecord.Get());
  }
  mpPendingListRecord = nullptr;
}

void TDocumentRoot::FlushNodeListRecord(TManeuver* step) {
  if (step && mpPendingNodeListRecord && RecordBelongsHere(mpPendingNodeListRecord.Get())) {
    step->AddRecord(mpPendingNodeListRecord.Get());
  }
  mpPendingNodeListRecord = nullptr;
}

// Adds a record directly, without the test in RecordBelongsHere, so the caller answers for its
// being complete. What is pending goes in first to keep the order of the changes.
void TDocumentRoot::CommitPendingStates(TActionRecord* record) {
  TPtr<TActionRecord> keep(record);
  if (!mpOpenStep) {
    return;
  }
  FlushPendingRecords(mpOpenStep.Get());
  mpOpenStep->AddRecord(record);
}

void TDocumentRoot::FlushPendingRecords(TManeuver* step) {
  FlushValueRecords(step);
  FlushListRecord(step);
  FlushNodeListRecord(step);
}

}  // namespace velmora
