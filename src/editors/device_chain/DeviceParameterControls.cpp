/*
 * Binds the parameters of a device to widgets. The controls take range, default, name and
 * converter from the parameter, work on its GUI value, and hold it in a counted pointer. What the
 * user does with sliders, switches, knobs, boxes and the pad is also reported through the gesture
 * calls, apart from the value change itself. Controls that observe a parameter register in the
 * constructor and unregister in the destructor, and react only to the notification after a change.
 * Small helpers supply the automation indicators and MIDI-mapping frames.
 */
#include "editors/device_chain/DeviceParameterControls.h"

#include <cmath>

#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/RackView.h"
#include "gui/views/TextField.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

constexpr int32_t kIndicatorRackSize = 14;
constexpr int32_t kIndicatorWidth = 12;
constexpr int32_t kIndicatorHeight = 18;
// A parameter with any one of these flags gets an indicator on its labelled slider; the rotary
// tests a narrower set.
constexpr int32_t kAnyIndicatorFlags =
    kParameterFlagAutomatable | kParameterFlagEnvelope | kParameterFlagMidiMappable;

bool IsMappable(const TFilterDeviceParameter* parameter) {
  return (parameter->Flags() & kParameterFlagMidiMappable) != 0;
}

}  // namespace

TPtr<TView> NewIndicator(TFilterDeviceParameter* parameter, int32_t width, int32_t height) {
  TPtr<TView> indicator = NewAutomationStateView(parameter);
  indicator->SetSize(width, height);
  return indicator;
}

// The height is 2 + 14 + 2 = 18 in both forms. The width is 14 without side margins and 18 with
// them.
TPtr<TColumnRack> NewIndicatorRack(TFilterDeviceParameter* parameter, bool allMargins) {
  TPtr<TColumnRack> rack(new TColumnRack());
  rack->SetMargins(allMargins ? 2 : 0, allMargins ? 2 : 0, 2, 2);
  rack->SetSpacing(0, 0);
  rack->AddChild(NewIndicator(parameter, kIndicatorRackSize, kIndicatorRackSize));
  return rack;
}

void AttachMidiMappingFrameIfMappable(TControl& control, TFilterDeviceParameter* parameter) {
  if (IsMappable(parameter)) control.SetOverlayView(TPtr<TView>(new TMidiMappingFrame(parameter)));
}

void AttachMidiMappingFrame(TSwitchButtonField<float>& field, TFilterDeviceParameter* parameter) {
  // The callback captures a counted pointer of its own, so the parameter stays alive for as long
  // as the callback is kept.
  const TPtr<TFilterDeviceParameter> kept(parameter);
  field.SetChangeCallback([kept](int32_t /*argument*/) { NotifyParameterGesture(kept.Get(), true); });
  field.SetOverlayView(TPtr<TView>(new TMidiMappingFrame(parameter)));
}

// ---- TFilterDeviceSlider

TFilterDeviceSlider::TFilterDeviceSlider(TFilterDeviceParameter* parameter, int32_t orientation)
    : TDeviceSlider<float>(&parameter->GuiValueObservable(), parameter->Range(),
                           parameter->DefaultValue(), parameter->Bipolar() == 1,
                           orientation == 1),
      mpParameter(parameter) {
  SetLabel(parameter->DisplayName());
  // The slider and its dragger take different converters from the parameter. OnConverterChanged
  // has to renew the same pair, or the two would show and read values by different rules.
  SetValueConverter(parameter->ValueConverter());
  Dragger().SetValueConverter(parameter->EffectiveValueConverter());
  AttachMidiMappingFrameIfMappable(*this, parameter);
  parameter->DisplayNameObservable().AddObserver(this, &TFilterDeviceSlider::OnNameChanged);
  parameter->ConverterChangedBang().AddObserver(this, &TFilterDeviceSlider::OnConverterChanged);
  if (parameter->Flags() & kAnyIndicatorFlags) {
    mpIndicator = NewAutomationStateView(parameter);
    mpIndicator->SetSize(kIndicatorWidth, kIndicatorHeight);
    AddChild(mpIndicator);
  }
  // While the base constructor ran, virtual calls could not reach this class's Layout, and the
  // indicator did not exist yet. The layout is therefore done again now that it does.
  OnResized();
  Layout();
}

TFilterDeviceSlider::~TFilterDeviceSlider() {
  // The counted pointer still holds the parameter here, so its observables exist when this object
  // is taken off them. An observer left behind would be called on a destroyed slider.
  mpParameter->DisplayNameObservable().RemoveObserverObject(this);
  mpParameter->ConverterChangedBang().RemoveObserverObject(this);
}

