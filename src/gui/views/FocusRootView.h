#pragma once

#include <cstdint>

#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/View.h"

namespace velmora {

// A view that can hold the keyboard focus of its window. A press moves the
// focus to the deepest focus root under it that wants the click; the
// focused root and its subtree carry the focused flag. GUI role.
class TFocusRootView : public TView {
 public:
  enum TFocusOnClick : int32_t { kFocusOnPress = 0, kFocusNeverOnClick = 2 };

  // Absolute; the skin draws the focus frame around it.
  virtual TRect FocusFrameRect() const { return AbsoluteRect(); }
  // The run-time class: the window's key bindings of that class come first.
  virtual TKeyBindingScope KeyBindingScope() const { return &typeid(*this); }
  virtual bool WantsFocusOnClick(int32_t x, int32_t y, int32_t /*flags*/) const {
    return ContainsPoint(x, y);
  }
  // Whether the click that just gave the focus is consumed.
  virtual bool SwallowsFocusClick(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) const {
    return false;
  }

  // The input method: whether the root takes composed text now, the
  // absolute point below its caret line where the method's window opens,
  // and the composed text itself.
  virtual bool TakesComposedText() const { return false; }
  virtual TPoint ComposedTextPoint() const { return TPoint{0, 0}; }
  virtual void InsertComposedText(const TString& /*text*/) {}

  bool HandleMouseEvent(int32_t x, int32_t y, int32_t kind, int32_t flags) override;
  void DrawOverlay(TSurface& surface) override { DrawFocusFrame(surface); }
  void OnShowStateChanged() override;

  TFocusRootView* FindFocusRootAt(int32_t x, int32_t y);
  bool SwallowsFocusClickInChain(int32_t x, int32_t y, int32_t flags) const;
  bool AcceptsFocusAtCentre() const;
  void SetFocusOnClick(TFocusOnClick mode) { mFocusOnClick = mode; }
  void SetLosesFocusOnOutsideClick(bool loses) { mLosesFocusOnOutsideClick = loses ? 1 : 0; }
  bool LosesFocusOnOutsideClick() const { return mLosesFocusOnOutsideClick != 0; }
  void DrawFocusFrame(TSurface& surface);
  void InvalidateFocusFrame();

 private:
  TFocusOnClick mFocusOnClick = kFocusOnPress;
  int32_t mLosesFocusOnOutsideClick = 0;
};

bool HasKeyboardFocus(const TView* view);
void GrabKeyboardFocus(TFocusRootView* view);
void ReleaseKeyboardFocus(TFocusRootView* view);

}  // namespace velmora
