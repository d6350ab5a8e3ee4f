// The one entry for loading a file of any kind into the current song: it
// settles the kind, takes the import options, names the undo step and
// hands the file to its reader. GUI role.

#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/ImportDialogs.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/formats/zip/ArchivePaths.h"
#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"
#include "scripting/engine/ScriptCompileBudget.h"

namespace velmora {

namespace {

// The wait for the sample reader to take its sample.
constexpr uint64_t kLoadStartTimeoutMs = 2000;
// The compile time of all formulas of one load, and of one formula in it
// (a working formula compiles in well under a millisecond).
constexpr uint32_t kLoadCompileBudgetMs = 1000;
// At this slice, ten formulas that each run into their limit use up the whole 1000 ms of the load.
constexpr uint32_t kLoadCompileSliceMs = 100;

// The pattern holds one %s, which takes the file name. Without a current song there is no undo
// history to name, so the call does nothing.
void NameUndoStep(const char16_t* pattern, const TString& fileName) {
  if (TVelmoraSong* song = CurrentSong()) {
    song->SetUndoActionName(TString::Format(TString(pattern), fileName), false, 2000.0f);
  }
}

// The macro expansion lets the texts below hold names such as $MProductString and
// $MProductDownloadURL. A text shown without this helper would print them as they stand.
void ShowError(const char16_t* text) { ShowMessage(ExpandProductMacros(TString(text)), kErrorMessage); }

// A new instrument at the end of the song.
void InsertSongInstrumentAtEnd(TVelmoraSong& song) { song.InsertInstrument(song.InstrumentCount(), false); }

// Outside the plug-in a free instrument stays behind the one loaded into.
void KeepEmptyInstrumentAtEnd() {
  TVelmoraSong* song = CurrentSong();
  // Only a load into the last instrument uses up the free one. With 4 instruments and index 3
  // selected, a fifth is added at index 4; with index 1 selected nothing happens. At 255
  // instruments no more are added.
  if (!song || PluginModeFlag() || song->InstrumentCount() >= 255 ||
      song->SelectedInstrumentIndex() != song->InstrumentCount() - 1) {
    return;
  }
  InsertSongInstrumentAtEnd(*song);
}

// Sends the change notices without setting a value. LoadSample calls it on both sides of the load,
// so listeners read these members again once the reader has started on the new file.
void AnnounceLoopMembers(TSample& sample) {
  sample.LoopMode().NotifyChange();
  sample.LoopRelease().NotifyChange();
  sample.LoopStart().NotifyChange();
  sample.LoopEnd().NotifyChange();
  sample.BeatSyncIsActive().NotifyChange();
  sample.BeatSyncLines().NotifyChange();
}

// The kind of a file loaded for detection: the first detection that claims
// it, else a sample, else kFileKindDetect.
TFileKind DetectFileKind(const TDirectory& folder, const TString& fileName) {
  // The order decides when more than one detection would claim a file, since the first match ends
  // the search. The multi-sample and sample tests see only the file name, the others get the
  // folder too.
  if (DetectSongFileType(folder, fileName) != kFileTypeNotOfKind) return kFileKindSong;
  if (DetectInstrumentFileType(folder, fileName) != kFileTypeNotOfKind) return kFileKindInstrument;
  if (DetectMultiSampleFileType(fileName) != kFileTypeNotOfKind) return kFileKindMultiSample;
  if (DetectDeviceChainFileType(folder, fileName) != kFileTypeNotOfKind) return kFileKindDeviceChain;
  if (DetectModulationSetFileType(folder, fileName) != kFileTypeNotOfKind) return kFileKindModulationSet;
  if (DetectPhraseFileType(folder, fileName) != kFileTypeNotOfKind) return kFileKindPhrase;
  if (DetectSkinFileType(folder, fileName) != kFileTypeNotOfKind) return kFileKindSkin;
  return DetectSampleFileType(fileName) == kFileTypeNotOfKind ? kFileKindDetect : kFileKindSample;
}

}  // namespace

bool TFileHandler::Load(const TDirectory& folder, const TString& fileName, TFileKind kind,
                        const TLoadOptions& options) {
  const TString path = folder.Path() + fileName;
  // An entry inside a document archive is no file on disk, so FileExists alone would turn it down.
  // A path that is neither ends the load without a message.
  if (!FileExists(path) && !PathPointsIntoDocumentArchive(path)) {
    return false;
  }
  // Formulas that never end cost the load a second, not half a second each.
  const TScriptCompileBudget compileBudget(kLoadCompileBudgetMs, kLoadCompileSliceMs);
  // A kind named by the caller is taken as given. The cases below still detect the type within
  // that kind, so a wrongly named kind shows up there.
  if (kind == kFileKindDetect) {
    kind = DetectFileKind(folder, fileName);
  }
  // Guards the switch against values outside the known kinds; its default case would otherwise
  // pass them on to LoadSample.
  if (kind < 0 || kind >= kFileKindCount) {
    ShowErrorMessage(TString::Format(TString(u"%s can't load files of type %s."), ProductString(),
                                     ExtractFileExtension(fileName)),
                     ExpandProductMacros(TString(u"Unsupported File Type")), false);
    return false;
  }
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  const TLoadMode mode = options.mMode;
  // Without a preferences object the stored options can't be taken, and the handler's own import
  // options stay as they were.
  const bool storedOptions = mode == kLoadWithStoredOptions && prefs;
  switch (kind) {
    case kFileKindSong: {
      const int type = DetectSongFileType(folder, fileName);
      // MIDI is the one song type with an options dialog. The other types go straight to their
      // readers, even when the caller asks for options.
      if (mode == kLoadAskingOptions && type == kSongFileMidi) {
        PresentImportDialog(TPtr<TImportDialog>(new TMidiImportDialog(folder, fileName)));
        // Here true means that the dialog is up, not that the file is loaded. The device chain and
        // sample dialogs answer the same way.
        return true;
      }
      if (storedOptions) {
        mpMidiImportPrefs->Assign(*prefs->mpMidiImportPrefs);
      }
      return LoadSongOfType(folder, fileName, type);
    }
    case kFileKindInstrument:
      NameUndoStep(u"Load Instrument '%s'", fileName);
      // Taken before the extra instrument is added and before detection, so restoring the host's
      // state leaves the number of instruments alone at this point.
      if (options.mRestoresHostState) {
        // The plug-in's own archive: opening it is the only check it needs.
        return LoadZippedInstrument(folder, fileName, options);
      }
      KeepEmptyInstrumentAtEnd();
      return LoadInstrumentOfType(folder, fileName, DetectInstrumentFileType(folder, fileName));
    case kFileKindMultiSample:
      NameUndoStep(u"Load multi-Sample file '%s'", fileName);
      // LoadMultiSampleFile gets every other answer, including kFileTypeNotOfKind when the caller
      // named the kind itself.
      if (DetectMultiSampleFileType(fileName) == kMultiSampleFileRegisteredImport) {
        return ImportWithFileImportHook(kFileKindMultiSample, folder, fileName);
      }
      return LoadMultiSampleFile(folder, fileName);
    case kFileKindDeviceChain: {
      // The dialog comes before the type is detected, so it opens for any device chain file. It
      // also comes before the undo step is named, so merely opening it names none.
      if (mode == kLoadAskingOptions) {
        PresentImportDialog(TPtr<TImportDialog>(new TDeviceChainImportDialog(folder, fileName, options.mTrackChain)));
        return true;
      }
      if (storedOptions) {
        // PlaceLoadedDeviceChain reads mReplaceExistingDevices from these options to choose
        // between replacing and appending, so they must be in place before a reader runs.
        mpDeviceChainImportPrefs->Assign(*prefs->mpDeviceChainImportPrefs);
      }
      NameUndoStep(u"Load DSP Chain '%s'", fileName);
      const int type = DetectDeviceChainFileType(folder, fileName);
      if (type == kDeviceChainFileRegisteredImport) {
        return ImportWithFileImportHook(kFileKindDeviceChain, folder, fileName);
      }
      if (type == kDeviceChainFileXml) {
        return LoadDeviceChain(folder, fileName, options.mTrackChain);
      }
      if (type == kDeviceChainFileBinary) {
        return ImportLegacyDeviceChain(folder, fileName, options.mTrackChain);
      }
      return false;
    }
    case kFileKindModulationSet:
    case kFileKindPhrase: {
      // Both kinds share this case because they differ only in the undo text, the detection and
      // the reader. Each choice tests kind again, so a change to one kind has to be made in all of
      // them.
      NameUndoStep(kind == kFileKindPhrase ? u"Load Phrase '%s'" : u"Load Modulation Set '%s'", fileName);
      const int type = kind == kFileKindPhrase ? DetectPhraseFileType(folder, fileName)
                                               : DetectModulationSetFileType(folder, fileName);
      if (type == kDocumentFileRegisteredImport) {
        return ImportWithFileImportHook(kind, folder, fileName);
      }
      // Only the XML form has a built-in reader here. Any other type ends without a message from
      // this method.
      if (type != kDocumentFileXml) {
        return false;
      }
      return kind == kFileKindPhrase ? LoadPhrase(folder, fileName) : LoadModulationSet(folder, fileName);
    }
    case kFileKindSkin:
      // Skins name no undo step, unlike the instrument, chain, phrase and sample cases. Whatever
      // is not a registered import goes to LoadThemeFile.
      if (DetectSkinFileType(folder, fileName) == kDocumentFileRegisteredImport) {
        return ImportWithFileImportHook(kFileKindSkin, folder, fileName);
      }
      return LoadThemeFile(folder, fileName);
    // Takes the sample kind, and with it any kind in range that has no case of its own.
    default: return LoadSample(folder, fileName, mode, options.mAsync);
  }
}

// Picks or creates the target sample, names it, queues the file for the reader thread and waits
// until the reader has started. With a queued load, true means that the load is under way, not
// that its data has arrived.
bool TFileHandler::LoadSample(const TDirectory& folder, const TString& fileName, TLoadMode mode, bool async) {
  const int type = DetectSampleFileType(fileName);
  if (type == kSampleFileRegisteredImport) {
    return ImportWithFileImportHook(kFileKindSample, folder, fileName);
  }
  // Audio and raw files each have their own dialog. Other sample types load directly even in the
  // asking mode.
  if (mode == kLoadAskingOptions && type == kSampleFileAudio) {
    PresentImportDialog(TPtr<TImportDialog>(new TWavImportDialog(folder, fileName)));
    return true;
  }
  if (mode == kLoadAskingOptions && type == kSampleFileRaw) {
    PresentImportDialog(TPtr<TImportDialog>(new TRawImportDialog(folder, fileName)));
    return true;
  }
  TVelmoraSong* song = CurrentSong();
  // The cast gives null both for no selected instrument and for one of another class, so the
  // single test below covers the two cases and the missing song.
  auto* instrument = song ? dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument()) : nullptr;
  if (!instrument) {
    return false;
  }
  TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  TSample* sample = generator.SelectedSample();
  // In a sliced instrument the markers belong to sample 0, so the file goes there whichever sample
  // is selected. With sample 3 selected, the markers are deleted and sample 0 becomes the target.
  if (generator.IsSliced()) {
    generator.Sample(0)->SliceMarkers().DeleteAllMarkers(true);
    sample = generator.Sample(0);
  }
  // Nothing selected: a sample is added at the end and selected. With 2 samples the new one gets
  // index 2, the count becomes 3, and 3 - 1 selects it.
  if (!sample) {
    generator.InsertSample(generator.SampleCount(), false, false, 0);
    generator.SetSelectedSampleIndex(generator.SampleCount() - 1);
    sample = generator.SelectedSample();
  }
  NameUndoStep(u"Load Sample '%s'", fileName);
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  // Both sets of options are copied, without looking at which of the two the file's type would
  // need.
  if (mode == kLoadWithStoredOptions && prefs) {
    mpWavImportPrefs->Assign(*prefs->mpWavImportPrefs);
    mpRawSampleImportPrefs->Assign(*prefs->mpRawImportPrefs);
  }
  NameUndoStep(u"Load Sample '%s'", fileName);
  KeepEmptyInstrumentAtEnd();
  AnnounceLoopMembers(*sample);
  const TString path = folder.Path() + fileName;
  sample->EnsureTempFileHoldingSong();
  sample->SetSourceFile(path, false);
  // Must be read before the name is set below, because the instrument's name is compared with the
  // sample's old one further down.
  const TString previousName = sample->Name().Value();
  if (!PathPointsIntoDocumentArchive(path)) {
    sample->Name().SetValue(ExtractFileNameWithoutExtension(fileName));
    SelectPresetOfLoadedFile(*sample, folder, fileName);
  } else {
    // Entries of the archives are named "SampleNN (Name).ext".
    const TString base = ExtractFileNameWithoutExtension(fileName);
    // The first opening and the last closing bracket count, so brackets within a name survive.
    // "Sample03 (Kick).wav" gives open 9 and close 14, and the name is the text from 10 up to 14,
    // "Kick". Without such a pair the whole base name is used.
    const int open = base.FindChar(u'(');
    const int close = base.FindChar(u')', base.Length() - 1, true);
    sample->Name().SetValue(open >= 0 && close > open ? base.SubString(open + 1, close) : base);
    sample->SetSelectedPreset(sample->Name().Value(), TString());
  }
  // The instrument follows the sample's name only while it has none of its own or still carries
  // that of its single sample. An instrument "Kick" with one sample "Kick" becomes "Snare" with
  // Snare.wav; one called "Drums" keeps its name, as does one whose generator resolves to a
  // plug-in.
  const bool named = instrument->Name().Value().IsEmpty() ||
                     (generator.SampleCount() == 1 && instrument->Name().Value() == previousName &&
                      !instrument->PluginGenerator().ResolvesToPlugin());
  if (named) {
    instrument->Name().SetValue(sample->Name().Value());
  }
  // Markers of the replaced sample must not carry over to the new one. This also covers targets
  // that were not found to be sliced above.
  sample->SliceMarkers().DeleteAllMarkers(true);
  // The reset has to come before queueing. Done afterwards, it could wipe out the signal of a
  // reader that had already started, and the wait below would run to its timeout.
  mpCounters->mLoadStarted.exchange(0);
  if (!QueueSampleLoad(folder, fileName, *sample, async)) {
    return false;
  }
  const uint64_t start = mWaitClock();
  while (mpCounters->mLoadStarted.load() == 0) {
    // The wait ends once more than 2000 ms have passed. That is logged but does not fail the load,
    // since the file is already queued.
    if (mWaitClock() - start > kLoadStartTimeoutMs) {
      TLog::Log("File Im/Export", "Timeout while waiting for the sample loading thread to start");
      break;
    }
    // Gives up the time between two looks at the counter, so the loop doesn't spin while the
    // reader starts.
    mWaitPause(1);
  }
  AnnounceLoopMembers(*sample);
  // Comes after the name, source file and preset have been set, so that those steps don't leave
  // the sample marked as modified.
  sample->MarkUnmodified();
  return true;
}

