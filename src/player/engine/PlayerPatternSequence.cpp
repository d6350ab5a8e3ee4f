/*
 * Keeps a sorted snapshot of the document's pattern sequence for playback. After each completed
 * change OnSequenceChanged reads the whole document into new slots, and SetSlots later exchanges
 * the pointer in the Audio role and informs the engine. The lookups read just that snapshot and
 * count on the ascending order MakeSlots gives its lists. They dereference mpSlots unchecked, so
 * the constructor fills it even without a document.
 */
#include "player/engine/PlayerPatternSequence.h"

#include <algorithm>

#include "model/song/PatternSequence.h"
#include "player/engine/MirrorListChange.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

const TList<int32_t>& NoMutedTracks() {
  static const TList<int32_t> sNone;
  return sNone;
}

}  // namespace

TPlayerPatternSequence::TPlayerPatternSequence(TPlayerSong* song, TPatternSequence* document)
    : mCurrentPosition(this, document ? &document->CurrentPositionObservable() : nullptr, 0),
      mpDocument(document),
      mpSong(song) {
  mpSlots = document ? ReadDocument() : MakeSlots(TList<int32_t>(), TList<TList<int32_t>>());
  if (document) {
    ForEachEvent([this](TObservable& event) {
      event.AddObserver(this, &TPlayerPatternSequence::OnSequenceChanged, kDeliverDirect);
    });
  }
}

TPlayerPatternSequence::~TPlayerPatternSequence() {
  if (mpDocument) {
    ForEachEvent([this](TObservable& event) {
      event.RemoveObserver(this, &TPlayerPatternSequence::OnSequenceChanged);
    });
  }
  DetachAll();
}

// Registration and removal both run through this list, which keeps them paired. It dereferences
// mpDocument, so callers test for a document first.
template <typename TEach>
void TPlayerPatternSequence::ForEachEvent(TEach each) {
  TPatternSequence& sequence = *mpDocument;
  each(sequence.PosAddedObservable());
  each(sequence.EntryRemovedObservable());
  each(sequence.EntriesSwappedObservable());
  each(sequence.AssignmentChangedObservable());
  each(sequence.MutedTracksChangedObservable());
}

// Gives each slot a mute list, padding with empty ones. Patterns {2, 0, 2} with the single mute
// list {5, 1} become mute lists {1, 5}, {}, {} and used patterns {0, 2}.
TPtr<TPlayerPatternSequence::TSlots> TPlayerPatternSequence::MakeSlots(
    const TList<int32_t>& patterns, const TList<TList<int32_t>>& mutedTracks) {
  TPtr<TSlots> slots(new TSlots());
  slots->mPatterns = patterns;
  slots->mMutedTracks = mutedTracks;
  slots->mMutedTracks.Reserve(patterns.Count());
  while (slots->mMutedTracks.Count() < patterns.Count()) {
    slots->mMutedTracks.Append(TList<int32_t>());
  }
  // IsTrackMutedAt searches these lists with IndexOfSorted, which needs them in order.
  for (TList<int32_t>& muted : slots->mMutedTracks) {
    muted.Sort();
  }
  for (const int32_t pattern : patterns) {
    if (pattern >= 0 && !slots->mUsedPatterns.Contains(pattern)) {
      slots->mUsedPatterns.Append(pattern);
    }
  }
  slots->mUsedPatterns.Sort();
  return slots;
}

TPtr<TPlayerPatternSequence::TSlots> TPlayerPatternSequence::ReadDocument() const {
  const TPatternSequence& sequence = *mpDocument;
  TList<int32_t> patterns;
  TList<TList<int32_t>> muted;
  for (int i = 0; i < sequence.PositionCount(); ++i) {
    const TPatternSequenceEntry* entry = sequence.Entry(i);
    // A missing entry still takes a place, as pattern 0, so that slot numbers stay equal to
    // document positions.
    patterns.Append(entry ? entry->Pattern() : 0);
    muted.Append(sequence.MutedTracksOf(i));
  }
  return MakeSlots(patterns, muted);
}

