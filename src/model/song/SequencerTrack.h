#pragma once

#include <atomic>
#include <cstdint>

#include "document/handles/ScriptingHandles.h"
#include "document/observables/ObservableListTemplate.h"
#include "model/devices/Timeline.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/playback/PlayerPrefsTypes.h"

namespace velmora {

class TFilterDevice;
class TSongAccess;

using TObservableTrackState =
    TObservableNamedEnum<TSequencerTrackTypes::TTrackState, TSequencerTrackTypes::kTrackStateNames>;

// One column of the song: its device chain, its mute, solo and playing
// state, the layout of its pattern columns, its output routing and its
// place among the groups. The song keeps its tracks in one list: sequencer
// and group tracks (a group's members directly before it), the master,
// then the send tracks. Groups are not linked: they follow from that order
// and the nesting levels. Edited in the GUI role; the player follows the
// effective state, routing, delay and layout through observers and writes
// the meter record.
class TSequencerTrack : public TTrack {
 public:
  enum TType : int { kSequencer = 0, kMaster = 1, kSend = 2, kGroup = 3 };
  using TTrackState = TSequencerTrackTypes::TTrackState;
  static constexpr int kMaxNoteColumns = 12;
  static constexpr int kMaxEffectColumns = 8;

  // Peaks and holds (-1 for no hold) as the player last wrote them, and the
  // player's flag.
  struct TMeterLevels {
    float mPeakLeft = 0.0f;
    float mPeakRight = 0.0f;
    float mHoldLeft = -1.0f;
    float mHoldRight = -1.0f;
    uint8_t mFlag = 0;
  };

  TSequencerTrack();
  ~TSequencerTrack() override;

  void LoadingEnds(bool success) override;
  // The plain copy of the document: a sequencer track holds no clips.
  TPtr<TDocumentNode> Clone() const override { return TDocumentNode::Clone(); }

  int TrackIndexInSong() const override { return mTrackIndex; }
  TTrackFilterDeviceChain* TrackDeviceChain() const override { return mpFilterDevices.Get(); }
  // Whether the track's chain takes the device, by the name it was made
  // with: a sequencer track takes every device.
  bool AcceptsTrackDevice(const TFilterDevice* device) const override;
  // 0 "Active", 1 "Off", 2 "Mute"; false for any other value.
  bool SetTrackState(int state) override;
  virtual bool IsCollapsedOrHidden() const;
  virtual TType Type() const { return kSequencer; }
  virtual TScriptingHandle<TSequencerTrack>& ScriptingHandle() { return mScriptingHandle; }

  // ---- state and solo
  TTrackState State() const { return TTrackState(mState.Value()); }
  void SetState(TTrackState state);
  TObservableTrackState& StateObservable() { return mState; }
  bool IsSoloed() const { return mSoloed.Value(); }
  void SetSoloed(bool soloed);
  TObservableBaseType<bool>& SoloedObservable() { return mSoloed; }
  // The state the player plays.
  TTrackState EffectiveState() const { return TTrackState(mEffectiveState.Value()); }
  TObservableTrackState& EffectiveStateObservable() { return mEffectiveState; }
  // The song's solo gives the track a state.
  void ApplySoloState(TTrackState state);
  void UpdateEffectiveState();
  TObservableTrackState& NoteColumnState(int index) { return mNoteColumnStates[index]; }

