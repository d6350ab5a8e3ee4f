#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/text/String.h"
#include "gui/views/View.h"

namespace velmora {

class TColumnRack;
class TFilterDeviceMiniSlider;
class TFilterDeviceParameter;
class TFilterDeviceView;
class TTextView;
class TViewPair;

// The pieces every device editor builds its body from. An editor is 124
// high; its body starts below the 26-pixel header row.
namespace DeviceEditor {

constexpr int32_t kBodyTop = 26;
constexpr int32_t kLineHeight = 18;
constexpr int32_t kLabelWidth = 60;
// The full body height below the header row, and with 8 pixels kept free.
constexpr int32_t kStandardWrap = 98;
constexpr int32_t kShortWrap = 90;
// Where the header row's controls stand.
constexpr int32_t kHeaderRowY = 4;

}  // namespace DeviceEditor

// Column racks with margins 4/4/0/0 and spacing 4/0: the standard one
// wraps at 98, the short one at 90, the fixed one never.
TPtr<TColumnRack> NewStandardBodyRack();
TPtr<TColumnRack> NewShortBodyRack();
TPtr<TColumnRack> NewFixedBodyRack();
// The rack at (0, 26) in the view's body.
void AddBodyRack(TFilterDeviceView& view, const TPtr<TColumnRack>& rack);

// The text with the product's names put in, as every label and tip.
TString ExpandedText(const char16_t* text);

// A body-coloured text 18 high, `width` wide or, with -1, its text's
// width + 4.
TPtr<TTextView> NewLabel(const TString& text, int32_t width = DeviceEditor::kLabelWidth);
// The parameter's automation indicator at the size (an empty view keeps
// the place when no indicator is registered).
TPtr<TView> NewIndicator(TFilterDeviceParameter* parameter, int32_t width, int32_t height);
// The 14 x 14 indicator in a column rack with margins 0/0/2/2 (2 all round
// when told), lined up with an 18-pixel control.
TPtr<TColumnRack> NewIndicatorRack(TFilterDeviceParameter* parameter, bool allMargins = false);
// The 12 x 12 indicator in a column rack of margin 2.
TPtr<TColumnRack> NewSmallIndicatorRack(TFilterDeviceParameter* parameter);
// A mini slider and its 14 x 14 indicator in a column rack of margin -2,
// to stand under a name label.
TPtr<TColumnRack> NewMiniSliderRow(const TPtr<TFilterDeviceMiniSlider>& slider);
// The parameter's name and its 18 x 18 icon switch, then its indicator.
TPtr<TViewPair> NewLabelledSwitch(TFilterDeviceParameter* parameter);
// A label of the text right before the control.
TPtr<TViewPair> NewLabelledControl(const TString& text, const TPtr<TView>& control,
                                   int32_t labelWidth = DeviceEditor::kLabelWidth);

// A choice's whole number: halves away from zero; no number counts as -1.
inline int32_t ChoiceOfValue(float value) {
  return std::isfinite(value) ? int32_t(std::lround(value)) : -1;
}
// Switch parameters count as on from 0.5.
inline bool IsSwitchOn(float value) { return value >= 0.5f; }

}  // namespace velmora