void TFilterDeviceSlider::OnNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) SetLabel(mpParameter->DisplayName());
}

void TFilterDeviceSlider::OnConverterChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  SetValueConverter(mpParameter->ValueConverter());
  Dragger().SetValueConverter(mpParameter->EffectiveValueConverter());
}

void TFilterDeviceSlider::OnGesture(bool begins) {
  if (mpParameter) NotifyParameterGesture(mpParameter.Get(), begins);
}

void TFilterDeviceSlider::Layout() {
  // The base lays out the bar first; the code below then takes the indicator's room away from that
  // result.
  TDeviceSlider<float>::Layout();
  if (!mpIndicator) return;
  TDeviceSliderBar<float>& bar = Slider();
  const int32_t indicatorWidth = mpIndicator->Width();
  const int32_t indicatorHeight = mpIndicator->Height();
  if (IsVerticalSlider()) {
    if (!bar.IsVisible()) return;
    // With an indicator 18 high, a bar of 100 shrinks by 16 to 84 and the indicator starts right
    // at its lower end. It is centred across the control: width 60 and indicator width 12 give x =
    // 24.
    bar.SetSize(bar.Width(), bar.Height() - (indicatorHeight - 2));
    mpIndicator->SetPosition((Width() - indicatorWidth) / 2, bar.Position().mY + bar.Height());
  } else if (bar.IsVisible()) {
    // With an indicator 12 wide, a bar of 100 shrinks by 14 to 86. The indicator follows directly,
    // which leaves 2 pixels free on its right.
    bar.SetSize(bar.Width() - (indicatorWidth + 2), bar.Height());
    mpIndicator->SetPosition(bar.Position().mX + bar.Width(), 0);
  } else {
    // Without a visible bar there is nothing to shrink, so the control itself is sized to its
    // content: a value of 40, a label of 60 and an indicator of 12 give a width of 112.
    const int32_t valueWidth = CurrentValueWidth();
    const int32_t labelWidth = LabelWidth();
    SetSize(valueWidth + labelWidth + indicatorWidth, Height());
    mpIndicator->SetPosition(valueWidth + labelWidth, 0);
  }
}

// ---- TFilterDeviceMiniSlider

TFilterDeviceMiniSlider::TFilterDeviceMiniSlider(TFilterDeviceParameter* parameter)
    : TMiniSlider<float>(&parameter->GuiValueObservable(), parameter->Range(),
                         parameter->DefaultValue(), parameter->Bipolar() == 1),
      mpParameter(parameter) {
  AttachMidiMappingFrameIfMappable(*this, parameter);
}

TFilterDeviceMiniSlider::~TFilterDeviceMiniSlider() = default;

TString TFilterDeviceMiniSlider::ToolTip() const {
  return mpParameter->DisplayName() + TString(u" - ") + mpParameter->ValueText();
}

void TFilterDeviceMiniSlider::OnCaptureStarted(int32_t x, int32_t y, int32_t flags) {
  // The start is reported before the base handles the press, so that a value change made there
  // already falls inside the gesture. OnCaptureEnded mirrors this by reporting the end after the
  // base is done.
  NotifyParameterGesture(mpParameter.Get(), true);
  TMiniSlider<float>::OnCaptureStarted(x, y, flags);
}

void TFilterDeviceMiniSlider::OnCaptureEnded(int32_t x, int32_t y, int32_t flags) {
  // Code run by the base or by the gesture call may release the last other reference to this view.
  // The local one keeps it, and with it mpParameter, valid until the method returns.
  const TPtr<TView> keep(this);
  TMiniSlider<float>::OnCaptureEnded(x, y, flags);
  NotifyParameterGesture(mpParameter.Get(), false);
}

// ---- TFilterDeviceSliderAutoLabel

namespace {

// True for a drag of any parameter's mini slider, not just the one this label belongs to. With no
// capture the cast of null gives null, hence false.
bool MiniSliderHoldsCapture() {
  return dynamic_cast<TFilterDeviceMiniSlider*>(MouseCaptureTarget()) != nullptr;
}

}  // namespace

TFilterDeviceSliderAutoLabel::TFilterDeviceSliderAutoLabel(TFilterDeviceParameter* parameter)
    : mpParameter(parameter) {
  parameter->GuiValueObservable().AddObserver(this, &TFilterDeviceSliderAutoLabel::OnValueChanged);
  parameter->DisplayNameObservable().AddObserver(this,
                                                 &TFilterDeviceSliderAutoLabel::OnNameChanged);
  mpDragger = new TValueDragger<float>(parameter->GuiValueObservable(), parameter->Range(),
                                       parameter->EffectiveValueConverter(),
                                       kValueDraggerDoubleClickToType);
  AddChild(mpDragger);
}

