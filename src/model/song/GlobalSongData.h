#pragma once

#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableListTemplate.h"

namespace velmora {

// The song-wide settings: timing, shuffle, title and comments, the switches
// that keep older songs sounding as they did, the counters that name new
// samples, and the unsaved edit and play modes. The player, the song time
// and the pattern tracks follow it through its observables.
class TGlobalSongData : public TDocumentNode {
 public:
  enum class TPlayMode : int { kSong = 0, kPattern = 1 };
  struct TPlayModeNames {
    static void Names(TList<TString>& names);
  };
  using TObservablePlayMode = TObservableEnum<TPlayMode, TPlayModeNames>;

  TGlobalSongData();
  ~TGlobalSongData() override;

  // A file without "AdjustVstTempoWithTPL" reads as one made with it on.
  void LoadingBegins() override;
  // Saves the loop coefficient the player uses.
  void SavingBegins() override;

  // Whether moving the sequence position moves playback: the player
  // follows, or the sequencer is not detached from it.
  static bool IsSequencerCoupledToPlayback();
  // While the player follows: the edit mode is off or the engine plays.
  bool EditBlockedWhilePlaying() const;

  // A multiple of 5 from 80 to 155, drawn anew for each new node.
  static float RandomDefaultTempo();
  // -6 dB as a linear gain.
  static float DefaultGlobalTrackHeadroom();
  // The factor that scales the host's tempo for the ticks per line: 4 when
  // the adjustment is off, else 24, 12, 8 for 1, 2, 3 ticks and 4 beyond.
  static int TplFactor(int ticksPerLine, bool adjust);

  TObservableBaseType<int>& Octave() { return mOctave; }
  TObservableBaseType<int>& LoopCoeff() { return mLoopCoeff; }
  TObservableBaseType<float>& BeatsPerMin() { return mBeatsPerMin; }
  TObservableBaseType<int>& LinesPerBeat() { return mLinesPerBeat; }
  TObservableBaseType<int>& TicksPerLine() { return mTicksPerLine; }
  TObservableBaseType<int>& SignatureNumerator() { return mSignatureNumerator; }
  TObservableBaseType<int>& SignatureDenominator() { return mSignatureDenominator; }
  TObservableBaseType<bool>& ShuffleIsActive() { return mShuffleIsActive; }
  TObservableList<TObservableBaseType<int>>& ShuffleAmounts() { return mShuffleAmounts; }
  TObservableBaseType<TString>& SongName() { return mSongName; }
  TObservableBaseType<TString>& Artist() { return mArtist; }
  TObservableList<TObservableBaseType<TString>>& SongComments() { return mSongComments; }
  TObservableBaseType<bool>& ShowSongCommentsAfterLoading() {
    return mShowSongCommentsAfterLoading;
  }
  TObservableBaseType<bool>& ShowUsedAutomationsOnly() { return mShowUsedAutomationsOnly; }
  TObservableBaseType<bool>& SampleOffsetCompatibilityMode() {
    return mSampleOffsetCompatibilityMode;
  }
  TObservableBaseType<bool>& PitchEffectsCompatibilityMode() {
    return mPitchEffectsCompatibilityMode;
  }
  TObservableBaseType<bool>& AdjustVstTempoWithTPL() { return mAdjustVstTempoWithTPL; }
  TObservableBaseType<float>& GlobalTrackHeadroom() { return mGlobalTrackHeadroom; }
  TObservableBaseType<int>& PlaybackEngineVersion() { return mPlaybackEngineVersion; }
  TObservableBaseType<int>& RenderSelectionNameCounter() { return mRenderSelectionNameCounter; }
  TObservableBaseType<int>& RecordSampleNameCounter() { return mRecordSampleNameCounter; }
  TObservableBaseType<int>& NewSampleNameCounter() { return mNewSampleNameCounter; }

  TObservableBaseType<bool>& EditModeObservable() { return mEditMode; }
  TObservablePlayMode& PlayModeObservable() { return mPlayMode; }

 private:
  // Leaving the edit mode in a stopped song that the player follows puts
  // playback on the edit line.
  void OnEditModeChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<int> mOctave;
  TObservableBaseType<int> mLoopCoeff;
  TObservableBaseType<float> mBeatsPerMin;
  TObservableBaseType<int> mLinesPerBeat;
  TObservableBaseType<int> mTicksPerLine;
  TObservableBaseType<int> mSignatureNumerator;
  TObservableBaseType<int> mSignatureDenominator;
  TObservableBaseType<bool> mShuffleIsActive;
  TObservableList<TObservableBaseType<int>> mShuffleAmounts;
  TObservableBaseType<TString> mSongName;
  TObservableBaseType<TString> mArtist;
  TObservableList<TObservableBaseType<TString>> mSongComments;
  TObservableBaseType<bool> mShowSongCommentsAfterLoading;
  TObservableBaseType<bool> mShowUsedAutomationsOnly;
  TObservableBaseType<bool> mSampleOffsetCompatibilityMode;
  TObservableBaseType<bool> mPitchEffectsCompatibilityMode;
  // Read from files that hold it, never written: a song saved and loaded
  // again has it on.
  TObservableBaseType<bool> mAdjustVstTempoWithTPL;
  TObservableBaseType<float> mGlobalTrackHeadroom;
  TObservableBaseType<int> mPlaybackEngineVersion;
  TObservableBaseType<int> mRenderSelectionNameCounter;
  TObservableBaseType<int> mRecordSampleNameCounter;
  TObservableBaseType<int> mNewSampleNameCounter;

  // Not saved.
  TObservableBaseType<bool> mEditMode;
  TObservablePlayMode mPlayMode;
};

}  // namespace velmora
