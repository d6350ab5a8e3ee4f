#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "foundation/math/Numeric.h"
#include "foundation/system/Colour.h"
#include "model/devices/DocumentPtr.h"

namespace velmora {

class TClip;
class TClipInstance;
class TClipList;
class TFilterDevice;
class TFilterDeviceContainer;
class TMidiMapping;
class TTrack;
class TTrackFilterDeviceChain;

// A span of the time line, start to end; -1.0 marks an unset value.
struct TTimeRange {
  double mStart = -1.0;
  double mEnd = -1.0;

  // end - start + 1
  double Span() const { return mEnd - mStart + 1.0; }
  bool Contains(const TTimeRange& other) const {
    return other.mStart >= mStart && other.mEnd <= mEnd;
  }
  bool Overlaps(const TTimeRange& other) const {
    return mStart <= other.mEnd && mEnd >= other.mStart;
  }
  // The common part; (-1, -1) when the two do not overlap.
  TTimeRange Intersection(const TTimeRange& other) const;
  bool operator==(const TTimeRange&) const = default;
};

// What the song gives the time line: its time-line tracks and the length
// of its time line, which grows with the clips and never shrinks here.
// The song implements it; clip lists find it as their document root.
class TTimelineSong {
 public:
  virtual ~TTimelineSong();

  virtual int TimelineTrackCount() const = 0;
  virtual TTrack* TimelineTrack(int index) const = 0;
  virtual TObservableBaseType<double>& TimelineLength() = 0;

  // The song of the node's document, or null.
  static TTimelineSong* Of(const TDocumentNode* node);

  // Unless updates are suspended: the length becomes the larger of itself
  // and the latest clip end of all tracks (120.0 when there is none).
  void UpdateTimelineLength();
  bool AreLengthUpdatesSuspended() const { return mSuspendCount > 0; }

  // ---- what the track chains and mixers ask of the song. Until the song,
  // its pattern pool, its instruments and its MIDI mapper answer, there is
  // nothing: no tracks, no selection, and every notice goes nowhere.

  // The song's tracks: the sequencer tracks, then the master and sends.
  virtual int TrackCount() const { return 0; }
  virtual TTrack* Track(int /*index*/) const { return nullptr; }
  virtual int SelectedTrackIndex() const { return -1; }
  virtual void SetSelectedTrackIndex(int /*index*/) {}
  // The global song data's "mPlaybackEngineVersion"; null without one.
  virtual TObservableBaseType<int>* PlaybackEngineVersionObservable() { return nullptr; }
  // The pattern pool renumbers the effect commands of one track (undoable,
  // "Change Effect Numbers in Pattern"): after a device was inserted,
  // before one is removed, after two were swapped.
  virtual void EffectNumbersDeviceInserted(int /*track*/, int /*device*/) {}
  virtual void EffectNumbersDeviceRemoved(int /*track*/, int /*device*/) {}
  virtual void EffectNumbersDevicesSwapped(int /*track*/, int /*deviceA*/, int /*deviceB*/) {}
  // Every instrument's plug-in generator lets its effect alias follow the
  // devices of a track chain.
  virtual void PluginFxAliasesShifted(int /*track*/, const TRange<int>& /*devices*/,
                                      int /*delta*/) {}
  virtual void PluginFxAliasDeviceRemoved(int /*track*/, int /*device*/) {}
  virtual void PluginFxAliasDevicesSwapped(int /*track*/, int /*deviceA*/, int /*deviceB*/) {}
  // The MIDI mapper's parameter mappings of the mode, channel and number.
  virtual TList<TWeakPtr<TMidiMapping>> FindMidiMappings(int mappingMode, int channel,
                                                         int ccNumberOrNote) const;

  // ---- what meta and send devices ask of the song besides: where the
  // trailing master and send tracks begin, the link marks, and its notices.

