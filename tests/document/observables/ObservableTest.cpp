#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/observables/Observable.h"
#include "foundation/threads/ThreadManager.h"
#include "support/ThreadProcessorTime.h"

namespace velmora {

namespace {

using VelmoraTest::ProcessCommands;
using VelmoraTest::RunInRole;

struct TDelivery {
  int mKind;
  int mOrigin;
  TObservable* mpSender;
};

// Records every notification with the origin seen while it is delivered.
class TRecorder : public TObserver {
 public:
  explicit TRecorder(TThreadRole role = kThreadRoleGui, bool* destroyed = nullptr,
                     std::vector<TRecorder*>* order = nullptr)
      : TObserver(role), mpDestroyed(destroyed), mpOrder(order) {}
  ~TRecorder() override {
    if (mpDestroyed) *mpDestroyed = true;
  }

  void Changed(TObservable* sender, TNotificationKind kind) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mDeliveries.push_back({kind, CurrentNotificationOrigin(), sender});
    if (mpOrder && kind == kNotifyDetached) mpOrder->push_back(this);
    if (mRemoveOnChange && kind == kNotifyAfterChange) {
      mRemoveOnChange->RemoveObserver(this, &TRecorder::Changed);
    }
  }

  std::vector<int> Kinds() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    std::vector<int> kinds;
    for (const TDelivery& delivery : mDeliveries) kinds.push_back(delivery.mKind);
    return kinds;
  }
  std::vector<int> Origins() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    std::vector<int> origins;
    for (const TDelivery& delivery : mDeliveries) origins.push_back(delivery.mOrigin);
    return origins;
  }

  std::recursive_mutex mLock;
  std::vector<TDelivery> mDeliveries;
  TObservable* mRemoveOnChange = nullptr;
  bool* mpDestroyed;
  std::vector<TRecorder*>* mpOrder;
};

using TKinds = std::vector<int>;

TEST(Observable, DeliversDirectlyInTheObserversRoleAndQueuesAcrossRoles) {
  TObservableBaseType<int> value;
  TRecorder observer;
  value.AddObserver(&observer, &TRecorder::Changed);
  EXPECT_EQ(observer.Kinds(), TKinds({0}));

  value.SetValue(1);  // the test thread holds the GUI role
  EXPECT_EQ(observer.Kinds(), TKinds({0, 2, 3}));
  EXPECT_EQ(observer.Origins(), TKinds({-2, 3, 3}));

  RunInRole(kThreadRoleAudio, [&] { value.SetValue(2); });
  EXPECT_EQ(observer.Kinds(), TKinds({0, 2, 3}));
  ProcessCommands();
  EXPECT_EQ(observer.Kinds(), TKinds({0, 2, 3, 2, 3}));
  EXPECT_EQ(observer.Origins(), TKinds({-2, 3, 3, 2, 2}));

  EXPECT_EQ(CurrentNotificationOrigin(), -2);
  int originWithoutRole = 0;
  RunInRole(kThreadRoleNone, [&] { originWithoutRole = CurrentNotificationOrigin(); });
  EXPECT_EQ(originWithoutRole, -1);
  value.RemoveObserver(&observer, &TRecorder::Changed);
}

TEST(Observable, DeliveryModes) {
  TObservableBaseType<int> value;
  TRecorder queued;
  TRecorder direct;
  value.AddObserver(&queued, &TRecorder::Changed, kDeliverQueued);
  value.AddObserver(&direct, &TRecorder::Changed, kDeliverDirect);
  EXPECT_EQ(queued.Kinds(), TKinds({0}));  // attaching is always direct

  value.SetValue(1);
  EXPECT_EQ(queued.Kinds(), TKinds({0}));
  EXPECT_EQ(direct.Kinds(), TKinds({0, 2, 3}));
  ProcessCommands();
  EXPECT_EQ(queued.Kinds(), TKinds({0, 2, 3}));

  RunInRole(kThreadRoleAudio, [&] { value.SetValue(2); });
  EXPECT_EQ(direct.Kinds(), TKinds({0, 2, 3, 2, 3}));
  EXPECT_EQ(direct.Origins().back(), 2);
  ProcessCommands();
  value.RemoveObserver(&queued, &TRecorder::Changed);
  value.RemoveObserver(&direct, &TRecorder::Changed);
}

TEST(Observable, SettingTheHeldValueSendsNothingButForcingDoes) {
  TObservableBaseType<TString> value(u"a");
  TRecorder observer;
  value.AddObserver(&observer, &TRecorder::Changed);
  value.SetValue(u"a");
  EXPECT_EQ(observer.Kinds(), TKinds({0}));
  value.ForceValue(u"a");
  EXPECT_EQ(observer.Kinds(), TKinds({0, 2, 3}));
  value.RemoveObserver(&observer, &TRecorder::Changed);
}

