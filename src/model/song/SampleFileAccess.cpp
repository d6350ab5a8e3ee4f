/*
 * Holds the process's one installed file access in an atomic pointer that does not own it, and
 * tells through it whether FLAC suits given sample data.
 */
#include "model/song/SampleFileAccess.h"

#include <atomic>

namespace velmora {

namespace {

std::atomic<TSampleFileAccess*> gpSampleFileAccess{nullptr};

}  // namespace

TSampleFileAccess::~TSampleFileAccess() = default;

void InstallSampleFileAccess(TSampleFileAccess* access) { gpSampleFileAccess.store(access); }

TSampleFileAccess* InstalledSampleFileAccess() { return gpSampleFileAccess.load(); }

bool FlacCanHoldSampleData(int sampleRate, int bitDepth) {
  const TSampleFileAccess* pAccess = InstalledSampleFileAccess();
  const bool flacDepth =
      bitDepth == 4 || bitDepth == 8 || bitDepth == 16 || bitDepth == 24 || bitDepth == 32;
  // Stream headers of older decoders hold at most 655350 Hz.
  const bool flacRate = sampleRate >= 1 && sampleRate <= 655350;
  // The null test stands first, so the access is asked only when one is installed.
  return pAccess && flacDepth && flacRate && pAccess->FlacAcceptsSampleRate(sampleRate);
}

}  // namespace velmora
