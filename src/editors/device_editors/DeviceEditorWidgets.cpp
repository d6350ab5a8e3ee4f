#include "editors/device_editors/DeviceEditorWidgets.h"

#include "document/observables/Serializable.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"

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

}  // namespace velmora
