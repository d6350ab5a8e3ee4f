#include "player/engine/PlayerTrack.h"

#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// The document's value, or none without a document.
template <typename T, typename TObservableType>
TConstValue<T>* SourceOf(TSequencerTrack* document, TObservableType& (TSequencerTrack::*getter)()) {
  return document ? static_cast<TConstValue<T>*>(&(document->*getter)()) : nullptr;
}

TPlayerTrack::TColumnPlayerMaker sColumnPlayerMaker = nullptr;

}  // namespace

void TPlayerTrack::SetColumnPlayerMaker(TColumnPlayerMaker maker) { sColumnPlayerMaker = maker; }

TPlayerTrack::TPlayerTrack(TPlayerSong* song, TSequencerTrack* document, int32_t index,
                           int32_t kind)
    : mpSong(song),
      mpDocument(document),
      mKind(document ? int32_t(document->Type()) : kind),
      mIndex(index),
      mState(this, SourceOf<int>(document, &TSequencerTrack::StateObservable)),
      mEffectiveState(this, SourceOf<int>(document, &TSequencerTrack::EffectiveStateObservable)),
      mTrackRouting(this, SourceOf<int>(document, &TSequencerTrack::TrackRoutingObservable)),
      mGroupNestingLevel(this,
                         SourceOf<int>(document, &TSequencerTrack::GroupNestingLevelObservable)),
      mNumberOfVisibleNoteColumns(
          this, SourceOf<int>(document, &TSequencerTrack::NumberOfVisibleNoteColumnsObservable), 1),
      mNumberOfVisibleEffectColumns(
          this, SourceOf<int>(document, &TSequencerTrack::NumberOfVisibleEffectColumnsObservable),
          1),
      mVolumeColumnIsVisible(
          this, SourceOf<bool>(document, &TSequencerTrack::VolumeColumnVisibleObservable), true),
      mPanningColumnIsVisible(
          this, SourceOf<bool>(document, &TSequencerTrack::PanningColumnVisibleObservable)),
      mDelayColumnIsVisible(
          this, SourceOf<bool>(document, &TSequencerTrack::DelayColumnVisibleObservable)),
      mSampleEffectColumnIsVisible(
          this, SourceOf<bool>(document, &TSequencerTrack::SampleEffectColumnVisibleObservable)),
      mpDeviceChain(new TPlayerDspDeviceChain()) {
  if (!IsSendTrack()) {
    for (int32_t column = 0; column < kNoteColumns; ++column) {
      mNoteColumnPlayers[column] = sColumnPlayerMaker ? sColumnPlayerMaker(song, this, column)
                                                      : new TPlayerTrackColumnPlayer(column);
    }
    mpPluginDevicePlayer = new TPlayerTrackPluginDevicePlayer();
    mpMidiDevicePlayer = new TPlayerTrackMidiDevicePlayer();
  }
}

TPlayerTrack::~TPlayerTrack() { DetachAll(); }

TPlayerTrack* TPlayerTrack::ParentGroup() const {
  const int32_t level = mGroupNestingLevel.Value();
  if (level <= 0 || !mpSong) {
    return nullptr;
  }
  for (int32_t i = mIndex + 1; i < mpSong->TrackCount(); ++i) {
    TPlayerTrack* pTrack = mpSong->Track(i);
    if (pTrack->Kind() == TSequencerTrack::kGroup &&
        pTrack->mGroupNestingLevel.Value() == level - 1) {
      return pTrack;
    }
  }
  return nullptr;
}

bool TPlayerTrack::IsMutedByState() const {
  for (const TPlayerTrack* pTrack = this; pTrack; pTrack = pTrack->ParentGroup()) {
    if (pTrack->mEffectiveState.Value() != 0) {
      return true;
    }
  }
  return false;
}

TPlayerTrackColumnPlayer* TPlayerTrack::NoteColumnPlayer(int32_t column) const {
  if (column < 0 || column >= kNoteColumns) {
    return nullptr;
  }
  return mNoteColumnPlayers[column].Get();
}

// A send track plays no notes: what it is given is released at once.
void TPlayerTrack::SetNoteColumnPlayer(int32_t column, TPlayerTrackColumnPlayer* player) {
  const TPtr<TPlayerTrackColumnPlayer> pPlayer(player);
  if (column >= 0 && column < kNoteColumns && !IsSendTrack()) {
    mNoteColumnPlayers[column] = pPlayer;
  }
}

void TPlayerTrack::SetMidiDevicePlayer(TPlayerTrackMidiDevicePlayer* player) {
  const TPtr<TPlayerTrackMidiDevicePlayer> pPlayer(player);
  if (!IsSendTrack()) {
    mpMidiDevicePlayer = pPlayer;
  }
}

void TPlayerTrack::SetPluginDevicePlayer(TPlayerTrackPluginDevicePlayer* player) {
  const TPtr<TPlayerTrackPluginDevicePlayer> pPlayer(player);
  if (!IsSendTrack()) {
    mpPluginDevicePlayer = pPlayer;
  }
}

void TPlayerTrack::SetDeviceChain(TPlayerDspDeviceChain* chain) {
  mpDeviceChain = chain ? chain : new TPlayerDspDeviceChain();
}

bool TPlayerTrack::HasActiveColumns() const {
  for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
    if (pPlayer && (pPlayer->HasActiveVoices() || pPlayer->RunsPhrase())) {
      return true;
    }
  }
  return false;
}

void TPlayerTrack::SetSampleRate(int32_t rate) {
  mpDeviceChain->SetSampleRate(rate);
  for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
    if (pPlayer) {
      pPlayer->SetSampleRate(rate);
    }
  }
}

void TPlayerTrack::SetBlockSize(int32_t frames) { mpDeviceChain->SetBlockSize(frames); }

void TPlayerTrack::Reset() {
  mpDeviceChain->Reset();
  for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
    if (pPlayer) {
      pPlayer->Reset();
    }
  }
  if (mpPluginDevicePlayer) {
    mpPluginDevicePlayer->Reset();
  }
  if (mpMidiDevicePlayer) {
    mpMidiDevicePlayer->Reset();
  }
}

}  // namespace velmora
