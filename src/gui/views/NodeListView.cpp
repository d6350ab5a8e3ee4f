/*
 * Shows a tree as a flat list of rows that can be folded, searched and walked by keys. RebuildRows
 * is the centre: it collects the unfolded nodes in mShownNodes, filters them into mRowNodes and
 * gives their texts to the list base, so a list index is also an index into mRowNodes. Hit tests,
 * indents, selection and drawing go from a row to its node through that list. Folding is stored in
 * the nodes themselves, so the methods that change it rebuild the rows afterwards. Search results
 * are cached only for the length of one rebuild.
 */
#include "gui/views/NodeListView.h"

#include <algorithm>

#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

namespace {

// Rows start this far from the list's left edge, and the text this far
// after the fold icon's step, so that neither touches its neighbour.
constexpr int32_t kRowLeftMargin = 2;
constexpr int32_t kTextGap = 2;

struct TFoldBitmaps {
  TPtr<TRecolorableBitmap> mpCollapsed;
  TPtr<TRecolorableBitmap> mpExpanded;
};

TFoldBitmaps LoadFoldBitmaps() {
  TFoldBitmaps bitmaps;
  bitmaps.mpCollapsed = LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/Node_Collapsed.bmp"));
  bitmaps.mpExpanded = LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/Node_Expanded.bmp"));
  for (TRecolorableBitmap* bitmap : {bitmaps.mpCollapsed.Get(), bitmaps.mpExpanded.Get()}) {
    // Black is the colour key, so black pixels are left out when the icon is drawn. An icon that
    // did not load is null and is skipped.
    if (bitmap) bitmap->SetColorKey(true, TColor{0, 0, 0});
  }
  return bitmaps;
}

// Shared by every node list of the process.
TSharedSkinBitmaps<TFoldBitmaps>& FoldBitmaps() {
  static TSharedSkinBitmaps<TFoldBitmaps> sBitmaps(&LoadFoldBitmaps);
  return sBitmaps;
}

// The text colour at the node's opacity over the back colour.
TColor FadedTextColor(const TColor& text, const TColor& back, float opacity) {
  // Opacity becomes a fraction of 256. At 0.5, a text channel of 200 over a back channel of 100
  // gives (200 * 128 + 100 * 128) >> 8 = 150. The clamp keeps a channel valid for an opacity
  // outside 0 to 1.
  const int32_t o = static_cast<int32_t>(opacity * 256.0f);
  const auto mix = [o](int32_t a, int32_t b) {
    return std::clamp((a * o + b * (256 - o)) >> 8, 0, 255);
  };
  return TColor(mix(text.mRed, back.mRed), mix(text.mGreen, back.mGreen), mix(text.mBlue, back.mBlue));
}

// Recurses one call per tree level and reaches nodes below folded ones too, since it walks
// children and not rows.
void SetSubtreeUnfolded(TNodeListViewNode* node) {
  node->SetFolded(false);
  for (int i = 0; i < node->ChildCount(); ++i) {
    SetSubtreeUnfolded(node->ChildAt(i));
  }
}

}  // namespace

// Each view counts as one user of the shared fold icons from here until its destructor, and the
// two calls must stay paired.
TNodeListView::TNodeListView() { FoldBitmaps().AddUser(); }

TNodeListView::~TNodeListView() { FoldBitmaps().RemoveUser(); }

int32_t TNodeListView::IndentWidth() {
  // Kept once measured; icons that could not be loaded are asked again.
  static int32_t sWidth = 0;
  if (sWidth <= 0) {
    const TFoldBitmaps& bitmaps = FoldBitmaps().Bitmaps();
    const int32_t widest = std::max(SafeBitmapSize(bitmaps.mpCollapsed.Get()).mWidth,
                                    SafeBitmapSize(bitmaps.mpExpanded.Get()).mWidth);
    // A widest icon of 12 gives a step of 10. If both sizes are 0 the result is 0 and not -2, so
    // the indent sums never go backwards.
    sWidth = std::max(widest - 2, 0);
  }
  return sWidth;
}

// ---- tree and rows

void TNodeListView::SetRootNode(TNodeListViewNode* root) {
  // Setting the same root again does nothing; changes inside the tree are taken up through
  // OnTreeChanged.
  if (root == mpRoot.Get()) {
    return;
  }
  mpRoot = root;
  if (root) {
    // The root starts unfolded, because with its row hidden there would be no icon to open it by.
    root->SetFolded(false);
  }
  RebuildRows();
}

