/*
 * Mirrors the tracks and instruments of a song document as player objects and drives them with
 * block work, transport events, notes and controller messages. When the document gains an entry, a
 * direct observer builds its player in the changing thread and parks it in a waiting list; the
 * list notification then moves it into the played list under the song lock. A change that finds
 * the lock held waits in mPendingChanges, in order, because later indices depend on earlier edits.
 * Threads other than the Audio role query the track list under the same lock. Notes fan out to a
 * track's column, MIDI device and plug-in players.
 */
#include "player/engine/PlayerSong.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/nodes/DocumentList.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "player/engine/MirrorListChange.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/engine/PlayerOscServer.h"
#include "player/engine/PlayerRecordManager.h"

namespace velmora {

namespace {

// Room the lists keep so that the Audio role never grows them.
constexpr int32_t kTrackRoom = 256;
constexpr int32_t kInstrumentRoom = 256;

// Drops a reference in the GUI role once the Audio role has run what the
// GUI role queued for it: the parts of a track or instrument reach each
// other from those notifications, so none may still run while they go.
class TReleaseAfterAudioCommand : public TCommand {
 public:
  // Takes over a reference the caller has already added; it adds none itself.
  explicit TReleaseAfterAudioCommand(TReferenceCountable* object) : mpObject(object) {}
  void Execute() override {
    if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
      communicator->WaitUntilProcessed(kThreadRoleAudio);
    }
    // The member is cleared before the release, as the object may be destroyed by it.
    TReferenceCountable* object = mpObject;
    mpObject = nullptr;
    object->ReleaseReference();
  }

 private:
  TReferenceCountable* mpObject;
};

// An audio object detaches from the document when its last reference goes,
// which takes the observables' locks: the Audio role gives its reference
// to the GUI role instead.
void ReleaseOutsideAudioRole(TReferenceCountable* object) {
  // Must be called while the list still holds the object. Outside the Audio role, or without a
  // communicator, nothing is done and the list's own release may destroy the object on the spot.
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!InThreadRole(kThreadRoleAudio) || !communicator) {
    return;
  }
  // This extra reference keeps the count above zero when the caller removes the object from its
  // list; the command gives it back in the GUI role.
  object->AddReference();
  const TPtr<TCommand> pRelease(new TReleaseAfterAudioCommand(object));
  communicator->PostCommand(kThreadRoleGui, pRelease.Get());
}

// Shared by all songs and read in the constructor: a song built while it is null has no note
// column pool.
TPlayerSong::TNoteColumnPoolMaker sNoteColumnPoolMaker = nullptr;

// Gives the observable its value interface, so that both branches of the constructor's conditional
// expressions have one pointer type.
template <typename T>
TConstValue<int>* IntSource(T* observable) {
  return observable;
}

}  // namespace

// Other threads hold the song lock while they read the track list; the
// Audio role owns the list and reads it without.
class TPlayerSong::TQueryLock {
 public:
  // The thread's role is asked once, on entry. A null mpLock then records that nothing was
  // entered, so the destructor leaves only what this object took.
  explicit TQueryLock(TCriticalSection& lock)
      : mpLock(InThreadRole(kThreadRoleAudio) ? nullptr : &lock) {
    if (mpLock) {
      mpLock->Enter();
    }
  }
  ~TQueryLock() {
    if (mpLock) {
      mpLock->Leave();
    }
  }
  TQueryLock(const TQueryLock&) = delete;
  TQueryLock& operator=(const TQueryLock&) = delete;

 private:
  TCriticalSection* mpLock;
};

// Builds the whole mirror in the calling thread: observers first, then tracks, prehear
// instruments, instruments, and last the pattern and mapping players that refer to them.
TPlayerSong::TPlayerSong(TPlayerEngine* engine, TPlayerEngineSong* song)
    : mpEngine(engine),
      mpSong(song->Document()),
      mpGlobalSongData(new TPlayerGlobalSongData(this, &song->GlobalSongData())),
      mSelectedInstrumentIndex(
          this, mpSong ? IntSource(&mpSong->SelectedInstrumentIndexObservable()) : nullptr, 0),
      mSelectedTrackIndex(this,
                          mpSong ? IntSource(&mpSong->SelectedTrackIndexObservable()) : nullptr, 0),
      mSpectrumTrackDisplayA(
          this, mpSong ? IntSource(&mpSong->SpectrumTrackDisplayAObservable()) : nullptr, -2),
      mSpectrumTrackDisplayB(
          this, mpSong ? IntSource(&mpSong->SpectrumTrackDisplayBObservable()) : nullptr, -1),
      mSelectedColumn(this, mpSong ? IntSource(&mpSong->SelectedColumnObservable()) : nullptr, 0) {
  // Reserved before anything is inserted, since later inserts may happen on the audio thread.
  mTracks.Reserve(kTrackRoom);
  mPendingTracks.Reserve(kTrackRoom);
  mInstruments.Reserve(kInstrumentRoom);
  mPendingInstruments.Reserve(kInstrumentRoom);
  mPendingChanges.Reserve(kPendingChangeRoom);
  // The rate and block size that waiting players are taken to have; AddWaitingPlayer compares
  // against it.
  mWaitingFit = EngineFit();
  mpSongTime = new TPlayerSongTime(this);
  // Without a document there is nothing to observe. The song still gets a sequence and both
  // prehear instruments, while the pattern pool, the mappers and the record manager stay null, so
  // their users test for that.
  if (!mpSong) {
    mpSequence = new TPlayerPatternSequence(this, nullptr);
    mpSecondPrehearInstrument = TPlayerSongInstrument::Make(this, nullptr, -2);
    mpPrehearInstrument = TPlayerSongInstrument::Make(this, nullptr, -1);
    if (sNoteColumnPoolMaker) {
      mpNoteColumnPool = sNoteColumnPoolMaker(this);
    }
    return;
  }

  TVelmoraSong& document = *mpSong;
  // The added observables carry two handlers: this direct one builds the player in the changing
  // thread, and the list handler registered below puts it in its place.
  document.InstrumentAddedObservable().AddObserver(this, &TPlayerSong::OnInstrumentAddedDirect,
                                                   kDeliverDirect);
  for (TObservable* pList :
       {&document.InstrumentAddedObservable(), &document.InstrumentRemovedObservable(),
        &document.InstrumentsSwappedObservable()}) {
    // Added, removed and swapped share one handler, which tells them apart by the type of the
    // sending observable in ListChangeOf.
    pList->AddObserver(this, &TPlayerSong::OnInstrumentListChanged);
  }
  document.TrackAddedObservable().AddObserver(this, &TPlayerSong::OnTrackAddedDirect,
                                              kDeliverDirect);
  for (TObservable* pList : {&document.TrackAddedObservable(), &document.TrackRemovedObservable(),
                             &document.TracksSwappedObservable()}) {
    pList->AddObserver(this, &TPlayerSong::OnTrackListChanged);
  }

  for (int32_t i = 0; i < document.TrackCount(); ++i) {
    const TPtr<TPlayerTrack> pTrack = MakeTrack(document.Tracks().At(i), i);
    InsertTrack(pTrack.Get(), i);
  }
  // The indices -2 and -1 are the ones under which InstrumentOrPrehear finds these two
  // instruments.
  mpSecondPrehearInstrument =
      TPlayerSongInstrument::Make(this, document.SecondPrehearInstrument(), -2);
  mpPrehearInstrument = TPlayerSongInstrument::Make(this, document.PrehearInstrument(), -1);
  for (int32_t i = 0; i < document.InstrumentCount(); ++i) {
    const TPtr<TPlayerSongInstrument> pInstrument =
        TPlayerSongInstrument::Make(this, document.Instrument(i), i);
    InsertInstrument(pInstrument.Get(), i);
  }
  // Two passes: all listed instruments have resolved their plug-in before the routing of the first
  // one is applied.
  for (const TPtr<TPlayerSongInstrument>& pInstrument : mInstruments) {
    pInstrument->ResolvePlugin();
  }
  for (const TPtr<TPlayerSongInstrument>& pInstrument : mInstruments) {
    pInstrument->ApplyPluginRouting();
  }
  // The bound includes the track right after the sequencer tracks. With 8 sequencer tracks and 9
  // in all the loop covers 0 to 8, and the minimum keeps it inside a shorter list.
  for (int32_t i = 0; i <= std::min(SequencerTrackCount(), TrackCount() - 1); ++i) {
    if (TPlayerTrackMidiDevicePlayer* pMidi = mTracks[i]->MidiDevicePlayer()) {
      pMidi->AllNotesOff();
      pMidi->RebuildInstrumentList();
    }
  }
  mpPatternPool = new TPlayerPatternPool(this, document.PatternPool());
  mpSequence = new TPlayerPatternSequence(this, document.PatternSequence());
  PrepareSongTimeRoom();
  if (document.MidiMapper()) {
    mpMidiMapper = new TPlayerMidiMapper(this, document.MidiMapper());
  }
  if (document.OscMapper()) {
    mpOscMapper = new TPlayerOscMapper(this, document.OscMapper());
  }
  if (document.RecordManager()) {
    mpRecordManager = new TPlayerRecordManager(this, document.RecordManager());
  }
  if (sNoteColumnPoolMaker) {
    mpNoteColumnPool = sNoteColumnPoolMaker(this);
  }
}

