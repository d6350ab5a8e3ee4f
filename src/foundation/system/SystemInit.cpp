#include "foundation/system/SystemInit.h"

#include <cstdlib>

#include "foundation/files/Directory.h"
#include "foundation/system/WellKnownFolders.h"
#include "foundation/text/Exceptions.h"
#include "foundation/system/Log.h"
#include "foundation/math/Numeric.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/threads/Timers.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ProcessorInfo.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

void InitSystem() {
  srand(unsigned(MillisecondClock()));
  DetectProcessorInfo();
  InitFastSinCosTables();
  // (The heap needs no set-up here: the C library's allocator already keeps
  // per-thread arenas against fragmentation.)
  InitThreadSystem();  // the calling thread becomes the GUI role's thread
  CreateThreadCommunicator();
  CreateSystemGlobals();
  CreateWeakReferenceMap();
  InitStringConstants();
  InitOutOfMemoryMessage();
  CreateCommandPools();
  CreateLog();
  THighResolutionTimer::CheckCounter();
  CleanUpTempFolders();
}

void ShutdownSystem() {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->ProcessAllAtShutdown();
  }
  // Only a folder that was made is deleted; asking TDirectory::Temp here
  // would make one first.
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    globals->DeleteTempDirectory();
  }
  DestroyLog();
  DestroyCommandPools();
  ReleaseOutOfMemoryMessage();
  ShutdownStringConstants();
  DestroyWeakReferenceMap();
  DestroySystemGlobals();
  DestroyThreadCommunicator();
  ShutdownThreadSystem();
  ResetGlobalSlotTables();
}

}  // namespace velmora
