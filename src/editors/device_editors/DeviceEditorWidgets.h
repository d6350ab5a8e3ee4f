#pragma once

#include <cstdint>

#include "foundation/system/Colour.h"
#include "gui/views/View.h"

namespace velmora {

class TBitmap;
class TButton;
class TButtonField;
class TFilterDeviceParameter;
class TObservableEnumBase;
class TPopUpMenu;

// The chooser of an enumeration: its value names as entries (no display
// names); it follows the value and a choice sets it.
TPtr<TPopUpMenu> NewEnumerationPopUpMenu(TObservableEnumBase& enumeration);

// Gives button `index` the skin icon (e.g. "Icons/Filter_LP.bmp") for both
// its states, black keyed out so the skin recolours the rest.
void SetButtonIcon(TButtonField& field, int32_t index, const char16_t* path);

// A device's light: the skin's LED inset by a pixel in its colour, which
// the subclass's refresh chooses; only a change redraws it. GUI role.
class TDeviceLedView : public TView {
 public:
  explicit TDeviceLedView(const TColor& color) : mColor(color) {}

  const TColor& Color() const { return mColor; }
  void Draw(TSurface& surface) override;

 protected:
  void SetColor(const TColor& color);

 private:
  TColor mColor;
};

// "Reset" over the parameter's mapping frame: each click writes 0, also
// over 0, so that the audio side restarts every time; the right button
// begins a gesture. "Reset LFO phase." as its tip.
TPtr<TButton> NewParameterResetButton(TFilterDeviceParameter* reset, int32_t width);

// The whole view again; device views run it when their focus changes.
void InvalidateView(TView& view);

}  // namespace velmora
