/*
 * Builds the editor views for four small audio devices: a gainer, a DC offset, a stereo expander
 * and a repeater. The first three stack their controls in one rack and fit the frame to it. The
 * repeater sets a pad grid beside its controls and lays out its frame by hand. It is also the one
 * view here that observes its device, because the divisor's caption depends on the mode, so it
 * alone needs a destructor to detach.
 */
#include "editors/device_editors/UtilityDeviceEditors.h"

#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/modulation_character/StereoExpanderDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/RepeaterDevicePadView.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

constexpr int32_t kInvertWidth = 84;
constexpr int32_t kMonoMixWidth = 80;
constexpr int32_t kRepeaterButtonsWidth = 218;
constexpr int32_t kHoldWidth = 40;
constexpr int32_t kPadWidth = 289;
constexpr int32_t kPadHeight = 113;
constexpr int32_t kPadRowBackground = 11;

// The sliders appear in the order of the list. The rack is returned open, so callers can add
// further rows before placing it.
TPtr<TColumnRack> NewUtilitySliderRack(std::initializer_list<TFilterDeviceParameter*> parameters) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  for (TFilterDeviceParameter* parameter : parameters) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  return rack;
}

// The rack alone in the frame, the header as wide as the frame.
void PlaceSingleRack(TFilterDeviceView& view, const TPtr<TColumnRack>& rack) {
  // The frame takes its width from the rack at this moment, so the rack must be filled first. The
  // -1 stands in for an explicit header width.
  view.InitFrame(rack->Width(), -1);
  AddBodyRack(view, rack);
}

}  // namespace

// ---- TGainerDeviceView

TGainerDeviceView::TGainerDeviceView(TGainerDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack =
      NewUtilitySliderRack({device->mpVolume.Get(), device->mpPanning.Get()});
  AddSpacer(*rack, TSurfaceSize{18, 4});
  // The toggles work directly on the device's two invert flags, one per channel, and the pair sits
  // in a single labelled row without a gap.
  mpLeftInvert = NewCaptionToggle(device->mLPhaseInvert, u"Left", kInvertWidth);
  mpRightInvert = NewCaptionToggle(device->mRPhaseInvert, u"Right", kInvertWidth);
  rack->AddChild(NewLabelledControl(TString(u"Inverse"),
                                    TPtr<TView>(new TViewPair(mpLeftInvert, mpRightInvert, 0))));
  PlaceSingleRack(*this, rack);
}

// ---- TDcOffsetDeviceView

TDcOffsetDeviceView::TDcOffsetDeviceView(TDcOffsetDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  mpOffsetSlider = new TFilterDeviceSlider(device->mpDCOffset.Get(), 0);
  // The callback captures this counted pointer by value, so the parameter stays alive for as long
  // as the slider keeps the callback. A captured reference to the local would dangle once the
  // constructor returns.
  const TPtr<TFilterDeviceParameter> autoDc(device->mpAutoDC.Get());
  mpOffsetSlider->SetEnabledCallback([autoDc] { return !IsSwitchOn(autoDc->Value()); });
  rack->AddChild(mpOffsetSlider);
  rack->AddChild(NewLabelledSwitch(device->mpAutoDC.Get()));
  PlaceSingleRack(*this, rack);
}

// ---- TStereoExpanderDeviceView

TStereoExpanderDeviceView::TStereoExpanderDeviceView(TStereoExpanderDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack =
      NewUtilitySliderRack({device->mpStereoWidth.Get(), device->mpSurroundWidth.Get()});
  AddSpacer(*rack, TSurfaceSize{18, 4});
  mpMonoMixButtons = new TSwitchButtonField<int>(device->mMonoMixMode);
  mpMonoMixButtons->SetSize(kMonoMixWidth, DeviceEditor::kLineHeight);
  rack->AddChild(NewLabelledControl(TString(u"Mono Mix"), mpMonoMixButtons));
  PlaceSingleRack(*this, rack);
}

