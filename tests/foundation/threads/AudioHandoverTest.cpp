/*
 * Fills a handover of four slots, has a fifth object refused, then takes objects out by predicate.
 * A counter of living objects shows that those never taken are released with the handover.
 */
#include <gtest/gtest.h>

#include "foundation/threads/AudioHandover.h"

namespace velmora {

namespace {

struct TBuilt : public TReferenceCountable {
  explicit TBuilt(int key, int* alive) : mKey(key), mpAlive(alive) { ++*mpAlive; }
  ~TBuilt() override { --*mpAlive; }
  int mKey;
  int* mpAlive;
};

}  // namespace

TEST(AudioHandoverTest, TakesByMatchKeepsOthersWaitingAndReleasesTheRest) {
  // Declared outside the block because the destructors running at its end still write to it.
  int alive = 0;
  {
    TAudioHandover<TBuilt> handover(4);
    for (int key = 0; key < 4; ++key) {
      EXPECT_TRUE(handover.Give(TPtr<TBuilt>(new TBuilt(key, &alive))));
    }
    // Full: the giver keeps its object.
    const TPtr<TBuilt> pRefused(new TBuilt(9, &alive));
    EXPECT_FALSE(handover.Give(pRefused));
    // A count of one shows that the refused Give kept no reference.
    EXPECT_EQ(pRefused->ReferenceCount(), 1);

    const auto key = [](int wanted) { return [wanted](const TBuilt& b) { return b.mKey == wanted; }; };
    const TPtr<TBuilt> pTwo = handover.Take(key(2));
    ASSERT_TRUE(pTwo);
    EXPECT_EQ(pTwo->mKey, 2);
    EXPECT_EQ(pTwo->ReferenceCount(), 1);
    EXPECT_FALSE(handover.Take(key(2)));
    // Those popped before it still wait for their own request.
    EXPECT_EQ(handover.Take(key(0))->mKey, 0);
    // Two and zero have left, so there is room again.
    EXPECT_TRUE(handover.Give(TPtr<TBuilt>(new TBuilt(5, &alive))));
    EXPECT_EQ(handover.Take(key(5))->mKey, 5);
    EXPECT_EQ(alive, 4);  // 1, 3, the refused one and two
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace velmora
