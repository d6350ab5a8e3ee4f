#pragma once

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentSlotTemplate.h"

namespace velmora {

// One node of a node list's tree as a preset keeps it: its name and whether
// it is folded.
class TNodeListViewNode : public TDocumentNode {
 public:
  explicit TNodeListViewNode(const TString& name = TString());

  const TString& Name() const { return mName.Value(); }
  bool IsFolded() const { return mFolded.Value(); }
  void SetFolded(bool folded) { mFolded = folded; }

  TObservableBaseType<TString> mName;
  TObservableBaseType<bool> mFolded{true};
};

// A node list's state to come back to: the tree with its expansion (or
// none) and the name of the selected node.
class TNodeListPreset : public TDocumentNode {
 public:
  // Takes a reference on the tree root.
  explicit TNodeListPreset(TNodeListViewNode* tree = nullptr,
                           const TString& selectedNodeName = TString());

  TNodeListViewNode* Tree() const { return mpTree->Content(); }
  void SetTree(TNodeListViewNode* tree);
  const TString& SelectedNodeName() const { return mSelectedNodeName.Value(); }
  void SetSelectedNodeName(const TString& name) { mSelectedNodeName = name; }

  TPtr<TDocumentSlot<TNodeListViewNode>> mpTree;
  TObservableBaseType<TString> mSelectedNodeName;
};

}  // namespace velmora
