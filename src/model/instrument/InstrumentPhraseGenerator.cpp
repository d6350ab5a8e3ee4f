#include "model/instrument/InstrumentPhraseGenerator.h"

namespace velmora {

TInstrumentPhraseGenerator::TInstrumentPhraseGenerator() {
  VELMORA_ADD_MEMBER(mPlaybackSync, kMemberWritten);
  VELMORA_ADD_MEMBER(mPlaybackMode, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mSelectedPhraseIndex, kMemberWritten);
  UpdateElementName();
}

TInstrumentPhraseGenerator::~TInstrumentPhraseGenerator() = default;

}  // namespace velmora
