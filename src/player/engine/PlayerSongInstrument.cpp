#include "player/engine/PlayerSongInstrument.h"

namespace velmora {

namespace {

TPlayerSongInstrument::TMaker sMaker = nullptr;

}  // namespace

void TPlayerSongInstrument::SetMaker(TMaker maker) { sMaker = maker; }

TPtr<TPlayerSongInstrument> TPlayerSongInstrument::Make(TPlayerSong* song,
                                                        TSongInstrument* document, int32_t index) {
  if (sMaker) {
    return TPtr<TPlayerSongInstrument>(sMaker(song, document, index));
  }
  return TPtr<TPlayerSongInstrument>(new TPlayerSongInstrument(song, document, index));
}

TPlayerSongInstrument::TPlayerSongInstrument(TPlayerSong* song, TSongInstrument* document,
                                             int32_t index)
    : mpSong(song),
      mpDocumentNode(document),
      mpDocument(dynamic_cast<TVelmoraInstrument*>(document)),
      mIndex(index) {}

TPlayerSongInstrument::~TPlayerSongInstrument() { DetachAll(); }

}  // namespace velmora
