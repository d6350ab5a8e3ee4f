#include "editors/browser/DiskBrowserView.h"

#include "editors/browser/DirectoryListView.h"
#include "foundation/files/FileProperties.h"
#include "foundation/system/FileSystemObservers.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/ValueText.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/MainFrameView.h"

namespace velmora {

namespace {

void BrowserFolderChanged(const TMemberCallback& callback, const TDirectory& folder) {
  (static_cast<TDiskBrowserView*>(callback.Object())
       ->*callback.Member<void (TDiskBrowserView::*)(const TDirectory&)>())(folder);
}

TFileSystemObserver BrowserObserver(TDiskBrowserView* browser) {
  TFileSystemObserver observer;
  observer.mpInvoker = &BrowserFolderChanged;
  observer.mCallback = TMemberCallback::Make(browser, &TDiskBrowserView::OnFileSystemChanged);
  return observer;
}

TString PresetNumber(int32_t index) { return IntToString(index + 1); }

}  // namespace

bool IsFocusLockExemptClick(int32_t flags) { return (flags & 0xF0) == 0x80 || (flags & 7) == 2; }

bool FocusLockedToMiddleFrame() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs && prefs->mLockFocusToMiddleFrame.Value();
}

bool IsBrowsableEntry(const TFileProperties& properties) {
  if (properties.mFlags & TFileProperties::kSystem) {
    return false;
  }
  return !(properties.mFlags & TFileProperties::kHidden) || ShellShowsHiddenFiles();
}

TDiskBrowserView::TDiskBrowserView() { AddFileSystemObserver(BrowserObserver(this)); }

TDiskBrowserView::~TDiskBrowserView() { RemoveFileSystemObserver(BrowserObserver(this)); }

TPtr<TNodeListPreset> TDiskBrowserView::FolderPreset(int32_t /*index*/) {
  return TPtr<TNodeListPreset>(new TNodeListPreset());
}

void TDiskBrowserView::Rescan() {
  if (!IsShownInTree()) {
    mRescanPending = true;
    return;
  }
  if (TDirectoryListView* tree = DirectoryListView()) {
    tree->RefreshTree();
  }
  ContentsRescanned();
}

void TDiskBrowserView::Refresh() {
  if (mRescanPending && IsShownInTree() && MainFrameOf(this)) {
    mRescanPending = false;
    Rescan();
  }
}

void TDiskBrowserView::OnFileSystemChanged(const TDirectory& folder) {
  if (mRescanPending) {
    return;
  }
  const TDirectoryListView* tree = DirectoryListView();
  mRescanPending = tree && tree->IsDirectoryExpanded(folder);
}

void TDiskBrowserView::RecallFolderPreset(int32_t index) {
  TDirectoryListView* tree = DirectoryListView();
  const TPtr<TNodeListPreset> preset = FolderPreset(index);
  if (!tree || !preset) {
    return;
  }
  if (tree->Rebuild(*preset)) {
    ShowMessage(TString::Format(u"Successfully restored preset '%s'.", PresetNumber(index)),
                kInfoMessage);
  } else if (preset->Tree()) {
    ShowMessage(TString::Format(u"Cannot restore preset '%s': The folder '%s' no longer exists, "
                                u"or is currently not accessible.",
                                PresetNumber(index), preset->Tree()->Name()),
                kWarningMessage);
  }
}

void TDiskBrowserView::StoreFolderPreset(int32_t index) {
  const TDirectoryListView* tree = DirectoryListView();
  const TPtr<TNodeListPreset> preset = FolderPreset(index);
  const TNodeListPreset* current = tree ? tree->CurrentPreset() : nullptr;
  if (!preset || !current) {
    return;
  }
  // A copy: the live tree goes on unfolding and re-listing after the store.
  TString tree_text;
  current->mTreeInfo.ToString(tree_text);
  preset->mTreeInfo.FromString(tree_text);
  preset->SetSelectedNodeName(current->SelectedNodeName());
  ShowMessage(
      TString::Format(u"Preset '%s' was set from the current directory.", PresetNumber(index)),
      kInfoMessage);
}

