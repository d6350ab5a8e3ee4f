#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"
#include "player/engine/prefs/PlayerEngineAccess.h"

namespace velmora {

// A song of tracks, patterns and global data with a column cursor, as the
// song root answers for them: the cursor is kept as a column and a place in
// it, fields as the selected track's pattern track in pattern 0 lays them
// out.
class TFakeSong : public TDocumentRoot, public TSongAccess {
 public:
  TFakeSong();
  ~TFakeSong() override;

  // ---- the time line has no tracks of its own
  int TimelineTrackCount() const override { return 0; }
  TTrack* TimelineTrack(int) const override { return nullptr; }
  TObservableBaseType<double>& TimelineLength() override { return mTimelineLength; }

  int TrackCount() const override { return mpTracks->NodeCount(); }
  TTrack* Track(int index) const override { return mpTracks->At(index); }
  int SelectedTrackIndex() const override { return mSelectedTrack; }
  void SetSelectedTrackIndex(int index) override { mSelectedTrack = index; }
  TSequencerTrack* MasterTrack() const override;
  int PreviousVisibleTrackIndex(int index) const override;
  TGlobalSongData* GlobalSongData() const override { return mpGlobalSongData.Get(); }

  TPatternPool* PatternPool() const override { return mpPatternPool.Get(); }
  TPatternSequence* PatternSequence() const override { return mpPatternSequence.Get(); }
  TObservable& SelectedTrackBang() override { return mSelectedTrackBang; }
  TSongPlayerEngine* PlayerEngine() const override { return nullptr; }

  void SetSelectedColumn(int position) override;
  int SelectedNoteColumnIndex() const override;
  int SelectedNoteColumn() const override;
  int SelectedEffectColumnIndex() const override;
  int SelectedEffectColumn() const override;
  void SelectNoteColumn(int column, int place) override;
  void SelectEffectColumn(int column, int place) override;
  int NoteColumnFieldPosition(int field) const override;
  int EffectColumnFieldPosition(int field) const override;

  // ---- building: tracks are appended and numbered, with their tracks in
  // every pattern
  template <typename TTrackClass>
  TTrackClass* AddTrack(const char16_t* name, int level = 0) {
    TPtr<TTrackClass> pTrack(new TTrackClass());
    pTrack->SetName(TString(name));
    pTrack->SetGroupNestingLevel(level);
    mpTracks->Append(pTrack.Get());
    pTrack->SetTrackIndex(TrackCount() - 1);
    mpPatternPool->InsertTrack(pTrack->Type(), TrackCount() - 1);
    return pTrack.Get();
  }
  void AddPatterns(int count);
  // The pattern's track plays another pattern's.
  void MakeAlias(int pattern, int track, int target);
  TPatternTrack& Lines(int pattern, int track) const;

  enum class TCursor { kPosition, kNoteColumn, kEffectColumn };
  TCursor mCursor = TCursor::kPosition;
  int mCursorColumn = 0;
  int mCursorPlace = 0;

 private:
  // Made before the parts, which observe them.
  TObservableBaseType<double> mTimelineLength;
  TObservableBang mSelectedTrackBang;
  int mSelectedTrack = 0;
  TPtr<TGlobalSongData> mpGlobalSongData;
  TPtr<TDocumentList<TSequencerTrack>> mpTracks;
  // The pool asks for the sequence when it is made.
  TPtr<TPatternSequence> mpPatternSequence;
  TPtr<TPatternPool> mpPatternPool;
};

// An engine whose answers the test sets; the instance's engine while it
// lives.
class TFakeEngine : public TPlayerEngineAccess {
 public:
  TFakeEngine() { SetInstance(this); }
  ~TFakeEngine() override { SetInstance(nullptr); }

  bool IsRunning() const override { return mRunning; }
  int32_t NumOutputPairs() const override { return mOutputPairs; }
  bool IsPlaying() const override { return mPlaying; }
  bool IsPlayingFlag() const override { return mPlaying; }
  bool StateByte() const override { return mStateByte; }
  float CurrentBpm() const override { return 125.0f; }
  int32_t LinesPerBeat() const override { return 4; }
  int32_t TicksPerLine() const override { return 12; }
  int32_t PlaybackSampleRate() const override { return 44100; }
  int32_t LoopCoefficient() const override { return mLoopCoefficient; }
  int32_t PlayingLineInPattern() const override { return mPlayingLine; }
  void SetPlaybackLine(int32_t line, bool atLine) override {
    mPlaybackLines.push_back({line, atLine});
  }
  void SetPlaybackSequencePosition(int32_t, bool) override {}
  TSequenceRange ClampLoopToSequence(int32_t) const override { return {}; }
  void PostUpdateAutomationState() override { ++mAutomationUpdates; }

  bool mRunning = false;
  int mOutputPairs = 0;
  bool mPlaying = false;
  bool mStateByte = false;
  int mLoopCoefficient = 4;
  int mPlayingLine = 0;
  std::vector<std::pair<int, bool>> mPlaybackLines;
  int mAutomationUpdates = 0;
};

// Registers the song model's classes once for the test program.
class TSongModelSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
};

}  // namespace velmora
