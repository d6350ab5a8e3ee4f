/*
 * Checks the typed subscription helpers, which turn an observable's general notifications into
 * handler calls that receive a value, or an index and an element. TTypedSubscriber writes one log
 * line per handler call, and the tests change a value or list, take the log and compare it with
 * the lines expected. Most checks empty the log, so each one covers just the calls made since the
 * previous one. The tests also cover delivery across thread roles, unsubscribing from inside a
 * handler and the death of a subscriber.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/nodes/DocumentListTemplate.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/observables/Subscriptions.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

using VelmoraTest::ProcessCommands;
using VelmoraTest::RunInRole;
using VelmoraTest::Utf8;
using TSubscriptionLog = std::vector<std::string>;
using TIntValue = TObservableBaseType<int>;

// A node of another class in the same list: typed handlers of TTestChild
// never see it.
class TOtherChild : public TDocumentNode {};

// Writes what its typed handlers were given, one line a call.
class TTypedSubscriber : public TObserver {
 public:
  TTypedSubscriber() : TObserver(kThreadRoleGui) {}
  // Detaches while the object is still a whole TTypedSubscriber; by the time the base destructor
  // runs, the log and the name that the handlers use are gone.
  ~TTypedSubscriber() override { DetachAll(); }

  void Changed() { Note("changed"); }
  void ValueChanged(const int& value) { Note("value " + std::to_string(value)); }
  void ValueChanging(const int& value) { Note("old value " + std::to_string(value)); }
  void ChildInserted(int index, TTestChild& child) {
    Note("inserted " + std::to_string(index) + " " + Label(child));
  }
  void ChildLeaving(int index, TTestChild& child) {
    Note("leaving " + std::to_string(index) + " " + Label(child));
  }
  void ChildRemoved(int index, TTestChild& child) {
    Note("removed " + std::to_string(index) + " " + Label(child));
  }
  void Swapped(int first, int second) {
    Note("swapped " + std::to_string(first) + " " + std::to_string(second));
  }
  void ElementInserted(int index, TIntValue& element) {
    Note("inserted " + std::to_string(index) + " = " + std::to_string(element.Value()));
    // Runs after the line is noted, so a call that unsubscribes its own handler still appears in
    // the log.
    if (mOnInsert) mOnInsert();
  }
  void ElementRemoved(int index, TIntValue& element) {
    Note("removed " + std::to_string(index) + " = " + std::to_string(element.Value()));
  }

  static std::string Label(const TTestChild& child) { return Utf8(child.mLabel.Value()); }
  void Note(const std::string& line) { mLog.push_back(mName + line); }
  // Swapping with an empty log hands over the lines and leaves mLog empty for the next step.
  TSubscriptionLog TakeLog() {
    TSubscriptionLog log;
    log.swap(mLog);
    return log;
  }

  // Put in front of each line; stays empty unless a test has to tell several subscribers apart.
  std::string mName;
  TSubscriptionLog mLog;
  std::function<void()> mOnInsert;
};

// Callers pass Get() of the returned temporary, which lives until the end of that statement, so
// the list has to hold its own reference by then. Later removals still read the label.
TPtr<TTestChild> Child(const char16_t* label) {
  TPtr<TTestChild> pChild(new TTestChild());
  pChild->mLabel = TString(label);
  return pChild;
}

TEST(Subscriptions, AValueHandlerTakesTheValueOfTheMomentItAskedFor) {
  TIntValue value;
  TTypedSubscriber subscriber;
  SubscribeValue(value, &subscriber, &TTypedSubscriber::ValueChanged);
  SubscribeValue<kNotifyBeforeChange>(value, &subscriber, &TTypedSubscriber::ValueChanging);
  EXPECT_TRUE(subscriber.TakeLog().empty());  // attaching says nothing

  value.SetValue(5);
  value.SetValue(5);  // no change, no call
  // The before-change handler runs while the value is still 0, the other once it is 5. The second
  // SetValue(5) adds nothing.
  EXPECT_EQ(subscriber.TakeLog(), TSubscriptionLog({"old value 0", "value 5"}));

  // From another role the call waits for the GUI role's queue.
  RunInRole(kThreadRoleAudio, [&] { value.SetValue(7); });
  EXPECT_TRUE(subscriber.TakeLog().empty());
  ProcessCommands();
  // Both calls run after the change is complete, and the value is read on delivery, not stored
  // with the notification. The before-change handler therefore gets 7 and not the earlier 5:
  // across roles it cannot be relied on for the old value.
  EXPECT_EQ(subscriber.TakeLog(), TSubscriptionLog({"old value 7", "value 7"}));

  UnsubscribeValue<kNotifyBeforeChange>(value, &subscriber, &TTypedSubscriber::ValueChanging);
  value.SetValue(8);
  EXPECT_EQ(subscriber.TakeLog(), TSubscriptionLog({"value 8"}));
  UnsubscribeValue(value, &subscriber, &TTypedSubscriber::ValueChanged);
  EXPECT_FALSE(value.HasObservers());
  value.SetValue(9);
  EXPECT_TRUE(subscriber.TakeLog().empty());
}

TEST(Subscriptions, AChangeHandlerHearsEachChangeOnceAndNothingElse) {
  TObservableBang bang;
  TTypedSubscriber subscriber;
  // The delegate filters by kind: attaching, a lone before-change notification and detaching leave
  // no line. The one built afresh for RemoveObserver works because delegates compare by observer
  // and handler.
  bang.AddObserver(ChangeDelegate(&subscriber, &TTypedSubscriber::Changed));
  bang.NotifyChange();
  bang.NotifyBeforeChange();
  bang.RemoveObserver(ChangeDelegate(&subscriber, &TTypedSubscriber::Changed));
  bang.NotifyChange();
  EXPECT_EQ(subscriber.TakeLog(), TSubscriptionLog({"changed"}));
}

TEST(Subscriptions, NodeListHandlersTakeIndexAndNodeOfTheirClassOnly) {
  TDocumentList<TDocumentNode> list;
  TTypedSubscriber subscriber;
  SubscribeInserted(list, &subscriber, &TTypedSubscriber::ChildInserted);
  SubscribeRemoved<kNotifyBeforeChange>(list, &subscriber, &TTypedSubscriber::ChildLeaving);
  SubscribeRemoved(list, &subscriber, &TTypedSubscriber::ChildRemoved);
  SubscribeSwapped(list, &subscriber, &TTypedSubscriber::Swapped);

  // The cases share one list and build on each other, so their order matters. The list goes from a
  // to b a, then b a other, and after the swap other a b. Erase(1) thus removes a, and Erase(0)
  // removes the node of the other class, which the typed handlers do not report. The swap is
  // reported although that node takes part, since its handler gets indices only.
  struct TCase {
    const char* mName;
    std::function<void()> mChange;
    TSubscriptionLog mExpected;
  } const cases[] = {
      {"append", [&] { list.Append(Child(u"a").Get()); }, {"inserted 0 a"}},
      {"insert in front", [&] { list.Insert(Child(u"b").Get(), 0); }, {"inserted 0 b"}},
      {"another class", [&] { list.Append(TPtr<TDocumentNode>(new TOtherChild()).Get()); }, {}},
      {"swap", [&] { list.Swap(0, 2); }, {"swapped 0 2"}},
      {"remove", [&] { list.Erase(1); }, {"leaving 1 a", "removed 1 a"}},
      {"remove another class", [&] { list.Erase(0); }, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    c.mChange();
    EXPECT_EQ(subscriber.TakeLog(), c.mExpected);
  }

  UnsubscribeInserted(list, &subscriber, &TTypedSubscriber::ChildInserted);
  UnsubscribeRemoved<kNotifyBeforeChange>(list, &subscriber, &TTypedSubscriber::ChildLeaving);
  UnsubscribeRemoved(list, &subscriber, &TTypedSubscriber::ChildRemoved);
  UnsubscribeSwapped(list, &subscriber, &TTypedSubscriber::Swapped);
  // The list still holds b, so without the unsubscribing these four steps would give each of the
  // handlers something to log: the last one erases c, a TTestChild.
  list.Append(Child(u"c").Get());
  list.Append(Child(u"d").Get());
  list.Swap(0, 1);
  list.Erase(0);
  EXPECT_TRUE(subscriber.TakeLog().empty());
}

TEST(Subscriptions, ValueListHandlersTakeIndexAndElement) {
  TObservableList<TIntValue> list;
  TTypedSubscriber subscriber;
  SubscribeInserted(list, &subscriber, &TTypedSubscriber::ElementInserted);
  SubscribeRemoved<kNotifyBeforeChange>(list, &subscriber, &TTypedSubscriber::ElementRemoved);
  SubscribeSwapped(list, &subscriber, &TTypedSubscriber::Swapped);

  // The list goes from 3 to 4 3, and the swap makes it 3 4, so index 1 holds 4 when it is removed.
  // The swap handler gets the indices in the order the caller gave them, 1 before 0.
  list.Append(3);
  list.Insert(4, 0);
  list.Swap(1, 0);
  list.RemoveAt(1);
  EXPECT_EQ(subscriber.TakeLog(),
            TSubscriptionLog({"inserted 0 = 3", "inserted 0 = 4", "swapped 1 0", "removed 1 = 4"}));
}

TEST(Subscriptions, AHandlerThatUnsubscribesWhileCalledStopsAloneAndNothingIsSkipped) {
  TObservableList<TIntValue> list;
  TTypedSubscriber first, second, third;
  first.mName = "1 ";
  second.mName = "2 ";
  third.mName = "3 ";
  // Removes the subscription from inside its own notification, while the list's observable is
  // still going through its observers.
  second.mOnInsert = [&] {
    UnsubscribeInserted(list, &second, &TTypedSubscriber::ElementInserted);
  };
  for (TTypedSubscriber* pSubscriber : {&first, &second, &third}) {
    SubscribeInserted(list, pSubscriber, &TTypedSubscriber::ElementInserted);
  }

  list.Append(1);
  list.Append(2);
  TSubscriptionLog all = first.TakeLog();
  // Joins the logs subscriber by subscriber, so the comparison shows who heard which insertion,
  // not the order of calls between them. The second hears only the first insertion; the third
  // misses neither.
  for (TTypedSubscriber* pSubscriber : {&second, &third}) {
    for (const std::string& line : pSubscriber->TakeLog()) all.push_back(line);
  }
  EXPECT_EQ(all, TSubscriptionLog({"1 inserted 0 = 1", "1 inserted 1 = 2", "2 inserted 0 = 1",
                                   "3 inserted 0 = 1", "3 inserted 1 = 2"}));
}

TEST(Subscriptions, TypedDelegatesAreEqualPerHandlerAndObserver) {
  TTypedSubscriber one, other;
  // Handler and observer both count: changing either one gives a different delegate. This equality
  // is what lets an unsubscribe call find the subscription from the same arguments.
  const TObserverDelegate inserted = ElementDelegate(&one, &TTypedSubscriber::ChildInserted);
  EXPECT_EQ(inserted, ElementDelegate(&one, &TTypedSubscriber::ChildInserted));
  EXPECT_NE(inserted, ElementDelegate(&one, &TTypedSubscriber::ChildRemoved));
  EXPECT_NE(inserted, ElementDelegate(&other, &TTypedSubscriber::ChildInserted));
  EXPECT_EQ(inserted.Observer(), &one);

  // Subscriptions count for the observer like plain ones: its death detaches.
  TDocumentList<TTestChild> list;
  {
    TTypedSubscriber dying;
    SubscribeInserted(list, &dying, &TTypedSubscriber::ChildInserted);
    EXPECT_EQ(dying.ObservedCount(&list.AddedObservable()), 1);
  }
  EXPECT_FALSE(list.AddedObservable().HasObservers());
  // Must reach nobody, as the only subscriber was destroyed at the end of the block above.
  list.Append(Child(u"e").Get());
}

}  // namespace

}  // namespace velmora
