/*
 * Gives the sample code access to services that are installed from outside: one atomic pointer to
 * the sample file access, and a file handler kept in a global slot. Queries fall back to false or
 * an empty result while nothing is installed.
 */
#include "model/instrument/SampleFileAccess.h"

#include <atomic>

#include "foundation/threads/InstanceGlobals.h"
#include "model/instrument/InstrumentFileHandler.h"

namespace velmora {

namespace {

std::atomic<TSampleFileAccess*> gpSampleFileAccess{nullptr};

const int32_t kFileHandlerSlot = AllocateGlobalSlot();

}  // namespace

TSampleFileAccess::~TSampleFileAccess() = default;

// Stores the bare pointer and deletes neither the old nor the new object, so the installer keeps
// ownership and must replace the pointer before destroying it.
void InstallSampleFileAccess(TSampleFileAccess* access) { gpSampleFileAccess.store(access); }

TSampleFileAccess* InstalledSampleFileAccess() { return gpSampleFileAccess.load(); }

bool FlacCanHoldSampleData(int sampleRate, int bitDepth) {
  const TSampleFileAccess* pAccess = InstalledSampleFileAccess();
  const bool flacDepth = bitDepth == 4 || bitDepth == 8 || bitDepth == 16 || bitDepth == 24 || bitDepth == 32;
  // Stream headers of older decoders hold at most 655350 Hz.
  const bool flacRate = sampleRate >= 1 && sampleRate <= 655350;
  // Without an installed access the answer is false, which makes WriteTempFileIfNeeded choose WAV.
  return pAccess && flacDepth && flacRate && pAccess->FlacAcceptsSampleRate(sampleRate);
}

TInstrumentFileHandler::~TInstrumentFileHandler() = default;

void SetInstrumentFileHandler(TInstrumentFileHandler* handler) { SetGlobalSlot(kFileHandlerSlot, handler); }

TInstrumentFileHandler* InstrumentFileHandler() {
  return static_cast<TInstrumentFileHandler*>(GetGlobalSlot(kFileHandlerSlot));
}

TString SaveWildcardForKind(int kind) {
  const TInstrumentFileHandler* pHandler = InstrumentFileHandler();
  return pHandler ? pHandler->SaveWildcardForKind(kind) : TString();
}

TStringList LoadWildcardsForKind(int kind) {
  const TInstrumentFileHandler* pHandler = InstrumentFileHandler();
  return pHandler ? pHandler->LoadWildcardsForKind(kind) : TStringList();
}

}  // namespace velmora
