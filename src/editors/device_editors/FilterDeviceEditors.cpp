/*
 * Builds the editor views of the analog and the digital filter device. Each constructor stacks a
 * model row and parameter sliders in a body rack, then has PlaceWithSideColumn() stand the
 * oversampling chooser and response graph beside it. After that, control runs through observers: a
 * change of the model, and in the digital view also of the type, comes back to the view, which
 * reads the device again and enables buttons or shows sliders. The views keep no copy of the model
 * or type, so the device stays the one source of both.
 */
#include "editors/device_editors/FilterDeviceEditors.h"

#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceResponseViews.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"

namespace velmora {

namespace {

constexpr int32_t kFilterGraphWidth = 144;
constexpr int32_t kFilterGraphHeight = 90;
constexpr int32_t kSideSpacing = 4;
constexpr int32_t kSmallestOversamplingWidth = 32;
constexpr int32_t kModelRowIndicator = 12;

const char16_t* const kOversamplingToolTip =
    u"Set oversampling ratio. Oversampling can be useful to stabilize the filter at high "
    u"frequencies, and reduces possible alias introduced by saturation.\nNote that an "
    u"oversampling factor of x also requires x times more CPU time.";
const char16_t* const kAnalogModelToolTip =
    u"Set filter model:\n- ['K-35'] 2-pole 12dB LP, 6dB HP filter with an extra pole in the "
    u"feedback path\n- ['Moog'] 4-pole 24dB (4P) or 12dB (2P) transistor ladder filter\n- "
    u"['Diode'] 4-pole 24dB LP diode ladder filter with HP filtered feedback path";
const char16_t* const kAnalogTypeToolTip =
    u"Select filter model's type (LowPass, BandPass or HighPass).";
const char16_t* const kDigitalModelToolTip =
    u"- [Biquad]: a standard, precise and fast 2-pole (biquad) filter\n- [Butterworth 4n]: a 4th "
    u"order Butterworth filter\n- [Butterworth 8n]: a 8th order Butterworth filter\n- "
    u"[Chebyshev 4n]: a 4th order ChebyshevI filter with customizable ripple\n- [Chebyshev "
    u"8n]: a 8th order ChebyshevI filter with customizable ripple\n";

// Label, model chooser, type buttons and the type's indicator, in a row
// sized to its content.
TPtr<TDynamicRowLayoutView> NewModelRow(const TString& title, TObservableEnumBase& model,
                                        int32_t modelWidth, const char16_t* modelToolTip,
                                        const TPtr<TView>& typeButtons,
                                        TFilterDeviceParameter* type) {
  // The row is measured once, at the end, so typeButtons must already have its size when it is
  // passed in; both constructors call SetSize() on the buttons first.
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->AddChild(NewLabel(title));
  const TPtr<TPopUpMenu> models = NewEnumerationPopUpMenu(model);
  models->SetSize(modelWidth, DeviceEditor::kLineHeight);
  models->SetToolTip(ExpandProductMacros(TString(modelToolTip)));
  row->AddChild(models);
  row->AddChild(typeButtons);
  row->AddChild(WrapInMarginRow(NewIndicator(type, kModelRowIndicator, kModelRowIndicator), 2, 0));
  const TSurfaceSize size = row->MinimumSize();
  row->SetSize(size.mWidth, size.mHeight);
  return row;
}

// The side column right of the body rack; the header ends where it
// begins.
void PlaceWithSideColumn(TFilterDeviceView& view, const TPtr<TColumnRack>& rack,
                         const TPtr<TView>& side) {
  // The rack's width is final only once its rows are in, so callers fill it before they come here.
  // With a side column 144 wide, the frame becomes body + 148 and the second argument body - 82.
  const int32_t body = rack->Width();
  view.InitFrame(body + side->Width() + 4, body - side->Width() + 62);
  AddBodyRack(view, rack);
  side->SetPosition(body, DeviceEditor::kHeaderRowY);
  view.AddBodyView(side);
}

}  // namespace

TPtr<TDynamicColumnLayoutView> NewFilterSideColumn(TOversampledFilterDevice& device,
                                                   const TPtr<TView>& responseView) {
  TPtr<TDynamicRowLayoutView> oversampling(new TDynamicRowLayoutView());
  oversampling->AddChild(NewLabel(TString(u"Oversampling"), -1));
  const TPtr<TPopUpMenu> factors(new TPopUpMenu(&device.mOversamplingFactor));
  // The names are changed in this local list only. The first factor reads "Off" in the menu and is
  // set apart by the separator, while the values behind the entries stay as the device defines
  // them. An empty list is left alone, since it has no entry 0 to rename.
  TStringList names;
  device.mOversamplingFactor.ValueNames(names);
  if (names.Count() > 0) names[0] = TString(u"Off");
  factors->SetEntries(names);
  factors->SetSeparatorAfterFirst(true);
  // Both the chooser and the row around it grow in width, so the menu takes up what the label
  // leaves of the column and does not go below 32.
  factors->SetLengths(NewGrowingLength(kSmallestOversamplingWidth),
                      NewFixedLength(DeviceEditor::kLineHeight));
  factors->SetToolTip(ExpandProductMacros(TString(kOversamplingToolTip)));
  oversampling->AddChild(factors);
  oversampling->SetLengths(NewGrowingLength(),
                           NewFixedLength(DeviceEditor::kLineHeight));

  TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  column->SetSpacing(kSideSpacing);
  column->AddChild(oversampling);
  // The graph's size is set here for both filter views and replaces one the caller may have given.
  // It has to come before MinimumSize() below, which fixes the column's size from its children.
  responseView->SetSize(kFilterGraphWidth, kFilterGraphHeight);
  column->AddChild(responseView);
  const TSurfaceSize size = column->MinimumSize();
  column->SetSize(size.mWidth, size.mHeight);
  return column;
}

// ---- TAnalogFilterDeviceView

TAnalogFilterDeviceView::TAnalogFilterDeviceView(TAnalogFilterDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  // The buttons work on a linked value and not on the parameter itself, because the pressed button
  // depends on the model as well as on the stored type. Reads go through TypeIndex(), writes
  // through SetType().
  TLinkedViewValue<int>* type = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TAnalogFilterDeviceView::TypeIndex),
      TLinkedSetter<int>(this, &TAnalogFilterDeviceView::SetType));
  mpTypeButtons = new TSwitchButtonField<int>(*type, 3, false);
  // 69 gives each of the three buttons 23, the same as the 92 for four buttons in the digital
  // view.
  mpTypeButtons->SetSize(69, DeviceEditor::kLineHeight);
  mpTypeButtons->SetToolTip(ExpandProductMacros(TString(kAnalogTypeToolTip)));
  // The field knows only the linked value, so the gesture on the parameter has to be reported from
  // this callback. It captures its own TPtr to the parameter and does not reach through the view.
  const TPtr<TFilterDeviceParameter> typeParameter(device->mpType);
  mpTypeButtons->SetChangeCallback(
      [typeParameter](int32_t /*argument*/) { NotifyParameterGesture(typeParameter.Get(), true); });
  SetButtonIcon(*mpTypeButtons, 0, u"Icons/Filter_LP.bmp");
  SetButtonIcon(*mpTypeButtons, 1, u"Icons/Filter_BP_Peak.bmp");
  SetButtonIcon(*mpTypeButtons, 2, u"Icons/Filter_HP.bmp");
  rack->AddChild(NewModelRow(TString(u"Type"), device->mModel, 95, kAnalogModelToolTip,
                             mpTypeButtons, device->mpType.Get()));
  for (TFilterDeviceParameter* parameter : {device->mpCutoff.Get(), device->mpResonance.Get(),
                                            device->mpInertia.Get(), device->mpDrive.Get()}) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  PlaceWithSideColumn(*this, rack,
                      NewFilterSideColumn(*device, new TAnalogFilterResponseView(device)));
  // OnModelChanged() reacts to later changes only, so the enabled state for the current model is
  // set by the direct call that follows.
  device->mModel.AddObserver(this, &TAnalogFilterDeviceView::OnModelChanged);
  UpdateTypeButtons();
}

