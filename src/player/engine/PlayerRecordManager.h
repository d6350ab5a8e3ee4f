#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"
#include "model/song/RecordManager.h"
#include "model/song/RecordTakeFeed.h"
#include "player/engine/AudioValue.h"

namespace velmora {

class TPlayerSong;

// The Audio role's half of sampling the audio input into takes: it picks
// the configured input pair from every block, meters it, starts and stops
// takes on request (at once, or at the pattern's sync line), skips the
// input and output latency at a take's start and records it after the
// stop, and can route the input through a linked track's chain before it
// is recorded and heard. Captured frames leave through the take feed the
// GUI role built with the take, so recording allocates nothing here.
class TPlayerRecordManager : public TAudioObject {
 public:
  TPlayerRecordManager(TPlayerSong* song, TRecordManager* document);
  ~TPlayerRecordManager() override;
  // The player song goes: requests still on their way are dropped.
  void Detach();

  // ---- the engine and the mixer (Audio role, or the linked track's
  // render thread)
  // Once per render chunk, before the mixer renders it; the engine's input
  // and output pointers stand at the chunk.
  void ProcessBlock(int32_t frames);
  // The mixer's linked track: adds the input into the track's buffers and
  // answers true, so the track's own sound is not used. Inline: every track
  // asks each block, mostly while recording is off.
  bool MonitorIntoTrack(int32_t track, float* left, float* right, int32_t frames) {
    return MayMonitor() && MonitorInputIntoTrack(track, left, right, frames);
  }
  // False while recording is off: then no track is monitored.
  bool MayMonitor() const { return mActive.Value(); }
  // The linked track's output after its chain: recorded unless dry, then
  // heard when monitoring, else silenced.
  void TakeTrackOutput(float* left, float* right, int32_t frames);
  // `offset`: the line's first frame in the block about to be rendered;
  // a take that starts or stops there does so at that frame.
  void OnLineStart(int32_t line, bool playing, int32_t offset);
  // Playback starts (true) or stops (false).
  void OnTransportStop(bool starting);
  // The recording panel is shown and the track is the linked one.
  bool IsRecordingTrack(int32_t track) const;

  // ---- the countdown of synced takes: 1 and 0 unless takes sync to the
  // pattern; the countdown is -1 while stopped
  int32_t TakeLengthLines() const;
  int32_t LinesToSyncPoint() const;
  // Where the song plays: the pattern's lines, the line, and the block
  // loop.
  struct TSyncPlace {
    int32_t mLines = 0;
    int32_t mLine = 0;
    bool mLoopOn = false;
    int32_t mLoopStart = 0;
    int32_t mLoopLength = 1;
  };
  static int32_t TakeLengthLinesAt(const TSyncPlace& place);
  static int32_t LinesToSyncPointAt(const TSyncPlace& place);

  // ---- state (Audio role)
  bool IsArmed() const { return mArmed; }
  bool IsTakeRunning() const { return mRecording; }
  // Negative while the start's latency is still skipped, positive while
  // the stop's latency is still recorded.
  int32_t PendingFrames() const { return mPendingFrames; }

 private:
  bool MonitorInputIntoTrack(int32_t track, float* left, float* right, int32_t frames);
  // The pair's channels as the channel mode selects them: the left or
  // right channel on both sides, or both. False without such a pair.
  bool SelectInput(const float*& left, const float*& right) const;
  bool SyncsToPattern() const;
  TSyncPlace SyncPlace() const;
  // Milliseconds of input that left the outputs before it came back in.
  float TakeLatencyMs() const;
  int32_t LatencyFrames() const;
  // `offset` frames of the coming block still precede (start) or belong
  // to (stop) the take.
  void StartTake(int32_t offset = 0);
  void StopTake(int32_t offset = 0);
  // Starts the take when armed, else stops it.
  void FollowRequest(int32_t offset = 0);
  void RecordInput(const float* left, const float* right, int32_t frames);
  void PostStarted(bool started);
  // The slow peaks fall to half in a second.
  float MeterFallTime() const;
  void MeterMono(const float* samples, int32_t frames);
  void MeterStereo(const float* left, const float* right, int32_t frames);
  void PublishLevels();
  // The countdown members of the document, written in the GUI role when
  // they change.
  void WriteCountdown(int32_t takeLength, int32_t countdown);

  // In the Audio role, carried there from the thread that changed the
  // document: a new take's feed comes with its request.
  void OnRecordRequest(bool armed, TPtr<TRecordTakeFeed>& feed);
  void OnAbort(bool aborting);
  // The panel or the linked track changed: the mixer plans anew.
  void AudioValuesChanged(TObservable* source) override;
  // The changing thread: builds a take's feed and hands the request on.
  void OnRecordingChanged(TObservable* sender, TNotificationKind kind);
  void OnAbortingChanged(TObservable* sender, TNotificationKind kind);

  TPlayerSong* mpSong;
  TPtr<TRecordManager> mpDocument;
  // What an idle block reads and writes, kept together ahead of the rest.
  TPtr<TRecordTakeFeed> mpFeed;
  // Meter state: the fast levels, then the slow peaks, left and right.
  float mLevels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  TAudioValue<bool> mActive;
  TAudioValue<int> mInputPair;
  TAudioValue<int> mChannelMode;
  TAudioValue<int> mLinkedTrack;
  TAudioValue<int> mSyncMode;
  TAudioValue<int> mExtraLatencyMs;
  TAudioValue<bool> mCompensateLatency;
  TAudioValue<bool> mMonitor;
  TAudioValue<bool> mRecordDry;
  bool mArmed = false;
  bool mRecording = false;
  bool mAborting = false;
  int32_t mPendingFrames = 0;
  int32_t mWrittenTakeLength = -2;
  int32_t mWrittenCountdown = -2;
};

}  // namespace velmora
