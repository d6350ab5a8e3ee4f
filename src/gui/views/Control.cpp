/*
 * Supplies what widgets share: an enabled state, an overlay child and the drawing of key hints.
 * The enabled state comes from a flag or a callback, and changes reported by either go through
 * EnabledStateChanged, which repaints and then calls the subclass hook. A press is offered to the
 * overlay first, then to descendants that take it, and last to the control itself. Key hints start
 * from BoundKey and are split into modifier icons and a key name. The icons are shared by the
 * process and counted by the constructor and destructor.
 */
#include "gui/views/Control.h"

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/views/FocusRootView.h"

namespace velmora {

namespace {

// The icons of the modifiers in the order hints show them.
struct TModifierIcon {
  int32_t mModifier;
  const char16_t* mpPath;
};
constexpr TModifierIcon kModifierIcons[] = {
    {kKeyModifierControl, u"Icons/KeyCommand_Pc.bmp"},
    {kKeyModifierShift, u"Icons/KeyShift_Pc.bmp"},
    {kKeyModifierAlt, u"Icons/KeyAlt_Pc.bmp"},
    {kKeyModifierWinKey, u"Icons/KeyMeta_Pc.bmp"},
};
// Has to equal the number of rows in kModifierIcons, since the loops below use it to index both
// that table and the loaded bitmaps.
constexpr int kModifierIconCount = 4;
// Position of the Alt row in kModifierIcons; reordering the table means changing this too.
constexpr int kAltIconIndex = 2;

// Bitmaps in the same order as kModifierIcons, so one index serves both.
struct TControlIcons {
  TPtr<TRecolorableBitmap> mpIcons[kModifierIconCount];
};

TControlIcons LoadControlIcons() {
  TControlIcons icons;
  for (int i = 0; i < kModifierIconCount; ++i) {
    icons.mpIcons[i] = LoadSkinBitmap<TRecolorableBitmap>(TString(kModifierIcons[i].mpPath));
    // Black becomes the colour key. An icon that did not load stays null in its slot, which keeps
    // the other indices in step with the table.
    if (icons.mpIcons[i]) icons.mpIcons[i]->SetColorKey(true, TColor{0, 0, 0});
  }
  return icons;
}

// Shared by every control of the process.
TSharedSkinBitmaps<TControlIcons>& ControlIcons() {
  // Constructed on the first call, with LoadControlIcons as the function that fills the set.
  static TSharedSkinBitmaps<TControlIcons> sIcons(&LoadControlIcons);
  return sIcons;
}

TRecolorableBitmap* ModifierIcon(int index) {
  return ControlIcons().Bitmaps().mpIcons[index].Get();
}

// Draws the icons of the modifiers from the point; answers the x after them.
int DrawModifierIcons(TSurface& surface, const TPoint& point, int32_t modifiers,
                      const TColor& color, const TColor& secondColor) {
  int x = point.mX;
  for (int i = 0; i < kModifierIconCount; ++i) {
    TRecolorableBitmap* icon = ModifierIcon(i);
    // A missing icon is passed over like an unset modifier, so it leaves no gap in the row.
    if (!(modifiers & kModifierIcons[i].mModifier) || !icon) continue;
    // The bitmap is shared between controls, so its colours are set again before each draw.
    icon->SetRecolorColors(color, secondColor);
    if (DrawBitmapSafely(icon, surface, TPoint{x, point.mY + 2}, 1.0f)) {
      x += SafeBitmapSize(icon).mWidth;
    }
  }
  return x;
}

// Drops the modifiers before asking for the text, because the hints show those as icons and would
// otherwise name them twice.
TString KeyName(const TKeyboardKey& key) {
  return TKeyboardKey(key.KeyCode(), kKeyModifierNone).DisplayText(false);
}

}  // namespace

// ---- TControl

TControl::TControl() { ControlIcons().AddUser(); }

TControl::~TControl() {
  // The view deletes the link later, when this part is gone already.
  if (mpEnabledValue) mpEnabledValue->RemoveObserver(this, &TControl::OnEnabledValueChanged);
  // Balances the AddUser call of the constructor; LiveCount reads the same count.
  ControlIcons().RemoveUser();
}

int32_t TControl::LiveCount() { return ControlIcons().Users(); }

// The callback runs on each call and nothing is cached here, so it should be cheap and free of
// side effects.
bool TControl::IsEnabled() const { return mEnabledCallback ? mEnabledCallback() : mEnabledFlag; }

void TControl::SetEnabled(bool enabled) {
  if (enabled == mEnabledFlag) return;
  mEnabledFlag = enabled;
  EnabledStateChanged();
}

void TControl::EnabledStateChanged() {
  Invalidate();
  OnEnabledChanged();
}

void TControl::SetEnabledCallback(const TEnabledCallback& callback) {
  // Taken while the old callback is still in place, for the comparison at the end.
  const bool before = IsEnabled();
  mEnabledCallback = callback;
  if (mpEnabledValue) {
    TConstLinkedViewValue<bool>* old = mpEnabledValue;
    // Cleared before the old value is taken apart, so a late notification from it fails the sender
    // test in OnEnabledValueChanged.
    mpEnabledValue = nullptr;
    old->RemoveObserver(this, &TControl::OnEnabledValueChanged);
    RemoveLinkedValue(old);
  }
  if (mEnabledCallback) {
    mpEnabledValue =
        new TConstLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TControl::IsEnabled));
    mpEnabledValue->AddObserver(this, &TControl::OnEnabledValueChanged, kDeliverDirect);
  }
  // Compares answers, not callbacks. If the flag is true and the first callback returns false, the
  // change is reported once; swapping in another callback that also returns false reports nothing.
  if (IsEnabled() != before) EnabledStateChanged();
}

