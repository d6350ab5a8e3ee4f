#pragma once

#include <cstdint>

#include "gui/views/View.h"

namespace velmora {

// A key of an on-screen keyboard played with the mouse: a left press starts
// it, the end of the capture stops it, and a press or drag that reaches the
// held key over another one hands the gesture to the key there, so that
// every start is followed by exactly one stop. Between keys or off them the
// keyboard holds the gesture until the pointer reaches a key again (see
// ContinueKeyGesture). GUI role.
class TPlayedKeyView : public TView {
 public:
  enum TMouseState : int32_t { kMousePressed = 0, kMouseUp = 2 };

  int32_t MouseState() const { return mMouseState; }
  // Started and not yet stopped.
  bool IsSounding() const { return mSounding; }

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMiddleMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;

 protected:
  virtual void StartKey() = 0;
  virtual void StopKey() = 0;
  // Whether the key drawn at the window point is this one.
  virtual bool IsKeyAt(int32_t x, int32_t y) const = 0;
  // The view whose keys a handed-over press looks for.
  virtual TView* KeyboardView() const = 0;

 private:
  void HandOver(int32_t x, int32_t y, int32_t flags);

  int32_t mMouseState = kMouseUp;
  bool mSounding = false;
};

// For a keyboard holding the gesture of its keys: a drag that reaches a key
// (`overKey`) presses it. False when the keyboard holds no gesture.
bool ContinueKeyGesture(TView& keyboard, bool overKey, int32_t x, int32_t y, int32_t flags);

}  // namespace velmora
