/*
 * Checks intrusive reference counting through TPtr: how construction, copies, moves, assignments
 * and resets change an object's count, and what the last release does with the object. The tracked
 * class logs its destruction in a shared event list, which the tests compare with the expected
 * order. A second group swaps the GUI role hooks to see whether the last release deletes on the
 * spot or posts the object. These lists and switches are static, so a test or table case sets what
 * it depends on before acting.
 */
#include "foundation/memory/ReferenceCountable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/memory/MemoryHooks.h"
#include "foundation/memory/TestHeaps.h"

namespace velmora {

namespace {

std::vector<std::string> sEvents;

class TTracked : public TReferenceCountable {
 public:
  // The two flags are the fixed answers of the virtual queries below. With the defaults an object
  // is ready for deletion and asks for the GUI role.
  explicit TTracked(std::string name, bool inGuiThread = true, bool ready = true)
      : mName(std::move(name)), mInGuiThread(inGuiThread), mReady(ready) {}
  ~TTracked() override {
    sEvents.push_back("delete " + mName);
    // Runs after the event is logged, so "delete old" precedes whatever the callback records. The
    // members are still alive here.
    if (mpOnDelete) mpOnDelete(this);
  }
  bool DeleteInGuiThread() const override { return mInGuiThread; }
  bool ReadyToBeDeleted() override { return mReady; }

  std::string mName;
  bool mInGuiThread;
  bool mReady;
  void (*mpOnDelete)(TTracked*) = nullptr;
};

// Adds nothing to its base; it exists so that a TPtr to a derived class can be converted, assigned
// and compared.
class TDerived : public TTracked {
 public:
  using TTracked::TTracked;
};

class ReferenceCounting : public ::testing::Test {
 protected:
  void SetUp() override { sEvents.clear(); }

