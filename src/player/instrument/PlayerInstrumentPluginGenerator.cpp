/*
 * Keeps playback's copy of a plug-in's output routings and answers the document's questions about
 * them. Each routing stores its values in atomics, and Track chooses between them on demand. The
 * generator fills its list from the document and then observes it; later changes are prepared on
 * notification and applied through LinkListChangeInAudioRole. Both classes register a provider
 * bound to their own address, which their destructors must clear.
 */
#include "player/instrument/PlayerInstrumentPluginGenerator.h"

#include <algorithm>

#include "model/instrument/InstrumentPluginGenerator.h"

namespace velmora {

namespace {

// Routings an ordinary plug-in has room for without growing the list.
constexpr int32_t kPluginRoutingRoom = 16;

// The document's choice of track: none while the routing picks it or is off.
int32_t AssignedTrackOf(TInstrumentPluginRouting& routing) {
  // With the routing enabled and auto assign off, an assigned track of 3 gives 3. Turning auto
  // assign on, or the routing off, gives -1 whatever track is stored.
  return routing.Enabled().Value() && !routing.AutoAssign().Value()
             ? routing.AssignedTrack().Value()
             : -1;
}

}  // namespace

// ---- TPlayerInstrumentPluginRouting

TPlayerInstrumentPluginRouting::TPlayerInstrumentPluginRouting(TInstrumentPluginRouting* document)
    : mpDocument(document) {
  if (!document) {
    return;
  }
  mAssignedTrack = AssignedTrackOf(*document);
  mAutoAssign = document->AutoAssign().Value();
  // The assigned track depends on these three values together, so one handler serves them all.
  for (TObservable* pValue : {static_cast<TObservable*>(&document->Enabled()),
                              static_cast<TObservable*>(&document->AutoAssign()),
                              static_cast<TObservable*>(&document->AssignedTrack())}) {
    pValue->AddObserver(this, &TPlayerInstrumentPluginRouting::DocumentChanged, kDeliverDirect);
  }
  // The provider holds a plain address and does not keep this routing alive.
  document->SetPlaybackStateProvider(
      TPlaybackStateProvider<int>::Bound(&TPlayerInstrumentPluginRouting::TrackAnswer, this));
}

TPlayerInstrumentPluginRouting::~TPlayerInstrumentPluginRouting() {
  // Takes the provider back first, so the document can no longer ask an object that is being
  // destroyed.
  if (mpDocument) {
    mpDocument->SetPlaybackStateProvider({});
  }
  DetachAll();
}

int32_t TPlayerInstrumentPluginRouting::Track() const {
  // Auto assign selects the source: the picked track while it is on, otherwise the document's
  // choice, which is -1 for a disabled routing.
  return mAutoAssign.load(std::memory_order_relaxed)
             ? mPickedTrack.load(std::memory_order_relaxed)
             : mAssignedTrack.load(std::memory_order_relaxed);
}

// The sender does not matter, since both copies are worked out afresh whichever value changed.
void TPlayerInstrumentPluginRouting::DocumentChanged(TObservable* /*sender*/, int kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Plain words: the Audio role reads them as they come, and the editors
  // may ask for the track from any thread.
  mAssignedTrack.store(AssignedTrackOf(*mpDocument), std::memory_order_relaxed);
  mAutoAssign.store(mpDocument->AutoAssign().Value(), std::memory_order_relaxed);
}

int TPlayerInstrumentPluginRouting::TrackAnswer(const uintptr_t* boundData) {
  // The first bound word is the address given to Bound in the constructor.
  return reinterpret_cast<const TPlayerInstrumentPluginRouting*>(boundData[0])->Track();
}

// ---- TPlayerInstrumentPluginGenerator

TPlayerInstrumentPluginGenerator::TPlayerInstrumentPluginGenerator(
    TInstrumentPluginGenerator* document)
    : mpDocument(document),
      mRoutingRoom(
          std::max(kPluginRoutingRoom, document ? 2 * document->OutputRoutingCount() : 0)) {
  // Asks for twice the document's count, but at least 16: 5 routings ask for 16 places, 20 for 40.
  mRoutings.Reserve(mRoutingRoom.Room());
  if (!document) {
    return;
  }
  for (int32_t i = 0; i < document->OutputRoutingCount(); ++i) {
    mRoutings.Append(new TPlayerInstrumentPluginRouting(document->OutputRoutingAt(i)));
  }
  // The count is also kept apart from the list, so that RoutingCountAnswer can read it without
  // touching a list that may be changing.
  mRoutingCount = mRoutings.Count();
  for (TObservable* pList :
       {&document->RoutingAddedObservable(), &document->RoutingRemovedObservable(),
        &document->RoutingsSwappedObservable()}) {
    pList->AddObserver(this, &TPlayerInstrumentPluginGenerator::RoutingListChanged, kDeliverDirect);
  }
  document->SetPlaybackStateProvider(TPlaybackStateProvider<int>::Bound(
      &TPlayerInstrumentPluginGenerator::RoutingCountAnswer, this));
}

TPlayerInstrumentPluginGenerator::~TPlayerInstrumentPluginGenerator() {
  if (mpDocument) {
    mpDocument->SetPlaybackStateProvider({});
  }
  DetachAll();
}

TPlayerInstrumentPluginRouting* TPlayerInstrumentPluginGenerator::Routing(int32_t index) const {
  return index >= 0 && index < mRoutings.Count() ? mRoutings[index].Get() : nullptr;
}

void TPlayerInstrumentPluginGenerator::RoutingListChanged(TObservable* sender, int kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Keeps the generator alive for as long as the list callbacks hold it.
  const TPtr<TPlayerInstrumentPluginGenerator> self(this);
  LinkListChangeInAudioRole<TInstrumentPluginRouting, TPlayerInstrumentPluginRouting,
                            TList<TPtr<TPlayerInstrumentPluginRouting>>>(
      sender,
      [this](TInstrumentPluginRouting* document, int32_t /*index*/,
             TList<TPtr<TPlayerInstrumentPluginRouting>>& room) {
        int32_t size = 0;
        // Larger storage is reserved here, along with building the routing, and adopted just
        // before the insertion.
        if (mRoutingRoom.Grow(mpDocument->OutputRoutingCount(), size)) {
          room.Reserve(size);
        }
        return TPtr<TPlayerInstrumentPluginRouting>(new TPlayerInstrumentPluginRouting(document));
      },
      [self](const TPtr<TPlayerInstrumentPluginRouting>& routing, int32_t index,
             TList<TPtr<TPlayerInstrumentPluginRouting>>& room) {
        AdoptListRoom(self->mRoutings, room);
        self->mRoutings.Insert(routing, std::clamp(index, 0, self->mRoutings.Count()));
        // Stored after the insertion, so the number comes from the finished list. Each change of
        // length needs this step.
        self->mRoutingCount.store(self->mRoutings.Count(), std::memory_order_relaxed);
      },
      [self](int32_t index) {
        TPtr<TPlayerInstrumentPluginRouting> removed(self->Routing(index));
        // A missing index leaves list and count alone and returns null.
        if (removed) {
          self->mRoutings.RemoveAt(index);
          self->mRoutingCount.store(self->mRoutings.Count(), std::memory_order_relaxed);
        }
        return removed;
      },
      [self](int32_t a, int32_t b) {
        // A swap keeps the length, so the count needs no update.
        if (self->Routing(a) && self->Routing(b)) {
          std::swap(self->mRoutings[a], self->mRoutings[b]);
        }
      });
}

int TPlayerInstrumentPluginGenerator::RoutingCountAnswer(const uintptr_t* boundData) {
  // Reads the atomic copy of the count, never the list itself.
  return reinterpret_cast<const TPlayerInstrumentPluginGenerator*>(boundData[0])
      ->mRoutingCount.load(std::memory_order_relaxed);
}

}  // namespace velmora
