/*
 * Builds the editor bodies of the chorus, flanger, phaser and ring modulator devices from
 * parameter sliders and small controls. The chorus and flanger share one view, which receives the
 * device's parameters as arguments and watches the filter type and the filter parameters. A
 * changed type shows or hides the three filter controls, and changed filter parameters replace
 * them. The phaser and ring modulator views only assemble their controls and add no observers of
 * their own. The LFO meters pull the position from the device through a callback.
 */
#include "editors/device_editors/ModulationDeviceEditors.h"

#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DevicePopUpMenus.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

constexpr int32_t kCompactLabelHeight = 16;
constexpr int32_t kMiniSliderHeight = 14;
constexpr int32_t kIndicatorSize = 14;
constexpr int32_t kSmallIndicatorSize = 12;
constexpr int32_t kPhaseWidth = 64;
constexpr int32_t kFilterControlWidth = 102;
constexpr int32_t kChorusResetWidth = 38;
constexpr int32_t kPhaserResetWidth = 64;
constexpr int32_t kLfoMeterHeight = 5;
constexpr int32_t kSideColumnBackground = 11;

// Level callback of the LFO meter. The owner must have been passed as a TLfoEffectDevice pointer,
// as NewLfoMeter does, because the cast back from void cannot adjust a pointer of another type.
// Peaks and the clip flag are left untouched.
void ReadLfoLevels(void* owner, float* left, float* right, float* /*leftPeak*/,
                   float* /*rightPeak*/, bool* /*clipped*/) {
  // Maps the position from -1 .. +1 to 0 .. 32767: -1 gives 0, 0 gives 16383.5 and +1 gives 32767.
  const float position = static_cast<TLfoEffectDevice*>(owner)->LfoPosition();
  *left = *right = (position + 1.0f) * 32767.0f * 0.5f;
}

TPtr<TView> NewWrappedLfoMeter(const TPtr<TAudioMeterView>& meter) {
  return WrapInRow(meter, 2, 2, 0, 0, 0);
}

TPtr<TColumnRack> NewSideColumn(int32_t top, int32_t bottom, int32_t verticalSpacing) {
  TPtr<TColumnRack> column(new TColumnRack());
  column->SetBackgroundStyle(kSideColumnBackground);
  column->SetMargins(2, 2, top, bottom);
  column->SetSpacing(0, verticalSpacing);
  return column;
}

// The sliders stand from top to bottom in the order of the list, which is read here and not kept.
TPtr<TColumnRack> NewSliderRack(std::initializer_list<TFilterDeviceParameter*> parameters) {
  const TPtr<TColumnRack> rack = NewShortBodyRack();
  for (TFilterDeviceParameter* parameter : parameters) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  return rack;
}

// The margins are in SetMargins order: left, right, top, bottom.
TPtr<TColumnRack> NewSmallIndicatorRack(TFilterDeviceParameter* parameter,
                                        const int32_t (&margins)[4]) {
  TPtr<TColumnRack> rack(new TColumnRack());
  rack->SetMargins(margins[0], margins[1], margins[2], margins[3]);
  rack->SetSpacing(0, 0);
  rack->AddChild(NewIndicator(parameter, kSmallIndicatorSize, kSmallIndicatorSize));
  return rack;
}

constexpr int32_t kAllMargins2[4] = {2, 2, 2, 2};

}  // namespace

// The width applies to the label and the slider; the indicator comes on top of it. A width of 64
// gives a slider and indicator pair of 64 + 14 = 78 pixels, before the slider rack's negative
// margin is counted.
TPtr<TView> NewCompactParameterControl(TFilterDeviceParameter* parameter, int32_t width) {
  TPtr<TColumnRack> control(new TColumnRack());
  control->SetMargin(0);
  control->SetSpacing(0, -2);
  TPtr<TView> label(new TFilterDeviceSliderAutoLabel(parameter));
  // The whole width: names such as "Resonance" do not fit 64 pixels of
  // our font.
  label->SetSize(width, kCompactLabelHeight);
  control->AddChild(label);
  TPtr<TColumnRack> sliderRack(new TColumnRack());
  sliderRack->SetMargin(-2);
  sliderRack->SetSpacing(1, 0);
  TPtr<TView> slider(new TFilterDeviceMiniSlider(parameter));
  slider->SetSize(width, kMiniSliderHeight);
  sliderRack->AddChild(TPtr<TView>(
      new TViewPair(slider, NewIndicator(parameter, kIndicatorSize, kIndicatorSize), 0)));
  control->AddChild(sliderRack);
  return control;
}

