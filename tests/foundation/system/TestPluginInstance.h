#pragma once

#include <optional>

#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

// A plug-in instance as the plug-in entry makes it: its own globals table,
// selected for the constructing thread, counted, and the foundation started
// for the first live one and stopped with the last one.
class TTestPluginInstance {
 public:
  TTestPluginInstance() : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    if (LiveCount()++ == 0) {
      InitSystem();
      mStartedSystem = true;
    }
  }
  ~TTestPluginInstance() {
    Close();
  }
  TTestPluginInstance(const TTestPluginInstance&) = delete;
  TTestPluginInstance& operator=(const TTestPluginInstance&) = delete;

  void Close() {
    if (!mContext) {
      return;
    }
    mContext.reset();
    TScopedInstanceContext context(mIndex);
    if (--LiveCount() == 0) {
      ShutdownSystem();
    }
    DestroyInstanceGlobals(mIndex);
  }

  int32_t Index() const { return mIndex; }
  bool StartedSystem() const { return mStartedSystem; }
  static int& LiveCount() {
    static int sCount = 0;
    return sCount;
  }

 private:
  int32_t mIndex;
  bool mStartedSystem = false;
  std::optional<TScopedInstanceContext> mContext;
};

}  // namespace velmora
