/*
 * Builds the bodies of four device editors from racks of sliders, buttons and menus bound to the
 * devices' parameters. Each constructor fills its main rack first, because InitFrame and the
 * placing of further views read the rack's width, and then hands the rack to AddBodyRack. Views
 * that sit outside the rack, such as the smooth switch, the equalizer and the stereo buttons, are
 * positioned by hand and added with AddBodyView. After construction the views do no work of their
 * own here; the controls act on the parameters and options they were given.
 */
#include "editors/device_editors/CharacterDeviceEditors.h"

#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/Distortion2Device.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DevicePopUpMenus.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

constexpr int32_t kOversampleWidth = 27;
constexpr int32_t kScreamRowWidth = 164;
constexpr int32_t kDistortionModesWidth = 190;
constexpr int32_t kChooserWidth = 220;
constexpr int32_t kCabinetSliderLength = 172;
constexpr int32_t kFrequencyBoxWidth = 56;
constexpr int32_t kBandWidthBoxWidth = 34;
constexpr int32_t kBandGainWidth = 80;
constexpr int32_t kBandGainHeight = 14;
constexpr int32_t kBandIndicatorSize = 14;
constexpr int32_t kStereoButtonsWidth = 100;

// Appends one slider per parameter, in the order given, and returns the same rack. That lets it
// wrap a rack just created or extend one that already has rows. A length of 0 keeps the slider's
// own length.
TPtr<TColumnRack> WithSliders(const TPtr<TColumnRack>& rack,
                              std::initializer_list<TFilterDeviceParameter*> parameters,
                              int32_t sliderLength = 0) {
  for (TFilterDeviceParameter* parameter : parameters) {
    TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(parameter, 0));
    if (sliderLength > 0) slider->SetSliderLength(sliderLength);
    rack->AddChild(slider);
  }
  return rack;
}

TPtr<TSwitchButton<bool>> NewOversampleSwitch(TValue<bool>& option, const char16_t* tip) {
  return NewCaptionToggle(option, u"8x", kOversampleWidth, tip);
}

// A chooser of the parameter's values, its 14 x 14 indicator after it.
TPtr<TView> NewChooserRow(const TPtr<TPopUpMenu>& menu, TFilterDeviceParameter* parameter) {
  menu->SetSize(kChooserWidth, DeviceEditor::kLineHeight);
  return NewLabelledControl(parameter->DisplayName(),
                            TPtr<TView>(new TViewPair(menu, NewIndicatorRack(parameter), 0)));
}

// Makes one number box of an equalizer band. The range limits the box and the converter handles
// its text, so both should be built from the same range, as the callers do.
TPtr<TValueBox<float>> NewBandBox(TValue<float>& value, const TRange<float>& range,
                                  const TPtr<TValueConverter<float>>& converter, int32_t width) {
  TPtr<TValueBox<float>> box(new TValueBox<float>(value, range));
  box->SetValueConverter(converter);
  box->SetStepButtonsVisible(false);
  box->SetSize(width, DeviceEditor::kLineHeight);
  return box;
}

}  // namespace

// ---- TLofi2DeviceView

TLofi2DeviceView::TLofi2DeviceView(TLofi2Device* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = WithSliders(
      NewShortBodyRack(), {device->mpBits.Get(), device->mpRate.Get(), device->mpNoise.Get(),
                           device->mpWetOut.Get(), device->mpDryOut.Get()});
  TFilterDeviceParameter* smooth = device->mpInterpolate.Get();
  mpSmoothSwitch = new TFilterDeviceSwitchButton(smooth, kSwitchIconRounded);
  mpSmoothSwitch->SetSize(24, 16);
  // Both buttons alike, so the look follows the pressed state alone.
  const TPtr<TBitmap> smoothImage = LoadKeyedSkinIcon(TString(u"Icons/LofiMat_Smooth.bmp"));
  const TPtr<TBitmap> crunchImage = LoadKeyedSkinIcon(TString(u"Icons/LofiMat_Crunch.bmp"));
  mpSmoothSwitch->OffButton().SetBitmaps(crunchImage, smoothImage, true);
  mpSmoothSwitch->OnButton().SetBitmaps(crunchImage, smoothImage, true);
  mpSmoothSwitch->SetToolTip(smooth->DisplayName());
  // Switch and indicator are paired so that they can be placed as one view, whose width is needed
  // for the right alignment below.
  mpSmoothPair = new TViewPair(mpSmoothSwitch, NewSmallIndicatorRack(smooth), 0);

  InitFrame(rack->Width(), rack->Width() - 126);
  AddBodyRack(*this, rack);
  // Right-aligned in the header row with 4 pixels to spare: a rack 300 wide and a pair 40 wide
  // give x = 256.
  mpSmoothPair->SetPosition(rack->Width() - mpSmoothPair->Width() - 4, DeviceEditor::kHeaderRowY);
  AddBodyView(mpSmoothPair);
}

