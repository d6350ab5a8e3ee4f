/*
 * Builds device editors from a plan: an optional enumeration field, the parameter sliders and an
 * optional live meter. The shared base class does the layout and keeps the meter's mode in step
 * with the device's bipolar switch. Each device class below only fills in a plan and sets its
 * caption.
 */
#include "editors/instrument/modulation/SampleModulationParameterViews.h"

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/instrument/modulation/SampleModulationMeterView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/SampleModulationDevices.h"

namespace velmora {

namespace {

constexpr int32_t kFieldWidth = 178;
// The meter's rack overlaps the column's right margin.
constexpr int32_t kMeterOverlap = 2;

constexpr const char16_t* kLfoIcons[] = {u"Icons/LFO_Sin.bmp", u"Icons/LFO_Saw.bmp",
                                         u"Icons/LFO_Pulse.bmp", u"Icons/LFO_Rand.bmp"};
constexpr const char16_t* kFaderIcons[] = {u"Icons/Vel_LogFast.bmp", u"Icons/Vel_LogSlow.bmp",
                                           u"Icons/Vel_Linear.bmp", u"Icons/Vel_ExpSlow.bmp",
                                           u"Icons/Vel_ExpFast.bmp"};

}  // namespace

// The column is filled first and the meter's rack made next, because the frame's width is computed
// from both. Only then are they added to the body.
TSampleParameterModulationDeviceView::TSampleParameterModulationDeviceView(
    TSampleModulationDevice* device, const TPlan& plan)
    : TSampleModulationDeviceView(device),
      mpMetered(plan.mpMetered),
      mMeterFollowsBipolar(plan.mMeterFollowsBipolar) {
  const TPtr<TColumnRack> column = NewShortBodyRack();
  if (plan.mpEnumeration) {
    mpEnumerationField = new TSwitchButtonField<int>(*plan.mpEnumeration);
    // Icons are matched to buttons by position, so an icon list must not be longer than the
    // enumeration and must keep its order.
    for (size_t i = 0; i < plan.mIcons.size(); ++i) {
      SetButtonIcon(*mpEnumerationField, int32_t(i), plan.mIcons[i]);
    }
    mpEnumerationField->SetSize(kFieldWidth, DeviceEditor::kLineHeight);
    // On every button: the pointer rests on one of them.
    if (plan.mpEnumerationToolTip) {
      for (int32_t i = 0; i < mpEnumerationField->ButtonCount(); ++i) {
        mpEnumerationField->SetButtonToolTip(i, ExpandedText(plan.mpEnumerationToolTip));
      }
    }
    column->AddChild(
        NewLabelledControl(TString(plan.mpEnumerationLabel), mpEnumerationField));
  }
  // The plan's initializer_list does not own its elements, which are gone once the constructor
  // call ends. They are therefore used up here and not stored.
  for (TFilterDeviceParameter* parameter : plan.mParameters) {
    column->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  TPtr<TRowRack> meterRack;
  if (mpMetered) {
    // The linked value fetches its number through CurrentValue, so the meter needs no link to the
    // device itself.
    auto* value = new TConstLinkedViewValue<float>(
        this, TLinkedGetter<float>(this, &TSampleParameterModulationDeviceView::CurrentValue));
    mpMeter = new TSampleModulationMeterView(*value, kModulationMeterBottomUp);
    meterRack = new TRowRack();
    meterRack->AddChild(mpMeter);
    // Replaces the bottom-up mode passed above if the device is already bipolar; the observer
    // below only reports later changes.
    UpdateMeterPolarity();
  }
  // The overlap is taken off once here and once in the rack's position, so the rack ends exactly
  // at the frame width. If the rack is as wide as its 8 pixel meter, the frame is 8 - 2 = 6 wider
  // than the column.
  InitModulationFrame(column->Width() + (meterRack ? meterRack->Width() - kMeterOverlap : 0));
  AddBodyRack(*this, column);
  if (meterRack) {
    meterRack->SetPosition(column->Width() - kMeterOverlap, DeviceEditor::kBodyTop);
    AddBodyView(meterRack);
  }
  // Without a meter, or with one of fixed mode, a bipolar change has nothing to update, so no
  // observer is registered.
  if (mpMetered && mMeterFollowsBipolar) {
    device->Bipolar().AddObserver(this, &TSampleParameterModulationDeviceView::OnBipolarChanged);
  }
}

TSampleParameterModulationDeviceView::~TSampleParameterModulationDeviceView() {
  ModulationDevice()->Bipolar().RemoveObserverObject(this);
}

float TSampleParameterModulationDeviceView::CurrentValue() const {
  return mpMetered ? mpMetered->PlaybackValue() : 0.0f;
}

void TSampleParameterModulationDeviceView::OnBipolarChanged(TObservable* /*sender*/,
                                                            TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateMeterPolarity();
}

// Needs mpMeter to exist. Both callers ensure that: the constructor calls it right after making
// the meter, and the observer is registered only for metered devices.
void TSampleParameterModulationDeviceView::UpdateMeterPolarity() {
  const bool centred = mMeterFollowsBipolar && ModulationDevice()->Bipolar().Value();
  mpMeter->SetMode(centred ? kModulationMeterCentred : kModulationMeterBottomUp);
}

// ---- the seven devices

TSampleOperandModulationDeviceView::TSampleOperandModulationDeviceView(
    TSampleOperandModulationDevice* device)
    : TSampleParameterModulationDeviceView(device, {.mParameters = {device->Value()}}) {
  SetCaption(TString(u"Operand"));
}

// No icons are given, so the mode buttons keep their value names, and the tool tip explains them.
// The meter follows the bipolar switch by default.
TSampleVelocityTrackingModulationDeviceView::TSampleVelocityTrackingModulationDeviceView(
    TSampleVelocityTrackingModulationDevice* device)
    : TSampleParameterModulationDeviceView(device, {.mpEnumeration = &device->Mode(),
                                                    .mpEnumerationLabel = u"Mode",
                                                    .mpEnumerationToolTip = kModeToolTip,
                                                    .mParameters = {device->Min(), device->Max()},
                                                    .mpMetered = device}) {
  SetCaption(TString(u"Velocity Tracking"));
}

// With no enumeration in the plan, the column starts directly with the Min and Max sliders.
TSampleKeyTrackingModulationDeviceView::TSampleKeyTrackingModulationDeviceView(
    TSampleKeyTrackingModulationDevice* device)
    : TSampleParameterModulationDeviceView(
          device, {.mParameters = {device->Min(), device->Max()}, .mpMetered = device}) {
  SetCaption(TString(u"Key Tracking"));
}

// No metered device is given, so this view has five sliders but no meter, and CurrentValue returns
// 0.
TSampleAhdsrModulationDeviceView::TSampleAhdsrModulationDeviceView(
    TSampleAhdsrModulationDevice* device)
    : TSampleParameterModulationDeviceView(
          device, {.mParameters = {device->Attack(), device->Hold(), device->Decay(),
                                   device->Sustain(), device->Release()}}) {
  SetCaption(TString(u"AHDSR"));
}

// The order of kLfoIcons has to match the values of Mode, as button i gets icon i.
TSampleLfoModulationDeviceView::TSampleLfoModulationDeviceView(TSampleLfoModulationDevice* device)
    : TSampleParameterModulationDeviceView(
          device, {.mpEnumeration = &device->Mode(),
                   .mpEnumerationLabel = u"Mode",
                   .mIcons = kLfoIcons,
                   .mParameters = {device->Frequency(), device->Amplitude(), device->Dephase(),
                                   device->Delay()},
                   .mpMetered = device}) {
  SetCaption(TString(u"LFO"));
}

// Same shape as the LFO view, with an icon field above four sliders, but without a metered device
// and so without a meter.
TSampleFaderModulationDeviceView::TSampleFaderModulationDeviceView(
    TSampleFaderModulationDevice* device)
    : TSampleParameterModulationDeviceView(
          device, {.mpEnumeration = &device->Scaling(),
                   .mpEnumerationLabel = u"Scaling",
                   .mIcons = kFaderIcons,
                   .mParameters = {device->From(), device->To(), device->Duration(),
                                   device->Delay()}}) {
  SetCaption(TString(u"Fader"));
}

// The meter stays bottom-up even while the device is bipolar, and the bipolar switch is not
// observed.
TSampleAutoAmpModulationDeviceView::TSampleAutoAmpModulationDeviceView(
    TSampleAutoAmpModulationDevice* device)
    : TSampleParameterModulationDeviceView(
          device, {.mParameters = {device->Attack(), device->Release(), device->Amount()},
                   .mpMetered = device,
                   .mMeterFollowsBipolar = false}) {
  SetCaption(TString(u"AutoAmp"));
}

}  // namespace velmora
