/*
 * Turns the files of a folder into list rows, where the name alone decides which node class Make
 * builds. Document rows fetch an icon of their own, while the two zipped kinds share one icon per
 * kind through a holder that counts its users. An archive row reads its zip when BuildChildren
 * runs unfolded and adds one child per audio entry, putting back child rows of the previous
 * listing that still match. Child names join the archive's name and the entry's path with
 * kArchiveEntrySeparator, and ArchiveEntryDisplayText relies on that layout to shorten them.
 */
#include "editors/plugin_views/VelmoraFileListNodes.h"

#include "files/FileKinds.h"
#include "files/audio/AudioFile.h"
#include "foundation/files/FileExtensionFilters.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

TVelmoraDocumentFileNode::TVelmoraDocumentFileNode(const TString& folder,
                                                   const TPtr<TFileProperties>& entry,
                                                   const char16_t* iconPath)
    : TFileListViewNode(folder, entry), mpIcon(LoadKeyedSkinIcon(TString(iconPath))) {}

TVelmoraDocumentFileNode::~TVelmoraDocumentFileNode() = default;

TBitmap* TVelmoraDocumentFileNode::Icon() const { return mpIcon.Get(); }

TVelmoraInstrumentFileNode::TVelmoraInstrumentFileNode(const TString& folder,
                                                       const TPtr<TFileProperties>& entry)
    : TVelmoraDocumentFileNode(folder, entry, u"Icons/Browser_VelmoraInstrumentFile.bmp") {}

TVelmoraDeviceChainFileNode::TVelmoraDeviceChainFileNode(const TString& folder,
                                                         const TPtr<TFileProperties>& entry)
    : TVelmoraDocumentFileNode(folder, entry, u"Icons/Browser_VelmoraDeviceChainFile.bmp") {}

TVelmoraModulationSetFileNode::TVelmoraModulationSetFileNode(const TString& folder,
                                                             const TPtr<TFileProperties>& entry)
    : TVelmoraDocumentFileNode(folder, entry, u"Icons/Browser_VelmoraModulationSetFile.bmp") {}

TVelmoraPhraseFileNode::TVelmoraPhraseFileNode(const TString& folder,
                                               const TPtr<TFileProperties>& entry)
    : TVelmoraDocumentFileNode(folder, entry, u"Icons/Browser_VelmoraPhraseFile.bmp") {}

TVelmoraThemeFileNode::TVelmoraThemeFileNode(const TString& folder,
                                             const TPtr<TFileProperties>& entry)
    : TVelmoraDocumentFileNode(folder, entry, u"Icons/Browser_VelmoraThemeFile.bmp") {}

namespace {

// The bitmap set that one TSharedSkinBitmaps holder manages, here a single icon.
struct TArchiveIcon {
  TPtr<TRecolorableBitmap> mpIcon;
};

TArchiveIcon LoadSongArchiveIcon() {
  return TArchiveIcon{LoadKeyedSkinIcon(TString(u"Icons/Browser_VelmoraSongFile.bmp"))};
}

TArchiveIcon LoadInstrumentArchiveIcon() {
  return TArchiveIcon{LoadKeyedSkinIcon(TString(u"Icons/Browser_VelmoraInstrumentFile.bmp"))};
}

// The holder is built at the first call and is given the loader's address, not a loaded bitmap.
// Songs and instruments have separate holders, so their user counts stay apart.
TSharedSkinBitmaps<TArchiveIcon>& SongArchiveIcon() {
  static TSharedSkinBitmaps<TArchiveIcon> sIcon(&LoadSongArchiveIcon);
  return sIcon;
}

TSharedSkinBitmaps<TArchiveIcon>& InstrumentArchiveIcon() {
  static TSharedSkinBitmaps<TArchiveIcon> sIcon(&LoadInstrumentArchiveIcon);
  return sIcon;
}

// The kept row of the entry: searched from the entry's own place onwards,
// wrapping once.
TFileListViewNode* KeptEntryRow(const TList<TPtr<TFileListViewNode>>& kept, int32_t start,
                                const TString& name, const TZipEntryInfo& info) {
  // The start is the entry's index in the archive, which also counts skipped entries, so it may
  // pass the end of the kept rows and is wrapped. With 3 kept rows, entry 4 tries rows 1, 2 and 0.
  // With none kept the loop never runs, so there is no modulo by zero.
  const int32_t count = kept.Count();
  for (int32_t step = 0; step < count; ++step) {
    TFileListViewNode* row = kept[(start + step) % count].Get();
    const TFileProperties& entry = row->Entry();
    // Name, time and date must all agree. An entry that was rewritten with a new time stamp misses
    // here and gets a new row with new properties.
    if (entry.mName == name && entry.mModificationTime == info.mTime &&
        entry.mModificationDate == info.mDate) {
      return row;
    }
  }
  return nullptr;
}

}  // namespace