TFilterDeviceSliderAutoLabel::~TFilterDeviceSliderAutoLabel() {
  mpParameter->GuiValueObservable().RemoveObserverObject(this);
  mpParameter->DisplayNameObservable().RemoveObserverObject(this);
}

void TFilterDeviceSliderAutoLabel::SetLabel(const TString& text) {
  mCustomLabel = text;
  Invalidate();
}

void TFilterDeviceSliderAutoLabel::SetValueConverter(
    const TPtr<TValueConverter<float>>& converter) {
  // Setting the converter already in use is a no-op and causes no redraw.
  if (converter == mpDragger->Converter()) return;
  mpDragger->SetValueConverter(converter);
  Invalidate();
}

TString TFilterDeviceSliderAutoLabel::ValueText() const {
  // Uses the dragger's converter, so the text shown and the text typed into the dragger follow the
  // same format.
  return mpDragger->Converter()->ToString(mpParameter->GuiValueObservable().Value(),
                                          mpParameter->Range());
}

TString TFilterDeviceSliderAutoLabel::Text() const {
  if (!mShowsName) return ValueText();
  // An empty custom label means none is set, so SetLabel with an empty text brings the parameter's
  // own name back.
  return mCustomLabel.IsEmpty() ? mpParameter->DisplayName() : mCustomLabel;
}

void TFilterDeviceSliderAutoLabel::OnValueChanged(TObservable* /*sender*/,
                                                  TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // Origin -2 is treated like a change from the GUI role; other origins count as automation.
  const bool fromGui = CurrentNotificationOrigin() == kThreadRoleGui ||
                       CurrentNotificationOrigin() == -2;
  // Switches from name to value once per drag. Later changes find mShowsName false and take the
  // last branch, which redraws the new value but does not restart the timer.
  if (fromGui && mShowsName && IsShownInTree() && MiniSliderHoldsCapture()) {
    mShowsName = false;
    StartMillisecondTimer(kValueShownMs);
    Invalidate();
  } else if (!fromGui && mShowsName) {
    // Automation does not redraw a label that only names the parameter.
  } else {
    Invalidate();
  }
}

void TFilterDeviceSliderAutoLabel::OnTimer() {
  // The timer keeps running while a drag lasts or the label is hidden. If a drag ends 4000 ms
  // after the value appeared, the tick at 3000 does nothing and the one at 6000 restores the name.
  if (!IsShownInTree() || MiniSliderHoldsCapture()) return;
  StopTimer();
  mShowsName = true;
  Invalidate();
}

void TFilterDeviceSliderAutoLabel::OnNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // While the value is shown, a new name is not on screen; it is read afresh when the timer brings
  // the name back.
  if (kind == kNotifyAfterChange && mShowsName) Invalidate();
}

void TFilterDeviceSliderAutoLabel::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  DrawSkinText(surface, TRect{rect.mX + 2, rect.mY, rect.mWidth - 4, rect.mHeight}, Text(), 0,
               TSkinColors::Instance()->MainColor(TSkinColors::kBodyFont).Value(),
               TFontRole::kStandard);
}

void TFilterDeviceSliderAutoLabel::OnResized() { mpDragger->SetSize(Width(), Height()); }

TString TFilterDeviceSliderAutoLabel::ToolTip() const {
  // Tells whichever of the two the label is not showing at the moment.
  return mShowsName ? ValueText() : mpParameter->DisplayName();
}

// ---- TFilterDeviceSwitchButton

TFilterDeviceSwitchButton::TFilterDeviceSwitchButton(TFilterDeviceParameter* parameter,
                                                     TSwitchButtonStyle style)
    : TSwitchButton<float>(parameter->GuiValueObservable(), style), mpParameter(parameter) {
  SetClickHandler([this](TMouseButton button) {
    NotifyParameterGesture(mpParameter.Get(), button == kMouseButtonRight);
  });
  AttachMidiMappingFrameIfMappable(*this, parameter);
}

TFilterDeviceSwitchButton::~TFilterDeviceSwitchButton() = default;

// ---- TFilterDeviceSwitchButtonField

