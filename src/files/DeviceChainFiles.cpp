// Device chain files (".xvmt", plain XML or zipped), modulation set files
// (".xvmo") and phrase files (".xvmz", both plain XML), loaded into and saved
// from the song's selection.

#include "files/DeviceChainFiles.h"

#include <functional>
#include <optional>

#include "document/xml/NodeRegistry.h"
#include "files/DocumentArchives.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The entry LoadDeviceChain extracts when the chain file is a zip archive; a plain file is read
// directly and never needs this name.
const char16_t kChainEntry[] = u"DeviceChain.xml";

// Null stands for three cases at once: no current song, nothing selected, or a selection that is
// not a TVelmoraInstrument. Callers test the result and report all three with the same text.
TVelmoraInstrument* SelectedInstrument() {
  TVelmoraSong* song = CurrentSong();
  return song ? dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument()) : nullptr;
}

// A failure reading the document: messages about an extracted file name
// the archive and its entry instead.
void ShowLoadFailure(const TReadableException& error, const TString& extractedFolder, const TString& path) {
  // The folder is empty when the document was read in place, as it is for plain chain files,
  // modulation sets and phrases.
  ShowMessage(TString::Format(TString(u"Loading failed with the error:\n%s."),
                              NameDocumentInsteadOf(error.Message(), extractedFolder, path)),
              kErrorMessage);
}

// Writes the document and validates it; the texts name its kind.
bool SaveDocument(TDocumentNode& document, const TString& target, const char16_t* savingPattern,
                  const char16_t* savedText) {
  // Validation needs the written file, so it runs after SaveToFile. When it fails, the result is
  // false with no text from here, while a thrown error is reported below; the success text appears
  // only after both steps.
  try {
    ShowMessage(TString::Format(TString(savingPattern), target), kInfoMessage);
    document.SaveToFile(target);
    if (!ValidateAfterSaving(target)) {
      return false;
    }
  } catch (const TReadableException& error) {
    ShowMessage(TString::Format(TString(u"Saving failed with the error:\n%s"), error.Message()), kErrorMessage);
    return false;
  }
  ShowMessage(TString(savedText), kInfoMessage);
  return true;
}

// A set holds at most 12 devices per target, as its editing allows, and
// its mixer.
void CheckModulationSetFileDeviceCounts(const TSampleModulationSet& set) {
  constexpr int kMax = TSampleModulationSet::kMaxDevicesPerTarget;
  // The total is checked besides the targets, so that devices no target counts cannot push the set
  // past one mixer plus 12 for each target.
  bool over = set.DeviceCount() > 1 + TInstrumentTypes::kModulationTargetCount * kMax;
  for (int target = 0; target < TInstrumentTypes::kModulationTargetCount; ++target) {
    // A single target with 13 devices is refused even when the others are empty and the total is
    // within its bound. Once the result is true it stays true, and the remaining targets are not
    // counted.
    over = over || set.DeviceCountOfTarget(target) > kMax;
  }
  if (over) {
    throw TReadableException(
        TString::Format(TString(u"Can only have %s devices per target"), IntToString(kMax)));
  }
}

}  // namespace

// ---- the chain document

TVelmoraDeviceChain::TVelmoraDeviceChain() {
  UpdateElementName();
  const TList<TString> classes = DeviceClassesOfCategory(TString(u"Audio/Effects"), {});
  // With no classes found for the category, the container keeps the accepted classes it already
  // had instead of getting an empty list.
  if (!classes.IsEmpty()) {
    Devices().SetAcceptedDeviceClasses(classes);
  }
}

// Replaces this chain's devices with clones, so the source keeps its own devices and a save never
// touches the chain in the song. SaveDeviceChain relies on this to turn a track or sample chain
// into the document class.
void TVelmoraDeviceChain::CopyDevicesFrom(const TFilterDeviceContainer& source) {
  SetUndoActionName(TString(u"Copy Devices"));
  RemoveAllDevices();
  for (int i = 0; i < source.DeviceCount(); ++i) {
    TFilterDevice* device = source.Device(i);
    // A fixed first device belongs to the source's kind of chain and is left out of the file; both
    // tests must hold, so a container without one has all its devices considered.
    if (source.HasFixedFirstDevice() && source.IsFixedDeviceKind(device)) {
      continue;
    }
    const TPtr<TFilterDevice> copy = TFilterDevice::CloneDevice(device);
    if (!copy) {
      break;
    }
    // Appends at the current count, not at `i`: for a source of a fixed device, A and B, the index
    // of A is 1 while an emptied chain still has 0 devices.
    InsertDevice(copy.Get(), DeviceCount(), true);
  }
}

