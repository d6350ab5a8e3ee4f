#include "foundation/system/SharedLibraries.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

namespace velmora {

namespace {

struct TZlibApi {
  decltype(&::zlibVersion) zlibVersion = nullptr;
  decltype(&::zlibVersion) zlibNoSuchFunction = nullptr;
};

int gZlibLoads = 0;

TOptionalLibrary<TZlibApi> LoadZlib() {
  ++gZlibLoads;
  return LoadOptionalLibrary<TZlibApi>({"libz.so.1"}, [](TSharedLibraries& libraries, TZlibApi& api) {
    bool complete = true;
    VELMORA_FIND_FUNCTION(zlibVersion)
    return complete;
  });
}

std::string Utf8(const TString& text) { return text.CString(kStringEncodingUtf8); }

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

// Threads that want it at once share one load.
TEST(SharedLibrariesTest, ConcurrentFirstUsesLoadOnce) {
  gZlibLoads = 0;
  TLazyLibrary<TZlibApi> library(&LoadZlib);
  std::vector<const TOptionalLibrary<TZlibApi>*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&library, &seen, i] { seen[i] = &library.Get(); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(gZlibLoads, 1);
  for (const TOptionalLibrary<TZlibApi>* load : seen) EXPECT_EQ(load, seen[0]);
  EXPECT_TRUE(seen[0]->mLoaded);
}

// Every library or none: a missing one closes those opened before it, and a
// missing function names the library it was looked for in.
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
            "Packing needs libz.so.1, which could not be loaded: no function zlibNoSuchFunction");
}

}  // namespace velmora
