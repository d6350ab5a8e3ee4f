#pragma once

#include <cstdint>

#include "editors/browser/DiskBrowserSortOption.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/Singleton.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/NodeListPreset.h"

namespace velmora {

class TDirectoryListView;

// The frame every disk browser derives from: the instance's current
// browser, the folder presets with their messages, the key bindings'
// actions and lazy rescans. A concrete browser makes the directory tree and
// hands it out. The newest living browser is current; when it goes, the
// one made before it is current again. GUI role.
class TDiskBrowserView : public TGloballyAccessible<TDiskBrowserView>, public TFocusRootView {
 public:
  using TSortOption = TDiskBrowserSortOption;
  static constexpr int32_t kFolderPresetCount = 4;

  TDiskBrowserView();
  ~TDiskBrowserView() override;

  // Null without a living browser.
  static TDiskBrowserView* Current() { return Instance(); }

  virtual TDirectoryListView* DirectoryListView() const = 0;

  virtual TDirectory LibraryDirectory() const { return TDirectory(); }
  virtual TDirectory UserLibraryDirectory() const { return TDirectory(); }
  virtual void StopPrehearing() {}
  virtual bool LeavesKeysToBindings(const TKeyboardKey& /*key*/, bool /*released*/,
                                    bool /*repeat*/) const {
    return false;
  }
  virtual void ContentsRescanned() {}
  // A new, empty preset at each call; concrete browsers hand out the ones
  // their preferences own.
  virtual TPtr<TNodeListPreset> FolderPreset(int32_t index);
  virtual TSortOption SortOption() const { return mSortOption; }
  virtual void SetSortOption(TSortOption option) { mSortOption = option; }

  // Lists the tree's root again; on a hidden browser only marks a rescan
  // for the next refresh while shown.
  void Rescan();
  bool IsRescanPending() const { return mRescanPending; }
  // Index 0 to 3; messages count from 1.
  void RecallFolderPreset(int32_t index);
  void StoreFolderPreset(int32_t index);
  // Roots the tree at the folder, or at its parent with the folder selected
  // when it lies two or more levels deep and is not the home folder.
  void BrowseTo(const TDirectory& folder);

  bool HoldsKeyboardFocus() const;
  // Gives the tree the focus and a selected row, when the tree is shown.
  void FocusBrowser();
  void ToggleListFocus();
  // 0 previous, 1 next, 2 collapse, 3 expand, 4 page up, 5 page down,
  // 6 first, 7 last.
  void NavigateSelection(int32_t command);
  // Both act on the file list, which joins the frame next.
  void SelectAllFiles() {}
  void LoadSelectedFiles(bool /*withOptions*/) {}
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

  bool mRescanPending = true;
  TSortOption mSortOption = kSortAlphabetic;
};

// A click that takes the focus whatever the focus lock says: the middle
// button alone, or Alt alone among the modifiers.
bool IsFocusLockExemptClick(int32_t flags);
// The focus lock of the base views' preferences.
bool FocusLockedToMiddleFrame();

// An entry the lists show: never a system entry, a hidden one only while
// hidden files are shown.
bool IsBrowsableEntry(const TFileProperties& properties);

}  // namespace velmora
