/*
 * Shows a tree of folders read from disk and keeps the bound preset's tree and selected path in
 * step with it. A new root normally comes through Rebuild, which takes a tree or a path from a
 * preset, writes the new root to the bound preset and the view, and calls RefreshTree. RefreshTree
 * has the nodes reread the disk, then rebuilds the rows and tells the listeners the selected
 * folder. Unfolded nodes reread their children; folded ones only check whether they have
 * sub-folders. If the root has vanished, RefreshTree moves to the nearest folder that still
 * exists. Rebuild and RefreshTree do nothing until a preset is bound.
 */
#include "editors/browser/DirectoryListView.h"

#include "editors/browser/DirOrFileDialogs.h"
#include "editors/browser/DiskBrowserKeyBindings.h"
#include "editors/browser/DiskBrowserView.h"
#include "editors/browser/FileListNodes.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/Skin.h"
#include "gui/views/ContextMenu.h"

namespace velmora {

namespace {

constexpr int32_t kFolderRowHeight = 12;

// A menu entry running the action and showing the key of the command.
TPtr<TMenuEntry> FolderMenuEntry(const TString& caption, const TMenuEntry::TAction& action,
                                 TDiskBrowserCommand command, bool separatorAbove = false) {
  TPtr<TMenuEntry> entry = NewMenuEntry(ExpandProductMacros(caption), action, separatorAbove);
  // kDiskBrowserCommandCount stands for no command: the fold entry passes it and gets no key.
  if (command != kDiskBrowserCommandCount) {
    entry->SetFunctionHandler(DiskBrowserKeyHandler(command));
  }
  return entry;
}

// Properties for a root, which is made from a path and not from a listing of its parent; only the
// name is filled in.
TPtr<TFileProperties> FolderProperties(const TString& name) {
  TPtr<TFileProperties> properties(new TFileProperties());
  properties->mName = name;
  return properties;
}

}  // namespace

TDirectoryNode::TDirectoryNode(const TDirectory& path, const TPtr<TFileProperties>& properties)
    : TNodeListViewNode(properties->mName),
      mHasSubFolders(path.HasSubFolders()),
      mPath(path),
      mpProperties(properties) {
  // Paired with the call in the destructor, so each node counts once as a user of the folder
  // icons.
  AddFolderIconUser();
}

TDirectoryNode::~TDirectoryNode() { RemoveFolderIconUser(); }

TBitmap* TDirectoryNode::Icon() const { return FolderIcon(!IsFolded()); }

float TDirectoryNode::IconOpacity() const {
  const uint32_t flags = mpProperties->mFlags;
  return (flags & (TFileProperties::kHidden | TFileProperties::kSystem)) ? 0.75f : 1.0f;
}

// Rereads the folder but reuses the nodes of sub-folders that are still there, so their fold state
// and children survive. The recursion goes down through reused nodes and stops at folded ones.
void TDirectoryNode::Populate() {
  // The empty root that RecoverVanishedRoot falls back to has no folder to read.
  if (mPath.IsEmpty()) {
    return;
  }
  if (IsFolded()) {
    // Enough to know whether the node can be unfolded. Children it already has stay untouched
    // until it is populated unfolded.
    mHasSubFolders = mPath.HasSubFolders();
    return;
  }
  // These references keep the old nodes alive through RemoveAllChildren. Nodes whose folder is
  // gone are released when the list goes out of scope.
  TList<TPtr<TDirectoryNode>> kept;
  for (int i = 0; i < ChildCount(); ++i) {
    kept.Append(TPtr<TDirectoryNode>(static_cast<TDirectoryNode*>(ChildAt(i))));
  }
  RemoveAllChildren();

  TFilePropertiesList entries;
  mPath.SubDirectoryProperties(entries, u"*");
  mHasSubFolders = !entries.IsEmpty();
  for (int i = 0; i < entries.Count(); ++i) {
    const TFileProperties& entry = *entries[i];
    if (!IsBrowsableEntry(entry)) {
      continue;
    }
    // An unchanged folder finds its old node at once; one round at most.
    TDirectoryNode* old = nullptr;
    // The search starts at the entry's own position and wraps around: with four kept nodes, entry
    // 3 tries 3, 0, 1, 2. With none kept the loop doesn't run, so the modulo never sees a zero.
    for (int j = 0; j < kept.Count(); ++j) {
      TDirectoryNode* candidate = kept[(i + j) % kept.Count()].Get();
      if (candidate->Name() == entry.mName) {
        old = candidate;
        break;
      }
    }
    if (old) {
      old->Populate();
      AddChild(old);
    } else {
      // A copy, as Descend changes the object it is called on.
      TDirectory path = mPath;
      path.Descend(entry.mName);
      AddChild(new TDirectoryNode(path, entries[i]));
    }
  }
  // Reused and new nodes stand in the order of the listing until here; the rows need them ordered
  // by the text they show.
  mChildren.Sort([](const TPtr<TNode>& a, const TPtr<TNode>& b) {
    return static_cast<const TNodeListViewNode*>(a.Get())->DisplayText().CompareNatural(
               static_cast<const TNodeListViewNode*>(b.Get())->DisplayText()) < 0;
  });
}

// The name is the whole path, which lets Rebuild find the folder again from a stored root that is
// not a TDirectoryNode.
TDirectoryRootNode::TDirectoryRootNode(const TDirectory& path)
    : TDirectoryNode(path, FolderProperties(path.Path())) {}

TDirectoryListView::TDirectoryListView(TDiskBrowserView* browser,
                                       const TPtr<TNodeListPreset>& preset)
    : mpPreset(preset), mpBrowser(browser) {
  SetRowHeight(kFolderRowHeight);
  // Without a preset the view starts with no root and stays so until one is bound.
  if (mpPreset) {
    const TPtr<TNodeListPreset> start(
        new TNodeListPreset(mpPreset->Tree(), mpPreset->SelectedNodeName()));
    Rebuild(*start);
  }
}

TDirectoryListView::~TDirectoryListView() = default;

// The preset is bound even when its folder doesn't exist and the result is false; the tree shown
// before then stays in place.
bool TDirectoryListView::SetPreset(const TPtr<TNodeListPreset>& preset) {
  mpPreset = preset;
  return mpPreset && Rebuild(*TPtr<TNodeListPreset>(
                         new TNodeListPreset(preset->Tree(), preset->SelectedNodeName())));
}

// Shows the given state under another preset: when the state's folder exists, Rebuild writes the
// state into the newly bound preset, replacing what that held.
bool TDirectoryListView::SetPresetKeepingState(const TPtr<TNodeListPreset>& preset,
                                               const TNodeListPreset& state) {
  // A copy: the state may be the preset bound until now, which stays as it is.
  const TPtr<TNodeListPreset> copy(new TNodeListPreset(state.Tree(), state.SelectedNodeName()));
  mpPreset = preset;
  return mpPreset && Rebuild(*copy);
}

// The root comes from the preset's tree or, if that is null, from its selected name taken as a
// path: a null tree with "/music/" roots the view at "/music/" and selects the top row. A missing
// folder returns false before anything is changed, so callers can go on with the old tree.
bool TDirectoryListView::Rebuild(const TNodeListPreset& preset) {
  if (!mpPreset) {
    return false;
  }
  // The preset may be the bound one, which the rebuild rewrites.
  const TPtr<TNodeListViewNode> tree(preset.Tree());
  const TString selected = preset.SelectedNodeName();
  TDirectory target;
  if (tree) {
    const auto* folder = dynamic_cast<const TDirectoryNode*>(tree.Get());
    target = folder ? folder->Path() : TDirectory(tree->Name());
  } else {
    target = TDirectory(selected);
  }
  if (target.IsEmpty() || !target.Exists()) {
    return false;
  }
  const TPtr<TDirectoryRootNode> root(new TDirectoryRootNode(target));
  if (tree) {
    // The stored root may be a sub-folder's node, whose name is no path.
    root->SetFolded(false);
    root->CopyExpansionFrom(*tree);
  }
  mpPreset->SetTree(root.Get());
  mpPreset->SetSelectedNodeName(selected);
  SetRootNode(root.Get());
  // The selection below searches the rows, which exist for the new root only after this.
  RefreshTree();
  if (tree) {
    SelectDirectory(TDirectory(selected));
  } else {
    if (ItemCount() > 0) {
      SelectIndex(0);
    }
    SetFirstVisibleRow(0);
  }
  return true;
}

void TDirectoryListView::RefreshTree() {
  auto* root = dynamic_cast<TDirectoryNode*>(RootNode());
  // The empty root has nothing to reread.
  if (!mpPreset || !root || (root->Path().IsEmpty() && !mRecovering)) {
    return;
  }
  // Recovery calls Rebuild, which comes back here. The flag stops a folder that vanishes in
  // between from starting a second recovery inside the first.
  if (!mRecovering && !root->Path().Exists()) {
    RecoverVanishedRoot();
    return;
  }
  // No hold while the constructor rebuilds: its end would delete the view.
  const TPtr<TDirectoryListView> keep(ReferenceCount() > 0 ? this : nullptr);
  const TPtr<TNodeListViewNode> keepRoot(root);
  root->Populate();
  RebuildRows();
  ValidateSelection();
  Invalidate();
  // Told again even when the selection is the same, as the folder's contents may have changed on
  // disk.
  if (HasSelection()) {
    NotifyDirectorySelected(SelectedDirectory());
  }
}

// Climbs until a folder exists: with "b" gone, "/a/b/c/" tries "/a/b/" and settles on "/a/". If
// the top is missing too, the first drive is taken.
void TDirectoryListView::RecoverVanishedRoot() {
  mRecovering = true;
  TDirectory folder = RootDirectory();
  while (folder.Depth() > 0 && !folder.Exists()) {
    folder.ToParent();
  }
  if (!folder.Exists()) {
    const TDirectoryList drives = ListLogicalDrives();
    folder = drives.IsEmpty() ? TDirectory() : drives.First();
  }
  const TPtr<TNodeListPreset> fresh(new TNodeListPreset(nullptr, folder.Path()));
  // Fails when there is no drive or the chosen folder doesn't exist. A root with an empty path
  // then replaces the vanished one in both preset and view, so neither keeps pointing at it.
  if (!Rebuild(*fresh)) {
    const TPtr<TDirectoryRootNode> empty(new TDirectoryRootNode(TDirectory()));
    mpPreset->SetTree(empty.Get());
    mpPreset->SetSelectedNodeName(TString());
    SetRootNode(empty.Get());
  }
  mRecovering = false;
}

TDirectory TDirectoryListView::RootDirectory() const {
  const auto* root = dynamic_cast<const TDirectoryNode*>(RootNode());
  return root ? root->Path() : TDirectory();
}

TDirectoryNode* TDirectoryListView::SelectedDirectoryNode() const {
  return dynamic_cast<TDirectoryNode*>(SelectedNode());
}

TDirectory TDirectoryListView::SelectedDirectory() const {
  const TDirectoryNode* node = SelectedDirectoryNode();
  return node ? node->Path() : TDirectory();
}

// Looks only at the current rows, so an unfolded folder below a folded one counts as not expanded.
bool TDirectoryListView::IsDirectoryExpanded(const TDirectory& folder) const {
  for (int32_t row = 0; row < ItemCount(); ++row) {
    const auto* node = dynamic_cast<const TDirectoryNode*>(NodeAtRow(row));
    if (node && !node->IsFolded() && IsSameDirectory(node->Path(), folder)) {
      return true;
    }
  }
  return false;
}

// The new callback is called at once with the current folder, which is empty when nothing is
// selected, so a listener starts in step with the tree.
void TDirectoryListView::AddDirectorySelectedCallback(const TDirectorySelectedCallback& callback) {
  mCallbacks.Append(callback);
  callback(SelectedDirectory());
}

void TDirectoryListView::NotifyDirectorySelected(const TDirectory& folder) {
  for (int i = 0; i < mCallbacks.Count(); ++i) {
    mCallbacks[i](folder);
  }
}

bool TDirectoryListView::CanGoToParent() const {
  return mpPreset && RootNode() && RootDirectory().Depth() > 0;
}

// Moves the root up one level and selects the folder it came from: from "/music/drums/" the root
// becomes "/music/" with "/music/drums/" selected. If the former root has no row there, the
// selection made by Rebuild stays.
void TDirectoryListView::GoToParent() {
  if (!CanGoToParent()) {
    return;
  }
  const TDirectory former = RootDirectory();
  TDirectory parent = former;
  parent.ToParent();
  const TPtr<TNodeListPreset> fresh(new TNodeListPreset(nullptr, parent.Path()));
  if (parent == former || !Rebuild(*fresh)) {
    return;
  }
  for (int32_t row = 0; row < ItemCount(); ++row) {
    const auto* node = dynamic_cast<const TDirectoryNode*>(NodeAtRow(row));
    if (node && node->Path() == former) {
      SelectIndex(row);
      // Puts the row near the middle: row 30 with 20 rows visible makes row 20 the first.
      SetFirstVisibleRow(row - VisibleRowCount() / 2);
      ValidateSelection();
      NotifyDirectorySelected(former);
      mpPreset->SetSelectedNodeName(former.Path());
      return;
    }
  }
}

void TDirectoryListView::SetSelectedAsRoot() {
  TDirectoryNode* node = SelectedDirectoryNode();
  if (!node) {
    return;
  }
  // The node itself goes in as the tree, so folders open below it stay open under the new root.
  const TPtr<TNodeListPreset> preset(new TNodeListPreset(node, node->Path().Path()));
  Rebuild(*preset);
}

void TDirectoryListView::SelectDirectory(const TDirectory& folder) {
  for (int32_t row = 0; row < ItemCount(); ++row) {
    const auto* node = dynamic_cast<const TDirectoryNode*>(NodeAtRow(row));
    if (node && IsSameDirectory(node->Path(), folder)) {
      // Worked out before SelectIndex, which may scroll. With first row 10 and 20 visible, rows 10
      // to 29 count as inside and the view doesn't jump.
      const bool outside = row < FirstVisibleRow() || row >= FirstVisibleRow() + VisibleRowCount();
      SelectIndex(row);
      if (outside) {
        CenterSelection();
      }
      return;
    }
  }
  // The folder has no row, because it is gone or lies below a folded one. The root is opened and
  // the top row selected instead.
  if (TNodeListViewNode* root = RootNode()) {
    root->SetFolded(false);
    RefreshTree();
  }
  if (ItemCount() > 0) {
    SelectIndex(0);
  }
  SetFirstVisibleRow(0);
}

void TDirectoryListView::RevealSelected() {
  if (HasSelection()) {
    RevealInFileManager(SelectedDirectory());
  }
}

void TDirectoryListView::CreateNewDirectory() {
  if (HasSingleSelection() && SelectedDirectoryNode()) {
    // This pointer only covers the construction; the parent of the open window holds the dialog
    // from then on.
    const TPtr<TNewDirectoryDialog> dialog(
        new TNewDirectoryDialog(mpBrowser, SelectedDirectory().Path()));
  }
}

void TDirectoryListView::RenameSelected() {
  if (mpBrowser) {
    mpBrowser->StopPrehearing();
  }
  if (!HasSingleSelection() || !SelectedDirectoryNode()) {
    return;
  }
  // Every row, the root's too, is renamed as its own name in its parent:
  // the root row's name is its whole path, which no move could take.
  const TString path = SelectedDirectory().Path();
  TDirectory parent = SelectedDirectory();
  parent.ToParent();
  // A top folder's parent has no shorter path, so there is no name to change.
  if (parent.Path().Length() >= path.Length()) {
    return;
  }
  // Cuts the parent in front and the separator at the end: "/music/drums/" in "/music/" takes 7 up
  // to 12, which is "drums".
  const TString name = path.SubString(parent.Path().Length(), path.Length() - 1);
  const TPtr<TRenameDirOrFileDialog> dialog(
      new TRenameDirOrFileDialog(mpBrowser, parent.Path(), name));
}

void TDirectoryListView::DeleteSelected() {
  if (mpBrowser) {
    mpBrowser->StopPrehearing();
  }
  if (!HasSingleSelection()) {
    return;
  }
  const TString path = SelectedDirectory().Path();
  // Only the answer 1 goes on to the delete.
  if (AskYesNo(
          TString::Format(u"Are you sure that you want to send '%s' to the Recycle Bin?", path),
          u"Confirm File Delete") != 1) {
    return;
  }
  if (!MoveToRecycleBin(path)) {
    ShowMessage(TString::Format(
                    u"Failed to move the directory '%s' to the recycle bin (unknown error)!", path),
                kErrorMessage);
  }
  // Runs after a failure too, so the rows show what is on disk. If the root itself was moved away,
  // this is where the view recovers to a folder above it.
  RefreshTree();
}

TMenuEntry::TEntries TDirectoryListView::ContextMenuEntries() {
  TMenuEntry::TEntries entries;
  TDirectoryNode* node = SelectedDirectoryNode();
  if (!node) {
    return entries;
  }
  // The entries' actions run later from the menu, so they hold the view, and the fold action also
  // holds its node, which a refresh might drop meanwhile.
  const TPtr<TDirectoryListView> self(this);
  TPtr<TMenuEntry> fold = FolderMenuEntry(
      node->IsFolded() ? u"Expand" : u"Collapse",
      [self, keep = TPtr<TDirectoryNode>(node)] {
        keep->SetFolded(!keep->IsFolded());
        self->RefreshTree();
      },
      kDiskBrowserCommandCount);
  // A folder without sub-folders keeps the entry, but disabled.
  fold->SetEnabled(node->HasSubdirectories());
  entries.Append(fold);
  entries.Append(FolderMenuEntry(
      u"Create New...", [self] { self->CreateNewDirectory(); }, kCreateANewDirectory, true));
  entries.Append(FolderMenuEntry(
      u"Rename...", [self] { self->RenameSelected(); }, kRenameSelectedFileOrDir));
  entries.Append(FolderMenuEntry(
      u"Delete...", [self] { self->DeleteSelected(); }, kDeleteTheSelectedFileOrDir));
  TDiskBrowserView* browser = mpBrowser;
  if (mBrowserEntries && browser) {
    entries.Append(FolderMenuEntry(
        u"Set as Root", [browser] { browser->SelectCurrentDirAsRoot(); }, kSelectCurrentDirAsRoot,
        true));
    entries.Append(FolderMenuEntry(
        u"Go to Parent Directory", [browser] { browser->SwitchToParentRoot(); },
        kSwitchToParentRootDirectory));
    // Needs a name for each of the kFolderPresetCount presets, and the store and recall commands
    // must each be consecutive: i = 2 pairs "Preset 3" with kStoreFavorite1 + 2 and
    // kRecallFavorite1 + 2.
    static constexpr const char16_t* kPresetNames[] = {u"Preset 1", u"Preset 2", u"Preset 3",
                                                       u"Preset 4"};
    TMenuEntry::TEntries store;
    TMenuEntry::TEntries recall;
    for (int32_t i = 0; i < TDiskBrowserView::kFolderPresetCount; ++i) {
      store.Append(FolderMenuEntry(
          kPresetNames[i], [browser, i] { browser->StoreFolderPreset(i); },
          TDiskBrowserCommand(kStoreFavorite1 + i)));
      recall.Append(FolderMenuEntry(
          kPresetNames[i], [browser, i] { browser->RecallFolderPreset(i); },
          TDiskBrowserCommand(kRecallFavorite1 + i)));
    }
    TPtr<TMenuEntry> storeMenu = TMenuEntry::ConstructSubMenu(store);
    storeMenu->SetCaption(ExpandProductMacros(u"Store Preset"));
    storeMenu->mSeparatorAbove = true;
    entries.Append(storeMenu);
    TPtr<TMenuEntry> recallMenu = TMenuEntry::ConstructSubMenu(recall);
    recallMenu->SetCaption(ExpandProductMacros(u"Recall Preset"));
    entries.Append(recallMenu);
  }
  if (browser) {
    entries.Append(FolderMenuEntry(
        u"Refresh", [browser] { browser->Rescan(); }, kRescanContents, true));
  }
  entries.Append(FolderMenuEntry(
      TString::Format(u"Reveal in %s...", FileManagerName()), [self] { self->RevealSelected(); },
      kShowSelectedFileOrDirInFileManager, true));
  return entries;
}

void TDirectoryListView::ShowContextMenu(const TPoint& at) {
  TMenuEntry::TEntries entries = ContextMenuEntries();
  if (!entries.IsEmpty()) {
    const TPtr<TContextMenu> menu(
        new TContextMenu(this, u"Disk Browser Directories", entries, at, true));
  }
}

bool TDirectoryListView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (flags & 0x10) {
    return false;
  }
  ShowContextMenu(TPoint{x, y});
  return true;
}

