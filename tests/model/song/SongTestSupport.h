#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "model/song/PatternLineContainer.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"
#include "player/engine/prefs/PlayerEngineAccess.h"

namespace velmora {

// The lines of one pattern's track, shown as the sequencer track lays its
// columns out (as the song's pattern tracks do).
class TFakePatternTrack : public TPatternLineContainer {
 public:
  explicit TFakePatternTrack(TSequencerTrack* track) : mpTrack(track) {}

  int NumberOfLines() const override { return 64; }
  void SetNumberOfLines(int) override {}
  int MinVisibleNoteColumns() const override { return 1; }
  int MaxVisibleNoteColumns() const override { return kMaxNoteColumns; }
  int NumberOfVisibleNoteColumns() const override { return mpTrack->NumberOfVisibleNoteColumns(); }
  void SetNumberOfVisibleNoteColumns(int count) override {
    mpTrack->SetNumberOfVisibleNoteColumns(count);
  }
  int MinVisibleEffectColumns() const override { return 0; }
  int MaxVisibleEffectColumns() const override { return kMaxEffectColumns; }
  int NumberOfVisibleEffectColumns() const override {
    return mpTrack->NumberOfVisibleEffectColumns();
  }
  void SetNumberOfVisibleEffectColumns(int count) override {
    mpTrack->SetNumberOfVisibleEffectColumns(count);
  }
  bool InstrumentColumnIsVisible() const override { return true; }
  void SetInstrumentColumnVisible(bool) override {}
  bool VolumeColumnIsVisible() const override { return mpTrack->VolumeColumnIsVisible(); }
  void SetVolumeColumnVisible(bool visible) override { mpTrack->SetVolumeColumnVisible(visible); }
  bool PanningColumnIsVisible() const override { return mpTrack->PanningColumnIsVisible(); }
  void SetPanningColumnVisible(bool visible) override { mpTrack->SetPanningColumnVisible(visible); }
  bool DelayColumnIsVisible() const override { return mpTrack->DelayColumnIsVisible(); }
  void SetDelayColumnVisible(bool visible) override { mpTrack->SetDelayColumnVisible(visible); }
  bool SampleEffectsColumnIsVisible() const override {
    return mpTrack->SampleEffectColumnIsVisible();
  }
  void SetSampleEffectsColumnVisible(bool visible) override {
    mpTrack->SetSampleEffectColumnVisible(visible);
  }
  bool IsEffectCommandValid(TPatternLineCharPair) const override { return true; }

 private:
  TSequencerTrack* mpTrack;
};

// A song of tracks and patterns with a column cursor, as the song root
// answers for them: the cursor is kept as a column and a place in it.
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

  void SetSelectedColumn(int position) override;
  int SelectedNoteColumnIndex() const override;
  int SelectedNoteColumn() const override;
  int SelectedEffectColumnIndex() const override;
  int SelectedEffectColumn() const override;
  void SelectNoteColumn(int column, int place) override;
  void SelectEffectColumn(int column, int place) override;
  int NoteColumnFieldPosition(int field) const override;
  int EffectColumnFieldPosition(int field) const override;

  int PatternCount() const override { return int(mPatterns.size()); }
  TPatternLineContainer* PatternTrackLines(int pattern, int track,
                                           bool throughAliases) const override;
  int EditLine() const override { return mEditLine; }

  // ---- building: tracks are appended and numbered; every pattern holds
  // one pattern track per track
  template <typename TTrackClass>
  TTrackClass* AddTrack(const char16_t* name, int level = 0) {
    TPtr<TTrackClass> pTrack(new TTrackClass());
    pTrack->SetName(TString(name));
    pTrack->SetGroupNestingLevel(level);
    mpTracks->Append(pTrack.Get());
    pTrack->SetTrackIndex(TrackCount() - 1);
    return pTrack.Get();
  }
  void AddPatterns(int count);
  // The pattern's track plays another pattern's (-1: none).
  void MakeAlias(int pattern, int track, int target) { mAliases[{pattern, track}] = target; }
  TFakePatternTrack& Lines(int pattern, int track) const { return *mPatterns[pattern][track]; }

  enum class TCursor { kPosition, kNoteColumn, kEffectColumn };
  TCursor mCursor = TCursor::kPosition;
  int mCursorColumn = 0;
  int mCursorPlace = 0;
  int mEditLine = 0;

 private:
  const TFakePatternTrack* SelectedLines() const;

  TObservableBaseType<double> mTimelineLength;
  TPtr<TDocumentList<TSequencerTrack>> mpTracks;
  int mSelectedTrack = 0;
  std::vector<std::vector<TPtr<TFakePatternTrack>>> mPatterns;
  std::map<std::pair<int, int>, int> mAliases;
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
