/*
 * Builds the editor panels of the older effect devices. Each constructor fills a column rack with
 * sliders in a fixed order, adds the controls that need more than a slider, then sizes the frame
 * and places the rack in the body. Views whose labels, converters or controls depend on a device
 * setting add themselves as observers at the end of construction and remove themselves in the
 * destructor. From then on the device's notification drives the update, and the handler reads the
 * current state back from the device or its parameters. The chorus and flanger views run through
 * one shared constructor and differ in the parameters and margins they hand to it.
 */
#include "editors/device_editors/CompatibilityEffectEditors.h"

#include <initializer_list>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/FilterBankDevice.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/StutterDevice.h"
#include "dsp/library/filters/FilterBank2.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DevicePopUpMenus.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

constexpr int32_t kOlderSideBackground = 11;
constexpr int32_t kModeCaptionStyle = 26;
// Shared by the labels above the mini sliders. The phaser also derives its slider width from it:
// 64 + 3 = 67.
constexpr int32_t kAutoLabelWidth = 64;

// Appends one slider for each parameter, in list order, below whatever the rack already holds, and
// returns the same rack so that the call can be nested in AddBodyRack() or initialise a variable.
// The new sliders are held by the rack alone. A view that must reach a slider later creates it
// itself and adds it first, as the stutter and distortion views do.
TPtr<TColumnRack> AddOlderSliders(const TPtr<TColumnRack>& rack,
                                  std::initializer_list<TFilterDeviceParameter*> parameters) {
  for (TFilterDeviceParameter* parameter : parameters) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  return rack;
}

// The parameter's auto label over its mini slider and indicator.
TPtr<TView> NewMiniSliderGroup(TFilterDeviceParameter* parameter) {
  // The negative spacing pulls the slider row up by 2 towards its label.
  const TPtr<TColumnRack> group = NewPlainColumn(-2);
  TPtr<TView> label(new TFilterDeviceSliderAutoLabel(parameter));
  label->SetSize(kAutoLabelWidth, DeviceEditor::kLineHeight);
  group->AddChild(label);
  group->AddChild(
      NewMiniSliderRow(TPtr<TFilterDeviceMiniSlider>(new TFilterDeviceMiniSlider(parameter))));
  return group;
}

// Takes the margins by reference to an array of exactly four, so an array of another length does
// not compile.
TPtr<TColumnRack> NewOlderSideColumn(const int32_t (&margins)[4]) {
  TPtr<TColumnRack> side(new TColumnRack());
  side->SetBackgroundStyle(kOlderSideBackground);
  side->SetMargins(margins[0], margins[1], margins[2], margins[3]);
  side->SetSpacing(0, 0);
  return side;
}

// Left, right, top and bottom, in the order in which NewOlderSideColumn() hands them to
// SetMargins(). The flanger's column, for example, has 2 on three sides and 4 at the bottom.
constexpr int32_t kChorusSideMargins[4] = {4, 4, 4, 4};
constexpr int32_t kFlangerSideMargins[4] = {2, 2, 2, 4};
constexpr int32_t kPhaserSideMargins[4] = {2, 2, 4, 4};

}  // namespace

// ---- TReverb2DeviceView

