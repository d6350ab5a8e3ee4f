#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "model/playback/PlayerEngineAccess.h"

namespace velmora {

class TGlobalSongData;
class TPatternLine;
class TVelmoraSong;

// The song an engine plays, as far as the engine's own work asks of it:
// its global data, the sequence's loop range, and the output routings of
// its tracks and sample effect chains. The song root answers it; tests
// hand their own.
class TPlayerEngineSong : public TReferenceCountable {
 public:
  virtual TGlobalSongData& GlobalSongData() = 0;
  // The pattern sequence's loop selection, ordered; none when it has none.
  virtual TSequenceRange LoopSelection() { return TSequenceRange(); }
  // Brings every routing to an output pair within `pairs` pairs (GUI role).
  virtual void FitOutputRoutings(int32_t pairs) {}
  // The song document the player song mirrors; none for engines of their
  // own song data.
  virtual TVelmoraSong* Document() { return nullptr; }
};

// The engine song of a song document.
class TVelmoraEngineSong : public TPlayerEngineSong {
 public:
  explicit TVelmoraEngineSong(TVelmoraSong* song);
  ~TVelmoraEngineSong() override;
  TGlobalSongData& GlobalSongData() override;
  TSequenceRange LoopSelection() override;
  void FitOutputRoutings(int32_t pairs) override;
  TVelmoraSong* Document() override { return mpSong.Get(); }

 private:
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
