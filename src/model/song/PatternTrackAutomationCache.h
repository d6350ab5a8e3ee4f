#pragma once

#include "foundation/memory/ReferenceCountable.h"
#include "model/song/PatternLine.h"

namespace velmora {

class TPatternTrack;

// Where each effect command occurs in a pattern track, kept current as
// lines change, telling its owner when a command comes into the track or
// leaves it. For now it keeps no map: the track calls it where it must,
// and it reports nothing.
class TPatternTrackAutomationCache : public TReferenceCountable {
 public:
  using TCommandChangedFunction = void (*)(void* context, TPatternTrack* track,
                                           TPatternLineCharPair code);

  void SetCommandChangedCallback(void* context, TCommandChangedFunction function) {
    mpContext = context;
    mpFunction = function;
  }
  void Rebuild() {}
  // The column's effect command before and after a line change.
  void UpdateCommand(int /*column*/, const TPatternLineEffectColumn& /*before*/,
                     const TPatternLineEffectColumn& /*after*/) {}

 private:
  void* mpContext = nullptr;
  TCommandChangedFunction mpFunction = nullptr;
};

}  // namespace velmora
