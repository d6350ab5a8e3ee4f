/*
 * Constructs the player song and hands its global data a pointer to the engine song's own.
 */
#include "player/engine/PlayerEngineParts.h"

#include "player/engine/PlayerEngineSong.h"

namespace velmora {

TPlayerSong::TPlayerSong(TPlayerEngine* engine, TPlayerEngineSong* song)
    : mpEngine(engine),
      mpGlobalSongData(new TPlayerGlobalSongData(this, &song->GlobalSongData())) {}

}  // namespace velmora
