#include "gui/platform/events/InputEvents.h"

#include "gui/platform/windows/Window.h"

// Here rather than beside the events: a weak link to a window needs the
// whole window, and the windows include the events.

namespace velmora {

TMouseEvent::TMouseEvent(TMouseAction action, const TPoint& position, bool autoRepeat,
                         TWindow* window)
    : TApplicationEvent(kMouseEventKind),
      mAction(action),
      mPosition(position),
      mAutoRepeat(autoRepeat),
      mWindow(window) {}

TMouseEvent::~TMouseEvent() = default;

TKeyboardEvent::TKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat,
                               TWindow* window)
    : TApplicationEvent(kKeyboardEventKind),
      mKey(key),
      mReleased(released),
      mRepeat(repeat),
      mWindow(window) {}

TKeyboardEvent::~TKeyboardEvent() = default;

}  // namespace velmora
