#include <gtest/gtest.h>

#include <thread>

#include "document/observables/Observable.h"

namespace velmora {

namespace {

class TSilentObserver : public TObserver {
 public:
  TSilentObserver() : TObserver(kThreadRoleNone) {}
  void Changed(TObservable*, TNotificationKind) {}
};

// One thread drops the observer from an observable while another detaches
// the observer from everything: both lists end empty, and the locks of the
// two sides are never taken in opposite orders.
TEST(ObserverConcurrency, DroppingAndDetachingRaceSafely) {
  for (int round = 0; round < 200; ++round) {
    TObservableBang first;
    TObservableBang second;
    TSilentObserver observer;
    first.AddObserver(&observer, &TSilentObserver::Changed, kDeliverDirect);
    second.AddObserver(&observer, &TSilentObserver::Changed, kDeliverDirect);
    std::thread dropper([&] { first.RemoveObserverObject(&observer); });
    observer.DetachAll();
    dropper.join();
    EXPECT_FALSE(first.HasObservers());
    EXPECT_FALSE(second.HasObservers());
    EXPECT_EQ(observer.ObservedCount(&first), 0);
  }
}

}  // namespace

}  // namespace velmora
