#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/threads/Command.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/PostedFlag.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

// A lock-free queue of commands from one sender role to one receiver role:
// posting pushes onto a stack, executing takes the whole stack at once and
// runs it in posting order.
class TCommandQueue {
 public:
  TCommandQueue() = default;
  ~TCommandQueue();
  TCommandQueue(const TCommandQueue&) = delete;
  TCommandQueue& operator=(const TCommandQueue&) = delete;

  // Takes over one reference the caller added.
  void Push(TCommand* command);
  // Runs the pending commands unless the queue is held, empty or being run.
  // A command that throws is dropped and the next one runs. An empty
  // queue, the usual case each block, is seen inline.
  void ExecuteAll() {
    if (mpHead.load() != nullptr) {
      ExecuteQueued();
    }
  }
  // Drops the pending commands without running them.
  void ReleaseAll();
  // Drops the pending commands `drop` answers true for; the others stay,
  // in order.
  template <typename TDrop>
  void ReleaseIf(TDrop drop);

  bool IsIdle() const;
  bool IsHeld() const { return mHoldCount.load() > 0; }
  void Hold() { mHoldCount.fetch_add(1); }
  void Unhold() { mHoldCount.fetch_sub(1); }

 private:
  void ExecuteQueued();
  // Empties the queue; the commands come back linked oldest first.
  TCommand* TakeOldestFirst();

  std::atomic<int64_t> mExecutingCount{0};
  std::atomic<int64_t> mHoldCount{0};
  std::atomic<TCommand*> mpHead{nullptr};
};

template <typename TDrop>
void TCommandQueue::ReleaseIf(TDrop drop) {
  TCommand* oldestFirst = TakeOldestFirst();
  while (oldestFirst) {
    TCommand* next = oldestFirst->mpNext;
    if (drop(*oldestFirst)) {
      oldestFirst->mpNext = nullptr;
      oldestFirst->ReleaseReference();
    } else {
      Push(oldestFirst);
    }
    oldestFirst = next;
  }
}

// Carries commands between the seven thread roles of an instance: one
// queue per pair of sender and receiver role, plus one per receiver for
// senders without a role (audio workers among them).
class TThreadCommunicator : public TSingleton<TThreadCommunicator> {
 public:
  using TProcessingCallback = void (*)(void* context);

  TThreadCommunicator();
  ~TThreadCommunicator() override;

  // Any thread, any time; never blocks or allocates. Receiver
  // kThreadRoleNone (or any other value outside the seven roles) does
  // nothing.
  void PostCommand(TThreadRole receiverRole, TCommand* command);
  // Runs the pending commands addressed to the caller's role.
  void ProcessCommands();
  // The same for a role the caller is known to hold, without looking it up.
  void ProcessCommandsOf(TThreadRole heldRole);

  void SetProcessingCallbacks(TThreadRole role, TProcessingCallback begin, TProcessingCallback end,
                              void* context);
  void ClearProcessingCallbacks(TThreadRole role);

  // Makes sure what the caller's role posted to the receiver has run; when
  // no thread holds the receiver role the caller runs it in its place.
  void WaitUntilProcessed(TThreadRole receiverRole);
  void WaitUntilAllProcessed(TThreadRole senderRole);
  // Runs the caller's queue to an inactive receiver at once; never waits.
  void ExecuteForInactiveRole(TThreadRole receiverRole);

  void HoldQueue(TThreadRole senderRole, TThreadRole receiverRole);
  void UnholdQueue(TThreadRole senderRole, TThreadRole receiverRole);
  bool IsQueueHeld(TThreadRole senderRole, TThreadRole receiverRole) const;

  // Runs everything still queued, in up to five passes over all roles.
  void ProcessAllAtShutdown();

  // How long a waiter waits for a busy receiver before it logs and gives
  // up, and how long it polls for the Audio role's thread to come back.
  void SetWaitLimits(int waitTimeoutMs, int audioPollMs);
  // Whether a thread will take the Audio role soon: a plug-in's host plays
  // only between its resume and its suspend. Without one, waiters run the
  // role's commands in its place at once instead of polling for it.
  void SetAudioThreadExpected(bool expected) { mAudioThreadExpected.store(expected); }
  bool IsAudioThreadExpected() const { return mAudioThreadExpected.load(); }

 private:
  struct TReceiver {
    TCriticalSection mLock;
    TProcessingCallback mBegin;
    TProcessingCallback mEnd;
    void* mpContext = nullptr;
  };

  TCommandQueue& Queue(TThreadRole senderRole, TThreadRole receiverRole);
  bool IsPending(TThreadRole receiverRole) const;
  void ExecuteAsReceiver(TThreadRole receiverRole, TCommandQueue& queue);
  bool RunInPlaceOf(TThreadManager& manager, TThreadRole callerRole, TThreadRole receiverRole);
  // Returns true when the queue became idle or ran while the role had no
  // thread.
  bool RunForInactiveRole(TThreadManager& manager, TThreadRole callerRole,
                          TThreadRole receiverRole);
  void WaitForQueue(TThreadRole senderRole, TThreadRole receiverRole);

  TCommandQueue mQueues[kThreadRoleCount][kThreadRoleCount];
  TCommandQueue mNoRoleQueues[kThreadRoleCount];
  TReceiver mReceivers[kThreadRoleCount];
  // One per receiver role: nothing posted, its eight queues go unread.
  TPostedFlag mPosted[kThreadRoleCount];
  int mWaitTimeoutMs = 10000;
  int mAudioPollMs = 100;
  std::atomic<bool> mAudioThreadExpected{true};
};

void CreateThreadCommunicator();
void DestroyThreadCommunicator();
// Runs the caller's pending commands; nothing while no communicator exists.
void ProcessPendingCommands();
// The same for the role a scope just took (a block's start).
void ProcessPendingCommands(const TScopedThreadRole& heldRole);

// Holds the seven outgoing queues of a sender role for a scope, so that no
// receiver sees a group of commands half posted.
class TScopedCommandHold {
 public:
  explicit TScopedCommandHold(TThreadRole senderRole);
  ~TScopedCommandHold();
  TScopedCommandHold(const TScopedCommandHold&) = delete;
  TScopedCommandHold& operator=(const TScopedCommandHold&) = delete;

 private:
  TThreadCommunicator* mpCommunicator;
  TThreadRole mSenderRole;
};

// Lets the memory layer hand objects and its low-memory warning to the GUI
// role, and the text layer pick the caller's conversion buffers by role;
// installed when the thread system starts.
void InstallMemoryThreadHooks();

}  // namespace velmora