TReverb2DeviceView::TReverb2DeviceView(TReverb2Device* device) : TFilterDeviceView(device) {
  // The width is fixed because the quality controls stand beside the rack and not in it: they
  // start at 308, are 65 wide and so end at 373, which leaves 5 to the right edge.
  InitFrame(378, -1);
  AddBodyRack(*this, AddOlderSliders(
                         NewFixedBodyRack(),
                         {device->mpReverbTime.Get(), device->mpLPFilter.Get(),
                          device->mpPreDelay.Get(), device->mpDryMix.Get(), device->mpSend.Get()}));
  const TPtr<TTextView> quality(new TTextView(TString(u"Quality:"), kTextColorBody, 0));
  quality->SetPosition(308, 25);
  quality->SetSize(65, DeviceEditor::kLineHeight);
  AddBodyView(quality);
  // The field works on the device's mQualitySetup value directly, not on a device parameter, so it
  // is the generic button field and gets no indicator.
  mpQualityField = new TSwitchButtonField<int>(device->mQualitySetup, 3, true);
  const char16_t* const captions[3] = {u"Good", u"Excellent", u"Premium"};
  // Captions are assigned by button index, so their order has to match the values of
  // mQualitySetup.
  for (int32_t i = 0; i < 3; ++i) mpQualityField->SetButtonCaption(i, TString(captions[i]));
  // One line height of 18 below the label's top at 25 gives 43, so the buttons begin where the
  // label ends. Their height of 54 is three such lines.
  mpQualityField->SetPosition(308, 43);
  mpQualityField->SetSize(65, 54);
  AddBodyView(mpQualityField);
}

// ---- TStutterDeviceView

TStutterDeviceView::TStutterDeviceView(TStutterDevice* device)
    : TFilterDeviceView(device),
      mpRepeat(new TFilterDeviceSlider(device->mpDivisor.Get(), 0)),
      mpSkew(new TFilterDeviceSlider(device->mpBuffer.Get(), 0)) {
  // The first two sliders are members because OnModeChanged() has to reach them later. The wet and
  // dry sliders never change their converter and are left to the rack.
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  rack->AddChild(mpRepeat);
  rack->AddChild(mpSkew);
  AddOlderSliders(rack, {device->mpWet.Get(), device->mpDry.Get()});
  TStringList modes;
  modes.Append(TString(u"Free"));
  modes.Append(TString(u"Sync"));
  mpModeButtons = new TFilterDeviceSwitchButtonField(device->mpMode.Get(), modes);
  mpModeButtons->SetSize(164, DeviceEditor::kLineHeight);
  // The indicator beside the buttons follows the same parameter as the buttons themselves.
  rack->AddChild(NewLabelledControl(
      TString(u"Mode"),
      TPtr<TView>(new TViewPair(mpModeButtons, NewSmallIndicatorRack(device->mpMode.Get()), 0))));
  // The frame takes its width from the rack, so this comes after the last child has been added.
  InitFrame(rack->Width(), -1);
  AddBodyRack(*this, rack);
  device->ModeChangedBang().AddObserver(this, &TStutterDeviceView::OnModeChanged);
}

// The device's bang holds this view as an observer, so the entry has to go before the view does,
// or a later mode change would call into a destroyed object. The cast relies on the constructor
// accepting nothing but a TStutterDevice.
TStutterDeviceView::~TStutterDeviceView() {
  static_cast<TStutterDevice&>(*Device()).ModeChangedBang().RemoveObserverObject(this);
}

// Fetches the converters again after a mode change, because each slider goes on using the one it
// was given. Reacting to the attached notification as well covers the mode the device is already
// in when the view is opened; other kinds are ignored.
void TStutterDeviceView::OnModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  for (TFilterDeviceSlider* slider : {mpRepeat.Get(), mpSkew.Get()}) {
    slider->SetValueConverter(slider->Parameter()->ValueConverter());
  }
}

// ---- TDistortionDeviceView

