#pragma once

#include <cstdint>
#include <optional>

#include "document/nodes/DocumentNode.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace BenchConfig {

// One plug-in instance's foundation and document core on the calling
// thread, dialogs suppressed, for as long as it lives.
class TBenchInstance {
 public:
  TBenchInstance() : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    InitSystem();
    BeginSuppressDialogs();
    RegisterDocumentCoreClasses();
  }
  ~TBenchInstance() {
    UnregisterDocumentCoreClasses();
    EndSuppressDialogs();
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(mIndex);
  }
  TBenchInstance(const TBenchInstance&) = delete;
  TBenchInstance& operator=(const TBenchInstance&) = delete;

 private:
  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
};

}  // namespace BenchConfig

}  // namespace velmora