void TPlayerSong::PrepareSongTimeRoom() {
  // Sizes the working room of the song time calculation from the document and allocates it in the
  // calling thread; the Audio role only adopts it.
  const TPatternPool* pool = mpSong ? mpSong->PatternPool() : nullptr;
  const TPatternSequence* sequence = mpSong ? mpSong->PatternSequence() : nullptr;
  if (!pool || !sequence) {
    return;
  }
  int lines = 0;
  for (int p = 0; p < pool->PatternCount(); ++p) {
    lines += pool->NumberOfLines(p);
  }
  // The sequence may name patterns the pool does not hold: with 4 patterns and a highest reference
  // of 6, room for 7 is needed.
  const int patterns =
      std::max(pool->PatternCount(), sequence->HighestReferencedPatternIndex() + 1);
  const TSongTimeAlgorithm::TRoomSize need =
      TSongTimeAlgorithm::RoomFor(patterns, mpSong->TrackCount(), lines, sequence->PositionCount());
  // Room only grows. Edits that fit into what is there allocate nothing and send nothing to the
  // Audio role.
  if (mSongTimeRoom.Covers(need)) {
    return;
  }
  mSongTimeRoom = mSongTimeRoom.GrownFor(need);
  TSongTimeAlgorithm::TRoom room = TSongTimeAlgorithm::MakeRoom(mSongTimeRoom);
  // The room is moved into a mutable lambda because AdoptRoom takes it by a reference it may
  // change.
  LinkInAudioRole([time = mpSongTime, room = std::move(room)]() mutable { time->AdoptRoom(room); });
}

TPlayerSong::~TPlayerSong() {
  // Queued requests may hold the record manager beyond this song. Detaching clears its song
  // pointer, so that they do nothing when they run.
  if (mpRecordManager) {
    mpRecordManager->Detach();
  }
  DetachAll();
}

void TPlayerSong::SetNoteColumnPoolMaker(TNoteColumnPoolMaker maker) {
  sNoteColumnPoolMaker = maker;
}

// ---- tracks

int32_t TPlayerSong::MasterAndSendTrackCount() const {
  int32_t count = 0;
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    if (pTrack->Kind() == TSequencerTrack::kMaster || pTrack->Kind() == TSequencerTrack::kSend) {
      ++count;
    }
  }
  return count;
}

int32_t TPlayerSong::SelectedTrackIndex() const {
  // The selection comes from the document and may point past the mirrored list, for instance while
  // a list change still waits: 9 with 8 tracks gives 7. An empty list gives -1.
  if (mTracks.IsEmpty()) {
    return -1;
  }
  return std::clamp<int32_t>(mSelectedTrackIndex.Value(), 0, mTracks.Count() - 1);
}

bool TPlayerSong::IsTrackOfKind(int32_t track, int32_t kind) const {
  const TPlayerTrack* pTrack = Track(track);
  return pTrack && pTrack->Kind() == kind;
}

bool TPlayerSong::TrackHasActiveColumns(int32_t track) const {
  const TPlayerTrack* pTrack = Track(track);
  return pTrack && pTrack->HasActiveColumns();
}

bool TPlayerSong::IsTrackMuted(int32_t track) const {
  const TPlayerTrack* pTrack = Track(track);
  // Muting depends on the sequence position that is playing; without an engine position 0 is
  // asked.
  return pTrack && pTrack->IsMutedAt(mpEngine ? mpEngine->PlayingSequenceIndex() : 0);
}

float TPlayerSong::GlobalTrackHeadroom() const {
  return mpGlobalSongData->mGlobalTrackHeadroom.Value();
}

TPlayerDspDeviceChain* TPlayerSong::TrackChain(int32_t track) const {
  const TPlayerTrack* pTrack = Track(track);
  return pTrack ? &pTrack->DeviceChain() : nullptr;
}

bool TPlayerSong::IsTrackOff(int32_t track) const {
  const TPlayerTrack* pTrack = Track(track);
  return pTrack && pTrack->IsOff();
}

void TPlayerSong::ReportTrackSendMeter(int32_t track, const float* left, const float* right,
                                       int32_t frames) {
  if (TPlayerTrack* pTrack = Track(track)) {
    pTrack->UpdateLevelMeter(left, right, frames, true);
  }
}

int32_t TPlayerSong::OutputPairCount() const {
  return mpEngine ? mpEngine->NumOutputPairs() : TPlayerDspChainSong::OutputPairCount();
}

// Envelopes name their device by its place in the chain, so an edit of one track's chain must be
// followed in all patterns or they would drive the wrong device. b is used for swaps only.
void TPlayerSong::TrackDevicesEdited(int32_t track, TDeviceEdit edit, int32_t a, int32_t b) {
  const int32_t patterns = mpPatternPool ? mpPatternPool->PatternCount() : 0;
  for (int32_t p = 0; p < patterns; ++p) {
    TPlayerPatternTrack* lines = mpPatternPool->Pattern(p)->Track(track);
    if (!lines) {
      continue;
    }
    TPlayerPatternTrackAutomation& automation = lines->Automation();
    switch (edit) {
      case kDeviceInserted: automation.DeviceInserted(a); break;
      case kDeviceRemoved: automation.DeviceRemoved(a); break;
      case kDevicesSwapped: automation.DevicesSwapped(a, b); break;
    }
  }
}

bool TPlayerSong::RendersOffline() const { return mpEngine && mpEngine->BlocksLiveInput(); }

bool TPlayerSong::IsTrackRecording(int32_t track) const {
  return mpRecordManager && mpRecordManager->IsRecordingTrack(track);
}

int32_t TPlayerSong::InputPairCount() const { return mpEngine ? mpEngine->InputPairCount() : 0; }

const float* TPlayerSong::InputLeft(int32_t pair) const {
  // A missing pair gives null instead of reading past the engine's inputs; the record manager
  // treats null as no input.
  return mpEngine && pair >= 0 && pair < mpEngine->InputPairCount() ? mpEngine->InputLeft(pair)
                                                                    : nullptr;
}

const float* TPlayerSong::InputRight(int32_t pair) const {
  return mpEngine && pair >= 0 && pair < mpEngine->InputPairCount() ? mpEngine->InputRight(pair)
                                                                    : nullptr;
}

bool TPlayerSong::SampleRecordingEnabled() const {
  return mpSong && mpSong->SampleRecordingEnabled();
}

bool TPlayerSong::TrackRoutingEnabled() const { return mpSong && mpSong->TrackRoutingEnabled(); }

// ---- instruments

TPlayerSongInstrument* TPlayerSong::InstrumentOrPrehear(int32_t index) const {
  // -2 and -1 select the prehear instruments, 0 and up the listed ones; other indices give null.
  if (index == -2) {
    return mpSecondPrehearInstrument.Get();
  }
  if (index == -1) {
    return mpPrehearInstrument.Get();
  }
  return index >= 0 && index < mInstruments.Count() ? mInstruments[index].Get() : nullptr;
}

int32_t TPlayerSong::SelectedInstrumentIndex() const {
  if (mInstruments.IsEmpty()) {
    return -1;
  }
  // Clamped for the same reason as the selected track: the list may be shorter than the document's
  // selection expects.
  return std::clamp<int32_t>(mSelectedInstrumentIndex.Value(), 0, mInstruments.Count() - 1);
}

// ---- list operations

// Sized for the engine here, in the making thread: inserting it on the
// audio thread then finds nothing to allocate.
TPtr<TPlayerTrack> TPlayerSong::MakeTrack(TSequencerTrack* document, int32_t index) {
  // The type of the document track decides the player class. The new player is in no list yet and
  // must still be inserted by the caller.
  TPtr<TPlayerTrack> pTrack;
  switch (document->Type()) {
    case TSequencerTrack::kMaster: pTrack = new TPlayerMasterTrack(this, document, index); break;
    case TSequencerTrack::kSend: pTrack = new TPlayerSendTrack(this, document, index); break;
    case TSequencerTrack::kGroup: pTrack = new TPlayerGroupTrack(this, document, index); break;
    default: pTrack = new TPlayerTrack(this, document, index); break;
  }
  if (mpEngine) {
    pTrack->SetSampleRate(mpEngine->SampleRate());
    pTrack->SetBlockSize(mpEngine->BlockSize());
  }
  return pTrack;
}

void TPlayerSong::InsertTrack(TPlayerTrack* track, int32_t index) {
  // The wrappers take the song lock. Code that already holds it, as the Apply methods do under
  // TryApply, calls the Locked variants.
  TScopedLock lock(mSongLock);
  InsertTrackLocked(track, index);
}

void TPlayerSong::RemoveTrack(int32_t index) {
  TScopedLock lock(mSongLock);
  RemoveTrackLocked(index);
}

void TPlayerSong::SwapTracks(int32_t a, int32_t b) {
  TScopedLock lock(mSongLock);
  SwapTracksLocked(a, b);
}

void TPlayerSong::InsertTrackLocked(TPlayerTrack* track, int32_t index) {
  // Set again although MakeTrack did it, because the engine's rate or block size may have changed
  // while the track waited.
  if (mpEngine) {
    track->SetSampleRate(mpEngine->SampleRate());
    track->SetBlockSize(mpEngine->BlockSize());
  }
  mTracks.Insert(TPtr<TPlayerTrack>(track), index);
  // The master is also held by its own pointer, which RemoveTrackLocked has to clear again.
  if (track->Kind() == TSequencerTrack::kMaster) {
    mpMasterTrack = track;
  }
  // Tracks from the insertion point on have moved by one place and must learn their new index.
  RenumberTracks(index);
  ++mTrackListVersion;
}

