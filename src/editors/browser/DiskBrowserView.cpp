/*
 * Coordinates the two panes of a disk browser, a folder tree and a file list, either of which may
 * be absent, so the methods test for null before using one. Commands from keys or menus are routed
 * by keyboard focus to one pane. Display options are stored first and then pushed to the file
 * list. Changes on disk only set mRescanPending; Refresh later does the rescan once the browser is
 * shown. Folder presets carry the tree's state in and out for recall, store and BrowseTo.
 */
#include "editors/browser/DiskBrowserView.h"

#include "editors/browser/DirectoryListView.h"
#include "editors/browser/FileListView.h"
#include "foundation/files/FileProperties.h"
#include "foundation/system/FileSystemObservers.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/ValueText.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/MainFrameView.h"

namespace velmora {

namespace {

// Puts back the types the callback has erased. Both casts must name exactly the object and member
// types that BrowserObserver passes to Make.
void BrowserFolderChanged(const TMemberCallback& callback, const TDirectory& folder) {
  (static_cast<TDiskBrowserView*>(callback.Object())
       ->*callback.Member<void (TDiskBrowserView::*)(const TDirectory&)>())(folder);
}

// The constructor and destructor each build their own observer from the same browser and member,
// so that the removal describes the registration made earlier.
TFileSystemObserver BrowserObserver(TDiskBrowserView* browser) {
  TFileSystemObserver observer;
  observer.mpInvoker = &BrowserFolderChanged;
  observer.mCallback = TMemberCallback::Make(browser, &TDiskBrowserView::OnFileSystemChanged);
  return observer;
}

// Presets count from 0 in code and from 1 in messages: index 0 reads '1'.
TString PresetNumber(int32_t index) { return IntToString(index + 1); }

}  // namespace

// Each test compares a whole bit field, not a single bit: 0x80 and 2 pass, while 0x90 and 3 pass
// neither test.
bool IsFocusLockExemptClick(int32_t flags) { return (flags & 0xF0) == 0x80 || (flags & 7) == 2; }

// Without a preferences instance the focus counts as not locked.
bool FocusLockedToMiddleFrame() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs && prefs->mLockFocusToMiddleFrame.Value();
}

TDiskBrowserView::TDiskBrowserView() { AddFileSystemObserver(BrowserObserver(this)); }

TDiskBrowserView::~TDiskBrowserView() { RemoveFileSystemObserver(BrowserObserver(this)); }

TStringList TDiskBrowserView::FileFilters() const {
  TStringList filters;
  filters.Append(u"*.*");
  return filters;
}

TDirectory TDiskBrowserView::CurrentDirectory() const {
  const TFileListView* list = FileListView();
  return list ? list->Directory() : TDirectory();
}

void TDiskBrowserView::RefreshFileList(bool rescanNow) {
  if (TFileListView* list = FileListView()) {
    list->SetListing(FileFilters(), ExtraFileFilters(), ShowAllFiles(), SortOption(), rescanNow);
  }
}

// The option must be stored before the refresh, because RefreshFileList reads it back through
// SortOption().
void TDiskBrowserView::ChangeSortOption(TSortOption option) {
  SetSortOption(option);
  RefreshFileList(true);
}

void TDiskBrowserView::ChangeShowAllFiles(bool show) {
  SetShowAllFiles(show);
  RefreshFileList(true);
}

// Only the drawing changes, not which files are listed or their order, so a repaint is enough and
// no rescan is made.
void TDiskBrowserView::ChangeShowSize(bool show) {
  SetShowSize(show);
  if (TFileListView* list = FileListView()) {
    list->Invalidate();
  }
}

void TDiskBrowserView::ChangeShowModificationDate(bool show) {
  SetShowModificationDate(show);
  if (TFileListView* list = FileListView()) {
    list->Invalidate();
  }
}

// Ignores the index and makes a new preset on each call, so two calls with the same index share no
// state.
TPtr<TNodeListPreset> TDiskBrowserView::FolderPreset(int32_t /*index*/) {
  return TPtr<TNodeListPreset>(new TNodeListPreset());
}

void TDiskBrowserView::Rescan() {
  // A hidden browser puts the work off; Refresh picks the flag up once it is shown.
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
    // Cleared before the rescan, so that a change reported meanwhile can set it again. Clearing it
    // afterwards would lose that change.
    mRescanPending = false;
    Rescan();
  }
}

void TDiskBrowserView::OnFileSystemChanged(const TDirectory& folder) {
  // One pending rescan covers further changes, so the folder comparisons are skipped.
  if (mRescanPending) {
    return;
  }
  const TDirectoryListView* tree = DirectoryListView();
  const TFileListView* list = FileListView();
  // The folder matters if the file list shows it or the tree has it unfolded. A folded row needs
  // no rescan, since unfolding lists its folders anew.
  mRescanPending = (list && IsSameDirectory(list->Directory(), folder)) ||
                   (tree && tree->IsDirectoryExpanded(folder));
}

