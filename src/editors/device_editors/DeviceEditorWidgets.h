#pragma once

#include <cstdint>

#include "gui/views/View.h"

namespace velmora {

class TBitmap;
class TButtonField;
class TObservableEnumBase;
class TPopUpMenu;

// The chooser of an enumeration: its value names as entries (no display
// names); it follows the value and a choice sets it.
TPtr<TPopUpMenu> NewEnumerationPopUpMenu(TObservableEnumBase& enumeration);

// Gives button `index` the skin icon (e.g. "Icons/Filter_LP.bmp") for both
// its states, black keyed out so the skin recolours the rest.
void SetButtonIcon(TButtonField& field, int32_t index, const char16_t* path);

// The whole view again; device views run it when their focus changes.
void InvalidateView(TView& view);

}  // namespace velmora
