#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/threads/LockFreeQueue.h"

namespace velmora {

TEST(LockFreeQueueTest, AFullQueueRefusesAndAnEmptyOneGivesNothing) {
  TLockFreeQueue<int> queue(3);
  EXPECT_EQ(queue.Room(), 4u);
  int value = 0;
  EXPECT_FALSE(queue.Pop(value));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.Push(i));
  EXPECT_FALSE(queue.Push(4));
  // Round and round: the cells are reused in order.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(queue.Pop(value));
    EXPECT_EQ(value, i);
    EXPECT_TRUE(queue.Push(i + 4));
  }
}

// Two threads push numbered values while a third pops: each pusher's values
// arrive whole and in its order.
TEST(LockFreeQueueTest, ConcurrentPushersKeepTheirOrder) {
  TLockFreeQueue<int> queue(64);
  constexpr int kEach = 20000;
  std::atomic<int> done{0};
  const auto pusher = [&](int mark) {
    for (int i = 0; i < kEach; ++i) {
      while (!queue.Push(mark + i)) std::this_thread::yield();
    }
    ++done;
  };
  std::thread first(pusher, 0), second(pusher, 1 << 20);
  int next[2] = {0, 0};
  int value = 0;
  bool ordered = true;
  const auto take = [&] {
    const int which = value >> 20;
    ordered = ordered && (value & 0xFFFFF) == next[which];
    ++next[which];
  };
  while (done.load() < 2) {
    if (queue.Pop(value)) take();
  }
  while (queue.Pop(value)) take();
  first.join();
  second.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(next[0], kEach);
  EXPECT_EQ(next[1], kEach);
}

}  // namespace velmora
