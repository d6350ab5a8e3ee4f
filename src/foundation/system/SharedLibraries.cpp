#include "foundation/system/SharedLibraries.h"

#include <dlfcn.h>

namespace velmora {

namespace {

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
    void* library = dlopen(name, OpenFlags(binding));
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