// The model is a member of the device and not of the view, so the observer has to be taken off
// here. The base part, and with it Device(), is still whole while this body runs.
TAnalogFilterDeviceView::~TAnalogFilterDeviceView() { Filter().mModel.RemoveObserverObject(this); }

// The cast holds because the constructor accepts only a TAnalogFilterDevice and hands that same
// object to the base.
TAnalogFilterDevice& TAnalogFilterDeviceView::Filter() const {
  return static_cast<TAnalogFilterDevice&>(*Device());
}

// The stored type is not touched for the diode model. With "Type" at 2 the index is 0 while the
// diode is chosen, and 2 again as soon as another model is.
int TAnalogFilterDeviceView::TypeIndex() const {
  const TAnalogFilterDevice& filter = Filter();
  if (filter.mModel.Value() == TAnalogFilterDevice::k4PoleDiode) return 0;
  return ChoiceOfValue(filter.mpType->Value());
}

// The parameter holds the button index as a float, so the third button, high-pass, stores 2.0.
void TAnalogFilterDeviceView::SetType(int index) { Filter().mpType->SetValue(float(index)); }

void TAnalogFilterDeviceView::OnModelChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateTypeButtons();
}

// Button 0, low-pass, is never disabled, so the diode model keeps one usable type. Only the model
// matters here, which is why this view does not observe the type.
void TAnalogFilterDeviceView::UpdateTypeButtons() {
  const bool allTypes = Filter().mModel.Value() != TAnalogFilterDevice::k4PoleDiode;
  mpTypeButtons->SetButtonEnabled(1, allTypes);
  mpTypeButtons->SetButtonEnabled(2, allTypes);
}

