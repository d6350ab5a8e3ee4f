#pragma once

#include <cstdint>
#include <functional>

#include "editors/browser/DiskBrowserSortOption.h"
#include "foundation/files/Directory.h"
#include "foundation/files/FileProperties.h"
#include "gui/views/NodeListViewNode.h"

namespace velmora {

// A file row of the file list: the folder that holds the file (ending in
// the separator) and its directory entry. Kinds of documents derive their
// own rows from it.
class TFileListViewNode : public TNodeListViewNode {
 public:
  TFileListViewNode(const TString& folder, const TPtr<TFileProperties>& entry);

  const TFileProperties& Entry() const { return *mpEntry; }
  const TString& Folder() const { return mFolder; }
  TString FullPath() const { return mFolder + Name(); }

 private:
  TString mFolder;
  TPtr<TFileProperties> mpEntry;
};

// A folder row, listed only in the listing mode with folders; the ".."
// row has no entry.
class TFlatDirectoryNode : public TNodeListViewNode {
 public:
  // The ".." row.
  TFlatDirectoryNode(const TString& folder, const TString& name);
  TFlatDirectoryNode(const TString& folder, const TPtr<TFileProperties>& entry);

  ~TFlatDirectoryNode() override;

  bool IsParentRow() const { return !mpEntry; }
  const TString& Folder() const { return mFolder; }
  TBitmap* Icon() const override;
  TBitmap* SelectedIcon() const override;
  // Hidden and system folders are drawn fainter.
  float IconOpacity() const override;
  // The rows alive, which hold the shared folder bitmaps.
  static int32_t LiveCount();

 private:
  TString mFolder;
  TPtr<TFileProperties> mpEntry;
};

// A file row with the audio-file icon.
class TAudioFileNode : public TFileListViewNode {
 public:
  TAudioFileNode(const TString& folder, const TPtr<TFileProperties>& entry);
  ~TAudioFileNode() override;

  TBitmap* Icon() const override;
  TBitmap* SelectedIcon() const override { return Icon(); }
  static int32_t LiveCount();
};

// "0 KB", "1 KB", "1.000 KB": kilobytes rounded up, a dot before the last
// three digits from 1000 on.
TString FileListSizeText(int64_t bytes);

// Whether a directory entry is listed: never a system entry, a hidden one
// only while the shell shows hidden files.
// The folder icons of both lists, loaded with their first user and
// released with the last.
void AddFolderIconUser();
void RemoveFolderIconUser();
TBitmap* FolderIcon(bool open);

bool IsBrowsableEntry(const TFileProperties& entry);

// The row the browser makes for one listed file of the folder.
using TFileNodeMaker = std::function<TPtr<TFileListViewNode>(const TString& folder,
                                                             const TPtr<TFileProperties>& entry)>;

// The file list's root: reads one folder into rows, folder rows first
// (".." leading them) and then the file rows in the sort order. A refresh
// (BuildChildren) keeps the row objects of files whose name, date and time
// did not change. GUI role.
class TFileListRootNode : public TNodeListViewNode {
 public:
  enum TListingMode : int32_t { kFilesOnly = 0, kFilesAndFolders = 1 };

  // Reads the folder at once when it exists.
  TFileListRootNode(TFileNodeMaker fileNodeMaker, TListingMode listingMode,
                    const TDirectory& folder, const TString& text, const TStringList& patterns,
                    bool showAll, TDiskBrowserSortOption sortOption);

  bool HasChildren() const override { return mHasEntries; }
  void BuildChildren() override;

  const TDirectory& Folder() const { return mFolder; }
  const TStringList& Patterns() const { return mPatterns; }
  bool ShowsAllFiles() const { return mShowAll; }
  TListingMode ListingMode() const { return mListingMode; }
  TDiskBrowserSortOption SortOption() const { return mSortOption; }

 private:
  void AddFolderRows(const TFilePropertiesList& folders);
  void AddFileRows(const TFilePropertiesList& entries, const TList<TPtr<TFileListViewNode>>& kept);
  void SortFileRows(TList<TPtr<TFileListViewNode>>& rows) const;

  bool mHasEntries = false;
  TListingMode mListingMode = kFilesOnly;
  TDirectory mFolder;
  TStringList mPatterns;
  bool mShowAll = false;
  TDiskBrowserSortOption mSortOption = kSortAlphabetic;
  TFileNodeMaker mFileNodeMaker;
};

}  // namespace velmora
