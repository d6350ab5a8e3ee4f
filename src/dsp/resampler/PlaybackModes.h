#pragma once

#include <cstdint>

namespace velmora {

// How a voice loops, numbered as samples store it. Voices play any other
// value as kOff.
enum class TLoopMode : int32_t { kOff = 0, kForward = 1, kBackward = 2, kPingPong = 3 };

// How a voice interpolates between sample frames, numbered as samples store
// it. Voices play any other value as kNone.
enum class TSampleInterpolationMode : int32_t { kNone = 0, kLinear = 1, kCubic = 2, kSinc = 3 };

}  // namespace velmora
