#include "editors/device_editors/InstrumentControlDeviceEditors.h"

#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/TextView.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/ValueField.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/ParameterConverters.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

constexpr int32_t kMacroTextWidth = 64;
constexpr int32_t kMacroKnobSize = 42;
constexpr int32_t kWheelIndicatorSize = 10;

bool IsInSampleChain(const TFilterDevice& device) {
  TFilterDeviceContainer* container = device.ParentContainer();
  return container && dynamic_cast<TSampleFilterDeviceChain*>(container->RootContainer());
}

// "Linked Instr." or the like, the link's box ("NA" for -1, else two hex
// digits) and the name text.
TPtr<TRowRack> NewLinkedInstrumentRow(const TPtr<TView>& label, TObservableBaseType<int>& link,
                                      int32_t boxWidth, const TPtr<TTextView>& name) {
  const TPtr<TRowRack> row = NewPlainRowRack();
  row->AddChild(label);
  const TRange<int> range{-1, 255};
  const TPtr<TValueBox<int>> box(new TValueBox<int>(link, range));
  box->SetValueConverter(TPtr<TValueConverter<int>>(new TSpecialValueValueConverter<int>(
      range, TString(), TString(), -1, TString(u"NA"), TString(u"%02X"), TString(u"%X"))));
  box->SetSize(boxWidth, DeviceEditor::kLineHeight);
  row->AddChild(box);
  row->AddChild(name);
  return row;
}

TPtr<TDynamicColumnLayoutView> NewCentredColumn(int32_t spacing) {
  TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  column->SetHorizontalAlignment(kLayoutAlignCenter);
  column->SetSpacing(spacing);
  return column;
}

void SizeToMinimum(TDynamicLayoutView& layout) {
  const TSurfaceSize size = layout.MinimumSize();
  layout.SetSize(size.mWidth, size.mHeight);
}

TPtr<TView> NewFixedGap(int32_t width, int32_t height) {
  TPtr<TView> gap(new TView());
  gap->SetSize(width, height);
  return gap;
}

// At least `width` wide and stretching, 18 high.
void SetStretchingLine(TView& view, int32_t width) {
  view.SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(width, -1)),
                  TPtr<TLengthPolicy>(new TFixedLength(DeviceEditor::kLineHeight)));
}

}  // namespace

// ---- TInstrumentMacroDeviceView

TInstrumentMacroDeviceView::TInstrumentMacroDeviceView(TInstrumentMacroDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TColumnRack> body = NewStandardBodyRack();
  body->AddChild(NewFixedGap(1, 8));
  const TPtr<TRowRack> controls = NewPlainRowRack();

  TFilterDeviceParameter* modulation = device->ControlParameter(-2);
  TFilterDeviceParameter* pitchbend = device->ControlParameter(-1);
  TFilterDeviceParameter* pressure = device->ControlParameter(-3);
  const TPtr<TDynamicColumnLayoutView> wheels = NewCentredColumn(0);
  mpModulationSlider = new TFilterDeviceMiniSlider(modulation);
  mpModulationSlider->SetSize(14, 42);
  mpModulationSlider->SetToolTip(ExpandedText(u"Modulation"));
  wheels->AddChild(mpModulationSlider);
  wheels->AddChild(NewIndicator(modulation, kWheelIndicatorSize, kWheelIndicatorSize));
  wheels->AddChild(NewFixedGap(3, 3));
  TPtr<TLedSliderView<float>> led(new TLedSliderView<float>(
      &pressure->GuiValueObservable(), pressure->Range(), pressure->DefaultValue(), false));
  // Pressure and bend are let go with the mouse, the wheel stays.
  led->SetSpringBack(true);
  led->SetToolTip(ExpandedText(u"Channel Pressure"));
  mpChannelPressureLed = led;
  wheels->AddChild(led);
  wheels->AddChild(NewFixedGap(1, 1));
  wheels->AddChild(NewIndicator(pressure, kWheelIndicatorSize, kWheelIndicatorSize));
  SizeToMinimum(*wheels);
  controls->AddChild(wheels);

  const TPtr<TDynamicColumnLayoutView> bend = NewCentredColumn(0);
  mpPitchbendSlider = new TFilterDeviceMiniSlider(pitchbend);
  mpPitchbendSlider->SetSpringBack(true);
  mpPitchbendSlider->SetSize(14, 68);
  mpPitchbendSlider->SetToolTip(ExpandedText(u"Pitchbend"));
  bend->AddChild(mpPitchbendSlider);
  bend->AddChild(NewIndicator(pitchbend, kWheelIndicatorSize, kWheelIndicatorSize));
  SizeToMinimum(*bend);
  controls->AddChild(bend);

  for (int32_t i = 0; i < TInstrumentMacroDevice::kMacroCount; ++i) {
    TFilterDeviceParameter* macro = device->ControlParameter(i);
    const TPtr<TDynamicColumnLayoutView> column = NewCentredColumn(4);
    mNameTexts[size_t(i)] = new TTextView(macro->DisplayNameObservable(), kTextColorBody, 2);
    SetStretchingLine(*mNameTexts[size_t(i)], kMacroTextWidth);
    column->AddChild(mNameTexts[size_t(i)]);
    mKnobs[size_t(i)] = new TFilterDeviceRotary(macro);
    mKnobs[size_t(i)]->SetSize(kMacroKnobSize, kMacroKnobSize);
    column->AddChild(mKnobs[size_t(i)]);
    mValueFields[size_t(i)] = new TValueField<float>(
        macro->GuiValueObservable(), macro->Range(),
        TPtr<TValueConverter<float>>(new TValueConverter<float>(
            TRange<float>{0.0f, 100.0f}, TString(), TString(), TString(u"%.1f"), TString(u"%g"))),
        kValueDraggerClickToType);
    mValueFields[size_t(i)]->SetCaptionAlignment(2);
    SetStretchingLine(*mValueFields[size_t(i)], kMacroTextWidth);
    column->AddChild(mValueFields[size_t(i)]);
    SizeToMinimum(*column);
    controls->AddChild(column);
  }
  body->AddChild(controls);

  const int32_t width = body->Width();
  if (IsInSampleChain(*device)) {
    InitFrame(width, -1);
    AddBodyRack(*this, body);
  } else {
    const TPtr<TTextView> name(new TTextView(
        *new TConstLinkedViewValue<TString>(
            this, TLinkedGetter<TString>(this, &TInstrumentMacroDeviceView::LinkedInstrumentName)),
        kTextColorBody, 0));
    name->SetSize(100, DeviceEditor::kLineHeight);
    mpLinkedRow = NewLinkedInstrumentRow(NewLabel(TString(u"Linked Instr."), -1),
                                         device->mLinkedInstrument, 60, name);
    const int32_t rowWidth = mpLinkedRow->Width();
    InitFrame(width, width - rowWidth - 86);
    AddBodyRack(*this, body);
    mpLinkedRow->SetPosition(width - rowWidth - 4, DeviceEditor::kHeaderRowY);
    AddBodyView(mpLinkedRow);
  }
  // Re-read on every pass of linked values: a new link or a change of the
  // song's instruments both show as another pointer.
  auto* linked = new TConstLinkedViewValue<TVelmoraInstrument*>(
      this, TLinkedGetter<TVelmoraInstrument*>(this, &TInstrumentMacroDeviceView::LinkedInstrument));
  linked->AddObserver(this, &TInstrumentMacroDeviceView::OnLinkChanged);
  StartMillisecondTimer(kRefreshMs);
  RefreshMacros();
}