// The limit itself is allowed, only a larger count throws. The error is a TReadableException,
// which LoadDeviceChain catches and shows as a loading failure.
void CheckDeviceChainFileDeviceCount(int64_t devices) {
  if (devices > kMaxDeviceChainFileDevices) {
    throw TReadableException(TString::Format(TString(u"The DSP chain holds %s devices, more than the %s a chain may "
                                                     u"take"),
                                             FormatIntegerValue(devices, TString(u"%lld")),
                                             IntToString(kMaxDeviceChainFileDevices)));
  }
}

void RegisterDeviceChainFileClasses() {
  RegisterDocumentNodeClass(TString(u"TVelmoraDeviceChain"), &CreateDocumentNodeOfClass<TVelmoraDeviceChain>);
}

// ---- loading

bool TFileHandler::LoadDeviceChain(const TDirectory& folder, const TString& fileName, bool intoTrack) {
  const TString path = folder.Path() + fileName;
  // Declared outside the try block so that the handler can still name the extraction folder after
  // a failure; it stays empty for a file that is no archive.
  TString extractionPath;
  try {
    if (!ValidateBeforeLoading(path)) {
      return false;
    }
    TString source = path;
    // Lives outside the zip branch because `source` then refers to the extracted document, which
    // is read further down, after the archive has been closed.
    std::optional<TExtractionFolder> extraction;
    if (TZipArchive::IsZipFile(path)) {
      ShowMessage(TString(u"Opening the zip archive..."), kInfoMessage);
      extraction.emplace();
      extractionPath = extraction->Path();
      TZipArchive archive(path);
      source = ExtractDocumentEntry(archive, *extraction, TString(kChainEntry),
                                    TString::Format(TString(u"Failed to open the zip archive '%s'."), path),
                                    TString(u"The specified archive does not contain a document!"));
      archive.Close();
    }
    ShowMessage(TString::Format(TString(u"Loading DSP chain '%s'..."), fileName), kInfoMessage);
    TPtr<TVelmoraDeviceChain> chain(new TVelmoraDeviceChain());
    chain->LoadFromFile(source);
    // Checked on the separate, freshly loaded chain before anything is placed, so an oversized
    // file leaves the selected track or instrument as it was.
    CheckDeviceChainFileDeviceCount(chain->DeviceCount());
    // The selection is looked up only here, after the file was read; a missing track or instrument
    // throws and ends in the same handler as a read error.
    PlaceLoadedChainIntoSelection(*chain, intoTrack, folder, fileName);
  } catch (const TReadableException& error) {
    ShowLoadFailure(error, extractionPath, path);
    return false;
  }
  ShowMessage(TString(u"DSP chain was successfully loaded."), kInfoMessage);
  return true;
}

// Reports a missing target by throwing instead of returning a value, so callers need a handler for
// TReadableException. `intoTrack` picks the selected track; otherwise the chain goes to the sample
// chains of the selected instrument.
void TFileHandler::PlaceLoadedChainIntoSelection(TFilterDeviceContainer& loaded, bool intoTrack,
                                                 const TDirectory& folder, const TString& name) {
  TVelmoraSong* song = CurrentSong();
  if (intoTrack) {
    TSequencerTrack* track = song ? song->SelectedTrack() : nullptr;
    if (!track) {
      throw TReadableException(TString(u"No track selected."));
    }
    PlaceLoadedTrackDeviceChain(loaded, *track, folder, name);
  } else {
    TVelmoraInstrument* instrument = SelectedInstrument();
    if (!instrument) {
      throw TReadableException(TString(u"No instrument selected."));
    }
    PlaceLoadedSampleDeviceChain(loaded, *instrument, folder, name);
  }
}

namespace {

// Reads a plain document file and hands it with the selected instrument to
// `read`; the texts name its kind.
bool LoadIntoSelectedInstrument(const TDirectory& folder, const TString& fileName, const char16_t* loadingPattern,
                                const char16_t* loadedText,
                                const std::function<void(TVelmoraInstrument& instrument, const TString& path)>& read) {
  const TString path = folder.Path() + fileName;
  TBusyCursor busy;
  try {
    if (!ValidateBeforeLoading(path)) {
      return false;
    }
    ShowMessage(TString::Format(TString(loadingPattern), fileName), kInfoMessage);
    // The instrument is looked up before `read` runs, so without one the document is not parsed at
    // all.
    TVelmoraInstrument* instrument = SelectedInstrument();
    if (!instrument) {
      throw TReadableException(TString(u"No instrument selected."));
    }
    // `read` refuses a document by throwing a TReadableException, which becomes a message and a
    // false result. It should finish its checks before it changes the instrument, since nothing is
    // rolled back here.
    read(*instrument, path);
  } catch (const TReadableException& error) {
    ShowLoadFailure(error, TString(), path);
    return false;
  }
  ShowMessage(TString(loadedText), kInfoMessage);
  return true;
}

}  // namespace

