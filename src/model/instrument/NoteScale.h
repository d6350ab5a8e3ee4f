#pragma once

#include "player/engine/prefs/PlayerPrefsTypes.h"

namespace velmora {

// The note scales that played notes are forced into, and their keys, with
// the names under which instruments store them.
struct TNoteScale {
  // 0 "None" .. 35 "Nine-Tone Scale".
  using TScaleType = int32_t;
  static constexpr int kScaleCount = 36;
  static const char* const kScaleTypeNames[kScaleCount];

  // The root of the scale: 0 "C" .. 11 "B".
  using TScaleKey = int32_t;
  static const char* const kScaleKeyNames[12];
};

using TObservableScaleType =
    TObservableNamedEnum<TNoteScale::TScaleType, TNoteScale::kScaleTypeNames>;
using TObservableScaleKey = TObservableNamedEnum<TNoteScale::TScaleKey, TNoteScale::kScaleKeyNames>;

}  // namespace velmora
