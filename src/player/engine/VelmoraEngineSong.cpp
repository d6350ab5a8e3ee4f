/*
 * Gives the engine access to a song's global data, loop selection and output routings by
 * forwarding to the song object, which must not be null.
 */
#include "model/song/GlobalSongData.h"
#include "model/song/PatternSequence.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngineSong.h"

namespace velmora {

TVelmoraEngineSong::TVelmoraEngineSong(TVelmoraSong* song) : mpSong(song) {}

TVelmoraEngineSong::~TVelmoraEngineSong() = default;

TGlobalSongData& TVelmoraEngineSong::GlobalSongData() { return *mpSong->GlobalSongData(); }

TSequenceRange TVelmoraEngineSong::LoopSelection() {
  TSequenceRange range;
  mpSong->PatternSequence()->LoopSelection().OrderedRange(range.mFirst, range.mLast);
  // One negative end is enough to count as no loop, so callers get the default range, never a
  // half-set one.
  if (range.mFirst < 0 || range.mLast < 0) {
    return TSequenceRange();
  }
  return range;
}

// The song knows its output pairs itself.
void TVelmoraEngineSong::FitOutputRoutings(int32_t /*pairs*/) { mpSong->ClampOutputRoutings(); }

}  // namespace velmora
