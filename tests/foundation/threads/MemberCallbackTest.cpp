/*
 * Checks callback equality and slot calls on a small summing target, then takes two lock objects
 * on one path through locking, refusal and release. The lock test is a single sequence: what each
 * object must answer depends on which of them holds the file at that point.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/threads/LockFile.h"
#include "foundation/threads/MemberCallback.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

struct TTarget {
  void Add(int value) { mSum += value; }
  void Subtract(int value) { mSum -= value; }
  int mSum = 0;
};

}  // namespace

TEST(MemberCallbackTest, EqualOnlyForTheSameObjectAndFunction) {
  TTarget a, b;
  const TMemberCallback addA = TMemberCallback::Make(&a, &TTarget::Add);
  struct TCase {
    TMemberCallback mOther;
    bool mEqual;
  };
  const TCase cases[] = {
      {TMemberCallback::Make(&a, &TTarget::Add), true},
      {TMemberCallback::Make(&a, &TTarget::Subtract), false},
      {TMemberCallback::Make(&b, &TTarget::Add), false},
      {TMemberCallback(), false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(addA == c.mOther, c.mEqual);
    EXPECT_EQ(addA != c.mOther, !c.mEqual);
  }
}

TEST(MemberCallbackTest, SlotsCallTheBoundFunction) {
  TTarget target;
  TCallbackSlot<int> add(&target, &TTarget::Add);
  TCallbackSlot<int> subtract(&target, &TTarget::Subtract);
  add(5);
  subtract(2);
  // 0 + 5 - 2 = 3: both slots reached their own function on the one target.
  EXPECT_EQ(target.mSum, 3);
  TCallbackSlot<int> empty;
  EXPECT_FALSE(empty.IsSet());
  // Calling an unset slot must do no harm; the test only has to get past this line.
  empty(4);
  EXPECT_FALSE(add == subtract);
}

TEST(LockFileTest, HeldFileIsSeenByOthersAndGoneAfterUnlock) {
  const std::string path = VelmoraTest::MakeTempFolder("lockfile") + "/Cache.lock";
  TString name;
  name.FromMultiByte(path.c_str());
  TLockFile owner(name);
  TLockFile other(name);
  EXPECT_FALSE(other.IsLockedByOther()) << "no file yet";
  EXPECT_FALSE(other.Unlock()) << "never locked: nothing to release";

  ASSERT_TRUE(owner.Lock());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(owner.IsLockedByOther()) << "the holder answers true";
  EXPECT_TRUE(other.IsLockedByOther());
  EXPECT_FALSE(other.Lock());

  EXPECT_TRUE(owner.Unlock());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(other.IsLockedByOther());
  EXPECT_FALSE(owner.Unlock());

  // A stale file nobody holds is not locked.
  ASSERT_TRUE(other.Lock());
  {
    // This object never takes the lock, so its destruction must leave the file to its holder,
    // whose Unlock below still has to succeed.
    TLockFile scoped(name);
    EXPECT_TRUE(scoped.IsLockedByOther());
  }
  EXPECT_TRUE(other.Unlock());
}

}  // namespace velmora
