#pragma once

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
