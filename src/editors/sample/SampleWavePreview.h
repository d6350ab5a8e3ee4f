#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/threads/Command.h"

namespace velmora {

class TPlayerSample;
class TPlayerSong;

// The engine's copy of a sample of an instrument (-1 and -2 are the song's
// prehear instruments); null where the player holds none.
TPlayerSample* PlayerSampleOf(TPlayerSong& song, int32_t instrument, int32_t sample);

// The preview of one waveform view as the Audio role plays it. The
// commands hold this, never the view, so a view that goes while they are
// pending is never touched, and each view (so each plug-in instance) has
// its own: one instance's preview cannot cancel another's stop. Written in
// the Audio role only; the GUI reads mPlaying.
class TSampleWavePreviewState : public TReferenceCountable {
 public:
  std::atomic<int32_t> mTrack{0};
  std::atomic<int32_t> mColumn{0};
  std::atomic<bool> mPlaying{false};
  // Counts the triggers and stops the Audio role ran; a scheduled stop
  // from an older count was cancelled by them.
  uint32_t mGeneration = 0;
};

// The played range of a trigger and where it plays, read from the document
// sample and the preferences in the GUI role.
struct TSamplePreviewRange {
  int32_t mStart = 0;
  int32_t mEnd = 0;
  // A whole looped sample keeps looping for at least two seconds.
  bool mLooped = false;
  float mPanning = 0.5f;
  // Plays on the master track rather than the current one.
  bool mOnMaster = true;
};

// Starts the sample as a direct preview note and schedules its end where
// the played range ends. Audio role; from the command pools.
class TSampleWaveViewTriggerSampleCommand : public TCommand {
 public:
  TSampleWaveViewTriggerSampleCommand(TSampleWavePreviewState* state, int32_t instrument,
                                      int32_t sample, bool selectionOnly,
                                      const TSamplePreviewRange& range);
  void Execute() override;

  // Output frames that `frames` frames of the sample last at its own rate
  // (or its beat-synced speed) with no transpose.
  static int64_t PlayedFrames(const TPlayerSample& sample, int64_t frames, int32_t engineRate,
                              double framesPerLine);

 private:
  TPtr<TSampleWavePreviewState> mpState;
  int32_t mInstrumentIndex;
  int32_t mSampleIndex;
  bool mSelectionOnly;
  TSamplePreviewRange mRange;
};

// Ends a view's preview. A stop the GUI posts runs at once and cancels
// the scheduled ones; a trigger's scheduled stop does nothing once a newer
// trigger or stop ran.
class TSampleWaveViewStopSampleCommand : public TCommand {
 public:
  explicit TSampleWaveViewStopSampleCommand(TSampleWavePreviewState* state);
  TSampleWaveViewStopSampleCommand(TSampleWavePreviewState* state, uint32_t generation);
  void Execute() override;

  // Audio role.
  bool IsCancelled() const;

 private:
  TPtr<TSampleWavePreviewState> mpState;
  bool mScheduled;
  uint32_t mGeneration;
};

}  // namespace velmora