void TPlayerSong::RemoveTrackLocked(int32_t index) {
  // Before RemoveAt, so that the last reference is not dropped on the audio thread.
  ReleaseOutsideAudioRole(mTracks[index].Get());
  // Otherwise this pointer would keep the removed master alive and in use.
  if (mTracks[index].Get() == mpMasterTrack.Get()) {
    mpMasterTrack = nullptr;
  }
  mTracks.RemoveAt(index);
  RenumberTracks(index);
  ++mTrackListVersion;
}

void TPlayerSong::SwapTracksLocked(int32_t a, int32_t b) {
  // No other track moves, so two new indices are enough.
  std::swap(mTracks[a], mTracks[b]);
  mTracks[a]->SetIndex(a);
  mTracks[b]->SetIndex(b);
  ++mTrackListVersion;
}

void TPlayerSong::RenumberTracks(int32_t from) {
  // The start is raised to 0, so a negative index renumbers the whole list.
  for (int32_t i = std::max(from, 0); i < mTracks.Count(); ++i) {
    mTracks[i]->SetIndex(i);
  }
}

void TPlayerSong::InsertInstrument(TPlayerSongInstrument* instrument, int32_t index) {
  // The sample generator is stopped before the instrument becomes reachable through the list.
  instrument->StopSampleGenerator();
  mInstruments.Insert(TPtr<TPlayerSongInstrument>(instrument), index);
  RenumberInstruments(index);
}

void TPlayerSong::RemoveInstrument(int32_t index) {
  // The same order as for tracks: the extra reference first, then the removal. No lock is taken
  // here; TryApply holds it for its callers.
  ReleaseOutsideAudioRole(mInstruments[index].Get());
  mInstruments.RemoveAt(index);
  RenumberInstruments(index);
}

void TPlayerSong::RenumberInstruments(int32_t from) {
  for (int32_t i = std::max(from, 0); i < mInstruments.Count(); ++i) {
    mInstruments[i]->SetIndex(i);
  }
}

// ---- list changes of the document

void TPlayerSong::OnInstrumentAddedDirect(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  // The Audio role builds it itself when it is the one changing the list.
  if (InThreadRole(kThreadRoleAudio)) {
    return;
  }
  // Noted before the instrument is built, so AddWaitingPlayer can tell whether rate or block size
  // changed during the building.
  const TPlayerFit made = EngineFit();
  const TPtr<TPlayerSongInstrument> pInstrument = TPlayerSongInstrument::Make(
      this, dynamic_cast<TSongInstrument*>(pEvent->Node()), pEvent->Index());
  AddWaitingPlayer(mPendingInstruments, pInstrument, made);
}

void TPlayerSong::OnTrackAddedDirect(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent || InThreadRole(kThreadRoleAudio)) {
    return;
  }
  // Taken ahead of MakeTrack for the same comparison as with instruments.
  const TPlayerFit made = EngineFit();
  const TPtr<TPlayerTrack> pTrack =
      MakeTrack(static_cast<TSequencerTrack*>(pEvent->Node()), pEvent->Index());
  AddWaitingPlayer(mPendingTracks, pTrack, made);
}

template <typename TPlayer>
void TPlayerSong::AddWaitingPlayer(TList<TPtr<TPlayer>>& list, const TPtr<TPlayer>& player,
                                   const TPlayerFit& made) {
  // Suppose a player is made at 44100 while the engine moves to 48000. FitEveryPlayer could not
  // see it, but mWaitingFit now differs from `made` and is applied before the player is appended.
  TScopedLock lock(mSongLock);
  // A fit that ran while it was made found it in no list.
  if (!(made == mWaitingFit)) {
    mWaitingFit.ApplyTo(*player);
  }
  list.Append(player);
}

// Translates a document notification into a plain record that can be kept and applied later. Both
// lists use the same observable types, so `tracks` picks the kind. For an unknown sender it
// returns false and leaves `change` as it was.
bool TPlayerSong::ListChangeOf(TObservable* sender, bool tracks, TListChange& change) {
  if (const auto* pAdded = dynamic_cast<TDocumentWasAddedObservable*>(sender)) {
    // The document node is kept for additions only, where it identifies the waiting player. An
    // unused second index is -1.
    change = {tracks ? TListChange::kTrackAdded : TListChange::kInstrumentAdded, pAdded->Index(),
              -1, pAdded->Node()};
  } else if (const auto* pRemoved = dynamic_cast<TDocumentWasRemovedObservable*>(sender)) {
    change = {tracks ? TListChange::kTrackRemoved : TListChange::kInstrumentRemoved,
              pRemoved->Index(), -1, nullptr};
  } else if (const auto* pSwapped = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender)) {
    change = {tracks ? TListChange::kTracksSwapped : TListChange::kInstrumentsSwapped,
              pSwapped->First(), pSwapped->Second(), nullptr};
  } else {
    return false;
  }
  return true;
}

void TPlayerSong::OnTrackListChanged(TObservable* sender, TNotificationKind kind) {
  TListChange change;
  if (kind == kNotifyAfterChange && ListChangeOf(sender, true, change)) {
    ApplyOrDefer(change);
  }
}

void TPlayerSong::OnInstrumentListChanged(TObservable* sender, TNotificationKind kind) {
  TListChange change;
  if (kind == kNotifyAfterChange && ListChangeOf(sender, false, change)) {
    ApplyOrDefer(change);
  }
}

void TPlayerSong::ApplyOrDefer(const TListChange& change) {
  // Applied at once only when nothing is waiting. Overtaking an earlier insertion or removal would
  // make this change's index point at another entry.
  if (mPendingChanges.IsEmpty() && TryApply(change)) {
    return;
  }
  // Room is kept; a song that changes its lists faster than blocks run
  // past it waits here rather than lose an edit.
  if (mPendingChanges.Count() >= kPendingChangeRoom) {
    // The one place in this path that waits for the lock: the held changes are worked off so that
    // the append stays within the reserved room.
    mSongLock.Enter();
    RetryPendingChanges();
    mSongLock.Leave();
  }
  mPendingChanges.Append(change);
  // Tried again right away, as the lock may have become free since the first attempt.
  RetryPendingChanges();
}

void TPlayerSong::RetryHeldChanges() {
  // Works from the front and stops at the first change that cannot get the lock, so the order of
  // the edits is kept. An entry is removed only after it was applied.
  while (!mPendingChanges.IsEmpty() && TryApply(mPendingChanges[0])) {
    mPendingChanges.RemoveAt(0);
  }
}

// Applies one change if the song lock is free at this moment. On false nothing has been altered,
// and the caller may try the same change again.
bool TPlayerSong::TryApply(const TListChange& change) {
  if (!mSongLock.TryEnter()) {
    return false;
  }
  // Done before the change itself, because that may take a player out of the waiting lists and
  // into use.
  if (mWaitingFitOwed) {
    PayOwedWaitingFit();
  }
  switch (change.mKind) {
    case TListChange::kTrackAdded: ApplyTrackAdded(change); break;
    case TListChange::kTrackRemoved: ApplyTrackRemoved(change.mFirst); break;
    case TListChange::kTracksSwapped: ApplyTracksSwapped(change.mFirst, change.mSecond); break;
    case TListChange::kInstrumentAdded: ApplyInstrumentAdded(change); break;
    case TListChange::kInstrumentRemoved: ApplyInstrumentRemoved(change.mFirst); break;
    case TListChange::kInstrumentsSwapped:
      ApplyInstrumentsSwapped(change.mFirst, change.mSecond);
      break;
  }
  mSongLock.Leave();
  return true;
}

void TPlayerSong::ApplyTrackAdded(const TListChange& change) {
  const int32_t index = change.mFirst;
  TPtr<TPlayerTrack> pTrack;
  // Matched by document node and not by index: several additions may be waiting, and their indices
  // shift with each other.
  for (int32_t i = 0; i < mPendingTracks.Count(); ++i) {
    if (mPendingTracks[i]->Document() == change.mpDocument) {
      pTrack = mPendingTracks[i];
      mPendingTracks.RemoveAt(i);
      break;
    }
  }
  // No player waits when the Audio role changed the document itself, since the direct observer
  // leaves the building to this place.
  if (!pTrack) {
    auto* pDocument =
        const_cast<TSequencerTrack*>(static_cast<const TSequencerTrack*>(change.mpDocument));
    pTrack = MakeTrack(pDocument, index);
  }
  InsertTrackLocked(pTrack.Get(), index);
  const int32_t count = mTracks.Count();
  // Inserting at 3 into 8 tracks makes the count 9: target 2 stays, 3 becomes 4 and 7 becomes 8. A
  // target of -1 stays, and so does one that lay beyond the old list.
  RetargetInstruments([index, count](int32_t track) {
    return track >= index && track < count - 1 ? track + 1 : track;
  });
  if (mpEngine) {
    mpEngine->OnOutputRoutingChanged();
  }
}

template <typename TFollow>
void TPlayerSong::RetargetInstruments(TFollow follow) {
  // Sends each listed instrument's sample generator track and plug-in routing targets through the
  // same mapping, so that they keep meaning the same tracks after an edit.
  for (const TPtr<TPlayerSongInstrument>& pInstrument : mInstruments) {
    pInstrument->SetSampleGeneratorTrack(follow(pInstrument->SampleGeneratorTrack()));
    for (int32_t r = 0; r < pInstrument->PluginRoutingCount(); ++r) {
      pInstrument->SetPluginRoutingTarget(r, follow(pInstrument->PluginRoutingTarget(r)));
    }
  }
}

