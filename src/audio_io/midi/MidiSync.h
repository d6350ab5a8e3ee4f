#pragma once

#include "document/observables/Observable.h"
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

// The transport sync with Jack, which this platform doesn't have: it never
// is active, so the player neither follows nor drives it.
class TJackTransport : public TSingleton<TJackTransport>, public TObserver {
 public:
  TJackTransport() : TObserver(kThreadRoleGui) {}

  bool IsActive() const { return false; }
};

}  // namespace velmora
