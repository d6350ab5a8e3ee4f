#include "document/observables/Observable.h"

#include "foundation/memory/MemoryHooks.h"
#include "foundation/threads/AudioThreadLocal.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

// Per role, the role of the thread whose notification is being delivered
// (-1: a thread without role), -2 outside deliveries. The table is written
// only by the delivering thread around the call and read by the code that
// call runs, so it is kept per thread.
VELMORA_AUDIO_THREAD_LOCAL int tNotificationOrigins[kThreadRoleCount] = {-2, -2, -2, -2,
                                                                         -2, -2, -2};

TThreadRole CallerRole() {
  TThreadManager* pManager = TThreadManager::Instance();
  return pManager ? pManager->CurrentRole() : kThreadRoleNone;
}

// The role a delivery runs in: audio workers act for the Audio role.
TThreadRole EffectiveRole(TThreadRole role) {
  if (role != kThreadRoleNone) {
    return role;
  }
  TThreadManager* pManager = TThreadManager::Instance();
  return (pManager && pManager->IsAudioSlaveThread()) ? kThreadRoleAudio : kThreadRoleNone;
}

bool IsRole(TThreadRole role) { return role >= 0 && role < kThreadRoleCount; }

// Records the sender's role for the delivering role while a delegate runs.
class TOriginScope {
 public:
  TOriginScope(TThreadRole deliveringRole, TThreadRole senderRole) : mRole(deliveringRole) {
    if (IsRole(mRole)) {
      mPrevious = tNotificationOrigins[mRole];
      tNotificationOrigins[mRole] = senderRole;
    }
  }
  ~TOriginScope() {
    if (IsRole(mRole)) {
      tNotificationOrigins[mRole] = mPrevious;
    }
  }
  TOriginScope(const TOriginScope&) = delete;
  TOriginScope& operator=(const TOriginScope&) = delete;

 private:
  TThreadRole mRole;
  int mPrevious = -2;
};

}  // namespace

// ---- notification command

class TObservable::TNotificationCommand : public TCommand {
 public:
  TNotificationCommand(TObservable* sender, TNotificationKind kind,
                       const TObserverDelegate& delegate, TThreadRole senderRole)
      : mpSender(sender),
        mpCountedSender(dynamic_cast<TReferenceCountable*>(sender)),
        mKind(kind),
        mDelegate(delegate),
        mSenderRole(senderRole) {
    if (mpCountedSender) {
      mpCountedSender->AddReference();
    }
  }

  void Execute() override {
    TObserver* pObserver = mDelegate.Observer();
    if (pObserver->ReferenceCount() >= 0) {
      TOriginScope origin(EffectiveRole(CallerRole()), mSenderRole);
      mDelegate(mpSender, mKind);
    }
    if (mpCountedSender) {
      TReferenceCountable* pSender = mpCountedSender;
      mpCountedSender = nullptr;
      pSender->ReleaseReference();
    }
    // The observer lost its last reference while this was queued: the last
    // pending notification deletes it.
    if (pObserver->NotificationDoneLast()) {
      if (!(pObserver->DeleteInGuiThread() && MustHandDeletionToGuiRole() &&
            PostDeleteToGuiRole(pObserver))) {
        delete pObserver;
      }
    }
  }

 private:
  TObservable* mpSender;
  TReferenceCountable* mpCountedSender;
  TNotificationKind mKind;
  TObserverDelegate mDelegate;
  TThreadRole mSenderRole;
};

// ---- TObservable

TObservable::TObservable() = default;

TObservable::~TObservable() {
  TScopedLock lock(mLock);
  for (int i = mObservers.Count() - 1; i >= 0; --i) {
    const TObserverInfo info = mObservers[i];
    if (!mTakenOver) {
      info.mDelegate(this, kNotifyDetached);
    }
    info.mpObserver->ForgetObservable(this);
    if (i < mObservers.Count()) {
      RemoveEntryAt(i);
    }
  }
}

