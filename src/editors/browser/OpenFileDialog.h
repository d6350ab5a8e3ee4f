#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "editors/browser/DiskBrowserView.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TButton;
class TDirectoryListView;
class TDrivesToolbarView;
class TFileListView;
class TObserver;
class TOpenFileDialog;
class TPopUpMenu;
class TTextField;

// The browser the toolkit's file dialog lends its tree and list: never
// shown, it answers from the dialog's state.
class TOpenFileFileListParentView : public TDiskBrowserView {
 public:
  explicit TOpenFileFileListParentView(TOpenFileDialog* dialog);
  ~TOpenFileFileListParentView() override;

  TFileListView* FileListView() const override;
  TDirectoryListView* DirectoryListView() const override;
  void LoadFiles(const TStringList& paths, bool optionsFromControl, bool withOptions) override;
  void FileSelected(const TDirectory& folder, const TString& name, bool explicitly) override;
  // What the type popup shows, so that a sort change keeps it.
  TStringList FileFilters() const override;
  void ContentsRescanned() override;
  TSortOption SortOption() const override;
  void SetSortOption(TSortOption option) override;
  bool ShowSize() const override;
  void SetShowSize(bool show) override;
  bool ShowModificationDate() const override;
  void SetShowModificationDate(bool show) override;
  bool ShowAllFiles() const override;
  void SetShowAllFiles(bool /*show*/) override {}
  // The dialog's folder follows a location button.
  void BrowseTo(const TDirectory& folder) override;

 private:
  TWeakPtr<TOpenFileDialog> mpDialog;
};

// The toolkit's own modal file dialog: choose a folder (mode 0), open
// files (1) or save a file (2), in a tree or a file list beside the
// locations. Runs in the GUI role of the calling thread.
class TOpenFileDialog : public TDialog {
 public:
  enum TMode : int32_t { kChooseFolder = 0, kOpenFiles = 1, kSaveFile = 2 };
  static constexpr int32_t kListWidth = 376;
  static constexpr int32_t kListHeight = 280;

  TOpenFileDialog(TMode mode, const TStringList& fileTypes, const TDirectory& startFolder,
                  const TString& defaultFileName, const TString& title,
                  bool allowMultipleSelection);
  ~TOpenFileDialog() override;

  // The result once the modal run ended; in save mode it may ask before
  // an existing file is replaced.
  TStringList SelectedPaths();

  // The tree, the file list or the name field, by mode.
  TFocusRootView* DefaultFocusView() override;

  bool CanAccept() const;
  void OkAction();
  void CancelAction();

  TMode Mode() const { return mMode; }
  bool IsCanceled() const { return mCanceled; }
  const TStringList& FileTypes() const { return mFileTypes; }
  TObservableBaseType<int>& FileTypeIndex() { return mFileTypeIndex; }
  TObservableBaseType<TString>& FileName() { return mFileName; }
  TObservableBaseType<TDirectory>& Directory() { return mDirectory; }
  TObservableBaseType<int>& SortOptionValue() { return mSortOption; }
  TTextField* FileNameField() const { return mpFileNameField.Get(); }
  TOpenFileFileListParentView* ParentView() const { return mpParentView.Get(); }
  TFileListView* FileList() const { return mpFileListView.Get(); }
  TDirectoryListView* DirectoryList() const { return mpDirectoryListView.Get(); }
  TNodeListPreset* DirectoryPreset() const { return mpDirectoryPreset.Get(); }
  TDrivesToolbarView* DrivesToolbar() const { return mpDrivesToolbar.Get(); }
  TPopUpMenu* FileTypePopUp() const { return mpFileTypePopUp.Get(); }
  TButton* OkButton() const { return mpOkButton.Get(); }

  // ---- the hooks the file services call
  static TDirectory BrowseForFolderHook(const TDirectory& startFolder, const TString& title);
  static TString OpenFileHook(const TStringList& fileTypes, const TDirectory& startFolder,
                              const TString& title);
  static TStringList OpenMultipleFilesHook(const TStringList& fileTypes,
                                           const TDirectory& startFolder, const TString& title);
  static TString SaveFileHook(const TStringList& fileTypes, const TDirectory& startFolder,
                              const TString& defaultFileName, const TString& title);

 private:
  friend class TOpenFileFileListParentView;
  class TDialogStateObserver;

  static bool ListKeyHandler(void* dialog, const TKeyboardKey& key, int32_t released, bool repeat);
  static bool NameFieldKeyHandler(void* dialog, const TKeyboardKey& key, int32_t released,
                                  bool repeat);
  void BuildContent(const TString& title);
  void OnDirectoryChanged(TObservable* sender, TNotificationKind kind);
  void OnListingChanged(TObservable* sender, TNotificationKind kind);
  void RebuildTree();
  void UpdateListing();
  // The filters the popup's entry lists.
  TStringList ShownFilters() const;
  // Enters the folder or takes the file at the path; false for neither.
  bool EnterOrTake(const TString& path);
  void ReturnInList();
  void FocusList();

  // The dialog's views; released in reverse order, the name field last.
  TPtr<TTextField> mpFileNameField;
  TPtr<TOpenFileFileListParentView> mpParentView;
  TPtr<TFileListView> mpFileListView;
  TPtr<TDirectoryListView> mpDirectoryListView;
  TPtr<TNodeListPreset> mpDirectoryPreset;
  TMode mMode;
  bool mAllowMultipleSelection;
  bool mCanceled = true;
  TStringList mFileTypes;
  TObservableBaseType<int> mFileTypeIndex{1};
  TObservableBaseType<TString> mFileName;
  TObservableBaseType<TDirectory> mDirectory;
  TObservableBaseType<int> mSortOption;
  bool mShowSize = false;
  bool mShowModificationDate = false;
  TPtr<TDrivesToolbarView> mpDrivesToolbar;
  TPtr<TPopUpMenu> mpFileTypePopUp;
  TPtr<TButton> mpOkButton;
  // Hears the folder, the type entry and the sort option.
  TPtr<TObserver> mpStateObserver;
};

// The process-wide remembered folders: the folder a dialog for these file
// types was first confirmed in, empty when none.
TString RememberedDialogFolder(const TStringList& fileTypes);
void ClearRememberedDialogFolders();
// What the next dialog starts from: the last sort option and column flags.
struct TOpenFileDialogListing {
  int mSortOption = 0;
  bool mShowSize = false;
  bool mShowModificationDate = false;
};
TOpenFileDialogListing LastOpenFileDialogListing();
void SetLastOpenFileDialogListing(const TOpenFileDialogListing& listing);

}  // namespace velmora
