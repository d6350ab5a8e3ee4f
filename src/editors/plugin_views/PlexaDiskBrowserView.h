#pragma once

#include <cstdint>

#include "editors/browser/DiskBrowserView.h"
#include "editors/plugin_views/PlexaViewsHost.h"
#include "editors/plugin_views/VelmoraFileListNodes.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TButton;
class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TTextField;
template <typename T>
class TSwitchButtonField;

// The plug-in window's disk browser: files in three categories, each with
// its own folder, filter, sort, columns and search kept in the plug-in's
// preferences; a flat list with ".." over a hidden folder model; loading by
// kind into the instrument with the editor tab that shows it; prehearing;
// the save row of the instrument or the selected sample. GUI role.
class TPlexaDiskBrowserView : public TDiskBrowserView {
 public:
  enum TFileCategory : int32_t {
    kCategoryInstrument = 0,
    kCategorySample = 1,
    kCategoryOther = 2,
    kCategoryCount = 3
  };
  static const char* const kFileCategoryNames[kCategoryCount];
  using TCategoryValue = TObservableNamedEnum<TFileCategory, kFileCategoryNames>;
  static constexpr int32_t kRowHeight = 14;
  static constexpr int32_t kSaveButtonWidth = 46;
  // The key code of Escape, polled between the files of a load.
  static constexpr int32_t kEscapeKeyCode = 91;

  TPlexaDiskBrowserView();
  ~TPlexaDiskBrowserView() override;

  int32_t Category() const { return mCategory.Value(); }
  TCategoryValue& CategoryValue() { return mCategory; }
  // Returns to the category's own last folder.
  void SetCategory(int32_t category);
  // A category button: keeps the folder on screen.
  void OnCategoryButtonPressed(int32_t category);
  // Binds again to the preference lists' present elements.
  void AttachPreferences();

  // The save row's text of the current category.
  TString SaveFileName() const;
  void SetSaveFileName(const TString& name);
  // "*.xvmi", "*.wav", or none for "Other".
  TString SaveWildcard() const;
  TStringList LoadWildcards() const;

  // Paths of files load (one step each through the file handler); a single
  // folder is browsed into.
  void OpenFiles(const TStringList& paths, bool controlDecides, bool importDialog);
  void PrehearFile(const TDirectory& folder, const TString& name, bool force);
  // Empties the prehear sample once nothing plays it any more.
  void ReleaseIdlePrehearSample();
  void OnUpwardsButton();
  void OnSaveButton();

  TTextField& SaveField() const { return *mpSaveField; }
  TButton& SaveButton() const { return *mpSaveButton; }
  TButton& UpwardsButton() const { return *mpUpwardsButton; }
  TSwitchButtonField<int>& CategorySwitch() const { return *mpCategorySwitch; }
  TView& SaveColumn() const;

  // ---- the browser frame's hooks
  TFileListView* FileListView() const override;
  TDirectoryListView* DirectoryListView() const override;
  TDirectory LibraryDirectory() const override;
  TDirectory UserLibraryDirectory() const override;
  TStringList FileFilters() const override { return LoadWildcards(); }
  TStringList ExtraFileFilters() const override;
  TPtr<TNodeListPreset> FolderPreset(int32_t index) override;
  TSortOption SortOption() const override;
  void SetSortOption(TSortOption option) override;
  bool ShowSize() const override;
  void SetShowSize(bool show) override;
  bool ShowModificationDate() const override;
  void SetShowModificationDate(bool show) override;
  bool ShowAllFiles() const override;
  void SetShowAllFiles(bool show) override;
  bool PrehearEnabled() const override;
  void SetPrehearEnabled(bool enabled) override;
  void SetSearchFieldShown(bool shown) override;
  void LoadFiles(const TStringList& paths, bool optionsFromControl, bool withOptions) override {
    OpenFiles(paths, optionsFromControl, withOptions);
  }
  void FileSelected(const TDirectory& folder, const TString& name, bool explicitly) override {
    PrehearFile(folder, name, explicitly);
  }
  void StopPrehearing() override;
  void PrehearIdle() override { ReleaseIdlePrehearSample(); }
  TPtr<TFileListViewNode> CreateFileNode(const TString& folder,
                                         const TPtr<TFileProperties>& entry) override;
  // Every key goes on unhandled, so the computer keyboard keeps playing.
  bool LeavesKeysToBindings(const TKeyboardKey& key, int32_t released, bool repeat) override;
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;
  bool SwallowsFocusClick(int32_t x, int32_t y, int32_t flags) const override;
  void OnResized() override;

 private:
  // Ends both ways of switching the category.
  void FinishCategorySwitch();
  void ApplySearchFieldOption();
  // Points the weak pointers at the preference lists' elements.
  void BindPreferences(bool observe);
  void OnSearchTextChanged(TObservable* sender, TNotificationKind kind);
  void OnListOptionChanged(TObservable* sender, TNotificationKind kind);
  void OnSearchFieldOptionChanged(TObservable* sender, TNotificationKind kind);
  void OnColumnOptionChanged(TObservable* sender, TNotificationKind kind);
  void OnPrehearSampleFilesChanged(TObservable* sender, TNotificationKind kind);
  // Loads the paths (no folder among them navigates).
  void LoadPaths(const TStringList& paths, bool importDialog);
  void ShowLoadedKind(int32_t kind, bool drumKit);

  TPtr<TDynamicColumnLayoutView> mpMainColumn;
  TPtr<TDynamicRowLayoutView> mpCategoryRow;
  TPtr<TDynamicColumnLayoutView> mpSaveColumn;
  TPtr<TDirectoryListView> mpDirectoryList;
  TPtr<TFileListView> mpFileList;
  TPtr<TSwitchButtonField<int>> mpCategorySwitch;
  TPtr<TButton> mpUpwardsButton;
  TPtr<TTextField> mpSaveField;
  TPtr<TButton> mpSaveButton;
  TCategoryValue mCategory;
  TString mSaveNames[kCategoryCount];
  TWeakPtr<TNodeListPreset> mLastBrowsed[kCategoryCount];
  TWeakPtr<TPlexaDiskBrowserPrefs::TSortOptionValue> mSortOptions[kCategoryCount];
  TWeakPtr<TObservableBaseType<bool>> mShowAll[kCategoryCount];
  TWeakPtr<TObservableBaseType<bool>> mShowSize[kCategoryCount];
  TWeakPtr<TObservableBaseType<bool>> mShowDate[kCategoryCount];
  TWeakPtr<TObservableBaseType<bool>> mShowSearchField[kCategoryCount];
  TWeakPtr<TObservableBaseType<TString>> mSearchStrings[kCategoryCount];
  TVelmoraFileNodeChooser mNodeChooser;
  // While a switch or load rewrites the search text itself.
  bool mStoringSearchText = false;
};

}  // namespace velmora