void TNodeListView::RebuildRows() {
  // Not while the view is being built: nobody holds it yet, and the hold's
  // end would delete it.
  const TPtr<TNodeListView> keep(ReferenceCount() > 0 ? this : nullptr);
  // The list would keep a selected text; the same name may stand in many
  // places of a tree, so the node itself is kept where it still shows.
  const TPtr<TNodeListViewNode> selected(HasSingleSelection() ? SelectedNode() : nullptr);
  mFlat = true;
  mShownNodes.ClearCount();
  mRowNodes.ClearCount();
  if (mpRoot) {
    if (mShowRootRow) {
      // CollectVisible gathers only what lies below the root, so the root's own row is added
      // first.
      mShownNodes.Append(mpRoot);
      mpRoot->CollectVisible(mShownNodes);
      mFlat = false;
    } else {
      mFlat = mpRoot->CollectVisible(mShownNodes) == 1;
    }
  }
  if (IsFiltering()) {
    // Cached matches are keyed by node address and hold for one pattern and one state of the tree,
    // so they are dropped before and after the pass.
    mSearchMatches.clear();
    for (const TPtr<TNodeListViewNode>& node : mShownNodes) {
      // A row stays when the node, a node above it or a node below it matches. With "Drums" inside
      // "Audio" and "Kick" inside "Drums", a search for "Drums" keeps all three.
      if (MatchesSearch(node.Get()) || AncestorMatchesSearch(node.Get()) ||
          DescendantMatchesSearch(node.Get())) {
        mRowNodes.Append(node);
      }
    }
    mSearchMatches.clear();
  } else {
    mRowNodes = mShownNodes;
  }
  TList<TString> texts;
  texts.Reserve(mRowNodes.Count());
  for (const TPtr<TNodeListViewNode>& node : mRowNodes) {
    texts.Append(node->DisplayText());
  }
  // mRowNodes has to be complete by now, because SelectedNode() below looks up the list's index in
  // it.
  SetItems(texts);
  if (selected && SelectedNode() != selected.Get()) {
    const int32_t row = RowOfNode(selected.Get());
    if (row >= 0) {
      SelectIndex(row);
    }
  }
  Invalidate();
}

TNodeListViewNode* TNodeListView::SelectedNode() const { return NodeAtRow(SelectedIndex()); }

// Out-of-range rows answer null, so the results of RowAt and SelectedIndex can be passed in
// unchecked.
TNodeListViewNode* TNodeListView::NodeAtRow(int32_t row) const {
  return row >= 0 && row < mRowNodes.Count() ? mRowNodes[row].Get() : nullptr;
}

// Compares the nodes and not their texts, and answers -1 for a node that is folded away or
// filtered out.
int32_t TNodeListView::RowOfNode(const TNodeListViewNode* node) const {
  for (int32_t row = 0; row < mRowNodes.Count(); ++row) {
    if (mRowNodes[row].Get() == node) {
      return row;
    }
  }
  return -1;
}

int32_t TNodeListView::RowIndent(int32_t row) const {
  const TNodeListViewNode* pNode = NodeAtRow(row);
  if (!pNode) {
    return 0;
  }
  // Depth counts from the shown root, which may itself lie inside a larger tree. With a step of
  // 10, a node two levels below the root is indented by 20, or by 10 when the root row is hidden.
  const int32_t depth = pNode->Depth() - (mpRoot ? mpRoot->Depth() : 0);
  return std::max(depth - (mShowRootRow ? 0 : 1), 0) * IndentWidth();
}

bool TNodeListView::FoldIconAt(int32_t x, int32_t y) const {
  const int32_t row = RowAt(x, y);
  const TNodeListViewNode* pNode = NodeAtRow(row);
  if (!mShowFoldIcons || !pNode || !pNode->HasChildren()) {
    return false;
  }
  const int32_t offset = x - AbsoluteOrigin().mX - kRowLeftMargin;
  const int32_t indent = RowIndent(row);
  // Both edges are excluded: an indent of 10 and a step of 10 accept offsets 11 to 19.
  return offset > indent && offset < indent + IndentWidth();
}

int32_t TNodeListView::DescendantRowsBelow(int32_t row) const {
  const TNodeListViewNode* pNode = NodeAtRow(row);
  if (!pNode) {
    return 0;
  }
  // Descendants follow their node directly, so counting stops at the first row that is not deeper.
  // Depths 1, 2, 3, 2, 1 give 3 for the first row.
  const int32_t depth = pNode->Depth();
  int32_t below = row + 1;
  while (below < mRowNodes.Count() && mRowNodes[below]->Depth() > depth) {
    ++below;
  }
  return below - row - 1;
}

