// Instrument files: the selected instrument written as a zip archive with
// its samples, read back into a new instrument that replaces the selected
// one, and the end of every instrument load. The plug-in's state chunk is
// such a file. GUI role.

#include <atomic>
#include <new>

#include "files/CommentDialogHooks.h"
#include "files/DocumentArchives.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/PreviewCommands.h"
#include "foundation/files/Directory.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SampleFileAccess.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

std::atomic<int> gDefaultModulationSetCount{0};
std::atomic<int> gDefaultSampleEffectChainCount{0};

TVelmoraInstrument* SelectedVelmoraInstrument() {
  TVelmoraSong* song = CurrentSong();
  return song ? dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument()) : nullptr;
}

// Loading flag raised while the instrument reads its file and samples.
class TLoadingFromFile {
 public:
  explicit TLoadingFromFile(TVelmoraInstrument& instrument) : mInstrument(instrument) {
    mInstrument.SetLoadingFromFile(true);
  }
  ~TLoadingFromFile() { mInstrument.SetLoadingFromFile(false); }

 private:
  TVelmoraInstrument& mInstrument;
};

// A sample loaded from an instrument file keeps a reference to a file that
// still holds its data; the installed library's samples refer into the
// archive; all others lose theirs.
void SettleSourceReference(TSample& sample, bool referenceWasValid, const TString& reference,
                           const TString& archivePath, const TString& entryName) {
  if (referenceWasValid) {
    sample.FileName().SetValue(reference);
    sample.Buffer()->ClearModified();
    return;
  }
  TDirectory library = TDirectory::Resources();
  library.Descend(TString(u"Library"));
  const TDirectory folder = ExtractDirectory(archivePath);
  if (IsSameDirectory(folder, library) || IsInsideDirectory(folder, library)) {
    sample.SetSourceFile(archivePath + u"/" + entryName, false);
  } else if (sample.FileName().Value().StartsWith(TString(u"//File:"))) {
    sample.ClearFileReference();
  }
}

// A sample the archive holds as FLAC keeps the extracted entry as its
// temporary file: the song would otherwise encode the same data again.
struct TKeptTempFile {
  int mSampleIndex = -1;
  TString mPath;
};

void KeepFlacEntryAsTempFile(TSample& sample, const TString& entryName, const TString& extractedPath,
                             TList<TKeptTempFile>& kept) {
  TVelmoraSong* song = CurrentSong();
  const TSample::TBuffer& buffer = *sample.Buffer();
  if (!song || !sample.FileName().Value().IsEmpty() || !entryName.EndsWithNoCase(TString(u".flac")) ||
      !FlacCanHoldSampleData(buffer.SampleRate(), buffer.BitDepth())) {
    return;
  }
  const TString path = song->NewTempSampleFileName(TString(u".flac"));
  if (MoveFileOrDirectory(extractedPath, path)) {
    kept.Append({sample.SampleIndex(), path});
  }
}

// The loaded instrument takes the place of the one at the index, as one
// step "Replace Instrument".
void ReplaceSongInstrument(TVelmoraSong& song, TVelmoraInstrument& instrument, int index) {
  if (index < 0 || index >= song.InstrumentCount()) {
    return;
  }
  song.ReplaceInstrument(&instrument, index);
}

}  // namespace

int DefaultModulationSetCount() { return gDefaultModulationSetCount.load(); }
int DefaultSampleEffectChainCount() { return gDefaultSampleEffectChainCount.load(); }
void SetDefaultInstrumentPartCounts(int modulationSets, int sampleEffectChains) {
  gDefaultModulationSetCount.store(modulationSets);
  gDefaultSampleEffectChainCount.store(sampleEffectChains);
}

// ---- saving

