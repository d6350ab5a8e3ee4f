/*
 * Holds undo steps as lists of before and after states, replays them, and turns them into bytes
 * and back. A step writes its record count and then each record; a record writes its undo state
 * before its redo state, and reading relies on that order. The scope classes at the end pair begin
 * and end calls on the document root and hold it weakly, so a root destroyed meanwhile is left
 * alone.
 */
#include "document/undo/ActionRecord.h"

#include "document/observables/ObservableListTemplate.h"
#include "document/undo/RestorableState.h"
#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

// Stored as class name, byte count and bytes. ReadState needs the name to make an empty state of
// the right class before it can load the bytes.
void WriteState(TFile& file, TRestorableState* state) {
  // A side that was never captured is stored as the state that restores
  // nothing.
  TPtr<TRestorableState> written(state ? state : new TVoidRestorableState());
  file.WriteString(RestorableStateClassName(written.Get()));
  TMemoryStream bytes;
  written->SaveToMemory(bytes);
  file.WriteInt32(bytes.Size());
  file.WriteByteArray(bytes.Data(), bytes.Size());
}

TPtr<TRestorableState> ReadState(TFile& file) {
  TString className;
  file.ReadString(className);
  // The void state of an out-of-memory record is not in the registry (it
  // is never made by name elsewhere), yet steps holding one are stored.
  TPtr<TRestorableState> state(className == u"TVoidRestorableState"
                                   ? new TVoidRestorableState()
                                   : CreateRestorableState(className));
  if (!state) {
    throw TReadableException(TString::Format(u"Unknown kind of undo state '%s'.", className));
  }
  int32_t count = 0;
  file.ReadInt32(count);
  // Checked before SetSize, so a damaged count cannot ask for more memory than the file could
  // fill: 5000 with 80 bytes left is refused.
  if (count < 0 || count > file.BytesLeft()) {
    ThrowUnexpectedEndOfFile();
  }
  TMemoryStream bytes;
  bytes.SetSize(count);
  file.ReadByteArray(bytes.Data(), count);
  state->LoadFromMemory(bytes);
  // TDocumentListState loads its saved node as a trial here, so broken content shows up while
  // reading and not halfway through a restore.
  state->CheckReadBack();
  return state;
}

}  // namespace

// ---- TActionRecord

TActionRecord::TActionRecord() = default;

TActionRecord::~TActionRecord() = default;

void TActionRecord::SetUndoState(TRestorableState* state) { mpUndoState = state; }

void TActionRecord::SetRedoState(TRestorableState* state) { mpRedoState = state; }

void TActionRecord::RestoreUndo(TDocumentRoot* root) {
  if (mpUndoState) {
    mpUndoState->Restore(root);
  }
}

void TActionRecord::RestoreRedo(TDocumentRoot* root) {
  if (mpRedoState) {
    mpRedoState->Restore(root);
  }
}

void TActionRecord::Write(TFile& file) const {
  WriteState(file, mpUndoState.Get());
  WriteState(file, mpRedoState.Get());
}

void TActionRecord::Read(TFile& file) {
  mpUndoState = ReadState(file);
  mpRedoState = ReadState(file);
}

// ---- TManeuver

TManeuver::TManeuver() = default;

TManeuver::~TManeuver() = default;

void TManeuver::RestoreUndo(TDocumentRoot* root) {
  // Later records hold indices that count on the earlier changes. After inserting at 0 and again
  // at 0, the second insertion has to be taken out first.
  for (int i = mRecords.Count() - 1; i >= 0; --i) {
    mRecords[i]->RestoreUndo(root);
  }
}

void TManeuver::RestoreRedo(TDocumentRoot* root) {
  for (int i = 0; i < mRecords.Count(); ++i) {
    mRecords[i]->RestoreRedo(root);
  }
}

void TManeuver::Write(TFile& file) const {
  file.WriteInt32(mRecords.Count());
  for (const TPtr<TActionRecord>& record : mRecords) {
    record->Write(file);
  }
}

void TManeuver::Read(TFile& file) {
  mRecords.ReleaseAll();
  int32_t count = 0;
  file.ReadInt32(count);
  // Each record takes at least two class names and two sizes.
  if (count < 0 || int64_t(count) * 16 > file.BytesLeft()) {
    ThrowUnexpectedEndOfFile();
  }
  for (int32_t i = 0; i < count; ++i) {
    TPtr<TActionRecord> record(new TActionRecord());
    record->Read(file);
    mRecords.Append(record);
  }
}

// ---- scopes

TUndoManeuverScope::TUndoManeuverScope(TDocumentRoot* root, bool force) : mRoot(root) {
  // A nested scope leaves mOpened false, so only the scope that began the step ends it.
  if (root && (!root->IsManeuverOpen() || force)) {
    root->BeginManeuver();
    mOpened = true;
  }
}

TUndoManeuverScope::~TUndoManeuverScope() {
  if (mOpened) {
    if (TDocumentRoot* pRoot = mRoot.Get()) {
      pRoot->EndManeuver();
    }
  }
}

TUndoListBatchScope::TUndoListBatchScope(TObservableListCore& list) : mList(&list) {
  TDocumentNode* pNode = list.ParentNode();
  mRoot = pNode ? pNode->DocumentRoot() : nullptr;
  if (TDocumentRoot* pRoot = mRoot.Get()) {
    pRoot->BeginListBatch(&list);
  }
}

TUndoListBatchScope::~TUndoListBatchScope() {
  TDocumentRoot* pRoot = mRoot.Get();
  // mList was set from a TObservableListCore, so the cast back holds.
  auto* pList = static_cast<TObservableListCore*>(mList.Get());
  if (pRoot && pList) {
    pRoot->EndListBatch(pList);
  }
}

TSuspendUndoScope::TSuspendUndoScope(TDocumentRoot* root) : mRoot(root) {
  if (root) {
    root->SuspendUndo();
  }
}

TSuspendUndoScope::~TSuspendUndoScope() {
  if (TDocumentRoot* pRoot = mRoot.Get()) {
    pRoot->ResumeUndo();
  }
}

}  // namespace velmora
