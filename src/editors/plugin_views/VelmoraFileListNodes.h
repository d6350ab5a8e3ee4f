#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editors/browser/FileListNodes.h"

namespace velmora {

class TRecolorableBitmap;

// Joins an archive's file name and the entry names inside it in a row's
// name, as the file handler's archive paths do.
inline constexpr char16_t kArchiveEntrySeparator = u'/';

// Rows of the family's own document files, each with the icon of its kind.
// GUI role.
class TVelmoraDocumentFileNode : public TFileListViewNode {
 public:
  TVelmoraDocumentFileNode(const TString& folder, const TPtr<TFileProperties>& entry,
                           const char16_t* iconPath);
  ~TVelmoraDocumentFileNode() override;

  TBitmap* Icon() const override;
  TBitmap* SelectedIcon() const override { return Icon(); }

 private:
  TPtr<TRecolorableBitmap> mpIcon;
};

class TVelmoraInstrumentFileNode : public TVelmoraDocumentFileNode {
 public:
  TVelmoraInstrumentFileNode(const TString& folder, const TPtr<TFileProperties>& entry);
};

class TVelmoraDeviceChainFileNode : public TVelmoraDocumentFileNode {
 public:
  TVelmoraDeviceChainFileNode(const TString& folder, const TPtr<TFileProperties>& entry);
};

class TVelmoraModulationSetFileNode : public TVelmoraDocumentFileNode {
 public:
  TVelmoraModulationSetFileNode(const TString& folder, const TPtr<TFileProperties>& entry);
};

class TVelmoraPhraseFileNode : public TVelmoraDocumentFileNode {
 public:
  TVelmoraPhraseFileNode(const TString& folder, const TPtr<TFileProperties>& entry);
};

class TVelmoraThemeFileNode : public TVelmoraDocumentFileNode {
 public:
  TVelmoraThemeFileNode(const TString& folder, const TPtr<TFileProperties>& entry);
};

// A zipped song or instrument: a foldable row whose children are the
// samples stored in the archive, listed at each unfold. Rows of entries
// whose name, date and time are unchanged are kept. Until it was unfolded
// once it counts as having children. GUI role.
class TArchiveAudioFileListNode : public TFileListViewNode {
 public:
  using TFileListViewNode::TFileListViewNode;

  bool HasChildren() const override { return mHasChildren; }
  void BuildChildren() override;

 private:
  void ListArchive(const TString& archivePath, const TList<TPtr<TFileListViewNode>>& kept);

  bool mHasChildren = true;
};

class TXVmsAudioFileListNode : public TArchiveAudioFileListNode {
 public:
  TXVmsAudioFileListNode(const TString& folder, const TPtr<TFileProperties>& entry);
  ~TXVmsAudioFileListNode() override;

  TBitmap* Icon() const override;
  TBitmap* SelectedIcon() const override { return Icon(); }
  // The nodes alive, which hold the shared icon.
  static int32_t LiveCount();
};

class TXVmiAudioFileListNode : public TArchiveAudioFileListNode {
 public:
  TXVmiAudioFileListNode(const TString& folder, const TPtr<TFileProperties>& entry);
  ~TXVmiAudioFileListNode() override;

  TBitmap* Icon() const override;
  TBitmap* SelectedIcon() const override { return Icon(); }
  static int32_t LiveCount();
};

// One sample inside an archive: its name is the archive's file name, the
// separator and the entry's path, so that its full path runs through the
// archive. GUI role.
class TZipEntryAudioFileListNode : public TAudioFileNode {
 public:
  using TAudioFileNode::TAudioFileNode;

  // Without the archive and its first folder, and without the leading
  // "Instrument" and "Sample" of the names the file handler writes.
  TString DisplayText() const override;
};

// The shortened text of an archive entry's row name.
TString ArchiveEntryDisplayText(const TString& rowName);

}  // namespace velmora

namespace velmora {

// Chooses the row of a listed file by its name: zipped songs and
// instruments, the other instrument formats, samples, chains, modulation
// sets, phrases and themes (not their XML), else a plain row. Takes the
// kinds' wildcards when made and ranks the extensions once, so that a
// folder of many files looks each name's extension up instead of testing
// every wildcard again. GUI role.
class TVelmoraFileNodeChooser {
 public:
  TVelmoraFileNodeChooser();

  TPtr<TFileListViewNode> Make(const TString& folder, const TPtr<TFileProperties>& entry) const;

 private:
  // In the order the kinds are tried; an ".xml" file is a plain row before
  // the themes are asked.
  enum TRowKind : int32_t {
    kSongArchiveRow,
    kInstrumentArchiveRow,
    kInstrumentRow,
    kSampleRow,
    kChainRow,
    kModulationSetRow,
    kPhraseRow,
    kXmlRow,
    kThemeRow,
    kPlainRow
  };

  void AddKind(const TStringList& wildcards, TRowKind kind);
  TRowKind KindOf(const TString& name) const;

  // The first kind of each plain "*.ext" wildcard, by lower-case extension.
  std::unordered_map<std::u16string, TRowKind> mExtensionKinds;
  // The other wildcards, in the order of their kinds.
  std::vector<std::pair<TStringList, TRowKind>> mPatternKinds;
};

}  // namespace velmora
