// Song files: the current song written as a zip archive with every
// instrument's samples, read back into a new song, and the validation that
// every zipped document runs. GUI role.

#include <optional>

#include "document/xml/XmlDocument.h"
#include "files/DocumentArchives.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Both extraction failures in ValidateDocument, the folder that can't be made and the entry that
// can't be unpacked, show this one text.
TString ExtractFailedText() {
  return ExpandProductMacros(
      TString(u"There was an error while extracting the document!\nPlease make sure there is enough disk space "
              u"available on your system drive."));
}

// Gives null for a null instrument as well as for one of another class, since dynamic_cast passes
// null through. Saving takes null as "nothing to write", loading takes it as an invalid reference.
TInstrumentSampleGenerator* GeneratorOf(TSongInstrument* instrument) {
  auto* velmoraInstrument = dynamic_cast<TVelmoraInstrument*>(instrument);
  return velmoraInstrument ? &velmoraInstrument->SampleGenerator() : nullptr;
}

}  // namespace

// Hands out a raw pointer while mpLoadedSong goes on holding the song. LoadSongFile fills that
// member just before it activates the new song.
TVelmoraSong* TFileHandler::LoadedSong() const { return mpLoadedSong.Get(); }

// Starts the backup wait again from the current clock value and drops a pending retry.
// SaveSongFile calls it before it writes, so a save that then fails has restarted the wait too.
void TFileHandler::ResetBackupTimer() {
  mBackupTimerStart = mWaitClock();
  mBackupRetry = false;
}

// ---- saving

bool TFileHandler::SaveSongFile(const TDirectory& folder, const TString& name) {
  // Both early returns come before the timer, the file name or the disk is touched.
  if (!CanSaveIntoDirectory(folder)) {
    return false;
  }
  TVelmoraSong* song = CurrentSong();
  if (!song) {
    return false;
  }
  TBusyCursor busy;
  // Kept for the handler at the end: an exception puts this name back, even one thrown after the
  // song was already renamed to the target.
  const TString previousFileName = song->FileName();
  const TString target = ZippedDocumentTarget(folder, name, kFileKindSong);
  try {
    ResetBackupTimer();
    // Used twice, for the document entry through the write description and for each sample through
    // AddSampleEntries.
    const TString addFailed = ExpandProductMacros(
        TString(u"Failed to add a file into the zip archive!\nPlease make sure there is enough disk space "
                u"available..."));
    TZippedDocumentWrite write;
    write.mTarget = target;
    write.mpDocument = song;
    // Has to stay the name that LoadSongFile, ValidateDocument and DetectSongFileType search for,
    // otherwise saved songs are no longer recognised.
    write.mDocumentEntry = TString(u"Song.xml");
    write.mDocumentMessage = TString::Format(TString(u"Saving '%s' (Document)..."), target);
    write.mAddFailedText = addFailed;
    // Passed on unformatted: the two %s are still open for the source and the destination of the
    // move.
    write.mMoveFailedPattern =
        TString(u"The song was successfully saved, but could not be moved to its final destination:\n'%s' -> "
                u"'%s'.\n\nPlease make sure there is enough free space on the disk.");
    // Captures the song, the target and the message by reference, so it may run only while this
    // call lasts.
    write.mAddSamples = [&](TZipArchive& archive, const TExtractionFolder& work) {
      for (int i = 0; i < song->InstrumentCount(); ++i) {
        TSongInstrument* instrument = song->Instrument(i);
        TInstrumentSampleGenerator* generator = GeneratorOf(instrument);
        // A skipped instrument still uses up its index. If instrument 1 has no generator, folders
        // are written for 0 and 2, and the numbers keep matching the positions in the song.
        if (!generator) {
          continue;
        }
        // The number must be the song index i, because LoadSongFile finds the instrument again by
        // that number alone and not by its name.
        const TString instrumentFolder =
            TString(u"SampleData/") + NumberedEntryPart(u"Instrument", i, instrument->Name().Value()) + u"/";
        AddSampleEntries(archive, work, *generator, instrumentFolder, addFailed, [&](TSample& sample) {
          ShowMessage(TString::Format(TString(u"Saving '%s' (Sample '%s')..."), target,
                                      MakePortableFileName(sample.Name().Value())),
                      kInfoMessage);
        });
      }
    };
    WriteZippedDocument(write);
    // The song takes its new name only after the archive has been written without an exception.
    song->FileNameObservable().SetValue(target);
    TDirectory crashBackups = TDirectory::UserPreferences();
    crashBackups.Descend(TString(u"CrashBackups"));
    // Saves into the CrashBackups folder skip the validation; for any other folder a failed
    // validation makes the whole save answer false.
    if (IsDifferentDirectory(folder, crashBackups) && !ValidateAfterSaving(target)) {
      return false;
    }
  } catch (const TReadableException& exception) {
    song->FileNameObservable().SetValue(previousFileName);
    ShowMessage(TString::Format(TString(u"Saving failed with the error:\n%s"), exception.Message()), kErrorMessage);
    return false;
  }
  ShowMessage(ExpandProductMacros(TString(u"Song was successfully saved.")), kInfoMessage);
  return true;
}

