// Putting loaded documents in place: new and activated songs, the scripting
// tools' importers, device chains, modulation sets, phrases and keyzones
// with their preset selection. GUI role only.

#include <functional>

#include "audio_io/midi/MidiIO.h"
#include "files/CommentDialogHooks.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/PreviewCommands.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternSequence.h"
#include "model/song/PlexaSong.h"
#include "scripting/ScriptingFileImportHooks.h"

namespace velmora {

namespace {

// Stays null until SetMissingPluginNameQuery is called; until then ReportMissingPlugins shows
// nothing.
TMissingPluginNameQuery gMissingPluginNameQuery = nullptr;

// MIDI processing is switched off while a song loads and on again when it
// is in place.
void EnableMidiProcessing() {
  // When MIDI already runs, the player gets no notice. It is told only of a restart made here, and
  // only after Start.
  TMidiIO* midi = TMidiIO::Instance();
  if (!midi || midi->IsRunning()) {
    return;
  }
  midi->Start();
  if (TFileHandlerPlayer* player = FileHandlerPlayer()) {
    player->PostMidiIOReenabled();
  }
}

}  // namespace

// ---- songs

TPtr<TVelmoraSong> NewSongForLoading() {
  // The record manager closes its panel here once it exists.
  if (TFileHandlerPlayer* player = FileHandlerPlayer()) {
    // The player is silenced while MIDI still runs; MIDI is stopped next.
    player->Panic();
  }
  // ActivateLoadedSong switches MIDI on again. A loader that gives up after this point must
  // therefore still call it, with a null song, or MIDI stays off.
  if (TMidiIO* midi = TMidiIO::Instance(); midi && midi->IsRunning()) {
    midi->Stop();
  }
  // The comment dialogs hold the old song.
  CloseCommentDialogs();
  // Either way the caller owns a song that is not yet the application's. It becomes current only
  // through ActivateLoadedSong.
  if (PluginModeFlag()) {
    return TPtr<TVelmoraSong>(new TPlexaSong(0));
  }
  return TPtr<TVelmoraSong>(new TVelmoraSong(127));
}

// Makes a loaded song the current one. A null song stands for a failed load and only brings MIDI
// back. With full unset, the song is put in place without playback, comments or the plug-in
// report.
void TFileHandler::ActivateLoadedSong(TVelmoraSong* song, const TDirectory& folder, const TString& name, bool full) {
  if (!song) {
    EnableMidiProcessing();
    return;
  }
  LoadSecondPrehearSample(TDirectory::Resources().Descend(TString(u"Skin")), TString(u"Metronome.wav"));
  // The file name goes in before the undo history and the modified marks are cleared, so setting
  // it can't leave the song looking changed. All of this happens before the song becomes current.
  song->FileNameObservable().SetValue(folder.Path() + name);
  song->ClearUndoHistory();
  song->ClearModified();
  song->ClearModifiedSinceBackup();
  SetApplicationSong(song);
  // Only now, with the new song current, may MIDI run again; earlier, incoming events would have
  // met the old song.
  EnableMidiProcessing();
  // The instruments' MIDI generators send their program changes here once
  // they can.
  if (!full || RemoveFileExtension(name) == TString(u"TemplateSong")) {
    return;
  }
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  TFileHandlerPlayer* player = FileHandlerPlayer();
  if (player && prefs && prefs->mAutoPlaySongsAfterLoading.Value()) {
    // The position goes back to the start before playback begins.
    song->PatternSequence()->SetCurrentPosition(0);
    player->StartPlaying(0, 0, true);
  }
  // The views open it only once the application has its window.
  if (song->GlobalSongData()->ShowSongCommentsAfterLoading().Value()) {
    ShowSongCommentsAfterLoad(song);
  }
  TString report;
  int missing = 0;
  int found = 0;
  // The two counts are filled in because the call asks for them; only the report text decides
  // whether a message appears.
  song->CheckAfterLoad(report, missing, found);
  if (!report.IsEmpty()) {
    ShowInfoMessage(report, TString(u"Missing plugins"));
  }
}

// Finds the first scripting tool that registered for this kind and extension and runs its importer
// on the full path. False covers no tools, no matching hook, an importer that reports failure and
// a readable exception.
bool TFileHandler::ImportWithFileImportHook(TFileKind kind, const TDirectory& folder, const TString& name) {
  ShowMessage(TString::Format(TString(u"Importing '%s'..."), name), kInfoMessage);
  const TScriptingFileImportHooks* tools = TScriptingFileImportHooks::Instance();
  const TStringList kindNames = FileKindNames();
  // The kind serves as an index into the list of names below, so it must lie within that list.
  if (!tools || kind < 0 || kind >= kindNames.Count()) {
    return false;
  }
  bool result = false;
  try {
    // A copy: a tool reloaded by its own import rebuilds the list under the
    // running call.
    std::function<bool(const TString&)> import;
    for (const TScriptingFileImportHooks::TFileImportHook& hook : tools->FileImportHooks()) {
      // A hook belongs to a kind through its category name, compared without regard to case.
      // Renaming an entry of FileKindNames would cut off the tools that register under the old
      // name.
      if (!hook.mCategory.EqualsNoCase(kindNames[kind])) {
        continue;
      }
      TStringList filters;
      for (int i = 0; i < hook.mExtensions.Count(); ++i) {
        // Hooks give bare extensions while the filter wants wildcards: "abc" becomes "*.abc".
        filters.Append(TString(u"*.") + hook.mExtensions[i]);
      }
      if (MatchesFileExtensionFilter(name, filters)) {
        import = hook.mImport;
        // The first match wins, so the order of the hook list decides between two tools with the
        // same extension.
        break;
      }
    }
    // Calling an empty std::function throws std::bad_function_call, which the handler below would
    // not catch.
    if (!import) {
      return false;
    }
    // Runs after the loop has ended, so no reference into the hook list is in use if the tool
    // changes that list.
    result = import(folder.Path() + name);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return false;
  }
  if (kind == kFileKindSong) {
    // The importer returns just a bool, so the song to activate is the current one rather than a
    // new one handed over.
    ActivateLoadedSong(CurrentSong(), folder, name, true);
  }
  ShowMessage(
      TString::Format(result ? TString(u"'%s' was successfully loaded.") : TString(u"'%s' failed to load!"), name),
      kInfoMessage);
  return result;
}

// ---- presets

void SelectPresetOfLoadedFile(TPresetDocumentNode& node, const TDirectory& folder, const TString& name) {
  const TDirectory temp = TDirectory::Temp();
  // Files in the temp folder, or below it, are no presets. The node keeps its selection and its
  // modified state.
  if (IsSameDirectory(folder, temp) || IsInsideDirectory(folder, temp)) {
    return;
  }
  const TString path = folder.Path() + name;
  const TStringList wildcards = node.PresetFileWildcards();
  TString presetName;
  TString library;
  const TDirectory userFolder = node.UserPresetFolder();
  bool found = false;
  // The user's folder is asked before the libraries, so it wins if a folder lies in both. An empty
  // path is ruled out before it is compared.
  if (!userFolder.IsEmpty() && (IsSameDirectory(folder, userFolder) || IsInsideDirectory(folder, userFolder))) {
    presetName = PresetNameFromPath(path, userFolder, wildcards);
    library = UserLibraryName();
    found = true;
  }
  if (!found) {
    const TList<TPresetLibrary> libraries = node.PresetLibraries();
    // The test of found ends the loop at the first library that holds the folder, so the list's
    // order settles overlaps.
    for (int i = 0; i < libraries.Count() && !found; ++i) {
      const TDirectory& libraryFolder = libraries[i].mFirst;
      if (IsSameDirectory(folder, libraryFolder) || IsInsideDirectory(folder, libraryFolder)) {
        presetName = PresetNameFromPath(path, libraryFolder, wildcards);
        library = libraries[i].mSecond;
        found = true;
      }
    }
  }
  // Outside all preset folders the bare file name serves as the preset name, and no library is
  // named.
  if (!found) {
    presetName = RemoveKnownFileExtension(name, wildcards);
  }
  node.SetSelectedPreset(presetName, library);
  // Follows the selection, so that choosing the preset doesn't itself count as a change to the
  // node.
  node.MarkUnmodified();
}

// ---- device chains

void SetMissingPluginNameQuery(TMissingPluginNameQuery query) { gMissingPluginNameQuery = query; }

// Asks the installed query about each device and gathers the names it returns. An empty answer
// means there is nothing to report for that device. A plug-in missing from two devices is listed
// twice.
void ReportMissingPlugins(const TFilterDeviceContainer& chain) {
  if (!gMissingPluginNameQuery) {
    return;
  }
  TString names;
  for (int i = 0; i < chain.DeviceCount(); ++i) {
    const TString name = gMissingPluginNameQuery(*chain.Device(i));
    if (name.IsEmpty()) {
      continue;
    }
    // The separator goes in front of every name but the first, so "A" and "B" give "A, B" with
    // nothing trailing.
    if (!names.IsEmpty()) {
      names += u", ";
    }
    names += name;
  }
  if (!names.IsEmpty()) {
    ShowInfoMessage(
        TString::Format(TString(u"The following plugins failed to open or could not be found:\n\n%s"), names),
        TString(u"Missing plugins"));
  }
}

void TFileHandler::PlaceLoadedDeviceChain(TFilterDeviceContainer& loaded, TFilterDeviceContainer& target,
                                          const TDirectory& folder, const TString& name) {
  const bool replace = mpDeviceChainImportPrefs->mReplaceExistingDevices.Value();
  // A preset is selected only on replacing. After appending, the chain also holds its earlier
  // devices and no longer matches the file.
  if (replace) {
    target.ReplaceAllDevicesWith(&loaded);
    SelectPresetOfLoadedFile(target, folder, name);
  } else {
    target.AppendDevicesFrom(&loaded);
  }
  // Looks through the whole target, so after appending, missing plug-ins among the earlier devices
  // are named as well.
  ReportMissingPlugins(target);
}

void TFileHandler::PlaceLoadedTrackDeviceChain(TFilterDeviceContainer& loaded, TTrack& track, const TDirectory& folder,
                                               const TString& name) {
  if (TTrackFilterDeviceChain* target = track.TrackDeviceChain()) {
    PlaceLoadedDeviceChain(loaded, *target, folder, name);
  }
}

void TFileHandler::PlaceLoadedSampleDeviceChain(TFilterDeviceContainer& loaded, TVelmoraInstrument& instrument,
                                                const TDirectory& folder, const TString& name) {
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  // Without a selected chain a new one is added at the end and selected. With 2 chains it gets
  // index 2. The test afterwards covers the case that there is still none.
  if (!generator.SelectedDeviceChain()) {
    generator.InsertDeviceChain(generator.DeviceChainCount());
    generator.SetSelectedDeviceChainIndex(generator.DeviceChainCount() - 1);
  }
  if (TSampleFilterDeviceChain* target = generator.SelectedDeviceChain()) {
    PlaceLoadedDeviceChain(loaded, *target, folder, name);
  }
}

// ---- instrument parts

void PlaceLoadedModulationSet(TSampleModulationSet& loaded, TVelmoraInstrument& instrument, const TDirectory& folder,
                              const TString& name) {
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  if (!generator.SelectedModulationSet()) {
    generator.InsertModulationSet(generator.ModulationSetCount());
    generator.SetSelectedModulationSetIndex(generator.ModulationSetCount() - 1);
  }
  if (TSampleModulationSet* target = generator.SelectedModulationSet()) {
    // Modulation sets are always replaced; the append option of the device chains has no part
    // here.
    target->ReplaceAllDevicesWith(&loaded);
    SelectPresetOfLoadedFile(*target, folder, name);
  }
}

void PlaceLoadedPhrase(TInstrumentPhrase& loaded, TVelmoraInstrument& instrument, const TDirectory& folder,
                       const TString& name) {
  TInstrumentPhraseGenerator& generator = instrument.PhraseGenerator();
  // Unlike the chains and modulation sets, an existing first phrase is taken over rather than a
  // new one added. Only an empty generator gets a phrase inserted.
  if (!generator.SelectedPhrase()) {
    if (generator.PhraseCount() == 0) {
      generator.InsertPhrase(0);
    }
    generator.SetSelectedPhraseIndex(0);
  }
  TInstrumentPhrase* target = generator.SelectedPhrase();
  if (!target) {
    return;
  }
  target->CopyFrom(loaded);
  // A selected mapping has trigger options of its own, which copying into the phrase leaves
  // untouched. Only the loop switch and its two ends are passed on; the mapping's other options
  // stay as they are.
  if (TInstrumentPhraseMapping* mapping = generator.PhraseMap().SelectedMapping()) {
    TInstrumentPhraseTriggerOptions& options = mapping->TriggerOptions();
    TInstrumentPhraseTriggerOptions& from = loaded.TriggerOptions();
    options.Loop().SetValue(from.Loop().Value());
    options.LoopStart().SetValue(from.LoopStartValue());
    options.LoopEnd().SetValue(from.LoopEndValue());
  }
  SelectPresetOfLoadedFile(*target, folder, name);
}

void PlaceLoadedKeyzones(TInstrumentSampleGenerator& generator, const TDirectory& folder, const TString& name) {
  // The keyzones are already in the generator when this runs, so only the state is settled: the
  // modified marks go first, then the preset is selected on the split map.
  generator.ClearModified();
  generator.ClearModifiedSinceBackup();
  SelectPresetOfLoadedFile(generator.SplitMap(), folder, name);
}

}  // namespace velmora
