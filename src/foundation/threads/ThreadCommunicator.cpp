/*
 * Carries commands between thread roles through lock-free queues. PostCommand pushes a command and
 * raises the receiver's posted flag; ProcessCommandsOf, called by the receiving thread, lowers the
 * flag and runs the queues under the receiver's lock, between its begin and end callbacks. The
 * waiting methods sleep while the receiver role has a thread, and otherwise can take that role
 * themselves while the queue runs. A hold keeps a queue from starting a run, but not from taking
 * new commands.
 */
#include "foundation/threads/ThreadCommunicator.h"

#include <thread>

#include "foundation/memory/MemoryHooks.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/text/TextEncoding.h"
#include "foundation/threads/ThreadsLog.h"
#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

void DoNothing(void*) {}

bool IsValidRole(TThreadRole role) { return role >= 0 && role < kThreadRoleCount; }

}  // namespace

// ---- TCommandQueue

TCommandQueue::~TCommandQueue() = default;

// A failed exchange reloads head, so the link is set again before each try.
void TCommandQueue::Push(TCommand* command) {
  TCommand* head = mpHead.load();
  do {
    command->mpNext = head;
  } while (!mpHead.compare_exchange_weak(head, command));
}

bool TCommandQueue::IsIdle() const {
  // Ordered with the posted flag's exchange: a push made before a poster
  // raised the flag is seen even when a later poster's raise is the one read.
  return mpHead.load() == nullptr && mExecutingCount.load() == 0;
}

// Pushing A, B, C leaves the stack C, B, A; turning each link round gives A, B, C. The exchange
// makes the whole batch the caller's alone, so its links can be changed without atomics.
TCommand* TCommandQueue::TakeOldestFirst() {
  TCommand* newestFirst = mpHead.exchange(nullptr);
  TCommand* oldestFirst = nullptr;
  while (newestFirst) {
    TCommand* next = newestFirst->mpNext;
    newestFirst->mpNext = oldestFirst;
    oldestFirst = newestFirst;
    newestFirst = next;
  }
  return oldestFirst;
}

void TCommandQueue::ExecuteQueued() {
  // The head before the hold count: a held group's first command seen here
  // means its hold is seen too.
  if (mpHead.load() == nullptr || mHoldCount.load() != 0 || mExecutingCount.load() != 0) {
    return;
  }
  // Raised before the stack is emptied: otherwise IsIdle could see no head and no run while the
  // batch still waits, and a waiter would go on too early.
  mExecutingCount.fetch_add(1);
  TScopeExit done([&] { mExecutingCount.fetch_sub(1); });

  // Only this batch runs. What its commands post to the same queue waits for a later call, so a
  // command that reposts itself cannot keep the loop going.
  TCommand* list = TakeOldestFirst();
  while (list) {
    TCommand* command = list;
    // Read before the run, since releasing the command may destroy it.
    list = command->mpNext;
    command->mpNext = nullptr;
    RunAndReleaseCommand(command);
  }
}

void TCommandQueue::ReleaseAll() {
  TCommand* command = mpHead.exchange(nullptr);
  while (command) {
    TCommand* next = command->mpNext;
    command->mpNext = nullptr;
    command->ReleaseReference();
    command = next;
  }
}

// ---- TThreadCommunicator

TThreadCommunicator::TThreadCommunicator() {
  for (TReceiver& receiver : mReceivers) {
    receiver.mBegin = &DoNothing;
    receiver.mEnd = &DoNothing;
  }
}

// Commands still queued are neither run nor released: the pools they live
// in are already gone at this point of the shut-down.
TThreadCommunicator::~TThreadCommunicator() = default;

// The receiver must be a valid role, as it is used as an index unchecked; callers test it first. A
// sender outside the roles gets the receiver's no-role queue.
TCommandQueue& TThreadCommunicator::Queue(TThreadRole senderRole, TThreadRole receiverRole) {
  return IsValidRole(senderRole) ? mQueues[senderRole][receiverRole] : mNoRoleQueues[receiverRole];
}

namespace {

TThreadRole CallerRole() {
  TThreadManager* manager = TThreadManager::Instance();
  return manager ? manager->CurrentRole() : kThreadRoleNone;
}

}  // namespace

void TThreadCommunicator::PostCommand(TThreadRole receiverRole, TCommand* command) {
  if (!IsValidRole(receiverRole) || !command) {
    return;
  }
  // The reference is added before the push, because the receiver may run and release the command
  // at once. The flag comes last: raised earlier, it could be lowered by a receiver that finds the
  // queue still empty, leaving the command unnoticed until the next post.
  command->AddReference();
  Queue(CallerRole(), receiverRole).Push(command);
  mPosted[receiverRole].Raise();
}

