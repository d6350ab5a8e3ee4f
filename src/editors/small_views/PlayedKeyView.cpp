/*
 * Runs the mouse gesture of a playable key: a press starts it, and the end of the mouse capture
 * stops it. While dragging, the capture passes from key to key, or to the keyboard view between
 * keys, from where ContinueKeyGesture passes it on.
 */
#include "editors/small_views/PlayedKeyView.h"

namespace velmora {

bool TPlayedKeyView::WantsMouseCapture(int32_t, int32_t, int32_t) { return true; }

bool TPlayedKeyView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (mMouseState != kMouseUp) {
    HandOver(x, y, flags);
    return true;
  }
  mMouseState = kMousePressed;
  Invalidate();
  StartKey();
  mSounding = true;
  return true;
}

bool TPlayedKeyView::OnRightMouseDown(int32_t, int32_t, int32_t) { return true; }

bool TPlayedKeyView::OnMiddleMouseDown(int32_t, int32_t, int32_t) { return true; }

// Dragging over the keys is a run of presses: each key the pointer enters
// takes over from the one held.
bool TPlayedKeyView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (mMouseState == kMousePressed) HandOver(x, y, flags);
  return true;
}

void TPlayedKeyView::HandOver(int32_t x, int32_t y, int32_t flags) {
  if (IsKeyAt(x, y)) return;
  // Keeps the key alive while releasing the capture and dispatching the new press run other code.
  const TPtr<TPlayedKeyView> keep(this);
  ReleaseMouseCapture(x, y, flags);
  TView* keyboard = KeyboardView();
  if (!keyboard) return;
  keyboard->HandleMouseEvent(x, y, kMouseLeftDown, flags);
  // No key took the press, so the keyboard holds the capture until the pointer reaches one.
  if (!HasMouseCapture()) SetMouseCapture(keyboard, x, y, flags);
}

bool ContinueKeyGesture(TView& keyboard, bool overKey, int32_t x, int32_t y, int32_t flags) {
  if (!HoldsMouseCapture(&keyboard)) return false;
  if (overKey) {
    const TPtr<TView> keep(&keyboard);
    ReleaseMouseCapture(x, y, flags);
    keyboard.HandleMouseEvent(x, y, kMouseLeftDown, flags);
  }
  return true;
}

void TPlayedKeyView::OnCaptureStarted(int32_t, int32_t, int32_t) { mSounding = false; }

void TPlayedKeyView::OnCaptureEnded(int32_t, int32_t, int32_t) {
  // Without a press during this capture there is nothing to stop.
  if (mSounding) {
    StopKey();
    mSounding = false;
  }
  mMouseState = kMouseUp;
  Invalidate();
}

}  // namespace velmora