void TPlayerSong::ApplyTrackRemoved(int32_t index) {
  RemoveTrackLocked(index);
  // After removing track 3, target 3 becomes -1 for none, 5 becomes 4 and 2 stays as it is.
  RetargetInstruments([index](int32_t track) {
    return track == index ? -1 : track > index ? track - 1 : track;
  });
  if (mpEngine) {
    mpEngine->OnOutputRoutingChanged();
  }
}

void TPlayerSong::ApplyTracksSwapped(int32_t a, int32_t b) {
  SwapTracksLocked(a, b);
  const int32_t firstMasterOrSend = SequencerTrackCount();
  // Targets are exchanged only if both tracks lie before the master and send tracks; otherwise the
  // instruments keep the indices they had.
  if (a < firstMasterOrSend && b < firstMasterOrSend) {
    RetargetInstruments([a, b](int32_t track) { return track == a ? b : track == b ? a : track; });
  }
  if (mpEngine) {
    mpEngine->OnOutputRoutingChanged();
  }
}

namespace {

// The players of a track that hold instrument indices: its note columns,
// its plug-in and its MIDI device player.
template <typename TCall>
void ForEachInstrumentUser(const TPlayerTrack& track, TCall call) {
  // The three player types are different classes, so `call` has to be a generic callable. Players
  // a track lacks are skipped.
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    if (TPlayerTrackColumnPlayer* pPlayer = track.NoteColumnPlayer(column)) {
      call(*pPlayer);
    }
  }
  if (TPlayerTrackPluginDevicePlayer* pPlugin = track.PluginDevicePlayer()) {
    call(*pPlugin);
  }
  if (TPlayerTrackMidiDevicePlayer* pMidi = track.MidiDevicePlayer()) {
    call(*pMidi);
  }
}

}  // namespace

void TPlayerSong::ApplyInstrumentAdded(const TListChange& change) {
  const int32_t index = change.mFirst;
  // Runs from the top down so that no two instruments share a number on the way. With 3
  // instruments and an insertion at 1, 2 becomes 3 and then 1 becomes 2; upwards, 1 would become 2
  // and go on to 3 together with the old 2.
  for (int32_t c = mInstruments.Count(); c >= index + 1; --c) {
    for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
      ForEachInstrumentUser(*pTrack, [c](auto& player) { player.RenumberInstrument(c - 1, c); });
    }
  }
  TPtr<TPlayerSongInstrument> pInstrument;
  // The waiting instrument is found by its document node, as tracks are.
  for (int32_t i = 0; i < mPendingInstruments.Count(); ++i) {
    if (mPendingInstruments[i]->DocumentNode() == change.mpDocument) {
      pInstrument = mPendingInstruments[i];
      mPendingInstruments.RemoveAt(i);
      break;
    }
  }
  if (!pInstrument) {
    auto* pDocument = dynamic_cast<TSongInstrument*>(const_cast<TDocumentNode*>(change.mpDocument));
    pInstrument = TPlayerSongInstrument::Make(this, pDocument, index);
  }
  // Listed before its plug-in is resolved and its routing applied, so both see the final index.
  InsertInstrument(pInstrument.Get(), index);
  pInstrument->ResolvePlugin();
  pInstrument->ApplyPluginRouting();
  // The MIDI device players rebuild their list for the new instrument; their notes are ended
  // first, so none stays on that belongs to the old list.
  for (int32_t i = 0; i < SequencerTrackCount(); ++i) {
    if (TPlayerTrackMidiDevicePlayer* pMidi = mTracks[i]->MidiDevicePlayer()) {
      pMidi->AllNotesOff();
      pMidi->RebuildInstrumentList();
    }
  }
}

void TPlayerSong::ApplyInstrumentRemoved(int32_t index) {
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    // Must come before the renumbering: the next instrument takes over this number, and notes left
    // from the removed one would be taken for its own.
    ForEachInstrumentUser(*pTrack, [index](auto& player) { player.DropInstrument(index); });
  }
  RemoveInstrument(index);
  // The count is already one less. Removing 1 of 4 leaves 3, so j runs over 2 and 3, which become
  // 1 and 2. Counting up is right here, as each step fills the number just freed.
  for (int32_t j = index + 1; j <= mInstruments.Count(); ++j) {
    for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
      ForEachInstrumentUser(*pTrack, [j](auto& player) { player.RenumberInstrument(j, j - 1); });
    }
  }
}

void TPlayerSong::ApplyInstrumentsSwapped(int32_t a, int32_t b) {
  std::swap(mInstruments[a], mInstruments[b]);
  mInstruments[a]->SetIndex(a);
  mInstruments[b]->SetIndex(b);
  // One exchange per player; two separate renumberings would merge both instruments under one
  // number after the first.
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    ForEachInstrumentUser(*pTrack, [a, b](auto& player) { player.SwapInstruments(a, b); });
  }
}

// ---- block operations

[[gnu::hot]] void TPlayerSong::ProcessFrames(int32_t frames) {
  // Mapped MIDI events are applied before the tracks advance, so they take effect within this
  // block.
  if (mpMidiMapper) {
    mpMidiMapper->ApplyPendingEvents();
  }
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    pTrack->AdvancePhrases(frames);
    TPlayerTrackMidiDevicePlayer* pMidi = pTrack->MidiDevicePlayer();
    // The scheduler runs only when a command is due, which spares idle tracks the call.
    if (pMidi && pMidi->HasDueCommand()) {
      pMidi->ProcessScheduler(frames);
    }
  }
}

[[gnu::hot]] void TPlayerSong::Broadcast(const TDeviceBroadcast& event) {
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    pTrack->DeviceChain().Broadcast(event);
  }
  // The prehear instruments are not in the list, so never visited.
  for (const TPtr<TPlayerSongInstrument>& pInstrument : mInstruments) {
    // Changed mappings are applied just before the tick goes to the instrument, so its devices
    // already see them.
    if (event.mEvent == TDeviceBroadcast::kTickStarted) {
      pInstrument->ApplyChangedMappings();
    }
    pInstrument->Broadcast(event);
  }
}

[[gnu::hot]] void TPlayerSong::BroadcastLineStart() { Broadcast({TDeviceBroadcast::kLineStarted}); }

[[gnu::hot]] void TPlayerSong::BroadcastTickStart() { Broadcast({TDeviceBroadcast::kTickStarted}); }

void TPlayerSong::BroadcastStartPlaying(double position) {
  Broadcast({TDeviceBroadcast::kTransportStarted, position});
}

void TPlayerSong::BroadcastStopPlaying() { Broadcast({TDeviceBroadcast::kTransportStopped}); }

void TPlayerSong::BroadcastRelocate(double position) {
  Broadcast({TDeviceBroadcast::kPositionChanged, position});
}

void TPlayerSong::BroadcastTempo(float bpm) {
  // Running phrases are retimed before the devices hear of the new tempo.
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      if (TPlayerTrackColumnPlayer* pPlayer = pTrack->NoteColumnPlayer(column)) {
        pPlayer->RetimePhrase();
      }
    }
  }
  Broadcast({TDeviceBroadcast::kTempoChanged, 0.0, bpm});
}

void TPlayerSong::BroadcastTiming(int32_t linesPerBeat, int32_t ticksPerLine) {
  // Lines per beat and ticks per line change the phrase timing as well, hence the same retiming
  // before the broadcast.
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      if (TPlayerTrackColumnPlayer* pPlayer = pTrack->NoteColumnPlayer(column)) {
        pPlayer->RetimePhrase();
      }
    }
  }
  Broadcast({TDeviceBroadcast::kTimingChanged, 0.0, 0.0f, linesPerBeat, ticksPerLine});
}

// Every player object the engine's block size and rate reach: the listed
// ones, the pre-listening ones, and those made for the document that wait
// for the Audio role to list them. Those were sized when they were made; a
// change before they are listed must reach them too.
void TPlayerSong::FitEveryPlayer(int32_t TPlayerFit::*field, int32_t value) {
  // The member pointer names the value that changed. Comparing it with mRate picks the setter, so
  // one walk over the players serves both rate and block size.
  const auto fit = [field, value](auto& player) {
    if (field == &TPlayerFit::mRate) {
      player.SetSampleRate(value);
    } else {
      player.SetBlockSize(value);
    }
  };
  for (const TPtr<TPlayerSongInstrument>& pInstrument : mInstruments) {
    fit(*pInstrument);
  }
  for (TPlayerSongInstrument* pInstrument :
       {mpPrehearInstrument.Get(), mpSecondPrehearInstrument.Get()}) {
    if (pInstrument) {
      fit(*pInstrument);
    }
  }
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    fit(*pTrack);
  }
  // Other threads add to the waiting lists under the song lock; the Audio
  // role never waits for it, and owes the fit when it finds it held.
  if (!InThreadRole(kThreadRoleAudio)) {
    mSongLock.Enter();
  } else if (!mSongLock.TryEnter()) {
    // The listed and prehear players have their new value at this point; only the waiting ones are
    // left to PayOwedWaitingFit, which TryApply calls once it has the lock.
    mWaitingFitOwed = true;
    return;
  }
  // Remembered under the lock, so that a player added afterwards is compared with the new value.
  mWaitingFit.*field = value;
  for (const TPtr<TPlayerSongInstrument>& pInstrument : mPendingInstruments) {
    fit(*pInstrument);
  }
  for (const TPtr<TPlayerTrack>& pTrack : mPendingTracks) {
    fit(*pTrack);
  }
  mSongLock.Leave();
}