TKeyBindingScope TDirectoryListView::KeyBindingScope() const {
  // typeid of the object gives the browser's run-time class, so the tree shares the key bindings
  // of the browser it sits in, a derived one included.
  return mpBrowser ? &typeid(*mpBrowser) : TNodeListView::KeyBindingScope();
}

bool TDirectoryListView::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  if (!ContainsPoint(x, y)) {
    return false;
  }
  // While the focus is locked, a click that isn't exempt takes it only if the browser already
  // holds it, so focus can move within the browser but not into it.
  if (FocusLockedToMiddleFrame() && !IsFocusLockExemptClick(flags)) {
    return mpBrowser && mpBrowser->HoldsKeyboardFocus();
  }
  return true;
}

bool TDirectoryListView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  // Asked before the list handles the key, otherwise keys the list uses itself would not reach the
  // bindings.
  if (mpBrowser && mpBrowser->LeavesKeysToBindings(key, released, repeat)) {
    return false;
  }
  return TNodeListView::OnKeyboardEvent(key, released, repeat);
}

void TDirectoryListView::OnSelectionChanged() {
  TDirectoryNode* node = SelectedDirectoryNode();
  if (!node || !mpPreset) {
    return;
  }
  NotifyDirectorySelected(node->Path());
  mpPreset->SetSelectedNodeName(node->Path().Path());
  // Sub-folders may have come or gone since the last read. Populate on a folded node only updates
  // that one fact, and the view is redrawn only if it changed.
  if (node->IsFolded()) {
    const bool had = node->HasSubdirectories();
    node->Populate();
    if (had != node->HasSubdirectories()) {
      Invalidate();
    }
  }
}

