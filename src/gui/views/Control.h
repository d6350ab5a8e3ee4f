#pragma once

#include <cstdint>
#include <functional>

#include "foundation/system/Colour.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/View.h"

namespace velmora {

class TSurface;

// The base of every interactive widget: enabled by a flag or by a callback
// polled once per paint pass, an optional overlay view laid over it, and the
// key binding whose key tooltips and menus show beside it. GUI role.
class TControl : public TView {
 public:
  using TEnabledCallback = std::function<bool()>;

  TControl();
  ~TControl() override;

  // ---- enabled state
  // The callback's answer when one is set, else the flag.
  bool IsEnabled() const;
  void SetEnabled(bool enabled);
  // Polled through a linked value; an empty callback goes back to the flag.
  void SetEnabledCallback(const TEnabledCallback& callback);
  virtual void OnEnabledChanged() {}

  // ---- overlay: a child over the whole control that still takes events
  // while the control is disabled. Null removes it.
  void SetOverlayView(const TPtr<TView>& view);
  const TPtr<TView>& OverlayView() const { return mpOverlayView; }
  virtual void OnOverlayViewChanged() {}

  // ---- key binding
  // The handler whose bound key the control shows; an empty one clears it.
  void SetKeyBindingHandler(const TKeyBindingHandler& handler) { mKeyBindingHandler = handler; }
  const TKeyBindingHandler& KeyBindingHandler() const { return mKeyBindingHandler; }
  // The control's own key, shown while no handler is set.
  void SetKey(const TKeyboardKey& key) { mKey.Assign(key); }
  bool HasKeyBinding() const;
  // With a handler and a main window the key bound to the handler (code -1
  // when unbound), else the own key.
  TKeyboardKey BoundKey() const;
  // Empty for a "Global" handler, else where the key works.
  TString KeyBindingHint() const;
  // The bound key's modifier icons in the two colours from the icon point,
  // then its name in the colour at the name point.
  void DrawKeyHint(TSurface& surface, const TPoint& iconPoint, const TPoint& namePoint,
                   const TColor& color, const TColor& secondColor) const;
  // The same with the name right after the icons.
  void DrawKeyHintAt(TSurface& surface, const TPoint& point, const TColor& color,
                     const TColor& secondColor) const;
  int KeyNameWidth() const;
  int ModifierIconsWidth() const { return ModifierIconsWidth(BoundKey().Modifiers()); }
  int KeyHintWidth() const { return KeyNameWidth() + ModifierIconsWidth(); }
  // The summed widths of the icons of the TKeyModifier bits + 2; 0 for none.
  static int ModifierIconsWidth(int32_t modifiers);

  // ---- view overrides
  void OnResized() override;
  bool IsVisibleAt(int32_t x, int32_t y) override;
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;

  // Controls alive in the process; the shared modifier icons live while
  // it is above 0.
  static int32_t LiveCount();

 protected:
  // Where the overlay goes in the control's coordinates.
  virtual TRect OverlayRect() const { return TRect{0, 0, Width(), Height()}; }
  void PlaceOverlay();

 private:
  void OnEnabledValueChanged(TObservable* sender, TNotificationKind kind);
  void EnabledStateChanged();

  TConstLinkedViewValue<bool>* mpEnabledValue = nullptr;
  TEnabledCallback mEnabledCallback;
  bool mEnabledFlag = true;
  TPtr<TView> mpOverlayView;
  TKeyBindingHandler mKeyBindingHandler;
  TKeyboardKey mKey{kKeyCodeNone, kKeyModifierNone};
};

// The Alt icon in the two colours at the icon point (2 pixels lower), then
// the text at the text point: the hint for a click with Alt held.
void DrawAltModifierHint(TSurface& surface, const TPoint& iconPoint, const TPoint& textPoint,
                         const TColor& color, const TColor& secondColor, const TString& text);

}  // namespace velmora
