#pragma once

#include <functional>
#include <optional>

#include "document/observables/ObservableListTemplate.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/instrument/InstrumentMidiInputProperties.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/mapping/MidiMapper.h"
#include "model/song/SongInstrument.h"

namespace velmora {

class TInstrumentFileHandler;
class TVelmoraSong;

// One instrument: an element of the song's instrument list and, written
// alone, the root of "Instrument.xml": its name, global and MIDI input
// properties and the four sound generators.
class TVelmoraInstrument : public TSongInstrument, public TMidiMappingInstrument {
 public:
  // The generator tab the editor shows.
  enum class TActiveGenerator : int32_t { kSamples = 0, kPlugin = 1, kExtMidi = 2 };
  // "Samples", "Plugin", "Ext Midi".
  static const char* const kActiveGeneratorNames[3];
  using TObservableActiveGenerator = TObservableNamedEnum<TActiveGenerator, kActiveGeneratorNames>;

  // Notes 0 .. 119 of the per-note sample table of older files.
  static constexpr int kLegacySplitMapSize = 120;

  TVelmoraInstrument();
  ~TVelmoraInstrument() override;

  // Passes the index on to the plug-in generator.
  void SetInstrumentIndex(int index) override;

  TObservableBaseType<TString>& Name() override { return mName; }
  TObservableBaseType<int>& CopyIntoNewSampleNameCounter() { return mCopyIntoNewSampleNameCounter; }
  TObservableBaseType<int>& CopyIntoNewInstrumentNameCounter() { return mCopyIntoNewInstrumentNameCounter; }
  TInstrumentGlobalProperties& GlobalProperties() const { return *mpGlobalProperties; }
  TInstrumentMidiInputProperties& MidiInputProperties() const { return *mpMidiInputProperties; }
  TInstrumentPhraseGenerator& PhraseGenerator() const { return *mpPhraseGenerator; }
  TInstrumentSampleGenerator& SampleGenerator() const { return *mpSampleGenerator; }

  // The eight numbered macros; the modulation sets and the sample effect
  // chains.
  void CollectMidiMappingMacros(TList<TFilterDeviceParameter*>& macros) const override;
  void CollectMidiMappingContainerLists(TList<TDocumentListBase*>& lists) const override;
  TInstrumentPluginGenerator& PluginGenerator() const { return *mpPluginGenerator; }
  TInstrumentMidiGenerator& MidiGenerator() const { return *mpMidiGenerator; }
  TObservableBaseType<bool>& PhraseEditorVisible() { return mPhraseEditorVisible; }
  TObservableActiveGenerator& ActiveGeneratorTab() { return mActiveGeneratorTab; }

  // Set by the file handler while it reads an instrument file into this
  // instrument; samples then leave their data to it.
  bool IsLoadingFromFile() const { return mLoadingFromFile; }
  void SetLoadingFromFile(bool loading) { mLoadingFromFile = loading; }

  // One step "Clear Instrument": the instrument becomes a new default one.
  void ClearInstrument();
  // One step "Copy Instrument": this instrument takes the source's stored
  // members and sample data. Failures are shown, not thrown.
  void CopyInstrument(TVelmoraInstrument& source);

  // The name, or for an unnamed instrument that plays a MIDI output device
  // the device with its channel, program and bank.
  TString DisplayName() const;
  // Fires before and after the name or one of the MIDI generator's channel,
  // device, program and bank changes.
  TObservable& DisplayNameBang() { return mDisplayNameBang; }

  // Chooses the generator tab that shows something.
  void UpdateActiveGeneratorTab();

  // The per-note sample table of older files; only read, never written.
  // Notes the table lacks are 0.
  void LegacySplitMap(int (&sampleIndices)[kLegacySplitMapSize]) const;
  void SetLegacySplitMap(const int (&sampleIndices)[kLegacySplitMapSize]);
  // The instrument was read with such a table.
  bool HasLegacySplitMap() const { return mSplitMap.Count() > 0; }

  void EnsureSampleTempFilesHoldingSong() override;
  void EnsureSampleTempFiles() override;
  TStringList TempFileReferences() override;
  void SetAsideTempFileReferences() override;
  void PutBackTempFileReferences() override;

  // ---- the notes the keyboard and the preview play
  // One flag per note 0 .. 119: whether a played note sounds something.
  void MarkPlayableNotes(bool (&flags)[TSampleSplitMapping::kNoteCount]) const;
  // Whether the preview note (C-4) starts a phrase.
  bool PhrasePlaysOnPreviewNote() const;
  // Whether the preview note ends by itself: no phrase, no endless MIDI
  // note, no plug-in, and no looped sample under it.
  bool PreviewNotePlaysUnlooped() const;

  // ---- the samples, sets and chains the song's selections follow
  int SampleCount() const override { return mpSampleGenerator->SampleCount(); }
  bool SampleHoldsData(int index) const override;
  int SelectedSampleIndex() const override { return mpSampleGenerator->SelectedSampleIndex(); }
  void SetSelectedSampleIndex(int index) override { mpSampleGenerator->SetSelectedSampleIndex(index); }
  int AppendSample() override;
  int RecordingTargetSample() override;
  void SetSampleName(int index, const TString& name) override;
  bool QueueRecordedSampleLoad(int index, const TString& path) override;
  void SetFirstSampleVolume(float volume) override;
  TDocumentNode* SelectedSampleNode() const override;
  TDocumentNode* SelectedModulationSetNode() const override;
  TDocumentNode* SelectedSampleChainNode() const override;
  TFilterDevice* SelectedSampleChainDevice() const override;
  TDocumentNode* SelectedPhraseNode() const override;
  TList<int> SamplesForNoteAndVelocity(int note, int velocity) const override;
  TList<TObservable*> SelectionObservables() override;
  void UpdateSampleMappings() override;
  void FinalizeLoadedSamples() override;