// ---- TFilterDistortionDeviceView

TFilterDistortionDeviceView::TFilterDistortionDeviceView(TFilterDistortionDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  mpOversample = NewOversampleSwitch(
      device->mOversample,
      u"Enable 8x oversampling.\nOversampling helps to reduce aliasing but also uses more CPU "
      u"time.");
  // Switch and buttons share 164 pixels whatever the switch takes.
  mpTypeButtons = NewCaptionedButtons(device->mpFilterType.Get(), {u"LowPass", u"HighPass"},
                                      kScreamRowWidth - mpOversample->Width());
  // Added before the sliders, which puts the row at the top of the column.
  rack->AddChild(NewNamedButtonsRow(device->mpFilterType.Get(),
                                    TPtr<TView>(new TViewPair(mpOversample, mpTypeButtons, 0))));
  WithSliders(rack, {device->mpDrive.Get(), device->mpCutoff.Get(), device->mpResonance.Get(),
                     device->mpInertia.Get()});
  InitFrame(rack->Width(), rack->Width() - 92);
  AddBodyRack(*this, rack);
}

// ---- TDistortion2DeviceView

TDistortion2DeviceView::TDistortion2DeviceView(TDistortion2Device* device)
    : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewShortBodyRack();
  mpOversample = NewOversampleSwitch(
      device->mOversample,
      u"Enable 8x oversampling.\nOversampling helps to reduce aliasing but also uses a lot more "
      u"CPU time.");
  mpModeButtons = NewCaptionedButtons(device->mpType.Get(), {u"Razor", u"Shape", u"Fold", u"Shift"},
                                      kDistortionModesWidth);
  // A TViewPair holds two views, so three in a row need nesting: switch and mode buttons form the
  // inner pair, and the indicator follows as the second half of the outer one.
  const TPtr<TView> modes(new TViewPair(TPtr<TView>(new TViewPair(mpOversample, mpModeButtons, 0)),
                                        NewSmallIndicatorRack(device->mpType.Get()), 0));
  rack->AddChild(NewLabelledControl(TString(u"Mode"), modes));
  WithSliders(rack, {device->mpDrive.Get(), device->mpTone.Get(), device->mpWetOut.Get(),
                     device->mpDryOut.Get()});
  InitFrame(rack->Width(), -1);
  AddBodyRack(*this, rack);
}

// ---- TCabinetSimulatorDeviceView

