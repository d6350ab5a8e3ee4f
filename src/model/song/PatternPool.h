#pragma once

#include "foundation/math/Numeric.h"
#include "model/song/Pattern.h"
#include "model/song/PatternClipboard.h"
#include "model/song/PatternSong.h"

namespace velmora {

class TFilterDevice;
class TFilterDeviceContainer;
class TFilterDeviceParameter;
class TSequencerTrack;

// Fired after a pattern was added; with its tracks and their alias indices.
class TPatternWasAddedObservable : public TObservableOneShotBang {
 public:
  TPatternWasAddedObservable(TPattern* pattern, int index);
  ~TPatternWasAddedObservable() override;
  TPattern* Pattern() const { return mpPattern.Get(); }
  int Index() const { return mIndex; }
  const TList<TPtr<TPatternTrack>>& Tracks() const { return mTracks; }
  const TList<int>& AliasIndices() const { return mAliasIndices; }

 private:
  TPtr<TPattern> mpPattern;
  int mIndex;
  TList<TPtr<TPatternTrack>> mTracks;
  TList<int> mAliasIndices;
};

// Fired after a pattern was removed, with its former index.
class TPatternWasRemovedObservable : public TObservableOneShotBang {
 public:
  TPatternWasRemovedObservable(TPattern* pattern, int index);
  ~TPatternWasRemovedObservable() override;
  TPattern* Pattern() const { return mpPattern.Get(); }
  int Index() const { return mIndex; }

 private:
  TPtr<TPattern> mpPattern;
  int mIndex;
};

// Fired after two patterns were swapped.
class TPatternsSwappedObservable : public TObservableOneShotBang {
 public:
  TPatternsSwappedObservable(int first, int second, TPattern* firstPattern,
                             TPattern* secondPattern);
  ~TPatternsSwappedObservable() override;
  int First() const { return mFirst; }
  int Second() const { return mSecond; }
  TPattern* FirstPattern() const { return mpFirstPattern.Get(); }
  TPattern* SecondPattern() const { return mpSecondPattern.Get(); }

 private:
  int mFirst;
  int mSecond;
  TPtr<TPattern> mpFirstPattern;
  TPtr<TPattern> mpSecondPattern;
};

// Fired before (with the old number) and after (with the new) a pattern's
// number of lines changes; the index is -1 for a pattern the pool lost.
class TNumberOfLinesInPatternChangedObservable : public TObservableOneShotBang {
 public:
  TNumberOfLinesInPatternChangedObservable(int patternIndex, int numberOfLines)
      : mPatternIndex(patternIndex), mNumberOfLines(numberOfLines) {}
  int PatternIndex() const { return mPatternIndex; }
  int NumberOfLines() const { return mNumberOfLines; }

 private:
  int mPatternIndex;
  int mNumberOfLines;
};

// The song's patterns, and everything that concerns all of them: the
// default length of new patterns, the pattern editor's highlight step and
// edit line, the pattern clipboards. It passes on as its own events what
// happens to any pattern and pattern track, and calls its line listeners
// (the player's mirrors) for every line change of any pattern track.
// GUI role only; the commands that restructure every pattern hold the
// command queues of the pool's role while they run.
class TPatternPool : public TDocumentNode {
 public:
  // Called with the listener's object, the pattern, the track, the line
  // number and the line before and after the change.
  using TLineChangedFunction = void (*)(void* object, TPattern* pattern, TPatternTrack* track,
                                        int index, const TPatternLine& oldLine,
                                        const TPatternLine& newLine);
  struct TLineChangedNotifier {
    void* mpObject = nullptr;
    TLineChangedFunction mpFunction = nullptr;
    bool operator==(const TLineChangedNotifier&) const = default;
  };

  static constexpr int kClipboardCount = 4;

  // The song may be null (a pool on its own).
  explicit TPatternPool(TPatternSong* song);
  ~TPatternPool() override;

  void LoadingEnds(bool success) override;
  void RestoreEnds() override;

  // ---- queries

  // Null once the song died.
  TPatternSong* Song() const { return mSong.Get(); }
  int PatternCount() const { return mpPatterns->NodeCount(); }
  // Null outside the pool.
  TPattern* Pattern(int index) const;
  TPatternTrack* PatternTrack(int patternIndex, int trackIndex) const;
  int IndexOfPattern(const TPattern* pattern) const;
  // Null outside the pool.
  TObservableBaseType<TString>* PatternNameObservable(int index) const;
  // The pattern's lines; past the pool the default length.
  int NumberOfLines(int index) const;
  int TrackCountOfFirstPattern() const;
  int SequencerAndGroupTrackCount() const;
  // Clipboard 0 to 3, null for other indices.
  TPatternClipboard* Clipboard(int index) const;
  TPatternClipboard& TempClipboard() const { return *mpTempClipboard; }
  TDocumentList<TPattern>& Patterns() const { return *mpPatterns; }

