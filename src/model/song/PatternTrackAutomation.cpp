#include "model/song/PatternTrackAutomation.h"

namespace velmora {

TPatternTrackAutomation::TPatternTrackAutomation() { UpdateElementName(); }

TPatternTrackAutomation::~TPatternTrackAutomation() = default;

void TPatternTrackAutomation::SetPatternIndexCache(int index, bool fixed) {
  mIndexFixed = fixed;
  mPatternIndex = index;
}

void TPatternTrackAutomation::SetTrackIndexCache(int index, bool fixed) {
  mIndexFixed = fixed;
  mTrackIndex = index;
}

}  // namespace velmora