void TControl::OnEnabledValueChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || sender != mpEnabledValue) return;
  EnabledStateChanged();
}

void TControl::SetOverlayView(const TPtr<TView>& view) {
  if (view == mpOverlayView) return;
  if (mpOverlayView) RemoveChild(mpOverlayView.Get());
  mpOverlayView = view;
  if (mpOverlayView) {
    // Without a size there is no rectangle to fill yet; OnResized places the overlay once the
    // control gets one.
    if (HasSize()) PlaceOverlay();
    AddChild(mpOverlayView);
  }
  OnOverlayViewChanged();
}

void TControl::PlaceOverlay() {
  if (!mpOverlayView) return;
  const TRect rect = OverlayRect();
  mpOverlayView->SetPosition(rect.mX, rect.mY);
  mpOverlayView->SetSize(rect.mWidth, rect.mHeight);
}

void TControl::OnResized() { PlaceOverlay(); }

// A disabled control with no shown overlay answers false for every point. With a shown overlay the
// enabled state is left out, so that the overlay can still be reached.
bool TControl::IsVisibleAt(int32_t x, int32_t y) {
  if (mpOverlayView && mpOverlayView->IsShownInTree()) return TView::IsVisibleAt(x, y);
  return TView::IsVisibleAt(x, y) && IsEnabled();
}

namespace {

// A view under the point below this one takes the press itself. Plain
// views (layouts, racks) are looked through, so a control holding its
// controls in a layout leaves the capture to them.
bool DescendantTakesPress(const TView& view, int32_t x, int32_t y, int32_t flags) {
  for (const TPtr<TView>& child : view.Children()) {
    if (!child->ContainsPoint(x, y)) continue;
    // A nested control or focus root counts by its type alone, even when it is disabled. Other
    // views are asked directly and then searched, with the point passed down unchanged.
    if (dynamic_cast<TControl*>(child.Get()) || dynamic_cast<TFocusRootView*>(child.Get()) ||
        child->WantsMouseCapture(x, y, flags) || DescendantTakesPress(*child, x, y, flags)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool TControl::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  if (mpOverlayView && mpOverlayView->ContainsPoint(x, y)) return false;
  if (!IsEnabled() || DescendantTakesPress(*this, x, y, flags)) return false;
  return ContainsPoint(x, y);
}

// ---- key binding

bool TControl::HasKeyBinding() const {
  // A set handler counts even when no key is bound to it, so BoundKey may still hold kKeyCodeNone
  // here.
  return mKeyBindingHandler.IsSet() || mKey.KeyCode() != kKeyCodeNone;
}

TKeyboardKey TControl::BoundKey() const { return ShownKeyOf(mKeyBindingHandler, mKey); }

TString TControl::KeyBindingHint() const {
  const TKeyboardBindings* bindings = MainWindowKeyboardBindings();
  if (!bindings || !mKeyBindingHandler.IsSet()) return TString();
  const TString category = bindings->CategoryOfHandler(mKeyBindingHandler);
  // Bound nowhere: there is no place to name.
  if (category.IsEmpty() || category == TString(u"Global")) return TString();
  // A category named "Mixer" gives "- when 'Mixer' is focused".
  return TString::Format(TString(u"- when '%s' is focused"), category);
}

void TControl::DrawKeyHint(TSurface& surface, const TPoint& iconPoint, const TPoint& namePoint,
                           const TColor& color, const TColor& secondColor) const {
  const TKeyboardKey key = BoundKey();
  DrawModifierIcons(surface, iconPoint, key.Modifiers(), color, secondColor);
  surface.DrawText(namePoint, KeyName(key), color, TFontRole::kStandard);
}

void TControl::DrawKeyHintAt(TSurface& surface, const TPoint& point, const TColor& color,
                             const TColor& secondColor) const {
  const TKeyboardKey key = BoundKey();
  int x = DrawModifierIcons(surface, point, key.Modifiers(), color, secondColor);
  // The gap is added only after at least one drawn icon. Two icons 10 pixels wide from x = 100 end
  // at 120 and put the name at 122; with no icons it starts at 100.
  if (x != point.mX) x += 2;
  surface.DrawText(TPoint{x, point.mY}, KeyName(key), color, TFontRole::kStandard);
}

int TControl::KeyNameWidth() const {
  return TextWidthInRole(KeyName(BoundKey()), TFontRole::kStandard) + 2;
}

int TControl::ModifierIconsWidth(int32_t modifiers) {
  int width = 0;
  bool any = false;
  for (int i = 0; i < kModifierIconCount; ++i) {
    if (!(modifiers & kModifierIcons[i].mModifier)) continue;
    any = true;
    width += SafeBitmapSize(ModifierIcon(i)).mWidth;
  }
  // Includes the 2 pixel gap that DrawKeyHintAt leaves before the name: two icons 10 pixels wide
  // give 22.
  return any ? width + 2 : 0;
}

void DrawAltModifierHint(TSurface& surface, const TPoint& iconPoint, const TPoint& textPoint,
                         const TColor& color, const TColor& secondColor, const TString& text) {
  // Without the icon the text is still drawn at its own point, as the two positions are
  // independent.
  if (TRecolorableBitmap* icon = ModifierIcon(kAltIconIndex)) {
    icon->SetRecolorColors(color, secondColor);
    DrawBitmapSafely(icon, surface, TPoint{iconPoint.mX, iconPoint.mY + 2}, 1.0f);
  }
  surface.DrawText(textPoint, text, color, TFontRole::kStandard);
}

}  // namespace velmora
