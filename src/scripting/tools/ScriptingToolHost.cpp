/*
 * Keeps the one table through which tools reach the application, with fallbacks for entries left
 * null, and posts GUI commands so that requests made while one is waiting add no second run.
 */
#include "scripting/tools/ScriptingToolHost.h"

#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

// Counts itself from construction to destruction, so a command dropped without being executed
// frees the counter too. The count still stands during Execute, so a request made from within the
// run posts nothing. The counter must outlive the command.
class TCountedGuiCommand : public TCommand {
 public:
  TCountedGuiCommand(std::atomic<int32_t>& waiting, void (*run)()) : mWaiting(waiting), mpRun(run) {
    mWaiting.fetch_add(1);
  }
  ~TCountedGuiCommand() override { mWaiting.fetch_sub(1); }
  void Execute() override { mpRun(); }

 private:
  std::atomic<int32_t>& mWaiting;
  void (*mpRun)();
};

}  // namespace

TScriptingToolHost& ScriptingToolHost() {
  static TScriptingToolHost sHost;
  return sHost;
}

uint64_t ScriptingToolClock() {
  const auto clock = ScriptingToolHost().mpClock;
  return clock ? clock() : MillisecondClock();
}

TDocumentRoot* ScriptingToolHostDocument() {
  const TScriptingToolHost& host = ScriptingToolHost();
  if (!host.mpIsRunning || !host.mpDocument || !host.mpIsRunning()) {
    return nullptr;
  }
  return host.mpDocument();
}

void PostGuiCommandOnce(std::atomic<int32_t>& waiting, void (*run)()) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!communicator || waiting.load() > 0) {
    return;
  }
  const TPtr<TCommand> command(new TCountedGuiCommand(waiting, run));
  communicator->PostCommand(kThreadRoleGui, command.Get());
}

}  // namespace velmora