void TNodeListView::SetRowFolded(int32_t row, bool folded) {
  TNodeListViewNode* pNode = NodeAtRow(row);
  if (!pNode) {
    return;
  }
  const TPtr<TNodeListView> keep(this);
  const TPtr<TNodeListViewNode> keepNode(pNode);
  // Both values describe the rows before the change and must be read first, since folding and
  // rebuilding remove the rows they count.
  const int32_t selected = SelectedIndex();
  const int32_t hidden = DescendantRowsBelow(row);
  pNode->SetFolded(folded);
  RebuildRows();
  if (selected >= 0) {
    // Folding row 2 with 3 descendant rows moves a selection at 7 to 4, while one at 4 was inside
    // the fold and goes to row 2. Unfolding it again moves 4 back to 7.
    int32_t target = selected;
    if (selected >= row && folded) {
      target = selected > row + hidden ? selected - hidden : row;
    } else if (selected > row) {
      target = selected + DescendantRowsBelow(row);
    }
    if (target < ItemCount()) {
      SelectIndex(target);
    } else {
      ClearSelection();
    }
  }
  SetFirstVisibleRow(FirstVisibleRow());
}

void TNodeListView::ExpandAll() {
  if (mpRoot) {
    SetSubtreeUnfolded(mpRoot.Get());
  }
  RebuildRows();
}

void TNodeListView::CollapseAll() {
  // Walks the unfiltered list, so nodes hidden by a search fold too, while nodes inside an already
  // folded branch keep their state. The root stays open. The rebuild waits until the loop is done
  // because it clears the list being walked.
  for (const TPtr<TNodeListViewNode>& node : mShownNodes) {
    if (node != mpRoot) {
      node->SetFolded(true);
    }
  }
  RebuildRows();
}

void TNodeListView::ExpandSelected() {
  const TNodeListViewNode* pNode = SelectedNode();
  if (pNode && pNode->IsFolded()) {
    SetRowFolded(SelectedIndex(), false);
  }
}

void TNodeListView::CollapseOrSelectParent() {
  TNodeListViewNode* pNode = SelectedNode();
  if (!pNode) {
    return;
  }
  // An open node folds first. Only a folded node or a leaf goes on to its parent, which is then
  // folded and selected.
  if (pNode->HasChildren() && !pNode->IsFolded()) {
    SetRowFolded(SelectedIndex(), true);
    return;
  }
  TNodeListViewNode* pParent = pNode->Parent();
  // A hidden root has no row to select, so the first level is where this ends.
  if (!pParent || (pParent == mpRoot && !mShowRootRow)) {
    return;
  }
  const TPtr<TNodeListView> keep(this);
  const TPtr<TNodeListViewNode> keepParent(pParent);
  pParent->SetFolded(true);
  RebuildRows();
  // Looked up after the rebuild, as folding changes the row numbers.
  const int32_t row = RowOfNode(pParent);
  if (row < 0) {
    ClearSelection();
    return;
  }
  SelectIndex(row);
  ScrollIntoView(row);
}

void TNodeListView::RestoreExpansion(const TNodeListViewNode* storedRoot) {
  if (mpRoot && storedRoot) {
    // Only the folding is taken over; the nodes on show remain those of mpRoot.
    mpRoot->CopyExpansionFrom(*storedRoot);
  }
  RebuildRows();
}

void TNodeListView::HideRootRow() {
  if (!mShowRootRow) {
    return;
  }
  mShowRootRow = false;
  // Without a tree there are no rows to rebuild; a subclass's constructor
  // calls this before anyone holds the list.
  if (mpRoot) {
    RebuildRows();
  }
}

void TNodeListView::SetFoldersBold(bool bold) {
  if (bold == mFoldersBold) {
    return;
  }
  mFoldersBold = bold;
  Invalidate();
}

void TNodeListView::SetShowFoldIcons(bool show) {
  if (show == mShowFoldIcons) {
    return;
  }
  // The rows stay as they are, since the flag matters only to drawing and FoldIconAt. The texts do
  // not move either, because the icon's step is kept without the icon.
  mShowFoldIcons = show;
  Invalidate();
}

void TNodeListView::OnTreeChanged() {
  const TPtr<TNodeListView> keep(this);
  if (mpRoot) {
    mpRoot->RefreshUnfolded();
  }
  // During an expanding search, nodes that are new or folded have to be opened again, or matches
  // inside them would have no row.
  if (IsFiltering() && mSearchExpandsTree) {
    ExpandAll();
  } else {
    RebuildRows();
  }
  ValidateSelection();
  Invalidate();
}

