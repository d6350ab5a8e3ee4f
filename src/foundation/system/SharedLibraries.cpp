/*
 * Opens groups of optional libraries with dlopen, looks functions up across a group, and turns
 * what went wrong into a sentence for the user. Open and Find leave the reason, the library names
 * and the missing function in members, and Explain builds its text from them, so it makes sense
 * only after one of the two has failed. A refused name and a generation counter, both
 * process-wide, let a test make a library seem missing and make lazy tables load again. Finished
 * loads go on a list that is only added to.
 */
#include "foundation/system/SharedLibraries.h"

#include <dlfcn.h>

#include <cstring>

namespace velmora {

namespace {

std::atomic<const char*> gRefusedLibrary{nullptr};
std::atomic<uint32_t> gRefusalGeneration{0};
std::atomic<const TKeptLoad*> gpKeptLoads{nullptr};

int OpenFlags(TLibraryBinding binding) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)binding;
  return RTLD_NOW | RTLD_LOCAL;
#else
  return RTLD_NOW | RTLD_LOCAL | (binding == TLibraryBinding::kOwnFirst ? RTLD_DEEPBIND : 0);
#endif
}

}  // namespace

bool TSharedLibraries::Open(std::initializer_list<const char*> names, TLibraryBinding binding) {
  for (const char* name : names) {
    const char* refused = gRefusedLibrary.load();
    const bool refuse = refused && std::strcmp(refused, name) == 0;
    void* library = refuse ? nullptr : dlopen(name, OpenFlags(binding));
    if (!library) {
      // Read before the dlclose calls below, since those may replace the loader's message; a
      // refused library never reached the loader and gets the fixed text.
      const char* reason = refuse ? nullptr : dlerror();
      mError = reason ? reason : std::string(name) + ": cannot open shared object file";
      mFailed = name;
      // All or none: what opened before the missing one is closed again.
      for (void* opened : mLibraries) dlclose(opened);
      mLibraries.clear();
      mNames.clear();
      return false;
    }
    mLibraries.push_back(library);
    mNames.push_back(name);
  }
  return true;
}

void* TSharedLibraries::Find(const char* name) {
  for (void* library : mLibraries) {
    if (void* function = dlsym(library, name)) return function;
  }
  // Only the first failure is kept: a lookup that goes on after a missing function leaves the
  // earlier name and reason in place.
  if (mError.empty()) {
    mError = std::string("no function ") + name;
    mMissing = name;
    // Looked for in every one: naming the last alone would blame the wrong one.
    mFailed.clear();
    for (const char* library : mNames) {
      if (!mFailed.empty()) mFailed += ", ";
      mFailed += library;
    }
  }
  return nullptr;
}

TString TSharedLibraries::Explain(const char16_t* feature) const {
  TString library, reason;
  library.FromMultiByte(mFailed.c_str());
  // A recorded function name means the libraries did open, so the sentence blames the function
  // rather than the loading.
  if (!mMissing.empty()) {
    TString function;
    function.FromMultiByte(mMissing.c_str());
    if (mNames.size() > 1) {
      return TString(feature) + TString(u" needs ") + function +
             TString(u", which none of the installed ") + library + TString(u" has");
    }
    return TString(feature) + TString(u" needs ") + function + TString(u" from ") + library +
           TString(u", which the installed ") + library + TString(u" lacks");
  }
  reason.FromMultiByte(mError.c_str());
  return TString(feature) + TString(u" needs ") + library +
         TString(u", which could not be loaded: ") + reason;
}

void KeepForProcess(TKeptLoad* load) {
  load->mpNext = gpKeptLoads.load(std::memory_order_relaxed);
  // A failed exchange writes the current head into mpNext, so the loop needs no body; release
  // order publishes the load's contents along with the pointer.
  while (!gpKeptLoads.compare_exchange_weak(load->mpNext, load, std::memory_order_release,
                                           std::memory_order_relaxed)) {
  }
}

// Nested refusals have to end in reverse order, because each puts back the name it replaced.
TScopedLibraryRefusal::TScopedLibraryRefusal(const char* name) : mPrevious(gRefusedLibrary.exchange(name)) {
  ++gRefusalGeneration;
}

TScopedLibraryRefusal::~TScopedLibraryRefusal() {
  gRefusedLibrary.store(mPrevious);
  ++gRefusalGeneration;
}

uint32_t SharedLibraryRefusalGeneration() { return gRefusalGeneration.load(std::memory_order_relaxed); }

}  // namespace velmora
