#pragma once

#include "document/handles/ScriptingHandles.h"
#include "document/nodes/DocumentListTemplate.h"
#include "document/observables/ObservableListTemplate.h"
#include "foundation/threads/WeakPtr.h"
#include "model/song/PatternSong.h"

namespace velmora {

class TPattern;
class TPatternPool;
class TPatternTrack;

// A pair of ints in the text form "first,second".
struct TPatternSequencePos {
  int mFirst = -1;
  int mSecond = -1;
  bool operator==(const TPatternSequencePos&) const = default;
};

TString FormatSequencePos(const TPatternSequencePos& position);
// False (and the position untouched) unless the text is exactly two ints
// separated by one comma.
bool ParseSequencePos(const TString& text, TPatternSequencePos& position);
inline void ValueToText(const TPatternSequencePos& value, TString& text) {
  text = FormatSequencePos(value);
}
inline bool TextToValue(const TString& text, TPatternSequencePos& value) {
  return ParseSequencePos(text, value);
}

// One position of the sequence: the pattern it plays, whether a named
// section starts here, and the tracks muted here.
class TPatternSequenceEntry : public TDocumentNode {
 public:
  TPatternSequenceEntry();
  ~TPatternSequenceEntry() override;

  int Pattern() const { return mPattern.Value(); }
  void SetPattern(int pattern) { mPattern = pattern; }
  bool IsSectionStart() const { return mIsSectionStart.Value(); }
  TString SectionName() const { return mSectionName.Value(); }
  TObservableBaseType<int>& PatternObservable() { return mPattern; }
  TObservableBaseType<bool>& SectionStartObservable() { return mIsSectionStart; }
  TObservableBaseType<TString>& SectionNameObservable() { return mSectionName; }
  TObservableList<TObservableBaseType<int>>& MutedTracks() { return mMutedTracks; }
  const TObservableList<TObservableBaseType<int>>& MutedTracks() const { return mMutedTracks; }
  TList<int> MutedTrackList() const;
  // Before and after any change of the muted tracks.
  TObservable& MutedTracksBang() { return mMutedTracksBang; }

 private:
  void MutedTracksChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<int> mPattern;
  TObservableBaseType<bool> mIsSectionStart;
  TObservableBaseType<TString> mSectionName;
  TObservableList<TObservableBaseType<int>> mMutedTracks;
  TObservableBang mMutedTracksBang;
};

// A range of sequence positions from the lower to the higher of its two
// ends; -1 for none.
class TPatternSequenceSelection : public TDocumentNode {
 public:
  TPatternSequenceSelection();
  ~TPatternSequenceSelection() override;

  int CursorPos() const { return mCursorPos.Value(); }
  int RangePos() const { return mRangePos.Value(); }
  void Clear();
  void SetRange(int a, int b);
  void OrderedRange(int& start, int& end) const;
  // Clears a selection that starts past the last position (or before the
  // first), and ends it at the last position at the latest.
  void ClampTo(int lastPosition);
  // Before and after either end changes.
  TObservable& SelectionChangedBang() { return mSelectionChanged; }

 private:
  void EndChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<int> mCursorPos;
  TObservableBaseType<int> mRangePos;
  TObservableBang mSelectionChanged;
};

// Before and after a position is added.
class TPatternSequencePosAddedObservable : public TObservableOneShotBang {
 public:
  TPatternSequencePosAddedObservable(TPatternSequenceEntry* entry, int index);
  ~TPatternSequencePosAddedObservable() override;
  TPatternSequenceEntry* Entry() const { return mpEntry.Get(); }
  int Index() const { return mIndex; }
  int Pattern() const { return mPattern; }
  const TList<int>& MutedTracks() const { return mMutedTracks; }

 private:
  TPtr<TPatternSequenceEntry> mpEntry;
  int mIndex;
  int mPattern;
  TList<int> mMutedTracks;
};

// Before (the old pattern) and after (the new) a position's pattern
// changes; the position is -1 when the entry is not in the sequence.
class TPatternSequenceAssignmentChangedObservable : public TObservableOneShotBang {
 public:
  TPatternSequenceAssignmentChangedObservable(int position, int pattern)
      : mPosition(position), mPattern(pattern) {}
  int Position() const { return mPosition; }
  int Pattern() const { return mPattern; }