void TPlayerSong::AdvanceRenderStamp(int32_t frames) {
  // A separate load and store, not an atomic increment, so the count is right only while a single
  // thread advances it. The release order lets a thread that reads the new stamp with acquire see
  // what was written before it.
  mRenderStamp.store(mRenderStamp.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  const uint32_t reads = mPlayPositionReads.load(std::memory_order_relaxed);
  const int32_t rate = mpEngine ? mpEngine->SampleRate() : 0;
  // The reading period in frames, in 64 bits so that the product cannot overflow. Without an
  // engine the rate counts as 1.
  const int64_t period = int64_t(std::max(rate, 1)) * kPlayPositionReadSeconds;
  // A changed read count means someone asked for play positions since the last call, and the
  // waiting time starts over.
  if (reads != mSeenPlayPositionReads) {
    mSeenPlayPositionReads = reads;
    mUnreadFrames = 0;
  } else if (mUnreadFrames <= period) {
    mUnreadFrames += frames;
  }
  // Voices are asked to publish positions only while somebody has read them within the period.
  mPublishesPlayPositions.store(mUnreadFrames <= period, std::memory_order_relaxed);
}

TPlayerSong::TPlayerFit TPlayerSong::EngineFit() const {
  return mpEngine ? TPlayerFit{mpEngine->SampleRate(), mpEngine->BlockSize()} : TPlayerFit();
}

// Runs with the song lock held. It takes the engine's present rate and block size instead of the
// missed value, so several missed changes are made good in one go.
void TPlayerSong::PayOwedWaitingFit() {
  mWaitingFitOwed = false;
  if (!mpEngine) {
    return;
  }
  mWaitingFit = EngineFit();
  for (const TPtr<TPlayerSongInstrument>& pInstrument : mPendingInstruments) {
    mWaitingFit.ApplyTo(*pInstrument);
  }
  for (const TPtr<TPlayerTrack>& pTrack : mPendingTracks) {
    mWaitingFit.ApplyTo(*pTrack);
  }
}

void TPlayerSong::SetBlockSize(int32_t frames) { FitEveryPlayer(&TPlayerFit::mBlockSize, frames); }

void TPlayerSong::SetSampleRate(int32_t rate) { FitEveryPlayer(&TPlayerFit::mRate, rate); }

void TPlayerSong::ResetAll() {
  // Resets the listed tracks and instruments; the prehear instruments are outside the list and not
  // touched.
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    pTrack->Reset();
  }
  for (const TPtr<TPlayerSongInstrument>& pInstrument : mInstruments) {
    pInstrument->Reset();
  }
}

// ---- notes and MIDI

int32_t TPlayerSong::VolumeToVelocity(float volume) {
  // Rounds to the nearest step and limits the result to the MIDI range: 0.5 gives 63.5 and so 64,
  // 1.5 gives 127, and a negative volume gives 0.
  const long velocity = std::lround(double(volume) * 127.0);
  return int32_t(std::clamp<long>(velocity, 0, 127));
}

void TPlayerSong::PrepareNoteColumnVoices() {
  // Off the audio thread: the track list may change on another thread.
  TScopedLock lock(mSongLock);
  // Only sequencer tracks are prepared; the others are passed over.
  for (int32_t track = 0; track < TrackCount(); ++track) {
    if (IsSequencerTrack(track)) {
      Track(track)->PrepareAllNoteColumns();
    }
  }
}

// Plays a note either through a phrase of the instrument or directly on the track's devices, MIDI
// player, plug-in player and sample voices. An unknown instrument or track is ignored. Indices -1
// and -2 play the prehear instruments.
void TPlayerSong::TriggerNote(int32_t track, int32_t column, int32_t note, int32_t instrument,
                              int32_t sample, float volume, bool glide, bool skipPhrase) {
  TPlayerSongInstrument* pInstrument = InstrumentOrPrehear(instrument);
  TPlayerTrack* pTrack = Track(track);
  if (!pInstrument || !pTrack) {
    return;
  }
  TPlayerTrackColumnPlayer* pPlayer = pTrack->NoteColumnPlayer(column);
  const int32_t velocity = VolumeToVelocity(volume);
  const bool autoseek = mpEngine && mpEngine->IsAutoseeking();
  // A phrase needs a column player to run in; without one the note is played directly.
  if (!skipPhrase && pPlayer && pInstrument->HasPhraseForNote(note)) {
    TPhraseNoteOn phrase;
    phrase.mNote = note;
    phrase.mInstrument = instrument;
    phrase.mInstrumentValue = instrument;
    phrase.mVolume = volume;
    phrase.mVolumeValue = velocity;
    phrase.mGlide = glide;
    phrase.mAbort = autoseek;
    pPlayer->PhraseNoteOn(phrase);
    // The phrase now owns the column, so direct voices still sounding in it are released.
    if (pPlayer->HasActiveVoices()) {
      pPlayer->DirectNoteOff();
    }
    return;
  }
  // The devices, MIDI and plug-in players get the note even if the track has no player for this
  // column. The sub column of -1 marks a direct note; ReleaseNote and ColumnSounds use the same
  // value to find it.
  pTrack->DeviceChain().NoteOn(instrument, note, velocity, 0);
  TrackMidiNoteOn(instrument, track, column, -1, note, velocity, 0, 0);
  TrackPluginNoteOn(instrument, track, column, -1, note, velocity, 0, 0);
  if (!pPlayer) {
    return;
  }
  // A sample of -1 leaves the choice to the instrument; another value plays just that sample.
  if (sample != -1) {
    pPlayer->DirectSampleNoteOn(sample, note, instrument, volume, velocity, 64, glide, autoseek);
  } else {
    pPlayer->DirectNoteOn(note, instrument, volume, velocity, 64, glide, autoseek);
  }
  // The direct note replaces a phrase that was running in the column, which is let go afterwards.
  if (pPlayer->RunsPhrase()) {
    pPlayer->PhraseNoteOff();
  }
}

void TPlayerSong::TriggerPhrasePreview(int32_t instrument, int32_t track, int32_t note) {
  TPlayerSongInstrument* pInstrument = Instrument(instrument);
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackColumnPlayer* pPlayer =
      pTrack ? pTrack->NoteColumnPlayer(kPhrasePreviewColumn) : nullptr;
  // The test for a negative index keeps the prehear instruments out. The preview runs in a column
  // of its own, so it leaves the notes of the other columns alone.
  if (instrument < 0 || !pInstrument || !pPlayer || !pInstrument->HasPhraseForNote(note)) {
    return;
  }
  TPhraseNoteOn phrase;
  phrase.mNote = note;
  phrase.mInstrument = instrument;
  phrase.mInstrumentValue = instrument;
  phrase.mPreview = true;
  pPlayer->PhraseNoteOn(phrase);
}

void TPlayerSong::ReleasePhrasePreview(int32_t track) {
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackColumnPlayer* pPlayer =
      pTrack ? pTrack->NoteColumnPlayer(kPhrasePreviewColumn) : nullptr;
  // Voices may still sound after the phrase itself has ended, and they need the release too.
  if (pPlayer && (pPlayer->IsPhrasePreviewPlaying() || pPlayer->HasActiveVoices())) {
    pPlayer->PhraseNoteOff();
  }
}

// Releases a note where it was started: a busy phrase gets the note-off alone, otherwise it goes
// to the MIDI, plug-in and column players. skipPhrase bypasses the phrase and reaches the direct
// notes beneath it.
void TPlayerSong::ReleaseNote(int32_t track, int32_t column, bool skipPhrase) {
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackColumnPlayer* pPlayer = pTrack ? pTrack->NoteColumnPlayer(column) : nullptr;
  if (!pPlayer) {
    return;
  }
  if (!skipPhrase && pPlayer->IsPhraseBusy()) {
    pPlayer->PhraseNoteOff();
    return;
  }
  SendTrackMidiNoteOff(track, column, -1, 0, 0);
  SendTrackPluginNoteOff(track, column, -1, 0, 0);
  pPlayer->DirectNoteOff();
}

// Follows the same paths as ReleaseNote but stops the voices instead of releasing them, and passes
// `delay` and `flag` on to every player it reaches.
void TPlayerSong::StopTrackNote(int32_t track, int32_t column, int32_t delay, bool skipPhrase,
                                int32_t flag) {
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackColumnPlayer* pPlayer = pTrack ? pTrack->NoteColumnPlayer(column) : nullptr;
  if (!pPlayer) {
    return;
  }
  if (!skipPhrase && pPlayer->IsPhraseBusy()) {
    pPlayer->PhraseStop(delay, flag);
    return;
  }
  SendTrackMidiNoteOff(track, column, -1, delay, flag);
  SendTrackPluginNoteOff(track, column, -1, delay, flag);
  pPlayer->DirectStop(delay, flag);
}

