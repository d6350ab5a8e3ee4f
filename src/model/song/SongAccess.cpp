#include "model/song/SongAccess.h"

#include "document/nodes/DocumentRoot.h"
#include "model/song/SequencerTrack.h"

namespace velmora {

TSongAccess::~TSongAccess() = default;

TSongAccess* TSongAccess::Of(const TDocumentNode* node) {
  return node ? dynamic_cast<TSongAccess*>(node->DocumentRoot()) : nullptr;
}

TSequencerTrack* TSongAccess::SequencerTrack(int index) const {
  return static_cast<TSequencerTrack*>(Track(index));
}

}  // namespace velmora