  int HighliteStep() const { return mHighliteStep.Value(); }
  int DefaultPatternLength() const { return mDefaultPatternLength.Value(); }
  TObservableBaseType<int>& HighliteStepObservable() { return mHighliteStep; }
  TObservableBaseType<int>& DefaultPatternLengthObservable() { return mDefaultPatternLength; }

  // The line of the pattern editor's cursor in the current pattern.
  int EditLine() const { return mEditLine.Value(); }
  void SetEditLine(int line) { mEditLine = line; }
  TObservableBaseType<int>& EditLineObservable() { return mEditLine; }
  // Keeps the edit line inside a pattern of that many lines.
  void ClampEditLineTo(int numberOfLines);

  // ---- events (each fired only while observed)

  TObservable& PatternWasAddedObservable() { return mPatternWasAdded; }
  TObservable& PatternWasRemovedObservable() { return mPatternWasRemoved; }
  TObservable& PatternsSwappedObservable() { return mPatternsSwapped; }
  TObservable& PatternTrackWasAddedObservable() { return mPatternTrackWasAdded; }
  TObservable& PatternTrackWasRemovedObservable() { return mPatternTrackWasRemoved; }
  TObservable& PatternTracksSwappedObservable() { return mPatternTracksSwapped; }
  TObservable& PatternTrackAliasChangedObservable() { return mPatternTrackAliasChanged; }
  TObservable& NumberOfLinesInPatternChangedObservable() { return mNumberOfLinesChanged; }
  // Before and after any pattern's name changes.
  TObservable& PatternNameBang() { return mPatternNameBang; }

  // ---- commands (undoable)

  // New patterns get the default length and one track per song track;
  // removing the last pattern first releases every alias of it and its own.
  void SetNumberOfPatterns(int count);
  // Moves the edit line into the pattern when it is the current one.
  void SetNumberOfLines(int patternIndex, int count);
  // The pattern track class of a song track type, in every pattern.
  void InsertTrack(int trackType, int index);
  void DeleteTrack(int index);
  void SwapTracks(int a, int b);
  // ---- references that patterns hold by number, rewritten inside the
  // caller's step when what they name moves. Only the stored lines of each
  // track are visited (an alias stores none); commands naming a device or
  // parameter the track's chain lacks stay as they are.

  // The send receiver and meta link commands and envelope points that name
  // a deleted track go (an envelope left without points too); those naming
  // tracks in the range move by delta (or go when they would leave 0 to
  // 255); two swapped tracks exchange theirs.
  void RemoveTrackReferences(int track);
  void ShiftTrackReferences(const TRange<int>& tracks, int delta);
  void SwapTrackReferences(int a, int b);
  // Hears each of the three rewrites above as it starts, with what the
  // song asked for (null for none).
  class TTrackReferenceListener {
   public:
    virtual void TrackReferencesRemoved(int track) = 0;
    virtual void TrackReferencesShifted(const TRange<int>& tracks, int delta) = 0;
    virtual void TrackReferencesSwapped(int a, int b) = 0;

   protected:
    ~TTrackReferenceListener() = default;
  };
  void SetTrackReferenceListener(TTrackReferenceListener* listener) {
    mpTrackReferenceListener = listener;
  }
  // One empty pattern of the default length.
  void Reset();
  // Instrument numbers in the range (both ends included) move by delta
  // (stored as bytes: the caller keeps them valid).
  void ShiftInstrumentNumbers(int first, int last, int delta);
  // The instrument's notes go, each with the note-off that ends it.
  void DeleteInstrumentNotes(int instrument);
  // The effect commands and envelopes of a track's devices follow the
  // chain: after a device was inserted, before one is removed (its
  // commands go), after two were swapped. Song-wide commands ("Z" and
  // above) never change.
  void ShiftEffectNumbersAfterDeviceInsert(int track, int device);
  void ShiftEffectNumbersAfterDeviceRemoval(int track, int device);
  void SwapEffectNumbersAfterDeviceSwap(int track, int deviceA, int deviceB);
  // The slice commands ("0S") of lines that play only the sample of the
  // instrument: one slice's go, those in a range move by delta, two
  // exchange theirs. Ramping maps the instrument's notes by (old, new)
  // pairs; a new note 121 empties the column.
  void RemoveSliceMarkerReferences(int instrument, int sample, int slice);
  void ShiftSliceMarkerReferences(int instrument, int sample, const TRange<int>& slices, int delta);
  void SwapSliceMarkerReferences(int instrument, int sample, int sliceA, int sliceB);
  void RampSliceMarkerReferences(int instrument, const TList<TPair<int, int>>& notes);
  // Every stored note column plays the instrument, and only the sample by
  // its keyzones; a line without note columns does too.
  bool LineTriggersOnlySample(const TPatternLine& line, int instrument, int sample) const;

