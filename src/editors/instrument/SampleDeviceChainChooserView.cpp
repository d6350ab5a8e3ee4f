/*
 * Draws a small round lamp that shows a shared boolean and sets it to true when pressed. The press
 * only writes the value; the repaint follows from the value's notification. Hover is kept
 * separately in mHovered and affects only the drawing.
 */
#include "editors/instrument/SampleDeviceChainChooserView.h"

#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

TSampleDeviceChainChooserView::TSampleDeviceChainChooserView(TValue<bool>* value)
    : mpValue(value) {
  if (value) value->AddObserver(this, &TSampleDeviceChainChooserView::OnValueChanged);
}

TSampleDeviceChainChooserView::~TSampleDeviceChainChooserView() {
  if (TValue<bool>* value = mpValue.Get()) {
    value->RemoveObserver(this, &TSampleDeviceChainChooserView::OnValueChanged);
  }
}

// Without a value the lamp counts as unlit.
bool TSampleDeviceChainChooserView::IsLit() const {
  const TValue<bool>* value = mpValue.Get();
  return value && value->Value();
}

void TSampleDeviceChainChooserView::OnValueChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

// While another view holds the mouse capture, as in a drag, entering or leaving does not change
// the hover state.
bool TSampleDeviceChainChooserView::MayTrackHover() const {
  return !HasMouseCapture() || HoldsMouseCapture(this);
}

void TSampleDeviceChainChooserView::SetHovered(bool hovered) {
  if (mHovered == hovered) return;
  mHovered = hovered;
  Invalidate();
}

// Pressing a lit lamp does not turn it off, as nothing here writes false. The press counts as
// handled even without a value.
bool TSampleDeviceChainChooserView::OnMouseDown(int32_t, int32_t, int32_t) {
  // The capture comes with the press only while enabled.
  if (!HoldsMouseCapture(this)) return false;
  if (TValue<bool>* value = mpValue.Get()) value->SetValue(true);
  return true;
}

void TSampleDeviceChainChooserView::OnMouseEnter(int32_t, int32_t, int32_t) {
  if (IsEnabled() && MayTrackHover()) SetHovered(true);
}

void TSampleDeviceChainChooserView::OnMouseLeave(int32_t, int32_t, int32_t) {
  if (MayTrackHover()) SetHovered(false);
}

// The view can move under a resting mouse, so hover is read from the mouse position. This may set
// it on a disabled view too, which is why Draw() tests for enabled as well.
void TSampleDeviceChainChooserView::OnMoved() { SetHovered(IsMouseOver()); }

void TSampleDeviceChainChooserView::OnShowStateChanged() { SetHovered(IsMouseOver()); }

void TSampleDeviceChainChooserView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const TRect rect = AbsoluteRect();
  // Halves are whole numbers: a view 17 wide at x 10 has its centre at 18.
  const TPointF centre{float(rect.mX + rect.mWidth / 2), float(rect.mY + rect.mHeight / 2)};
  const bool enabled = IsEnabled();
  if (IsLit()) {
    TColor base = MainThemeColor(TSkinColors::kStrongBodyFont);
    if (enabled && mHovered) base = ScaleColor(base, kHoverScale);
    // A disabled lamp keeps a quarter of its light over the body.
    if (!enabled) base = BlendColors(MainThemeColor(TSkinColors::kBodyBack), base, 192);
    // Later circles paint over earlier ones, so the order of the radii and scales matters, and
    // both tables need at least 4 entries.
    for (int i = 0; i < 4; ++i) {
      surface.FillCircle(centre, kLitRadii[i], ScaleColor(base, kLitScales[i]), 1.0f);
    }
    return;
  }
  if (enabled && mHovered) {
    const TColor color = BlendColors(MainThemeColor(TSkinColors::kBodyBack),
                                     MainThemeColor(TSkinColors::kBodyFont), 218);
    surface.FillCircle(centre, 4.0f, color, 1.0f);
    surface.DrawCircle(centre, 4.5f, ScaleColor(color, 0.5f), 1.0f, 1.0f);
    return;
  }
  const TSkin* skin = TSkin::Instance();
  // Without a skin instance the plain body colour stands in for the shade.
  const TColor color = skin ? skin->BodyShadeColor() : MainThemeColor(TSkinColors::kBodyBack);
  surface.FillCircle(centre, 3.5f, color, 1.0f);
  surface.DrawCircle(centre, 3.5f, ScaleColor(color, 0.5f), 1.0f, 1.0f);
}

}  // namespace velmora
