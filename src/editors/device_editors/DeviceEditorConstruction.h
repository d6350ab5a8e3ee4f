#pragma once

#include <cstdint>
#include <initializer_list>

#include "editors/device_chain/DeviceParameterControls.h"
#include "foundation/text/String.h"
#include "gui/views/View.h"

namespace velmora {

class TColumnRack;
class TRowRack;
class TFilterDevice;
class TFilterDeviceMiniSlider;
class TFilterDeviceParameter;
class TFilterDeviceSlider;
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
// The lines the standard body holds: a page of slot rows.
constexpr int32_t kSlotRowsPerPage = kStandardWrap / kLineHeight;
// Where the header row's controls stand.
constexpr int32_t kHeaderRowY = 4;

}  // namespace DeviceEditor

// Column racks with margins 4/4/0/0 and spacing 4/0: the standard one
// wraps at 98, the short one at 90, the fixed one never.
TPtr<TColumnRack> NewStandardBodyRack();
TPtr<TColumnRack> NewShortBodyRack();
TPtr<TColumnRack> NewFixedBodyRack();
// Racks without margins, the column's children `verticalSpacing` apart,
// the row's `horizontalSpacing`.
TPtr<TColumnRack> NewPlainColumn(int32_t verticalSpacing = 0);
TPtr<TRowRack> NewPlainRow(int32_t horizontalSpacing = 0);
// The rack at (0, 26) in the view's body.
void AddBodyRack(TFilterDeviceView& view, const TPtr<TColumnRack>& rack);

// The text with the product's names put in, as every label and tip.
TString ExpandedText(const char16_t* text);
// Inside an instrument's own sample FX chain a device drives that
// instrument.
bool IsInSampleChain(const TFilterDevice& device);

// A body-coloured text 18 high, `width` wide or, with -1, its text's
// width + 4.
TPtr<TTextView> NewLabel(const TString& text, int32_t width = DeviceEditor::kLabelWidth);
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

// The parameter's name before its buttons, its 12 x 12 indicator after.
TPtr<TViewPair> NewNamedButtonsRow(TFilterDeviceParameter* parameter, const TPtr<TView>& buttons);
// The parameter's name and its buttons with the 12 x 12 indicator, then
// a 60-wide text of its value, which `owner`'s paint passes re-read.
TPtr<TViewPair> NewButtonChoiceRow(TView& owner, TFilterDeviceParameter* parameter,
                                   const TPtr<TView>& buttons, TPtr<TTextView>& valueText);
// The body rack at (0, 26) and a side column right of it at `sideTop`, in
// a frame as wide as both + 4.
void PlaceBodyWithSideColumn(TFilterDeviceView& view, const TPtr<TColumnRack>& rack,
                             const TPtr<TView>& side, int32_t sideTop, int32_t headerWidth);

// The parameter's buttons captioned in order, `width` x 18.
TPtr<TFilterDeviceSwitchButtonField> NewCaptionedButtons(
    TFilterDeviceParameter* parameter, std::initializer_list<const char16_t*> captions,
    int32_t width);
// A rounded toggle over the option with the caption in both states, 18
// high; `tip` may be null.
TPtr<TSwitchButton<bool>> NewCaptionToggle(TValue<bool>& option, const char16_t* caption,
                                           int32_t width, const char16_t* tip = nullptr);

// The slider keeps its name and bar; its value text goes.
void HideValueText(TFilterDeviceSlider& slider);
// The width, or wider where the theme's font needs more for the text.
int32_t WidthFittingText(const TString& text, int32_t width);

// Switch parameters count as on from 0.5.
inline bool IsSwitchOn(float value) { return value >= 0.5f; }

}  // namespace velmora
