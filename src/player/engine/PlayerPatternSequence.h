#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/List.h"
#include "model/playback/PlayerEngineAccess.h"
#include "player/engine/AudioValue.h"

namespace velmora {

class TPatternSequence;
class TPlayerSong;

// The Audio role's copy of the pattern sequence: the pattern of every
// slot, the tracks each slot mutes and the patterns in use. A change of the
// document's sequence builds a whole new copy in the changing thread; the
// Audio role swaps it in and tells the engine, so the audio thread never
// allocates for it.
class TPlayerPatternSequence : public TAudioObject {
 public:
  struct TSlots : TReferenceCountable {
    TList<int32_t> mPatterns;
    // Per slot, ascending.
    TList<TList<int32_t>> mMutedTracks;
    // Each pattern some slot plays, once, ascending.
    TList<int32_t> mUsedPatterns;
  };

  // Without a document the sequence has no slots until SetSlots.
  TPlayerPatternSequence(TPlayerSong* song, TPatternSequence* document);
  ~TPlayerPatternSequence() override;

  int32_t SlotCount() const { return mpSlots->mPatterns.Count(); }
  // -1 outside the sequence.
  int32_t PatternAt(int32_t slot) const;
  // The largest pattern of all slots, 0 for an empty sequence.
  int32_t MaxPatternIndex() const;
  const TList<int32_t>& UsedPatterns() const { return mpSlots->mUsedPatterns; }
  // Empty outside the sequence.
  const TList<int32_t>& MutedTracksAt(int32_t slot) const;
  // The document's current position.
  int32_t CurrentPosition() const { return mCurrentPosition.Value(); }
  // The slot after `current`: within the loop range when it reaches that
  // far, else the next one, wrapping to 0 after the last.
  int32_t NextSequenceIndex(int32_t current, const TSequenceRange& loop) const;
  // The track or a group that holds it is muted in the slot.
  bool IsTrackMutedAt(int32_t track, int32_t slot) const;

  // Sorts the muted tracks and lists the used patterns of the slots.
  static TPtr<TSlots> MakeSlots(const TList<int32_t>& patterns,
                                const TList<TList<int32_t>>& mutedTracks);
  // Audio role: takes the slots and tells the engine what changed.
  // `mutedSlot` is the slot whose mutes alone changed, -1 for any other
  // change. The old slots are handed back to die elsewhere.
  TPtr<TSlots> SetSlots(const TPtr<TSlots>& slots, int32_t mutedSlot);

 private:
  // Changing thread: the document's sequence as slots.
  TPtr<TSlots> ReadDocument() const;
  void OnSequenceChanged(TObservable* sender, TNotificationKind kind);
  template <typename TEach>
  void ForEachEvent(TEach each);

  TAudioValue<int> mCurrentPosition;
  TPtr<TSlots> mpSlots;
  TPtr<TPatternSequence> mpDocument;
  TPlayerSong* mpSong;
};

}  // namespace velmora