void TDiskBrowserView::RecallFolderPreset(int32_t index) {
  TDirectoryListView* tree = DirectoryListView();
  const TPtr<TNodeListPreset> preset = FolderPreset(index);
  if (!tree || !preset) {
    return;
  }
  // A failed Rebuild leaves the tree as it was. The warning takes the folder's name from the
  // preset's tree, so a preset without a tree fails without a message.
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
  // The selection is kept apart from the tree info, so the text copy above does not carry it.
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
  // Roots the tree at the parent, so the folder appears among its siblings. The user's home and
  // folders of depth 0 or 1 get a preset without a tree, holding just the folder's path.
  if (folder.Depth() >= 2 && !IsSameDirectory(folder, TDirectory::UserHome())) {
    TDirectory parent = folder;
    parent.ToParent();
    TPtr<TNodeListViewNode> root(new TNodeListViewNode(parent.Path()));
    // The root has to be unfolded for the folder's own row to exist below it and be selected.
    root->SetFolded(false);
    preset = new TNodeListPreset(root.Get(), folder.Path());
  } else {
    preset = new TNodeListPreset(nullptr, folder.Path());
  }
  tree->Rebuild(*preset);
  // Set here directly, so the file list goes to the folder whether or not the tree accepted the
  // preset.
  if (TFileListView* list = FileListView()) {
    list->SetDirectory(folder);
  }
}

bool TDiskBrowserView::ShowSearchField() const {
  const TFileListView* list = FileListView();
  return list && list->IsSearchFieldShown();
}

void TDiskBrowserView::SetSearchFieldShown(bool shown) {
  if (TFileListView* list = FileListView()) {
    if (shown) {
      list->ShowSearchField();
    } else {
      list->HideSearchField();
    }
  }
}

void TDiskBrowserView::OpenSearchField() {
  SetSearchFieldShown(true);
  // Checked again after the request, so focus moves only to a field that is really shown.
  if (TFileListView* list = FileListView(); list && list->IsSearchFieldShown()) {
    list->FocusSearchField();
  }
}

void TDiskBrowserView::CloseSearchField() { SetSearchFieldShown(false); }

bool TDiskBrowserView::TreeHasFocus() const {
  const TDirectoryListView* tree = DirectoryListView();
  return tree && HasKeyboardFocus(tree);
}

bool TDiskBrowserView::FileListHasFocus() const {
  const TFileListView* list = FileListView();
  return list && HasKeyboardFocus(list);
}

bool TDiskBrowserView::HoldsKeyboardFocus() const {
  return HasKeyboardFocus(this) || TreeHasFocus() || FileListHasFocus();
}

void TDiskBrowserView::FocusFileList() {
  TFileListView* list = FileListView();
  if (!list) {
    return;
  }
  GrabKeyboardFocus(list);
  if (list->ItemCount() > 0 && !list->HasSelection()) {
    list->SelectFirstVisibleRow();
    // Has to follow the selection it applies to: giving the list focus should not count as the
    // user choosing a file.
    list->CancelFileSelected();
  }
}

void TDiskBrowserView::FocusTree() {
  TDirectoryListView* tree = DirectoryListView();
  // A hidden tree never takes the focus, so ToggleListFocus leaves it in the file list when the
  // tree is not shown.
  if (!tree || !tree->IsShownInTree()) {
    return;
  }
  GrabKeyboardFocus(tree);
  if (tree->ItemCount() > 0 && !tree->HasSelection()) {
    tree->SelectFirstVisibleRow();
  }
}

TList<TFocusRootView*> TDiskBrowserView::VisibleLists() const {
  TList<TFocusRootView*> lists;
  // The casts give both pointers one type, which the braced list needs; a null pane stays null and
  // is dropped below. The tree comes before the file list.
  for (TFocusRootView* list : {static_cast<TFocusRootView*>(DirectoryListView()),
                               static_cast<TFocusRootView*>(FileListView())}) {
    if (list && list->IsShownInTree()) lists.Append(list);
  }
  return lists;
}

void TDiskBrowserView::FocusBrowser() {
  if (TreeHasFocus() || FileListHasFocus()) {
    return;
  }
  const TDirectoryListView* tree = DirectoryListView();
  const TFileListView* list = FileListView();
  // The file list is preferred, but an empty one gives way to a visible tree. If the tree is
  // missing or hidden, even an empty file list gets the focus.
  if (list && (!tree || !tree->IsShownInTree() || list->ItemCount() > 0)) {
    FocusFileList();
  } else {
    FocusTree();
  }
}