// Supplies only the part special to modulation sets; the shared helper does the validation, the
// selection lookup and the messages. The lambda may capture by reference because the helper calls
// it before returning.
bool TFileHandler::LoadModulationSet(const TDirectory& folder, const TString& fileName) {
  return LoadIntoSelectedInstrument(folder, fileName, u"Loading Modulation Set '%s'...",
                                    u"Modulation Set was successfully loaded.",
                                    [&](TVelmoraInstrument& instrument, const TString& path) {
                                      TPtr<TSampleModulationSet> set(new TSampleModulationSet());
                                      set->LoadFromFile(path);
                                      // Runs between loading and placing: a set with too many
                                      // devices throws while it is still a separate object and the
                                      // instrument is unchanged.
                                      CheckModulationSetFileDeviceCounts(*set);
                                      PlaceLoadedModulationSet(*set, instrument, folder, fileName);
                                    });
}

bool TFileHandler::LoadPhrase(const TDirectory& folder, const TString& fileName) {
  return LoadIntoSelectedInstrument(folder, fileName, u"Loading Phrase '%s'...", u"Phrase was successfully loaded.",
                                    [&](TVelmoraInstrument& instrument, const TString& path) {
                                      TPtr<TInstrumentPhrase> phrase(new TInstrumentPhrase());
                                      phrase->LoadFromFile(path);
                                      // Set after loading, so that it replaces the name stored in
                                      // the document: a file "Intro.xvmz" gives a phrase named
                                      // "Intro", whatever it was called when saved.
                                      phrase->Name().SetValue(RemoveFileExtension(fileName));
                                      PlaceLoadedPhrase(*phrase, instrument, folder, fileName);
                                    });
}

// ---- saving

bool TFileHandler::SaveTrackDeviceChain(const TDirectory& folder, const TString& fileName) {
  // Each step passes null on, so a missing song, track or track chain leads to the same error box,
  // before the folder is looked at.
  TVelmoraSong* song = CurrentSong();
  TSequencerTrack* track = song ? song->SelectedTrack() : nullptr;
  TTrackFilterDeviceChain* chain = track ? track->TrackDeviceChain() : nullptr;
  if (!chain) {
    ShowErrorMessage(TString(u"No track selected. Don't know what to save."), TString(u"DSP chain export failed"));
    return false;
  }
  return SaveDeviceChain(*chain, folder, fileName);
}

// Takes the device chain selected in the instrument's sample generator, not the track's; from
// there on both kinds share SaveDeviceChain.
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

// The caller guarantees that a chain exists. The folder is tested first, so no devices are cloned
// when it cannot be written to.
bool TFileHandler::SaveDeviceChain(TFilterDeviceContainer& chain, const TDirectory& folder, const TString& fileName) {
  if (!CanSaveIntoDirectory(folder)) {
    return false;
  }
  // The file holds a TVelmoraDeviceChain whatever container the devices come from, which is what
  // lets LoadDeviceChain read chains saved from tracks and from samples alike.
  TPtr<TVelmoraDeviceChain> copy(new TVelmoraDeviceChain());
  copy->CopyDevicesFrom(chain);
  return SaveDocument(*copy, ZippedDocumentTarget(folder, fileName, kFileKindDeviceChain), u"Saving DSP Chain '%s' ...",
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
  // The selected set is written directly, without the intermediate copy that chains need, because
  // LoadModulationSet reads the same class back.
  return SaveDocument(*set, ZippedDocumentTarget(folder, fileName, kFileKindModulationSet), u"Saving Modulation Set '%s' ...",
                      u"Modulation Set was successfully saved.");
}

// Writes the selected phrase with the name it has in the instrument. That name does not survive a
// round trip under another file name: a phrase "A" saved as "B.xvmz" loads as "B".
bool TFileHandler::SavePhrase(const TDirectory& folder, const TString& fileName) {
  TVelmoraInstrument* instrument = SelectedInstrument();
  TInstrumentPhrase* phrase = instrument ? instrument->PhraseGenerator().SelectedPhrase() : nullptr;
  if (!phrase) {
    ShowErrorMessage(TString(u"No phrase selected. Don't know what to save."), TString(u"Phrase export failed"));
    return false;
  }
  if (!CanSaveIntoDirectory(folder)) {
    return false;
  }
  return SaveDocument(*phrase, ZippedDocumentTarget(folder, fileName, kFileKindPhrase), u"Saving Phrase '%s' ...",
                      u"Phrase was successfully saved.");
}

}  // namespace velmora
