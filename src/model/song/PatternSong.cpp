/*
 * Finds a node's song through its document root and builds weakly guarded song links.
 */
#include "model/song/PatternSong.h"

#include "document/nodes/DocumentRoot.h"

namespace velmora {

TPatternSong::~TPatternSong() = default;

TPatternSong* TPatternSong::Of(const TDocumentNode* node) {
  return node ? dynamic_cast<TPatternSong*>(node->DocumentRoot()) : nullptr;
}

// The cross-cast gives null for a song that isn't a TWeakReferenceable, and Get() then returns
// null.
TPatternSongLink::TPatternSongLink(TPatternSong* song)
    : mpSong(song), mSong(dynamic_cast<TWeakReferenceable*>(song)) {}

}  // namespace velmora