void TDiskBrowserView::ToggleListFocus() {
  // Any other focus, including the browser's own, leads to the tree.
  if (TreeHasFocus()) {
    FocusFileList();
  } else {
    FocusTree();
  }
}

void TDiskBrowserView::NavigateSelection(int32_t command) {
  TFileListView* list = FileListView();
  TDirectoryListView* tree = DirectoryListView();
  // Read from the keyboard state, as the command number carries no modifiers. It takes effect in
  // the file list only; the tree's selection is never extended.
  const bool extend = (CurrentModifierMask() & kKeyModifierShift) != 0;
  // The list with the focus; "first" and "last" fall back to the tree.
  TNodeListView* target = nullptr;
  bool isFileList = false;
  if (list && HasKeyboardFocus(list)) {
    target = list;
    isFileList = true;
  } else if (tree && (HasKeyboardFocus(tree) || command == 6 || command == 7)) {
    target = tree;
  }
  if (!target) {
    return;
  }
  // Indexed by command, so 5 gives kListMovePageDown. Entries 2 and 3 only keep the later ones in
  // place: the switch handles those commands without this table.
  static constexpr TListMove kMoves[] = {kListMovePrevious, kListMoveNext,   kListMovePrevious,
                                         kListMoveNext,     kListMovePageUp, kListMovePageDown,
                                         kListMoveFirst,    kListMoveLast};
  switch (command) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 6:
    case 7: target->MoveSelection(kMoves[command], isFileList && extend); break;
    case 2: target->CollapseOrSelectParent(); break;
    case 3: {
      const TNodeListViewNode* node = target->SelectedNode();
      // A folded row with children unfolds. Otherwise the command acts on the selected file when
      // the file list has the focus, and does nothing in the tree.
      if (node && node->IsFolded() && node->HasChildren()) {
        target->ExpandSelected();
      } else if (isFileList && list->HasSelection()) {
        list->ScheduleFileSelected(false, true);
      }
      break;
    }
    default: break;
  }
}

void TDiskBrowserView::SelectAllFiles() {
  TFileListView* list = FileListView();
  if (!list) {
    return;
  }
  // Focus moves over only from the tree; if it is elsewhere, it stays there while the files are
  // selected.
  if (TreeHasFocus()) {
    GrabKeyboardFocus(list);
  }
  list->SelectAll();
}

void TDiskBrowserView::LoadSelectedFiles(bool withOptions) {
  const TFileListView* list = FileListView();
  if (!list || !list->HasSelection()) {
    return;
  }
  TStringList paths;
  const TStringList names = list->SelectedFileNames();
  for (int i = 0; i < names.Count(); ++i) {
    // No separator is inserted, so the join relies on Path() ending in one.
    paths.Append(list->Directory().Path() + names[i]);
  }
  LoadFiles(paths, false, withOptions);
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

namespace {

// The edit actions go to the list with the focus, else nowhere.
template <typename TListAction, typename TTreeAction>
void DispatchEditAction(TDiskBrowserView& browser, TListAction onList, TTreeAction onTree) {
  // Focus must be on the pane itself: with the browser frame focused, neither action runs.
  if (TFileListView* list = browser.FileListView(); list && HasKeyboardFocus(list)) {
    onList(*list);
  } else if (TDirectoryListView* tree = browser.DirectoryListView();
             tree && HasKeyboardFocus(tree)) {
    onTree(*tree);
  }
}

}  // namespace

void TDiskBrowserView::RenameSelected() {
  DispatchEditAction(
      *this, [](TFileListView& list) { list.RenameSelected(); },
      [](TDirectoryListView& tree) { tree.RenameSelected(); });
}

void TDiskBrowserView::CreateNewDirectory() {
  DispatchEditAction(
      *this, [](TFileListView& list) { list.CreateNewDirectory(); },
      [](TDirectoryListView& tree) { tree.CreateNewDirectory(); });
}

void TDiskBrowserView::DeleteSelected() {
  DispatchEditAction(
      *this, [](TFileListView& list) { list.DeleteSelected(); },
      [](TDirectoryListView& tree) { tree.DeleteSelected(); });
}

void TDiskBrowserView::RevealSelected() {
  DispatchEditAction(
      *this, [](TFileListView& list) { list.RevealSelected(); },
      [](TDirectoryListView& tree) { tree.RevealSelected(); });
}

bool TDiskBrowserView::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  const TDirectoryListView* tree = DirectoryListView();
  const TFileListView* list = FileListView();
  // A click outside both panes is refused whatever its flags. Inside, with the lock on, flags of 2
  // still take the focus and flags of 1 do not.
  const bool inside = (tree && tree->ContainsPoint(x, y)) || (list && list->ContainsPoint(x, y));
  return inside && (!FocusLockedToMiddleFrame() || IsFocusLockExemptClick(flags));
}

}  // namespace velmora
