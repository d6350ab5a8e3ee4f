#include "editors/device_editors/DeviceEditorWidgets.h"

#include "document/observables/Serializable.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/Skin.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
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

// ---- TFilterDevicePopUpMenu

TFilterDevicePopUpMenu::TFilterDevicePopUpMenu(TFilterDeviceParameter* parameter,
                                               const TStringList& entries, int32_t firstValue)
    : mpParameter(parameter), mFirstValue(firstValue) {
  SetValue(new TLinkedViewValue<int>(this,
                                     TLinkedGetter<int>(this, &TFilterDevicePopUpMenu::ChosenEntry),
                                     TLinkedSetter<int>(this, &TFilterDevicePopUpMenu::Choose)));
  SetEntries(entries);
  AttachMidiMappingFrameIfMappable(*this, parameter);
}

TFilterDevicePopUpMenu::~TFilterDevicePopUpMenu() = default;

int TFilterDevicePopUpMenu::ChosenEntry() const {
  return ChoiceOfValue(mpParameter->GuiValueObservable().Value()) - mFirstValue;
}

void TFilterDevicePopUpMenu::Choose(int entry) {
  mpParameter->SetValue(float(entry + mFirstValue));
  NotifyParameterGesture(mpParameter.Get(), true);
}

void SetButtonIcon(TButtonField& field, int32_t index, const char16_t* path) {
  const TPtr<TRecolorableBitmap> bitmap = LoadKeyedSkinIcon(TString(path));
  field.SetButtonBitmaps(index, bitmap, bitmap, true);
}

void InvalidateView(TView& view) { view.Invalidate(); }

// ---- TDeviceLedView

void TDeviceLedView::SetColor(const TColor& color) {
  if (color == mColor) return;
  mColor = color;
  Invalidate();
}

void TDeviceLedView::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  if (const TSkin* skin = TSkin::Instance())
    skin->DrawLed(surface, TRect{rect.mX + 1, rect.mY + 1, rect.mWidth - 2, rect.mHeight - 2},
                  mColor, TColor());
}

}  // namespace velmora
