#include "foundation/system/SharedLibraries.h"

#include <dlfcn.h>

namespace velmora {

bool TSharedLibraries::Open(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* reason = dlerror();
      mError = reason ? reason : std::string(name) + ": cannot be opened";
      // All or none: what opened before the missing one is closed again.
      for (void* opened : mLibraries) dlclose(opened);
      mLibraries.clear();
      return false;
    }
    mLibraries.push_back(library);
  }
  return true;
}

void* TSharedLibraries::Find(const char* name) {
  for (void* library : mLibraries) {
    if (void* function = dlsym(library, name)) return function;
  }
  if (mError.empty()) mError = std::string("no function ") + name;
  return nullptr;
}

}  // namespace velmora
