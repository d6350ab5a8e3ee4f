/*
 * Checks that per-instance tables of globals stay apart and that the objects in them are made,
 * found and freed in a fixed order. CreateInstanceGlobals hands out an index,
 * TScopedInstanceContext selects that table for the calling thread, and the singleton and slot
 * calls then work on the selected table. Order is checked through Events(), a log shared by the
 * whole process, so a test clears it before use. Registered creators outlast a single table too,
 * so the tests that call Create also call ResetGlobalSlotTables before they end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/Thread.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

std::vector<std::string>& Events() {
  static std::vector<std::string> sEvents;
  return sEvents;
}

std::string Where() { return std::to_string(CurrentInstanceIndex()); }

// The letter makes each instantiation a type of its own, with its own Instance() and its own
// entries in the log.
template <char Name>
class TOrderedSingleton : public TSingleton<TOrderedSingleton<Name>> {
 public:
  TOrderedSingleton() : mMadeIn(CurrentInstanceIndex()) { Events().push_back(std::string("make ") + Name + Where()); }
  // Logs the stored index instead of calling Where(), because a table can be destroyed while the
  // thread has another selection or none.
  ~TOrderedSingleton() override { Events().push_back(std::string("free ") + Name + std::to_string(mMadeIn)); }
  void OnCreate() override { Events().push_back(std::string("create hook ") + Name); }
  void OnRelease() override { Events().push_back(std::string("release hook ") + Name); }
  int32_t mMadeIn;
};
using TFirst = TOrderedSingleton<'A'>;
using TSecond = TOrderedSingleton<'B'>;
using TThird = TOrderedSingleton<'C'>;

class TThrowingSingleton : public TSingleton<TThrowingSingleton> {
 public:
  TThrowingSingleton() { throw std::runtime_error("refused"); }
};

class TCountedSingleton : public TReferenceCountable, public TSingleton<TCountedSingleton> {
 public:
  ~TCountedSingleton() override { ++sFreed; }
  // The tests read sFreed right after the last reference goes, so the deletion must not be put off
  // to another thread.
  bool DeleteInGuiThread() const override { return false; }
  static inline int sFreed = 0;
};

class TView : public TGloballyAccessible<TView> {};

// Selects a new table for the test's thread and destroys it afterwards.
class TScopedTable {
 public:
  TScopedTable() : mIndex(CreateInstanceGlobals()), mContext(mIndex) {}
  ~TScopedTable() {}
  // Declared before mContext, which is built from it: members are initialized in the order of
  // their declaration.
  int32_t mIndex;
  TScopedInstanceContext mContext;
};

}  // namespace

// The selection belongs to a thread, so a new one starts at -1 whatever the test's thread has
// selected; lookups then fall back to table 0.
TEST(InstanceGlobalsTest, ThreadWithoutSelectionReadsTheDefaultTable) {
  std::thread([] {
    EXPECT_EQ(CurrentInstanceIndex(), -1);
    EXPECT_EQ(CurrentGlobalsTable()->mIndex, 0);
  }).join();
}

TEST(InstanceGlobalsTest, ScopesSelectAndRestore) {
  const int32_t a = CreateInstanceGlobals();
  const int32_t b = CreateInstanceGlobals();
  EXPECT_GT(b, a) << "indices only grow";
  {
    TScopedInstanceContext outer(a);
    EXPECT_EQ(CurrentInstanceIndex(), a);
    {
      TScopedInstanceContext same(a);
      EXPECT_EQ(CurrentInstanceIndex(), a);
    }
    EXPECT_EQ(CurrentInstanceIndex(), a) << "ending a scope of the same table changes nothing";
    {
      TScopedInstanceContext inner(b);
      EXPECT_EQ(CurrentGlobalsTable()->mIndex, b);
      {
        // -1 is a valid choice that means no selection, unlike an index that was not handed out,
        // which throws below.
        TScopedInstanceContext none(-1);
        EXPECT_EQ(CurrentInstanceIndex(), -1);
        EXPECT_EQ(CurrentGlobalsTable()->mIndex, 0);
      }
      EXPECT_EQ(CurrentInstanceIndex(), b);
    }
    EXPECT_EQ(CurrentInstanceIndex(), a);
    EXPECT_THROW(TScopedInstanceContext(b + 1000), std::out_of_range);
    EXPECT_EQ(CurrentInstanceIndex(), a);

    // Destroying the selected table leaves the thread without a selection.
    DestroyInstanceGlobals(a);
    // The outer scope is still alive here. Its end must cope with a table that is gone, and the
    // thread must be left at -1.
    EXPECT_EQ(CurrentInstanceIndex(), -1);
    EXPECT_EQ(CurrentGlobalsTable()->mIndex, 0);
  }
  EXPECT_EQ(CurrentInstanceIndex(), -1);
  DestroyInstanceGlobals(b);
  EXPECT_THROW(DestroyInstanceGlobals(b + 1000), std::out_of_range);
  // The lock was released: tables can still be made.
  DestroyInstanceGlobals(CreateInstanceGlobals());
}

TEST(InstanceGlobalsTest, SingletonsFollowTheirRegistrationOrder) {
  Events().clear();
  // Made before the Create calls, so its objects come from them; the second table gets its objects
  // from the creators they registered.
  const int32_t first = CreateInstanceGlobals();
  const std::string f = std::to_string(first);
  {
    TScopedInstanceContext context(first);
    TFirst::Create();
    TSecond::Create();
    TThird::Create();
    EXPECT_EQ(TSecond::Instance()->mMadeIn, first);
  }
  // A later instance receives every registered singleton, in registration
  // order and without the hooks.
  const int32_t second = CreateInstanceGlobals();
  const std::string s = std::to_string(second);
  // Closing the first instance destroys its objects in reverse order.
  DestroyInstanceGlobals(first);
  {
    TScopedInstanceContext context(second);
    ASSERT_NE(TFirst::Instance(), nullptr);
    EXPECT_EQ(TFirst::Instance()->mMadeIn, second);
    EXPECT_EQ(TThird::Instance()->mMadeIn, second);
    // Explicit destruction runs the release hook.
    TSecond::Destroy();
    EXPECT_EQ(TSecond::Instance(), nullptr);
  }
  {
    TScopedInstanceContext none(-1);
    EXPECT_EQ(TFirst::Instance(), nullptr) << "the default table gets no singletons";
  }
  DestroyInstanceGlobals(second);
  ResetGlobalSlotTables();

  // With indices 1 and 2 the log starts "make A1", "create hook A". The second table's objects
  // appear before "free C1" because that table is made while the first still exists. Closing a
  // table runs no release hooks, and the last pair lacks B2 because Destroy already freed it.
  const std::vector<std::string> expected = {
      "make A" + f, "create hook A", "make B" + f, "create hook B", "make C" + f, "create hook C",
      "make A" + s, "make B" + s, "make C" + s,
      "free C" + f, "free B" + f, "free A" + f,
      "release hook B", "free B" + s,
      "free C" + s, "free A" + s};
  EXPECT_EQ(Events(), expected);
}

// A second Create answers the object the table holds, whether an earlier
// Create or a table creator made it: nothing is made twice or dropped.
TEST(InstanceGlobalsTest, ASecondCreateAnswersTheObjectTheTableHolds) {
  using TFourth = TOrderedSingleton<'D'>;
  Events().clear();
  const int32_t first = CreateInstanceGlobals();
  const std::string f = std::to_string(first);
  {
    TScopedInstanceContext context(first);
    // Passing false leaves the creator unregistered. The plain Create() below returns this same
    // object but does register it, which is why the second table starts with a TFourth.
    TFourth* made = TFourth::Create(false);
    EXPECT_EQ(TFourth::Create(), made);
    EXPECT_EQ(TFourth::Instance(), made);
  }
  const int32_t second = CreateInstanceGlobals();
  const std::string s = std::to_string(second);
  {
    TScopedInstanceContext context(second);
    TFourth* fromCreator = TFourth::Instance();
    ASSERT_NE(fromCreator, nullptr) << "the second call registered the creator";
    EXPECT_EQ(TFourth::Create(false), fromCreator);
    TFourth::Destroy();
    EXPECT_EQ(TFourth::Instance(), nullptr);
  }
  DestroyInstanceGlobals(second);
  DestroyInstanceGlobals(first);
  ResetGlobalSlotTables();
  // One "create hook D" for four Create calls: those that find an object add nothing. The first
  // table's object is freed by closing the table, hence no release hook before the last entry.
  const std::vector<std::string> expected = {"make D" + f, "create hook D", "make D" + s,
                                             "release hook D", "free D" + s, "free D" + f};
  EXPECT_EQ(Events(), expected);
}

TEST(InstanceGlobalsTest, SingletonWhoseConstructorThrowsLeavesItsSlotNull) {
  TScopedTable table;
  EXPECT_THROW(TThrowingSingleton::Create(), std::runtime_error);
  EXPECT_EQ(TThrowingSingleton::Instance(), nullptr);
  ResetGlobalSlotTables();
  // The table is destroyed while the context in it still selects it, the case
  // ScopesSelectAndRestore covers.
  DestroyInstanceGlobals(table.mIndex);
}

TEST(InstanceGlobalsTest, CountedSingletonSlotHoldsOneReference) {
  TCountedSingleton::sFreed = 0;
  const int32_t first = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(first);
    TCountedSingleton* object = TCountedSingleton::Create();
    EXPECT_EQ(object->ReferenceCount(), 1);
    // Raises the count from 1 to 2. Destroy gives back only the slot's reference, so the object
    // lives on until this pointer goes at the end of the block, although Instance() is already
    // null.
    TPtr<TCountedSingleton> extra(object);
    TCountedSingleton::Destroy();
    EXPECT_EQ(TCountedSingleton::sFreed, 0) << "a strong pointer still holds it";
    EXPECT_EQ(TCountedSingleton::Instance(), nullptr);
  }
  EXPECT_EQ(TCountedSingleton::sFreed, 1);
  const int32_t second = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(second);
    EXPECT_EQ(TCountedSingleton::Instance()->ReferenceCount(), 1);
  }
  DestroyInstanceGlobals(second);
  EXPECT_EQ(TCountedSingleton::sFreed, 2);
  DestroyInstanceGlobals(first);
  ResetGlobalSlotTables();
}

TEST(InstanceGlobalsTest, GloballyAccessibleCurrentAndPrevious) {
  TScopedTable table;
  EXPECT_FALSE(TView::HasInstance());
  {
    // Allocated with new so that the two can be deleted in either order. A new view becomes the
    // current one and the older is remembered as the previous.
    auto* older = new TView;
    auto* newer = new TView;
    EXPECT_EQ(TView::Instance(), newer);
    delete newer;
    EXPECT_EQ(TView::Instance(), older) << "the older one becomes current again";
    delete older;
    EXPECT_FALSE(TView::HasInstance());
  }
  {
    auto* older = new TView;
    auto* newer = new TView;
    // Deleting the one that isn't current must also clear the previous slot; otherwise deleting
    // the newer would bring back a pointer to a freed view.
    delete older;
    EXPECT_EQ(TView::Instance(), newer);
    delete newer;
    EXPECT_FALSE(TView::HasInstance()) << "the previous slot was cleared";
  }
  DestroyInstanceGlobals(table.mIndex);
}

TEST(InstanceGlobalsTest, TwoInstancesStayApartAcrossThreads) {
  // Static so that the thread function below can use it without a capture. The slot number is the
  // same in both tables; only the pointers stored under it differ.
  static const int32_t kSlot = AllocateGlobalSlot();
  struct TRun {
    int32_t mIndex = -1;
    void* mValue = nullptr;
    // Starts at -2, since -1 would look like a thread that ran without a selection.
    int32_t mSeenIndex = -2;
    void* mSeenValue = nullptr;
    int32_t mCaptured = -2;
  };
  TRun runs[2];
  int values[2];
  for (int i = 0; i < 2; ++i) {
    runs[i].mIndex = CreateInstanceGlobals();
    runs[i].mValue = &values[i];
    TScopedInstanceContext context(runs[i].mIndex);
    SetGlobalSlot(kSlot, runs[i].mValue);
  }
  // Each instance's thread starts a thread of its own; the started threads
  // read their creator's table, at the same time.
  std::vector<std::thread> hosts;
  for (TRun& run : runs) {
    hosts.emplace_back([&run] {
      // A std::thread begins with no selection, so the host has to select its table before
      // StartThread can pass it on.
      TScopedInstanceContext context(run.mIndex);
      const TThreadId id = StartThread(
          [](void* data) -> uint32_t {
            auto* r = static_cast<TRun*>(data);
            r->mSeenIndex = CurrentInstanceIndex();
            r->mSeenValue = GetGlobalSlot(kSlot);
            // The temporary takes the index on the started thread, so this checks that objects
            // made there belong to the creator's instance.
            r->mCaptured = TGlobalStorageAware().InstanceIndex();
            return 0;
          },
          &run, kThreadRoleNone, kThreadPriorityNormal);
      // A failure leaves only this lambda. The run then keeps its -2 values and the checks after
      // the join fail as well.
      ASSERT_NE(id, 0u);
      // The started thread writes into run and reads the table, so it must end before the results
      // are compared and the table is destroyed.
      EXPECT_TRUE(WaitForThreadEnd(id));
    });
  }
  for (auto& host : hosts) host.join();
  for (const TRun& run : runs) {
    EXPECT_EQ(run.mSeenIndex, run.mIndex);
    EXPECT_EQ(run.mSeenValue, run.mValue);
    EXPECT_EQ(run.mCaptured, run.mIndex);
    DestroyInstanceGlobals(run.mIndex);
  }
  // Read through the default table, which neither SetGlobalSlot call may have touched.
  EXPECT_EQ(GetGlobalSlot(kSlot), nullptr);
}

}  // namespace velmora
