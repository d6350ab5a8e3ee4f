#include "editors/browser/DiskBrowserModule.h"

#include <atomic>

namespace velmora {

namespace {

std::atomic<bool> gOptionFlag{true};

}  // namespace

void SetDiskBrowserOptionFlag(bool set) { gOptionFlag.store(set); }

bool DiskBrowserOptionFlag() { return gOptionFlag.load(); }

void DiskBrowserModuleInit() {
  if (!DiskBrowserOptionFlag()) {
    return;
  }
  // The optional bindings register here once the browser's views exist.
}

void DiskBrowserModuleExit() {}

}  // namespace velmora
