#pragma once

#include <cstdint>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

class TWindow;

enum TMouseAction : int32_t {
  kMouseMove = 0,
  kMouseLeftDown = 1,
  kMouseRightDown = 2,
  kMouseMiddleDown = 3,
  kMouseLeftUp = 4,
  kMouseRightUp = 5,
  kMouseMiddleUp = 6,
  kMouseLeftDoubleClick = 7,
  kMouseRightDoubleClick = 8,
  kMouseMiddleDoubleClick = 9,
  kMouseWheelAway = 10,
  kMouseWheelTowards = 11,
  kMouseWheelLeft = 12,
  kMouseWheelRight = 13,
};

// A mouse action in a window, at a point of its client area. The window is
// held weakly: once it is gone the event has none.
class TMouseEvent : public TApplicationEvent {
 public:
  TMouseEvent(TMouseAction action, const TPoint& position, bool autoRepeat, TWindow* window);
  ~TMouseEvent() override;

  // A delta of 0 counts as turned away from the user, and as to the left.
  static TMouseAction VerticalWheelAction(int32_t delta) {
    return delta >= 0 ? kMouseWheelAway : kMouseWheelTowards;
  }
  static TMouseAction HorizontalWheelAction(int32_t delta) {
    return delta <= 0 ? kMouseWheelLeft : kMouseWheelRight;
  }

  TMouseAction Action() const { return mAction; }
  const TPoint& Position() const { return mPosition; }
  // Only button releases the mouse handler repeats while a button is held.
  bool IsAutoRepeat() const { return mAutoRepeat; }
  TWindow* Window() const { return mWindow.Get(); }

  bool IsMove() const { return mAction == kMouseMove; }
  bool IsButtonUp() const { return mAction >= kMouseLeftUp && mAction <= kMouseMiddleUp; }
  bool IsWheel() const { return mAction >= kMouseWheelAway && mAction <= kMouseWheelRight; }

 private:
  TMouseAction mAction;
  TPoint mPosition;
  bool mAutoRepeat;
  TWeakPtr<TWindow> mWindow;
};

// A key going down (released 0) or up (1) in the window that has the
// keyboard, held weakly like a mouse event's.
class TKeyboardEvent : public TApplicationEvent {
 public:
  TKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat, TWindow* window);
  ~TKeyboardEvent() override;

  TKeyboardKey Key() const { return mKey; }
  int32_t IsReleased() const { return mReleased; }
  // The key was down already, or the keyboard handler repeats it.
  bool IsRepeat() const { return mRepeat; }
  TWindow* Window() const { return mWindow.Get(); }

 private:
  TKeyboardKey mKey;
  int32_t mReleased;
  bool mRepeat;
  TWeakPtr<TWindow> mWindow;
};

}  // namespace velmora