bool TFileHandler::LoadSongOfType(const TDirectory& folder, const TString& fileName, int type) {
  switch (type) {
    case kSongFileTooOld:
      ShowError(
          u"Sorry, all Tindelmark and Velmora songs made with versions < 1.1, can no longer be imported in this "
          u"version of $MProductString.\n\nPlease download Velmora 1.11 from $MProductDownloadURL to convert (load "
          u"and save) them into a newer format that's readable by this version.");
      return true;
    case kSongFileZipped:
      return LoadSongFile(folder, fileName);
    case kSongFileRegisteredImport:
      return ImportWithFileImportHook(kFileKindSong, folder, fileName);
    case kSongFileItModule: return ImportItModule(folder, fileName);
    case kSongFileXmModule: return ImportXmModule(folder, fileName);
    case kSongFileBinary: return ImportLegacySong(folder, fileName);
    case kSongFileAmigaModule: return ImportModModule(folder, fileName);
    case kSongFileMidi: return ImportMidiFile(folder, fileName);
    // Kept apart from the default so that a file that is no song gets another message than a
    // damaged one.
    case kFileTypeNotOfKind:
      ShowError(u"Unknown or unsupported song filetype!");
      return false;
    // Catches a damaged file and any type without a case above, so a newly added song type is
    // reported as corrupt until it gets its own case.
    default:
      ShowError(u"File loading error: The file is either not a known song file or is corrupt.");
      return false;
  }
}