// ---- search

bool TNodeListView::ItemMatchesSearch(int32_t /*index*/) const {
  // The rows are filtered already, with their ancestors and descendants.
  return true;
}

bool TNodeListView::MatchesSearch(const TNodeListViewNode* node) {
  TSearchMatch& match = mSearchMatches[node];
  // A negative value means not tested yet. The answer is kept because a node is asked about for
  // its own row and for rows above and below it.
  if (match.mSelf < 0) {
    match.mSelf = node->DisplayText().MatchesWildcardNoCase(SearchPattern()) ? 1 : 0;
  }
  return match.mSelf != 0;
}

bool TNodeListView::AncestorMatchesSearch(const TNodeListViewNode* node) {
  for (const TNodeListViewNode* pAncestor = node->Parent();
       pAncestor && !pAncestor->IsFolded() && (mShowRootRow || pAncestor != mpRoot.Get());
       pAncestor = pAncestor->Parent()) {
    if (MatchesSearch(pAncestor)) {
      return true;
    }
  }
  return false;
}

bool TNodeListView::DescendantMatchesSearch(const TNodeListViewNode* node) {
  if (node->IsFolded() && !mSearchExpandsTree) {
    return false;
  }
  // The value is copied and later stored through a new lookup, so that no reference into
  // mSearchMatches is held while the recursion adds entries.
  const int8_t known = mSearchMatches[node].mDescendant;
  if (known >= 0) {
    return known != 0;
  }
  bool found = false;
  for (int i = 0; !found && i < node->ChildCount(); ++i) {
    const TNodeListViewNode* pChild = node->ChildAt(i);
    found = MatchesSearch(pChild) || DescendantMatchesSearch(pChild);
  }
  mSearchMatches[node].mDescendant = found ? 1 : 0;
  return found;
}

void TNodeListView::OnSearchChanged() {
  const TPtr<TNodeListView> keep(this);
  // Taken before the rebuild replaces the items; the text is the only thing left to search by once
  // the node has lost its row.
  const TString remembered = HasSingleSelection() ? SelectedItemText() : TString();
  if (IsFiltering() && mSearchExpandsTree) {
    // This changes the nodes' own folding, and nothing in this method folds them back when the
    // search ends.
    ExpandAll();
  } else {
    RebuildRows();
  }
  // The rebuild kept the node when it still shows; else the first row of
  // the same text.
  if (remembered.IsEmpty() || SelectedNode()) {
    ScrollToSelection();
    return;
  }
  for (int32_t row = 0; row < ItemCount(); ++row) {
    if (ItemText(row) == remembered) {
      SelectIndex(row);
      ScrollIntoView(row);
      return;
    }
  }
}

// ---- mouse and keys

bool TNodeListView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (IsRepeatedClick(flags) || !FoldIconAt(x, y)) {
    return TListView::OnMouseDown(x, y, flags);
  }
  const int32_t row = RowAt(x, y);
  // FoldIconAt has already made sure that the row has a node with children.
  SetRowFolded(row, !NodeAtRow(row)->IsFolded());
  MarkPressHandled();
  return true;
}

bool TNodeListView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  // The release of a fold click is kept from the list, as its press was.
  if (HoldsMouseCapture(this) && !IsRepeatedClick(flags) && FoldIconAt(x, y)) {
    return true;
  }
  return TListView::OnMouseUp(x, y, flags);
}

bool TNodeListView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
  if (FoldIconAt(x, y)) {
    // Without the repeated flag this counts as a fresh press, so two quick clicks on the icon
    // toggle the node twice.
    return OnMouseDown(x, y, flags & ~kMouseFlagRepeated);
  }
  return TListView::OnMouseDoubleClick(x, y, flags);
}

void TNodeListView::OnRowActivated(int32_t index, int32_t /*flags*/) {
  const TNodeListViewNode* pNode = NodeAtRow(index);
  if (pNode && pNode->HasChildren()) {
    SetRowFolded(index, !pNode->IsFolded());
  }
}

bool TNodeListView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  const int32_t code = key.KeyCode();
  // Repeats are not excluded, so holding Left climbs the tree. With a node selected, both keys
  // count as handled even where nothing changes, such as Right on a leaf.
  if (!released && key.Modifiers() == kKeyModifierNone && SelectedNode() &&
      (code == kKeyCodeLeft || code == kKeyCodeRight)) {
    if (code == kKeyCodeLeft) {
      CollapseOrSelectParent();
    } else {
      ExpandSelected();
    }
    return true;
  }
  return TListView::OnKeyboardEvent(key, released, repeat);
}

