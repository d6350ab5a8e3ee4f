#pragma once

#include <cstdint>

namespace velmora {

class TPlayerEngine;

// 1 / the pan law's centre gain: echoes panned to the centre play at 0.7071
// on each side, and fully to one side at 1.
inline constexpr float kEchoPanNorm = 0.70710677f;

// The timing the line-synced delays take from the player engine: a line's
// length at the current tempo and lines per beat, in frames, and times in
// whole lines. All of it reads the engine given, or the instance's.

// Frames per line; 0 without an engine.
double EngineFramesPerLine(const TPlayerEngine* engine);
// One line in milliseconds (single precision), clamped to 1 .. maxMs; 100
// ms without an engine. New delay models start with it.
float LineLengthMilliseconds(float maxMs);
// `lines` whole lines in milliseconds at the engine's rate: the frames are
// truncated first, the milliseconds are not.
float LinesToMilliseconds(const TPlayerEngine* engine, int32_t lines);
// Frames in one millisecond at a rate, as the delays count them (44100 Hz
// gives 44.100002).
inline float FramesPerMillisecond(int32_t rate) { return float(rate) * 0.001f; }
// The delay in frames of a side: with line sync, (sync time + offset) lines
// at the engine's timing, else the milliseconds; truncated and kept within
// 2 .. capacity - 1, so the shortest delay echoes one frame later and no
// delay reads the slot about to be written.
int32_t SyncedDelayFrames(bool lineSync, float syncLines, double framesPerLine, float ms,
                          int32_t rate, int32_t capacity);

}  // namespace velmora
