/*
 * Turns the contents of one folder into the rows of the file list and puts them in order. A root
 * node's BuildChildren sets aside the present file rows, reads the folder, adds the folder rows
 * and passes the file entries on to AddFileRows. That step reuses a row whose file is unchanged,
 * has the maker build the others and sorts unless the outcome is the old set. Folder rows and
 * audio rows draw shared bitmaps, whose user counts rise in the constructors and fall in the
 * destructors.
 */
#include "editors/browser/FileListNodes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/system/SystemServices.h"
#include "foundation/text/NaturalSortKey.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

// The entry is read here for the row's name and by Entry() for as long as the row lives, so it
// must not be null.
TFileListViewNode::TFileListViewNode(const TString& folder, const TPtr<TFileProperties>& entry)
    : TNodeListViewNode(entry->mName), mFolder(folder), mpEntry(entry) {}

namespace {

struct TFolderBitmaps {
  TPtr<TRecolorableBitmap> mpClosed;
  TPtr<TRecolorableBitmap> mpOpen;
};

// Black becomes the key color, so black pixels stay transparent when the icon is drawn. A null
// bitmap is passed on, and the row then has a null icon.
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
  // Built at the first call, so it does not depend on the order in which static objects of other
  // files are made.
  static TSharedSkinBitmaps<TFolderBitmaps> sBitmaps(&LoadFolderBitmaps);
  return sBitmaps;
}

struct TAudioFileBitmap {
  TPtr<TRecolorableBitmap> mpIcon;
};

TAudioFileBitmap LoadAudioFileBitmap() {
  return TAudioFileBitmap{LoadKeyedIcon(u"Icons/Browser_AudioFile.bmp")};
}

// Counted apart from the folder icons, so folder rows alone do not hold the audio bitmap.
TSharedSkinBitmaps<TAudioFileBitmap>& AudioFileBitmap() {
  static TSharedSkinBitmaps<TAudioFileBitmap> sBitmap(&LoadAudioFileBitmap);
  return sBitmap;
}

}  // namespace

// For users of the folder icons that are not rows. They share the rows' count and so show up in
// TFlatDirectoryNode::LiveCount(); each call needs one RemoveFolderIconUser().
void AddFolderIconUser() { FolderBitmaps().AddUser(); }

void RemoveFolderIconUser() { FolderBitmaps().RemoveUser(); }

// The pointer is borrowed: it holds only while a user is counted, as the bitmaps go with the last
// one.
TBitmap* FolderIcon(bool open) {
  const TFolderBitmaps& bitmaps = FolderBitmaps().Bitmaps();
  return open ? bitmaps.mpOpen.Get() : bitmaps.mpClosed.Get();
}

// mpEntry stays null here, which is how IsParentRow() knows the row.
TFlatDirectoryNode::TFlatDirectoryNode(const TString& folder, const TString& name)
    : TNodeListViewNode(name), mFolder(folder) {
  FolderBitmaps().AddUser();
}

TFlatDirectoryNode::TFlatDirectoryNode(const TString& folder, const TPtr<TFileProperties>& entry)
    : TNodeListViewNode(entry->mName), mFolder(folder), mpEntry(entry) {
  FolderBitmaps().AddUser();
}

// Both constructors add one user, so one removal balances either.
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

// One of the two flags is enough. The ".." row has no entry and is drawn at full strength.
float TFlatDirectoryNode::IconOpacity() const {
  const uint32_t faint = TFileProperties::kHidden | TFileProperties::kSystem;
  return mpEntry && (mpEntry->mFlags & faint) != 0 ? 0.75f : 1.0f;
}

TString FileListSizeText(int64_t bytes) {
  // Adding 1023 rounds up: 1 byte gives 1, 1024 give 1 and 1025 give 2.
  const int32_t kilobytes = int32_t((bytes + 1023) / 1024);
  char digits[24];
  std::snprintf(digits, sizeof digits, "%d", kilobytes);
  std::string text = digits;
  if (kilobytes >= 1000) {
    // A single dot goes in, whatever the length: 1000 gives "1.000" and 1234567 gives "1234.567".
    text.insert(text.size() - 3, ".");
  }
  text += " KB";
  return TString(text.c_str());
}

// The system flag decides first, so an entry that is both system and hidden stays out even while
// the shell shows hidden files.
bool IsBrowsableEntry(const TFileProperties& entry) {
  if ((entry.mFlags & TFileProperties::kSystem) != 0) {
    return false;
  }
  return (entry.mFlags & TFileProperties::kHidden) == 0 || ShellShowsHiddenFiles();
}