// One channel is enough, since ReadLfoLevels writes the same value to left and right. The clip
// indicator is removed because the callback never reports clipping.
TPtr<TAudioMeterView> NewLfoMeter(TLfoEffectDevice* device, int32_t width) {
  TPtr<TAudioMeterView> meter(new TAudioMeterView(&ReadLfoLevels, nullptr, nullptr, device, nullptr));
  meter->SetMeterStyle(1);
  meter->SetMeterMode(TAudioTypes::kMeterLinear);
  meter->UseAlternateLayout();
  meter->SetChannels(TAudioMeterView::kChannelsLeft);
  meter->RemoveClipIndicator();
  meter->SetSize(width, kLfoMeterHeight);
  return meter;
}

// ---- TChorus2DeviceView

TChorus2DeviceView::TChorus2DeviceView(TChorus2Device* device)
    : TChorus2DeviceView(device,
                         {device->mpRate.Get(), device->mpDepth.Get(), device->mpFeedback.Get(),
                          device->mpDelay.Get(), device->mpDryWetMix.Get()},
                         device->mpDephase.Get(), device->mpReset.Get(), kAllMargins2) {}

// Shared by the chorus and the flanger, whose own parameters have different member names and
// therefore come in as arguments. The filter parameters are taken from the common base device. The
// slider list and the margins are used during construction and not stored.
TChorus2DeviceView::TChorus2DeviceView(TFilteredLfoEffectDevice* device,
                                       std::initializer_list<TFilterDeviceParameter*> sliders,
                                       TFilterDeviceParameter* dephase,
                                       TFilterDeviceParameter* reset,
                                       const int32_t (&indicatorMargins)[4])
    : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewSliderRack(sliders);

  mpResetButton = NewParameterResetButton(reset, kChorusResetWidth);
  // The meter is 34 pixels wide, 4 less than the reset button above it, which leaves room for the
  // row that NewWrappedLfoMeter puts around it.
  mpLfoMeter = NewLfoMeter(device, kChorusResetWidth - 4);
  TPtr<TColumnRack> resetColumn(new TColumnRack());
  resetColumn->SetMargin(0);
  resetColumn->SetSpacing(0, 0);
  resetColumn->AddChild(mpResetButton);
  resetColumn->AddChild(NewWrappedLfoMeter(mpLfoMeter));

  const TPtr<TColumnRack> side = NewSideColumn(0, 4, -2);
  mpSideColumn = side;
  side->AddChild(TPtr<TView>(
      new TViewPair(NewCompactParameterControl(dephase, kPhaseWidth), resetColumn, 4)));
  AddSpacer(*side, TSurfaceSize{8, 8});
  TPtr<TFilterBankPopUpMenu> types(new TFilterBankPopUpMenu(device->mpFilterType.Get()));
  types->SetNoneText(TString(u"No Filter"));
  types->SetSize(99, DeviceEditor::kLineHeight);
  mpFilterTypeMenu = types;
  side->AddChild(TPtr<TView>(new TViewPair(
      types, NewSmallIndicatorRack(device->mpFilterType.Get(), indicatorMargins), 0)));
  // This order is the index order of FilterControl, and RebuildFilterControls must use the same
  // one.
  TFilterDeviceParameter* const filters[3] = {device->mpFilterFreq.Get(),
                                              device->mpFilterResonance.Get(),
                                              device->mpFilterDrive.Get()};
  // The filter controls are the last children added to the side column. RebuildFilterControls
  // relies on this when it appends their replacements, so a view added to the column after them
  // would move above them at the first rebuild.
  for (int32_t i = 0; i < 3; ++i) {
    mpFilterControls[i] = NewCompactParameterControl(filters[i], kFilterControlWidth);
    side->AddChild(mpFilterControls[i]);
  }

  PlaceBodyWithSideColumn(*this, rack, side, DeviceEditor::kHeaderRowY, rack->Width() - 82);
  // Added once the filter controls exist, because both callbacks dereference them.
  device->FilterParametersChanged().AddObserver(this,
                                                &TChorus2DeviceView::OnFilterParametersChanged);
  device->mpFilterType->GuiValueObservable().AddObserver(this,
                                                         &TChorus2DeviceView::OnFilterTypeChanged);
  // OnFilterTypeChanged reacts to kNotifyAfterChange alone, so the first visibility has to be set
  // here. Without this call the controls would not reflect a device that opens with no filter
  // chosen.
  UpdateFilterControls();
}

