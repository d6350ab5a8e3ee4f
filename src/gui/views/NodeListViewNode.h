#pragma once

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/BlockAllocator.h"

namespace velmora {

class TBitmap;

// One node of the tree a node list shows: a name and its children. A new
// node starts folded. Subclasses give other texts, icons and opacities, and
// nodes that know their children only when unfolded build them in
// BuildChildren.
class TNodeListViewNode : public TFoldableNode {
 public:
  using TNodes = TList<TPtr<TNodeListViewNode>>;

  explicit TNodeListViewNode(const TString& name = TString());

  // The text of the row, which the search matches.
  virtual TString DisplayText() const { return mName; }
  // What restoring and storing the folding identify the node by.
  virtual TString Name() const { return mName; }
  virtual float TextOpacity() const { return 1.0f; }
  virtual TBitmap* Icon() const { return nullptr; }
  virtual TBitmap* SelectedIcon() const { return nullptr; }
  virtual float IconOpacity() const { return 1.0f; }

  // A list node holds only list nodes.
  void AddChild(TNodeListViewNode* node) { TNode::AddChild(node); }
  TNodeListViewNode* Parent() const { return static_cast<TNodeListViewNode*>(mpParent); }
  TNodeListViewNode* ChildAt(int index) const {
    return static_cast<TNodeListViewNode*>(mChildren[index].Get());
  }
  TNodeListViewNode* LastChild() const {
    return mChildren.IsEmpty() ? nullptr : ChildAt(mChildren.Count() - 1);
  }
  // The first child whose Name is the text, or null.
  TNodeListViewNode* ChildByName(const TString& name) const;

  // Appends the nodes the unfolded tree shows below this one, depth first;
  // 0 for a node without children, 1 for a folded one, else 1 + the sum of
  // the children's answers.
  int CollectVisible(TNodes& shown);
  // Takes the folding of a stored tree where the names agree; nodes the
  // stored tree does not mention keep theirs.
  void CopyExpansionFrom(const TNodeListViewNode& stored);

 private:
  using TNode::AddChild;

  TString mName;
};

}  // namespace velmora
