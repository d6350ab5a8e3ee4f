#include "model/song/PlexaSong.h"

#include "model/song/GlobalSongData.h"

namespace velmora {

TPlexaSong::TPlexaSong(int creationOptions) : TVelmoraSong(creationOptions) {
  UpdateElementName();
  GlobalSongData()->GlobalTrackHeadroom() = 1.0f;
}

TPlexaSong::~TPlexaSong() = default;

void TPlexaSong::LoadingEnds(bool success) { TVelmoraSong::LoadingEnds(success); }

void TPlexaSong::SavingBegins() { TVelmoraSong::SavingBegins(); }

}  // namespace velmora
