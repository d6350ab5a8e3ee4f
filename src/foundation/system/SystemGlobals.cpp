/*
 * Removes an instance's temporary folder when its globals go, and forwards creation and
 * destruction to the singleton. The start-up flag and the SSE control word live outside the
 * instance, so they outlast it.
 */
#include "foundation/system/SystemGlobals.h"

#include <atomic>
#include <xmmintrin.h>

namespace velmora {

namespace {

std::atomic<int32_t> sStartupOptionFlag{0};

// Read while the library loads, before any host code changes it for us.
const uint32_t sFloatingPointControlWordAtLoad = _mm_getcsr();

}  // namespace

TSystemGlobals::~TSystemGlobals() { DeleteTempDirectory(); }

void TSystemGlobals::DeleteTempDirectory() {
  if (mTempDirectoryPath.IsEmpty()) {
    return;
  }
  TDirectory folder(mTempDirectoryPath);
  if (folder.Exists()) {
    folder.DeleteTree();
  }
  // With the path cleared a second call does nothing, which the destructor relies on after
  // ShutdownSystem has already deleted the folder.
  mTempDirectoryPath.Clear();
}

TSystemGlobals* CreateSystemGlobals() { return TSystemGlobals::Create(); }

void DestroySystemGlobals() { TSystemGlobals::Destroy(); }

int32_t StartupOptionFlag() { return sStartupOptionFlag.load(std::memory_order_relaxed); }

void SetStartupOptionFlag(int32_t value) { sStartupOptionFlag.store(value, std::memory_order_relaxed); }

uint32_t FloatingPointControlWordAtLoad() { return sFloatingPointControlWordAtLoad; }

}  // namespace velmora
