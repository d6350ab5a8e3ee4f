#pragma once

#include <functional>

#include "foundation/files/Directory.h"
#include "foundation/files/FileProperties.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/NodeListPreset.h"
#include "gui/views/NodeListView.h"

namespace velmora {

class TDiskBrowserView;

// One folder row. Folded, it only knows whether it has sub-folders; each
// unfold lists them anew, keeping the rows (and unfolding) of folders that
// are still there.
class TDirectoryNode : public TNodeListViewNode {
 public:
  TDirectoryNode(const TDirectory& path, const TPtr<TFileProperties>& properties);
  ~TDirectoryNode() override;

  const TDirectory& Path() const { return mPath; }
  bool HasSubdirectories() const { return mHasSubFolders; }
  // Re-asks for sub-folders when folded, else lists them.
  void Populate();

  bool HasChildren() const override { return mHasSubFolders; }
  void BuildChildren() override { Populate(); }
  // The closed folder while folded, the open one unfolded.
  TBitmap* Icon() const override;
  TBitmap* SelectedIcon() const override { return Icon(); }
  float IconOpacity() const override;

 private:
  bool mHasSubFolders = false;
  TDirectory mPath;
  TPtr<TFileProperties> mpProperties;
};

// The root row: named by its full path, which the view shortens in the
// middle as it draws it.
class TDirectoryRootNode : public TDirectoryNode {
 public:
  explicit TDirectoryRootNode(const TDirectory& path);
};

// The folder pane of a disk browser: a tree of folders below one root,
// listed as they unfold. Its state (root, unfolding, selected folder) is
// kept in the bound preset. GUI role.
class TDirectoryListView : public TNodeListView {
 public:
  using TDirectorySelectedCallback = std::function<void(const TDirectory&)>;

  TDirectoryListView(TDiskBrowserView* browser, const TPtr<TNodeListPreset>& preset);
  ~TDirectoryListView() override;

  TNodeListPreset* CurrentPreset() const { return mpPreset.Get(); }
  bool SetPreset(const TPtr<TNodeListPreset>& preset);
  // Binds the preset but rebuilds from the state of the other, which the
  // bound preset then takes.
  bool SetPresetKeepingState(const TPtr<TNodeListPreset>& preset, const TNodeListPreset& state);
  // Applies the preset's tree or folder; false (and no change) when its
  // folder does not exist.
  bool Rebuild(const TNodeListPreset& preset);
  // Lists every unfolded folder again; a vanished root re-roots at the
  // nearest existing parent, else "/", else an empty root.
  void RefreshTree();

  TDirectory RootDirectory() const;
  TDirectory SelectedDirectory() const;
  bool IsDirectoryExpanded(const TDirectory& folder) const;
  void AddDirectorySelectedCallback(const TDirectorySelectedCallback& callback);
  void DisableBrowserEntries() { mBrowserEntries = false; }
  bool HasBrowserEntries() const { return mBrowserEntries; }

  bool CanGoToParent() const;
  void GoToParent();
  void SetSelectedAsRoot();
  // Selects the folder's row (centred when it was out of sight), else the
  // first row.
  void SelectDirectory(const TDirectory& folder);
  void RevealSelected();
  // Asks, then sends the selected folder to the Recycle Bin.
  void DeleteSelected();

  // With one selected folder: a new sub-folder of it, or a new name for
  // it (the root too, by its own name in its parent; "/" has none).
  void CreateNewDirectory();
  void RenameSelected();
  // "Disk Browser Directories": empty without a selected folder.
  TMenuEntry::TEntries ContextMenuEntries();
  // At the point in the window; nothing without a selected folder.
  void ShowContextMenu(const TPoint& at);

  TKeyBindingScope KeyBindingScope() const override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void OnSelectionChanged() override;
  void OnRowActivated(int32_t index, int32_t flags) override;
  void OnTreeChanged() override { RefreshTree(); }
  // Over the root row: its whole path while the row shows it shortened.
  TString ToolTip() const override;

 protected:
  // The root row's path gives way in the middle, so that its end (the
  // folder's own name) stays readable.
  void DrawRowText(TSurface& surface, const TPoint& point, int32_t width, int32_t row,
                   const TColor& textColor, const TColor& backColor, TFontRole role) override;

 private:
  void NotifyDirectorySelected(const TDirectory& folder);
  TDirectoryNode* SelectedDirectoryNode() const;
  void RecoverVanishedRoot();

  TList<TDirectorySelectedCallback> mCallbacks;
  TPtr<TNodeListPreset> mpPreset;
  TDiskBrowserView* mpBrowser = nullptr;
  bool mRecovering = false;
  bool mBrowserEntries = true;
  bool mRootTextShortened = false;
};

}  // namespace velmora
