#include "player/engine/PlayerVoiceTiming.h"

#include <algorithm>

#include "model/devices/PlaybackEngineVersions.h"

namespace velmora {

TPlayerVoiceTiming TPlayerVoiceTiming::Make(bool compatibility, double linesPerBeat,
                                            double songTicks, double lineFrames,
                                            double sampleRate, int32_t engineVersion) {
  // Lines per beat and ticks at least 1; without a tempo or a rate, the
  // defaults of a song at 120 BPM and 44.1 kHz.
  linesPerBeat = std::max(1.0, linesPerBeat);
  songTicks = std::max(1.0, songTicks);
  if (!(lineFrames > 0.0)) lineFrames = 5512.5;
  if (!(sampleRate > 0.0)) sampleRate = 44100.0;
  double ticks;
  if (engineVersion >= kEngineVersionNewTiming) {
    ticks = (compatibility ? 24.0 : 256.0) / linesPerBeat;
  } else {
    ticks = compatibility ? songTicks : songTicks * 256.0 / 24.0;
  }
  return {ticks, lineFrames / ticks, ticks / lineFrames, ticks / songTicks, sampleRate};
}

}  // namespace velmora
