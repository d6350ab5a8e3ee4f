/*
 * Keeps a slot's single node in a child document list and passes the list's added and removed
 * notifications on as one changed event. Replacing content erases the old node before appending
 * the new one, so observers see a removal and then an insertion. Loading empties the list first
 * and checks the class of the node made.
 */
#include "document/nodes/DocumentSlotTemplate.h"

namespace velmora {

TDocumentSlotCore::TDocumentSlotCore() : mpOptionalNodes(new TDocumentList<TDocumentNode>()) {
  AddChildNode(mpOptionalNodes.Get(), MemberElementName(u"mpOptionalNodes"),
               kMemberWritten | kMemberUndoable);
  UpdateElementName();
  mpOptionalNodes->AddedObservable().AddObserver(this, &TDocumentSlotCore::ContentChanged);
  mpOptionalNodes->RemovedObservable().AddObserver(this, &TDocumentSlotCore::ContentChanged);
}

TDocumentSlotCore::~TDocumentSlotCore() { DetachAll(); }

TDocumentNode* TDocumentSlotCore::Node() const {
  return mpOptionalNodes->NodeCount() > 0 ? mpOptionalNodes->NodeAt(0) : nullptr;
}

void TDocumentSlotCore::SetAcceptedTypes(const TList<TString>& classNames) {
  mpOptionalNodes->SetElementTypeNames(classNames);
}

void TDocumentSlotCore::SetNode(TDocumentNode* node) {
  // Holds a reference across the erase: if the node passed in is the current content, the list may
  // own the last other reference.
  TPtr<TDocumentNode> keep(node);
  if (mpOptionalNodes->NodeCount() > 0) {
    mpOptionalNodes->Erase(0);
  }
  if (node) {
    mpOptionalNodes->Append(node);
  }
}

void TDocumentSlotCore::Clear() {
  if (mpOptionalNodes->NodeCount() > 0) {
    mpOptionalNodes->Erase(0);
  }
}

TDocumentNode* TDocumentSlotCore::CreateContentFromXml(const TString& name, bool isClassName) {
  mpOptionalNodes->ClearAndReserve(1);
  TDocumentNode* pNode = mpOptionalNodes->CreateChildFromXml(name, isClassName);
  if (pNode && !AcceptsContent(pNode)) {
    // Same answer as for an unknown class: a slot never holds a node of
    // a class it was not made for.
    mpOptionalNodes->RemoveAt(0);
    ThrowCannotCreateElement(name);
  }
  return pNode;
}

void TDocumentSlotCore::ContentChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Attach and detach notices also arrive here, the first during AddObserver itself, and are
  // ignored.
  if (kind == kNotifyBeforeChange) {
    mChanged.NotifyBeforeChange();
  } else if (kind == kNotifyAfterChange) {
    mChanged.NotifyAfterChange();
  }
}

}  // namespace velmora
