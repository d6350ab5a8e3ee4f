#pragma once

// What song and instrument files share: the folders their loads extract
// into, the names and formats of their sample entries, and the writing of
// the archive beside its target. GUI role.

#include <functional>
#include <memory>
#include <vector>

#include "files/FileKinds.h"
#include "foundation/files/Directory.h"
#include "foundation/text/String.h"

namespace velmora {

class TDocumentNode;
class TMemoryFile;
class TInstrumentSampleGenerator;
class TSample;
class TZipArchive;

// A new folder of its own in the instance's temporary folder, removed with
// the object: a host's chunk restore or save and a load or save in the GUI
// never share an intermediate file. Throws when the folder can't be made.
// In memory it is no folder (an empty path) and its scratch files are
// memory files, for a save that must not depend on free disk space.
class TExtractionFolder {
 public:
  enum TPlace : int { kTemporaryFolder = 0, kMemory = 1 };

  explicit TExtractionFolder(TPlace place = kTemporaryFolder);
  ~TExtractionFolder();
  TExtractionFolder(const TExtractionFolder&) = delete;
  TExtractionFolder& operator=(const TExtractionFolder&) = delete;

  const TString& Path() const { return mPath; }
  // A new empty file for data on its way into an archive. Throws when none
  // can be made.
  TString NewScratchFile(const TString& extension) const;
  // Frees a scratch file once its data went on.
  void DropScratchFile(const TString& path) const;

 private:
  TDirectory mFolder;
  TString mPath;
  mutable std::vector<std::unique_ptr<TMemoryFile>> mMemoryFiles;
};

// The text with every occurrence of the folder's path replaced by the
// document's path and "/", so that a message names the document and the
// entry instead of an intermediate file.
TString NameDocumentInsteadOf(const TString& text, const TString& folderPath, const TString& documentPath);

// "Sample" (or "Instrument"), the index as "%02d", " (", the name made
// portable and ")".
TString NumberedEntryPart(const char16_t* prefix, int index, const TString& name);

// The text of a file kind's target: the folder's path, the name without an
// extension of the kind, and the kind's own extension.
TString ZippedDocumentTarget(const TDirectory& folder, const TString& name, TFileKind kind);

// The archive is written at `target`, or at target + ".tmp" that then
// replaces it when a file exists there; the files that go into it are made
// in a work folder of its own. In memory the target is a memory file,
// written in place, and so are the files that go into it. Throws TReadableException; an archive left
// open by a failure is closed with its errors swallowed.
struct TZippedDocumentWrite {
  TString mTarget;
  TDocumentNode* mpDocument = nullptr;
  // "Instrument.xml" or "Song.xml".
  TString mDocumentEntry;
  // Shown before the document goes in.
  TString mDocumentMessage;
  TString mAddFailedText;
  // Gets the archive path and the target.
  TString mMoveFailedPattern;
  // Adds the sample entries, writing their files into the work folder.
  std::function<void(TZipArchive& archive, const TExtractionFolder& work)> mAddSamples;
  TExtractionFolder::TPlace mWorkPlace = TExtractionFolder::kTemporaryFolder;
};
void WriteZippedDocument(const TZippedDocumentWrite& write);

// Adds every sample of the generator that has data and is not an alias as
// "<folder>SampleNN (Name).ext", in the export format of the song views'
// preferences; `announce` runs before each.
void AddSampleEntries(TZipArchive& archive, const TExtractionFolder& work, TInstrumentSampleGenerator& generator,
                      const TString& folder, const TString& addFailedText,
                      const std::function<void(TSample& sample)>& announce);

// Opens the archive for reading and extracts its document entry, found
// ignoring case, into the folder under its own name; the extracted file's
// path. Throws the given texts.
TString ExtractDocumentEntry(TZipArchive& archive, const TExtractionFolder& folder, const TString& entryName,
                             const TString& openFailedText, const TString& missingText);

// Loads the sample entries: those of `partCount` parts below "SampleData",
// the last part not empty. `generatorOf` answers the generator of an entry
// (or throws); each entry's failure is shown and the next one follows;
// `loaded` runs after a sample took its data, with the extracted file,
// which it may move away to keep it (what is left is deleted).
using TEntryGenerator = std::function<TInstrumentSampleGenerator&(const TStringList& parts)>;
using TLoadedSampleEntry = std::function<void(TSample& sample, const TString& entryName, const TString& extractedPath)>;
void LoadSampleEntries(TZipArchive& archive, const TExtractionFolder& folder, int partCount,
                       const TEntryGenerator& generatorOf, const TLoadedSampleEntry& loaded);

// The validation after a save, when the preferences ask for it: false,
// with the advice to save under a new name, when it failed. Throws what the
// validation throws.
bool ValidateAfterSaving(const TString& target);

// The validation before a load, when the preferences ask for it: false
// when it failed and the user did not choose to load anyway.
bool ValidateBeforeLoading(const TString& path);

}  // namespace velmora
