/*
 * Keeps one engine pointer per instance in a global slot, whose number is allocated once and used
 * by both the getter and the setter.
 */
#include "model/playback/PlayerEngineAccess.h"

#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

int32_t TPlayerEngineAccess::Slot() {
  static const int32_t sSlot = AllocateGlobalSlot();
  return sSlot;
}

TPlayerEngineAccess* TPlayerEngineAccess::Instance() {
  return static_cast<TPlayerEngineAccess*>(GetGlobalSlot(Slot()));
}

void TPlayerEngineAccess::SetInstance(TPlayerEngineAccess* engine) {
  SetGlobalSlot(Slot(), engine);
}

}  // namespace velmora
