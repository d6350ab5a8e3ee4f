#include "editors/browser/FileListNodes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/system/SystemServices.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

TFileListViewNode::TFileListViewNode(const TString& folder, const TPtr<TFileProperties>& entry)
    : TNodeListViewNode(entry->mName), mFolder(folder), mpEntry(entry) {}

namespace {

struct TFolderBitmaps {
  TPtr<TRecolorableBitmap> mpClosed;
  TPtr<TRecolorableBitmap> mpOpen;
};

TPtr<TRecolorableBitmap> LoadKeyedIcon(const char16_t* path) {
  TPtr<TRecolorableBitmap> bitmap = LoadSkinBitmap<TRecolorableBitmap>(TString(path));
  if (bitmap) {
    bitmap->SetColorKey(true, TColor{0, 0, 0});
  }
  return bitmap;
}

TFolderBitmaps LoadFolderBitmaps() {
  return TFolderBitmaps{LoadKeyedIcon(u"Icons/Folder_closed.bmp"),
                        LoadKeyedIcon(u"Icons/Folder_open.bmp")};
}

// Loaded with the first folder row, released with the last.
TSharedSkinBitmaps<TFolderBitmaps>& FolderBitmaps() {
  static TSharedSkinBitmaps<TFolderBitmaps> sBitmaps(&LoadFolderBitmaps);
  return sBitmaps;
}

struct TAudioFileBitmap {
  TPtr<TRecolorableBitmap> mpIcon;
};

TAudioFileBitmap LoadAudioFileBitmap() {
  return TAudioFileBitmap{LoadKeyedIcon(u"Icons/Browser_AudioFile.bmp")};
}

TSharedSkinBitmaps<TAudioFileBitmap>& AudioFileBitmap() {
  static TSharedSkinBitmaps<TAudioFileBitmap> sBitmap(&LoadAudioFileBitmap);
  return sBitmap;
}

}  // namespace

void AddFolderIconUser() { FolderBitmaps().AddUser(); }

void RemoveFolderIconUser() { FolderBitmaps().RemoveUser(); }

TBitmap* FolderIcon(bool open) {
  const TFolderBitmaps& bitmaps = FolderBitmaps().Bitmaps();
  return open ? bitmaps.mpOpen.Get() : bitmaps.mpClosed.Get();
}

TFlatDirectoryNode::TFlatDirectoryNode(const TString& folder, const TString& name)
    : TNodeListViewNode(name), mFolder(folder) {
  FolderBitmaps().AddUser();
}

TFlatDirectoryNode::TFlatDirectoryNode(const TString& folder, const TPtr<TFileProperties>& entry)
    : TNodeListViewNode(entry->mName), mFolder(folder), mpEntry(entry) {
  FolderBitmaps().AddUser();
}

TFlatDirectoryNode::~TFlatDirectoryNode() { FolderBitmaps().RemoveUser(); }

TBitmap* TFlatDirectoryNode::Icon() const { return FolderBitmaps().Bitmaps().mpClosed.Get(); }

TBitmap* TFlatDirectoryNode::SelectedIcon() const { return FolderBitmaps().Bitmaps().mpOpen.Get(); }

int32_t TFlatDirectoryNode::LiveCount() { return FolderBitmaps().Users(); }

TAudioFileNode::TAudioFileNode(const TString& folder, const TPtr<TFileProperties>& entry)
    : TFileListViewNode(folder, entry) {
  AudioFileBitmap().AddUser();
}

TAudioFileNode::~TAudioFileNode() { AudioFileBitmap().RemoveUser(); }

TBitmap* TAudioFileNode::Icon() const { return AudioFileBitmap().Bitmaps().mpIcon.Get(); }

int32_t TAudioFileNode::LiveCount() { return AudioFileBitmap().Users(); }

float TFlatDirectoryNode::IconOpacity() const {
  const uint32_t faint = TFileProperties::kHidden | TFileProperties::kSystem;
  return mpEntry && (mpEntry->mFlags & faint) != 0 ? 0.75f : 1.0f;
}