namespace {

// One button per whole step of the range, halves away from zero.
int32_t ButtonCountOf(const TFilterDeviceParameter* parameter) {
  const TRange<float>& range = parameter->Range();
  // A range of 0 to 4 gives 5 buttons; 0 to 2.5 gives 3.5, which rounds to 4. The sum is done in
  // double so that float rounding does not shift the count.
  return int32_t(std::lround(double(range.mMax) - double(range.mMin) + 1.0));
}

}  // namespace

TFilterDeviceSwitchButtonField::TFilterDeviceSwitchButtonField(TFilterDeviceParameter* parameter)
    : TFilterDeviceSwitchButtonField(parameter, TStringList()) {}

TFilterDeviceSwitchButtonField::TFilterDeviceSwitchButtonField(TFilterDeviceParameter* parameter,
                                                               const TStringList& captions,
                                                               bool vertical)
    : TSwitchButtonField<float>(parameter->GuiValueObservable(), ButtonCountOf(parameter),
                                vertical),
      mpParameter(parameter) {
  // Captions beyond the last button are ignored, and buttons beyond the last caption keep their
  // numbers.
  for (int32_t i = 0; i < captions.Count() && i < ButtonCount(); ++i) {
    SetButtonCaption(i, captions[i]);
  }
  AttachMidiMappingFrame(*this, parameter);
  // Sets the first pressed state, since the method does nothing until mpParameter is set.
  UpdatePressedStates();
}

TFilterDeviceSwitchButtonField::~TFilterDeviceSwitchButtonField() = default;

void TFilterDeviceSwitchButtonField::UpdatePressedStates() {
  // Called by the base before the parameter is kept.
  if (!mpParameter) return;
  const float value = mpParameter->GuiValueObservable().Value();
  // Rounds to the nearest index: 1.4 presses button 1 and 2.5 presses button 3. A value that is
  // not finite becomes -1, which matches no button, so all of them rest up.
  const int64_t pressed = std::isfinite(value) ? int64_t(std::floor(double(value) + 0.5)) : -1;
  for (int32_t i = 0; i < ButtonCount(); ++i) {
    ButtonAt(i)->SetRestState(i == pressed ? TSkin::kButtonLookDown : TSkin::kButtonLookUp);
  }
}

// ---- TFilterDeviceValueBox

TFilterDeviceValueBox::TFilterDeviceValueBox(TFilterDeviceParameter* parameter)
    : TValueBox<float>(parameter->GuiValueObservable(), parameter->Range()), mpParameter(parameter) {
  // A parameter may have no converter; the box then keeps the one it has. OnConverterChanged
  // follows the same rule, so a converter that becomes null leaves the former one in use.
  if (parameter->ValueConverter()) SetValueConverter(parameter->ValueConverter());
  AttachMidiMappingFrameIfMappable(*this, parameter);
  parameter->ConverterChangedBang().AddObserver(this, &TFilterDeviceValueBox::OnConverterChanged);
  // A converter's large step would jump too far for a device: the right
  // button steps by the small step and reports its gesture as a right one.
  StepButtons().SetRightClickHandlers(
      [this] {
        // The step comes first, so whoever receives the gesture already sees the new value.
        StepUpSmall();
        NotifyParameterGesture(mpParameter.Get(), true);
      },
      [this] {
        StepDownSmall();
        NotifyParameterGesture(mpParameter.Get(), true);
      });
}

TFilterDeviceValueBox::~TFilterDeviceValueBox() {
  mpParameter->ConverterChangedBang().RemoveObserverObject(this);
}

void TFilterDeviceValueBox::OnValueStepped(bool large) {
  NotifyParameterGesture(mpParameter.Get(), large);
}

void TFilterDeviceValueBox::OnConverterChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && mpParameter->ValueConverter()) {
    SetValueConverter(mpParameter->ValueConverter());
  }
}

// ---- TFilterDeviceSliderEditField

TFilterDeviceSliderEditField::TFilterDeviceSliderEditField(TFilterDeviceParameter* parameter)
    : mShownText(parameter->ValueText()), mpParameter(parameter) {
  // The field edits mShownText and not the parameter, so keystrokes leave the device alone until
  // the edit ends.
  mpTextField = new TTextField(mShownText, 2);
  mpTextField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TFilterDeviceSliderEditField::OnEditStateChanged));
  AddChild(mpTextField);
  AttachMidiMappingFrameIfMappable(*this, parameter);
  parameter->GuiValueObservable().AddObserver(this, &TFilterDeviceSliderEditField::OnValueChanged);
  // OnResized dereferences mpTextField, so the size is set only once the field exists.
  SetSize(60, 18);
}

TFilterDeviceSliderEditField::~TFilterDeviceSliderEditField() {
  mpParameter->GuiValueObservable().RemoveObserverObject(this);
}