// ---- validation

bool TFileHandler::ValidateDocument(const TString& path) {
  // A file that is no zip archive is checked as XML directly; for an archive this is changed below
  // to the extracted document.
  TString documentPath = path;
  // Removed on every way out, also when the missing document is thrown
  // to the caller.
  std::optional<TExtractionFolder> extraction;
  if (TZipArchive::IsZipFile(path)) {
    ShowMessage(TString::Format(TString(u"Validating '%s' (testing the zip archive)..."), path), kInfoMessage);
    TZipArchive archive(path);
    try {
      if (!archive.Open(TZipArchive::kOpenForReading)) {
        throw TReadableException(TString::Format(TString(u"Failed to open the zip archive '%s'."), path));
      }
      // Covers the whole archive, samples included, and not just the document entry. An exception
      // from it ends like a failed open, with a message and false.
      archive.TestAllEntries();
    } catch (const TReadableException& exception) {
      ShowMessage(
          TString::Format(TString(u"Validating the zip archive failed with the error:\n\n%s"), exception.Message()),
          kErrorMessage);
      return false;
    }
    int entry = -1;
    // The first name found wins, in this order. Entry 0 is a valid hit, so only a negative index
    // means that the search goes on.
    for (const char16_t* name : {u"Song.xml", u"Instrument.xml", u"DeviceChain.xml"}) {
      if (entry < 0) {
        entry = archive.FindEntryNoCase(TString(name));
      }
    }
    if (entry < 0) {
      // Leaves as an exception instead of a message and false, so callers must be ready to catch
      // TReadableException.
      throw TReadableException(TString(u"The specified file does not contain a Velmora document!"));
    }
    try {
      extraction.emplace();
    } catch (const TReadableException&) {
      ShowMessage(ExtractFailedText(), kErrorMessage);
      return false;
    }
    if (!archive.ExtractEntryToFile(entry, extraction->Path(), true)) {
      ShowMessage(ExtractFailedText(), kErrorMessage);
      return false;
    }
    // Takes the name as the archive spells it, because the search ignored case: an entry
    // "song.xml" is read under that name, not as "Song.xml".
    documentPath = extraction->Path() + archive.GetEntry(entry).mName;
  }
  ShowMessage(TString::Format(TString(u"Validating '%s' (checking the document)..."), path), kInfoMessage);
  try {
    TString rootName;
    TString error;
    int version = 0;
    // Only the success of the parse counts here; the root name and version are not compared with
    // anything.
    if (!ReadXmlFileRootInfo(documentPath, rootName, version, error)) {
      // Thrown into the handler just below, so that this error and those raised by the parser get
      // the same path replacement and message.
      throw TReadableException(TString::Format(TString(u"Failed to parse the XML document (%s)!"), error));
    }
  } catch (const TReadableException& exception) {
    TString text = exception.Message();
    // The user never chose the extraction folder, so its path in the message is swapped for that
    // of the validated file.
    if (extraction) {
      text = NameDocumentInsteadOf(text, extraction->Path(), path);
    }
    ShowMessage(TString::Format(TString(u"Document validation failed with the error:\n\n%s"), text), kErrorMessage);
    return false;
  }
  return true;
}

