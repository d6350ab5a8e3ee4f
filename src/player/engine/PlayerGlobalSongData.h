#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/ReferenceCountable.h"
#include "model/song/GlobalSongData.h"
#include "player/engine/AudioValue.h"

namespace velmora {

class TSequencerTrack;

class TPlayerSong;

// The audio side's copy of the song's global data: tempo, timing,
// signature, shuffle, modes and the compatibility switches, read by the
// audio thread every block without touching the document. It is also the
// way back: its setters write the document, whose notification brings the
// value back to the copy in the Audio role. Owned by the player song.
class TPlayerGlobalSongData : public TAudioObject {
 public:
  static constexpr int32_t kShuffleAmounts = 4;

  TPlayerGlobalSongData(TPlayerSong* playerSong, TGlobalSongData* globalSongData);
  ~TPlayerGlobalSongData() override;

  TGlobalSongData* GlobalSongData() const { return mpGlobalSongData.Get(); }
  TPlayerSong* PlayerSong() const { return mpPlayerSong; }

  // Each writes the document: at once in other roles, from the Audio role
  // through the GUI role. The song document keeps no playing state: that
  // copy is set directly.
  void SetPlaying(bool playing);
  void SetPlayMode(int32_t mode);
  // The automation flag tells tempo changes of automation from others; the
  // document's value is written the same way for both.
  void SetBpm(float bpm, bool automation);
  void SetLinesPerBeat(int32_t lines);
  void SetTicksPerLine(int32_t ticks);
  void SetSignatureNumerator(int32_t numerator);
  void SetSignatureDenominator(int32_t denominator);
  void SetShuffleIsActive(bool on);
  // A routing command's new routing of a track, the same way.
  void SetTrackRouting(TSequencerTrack* track, int32_t routing);

  // Audio role: writes of the Audio role not yet through the GUI role, so
  // that their notices coming back are known as the engine's own.
  bool SongWritesInFlight() const { return mSongWritesInFlight > 0; }
  void SongWriteDone() { --mSongWritesInFlight; }

  // The player preference "follow player" is on, unless the song is being
  // edited while the engine stands still.
  bool IsFollowingPlayer() const;

  // The shuffle amounts for the tick time counter, which keeps pointers to
  // them and to the switch.
  const int32_t* ShuffleAmounts() const { return mShuffleAmounts; }
  const bool* ShuffleSwitch() const { return &mShuffleIsActive.mValue; }

 private:
  // The document first: it outlives the copies of its values.
  TPtr<TGlobalSongData> mpGlobalSongData;
  TPlayerSong* mpPlayerSong;

 public:
  TAudioValue<bool> mPlaying;
  TAudioValue<int> mPlayMode;
  TAudioValue<bool> mEditMode;
  TAudioValue<int> mOctave;
  TAudioValue<float> mBeatsPerMin;
  TAudioValue<int> mLinesPerBeat;
  TAudioValue<int> mTicksPerLine;
  TAudioValue<int> mSignatureNumerator;
  TAudioValue<int> mSignatureDenominator;
  TAudioValue<bool> mShuffleIsActive;
  TAudioValue<float> mGlobalTrackHeadroom;
  TAudioValue<int> mPlaybackEngineVersion;
  TAudioValue<bool> mSampleOffsetCompatibilityMode;
  TAudioValue<bool> mPitchEffectsCompatibilityMode;
  TAudioValue<bool> mAdjustVstTempoWithTPL;

 private:
  template <typename T>
  void WriteSong(TObservableBaseType<T>& value, T newValue);
  void ShuffleAmountsChanged(TObservable* sender, TNotificationKind kind);
  void CopyShuffleAmounts();

  int32_t mShuffleAmounts[kShuffleAmounts] = {0, 0, 0, 0};
  int32_t mSongWritesInFlight = 0;
};

}  // namespace velmora