// Also serves the flanger view, which adds no observers of its own.
TChorus2DeviceView::~TChorus2DeviceView() {
  Filtered().FilterParametersChanged().RemoveObserverObject(this);
  Filtered().mpFilterType->GuiValueObservable().RemoveObserverObject(this);
}

// The cast holds because the constructors accept nothing but a TFilteredLfoEffectDevice.
TFilteredLfoEffectDevice& TChorus2DeviceView::Filtered() const {
  return static_cast<TFilteredLfoEffectDevice&>(*Device());
}

// The controls are built anew instead of updated, so that their labels and sliders are made from
// the parameters as they are now.
void TChorus2DeviceView::OnFilterParametersChanged(TObservable* /*sender*/,
                                                   TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RebuildFilterControls();
}

// A new type leaves the parameters alone here and changes just the visibility; new parameters are
// announced through OnFilterParametersChanged.
void TChorus2DeviceView::OnFilterTypeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateFilterControls();
}

// Reads the GUI value, the same observable the type callback watches, and treats the three
// controls as one group.
void TChorus2DeviceView::UpdateFilterControls() {
  const bool shown = IsSwitchOn(Filtered().mpFilterType->GuiValueObservable().Value());
  for (const TPtr<TView>& control : mpFilterControls) control->SetVisible(shown);
}

// Removes and appends one control at a time. With the controls A, B, C at the end of the column,
// the steps give B C A', then C A' B', then A' B' C', so the order is kept.
void TChorus2DeviceView::RebuildFilterControls() {
  // Read before the loop, while the first control is still in the column; the three share this
  // parent. Without a parent the array is still renewed, but nothing is attached.
  TView* parent = mpFilterControls[0]->Parent();
  TFilteredLfoEffectDevice& device = Filtered();
  TFilterDeviceParameter* const filters[3] = {device.mpFilterFreq.Get(),
                                              device.mpFilterResonance.Get(),
                                              device.mpFilterDrive.Get()};
  for (int32_t i = 0; i < 3; ++i) {
    // The old control leaves its parent before the array entry is overwritten, since the entry is
    // what still identifies it.
    if (parent) parent->RemoveChild(mpFilterControls[i].Get());
    mpFilterControls[i] = NewCompactParameterControl(filters[i], kFilterControlWidth);
    if (parent) parent->AddChild(mpFilterControls[i]);
  }
  // The new controls do not take over the hidden state of the old ones, so it is applied again.
  UpdateFilterControls();
}

// ---- TFlanger2DeviceView

namespace {
// Differs from kAllMargins2 in the top margin alone, 4 instead of 2.
constexpr int32_t kFlangerIndicatorMargins[4] = {2, 2, 4, 2};
}  // namespace

TFlanger2DeviceView::TFlanger2DeviceView(TFlanger2Device* device)
    : TChorus2DeviceView(device,
                         {device->mpAmount.Get(), device->mpRate.Get(), device->mpAmplitude.Get(),
                          device->mpFeedBack.Get(), device->mpDelay.Get()},
                         device->mpDephase.Get(), device->mpReset.Get(), kFlangerIndicatorMargins) {}

// ---- TPhaser2DeviceView

