#pragma once

#include <optional>

#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"

namespace velmora {

// A plug-in instance as the plug-in entry makes it: its own globals table,
// selected for the constructing thread, counted, and the foundation started
// for the first live one and stopped with the last one.
class TTestPluginInstance {
 public:
  TTestPluginInstance() : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    // A foundation the whole program runs (the document environment) has
    // already given the new table its singletons through the table
    // creators; starting another would overwrite and leak them.
    if (LiveCount()++ == 0 && !TThreadCommunicator::Instance()) {
      InitSystem();
      mStartedSystem = true;
      SystemStartedHere() = true;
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
    if (--LiveCount() == 0 && SystemStartedHere()) {
      ShutdownSystem();
      SystemStartedHere() = false;
    }
    DestroyInstanceGlobals(mIndex);
  }

  int32_t Index() const { return mIndex; }
  bool StartedSystem() const { return mStartedSystem; }
  static int& LiveCount() {
    static int sCount = 0;
    return sCount;
  }
  static bool& SystemStartedHere() {
    static bool sStarted = false;
    return sStarted;
  }

 private:
  int32_t mIndex;
  bool mStartedSystem = false;
  std::optional<TScopedInstanceContext> mContext;
};

}  // namespace velmora
