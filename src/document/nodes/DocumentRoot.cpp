/*
 * Owns the undo chain of a document's top node and decides which changes count as undoable. Ending
 * a load drops the undo history, while only a successful load or save resets the modified flags.
 */
#include "document/nodes/DocumentRoot.h"

#include "document/observables/Observable.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/RestorableState.h"
#include "document/undo/UndoChain.h"
#include "foundation/threads/Timers.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

TDocumentRoot::TDocumentRoot() : mpClock(&MillisecondClock) {
  mpUndoChain = new TUndoChain(this);
  mNameTime = mpClock();
  UpdateElementName();
}

TDocumentRoot::~TDocumentRoot() = default;

void TDocumentRoot::LoadingEnds(bool success) {
  // Runs after a failed load too, since the content may already be partly replaced.
  ClearUndoHistory();
  // A failed load must not make a partly read document look saved.
  if (success) {
    ClearModified();
    ClearModifiedSinceBackup();
  }
}

void TDocumentRoot::SavingEnds(bool success) {
  // A failed save must not make the document look saved.
  if (success) {
    ClearModified();
    ClearModifiedSinceBackup();
  }
}

bool TDocumentRoot::IsUndoableChange(const TDocumentNode* node) const {
  return CurrentNotificationOrigin() == kThreadRoleGui && IsRecordedNode(node);
}

bool TDocumentRoot::IsRecordedNode(const TDocumentNode* node) const {
  if (!mManeuverOpen || IsUndoSuspended()) {
    return false;
  }
  // One link without the undoable flag excludes the whole subtree below it, however the deeper
  // links are flagged.
  for (const TDocumentNode* pNode = node; pNode; pNode = pNode->Parent()) {
    const TDocumentNode* pParent = pNode->Parent();
    if (!pParent) {
      break;
    }
    const int index = pParent->ChildNodeIndex(pNode);
    // An index of -1 means the parent does not list the node as a child, so that link forbids
    // nothing.
    if (index != -1 && !(pParent->ChildNodeAt(index).mFlags & kMemberUndoable)) {
      return false;
    }
  }
  return true;
}

}  // namespace velmora
