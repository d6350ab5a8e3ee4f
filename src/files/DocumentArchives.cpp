/*
 * Packs song and instrument documents into zip archives and reads the documents and their samples
 * back. A save runs through WriteZippedDocument, which puts the XML into a scratch file of a
 * TExtractionFolder, adds that to the archive and then hands archive and folder to a callback for
 * the samples. A load calls ExtractDocumentEntry first, because it opens the archive that
 * LoadSampleEntries then walks. The number in a sample entry's name ties both directions together:
 * AddSampleEntries writes the sample's index in its generator, and LoadSampleEntries puts the data
 * back at that index.
 */
#include "files/DocumentArchives.h"

#include "document/nodes/DocumentNode.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/song/SampleFileAccess.h"

namespace velmora {

namespace {

const char16_t kSampleDataFolder[] = u"SampleData";

// The number behind the first `prefix` of the part (any case), read as
// "%d" reads it.
bool EntryNumber(const TString& part, const char16_t* prefix, int& number) {
  // "Sample03 (Kick).wav" leaves "03 (Kick).wav", of which "%d" takes 3 and stops at the space.
  // The digits are read as decimal, so "08" is 8.
  TString rest = part;
  rest.RemoveFirstNoCase(TString(prefix));
  return StringToInt(number, rest, TString(u"%d"));
}

// "Sample03 (Kick).wav" gives "Kick.wav"; "Unnamed" when nothing is left.
TString SampleDisplayName(const TString& part, int number) {
  // With number 3, "Sample03 (Kick (hard)).wav" loses "Sample03", then " (", then its last ")",
  // which gives "Kick (hard).wav". Taking the last bracket keeps those inside the name.
  TString name = part;
  name.RemoveFirstNoCase(TString(u"Sample") + IntToString(number, TString(u"%02d")));
  name.RemoveFirstNoCase(TString(u" ("));
  name.RemoveLastNoCase(TString(u")"));
  return name.IsEmpty() ? TString(u"Unnamed") : name;
}

// The document's XML into an existing scratch file: written in place, as a
// memory file has no folder to make a file beside it in.
void WriteDocumentInto(TDocumentNode& document, const TString& path) {
  TMemoryStream bytes;
  document.SaveToMemory(bytes);
  TFile file(path);
  // Write gets the wanted size in `count` and leaves the written size there, so a short write is
  // caught as an error even when the call itself succeeds.
  int64_t count = bytes.Size();
  if (!file.Open(TFile::kWrite)) {
    throw TReadableException(TString::Format(TString(u"Failed to open the file '%s' for writing!"), path));
  }
  if (!file.Write(bytes.Data(), count) || count != bytes.Size()) {
    ThrowFileIoError();
  }
  file.Flush();
  file.Close();
}

}  // namespace

// ---- extraction folders

TExtractionFolder::TExtractionFolder(TPlace place) {
  // The empty mPath left here is what marks memory mode: the destructor and both scratch file
  // methods branch on it.
  if (place == kMemory) {
    return;
  }
  mFolder = TDirectory::TempDirectory(TDirectory::Temp());
  mPath = mFolder.Path();
  if (mPath.IsEmpty()) {
    throw TReadableException(ExpandProductMacros(
        TString(u"Failed to create a temporary folder.\nPlease make sure there is enough disk space available on your "
                u"system drive.")));
  }
}

// Files in memory need no step here, as they go with mMemoryFiles.
TExtractionFolder::~TExtractionFolder() {
  if (!mPath.IsEmpty()) {
    mFolder.DeleteTree();
  }
}

// The caller gets a path only. A memory file stays owned by mMemoryFiles, so its path is good
// until DropScratchFile or the end of this object; the extension matters only for files on disk.
TString TExtractionFolder::NewScratchFile(const TString& extension) const {
  if (!mPath.IsEmpty()) {
    return CreateTempFile(TDirectory(mPath), extension);
  }
  auto pFile = std::make_unique<TMemoryFile>();
  const TString path = pFile->Path();
  if (path.IsEmpty()) {
    throw TReadableException(ExpandProductMacros(
        TString(u"Failed to create a file in memory.\nPlease make sure there is enough memory available.")));
  }
  mMemoryFiles.push_back(std::move(pFile));
  return path;
}

void TExtractionFolder::DropScratchFile(const TString& path) const {
  if (!mPath.IsEmpty()) {
    TFile(path).Delete();
    return;
  }
  // A path that is not in the list removes nothing.
  std::erase_if(mMemoryFiles, [&](const std::unique_ptr<TMemoryFile>& pFile) { return pFile->Path() == path; });
}

TString NameDocumentInsteadOf(const TString& text, const TString& folderPath, const TString& documentPath) {
  TString result = text;
  // A save in memory has no folder path to look for. Otherwise a text with "/tmp/x/Song.xml", the
  // folder "/tmp/x/" and the document "/a/b" comes out with "/a/b/Song.xml".
  if (!folderPath.IsEmpty()) {
    result.ReplaceAll(folderPath, documentPath + u"/");
  }
  return result;
}

// ---- names

TString NumberedEntryPart(const char16_t* prefix, int index, const TString& name) {
  // Index 3 and "Kick" give "Sample03 (Kick)"; index 123 gives "Sample123 (...)", as "%02d" sets a
  // least width, not a limit. EntryNumber reads the index back, so a change to this form has to be
  // made there and in SampleDisplayName too.
  return TString(prefix) + IntToString(index, TString(u"%02d")) + u" (" + MakePortableFileName(name) + u")";
}

TString ZippedDocumentTarget(const TDirectory& folder, const TString& name, TFileKind kind) {
  TString extension = FileKindSaveWildcard(kind);
  // A wildcard such as "*.abc" becomes the extension ".abc". The name loses a known extension of
  // the kind first, so "Lead.abc" does not end up as "Lead.abc.abc".
  extension.ReplaceFirst(TString(u"*"), TString());
  return folder.Path() + RemoveKnownFileExtension(name, FileKindLoadWildcards(kind)) + extension;
}

// ---- writing

void WriteZippedDocument(const TZippedDocumentWrite& write) {
  const TString& target = write.mTarget;
  // An existing file on disk is left alone until the new archive is complete; only then does the
  // move at the end replace it.
  const bool inPlace = write.mWorkPlace == TExtractionFolder::kMemory || !FileExists(target);
  const TString archivePath = inPlace ? target : target + u".tmp";
  TZipArchive archive(archivePath);
  // Declared outside the try block, because `work` and its folder are already gone when the catch
  // block needs the path for the message.
  TString workPath;
  try {
    TExtractionFolder work(write.mWorkPlace);
    workPath = work.Path();
    ShowMessage(write.mDocumentMessage, kInfoMessage);
    const TString xmlPath = work.NewScratchFile(TString(u".xml"));
    {
      // Covers an exception while the XML is written. After Dismiss each path below drops the file
      // itself.
      TScopeExit deleteOnFailure([&] { work.DropScratchFile(xmlPath); });
      WriteDocumentInto(*write.mpDocument, xmlPath);
      deleteOnFailure.Dismiss();
    }
    // The archive is created only after the document was written out, so a document that fails to
    // save leaves no archive behind.
    if (!archive.Open(TZipArchive::kCreate)) {
      work.DropScratchFile(xmlPath);
      throw TReadableException(TString::Format(TString(u"Failed to open the file '%s' for writing."), target));
    }
    const bool added = archive.AddNewFile(xmlPath, write.mDocumentEntry, 9);
    work.DropScratchFile(xmlPath);
    if (!added) {
      throw TReadableException(write.mAddFailedText);
    }
    if (write.mAddSamples) {
      write.mAddSamples(archive, work);
    }
    ShowMessage(TString::Format(TString(u"Saving '%s' (flushing the zip archive)..."), target), kInfoMessage);
    // Closed inside the try block so that a failure while flushing is reported like the others,
    // and before the move, which needs the finished file.
    archive.Close();
  } catch (const TReadableException& exception) {
    if (archive.IsOpen()) {
      archive.Close(true);
    }
    throw TReadableException(NameDocumentInsteadOf(exception.Message(), workPath, target));
  }
  if (archivePath != target && !MoveFileOrDirectory(archivePath, target)) {
    throw TReadableException(TString::Format(write.mMoveFailedPattern, archivePath, target));
  }
}

void AddSampleEntries(TZipArchive& archive, const TExtractionFolder& work, TInstrumentSampleGenerator& generator,
                      const TString& folder, const TString& addFailedText,
                      const std::function<void(TSample& sample)>& announce) {
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  // Without preferences the samples are exported as FLAC.
  const int mode = prefs ? int(prefs->mSampleExportMode.Value()) : int(TVelmoraSongViewsPrefs::kFlac);
  for (int i = 0; i < generator.SampleCount(); ++i) {
    TSample& sample = *generator.Sample(i);
    // Skipped samples still use up their index: with sample 1 an alias, the entries are numbered
    // 00, 02 and so on, which lets a load find the right places again.
    if (!sample.HasSampleData() || sample.IsAlias()) {
      continue;
    }
    if (announce) {
      announce(sample);
    }
    const TSample::TBuffer& buffer = *sample.Buffer();
    // A sample whose rate or bit depth FLAC can't hold falls back to WAV, even in FLAC mode.
    const bool flac =
        mode == TVelmoraSongViewsPrefs::kFlac && FlacCanHoldSampleData(buffer.SampleRate(), buffer.BitDepth());
    // Only the gzipped WAV mode compresses in the archive. FLAC files, and WAV files written as
    // the fallback from FLAC, go in at level 0.
    const int level = !flac && mode == TVelmoraSongViewsPrefs::kWavGzipped ? 1 : 0;
    const TString samplePath = work.NewScratchFile(TString(u".tmp"));
    {
      TScopeExit deleteOnFailure([&] { work.DropScratchFile(samplePath); });
      sample.SaveToFile(samplePath, flac ? kSampleFileFlac : kSampleFileWav, true);
      deleteOnFailure.Dismiss();
    }
    const TString entry =
        folder + NumberedEntryPart(u"Sample", i, sample.Name().Value()) + (flac ? u".flac" : u".wav");
    const bool added = archive.AddNewFile(samplePath, entry, level);
    // Dropped before the result is looked at, so that a failed add leaves no file and no more than
    // one sample's scratch file exists at a time.
    work.DropScratchFile(samplePath);
    if (!added) {
      throw TReadableException(addFailedText);
    }
  }
}

// ---- reading

TString ExtractDocumentEntry(TZipArchive& archive, const TExtractionFolder& folder, const TString& entryName,
                             const TString& openFailedText, const TString& missingText) {
  // The archive stays open on return, since LoadSampleEntries reads its entries without opening
  // it.
  if (!archive.Open(TZipArchive::kOpenForReading)) {
    throw TReadableException(openFailedText);
  }
  const int entry = archive.FindEntryNoCase(entryName);
  if (entry < 0) {
    throw TReadableException(missingText);
  }
  if (!archive.ExtractEntryToFile(entry, folder.Path(), true)) {
    throw TReadableException(ExpandProductMacros(
        TString(u"There was an error while extracting the document!\nPlease make sure there is enough disk space "
                u"available on your system drive.")));
  }
  // Read under the entry's own name: a found "INSTRUMENT.XML" is not
  // "Instrument.xml" on a case-sensitive file system.
  return folder.Path() + archive.GetEntry(entry).mName;
}

void LoadSampleEntries(TZipArchive& archive, const TExtractionFolder& folder, int partCount,
                       const TEntryGenerator& generatorOf, const TLoadedSampleEntry& loaded) {
  for (int index = 0; index < archive.EntryCount(); ++index) {
    const TString entryName = archive.GetEntry(index).mName;
    const TStringList parts = entryName.Split(u'/');
    // The count is tested first, which keeps the index partCount - 1 in range. With a partCount of
    // 2, "SampleData/Sample03 (Kick).wav" passes and "SampleData/A/Sample03 (Kick).wav" does not.
    if (parts.Count() != partCount || parts[0] != kSampleDataFolder || parts[partCount - 1].IsEmpty()) {
      continue;
    }
    const TString& fileName = parts[partCount - 1];
    TFile extracted(folder.Path() + fileName);
    try {
      TInstrumentSampleGenerator& generator = generatorOf(parts);
      int number = -1;
      // The number comes from the file, so it is checked against the generator before it is used
      // as an index: with 4 samples only 0 to 3 pass.
      if (!EntryNumber(fileName, u"Sample", number) || number < 0 || number >= generator.SampleCount()) {
        throw TReadableException(TString(u"Invalid sample reference. Sample index is out of bounds!"));
      }
      ShowMessage(TString::Format(TString(u"Loading sample '%s'..."), SampleDisplayName(fileName, number)),
                  kInfoMessage);
      if (!archive.ExtractEntryToFile(index, folder.Path(), false)) {
        throw TReadableException(ExpandProductMacros(
            TString(u"Failed to extract a sample!\nPlease make sure there is enough disk space available on your "
                    u"system drive.")));
      }
      TSample& sample = *generator.Sample(number);
      sample.LoadFromFile(extracted.Path(), false);
      if (loaded) {
        loaded(sample, entryName, extracted.Path());
      }
    } catch (const TReadableException& exception) {
      ShowMessage(TString::Format(TString(u"Loading of sample '%s' failed with the error:\n\n%s."), entryName,
                                  exception.Message()),
                  kErrorMessage);
    }
    // Runs after success and failure alike. Entries of different subfolders can share a last part
    // and so the same extracted path, which has to be free again before the next entry.
    if (extracted.Exists()) {
      extracted.Delete();
    }
  }
}

bool ValidateAfterSaving(const TString& target) {
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  TFileHandler* handler = TFileHandler::Instance();
  // The tests stop at the first that holds, so without preferences, without a handler or with the
  // option off nothing is validated and the save counts as good.
  if (!prefs || !handler || !prefs->mValidateDocumentsOnSave.Value() || handler->ValidateDocument(target)) {
    return true;
  }
  ShowMessage(TString::Format(TString(u"Failed to validate the document '%s'.\n\nIt's recommended that you try saving "
                                      u"the document again under a new name."),
                              target),
              kErrorMessage);
  return false;
}

bool ValidateBeforeLoading(const TString& path) {
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  TFileHandler* handler = TFileHandler::Instance();
  if (!prefs || !handler || !prefs->mValidateDocumentsOnLoad.Value() || handler->ValidateDocument(path)) {
    return true;
  }
  // The question comes up only after a failed validation; any answer but 1 stops the load.
  return AskYesNo(TString::Format(
                      TString(u"Failed to validate the document '%s'.\nDo you want to try to import the file anyway?"),
                      path),
                  TString(u"Document validation failed.")) == 1;
}

}  // namespace velmora
