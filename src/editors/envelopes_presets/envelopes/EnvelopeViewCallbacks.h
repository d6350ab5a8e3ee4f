#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/threads/WeakPtr.h"
#include "model/devices/Envelope.h"

namespace velmora {

class TEnvelopeView;
class TView;

// Where an envelope is playing: kind 0 (the playing position) or 1 (a
// single marker), in time units.
struct TEnvelopePlayingPos {
  int32_t mKind = 0;
  float mPosition = 0.0f;

  bool operator==(const TEnvelopePlayingPos& other) const = default;
};

// What every snapping of envelope points shares. The time: the nearest
// multiple of the step (halves away from zero; a step of 1 or less keeps
// it), inside 0 .. last.
inline int32_t SnapEnvelopeTime(int32_t time, int32_t step, int32_t last) {
  const int32_t half = step / 2;
  const int32_t snapped = step > 1 ? (time + (time < 0 ? -half : half)) / step * step : time;
  return std::clamp(snapped, 0, std::max(last, 0));
}
// The value: the nearest of `divisions` equal steps of 0 .. 1 (halves away
// from zero), inside 0 .. 1. A count of 0 or less snaps nothing: a stored
// count is not checked, and 1 / 0 would write no number into the envelope.
inline float SnapEnvelopeValue(float value, int32_t divisions) {
  if (divisions <= 0) return value;
  const float d = float(divisions);
  return std::clamp(std::round(value * d) / d, 0.0f, 1.0f);
}

// The hooks an owner plugs into an envelope view, each a function with its
// context; all empty at first. The rows and graphs read them directly.
class TEnvelopeViewCallbacks : public TWeakReferenceable {
 public:
  // The owner may create an envelope and show it.
  using TCreateEnvelope = void (*)(void* context, TEnvelope* envelope, TEnvelopePoint point);
  // The owner removes the envelope that lost its last point.
  using TEnvelopeEmptied = void (*)(void* context, TEnvelope* envelope, TEnvelopeView* view);
  using TEditPoint = void (*)(void* context, TEnvelope* envelope);
  // May move the point and replace the time step by the owner's.
  using TSnap = void (*)(void* context, TEnvelope* envelope, TEnvelopePoint& point,
                         int32_t& step);
  // Kind 0: start picked, 1: end picked, 2: the line is complete.
  using TLine = void (*)(void* context, int32_t kind, TView* content, int32_t flags);
  // Fills up to `capacity` positions and answers their count; called on
  // the graphs' timer, so it must not allocate.
  using TPlayingPositions = int32_t (*)(void* context, TEnvelope* envelope,
                                        TEnvelopePlayingPos* positions, int32_t capacity);

  TCreateEnvelope mCreateEnvelope = nullptr;
  void* mpCreateEnvelopeContext = nullptr;
  TEnvelopeEmptied mEnvelopeEmptied = nullptr;
  void* mpEnvelopeEmptiedContext = nullptr;
  TEditPoint mEditPointTime = nullptr;
  void* mpEditPointTimeContext = nullptr;
  TEditPoint mEditPointValue = nullptr;
  void* mpEditPointValueContext = nullptr;
  TSnap mSnap = nullptr;
  void* mpSnapContext = nullptr;
  TLine mLine = nullptr;
  void* mpLineContext = nullptr;
  TPlayingPositions mPlayingPositions = nullptr;
  void* mpPlayingPositionsContext = nullptr;
  bool mLineToolAllowed = false;

  // The snap hook's point and step; both unchanged without a hook.
  void Snap(TEnvelope* envelope, TEnvelopePoint& point, int32_t& step) const {
    if (mSnap) mSnap(mpSnapContext, envelope, point, step);
  }
};

}  // namespace velmora