  // ---- automation marks and commands of device parameters. A parameter's
  // command names its device's place and its command index ("3B"), or for
  // the master mixer's tempo, lines per beat and ticks per line "ZT", "ZL"
  // and "ZK"; "00" for none. Tempo parameters concern every track, others
  // their own track. Only patterns the sequence uses set marks.

  TPatternLineCharPair CommandOfParameter(const TFilterDeviceParameter* parameter) const;
  bool IsMasterTempoParameter(const TFilterDeviceParameter* parameter) const;
  void UpdateCommandMark(TFilterDeviceParameter* parameter, int track);
  void UpdateEnvelopeMark(TFilterDeviceParameter* parameter, int track);
  void UpdateDeviceCommandMarks(const TFilterDevice* device, int track);
  void UpdateDeviceEnvelopeMarks(const TFilterDevice* device, int track);
  void UpdateTrackCommandMarks(const TFilterDeviceContainer* chain, int track);
  void UpdateTrackEnvelopeMarks(const TFilterDeviceContainer* chain, int track);
  // Undoable: the parameter's commands (through aliases) or its envelope,
  // in one pattern or in all.
  void DeleteAutomationInPattern(int pattern, const TFilterDeviceParameter* parameter);
  void DeleteAutomationInAllPatterns(const TFilterDeviceParameter* parameter);
  void DeleteParameterEnvelopeInPattern(int pattern, const TFilterDeviceParameter* parameter);
  void DeleteParameterEnvelopeInSong(const TFilterDeviceParameter* parameter);
  // Moves the sequence position, the selected track and the edit line to
  // the next (previous) occurrence of the parameter's command, wrapping
  // around the sequence.
  void FindNextDeviceEffect(const TFilterDeviceParameter* parameter);
  void FindPreviousDeviceEffect(const TFilterDeviceParameter* parameter);
  bool CurrentPatternHasParameterCommands(const TFilterDeviceParameter* parameter) const;
  bool CurrentPatternHasParameterEnvelope(const TFilterDeviceParameter* parameter) const;

  // Fired before and after an envelope of any track came, went or changed
  // (TTrackAutomationAddedObservable and the others).
  TObservable& TrackAutomationAddedObservable() { return mTrackAutomationAdded; }
  TObservable& TrackAutomationRemovedObservable() { return mTrackAutomationRemoved; }
  TObservable& TrackAutomationChangedObservable() { return mTrackAutomationChanged; }

  // ---- line listeners, called in registration order; one removed during a
  // notification makes no other be skipped or called twice

  void AddListener(void* object, TLineChangedFunction function);
  // Removes the first record equal in both parts.
  void RemoveListener(void* object, TLineChangedFunction function);

  // Recomputes the automation marks of every track device parameter.
  // Loading and restoring ask for it once at their end, the compatibility
  // passes after renumbering parameters.
  virtual void UpdateAllAutomationMarks();

  // Holds the marks' updates of a batch of changes (a file's import) back
  // to one update at its end.
  class TMarkUpdateBatch {
   public:
    explicit TMarkUpdateBatch(TPatternPool& pool);
    ~TMarkUpdateBatch();
    TMarkUpdateBatch(const TMarkUpdateBatch&) = delete;
    TMarkUpdateBatch& operator=(const TMarkUpdateBatch&) = delete;

   private:
    TPatternPool& mPool;
  };

 private:
  // The parameter's track, its device's place and the tracks its command
  // concerns.
  struct TParameterPlace;
  bool PlaceOfParameter(const TFilterDeviceParameter* parameter, TParameterPlace& place) const;
  // The master mixer's tempo parameter a command "ZT", "ZL" or "ZK" names.
  TFilterDeviceParameter* MasterTempoParameter(TPatternLineCharPair code) const;
  // Walks the positions from the current one for the parameter's command.
  void FindDeviceEffect(const TFilterDeviceParameter* parameter, bool forwards);
  void UpdateEnvelopeMarksOf(TPattern* pattern);
  void OnEnvelopeEvent(TObservable* sender, TNotificationKind kind);
  // The tracks before the master (0 outside a song with a track list).
  int TracksBeforeMaster() const;
  // Rewrites the send and meta link values of every track's commands and
  // envelopes: the rewrite gets (is a send index, value) and answers the new
  // value, outside 0 to 255 for none.
  template <typename TRewrite>
  void RewriteTrackReferences(TRewrite rewrite, bool removeEmptiedEnvelopes);
  // The track's envelopes follow first; then, when the places can be
  // addressed, the renumbering maps a device place to its new place,
  // outside 0 to 34 for none.
  template <typename TFollow, typename TRenumber>
  void RenumberEffects(int track, TFollow follow, bool addressable, TRenumber renumber);
  // The rewrite maps a slice to its new value, negative for none.
  template <typename TRewrite>
  void RewriteSliceCommands(int instrument, int sample, TRewrite rewrite);

