#include "model/instrument/InstrumentPluginGenerator.h"

namespace velmora {

TInstrumentPluginGenerator::TInstrumentPluginGenerator() {
  constexpr int kStored = kMemberWritten | kMemberUndoable;
  VELMORA_ADD_MEMBER(mChannel, kStored);
  VELMORA_ADD_MEMBER(mTranspose, kStored);
  VELMORA_ADD_MEMBER(mVolume, kStored);
  VELMORA_ADD_MEMBER(mAutoSuspend, kStored);
  VELMORA_ADD_MEMBER(mAliasInstrumentIndex, kStored);
  UpdateElementName();
}

TInstrumentPluginGenerator::~TInstrumentPluginGenerator() = default;

}  // namespace velmora
