#pragma once

#include "document/nodes/DocumentNode.h"
#include "gui/views/NodeListViewNode.h"

namespace velmora {

// The unfolded part of a tree as one text: for the root and every node the
// tree shows below it, "?" depth "?" name, without separators. So a root with
// an unfolded child A holding B and a folded child C writes
// "?0?Root?1?A?2?B?1?C". Read back, every node with a child in the text is
// unfolded and every other one folded.
class TLinearNodeTreeRepresentation : public TSerializable {
 public:
  // Deeper records end the reading: no folder tree goes near it, and a
  // stored chain of that length would nest every walk over the tree.
  static constexpr int kMaxDepth = 512;

  TNodeListViewNode* Root() const { return mpRoot.Get(); }
  void SetRoot(TNodeListViewNode* root);

  bool IsPlainText() const override { return false; }
  void ToString(TString& text) const override;
  // Never fails: a record that does not parse ends the reading and keeps
  // the tree read so far.
  void FromString(const TString& text) override;
  using TSerializable::ToString;

 private:
  TPtr<TNodeListViewNode> mpRoot;
};

// A node list's state to come back to: its tree's folding as the text
// "TreeInfo" and the name of the selected node.
class TNodeListPreset : public TDocumentNode {
 public:
  explicit TNodeListPreset(TNodeListViewNode* tree = nullptr,
                           const TString& selectedNodeName = TString());

  // The stored tree, or null; owners hand it to the view's
  // RestoreExpansion.
  TNodeListViewNode* Tree() const { return mTreeInfo.Root(); }
  // Keeps a reference on the tree.
  void SetTree(TNodeListViewNode* tree) { mTreeInfo.SetRoot(tree); }
  const TString& SelectedNodeName() const { return mSelectedNodeName.Value(); }
  void SetSelectedNodeName(const TString& name) { mSelectedNodeName = name; }

  TLinearNodeTreeRepresentation mTreeInfo;
  TObservableBaseType<TString> mSelectedNodeName;
};

}  // namespace velmora