// ---- TDigitalFilterDeviceView

TDigitalFilterDeviceView::TDigitalFilterDeviceView(TDigitalFilterDevice* device)
    : TFilterDeviceView(device),
      mpTypeButtons(new TFilterDeviceSwitchButtonField(device->mpType.Get())),
      mpCutoff(new TFilterDeviceSlider(device->mpCutoff.Get(), 0)),
      mpQ(new TFilterDeviceSlider(device->mpQ.Get(), 0)),
      mpRipple(new TFilterDeviceSlider(device->mpRipple.Get(), 0)),
      mpInertia(new TFilterDeviceSlider(device->mpInertia.Get(), 0)) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  mpTypeButtons->SetSize(92, DeviceEditor::kLineHeight);
  const char16_t* const icons[] = {u"Icons/Filter_LP.bmp", u"Icons/Filter_BP.bmp",
                                   u"Icons/Filter_BR.bmp", u"Icons/Filter_HP.bmp"};
  // The loop is bounded by the icon table as well as by the number of buttons the type parameter
  // yields, so neither is indexed past its end.
  for (int32_t i = 0; i < 4 && i < mpTypeButtons->ButtonCount(); ++i) {
    SetButtonIcon(*mpTypeButtons, i, icons[i]);
  }
  rack->AddChild(NewModelRow(TString(u"Model"), device->mModel, 126, kDigitalModelToolTip,
                             mpTypeButtons, device->mpType.Get()));
  for (const TPtr<TFilterDeviceSlider>& slider : {mpCutoff, mpQ, mpRipple, mpInertia}) {
    rack->AddChild(slider);
  }
  // Called directly because the handler ignores notifications other than after a change. It runs
  // before the rack's width is read for the frame.
  UpdateSliderVisibility();
  PlaceWithSideColumn(*this, rack,
                      NewFilterSideColumn(*device, new TDigitalFilterResponseView(device)));
  // Both values are observed since the "Q" slider depends on the model and on the type. Each
  // observer added here needs its counterpart in the destructor.
  device->mModel.AddObserver(this, &TDigitalFilterDeviceView::OnModelOrTypeChanged);
  device->mpType->GuiValueObservable().AddObserver(
      this, &TDigitalFilterDeviceView::OnModelOrTypeChanged);
}

TDigitalFilterDeviceView::~TDigitalFilterDeviceView() {
  Filter().mModel.RemoveObserverObject(this);
  Filter().mpType->GuiValueObservable().RemoveObserverObject(this);
}

TDigitalFilterDevice& TDigitalFilterDeviceView::Filter() const {
  return static_cast<TDigitalFilterDevice&>(*Device());
}

void TDigitalFilterDeviceView::OnModelOrTypeChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateSliderVisibility();
}

// Works out both sliders from scratch, so it can be called at any time and in any order of
// changes. A Chebyshev low-pass shows "Ripple" without "Q", a Chebyshev band-pass shows both, a
// Butterworth low-pass neither, and a biquad shows "Q" for every type.
void TDigitalFilterDeviceView::UpdateSliderVisibility() {
  const TDigitalFilterDevice& filter = Filter();
  const int model = filter.mModel.Value();
  const int32_t type = ChoiceOfValue(filter.mpType->Value());
  const bool chebyshev =
      model == TDigitalFilterDevice::kChebyshev4 || model == TDigitalFilterDevice::kChebyshev8;
  mpQ->SetVisible(model == TDigitalFilterDevice::kBiquad ||
                  type == TDigitalFilterDevice::kBandPass ||
                  type == TDigitalFilterDevice::kBandStop);
  mpRipple->SetVisible(chebyshev);
}

}  // namespace velmora
