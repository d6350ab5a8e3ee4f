#pragma once

#include <cstdint>

#include "scripting/engine/ScriptingEngine.h"

namespace velmora {

// The transport as a meta script sees it ("SongTime"): every number -1
// and the tick count 0 until the first tick.
struct TAudioScriptSongTime {
  double sample_rate = -1.0;
  double beat_pos = -1.0;
  double sample_pos = -1.0;
  bool playing = false;
  float bpm = -1.0f;
  double lpb = -1.0;
  double tbl = -1.0;
  double samples_per_line = -1.0;
  int32_t current_line = -1;
  int32_t current_tick = -1;
  int32_t current_sequence = -1;
  int32_t tick_pos = 0;
};

// The globals of a device script's engine: most taken away, the class
// "AudioDevice" (and for meta devices "SongTime") in the product's table.
// Run before the main script.
void SetUpLuaAudioDeviceEnvironment(TScriptingEngine* engine);
void SetUpLuaMetaDeviceEnvironment(TScriptingEngine* engine);

// The product's table of device scripts: the product's name in lower case.
TString AudioScriptProductTableName();

}  // namespace velmora