TPhaser2DeviceView::TPhaser2DeviceView(TPhaser2Device* device) : TFilterDeviceView(device) {
  // Sliders in display order; the remaining parameters go to the side column.
  const TPtr<TColumnRack> rack =
      NewSliderRack({device->mpFloor.Get(), device->mpCeilling.Get(), device->mpRate.Get(),
                     device->mpFeedback.Get(), device->mpDepth.Get()});
  const TPtr<TColumnRack> side = NewSideColumn(4, 4, 0);
  mpSideColumn = side;

  // Put together by hand because the sizes differ from NewCompactParameterControl: the label has
  // the full line height and the slider is 3 pixels wider than the label.
  TPtr<TColumnRack> phase(new TColumnRack());
  phase->SetMargin(0);
  phase->SetSpacing(0, -2);
  TPtr<TView> label(new TFilterDeviceSliderAutoLabel(device->mpDephase.Get()));
  label->SetSize(kPhaseWidth, DeviceEditor::kLineHeight);
  phase->AddChild(label);
  TPtr<TColumnRack> sliderRack(new TColumnRack());
  sliderRack->SetMargin(-2);
  sliderRack->SetSpacing(0, 0);
  TPtr<TView> slider(new TFilterDeviceMiniSlider(device->mpDephase.Get()));
  // 64 + 3 = 67 pixels, and 81 together with the indicator.
  slider->SetSize(kPhaseWidth + 3, kMiniSliderHeight);
  sliderRack->AddChild(TPtr<TView>(new TViewPair(
      slider, NewIndicator(device->mpDephase.Get(), kIndicatorSize, kIndicatorSize), 0)));
  phase->AddChild(sliderRack);
  side->AddChild(phase);

  mpResetButton = NewParameterResetButton(device->mpReset.Get(), kPhaserResetWidth);
  side->AddChild(mpResetButton);
  mpLfoMeter = NewLfoMeter(device, kPhaserResetWidth - 4);
  side->AddChild(NewWrappedLfoMeter(mpLfoMeter));
  AddSpacer(*side, TSurfaceSize{4, 4});

  TPtr<TColumnRack> stages(new TColumnRack());
  stages->SetMargin(0);
  stages->SetSpacing(0, 0);
  stages->AddChild(NewLabel(TString(u"Stages"), -1));
  TPtr<TFilterDeviceValueBox> box(new TFilterDeviceValueBox(device->mpStages.Get()));
  // The converter may be null, hence the check. Steps of 1 keep the stage count moving in whole
  // numbers.
  if (box->Converter()) box->Converter()->SetSteps(1.0f, 1.0f);
  box->SetSize(64, DeviceEditor::kLineHeight);
  // Stored as a plain view, so whatever needs the value box type, such as the converter, has to be
  // done through the local pointer.
  mpStagesBox = box;
  stages->AddChild(TPtr<TView>(
      new TViewPair(box, NewSmallIndicatorRack(device->mpStages.Get(), kAllMargins2), 0)));
  side->AddChild(stages);

  PlaceBodyWithSideColumn(*this, rack, side, 22, -1);
}

// ---- TRingMod2DeviceView

TRingMod2DeviceView::TRingMod2DeviceView(TRingMod2Device* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  TStringList captions;
  // The names must be filled in before the button field is made, as they are its captions.
  RingMod2WaveformNames(captions);
  mpWaveforms = new TFilterDeviceSwitchButtonField(device->mpOscillatorType.Get(), captions);
  mpWaveforms->SetSize(164, DeviceEditor::kLineHeight);
  const char16_t* const icons[] = {u"Icons/LFO_Sin.bmp", u"Icons/LFO_Tri.bmp",
                                   u"Icons/LFO_Saw.bmp", u"Icons/LFO_Pulse.bmp"};
  // Bounded by the four icons and by the number of buttons, so a shorter list of waveforms is not
  // indexed past its end and a button beyond the fourth gets no icon.
  for (int32_t i = 0; i < 4 && i < mpWaveforms->ButtonCount(); ++i) {
    SetButtonIcon(*mpWaveforms, i, icons[i]);
  }
  // Nothing else here sets mpWaveformText; it is handed to this call to be filled in, and
  // WaveformText dereferences it afterwards.
  rack->AddChild(
      NewButtonChoiceRow(*this, device->mpOscillatorType.Get(), mpWaveforms, mpWaveformText));
  for (TFilterDeviceParameter* parameter : {device->mpNote.Get(), device->mpTranspose.Get(),
                                            device->mpInertia.Get(), device->mpDryWet.Get()}) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  InitFrame(rack->Width(), rack->Width() - 92);
  AddBodyRack(*this, rack);
}

}  // namespace velmora