TEST(Observable, ObserversRemovedDuringTheLoopNeitherSkipNorRepeat) {
  TObservableBaseType<int> value;
  TRecorder first, second, third;
  for (TRecorder* observer : {&first, &second, &third}) {
    value.AddObserver(observer, &TRecorder::Changed);
  }
  second.mRemoveOnChange = &value;
  value.SetValue(1);
  EXPECT_EQ(first.Kinds(), TKinds({0, 2, 3}));
  EXPECT_EQ(second.Kinds(), TKinds({0, 2, 3, 1}));
  EXPECT_EQ(third.Kinds(), TKinds({0, 2, 3}));
  EXPECT_FALSE(value.HasObserver(TObserverDelegate(&second, &TRecorder::Changed)));
  value.SetValue(2);
  EXPECT_EQ(third.Kinds(), TKinds({0, 2, 3, 2, 3}));
  value.RemoveObserver(&first, &TRecorder::Changed);
  value.RemoveObserver(&third, &TRecorder::Changed);
}

// Notes the order its after-change notifications arrive in, and once
// drops the subscriptions of another observer from inside one.
class TOrderRecorder : public TObserver {
 public:
  TOrderRecorder(int id, std::vector<int>* order)
      : TObserver(kThreadRoleGui), mId(id), mpOrder(order) {}
  void Changed(TObservable* sender, TNotificationKind kind) {
    mKinds.push_back(kind);
    if (kind != kNotifyAfterChange) return;
    mpOrder->push_back(mId);
    if (mpDropOnChange) {
      std::exchange(mpDropOnChange, nullptr)->RemoveObserverObject(mpDropped);
    }
    if (mRemoveSelfOnChange) {
      mRemoveSelfOnChange = false;
      sender->RemoveObserver(this, &TOrderRecorder::Changed);
    }
  }
  int mId;
  std::vector<int>* mpOrder;
  TKinds mKinds;
  TObservable* mpDropOnChange = nullptr;
  TObserver* mpDropped = nullptr;
  bool mRemoveSelfOnChange = false;
};

// Observers 0 .. count-1 subscribed in that order.
struct TCrowd {
  TCrowd(TObservable& observable, int count) : mrObservable(observable) {
    for (int i = 0; i < count; ++i) {
      mObservers.push_back(std::make_unique<TOrderRecorder>(i, &mOrder));
      observable.AddObserver(mObservers.back().get(), &TOrderRecorder::Changed);
    }
  }
  ~TCrowd() { Leave(); }
  void Leave() {
    for (const auto& observer : mObservers) mrObservable.RemoveObserverObject(observer.get());
  }
  TObservable& mrObservable;
  std::vector<int> mOrder;
  std::vector<std::unique_ptr<TOrderRecorder>> mObservers;
};

