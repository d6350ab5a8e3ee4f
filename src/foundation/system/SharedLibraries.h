#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/text/String.h"

namespace velmora {

// How an opened library's own calls of its exported names bind.
enum class TLibraryBinding {
  // As the dynamic linker finds them: the process's names first.
  kGlobalFirst,
  // To its own definitions first (RTLD_DEEPBIND), so that a host that
  // exports the same names (a Lua of its own) never captures its calls.
  // The sanitizers' runtimes refuse this; their builds never run inside a
  // host and bind as kGlobalFirst.
  kOwnFirst,
};

// Optional libraries opened when their feature is first used, not linked,
// so that a module that never uses them never maps them. Opened each in a
// scope of its own (RTLD_LOCAL) and never closed.
class TSharedLibraries {
 public:
  // Opens the libraries in the order given (each after those it needs);
  // false, with the loader's reason in Error, at the first one missing.
  bool Open(std::initializer_list<const char*> names,
            TLibraryBinding binding = TLibraryBinding::kGlobalFirst);
  // The function of that name from the first library that has it, or null
  // (the reason then in Error).
  void* Find(const char* name);
  const std::string& Error() const { return mError; }
  // The library that could not be opened, or those opened (", " between
  // them) when a function was missing; empty before a failure.
  const std::string& Failed() const { return mFailed; }
  // For the user, through the feature's own error path: "<feature> needs
  // libx.so.1, which could not be loaded: <the loader's reason>", or, when
  // it loaded but is too old or too new, "<feature> needs x_open from
  // libx.so.1, which the installed libx.so.1 lacks" (of several libraries:
  // "<feature> needs x_open, which none of the installed libx.so.1, liby.so.2
  // has").
  TString Explain(const char16_t* feature) const;

 private:
  std::vector<void*> mLibraries;
  std::vector<const char*> mNames;
  std::string mError;
  std::string mFailed;
  // The first function not found.
  std::string mMissing;
};

// Tests: while one lives, Open fails for the library of that name (kept,
// not copied) as if it were missing, and every lazily loaded library loads
// again at its next use (also after it goes), so that a feature's error
// path runs in the test's own process.
class TScopedLibraryRefusal {
 public:
  explicit TScopedLibraryRefusal(const char* name);
  ~TScopedLibraryRefusal();
  TScopedLibraryRefusal(const TScopedLibraryRefusal&) = delete;
  TScopedLibraryRefusal& operator=(const TScopedLibraryRefusal&) = delete;

 private:
  // The refusal this one covers, again in force when it ends.
  const char* mPrevious;
};

// Changes whenever a refusal starts or ends; loads made under an older
// value are made again.
uint32_t SharedLibraryRefusalGeneration();

// A table of functions from optional libraries, as loaded once.
template <typename TApi>
struct TOptionalLibrary {
  TApi mApi;
  bool mLoaded = false;
  TSharedLibraries mLibraries;
  uint32_t mGeneration = 0;
};

// Opens the libraries and fills the table: lookUp(libraries, api) answers
// whether every function was found (VELMORA_FIND_FUNCTION for each).
template <typename TApi, typename TLookUp>
TOptionalLibrary<TApi> LoadOptionalLibrary(
    std::initializer_list<const char*> names, const TLookUp& lookUp,
    TLibraryBinding binding = TLibraryBinding::kGlobalFirst) {
  TOptionalLibrary<TApi> load;
  load.mGeneration = SharedLibraryRefusalGeneration();
  if (load.mLibraries.Open(names, binding)) load.mLoaded = lookUp(load.mLibraries, load.mApi);
  return load;
}

// Loads handed out are never freed: a decoder or an interpreter released
// late in teardown (exit, a host unloading the module) may still call
// through its table. Kept in one list for the process, reachable from it.
struct TKeptLoad {
  const TKeptLoad* mpNext = nullptr;
};
void KeepForProcess(TKeptLoad* load);

// An optional library loaded by `load` (a LoadOptionalLibrary call) at the
// first Get, once for the process, under a lock and off the audio thread
// (the first use of a feature is); later calls take no lock. Tables handed
// out stay valid for the process, also when a test's refusal loads again
// and after this object itself is gone; it has nothing to destroy.
template <typename TApi>
class TLazyLibrary {
 public:
  using TLoad = TOptionalLibrary<TApi> (*)();
  explicit TLazyLibrary(TLoad load) : mLoad(load) {}

  const TOptionalLibrary<TApi>& Get() {
    const TOptionalLibrary<TApi>* pLoad = mpCurrent.load(std::memory_order_acquire);
    if (pLoad && pLoad->mGeneration == SharedLibraryRefusalGeneration()) return *pLoad;
    const std::lock_guard<std::mutex> guard(mLock);
    pLoad = mpCurrent.load(std::memory_order_relaxed);
    if (!pLoad || pLoad->mGeneration != SharedLibraryRefusalGeneration()) {
      TKept* pKept = new TKept{{}, mLoad()};
      KeepForProcess(pKept);
      pLoad = &pKept->mLoad;
      mpCurrent.store(pLoad, std::memory_order_release);
    }
    return *pLoad;
  }

 private:
  struct TKept : TKeptLoad {
    TOptionalLibrary<TApi> mLoad;
  };

  TLoad mLoad;
  std::mutex mLock;
  std::atomic<const TOptionalLibrary<TApi>*> mpCurrent{nullptr};
};

// Inside lookUp: looks the function up into the member of the same name of
// `api`, from `libraries`; `complete` turns false when it is missing.
#define VELMORA_FIND_FUNCTION(name)                                       \
  api.name = reinterpret_cast<decltype(api.name)>(libraries.Find(#name)); \
  complete = complete && api.name != nullptr;

}  // namespace velmora
