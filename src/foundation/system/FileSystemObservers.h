#pragma once

#include "foundation/threads/MemberCallback.h"

namespace velmora {

class TDirectory;

// Objects (the disk browser, the preset file cache) that want to hear about
// folders the system itself changed. The invoker calls the bound member with
// the changed folder; it may run on any thread.
using TFileSystemObserverInvoker = void (*)(const TMemberCallback& callback, const TDirectory& folder);

struct TFileSystemObserver {
  TFileSystemObserverInvoker mpInvoker = nullptr;
  TMemberCallback mCallback;
};

void AddFileSystemObserver(const TFileSystemObserver& observer);
// Removes every observer whose member callback equals the given one.
void RemoveFileSystemObserver(const TFileSystemObserver& observer);

}  // namespace velmora