  // The tracks before the master track; the master and send tracks.
  virtual int SequencerTrackCount() const { return 0; }
  virtual int MasterAndSendTrackCount() const { return 0; }
  // Marks the devices of the chains the device sits in (its track chains
  // or its instrument's effect chains) by their links with the selected
  // device.
  virtual void SelectDeviceChainOfDevice(TFilterDevice* /*device*/) {}
  // After the track list changed.
  virtual TObservable& TracksChangedObservable() { return mTracksChanged; }
  // The song fires these: around a rename of a track; after the devices of
  // a track chain, or of an instrument's effect chain, changed.
  TObservable& TrackNameChangedBang() { return mTrackNameChanged; }
  TObservable& TrackDevicesChangedBang() { return mTrackDevicesChanged; }
  TObservable& InstrumentChainDevicesChangedBang() { return mInstrumentChainDevicesChanged; }

 private:
  friend class TSuspendTimelineLengthUpdates;
  int mSuspendCount = 0;
  TObservableBang mTracksChanged;
  TObservableBang mTrackNameChanged;
  TObservableBang mTrackDevicesChanged;
  TObservableBang mInstrumentChainDevicesChanged;
};

// What an instrument's sample generator gives the devices of its effect
// chains: the chains in order, their names and its notices. The generator
// implements it.
class TEffectChainOwner {
 public:
  virtual ~TEffectChainOwner();

  virtual int DeviceChainCount() const = 0;
  // Null outside the chains.
  virtual TFilterDeviceContainer* DeviceChain(int index) const = 0;
  // The chain's name; null outside the chains.
  virtual TObservableBaseType<TString>* DeviceChainName(int index) = 0;
  // After chains were added, removed or swapped; around a rename.
  virtual TObservable& DeviceChainsChangedObservable() = 0;
  virtual TObservable& DeviceChainNameChangedBang() = 0;

  // -1 when the chain is none of its chains.
  int IndexOfDeviceChain(const TFilterDeviceContainer* chain) const;
  // The first owner above the node, or null.
  static TEffectChainOwner* Of(const TDocumentNode* node);
};

// Suspends the song's length updates while it lives; the last one to end
// runs the update.
class TSuspendTimelineLengthUpdates {
 public:
  explicit TSuspendTimelineLengthUpdates(TTimelineSong* song);
  ~TSuspendTimelineLengthUpdates();
  TSuspendTimelineLengthUpdates(const TSuspendTimelineLengthUpdates&) = delete;
  TSuspendTimelineLengthUpdates& operator=(const TSuspendTimelineLengthUpdates&) = delete;

 private:
  TTimelineSong* mpSong;
};

// A selection over tracks and times. Each range fires its own event when
// it changes, and the selection fires its changed event after either.
class TTimeTrackSelection : public TDocumentNode {
 public:
  TTimeTrackSelection();
  ~TTimeTrackSelection() override;

  int TrackStart() const { return mTrackStart.Value(); }
  int TrackEnd() const { return mTrackEnd.Value(); }
  TTimeRange TimeRange() const { return {mTimeStart.Value(), mTimeEnd.Value()}; }
  void SetTrackRange(int start, int end);
  void SetTimeRange(const TTimeRange& range);

  TObservable& TrackRangeChangedBang() { return mTrackRangeChanged; }
  TObservable& TimeRangeChangedBang() { return mTimeRangeChanged; }
  TObservable& SelectionChangedBang() { return mSelectionChanged; }

 private:
  TObservableBaseType<int> mTrackStart;
  TObservableBaseType<int> mTrackEnd;
  TObservableBaseType<double> mTimeStart;
  TObservableBaseType<double> mTimeEnd;
  TObservableBang mTrackRangeChanged;
  TObservableBang mTimeRangeChanged;
  TObservableBang mSelectionChanged;
};

// One placement of a clip on a clip list's time line. Its times are
// quantised by the list it sits in.
class TClipInstance : public TDocumentNode {
 public:
  TClipInstance();
  ~TClipInstance() override;