bool TThreadCommunicator::IsPending(TThreadRole receiverRole) const {
  for (int32_t sender = 0; sender < kThreadRoleCount; ++sender) {
    if (!mQueues[sender][receiverRole].IsIdle()) {
      return true;
    }
  }
  return !mNoRoleQueues[receiverRole].IsIdle();
}

void TThreadCommunicator::ProcessCommands() { ProcessCommandsOf(CallerRole()); }

[[gnu::hot]] void TThreadCommunicator::ProcessCommandsOf(TThreadRole role) {
  // Nearly every call finds nothing posted: one flag read, and the frame
  // the run needs only when there is one.
  if (!IsValidRole(role) || !mPosted[role].IsRaised()) [[likely]] {
    return;
  }
  const auto run = [this, role]() __attribute__((noinline)) {
    TPostedFlag& posted = mPosted[role];
    // Lowered before the queues are looked at, so a command posted in between raises the flag
    // again.
    if (!posted.Lower() || !IsPending(role)) {
      return;
    }
    // What stays (a held queue, one another thread runs, a failed batch) is
    // left for a later call.
    TScopeExit keepPending([this, role, &posted] {
      // Held queues need this: UnholdQueue raises no flag, so their commands would otherwise stay
      // unseen after the hold ends.
      if (IsPending(role)) {
        posted.Raise();
      }
    });
    TReceiver& receiver = mReceivers[role];
    TScopedLock lock(receiver.mLock);
    receiver.mBegin(receiver.mpContext);
    // Posting order holds within one queue only: in the same batch, a command from sender 0 runs
    // before one that sender 3 posted earlier.
    for (int32_t sender = 0; sender < kThreadRoleCount; ++sender) {
      mQueues[sender][role].ExecuteAll();
    }
    mNoRoleQueues[role].ExecuteAll();
    receiver.mEnd(receiver.mpContext);
  };
  run();
}

void TThreadCommunicator::SetProcessingCallbacks(TThreadRole role, TProcessingCallback begin,
                                                 TProcessingCallback end, void* context) {
  if (!IsValidRole(role)) {
    return;
  }
  TReceiver& receiver = mReceivers[role];
  // The lock waits for a batch running on another thread, so begin, end and context change
  // together, and other threads no longer use the old ones once this returns.
  TScopedLock lock(receiver.mLock);
  receiver.mBegin = begin ? begin : &DoNothing;
  receiver.mEnd = end ? end : &DoNothing;
  receiver.mpContext = context;
}

void TThreadCommunicator::ClearProcessingCallbacks(TThreadRole role) {
  SetProcessingCallbacks(role, nullptr, nullptr, nullptr);
}

void TThreadCommunicator::ExecuteAsReceiver(TThreadRole receiverRole, TCommandQueue& queue) {
  TReceiver& receiver = mReceivers[receiverRole];
  TScopedLock lock(receiver.mLock);
  receiver.mBegin(receiver.mpContext);
  queue.ExecuteAll();
  receiver.mEnd(receiver.mpContext);
}

// Runs only the caller's own queue to the receiver, and returns false when the role has a thread
// by now or the queue is already idle. The role lock is kept to the end, so a thread registering
// for the role waits for the run.
bool TThreadCommunicator::RunInPlaceOf(TThreadManager& manager, TThreadRole callerRole,
                                       TThreadRole receiverRole) {
  TCommandQueue& queue = Queue(callerRole, receiverRole);
  TScopedLock roleLock(manager.RoleLock(receiverRole));
  // The flag goes up before the active flag is read: a role thread that
  // takes its role without the lock (the audio thread) sees one or the
  // other, and waits.
  manager.SetRoleRunInPlace(receiverRole, true);
  if (manager.IsRoleActive(receiverRole) || queue.IsIdle()) {
    manager.SetRoleRunInPlace(receiverRole, false);
    return false;
  }
  // A thread's record holds one role, so the caller's goes first. During the run the caller's role
  // counts as inactive, and what the commands post is sent as the receiver role.
  manager.UnregisterCurrentThread(callerRole);
  manager.RegisterCurrentThread(receiverRole);
  {
    // The role is handed back before the flag falls, also on a throw.
    TScopeExit handBack([&manager, callerRole, receiverRole] {
      manager.UnregisterCurrentThread(receiverRole);
      manager.RegisterCurrentThread(callerRole);
      manager.SetRoleRunInPlace(receiverRole, false);
    });
    ExecuteAsReceiver(receiverRole, queue);
  }
  return true;
}

