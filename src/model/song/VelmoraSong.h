#pragma once

#include <functional>

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentRoot.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/Singleton.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"
#include "model/song/SongInstrument.h"
#include "model/song/SongSampleFiles.h"

namespace velmora {

class TFilterDevice;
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
  void Relay(TObservable* sender, int kind);

  TObservable& mBang;
};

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
                     public TSongSampleFiles {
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
  // Temporary sample files that the instruments no longer refer to go.
  void SavingBegins() override;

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
  TDocumentNode* SelectedModulationSet() const;
  TDocumentNode* SelectedSampleDeviceChain() const;
  TFilterDevice* SelectedSampleChainDevice() const;
  int SelectedSampleIndex() const;
  void SetSelectedSampleIndex(int index);
  TObservable& SelectedSampleChainBang() { return mSelectedSampleChainBang; }
  TObservable& SelectedSampleChainDeviceBang() { return mSelectedSampleChainDeviceBang; }
  // The first sample without data at or after the selected one; when none,
  // a new one appended. -1 without a selected instrument.
  int FirstFreeSampleSlot();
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
  void RebuildMidiInputRouting();

  // ---- track and instrument list edits (undoable)
  void SetNumberOfTracks(int sequencerTracks, int masterAndSendTracks);
  void InsertTrack(int index);
  void InsertSendTrack(int index);
  void InsertTrackAt(TSequencerTrack* track, int index);
  void DeleteTrack(int index);
  void SetNumberOfInstruments(int count);

 private:
  void NameUndoStep(const char16_t* name);
  TPtr<TSongInstrument> CreateInstrument() const;
  void CreateMasterTrack();
  void KeepEmptyChildElements();
  void ClampSelectedIndices();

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
  int OutputPairCount() const;
  void DeleteTempFile(const TString& path) const;

  void ObserveTrack(TSequencerTrack* track);
  void UnobserveTrack(TSequencerTrack* track);
  void ObserveInstrument(TSongInstrument* instrument);
  void UnobserveInstrument(TSongInstrument* instrument);
  void ObserveOutsideWorld();

  void OnTrackListChanged(TObservable* sender, int kind);
  void OnInstrumentListChanged(TObservable* sender, int kind);
  void OnTrackDevicesChanged(TObservable* sender, int kind);
  void OnTrackDeviceSelected(TObservable* sender, int kind);
  void OnTrackColumnsChanged(TObservable* sender, int kind);
  void OnAudioDeviceChanged(TObservable* sender, int kind);
  void OnMidiDevicesChanged(TObservable* sender, int kind);
  void OnInstrumentSelectionChanged(TObservable* sender, int kind);
  void OnPrehearSampleVolumeChanged(TObservable* sender, int kind);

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

}  // namespace velmora
