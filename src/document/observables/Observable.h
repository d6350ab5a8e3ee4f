#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/MemberCallback.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TObservable;
class TObserver;
class TDocumentNode;
class TXmlNode;

// Notification kinds passed to every subscribed function.
enum TNotificationKind : int {
  kNotifyAttached = 0,
  kNotifyDetached = 1,
  kNotifyBeforeChange = 2,
  kNotifyAfterChange = 3
};

// Whether a notification reports a change of value (not a subscription).
constexpr bool IsChangeKind(TNotificationKind kind) {
  return kind == kNotifyBeforeChange || kind == kNotifyAfterChange;
}

// How a subscription is delivered: in the observer's home role (direct when
// the notifying thread acts in that role, queued otherwise), always queued,
// or always direct in the notifying thread.
enum TDeliveryMode : int {
  kDeliverByRole = 0,
  kDeliverQueued = 1,
  kDeliverDirect = 2
};

// A member function of an observer bound to the observer: the subscribed
// function of a subscription. Two delegates are equal when they are bound to
// the same object and name the same member function.
class TObserverDelegate {
 public:
  TObserverDelegate() = default;

  template <typename TClass>
  TObserverDelegate(TClass* observer, void (TClass::*function)(TObservable*, TNotificationKind))
      : mpObserver(observer), mSlot(observer, function) {}
  // A slot whose invoker adapts the notification to its member function.
  TObserverDelegate(TObserver* observer, const TCallbackSlot<TObservable*, TNotificationKind>& slot)
      : mpObserver(observer), mSlot(slot) {}

  TObserver* Observer() const { return mpObserver; }
  void operator()(TObservable* sender, TNotificationKind kind) const { mSlot(sender, kind); }

  bool operator==(const TObserverDelegate& other) const {
    return mpObserver == other.mpObserver && mSlot == other.mSlot;
  }
  bool operator!=(const TObserverDelegate& other) const { return !(*this == other); }

 private:
  TObserver* mpObserver = nullptr;
  TCallbackSlot<TObservable*, TNotificationKind> mSlot;
};

// The base of everything that can be observed. Every change notifies the
// subscribed observers, directly when they live in the notifying thread's
// role (or ask for it) and otherwise by a command to their role.
class TObservable : public TWeakReferenceable {
 public:
  struct TObserverInfo {
    TObserver* mpObserver = nullptr;
    TObserverDelegate mDelegate;
    TDeliveryMode mMode = kDeliverByRole;
    bool operator==(const TObserverInfo& other) const {
      return mpObserver == other.mpObserver && mDelegate == other.mDelegate && mMode == other.mMode;
    }
  };

  class TNotificationCommand;

  TObservable();
  TObservable(const TObservable&) = delete;
  TObservable& operator=(const TObservable&) = delete;
  ~TObservable() override;

  virtual bool IsObservableList() const { return false; }
  // The document node that registers this observable as a member (null when
  // unregistered), and the XML binding of the member.
  virtual void SetParentNode(TDocumentNode* /*parent*/) {}
  virtual void SetXmlNode(TXmlNode* /*binding*/) {}
  // Told of every subscription made, and of each observer that drops one or
  // all of its subscriptions.
  virtual void ObserverAdded(const TObserverInfo& /*info*/) {}
  virtual void ObserverRemoved(TObserver* /*observer*/) {}

  // Subscribes and calls the delegate with kAttached in the calling thread.
  void AddObserver(const TObserverDelegate& delegate, TDeliveryMode mode = kDeliverByRole);
  template <typename TClass>
  void AddObserver(TClass* observer, void (TClass::*function)(TObservable*, TNotificationKind),
                   TDeliveryMode mode = kDeliverByRole) {
    AddObserver(TObserverDelegate(observer, function), mode);
  }
  // Calls the delegate with kDetached in the calling thread, then removes
  // the last equal subscription (if any).
  void RemoveObserver(const TObserverDelegate& delegate);
  template <typename TClass>
  void RemoveObserver(TClass* observer, void (TClass::*function)(TObservable*, TNotificationKind)) {
    RemoveObserver(TObserverDelegate(observer, function));
  }
  bool HasObserver(const TObserverDelegate& delegate) const;
  bool HasObservers() const;
  // Drops every subscription of the observer silently (observer death).
  void RemoveObserverObject(TObserver* observer);

  void Notify(TNotificationKind kind);
  void NotifyBeforeChange() { Notify(kNotifyBeforeChange); }
  void NotifyAfterChange() { Notify(kNotifyAfterChange); }
  void NotifyChange() {
    Notify(kNotifyBeforeChange);
    Notify(kNotifyAfterChange);
  }

  // Copies the subscriptions of another observable; this one then sends no
  // kDetached when it dies.
  void TakeOverObservers(TObservable& source);
  void CopyObservers(TList<TObserver*>& observers) const;
  // Waits until every notification this role queued for observers of
  // other roles has run (before the observable is let go).
  void WaitForPendingNotifications() const;

