/*
 * Replaces the playback engine in tests. Creating the object registers it as the instance, so code
 * that asks for the engine reaches it, and the getters answer from public fields that a test may
 * set at any time. Requests to move playback are only recorded in call order; they do not change
 * what the getters report.
 */
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "model/playback/PlayerEngineAccess.h"

namespace velmora {

// An engine whose answers the test sets and that writes down where it is
// asked to move playback; the instance's engine while it lives.
class TFakeEngine : public TPlayerEngineAccess {
 public:
  // Use one at a time: a second would take over the instance, and the first to be destroyed would
  // leave it null.
  TFakeEngine() { SetInstance(this); }
  ~TFakeEngine() override { SetInstance(nullptr); }

  bool IsRunning() const override { return mRunning; }
  int32_t NumOutputPairs() const override { return mOutputPairs; }
  bool IsPlaying() const override { return mPlaying; }
  // Shares its field with IsPlaying, so the two answers cannot differ.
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
  void SetPlaybackSequencePosition(int32_t position, bool atLine) override {
    mSequencePositions.push_back({position, atLine});
  }
  TSequenceRange ClampLoopToSequence(int32_t sequenceLength) const override {
    // Without a loop or a sequence the result is the empty range; a length of 0 would otherwise
    // give the position -1.
    if (mLoop.IsEmpty() || sequenceLength <= 0) {
      return {};
    }
    // Both ends are cut to the last position: the loop 1 to 4 becomes 1 to 2 for length 3, and 0
    // to 0 for length 1.
    return {std::min(mLoop.mFirst, sequenceLength - 1), std::min(mLoop.mLast, sequenceLength - 1)};
  }
  void PostUpdateAutomationState() override { ++mAutomationUpdates; }
  bool RestrictsMidiSends() const override { return mRestrictsMidiSends; }

  using TMoves = std::vector<std::pair<int, bool>>;

  bool mRunning = false;
  int mOutputPairs = 0;
  bool mPlaying = false;
  bool mStateByte = false;
  int mLoopCoefficient = 4;
  int mPlayingLine = 0;
  TSequenceRange mLoop{1, 4};
  TMoves mPlaybackLines;
  TMoves mSequencePositions;
  int mAutomationUpdates = 0;
  bool mRestrictsMidiSends = false;
};

}  // namespace velmora