 private:
  int mPosition;
  int mPattern;
};

// After the set of patterns in use changed.
class TPatternSequenceUsedPatternsChangedObservable : public TObservableOneShotBang {
 public:
  explicit TPatternSequenceUsedPatternsChangedObservable(const TList<int>& usedPatterns)
      : mUsedPatterns(usedPatterns) {}
  const TList<int>& UsedPatterns() const { return mUsedPatterns; }

 private:
  TList<int> mUsedPatterns;
};

// Before and after a position's muted tracks change, with the list then.
class TPatternSequenceMutedTracksChangedObservable : public TObservableOneShotBang {
 public:
  TPatternSequenceMutedTracksChangedObservable(int position, const TList<int>& mutedTracks)
      : mPosition(position), mMutedTracks(mutedTracks) {}
  int Position() const { return mPosition; }
  const TList<int>& MutedTracks() const { return mMutedTracks; }

 private:
  int mPosition;
  TList<int> mMutedTracks;
};

// The song's arrangement: the ordered positions, each naming a pattern of
// the pool, the current position, the sequencer's selection and loop range
// and the settings of the sequencer views. It keeps the pool large enough
// for every pattern it names and announces changes of positions,
// assignments, used patterns and muted tracks. GUI role only.
class TPatternSequence : public TDocumentNode {
 public:
  // The song may be null (a sequence on its own).
  explicit TPatternSequence(TPatternSong* song);
  ~TPatternSequence() override;

  void LoadingEnds(bool success) override;
  void SavingBegins() override;

  // ---- queries

  // Null once the song died.
  TPatternSong* Song() const { return mSong.Get(); }
  TPatternPool* Pool() const;
  int PositionCount() const { return mpSequenceEntries->NodeCount(); }
  // Null outside the sequence.
  TPatternSequenceEntry* Entry(int position) const;
  TDocumentList<TPatternSequenceEntry>& Entries() const { return *mpSequenceEntries; }
  int CurrentPosition() const { return mCurrentPosition.Value(); }
  void SetCurrentPosition(int position) { mCurrentPosition = position; }
  TObservableBaseType<int>& CurrentPositionObservable() { return mCurrentPosition; }

  // The pattern of the current position (of the last one when the current
  // position lies past the end); 0 without positions.
  int CurrentPatternIndex() const;
  // Null when the pool has no such pattern.
  TPattern* CurrentPattern() const;
  // The current pattern's track at the song's selected track, or null.
  TPatternTrack* CurrentPatternTrack() const;
  // The distinct patterns of all positions, ascending.
  TList<int> UsedPatterns() const;
  // The highest pattern that positions name, directly or through the
  // aliases of the tracks of their patterns; 0 without positions.
  int HighestReferencedPatternIndex() const;
  // The highest pattern with content or automation; 0 when none has.
  int LastNonEmptyPatternIndex() const;
  TList<int> MutedTracksOf(int position) const;
  TObservableBaseType<bool>* SectionStartObservable(int position) const;

  TPatternSequenceSelection& SequenceSelection() const { return *mpSequenceSelection; }
  TPatternSequenceSelection& LoopSelection() const { return *mpLoopSelection; }
  TObservableBaseType<int>& PatternNameWidthObservable() { return mPatternNameWidth; }
  TObservableBaseType<int>& PatternMatrixWidthObservable() { return mPatternMatrixWidth; }
  TObservableBaseType<int>& PatternSlotHeightObservable() { return mPatternSlotHeight; }
  TObservableBaseType<int>& PatternSlotWidthObservable() { return mPatternSlotWidth; }
  TObservableBaseType<int>& HighliteStepObservable() { return mHighliteStep; }
  TObservableBaseType<int>& HighliteOffsetObservable() { return mHighliteOffset; }
  TObservableBaseType<bool>& KeepSequenceSortedObservable() { return mKeepSequenceSorted; }

  // ---- events and bangs

  TObservable& EntryRemovedObservable() { return mpSequenceEntries->RemovedObservable(); }
  TObservable& EntriesSwappedObservable() { return mpSequenceEntries->SwappedObservable(); }
  TObservableBaseType<int>& CurrentPatternIndexObservable() { return mCurrentPatternIndex; }
  const TList<int>& UsedPatternList() const { return mUsedPatterns; }
  TObservable& PosAddedObservable() { return mPosAdded; }
  TObservable& AssignmentChangedObservable() { return mAssignmentChanged; }
  TObservable& UsedPatternsChangedObservable() { return mUsedPatternsChanged; }
  TObservable& MutedTracksChangedObservable() { return mMutedTracksChanged; }
  TObservable& CurrentPatternChangedBang() { return mCurrentPatternChanged; }
  TObservable& CurrentPatternTrackChangedBang() { return mCurrentPatternTrackChanged; }
  TObservable& PositionsChangedBang() { return mPositionsChanged; }
  TObservable& SectionStartsChangedBang() { return mSectionStartsChanged; }
  TObservable& SectionNamesChangedBang() { return mSectionNamesChanged; }
  TScriptingHandle<TPatternSequence>& ScriptingHandle() { return mScriptingHandle; }