  // Starts with the deletion hooks cleared, so a last release deletes directly unless a test
  // installs hooks, and puts the previous ones back afterwards.
  TMemoryHooksScope mHooks;
};

TEST_F(ReferenceCounting, CountsFollowThePointers) {
  TTracked* object = new TTracked("a");
  // A new object starts at 0, not 1: the first TPtr makes the first reference.
  EXPECT_EQ(object->ReferenceCount(), 0);
  {
    TPtr<TTracked> first(object);
    EXPECT_EQ(object->ReferenceCount(), 1);
    TPtr<TTracked> copy(first);
    EXPECT_EQ(object->ReferenceCount(), 2);
    // A move hands the reference over, so the count stays at 2 and the source becomes null.
    TPtr<TTracked> moved(std::move(copy));
    EXPECT_TRUE(copy.IsNull());
    EXPECT_EQ(object->ReferenceCount(), 2);
    TPtr<TTracked> assigned;
    assigned = first;
    EXPECT_EQ(object->ReferenceCount(), 3);
    assigned.Reset();
    EXPECT_TRUE(assigned.IsNull());
    EXPECT_EQ(object->ReferenceCount(), 2);
    EXPECT_TRUE(sEvents.empty());
  }
  // Leaving the block drops the last two references, held by first and moved, yet the object is
  // deleted once.
  EXPECT_EQ(sEvents, std::vector<std::string>{"delete a"});
}

TEST_F(ReferenceCounting, AssigningTheHeldObjectChangesNoCount) {
  TPtr<TTracked> p(new TTracked("a"));
  // Two pointers to one object give the count of 2 that each case must leave behind, since the
  // cases share both pointers.
  TPtr<TTracked> same(p);
  struct TCase {
    const char* mName;
    void (*mAssign)(TPtr<TTracked>& p, TPtr<TTracked>& same);
  } const cases[] = {
      {"self copy", [](TPtr<TTracked>& p, TPtr<TTracked>&) { p = *&p; }},
      {"self move", [](TPtr<TTracked>& p, TPtr<TTracked>&) { p = std::move(*&p); }},
      {"raw same", [](TPtr<TTracked>& p, TPtr<TTracked>&) { p = p.Get(); }},
      {"copy same", [](TPtr<TTracked>& p, TPtr<TTracked>& same) { p = same; }},
      {"move same", [](TPtr<TTracked>& p, TPtr<TTracked>& same) { p = std::move(same); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    c.mAssign(p, same);
    EXPECT_EQ(p->ReferenceCount(), 2);
    EXPECT_FALSE(p.IsNull());
    // Holds even for "move same": moving between pointers that already share the object does not
    // empty the source.
    EXPECT_FALSE(same.IsNull());
  }
  EXPECT_TRUE(sEvents.empty());
}

// The old object is released only after both words hold the new one, so its
// destructor already sees the new object in the pointer.
TPtr<TTracked>* sWatched = nullptr;
void RecordWatched(TTracked*) {
  sEvents.push_back("watched holds " + (sWatched->IsNull() ? std::string("null") : (*sWatched)->mName));
}

TEST_F(ReferenceCounting, AssignmentReleasesTheOldObjectLast) {
  TPtr<TTracked> p(new TTracked("old"));
  sWatched = &p;
  struct TCase {
    const char* mName;
    void (*mAssign)(TPtr<TTracked>& p);
    const char* mHolds;
  } const cases[] = {
      {"raw", [](TPtr<TTracked>& p) { p = new TTracked("raw"); }, "raw"},
      {"copy", [](TPtr<TTracked>& p) { TPtr<TTracked> other(new TTracked("copy")); p = other; },
       "copy"},
      {"move", [](TPtr<TTracked>& p) { p = TPtr<TTracked>(new TTracked("move")); }, "move"},
      {"derived", [](TPtr<TTracked>& p) { p = TPtr<TDerived>(new TDerived("derived")); },
       "derived"},
      {"reset", [](TPtr<TTracked>& p) { p.Reset(); }, "null"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // Set anew in each round, because the previous case put a different object into p.
    if (!p.IsNull()) p->mpOnDelete = RecordWatched;
    // Copied before the assignment, which destroys the object that owns the name.
    const std::string oldName = p->mName;
    sEvents.clear();
    c.mAssign(p);
    // The reset case has to stay last in the table: it leaves p null, and another round would read
    // the name through it.
    ASSERT_EQ(sEvents.size(), 2u);
    EXPECT_EQ(sEvents[0], "delete " + oldName);
    EXPECT_EQ(sEvents[1], std::string("watched holds ") + c.mHolds);
    if (!p.IsNull()) {
      EXPECT_EQ(p->ReferenceCount(), 1);
    }
  }
}

TEST_F(ReferenceCounting, PointersCompareByObject) {
  TPtr<TDerived> derived(new TDerived("d"));
  TPtr<TTracked> base(derived);
  TPtr<TTracked> other(new TTracked("o"));
  EXPECT_TRUE(base == derived);
  EXPECT_FALSE(base == other);
  EXPECT_TRUE(base == derived.Get());
  EXPECT_TRUE(TPtr<TTracked>() == nullptr);
  EXPECT_FALSE(static_cast<bool>(TPtr<TTracked>()));
  // Only derived and base hold this object; comparing with the raw pointer adds no reference.
  EXPECT_EQ(derived->ReferenceCount(), 2);
}

TEST_F(ReferenceCounting, CountedObjectsComeFromTheTaggedAllocator) {
  TRecordingHeapScope heap;
  delete new TTracked("x");
  const auto& records = TRecordingHeapScope::Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].mTag, "TReferenceCountable");
  // The full size of the derived class is requested, although the tag names the base.
  EXPECT_EQ(records[0].mSize, sizeof(TTracked));
  EXPECT_EQ(records[1].mCall, "free");
}

// ---- where the last release deletes

std::vector<TReferenceCountable*> sPosted;
bool sOutsideGuiRole = false;
bool sPostSucceeds = true;
bool OutsideGuiRole() { return sOutsideGuiRole; }
bool PostDelete(TReferenceCountable* object) {
  if (!sPostSucceeds) return false;
  sPosted.push_back(object);
  return true;
}

// An object is posted only when hooks are set, the caller is outside the GUI role, the object asks
// for the GUI thread and the post succeeds. Missing one of these, it is deleted at once.
TEST_F(ReferenceCounting, LastReleaseDeletesHereOrHandsToTheGuiRole) {
  struct TCase {
    const char* mName;
    bool mHooks;
    bool mOutsideGuiRole;
    bool mPostSucceeds;
    bool mInGuiThread;
    bool mPosted;
  } const cases[] = {
      {"no thread manager", false, true, true, true, false},
      {"in the GUI role", true, false, true, true, false},
      {"outside the GUI role", true, true, true, true, true},
      {"command-like object", true, true, true, false, false},
      {"post failed", true, true, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    sEvents.clear();
    sPosted.clear();
    sOutsideGuiRole = c.mOutsideGuiRole;
    sPostSucceeds = c.mPostSucceeds;
    SetGuiRoleDeletionHooks(c.mHooks ? OutsideGuiRole : nullptr, c.mHooks ? PostDelete : nullptr);
    TTracked* object = new TTracked("o", c.mInGuiThread);
    { TPtr<TTracked> p(object); }
    if (c.mPosted) {
      ASSERT_EQ(sPosted.size(), 1u);
      EXPECT_EQ(sPosted[0], object);
      // The count of -1 sets a released object that still exists apart from a new one at 0.
      EXPECT_EQ(object->ReferenceCount(), -1);
      EXPECT_TRUE(sEvents.empty());
      delete object;  // what the GUI role's delete command does
    } else {
      EXPECT_TRUE(sPosted.empty());
      EXPECT_EQ(sEvents, std::vector<std::string>{"delete o"});
    }
  }
}

bool Detached() { return false; }

TEST_F(ReferenceCounting, DetachedModuleNeverHandsDeletionToTheGuiRole) {
  sOutsideGuiRole = true;
  sPostSucceeds = true;
  sPosted.clear();
  SetGuiRoleDeletionHooks(OutsideGuiRole, PostDelete);
  SetModuleAttachedQuery(Detached);
  // Hooks and role both call for a hand-over here, so the detached answer alone decides. Without a
  // query the module counts as attached.
  EXPECT_FALSE(MustHandDeletionToGuiRole());
  SetModuleAttachedQuery(nullptr);
  EXPECT_TRUE(MustHandDeletionToGuiRole());
}

TEST_F(ReferenceCounting, NotReadyObjectStaysAliveWithCountMinusOne) {
  TTracked* object = new TTracked("n", true, false);
  { TPtr<TTracked> p(object); }
  EXPECT_TRUE(sEvents.empty());
  EXPECT_EQ(object->ReferenceCount(), -1);
  // The last release left the object alive, so the test has to delete it.
  delete object;
}

TEST_F(ReferenceCounting, ConcurrentReleasesDeleteOnce) {
  for (int round = 0; round < 20; ++round) {
    sEvents.clear();
    // The temporary's reference ends with this statement, leaving 8, one for each thread.
    std::vector<TPtr<TTracked>> copies(8, TPtr<TTracked>(new TTracked("c")));
    std::vector<std::thread> threads;
    for (TPtr<TTracked>& copy : copies)
      threads.emplace_back([&copy] {
        for (int i = 0; i < 100; ++i) {
          // Raises and lowers the count while other threads do the same. The thread's own copy
          // keeps the object alive until its reset.
          TPtr<TTracked> extra(copy);
        }
        copy.Reset();
      });
    for (std::thread& thread : threads) thread.join();
    // Read only after the joins, so the deleting thread's entry is complete. A second deletion
    // would add a second entry.
    EXPECT_EQ(sEvents, std::vector<std::string>{"delete c"});
  }
}

}  // namespace

}  // namespace velmora
