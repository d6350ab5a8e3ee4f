#pragma once

#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// The kinds of files the program loads and saves; the index is the kind.
enum TFileKind : int {
  kFileKindDetect = -1,  // a load asks the detection for the kind
  kFileKindSong = 0,
  kFileKindInstrument,
  kFileKindMultiSample,
  kFileKindDeviceChain,
  kFileKindModulationSet,
  kFileKindPhrase,
  kFileKindSample,
  kFileKindSkin,
  kFileKindCount
};

// A detection's answers: -1 and -2 in every kind, 0 and up a format of the
// kind.
constexpr int kFileTypeNotOfKind = -1;
constexpr int kFileTypeDamaged = -2;  // unreadable, too short, or a broken archive

// Songs.
constexpr int kSongFileAmigaModule = 0;
constexpr int kSongFileXmModule = 1;
constexpr int kSongFileItModule = 2;
constexpr int kSongFileTooOld = 3;  // an older binary song we can no longer import
constexpr int kSongFileBinary = 4;
constexpr int kSongFileZipped = 5;
constexpr int kSongFileMidi = 6;
constexpr int kSongFileRegisteredImport = 7;

// Instruments.
constexpr int kInstrumentFileXi = 0;
constexpr int kInstrumentFileTooOld = 1;
constexpr int kInstrumentFileBinary = 2;
constexpr int kInstrumentFileZipped = 3;
constexpr int kInstrumentFileRegisteredImport = 4;

// Multi-samples.
constexpr int kMultiSampleFileSfz = 0;
constexpr int kMultiSampleFileRegisteredImport = 1;

// Device chains.
constexpr int kDeviceChainFileBinary = 0;
constexpr int kDeviceChainFileXml = 1;  // zipped, or plain XML
constexpr int kDeviceChainFileRegisteredImport = 2;

// Modulation sets, phrases and skins.
constexpr int kDocumentFileXml = 0;
constexpr int kDocumentFileRegisteredImport = 1;

// Samples.
constexpr int kSampleFileAudio = 0;
constexpr int kSampleFileRaw = 1;  // any other file: read as raw sample data
constexpr int kSampleFileRegisteredImport = 2;

// While set, no song file can be loaded: the plug-in sets it once at its
// process start. The argument exists for tests.
void SetPluginModeFlag(bool set = true);
bool PluginModeFlag();

// ---- kinds and wildcards

// "Song", "Instrument", ... in kind order.
TStringList FileKindNames();
// The wildcard a document of the kind is saved under; empty for a kind
// outside song to skin. (The models ask for these through the file handler they
// see, by SaveWildcardForKind and LoadWildcardsForKind.)
TString FileKindSaveWildcard(TFileKind kind);
// The built-in wildcards followed by the registered imports' ones. Kinds
// song to skin; others give an empty list.
TStringList FileKindLoadWildcards(TFileKind kind);
// Those of kinds song to skin in kind order.
TStringList AllLoadWildcards();
// "*." + extension of every importer the scripting tools registered for the
// kind, without repeats, in registration order.
TStringList RegisteredImportWildcards(TFileKind kind);

// ---- detection: the format of a file within a kind (the enums above, or
// -1 and -2). Never throws; an unreadable or short file is -2. `folder`
// ends with its separator.

int DetectSongFileType(const TDirectory& folder, const TString& fileName);
int DetectInstrumentFileType(const TDirectory& folder, const TString& fileName);
// By the name alone.
int DetectMultiSampleFileType(const TString& fileName);
int DetectDeviceChainFileType(const TDirectory& folder, const TString& fileName);
int DetectModulationSetFileType(const TDirectory& folder, const TString& fileName);
int DetectPhraseFileType(const TDirectory& folder, const TString& fileName);
int DetectSkinFileType(const TDirectory& folder, const TString& fileName);
// By the name alone; the file is never opened.
int DetectSampleFileType(const TString& fileName);
// A sample of a readable audio format, by the name: what a browser may
// prehear.
bool IsPrehearableAudioFile(const TString& fileName);

}  // namespace velmora
