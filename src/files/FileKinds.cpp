/*
 * Maps the file kinds to names and wildcards, and tells which format a file has within a kind. A
 * detection first lets a tool's registered importer claim the file by its name, then goes by the
 * extension, and for some kinds looks inside the file for an archive entry or a tag. Failures
 * while reading tags are turned into the damaged answer. The plug-in mode flag and the list of
 * registered importers are shared state that is looked up again when needed, so the same question
 * can get another answer later.
 */
#include "files/FileKinds.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "files/audio/AudioFile.h"
#include "files/audio/MultiSampleFile.h"
#include "foundation/files/File.h"
#include "foundation/formats/Riff.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "scripting/ScriptingFileImportHooks.h"

namespace velmora {

namespace {

// Atomic, so that threads may set and read it at the same time. Relaxed order is enough because no
// other data is published along with the flag.
std::atomic<bool> sPluginMode{false};

// Indexed by TFileKind, so the order must follow the enum. The texts are more than labels:
// RegisteredImportWildcards compares them with the category of each import hook, and a reworded
// name would lose the importers registered under the old one.
const char16_t* const kKindNames[kFileKindCount] = {u"Song",           u"Instrument", u"Multi-Sample", u"Effect Chain",
                                                    u"Modulation Set", u"Phrase",     u"Sample",       u"Skin"};

// Indexed by TFileKind too: kFileKindPhrase is 5 and picks "*.xvmz". A new kind needs an entry at
// the same position in both tables.
const char16_t* const kSaveWildcards[kFileKindCount] = {u"*.xvms", u"*.xvmi", u"*.sfz", u"*.xvmt",
                                                        u"*.xvmo", u"*.xvmz", u"*.wav", u"*.xvmc"};

TStringList ListOf(std::initializer_list<const char16_t*> texts) {
  TStringList list;
  for (const char16_t* text : texts) list.Append(TString(text));
  return list;
}

// Built anew on each call, because the answer for songs depends on the plug-in mode flag at that
// moment. Values outside song to skin, such as kFileKindDetect, end in the default case with an
// empty list.
TStringList BuiltInLoadWildcards(TFileKind kind) {
  switch (kind) {
    case kFileKindSong:
      if (PluginModeFlag()) return TStringList();
      return ListOf({u"*.xvms", u"*.vms", u"*.tdm", u"*.qvk", u"*.xm", u"*.it", u"*.mod", u"*.mid", u"*.midi"});
    case kFileKindInstrument: return ListOf({u"*.xvmi", u"*.vmi", u"*.qvi", u"*.xi"});
    case kFileKindMultiSample: return MultiSampleFileWildcards();
    case kFileKindDeviceChain: return ListOf({u"*.xvmt", u"*.vmt"});
    case kFileKindModulationSet: return ListOf({u"*.xvmo"});
    case kFileKindPhrase: return ListOf({u"*.xvmz"});
    case kFileKindSample:
      return ListOf({u"*.aif", u"*.aiff", u"*.aifc", u"*.au", u"*.fla", u"*.flac", u"*.snd", u"*.wav", u"*.aac",
                     u"*.ogg", u"*.mp2", u"*.mp3", u"*.m4a", u"*.mp4", u"*.mp4a", u"*.wma"});
    case kFileKindSkin: return ListOf({u"*.xml", u"*.xvmc"});
    default: return TStringList();
  }
}

// A tool's importer claims the file whatever it holds.
bool IsRegisteredImport(TFileKind kind, const TString& fileName) {
  const TStringList wildcards = RegisteredImportWildcards(kind);
  // The empty check means that a kind without importers claims no file, whatever the filter would
  // answer for an empty list.
  return !wildcards.IsEmpty() && MatchesFileExtensionFilter(fileName, wildcards);
}

// The detections compare with lower-case literals that have no dot, so "Tune.XVMS" has to arrive
// as "xvms".
TString LowerExtension(const TString& path) {
  TString extension = ExtractFileExtension(path);
  extension.ToLower();
  return extension;
}

TString PathOf(const TDirectory& folder, const TString& fileName) { return folder.Path() + fileName; }

// Opens the file for reading its tags in the machine's byte order.
bool OpenForTags(TFile& file) {
  file.SetByteOrder(TFile::kLittleEndian);
  return file.Open(TFile::kRead);
}

// Compares the tag with the zero byte that ends it.
bool HasTag(const uint8_t* bytes, const char* tag) { return std::memcmp(bytes, tag, std::strlen(tag) + 1) == 0; }

// One of prefix + first .. prefix + last, the number in decimal.
bool HasNumberedTag(const uint8_t* bytes, const char* prefix, int first, int last) {
  // Room for 15 characters and the ending zero. The longest tags built here, such as "GLKKSNG9",
  // have 8; snprintf would cut a longer one and the comparison would then use the cut text.
  char tag[16];
  for (int number = first; number <= last; ++number) {
    std::snprintf(tag, sizeof tag, "%s%d", prefix, number);
    if (HasTag(bytes, tag)) return true;
  }
  return false;
}

bool HasAnyTag(const uint8_t* bytes, std::initializer_list<const char*> tags) {
  for (const char* tag : tags)
    if (HasTag(bytes, tag)) return true;
  return false;
}

// Four answers instead of a yes or no, because the kinds judge them differently: a file that is no
// zip archive is a damaged song but a valid device chain.
enum class TZipCheck { kNoZip, kBroken, kEntryMissing, kEntryPresent };

// Whether the file is a zip archive that opens and holds the entry (its
// name compared ignoring case).
TZipCheck CheckZipEntry(const TString& path, const char16_t* entry) {
  if (!TZipArchive::IsZipFile(path)) return TZipCheck::kNoZip;
  // Opening, searching and closing share one try block, so an exception from any of them counts as
  // a broken archive.
  try {
    TZipArchive archive(path);
    if (!archive.Open(TZipArchive::kOpenForReading)) return TZipCheck::kBroken;
    const bool found = archive.FindEntryNoCase(TString(entry)) >= 0;
    archive.Close();
    return found ? TZipCheck::kEntryPresent : TZipCheck::kEntryMissing;
  } catch (const std::exception&) {
    return TZipCheck::kBroken;
  }
}

// Reads the file's first `count` bytes; false when the file doesn't open
// or is shorter than `minimumSize`. A short read throws.
bool ReadFileStart(const TString& path, uint8_t* bytes, int64_t count, int64_t minimumSize = 0) {
  TFile file(path);
  // A minimum size of 0 skips the size test. Callers run under Guarded, where the false they turn
  // into kFileTypeDamaged and the exception of a short read come out the same.
  if (!OpenForTags(file) || (minimumSize > 0 && file.Size() < minimumSize)) return false;
  file.ReadByteArray(bytes, count);
  return true;
}

// The old binary songs by their tags.
int DetectBinarySongTag(const TString& path, const TString& extension) {
  // The longest tags, "GLKKSNG0" to "GLKKSNG9", take 8 characters and their zero byte, which is
  // just the 9 bytes read.
  uint8_t bytes[10] = {};
  if (!ReadFileStart(path, bytes, 9, 10)) return kFileTypeDamaged;
  if (extension == u"qvk") {
    return HasNumberedTag(bytes, "GLKKSNG", 0, 9) || HasNumberedTag(bytes, "QVK", 10, 22) ? kSongFileTooOld
                                                                                          : kFileTypeDamaged;
  }
  // Either family is taken with either extension.
  if (HasAnyTag(bytes, {"TDM01", "TDM02"}) || HasNumberedTag(bytes, "VMS0", 1, 3)) return kSongFileTooOld;
  // The zero byte compared by HasTag keeps the two groups apart: "VMS01" was already taken as too
  // old above, while "VMS010" has a '0' in its sixth place, fails there and is found here as
  // binary.
  if (HasNumberedTag(bytes, "VMS0", 4, 9) || HasNumberedTag(bytes, "VMS01", 0, 8)) return kSongFileBinary;
  return kFileTypeNotOfKind;
}

int DetectMidiSong(const TString& path) {
  TFile file(path);
  // The tag takes 4 bytes, and a file with nothing after it is damaged as well.
  if (!OpenForTags(file) || file.Size() <= 4) return kFileTypeDamaged;
  int32_t code = 0;
  file.ReadInt32(code);
  return uint32_t(code) == MakeFourCharCode(TString(u"MThd")) ? kSongFileMidi : kFileTypeNotOfKind;
}

int DetectXmSong(const TString& path) {
  // The tag has 17 characters and no zero byte after it in the read data. The 18th array byte
  // stays 0 and supplies the one HasTag compares.
  uint8_t bytes[18] = {};
  if (!ReadFileStart(path, bytes, 17, 18)) return kFileTypeDamaged;
  return HasTag(bytes, "Extended Module: ") ? kSongFileXmModule : kFileTypeNotOfKind;
}

int DetectItSong(const TString& path) {
  uint8_t bytes[4] = {};
  if (!ReadFileStart(path, bytes, 4, 10)) return kFileTypeDamaged;
  // Compared without HasTag, which would look at a fifth byte that this array doesn't have.
  return std::memcmp(bytes, "IMPM", 4) == 0 ? kSongFileItModule : kFileTypeNotOfKind;
}

int DetectAmigaModule(const TString& path) {
  constexpr int64_t kTagOffset = 1080;
  TFile file(path);
  // The size test only makes sure that the tag's first byte exists. A file of 1082 bytes passes
  // it, then runs short in the read below, and Guarded turns that into kFileTypeDamaged.
  if (!OpenForTags(file) || file.Size() < kTagOffset + 1 || !file.Seek(kTagOffset)) return kFileTypeDamaged;
  // The fifth byte is never read into and stays 0, as HasTag needs for these four-character tags.
  uint8_t bytes[5] = {};
  file.ReadByteArray(bytes, 4);
  return HasAnyTag(bytes, {"M.K.", "M!K!", "FLT4", "4CHN", "6CHN", "8CHN"}) ? kSongFileAmigaModule : kFileTypeNotOfKind;
}

// Runs a detection that reads the file: a short read ("Unexpected end of
// file!") or any other failure is a damaged file, never thrown to callers.
template <typename TDetect>
int Guarded(TDetect detect) {
  try {
    return detect();
  } catch (const std::exception&) {
    return kFileTypeDamaged;
  }
}

}  // namespace

void SetPluginModeFlag(bool set) { sPluginMode.store(set, std::memory_order_relaxed); }

bool PluginModeFlag() { return sPluginMode.load(std::memory_order_relaxed); }

TStringList FileKindNames() {
  TStringList names;
  for (const char16_t* name : kKindNames) names.Append(TString(name));
  return names;
}

TString FileKindSaveWildcard(TFileKind kind) {
  // The range check comes before the table access, so kFileKindDetect (-1) and kFileKindCount give
  // an empty text instead of reading outside the array.
  return kind >= 0 && kind < kFileKindCount ? TString(kSaveWildcards[kind]) : TString();
}

TStringList RegisteredImportWildcards(TFileKind kind) {
  TStringList wildcards;
  const TScriptingFileImportHooks* tools = TScriptingFileImportHooks::Instance();
  // Without a hooks instance there are simply no imports. The range check must stay ahead of the
  // kKindNames access below.
  if (!tools || kind < 0 || kind >= kFileKindCount) return wildcards;
  const TString kindName(kKindNames[kind]);
  for (const TScriptingFileImportHooks::TFileImportHook& hook : tools->FileImportHooks()) {
    if (!hook.mCategory.EqualsNoCase(kindName)) continue;
    for (const TString& extension : hook.mExtensions) {
      // Extensions are expected without the "*." part: "abc" becomes "*.abc". Two tools that
      // register the same extension for a kind add it once.
      const TString wildcard = u"*." + extension;
      if (!wildcards.Contains(wildcard)) wildcards.Append(wildcard);
    }
  }
  return wildcards;
}

TStringList FileKindLoadWildcards(TFileKind kind) {
  // The built-in wildcards go first and win over repeats: outside plug-in mode, a tool that
  // registers "mid" for songs adds nothing, as "*.mid" is already listed.
  TStringList wildcards = BuiltInLoadWildcards(kind);
  for (const TString& wildcard : RegisteredImportWildcards(kind))
    if (!wildcards.Contains(wildcard)) wildcards.Append(wildcard);
  return wildcards;
}

TStringList AllLoadWildcards() {
  TStringList wildcards;
  // Repeats are removed within a kind only; this loop makes no check between kinds.
  for (int kind = 0; kind < kFileKindCount; ++kind) wildcards.AppendList(FileKindLoadWildcards(TFileKind(kind)));
  return wildcards;
}

int DetectSongFileType(const TDirectory& folder, const TString& fileName) {
  // Asked before the importers, so in plug-in mode even a song file that a tool has registered for
  // is answered with kFileTypeNotOfKind.
  if (PluginModeFlag()) return kFileTypeNotOfKind;
  if (IsRegisteredImport(kFileKindSong, fileName)) return kSongFileRegisteredImport;
  const TString path = PathOf(folder, fileName);
  const TString extension = LowerExtension(path);
  if (extension == u"xvms") {
    // An intact archive without the song entry is some other document, while a file that is no
    // archive or doesn't open counts as damaged.
    switch (CheckZipEntry(path, u"Song.xml")) {
      case TZipCheck::kEntryPresent: return kSongFileZipped;
      case TZipCheck::kEntryMissing: return kFileTypeNotOfKind;
      default: return kFileTypeDamaged;
    }
  }
  if (extension == u"vms" || extension == u"qvk" || extension == u"tdm")
    return Guarded([&] { return DetectBinarySongTag(path, extension); });
  if (extension == u"mid" || extension == u"midi") return Guarded([&] { return DetectMidiSong(path); });
  if (extension == u"xm") return Guarded([&] { return DetectXmSong(path); });
  if (extension == u"it") return Guarded([&] { return DetectItSong(path); });
  // Also takes names with "mod." in front: "mod.intro" has the extension "intro" and would be
  // missed otherwise. The extensions tested above go first, so "mod.xm" is checked as an XM
  // module.
  if (extension == u"mod" || ExtractFileName(path).StartsWithNoCase(TString(u"mod.")))
    return Guarded([&] { return DetectAmigaModule(path); });
  return kFileTypeNotOfKind;
}

int DetectInstrumentFileType(const TDirectory& folder, const TString& fileName) {
  if (IsRegisteredImport(kFileKindInstrument, fileName)) return kInstrumentFileRegisteredImport;
  const TString path = PathOf(folder, fileName);
  const TString extension = LowerExtension(path);
  if (extension == u"xvmi") {
    // Unlike for songs, an archive without the expected entry is damaged here too, not of another
    // kind.
    return CheckZipEntry(path, u"Instrument.xml") == TZipCheck::kEntryPresent ? kInstrumentFileZipped
                                                                              : kFileTypeDamaged;
  }
  if (extension == u"vmi") {
    return Guarded([&] {
      // Tags such as "VMSINST2" have 8 characters, so with their zero byte they fill the 9 bytes
      // exactly.
      uint8_t bytes[9] = {};
      if (!ReadFileStart(path, bytes, 9)) return kFileTypeDamaged;
      if (HasNumberedTag(bytes, "GLKKINS", 0, 2) || HasNumberedTag(bytes, "VMSINST", 0, 1))
        return kInstrumentFileTooOld;
      return HasNumberedTag(bytes, "VMSINST", 2, 4) ? kInstrumentFileBinary : kFileTypeDamaged;
    });
  }
  if (extension == u"xi") {
    return Guarded([&] {
      uint8_t bytes[22] = {};
      if (!ReadFileStart(path, bytes, 21)) return kFileTypeDamaged;
      // The 21 bytes read are all tag text, so the zero that HasTag compares has to come from the
      // array and not from the file.
      bytes[21] = 0;
      return HasTag(bytes, "Extended Instrument: ") ? kInstrumentFileXi : kFileTypeDamaged;
    });
  }
  // ".qvi" files are offered by the load wildcards but not recognised.
  return kFileTypeNotOfKind;
}

int DetectMultiSampleFileType(const TString& fileName) {
  if (IsRegisteredImport(kFileKindMultiSample, fileName)) return kMultiSampleFileRegisteredImport;
  // The content isn't looked at, so a damaged file is not noticed at this point.
  return MatchesFileExtensionFilter(fileName, MultiSampleFileWildcards()) ? kMultiSampleFileSfz : kFileTypeNotOfKind;
}

int DetectDeviceChainFileType(const TDirectory& folder, const TString& fileName) {
  if (IsRegisteredImport(kFileKindDeviceChain, fileName)) return kDeviceChainFileRegisteredImport;
  const TString path = PathOf(folder, fileName);
  const TString extension = LowerExtension(path);
  if (extension == u"xvmt") {
    // Here a file that is no zip archive is accepted without a look at its content. Only an
    // archive that is broken or lacks the chain entry is damaged.
    switch (CheckZipEntry(path, u"DeviceChain.xml")) {
      case TZipCheck::kNoZip:  // a chain stored as plain XML
      case TZipCheck::kEntryPresent: return kDeviceChainFileXml;
      default: return kFileTypeDamaged;
    }
  }
  if (extension == u"vmt") {
    return Guarded([&] {
      uint8_t bytes[9] = {};
      if (!ReadFileStart(path, bytes, 9)) return kFileTypeDamaged;
      // There is one accepted tag, and any other content under this extension is damaged, not of
      // another kind.
      return HasTag(bytes, "VMSTRFX0") ? kDeviceChainFileBinary : kFileTypeDamaged;
    });
  }
  return kFileTypeNotOfKind;
}

int DetectModulationSetFileType(const TDirectory& folder, const TString& fileName) {
  if (IsRegisteredImport(kFileKindModulationSet, fileName)) return kDocumentFileRegisteredImport;
  // Decided by the extension alone. The file isn't opened, so kFileTypeDamaged is never the
  // answer; phrases and skins work the same way.
  return LowerExtension(PathOf(folder, fileName)) == u"xvmo" ? kDocumentFileXml : kFileTypeNotOfKind;
}

int DetectPhraseFileType(const TDirectory& folder, const TString& fileName) {
  if (IsRegisteredImport(kFileKindPhrase, fileName)) return kDocumentFileRegisteredImport;
  return LowerExtension(PathOf(folder, fileName)) == u"xvmz" ? kDocumentFileXml : kFileTypeNotOfKind;
}

int DetectSkinFileType(const TDirectory& folder, const TString& fileName) {
  if (IsRegisteredImport(kFileKindSkin, fileName)) return kDocumentFileRegisteredImport;
  const TString extension = LowerExtension(PathOf(folder, fileName));
  // Any ".xml" name passes as a skin, whatever document the file holds.
  return extension == u"xvmc" || extension == u"xml" ? kDocumentFileXml : kFileTypeNotOfKind;
}

int DetectSampleFileType(const TString& fileName) {
  if (IsRegisteredImport(kFileKindSample, fileName)) return kSampleFileRegisteredImport;
  // The order matters: the raw answer at the end takes whatever is left, so importers, readable
  // audio formats and the program's own documents have to be sorted out first.
  if (MatchesFileExtensionFilter(fileName, ReadableAudioFileExtensions())) return kSampleFileAudio;
  const TString extension = LowerExtension(fileName);
  // Without this test a zipped song, instrument or device chain would be offered as raw sample
  // data.
  if (extension == u"xvms" || extension == u"xvmi" || extension == u"xvmt") return kFileTypeNotOfKind;
  return kSampleFileRaw;
}

bool IsPrehearableAudioFile(const TString& fileName) {
  // An importer registered for samples is asked first in the detection, so a ".wav" file claimed
  // by a tool is not prehearable.
  return DetectSampleFileType(fileName) == kSampleFileAudio;
}

}  // namespace velmora
