#pragma once

#include <cstdint>

namespace velmora {

// How the voices' modulation ticks map to frames and milliseconds, with
// the quotients worked out once: a voice's conversion is a product.
struct TPlayerVoiceTiming {
  double mTicksPerLine = 0.0;
  // Frames per line over ticks per line, and the inverse quotient.
  double mFramesPerTick = 0.0;
  double mTicksPerFrame = 0.0;
  // Ticks per line over the song's ticks per line.
  double mTicksPerSongTick = 0.0;
  double mSampleRate = 0.0;

  // Lines per beat and song ticks per line at least 1; the compatibility
  // timing counts the song's ticks (24 per beat from the new timing on),
  // the plain one 256 per beat.
  static TPlayerVoiceTiming Make(bool compatibility, double linesPerBeat, double songTicks,
                                 double lineFrames, double sampleRate, int32_t engineVersion);
};

}  // namespace velmora