  // ---- columns
  int NumberOfVisibleNoteColumns() const { return mNumberOfVisibleNoteColumns.Value(); }
  // A sequencer track keeps MIDI commands in its last visible note column.
  void SetNumberOfVisibleNoteColumns(int count);
  int NumberOfVisibleEffectColumns() const { return mNumberOfVisibleEffectColumns.Value(); }
  void SetNumberOfVisibleEffectColumns(int count);
  bool VolumeColumnIsVisible() const { return mVolumeColumnIsVisible.Value(); }
  bool PanningColumnIsVisible() const { return mPanningColumnIsVisible.Value(); }
  bool DelayColumnIsVisible() const { return mDelayColumnIsVisible.Value(); }
  bool SampleEffectColumnIsVisible() const { return mSampleEffectColumnIsVisible.Value(); }
  // On the song's selected track the cursor stays on its column, on the
  // same field or the nearest shown one left of it.
  void SetVolumeColumnVisible(bool visible);
  void SetPanningColumnVisible(bool visible);
  void SetDelayColumnVisible(bool visible);
  void SetSampleEffectColumnVisible(bool visible);
  TObservableBaseType<int>& NumberOfVisibleNoteColumnsObservable() {
    return mNumberOfVisibleNoteColumns;
  }
  TObservableBaseType<int>& NumberOfVisibleEffectColumnsObservable() {
    return mNumberOfVisibleEffectColumns;
  }
  TObservableBaseType<bool>& VolumeColumnVisibleObservable() { return mVolumeColumnIsVisible; }
  TObservableBaseType<bool>& PanningColumnVisibleObservable() { return mPanningColumnIsVisible; }
  TObservableBaseType<bool>& DelayColumnVisibleObservable() { return mDelayColumnIsVisible; }
  TObservableBaseType<bool>& SampleEffectColumnVisibleObservable() {
    return mSampleEffectColumnIsVisible;
  }
  // Cursor positions of a note column: 0 on tracks other than sequencer
  // tracks.
  int PositionsPerNoteColumn() const;
  // Shows exactly the sub-columns that some line of the track's patterns
  // uses (after importing a module).
  void ShowUsedSubColumns();
  // The pass over the track's lines that imports run last, for device
  // commands of older forms; the importers write the current form, so the
  // lines stay as they are.
  void UpgradeDeviceEffectCommands() {}

  // ---- visibility
  bool IsVisible() const { return mVisible.Value(); }
  void SetVisible(bool visible);
  bool IsCollapsed() const { return mCollapsed.Value(); }
  void SetCollapsed(bool collapsed);
  TObservableBaseType<bool>& VisibleObservable() { return mVisible; }
  TObservableBaseType<bool>& CollapsedObservable() { return mCollapsed; }

  // ---- groups and routing
  int GroupNestingLevel() const { return mGroupNestingLevel.Value(); }
  TObservableBaseType<int>& GroupNestingLevelObservable() { return mGroupNestingLevel; }
  // The first group right of the track whose level is lower; null at level
  // 0 and outside a song.
  TSequencerTrack* ParentGroup() const;
  bool IsInsideGroup(const TSequencerTrack* group) const;
  // The tracks left of the track that are nested deeper, nearest first:
  // all of them, or only those one level deeper.
  void MemberTracks(TList<TSequencerTrack*>& members, bool recursive) const;
  void SetGroupParent(TSequencerTrack* parent, bool recursive);
  void SetGroupNestingLevel(int level);
  // 0 the master, n > 0 output pair n, -k the k-th enclosing group.
  int TrackRouting() const { return mTrackRouting.Value(); }
  void SetTrackRouting(int routing);
  TObservableBaseType<int>& TrackRoutingObservable() { return mTrackRouting; }
  // Null for an output pair.
  TSequencerTrack* RoutingTargetTrack() const;
  bool RoutesInto(const TSequencerTrack* track) const;
  // The enclosing groups outermost first and "Master" (not for the master
  // itself), then the output pairs: entry G + r names the target of
  // routing r on a track inside G groups.
  void OutputRoutingNames(TList<TString>& names) const;

  float TrackDelay() const { return mTrackDelay.Value(); }
  TObservableBaseType<float>& TrackDelayObservable() { return mTrackDelay; }

  // ---- index in the song
  int TrackIndex() const { return mTrackIndex; }
  void SetTrackIndex(int index);
  TObservable& IndexChangedBang() { return mIndexChangedBang; }

  // ---- level meter: views bracket their use; the player writes the
  // record while the use count is above 0
  void BeginMeterUpdate() { mMeterUseCount.fetch_add(1, std::memory_order_relaxed); }
  void EndMeterUpdate() { mMeterUseCount.fetch_sub(1, std::memory_order_relaxed); }
  int MeterUseCount() const { return mMeterUseCount.load(std::memory_order_relaxed); }
  TMeterLevels MeterLevels() const;
  void WriteMeterLevels(const TMeterLevels& levels);
  // Peaks into the holds.
  void LatchMeterPeaks();
  // Peaks and holds to 0.
  void ResetMeterPeaks();