bool TFileHandler::LoadInstrumentOfType(const TDirectory& folder, const TString& fileName, int type) {
  switch (type) {
    case kInstrumentFileTooOld:
      ShowError(
          u"Sorry, old Tindelmark and Velmora < V1.0 instruments can no longer be imported.\nPlease download "
          u"Velmora V1.11 from $MProductDownloadURL to convert (load and save) them into a newer format.");
      return false;
    case kInstrumentFileZipped:
      // Called without options; the host state path in Load hands them on instead.
      return LoadZippedInstrument(folder, fileName);
    case kInstrumentFileRegisteredImport: return ImportWithFileImportHook(kFileKindInstrument, folder, fileName);
    case kInstrumentFileBinary: return ImportLegacyInstrument(folder, fileName);
    case kInstrumentFileXi: return ImportXiInstrument(folder, fileName);
    case kFileTypeNotOfKind:
      ShowError(u"Unknown instrument type!");
      return false;
    case kFileTypeDamaged:
      ShowError(u"File loading error: The file is either not a known instrument file or is corrupt.");
      return false;
    // Unlike in LoadSongOfType, a type without a case fails silently here, because damage has its
    // own case above.
    default:
      return false;
  }
}

// Judges by the file name alone. Names that match the wildcards of songs, device chains,
// instruments or skins are ruled out first, so an extension shared with one of them doesn't count
// as a plain sample.
bool IsPlainSampleFile(const TString& fileName) {
  for (const TFileKind kind : {kFileKindSong, kFileKindDeviceChain, kFileKindInstrument, kFileKindSkin}) {
    if (MatchesFileExtensionFilter(fileName, FileKindLoadWildcards(kind))) {
      return false;
    }
  }
  // Raw files and those of registered importers are sample files too, but they don't pass as
  // plain.
  return DetectSampleFileType(fileName) == kSampleFileAudio;
}

}  // namespace velmora
