#pragma once

#include <initializer_list>
#include <string>
#include <vector>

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

 private:
  std::vector<void*> mLibraries;
  std::string mError;
};

// A table of functions from optional libraries, as loaded once.
template <typename TApi>
struct TOptionalLibrary {
  TApi mApi;
  bool mLoaded = false;
  TSharedLibraries mLibraries;
};

// Opens the libraries and fills the table: lookUp(libraries, api) answers
// whether every function was found (VELMORA_FIND_FUNCTION for each).
template <typename TApi, typename TLookUp>
TOptionalLibrary<TApi> LoadOptionalLibrary(
    std::initializer_list<const char*> names, const TLookUp& lookUp,
    TLibraryBinding binding = TLibraryBinding::kGlobalFirst) {
  TOptionalLibrary<TApi> load;
  if (load.mLibraries.Open(names, binding)) load.mLoaded = lookUp(load.mLibraries, load.mApi);
  return load;
}

// Inside lookUp: looks the function up into the member of the same name of
// `api`, from `libraries`; `complete` turns false when it is missing.
#define VELMORA_FIND_FUNCTION(name)                                       \
  api.name = reinterpret_cast<decltype(api.name)>(libraries.Find(#name)); \
  complete = complete && api.name != nullptr;

}  // namespace velmora
