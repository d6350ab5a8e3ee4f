#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Singleton.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

class TPlayerEngine;
class TPlayerEngineSong;

// The parts of an engine whose own work comes with the tracks, the mixer
// and the transport. Until then they hold no tracks, render nothing and
// delay nothing; the engine already calls them where a block needs them.

// Delay compensation: no latency to compensate yet.
class TPlayerEnginePdc : public TReferenceCountable {
 public:
  TPlayerEnginePdc(TPlayerEngine* engine, TPlayerSong* playerSong) {}
  int32_t Latency() const { return 0; }
  void MarkForRecalculation() { mRecalculate = true; }
  void RecalculateIfMarked() { mRecalculate = false; }
  void Update() {}

 private:
  bool mRecalculate = false;
};

}  // namespace velmora