// Few subscribers, and as many as a notifier that every node of a large
// song observes: the loop neither skips nor repeats anyone when observers
// leave during it, and the order stays the order of subscription.
TEST(Observable, ObserversLeavingDuringTheLoopKeepTheOrderAtAnySize) {
  for (const int count : {5, 200}) {
    SCOPED_TRACE(count);
    TObservableBaseType<int> value;
    TCrowd crowd(value, count);
    std::vector<int>& order = crowd.mOrder;
    auto& observers = crowd.mObservers;
    const int last = count - 1;
    observers[1]->mRemoveSelfOnChange = true;
    // Observers 2 and 3 drop one already told and one not yet told.
    observers[2]->mpDropOnChange = &value;
    observers[2]->mpDropped = observers[0].get();
    observers[3]->mpDropOnChange = &value;
    observers[3]->mpDropped = observers[last].get();

    value.SetValue(1);
    std::vector<int> expected;
    for (int i = 0; i < last; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(observers[0]->mKinds, TKinds({0, 2, 3}));
    EXPECT_EQ(observers[1]->mKinds, TKinds({0, 2, 3, 1}));
    EXPECT_EQ(observers[last]->mKinds, TKinds({0, 2}));  // dropped before its turn
    for (const int gone : {0, 1, last}) {
      EXPECT_EQ(observers[gone]->ObservedCount(&value), 0) << gone;
    }

    // More leave from both ends and the middle; the rest still hear in order.
    order.clear();
    for (const int gone : {4, last - 1, count / 2}) {
      value.RemoveObserverObject(observers[gone].get());
    }
    value.SetValue(2);
    expected.clear();
    for (int i = 2; i < last - 1; ++i) {
      if (i != 4 && i != count / 2) expected.push_back(i);
    }
    EXPECT_EQ(order, expected);
    crowd.Leave();
    EXPECT_FALSE(value.HasObservers());
  }
}

// Removing a delegate drops its last subscription only, at any size.
TEST(Observable, RemovingADelegateDropsItsLastSubscription) {
  for (const int others : {0, 100}) {
    SCOPED_TRACE(others);
    TObservableBaseType<int> value;
    TCrowd crowd(value, others);
    TRecorder twice;
    value.AddObserver(&twice, &TRecorder::Changed, kDeliverQueued);
    value.AddObserver(&twice, &TRecorder::Changed, kDeliverDirect);
    EXPECT_EQ(twice.ObservedCount(&value), 2);
    value.RemoveObserver(&twice, &TRecorder::Changed);
    EXPECT_TRUE(value.HasObserver(TObserverDelegate(&twice, &TRecorder::Changed)));
    value.SetValue(1);
    EXPECT_EQ(twice.Kinds(), TKinds({0, 0, 1}));  // the queued one is left
    ProcessCommands();
    EXPECT_EQ(twice.Kinds(), TKinds({0, 0, 1, 2, 3}));
    value.RemoveObserver(&twice, &TRecorder::Changed);
    EXPECT_FALSE(value.HasObserver(TObserverDelegate(&twice, &TRecorder::Changed)));
    EXPECT_EQ(twice.ObservedCount(&value), 0);
    EXPECT_EQ(value.HasObservers(), others > 0);
  }
}

// A notifier that every node of a document observes loses them one by one
// when the document goes: in the order they came, in the reverse, and
// interleaved with new ones. Each leave costs about the same however many
// remain (shifting the list per leave took minutes for these).
TEST(Observable, ThousandsOfObserversLeaveInBoundedTime) {
  constexpr int kCount = 100000;
  TObservableBang notifier;
  std::vector<int> order;
  std::vector<std::unique_ptr<TOrderRecorder>> observers;
  for (int i = 0; i < kCount; ++i) {
    observers.push_back(std::make_unique<TOrderRecorder>(i, &order));
  }
  const auto start = ThreadProcessorTime();
  for (const bool forward : {true, false}) {
    for (const auto& observer : observers)
      notifier.AddObserver(observer.get(), &TOrderRecorder::Changed);
    for (int i = 0; i < kCount; ++i) {
      notifier.RemoveObserverObject(observers[forward ? i : kCount - 1 - i].get());
    }
    EXPECT_FALSE(notifier.HasObservers());
  }
  // One leaves as the next comes.
  for (int i = 0; i < kCount; ++i) {
    notifier.AddObserver(observers[i].get(), &TOrderRecorder::Changed);
    if (i > 0) notifier.RemoveObserverObject(observers[i - 1].get());
  }
  const auto took = ThreadProcessorTime() - start;
  EXPECT_LT(took, WorkBound(std::chrono::seconds(3), std::chrono::seconds(30)))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  notifier.NotifyAfterChange();
  EXPECT_EQ(order, std::vector<int>({kCount - 1}));
}

TEST(Observable, RemovingAnUnsubscribedDelegateStillSaysDetached) {
  TObservableBaseType<int> value;
  TRecorder observer;
  value.AddObserver(&observer, &TRecorder::Changed);
  EXPECT_EQ(observer.ObservedCount(&value), 1);
  TRecorder stranger;
  value.RemoveObserver(&stranger, &TRecorder::Changed);
  EXPECT_EQ(stranger.Kinds(), TKinds({1}));
  EXPECT_TRUE(value.HasObservers());
  value.RemoveObserver(&observer, &TRecorder::Changed);
  EXPECT_EQ(observer.ObservedCount(&value), 0);
  EXPECT_FALSE(value.HasObservers());
}

TEST(Observable, DestructionDetachesLastSubscriberFirst) {
  std::vector<TRecorder*> order;
  TRecorder first(kThreadRoleGui, nullptr, &order);
  TRecorder second(kThreadRoleGui, nullptr, &order);
  {
    TObservableBaseType<int> value;
    value.AddObserver(&first, &TRecorder::Changed);
    value.AddObserver(&second, &TRecorder::Changed);
  }
  EXPECT_EQ(order, std::vector<TRecorder*>({&second, &first}));
}

TEST(Observable, AnObserverThatDiesFirstIsDetached) {
  TObservableBaseType<int> value;
  bool destroyed = false;
  TPtr<TRecorder> observer(new TRecorder(kThreadRoleGui, &destroyed));
  value.AddObserver(observer.Get(), &TRecorder::Changed);
  observer.Reset();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(value.HasObservers());
  value.SetValue(1);  // reaches nobody
}

TEST(Observable, DroppingAnObserversSubscriptionsAlsoClearsItsOwnList) {
  TRecorder observer;
  {
    TObservableBaseType<int> value;
    value.AddObserver(&observer, &TRecorder::Changed);
    value.AddObserver(&observer, &TRecorder::Changed);
    value.RemoveObserverObject(&observer);
    EXPECT_FALSE(value.HasObservers());
    EXPECT_EQ(observer.ObservedCount(&value), 0);
  }
  observer.DetachAll();  // must not reach the dead observable
}

TEST(Observable, AnObserverWithQueuedNotificationsDiesWhenTheyHaveRun) {
  TObservableBaseType<int> value;
  bool destroyed = false;
  TPtr<TRecorder> observer(new TRecorder(kThreadRoleGui, &destroyed));
  TRecorder* pObserver = observer.Get();
  value.AddObserver(pObserver, &TRecorder::Changed);
  RunInRole(kThreadRoleAudio, [&] { value.SetValue(1); });
  EXPECT_EQ(pObserver->PendingNotifications(), 2);
  observer.Reset();
  EXPECT_FALSE(destroyed);
  EXPECT_FALSE(value.HasObservers());
  EXPECT_EQ(pObserver->Kinds(), TKinds({0}));
  ProcessCommands();
  EXPECT_TRUE(destroyed);
}

// An observer of the Audio role whose queued notifications run out on the
// audio thread just as the GUI role lets go of it: between the release and
// the check of what is pending (the window a host's preset recall meets
// while its audio thread plays).
class TRacingObserver : public TObserver {
 public:
  explicit TRacingObserver(int* deaths) : TObserver(kThreadRoleAudio), mpDeaths(deaths) {}
  ~TRacingObserver() override { ++*mpDeaths; }
  void Changed(TObservable*, TNotificationKind) {}
  bool DetachAll() override {
    if (mRunAudioInRelease && ReferenceCount() == -1) {
      mRunAudioInRelease = false;
      RunInRole(kThreadRoleAudio, [] { ProcessCommands(); });
    }
    return TObserver::DetachAll();
  }
  bool mRunAudioInRelease = false;

 private:
  int* mpDeaths;
};

// Whichever side sees the last of it, it dies exactly once: released with
// nothing pending, released before its notifications run, and its last
// notification finishing inside the release.
TEST(Observable, AnObserverReleasedWhileItsNotificationsRunDiesOnce) {
  enum class TWhen { kNothingPending, kNotificationsAfterRelease, kLastInsideRelease };
  for (const TWhen when :
       {TWhen::kNothingPending, TWhen::kNotificationsAfterRelease, TWhen::kLastInsideRelease}) {
    SCOPED_TRACE(int(when));
    TObservableBaseType<int> value;
    int deaths = 0;
    TPtr<TRacingObserver> observer(new TRacingObserver(&deaths));
    value.AddObserver(observer.Get(), &TRacingObserver::Changed);
    if (when != TWhen::kNothingPending) {
      value.SetValue(1);  // from the GUI role: queued to the Audio role
      EXPECT_EQ(observer->PendingNotifications(), 2);
    }
    observer->mRunAudioInRelease = when == TWhen::kLastInsideRelease;
    observer.Reset();
    RunInRole(kThreadRoleAudio, [] { ProcessCommands(); });
    ProcessCommands();
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(value.HasObservers());
  }
}

// A one-shot event with a payload.
class TTestEvent : public TObservableOneShotBang {
 public:
  TTestEvent(int payload, bool* destroyed) : mPayload(payload), mpDestroyed(destroyed) {}
  ~TTestEvent() override { *mpDestroyed = true; }
  int mPayload;
  bool* mpDestroyed;
};

class TPayloadRecorder : public TObserver {
 public:
  TPayloadRecorder() : TObserver(kThreadRoleGui) {}
  void Seen(TObservable* sender, TNotificationKind kind) {
    kinds.push_back(kind);
    if (auto* pEvent = dynamic_cast<TTestEvent*>(sender)) payloads.push_back(pEvent->mPayload);
  }
  TKinds kinds;
  std::vector<int> payloads;
};

TEST(Observable, OneShotEventsReachTheBangsSubscribersWithTheirPayload) {
  TObservableBang bang;
  TPayloadRecorder direct;
  TPayloadRecorder queued;
  bang.AddObserver(&direct, &TPayloadRecorder::Seen, kDeliverDirect);
  bang.AddObserver(&queued, &TPayloadRecorder::Seen, kDeliverQueued);

  bool destroyed = false;
  {
    TPtr<TTestEvent> event(new TTestEvent(42, &destroyed));
    event->FireAfter(bang);
  }
  EXPECT_EQ(direct.payloads, std::vector<int>({42}));
  // The queued notification keeps the event alive until it has run.
  EXPECT_FALSE(destroyed);
  ProcessCommands();
  EXPECT_EQ(queued.payloads, std::vector<int>({42}));
  EXPECT_TRUE(destroyed);
  // The event's end sent no detach to anyone, and the bang keeps both.
  EXPECT_EQ(direct.kinds, TKinds({0, 3}));
  EXPECT_EQ(queued.kinds, TKinds({0, 3}));
  EXPECT_EQ(direct.ObservedCount(&bang), 1);
  bang.RemoveObserver(&direct, &TPayloadRecorder::Seen);
  bang.RemoveObserver(&queued, &TPayloadRecorder::Seen);
}

TEST(Observable, EnumerationsUseTheirValueNames) {
  TObservableTestShape shape;
  EXPECT_EQ(VelmoraTest::Utf8(shape.ToString()), "Circle");
  shape.FromString(u"Square");
  EXPECT_EQ(shape.EnumValue(), TTestShape::kSquare);
  for (const char16_t* ignored : {u"", u"Hexagon", u"square"}) {
    shape.FromString(ignored);
    EXPECT_EQ(shape.EnumValue(), TTestShape::kSquare);
  }
  shape.SetValue(-1);
  EXPECT_TRUE(shape.ToString().IsEmpty());
  shape.FromString(u"");
  EXPECT_EQ(shape.Value(), -1);
}

TEST(Observable, QueuedNotificationsForObserversWithoutRoleAreDropped) {
  TObservableBaseType<int> value;
  TRecorder homeless(kThreadRoleNone);
  value.AddObserver(&homeless, &TRecorder::Changed);
  value.SetValue(1);  // from the GUI role: nowhere to queue it
  EXPECT_EQ(homeless.Kinds(), TKinds({0}));
  EXPECT_EQ(homeless.PendingNotifications(), 0);
  RunInRole(kThreadRoleNone, [&] { value.SetValue(2); });  // same "role": direct
  EXPECT_EQ(homeless.Kinds(), TKinds({0, 2, 3}));
  value.RemoveObserver(&homeless, &TRecorder::Changed);
}

TEST(Observable, HeldQueuesDeliverTogetherAfterwards) {
  TObservableBaseType<int> value;
  TRecorder audio(kThreadRoleAudio);
  TRecorder gui;
  value.AddObserver(&audio, &TRecorder::Changed);
  {
    THoldCommandQueues hold(&gui);
    value.SetValue(1);
    RunInRole(kThreadRoleAudio, [] { ProcessCommands(); });
    EXPECT_EQ(audio.Kinds(), TKinds({0}));
  }
  RunInRole(kThreadRoleAudio, [] { ProcessCommands(); });
  EXPECT_EQ(audio.Kinds(), TKinds({0, 2, 3}));
  EXPECT_EQ(audio.Origins(), TKinds({-2, 3, 3}));
  value.RemoveObserver(&audio, &TRecorder::Changed);
}

TEST(Observable, AnObserverSeesWhetherItsRolesQueueToItselfIsHeld) {
  TRecorder gui;
  TRecorder audio(kThreadRoleAudio);
  TRecorder homeless(kThreadRoleNone);
  EXPECT_FALSE(gui.AreNotificationsHeld());
  {
    THoldCommandQueues hold(&gui);
    EXPECT_TRUE(gui.AreNotificationsHeld());
    EXPECT_FALSE(audio.AreNotificationsHeld());  // the GUI role's queues only
    EXPECT_FALSE(homeless.AreNotificationsHeld());
    {
      THoldCommandQueues nested(&gui);
    }
    EXPECT_TRUE(gui.AreNotificationsHeld());  // held until the outer hold ends
    THoldCommandQueues none(&homeless);      // no role: holds nothing
  }
  EXPECT_FALSE(gui.AreNotificationsHeld());
  {
    TScopedCommandHold hold(kThreadRoleAudio);
    EXPECT_TRUE(audio.AreNotificationsHeld());
    EXPECT_FALSE(gui.AreNotificationsHeld());
  }
  EXPECT_FALSE(audio.AreNotificationsHeld());
}

}  // namespace

}  // namespace velmora
