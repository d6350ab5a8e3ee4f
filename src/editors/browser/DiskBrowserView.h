#pragma once

#include <cstdint>

#include "editors/browser/DiskBrowserSortOption.h"
#include "editors/browser/FileListBrowser.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/Singleton.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/NodeListPreset.h"

namespace velmora {

class TDirectoryListView;
class TFileListView;

// The frame every disk browser derives from: the instance's current
// browser, the folder presets with their messages, the key bindings'
// actions and lazy rescans. A concrete browser makes the directory tree and
// the file list and hands them out. The newest living browser is current; when it goes, the
// one made before it is current again. GUI role.
class TDiskBrowserView : public TGloballyAccessible<TDiskBrowserView>,
                         public TFocusRootView,
                         public TFileListBrowser {
 public:
  using TSortOption = TDiskBrowserSortOption;
  static constexpr int32_t kFolderPresetCount = 4;

  TDiskBrowserView();
  ~TDiskBrowserView() override;

  // Null without a living browser.
  static TDiskBrowserView* Current() { return Instance(); }

  virtual TFileListView* FileListView() const = 0;
  virtual TDirectoryListView* DirectoryListView() const = 0;

  virtual TDirectory LibraryDirectory() const { return TDirectory(); }
  virtual TDirectory UserLibraryDirectory() const { return TDirectory(); }
  virtual void ContentsRescanned() {}
  // The kinds the file list shows, and those it lists dimmed besides.
  virtual TStringList FileFilters() const;
  virtual TStringList ExtraFileFilters() const { return TStringList(); }
  // A new, empty preset at each call; concrete browsers hand out the ones
  // their preferences own.
  virtual TPtr<TNodeListPreset> FolderPreset(int32_t index);
  virtual TSortOption SortOption() const { return mSortOption; }
  virtual void SetSortOption(TSortOption option) { mSortOption = option; }
  virtual void SetShowSize(bool show) { mShowSize = show; }
  virtual void SetShowModificationDate(bool show) { mShowModificationDate = show; }
  virtual bool ShowAllFiles() const { return mShowAllFiles; }
  virtual void SetShowAllFiles(bool show) { mShowAllFiles = show; }
  // A browser without pre-listening answers false and ignores the switch.
  virtual bool PrehearEnabled() const { return false; }
  virtual void SetPrehearEnabled(bool /*enabled*/) {}

  // ---- what the file list asks
  bool ShowSize() const override { return mShowSize; }
  bool ShowModificationDate() const override { return mShowModificationDate; }
  void ChangeSortOption(TSortOption option) override;
  void ChangeShowSize(bool show) override;
  void ChangeShowModificationDate(bool show) override;
  void ChangeShowAllFiles(bool show);
  bool HoldsKeyboardFocus() const override;
  // Lists the tree's root again; on a hidden browser only marks a rescan
  // for the next refresh while shown.
  void Rescan() override;

  // The file list's folder.
  TDirectory CurrentDirectory() const;
  // Hands the filters and options to the file list.
  void RefreshFileList(bool rescanNow);
  bool IsRescanPending() const { return mRescanPending; }
  // Index 0 to 3; messages count from 1.
  void RecallFolderPreset(int32_t index);
  void StoreFolderPreset(int32_t index);
  // Roots the tree at the folder, or at its parent with the folder selected
  // when it lies two or more levels deep and is not the home folder.
  virtual void BrowseTo(const TDirectory& folder);

  // The file list's search field; opening puts the keyboard focus there.
  // Browsers that keep the state elsewhere store it and show or hide the
  // field when it changes.
  virtual void SetSearchFieldShown(bool shown);
  bool ShowSearchField() const;
  void OpenSearchField();
  void CloseSearchField();

  // The file list, or the tree when it is shown and the list is empty.
  void FocusBrowser();
  // What the browser adds to its window's tab order: the tree, then the
  // file list, each while shown.
  TList<TFocusRootView*> VisibleLists() const;
  void ToggleListFocus();
  // 0 previous, 1 next, 2 collapse, 3 expand, 4 page up, 5 page down,
  // 6 first, 7 last.
  void NavigateSelection(int32_t command);
  void SelectAllFiles();
  void LoadSelectedFiles(bool withOptions);
  void SelectCurrentDirAsRoot();
  void SwitchToParentRoot();
  void RenameSelected();
  void CreateNewDirectory();
  void DeleteSelected();
  void RevealSelected();

  // Runs a waiting rescan once the browser is shown in a main frame.
  void Refresh() override;
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;

  // The system changed files in the folder.
  void OnFileSystemChanged(const TDirectory& folder);

 private:
  bool TreeHasFocus() const;
  bool FileListHasFocus() const;
  // Focuses the file list; a first row is selected without pre-listening.
  void FocusFileList();
  void FocusTree();

  bool mRescanPending = true;
  TSortOption mSortOption = kSortAlphabetic;
  bool mShowSize = false;
  bool mShowModificationDate = false;
  bool mShowAllFiles = false;
};

// A click that takes the focus whatever the focus lock says: the middle
// button alone, or Alt alone among the modifiers.
bool IsFocusLockExemptClick(int32_t flags);
// The focus lock of the base views' preferences.
bool FocusLockedToMiddleFrame();

}  // namespace velmora
