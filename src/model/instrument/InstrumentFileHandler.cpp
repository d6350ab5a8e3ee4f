/*
 * Keeps a file handler pointer in a global slot for each plug-in instance and forwards wildcard
 * queries to it, answering with empty results while none is set.
 */
#include "model/instrument/InstrumentFileHandler.h"

#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

namespace {

const int32_t kFileHandlerSlot = AllocateGlobalSlot();

}  // namespace

TInstrumentFileHandler::~TInstrumentFileHandler() = default;

// Only the pointer is stored and nothing here deletes a replaced handler, so its owner must remove
// the link before destroying it.
void SetInstrumentFileHandler(TInstrumentFileHandler* handler) {
  SetGlobalSlot(kFileHandlerSlot, handler);
}

TInstrumentFileHandler* InstrumentFileHandler() {
  return static_cast<TInstrumentFileHandler*>(GetGlobalSlot(kFileHandlerSlot));
}

TString SaveWildcardForKind(TInstrumentFileHandler::TFileKind kind) {
  const TInstrumentFileHandler* pHandler = InstrumentFileHandler();
  return pHandler ? pHandler->SaveWildcardForKind(kind) : TString();
}

TStringList LoadWildcardsForKind(TInstrumentFileHandler::TFileKind kind) {
  const TInstrumentFileHandler* pHandler = InstrumentFileHandler();
  return pHandler ? pHandler->LoadWildcardsForKind(kind) : TStringList();
}

}  // namespace velmora