// Stops busy phrases first, then all MIDI and plug-in notes, then the direct voices of all
// columns. Only the phrases receive the delay and the flag; the rest ends at once.
void TPlayerSong::StopAllTrackNotes(int32_t track, int32_t delay, int32_t flag) {
  TPlayerTrack* pTrack = Track(track);
  if (!pTrack) {
    return;
  }
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    TPlayerTrackColumnPlayer* pPlayer = pTrack->NoteColumnPlayer(column);
    if (pPlayer && pPlayer->IsPhraseBusy()) {
      pPlayer->PhraseStop(delay, flag);
    }
  }
  MidiAllNotesOff(track);
  if (TPlayerTrackPluginDevicePlayer* pPlugin = pTrack->PluginDevicePlayer()) {
    // Ending the plug-in's notes may leave it idle, which the engine has to learn for its routing.
    WithReplanCheck(*pTrack, [pPlugin] { pPlugin->AllNotesOff(); });
  }
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    if (TPlayerTrackColumnPlayer* pPlayer = pTrack->NoteColumnPlayer(column)) {
      pPlayer->StopDirectVoicesNow();
    }
  }
}

// ---- the MIDI device player: refused for unknown instruments and muted
// tracks

void TPlayerSong::TrackMidiNoteOn(int32_t instrument, int32_t track, int32_t column, int32_t sub,
                                  int32_t note, int32_t velocity, int32_t delay, int32_t flag) {
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackMidiDevicePlayer* pMidi = pTrack ? pTrack->MidiDevicePlayer() : nullptr;
  // Only the upper bound is tested, so the negative prehear indices pass.
  if (!pMidi || instrument >= InstrumentCount() || IsTrackMuted(track)) {
    return;
  }
  // The old note of this instrument in the column is ended first, or it would be left without a
  // note-off.
  if (pMidi->SoundsInstrument(instrument, column, sub)) {
    pMidi->NoteOff(column, sub, delay, flag);
  }
  pMidi->NoteOn(instrument, column, sub, note, velocity, delay, flag);
}

// Has no mute test, so a note started before its track was muted can still be ended. Players
// without an active note there are not bothered.
void TPlayerSong::SendTrackMidiNoteOff(int32_t track, int32_t column, int32_t sub, int32_t delay,
                                       int32_t flag) {
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackMidiDevicePlayer* pMidi = pTrack ? pTrack->MidiDevicePlayer() : nullptr;
  if (pMidi && pMidi->IsNoteActive(column, sub)) {
    pMidi->NoteOff(column, sub, delay, flag);
  }
}

void TPlayerSong::SendTrackMidiColumnOff(int32_t track, int32_t column, int32_t sub) {
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackMidiDevicePlayer* pMidi = pTrack ? pTrack->MidiDevicePlayer() : nullptr;
  // The same guard as for the note-off: a column without an active note sends nothing.
  if (pMidi && pMidi->IsNoteActive(column, sub)) {
    pMidi->ColumnOff(column, sub);
  }
}

namespace {

// The track's MIDI device player when a message of the instrument may go
// to it.
TPlayerTrackMidiDevicePlayer* MidiTarget(const TPlayerSong& song, int32_t instrument,
                                         int32_t track) {
  // Null both for a refused message and for a track without a MIDI device player, so callers need
  // a single test. Negative prehear indices are let through.
  TPlayerTrack* pTrack = song.Track(track);
  if (!pTrack || instrument >= song.InstrumentCount() || song.IsTrackMuted(track)) {
    return nullptr;
  }
  return pTrack->MidiDevicePlayer();
}

}  // namespace

void TPlayerSong::SendTrackMidiAftertouch(int32_t instrument, int32_t track, int32_t column,
                                          int32_t note, int32_t value) {
  TPlayerTrackMidiDevicePlayer* pMidi = MidiTarget(*this, instrument, track);
  // Aftertouch additionally requires that the player already knows the instrument.
  if (pMidi && pMidi->KnowsInstrument(instrument)) {
    pMidi->Aftertouch(instrument, column, note, value);
  }
}

void TPlayerSong::SendTrackMidiController(int32_t instrument, int32_t track, int32_t number,
                                          int32_t value) {
  if (TPlayerTrackMidiDevicePlayer* pMidi = MidiTarget(*this, instrument, track)) {
    pMidi->Controller(instrument, number, value);
  }
}

void TPlayerSong::SendTrackMidiChannelPressure(int32_t instrument, int32_t track, int32_t value) {
  if (TPlayerTrackMidiDevicePlayer* pMidi = MidiTarget(*this, instrument, track)) {
    pMidi->ChannelPressure(instrument, value);
  }
}

void TPlayerSong::SendTrackMidiPitchBend(int32_t instrument, int32_t track, int32_t low,
                                         int32_t high) {
  if (TPlayerTrackMidiDevicePlayer* pMidi = MidiTarget(*this, instrument, track)) {
    pMidi->PitchBend(instrument, low, high);
  }
}

void TPlayerSong::SendTrackMidiProgramChange(int32_t instrument, int32_t track, int32_t program) {
  if (TPlayerTrackMidiDevicePlayer* pMidi = MidiTarget(*this, instrument, track)) {
    pMidi->ProgramChange(instrument, program);
  }
}

void TPlayerSong::MidiAllNotesOff(int32_t track) {
  TPlayerTrack* pTrack = Track(track);
  // Asks neither for the mute state nor for an instrument, so it silences muted tracks as well.
  if (TPlayerTrackMidiDevicePlayer* pMidi = pTrack ? pTrack->MidiDevicePlayer() : nullptr) {
    pMidi->AllNotesOff();
  }
}

void TPlayerSong::AllTracksMidiNotesOff() {
  for (int32_t track = 0; track < TrackCount(); ++track) {
    MidiAllNotesOff(track);
  }
}

void TPlayerSong::RebuildMidiInstrumentLists() {
  // All notes are ended before a list is rebuilt, since their note-offs rely on the instruments
  // they were started with.
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    if (TPlayerTrackMidiDevicePlayer* pMidi = pTrack->MidiDevicePlayer()) {
      pMidi->AllNotesOff();
      pMidi->RebuildInstrumentList();
    }
  }
}

// ---- the plug-in device player: no mute test; refused for instruments
// whose plug-in resolves to no device

template <typename TOperation>
void TPlayerSong::WithReplanCheck(TPlayerTrack& track, TOperation operation) {
  // Runs `operation` and compares the plug-in player's idle state and routing targets before and
  // after. The engine plans its routing anew only if they differ, which most messages within a
  // held note do not cause. Without a plug-in player the operation is not run.
  TPlayerTrackPluginDevicePlayer* pPlugin = track.PluginDevicePlayer();
  if (!pPlugin) {
    return;
  }
  // Stack lists sized by the track count (the list's fixed room).
  int32_t before[kTrackRoom];
  int32_t after[kTrackRoom];
  const bool idleBefore = pPlugin->AreAllInstrumentsIdle();
  const int32_t countBefore = pPlugin->RoutingTargets(before, kTrackRoom);
  operation();
  const bool idleAfter = pPlugin->AreAllInstrumentsIdle();
  const int32_t countAfter = pPlugin->RoutingTargets(after, kTrackRoom);
  // The counts are compared before the contents, so std::equal reads the same number of entries
  // from both arrays. Targets 1, 3 turning into 1, 4 count as a change.
  const bool changed = idleBefore != idleAfter || countBefore != countAfter ||
                       !std::equal(before, before + countBefore, after);
  if (changed && mpEngine) {
    mpEngine->OnOutputRoutingChanged();
  }
}

namespace {

TPlayerTrackPluginDevicePlayer* PluginTarget(const TPlayerSong& song, int32_t instrument,
                                             int32_t track) {
  // Null if the track or instrument is unknown, the plug-in has no output, or the track has no
  // plug-in player.
  TPlayerTrack* pTrack = song.Track(track);
  const TPlayerSongInstrument* pInstrument = song.Instrument(instrument);
  if (!pTrack || !pInstrument || !pInstrument->HasPluginOutput()) {
    return nullptr;
  }
  return pTrack->PluginDevicePlayer();
}

}  // namespace

void TPlayerSong::TrackPluginNoteOn(int32_t instrument, int32_t track, int32_t column, int32_t sub,
                                    int32_t note, int32_t velocity, int32_t delay, int32_t flag) {
  if (TPlayerTrackPluginDevicePlayer* pPlugin = PluginTarget(*this, instrument, track)) {
    // A non-null player proves that the track exists, so it is dereferenced without another test.
    WithReplanCheck(*Track(track),
                    [=] { pPlugin->NoteOn(instrument, column, sub, note, velocity, delay, flag); });
  }
}

void TPlayerSong::SendTrackPluginNoteOff(int32_t track, int32_t column, int32_t sub, int32_t delay,
                                         int32_t flag) {
  // Goes by the track alone and not through PluginTarget: a note can be ended even after its
  // instrument has lost its plug-in.
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackPluginDevicePlayer* pPlugin = pTrack ? pTrack->PluginDevicePlayer() : nullptr;
  if (pPlugin && pPlugin->IsNoteActive(column, sub)) {
    WithReplanCheck(*pTrack, [=] { pPlugin->NoteOff(column, sub, delay, flag); });
  }
}

void TPlayerSong::SendTrackPluginColumnOff(int32_t track, int32_t column, int32_t sub) {
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackPluginDevicePlayer* pPlugin = pTrack ? pTrack->PluginDevicePlayer() : nullptr;
  // Nothing is sent, and no routing compared, when the column has no active plug-in note.
  if (pPlugin && pPlugin->IsNoteActive(column, sub)) {
    WithReplanCheck(*pTrack, [=] { pPlugin->ColumnOff(column, sub); });
  }
}