bool TThreadCommunicator::RunForInactiveRole(TThreadManager& manager, TThreadRole callerRole,
                                             TThreadRole receiverRole) {
  TCommandQueue& queue = Queue(callerRole, receiverRole);
  if (receiverRole == kThreadRoleAudio && IsAudioThreadExpected()) {
    // The host's audio thread takes the role for each block: give it a
    // moment to come back before running its commands in its place.
    const TMillisecondTimer elapsed;
    // If the audio thread is back with work left, RunInPlaceOf refuses and the waiter goes on to
    // WaitForQueue; if the poll time passes first, 100 ms by default, the commands run here.
    while (!manager.IsRoleActive(receiverRole) && !queue.IsIdle() &&
           elapsed.ElapsedMs() < mAudioPollMs) {
      std::this_thread::yield();
    }
    if (queue.IsIdle()) {
      return true;
    }
  }
  return RunInPlaceOf(manager, callerRole, receiverRole);
}

// Ends at once on a held queue, which cannot start a run before its release. After a timeout
// commands may still be queued or running, and the caller is not told.
void TThreadCommunicator::WaitForQueue(TThreadRole senderRole, TThreadRole receiverRole) {
  TCommandQueue& queue = Queue(senderRole, receiverRole);
  const TMillisecondTimer elapsed;
  while (!queue.IsIdle() && !queue.IsHeld()) {
    SleepMs(10);
    if (elapsed.ElapsedMs() > mWaitTimeoutMs) {
      LogThreadsFormat("Threads", "Timeout while waiting for Thread%d to finish its commands!!",
                       receiverRole);
      return;
    }
  }
}

void TThreadCommunicator::WaitUntilProcessed(TThreadRole receiverRole) {
  TThreadManager* manager = TThreadManager::Instance();
  const TThreadRole sender = CallerRole();
  // A thread without a role returns at once, even if it has posted commands: no-role queues cannot
  // be waited for.
  if (!manager || !IsValidRole(sender) || !IsValidRole(receiverRole) || receiverRole == sender) {
    return;
  }
  TCommandQueue& queue = Queue(sender, receiverRole);
  if (queue.IsIdle() || queue.IsHeld()) {
    return;
  }
  if (!manager->IsRoleActive(receiverRole) && RunForInactiveRole(*manager, sender, receiverRole)) {
    return;
  }
  WaitForQueue(sender, receiverRole);
}

void TThreadCommunicator::WaitUntilAllProcessed(TThreadRole senderRole) {
  TThreadManager* manager = TThreadManager::Instance();
  if (!manager || !IsValidRole(senderRole)) {
    return;
  }
  const TThreadRole caller = manager->CurrentRole();
  for (TThreadRole receiver : kThreadRoles) {
    if (receiver == senderRole) {
      continue;
    }
    TCommandQueue& queue = mQueues[senderRole][receiver];
    if (queue.IsIdle() || queue.IsHeld()) {
      continue;
    }
    // Only the sender role's own thread may run for an inactive receiver, since RunInPlaceOf takes
    // the sender role from the caller and gives it back. Commands addressed to the caller are run
    // directly below, as waiting for them would mean waiting for this very thread.
    if (!manager->IsRoleActive(receiver) && caller == senderRole) {
      if (RunForInactiveRole(*manager, senderRole, receiver)) {
        continue;
      }
    } else if (receiver == caller) {
      ExecuteAsReceiver(receiver, queue);
      continue;
    }
    WaitForQueue(senderRole, receiver);
  }
}

void TThreadCommunicator::ExecuteForInactiveRole(TThreadRole receiverRole) {
  TThreadManager* manager = TThreadManager::Instance();
  const TThreadRole caller = CallerRole();
  if (!manager || !IsValidRole(caller) || !IsValidRole(receiverRole) || receiverRole == caller ||
      manager->IsRoleActive(receiverRole)) {
    return;
  }
  TCommandQueue& queue = Queue(caller, receiverRole);
  if (queue.IsIdle() || queue.IsHeld()) {
    return;
  }
  RunInPlaceOf(*manager, caller, receiverRole);
}

// Holds are counted, so nested ones need an Unhold each. A run already under way is not stopped.
void TThreadCommunicator::HoldQueue(TThreadRole senderRole, TThreadRole receiverRole) {
  if (IsValidRole(senderRole) && IsValidRole(receiverRole)) {
    mQueues[senderRole][receiverRole].Hold();
  }
}

void TThreadCommunicator::UnholdQueue(TThreadRole senderRole, TThreadRole receiverRole) {
  if (IsValidRole(senderRole) && IsValidRole(receiverRole)) {
    mQueues[senderRole][receiverRole].Unhold();
  }
}