TInstrumentMacroDeviceView::~TInstrumentMacroDeviceView() { StopTimer(); }

TInstrumentMacroDevice& TInstrumentMacroDeviceView::Macros() const {
  return static_cast<TInstrumentMacroDevice&>(*Device());
}

TVelmoraInstrument* TInstrumentMacroDeviceView::LinkedInstrument() const {
  return Macros().LinkedInstrument();
}

TString TInstrumentMacroDeviceView::LinkedInstrumentName() const {
  const TVelmoraInstrument* instrument = LinkedInstrument();
  if (!instrument) return TString(u"None");
  const TString name = const_cast<TVelmoraInstrument*>(instrument)->Name().Value();
  return name.IsEmpty() ? TString(u"Untitled") : name;
}

void TInstrumentMacroDeviceView::OnLinkChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RefreshMacros();
}

void TInstrumentMacroDeviceView::OnTimer() { RefreshMacros(); }

void TInstrumentMacroDeviceView::RefreshMacros() {
  UpdateMacroControls();
  Macros().UpdateParameterNames();
}

void TInstrumentMacroDeviceView::UpdateMacroControls() {
  const TVelmoraInstrument* instrument = LinkedInstrument();
  if (!instrument) {
    for (int32_t i = 0; i < TInstrumentMacroDevice::kMacroCount; ++i) {
      mNameTexts[size_t(i)]->SetColorMode(kTextColorBody);
      mKnobs[size_t(i)]->SetEnabled(true);
      mValueFields[size_t(i)]->SetVisible(false);
    }
    return;
  }
  const TInstrumentGlobalProperties& properties = instrument->GlobalProperties();
  bool anyMapped = false;
  for (int32_t i = 0; i < TInstrumentMacroDevice::kMacroCount; ++i) {
    const TInstrumentMacroParameter* macro = properties.Macro(i);
    anyMapped = anyMapped || (macro && macro->HasMappings());
  }
  for (int32_t i = 0; i < TInstrumentMacroDevice::kMacroCount; ++i) {
    TInstrumentMacroParameter* macro = properties.Macro(i);
    const bool mapped = macro && macro->HasMappings();
    const bool usable = !anyMapped || mapped;
    mNameTexts[size_t(i)]->SetColorMode(mapped ? kTextColorStrongBody : kTextColorBody);
    mKnobs[size_t(i)]->SetEnabled(usable);
    TValueField<float>& field = *mValueFields[size_t(i)];
    field.SetVisible(true);
    field.SetEnabled(usable);
    if (macro && mConvertedMacros[size_t(i)] != macro) {
      mConvertedMacros[size_t(i)] = macro;
      field.SetValueConverter(TPtr<TValueConverter<float>>(
          new TInstrumentMacroParameterValueConverter(macro)));
    }
  }
}

}  // namespace velmora
