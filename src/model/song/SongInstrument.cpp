#include "model/song/SongInstrument.h"

#include "document/nodes/DocumentRoot.h"
#include "model/song/SongSampleFiles.h"

namespace velmora {

TSongInstrument::TSongInstrument() = default;

TSongInstrument::~TSongInstrument() = default;

TSongSampleFiles::~TSongSampleFiles() = default;

TSongSampleFiles* TSongSampleFiles::Of(const TDocumentNode* node) {
  return node ? dynamic_cast<TSongSampleFiles*>(node->DocumentRoot()) : nullptr;
}

}  // namespace velmora