  // ---- track references of the MIDI input and the plug-in's outputs
  void ShiftAssignedTracks(const TRange<int>& tracks, int delta) override;
  void SwapAssignedTracks(int a, int b) override;
  void ClearAssignedTrack(int track) override;
  void ShiftPluginFxAlias(int track, const TRange<int>& devices, int delta) override {
    mpPluginGenerator->ShiftAliasFxIndex(track, devices, delta);
  }
  void SwapPluginFxAliasDevices(int track, int a, int b) override {
    mpPluginGenerator->SwapFxAliasDevices(track, a, b);
  }
  void ReleasePluginFxAliasOfRemovedDevice(int track, int device) override {
    mpPluginGenerator->ReleaseFxAliasOfRemovedDevice(track, device);
  }
  // ---- end of track references

  // ---- what the song's instrument inserts, deletes and replaces ask
  bool PlaysNothing() const override;
  bool PlaysExternalMidi() const override { return mpMidiGenerator->HasDeviceName(); }
  int PluginAliasIndex() const override;
  void ShiftPluginAlias(int first, int last, int delta) override;
  void ReleasePluginAlias() override;
  void AssignPluginAliasAgain() override;
  void FitIntoSong(TVelmoraSong& song, int index) override;

  // ---- what the song's device moves, plug-in renames and load report ask
  int SampleChainCount() const override { return mpSampleGenerator->DeviceChainCount(); }
  TFilterDeviceContainer* SampleChain(int index) const override {
    return mpSampleGenerator->DeviceChain(index);
  }
  TList<TMacroMappingCopy> MacroMappingsOnto(const TFilterDevice* device) const override;
  void AppendMacroMapping(const TMacroMappingCopy& mapping,
                          const TFilterDeviceParameter* parameter) override;
  bool HasAnyPluginAlias() const override { return mpPluginGenerator->HasAnyAlias(); }
  TAudioPluginDevice* ResolvedPluginDevice() const override {
    return mpPluginGenerator->ResolveAlias();
  }
  void RefreshPluginNames() override { mpPluginGenerator->RefreshInstrumentName(false); }

  // ---- its own MIDI input and output
  bool MidiInput(TMidiInputSettings& settings) const override;
  TObservable* MidiInputChangedObservable() override;
  void SendMidiProgramChanges(bool deferred) override;
  // A loaded instrument selects bank and program on its MIDI output once
  // the load is through.
  void LoadingEnds(bool success) override;

  // ---- preset document

  TString PresetTypeName() const override;
  TList<TPresetLibrary> PresetLibraries() const override;
  bool UsesPresetDialog() const override { return true; }
  TDirectory UserPresetFolder() const override;
  TString PresetFileWildcard() const override;
  TStringList PresetFileWildcards() const override;
  // Clears the instrument; its presets count as unmodified afterwards.
  void ResetToInitPreset() override;
  // Through the file handler, with this instrument selected in its song for
  // the time of the call; false outside a song.
  bool LoadPresetFile(const TString& path) override;
  bool SavePresetFile(const TString& path) override;
  // Runs a file handler operation with this instrument selected in its
  // song, the one selected before again afterwards; nothing (no value)
  // outside a song or without a file handler.
  std::optional<bool> WithFileHandler(
      const std::function<bool(TInstrumentFileHandler& files)>& operation);
  bool HasComments() const override { return true; }
  // The global properties' comment lines.
  TStringList Comments() const override;
  // The comment lines stored in an instrument file; "Failed to load
  // comments" alone when it can't be read.
  TStringList PresetFileComments(const TString& path) const override;

 private:
  void OnDisplayNameSourceChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<TString> mName;
  TObservableBaseType<int> mCopyIntoNewSampleNameCounter{0};
  TObservableBaseType<int> mCopyIntoNewInstrumentNameCounter{0};
  TPtr<TInstrumentGlobalProperties> mpGlobalProperties;
  TPtr<TInstrumentMidiInputProperties> mpMidiInputProperties;
  TPtr<TInstrumentPhraseGenerator> mpPhraseGenerator;
  TPtr<TInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TInstrumentPluginGenerator> mpPluginGenerator;
  TPtr<TInstrumentMidiGenerator> mpMidiGenerator;
  TObservableBaseType<bool> mPhraseEditorVisible{false};
  TObservableActiveGenerator mActiveGeneratorTab{TActiveGenerator::kSamples};
  TObservableList<TObservableBaseType<int>> mSplitMap;
  TObservableBang mDisplayNameBang;
  bool mLoadingFromFile = false;
};

// The instrument the plug-in's views show: the song's selected one, else
// its first. The song holds at least one.
TVelmoraInstrument& SelectedOrFirstInstrument(const TVelmoraSong& song);

}  // namespace velmora