namespace {

using TFileRows = TList<TPtr<TFileListViewNode>>;

// Whether the units are the lower-case text, folded as they are compared.
bool EqualsLowered(const char16_t* units, int count, const TString& lower) {
  // The units need no terminator, as count bounds them. "WAV" with count 3 equals "wav"; against
  // "wa" the loop ends at the missing third unit, and against "wave" the last test finds a unit
  // left over.
  const char16_t* text = lower.Chars();
  for (int i = 0; i < count; ++i) {
    if (!text[i] || ToLowerChar(units[i]) != text[i]) {
      return false;
    }
  }
  return !text[count];
}

// "*.WAV" gives "wav"; "*.*" gives "*", which no extension equals.
TStringList ExtensionOrder(const TStringList& patterns) {
  // Each pattern gives one element, so an index in the result is also the pattern's index and can
  // serve as its rank.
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

// A row's place in the alphabetic order: its extension's rank, then its
// name in natural order, by the name's natural sort key.
struct TAlphabeticKey {
  // Index into the row list as it was before sorting.
  int32_t mRow = 0;
  int32_t mGroup = 0;
  // A view into the text that holds all the keys; that text must stay unchanged while the keys are
  // in use.
  std::string_view mName;
};

bool AlphabeticLess(const TAlphabeticKey& a, const TAlphabeticKey& b) {
  if (a.mGroup != b.mGroup) {
    return a.mGroup < b.mGroup;
  }
  return a.mName < b.mName;
}

// The extensions of the filters first, in the filters' order, then the
// others by their text; an empty one has no place among the filters'.
bool ExtensionGroupLess(const TString& a, int orderA, const TString& b, int orderB) {
  // With the filters wav and aif, an aif file (1) precedes a txt file (-1), while txt and mp3
  // (both -1) compare by text, so mp3 leads. Files without an extension follow the filters' groups
  // directly, because the empty text is the smallest.
  if (orderA >= 0 && orderB >= 0) {
    return orderA < orderB;
  }
  if (orderA >= 0 || orderB >= 0) {
    return orderA >= 0;
  }
  return a.Compare(b) < 0;
}

// The time counts only on equal dates. Equal stamps answer false both ways, as a sort's comparison
// must.
bool NewerEntry(const TFileProperties& a, const TFileProperties& b) {
  if (a.mModificationDate != b.mModificationDate) {
    return a.mModificationDate > b.mModificationDate;
  }
  return a.mModificationTime > b.mModificationTime;
}

// The kept rows by name, for a lookup that ends.
class TKeptRows {
 public:
  // Only the names are copied; the rows are borrowed, so the list passed in must outlive the
  // lookup. Of two rows with one name the first is found.
  explicit TKeptRows(const TFileRows& rows) {
    mNames.reserve(size_t(rows.Count()));
    mRows.reserve(size_t(rows.Count()));
    for (const TPtr<TFileListViewNode>& row : rows) {
      // Reserved: the views below stay on their names.
      mNames.push_back(row->Name());
      const TString& name = mNames.back();
      mRows.emplace(std::u16string_view(name.Chars(), size_t(name.Length())), row.Get());
    }
  }

  // The match is exact, case included: a file renamed from "kick.wav" to "Kick.wav" gets a new
  // row.
  TFileListViewNode* Find(const TString& name) const {
    const auto found = mRows.find(std::u16string_view(name.Chars(), size_t(name.Length())));
    return found != mRows.end() ? found->second : nullptr;
  }

 private:
  std::vector<TString> mNames;
  std::unordered_map<std::u16string_view, TFileListViewNode*> mRows;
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
    // HasChildren() has to answer true before the node is unfolded. BuildChildren later replaces
    // this assumption with the real result.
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
  // The references in kept carry the file rows over this removal, so they have to be collected
  // first.
  RemoveAllChildren();
  if (mFolder.Exists()) {
    TStringList filters;
    // Showing all files widens only what is read. SortFileRows still ranks by mPatterns, so the
    // filters' extensions keep their place at the top.
    if (mShowAll) {
      filters.Append(TString(u"*.*"));
    } else {
      filters = mPatterns;
    }
    // Overlapping filters would list a file once per filter; it gets one row.
    TFilePropertiesList files;
    if (mListingMode == kFilesAndFolders) {
      TFilePropertiesList folders;
      mFolder.SubDirectoryAndUniqueFileProperties(folders, files, filters);
      AddFolderRows(folders);
    } else {
      mFolder.UniqueFileProperties(files, filters);
    }
    AddFileRows(files, kept);
  }
  // A folder that has vanished ends up here without rows, and the node then reports no children.
  mHasEntries = ChildCount() > 0;
}

void TFileListRootNode::AddFolderRows(const TFilePropertiesList& folders) {
  // A folder at depth 0 has no parent to go to. The row is added ahead of the sorted ones and
  // takes no part in the sort, so it stays first.
  if (mFolder.Depth() >= 1) {
    AddChild(new TFlatDirectoryNode(mFolder.Path(), TString(u"..")));
  }
  std::vector<TPtr<TFlatDirectoryNode>> rows;
  rows.reserve(size_t(folders.Count()));
  for (const TPtr<TFileProperties>& entry : folders) {
    if (IsBrowsableEntry(*entry)) {
      rows.push_back(TPtr<TFlatDirectoryNode>(new TFlatDirectoryNode(mFolder.Path(), entry)));
    }
  }
  // Natural order compares runs of digits as numbers: "Take 2" comes before "Take 10".
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a->Name().CompareNatural(b->Name()) < 0; });
  for (const TPtr<TFlatDirectoryNode>& row : rows) {
    AddChild(row.Get());
  }
}

