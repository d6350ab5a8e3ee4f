/*
 * Sends and posts numbered events through the application event queue and compares the log of
 * listener calls with the expected order. Send makes an event, the queue hands it to its listeners
 * in turn, and a listener writes its name and the number into mLog before its action decides
 * whether delivery goes on. Queue and listeners belong to the instance whose context is current,
 * so a listener must be constructed while the right context is in force. The fixture makes a fresh
 * instance with a queue for a test and takes both down again afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/text/Exceptions.h"

namespace velmora {
namespace {

// An event that numbers itself and says when it dies.
class TNumberedEvent : public TApplicationEvent {
 public:
  // The counter is optional. Where one is given it must outlive the event, because the destructor
  // writes through the pointer.
  TNumberedEvent(int number, int* deaths = nullptr) : mNumber(number), mpDeaths(deaths) {}
  ~TNumberedEvent() override {
    if (mpDeaths) ++*mpDeaths;
  }
  const int mNumber;
  int* mpDeaths;
};

// Answers 0 for an event of another type, so the tests number their own events from 1 up.
int NumberOf(const TApplicationEvent& event) {
  const auto* numbered = dynamic_cast<const TNumberedEvent*>(&event);
  return numbered ? numbered->mNumber : 0;
}

using TQueueAction = std::function<bool(const TApplicationEvent& event)>;

// Writes "<name><event number>" and then does what its action says; without
// one it lets the event go on.
class TQueueListener : public TApplicationEventListener {
 public:
  TQueueListener(std::vector<std::string>& log, std::string name)
      : mLog(log), mName(std::move(name)) {}
  // The log entry is written before the action runs, so a handler that throws still shows up: "B1"
  // is logged even when B fails on event 1.
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    mLog.push_back(mName + std::to_string(NumberOf(event)));
    return mAction ? mAction(event) : true;
  }
  // Held by reference: the log must outlive the listener, and several listeners share one log so
  // that their calls appear in a single order.
  std::vector<std::string>& mLog;
  std::string mName;
  TQueueAction mAction;
};

// One plug-in instance with its own queue, its listeners by name and the
// messages it shows.
class ApplicationEventQueueTest : public testing::Test {
 public:
  // The index is made first and mContext then makes it the current instance; the calls in the
  // body, and the listeners made later, find their globals through that context.
  ApplicationEventQueueTest() : mIndex(CreateInstanceGlobals()), mContext(mIndex) {
    TSystemGlobals::Create(false);
    TApplicationEventQueue::CreateInstance(false);
    // Dialog suppression is switched off so that messages can reach Present; the destructor puts
    // back the state found here.
    if (mDialogsWereSuppressed) EndSuppressDialogs();
    SetStatusViewMessagePresenter(this, &Present);
  }
  // Undoes the constructor while mContext still points at the instance, since the context itself
  // ends only after this body.
  ~ApplicationEventQueueTest() override {
    ClearStatusViewMessagePresenter(this, &Present);
    if (mDialogsWereSuppressed) BeginSuppressDialogs();
    // Cleared by hand, because as a member the map would be destroyed after this body, when the
    // queue and the instance globals are already gone.
    mListeners.clear();
    TApplicationEventQueue::DestroyInstance();
    TSystemGlobals::Destroy();
    DestroyInstanceGlobals(mIndex);
  }

  static TApplicationEventQueue& Queue() { return *TApplicationEventQueue::Instance(); }
  // Constructing the listener registers it with the current queue, at the end of the order. For a
  // name already in use the new listener registers before the assignment destroys the old one. The
  // returned reference is good until the name is dropped or added again.
  TQueueListener& Add(const std::string& name, TQueueAction action = nullptr) {
    auto& slot = mListeners[name];
    slot = std::make_unique<TQueueListener>(mLog, name);
    slot->mAction = std::move(action);
    return *slot;
  }
  void Drop(const std::string& name) { mListeners.erase(name); }
  // Hands the event over for good: the queue releases it after delivery, so the caller must not
  // delete it or use it again.
  void Send(int number) { Queue().SendEvent(new TNumberedEvent(number)); }
  // Static, so that its address can be registered as a plain function; the owner pointer brings
  // the fixture back. The kind is written as a number in front of the text, as in "2: Out of
  // Memory!".
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    static_cast<ApplicationEventQueueTest*>(owner)->mShown.push_back(
        std::to_string(kind) + ": " + text.CString(kStringEncodingUtf8));
  }

  // Must stay declared ahead of mContext, which is constructed from it.
  const int32_t mIndex;
  TScopedInstanceContext mContext;
  const bool mDialogsWereSuppressed = DialogsSuppressed();
  std::vector<std::string> mLog;
  std::vector<std::string> mShown;
  std::map<std::string, std::unique_ptr<TQueueListener>> mListeners;
};

TEST_F(ApplicationEventQueueTest, SendDeliversInRegistrationOrderAcrossListenerChanges) {
  // Listeners A, B and C hear event 1; B acts; then event 2 goes out.
  struct TCase {
    const char* mWhat;
    // A factory instead of a finished action: it receives the fixture when the case runs, so that
    // the action can drop, add or send through it.
    std::function<TQueueAction(ApplicationEventQueueTest&)> mActionOfB;
    std::vector<std::string> mExpected;
  };
  const TCase cases[] = {
      {"a consumer stops the delivery",
       [](auto&) { return [](auto&) { return false; }; },
       {"A1", "B1", "A2", "B2"}},
      {"removing itself does not skip the next",
       [](ApplicationEventQueueTest& test) {
         return [&test](auto&) {
           // Erasing B here moves C into its place in the list. C1 in the log shows that the
           // delivery still reaches it, and event 2 then goes to A and C.
           test.Drop("B");
           return true;
         };
       },
       {"A1", "B1", "C1", "A2", "C2"}},
      {"removing a later one keeps the event from it",
       [](ApplicationEventQueueTest& test) {
         return [&test](auto&) {
           // C was registered when the event set out but is gone before its turn, so the log ends
           // at B1 and C is not called through a dead pointer.
           test.Drop("C");
           return true;
         };
       },
       {"A1", "B1", "A2", "B2"}},
      {"removing an earlier one does not skip the next",
       [](ApplicationEventQueueTest& test) {
         return [&test](auto&) {
           // A sits ahead of the current position, so its removal shifts B and C forward by one. A
           // position that did not move with them would step over C and lose C1. On event 2 the
           // name is already gone and Drop does nothing.
           test.Drop("A");
           return true;
         };
       },
       {"A1", "B1", "C1", "B2", "C2"}},
      {"one made inside a handler gets the event",
       [](ApplicationEventQueueTest& test) {
         return [&test](const TApplicationEvent& event) {
           // D joins behind C while event 1 is under way and still hears it. The check on the
           // number keeps event 2 from replacing D.
           if (NumberOf(event) == 1) test.Add("D");
           return true;
         };
       },
       {"A1", "B1", "C1", "D1", "A2", "B2", "C2", "D2"}},
      {"a nested delivery keeps its own position",
       [](ApplicationEventQueueTest& test) {
         return [&test](const TApplicationEvent& event) {
           // The check also ends the recursion, as B itself hears event 9. The inner delivery runs
           // through A9, B9 and C9, and the outer one then resumes behind B with C1.
           if (NumberOf(event) == 1) test.Send(9);
           return true;
         };
       },
       {"A1", "B1", "A9", "B9", "C9", "C1", "A2", "B2", "C2"}},
      {"a nested delivery that fails leaves the outer one in place",
       [](ApplicationEventQueueTest& test) {
         return [&test](const TApplicationEvent& event) {
           if (NumberOf(event) == 1) {
             // C gets its throwing action only now, just before the nested send. C9 is logged
             // before the throw, the exception is caught inside B's handler, and the outer
             // delivery goes on to C1, which does not throw.
             test.mListeners["C"]->mAction = [](const TApplicationEvent& inner) -> bool {
               if (NumberOf(inner) == 9) throw std::runtime_error("broken");
               return true;
             };
             EXPECT_THROW(test.Send(9), std::runtime_error);
           }
           return true;
         };
       },
       {"A1", "B1", "A9", "B9", "C9", "C1", "A2", "B2", "C2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mLog.clear();
    Add("A");
    Add("B", c.mActionOfB(*this));
    Add("C");
    Send(1);
    Send(2);
    EXPECT_EQ(mLog, c.mExpected);
    // Also removes listeners a case added itself, such as D; otherwise they would hear the events
    // of the next case.
    mListeners.clear();
    EXPECT_EQ(Queue().ListenerCount(), 0);
  }
}

// Running out of memory in a handler is dealt with inside SendEvent: the message is shown, the
// rest of that delivery is given up (no C1), and the position is reset so that event 2 starts at A
// again.
TEST_F(ApplicationEventQueueTest, HandlerOutOfMemoryShowsTheErrorAndTheNextEventStartsAtTheFirst) {
  Add("A");
  Add("B", [](const TApplicationEvent& event) -> bool {
    if (NumberOf(event) == 1) throw TOutOfMemoryException();
    return true;
  });
  Add("C");
  EXPECT_NO_THROW(Send(1));
  Send(2);
  EXPECT_EQ(mLog, (std::vector<std::string>{"A1", "B1", "A2", "B2", "C2"}));
  ASSERT_EQ(mShown.size(), 1u);
  // rfind with position 0 matches at the start alone, so this is a prefix test and leaves the rest
  // of the message open.
  EXPECT_EQ(mShown[0].rfind("2: Out of Memory!", 0), 0u) << mShown[0];
}

// Here the exception passes through SendEvent to the caller and no message is shown. B misses
// event 1, yet event 2 has to begin at A, so the position must be reset on this way out too.
TEST_F(ApplicationEventQueueTest, AnyOtherFailureLeavesSendAndTheNextEventStartsAtTheFirst) {
  Add("A", [](const TApplicationEvent& event) -> bool {
    if (NumberOf(event) == 1) throw std::runtime_error("broken");
    return true;
  });
  Add("B");
  EXPECT_THROW(Send(1), std::runtime_error);
  Send(2);
  EXPECT_EQ(mLog, (std::vector<std::string>{"A1", "A2", "B2"}));
  EXPECT_TRUE(mShown.empty());
}

TEST_F(ApplicationEventQueueTest, PostedEventsWaitForTheNextPassAndAllGoAfterIt) {
  int deaths = 0;
  // Without listeners a pass drops them undelivered.
  Queue().PostEvent(new TNumberedEvent(1, &deaths));
  Queue().ProcessPostedEvents();
  EXPECT_EQ(deaths, 1);
  // One posted during the pass is delivered in that pass.
  Add("A", [&deaths](const TApplicationEvent& event) {
    // Event 3 is posted while event 2 is being handled, so the pass has to look again for new
    // events before it ends. The check on 2 keeps the handler from posting without end.
    if (NumberOf(event) == 2)
      TApplicationEventQueue::Instance()->PostEvent(new TNumberedEvent(3, &deaths));
    return true;
  });
  Queue().PostEvent(new TNumberedEvent(2, &deaths));
  // Posting by itself calls no listener; A is registered at this point and has still heard
  // nothing.
  EXPECT_TRUE(mLog.empty());
  Queue().ProcessPostedEvents();
  EXPECT_EQ(mLog, (std::vector<std::string>{"A2", "A3"}));
  // One death from the pass without listeners and one each for events 2 and 3.
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(static_cast<TApplicationEventQueueImpl&>(Queue()).PostedEventCount(), 0);
}

TEST_F(ApplicationEventQueueTest, RemovingUnknownListenersChangesNothing) {
  Add("A");
  Add("B");
  // Registers itself on construction like the others, so the queue briefly has three entries and
  // the first removal is a real one.
  TQueueListener stranger(mLog, "X");
  Queue().RemoveListener(&stranger);  // leaves the queue's own entry alone
  Queue().RemoveListener(&stranger);  // now unknown
  Queue().RemoveListener(nullptr);
  EXPECT_EQ(Queue().ListenerCount(), 2);
  Send(1);
  EXPECT_EQ(mLog, (std::vector<std::string>{"A1", "B1"}));
}

// A counted listener whose handler drops the last reference to itself.
class TSelfReleasingListener : public TReferenceCountable, public TApplicationEventListener {
 public:
  // Takes the test's own pointer by reference, since the handler has to clear that very pointer
  // and not a copy.
  explicit TSelfReleasingListener(TPtr<TSelfReleasingListener>& holder) : mHolder(holder) {}
  bool HandleApplicationEvent(const TApplicationEvent&) override {
    mHolder.Reset();
    mHeard = true;  // still alive: the queue holds it while it handles
    return mHeard;
  }
  TPtr<TSelfReleasingListener>& mHolder;
  bool mHeard = false;
};

TEST_F(ApplicationEventQueueTest, CountedListenersLiveUntilTheirHandlerReturns) {
  TPtr<TSelfReleasingListener> holder;
  // The reference to holder is bound before the new object is assigned to it; afterwards holder is
  // the owner the handler will reset.
  holder = new TSelfReleasingListener(holder);
  Add("A");
  Send(1);
  // The releasing listener registered ahead of A, heard event 1 first and vanished during it. A
  // still got the event, and A is the one entry left.
  EXPECT_TRUE(holder.IsNull());
  EXPECT_EQ(mLog, (std::vector<std::string>{"A1"}));
  EXPECT_EQ(Queue().ListenerCount(), 1);
}

TEST_F(ApplicationEventQueueTest, EventsRecordTheInstanceOfTheirMakerAndAreDeletedAfterDelivery) {
  int deaths = 0;
  TPtr<TApplicationEvent> kept;
  Add("A", [&kept](const TApplicationEvent& event) {
    // The handler gets a const event, but the pointer type counts references on a mutable one,
    // hence the cast. The reference taken here keeps the event alive past the delivery.
    kept = const_cast<TApplicationEvent*>(&event);
    return true;
  });
  Queue().SendEvent(new TNumberedEvent(1, &deaths));
  EXPECT_EQ(deaths, 0);  // a listener may keep it
  EXPECT_EQ(kept->InstanceIndex(), mIndex);
  EXPECT_EQ(kept->Kind(), kOtherEventKind);
  kept.Reset();
  EXPECT_EQ(deaths, 1);
  // With index -1 no instance is current: an event made now records -1, and no queue is found.
  TScopedInstanceContext none(-1);
  TPtr<TApplicationEvent> orphan(new TGuiIdleEvent());
  EXPECT_EQ(orphan->InstanceIndex(), -1);
  EXPECT_EQ(TApplicationEventQueue::Instance(), nullptr);
}

TEST_F(ApplicationEventQueueTest, EachInstanceHasItsOwnQueueAndListenersLeaveTheirOwn) {
  TApplicationEventQueue* mine = &Queue();
  TQueueListener& a = Add("A");
  const int32_t other = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(other);
    EXPECT_EQ(TApplicationEventQueue::Instance(), nullptr);  // made without registration
    TApplicationEventQueue::CreateInstance(false);
    EXPECT_NE(TApplicationEventQueue::Instance(), mine);
    // Registers with the second instance's queue, because that context is current. Its scope ends
    // before that queue is destroyed.
    TQueueListener b(mLog, "B");
    EXPECT_EQ(TApplicationEventQueue::Instance()->ListenerCount(), 1);
    EXPECT_EQ(a.InstanceIndex(), mIndex);
    EXPECT_EQ(b.InstanceIndex(), other);
    Send(1);
  }
  {
    TScopedInstanceContext context(other);
    // Needs the second context again, as the call goes by the current instance; without it the
    // fixture's own queue would be destroyed.
    TApplicationEventQueue::DestroyInstance();
  }
  DestroyInstanceGlobals(other);
  // The fixture's context is current again, so A hears event 2, as it did not hear event 1.
  Send(2);
  EXPECT_EQ(mLog, (std::vector<std::string>{"B1", "A2"}));
}

TEST_F(ApplicationEventQueueTest, ListenersOutliveTheQueueSafely) {
  // Allocated by hand so that the test can delete it after the queue is gone.
  auto* late = new TQueueListener(mLog, "late");
  TApplicationEventQueue::DestroyInstance();
  delete late;  // finds no queue to leave
  // Made without a queue: hears nothing, leaves nothing behind.
  TQueueListener orphan(mLog, "orphan");
  // A new queue does not take up listeners made before it, so the orphan stays unregistered. The
  // fixture's destructor destroys this queue.
  TApplicationEventQueue::CreateInstance(false);
  Send(1);
  EXPECT_TRUE(mLog.empty());
  EXPECT_EQ(Queue().ListenerCount(), 0);
}

}  // namespace
}  // namespace velmora