  double Offset() const { return mOffsetInClipList.Value(); }
  double ContentStartOffset() const { return mContentStartOffset.Value(); }
  double ClipLength() const { return mClipLength.Value(); }
  double End() const { return Offset() + ClipLength(); }
  TClip* LinkedClip() const { return mpLinkedClip->Get(); }
  bool IsMarked() const { return mMarked.Value(); }
  void SetMarked(bool marked) { mMarked = marked; }
  bool IsOverlapping() const { return mOverlapping.Value(); }
  bool IsAttached() const { return mAttached; }
  bool IsChanging() const { return mChangeDepth != 0; }

  // An unset length becomes the clip's default length (2.0 when it has
  // none), with the content starting at 0.
  void SetLinkedClip(TClip* clip);
  void SetOffset(double time);
  void SetContentStartOffset(double time);
  void SetClipLength(double time);
  // Moves the start and keeps the end.
  void MoveStart(double time);
  void TrimEnd(double time);
  // A new instance of the same clip at the same place.
  TPtr<TClipInstance> CloneInstance() const;

  TObservable& ChangedBang() { return mChangedBang; }
  TObservableBaseType<double>& OffsetObservable() { return mOffsetInClipList; }
  TObservableBaseType<double>& ContentStartObservable() { return mContentStartOffset; }
  TObservableBaseType<double>& LengthObservable() { return mClipLength; }
  TObservableBaseType<bool>& MarkedObservable() { return mMarked; }

 private:
  friend class TClipList;

  TClipList* OwningClipList() const;
  double Quantized(double time) const;
  // Sets one of the times, then lets the list follow.
  void SetTime(TObservableBaseType<double>& value, double time, bool moved);

  TObservableBaseType<double> mOffsetInClipList;
  TObservableBaseType<double> mContentStartOffset;
  TObservableBaseType<double> mClipLength;
  TPtr<TDocumentPtr<TClip>> mpLinkedClip;
  TObservableBaseType<bool> mMarked;
  TObservableBaseType<bool> mOverlapping;
  TObservableBang mChangedBang;
  bool mAttached = false;
  int mChangeDepth = 0;
};

// The base of every clip kind: content that instances place on a time
// line. The clip keeps pointers to its instances.
class TClip : public TDocumentNode {
 public:
  TClip();
  ~TClip() override;

  // -1.0 when the clip has none.
  virtual double DefaultLength() const { return -1.0; }
  // Whether moving an instance's start moves its content start too.
  virtual bool MovesContentWithStart() const { return false; }

  int InstanceCount() const { return mpInstances->NodeCount(); }
  TClipInstance* Instance(int index) const { return mpInstances->At(index)->Get(); }
  void AddInstance(TClipInstance* instance);
  void RemoveInstance(const TClipInstance* instance);

 private:
  TPtr<TDocumentList<TDocumentPtr<TClipInstance>>> mpInstances;
};

// The clips of a track and their instances on its time line, the
// instances sorted by start, the clips in the order of their instances.
// Edits hold the command queues of the list's role while they run.
class TClipList : public TDocumentNode {
 public:
  TClipList();
  ~TClipList() override;

  double TimeQuantum() const { return mTimeQuantum; }
  void SetTimeQuantum(double quantum) { mTimeQuantum = quantum; }
  bool AllowsOverlaps() const { return mAllowOverlaps; }
  void SetAllowsOverlaps(bool allow) { mAllowOverlaps = allow; }
  bool SplitsOnRemove() const { return mSplitOnRemove; }
  void SetSplitsOnRemove(bool split) { mSplitOnRemove = split; }
  // To a multiple of the quantum, halves away from zero; unchanged while
  // the quantum is -1 or 0.
  double Quantize(double time) const;

