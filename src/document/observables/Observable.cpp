#include "document/observables/Observable.h"

#include "foundation/memory/MemoryHooks.h"
#include "foundation/memory/ScopeExit.h"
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
  ++mLoopDepth;
  for (int i = mObservers.Count() - 1; i >= 0; --i) {
    const TObserverInfo info = mObservers[i];
    if (!info.mpObserver) {
      continue;
    }
    if (!mTakenOver) {
      info.mDelegate(this, kNotifyDetached);
    }
    // Unless the detached observer unsubscribed itself meanwhile.
    if (mObservers[i].mpObserver) {
      info.mpObserver->ForgetObservable(this);
      KillEntryAt(i);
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
    AppendEntry(info);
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
  const int index = LastEntryOf(delegate);
  if (index >= 0) {
    KillEntryAt(index);
    CompactIfWorthIt();
  }
}

bool TObservable::HasObserver(const TObserverDelegate& delegate) const {
  TScopedLock lock(mLock);
  return LastEntryOf(delegate) >= 0;
}

bool TObservable::HasObservers() const {
  TScopedLock lock(mLock);
  return mLiveCount > 0;
}

void TObservable::RemoveObserverObject(TObserver* observer) {
  int removed = 0;
  {
    TScopedLock lock(mLock);
    if (mpIndex) {
      const auto [first, last] = mpIndex->equal_range(observer);
      for (auto entry = first; entry != last; ++entry) {
        mObservers[entry->second] = TObserverInfo();
        ++removed;
      }
      mpIndex->erase(first, last);
      mLiveCount -= removed;
    } else {
      for (int i = mObservers.Count() - 1; i >= 0; --i) {
        if (mObservers[i].mpObserver == observer) {
          KillEntryAt(i);
          ++removed;
        }
      }
    }
    CompactIfWorthIt();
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

int TObservable::LastEntryOf(const TObserverDelegate& delegate) const {
  const auto isEntry = [&](int index) {
    const TObserverInfo& info = mObservers[index];
    return info.mpObserver && info.mDelegate == delegate;
  };
  if (mpIndex) {
    int found = -1;
    const auto [first, last] = mpIndex->equal_range(delegate.Observer());
    for (auto entry = first; entry != last; ++entry) {
      if (entry->second > found && isEntry(entry->second)) {
        found = entry->second;
      }
    }
    return found;
  }
  for (int i = mObservers.Count() - 1; i >= 0; --i) {
    if (isEntry(i)) {
      return i;
    }
  }
  return -1;
}

void TObservable::AppendEntry(const TObserverInfo& info) {
  // A crowded list doubles: the lists' own growth by a twentieth would
  // copy thousands of entries again every few hundred subscriptions.
  if (mObservers.Count() >= kIndexedFrom && mObservers.Count() == mObservers.Capacity()) {
    mObservers.Reserve(mObservers.Count() * 2);
  }
  mObservers.Append(info);
  ++mLiveCount;
  if (mpIndex) {
    mpIndex->emplace(info.mpObserver, mObservers.Count() - 1);
  } else if (mLiveCount >= kIndexedFrom) {
    BuildIndex();
  }
}

void TObservable::KillEntryAt(int index) {
  TObserverInfo& info = mObservers[index];
  if (mpIndex) {
    const auto [first, last] = mpIndex->equal_range(info.mpObserver);
    for (auto entry = first; entry != last; ++entry) {
      if (entry->second == index) {
        mpIndex->erase(entry);
        break;
      }
    }
  }
  info = TObserverInfo();
  --mLiveCount;
}

void TObservable::CompactIfWorthIt() {
  const int dead = mObservers.Count() - mLiveCount;
  // Sweeping once the dead outnumber the living keeps each removal O(1)
  // on average however many subscribers there are.
  if (mLoopDepth > 0 || dead == 0 || dead < mLiveCount) {
    return;
  }
  int kept = 0;
  for (int i = 0; i < mObservers.Count(); ++i) {
    TObserver* pObserver = mObservers[i].mpObserver;
    if (!pObserver) {
      continue;
    }
    if (kept != i) {
      mObservers[kept] = mObservers[i];
      if (mpIndex) {
        // Moved in place: rebuilding the index would allocate it anew.
        const auto [first, last] = mpIndex->equal_range(pObserver);
        for (auto entry = first; entry != last; ++entry) {
          if (entry->second == i) {
            entry->second = kept;
            break;
          }
        }
      }
    }
    ++kept;
  }
  while (mObservers.Count() > kept) {
    mObservers.RemoveLast();
  }
}

void TObservable::BuildIndex() {
  mpIndex = std::make_unique<std::unordered_multimap<TObserver*, int>>();
  mpIndex->reserve(size_t(mLiveCount));
  for (int i = 0; i < mObservers.Count(); ++i) {
    if (mObservers[i].mpObserver) {
      mpIndex->emplace(mObservers[i].mpObserver, i);
    }
  }
}

void TObservable::Notify(TNotificationKind kind) {
  if (mObservers.IsEmpty()) {
    return;
  }
  TScopedLock lock(mLock);
  const TThreadRole role = CallerRole();
  const TThreadRole effectiveRole = EffectiveRole(role);
  // Entries removed meanwhile are only marked dead: the loop neither skips
  // nor repeats one. The sweep waits for the next removal.
  ++mLoopDepth;
  const TScopeExit loopEnds([this] { --mLoopDepth; });
  for (int i = 0; i < mObservers.Count(); ++i) {
    const TObserverInfo info = mObservers[i];
    if (!info.mpObserver || info.mpObserver->ReferenceCount() < 0) {
      continue;  // unsubscribed, or being deleted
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
    if (info.mpObserver) {
      AppendEntry(info);
      info.mpObserver->RememberObservable(this);
    }
  }
  mTakenOver = true;
}

void TObservable::CopyObservers(TList<TObserver*>& observers) const {
  TScopedLock lock(mLock);
  observers.ClearCount();
  for (const TObserverInfo& info : mObservers) {
    if (info.mpObserver) {
      observers.Append(info.mpObserver);
    }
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