// ---- drawing

TBitmap* TNodeListView::IconInUse(const TNodeListViewNode* node, bool selected) const {
  TBitmap* pIcon = node->Icon();
  TBitmap* pSelectedIcon = node->SelectedIcon();
  // A node needs both icons to show one; a single icon counts as none. DrawRow and ToolTip both
  // ask here, so they agree on the icon's width.
  if (!pIcon || !pSelectedIcon) {
    return nullptr;
  }
  return selected ? pSelectedIcon : pIcon;
}

void TNodeListView::DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
                            const TColor& backColor) {
  const TNodeListViewNode* pNode = NodeAtRow(index);
  if (!pNode) {
    return;
  }
  const int32_t left = AbsoluteOrigin().mX + kRowLeftMargin;
  const int32_t height = RowHeight();
  int32_t x = RowIndent(index);
  if (mShowFoldIcons && pNode->HasChildren()) {
    const TFoldBitmaps& bitmaps = FoldBitmaps().Bitmaps();
    TRecolorableBitmap* pFold =
        pNode->IsFolded() ? bitmaps.mpCollapsed.Get() : bitmaps.mpExpanded.Get();
    if (pFold) {
      // One bitmap serves all rows and lists, so its colours are set anew before it is drawn.
      pFold->SetRecolorColors(textColor, backColor);
      DrawBitmapSafely(pFold, surface,
                       TPoint{left + x, y + (height - SafeBitmapSize(pFold).mHeight) / 2}, 1.0f);
    }
  }
  // The step is added for leaves as well, so that siblings line up.
  x += IndentWidth() + kTextGap;
  const bool selected = IsSelected(index);
  if (TBitmap* pIcon = IconInUse(pNode, selected)) {
    if (auto* pRecolorable = dynamic_cast<TRecolorableBitmap*>(pIcon)) {
      pRecolorable->SetRecolorColors(selected ? textColor : MainThemeColor(TSkinColors::kFolder),
                                     backColor);
    }
    const TSurfaceSize size = SafeBitmapSize(pIcon);
    DrawBitmapSafely(pIcon, surface, TPoint{left + x, y + (height - size.mHeight) / 2},
                     pNode->IconOpacity());
    x += size.mWidth;
  }
  // With a row width of 200 and x at 40, 158 remain for the text; nothing is drawn when less than
  // 1 is left.
  const int32_t width = RowWidth() - kRowLeftMargin - x;
  if (width < 1) {
    return;
  }
  const TFontRole role = pNode->HasChildren() && mFoldersBold ? TFontRole::kBold : FontRole();
  DrawRowText(surface, TPoint{left + x, y}, width, index,
              FadedTextColor(textColor, backColor, pNode->TextOpacity()), backColor, role);
}

void TNodeListView::DrawRowText(TSurface& surface, const TPoint& point, int32_t width, int32_t row,
                                const TColor& textColor, const TColor& /*backColor*/,
                                TFontRole role) {
  TSkin* pSkin = TSkin::Instance();
  const TNodeListViewNode* pNode = NodeAtRow(row);
  if (!pSkin || !pNode) {
    return;
  }
  const TString text = FitTextToWidth(pNode->DisplayText(), width, role);
  pSkin->DrawText(surface, TRect{point.mX, point.mY, width, RowHeight()}, text, 0, textColor, role);
}

TString TNodeListView::ToolTip() const {
  const TPoint mouse = LastMousePoint();
  const int32_t row = RowAt(mouse.mX, mouse.mY);
  const TNodeListViewNode* pNode = NodeAtRow(row);
  if (!pNode) {
    return TString();
  }
  // Repeats the horizontal steps of DrawRow, so a change to one belongs in both. An indent and a
  // step of 10 each put the text at 24; a text 180 wide then ends at 204 and gets a tip in a row
  // of 200.
  int32_t x = kRowLeftMargin + RowIndent(row) + IndentWidth() + kTextGap;
  if (TBitmap* pIcon = IconInUse(pNode, IsSelected(row))) {
    x += SafeBitmapSize(pIcon).mWidth;
  }
  const TString text = pNode->DisplayText();
  return x + TextWidthInRole(text, FontRole()) > RowWidth() ? text : TString();
}

}  // namespace velmora
