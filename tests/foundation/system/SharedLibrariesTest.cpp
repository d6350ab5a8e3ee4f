#include "foundation/system/SharedLibraries.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/TestText.h"

namespace velmora {

namespace {

struct TZlibApi {
  decltype(&::zlibVersion) zlibVersion = nullptr;
  decltype(&::zlibVersion) zlibNoSuchFunction = nullptr;
};

using VelmoraTest::Utf8;

std::atomic<int> gZlibLoads{0};

TOptionalLibrary<TZlibApi> LoadZlib() {
  ++gZlibLoads;
  return LoadOptionalLibrary<TZlibApi>({"libz.so.1"}, [](TSharedLibraries& libraries, TZlibApi& api) {
    bool complete = true;
    VELMORA_FIND_FUNCTION(zlibVersion)
    return complete;
  });
}

// Threads that have reached Get; the load waits for all of them, so that
// any that got past the lock would load too.
std::mutex gArrivalLock;
std::condition_variable gArrival;
int gArrived = 0;
int gThreads = 0;
bool gAllArrived = false;

void ArriveAtGet() {
  {
    const std::lock_guard<std::mutex> guard(gArrivalLock);
    ++gArrived;
  }
  gArrival.notify_all();
}

TOptionalLibrary<TZlibApi> LoadZlibOnceAllArrived() {
  {
    std::unique_lock<std::mutex> lock(gArrivalLock);
    gAllArrived = gArrival.wait_for(lock, std::chrono::seconds(30), [] { return gArrived == gThreads; });
  }
  return LoadZlib();
}

}  // namespace

// Loaded once; a refusal makes the next use load again and fail with the
// library's name, and the load after it succeeds again, the earlier table
// still usable by whoever holds it.
TEST(SharedLibrariesTest, ALazyLibraryLoadsOnceAndAgainAroundARefusal) {
  gZlibLoads = 0;
  TLazyLibrary<TZlibApi> library(&LoadZlib);
  EXPECT_EQ(gZlibLoads, 0);
  const TOptionalLibrary<TZlibApi>& first = library.Get();
  ASSERT_TRUE(first.mLoaded) << first.mLibraries.Error();
  EXPECT_EQ(&library.Get(), &first);
  EXPECT_EQ(gZlibLoads, 1);
  {
    const TScopedLibraryRefusal refusal("libz.so.1");
    const TOptionalLibrary<TZlibApi>& refused = library.Get();
    EXPECT_FALSE(refused.mLoaded);
    EXPECT_EQ(refused.mLibraries.Failed(), "libz.so.1");
    EXPECT_EQ(Utf8(refused.mLibraries.Explain(u"Packing")),
              "Packing needs libz.so.1, which could not be loaded: libz.so.1: cannot open shared object file");
    EXPECT_EQ(&library.Get(), &refused);
  }
  EXPECT_EQ(gZlibLoads, 2);
  const TOptionalLibrary<TZlibApi>& again = library.Get();
  EXPECT_TRUE(again.mLoaded);
  EXPECT_EQ(gZlibLoads, 3);
  EXPECT_STREQ(first.mApi.zlibVersion(), again.mApi.zlibVersion());
}

// Threads that want it at once share one load: the load lasts until every
// thread is inside Get.
TEST(SharedLibrariesTest, ConcurrentFirstUsesLoadOnce) {
  gZlibLoads = 0;
  gArrived = 0;
  gThreads = 8;
  TLazyLibrary<TZlibApi> library(&LoadZlibOnceAllArrived);
  std::vector<const TOptionalLibrary<TZlibApi>*> seen(gThreads, nullptr);
  std::latch start(gThreads);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&library, &seen, &start, i] {
      start.arrive_and_wait();
      ArriveAtGet();
      seen[i] = &library.Get();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(gAllArrived);
  EXPECT_EQ(gZlibLoads, 1);
  for (const TOptionalLibrary<TZlibApi>* load : seen) EXPECT_EQ(load, seen[0]);
  EXPECT_TRUE(seen[0]->mLoaded);
}

// Every library or none: a missing one closes those opened before it, and a
// missing function names the libraries it was looked for in.
TEST(SharedLibrariesTest, MissingLibrariesAndFunctionsAreExplained) {
  TSharedLibraries libraries;
  EXPECT_FALSE(libraries.Open({"libz.so.1", "libvelmora-never-there.so.7"}));
  EXPECT_EQ(libraries.Failed(), "libvelmora-never-there.so.7");
  EXPECT_NE(libraries.Error().find("libvelmora-never-there.so.7"), std::string::npos) << libraries.Error();
  EXPECT_EQ(libraries.Find("zlibVersion"), nullptr);

  const TOptionalLibrary<TZlibApi> load =
      LoadOptionalLibrary<TZlibApi>({"libz.so.1"}, [](TSharedLibraries& libraries, TZlibApi& api) {
        bool complete = true;
        VELMORA_FIND_FUNCTION(zlibVersion)
        VELMORA_FIND_FUNCTION(zlibNoSuchFunction)
        return complete;
      });
  EXPECT_FALSE(load.mLoaded);
  EXPECT_NE(load.mApi.zlibVersion, nullptr);
  EXPECT_EQ(Utf8(load.mLibraries.Explain(u"Packing")),
            "Packing needs zlibNoSuchFunction from libz.so.1, which the installed libz.so.1 lacks");

  // Of several libraries the function was looked for in each.
  TSharedLibraries several;
  ASSERT_TRUE(several.Open({"libz.so.1", "libm.so.6"}));
  EXPECT_NE(several.Find("zlibVersion"), nullptr);
  EXPECT_NE(several.Find("cos"), nullptr);
  EXPECT_EQ(several.Find("zlibNoSuchFunction"), nullptr);
  EXPECT_EQ(several.Failed(), "libz.so.1, libm.so.6");
  EXPECT_EQ(Utf8(several.Explain(u"Packing")),
            "Packing needs zlibNoSuchFunction, which none of the installed libz.so.1, libm.so.6 has");
}

// A static one has nothing to destroy at exit, and what it handed out stays
// readable after it is gone: a decoder released late in teardown still
// calls through its table.
static_assert(std::is_trivially_destructible_v<TLazyLibrary<TZlibApi>>);

TEST(SharedLibrariesTest, TablesOutliveTheLazyLibrary) {
  const TOptionalLibrary<TZlibApi>* pFirst = nullptr;
  const TOptionalLibrary<TZlibApi>* pRefused = nullptr;
  {
    auto pLibrary = std::make_unique<TLazyLibrary<TZlibApi>>(&LoadZlib);
    pFirst = &pLibrary->Get();
    const TScopedLibraryRefusal refusal("libz.so.1");
    pRefused = &pLibrary->Get();
  }
  ASSERT_TRUE(pFirst->mLoaded);
  EXPECT_STREQ(pFirst->mApi.zlibVersion(), ::zlibVersion());
  EXPECT_FALSE(pRefused->mLoaded);
  EXPECT_EQ(pRefused->mLibraries.Failed(), "libz.so.1");
}

// An inner refusal ending leaves the outer one in force.
TEST(SharedLibrariesTest, NestedRefusalsEndInTurn) {
  const auto opens = [](const char* name) { return TSharedLibraries().Open({name}); };
  {
    const TScopedLibraryRefusal outer("libz.so.1");
    {
      const TScopedLibraryRefusal inner("libm.so.6");
      EXPECT_FALSE(opens("libm.so.6"));
    }
    EXPECT_FALSE(opens("libz.so.1"));
    EXPECT_TRUE(opens("libm.so.6"));
  }
  EXPECT_TRUE(opens("libz.so.1"));
}

}  // namespace velmora