namespace {

// The selected instrument as a zip archive at `target`, its intermediate
// files in the given place; the instrument written. Throws
// TReadableException.
TVelmoraInstrument& WriteInstrumentArchive(const TString& target, const TString& fileName,
                                           TExtractionFolder::TPlace place) {
  TVelmoraInstrument* instrument = SelectedVelmoraInstrument();
  if (!instrument) {
    throw TReadableException(TString(u"There is no instrument to save."));
  }
  const TString addFailed = ExpandProductMacros(
      TString(u"Failed to add a file into the zip archive.\nPlease make sure there is enough disk space "
              u"available..."));
  TZippedDocumentWrite write;
  write.mTarget = target;
  write.mpDocument = instrument;
  write.mDocumentEntry = TString(u"Instrument.xml");
  write.mDocumentMessage = TString::Format(TString(u"Saving '%s' (Document)..."), fileName);
  write.mAddFailedText = addFailed;
  write.mMoveFailedPattern = TString(
      u"The instrument was successfully saved, but could not be moved to its final destination:\n'%s' -> "
      u"'%s'.\n\nPlease make sure there is enough free space on the disk.");
  write.mAddSamples = [&](TZipArchive& archive, const TExtractionFolder& work) {
    ShowMessage(TString::Format(TString(u"Saving '%s' (Samples)..."), fileName), kInfoMessage);
    AddSampleEntries(archive, work, instrument->SampleGenerator(), TString(u"SampleData/"), addFailed, nullptr);
  };
  write.mWorkPlace = place;
  // The file holds the samples' data: the song's temporary files stay out
  // of it, so that a save after a restore writes what was restored.
  instrument->SetAsideTempFileReferences();
  TScopeExit putBack([instrument] { instrument->PutBackTempFileReferences(); });
  WriteZippedDocument(write);
  return *instrument;
}

}  // namespace

bool TFileHandler::SaveInstrument(const TDirectory& folder, const TString& fileName) {
  if (!CanSaveIntoDirectory(folder)) {
    return false;
  }
  const TString target = ZippedDocumentTarget(folder, fileName, kFileKindInstrument);
  TBusyCursor busy;
  try {
    WriteInstrumentArchive(target, fileName, TExtractionFolder::kTemporaryFolder).FileNameObservable().SetValue(target);
    if (!ValidateAfterSaving(target)) {
      return false;
    }
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Saving failed with the error:\n%s"), exception.Message()), kErrorMessage);
    return false;
  }
  ShowMessage(ExpandProductMacros(TString(u"Instrument was successfully saved.")), kInfoMessage);
  return true;
}

bool TFileHandler::SaveInstrumentToMemoryFile(const TString& path) {
  TBusyCursor busy;
  try {
    WriteInstrumentArchive(path, TString(u"Instrument"), TExtractionFolder::kMemory);
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Saving failed with the error:\n%s"), exception.Message()), kErrorMessage);
    return false;
  } catch (const std::bad_alloc&) {
    ShowMessage(TString(u"Saving failed with the error:\nOut of memory."), kErrorMessage);
    return false;
  }
  return true;
}

// ---- loading

bool TFileHandler::LoadZippedInstrument(const TDirectory& folder, const TString& fileName,
                                        const TLoadOptions& options) {
  const TString path = folder.Path() + fileName;
  TBusyCursor busy;
  TString extractionPath;
  try {
    // The host's state is our own archive, just written: testing it first
    // would open it twice and could ask the user while the host waits.
    if (!options.mRestoresHostState && !ValidateBeforeLoading(path)) {
      return false;
    }
    ShowMessage(ExpandProductMacros(TString(u"Opening the zip archive...")), kInfoMessage);
    TExtractionFolder extraction;
    extractionPath = extraction.Path();
    TZipArchive archive(path);
    const TString xmlPath = ExtractDocumentEntry(
        archive, extraction, TString(u"Instrument.xml"),
        TString::Format(TString(u"Failed to open the zip archive '%s' for reading."), path),
        TString(u"The specified archive does not contain a document!"));
    ShowMessage(TString::Format(TString(u"Loading instrument '%s'..."), fileName), kInfoMessage);
    TPtr<TVelmoraInstrument> instrument(new TVelmoraInstrument());
    TList<TKeptTempFile> keptTempFiles;
    {
      TLoadingFromFile loading(*instrument);
      instrument->LoadFromFile(xmlPath);
      TFile(xmlPath).Delete();
      instrument->FileNameObservable().SetValue(path);
      TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
      // Whether each sample's own file still holds its data, asked before
      // the archive's data replaces it.
      TList<bool> validReferences;
      TStringList references;
      for (int i = 0; i < generator.SampleCount(); ++i) {
        validReferences.Append(generator.Sample(i)->HasValidFileReference());
        references.Append(generator.Sample(i)->FileName().Value());
      }
      LoadSampleEntries(
          archive, extraction, 2, [&](const TStringList&) -> TInstrumentSampleGenerator& { return generator; },
          [&](TSample& sample, const TString& entryName, const TString& extractedPath) {
            const int index = sample.SampleIndex();
            SettleSourceReference(sample, validReferences[index], references[index], path, entryName);
            KeepFlacEntryAsTempFile(sample, entryName, extractedPath, keptTempFiles);
          });
      archive.Close();
    }
    instrument->TempFileReferences();
    for (const TKeptTempFile& kept : keptTempFiles) {
      TSample& sample = *instrument->SampleGenerator().Sample(kept.mSampleIndex);
      sample.SetSourceFile(kept.mPath, true);
      sample.Buffer()->ClearModified();
    }
    instrument->SampleGenerator().UpdateSampleMappings();
    FinishInstrumentLoad(*instrument, CurrentSong() ? CurrentSong()->SelectedInstrumentIndex() : 0, folder, fileName,
                         options);
  } catch (const TReadableException& exception) {
    const TString text = NameDocumentInsteadOf(exception.Message(), extractionPath, path);
    ShowMessage(TString::Format(TString(u"Loading failed with the error:\n%s."), text), kErrorMessage);
    return false;
  }
  ShowMessage(ExpandProductMacros(TString(u"Instrument was successfully loaded.")), kInfoMessage);
  return true;
}

