/*
 * Converts the player engine's frames per line and sample rate into milliseconds or whole frames
 * for the line-synced delays. Nothing is cached here, so a result holds only until the tempo or
 * rate changes and must then be asked for again.
 */
#include "devices/time_dynamics/LineSyncedTime.h"

#include <algorithm>

#include "player/engine/PlayerEngine.h"

namespace velmora {

double EngineFramesPerLine(const TPlayerEngine* engine) {
  return engine ? engine->FramesPerLine() : 0.0;
}

float LineLengthMilliseconds(float maxMs) {
  const TPlayerEngine* pEngine = TPlayerEngine::Instance();
  if (!pEngine || pEngine->SampleRate() <= 0) {
    return 100.0f;
  }
  const float ms = float(pEngine->FramesPerLine()) / FramesPerMillisecond(pEngine->SampleRate());
  return std::clamp(ms, 1.0f, maxMs);
}

float LinesToMilliseconds(const TPlayerEngine* engine, int32_t lines) {
  if (!engine || engine->SampleRate() <= 0) {
    return 0.0f;
  }
  // Three lines of 5512.5 frames are 16537.5, cut to 16537, which at 44100 Hz is about 374.99 ms
  // rather than 375.
  const double frames = double(int64_t(double(lines) * engine->FramesPerLine()));
  return float(frames) / FramesPerMillisecond(engine->SampleRate());
}

int32_t SyncedDelayFrames(bool lineSync, float syncLines, double framesPerLine, float ms,
                          int32_t rate, int32_t capacity) {
  const float perMs = FramesPerMillisecond(rate);
  if (lineSync) {
    // The synced time replaces `ms` and joins the path below; `rate` must be above 0, as it
    // divides here.
    ms = float(double(syncLines) * framesPerLine / double(perMs));
  }
  float frames = ms * perMs;
  // Not a number, or far out: the clamp below decides.
  if (!(frames >= 2.0f)) {
    frames = 2.0f;
  }
  // Limiting as a float, before the cast, keeps a huge or infinite delay from overflowing int32_t.
  // A capacity of 1000 caps at 999.
  const float top = float(std::max(2, capacity - 1));
  return frames >= top ? int32_t(top) : int32_t(frames);
}

}  // namespace velmora