TString FileListSizeText(int64_t bytes) {
  const int32_t kilobytes = int32_t((bytes + 1023) / 1024);
  char digits[24];
  std::snprintf(digits, sizeof digits, "%d", kilobytes);
  std::string text = digits;
  if (kilobytes >= 1000) {
    text.insert(text.size() - 3, ".");
  }
  text += " KB";
  return TString(text.c_str());
}

bool IsBrowsableEntry(const TFileProperties& entry) {
  if ((entry.mFlags & TFileProperties::kSystem) != 0) {
    return false;
  }
  return (entry.mFlags & TFileProperties::kHidden) == 0 || ShellShowsHiddenFiles();
}

namespace {

using TFileRows = TList<TPtr<TFileListViewNode>>;

// The extension the alphabetic order groups by, lower case; empty without
// one (".hidden" has none).
TString LowerExtension(const TString& name) {
  TString extension = ExtractFileExtension(name);
  extension.ToLower();
  return extension;
}

// "*.WAV" gives "wav"; "*.*" gives "*", which no extension equals.
TStringList ExtensionOrder(const TStringList& patterns) {
  TStringList order;
  for (const TString& pattern : patterns) {
    TString extension = pattern;
    const int start = extension.FindNoCase(u"*.");
    if (start >= 0) {
      extension = extension.SubString(0, start) + extension.SubString(start + 2);
    }
    extension.ToLower();
    order.Append(extension);
  }
  return order;
}

struct TAlphabeticKey {
  TPtr<TFileListViewNode> mpRow;
  TString mName;
  TString mExtension;
  int mOrder = -1;
};

bool AlphabeticLess(const TAlphabeticKey& a, const TAlphabeticKey& b) {
  if (a.mExtension == b.mExtension) {
    return a.mName.CompareNatural(b.mName) < 0;
  }
  if (a.mOrder >= 0 && b.mOrder >= 0) {
    return a.mOrder < b.mOrder;
  }
  if (a.mOrder >= 0 || b.mOrder >= 0) {
    return a.mOrder >= 0;
  }
  return a.mExtension.Compare(b.mExtension) < 0;
}

bool NewerEntry(const TFileProperties& a, const TFileProperties& b) {
  if (a.mModificationDate != b.mModificationDate) {
    return a.mModificationDate > b.mModificationDate;
  }
  return a.mModificationTime > b.mModificationTime;
}

// The kept rows by name, for a lookup that ends.
class TKeptRows {
 public:
  explicit TKeptRows(const TFileRows& rows) {
    mRows.reserve(size_t(rows.Count()));
    for (const TPtr<TFileListViewNode>& row : rows) {
      mRows.push_back({row->Name(), row});
    }
    std::sort(mRows.begin(), mRows.end(),
              [](const TNamed& a, const TNamed& b) { return a.mName.Compare(b.mName) < 0; });
  }

  TFileListViewNode* Find(const TString& name) const {
    if (mRows.empty()) {
      return nullptr;
    }
    const auto found = std::lower_bound(
        mRows.begin(), mRows.end(), name,
        [](const TNamed& row, const TString& key) { return row.mName.Compare(key) < 0; });
    return found != mRows.end() && found->mName == name ? found->mpRow.Get() : nullptr;
  }

 private:
  struct TNamed {
    TString mName;
    TPtr<TFileListViewNode> mpRow;
  };
  std::vector<TNamed> mRows;
};

}  // namespace

TFileListRootNode::TFileListRootNode(TFileNodeMaker fileNodeMaker, TListingMode listingMode,
                                     const TDirectory& folder, const TString& text,
                                     const TStringList& patterns, bool showAll,
                                     TDiskBrowserSortOption sortOption)
    : TNodeListViewNode(text),
      mListingMode(listingMode),
      mFolder(folder),
      mPatterns(patterns),
      mShowAll(showAll),
      mSortOption(sortOption),
      mFileNodeMaker(std::move(fileNodeMaker)) {
  if (mFolder.Exists()) {
    mHasEntries = true;
    SetFolded(false);
  }
}

