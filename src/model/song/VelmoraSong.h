#pragma once

#include <functional>

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentRoot.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/Singleton.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/mapping/MidiMapper.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"
#include "model/song/SongInstrument.h"
#include "model/song/SongSampleFiles.h"

namespace velmora {

class TFilterDevice;
class TFilterDeviceContainer;
class TMidiInputRoutingTable;
class TMidiMapper;
class TOscMapper;
class TPatternTrack;
class TRecordManager;
class TSongTime;

// The song's instruments: created by the instrument model's class name,
// which every element carries, and written without a "type".
class TSongInstrumentList : public TDocumentList<TSongInstrument> {
 public:
  static constexpr char16_t kInstrumentClassName[] = u"TVelmoraInstrument";

  TSongInstrumentList();
  bool NeedsTypeAttribute(const TDocumentNode* node) const override;
};

// Passes the before- and after-change notifications of everything it
// watches on to one bang.
class TSongEventRelay : public TObserver {
 public:
  explicit TSongEventRelay(TObservable& bang);
  ~TSongEventRelay() override;
  void Watch(TObservable& observable);
  void Unwatch(TObservable& observable);

 private:
  void Relay(TObservable* sender, TNotificationKind kind);

  TObservable& mBang;
};

// The group a moved track joins: the one of the track before its new
// place, or the one of the track after it (that track itself when it is a
// group).
enum TTrackMoveGroup : int { kJoinGroupBefore = 0, kJoinGroupAfter = 1 };

// The root of the song document ("Song.xml"): global data, record manager,
// MIDI and OSC mappers, instruments, MIDI input routing, tracks, pattern
// pool and sequence; and the editing state that is never saved: the
// selected track with the column cursor in it, the selected instrument,
// two hidden instruments for previews, temporary sample files and the steps
// that run once a load has ended. The newest living song is its plug-in
// instance's current song. Edited in the GUI role.
class TVelmoraSong : public TGloballyAccessible<TVelmoraSong>,
                     public TDocumentRoot,
                     public TSongAccess,
                     public TSongSampleFiles,
                     public TMidiMappingSong {
 public:
  // Bits of the creation options; all clear in the plug-in.
  enum TCreationOption : int {
    kSampleRecording = 1 << 0,
    kPluginInstruments = 1 << 1,
    kMidiInstruments = 1 << 2,
    kTrackRouting = 1 << 3,
  };
  // The song event bangs that meta devices and views observe.
  enum TSongEvent : int {
    kTrackSelectedForCapture = 0,
    kTrackDevicesChanged = 1,
    kTrackNameChanged = 2,
    kTrackVisibilityChanged = 3,
    kInstrumentNameChanged = 4,
    kInstrumentDisplayNameChanged = 5,
    kSampleChainDevicesChanged = 6,
    kTrackGroupLevelChanged = 7,
    kSongEventCount = 8,
  };
  using TPostLoadStep = std::function<void(TVelmoraSong&)>;

  explicit TVelmoraSong(int creationOptions = 0);
  ~TVelmoraSong() override;

  // The selected indices are clamped into their lists first: a file may
  // hold any value.
  void LoadingEnds(bool success) override;
  // The samples' temporary references are not written; the files stay.
  void SavingBegins() override;
  void SavingEnds(bool success) override;

  // ---- creation options
  bool SampleRecordingEnabled() const { return (mCreationOptions & kSampleRecording) != 0; }
  bool PluginInstrumentsEnabled() const { return (mCreationOptions & kPluginInstruments) != 0; }
  bool MidiInstrumentsEnabled() const { return (mCreationOptions & kMidiInstruments) != 0; }
  bool TrackRoutingEnabled() const { return (mCreationOptions & kTrackRouting) != 0; }

  // ---- members
  TGlobalSongData* GlobalSongData() const override { return mpGlobalSongData.Get(); }
  TRecordManager* RecordManager() const { return mpRecordManager.Get(); }
  TMidiMapper* MidiMapper() const { return mpMidiMapper.Get(); }
  TOscMapper* OscMapper() const { return mpOscMapper.Get(); }
  TMidiInputRoutingTable* MidiInputRouting() const { return mpMidiInputRouting.Get(); }
  TPatternPool* PatternPool() const override { return mpPatternPool.Get(); }
  TPatternSequence* PatternSequence() const override { return mpPatternSequence.Get(); }
  TSongTime* SongTime() const { return mpSongTime.Get(); }

  // ---- the time line: the song's tracks hold no clips
  int TimelineTrackCount() const override { return 0; }
  TTrack* TimelineTrack(int /*index*/) const override { return nullptr; }
  TObservableBaseType<double>& TimelineLength() override { return mTimelineLength; }
  TObservableBaseType<int>* PlaybackEngineVersionObservable() override;
  // The patterns' effect commands and envelopes follow a track chain's
  // device edits.
  void EffectNumbersDeviceInserted(int track, int device) override;
  void EffectNumbersDeviceRemoved(int track, int device) override;
  void EffectNumbersDevicesSwapped(int track, int deviceA, int deviceB) override;
  void PluginFxAliasesShifted(int track, const TRange<int>& devices, int delta) override;
  void PluginFxAliasDeviceRemoved(int track, int device) override;
  void PluginFxAliasDevicesSwapped(int track, int deviceA, int deviceB) override;

  // ---- tracks: sequencer and group tracks, the master, the send tracks
  TDocumentList<TSequencerTrack>& Tracks() const { return *mpTracks; }
  int TrackCount() const override { return mpTracks->NodeCount(); }
  TTrack* Track(int index) const override { return mpTracks->At(index); }
  bool IsMasterTrack(int index) const;
  // The master and send tracks at the end of the list.
  int MasterAndSendTrackCount() const override;
  // Also the master track's index.
  int SequencerTrackCount() const override { return TrackCount() - MasterAndSendTrackCount(); }
  bool AnyTrackSoloed() const;
  TObservable& TrackAddedObservable() { return mpTracks->AddedObservable(); }
  TDocumentListBase* MidiMappingTrackList() override { return mpTracks.Get(); }
  TDocumentListBase* MidiMappingInstrumentList() override { return mpInstruments.Get(); }
  // The MIDI mapper's.
  TList<TWeakPtr<TMidiMapping>> FindMidiMappings(int mappingMode, int channel,
                                                 int ccNumberOrNote) const override;
  TObservable& TrackRemovedObservable() { return mpTracks->RemovedObservable(); }
  TObservable& TracksSwappedObservable() { return mpTracks->SwappedObservable(); }
  TObservable& TracksChangedObservable() override { return mpTracks->AddedRemovedOrSwappedObservable(); }
  // The state the last solo gave the tracks it silenced.
  TObservableTrackState& LastSoloedOutMode() { return mLastSoloedOutMode; }

  // ---- selected track and its device
  int SelectedTrackIndex() const override { return mSelectedTrackIndex.Value(); }
  // Null when the song has no tracks.
  TSequencerTrack* SelectedTrack() const;
  void SetSelectedTrackIndex(int index) override;
  TObservable& SelectedTrackBang() override { return mSelectedTrackBang; }
  // The selected device of the selected track's chain, or null.
  TFilterDevice* SelectedTrackDevice() const;
  TObservable& SelectedTrackDeviceBang() { return mSelectedTrackDeviceBang; }

  // ---- instruments; -1 and -2 are the hidden prehear instruments
  TSongInstrumentList& Instruments() const { return *mpInstruments; }
  int InstrumentCount() const { return mpInstruments->NodeCount(); }
  TSongInstrument* Instrument(int index) const;
  // Null while no instrument class is registered.
  TSongInstrument* PrehearInstrument() const { return mpPrehearInstrument.Get(); }
  TSongInstrument* SecondPrehearInstrument() const { return mpSecondPrehearInstrument.Get(); }
  int SelectedInstrumentIndex() const { return mSelectedInstrumentIndex.Value(); }
  // Null when the song has no instruments.
  TSongInstrument* SelectedInstrument() const;
  void SetSelectedInstrumentIndex(int index);
  TObservable& SelectedInstrumentBang() { return mSelectedInstrumentBang; }
  TObservable& InstrumentAddedObservable() { return mpInstruments->AddedObservable(); }
  TObservable& InstrumentRemovedObservable() { return mpInstruments->RemovedObservable(); }
  TObservable& InstrumentsSwappedObservable() { return mpInstruments->SwappedObservable(); }

  // ---- the bangs of the selections the instruments will give
  TObservable& SelectedSampleBang() { return mSelectedSampleBang; }
  TObservable& SelectedPhraseBang() { return mSelectedPhraseBang; }
  TObservable& SelectedModulationSetBang() { return mSelectedModulationSetBang; }
  // ---- the selected instrument's sample, modulation set, sample FX chain
  // and that chain's selected device; null (-1) without them
  TDocumentNode* SelectedSample() const;
  // The selected instrument's selected phrase, or null.
  TDocumentNode* SelectedPhrase() const;
  TDocumentNode* SelectedModulationSet() const;
  TDocumentNode* SelectedSampleDeviceChain() const;
  TFilterDevice* SelectedSampleChainDevice() const;
  int SelectedSampleIndex() const;
  void SetSelectedSampleIndex(int index);
  TObservable& SelectedSampleChainBang() { return mSelectedSampleChainBang; }
  TObservable& SelectedSampleChainDeviceBang() { return mSelectedSampleChainDeviceBang; }
  // The first sample without data at or after the selected one; when none,
  // appends one (a change of the instrument). -1 without a selected
  // instrument.
  int TakeFreeSampleSlot();
  // Events 1, 2 and 6 are the ones the time line's devices watch.
  TObservable& SongEventBang(int number);

  // ---- the selections' values, mirrored by the player
  TObservableBaseType<int>& SelectedInstrumentIndexObservable() { return mSelectedInstrumentIndex; }
  TObservableBaseType<int>& SelectedTrackIndexObservable() { return mSelectedTrackIndex; }

  // ---- spectrum displays: a track index, or a negative value naming none
  TObservableBaseType<int>& SpectrumTrackDisplayAObservable() { return mSpectrumTrackDisplayA; }
  TObservableBaseType<int>& SpectrumTrackDisplayBObservable() { return mSpectrumTrackDisplayB; }

  // ---- the column cursor in the selected track: a position counted over
  // its note columns, then its effect columns (4 each)
  int SelectedColumn() const { return mSelectedColumn.Value(); }
  TObservableBaseType<int>& SelectedColumnObservable() { return mSelectedColumn; }
  void SetSelectedColumn(int position) override;
  void SelectNoteColumn(int column, int place) override;
  void SelectEffectColumn(int column, int place) override;
  bool IsNoteColumnSelected() const;
  bool IsEffectColumnSelected() const;
  int SelectedNoteColumnIndex() const override;
  int SelectedEffectColumnIndex() const override;
  // The field under the cursor, -1 for none.
  int SelectedNoteColumn() const override;
  int SelectedEffectColumn() const override;
  // The place of the cursor inside its column, -1 for none.
  int SelectedNoteColumnPosition() const;
  int SelectedEffectColumnPosition() const;
  int NoteColumnFieldPosition(int field) const override;
  int EffectColumnFieldPosition(int field) const override;
  int NoteColumnFieldAt(int place) const;
  int EffectColumnFieldAt(int place) const;
  // Keeps the cursor inside the selected track's shown columns.
  void ClampSelectedColumn();

  // ---- loading and temporary sample files
  int ImportFlag() const override { return mImportFlag; }
  void SetImportFlag(int flag) { mImportFlag = flag; }
  bool IsMovingTrack() const { return mMovingFlag; }
  TString NewTempSampleFileName(const TString& suffix) override;
  // Deletes the file and forgets it.
  void AddTempSampleFile(const TString& path);
  void KeepTempSampleFile(const TString& path) override;
  const TStringList& TempSampleFiles() const { return mTempSampleFiles; }
  // Runs once with undo suspended when the load under way ends.
  void AddPostLoadStep(const TPostLoadStep& step) { mPostLoadSteps.Append(step); }

  // ---- what the song keeps in step with its devices and instruments
  // Routings past the output pairs in use fall back to ones that exist.
  void ClampOutputRoutings();
  // The output pairs of the engine or audio device, 0 without one running.
  int OutputPairCount() const;
  // Every instrument that listens to an input device of its own routes
  // its channel, or all 16.
  void RebuildMidiInputRouting();
  // Every instrument's MIDI output selects its bank and program, deferred
  // or at once.
  void ForEachMidiGenerator(bool deferred);

  // ---- track list edits (undoable, one step each; indices outside the
  // lists change nothing)
  // A count below 1 of master and send tracks counts as 1: the master stays.
  void SetNumberOfTracks(int sequencerTracks, int masterAndSendTracks);
  // Sequencer and group tracks only before the master, sends only after it.
  void InsertTrack(int index);
  void InsertSendTrack(int index);
  // Nothing after the master; with take selected, the selected track joins
  // the new group.
  void InsertGroupTrack(int index, bool takeSelected);
  void InsertTrackAt(TSequencerTrack* track, int index);
  // A target that is no group gets one made around it.
  void AddTrackToGroup(TSequencerTrack* track, TSequencerTrack* group);
  // Part of the caller's step: the track's parent group (null for none).
  void AssignTrackToGroup(TSequencerTrack* track, TSequencerTrack* target, bool recursive);
  // The master is never deleted.
  void DeleteTrack(int index);
  // Answers the distance moved, 0 when nothing moved.
  int MoveTrack(int from, int to, TTrackMoveGroup group);
  void SwapTracks(int a, int b);
  // Default names ("Track 01", "Group 02", "S01") follow the places.
  void RenumberDefaultTrackNames();

  // ---- solo and mute (undoable)
  void SoloTrack(int index);
  void SetTrackSoloed(int index, bool on);
  void ToggleSolo(int index, TSequencerTrackTypes::TTrackState mode);
  void SoloAllTracks();
  void MuteAllTracks();
  void UnmuteAllTracks();
  void UnsoloAllTracks();
  // The tracks the track's signal reaches, and those that feed a send or a
  // group; without repeats.
  void CollectDownstreamTracks(int index, TList<int>& tracks) const;
  void CollectUpstreamTracks(int index, TList<int>& tracks, bool recursive) const;
  // The state solos give the tracks they silence: "Off" or "Mute".
  TSequencerTrackTypes::TTrackState SoloMuteMode() const;
  // -1 for none.
  int LastSoloedTrack() const { return mLastSoloedTrack; }
  // ---- end of track list edits

  // ---- instrument list edits (undoable). Patterns store instrument
  // numbers as bytes, 255 for none: a song holds at most 255 instruments.
  static constexpr int kMaxInstruments = 255;
  // The plug-in's song shows and saves one instrument: edits that would
  // fill or add another are off there.
  virtual bool HoldsOneInstrument() const { return false; }
  // Stops at kMaxInstruments.
  void SetNumberOfInstruments(int count);
  // With shift, the patterns' notes and the track devices follow the
  // instruments behind the index; plug-in aliases always do. Nothing at
  // kMaxInstruments or outside 0 .. count.
  void InsertInstrument(int index, bool shift);
  // Undo brings the instrument back with its sample data.
  void DeleteInstrument(int index, bool shift);
  // The instrument, in no document yet, takes the place of the one at the
  // index, fitted to this song.
  void ReplaceInstrument(TSongInstrument* instrument, int index);
  // After an import: the empty instruments at the end go (the first
  // stays), and unused "Midi..." names are cleared.
  void DeleteInstruments();
  // The first instrument from the selected one on that plays nothing; when
  // none, inserts a new one at the end (-1 at kMaxInstruments).
  int TakeFreeInstrumentIndex();
  bool SelectFirstFreeInstrument();

  // ---- devices across the song's chains (undoable, one step each, with
  // the song role's command queues held)
  // A copy of the device with all its settings, inserted at the index and
  // selected; null when the copy fails.
  TFilterDevice* CopyDeviceInSong(TFilterDevice* device, TFilterDeviceContainer* chain, int index);
  // In its own chain the device moves by swaps. Into another chain a copy
  // takes its place, and the links, MIDI mappings and macro mappings that
  // pointed at its parameters follow by parameter name. The device now in
  // the target chain, or null when the copy fails.
  TFilterDevice* MoveDeviceInSong(TFilterDevice* device, TFilterDeviceContainer* chain, int index);
  // The chains of every track for a device of a track chain, the effect
  // chains of its instrument for one of a sample FX chain; else none.
  TList<TFilterDeviceContainer*> ChainsInScopeOf(const TFilterDevice* device) const;

  // ---- meta-link marks: 1 on the devices the selected meta device drives,
  // 2 on the meta devices that drive the selected device
  // The marks of the chains in the device's scope.
  void UpdateMetaLinkMarks(TFilterDevice* device);
  // Relative to the selected track device.
  void UpdateTrackMetaLinkMarks();
  // Relative to the selected device of the selected instrument's selected
  // sample FX chain.
  void UpdateSampleChainMetaLinkMarks();
  void SelectDeviceChainOfDevice(TFilterDevice* device) override;

  // ---- hosted plug-ins
  // The device factory renamed a plug-in ("Audio/Effects"): every track
  // device of that device name, and every instrument's plug-in, takes the
  // record's name. For "Audio/Generators" only the instruments do.
  void OnEffectPluginsChanged(const TFilterDeviceFactory::TDeviceInfo& record);
  void OnGeneratorPluginsChanged(const TFilterDeviceFactory::TDeviceInfo& record);
  // After a load: the plug-ins that could not be opened, listed by track
  // and instrument (empty when none is missing), and the counts.
  void CheckAfterLoad(TString& message, int& missing, int& found) const;

  // ---- songs of older versions and the module importers
  // The conversion passes in their fixed order. The steps that need the
  // finished song wait for the end of a load under way; a song built by an
  // importer is finished, so they run last here.
  void RunCompatibilityFixups();
  // Links, automation and device commands that address a parameter of a
  // device of the name, song-wide, get the mapped index.
  void RemapDeviceParameters(const TString& deviceName, int (*mapping)(int index));
  // Every stored parameter index grows by one.
  void ShiftParameterIndices();
  // Every instrument's keyzones from its split map.
  void UpdateAllSampleMappings();
  // The waveform overview of every sample with data; LoadingEnds runs it
  // too.
  void FinalizeLoadedSamples();

 private:
  void NameUndoStep(const char16_t* name);
  // ---- conversion passes' own steps
  void ConvertLegacyEffectCommands();
  void ShiftMetaLinkParameterValues();
  void ConvertLegacyParameterAmounts();
  // ---- track list edits' helpers
  bool IsTrackIndex(int index) const { return index >= 0 && index < TrackCount(); }
  // Whether a track of the type may be inserted at the index.
  bool IsTrackPlace(int trackType, int index) const;
  // Every stored reference to the tracks in the range moves by delta.
  void ShiftTrackReferences(int first, int last, int delta);
  template <typename TFunction>
  void ForEachTrackDevice(TFunction function) const;
  void CollectSendFeeders(int sendIndex, TList<int>& tracks, bool recursive) const;
  bool RealSoloEnabled() const;
  // ---- end of track list edits' helpers
  TPtr<TSongInstrument> CreateInstrument() const;
  // Every device of every track chain, and the instruments' plug-in
  // aliases, after instruments moved.
  void ShiftInstrumentReferences(int first, int last, int delta, bool shift);
  void CreateMasterTrack();
  void KeepEmptyChildElements();
  void ClampSelectedIndices();
  void RunPostLoadSteps();

  // Fires each bang whose object changed.
  void RefreshSelectedTrack();
  void RefreshSelectedTrackDevice();
  void RefreshSelectedInstrument();
  void RefreshSelections();
  void RefreshInstrumentSelections();
  void RenumberTracks();
  void RenumberInstruments();
  void ApplyLastSoloedOutMode(TSequencerTrack& track) const;
  int NoteColumnWidth() const;
  int VisibleNoteColumns() const;
  TPatternTrack* CurrentPatternTrack() const;
  void DeleteTempFile(const TString& path) const;

  void ObserveTrack(TSequencerTrack* track);
  void UnobserveTrack(TSequencerTrack* track);
  void ObserveInstrument(TSongInstrument* instrument);
  void UnobserveInstrument(TSongInstrument* instrument);
  void ObserveOutsideWorld();
  void ListenToDeviceFactory(bool listen);

  void OnTrackListChanged(TObservable* sender, TNotificationKind kind);
  void OnInstrumentListChanged(TObservable* sender, TNotificationKind kind);
  void OnInstrumentMidiInputChanged(TObservable* sender, TNotificationKind kind);
  void OnTrackDevicesChanged(TObservable* sender, TNotificationKind kind);
  void OnTrackDeviceSelected(TObservable* sender, TNotificationKind kind);
  void OnTrackColumnsChanged(TObservable* sender, TNotificationKind kind);
  void OnAudioDeviceChanged(TObservable* sender, TNotificationKind kind);
  void OnMidiDevicesChanged(TObservable* sender, TNotificationKind kind);
  void OnInstrumentSelectionChanged(TObservable* sender, TNotificationKind kind);
  void OnPrehearSampleVolumeChanged(TObservable* sender, TNotificationKind kind);

  // In the order the song makes them.
  TObservableBaseType<int> mSelectedColumn;
  TObservableBang mSelectedTrackBang;
  TObservableBang mSelectedSampleBang;
  TObservableBang mSelectedInstrumentBang;
  TObservableBang mSelectedPhraseBang;
  TObservableBang mSelectedModulationSetBang;
  TObservableBang mSelectedSampleChainBang;
  TObservableBang mSelectedSampleChainDeviceBang;
  TObservableBang mSelectedTrackDeviceBang;
  TObservableTrackState mLastSoloedOutMode;
  TObservableBaseType<int> mSelectedInstrumentIndex;
  TObservableBaseType<int> mSelectedTrackIndex;
  int mLastSoloedTrack = -1;
  TPtr<TSongInstrumentList> mpInstruments;
  TPtr<TDocumentList<TSequencerTrack>> mpTracks;
  TPtr<TRecordManager> mpRecordManager;
  TPtr<TMidiInputRoutingTable> mpMidiInputRouting;
  TWeakPtr<TSequencerTrack> mSelectedTrack;
  TWeakPtr<TSongInstrument> mSelectedInstrument;
  TWeakPtr<TFilterDevice> mSelectedTrackDevice;
  TWeakPtr<TDocumentNode> mSelectedSample;
  TWeakPtr<TDocumentNode> mSelectedPhrase;
  TWeakPtr<TDocumentNode> mSelectedModulationSet;
  TWeakPtr<TDocumentNode> mSelectedSampleChain;
  TWeakPtr<TFilterDevice> mSelectedSampleChainDevice;
  TStringList mTempSampleFiles;
  TStringList mKeptTempSampleFiles;
  TDirectory mTempFolder;
  int mTempSampleFileCounter = 0;
  TObservableBaseType<int> mSpectrumTrackDisplayA;
  TObservableBaseType<int> mSpectrumTrackDisplayB;
  TObservableBang mSongEvents[kSongEventCount];
  TSongEventRelay mTrackNameRelay{SongEventBang(kTrackNameChanged)};
  TSongEventRelay mTrackVisibilityRelay{SongEventBang(kTrackVisibilityChanged)};
  TSongEventRelay mTrackGroupLevelRelay{SongEventBang(kTrackGroupLevelChanged)};
  TSongEventRelay mInstrumentNameRelay{SongEventBang(kInstrumentNameChanged)};
  int mImportFlag = 0;
  bool mMovingFlag = false;
  const int mCreationOptions;
  TList<TPostLoadStep> mPostLoadSteps;
  TObservableBaseType<double> mTimelineLength;

  TPtr<TSongInstrument> mpSecondPrehearInstrument;
  TPtr<TSongInstrument> mpPrehearInstrument;
  TPtr<TGlobalSongData> mpGlobalSongData;
  // The pool asks for the sequence when it is made.
  TPtr<TPatternSequence> mpPatternSequence;
  TPtr<TPatternPool> mpPatternPool;
  TPtr<TSongTime> mpSongTime;
  TPtr<TMidiMapper> mpMidiMapper;
  TPtr<TOscMapper> mpOscMapper;

  TScriptingHandle<TVelmoraSong> mScriptingHandle{this};
  TScriptingAuxHandle<TVelmoraSong> mScriptingAuxHandle{this};
  TScriptingAux2Handle<TVelmoraSong> mScriptingAux2Handle{this};
};

// The calling thread's plug-in instance's current song; null without one.
TVelmoraSong* CurrentSong();

template <typename TFunction>
void TVelmoraSong::ForEachTrackDevice(TFunction function) const {
  for (int t = 0; t < TrackCount(); ++t) {
    const TTrackFilterDeviceChain* pChain = SequencerTrack(t)->TrackDeviceChain();
    for (int d = 0; d < pChain->DeviceCount(); ++d) {
      function(*pChain->Device(d));
    }
  }
}

}  // namespace velmora
