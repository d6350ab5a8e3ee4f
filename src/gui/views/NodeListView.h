#pragma once

#include <cstdint>
#include <unordered_map>

#include "gui/views/ListView.h"
#include "gui/views/NodeListViewNode.h"

namespace velmora {

// A tree shown as a list: one row per shown node, indented by depth, with a
// fold icon before every node with children, an optional icon and the
// node's text. The search keeps the tree readable: a row shows when its
// node matches, an unfolded ancestor matches or a descendant matches.
// Folding lives in the nodes, so views of the same nodes share it. GUI role.
class TNodeListView : public TListView {
 public:
  TNodeListView();
  ~TNodeListView() override;

  // The indent of one level: the wider fold icon less 2 pixels, measured
  // once for the process.
  static int32_t IndentWidth();

  TNodeListViewNode* RootNode() const { return mpRoot.Get(); }
  // A new root is unfolded and shown; the same root again does nothing.
  void SetRootNode(TNodeListViewNode* root);
  // The rows anew from the tree's folding and the search.
  void RebuildRows();

  // The node of the (last) selected row, or null.
  TNodeListViewNode* SelectedNode() const;
  // Null outside the rows.
  TNodeListViewNode* NodeAtRow(int32_t row) const;
  // -1 when the node is no row.
  int32_t RowOfNode(const TNodeListViewNode* node) const;
  bool ContainsRowNode(const TNodeListViewNode* node) const { return RowOfNode(node) >= 0; }
  // Depth times the indent width, one level less without the root row.
  int32_t RowIndent(int32_t row) const;
  // The point (absolute) lies on the fold icon of a row's node; never while
  // fold icons are hidden.
  bool FoldIconAt(int32_t x, int32_t y) const;

  // Unfolds every node, the root too.
  void ExpandAll();
  // Folds every shown node below the root.
  void CollapseAll();
  // Right: unfolds the selected node.
  void ExpandSelected();
  // Left: folds the selected node, or else folds and selects its parent.
  void CollapseOrSelectParent();
  // Takes the folding of a stored tree (a preset's) where the names agree.
  void RestoreExpansion(const TNodeListViewNode* storedRoot);

  void HideRootRow();
  bool ShowsRootRow() const { return mShowRootRow; }
  void SetFoldersBold(bool bold);
  bool ShowsFoldersBold() const { return mFoldersBold; }
  // Hidden fold icons leave their indent step empty; the keys and double
  // clicks still fold.
  void SetShowFoldIcons(bool show);
  bool ShowsFoldIcons() const { return mShowFoldIcons; }
  void DisableSearchExpansion() { mSearchExpandsTree = false; }
  bool SearchExpandsTree() const { return mSearchExpandsTree; }
  // True when the rows are a plain list: the root row is hidden and the
  // root is folded or none of its children has children (set by each
  // rebuild).
  bool IsFlat() const { return mFlat; }

  // The owner changed the tree: lazily built children are built anew.
  virtual void OnTreeChanged();

  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  TString ToolTip() const override;
  void OnSearchChanged() override;
  bool ItemMatchesSearch(int32_t index) const override;
  // Double click and Return fold and unfold.
  void OnRowActivated(int32_t index, int32_t flags) override;
  void DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
               const TColor& backColor) override;

 protected:
  // The node's text cut to the width, at the point (absolute).
  virtual void DrawRowText(TSurface& surface, const TPoint& point, int32_t width, int32_t row,
                           const TColor& textColor, const TColor& backColor, TFontRole role);

 private:
  // What one rebuild learnt of a node's matching: -1 not asked yet.
  struct TSearchMatch {
    int8_t mSelf = -1;
    int8_t mDescendant = -1;
  };

  bool MatchesSearch(const TNodeListViewNode* node);
  bool AncestorMatchesSearch(const TNodeListViewNode* node);
  bool DescendantMatchesSearch(const TNodeListViewNode* node);
  // The rows below a row that show its node's descendants.
  int32_t DescendantRowsBelow(int32_t row) const;
  // Folds or unfolds the node of a row and keeps the selection on the
  // node it was on.
  void SetRowFolded(int32_t row, bool folded);
  // The icon drawn before the text, when the node has both icons.
  TBitmap* IconInUse(const TNodeListViewNode* node, bool selected) const;

  TNodeListViewNode::TNodes mShownNodes;
  TNodeListViewNode::TNodes mRowNodes;
  TPtr<TNodeListViewNode> mpRoot;
  bool mShowRootRow = true;
  bool mFlat = false;
  bool mSearchExpandsTree = true;
  bool mFoldersBold = true;
  bool mShowFoldIcons = true;
  std::unordered_map<const TNodeListViewNode*, TSearchMatch> mSearchMatches;
};

}  // namespace velmora