  int ClipCount() const { return mpClips->NodeCount(); }
  TClip* Clip(int index) const { return mpClips->At(index); }
  int IndexOfClip(const TClip* clip) const;
  int InstanceCount() const { return mpClipInstances->NodeCount(); }
  TClipInstance* Instance(int index) const { return mpClipInstances->At(index); }

  void InsertClip(TClip* clip);
  // Clears the instance's span first unless overlaps are allowed.
  void InsertClipInstance(TClipInstance* instance);
  void RemoveClipInstance(int position, bool removeEmptyClip);
  // Instances inside the span go; those reaching into it are cut back,
  // or split around it while splitting is on.
  void RemoveClipInstances(double start, double end, bool removeEmptyClips);
  // The latest instance end, 0 without instances.
  double EndTime() const;

  TObservable& ContentChangedBang() { return mContentChanged; }
  TObservable& MarksChangedBang() { return mMarksChanged; }

 private:
  friend class TClipInstance;

  void InstanceAdded(TObservable* sender, TNotificationKind kind);
  void InstanceRemoved(TObservable* sender, TNotificationKind kind);
  void InstanceListChanged(TObservable* sender, TNotificationKind kind);
  void InstanceTimeChanged(TObservable* sender, TNotificationKind kind);
  void InstanceMarkChanged(TObservable* sender, TNotificationKind kind);
  void ObserveInstance(TClipInstance* instance, bool observe);
  // Re-sorts the instances that overlap the span (unbounded ends -1).
  void Resort(const TTimeRange& span);
  void Reflag(const TTimeRange& span);
  void UpdateSongLength();

  TPtr<TDocumentList<TClip>> mpClips;
  TPtr<TDocumentList<TClipInstance>> mpClipInstances;
  TObservableBang mContentChanged;
  TObservableBang mMarksChanged;
  double mTimeQuantum = -1.0;
  bool mAllowOverlaps = false;
  bool mSplitOnRemove = true;
};

// A track of the time line: name, colour and its clip list. The song's
// tracks derive from it and answer the five questions for themselves.
class TTrack : public TDocumentNode {
 public:
  TTrack();
  ~TTrack() override;

  TString Name() const { return mName.Value(); }
  void SetName(const TString& name) { mName = name; }
  // Send devices watch the names of the tracks they send to.
  TObservableBaseType<TString>& NameObservable() { return mName; }
  TColor Color() const { return mColor.Value(); }
  void SetColor(const TColor& color) { mColor = color; }
  TObservableBaseType<TColor>& ColorObservable() { return mColor; }
  float ColorBlend() const { return mColorBlend.Value(); }
  void SetColorBlend(float blend) { mColorBlend = blend; }
  TClipList& ClipList() const { return *mpClipList; }
  double ClipListEndTime() const { return mpClipList->EndTime(); }

  virtual bool CanHoldClips() const { return true; }
  virtual bool IsShownInTimeline() const { return true; }
  virtual TString TrackKindName() const { return TString(u"Track"); }
  // The track's index in its song, -1 when it is in none.
  virtual int TrackIndexInSong() const { return -1; }
  virtual bool IsMasterOrSendTrack() const { return false; }

  // ---- the song's tracks hold a device chain, headed by their mixer;
  // time-line-only tracks hold none

  virtual TTrackFilterDeviceChain* TrackDeviceChain() const { return nullptr; }
  // Whether the track takes the device into its chain.
  virtual bool AcceptsTrackDevice(const TFilterDevice* /*device*/) const { return true; }
  // Sets the track's state (0 "Active", 1 "Off", 2 "Mute"); a state the
  // track does not know is refused with false.
  virtual bool SetTrackState(int /*state*/) { return false; }

  // The clips and instances are copied clip by clip, each instance linked
  // to the copy of its clip.
  TPtr<TDocumentNode> Clone() const override;

 private:
  TObservableBaseType<TString> mName;
  TObservableBaseType<TColor> mColor;
  TObservableBaseType<float> mColorBlend;
  TPtr<TClipList> mpClipList;
};

}  // namespace velmora