void TDiskBrowserView::BrowseTo(const TDirectory& folder) {
  TDirectoryListView* tree = DirectoryListView();
  if (!tree) {
    return;
  }
  TPtr<TNodeListPreset> preset;
  if (folder.Depth() >= 2 && !IsSameDirectory(folder, TDirectory::UserHome())) {
    TDirectory parent = folder;
    parent.ToParent();
    TPtr<TNodeListViewNode> root(new TNodeListViewNode(parent.Path()));
    root->SetFolded(false);
    preset = new TNodeListPreset(root.Get(), folder.Path());
  } else {
    preset = new TNodeListPreset(nullptr, folder.Path());
  }
  tree->Rebuild(*preset);
}

bool TDiskBrowserView::TreeHasFocus() const {
  const TDirectoryListView* tree = DirectoryListView();
  return tree && HasKeyboardFocus(tree);
}

bool TDiskBrowserView::HoldsKeyboardFocus() const {
  return HasKeyboardFocus(this) || TreeHasFocus();
}

void TDiskBrowserView::FocusBrowser() {
  if (TreeHasFocus()) {
    return;
  }
  ToggleListFocus();
}

void TDiskBrowserView::ToggleListFocus() {
  TDirectoryListView* tree = DirectoryListView();
  if (!tree || TreeHasFocus() || !tree->IsShownInTree()) {
    return;
  }
  GrabKeyboardFocus(tree);
  if (tree->ItemCount() > 0 && !tree->HasSelection()) {
    tree->SelectFirstVisibleRow();
  }
}

void TDiskBrowserView::NavigateSelection(int32_t command) {
  TDirectoryListView* tree = DirectoryListView();
  if (!tree) {
    return;
  }
  const bool focused = TreeHasFocus();
  switch (command) {
    case 0:
    case 1:
    case 4:
    case 5:
      if (focused) {
        static constexpr TListMove kMoves[] = {kListMovePrevious, kListMoveNext,
                                               kListMovePrevious, kListMoveNext,
                                               kListMovePageUp,   kListMovePageDown};
        tree->MoveSelection(kMoves[command], false);
      }
      break;
    case 2:
      if (focused) {
        tree->CollapseOrSelectParent();
      }
      break;
    case 3:
      if (focused) {
        const TNodeListViewNode* node = tree->SelectedNode();
        if (node && node->IsFolded() && node->HasChildren()) {
          tree->ExpandSelected();
        }
      }
      break;
    case 6: tree->MoveSelection(kListMoveFirst, false); break;
    case 7: tree->MoveSelection(kListMoveLast, false); break;
    default: break;
  }
}

void TDiskBrowserView::SelectCurrentDirAsRoot() {
  if (TDirectoryListView* tree = DirectoryListView(); tree && tree->HasSelection()) {
    tree->SetSelectedAsRoot();
  }
}

void TDiskBrowserView::SwitchToParentRoot() {
  if (TDirectoryListView* tree = DirectoryListView(); tree && tree->CanGoToParent()) {
    tree->GoToParent();
  }
}

void TDiskBrowserView::RenameSelected() {
  // The rename dialog opens here once it exists.
}

void TDiskBrowserView::CreateNewDirectory() {
  // The new-folder dialog opens here once it exists.
}

void TDiskBrowserView::DeleteSelected() {
  if (TreeHasFocus()) {
    DirectoryListView()->DeleteSelected();
  }
}

void TDiskBrowserView::RevealSelected() {
  if (TreeHasFocus()) {
    DirectoryListView()->RevealSelected();
  }
}

bool TDiskBrowserView::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  const TDirectoryListView* tree = DirectoryListView();
  const bool inside = tree && tree->ContainsPoint(x, y);
  return inside && (!FocusLockedToMiddleFrame() || IsFocusLockExemptClick(flags));
}

}  // namespace velmora