// ---- loading

bool TFileHandler::LoadSongFile(const TDirectory& folder, const TString& name) {
  const TString path = folder.Path() + name;
  TBusyCursor busy;
  // Declared outside the try block, so the handler can still replace the path after the extraction
  // folder object is gone.
  TString extractionPath;
  TPtr<TVelmoraSong> song;
  try {
    // A validation that answers false ends the load without a call to ActivateLoadedSong; one that
    // throws goes through the handler, which makes that call with null.
    if (!ValidateBeforeLoading(path)) {
      return false;
    }
    ShowMessage(TString(u"Opening the zip archive..."), kInfoMessage);
    // Has to live until the samples are loaded, since LoadSampleEntries works in the same folder
    // as the document.
    TExtractionFolder extraction;
    extractionPath = extraction.Path();
    TZipArchive archive(path);
    const TString xmlPath =
        ExtractDocumentEntry(archive, extraction, TString(u"Song.xml"),
                             ExpandProductMacros(TString(u"Failed to open the Velmora song zip archive!")),
                             TString(u"The specified file does not contain a document!"));
    ShowMessage(TString(u"Checking the song XML file..."), kInfoMessage);
    ShowMessage(TString(u"Prepare Loading..."), kInfoMessage);
    song = NewSongForLoading();
    // Stays set while the document and the samples are read, and is cleared before the sample
    // mappings are updated.
    song->SetImportFlag(1);
    ShowMessage(TString::Format(TString(u"Loading song '%s'..."), name), kInfoMessage);
    // Must come before the samples: the callback below looks up instruments that exist only once
    // the document is read.
    song->LoadFromFile(xmlPath);
    TFile(xmlPath).Delete();
    song->FileNameObservable().SetValue(path);
    LoadSampleEntries(
        archive, extraction, 3,
        [&](const TStringList& parts) -> TInstrumentSampleGenerator& {
          // The second path part names the instrument. "Instrument12" becomes "12" and then index
          // 12, which needs a song with at least 13 instruments.
          TString number = parts[1];
          number.RemoveFirstNoCase(TString(u"Instrument"));
          int index = -1;
          TInstrumentSampleGenerator* generator = nullptr;
          if (StringToInt(index, number, TString(u"%d")) && index >= 0 && index < song->InstrumentCount()) {
            generator = GeneratorOf(song->Instrument(index));
          }
          // Catches three cases: a number that can't be read, an index outside the song, and an
          // instrument without a sample generator. The callback returns a reference, so it has to
          // throw here.
          if (!generator) {
            throw TReadableException(TString(u"Invalid instrument reference. Instrument index is out of bounds!"));
          }
          return *generator;
        },
        nullptr);
    archive.Close();
    song->SetImportFlag(0);
    // Runs once for the whole song, after every sample entry has been loaded.
    song->UpdateAllSampleMappings();
    ShowMessage(TString(u"Activating the new song..."), kInfoMessage);
    // Set before the activation, so LoadedSong() already answers with the new song while
    // ActivateLoadedSong runs.
    mpLoadedSong = song;
    ActivateLoadedSong(song.Get(), folder, name, true);
  } catch (const TReadableException& exception) {
    const TString text = NameDocumentInsteadOf(exception.Message(), extractionPath, path);
    ShowMessage(TString::Format(TString(u"Loading failed with the error:\n%s."), text), kErrorMessage);
    // The null song tells the activation that this load failed, with the folder and name that were
    // tried.
    ActivateLoadedSong(nullptr, folder, name, true);
    return false;
  }
  return true;
}

}  // namespace velmora