void TPlayerSong::SendTrackPluginAftertouch(int32_t instrument, int32_t track, int32_t column,
                                            int32_t note, int32_t value) {
  if (TPlayerTrackPluginDevicePlayer* pPlugin = PluginTarget(*this, instrument, track)) {
    // Like the other plug-in messages below, this runs inside the check, because a message may
    // wake the plug-in and change what the engine has to render.
    WithReplanCheck(*Track(track), [=] { pPlugin->Aftertouch(instrument, column, note, value); });
  }
}

void TPlayerSong::SendTrackPluginController(int32_t instrument, int32_t track, int32_t number,
                                            int32_t value) {
  if (TPlayerTrackPluginDevicePlayer* pPlugin = PluginTarget(*this, instrument, track)) {
    WithReplanCheck(*Track(track), [=] { pPlugin->Controller(instrument, number, value); });
  }
}

void TPlayerSong::SendTrackPluginChannelPressure(int32_t instrument, int32_t track, int32_t value) {
  if (TPlayerTrackPluginDevicePlayer* pPlugin = PluginTarget(*this, instrument, track)) {
    WithReplanCheck(*Track(track), [=] { pPlugin->ChannelPressure(instrument, value); });
  }
}

void TPlayerSong::SendTrackPluginPitchBend(int32_t instrument, int32_t track, int32_t low,
                                           int32_t high) {
  if (TPlayerTrackPluginDevicePlayer* pPlugin = PluginTarget(*this, instrument, track)) {
    WithReplanCheck(*Track(track), [=] { pPlugin->PitchBend(instrument, low, high); });
  }
}

void TPlayerSong::SendTrackPluginProgramChange(int32_t instrument, int32_t track, int32_t program) {
  if (TPlayerTrackPluginDevicePlayer* pPlugin = PluginTarget(*this, instrument, track)) {
    WithReplanCheck(*Track(track), [=] { pPlugin->ProgramChange(instrument, program); });
  }
}

void TPlayerSong::PluginAllNotesOff(int32_t track) {
  TPlayerTrack* pTrack = Track(track);
  if (TPlayerTrackPluginDevicePlayer* pPlugin = pTrack ? pTrack->PluginDevicePlayer() : nullptr) {
    // Called without the routing check that StopAllTrackNotes puts around it, so the engine is not
    // told from here.
    pPlugin->AllNotesOff();
  }
}

// Cuts the direct voices only; a phrase in the column and notes on the MIDI and plug-in players go
// on.
void TPlayerSong::CutNoteColumn(int32_t track, int32_t column) {
  TPlayerTrack* pTrack = Track(track);
  if (TPlayerTrackColumnPlayer* pPlayer = pTrack ? pTrack->NoteColumnPlayer(column) : nullptr) {
    pPlayer->StopDirectVoicesNow();
  }
}

// Visits the existing note column players of all tracks; the columns a track lacks are left out.
template <typename TCall>
void TPlayerSong::ForEachNoteColumnPlayer(TCall call) const {
  for (const TPtr<TPlayerTrack>& pTrack : mTracks) {
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      if (TPlayerTrackColumnPlayer* pPlayer = pTrack->NoteColumnPlayer(column)) {
        call(*pPlayer);
      }
    }
  }
}

void TPlayerSong::StopSampleVoices(int32_t instrument, int32_t sample) {
  ForEachNoteColumnPlayer(
      [&](TPlayerTrackColumnPlayer& player) { player.StopSample(instrument, sample); });
}

void TPlayerSong::RefreshSampleVoices(int32_t instrument, int32_t sample, bool repitch) {
  ForEachNoteColumnPlayer([&](TPlayerTrackColumnPlayer& player) {
    player.RefreshSample(instrument, sample, repitch);
  });
}

void TPlayerSong::BeatSyncRefreshAllTracks() {
  ForEachNoteColumnPlayer([](TPlayerTrackColumnPlayer& player) { player.BeatSyncRefresh(); });
}

void TPlayerSong::SetColumnPressure(int32_t instrument, int32_t track, int32_t column,
                                    int32_t value) {
  TPlayerTrack* pTrack = Track(track);
  TPlayerTrackColumnPlayer* pPlayer = pTrack ? pTrack->NoteColumnPlayer(column) : nullptr;
  if (pPlayer && instrument < InstrumentCount()) {
    // Maps 0 to 127 onto a volume from 0 to 1, so 64 gives about 0.504; values outside the range
    // are limited.
    pPlayer->SetColumnVolume(std::clamp(float(value) / 127.0f, 0.0f, 1.0f), 0);
  }
}

void TPlayerSong::SendInstrumentController(int32_t instrument, int32_t track, int32_t column,
                                           int32_t subColumn, int32_t number, int32_t value,
                                           int32_t delay, int32_t flag) {
  if (TPlayerSongInstrument* pInstrument = Instrument(instrument)) {
    pInstrument->ApplyController(track, column, subColumn, number, value, delay, flag);
  }
}

void TPlayerSong::SendInstrumentChannelPressure(int32_t instrument, int32_t subColumn,
                                                int32_t value, int32_t delay) {
  if (TPlayerSongInstrument* pInstrument = Instrument(instrument)) {
    pInstrument->ApplyChannelPressure(subColumn, value, delay);
  }
}

void TPlayerSong::SendInstrumentPitchBend(int32_t instrument, int32_t subColumn, int32_t high,
                                          int32_t low, int32_t delay) {
  // The high part comes before the low one here, while the track's MIDI and plug-in pitch bends
  // take low first. Both are plain integers, so the compiler will not notice a mix-up.
  if (TPlayerSongInstrument* pInstrument = Instrument(instrument)) {
    pInstrument->ApplyPitchBend(subColumn, high, low, delay);
  }
}

// ---- queries

bool TPlayerSong::IsQueryTrack(int32_t track) const {
  // Accepts the sequencer tracks and the one right after them, as long as the list has it. It
  // reads the list, so callers hold a TQueryLock. The loops below use it as their end condition.
  return track >= 0 && track < mTracks.Count() && track <= SequencerTrackCount();
}

namespace {

// A column counts as sounding through a phrase, its own voices, or a direct MIDI or plug-in note.
// Without a column player it is silent even if those two are active.
bool ColumnSounds(TPlayerTrack& track, int32_t column) {
  TPlayerTrackColumnPlayer* pPlayer = track.NoteColumnPlayer(column);
  if (!pPlayer) {
    return false;
  }
  const TPlayerTrackMidiDevicePlayer* pMidi = track.MidiDevicePlayer();
  const TPlayerTrackPluginDevicePlayer* pPlugin = track.PluginDevicePlayer();
  return pPlayer->IsPhraseBusy() || pPlayer->HasActiveVoices() ||
         (pMidi && pMidi->IsNoteActive(column, -1)) ||
         (pPlugin && pPlugin->IsNoteActive(column, -1));
}

}  // namespace

bool TPlayerSong::IsNoteColumnSounding(int32_t track, int32_t column) const {
  // The lock stays held while the result is worked out, so the track cannot leave the list in the
  // meantime.
  TQueryLock lock(mSongLock);
  return IsQueryTrack(track) && ColumnSounds(*mTracks[track], column);
}

bool TPlayerSong::IsTrackSounding(int32_t track) const {
  TQueryLock lock(mSongLock);
  if (!IsQueryTrack(track)) {
    return false;
  }
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    if (ColumnSounds(*mTracks[track], column)) {
      return true;
    }
  }
  return false;
}

bool TPlayerSong::IsTrackMidiNoteActive(int32_t track, int32_t column, int32_t sub) const {
  TQueryLock lock(mSongLock);
  const TPlayerTrackMidiDevicePlayer* pMidi =
      IsQueryTrack(track) ? mTracks[track]->MidiDevicePlayer() : nullptr;
  return pMidi && pMidi->IsNoteActive(column, sub);
}

bool TPlayerSong::IsTrackPluginNoteActive(int32_t track, int32_t column, int32_t sub) const {
  TQueryLock lock(mSongLock);
  const TPlayerTrackPluginDevicePlayer* pPlugin =
      IsQueryTrack(track) ? mTracks[track]->PluginDevicePlayer() : nullptr;
  return pPlugin && pPlugin->IsNoteActive(column, sub);
}

bool TPlayerSong::IsPhraseColumnPlaying(int32_t track, int32_t column) const {
  TQueryLock lock(mSongLock);
  // IsPhraseBusy is asked here and RunsPhrase in IsPhraseColumnActive; they are separate states of
  // the column player.
  const TPlayerTrackColumnPlayer* pPlayer =
      IsQueryTrack(track) ? mTracks[track]->NoteColumnPlayer(column) : nullptr;
  return pPlayer && pPlayer->IsPhraseBusy();
}

bool TPlayerSong::IsPhraseColumnActive(int32_t track, int32_t column) const {
  TQueryLock lock(mSongLock);
  const TPlayerTrackColumnPlayer* pPlayer =
      IsQueryTrack(track) ? mTracks[track]->NoteColumnPlayer(column) : nullptr;
  return pPlayer && pPlayer->RunsPhrase();
}

