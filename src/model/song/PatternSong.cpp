#include "model/song/PatternSong.h"

#include "document/nodes/DocumentRoot.h"

namespace velmora {

TSongPlayerEngine::~TSongPlayerEngine() = default;

TPatternSong::~TPatternSong() = default;

TPatternSong* TPatternSong::Of(const TDocumentNode* node) {
  return node ? dynamic_cast<TPatternSong*>(node->DocumentRoot()) : nullptr;
}

}  // namespace velmora