void TObservable::AddObserver(const TObserverDelegate& delegate, TDeliveryMode mode) {
  TObserverInfo info;
  info.mpObserver = delegate.Observer();
  info.mDelegate = delegate;
  info.mMode = mode;
  {
    TScopedLock lock(mLock);
    mObservers.Append(info);
  }
  ObserverAdded(info);
  info.mpObserver->RememberObservable(this);
  delegate(this, kNotifyAttached);
}

void TObservable::RemoveObserver(const TObserverDelegate& delegate) {
  delegate(this, kNotifyDetached);
  delegate.Observer()->ForgetObservable(this);
  ObserverRemoved(delegate.Observer());
  TScopedLock lock(mLock);
  for (int i = mObservers.Count() - 1; i >= 0; --i) {
    if (mObservers[i].mDelegate == delegate) {
      RemoveEntryAt(i);
      return;
    }
  }
}

bool TObservable::HasObserver(const TObserverDelegate& delegate) const {
  TScopedLock lock(mLock);
  for (const TObserverInfo& info : mObservers) {
    if (info.mDelegate == delegate) {
      return true;
    }
  }
  return false;
}

bool TObservable::HasObservers() const {
  TScopedLock lock(mLock);
  return !mObservers.IsEmpty();
}

void TObservable::RemoveObserverObject(TObserver* observer) {
  int removed = 0;
  {
    TScopedLock lock(mLock);
    for (int i = mObservers.Count() - 1; i >= 0; --i) {
      if (mObservers[i].mpObserver == observer) {
        RemoveEntryAt(i);
        ++removed;
      }
    }
  }
  if (removed > 0) {
    ObserverRemoved(observer);
  }
  // The observer's lock is taken after ours is left: DetachAll takes them
  // the other way round.
  for (; removed > 0; --removed) {
    observer->ForgetObservable(this);
  }
}

void TObservable::RemoveEntryAt(int index) {
  mObservers.RemoveAt(index);
  // Keeps a running loop on the entry that followed the removed one.
  if (mNotifyDepth > 0 && mRunningIndex >= index) {
    --mRunningIndex;
  }
}

void TObservable::Notify(TNotificationKind kind) {
  if (mObservers.IsEmpty()) {
    return;
  }
  TScopedLock lock(mLock);
  const TThreadRole role = CallerRole();
  const TThreadRole effectiveRole = EffectiveRole(role);
  const int savedIndex = mRunningIndex;
  ++mNotifyDepth;
  for (mRunningIndex = 0; mRunningIndex < mObservers.Count(); ++mRunningIndex) {
    const TObserverInfo info = mObservers[mRunningIndex];
    if (info.mpObserver->ReferenceCount() < 0) {
      continue;  // being deleted
    }
    const bool direct = info.mMode == kDeliverDirect ||
                        (info.mMode == kDeliverByRole && info.mpObserver->HomeRole() == effectiveRole);
    if (direct) {
      TOriginScope origin(effectiveRole, role);
      info.mDelegate(this, kind);
    } else {
      Queue(info, kind, role);
    }
  }
  --mNotifyDepth;
  mRunningIndex = savedIndex;
}

void TObservable::Queue(const TObserverInfo& info, TNotificationKind kind, TThreadRole senderRole) {
  // An observer without role, or a process without communicator, cannot be
  // reached by a command: the notification is dropped.
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  const TThreadRole homeRole = info.mpObserver->HomeRole();
  if (!pCommunicator || !IsRole(homeRole)) {
    return;
  }
  auto* pCommand = new TNotificationCommand(this, kind, info.mDelegate, senderRole);
  if (!pCommand) {
    return;  // command pools exhausted
  }
  info.mpObserver->NotificationQueued();
  pCommunicator->PostCommand(homeRole, pCommand);
}

