#include "player/engine/PlayerGlobalSongData.h"

#include <algorithm>

#include "model/playback/PlayerPrefs.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

TPlayerGlobalSongData::TPlayerGlobalSongData(TPlayerSong* playerSong,
                                             TGlobalSongData* globalSongData)
    : mpGlobalSongData(globalSongData),
      mpPlayerSong(playerSong),
      mPlaying(this, nullptr, false),
      mPlayMode(this, &globalSongData->PlayModeObservable()),
      mEditMode(this, &globalSongData->EditModeObservable()),
      mOctave(this, &globalSongData->Octave()),
      mBeatsPerMin(this, &globalSongData->BeatsPerMin()),
      mLinesPerBeat(this, &globalSongData->LinesPerBeat()),
      mTicksPerLine(this, &globalSongData->TicksPerLine()),
      mSignatureNumerator(this, &globalSongData->SignatureNumerator()),
      mSignatureDenominator(this, &globalSongData->SignatureDenominator()),
      mShuffleIsActive(this, &globalSongData->ShuffleIsActive()),
      mGlobalTrackHeadroom(this, &globalSongData->GlobalTrackHeadroom()),
      mPlaybackEngineVersion(this, &globalSongData->PlaybackEngineVersion()),
      mSampleOffsetCompatibilityMode(this, &globalSongData->SampleOffsetCompatibilityMode()),
      mPitchEffectsCompatibilityMode(this, &globalSongData->PitchEffectsCompatibilityMode()),
      mAdjustVstTempoWithTPL(this, &globalSongData->AdjustVstTempoWithTPL()) {
  TObservableList<TObservableBaseType<int>>& amounts = globalSongData->ShuffleAmounts();
  amounts.ChangedObservable().AddObserver(this, &TPlayerGlobalSongData::ShuffleAmountsChanged);
  // A list read anew from a file changes by removals and additions.
  amounts.AnyChangeObservable().AddObserver(this, &TPlayerGlobalSongData::ShuffleAmountsChanged);
  CopyShuffleAmounts();
}

TPlayerGlobalSongData::~TPlayerGlobalSongData() {
  // Detached before the copies go, so no late notice reaches them.
  DetachAll();
}

void TPlayerGlobalSongData::ShuffleAmountsChanged(TObservable* sender, int kind) {
  if (kind == kNotifyAfterChange) {
    CopyShuffleAmounts();
  }
}

// The document keeps four amounts; a list of another length (a broken
// file) fills what it has, and never more than the four.
void TPlayerGlobalSongData::CopyShuffleAmounts() {
  const TObservableList<TObservableBaseType<int>>& amounts = mpGlobalSongData->ShuffleAmounts();
  const int32_t count = std::min(amounts.Count(), kShuffleAmounts);
  for (int32_t i = 0; i < count; ++i) {
    mShuffleAmounts[i] = amounts.Value(i);
  }
}

void TPlayerGlobalSongData::SetPlaying(bool playing) { mPlaying.mValue = playing; }

void TPlayerGlobalSongData::SetPlayMode(int32_t mode) {
  mpGlobalSongData->PlayModeObservable().SetValue(mode);
}

void TPlayerGlobalSongData::SetBpm(float bpm, bool automation) {
  mpGlobalSongData->BeatsPerMin().SetValue(bpm);
}

void TPlayerGlobalSongData::SetLinesPerBeat(int32_t lines) {
  mpGlobalSongData->LinesPerBeat().SetValue(lines);
}

void TPlayerGlobalSongData::SetTicksPerLine(int32_t ticks) {
  mpGlobalSongData->TicksPerLine().SetValue(ticks);
}

void TPlayerGlobalSongData::SetSignatureNumerator(int32_t numerator) {
  mpGlobalSongData->SignatureNumerator().SetValue(numerator);
}

void TPlayerGlobalSongData::SetSignatureDenominator(int32_t denominator) {
  mpGlobalSongData->SignatureDenominator().SetValue(denominator);
}

void TPlayerGlobalSongData::SetShuffleIsActive(bool on) {
  mpGlobalSongData->ShuffleIsActive().SetValue(on);
}

bool TPlayerGlobalSongData::IsFollowingPlayer() const {
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  if (!prefs || !prefs->mFollowPlayer.Value()) {
    return false;
  }
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  const bool stopped = !engine || !engine->IsPlayingFlag();
  return !(mEditMode.Value() && stopped);
}

}  // namespace velmora
