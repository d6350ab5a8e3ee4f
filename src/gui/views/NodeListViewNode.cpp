/*
 * Finds children by name, lists the nodes an unfolded tree shows and copies folding from one tree
 * to another by walking the names down both together.
 */
#include "gui/views/NodeListViewNode.h"

namespace velmora {

TNodeListViewNode::TNodeListViewNode(const TString& name) : mName(name) {}

TNodeListViewNode* TNodeListViewNode::ChildByName(const TString& name) const {
  for (int i = 0; i < ChildCount(); ++i) {
    if (ChildAt(i)->Name() == name) {
      return ChildAt(i);
    }
  }
  return nullptr;
}

int TNodeListViewNode::CollectVisible(TNodes& shown) {
  if (!HasChildren()) {
    return 0;
  }
  if (IsFolded()) {
    return 1;
  }
  int result = 1;
  // Unfolded above one childless node and one folded parent, this appends both and answers 1 + 0 +
  // 1 = 2.
  for (int i = 0; i < ChildCount(); ++i) {
    TNodeListViewNode* pChild = ChildAt(i);
    shown.Append(TPtr<TNodeListViewNode>(pChild));
    result += pChild->CollectVisible(shown);
  }
  return result;
}

void TNodeListViewNode::CopyExpansionFrom(const TNodeListViewNode& stored) {
  if (Name() == stored.Name()) {
    SetFolded(stored.IsFolded());
  }
  // The children are compared even when the names of this pair differ, so differently named roots
  // still pass folding on.
  for (int i = 0; i < stored.ChildCount(); ++i) {
    const TNodeListViewNode* pStoredChild = stored.ChildAt(i);
    if (TNodeListViewNode* pChild = ChildByName(pStoredChild->Name())) {
      pChild->CopyExpansionFrom(*pStoredChild);
    }
  }
}

}  // namespace velmora
