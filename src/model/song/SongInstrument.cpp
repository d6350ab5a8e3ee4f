/*
 * Tests whether a note plays no sample but a given one, and finds the sample files through a
 * node's document root.
 */
#include "model/song/SongInstrument.h"

#include <algorithm>

#include "document/nodes/DocumentRoot.h"
#include "model/song/PatternLine.h"
#include "model/song/SongSampleFiles.h"

namespace velmora {

TSongInstrument::TSongInstrument() = default;

TSongInstrument::~TSongInstrument() = default;

bool TSongInstrument::NotePlaysOnlySample(const TPatternLineNoteColumn& column, int sample) const {
  // Velocity ends at 127, so a volume of 80 hex (128) counts as 127.
  const int velocity = std::min(ParseHexPair(column.mVolume.mValue), 127);
  for (const int played : SamplesForNoteAndVelocity(column.mNote.mValue, velocity)) {
    if (played != sample) {
      return false;
    }
  }
  // Also reached when no sample plays.
  return true;
}

TSongSampleFiles::~TSongSampleFiles() = default;

TSongSampleFiles* TSongSampleFiles::Of(const TDocumentNode* node) {
  return node ? dynamic_cast<TSongSampleFiles*>(node->DocumentRoot()) : nullptr;
}

}  // namespace velmora