bool TPlayerSong::IsPhrasePreviewPlaying(int32_t track) const {
  TQueryLock lock(mSongLock);
  const TPlayerTrackColumnPlayer* pPlayer =
      IsQueryTrack(track) ? mTracks[track]->NoteColumnPlayer(kPhrasePreviewColumn) : nullptr;
  return pPlayer && pPlayer->IsPhrasePreviewPlaying();
}

bool TPlayerSong::IsPhrasePreviewSounding(int32_t track) const {
  TQueryLock lock(mSongLock);
  const TPlayerTrackColumnPlayer* pPlayer =
      IsQueryTrack(track) ? mTracks[track]->NoteColumnPlayer(kPhrasePreviewColumn) : nullptr;
  // Covers voices that still ring after the preview phrase has ended, the same condition under
  // which ReleasePhrasePreview acts.
  return pPlayer && (pPlayer->IsPhrasePreviewPlaying() || pPlayer->HasActiveVoices());
}

bool TPlayerSong::IsNoteColumnActive(int32_t track, int32_t column) const {
  TQueryLock lock(mSongLock);
  const TPlayerTrackColumnPlayer* pPlayer =
      IsQueryTrack(track) ? mTracks[track]->NoteColumnPlayer(column) : nullptr;
  return pPlayer && pPlayer->HasActiveVoices();
}

void TPlayerSong::ActiveNotes(int32_t instrument, TList<TActiveNote>& notes) const {
  // The list's earlier contents are discarded, in contrast to ActivePhraseLines, which appends.
  notes.ClearCount();
  TQueryLock lock(mSongLock);
  for (int32_t track = 0; IsQueryTrack(track); ++track) {
    TPlayerTrack& playerTrack = *mTracks[track];
    const TPlayerTrackPluginDevicePlayer* pPlugin = playerTrack.PluginDevicePlayer();
    const TPlayerTrackMidiDevicePlayer* pMidi = playerTrack.MidiDevicePlayer();
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      if (!ColumnSounds(playerTrack, column)) {
        continue;
      }
      // Dereferenced untested, because ColumnSounds is false for a column without a player.
      const TPlayerTrackColumnPlayer& player = *playerTrack.NoteColumnPlayer(column);
      TActiveNote note{player.NoteOfInstrument(instrument), player.VelocityOfInstrument(instrument)};
      // The first source that knows the note wins: the column's voices, then the plug-in, then the
      // MIDI player. This reports a note once even if it sounds on several of them.
      if (note.mNote < 0 && pPlugin) {
        note = {pPlugin->NoteOf(instrument, column), pPlugin->VelocityOf(instrument, column)};
      }
      if (note.mNote < 0 && pMidi) {
        note = {pMidi->NoteOf(instrument, column), pMidi->VelocityOf(instrument, column)};
      }
      // The column may be sounding for another instrument only; the note is then negative and left
      // out.
      if (note.mNote >= 0 && note.mVelocity >= 0) {
        notes.Append(note);
      }
    }
  }
}

void TPlayerSong::ActivePhraseLines(int32_t track, int32_t instrument, int32_t phrase,
                                    TList<int>& lines) const {
  TQueryLock lock(mSongLock);
  if (!IsQueryTrack(track)) {
    return;
  }
  // Columns playing the same line each add it, so `lines` may hold duplicates. A negative line
  // means that the column is not in this phrase.
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    const TPlayerTrackColumnPlayer* pPlayer = mTracks[track]->NoteColumnPlayer(column);
    const int32_t line = pPlayer ? pPlayer->PhraseLineOf(instrument, phrase) : -1;
    if (line >= 0) {
      lines.Append(line);
    }
  }
}

bool TPlayerSong::IsSamplePlayingAnywhere(int32_t instrument, int32_t sample) const {
  if (instrument < 0 || sample < 0) {
    return false;
  }
  // Registers the read, without which AdvanceRenderStamp would switch the publishing of positions
  // off after a while.
  NotePlayPositionsRead();
  // One stamp is taken before the walk and given to all columns, so they are judged against the
  // same render state.
  const uint32_t stamp = RenderStamp();
  TQueryLock lock(mSongLock);
  for (int32_t track = 0; IsQueryTrack(track); ++track) {
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      const TPlayerTrackColumnPlayer* pPlayer = mTracks[track]->NoteColumnPlayer(column);
      TSamplePlayPosition position;
      // Room for a single position is enough, since only its presence matters.
      if (pPlayer && pPlayer->ReadPlayPositions(stamp, instrument, sample, false, &position, 1) > 0) {
        return true;
      }
    }
  }
  return false;
}

// Collects the play positions of a sample for display, and those of its slices if it is sliced.
// Returns how many were written, at most `capacity`; invalid arguments give 0.
int32_t TPlayerSong::SampleEditInfo(int32_t instrument, int32_t sample,
                                    TSamplePlayPosition* positions, int32_t capacity) const {
  if (!mpSong || !positions || capacity <= 0 || instrument < 0 ||
      instrument >= mpSong->InstrumentCount()) {
    return 0;
  }
  // Instruments of another type have no sample generator to ask, which leaves the sample count at
  // 0 and ends the call below.
  const auto* document = dynamic_cast<const TVelmoraInstrument*>(mpSong->Instrument(instrument));
  const int32_t sampleCount = document ? document->SampleGenerator().SampleCount() : 0;
  if (sample < 0 || sample >= sampleCount) {
    return 0;
  }
  const TSample& shown = *document->SampleGenerator().Sample(sample);
  // The slices are the instrument's samples after the first.
  const int32_t lastSlice =
      shown.IsSliced() && shown.SliceMarkers().MarkerCount() > 0 ? sampleCount - 1 : 0;
  NotePlayPositionsRead();
  const uint32_t stamp = RenderStamp();
  TQueryLock lock(mSongLock);
  int32_t count = 0;
  for (int32_t track = 0; IsQueryTrack(track); ++track) {
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      const TPlayerTrackColumnPlayer* pPlayer = mTracks[track]->NoteColumnPlayer(column);
      if (!pPlayer) {
        continue;
      }
      // Writes behind the entries already found and passes only the space left, so the buffer is
      // not overrun.
      count += pPlayer->ReadPlayPositions(stamp, instrument, sample, false, positions + count,
                                          capacity - count);
      // With 4 samples this visits slices 1 to 3; a lastSlice of 0 skips the loop.
      for (int32_t slice = 1; slice <= lastSlice && count < capacity; ++slice) {
        count += pPlayer->ReadPlayPositions(stamp, instrument, slice, true, positions + count,
                                            capacity - count);
      }
      // A full buffer ends the walk through all tracks, not just this column.
      if (count >= capacity) {
        return count;
      }
    }
  }
  return count;
}

// Collects values from the note columns of one track. `read` gets the space left and must write no
// more than that and return the number written, since both the next position and the total are
// built on it.
template <typename TRead>
int32_t TPlayerSong::ReadTrackColumns(int32_t track, float* values, int32_t capacity,
                                      TRead read) const {
  if (!values || capacity <= 0) {
    return 0;
  }
  NotePlayPositionsRead();
  const uint32_t stamp = RenderStamp();
  TQueryLock lock(mSongLock);
  // Checked under the lock, because the track may have been removed since the caller chose its
  // index.
  if (track < 0 || !IsQueryTrack(track)) {
    return 0;
  }
  int32_t count = 0;
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns && count < capacity; ++column) {
    if (const TPlayerTrackColumnPlayer* pPlayer = mTracks[track]->NoteColumnPlayer(column)) {
      count += read(*pPlayer, stamp, values + count, capacity - count);
    }
  }
  return count;
}

int32_t TPlayerSong::VoiceModulationPositions(int32_t track, int32_t instrument, int32_t set,
                                              bool released, float* ages,
                                              int32_t capacity) const {
  // Negative indices would match no voice, so they are turned away before the lock is taken.
  if (instrument < 0 || set < 0) {
    return 0;
  }
  return ReadTrackColumns(track, ages, capacity,
                          [&](const TPlayerTrackColumnPlayer& player, uint32_t stamp, float* out,
                              int32_t room) {
                            return player.ReadModulationAges(stamp, instrument, set, released, out,
                                                             room);
                          });
}

int32_t TPlayerSong::ModulationDevicePlayPositions(int32_t track,
                                                   const TSampleModulationDevice* device,
                                                   int32_t instrument, int32_t set,
                                                   float* positions, int32_t capacity) const {
  if (!device || instrument < 0 || set < 0) {
    return 0;
  }
  // The device's address serves only as a key to find its positions; the object itself is not
  // accessed here.
  const auto key = reinterpret_cast<uintptr_t>(device);
  return ReadTrackColumns(track, positions, capacity,
                          [&](const TPlayerTrackColumnPlayer& player, uint32_t stamp, float* out,
                              int32_t room) {
                            return player.ReadDevicePositions(stamp, instrument, set, key, out,
                                                              room);
                          });
}

int32_t TPlayerSong::HeldVoiceModulationPositions(int32_t track, int32_t instrument, int32_t set,
                                                  float* ages, int32_t capacity) const {
  return VoiceModulationPositions(track, instrument, set, false, ages, capacity);
}

int32_t TPlayerSong::ReleasedVoiceModulationPositions(int32_t track, int32_t instrument,
                                                      int32_t set, float* ages,
                                                      int32_t capacity) const {
  return VoiceModulationPositions(track, instrument, set, true, ages, capacity);
}

}  // namespace velmora