TDistortionDeviceView::TDistortionDeviceView(TDistortionDevice* device)
    : TFilterDeviceView(device),
      mpFirstSlider(new TFilterDeviceSlider(device->mpThreshold.Get(), 0)),
      mpSecondSlider(new TFilterDeviceSlider(device->mpLpOrClamp.Get(), 0)) {
  // The mode row's four parts take 56 + 72 + 40 + 18 = 186 of this width before any spacing.
  InitFrame(311, -1);
  const TPtr<TColumnRack> rack = NewFixedBodyRack();
  rack->AddChild(mpFirstSlider);
  rack->AddChild(mpSecondSlider);
  AddOlderSliders(rack, {device->mpWetOut.Get(), device->mpDryOut.Get()});
  const TPtr<TRowRack> row = NewPlainRow();
  row->AddChild(NewLabel(TString(u"Mode"), 56));
  mpTypeSwitch = new TFilterDeviceSwitchButton(device->mpType.Get(), kSwitchSideBySide);
  mpTypeSwitch->SetSize(72, DeviceEditor::kLineHeight);
  // The pressed button names the type that sounds: on is the fuzz.
  mpTypeSwitch->SetOnText(TString(u"Fuzz"));
  mpTypeSwitch->SetOffText(TString(u"Amp"));
  row->AddChild(mpTypeSwitch);
  // Created without a caption. OnTypeChanged() is the one place that sets it, so it stays blank
  // until the first notification arrives.
  mpModeCaption = new TBackgroundView(kModeCaptionStyle);
  mpModeCaption->SetSize(40, DeviceEditor::kLineHeight);
  row->AddChild(mpModeCaption);
  TPtr<TFilterDeviceSwitchButton> gate(
      new TFilterDeviceSwitchButton(device->mpGateOrFilter.Get(), kSwitchIconRounded));
  gate->SetSize(18, 18);
  row->AddChild(gate);
  rack->AddChild(row);
  AddBodyRack(*this, rack);
  // Registered last because the handler uses both sliders and mpModeCaption, and these must exist
  // if the attached notification arrives during this call.
  device->mpType->GuiValueObservable().AddObserver(this, &TDistortionDeviceView::OnTypeChanged);
}

// Has to name the same observable as the constructor did: the type parameter's GUI value, not the
// parameter itself.
TDistortionDeviceView::~TDistortionDeviceView() {
  static_cast<TDistortionDevice&>(*Device()).mpType->GuiValueObservable().RemoveObserverObject(
      this);
}

void TDistortionDeviceView::OnTypeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  // The switch is stored as a float, so it is split at the middle, and exactly 0.5 still counts as
  // off. A value of 1.0 gives "Drive", "Filter Freq." and "Filter"; 0.0 gives "Threshold", "Clamp"
  // and "Gate".
  const bool fuzz =
      static_cast<TDistortionDevice&>(*Device()).mpType->GuiValueObservable().Value() > 0.5f;
  mpFirstSlider->SetLabel(TString(fuzz ? u"Drive" : u"Threshold"));
  mpSecondSlider->SetLabel(TString(fuzz ? u"Filter Freq." : u"Clamp"));
  mpModeCaption->SetCaption(TString(fuzz ? u"Filter" : u"Gate"));
}

// ---- TLofiDeviceView

TLofiDeviceView::TLofiDeviceView(TLofiDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = AddOlderSliders(
      NewShortBodyRack(), {device->mpBitCrunsh.Get(), device->mpQuality.Get(),
                           device->mpNoise.Get(), device->mpWetOut.Get(), device->mpDryOut.Get()});
  TFilterDeviceParameter* smooth = device->mpInterpolate.Get();
  TPtr<TFilterDeviceSwitchButton> button(new TFilterDeviceSwitchButton(smooth, kSwitchIconRounded));
  button->SetSize(24, 16);
  button->SetIcons(LoadKeyedSkinIcon(TString(u"Icons/LofiMat_Crunch.bmp")),
                   LoadKeyedSkinIcon(TString(u"Icons/LofiMat_Smooth.bmp")), true);
  // The button shows icons and no text, so the parameter's name is offered as a tool tip.
  button->SetToolTip(smooth->DisplayName());
  mpSmooth = new TViewPair(button, NewSmallIndicatorRack(smooth), 0);
  const int32_t width = rack->Width();
  InitFrame(width, width - 126);
  AddBodyRack(*this, rack);
  // Aligns the pair to the right with a gap of 4. In a rack 300 wide, a pair 40 wide would start
  // at 300 - 40 - 4 = 256.
  mpSmooth->SetPosition(width - mpSmooth->Width() - 4, 6);
  AddBodyView(mpSmooth);
}

// ---- TChorusDeviceView

