// Device chain files (".xvmt", plain XML or zipped) and modulation set files
// (".xvmo", plain XML), loaded into and saved from the song's selection.

#include "files/DeviceChainFiles.h"

#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlDocument.h"
#include "editors/plugin_views/prefs/VelmoraSongViewsPrefs.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/archive/ZipArchive.h"
#include "foundation/files/File.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

const char16_t kChainEntry[] = u"DeviceChain.xml";

TVelmoraInstrument* SelectedInstrument() {
  TVelmoraSong* song = CurrentSong();
  return song ? dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument()) : nullptr;
}

// A failure reading the document: messages about an extracted file name
// the archive and its entry instead.
void ShowLoadFailure(const TReadableException& error, const TString& extractedFolder, const TString& path) {
  TString text = error.Message();
  if (!extractedFolder.IsEmpty()) {
    text.ReplaceAll(extractedFolder, path + TString(u"/"));
  }
  ShowMessage(TString::Format(TString(u"Loading failed with the error:\n%s."), text), 2);
}

// Where a document of the kind is saved: known extensions of the kind are
// replaced by its own.
TString SaveTarget(const TDirectory& folder, const TString& fileName, int kind) {
  TString extension = FileKindSaveWildcard(kind);
  extension.ReplaceFirst(TString(u"*"), TString());
  return folder.Path() + RemoveKnownFileExtension(fileName, FileKindLoadWildcards(kind)) + extension;
}

// Writes the document and validates it; the texts name its kind.
bool SaveDocument(TDocumentNode& document, const TString& target, const char16_t* savingPattern,
                  const char16_t* savedText) {
  try {
    ShowMessage(TString::Format(TString(savingPattern), target), 0);
    document.SaveToFile(target);
  } catch (const TReadableException& error) {
    ShowMessage(TString::Format(TString(u"Saving failed with the error:\n%s"), error.Message()), 2);
    return false;
  }
  if (!ValidateAfterSaving(target)) {
    return false;
  }
  ShowMessage(TString(savedText), 0);
  return true;
}

// The file parses as an XML document, or as a zip archive whose entries
// are whole.
bool DocumentIsValid(const TString& path) {
  TString error;
  if (TZipArchive::IsZipFile(path)) {
    try {
      TZipArchive archive(path);
      if (!archive.Open(TZipArchive::kOpenForReading)) {
        return false;
      }
      archive.TestAllEntries();
      archive.Close();
      return true;
    } catch (const TReadableException&) {
      return false;
    }
  }
  TString rootName;
  int version = 0;
  return ReadXmlFileRootInfo(path, rootName, version, error);
}

}  // namespace

// ---- the chain document

TVelmoraDeviceChain::TVelmoraDeviceChain() {
  UpdateElementName();
  const TList<TString> classes = DeviceClassesOfCategory(TString(u"Audio/Effects"), {});
  if (!classes.IsEmpty()) {
    Devices().SetAcceptedDeviceClasses(classes);
  }
}

void TVelmoraDeviceChain::CopyDevicesFrom(const TFilterDeviceContainer& source) {
  SetUndoActionName(TString(u"Copy Devices"));
  RemoveAllDevices();
  for (int i = 0; i < source.DeviceCount(); ++i) {
    TFilterDevice* device = source.Device(i);
    if (source.HasFixedFirstDevice() && source.IsFixedDeviceKind(device)) {
      continue;
    }
    const TPtr<TFilterDevice> copy = TFilterDevice::CloneDevice(device);
    if (!copy) {
      break;
    }
    InsertDevice(copy.Get(), DeviceCount(), true);
  }
}

void RegisterDeviceChainFileClasses() {
  RegisterDocumentNodeClass(TString(u"TVelmoraDeviceChain"), &CreateDocumentNodeOfClass<TVelmoraDeviceChain>);
}

// ---- validation

bool ValidateBeforeLoading(const TString& path) {
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  if (!prefs || !prefs->mValidateDocumentsOnLoad.Value() || DocumentIsValid(path)) {
    return true;
  }
  return AskYesNo(TString::Format(
                      TString(u"Failed to validate the document '%s'.\nDo you want to try to import the file anyway?"),
                      path),
                  TString(u"Document validation failed.")) == 1;
}

bool ValidateAfterSaving(const TString& target) {
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  if (!prefs || !prefs->mValidateDocumentsOnSave.Value() || DocumentIsValid(target)) {
    return true;
  }
  ShowMessage(TString::Format(TString(u"Failed to validate the document '%s'.\n\nIt's recommended that you try "
                                      u"saving the document again under a new name."),
                              target),
              2);
  return false;
}

// ---- loading

