/*
 * Small helpers shared by the device views: an enumeration's menu, a skin icon for a button, a
 * parameter's reset button and a light. The free functions build a control or act on the one
 * passed in and keep no state of their own. The light remembers its colour and paints itself
 * through the current skin.
 */
#include "editors/device_editors/DeviceEditorWidgets.h"

#include "document/observables/Serializable.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/Skin.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

TPtr<TPopUpMenu> NewEnumerationPopUpMenu(TObservableEnumBase& enumeration) {
  TPtr<TPopUpMenu> menu(new TPopUpMenu(&enumeration));
  TStringList names;
  enumeration.ValueNames(names);
  menu->SetEntries(names);
  return menu;
}

void SetButtonIcon(TButtonField& field, int32_t index, const char16_t* path) {
  const TPtr<TRecolorableBitmap> bitmap = LoadKeyedSkinIcon(TString(path));
  field.SetButtonBitmaps(index, bitmap, bitmap, true);
}

void InvalidateView(TView& view) { view.Invalidate(); }

TPtr<TButton> NewParameterResetButton(TFilterDeviceParameter* reset, int32_t width) {
  TPtr<TButton> button(new TButton());
  button->SetCaption(TString(u"Reset"));
  button->SetToolTip(TString(u"Reset LFO phase."));
  button->SetSize(width, DeviceEditor::kLineHeight);
  button->SetOverlayView(TPtr<TView>(new TMidiMappingFrame(reset)));
  // The click callbacks capture this pointer by copy, so the parameter stays alive for as long as
  // the button can still call them.
  const TPtr<TFilterDeviceParameter> kept(reset);
  button->SetClickedCallback([kept] {
    kept->SetValue(0.0f);
    NotifyParameterGesture(kept.Get(), false);
  });
  button->SetRightClickedCallback([kept] {
    kept->SetValue(0.0f);
    NotifyParameterGesture(kept.Get(), true);
  });
  return button;
}

// ---- TDeviceLedView

void TDeviceLedView::SetColor(const TColor& color) {
  if (color == mColor) return;
  mColor = color;
  Invalidate();
}

void TDeviceLedView::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  // Without a skin nothing is drawn. With one, a view of 20 by 12 pixels gets a light of 18 by 10.
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawLed(surface, TRect{rect.mX + 1, rect.mY + 1, rect.mWidth - 2, rect.mHeight - 2},
                  mColor, TColor());
}

}  // namespace velmora