void TFileListRootNode::BuildChildren() {
  // Only file rows are kept: a row's derived class may hold state worth
  // keeping, a folder row holds nothing.
  TFileRows kept;
  for (int i = 0; i < ChildCount(); ++i) {
    if (auto* row = dynamic_cast<TFileListViewNode*>(ChildAt(i))) {
      kept.Append(TPtr<TFileListViewNode>(row));
    }
  }
  RemoveAllChildren();
  if (mFolder.Exists()) {
    if (mListingMode == kFilesAndFolders) {
      AddFolderRows();
    }
    AddFileRows(kept);
  }
  mHasEntries = ChildCount() > 0;
}

void TFileListRootNode::AddFolderRows() {
  if (mFolder.Depth() >= 1) {
    AddChild(new TFlatDirectoryNode(mFolder.Path(), TString(u"..")));
  }
  TFilePropertiesList folders;
  mFolder.SubDirectoryProperties(folders, TString(u"*"));
  std::vector<TPtr<TFlatDirectoryNode>> rows;
  rows.reserve(size_t(folders.Count()));
  for (const TPtr<TFileProperties>& entry : folders) {
    if (IsBrowsableEntry(*entry)) {
      rows.push_back(TPtr<TFlatDirectoryNode>(new TFlatDirectoryNode(mFolder.Path(), entry)));
    }
  }
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a->Name().CompareNatural(b->Name()) < 0; });
  for (const TPtr<TFlatDirectoryNode>& row : rows) {
    AddChild(row.Get());
  }
}

void TFileListRootNode::AddFileRows(const TFileRows& kept) {
  TStringList filters;
  if (mShowAll) {
    filters.Append(TString(u"*.*"));
  } else {
    filters = mPatterns;
  }
  TFilePropertiesList entries;
  mFolder.FileProperties(entries, filters);

  // Overlapping filters list a file once per filter; it gets one row.
  std::unordered_set<std::u16string> listed;
  const bool mayRepeat = filters.Count() > 1;
  const TKeptRows keptByName(kept);
  TFileRows rows;
  for (const TPtr<TFileProperties>& entry : entries) {
    if (!IsBrowsableEntry(*entry)) {
      continue;
    }
    if (mayRepeat && !listed.insert(std::u16string(entry->mName.Chars())).second) {
      continue;
    }
    TFileListViewNode* old = keptByName.Find(entry->mName);
    if (old && old->Entry().mModificationDate == entry->mModificationDate &&
        old->Entry().mModificationTime == entry->mModificationTime) {
      old->BuildChildren();
      rows.Append(TPtr<TFileListViewNode>(old));
    } else if (mFileNodeMaker) {
      rows.Append(mFileNodeMaker(mFolder.Path(), entry));
    }
  }
  if (rows.Count() >= 2) {
    SortFileRows(rows);
  }
  for (const TPtr<TFileListViewNode>& row : rows) {
    if (row) {
      AddChild(row.Get());
    }
  }
}

void TFileListRootNode::SortFileRows(TFileRows& rows) const {
  switch (mSortOption) {
    case kSortAlphabetic: {
      const TStringList order = ExtensionOrder(mPatterns);
      std::vector<TAlphabeticKey> keys;
      keys.reserve(size_t(rows.Count()));
      for (const TPtr<TFileListViewNode>& row : rows) {
        TAlphabeticKey key;
        key.mpRow = row;
        key.mName = row->Name();
        key.mExtension = LowerExtension(key.mName);
        key.mOrder = key.mExtension.IsEmpty() ? -1 : order.IndexOf(key.mExtension);
        keys.push_back(std::move(key));
      }
      std::sort(keys.begin(), keys.end(), AlphabeticLess);
      for (size_t i = 0; i < keys.size(); ++i) {
        rows[int(i)] = keys[i].mpRow;
      }
      break;
    }
    case kSortByDate:
      rows.Sort([](const TPtr<TFileListViewNode>& a, const TPtr<TFileListViewNode>& b) {
        return NewerEntry(a->Entry(), b->Entry());
      });
      break;
    case kSortBySize:
      rows.Sort([](const TPtr<TFileListViewNode>& a, const TPtr<TFileListViewNode>& b) {
        return a->Entry().mSize > b->Entry().mSize;
      });
      break;
  }
}

}  // namespace velmora