TString TDirectoryListView::ToolTip() const {
  const TPoint mouse = LastMousePoint();
  const TNodeListViewNode* node = NodeAtRow(RowAt(mouse.mX, mouse.mY));
  // The root row already shows its whole path, so a tip appears only when the last drawing had to
  // shorten it.
  if (node && node == RootNode()) {
    return mRootTextShortened ? node->DisplayText() : TString();
  }
  return TNodeListView::ToolTip();
}

void TDirectoryListView::DrawRowText(TSurface& surface, const TPoint& point, int32_t width,
                                     int32_t row, const TColor& textColor, const TColor& backColor,
                                     TFontRole role) {
  const TNodeListViewNode* node = NodeAtRow(row);
  if (!node || node != RootNode()) {
    TNodeListView::DrawRowText(surface, point, width, row, textColor, backColor, role);
    return;
  }
  // Fitted to the width this drawing has (the scroll bar may come and go
  // without a resize), a pixel short as only a narrower text fits whole.
  const TString path = node->DisplayText();
  const TString text = FitTextMiddleToWidth(path, width - 1, role);
  // Kept for ToolTip, which has no drawing width to measure against.
  mRootTextShortened = text != path;
  if (TSkin* pSkin = TSkin::Instance()) {
    pSkin->DrawText(surface, TRect{point.mX, point.mY, width, RowHeight()}, text, 0, textColor,
                    role);
  }
}

void TDirectoryListView::OnRowActivated(int32_t index, int32_t /*flags*/) {
  // Activating the root row goes up a level, any other row becomes the root. When the root row is
  // hidden, index 0 is an ordinary folder and takes the second way.
  if (index == 0 && ShowsRootRow()) {
    if (CanGoToParent()) {
      GoToParent();
    }
  } else {
    SetSelectedAsRoot();
  }
}

}  // namespace velmora