// ---- finishing every instrument load

void FinishInstrumentLoad(TVelmoraInstrument& instrument, int index, const TDirectory& folder, const TString& fileName,
                          const TLoadOptions& options) {
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  if (DefaultModulationSetCount() == 1 && generator.ModulationSetCount() == 0) {
    generator.InsertModulationSet(0);
    for (int i = 0; i < generator.SampleCount(); ++i) {
      generator.Sample(i)->ModulationSetIndex().SetValue(0);
    }
  }
  if (DefaultSampleEffectChainCount() == 1 && generator.DeviceChainCount() == 0) {
    generator.InsertDeviceChain(0);
    for (int i = 0; i < generator.SampleCount(); ++i) {
      generator.Sample(i)->DeviceChainIndex().SetValue(0);
    }
  } else if (DefaultSampleEffectChainCount() == 0 && generator.DeviceChainCount() > 0) {
    bool allNeutral = true;
    for (int i = 0; i < generator.DeviceChainCount(); ++i) {
      allNeutral = allNeutral && generator.SampleDeviceChain(i)->IsNeutral();
    }
    for (int i = generator.DeviceChainCount() - 1; allNeutral && i >= 0; --i) {
      generator.DeleteDeviceChain(i);
    }
  }
  instrument.ClearModified();
  instrument.ClearModifiedSinceBackup();
  TVelmoraSong* song = CurrentSong();
  if (!song) {
    return;
  }
  ReplaceSongInstrument(*song, instrument, index);
  // Taking its place in the song marked it again.
  instrument.ClearModified();
  instrument.ClearModifiedSinceBackup();
  if (options.mRestoresHostState) {
    return;
  }
  instrument.Name().SetValue(RemoveKnownFileExtension(fileName, FileKindLoadWildcards(kFileKindInstrument)));
  SelectPresetOfLoadedFile(instrument, folder, fileName);
  // The MIDI generator sends its program changes here once it can.
  const TPlayerPrefs* playerPrefs = TPlayerPrefs::Instance();
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (playerPrefs && playerPrefs->mPrehearSampleFiles.Value() && communicator) {
    TCommand* preview = new TFileHandlerTriggerInstrumentPreviewCommand(
        index, !instrument.PreviewNotePlaysUnlooped(), instrument.PhrasePlaysOnPreviewNote() ? 2 : 0);
    if (preview) {
      communicator->PostCommand(kThreadRoleAudio, preview);
    }
  }
  if (instrument.GlobalProperties().ShowCommentsAfterLoading().Value()) {
    ShowInstrumentCommentsAfterLoad(CurrentSong());
  }
  // The missing plug-in notice joins here once it is built.
}

}  // namespace velmora
