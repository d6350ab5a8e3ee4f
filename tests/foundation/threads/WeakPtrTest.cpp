#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/threads/WeakPtr.h"

namespace velmora {

namespace {

struct TWatched : TWeakReferenceable {
  int mValue = 7;
};

class TWeakPtrTest : public ::testing::Test {
 protected:
  TWeakPtrTest() { CreateWeakReferenceMap(); }
  ~TWeakPtrTest() override { DestroyWeakReferenceMap(); }
};

TEST_F(TWeakPtrTest, CountsAndClearsItsPointers) {
  auto* object = new TWatched;
  TWeakPtr<TWatched> first(object);
  TWeakPtr<TWatched> third;
  {
    TWeakPtr<TWatched> second(first);
    third = object;
    EXPECT_EQ(object->WeakPtrCount(), 3);
    third = object;
    EXPECT_EQ(object->WeakPtrCount(), 3) << "assigning the same target changes nothing";
  }
  EXPECT_EQ(object->WeakPtrCount(), 2);
  EXPECT_EQ(first->mValue, 7);
  delete object;
  EXPECT_TRUE(first.IsNull());
  EXPECT_TRUE(third.IsNull());
  third = nullptr;
}

TEST_F(TWeakPtrTest, MoveKeepsTheRegistration) {
  auto* object = new TWatched;
  TWeakPtr<TWatched> source(object);
  TWeakPtr<TWatched> moved(std::move(source));
  EXPECT_TRUE(source.IsNull());
  EXPECT_EQ(moved.Get(), object);
  EXPECT_EQ(object->WeakPtrCount(), 1);
  delete object;
  EXPECT_TRUE(moved.IsNull()) << "the moved pointer is the registered one";
}

TEST_F(TWeakPtrTest, ReassigningMovesTheRegistration) {
  auto* a = new TWatched;
  auto* b = new TWatched;
  TWeakPtr<TWatched> pointer(a);
  pointer = b;
  EXPECT_EQ(a->WeakPtrCount(), 0);
  EXPECT_EQ(b->WeakPtrCount(), 1);
  delete a;
  EXPECT_EQ(pointer.Get(), b);
  delete b;
  EXPECT_TRUE(pointer.IsNull());
}

std::vector<TWatched*> MakeObjects(int count) {
  std::vector<TWatched*> objects;
  for (int i = 0; i < count; ++i) objects.push_back(new TWatched);
  return objects;
}

// Deletes the objects in one thread while `work` runs in another.
template <typename TWork>
void DeleteWhile(const std::vector<TWatched*>& objects, TWork work) {
  std::atomic<bool> go{false};
  std::thread killer([&] {
    while (!go.load()) {}
    for (TWatched* object : objects) delete object;
  });
  std::thread worker([&] {
    go = true;
    work();
  });
  killer.join();
  worker.join();
}

TEST_F(TWeakPtrTest, ObjectDyingInAnotherThread) {
  // Objects die in one thread while another drops or reassigns its weak
  // pointers to them: the registry orders the two, nothing is left behind.
  const std::vector<TWatched*> objects = MakeObjects(400);
  std::vector<TWeakPtr<TWatched>> dropped(objects.begin(), objects.end());
  std::vector<TWeakPtr<TWatched>> kept(objects.begin(), objects.end());
  DeleteWhile(objects, [&] {
    for (TWeakPtr<TWatched>& pointer : dropped) pointer = nullptr;
  });
  for (const TWeakPtr<TWatched>& pointer : kept) EXPECT_TRUE(pointer.IsNull());
}

TEST_F(TWeakPtrTest, MovingWhileTheObjectDiesInAnotherThread) {
  // A weak pointer moved while its object dies must end up null: the move
  // may not carry a pointer that the death already cleared, nor store one
  // after the death cleared the new place.
  constexpr int kObjects = 300;
  constexpr int kMoves = 40;
  const std::vector<TWatched*> objects = MakeObjects(kObjects);
  std::vector<std::optional<TWeakPtr<TWatched>>> places[2];
  for (auto& place : places) place.resize(kObjects);
  for (int i = 0; i < kObjects; ++i) places[0][i].emplace(objects[i]);
  DeleteWhile(objects, [&] {
    for (int move = 0; move < kMoves; ++move) {
      auto& from = places[move % 2];
      auto& to = places[(move + 1) % 2];
      for (int i = 0; i < kObjects; ++i) {
        to[i].emplace(std::move(*from[i]));
        from[i].reset();
      }
    }
  });
  for (const auto& pointer : places[kMoves % 2]) EXPECT_TRUE(pointer->IsNull());
}

TEST(WeakPtrWithoutRegistryTest, NeitherRegisteredNorCleared) {
  auto* object = new TWatched;
  TWeakPtr<TWatched> pointer(object);
  EXPECT_EQ(object->WeakPtrCount(), 0);
  delete object;
  EXPECT_FALSE(pointer.IsNull()) << "set while the foundation was not running";
  pointer.~TWeakPtr();
  new (&pointer) TWeakPtr<TWatched>();
}

}  // namespace
}  // namespace velmora