void TArchiveAudioFileListNode::BuildChildren() {
  // A folded row leaves its children and mHasChildren as they are and does not touch the disk.
  if (IsFolded()) {
    return;
  }
  // These references keep the old rows alive across RemoveAllChildren, so that ListArchive can add
  // them again. The cast holds because ListArchive adds only TFileListViewNode types.
  TList<TPtr<TFileListViewNode>> kept;
  for (int i = 0; i < ChildCount(); ++i) {
    kept.Append(TPtr<TFileListViewNode>(static_cast<TFileListViewNode*>(ChildAt(i))));
  }
  RemoveAllChildren();
  // Cleared before the early returns, so a file that is no zip or does not open ends up without
  // children. ListArchive sets it again with the first row it adds.
  mHasChildren = false;
  const TString archivePath = FullPath();
  // Not a zip at all (a foreign file with our extension): silently empty.
  if (!TZipArchive::IsZipFile(archivePath)) {
    return;
  }
  try {
    ListArchive(archivePath, kept);
  } catch (const TReadableException& exception) {
    // A readable exception ends in the log and does not reach the caller. The flag is cleared
    // again because rows added before the exception may have set it.
    TLog::Log("DiskBrowser", "Caught an exception (%s) while trying to access the zip file '%s'",
              exception.Message().CString(), archivePath.CString());
    mHasChildren = false;
  }
}

void TArchiveAudioFileListNode::ListArchive(const TString& archivePath,
                                           const TList<TPtr<TFileListViewNode>>& kept) {
  TZipArchive archive(archivePath);
  if (!archive.Open(TZipArchive::kOpenForReading)) {
    return;
  }
  // Fetched once for the whole archive, as every entry that is not a folder is tested against it.
  const TStringList wildcards = ReadableAudioFileExtensions();
  for (int index = 0; index < archive.EntryCount(); ++index) {
    const TZipEntryInfo info = archive.GetEntry(index);
    if (info.mIsFolder || !MatchesFileExtensionFilter(info.mName, wildcards)) {
      continue;
    }
    // Row "A" with entry "SampleData/Kick.wav" gives "A/SampleData/Kick.wav". The same joined name
    // is the key for finding kept rows, so it must be built before the search.
    TString name = Name();
    name.AppendChar(kArchiveEntrySeparator);
    name += info.mName;
    // The index is only a hint: in an unchanged archive holding nothing but audio entries, the
    // first row tried is the right one.
    TPtr<TFileListViewNode> row(KeptEntryRow(kept, index, name, info));
    if (!row) {
      TPtr<TFileProperties> properties(new TFileProperties());
      properties->mName = name;
      properties->mModificationDate = info.mDate;
      properties->mModificationTime = info.mTime;
      properties->mSize = info.mUncompressedSize;
      row = new TZipEntryAudioFileListNode(Folder(), properties);
    }
    AddChild(row.Get());
    mHasChildren = true;
  }
  archive.Close();
}

TXVmsAudioFileListNode::TXVmsAudioFileListNode(const TString& folder,
                                               const TPtr<TFileProperties>& entry)
    : TArchiveAudioFileListNode(folder, entry) {
  // Pairs with RemoveUser in the destructor, so the user count equals the number of live nodes,
  // which LiveCount returns.
  SongArchiveIcon().AddUser();
}

TXVmsAudioFileListNode::~TXVmsAudioFileListNode() { SongArchiveIcon().RemoveUser(); }

// Asks the shared holder at each call instead of keeping a pointer; the node's own registration as
// a user covers the call.
TBitmap* TXVmsAudioFileListNode::Icon() const { return SongArchiveIcon().Bitmaps().mpIcon.Get(); }

int32_t TXVmsAudioFileListNode::LiveCount() { return SongArchiveIcon().Users(); }

TXVmiAudioFileListNode::TXVmiAudioFileListNode(const TString& folder,
                                               const TPtr<TFileProperties>& entry)
    : TArchiveAudioFileListNode(folder, entry) {
  InstrumentArchiveIcon().AddUser();
}

TXVmiAudioFileListNode::~TXVmiAudioFileListNode() { InstrumentArchiveIcon().RemoveUser(); }

TBitmap* TXVmiAudioFileListNode::Icon() const {
  return InstrumentArchiveIcon().Bitmaps().mpIcon.Get();
}

int32_t TXVmiAudioFileListNode::LiveCount() { return InstrumentArchiveIcon().Users(); }

TString ArchiveEntryDisplayText(const TString& rowName) {
  // "A/SampleData/Instrument01/Sample02.wav" splits into four parts; the loop starts at the third
  // and gives "01/02.wav". A name with fewer than three parts gives an empty text.
  const TStringList parts = rowName.Split(kArchiveEntrySeparator);
  TString text;
  // The archive's name and its first folder ("SampleData") are dropped.
  for (int i = 2; i < parts.Count(); ++i) {
    TString part = parts[i];
    // The prefix test comes first so that the removal, which takes the first occurrence, can only
    // hit the start of the part. At most one prefix goes: "InstrumentSample1" becomes "Sample1".
    if (part.StartsWith(TString(u"Instrument"))) {
      part.RemoveFirstNoCase(TString(u"Instrument"));
    } else if (part.StartsWith(TString(u"Sample"))) {
      part.RemoveFirstNoCase(TString(u"Sample"));
    }
    text += part;
    // Separators go between parts only, so the text does not end in one.
    if (i + 1 < parts.Count()) {
      text.AppendChar(kArchiveEntrySeparator);
    }
  }
  return text;
}

