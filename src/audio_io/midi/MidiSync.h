#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "dsp/library/Followers.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// A ring of the last twelve values of the MIDI sync agent.
class TRingBuffer : public TReferenceCountable {
 public:
  static constexpr int kSize = 12;

  TRingBuffer();

  int mPosition = 0;
  bool mFlag = false;
  TArray<float> mValues;
};

class TPlayerEngine;

// Follows incoming MIDI sync for the player: a follower smoothed by the
// preference "mSyncInSmoothing" (as a time at 100 steps per second), a ring
// of the last values and the engine it serves. Its notifications come in the
// role "MIDI".
class TMidiSyncAgent : public TSingleton<TMidiSyncAgent>, public TObserver {
 public:
  // Observes the smoothing of the instance's MIDI layer, when there is one.
  TMidiSyncAgent();

  TPlayerEngine* PlayerEngine() const { return mpPlayerEngine; }
  // Null when the engine goes.
  void SetPlayerEngine(TPlayerEngine* engine) { mpPlayerEngine = engine; }

  const TAttackReleaseFollower& Follower() const { return mFollower; }
  TRingBuffer& Ring() { return *mpRing; }

  // The measurements the follower is fed with; nothing reads them yet.
  int64_t mLastTick = 0;
  int mTickCount = 0;
  float mInterval = 20.0f;

 private:
  void SmoothingChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TRingBuffer> mpRing;
  TAttackReleaseFollower mFollower;
  TPlayerEngine* mpPlayerEngine = nullptr;
};

// The transport sync with Jack, which this platform doesn't have: it never
// is active, so the player neither follows nor drives it.
class TJackTransport : public TSingleton<TJackTransport>, public TObserver {
 public:
  TJackTransport() : TObserver(kThreadRoleGui) {}

  bool IsActive() const { return false; }
};

}  // namespace velmora