void TFilterDeviceSliderEditField::SetFieldStyle() {
  mpTextField->SetBackgroundStyle(kBackgroundBodyCaption);
}

void TFilterDeviceSliderEditField::RefreshText() {
  mRefreshPending = false;
  mShownText = mpParameter->ValueText();
}

void TFilterDeviceSliderEditField::OnValueChanged(TObservable* /*sender*/,
                                                  TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // A hidden field only notes that its text is stale. However many changes automation makes
  // meanwhile, the value is formatted once, in OnShowStateChanged.
  if (!IsShownInTree()) {
    mRefreshPending = true;
    return;
  }
  // The buffer being typed stays as the user left it.
  if (!mpTextField->IsEditing()) RefreshText();
}

void TFilterDeviceSliderEditField::OnShowStateChanged() {
  if (mRefreshPending && IsShownInTree()) RefreshText();
}

void TFilterDeviceSliderEditField::OnEditStateChanged() {
  const bool editing = mpTextField->IsEditing();
  // The end of an edit is the step from editing to not editing. Beginning sets mWasEditing to true
  // and returns; the call that finds it true with the field no longer editing applies the text.
  // The flag has to be stored before the early return, or the end would go unnoticed.
  const bool ended = mWasEditing && !editing;
  mWasEditing = editing;
  // The displayed text is rounded: reading it when editing begins would
  // change the value by a mere click.
  if (!ended) return;
  // Setting the value notifies observers, which may release this view; the reference keeps it
  // valid for the refresh that follows.
  const TPtr<TView> keep(this);
  mpParameter->SetValueFromText(mShownText.Value());
  // Needed even though a value change refreshes the text by itself: text that does not parse, or
  // that gives the same value, causes no such change and would otherwise stay as typed.
  RefreshText();
}

void TFilterDeviceSliderEditField::OnResized() {
  TControl::OnResized();
  mpTextField->SetPosition(0, 0);
  mpTextField->SetSize(Width(), Height());
}

// ---- TFilterDeviceRotary

TFilterDeviceRotary::TFilterDeviceRotary(TFilterDeviceParameter* parameter)
    : TRotaryEncoder<float>(parameter->GuiValueObservable(), parameter->Range(),
                            parameter->DefaultValue(),
                            parameter->Bipolar() == 1 ? kRotaryBipolar : kRotaryPlain),
      mpParameter(parameter) {
  SetOverlayView(TPtr<TView>(new TMidiMappingFrame(parameter)));
  // The mapping flag is left out here, so a parameter that can only be mapped gets its frame but
  // no indicator.
  if (parameter->Flags() & (kParameterFlagAutomatable | kParameterFlagEnvelope)) {
    mpIndicator = NewIndicator(parameter, kIndicatorSize, kIndicatorSize);
    AddChild(mpIndicator);
  }
  // Set after the indicator is added, so that OnResized can place it: 46 - 10 = 36 puts it at (36,
  // 36).
  SetSize(kSize, kSize);
}

TFilterDeviceRotary::~TFilterDeviceRotary() = default;

void TFilterDeviceRotary::OnResized() {
  TRotaryEncoder<float>::OnResized();
  if (mpIndicator) {
    mpIndicator->SetPosition(Width() - mpIndicator->Width(), Height() - mpIndicator->Height());
  }
}

void TFilterDeviceRotary::OnDragChanged(bool rightButtonHeld) {
  if (mpParameter) NotifyParameterGesture(mpParameter.Get(), rightButtonHeld);
}

// ---- TFilterDeviceXYPadView

TFilterDeviceXYPadView::TFilterDeviceXYPadView(TFilterDeviceParameter* xParameter,
                                               TFilterDeviceParameter* yParameter)
    : mpXParameter(xParameter), mpYParameter(yParameter) {
  SetUp(&xParameter->GuiValueObservable(), &yParameter->GuiValueObservable(),
        xParameter->Range(), yParameter->Range(), xParameter->DefaultValue(),
        yParameter->DefaultValue());
}

TFilterDeviceXYPadView::~TFilterDeviceXYPadView() = default;

void TFilterDeviceXYPadView::OnValuesChanged(bool rightButtonHeld) {
  // Both parameters go into one list, x first, so a move is reported as a single gesture. Two
  // separate calls would make two gestures of it.
  TParameterList parameters;
  parameters.Append(mpXParameter.Get());
  parameters.Append(mpYParameter.Get());
  CallParameterGestureHook(parameters, rightButtonHeld);
}

}  // namespace velmora