TString TZipEntryAudioFileListNode::DisplayText() const {
  return ArchiveEntryDisplayText(Name());
}

}  // namespace velmora

namespace velmora {

namespace {

TStringList OneWildcard(const TString& wildcard) {
  TStringList list;
  list.Append(wildcard);
  return list;
}

}  // namespace

// The calls must follow the order of TRowKind: the first kind to claim an extension keeps it, and
// KindOf needs mPatternKinds sorted by kind. The archive kinds therefore come before the
// instrument's load wildcards, and "*.xml" before the themes.
TVelmoraFileNodeChooser::TVelmoraFileNodeChooser() {
  AddKind(OneWildcard(FileKindSaveWildcard(kFileKindSong)), kSongArchiveRow);
  AddKind(OneWildcard(FileKindSaveWildcard(kFileKindInstrument)), kInstrumentArchiveRow);
  AddKind(FileKindLoadWildcards(kFileKindInstrument), kInstrumentRow);
  AddKind(FileKindLoadWildcards(kFileKindSample), kSampleRow);
  AddKind(FileKindLoadWildcards(kFileKindDeviceChain), kChainRow);
  AddKind(FileKindLoadWildcards(kFileKindModulationSet), kModulationSetRow);
  AddKind(FileKindLoadWildcards(kFileKindPhrase), kPhraseRow);
  AddKind(OneWildcard(TString(u"*.xml")), kXmlRow);
  AddKind(FileKindLoadWildcards(kFileKindSkin), kThemeRow);
}

void TVelmoraFileNodeChooser::AddKind(const TStringList& wildcards, TRowKind kind) {
  std::u16string extension;
  TStringList patterns;
  for (const TString& wildcard : wildcards) {
    if (PlainFilterExtension(wildcard, extension)) {
      // An extension of an earlier kind stays with that kind.
      mExtensionKinds.emplace(extension, kind);
    } else {
      patterns.Append(wildcard);
    }
  }
  // Kinds with plain extensions only add no entry here, which keeps the scan in KindOf short.
  if (patterns.Count() > 0) {
    mPatternKinds.emplace_back(patterns, kind);
  }
}

// Finds the lowest-ranked kind that matches. The extension lookup gives a first answer, and only
// patterns of an earlier kind can still replace it: for a name found as kSampleRow, a
// kInstrumentRow pattern is tried but a kPhraseRow pattern is not. A name without a known
// extension starts as kPlainRow, the last kind, so all patterns get their turn.
TVelmoraFileNodeChooser::TRowKind TVelmoraFileNodeChooser::KindOf(const TString& name) const {
  TRowKind kind = kPlainRow;
  std::u16string extension;
  if (LowerNameExtension(name, extension)) {
    const auto found = mExtensionKinds.find(extension);
    if (found != mExtensionKinds.end()) {
      kind = found->second;
    }
  }
  for (const auto& [patterns, patternKind] : mPatternKinds) {
    // The list ascends by kind, so nothing after this entry can rank earlier than the kind already
    // found.
    if (patternKind >= kind) {
      break;
    }
    if (MatchesFileExtensionFilter(name, patterns)) {
      kind = patternKind;
      break;
    }
  }
  return kind;
}

TPtr<TFileListViewNode> TVelmoraFileNodeChooser::Make(const TString& folder,
                                                      const TPtr<TFileProperties>& entry) const {
  TFileListViewNode* node;
  switch (KindOf(entry->mName)) {
    case kSongArchiveRow:
      node = new TXVmsAudioFileListNode(folder, entry);
      break;
    case kInstrumentArchiveRow:
      node = new TXVmiAudioFileListNode(folder, entry);
      break;
    case kInstrumentRow:
      node = new TVelmoraInstrumentFileNode(folder, entry);
      break;
    case kSampleRow:
      node = new TAudioFileNode(folder, entry);
      break;
    case kChainRow:
      node = new TVelmoraDeviceChainFileNode(folder, entry);
      break;
    case kModulationSetRow:
      node = new TVelmoraModulationSetFileNode(folder, entry);
      break;
    case kPhraseRow:
      node = new TVelmoraPhraseFileNode(folder, entry);
      break;
    case kThemeRow:
      node = new TVelmoraThemeFileNode(folder, entry);
      break;
    // The XML kind builds the same node as a plain row. It exists to claim the extension before
    // the themes can.
    case kXmlRow:
    case kPlainRow:
    default:
      node = new TFileListViewNode(folder, entry);
      break;
  }
  return TPtr<TFileListViewNode>(node);
}

}  // namespace velmora
