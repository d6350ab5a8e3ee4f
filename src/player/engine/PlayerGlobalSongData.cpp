/*
 * Gives the audio thread its own copies of the song's global values and carries its changes back
 * into the document. The constructor binds audio copies to the document's values; the shuffle
 * amounts form a list and are copied by hand. A setter called in the Audio role does not touch its
 * copy: WriteSong counts the write and posts it to the GUI role, and the copy follows through the
 * document's notice. The command then returns to the Audio role to take the count down, so the
 * counter is changed in that role alone.
 */
#include "player/engine/PlayerGlobalSongData.h"

#include <algorithm>

#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SequencerTrack.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// A value of the song written in the GUI role for the audio thread, which
// never takes the document's locks; back in the Audio role, after the
// notices of the write, it counts as done.
template <typename T>
class TSongValueWrite : public TCommand {
 public:
  TSongValueWrite(TPlayerGlobalSongData* data, TObservableBaseType<T>& value, T newValue)
      : mpData(data), mValue(value), mNewValue(newValue) {}
  // Runs twice, with mWritten telling the runs apart: first in the GUI role, where it writes and
  // posts itself on, then in the Audio role, where it only takes the count down.
  void Execute() override {
    if (mWritten) {
      mpData->SongWriteDone();
      return;
    }
    mWritten = true;
    mValue.SetValue(mNewValue);
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, this);
  }

 private:
  // Counted, because the second run still calls SongWriteDone on the object.
  TPtr<TPlayerGlobalSongData> mpData;
  TObservableBaseType<T>& mValue;
  T mNewValue;
  bool mWritten = false;
};

}  // namespace

template <typename T>
void TPlayerGlobalSongData::WriteSong(TObservableBaseType<T>& value, T newValue) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  // Outside the Audio role, or with no communicator to carry a command, the document is written
  // before this returns and nothing is counted.
  if (!InThreadRole(kThreadRoleAudio) || !communicator) {
    value.SetValue(newValue);
    return;
  }
  TPtr<TCommand> write(new TSongValueWrite<T>(this, value, newValue));
  if (write) {
    // Counted before posting, so the matching SongWriteDone cannot come first. Two writes in a row
    // make 2, and SongWritesInFlight stays true until both commands are back.
    ++mSongWritesInFlight;
    communicator->PostCommand(kThreadRoleGui, write.Get());
  }
}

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
  // The observers hear only of later changes, so the amounts already in the list are fetched once
  // here.
  CopyShuffleAmounts();
}

TPlayerGlobalSongData::~TPlayerGlobalSongData() {
  // Detached before the copies go, so no late notice reaches them.
  DetachAll();
}

void TPlayerGlobalSongData::ShuffleAmountsChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    CopyShuffleAmounts();
  }
}

// The document keeps four amounts; a list of another length (a broken
// file) fills what it has, and never more than the four.
void TPlayerGlobalSongData::CopyShuffleAmounts() {
  const TObservableList<TObservableBaseType<int>>& amounts = mpGlobalSongData->ShuffleAmounts();
  // With 2 amounts in the list, entries 0 and 1 are copied while 2 and 3 keep what they had; with
  // 6, the last two are left out.
  const int32_t count = std::min(amounts.Count(), kShuffleAmounts);
  for (int32_t i = 0; i < count; ++i) {
    mShuffleAmounts[i] = amounts.Value(i);
  }
}

// mPlaying has no document value behind it (nullptr in the constructor), so this store is the
// whole change.
void TPlayerGlobalSongData::SetPlaying(bool playing) { mPlaying.mValue = playing; }

void TPlayerGlobalSongData::SetPlayMode(int32_t mode) {
  WriteSong<int>(mpGlobalSongData->PlayModeObservable(), mode);
}

void TPlayerGlobalSongData::SetBpm(float bpm, bool automation) {
  WriteSong(mpGlobalSongData->BeatsPerMin(), bpm);
}

void TPlayerGlobalSongData::SetLinesPerBeat(int32_t lines) {
  WriteSong<int>(mpGlobalSongData->LinesPerBeat(), lines);
}

void TPlayerGlobalSongData::SetTicksPerLine(int32_t ticks) {
  WriteSong<int>(mpGlobalSongData->TicksPerLine(), ticks);
}

void TPlayerGlobalSongData::SetTrackRouting(TSequencerTrack* track, int32_t routing) {
  if (track) {
    WriteSong<int>(track->TrackRoutingObservable(), routing);
  }
}

void TPlayerGlobalSongData::SetSignatureNumerator(int32_t numerator) {
  WriteSong<int>(mpGlobalSongData->SignatureNumerator(), numerator);
}

void TPlayerGlobalSongData::SetSignatureDenominator(int32_t denominator) {
  WriteSong<int>(mpGlobalSongData->SignatureDenominator(), denominator);
}

void TPlayerGlobalSongData::SetShuffleIsActive(bool on) {
  WriteSong(mpGlobalSongData->ShuffleIsActive(), on);
}

bool TPlayerGlobalSongData::IsFollowingPlayer() const {
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  if (!prefs || !prefs->mFollowPlayer.Value()) {
    return false;
  }
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  // A missing engine counts as stopped. Edit mode while stopped gives false; edit mode while
  // playing, or no edit mode, gives true.
  const bool stopped = !engine || !engine->IsPlayingFlag();
  return !(mEditMode.Value() && stopped);
}

}  // namespace velmora
