#include "audio_io/midi/MidiSync.h"

#include "audio_io/midi/MidiIO.h"

namespace velmora {

TRingBuffer::TRingBuffer() {
  mValues.SetSize(kSize);
  for (int i = 0; i < kSize; ++i) {
    mValues[i] = 0.0f;
  }
}

namespace {

// The follower steps 100 times a second.
constexpr double kFollowerRate = 100.0;
constexpr double kFollowerStart = 20.0;

}  // namespace

TMidiSyncAgent::TMidiSyncAgent() : TObserver(kThreadRoleMidi), mpRing(new TRingBuffer) {
  mFollower.SetValue(kFollowerStart);
  if (TMidiIO* layer = TMidiIO::Instance()) {
    layer->mSyncInSmoothing.AddObserver(this, &TMidiSyncAgent::SmoothingChanged);
  }
}

void TMidiSyncAgent::SmoothingChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) {
    return;
  }
  // A smoothing of no time or less (a broken preference) would make the
  // follower run away: the coefficients stay as they are.
  const int smoothing = static_cast<TObservableBaseType<int>*>(sender)->Value();
  if (smoothing <= 0) {
    return;
  }
  mFollower.SetAttack(smoothing, kFollowerRate);
  mFollower.SetRelease(smoothing, kFollowerRate);
}

}  // namespace velmora