  static void ForwardLineChanged(void* context, TPattern* pattern, TPatternTrack* track, int index,
                                 const TPatternLine& oldLine, const TPatternLine& newLine);
  static void ForwardLineWritten(void* context, TPattern* pattern, TPatternTrack* track, int index);
  static void OnCommandChanged(void* context, TPatternTrack* track, TPatternLineCharPair code);

  void AttachPattern(TPattern* pattern, bool attach);
  void AttachPatternTrack(TPatternTrack* track, bool attach);
  void ReindexPatterns();
  // True (and the update noted for the end) while loading, restoring or in
  // a batch.
  bool DefersMarkUpdate();

  void OnPatternAdded(TObservable* sender, TNotificationKind kind);
  void OnPatternRemoved(TObservable* sender, TNotificationKind kind);
  void OnPatternsSwapped(TObservable* sender, TNotificationKind kind);
  void OnPatternTrackAdded(TObservable* sender, TNotificationKind kind);
  void OnPatternTrackRemoved(TObservable* sender, TNotificationKind kind);
  void OnPatternTracksSwapped(TObservable* sender, TNotificationKind kind);
  void OnAliasChanged(TObservable* sender, TNotificationKind kind);
  void OnNumberOfLinesChanged(TObservable* sender, TNotificationKind kind);
  void OnPatternNameChanged(TObservable* sender, TNotificationKind kind);
  void OnUsedPatternsChanged(TObservable* sender, TNotificationKind kind);
  void OnEditLineChanged(TObservable* sender, TNotificationKind kind);

  // The song tracks' visible effect columns, their chains' devices and the
  // devices' parameter sets move the marks: the pool observes them all.
  void AttachSequencerTrack(TSequencerTrack* track, bool attach);
  void AttachDevice(TFilterDevice* device, bool attach);
  // The song track whose chain it is; -1 for none.
  int TrackIndexOfChain(const TFilterDeviceContainer* chain) const;
  void OnSongTracksChanged(TObservable* sender, TNotificationKind kind);
  void OnDeviceAdded(TObservable* sender, TNotificationKind kind);
  void OnDeviceRemoved(TObservable* sender, TNotificationKind kind);
  void OnDevicesMoved(TObservable* sender, TNotificationKind kind);
  void OnParameterSetChanged(TObservable* sender, TNotificationKind kind);
  void OnVisibleEffectColumnsChanged(TObservable* sender, TNotificationKind kind);

  const TPatternSongLink mSong;
  TPtr<TPatternClipboard> mpTempClipboard;
  TPtr<TDocumentList<TPatternClipboard>> mpClipBoards;
  TObservableBaseType<int> mHighliteStep;
  TObservableBaseType<int> mDefaultPatternLength;
  TPtr<TDocumentList<TPattern>> mpPatterns;

  TObservableBaseType<int> mEditLine;
  TObservableBang mPatternWasAdded;
  TObservableBang mPatternWasRemoved;
  TObservableBang mPatternsSwapped;
  TObservableBang mPatternTrackWasAdded;
  TObservableBang mPatternTrackWasRemoved;
  TObservableBang mPatternTracksSwapped;
  TObservableBang mPatternTrackAliasChanged;
  TObservableBang mNumberOfLinesChanged;
  TObservableBang mPatternNameBang;
  TObservableBang mTrackAutomationAdded;
  TObservableBang mTrackAutomationRemoved;
  TObservableBang mTrackAutomationChanged;
  // The running index of each notification in progress, innermost first: a
  // listener that changes a line starts one inside another, and a removal
  // must move them all.
  struct TRunningNotification {
    int mIndex = 0;
    TRunningNotification* mpOuter = nullptr;
  };

  TList<TLineChangedNotifier> mListeners;
  TTrackReferenceListener* mpTrackReferenceListener = nullptr;
  TRunningNotification* mpRunning = nullptr;
  bool mPendingUpdateAfterLoading = false;
  bool mPendingUpdateAfterRestore = false;
  int mMarkBatchDepth = 0;
  bool mPendingUpdateAfterBatch = false;
  // The chain a device leaves, from before its removal until after it.
  TWeakPtr<TFilterDeviceContainer> mRemovedDeviceChain;
};

}  // namespace velmora
