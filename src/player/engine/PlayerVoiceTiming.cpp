#include "player/engine/PlayerVoiceTiming.h"

#include "model/devices/PlaybackEngineVersions.h"

namespace velmora {

TPlayerVoiceTiming TPlayerVoiceTiming::Make(bool compatibility, double linesPerBeat,
                                            double songTicks, double lineFrames,
                                            double sampleRate, int32_t engineVersion) {
  double ticks;
  if (engineVersion >= kEngineVersionNewTiming) {
    ticks = (compatibility ? 24.0 : 256.0) / linesPerBeat;
  } else {
    ticks = compatibility ? songTicks : songTicks * 256.0 / 24.0;
  }
  return {ticks, lineFrames / ticks, ticks / lineFrames, ticks / songTicks, sampleRate};
}

}  // namespace velmora
