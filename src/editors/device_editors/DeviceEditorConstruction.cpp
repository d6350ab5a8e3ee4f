/*
 * Builds the small views that device editor bodies are put together from: body racks, labels,
 * switches, button rows and side columns. The functions keep no state: each makes or adjusts views
 * and hands them back, or adds them to the view passed in. Rows grow by nesting, since a view pair
 * takes two views: a label and its control form one pair, that pair and an indicator the next, and
 * a value text may follow. An editor fills a rack with such rows first and places it last, because
 * placing with a side column reads the finished widths.
 */
#include "editors/device_editors/DeviceEditorConstruction.h"

#include <algorithm>

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceContainer.h"
#include "gui/widgets/SwitchButton.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/instrument/SampleFilterDeviceChain.h"

namespace velmora {

namespace {

constexpr int32_t kMiniSliderIndicatorSize = 14;
constexpr int32_t kIconSwitchSize = 18;

// A wrap length of 0 passes 0 for both constructor arguments, which gives the rack that never
// wraps.
TPtr<TColumnRack> NewBodyRack(int32_t wrapLength) {
  TPtr<TColumnRack> rack(new TColumnRack(wrapLength > 0 ? 1 : 0, wrapLength));
  rack->SetMargins(4, 4, 0, 0);
  // Lines follow one another without a vertical gap, so a wrap of 98 takes five lines of 18 (90),
  // while a sixth would need 108.
  rack->SetSpacing(4, 0);
  return rack;
}

}  // namespace

TPtr<TColumnRack> NewStandardBodyRack() { return NewBodyRack(DeviceEditor::kStandardWrap); }

TPtr<TColumnRack> NewShortBodyRack() { return NewBodyRack(DeviceEditor::kShortWrap); }

TPtr<TColumnRack> NewFixedBodyRack() { return NewBodyRack(0); }

TPtr<TColumnRack> NewPlainColumn(int32_t verticalSpacing) {
  TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargin(0);
  column->SetSpacing(0, verticalSpacing);
  return column;
}

TPtr<TRowRack> NewPlainRow(int32_t horizontalSpacing) {
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(0);
  row->SetSpacing(horizontalSpacing, 0);
  return row;
}

// Leaves the frame size alone; PlaceBodyWithSideColumn calls InitFrame itself before it comes
// here.
void AddBodyRack(TFilterDeviceView& view, const TPtr<TColumnRack>& rack) {
  rack->SetPosition(0, DeviceEditor::kBodyTop);
  view.AddBodyView(rack);
}

// Asks the root container, not the direct parent, so a device nested deeper in the chain counts
// too. A device without a parent container gives false.
bool IsInSampleChain(const TFilterDevice& device) {
  TFilterDeviceContainer* container = device.ParentContainer();
  return container && dynamic_cast<TSampleFilterDeviceChain*>(container->RootContainer());
}

TString ExpandedText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

// Keeps 8 pixels beyond the text: at a width of 60, a text of 50 stays at 60 and one of 70 gets
// 78.
int32_t WidthFittingText(const TString& text, int32_t width) {
  return std::max(width, TextWidthInRole(text, TFontRole::kStandard) + 8);
}

TPtr<TTextView> NewLabel(const TString& text, int32_t width) {
  TPtr<TTextView> label(new TTextView(text, kTextColorBody, 0));
  // Any negative width takes the new view's own width less 4; 0 is used as given.
  label->SetSize(width >= 0 ? width : label->Width() - 4, DeviceEditor::kLineHeight);
  return label;
}

TPtr<TColumnRack> NewSmallIndicatorRack(TFilterDeviceParameter* parameter) {
  TPtr<TColumnRack> rack(new TColumnRack());
  rack->SetMargin(2);
  rack->SetSpacing(0, 0);
  rack->AddChild(NewIndicator(parameter, 12, 12));
  return rack;
}

// Resizes the caller's own slider, so a size set on it earlier is lost.
TPtr<TColumnRack> NewMiniSliderRow(const TPtr<TFilterDeviceMiniSlider>& slider) {
  TPtr<TColumnRack> row(new TColumnRack());
  row->SetMargin(-2);
  row->SetSpacing(0, 0);
  slider->SetSize(83, 14);
  row->AddChild(TPtr<TView>(new TViewPair(
      slider, NewIndicator(slider->Parameter(), kMiniSliderIndicatorSize, kMiniSliderIndicatorSize),
      0)));
  return row;
}

TPtr<TViewPair> NewLabelledSwitch(TFilterDeviceParameter* parameter) {
  TPtr<TFilterDeviceSwitchButton> button(
      new TFilterDeviceSwitchButton(parameter, kSwitchIconRounded));
  button->SetSize(kIconSwitchSize, kIconSwitchSize);
  TPtr<TView> pair(new TSwitchButtonViewPair<float>(parameter->DisplayName(), button));
  return TPtr<TViewPair>(new TViewPair(pair, NewIndicatorRack(parameter), 0));
}

TPtr<TViewPair> NewLabelledControl(const TString& text, const TPtr<TView>& control,
                                   int32_t labelWidth) {
  return TPtr<TViewPair>(new TViewPair(NewLabel(text, labelWidth), control, 0));
}

TPtr<TViewPair> NewNamedButtonsRow(TFilterDeviceParameter* parameter, const TPtr<TView>& buttons) {
  return TPtr<TViewPair>(new TViewPair(NewLabelledControl(parameter->DisplayName(), buttons),
                                       NewSmallIndicatorRack(parameter), 0));
}

// Replaces whatever valueText held. The same text view also sits in the returned pair, so the
// caller can still adjust it afterwards.
TPtr<TViewPair> NewButtonChoiceRow(TView& owner, TFilterDeviceParameter* parameter,
                                   const TPtr<TView>& buttons, TPtr<TTextView>& valueText) {
  TConstLinkedViewValue<TString>* text = new TConstLinkedViewValue<TString>(
      &owner, TLinkedGetter<TString>(parameter, &TFilterDeviceParameter::ValueText));
  valueText = new TTextView(*text, kTextColorBody, 0);
  valueText->SetSize(DeviceEditor::kLabelWidth, DeviceEditor::kLineHeight);
  return TPtr<TViewPair>(new TViewPair(NewNamedButtonsRow(parameter, buttons), valueText, 0));
}

// Both widths are read now, so fill the rack and the side column beforehand. With a rack of 200
// and a side of 60 the frame is 264 and the side starts at x 200. sideTop gets no kBodyTop added:
// 26 lines the side up with the rack.
void PlaceBodyWithSideColumn(TFilterDeviceView& view, const TPtr<TColumnRack>& rack,
                             const TPtr<TView>& side, int32_t sideTop, int32_t headerWidth) {
  view.InitFrame(rack->Width() + side->Width() + 4, headerWidth);
  AddBodyRack(view, rack);
  side->SetPosition(rack->Width(), sideTop);
  view.AddBodyView(side);
}

// Captions are used as given, without the macro expansion that NewCaptionToggle applies.
TPtr<TFilterDeviceSwitchButtonField> NewCaptionedButtons(
    TFilterDeviceParameter* parameter, std::initializer_list<const char16_t*> captions,
    int32_t width) {
  TStringList texts;
  for (const char16_t* caption : captions) texts.Append(TString(caption));
  TPtr<TFilterDeviceSwitchButtonField> field(new TFilterDeviceSwitchButtonField(parameter, texts));
  field->SetSize(width, DeviceEditor::kLineHeight);
  return field;
}

TPtr<TSwitchButton<bool>> NewCaptionToggle(TValue<bool>& option, const char16_t* caption,
                                           int32_t width, const char16_t* tip) {
  TPtr<TSwitchButton<bool>> toggle(new TSwitchButton<bool>(option, kSwitchIconRounded));
  const TString text = ExpandedText(caption);
  toggle->SetTexts(text, text);
  if (tip) toggle->SetToolTip(ExpandedText(tip));
  toggle->SetSize(width, DeviceEditor::kLineHeight);
  return toggle;
}

void HideValueText(TFilterDeviceSlider& slider) {
  slider.ValueTextView().SetVisible(false);
  slider.Dragger().SetVisible(false);
  // Runs last so that the layout is worked out with the value text and the dragger already hidden.
  slider.Layout();
}

}  // namespace velmora