TCabinetSimulatorDeviceView::TCabinetSimulatorDeviceView(TCabinetSimulatorDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  mpCabinetMenu = new TFilterDevicePopUpMenu(device->mpCabinet.Get());
  // Works on mpCabinetMenu, so it must come after the menu's creation; the same holds for the
  // routing menu below.
  FillCabinetEntries();
  rack->AddChild(NewChooserRow(mpCabinetMenu, device->mpCabinet.Get()));
  mpRoutingMenu = new TFilterDevicePopUpMenu(device->mpRouting.Get());
  FillRoutingEntries();
  rack->AddChild(NewChooserRow(mpRoutingMenu, device->mpRouting.Get()));
  WithSliders(rack, {device->mpDistortion.Get(), device->mpWet.Get(), device->mpDry.Get()},
              kCabinetSliderLength);

  // The equalizer's frequency boxes take their range from the multi-band EQ device, so changing it
  // there changes these boxes too. One converter is shared by all bands, since the range is the
  // same for each.
  const TRange<float> frequencies = TMultiBandEqDevice::FrequencyRange();
  const TPtr<TValueConverter<float>> frequencyConverter(new TValueConverter<float>(
      frequencies, TString(u"Hz"), TString(), TString(u"%.f"), TString(u"%f")));
  frequencyConverter->SetLogarithmicSteps(true);
  // Both steps scale with the top of the range: a maximum of 15000 would give 1000 and 7500.
  frequencyConverter->SetSteps(frequencies.mMax / 15.0f, frequencies.mMax * 0.5f);
  TPtr<TColumnRack> bands = NewPlainColumn();
  // Builds one row per band: frequency, gain with its indicator, then width. kBands also indexes
  // the device's own gains, so it must not exceed the number of bands the device has.
  for (int band = 0; band < kBands; ++band) {
    mpFrequencyBoxes[band] = NewBandBox(device->FrequencyObservable(band), frequencies,
                                        frequencyConverter, kFrequencyBoxWidth);
    // The gain slider is lower than the boxes' row and carries an indicator, so it gets a row of
    // its own whose margins do not affect the two boxes.
    TPtr<TRowRack> gain = NewPlainRow();
    gain->SetMargins(0, 2, 2, 2);
    TFilterDeviceParameter* gainParameter = device->mGains[band].Get();
    TPtr<TView> gainSlider(new TFilterDeviceMiniSlider(gainParameter));
    gainSlider->SetSize(kBandGainWidth, kBandGainHeight);
    gain->AddChild(gainSlider);
    gain->AddChild(NewIndicator(gainParameter, kBandIndicatorSize, kBandIndicatorSize));
    // The width range depends on the band, so unlike the frequency boxes every width box needs its
    // own converter.
    const TRange<float> widths = TCabinetSimulatorDevice::BandWidthRange(band);
    mpBandWidthBoxes[band] = NewBandBox(
        device->BandWidthObservable(band), widths,
        new TValueConverter<float>(widths, TString(), TString(), TString(u"%.2f"), TString(u"%f")),
        kBandWidthBoxWidth);
    TPtr<TRowRack> row = NewPlainRow();
    row->AddChild(mpFrequencyBoxes[band]);
    row->AddChild(gain);
    row->AddChild(mpBandWidthBoxes[band]);
    bands->AddChild(row);
  }
  TPtr<TUniformedColumnRack> equalizer(new TUniformedColumnRack());
  equalizer->SetMargin(0);
  equalizer->SetSpacing(0, 0);
  // The spacer comes first and pushes the band rows down by 18 pixels inside the column.
  AddSpacer(*equalizer, TSurfaceSize{18, 18});
  equalizer->AddChild(bands);
  mpEqualizerColumn = equalizer;

  // Bound directly to the device's stereo option. It stays out of both columns and is placed in
  // the header row at the end.
  mpStereoButtons = new TSwitchButtonField<bool>(device->mStereo);
  mpStereoButtons->SetButtonCaption(0, TString(u"Mono"));
  mpStereoButtons->SetButtonCaption(1, TString(u"Stereo"));
  mpStereoButtons->SetToolTip(ExpandedText(
      u"Configure the cabinet's general processing mode.\nMono will mix down the incoming "
      u"stereo signal to mono and save a few CPU cycles."));
  mpStereoButtons->SetSize(kStereoButtonsWidth, DeviceEditor::kLineHeight);

  // Both columns stand side by side. With a rack of 300 and an equalizer of 200, `outer` is 500:
  // the frame is 504 wide, the equalizer starts at x = 300 and the stereo buttons at x = 400. The
  // equalizer must therefore be complete before its width is read.
  const int32_t outer = rack->Width() + equalizer->Width();
  InitFrame(outer + 4, outer - kStereoButtonsWidth - 86);
  AddBodyRack(*this, rack);
  equalizer->SetPosition(rack->Width(), 8);
  AddBodyView(equalizer);
  mpStereoButtons->SetPosition(outer - kStereoButtonsWidth, DeviceEditor::kHeaderRowY);
  AddBodyView(mpStereoButtons);
}

// Entry i carries the name of cabinet i, so the menu's order follows the device's numbering. The
// list is replaced as a whole, not extended.
void TCabinetSimulatorDeviceView::FillCabinetEntries() {
  TStringList names;
  for (int i = 0; i < TCabinetSimulatorDevice::CabinetCount(); ++i) {
    names.Append(TCabinetSimulatorDevice::CabinetName(i));
  }
  mpCabinetMenu->SetEntries(names);
}

void TCabinetSimulatorDeviceView::FillRoutingEntries() {
  TStringList names;
  // The device fills the list itself, so the number and order of the routings are decided there
  // and not here.
  TCabinetSimulatorDevice::CabinetRoutingNames(names);
  mpRoutingMenu->SetEntries(names);
}

}  // namespace velmora