TChorusDeviceView::TChorusDeviceView(TChorusDevice* device)
    : TChorusDeviceView(
          device, device->RelabelBang(),
          {{device->mpLfoRate.Get(), device->mpLfoDepth.Get(), device->mpFeedback.Get(),
            device->mpDelay.Get(), device->mpDryWetMix.Get()},
           device->mpPhase.Get(),
           device->mpFilterType.Get(),
           device->mpFilterFreq.Get(),
           device->mpFilterResonance.Get()},
          kChorusSideMargins) {}

// Does the work for both the chorus and the flanger. The parameter struct is read during
// construction only, but the two filter parameters are kept as plain pointers for later
// rebuilding, and relabelBang is kept as a reference. All three must therefore outlive the view.
TChorusDeviceView::TChorusDeviceView(TFilterDevice* device, TObservable& relabelBang,
                                     const TParameters& parameters, const int32_t (&sideMargins)[4])
    : TFilterDeviceView(device),
      mRelabelBang(relabelBang),
      mpFilterFreq(parameters.mpFilterFreq),
      mpFilterResonance(parameters.mpFilterResonance) {
  const TPtr<TColumnRack> rack = NewShortBodyRack();
  for (TFilterDeviceParameter* parameter : parameters.mpSliders) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  const TPtr<TColumnRack> side = NewOlderSideColumn(sideMargins);
  mpSideColumn = side;
  side->AddChild(NewMiniSliderGroup(parameters.mpPhase));
  AddSpacer(*side, TSurfaceSize{6, 6});
  TPtr<TFilterDevicePopUpMenu> types(new TFilterDevicePopUpMenu(
      parameters.mpFilterType, FilterBankTypeNamesFrom(FilterBank2TypeNames())));
  types->SetSize(80, DeviceEditor::kLineHeight);
  side->AddChild(
      TPtr<TView>(new TViewPair(types, NewSmallIndicatorRack(parameters.mpFilterType), 0)));
  // Kept as members so that RebuildFilterGroups() can replace them. They have to stay the last
  // children of the column: a rebuild appends the new groups at the end, so a control added after
  // them would move above them at the first rename.
  mpFilterGroups[0] = NewMiniSliderGroup(mpFilterFreq);
  mpFilterGroups[1] = NewMiniSliderGroup(mpFilterResonance);
  side->AddChild(mpFilterGroups[0]);
  side->AddChild(mpFilterGroups[1]);
  PlaceBodyWithSideColumn(*this, rack, side, DeviceEditor::kHeaderRowY,
                          rack->Width() - side->Width() + 4);
  mRelabelBang.AddObserver(this, &TChorusDeviceView::OnRelabeled);
}

TChorusDeviceView::~TChorusDeviceView() { mRelabelBang.RemoveObserverObject(this); }

// Ignores the attached notification, since the constructor has just built both groups.
void TChorusDeviceView::OnRelabeled(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RebuildFilterGroups();
}

// Swaps both groups for new ones made from the same parameters, with the frequency above the
// resonance as before. A reference taken from FilterGroup() before this call no longer names the
// group on screen, so callers should ask again.
void TChorusDeviceView::RebuildFilterGroups() {
  // The column is looked up through the first group, so this has to happen before that group is
  // removed. Without a parent nothing is changed, and the old groups stay in place.
  TView* side = mpFilterGroups[0]->Parent();
  if (!side) return;
  side->RemoveChild(mpFilterGroups[0].Get());
  side->RemoveChild(mpFilterGroups[1].Get());
  mpFilterGroups[0] = NewMiniSliderGroup(mpFilterFreq);
  mpFilterGroups[1] = NewMiniSliderGroup(mpFilterResonance);
  side->AddChild(mpFilterGroups[0]);
  side->AddChild(mpFilterGroups[1]);
}

// ---- TFlangerDeviceView

TFlangerDeviceView::TFlangerDeviceView(TFlangerDevice* device)
    : TChorusDeviceView(device, device->RelabelBang(),
                        {{device->mpAmount.Get(), device->mpRate.Get(), device->mpAmplitude.Get(),
                          device->mpFeedBack.Get(), device->mpDelay.Get()},
                         device->mpDephase.Get(),
                         device->mpFilterType.Get(),
                         device->mpFilterFreq.Get(),
                         device->mpFilterResonance.Get()},
                        kFlangerSideMargins) {}