void TFileListRootNode::AddFileRows(const TFilePropertiesList& entries, const TFileRows& kept) {
  const TKeptRows keptByName(kept);
  TFileRows rows;
  int32_t keptCount = 0;
  for (const TPtr<TFileProperties>& entry : entries) {
    if (!IsBrowsableEntry(*entry)) {
      continue;
    }
    TFileListViewNode* old = keptByName.Find(entry->mName);
    // A file written again under the same name has another stamp and gets a new row, so state
    // derived from the old contents is not carried along.
    if (old && old->Entry().mModificationDate == entry->mModificationDate &&
        old->Entry().mModificationTime == entry->mModificationTime) {
      old->BuildChildren();
      rows.Append(TPtr<TFileListViewNode>(old));
      ++keptCount;
    } else if (mFileNodeMaker) {
      rows.Append(mFileNodeMaker(mFolder.Path(), entry));
    }
  }
  // All three counts must agree. With 5 kept rows, a deleted file leaves keptCount at 4 and an
  // added one makes 6 rows; either way the rows are sorted. The shortcut also relies on the sort
  // option staying fixed for the life of the root.
  if (keptCount == kept.Count() && keptCount == rows.Count()) {
    // The same rows from the same listing: their order is still the sorted one.
    rows = kept;
  } else if (rows.Count() >= 2) {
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
      // The few distinct extensions, ranked once.
      struct TGroup {
        TString mExtension;
        // Index among the filters, or -1 when none of them names the extension.
        int mOrder = -1;
        int32_t mRank = 0;
      };
      std::vector<TGroup> groups;
      // All names' keys in one text, each made once.
      std::string keyText;
      // Where each row's key ends in keyText. Offsets are stored because the text may move in
      // memory while it grows past its reserve.
      std::vector<size_t> keyEnds;
      std::vector<int32_t> keyGroups;
      keyText.reserve(size_t(rows.Count()) * 48);
      keyEnds.reserve(size_t(rows.Count()));
      keyGroups.reserve(size_t(rows.Count()));
      for (int32_t i = 0; i < rows.Count(); ++i) {
        const TString name = rows[i]->Name();
        AppendNaturalSortKey(name.Chars(), keyText);
        keyEnds.push_back(keyText.size());
        // "Kick.WAV" has its dot at 4, so the extension starts at 5 and is 8 - 4 - 1 = 3 units
        // long. Without a dot the length is 0.
        const int dot = FileExtensionDot(name);
        const char16_t* extension = dot < 0 ? name.Chars() : name.Chars() + dot + 1;
        const int length = dot < 0 ? 0 : name.Length() - dot - 1;
        auto group = std::find_if(groups.begin(), groups.end(), [&](const TGroup& g) {
          return EqualsLowered(extension, length, g.mExtension);
        });
        if (group == groups.end()) {
          TString lower(extension, length);
          lower.ToLower();
          // A filter "*." would shrink to an empty text; it must not claim the files without an
          // extension.
          const int place = lower.IsEmpty() ? -1 : order.IndexOf(lower);
          group = groups.insert(groups.end(), TGroup{lower, place, 0});
        }
        keyGroups.push_back(int32_t(group - groups.begin()));
      }
      // Indexes are sorted instead of the groups, since keyGroups refers to the groups by
      // position. With the filters wav and aif and groups found as txt, aif, wav, ranked becomes
      // 2, 1, 0, and txt gets rank 2, aif 1, wav 0.
      std::vector<int32_t> ranked(groups.size());
      for (size_t i = 0; i < ranked.size(); ++i) {
        ranked[i] = int32_t(i);
      }
      std::sort(ranked.begin(), ranked.end(), [&](int32_t a, int32_t b) {
        return ExtensionGroupLess(groups[size_t(a)].mExtension, groups[size_t(a)].mOrder,
                                  groups[size_t(b)].mExtension, groups[size_t(b)].mOrder);
      });
      for (size_t rank = 0; rank < ranked.size(); ++rank) {
        groups[size_t(ranked[rank])].mRank = int32_t(rank);
      }
      std::vector<TAlphabeticKey> keys(size_t(rows.Count()));
      // Each key starts where the one before ended: ends of 5 and 9 give the ranges 0 to 5 and 5
      // to 9. The views are made only now that keyText is complete.
      for (size_t i = 0, start = 0; i < keys.size(); start = keyEnds[i++]) {
        keys[i] = TAlphabeticKey{int32_t(i), groups[size_t(keyGroups[i])].mRank,
                                 std::string_view(keyText).substr(start, keyEnds[i] - start)};
      }
      std::sort(keys.begin(), keys.end(), AlphabeticLess);
      // The copy keeps a reference to each row while the slots of rows are overwritten.
      const TFileRows unsorted = rows;
      for (size_t i = 0; i < keys.size(); ++i) {
        rows[int(i)] = unsorted[keys[i].mRow];
      }
      break;
    }
    case kSortByDate:
      // Newest first, and in the next case largest first; neither groups the rows by extension.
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
