#pragma once

#include <memory>

#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/CursorImpl.h"

namespace velmora {

namespace WidgetsXvfbTest {

// The X cursor stands in for the test platform's while it lives, so that
// the widgets read the real pointer and buttons that XTest moves.
class TScopedRealCursor {
 public:
  TScopedRealCursor() : mpSaved(GetGlobalSlot(TCursor::Slot())), mpCursor(new TCursorImpl()) {
    SetGlobalSlot(TCursor::Slot(), static_cast<TSingletonBase*>(mpCursor.get()));
  }
  ~TScopedRealCursor() { SetGlobalSlot(TCursor::Slot(), mpSaved); }
  TScopedRealCursor(const TScopedRealCursor&) = delete;
  TScopedRealCursor& operator=(const TScopedRealCursor&) = delete;

 private:
  void* mpSaved;
  std::unique_ptr<TCursorImpl> mpCursor;
};

}  // namespace WidgetsXvfbTest

}  // namespace velmora
