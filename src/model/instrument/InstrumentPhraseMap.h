#pragma once

#include "document/handles/ScriptingHandles.h"
#include "document/nodes/DocumentListTemplate.h"
#include "foundation/math/Numeric.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

class TInstrumentPhrase;
class TInstrumentPhraseGenerator;

// How a phrase starts when a note triggers it: the key it plays
// untransposed at, how the played key moves it, and its loop. Phrases and
// phrase mappings each hold one.
class TInstrumentPhraseTriggerOptions : public TDocumentNode {
 public:
  static constexpr int kDefaultBaseNote = 48;

  TInstrumentPhraseTriggerOptions();
  ~TInstrumentPhraseTriggerOptions() override;

  TObservableBaseType<int>& BaseNote() { return mBaseNote; }
  TObservablePhraseKeyTrackingMode& KeyTracking() { return mKeyTracking; }
  TObservableBaseType<bool>& Loop() { return mLoop; }
  TObservableBaseType<int>& LoopStart() { return mLoopStart; }
  TObservableBaseType<int>& LoopEnd() { return mLoopEnd; }
  int BaseNoteValue() const { return mBaseNote.Value(); }
  int LoopStartValue() const { return mLoopStart.Value(); }
  int LoopEndValue() const { return mLoopEnd.Value(); }
  TInstrumentTypes::TPhraseKeyTrackingMode KeyTrackingValue() const {
    return mKeyTracking.EnumValue();
  }

  // The defaults, with the loop over the whole phrase.
  void ResetForPhrase(const TInstrumentPhrase& phrase);
  void CopyFrom(const TInstrumentPhraseTriggerOptions& other);
  // Keeps the loop inside the phrase and at least one line long.
  void ClampToPhrase(const TInstrumentPhrase& phrase);
  // A loop that ran to the old end runs to the new one.
  void PhraseLengthChanged(const TInstrumentPhrase& phrase, int previousLines);

 private:
  void ClampToLines(int lines);

  TObservableBaseType<int> mBaseNote{kDefaultBaseNote};
  TObservablePhraseKeyTrackingMode mKeyTracking{
      TInstrumentTypes::TPhraseKeyTrackingMode::kTranspose};
  TObservableBaseType<bool> mLoop{true};
  TObservableBaseType<int> mLoopStart{0};
  TObservableBaseType<int> mLoopEnd{32};
};

// One key range of the phrase map and the phrase it plays.
class TInstrumentPhraseMapping : public TDocumentNode {
 public:
  TInstrumentPhraseMapping();
  ~TInstrumentPhraseMapping() override;

  TObservableBaseType<int>& PhraseIndex() { return mPhraseIndex; }
  int PhraseIndexValue() const { return mPhraseIndex.Value(); }
  TObservableBaseType<int>& NoteRangeStart() { return mNoteRangeStart; }
  TObservableBaseType<int>& NoteRangeEnd() { return mNoteRangeEnd; }
  // Low and high, whatever order start and end are stored in.
  TRange<int> NoteRange() const;
  // "Update Phrase Mapping"; stores the range as given.
  void SetNoteRange(const TRange<int>& range);
  TInstrumentPhraseTriggerOptions& TriggerOptions() const { return *mpTriggerOptions; }

  // The phrase the index names in the generator above; null outside one or
  // for an index outside its phrases.
  TInstrumentPhrase* Phrase() const;
  TInstrumentPhraseGenerator* PhraseGenerator() const;

  // Fires before and after the range start or end changes.
  TObservable& RangeChangedBang() { return mRangeChanged; }
  TScriptingHandle<TInstrumentPhraseMapping>& ScriptingHandle() { return mScriptingHandle; }

 private:
  void RangeChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<int> mPhraseIndex{0};
  TObservableBaseType<int> mNoteRangeStart{0};
  TObservableBaseType<int> mNoteRangeEnd{119};
  TPtr<TInstrumentPhraseTriggerOptions> mpTriggerOptions;
  TObservableBang mRangeChanged;
  TScriptingHandle<TInstrumentPhraseMapping> mScriptingHandle{this};
};