 protected:
  // The master, send and group tracks show one effect column and nothing
  // else.
  void ShowEffectColumnOnly();

 private:
  TSongAccess* Song() const;
  bool IsSelectedInSong(const TSongAccess* song) const;
  bool RealSoloEnabled() const;
  void SetSubColumnVisible(TObservableBaseType<bool>& flag, bool visible);
  // The field, or the nearest field left of it that is shown.
  int NearestVisibleNoteField(int field) const;
  bool IsNoteFieldVisible(int field) const;
  void MoveMidiCommandColumn(int fromColumn, int toColumn);
  // A negative routing reaches out of no more groups than enclose the track.
  void KeepRoutingInsideNesting();
  // Twelve note column states and column counts within the kind's limits.
  void KeepLoadedLayoutInLimits();

  TObservableTrackState mState;
  TObservableBaseType<bool> mSoloed;
  TObservableList<TObservableTrackState> mNoteColumnStates;
  TObservableBaseType<int> mNumberOfVisibleNoteColumns;
  TObservableBaseType<int> mNumberOfVisibleEffectColumns;
  TObservableBaseType<bool> mVolumeColumnIsVisible;
  TObservableBaseType<bool> mPanningColumnIsVisible;
  TObservableBaseType<bool> mDelayColumnIsVisible;
  TObservableBaseType<bool> mSampleEffectColumnIsVisible;
  TObservableBaseType<int> mTrackRouting;
  TObservableBaseType<int> mGroupNestingLevel;
  TObservableBaseType<float> mTrackDelay;
  TObservableBaseType<bool> mCollapsed;
  TObservableBaseType<bool> mVisible;
  TPtr<TTrackFilterDeviceChain> mpFilterDevices;

  // Not saved.
  TObservableTrackState mEffectiveState;
  bool mSoloOverride = false;
  int mTrackIndex = -1;
  TObservableBang mIndexChangedBang;
  std::atomic<int> mMeterUseCount{0};
  // Written by the player, read by views.
  std::atomic<float> mPeakLeft{0.0f};
  std::atomic<float> mPeakRight{0.0f};
  std::atomic<float> mHoldLeft{-1.0f};
  std::atomic<float> mHoldRight{-1.0f};
  std::atomic<uint8_t> mMeterFlag{0};
  TScriptingHandle<TSequencerTrack> mScriptingHandle{this};
};

// The track the song mixes all others into; there is one, after the
// sequencer and group tracks.
class TSequencerMasterTrack : public TSequencerTrack {
 public:
  TSequencerMasterTrack();
  TType Type() const override { return kMaster; }
  // Not the send devices nor the trackers.
  bool AcceptsTrackDevice(const TFilterDevice* device) const override;
};

// A track fed by send devices; the send tracks follow the master.
class TSequencerSendTrack : public TSequencerTrack {
 public:
  TSequencerSendTrack();
  TType Type() const override { return kSend; }
  // Not the trackers, which need notes.
  bool AcceptsTrackDevice(const TFilterDevice* device) const override;
};

// A track that mixes its member tracks, which stand directly before it.
class TSequencerGroupTrack : public TSequencerTrack {
 public:
  TSequencerGroupTrack();
  TType Type() const override { return kGroup; }
  // Not the trackers, which need notes.
  bool AcceptsTrackDevice(const TFilterDevice* device) const override;
  TScriptingHandle<TSequencerTrack>& ScriptingHandle() override { return mGroupScriptingHandle; }

  // Hides every member and collapses the group.
  void Fold();
  // With members: none of them is visible; without: the group is collapsed.
  bool IsFolded() const;

 private:
  bool mFolded = false;
  bool mCollapsedBeforeFold = false;
  TDerivedScriptingHandle<TSequencerGroupTrack, TSequencerTrack> mGroupScriptingHandle{this};
};

// The output pairs a track or an instrument's effect chain may send to:
// the running audio device's, else those of an engine that is not running.
void AppendOutputPairNames(TList<TString>& names);

}  // namespace velmora
