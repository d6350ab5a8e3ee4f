#pragma once

#include <cstdint>

#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "foundation/threads/Singleton.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/NodeListView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

class TDynamicColumnLayoutView;
class TMultilineTextView;
class TPresetChooserDialog;
class TRecolorableBitmap;
class TTextView;
class TWindowResizeCorner;

// The preset browser's root view: the libraries as a folder tree, the
// presets of the selected folder in a searchable list, and the selected
// preset's name and description with the window's options. Activation
// loads a preset into the chooser's document. GUI role.
class TPresetChooserDialogMainFrameView : public TMainFrameView {
 public:
  class TFolderNode;
  class TPresetNode;
  class TFolderNodeListView;
  class TPresetNodeListView;

  TPresetChooserDialogMainFrameView(TViewWindow* window, TPresetChooserView* chooser);
  ~TPresetChooserDialogMainFrameView() override;

  TPresetChooserView& Chooser() const { return *mpChooser; }
  // The outer column's minimum size: the window's minimum client size.
  TSurfaceSize MinimumSize() const { return mMinimumSize; }
  TNodeListView& FolderList() const;
  TNodeListView& PresetList() const;
  TTextView* TitleView() const { return mpTitle.Get(); }
  TMultilineTextView* DescriptionView() const { return mpDescription.Get(); }

  void RebuildFolderTree();
  void RebuildPresetList();
  // True when the selection was set from the document's preset.
  bool SelectCurrentPreset();
  void UpdateDescription();
  void LoadPreset(const TPresetInfoAndIndex& info);
  // Asks for the new name in a string prompt owned by the dialog.
  void RenamePreset(const TPresetInfoAndIndex& info);
  void DeletePreset(const TPresetInfoAndIndex& info);
  void CloseDialog();
  // The context menus of the two lists for their selected rows; the
  // preset list's is empty without a selected preset.
  TMenuEntry::TEntries FolderMenuEntries();
  TMenuEntry::TEntries PresetMenuEntries();
  // The preset of the selected row; index -1 without one.
  TPresetInfoAndIndex SelectedPreset() const;

  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void OnResized() override;

 private:
  void OnPresetSelectionChanged(TObservable* sender, TNotificationKind kind);
  void OnFolderSelectionChanged(TObservable* sender, TNotificationKind kind);
  void OnPresetListChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TViewWindow> mWindow;
  TPtr<TDynamicColumnLayoutView> mpOuterColumn;
  TPtr<TFolderNodeListView> mpFolderList;
  TPtr<TPresetNodeListView> mpPresetList;
  TPtr<TTextView> mpTitle;
  TPtr<TMultilineTextView> mpDescription;
  TPtr<TWindowResizeCorner> mpResizeCorner;
  TPtr<TPresetChooserView> mpChooser;
  TSurfaceSize mMinimumSize;
  bool mSelectingCurrentPreset = false;
};

// The preset browser window, at most one per instance: a new one is the
// instance's current one until it goes. Placed below its chooser inside
// the work area, at the remembered size. GUI role.
class TPresetChooserDialog : public TGloballyAccessible<TPresetChooserDialog>, public TViewWindow {
 public:
  explicit TPresetChooserDialog(TPresetChooserView* chooser);
  ~TPresetChooserDialog() override;

  TPresetChooserDialogMainFrameView& MainFrame() const { return *mpMainFrame; }
  // Notes the size while neither minimised nor maximised.
  void OnClientResized() override;
  // Keeps the last size it had while neither minimised nor maximised (the
  // native window is gone by now, so its state can't be asked).
  void OnDestroy() override;

 private:
  TPtr<TPresetChooserDialogMainFrameView> mpMainFrame;
  TSurfaceSize mNormalSize;
};

}  // namespace velmora
