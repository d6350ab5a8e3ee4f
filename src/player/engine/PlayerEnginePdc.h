#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioObject.h"
#include "player/engine/AudioValue.h"

namespace velmora {

class TPlayerEngine;
class TPlayerSong;
class TPlayerTrack;

// Delay compensation: aligns everything that reaches the outputs when
// devices, plug-in instruments and sample effect chains report latency,
// and realises the tracks' delays. Per track it sets the delay lines, the
// compensation offset its events wait, the delays of its send and routing
// devices and the time offsets of its devices; the longest path plus the
// largest instrument latency is what the host is told.
//
// The delay lines get their memory only outside the audio thread: on the
// audio thread a recomputation whose results would change a delay line is
// handed to the GUI role, which applies it while the audio thread is held
// off; results that change only plain values apply at once.
class TPlayerEnginePdc : public TAudioObject {
 public:
  TPlayerEnginePdc(TPlayerEngine* engine, TPlayerSong* playerSong);
  ~TPlayerEnginePdc() override;

  bool IsEnabled() const { return mEnabled.Value(); }

  // ---- requests, from any role that notifies the engine
  void RequestTrackDelayUpdate() { mTrackDelaysPending.store(true); }
  void RequestUpdate() {
    mRecomputePending.store(true);
    mTrackDelaysPending.store(true);
  }
  void RequestRecompute() { mRecomputePending.store(true); }
  // Both flags in one test: nearly always nothing is pending.
  bool IsPending() const { return mRecomputePending.load() | mTrackDelaysPending.load(); }

  // Block start: what is pending (nearly always nothing, seen inline).
  void ApplyPending() {
    if (IsPending()) {
      ApplyPendingNow();
    }
  }
  // What is pending, when on the audio thread (asking the latency does it).
  void ApplyPendingOnAudioThread() {
    if (IsPending() && OnAudioThread()) [[unlikely]] {
      ApplyOnAudioThread();
    }
  }
  // Everything anew (a new sample rate).
  void RecomputeAll();

  // Frames; on the audio thread what is pending is applied first, other
  // threads read the last results.
  int32_t Latency(bool includeExtra = true);
  float LatencyMs(bool includeExtra = true);
  double LatencyBeats();
  // The frames negative track delays add.
  int32_t ExtraLatency() const { return mExtraLatency.load(); }

  // ---- the path computations; scratch holds one entry per track, -1
  // where not yet known
  int32_t MaxInstrumentLatency() const;
  int32_t PathLatency(int32_t track, int32_t* scratch) const;
  int32_t MaxPathLatency(int32_t* scratch) const;
  int32_t Compensation(int32_t track, int32_t* scratch) const;

  // What a pass did: whether it would change any delay line.
  enum TPassMode : int32_t { kCheckLines, kApply };

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  void ApplyPendingNow();
  class TApplyInGuiCommand;
  // The pass over the song; in kCheckLines mode nothing is written and the
  // answer is whether a delay line would change.
  bool Recompute(TPassMode mode);
  bool UpdateTrackDelays(TPassMode mode);
  bool SetDeviceTimeOffsets(TPlayerTrack& track, int32_t base, TPassMode mode);
  // Runs both passes where memory may be had (not the audio thread).
  void ApplyEverywhere(bool recompute, bool trackDelays);
  bool OnAudioThread() const;
  void ApplyOnAudioThread();

  TPlayerEngine* mpEngine;
  TPlayerSong* mpSong;
  TAudioValue<bool> mEnabled;
  std::atomic<int32_t> mTotalLatency{0};
  std::atomic<int32_t> mExtraLatency{0};
  std::atomic<bool> mRecomputePending{false};
  std::atomic<bool> mTrackDelaysPending{false};
  // A command to the GUI role is on its way: the audio thread waits for it
  // rather than sending another.
  std::atomic<bool> mGuiApplyPosted{false};
};

}  // namespace velmora
