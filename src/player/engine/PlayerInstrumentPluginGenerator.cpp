/*
 * Plays the part of an instrument's plug-in on the audio side: it holds the playback device made
 * from the document's plug-in and a list of output routings that mirrors the document's. Document
 * notices start the changes; new routings and devices are built first and then linked in by
 * commands for the Audio role, so that role has little more to do than move pointers. Plain atomic
 * words carry the routing values and the count to readers on other threads. Questions about the
 * device or the output tracks first follow the instrument aliases to the generator that really
 * holds them.
 */
#include "player/engine/PlayerInstrumentPluginGenerator.h"

#include <algorithm>

#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/engine/PlayerTrack.h"
#include "player/engine/devices/AudioPluginDspDevice.h"

namespace velmora {

namespace {

// Routings an ordinary plug-in has room for without growing the list.
constexpr int32_t kPluginRoutingRoom = 16;

// The document's choice of track: none while the routing picks it or is off.
int32_t AssignedTrackOf(TInstrumentPluginRouting& routing) {
  // An enabled routing with auto-assign off and track 3 gives 3; switch it off or turn auto-assign
  // on and the result is -1, whatever track the document still stores.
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
  mEnabled = document->Enabled().Value();
  mMixMode = document->MixMode().Value();
  // One handler serves all four values because they depend on each other: a change of Enabled or
  // AutoAssign also changes what AssignedTrackOf returns.
  for (TObservable* pValue : {static_cast<TObservable*>(&document->Enabled()),
                              static_cast<TObservable*>(&document->AutoAssign()),
                              static_cast<TObservable*>(&document->AssignedTrack()),
                              static_cast<TObservable*>(&document->MixMode())}) {
    pValue->AddObserver(this, &TPlayerInstrumentPluginRouting::DocumentChanged, kDeliverDirect);
  }
  // The provider holds a plain pointer to this object, which is why the destructor has to take it
  // back from the document.
  document->SetPlaybackStateProvider(
      TPlaybackStateProvider<int>::Bound(&TPlayerInstrumentPluginRouting::TrackAnswer, this));
}

TPlayerInstrumentPluginRouting::~TPlayerInstrumentPluginRouting() {
  // Taken back first, so the document can no longer ask a routing that is being destroyed.
  if (mpDocument) {
    mpDocument->SetPlaybackStateProvider({});
  }
  DetachAll();
}

// Does not look at the enabled flag: a disabled routing on auto-assign still returns its picked
// track, so callers check IsEnabled themselves. -1 means no track.
int32_t TPlayerInstrumentPluginRouting::Track() const {
  return mAutoAssign.load(std::memory_order_relaxed)
             ? mPickedTrack.load(std::memory_order_relaxed)
             : mAssignedTrack.load(std::memory_order_relaxed);
}

void TPlayerInstrumentPluginRouting::DocumentChanged(TObservable* /*sender*/,
                                                     TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Plain words: the Audio role reads them as they come, and the editors
  // may ask for the track from any thread.
  mAssignedTrack.store(AssignedTrackOf(*mpDocument), std::memory_order_relaxed);
  mAutoAssign.store(mpDocument->AutoAssign().Value(), std::memory_order_relaxed);
  mEnabled.store(mpDocument->Enabled().Value(), std::memory_order_relaxed);
  mMixMode.store(mpDocument->MixMode().Value(), std::memory_order_relaxed);
}

// Changes the playback words only, not the document. Auto-assign goes off because Track would
// otherwise keep returning the picked track. The next change notice from the document overwrites
// both words with its own values.
void TPlayerInstrumentPluginRouting::SetAssignedTrack(int32_t track) {
  mAutoAssign.store(false, std::memory_order_relaxed);
  mAssignedTrack.store(track, std::memory_order_relaxed);
}

int TPlayerInstrumentPluginRouting::TrackAnswer(const uintptr_t* boundData) {
  return reinterpret_cast<const TPlayerInstrumentPluginRouting*>(boundData[0])->Track();
}

// ---- TPlayerInstrumentPluginGenerator

TPlayerInstrumentPluginGenerator::TPlayerInstrumentPluginGenerator(
    TInstrumentPluginGenerator* document, TPlayerSongInstrument* owner)
    : mpDocument(document),
      mpOwner(owner),
      mRoutingRoom(std::max(kPluginRoutingRoom, document ? 2 * document->OutputRoutingCount() : 0)),
      mChannel(this, document ? &document->Channel() : nullptr),
      mTranspose(this, document ? &document->Transpose() : nullptr),
      mVolume(this, document ? &document->Volume() : nullptr, 1.0f),
      mAutoSuspend(this, document ? &document->AutoSuspend() : nullptr, true),
      mAliasInstrumentIndex(this, document ? &document->AliasInstrumentIndex() : nullptr, -1),
      mAliasFxIndices(this, document ? &document->AliasFxIndices() : nullptr) {
  // Asks for room for 16 routings or twice the document's count, whichever is more: 5 routings
  // give 16, 12 give 24. Later insertions then seldom need a bigger list.
  mRoutings.Reserve(mRoutingRoom.Room());
  if (!document) {
    return;
  }
  if (TAudioPluginDevice* pDevice = document->PluginDevice()) {
    // Set directly, without a command: a command would need a counted reference to an object still
    // under construction.
    AssignPluginDevice(pDevice, true);
  }
  document->RoutingsChangedObservable().AddObserver(
      this, &TPlayerInstrumentPluginGenerator::RoutingsChanged);
  for (TObservable* pEvent :
       {&document->PluginAssignedObservable(), &document->PluginRemovedObservable()}) {
    pEvent->AddObserver(this, &TPlayerInstrumentPluginGenerator::PluginDeviceChanged,
                        kDeliverDirect);
  }
  for (int32_t i = 0; i < document->OutputRoutingCount(); ++i) {
    mRoutings.Append(new TPlayerInstrumentPluginRouting(document->OutputRoutingAt(i)));
  }
  // The count is kept a second time as an atomic, so RoutingCountAnswer need not touch a list that
  // the Audio role may be changing.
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

// An index outside the list gives null, which the removal and swap steps below rely on to skip
// entries that are not there.
TPlayerInstrumentPluginRouting* TPlayerInstrumentPluginGenerator::Routing(int32_t index) const {
  return index >= 0 && index < mRoutings.Count() ? mRoutings[index].Get() : nullptr;
}

void TPlayerInstrumentPluginGenerator::RoutingListChanged(TObservable* sender,
                                                          TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Captured by the callables that change mRoutings, so the generator lives at least until they
  // have run.
  const TPtr<TPlayerInstrumentPluginGenerator> self(this);
  LinkListChangeInAudioRole<TInstrumentPluginRouting, TPlayerInstrumentPluginRouting,
                            TList<TPtr<TPlayerInstrumentPluginRouting>>>(
      sender,
      [this](TInstrumentPluginRouting* document, int32_t /*index*/,
             TList<TPtr<TPlayerInstrumentPluginRouting>>& room) {
        int32_t size = 0;
        // When the document has outgrown the reserved room, the larger list is allocated here,
        // along with the new routing, and handed on to the insertion step.
        if (mRoutingRoom.Grow(mpDocument->OutputRoutingCount(), size)) {
          room.Reserve(size);
        }
        return TPtr<TPlayerInstrumentPluginRouting>(new TPlayerInstrumentPluginRouting(document));
      },
      [self](const TPtr<TPlayerInstrumentPluginRouting>& routing, int32_t index,
             TList<TPtr<TPlayerInstrumentPluginRouting>>& room) {
        // The larger list, if there is one, has to be taken over before Insert, which would
        // otherwise have to allocate.
        AdoptListRoom(self->mRoutings, room);
        // In a list of 3, index 7 becomes 3 and appends, and -1 becomes 0.
        self->mRoutings.Insert(routing, std::clamp(index, 0, self->mRoutings.Count()));
        self->mRoutingCount.store(self->mRoutings.Count(), std::memory_order_relaxed);
      },
      [self](int32_t index) {
        TPtr<TPlayerInstrumentPluginRouting> removed(self->Routing(index));
        if (removed) {
          self->mRoutings.RemoveAt(index);
          self->mRoutingCount.store(self->mRoutings.Count(), std::memory_order_relaxed);
        }
        // Handed back rather than dropped, so the last reference does not end inside this step. An
        // index out of range returns null and changes nothing.
        return removed;
      },
      [self](int32_t a, int32_t b) {
        if (self->Routing(a) && self->Routing(b)) {
          std::swap(self->mRoutings[a], self->mRoutings[b]);
        }
      });
}

// ---- the device

void TPlayerInstrumentPluginGenerator::PluginDeviceChanged(TObservable* sender,
                                                           TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The sender's type tells the two events apart. Only an assignment asks the document for its
  // device; a removal always clears the playback device.
  if (dynamic_cast<TInstrumentPluginAssignedObservable*>(sender)) {
    AssignPluginDevice(mpDocument->PluginDevice());
  } else if (dynamic_cast<TInstrumentPluginRemovedObservable*>(sender)) {
    AssignPluginDevice(nullptr);
  }
}

void TPlayerInstrumentPluginGenerator::RoutingsChanged(TObservable* /*sender*/,
                                                       TNotificationKind kind) {
  TPlayerEngine* pEngine = mpOwner && mpOwner->Song() ? mpOwner->Song()->Engine() : nullptr;
  if (kind == kNotifyAfterChange && pEngine) {
    pEngine->OnOutputRoutingChanged();
  }
}

// Builds the playback device in the calling role and then puts it in place, at once with `now`,
// else by a command. A null device, a missing factory or a made device of another type all end
// with no device.
void TPlayerInstrumentPluginGenerator::AssignPluginDevice(TAudioPluginDevice* device, bool now) {
  TPtr<TAudioPluginInstrumentDspDevice> pDevice;
  if (device) {
    TPtr<TDspDevice> pMade;
    if (TPlayerDspDeviceFactory* pFactory = TPlayerDspDeviceFactory::Instance()) {
      pMade = pFactory->CreateDspDevice(device, TPlayerDspDeviceFactory::kPluginInstrument);
    }
    pDevice = dynamic_cast<TAudioPluginInstrumentDspDevice*>(pMade.Get());
    if (pDevice) {
      // Set up and observed before the Audio role can see the device.
      pDevice->SetAutoSuspend(mAutoSuspend.Value());
      pDevice->IoObservable().AddObserver(this, &TPlayerInstrumentPluginGenerator::OnDeviceIo);
    }
  }
  if (now) {
    mpDevice = pDevice;
    // Called by hand because swapping devices can change the latency although neither device sends
    // a notice.
    OnDeviceIo(nullptr, kNotifyAfterChange);
    return;
  }
  const TPtr<TPlayerInstrumentPluginGenerator> self(this);
  // The device that goes is freed where the command returns to.
  LinkInAudioRole([self, pDevice, gone = TPtr<TAudioPluginInstrumentDspDevice>()]() mutable {
    // Holding the old device here keeps the next assignment from releasing its last reference in
    // the Audio role.
    gone = self->mpDevice;
    self->mpDevice = pDevice;
    self->OnDeviceIo(nullptr, kNotifyAfterChange);
  });
}

// Stores the given device at once in the calling role, without the command AssignPluginDevice
// uses, and leaves its auto-suspend setting as it is. Null takes the device away.
void TPlayerInstrumentPluginGenerator::SetInstrumentDevice(
    TAudioPluginInstrumentDspDevice* device) {
  if (device) {
    device->IoObservable().AddObserver(this, &TPlayerInstrumentPluginGenerator::OnDeviceIo);
  }
  mpDevice = device;
  OnDeviceIo(nullptr, kNotifyAfterChange);
}

// The device's latency joins the engine's delay compensation.
void TPlayerInstrumentPluginGenerator::OnDeviceIo(TObservable* /*sender*/, TNotificationKind kind) {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (TPlayerEnginePdc* pdc = kind == kNotifyAfterChange && engine ? engine->Pdc() : nullptr) {
    pdc->RequestRecompute();
  }
}

void TPlayerInstrumentPluginGenerator::SetSampleRate(int32_t rate) {
  // Without a device the rate is not remembered for a later one. The same holds for the block size
  // below.
  if (mpDevice && !IsAlias()) {
    mpDevice->SetSampleRate(rate);
  }
}

void TPlayerInstrumentPluginGenerator::SetBlockSize(int32_t frames) {
  if (mpDevice && !IsAlias()) {
    mpDevice->SetBlockSize(frames);
  }
}

// ---- aliases and routings

const TPlayerInstrumentPluginGenerator* TPlayerInstrumentPluginGenerator::ResolveGenerator() const {
  const TPlayerInstrumentPluginGenerator* pGenerator = this;
  const TPlayerSong* pSong = mpOwner ? mpOwner->Song() : nullptr;
  // The model prevents circles; a walk longer than the list is one.
  const int32_t limit = pSong ? pSong->InstrumentCount() : 0;
  for (int32_t step = 0; pGenerator->IsAliased(); ++step) {
    const TPlayerSongInstrument* pInstrument =
        pSong && step < limit ? pSong->Instrument(pGenerator->mAliasInstrumentIndex.Value())
                              : nullptr;
    if (!pInstrument) {
      return nullptr;
    }
    pGenerator = &pInstrument->PluginGenerator();
  }
  return pGenerator;
}

TAudioPluginDspDevice* TPlayerInstrumentPluginGenerator::ResolvePluginDevice() const {
  const TPlayerInstrumentPluginGenerator* pGenerator = ResolveGenerator();
  if (!pGenerator) {
    return nullptr;
  }
  // The effect alias read is that of the resolved generator, not of this one: an instrument alias
  // may lead to a generator that itself borrows a device from a track's chain.
  if (pGenerator->HasFxAlias()) {
    const TInstrumentPluginFxAlias alias = pGenerator->mAliasFxIndices.Value();
    const TPlayerSong* pSong = mpOwner ? mpOwner->Song() : nullptr;
    const TPlayerTrack* pTrack = pSong ? pSong->Track(alias.mTrackIndex) : nullptr;
    if (!pTrack || alias.mDeviceIndex < 0 ||
        alias.mDeviceIndex >= pTrack->DeviceChain().DeviceCount()) {
      return nullptr;
    }
    // Null as well when the device at that place is not a plug-in.
    return dynamic_cast<TAudioPluginDspDevice*>(pTrack->DeviceChain().Device(alias.mDeviceIndex));
  }
  return pGenerator->mpDevice.Get();
}

int32_t TPlayerInstrumentPluginGenerator::LowestOutputTrack() const {
  const TPlayerInstrumentPluginGenerator* pGenerator = ResolveGenerator();
  int32_t lowest = -1;
  for (int32_t i = 0; pGenerator && i < pGenerator->RoutingCount(); ++i) {
    const TPlayerInstrumentPluginRouting& routing = *pGenerator->mRoutings[i];
    const int32_t track = routing.Track();
    // -1 stands both for no track and for nothing found yet, so it is tested before comparing.
    // Enabled routings to 5 and 3 and a disabled one to 2 give 3.
    if (routing.IsEnabled() && track != -1 && (lowest == -1 || track < lowest)) {
      lowest = track;
    }
  }
  return lowest;
}

bool TPlayerInstrumentPluginGenerator::RoutingsOutputTo(int32_t track) const {
  const TPlayerInstrumentPluginGenerator* pGenerator = ResolveGenerator();
  for (int32_t i = 0; pGenerator && i < pGenerator->RoutingCount(); ++i) {
    const TPlayerInstrumentPluginRouting& routing = *pGenerator->mRoutings[i];
    // Unlike LowestOutputTrack this does not leave out -1: asked for -1, it returns true if an
    // enabled routing has no track.
    if (routing.IsEnabled() && routing.Track() == track) {
      return true;
    }
  }
  return false;
}

// Static, as the provider calls a plain function; boundData[0] is the generator bound in the
// constructor.
int TPlayerInstrumentPluginGenerator::RoutingCountAnswer(const uintptr_t* boundData) {
  return reinterpret_cast<const TPlayerInstrumentPluginGenerator*>(boundData[0])
      ->mRoutingCount.load(std::memory_order_relaxed);
}

}  // namespace velmora