  void ClearFlag0() { mFlags &= ~uint8_t(1); }
  void SetFlag1() { mFlags |= uint8_t(2); }
  uint8_t Flags() const { return mFlags; }

 private:
  // From this many subscriptions on, the entries of each observer are
  // found through an index (one notifier may serve thousands of nodes).
  // It stays while the observable lives: freeing its table as a document
  // goes would make the allocator sort all that document's memory then.
  static constexpr int kIndexedFrom = 32;

  // The position of the last live entry with this delegate, -1 for none.
  int LastEntryOf(const TObserverDelegate& delegate) const;
  void AppendEntry(const TObserverInfo& info);
  // Marks the entry dead: entries never move while a loop may run over
  // them, and the dead are swept out once they outnumber the living.
  void KillEntryAt(int index);
  void CompactIfWorthIt();
  void BuildIndex();

  void Queue(const TObserverInfo& info, TNotificationKind kind, TThreadRole senderRole);

  uint8_t mFlags = 1;
  mutable TCriticalSection mLock;
  // In subscription order; a null observer marks a dead entry.
  TList<TObserverInfo> mObservers;
  int mLiveCount = 0;
  // Observer to the positions of its entries, once there were many.
  std::unique_ptr<std::unordered_multimap<TObserver*, int>> mpIndex;
  bool mTakenOver = false;
  // Loops over the entries running (notifications, destruction): no sweep
  // while one runs.
  int mLoopDepth = 0;
};

// An observable without a value of its own: a plain event.
class TObservableBang : public TObservable {};

// A counted, short-lived event whose subclasses carry a payload. Queued
// notifications keep it alive until they have run.
class TObservableOneShotBang : public TObservableBang, public TReferenceCountable {
 public:
  // Sends kBeforeChange (or kAfterChange) to the subscribers of the
  // permanent bang, with this event as the sender.
  void FireBefore(TObservable& bang);
  void FireAfter(TObservable& bang);

 protected:
  ~TObservableOneShotBang() override;

 private:
  void Fire(TObservable& bang, TNotificationKind kind);
};

// The base of everything that observes. It detaches from its observables
// when its last reference goes, and lives on (silently) until the
// notifications already queued for it have run. Exactly one party deletes
// it: the releaser when nothing is queued, else the last notification.
class TObserver : public TReferenceCountable {
 public:
  // The role in which notifications reach it; kThreadRoleNone for none.
  explicit TObserver(TThreadRole homeRole);
  TObserver(const TObserver&) = delete;
  TObserver& operator=(const TObserver&) = delete;
  ~TObserver() override;

  TThreadRole HomeRole() const { return mHomeRole; }

  // Unsubscribes from every observable; true when no notification command
  // is pending.
  virtual bool DetachAll();
  // Detaches and marks the observer released; true when no notification
  // is pending, so that the caller deletes it now. Otherwise the last
  // pending notification does, and the caller must not.
  bool ReadyToBeDeleted() override;

  void RememberObservable(TObservable* observable);
  void ForgetObservable(TObservable* observable);
  // Subscriptions held on the observable (0 when none).
  int ObservedCount(TObservable* observable) const;

  int64_t PendingNotifications() const { return mPendingNotifications.load() & ~kReleased; }
  // Whether the queue from the home role to itself is held, so that what
  // the role sends itself now runs only after the hold ends (false without
  // a home role).
  bool AreNotificationsHeld() const;

 private:
  friend class TObservable;

  // Set in the pending count once the last reference went. Release and
  // notifications meet in this one word, so that they cannot both see
  // "nothing pending, released" and both delete.
  static constexpr int64_t kReleased = int64_t(1) << 62;

  void NotificationQueued() { mPendingNotifications.fetch_add(1, std::memory_order_acq_rel); }
  // True for the last notification of a released observer: its runner
  // deletes the observer.
  bool NotificationDoneLast() {
    return mPendingNotifications.fetch_sub(1, std::memory_order_acq_rel) - 1 == kReleased;
  }

  mutable TCriticalSection mLock;
  std::unique_ptr<std::map<TObservable*, int>> mpObserved;
  std::atomic<int64_t> mPendingNotifications{0};
  const TThreadRole mHomeRole;
};

// An observer of the GUI role: the base of views and other GUI objects.
class TGuiObject : public TObserver, public TWeakReferenceable {
 public:
  TGuiObject();
};

// The role of the thread whose notification the calling thread is
// delivering: -1 for a thread without role, -2 outside notifications.
int CurrentNotificationOrigin();
void ResetNotificationOriginTable();

// Holds all queues into the node's home role while it lives, so that the
// notifications a restore causes arrive together afterwards.
class THoldCommandQueues {
 public:
  explicit THoldCommandQueues(const TObserver* node);
  THoldCommandQueues(const THoldCommandQueues&) = delete;
  THoldCommandQueues& operator=(const THoldCommandQueues&) = delete;

 private:
  std::optional<TScopedCommandHold> mHold;
};

}  // namespace velmora