bool TThreadCommunicator::IsQueueHeld(TThreadRole senderRole, TThreadRole receiverRole) const {
  return IsValidRole(senderRole) && IsValidRole(receiverRole) &&
         mQueues[senderRole][receiverRole].IsHeld();
}

void TThreadCommunicator::ProcessAllAtShutdown() {
  TThreadManager* manager = TThreadManager::Instance();
  if (!manager) {
    return;
  }
  // The caller is expected to hold the GUI role: it is put down here, because the loop takes each
  // role in turn, and taken again at the end.
  manager->UnregisterCurrentThread(kThreadRoleGui);
  bool foundPending = true;
  // Commands may post others to roles already visited: such a one runs in pass 2, and pass 3,
  // finding nothing, ends the loop. A held queue with commands is never idle, so then only the
  // limit of five does.
  for (int pass = 0; pass < 5 && foundPending; ++pass) {
    foundPending = false;
    for (TThreadRole role : kThreadRoles) {
      TScopedLock roleLock(manager->RoleLock(role));
      manager->RegisterCurrentThread(role);
      // The role queues in sender order, then the no-role queue, as in
      // ProcessCommands.
      for (int32_t sender = 0; sender <= kThreadRoleCount; ++sender) {
        TCommandQueue& queue =
            sender == kThreadRoleCount ? mNoRoleQueues[role] : mQueues[sender][role];
        if (!queue.IsIdle()) {
          foundPending = true;
          ExecuteAsReceiver(role, queue);
        }
      }
      manager->UnregisterCurrentThread(role);
    }
  }
  manager->RegisterCurrentThread(kThreadRoleGui);
}

void TThreadCommunicator::SetWaitLimits(int waitTimeoutMs, int audioPollMs) {
  mWaitTimeoutMs = waitTimeoutMs;
  mAudioPollMs = audioPollMs;
}

void CreateThreadCommunicator() { TThreadCommunicator::Create(); }
void DestroyThreadCommunicator() { TThreadCommunicator::Destroy(); }

[[gnu::hot]] void ProcessPendingCommands() {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->ProcessCommands();
  }
}

[[gnu::hot]] void ProcessPendingCommands(const TScopedThreadRole& heldRole) {
  if (!heldRole.Holds()) {
    return;
  }
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->ProcessCommandsOf(heldRole.Role());
  }
}

// ---- TScopedCommandHold

TScopedCommandHold::TScopedCommandHold(TThreadRole senderRole)
    : mpCommunicator(TThreadCommunicator::Instance()), mSenderRole(senderRole) {
  if (mpCommunicator) {
    for (TThreadRole receiver : kThreadRoles) {
      mpCommunicator->HoldQueue(mSenderRole, receiver);
    }
  }
}

// Uses the communicator found at construction, so each hold is matched by one release; the
// communicator must outlive this scope.
TScopedCommandHold::~TScopedCommandHold() {
  if (mpCommunicator) {
    for (TThreadRole receiver : kThreadRoles) {
      mpCommunicator->UnholdQueue(mSenderRole, receiver);
    }
  }
}

// ---- hooks of the memory and text layers

namespace {

static_assert(kThreadRoleCount <= kStringConversionRoleRows, "one conversion row per role");

int32_t CallerRoleForStringConversion() {
  TThreadManager* manager = TThreadManager::Instance();
  return manager ? manager->CurrentRole() : kThreadRoleNone;
}

bool IsOutsideGuiRole() {
  TThreadManager* manager = TThreadManager::Instance();
  return manager && !manager->IsCurrentThread(kThreadRoleGui);
}

// False means the object was not taken over and stays with the caller; true means its deletion is
// queued for the GUI role's next processing.
bool PostDeleteToGui(TReferenceCountable* object) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!communicator) {
    return false;
  }
  auto* command = new TDeleteCommand<TReferenceCountable>(object);
  if (!command) {
    return false;
  }
  communicator->PostCommand(kThreadRoleGui, command);
  return true;
}

void PostLowMemoryWarning() {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!communicator) {
    return;
  }
  if (auto* command = new TMemoryLowMemoryWarningCommand) {
    communicator->PostCommand(kThreadRoleGui, command);
  }
}

}  // namespace

// InitThreadSystem calls this before the manager is created, so each hook has to cope with a
// missing instance.
void InstallMemoryThreadHooks() {
  SetGuiRoleDeletionHooks(&IsOutsideGuiRole, &PostDeleteToGui);
  SetLowMemoryWarningPoster(&PostLowMemoryWarning);
  SetStringConversionRoleQuery(&CallerRoleForStringConversion);
}

}  // namespace velmora
