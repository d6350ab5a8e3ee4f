#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

class TDragContent;

// Mouse flags the mouse handler gives views.
enum TMouseFlag : int32_t {
  kMouseFlagControl = 0x01,
  kMouseFlagAlt = 0x02,
  kMouseFlagShift = 0x04,
  // A release the handler repeats or makes up while the button stays held:
  // it keeps the capture.
  kMouseFlagRepeated = 0x10,
  kMouseFlagLeftHeld = 0x20,
  kMouseFlagRightHeld = 0x40,
  kMouseFlagMiddleHeld = 0x80,
};

inline bool IsRepeatedClick(int32_t flags) { return (flags & kMouseFlagRepeated) != 0; }

inline bool IsMousePressKind(int32_t kind) {
  return (kind >= kMouseLeftDown && kind <= kMouseMiddleDown) ||
         (kind >= kMouseLeftDoubleClick && kind <= kMouseMiddleDoubleClick);
}
inline bool IsMouseReleaseKind(int32_t kind) {
  return kind >= kMouseLeftUp && kind <= kMouseMiddleUp;
}
inline bool IsMouseWheelKind(int32_t kind) {
  return kind >= kMouseWheelAway && kind <= kMouseWheelRight;
}

// What receives mouse and key events: the per-target mouse state, the
// handler slots views override and the dispatch of one event to them. The
// capture and the drag are one each for the process. GUI role.
class TGuiEventTarget : public TGuiObject {
 public:
  TGuiEventTarget();
  ~TGuiEventTarget() override;

  virtual bool HandleMouseEvent(int32_t x, int32_t y, int32_t kind, int32_t flags);
  virtual void UpdateMouseOver(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {}
  virtual bool HandleKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat);
  virtual void SetModifierKeys(int32_t mask);
  virtual bool IsVisibleAt(int32_t /*x*/, int32_t /*y*/) { return true; }
  virtual bool UpdateCursor(int32_t /*previousCursor*/) { return false; }
  virtual bool WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }
  virtual void OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {}
  virtual void OnCaptureStarted(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {}
  virtual bool CanAcceptDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* /*content*/,
                             int32_t /*flags*/) {
    return false;
  }
  virtual void OnDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* /*content*/, int32_t /*flags*/) {}
  // What the drag's hint names for the modifiers here; empty for the
  // content's own hint.
  virtual TString DropHint(TDragContent* /*content*/, int32_t /*flags*/);
  virtual void OnDragEnter(int32_t /*x*/, int32_t /*y*/, TDragContent* /*content*/) {}
  virtual void OnDragLeave(int32_t /*x*/, int32_t /*y*/, TDragContent* /*content*/) {}
  virtual void OnDragOver(int32_t /*x*/, int32_t /*y*/, TDragContent* /*content*/) {}
  virtual void OnDragDropped(TDragContent* /*content*/, int32_t /*flags*/) {}
  virtual void OnDragCancelled(TDragContent* /*content*/) {}
  virtual bool OnMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }
  virtual bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) {
    return OnMouseDown(x, y, flags);
  }
  virtual bool OnMiddleMouseDown(int32_t x, int32_t y, int32_t flags) {
    return OnMouseDown(x, y, flags);
  }
  virtual bool OnMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }
  virtual bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
    return OnMouseUp(x, y, flags);
  }
  virtual bool OnMiddleMouseUp(int32_t x, int32_t y, int32_t flags) {
    return OnMouseUp(x, y, flags);
  }
  // A double click counts as a second press.
  virtual bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
    return OnMouseDown(x, y, flags);
  }
  virtual bool OnRightMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
    return OnRightMouseDown(x, y, flags);
  }
  virtual bool OnMiddleMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
    return OnMiddleMouseDown(x, y, flags);
  }
  virtual bool OnMouseDrag(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }
  virtual bool OnMouseMove(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }
  virtual void OnMouseEnter(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {}
  virtual void OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {}
  virtual bool OnMouseWheelUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }
  virtual bool OnMouseWheelDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }
  virtual bool OnMouseWheelLeft(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }
  virtual bool OnMouseWheelRight(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) { return false; }
  virtual bool OnKeyboardEvent(const TKeyboardKey& /*key*/, int32_t /*released*/, bool /*repeat*/) {
    return false;
  }
  virtual void OnModifierKeysChanged(int32_t /*mask*/) {}

  // Stores the id and asks UpdateCursor with the former one; nothing when
  // the id is the same.
  void SetCursor(int32_t id);
  int32_t Cursor() const { return mCursor; }
  int32_t ModifierKeys() const { return mModifierKeys; }
  int32_t EventOrder() const { return mEventOrder; }
  void SetEventOrder(int32_t order) { mEventOrder = order; }
  TPoint CapturePoint() const { return mCapturePoint; }
  TPoint LastMousePoint() const { return mLastMousePoint; }
  TPoint LastPressPoint() const { return mLastPressPoint; }

  // Gesture tests of the capture holder: past the drag threshold (more
  // than 4 px away or more than 250 ms held), held still (within 4 px for
  // more than 180 ms). Both false without a capture or while dragging.
  bool DragThresholdPassed(int32_t x, int32_t y) const;
  bool IsHeldStill(int32_t x, int32_t y) const;

  // The milliseconds the gesture tests count in; tests put in their own.
  using TClock = uint64_t (*)();
  static void SetClock(TClock clock);
  // That clock's now: the mouse and key handlers time their repeats by it.
  static uint64_t Now();

 protected:
  // Calls the handler slot of the kind.
  bool CallSlot(int32_t x, int32_t y, int32_t kind, int32_t flags);

 private:
  friend void SetMouseCapture(TGuiEventTarget* target, int32_t x, int32_t y, int32_t flags);
  friend void DropDragContent(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content,
                              int32_t flags);
  friend void DragEnter(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content);
  friend void DragLeave(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content);
  friend void DragOver(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content);

  int32_t mModifierKeys = 0;
  TPoint mCapturePoint;
  TPoint mLastMousePoint;
  TPoint mLastPressPoint;
  uint64_t mCaptureStart;
  int32_t mCursor = -1;
  int32_t mEventOrder = 1;
};

// The one mouse capture of the process. A new holder replaces the old one
// silently; a dying holder empties it without OnCaptureEnded.
void SetMouseCapture(TGuiEventTarget* target, int32_t x, int32_t y, int32_t flags);
void ReleaseMouseCapture(int32_t x, int32_t y, int32_t flags);
TGuiEventTarget* MouseCaptureTarget();
bool HasMouseCapture();
bool HoldsMouseCapture(const TGuiEventTarget* target);

// The one running drag of the process.
void SetDragContent(TDragContent* content);
bool IsDragging();
TDragContent* DragContent();
void CancelDrag();
void DropDragContent(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content,
                     int32_t flags);
void DragEnter(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content);
void DragLeave(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content);
void DragOver(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content);

// Sets the shown cursor of the instance; nothing without a cursor service.
void ShowCursorId(int32_t id);
int32_t ShownCursorId();

}  // namespace velmora