// ---- TPhaserDeviceView

TPhaserDeviceView::TPhaserDeviceView(TPhaserDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = AddOlderSliders(
      NewShortBodyRack(), {device->mpCeilling.Get(), device->mpFloor.Get(), device->mpLFORate.Get(),
                           device->mpDepth.Get(), device->mpFeedback.Get()});
  const TPtr<TColumnRack> side = NewOlderSideColumn(kPhaserSideMargins);
  mpSideColumn = side;

  // Has the same structure as NewMiniSliderGroup(), but is spelled out here because the slider
  // itself is needed for its own size.
  const TPtr<TColumnRack> phase = NewPlainColumn(-2);
  TPtr<TView> label(new TFilterDeviceSliderAutoLabel(device->mpPhase.Get()));
  label->SetSize(kAutoLabelWidth, DeviceEditor::kLineHeight);
  phase->AddChild(label);
  const TPtr<TFilterDeviceMiniSlider> slider(new TFilterDeviceMiniSlider(device->mpPhase.Get()));
  const TPtr<TColumnRack> sliderRow = NewMiniSliderRow(slider);
  // Set after NewMiniSliderRow() has taken the slider, so that this size of 67 by 14 is the last
  // one applied.
  slider->SetSize(kAutoLabelWidth + 3, 14);
  phase->AddChild(sliderRow);
  side->AddChild(phase);
  AddSpacer(*side, TSurfaceSize{6, 20});

  const TPtr<TColumnRack> stages = NewPlainColumn(0);
  stages->AddChild(NewLabel(TString(u"Stages"), 40));
  mpStagesBox = new TFilterDeviceValueBox(device->mpStages.Get());
  // Makes the stage count move in whole steps. The box may have no converter, hence the test.
  if (mpStagesBox->Converter()) mpStagesBox->Converter()->SetSteps(1.0f, 1.0f);
  mpStagesBox->SetSize(64, DeviceEditor::kLineHeight);
  stages->AddChild(
      TPtr<TView>(new TViewPair(mpStagesBox, NewSmallIndicatorRack(device->mpStages.Get()), 0)));
  side->AddChild(stages);

  PlaceBodyWithSideColumn(*this, rack, side, 22, -1);
}

// ---- TRingModDeviceView

TRingModDeviceView::TRingModDeviceView(TRingModDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  mpOscillators = new TFilterDeviceSwitchButtonField(device->mpOscillatorType.Get());
  mpOscillators->SetSize(164, DeviceEditor::kLineHeight);
  const char16_t* const icons[] = {u"Icons/LFO_Sin.bmp", u"Icons/LFO_Tri.bmp", u"Icons/LFO_Exp.bmp",
                                   u"Icons/LFO_Saw.bmp", u"Icons/LFO_Pulse.bmp"};
  // Bounded by the five icons and by the number of buttons. With fewer buttons the spare icons are
  // skipped; with more, the rest get no icon here.
  for (int32_t i = 0; i < 5 && i < mpOscillators->ButtonCount(); ++i) {
    SetButtonIcon(*mpOscillators, i, icons[i]);
  }
  // mpOscillatorText is handed over to be filled in by the helper. Nothing else in this view sets
  // it, and OscillatorText() dereferences it.
  rack->AddChild(
      NewButtonChoiceRow(*this, device->mpOscillatorType.Get(), mpOscillators, mpOscillatorText));
  // Added after the button row so that the sliders stand below it.
  AddOlderSliders(rack, {device->mpFrequency.Get(), device->mpAmount.Get(), device->mpPhase.Get(),
                         device->mpInertia.Get()});
  InitFrame(rack->Width(), rack->Width() - 92);
  AddBodyRack(*this, rack);
}

}  // namespace velmora