  // ---- commands (undoable)

  // Appends positions of pattern 0 or removes the last ones.
  void SetSongLength(int count);
  // Grows the pool for the pattern; with `fit` the pool then keeps exactly
  // the patterns up to the last one named or not empty.
  void SetPatternAt(int position, int pattern, bool fit);
  // As SetPatternAt(i, patterns[i], false) for each position the sequence
  // has, with the references counted once, not once a position.
  void SetPatternsInOrder(const TList<int>& patterns);
  // Positions naming patterns past the pool get the pool's last pattern.
  void ClampPatternIndices();
  void FitPatternCount();

  // Track numbers of the muted tracks, as the song's tracks move: those in
  // [from, to] move by delta; a and b exchange; t goes.
  void ShiftMutedTracks(int from, int to, int delta);
  void SwapMutedTracks(int a, int b);
  void RemoveMutedTrack(int track);

 private:
  // Nothing for a position outside the sequence or a negative pattern.
  void SetEntryPattern(int position, int pattern);
  void AttachEntry(TPatternSequenceEntry* entry, bool attach);
  // The position whose entry holds the observable `get` gives, -1 for none.
  template <typename TGet>
  int PositionOf(const TObservable* sender, TGet get) const;
  // The position the editor shows: the current one, or the last.
  int EffectivePosition() const;
  // The used patterns before a change, and their comparison after it;
  // while positions change in a run both wait for its end (a run of
  // thousands of positions sorted them twice a position).
  class TUsedPatternsRun;
  void TakeUsedPatternSnapshot();
  // Fires the used-pattern event when the list differs from the snapshot.
  void CompareUsedPatterns();
  void Finish(bool setIndex);
  void CheckCurrentPatternTrack();
  void ClampEditLine();
  template <typename TFunction>
  void ForEachMutedTrackList(TFunction function);

  void OnEntryAdded(TObservable* sender, TNotificationKind kind);
  void OnEntryRemoved(TObservable* sender, TNotificationKind kind);
  void OnEntryPatternChanged(TObservable* sender, TNotificationKind kind);
  void OnEntryMutedTracksChanged(TObservable* sender, TNotificationKind kind);
  void OnSectionStartChanged(TObservable* sender, TNotificationKind kind);
  void OnSectionNameChanged(TObservable* sender, TNotificationKind kind);
  void OnCurrentPositionChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedTrackChanged(TObservable* sender, TNotificationKind kind);

  const TPatternSongLink mSong;
  TObservableBaseType<int> mCurrentPosition;
  TPtr<TDocumentList<TPatternSequenceEntry>> mpSequenceEntries;
  TPtr<TPatternSequenceSelection> mpSequenceSelection;
  TPtr<TPatternSequenceSelection> mpLoopSelection;
  TObservableBaseType<int> mPatternNameWidth;
  TObservableBaseType<int> mPatternMatrixWidth;
  TObservableBaseType<int> mPatternSlotHeight;
  TObservableBaseType<int> mPatternSlotWidth;
  TObservableBaseType<int> mHighliteStep;
  TObservableBaseType<int> mHighliteOffset;
  TObservableBaseType<bool> mKeepSequenceSorted;

  TObservableBaseType<int> mCurrentPatternIndex;
  TObservableBang mPosAdded;
  TObservableBang mAssignmentChanged;
  TObservableBang mUsedPatternsChanged;
  TObservableBang mMutedTracksChanged;
  TObservableBang mCurrentPatternChanged;
  TObservableBang mCurrentPatternTrackChanged;
  TObservableBang mPositionsChanged;
  TObservableBang mSectionStartsChanged;
  TObservableBang mSectionNamesChanged;
  TList<int> mUsedPatterns;
  TList<int> mUsedPatternSnapshot;
  bool mInUsedPatternsRun = false;
  TWeakPtr<TPattern> mCurrentPattern;
  TWeakPtr<TPatternTrack> mCurrentPatternTrack;
  TScriptingHandle<TPatternSequence> mScriptingHandle{this};
};

}  // namespace velmora
