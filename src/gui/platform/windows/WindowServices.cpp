#include "gui/platform/windows/WindowServices.h"

#include <atomic>

#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/WindowImpl.h"

namespace velmora {

namespace {

std::atomic<TWindowImplCreator> gWindowImplCreator{nullptr};
std::atomic<TWindowKeyBindingsCreator> gKeyBindingsCreator{nullptr};

// Clears the singleton's slot when the object in it goes.
template <typename T>
void LeaveSlot(T* object) {
  if (T::Instance() == object) {
    SetGlobalSlot(T::Slot(), nullptr);
  }
}

}  // namespace

void SetWindowImplCreator(TWindowImplCreator creator) { gWindowImplCreator.store(creator); }
TWindowImplCreator WindowImplCreator() { return gWindowImplCreator.load(); }

TGraphPort::~TGraphPort() { LeaveSlot(this); }

TCursor::~TCursor() { LeaveSlot(this); }

bool AnyMouseButtonDown() {
  const TCursor* cursor = TCursor::Instance();
  return cursor &&
         (cursor->IsButtonDown(kMouseButtonLeft) || cursor->IsButtonDown(kMouseButtonRight) ||
          cursor->IsButtonDown(kMouseButtonMiddle));
}

void SetWindowKeyBindingsCreator(TWindowKeyBindingsCreator creator) {
  gKeyBindingsCreator.store(creator);
}

TPtr<TWindowKeyBindings> NewWindowKeyBindings() {
  const TWindowKeyBindingsCreator creator = gKeyBindingsCreator.load();
  return creator ? creator() : TPtr<TWindowKeyBindings>();
}

TWindowApplicationHooks& WindowApplicationHooks() {
  static TWindowApplicationHooks sHooks;
  return sHooks;
}

}  // namespace velmora