bool TFileHandler::LoadDeviceChain(const TDirectory& folder, const TString& fileName, bool intoTrack) {
  const TString path = folder.Path() + fileName;
  if (!ValidateBeforeLoading(path)) {
    return false;
  }
  // A folder of its own, so that two instances never share the file.
  TDirectory extractFolder;
  TScopeExit removeExtracted([&extractFolder] {
    if (!extractFolder.Path().IsEmpty()) {
      extractFolder.DeleteTree();
    }
  });
  try {
    TString source = path;
    if (TZipArchive::IsZipFile(path)) {
      ShowMessage(TString(u"Opening the zip archive..."), 0);
      TZipArchive archive(path);
      if (!archive.Open(TZipArchive::kOpenForReading)) {
        throw TReadableException(TString::Format(TString(u"Failed to open the zip archive '%s'."), path));
      }
      const int entry = archive.FindEntryNoCase(TString(kChainEntry));
      if (entry < 0) {
        archive.Close();
        throw TReadableException(TString(u"The specified archive does not contain a document!"));
      }
      extractFolder = TDirectory::TempDirectory(TDirectory::Temp());
      if (extractFolder.Path().IsEmpty() || !archive.ExtractEntryToFile(entry, extractFolder.Path(), true)) {
        archive.Close();
        throw TReadableException(TString(u"There was an error while extracting the document!\nPlease make sure "
                                          u"there is enough disk space available on your system drive."));
      }
      // Read under the entry's own name: "devicechain.xml" is another file
      // than "DeviceChain.xml" here.
      source = extractFolder.Path() + archive.GetEntry(entry).mName;
      archive.Close();
    }
    ShowMessage(TString::Format(TString(u"Loading DSP chain '%s'..."), fileName), 0);
    TPtr<TVelmoraDeviceChain> chain(new TVelmoraDeviceChain());
    chain->LoadFromFile(source);
    TVelmoraSong* song = CurrentSong();
    if (intoTrack) {
      TSequencerTrack* track = song ? song->SelectedTrack() : nullptr;
      if (!track) {
        throw TReadableException(TString(u"No track selected."));
      }
      PlaceLoadedTrackDeviceChain(*chain, *track, folder, fileName);
    } else {
      TVelmoraInstrument* instrument = SelectedInstrument();
      if (!instrument) {
        throw TReadableException(TString(u"No instrument selected."));
      }
      PlaceLoadedSampleDeviceChain(*chain, *instrument, folder, fileName);
    }
  } catch (const TReadableException& error) {
    ShowLoadFailure(error, extractFolder.Path(), path);
    return false;
  }
  ShowMessage(TString(u"DSP chain was successfully loaded."), 0);
  return true;
}

bool TFileHandler::LoadModulationSet(const TDirectory& folder, const TString& fileName) {
  const TString path = folder.Path() + fileName;
  if (!ValidateBeforeLoading(path)) {
    return false;
  }
  TBusyCursor busy;
  try {
    ShowMessage(TString::Format(TString(u"Loading Modulation Set '%s'..."), fileName), 0);
    TVelmoraInstrument* instrument = SelectedInstrument();
    if (!instrument) {
      throw TReadableException(TString(u"No instrument selected."));
    }
    TPtr<TSampleModulationSet> set(new TSampleModulationSet());
    set->LoadFromFile(path);
    PlaceLoadedModulationSet(*set, *instrument, folder, fileName);
  } catch (const TReadableException& error) {
    ShowLoadFailure(error, TString(), path);
    return false;
  }
  ShowMessage(TString(u"Modulation Set was successfully loaded."), 0);
  return true;
}

// ---- saving

bool TFileHandler::SaveTrackDeviceChain(const TDirectory& folder, const TString& fileName) {
  TVelmoraSong* song = CurrentSong();
  TSequencerTrack* track = song ? song->SelectedTrack() : nullptr;
  TTrackFilterDeviceChain* chain = track ? track->TrackDeviceChain() : nullptr;
  if (!chain) {
    ShowErrorMessage(TString(u"No track selected. Don't know what to save."), TString(u"DSP chain export failed"));
    return false;
  }
  return SaveDeviceChain(*chain, folder, fileName);
}

bool TFileHandler::SaveSelectedDeviceChain(const TDirectory& folder, const TString& fileName) {
  TVelmoraInstrument* instrument = SelectedInstrument();
  TSampleFilterDeviceChain* chain = instrument ? instrument->SampleGenerator().SelectedDeviceChain() : nullptr;
  if (!chain) {
    ShowErrorMessage(TString(u"No sample device chain selected. Don't know what to save."),
                     TString(u"DSP chain export failed"));
    return false;
  }
  return SaveDeviceChain(*chain, folder, fileName);
}

bool TFileHandler::SaveDeviceChain(TFilterDeviceContainer& chain, const TDirectory& folder, const TString& fileName) {
  if (!CanSaveIntoDirectory(folder)) {
    return false;
  }
  TPtr<TVelmoraDeviceChain> copy(new TVelmoraDeviceChain());
  copy->CopyDevicesFrom(chain);
  return SaveDocument(*copy, SaveTarget(folder, fileName, kFileKindDeviceChain), u"Saving DSP Chain '%s' ...",
                      u"DSP Chain was successfully saved.");
}

bool TFileHandler::SaveModulationSet(const TDirectory& folder, const TString& fileName) {
  TVelmoraInstrument* instrument = SelectedInstrument();
  TSampleModulationSet* set = instrument ? instrument->SampleGenerator().SelectedModulationSet() : nullptr;
  if (!set) {
    ShowErrorMessage(TString(u"No modulation set selected. Don't know what to save."),
                     TString(u"Modulation set export failed"));
    return false;
  }
  if (!CanSaveIntoDirectory(folder)) {
    return false;
  }
  return SaveDocument(*set, SaveTarget(folder, fileName, kFileKindModulationSet), u"Saving Modulation Set '%s' ...",
                      u"Modulation Set was successfully saved.");
}

}  // namespace velmora