void TObservable::TakeOverObservers(TObservable& source) {
  TScopedLock lock(mLock);
  TScopedLock sourceLock(source.mLock);
  for (const TObserverInfo& info : source.mObservers) {
    mObservers.Append(info);
    info.mpObserver->RememberObservable(this);
  }
  mTakenOver = true;
}

void TObservable::CopyObservers(TList<TObserver*>& observers) const {
  TScopedLock lock(mLock);
  observers.ClearCount();
  for (const TObserverInfo& info : mObservers) {
    observers.Append(info.mpObserver);
  }
}

void TObservable::WaitForPendingNotifications() const {
  TList<TObserver*> observers;
  CopyObservers(observers);
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (!pCommunicator) {
    return;
  }
  const TThreadRole role = CallerRole();
  for (TObserver* pObserver : observers) {
    if (IsRole(pObserver->HomeRole()) && pObserver->HomeRole() != role) {
      pCommunicator->WaitUntilProcessed(pObserver->HomeRole());
    }
  }
}

// ---- one-shot events

TObservableOneShotBang::~TObservableOneShotBang() = default;

void TObservableOneShotBang::FireBefore(TObservable& bang) { Fire(bang, kNotifyBeforeChange); }

void TObservableOneShotBang::FireAfter(TObservable& bang) { Fire(bang, kNotifyAfterChange); }

void TObservableOneShotBang::Fire(TObservable& bang, TNotificationKind kind) {
  if (!HasObservers()) {
    TakeOverObservers(bang);
  }
  Notify(kind);
}

// ---- TObserver

TObserver::TObserver(TThreadRole homeRole) : mHomeRole(homeRole) {}

TObserver::~TObserver() { DetachAll(); }

bool TObserver::DetachAll() {
  TScopedLock lock(mLock);
  // Taken out first: the observables forget this observer in our list too.
  const std::unique_ptr<std::map<TObservable*, int>> pObserved = std::move(mpObserved);
  if (pObserved) {
    for (const auto& entry : *pObserved) {
      entry.first->RemoveObserverObject(this);
    }
  }
  return PendingNotifications() == 0;
}

bool TObserver::ReadyToBeDeleted() {
  DetachAll();
  // Nothing can be queued for it any more: the count only falls now.
  return (mPendingNotifications.fetch_or(kReleased, std::memory_order_acq_rel) & ~kReleased) == 0;
}

void TObserver::RememberObservable(TObservable* observable) {
  TScopedLock lock(mLock);
  if (!mpObserved) {
    mpObserved = std::make_unique<std::map<TObservable*, int>>();
  }
  ++(*mpObserved)[observable];
}

void TObserver::ForgetObservable(TObservable* observable) {
  TScopedLock lock(mLock);
  if (!mpObserved) {
    return;
  }
  auto found = mpObserved->find(observable);
  if (found != mpObserved->end() && --found->second <= 0) {
    mpObserved->erase(found);
  }
  if (mpObserved->empty()) {
    mpObserved.reset();
  }
}

int TObserver::ObservedCount(TObservable* observable) const {
  TScopedLock lock(mLock);
  if (!mpObserved) {
    return 0;
  }
  auto found = mpObserved->find(observable);
  return found == mpObserved->end() ? 0 : found->second;
}

bool TObserver::AreNotificationsHeld() const {
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  return IsRole(mHomeRole) && pCommunicator && pCommunicator->IsQueueHeld(mHomeRole, mHomeRole);
}

TGuiObject::TGuiObject() : TObserver(kThreadRoleGui) {}

// ---- origins and queue holding

int CurrentNotificationOrigin() {
  const TThreadRole role = CallerRole();
  return IsRole(role) ? tNotificationOrigins[role] : -1;
}

void ResetNotificationOriginTable() {
  for (int& origin : tNotificationOrigins) {
    origin = -2;
  }
}

THoldCommandQueues::THoldCommandQueues(const TObserver* node) {
  if (node && IsRole(node->HomeRole())) {
    mHold.emplace(node->HomeRole());
  }
}

}  // namespace velmora