// The key map of a phrase generator: mappings sorted by key, without
// overlaps (only SetNoteRange stores what it is given). Keys run 0 .. 119;
// 120 stands for one past the last.
class TInstrumentPhraseMap : public TDocumentNode {
 public:
  static constexpr int kKeyCount = 120;

  TInstrumentPhraseMap();
  ~TInstrumentPhraseMap() override;

  int MappingCount() const { return mpMappings->NodeCount(); }
  TInstrumentPhraseMapping* MappingAt(int index) const { return mpMappings->At(index); }
  int IndexOfMapping(const TInstrumentPhraseMapping* mapping) const;
  TDocumentList<TInstrumentPhraseMapping>& Mappings() const { return *mpMappings; }
  TInstrumentPhraseGenerator* PhraseGenerator() const;

  // The first mapping whose range holds the key, -1 for none.
  int MappingIndexAtNote(int key) const;
  // The first mapping whose range ends at or above the key; the count when
  // none does.
  int MappingIndexForNote(int key) const;
  // At least one key lies free between the neighbours of the index.
  bool CanInsertMappingAt(int index) const;

  int SelectedMappingIndex() const { return mSelectedMappingIndex.Value(); }
  TObservableBaseType<int>& SelectedMappingIndexObservable() { return mSelectedMappingIndex; }
  TInstrumentPhraseMapping* SelectedMapping() const;
  // -1 or a valid index; selects the mapping's phrase in the generator.
  void SetSelectedMappingIndex(int index);

  TObservable& MappingAddedObservable() { return mpMappings->AddedObservable(); }
  TObservable& MappingRemovedObservable() { return mpMappings->RemovedObservable(); }
  TObservable& MappingsSwappedObservable() { return mpMappings->SwappedObservable(); }
  TObservable& MappingsChangedObservable() { return mpMappings->AddedRemovedOrSwappedObservable(); }
  // Before and after any mapping is added, removed or swapped, or changes
  // its phrase or range.
  TObservable& MappingsChangedBang() { return mMappingsChanged; }
  // After another mapping became the selected one.
  TObservable& SelectedMappingBang() { return mSelectedMappingBang; }

  // ---- edits (GUI role), each one named step
  // "Create Initial Phrase": one new phrase over all keys, selected.
  TInstrumentPhraseMapping* CreateInitialPhrase();
  // "Insert New Phrase": a mapping over the free keys at the index, for the
  // phrase or a new one appended to the generator. The caller checks
  // CanInsertMappingAt.
  TInstrumentPhraseMapping* InsertNewPhrase(int index, TInstrumentPhrase* phrase);
  // "Remove Phrase": the mapping goes, the phrase stays.
  void RemovePhrase(int index);
  // "Move Phrase Mappings": the block first .. last by delta keys; the
  // neighbours make room. Answers how many places the block moved.
  int MoveMappings(const TRange<int>& block, int delta);

  // ---- upkeep when the generator's phrase list changes
  void RemoveMappingsOfPhrase(int phraseIndex);
  void ShiftPhraseIndices(const TRange<int>& range, int delta);
  void SwapPhraseIndices(int a, int b);

  void LoadingEnds(bool success) override;

 private:
  void MappingsAdded(TObservable* sender, TNotificationKind kind);
  void MappingsRemoved(TObservable* sender, TNotificationKind kind);
  void MappingsSwapped(TObservable* sender, TNotificationKind kind);
  void MappingMemberChanged(TObservable* sender, TNotificationKind kind);
  void WatchMapping(TInstrumentPhraseMapping& mapping, bool watch);
  void UpdateSelectedMapping();
  static void MoveRange(TInstrumentPhraseMapping& mapping, int delta);

  TPtr<TDocumentList<TInstrumentPhraseMapping>> mpMappings;
  TObservableBaseType<int> mSelectedMappingIndex{-1};
  TObservableBang mMappingsChanged;
  TObservableBang mSelectedMappingBang;
  TWeakPtr<TInstrumentPhraseMapping> mSelectedMapping;
};

}  // namespace velmora
