#pragma once

#include <optional>

#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

// The thread layer of a running foundation in a table of its own, set up
// and torn down the way the plug-in entry and the foundation's start-up and
// shut-down do it; the constructing thread is the instance's GUI thread.
class TFoundationInstance {
 public:
  TFoundationInstance() : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    InitThreadSystem();
    CreateThreadCommunicator();
    CreateWeakReferenceMap();
    CreateCommandPools();
  }
  ~TFoundationInstance() {
    TThreadCommunicator::Instance()->ProcessAllAtShutdown();
    DestroyCommandPools();
    DestroyWeakReferenceMap();
    DestroyThreadCommunicator();
    ShutdownThreadSystem();
    ResetGlobalSlotTables();
    mContext.reset();
    DestroyInstanceGlobals(mIndex);
  }
  TFoundationInstance(const TFoundationInstance&) = delete;
  TFoundationInstance& operator=(const TFoundationInstance&) = delete;

  int32_t Index() const { return mIndex; }
  TThreadManager& Manager() const { return *TThreadManager::Instance(); }
  TThreadCommunicator& Communicator() const { return *TThreadCommunicator::Instance(); }

 private:
  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
};

// A command that runs a function.
template <typename TFunction>
class TLambdaCommand : public TCommand {
 public:
  explicit TLambdaCommand(TFunction function) : mFunction(std::move(function)) {}
  void Execute() override { mFunction(); }

 private:
  TFunction mFunction;
};

template <typename TFunction>
TLambdaCommand<TFunction>* MakeCommand(TFunction function) {
  return new TLambdaCommand<TFunction>(std::move(function));
}

}  // namespace velmora