// ---- TRepeaterDeviceView

TRepeaterDeviceView::TRepeaterDeviceView(TRepeaterDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  // The captions belong to the mode's values by position, so they must be kept in the order of
  // those values.
  mpModeButtons =
      NewCaptionedButtons(device->mpMode.Get(), {u"Off", u"Free", u"Even", u"Triplet", u"Dotted"},
                          kRepeaterButtonsWidth);
  rack->AddChild(NewNamedButtonsRow(device->mpMode.Get(), mpModeButtons));
  mpDivisorSlider = new TFilterDeviceSlider(device->mpDivisor.Get(), 0);
  rack->AddChild(mpDivisorSlider);
  mpSyncButtons =
      NewCaptionedButtons(device->mpSyncMode.Get(), {u"Repeats", u"Lines"}, kRepeaterButtonsWidth);
  mpSyncButtons->SetToolTip(ExpandedText(
      u"Sync determines how the repeat size changes are updated.\n\nWhen set to Repeats, the "
      u"size will update at the end of each repeat. This mode is better for short bursts and "
      u"making sweeping divisor changes.\n\nWhen set to Lines, the size will update in sync "
      u"with pattern lines. This mode is better when you need more precise control over the "
      u"size changes."));
  rack->AddChild(NewNamedButtonsRow(device->mpSyncMode.Get(), mpSyncButtons));

  // Created here but placed further down, since its position depends on the finished height of the
  // pad row.
  mpHoldSwitch = NewCaptionToggle(
      device->mHold, u"Hold", kHoldWidth,
      u"Hold changes the mouse button behavior when clicking on grid cells.\n\nWhen enabled, "
      u"you can click to toggle grid cells on and off.\n\nWhen disabled, releasing the mouse "
      u"button will immediately stop the effect.");

  TPtr<TRowRack> padRow = NewPlainRow();
  padRow->SetBackgroundStyle(kPadRowBackground);
  TPtr<TView> pads(new TRepeaterDevicePadView(device));
  pads->SetSize(kPadWidth, kPadHeight);
  padRow->AddChild(pads);
  mpPadRow = padRow;

  // The header ends 86 pixels before the end of the controls, so it does not reach over the pads,
  // which start at header height to the right of the rack.
  InitFrame(rack->Width() + padRow->Width() + 4, rack->Width() - 86);
  AddBodyRack(*this, rack);
  // The pad row starts at kHeaderRowY, and the switch gets the same offset so that both end on one
  // line. With a pad row 117 high, a switch 18 high and an offset of 4, the switch starts at 103
  // and ends at 121, just as the pad row does.
  padRow->SetPosition(rack->Width(), DeviceEditor::kHeaderRowY);
  AddBodyView(padRow);
  // Bottom-aligned with the pads, at the right edge of the controls.
  mpHoldSwitch->SetPosition(rack->Width() - kHoldWidth - 5,
                            padRow->Height() - mpHoldSwitch->Height() + DeviceEditor::kHeaderRowY);
  AddBodyView(mpHoldSwitch);

  // Registered after the divisor slider exists, because the handler uses it without a check.
  device->mpMode->GuiValueObservable().AddObserver(this, &TRepeaterDeviceView::OnModeChanged,
                                                   kDeliverByRole);
}

TRepeaterDeviceView::~TRepeaterDeviceView() {
  // Without this the mode parameter could still call a view that is gone.
  Repeater().mpMode->GuiValueObservable().RemoveObserverObject(this);
}

TRepeaterDevice& TRepeaterDeviceView::Repeater() const {
  return static_cast<TRepeaterDevice&>(*Device());
}

void TRepeaterDeviceView::OnModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // A mode change leaves the divisor's value alone, so the slider has no change of its own to
  // react to and must be told to rewrite its text.
  if (kind == kNotifyAfterChange) mpDivisorSlider->UpdateCaption();
}

}  // namespace velmora