void TPlayerPatternSequence::OnSequenceChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Only the mute event names a single slot. For the others -1 makes SetSlots report a change of
  // the whole sequence.
  const auto* mutes = dynamic_cast<const TPatternSequenceMutedTracksChangedObservable*>(sender);
  const int32_t mutedSlot = mutes ? mutes->Position() : -1;
  if (mpSong && !mutes) {
    mpSong->PrepareSongTimeRoom();
  }
  // `self` keeps this object alive until the command has run. `gone` takes the old slots, so their
  // last reference is not dropped inside SetSlots.
  LinkInAudioRole([self = TPtr<TPlayerPatternSequence>(this), slots = ReadDocument(), mutedSlot,
                   gone = TPtr<TSlots>()]() mutable { gone = self->SetSlots(slots, mutedSlot); });
}

TPtr<TPlayerPatternSequence::TSlots> TPlayerPatternSequence::SetSlots(const TPtr<TSlots>& slots,
                                                                      int32_t mutedSlot) {
  // Held until the return because `before` refers into these slots while the engine is told.
  TPtr<TSlots> old = mpSlots;
  mpSlots = slots;
  TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  if (!engine) {
    return old;
  }
  if (mutedSlot >= 0) {
    const TList<int32_t>& before =
        mutedSlot < old->mMutedTracks.Count() ? old->mMutedTracks[mutedSlot] : NoMutedTracks();
    const TList<int32_t>& after = MutedTracksAt(mutedSlot);
    // The lists are sorted, so equal sets of tracks compare equal and the engine is not bothered.
    if (before != after) {
      engine->OnMutedTracksChanged(mutedSlot, before, after);
    }
  } else {
    engine->OnSequenceChanged();
  }
  return old;
}

int32_t TPlayerPatternSequence::PatternAt(int32_t slot) const {
  return slot >= 0 && slot < SlotCount() ? mpSlots->mPatterns[slot] : -1;
}

int32_t TPlayerPatternSequence::MaxPatternIndex() const {
  // Ascending order puts the largest pattern last.
  const TList<int32_t>& used = mpSlots->mUsedPatterns;
  return used.IsEmpty() ? 0 : used.Last();
}

const TList<int32_t>& TPlayerPatternSequence::MutedTracksAt(int32_t slot) const {
  return slot >= 0 && slot < mpSlots->mMutedTracks.Count() ? mpSlots->mMutedTracks[slot]
                                                           : NoMutedTracks();
}

// With a loop over slots 2 to 5, slot 5 leads to 2, slot 3 to 4, and slot 0 to 1, on its way into
// the loop. Slot 6 lies past the loop, so it moves on to 7, or to 0 if it is the last slot.
int32_t TPlayerPatternSequence::NextSequenceIndex(int32_t current,
                                                  const TSequenceRange& loop) const {
  if (!loop.IsEmpty() && loop.mLast >= current) {
    return current == loop.mLast ? loop.mFirst : current + 1;
  }
  return current + 1 < SlotCount() ? current + 1 : 0;
}

// Tries the track's own index first, then climbs through its groups. If track 4 sits in group 6
// and that in group 9, a mute list {9} mutes track 4 on the second step up. Without a player track
// only the index itself is tested.
bool TPlayerPatternSequence::IsTrackMutedAt(int32_t track, int32_t slot) const {
  const TList<int32_t>& muted = MutedTracksAt(slot);
  if (muted.IsEmpty()) {
    return false;
  }
  if (muted.IndexOfSorted(track) >= 0) {
    return true;
  }
  const TPlayerTrack* pTrack = mpSong ? mpSong->Track(track) : nullptr;
  for (const TPlayerTrack* group = pTrack ? pTrack->ParentGroup() : nullptr; group;
       group = group->ParentGroup()) {
    if (muted.IndexOfSorted(group->Index()) >= 0) {
      return true;
    }
  }
  return false;
}

}  // namespace velmora
