/*
 * Builds the editor panel for a stepper modulation device: an envelope editor with interpolation
 * and length controls on the left, and the external editor switch, step amount and reset button on
 * the right. The widgets are bound straight to the device's observables and nodes, so the view
 * keeps no copy of the values. The constructor lays out the controls, then registers observers and
 * sets up the converters and the time grid. A bipolar change rebuilds the converters, and
 * selecting the device refreshes the external editor. The destructor undoes the links that point
 * back to this view.
 */
#include "editors/instrument/modulation/SampleStepperModulationDeviceView.h"

#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/instrument/modulation/ModulationEnvelopeControls.h"
#include "foundation/text/ValueText.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/ParameterConverters.h"
#include "model/instrument/SampleModulationDevices.h"

namespace velmora {

namespace {

constexpr int32_t kMenuWidth = 60;
constexpr int32_t kLengthWidth = 52;
constexpr int32_t kStepWidth = 64;
constexpr int32_t kStepCaptionHeight = 14;
// Sentinel below the ordinary step amounts: the step box shows it as "Rand", and the Reset button
// is disabled while it is set.
constexpr int32_t kRandomStep = -1;
constexpr int32_t kMaxStep = 16;

}  // namespace

TSampleStepperModulationDeviceView::TSampleStepperModulationDeviceView(
    TSampleStepperModulationDevice* device)
    : TSampleModulationDeviceView(device) {
  SetCaption(TString(u"Stepper"));
  TPtr<TRowRack> outer(new TRowRack());
  outer->SetMargins(4, 4, 0, 0);
  outer->SetSpacing(4, 0);

  TPtr<TColumnRack> left(new TColumnRack());
  left->SetMargin(0);
  left->SetSpacing(0, 6);
  mpEditor = ModulationEnvelope::NewEditor(TString(u"Instrument Modulation"), &device->Nodes(),
                                           kEditorWidth, kEditorHeight);
  // The editor gets a static function and a bare pointer to this view, which PlayPositions casts
  // back.
  mpEditor->SetPlayingPositionsProvider(&TSampleStepperModulationDeviceView::PlayPositions, this);
  // The toolbar's length box takes its range from here.
  mpEditor->SetLengthRange(TRange<int32_t>{1, kMaxLength});
  left->AddChild(mpEditor);
  TPtr<TRowRack> envelopeRow(new TRowRack());
  envelopeRow->SetMargin(0);
  envelopeRow->SetSpacing(4, 0);
  mpInterpolationMenu = NewEnumerationPopUpMenu(device->Nodes().PlayModeObservable());
  mpInterpolationMenu->SetSize(kMenuWidth, DeviceEditor::kLineHeight);
  mpInterpolationMenu->SetToolTip(ExpandedText(u"Set the envelope interpolation type."));
  envelopeRow->AddChild(mpInterpolationMenu);
  // Uses the same 1 to kMaxLength range as the editor's own length box; change both together, or
  // the two boxes will accept different lengths.
  mpLengthBox = new TValueBox<int>(device->Nodes().LengthObservable(), TRange<int>{1, kMaxLength});
  mpLengthBox->SetSize(kLengthWidth, DeviceEditor::kLineHeight);
  envelopeRow->AddChild(NewLabelledControl(TString(u"Length"), mpLengthBox, -1));
  left->AddChild(envelopeRow);
  outer->AddChild(left);

  TPtr<TColumnRack> right(new TColumnRack());
  right->SetMargins(0, 0, 0, 2);
  right->SetSpacing(0, 4);
  // The link refers to the editor by reference, so the editor has to exist first. The title comes
  // from a callback and is not fixed here.
  mpExternal = std::make_unique<ModulationEnvelope::TExternalEditorLink>(
      *mpEditor, nullptr, [this] { return ExternalEditorTitle(); });
  mpExternalSwitch = mpExternal->NewSwitch(*this, kStepWidth);
  right->AddChild(mpExternalSwitch);
  TPtr<TColumnRack> step(new TColumnRack());
  step->SetMargin(0);
  step->SetSpacing(0, 0);
  TPtr<TTextView> stepCaption = NewLabel(TString(u"Step:"), kStepWidth);
  stepCaption->SetSize(kStepWidth, kStepCaptionHeight);
  step->AddChild(stepCaption);
  mpStepBox = new TValueBox<int>(device->StepAmount(), TRange<int>{kRandomStep, kMaxStep});
  // Without this converter the random setting would read as the number -1. The range matches the
  // box's, so 0 to 16 remain plain integers.
  mpStepBox->SetValueConverter(new TSpecialValueValueConverter<int>(
      TRange<int>{kRandomStep, kMaxStep}, TString(), TString(), kRandomStep, TString(u"Rand"),
      IntFormatString(), IntFormatString()));
  mpStepBox->SetSize(kStepWidth, DeviceEditor::kLineHeight);
  step->AddChild(mpStepBox);
  right->AddChild(step);
  mpResetButton = new TButton();
  mpResetButton->SetCaption(TString(u"Reset"));
  mpResetButton->SetToolTip(
      ExpandedText(u"Reset current step. Macro map this button to control playback position."));
  mpResetButton->SetSize(kStepWidth, DeviceEditor::kLineHeight);
  // Lays a mapping frame for the device's reset parameter over the button, the same parameter that
  // a click writes.
  mpResetButton->SetOverlayView(TPtr<TView>(new TMidiMappingFrame(device->Reset())));
  mpResetButton->SetClickedCallback([this] { Reset(); });
  mpResetButton->SetEnabledCallback([this] { return IsResetEnabled(); });
  right->AddChild(mpResetButton);
  outer->AddChild(right);

  // The frame takes its width from the finished row, so both columns must be added before this
  // call.
  InitModulationFrame(outer->Width());
  outer->SetPosition(0, DeviceEditor::kBodyTop);
  AddBodyView(outer);

  device->Bipolar().AddObserver(this, &TSampleStepperModulationDeviceView::OnBipolarChanged);
  device->IsSelectedObservable().AddObserver(this,
                                             &TSampleStepperModulationDeviceView::OnDeviceSelected);
  // The observer only reacts to later changes, so the converters for the current bipolar state are
  // set up here by hand.
  UpdateConverters();
  SetUpTimeGrid();
}

TSampleStepperModulationDeviceView::~TSampleStepperModulationDeviceView() {
  // Drops the link first, while the editor it refers to and the view captured by its title
  // callback are both intact.
  mpExternal.reset();
  // The editor may outlive this view in a holder; its hook must not.
  mpEditor->SetPlayingPositionsProvider(nullptr, nullptr);
  StepperDevice()->Bipolar().RemoveObserverObject(this);
  StepperDevice()->IsSelectedObservable().RemoveObserverObject(this);
}

TSampleStepperModulationDevice* TSampleStepperModulationDeviceView::StepperDevice() const {
  // The cast is unchecked; it holds because the constructor accepts nothing but a stepper device.
  return static_cast<TSampleStepperModulationDevice*>(Device());
}

// Creates new converters on each call and hands them to the editor. Only the point converter
// depends on the bipolar state: the value range stays 0 to 1 in both modes, so a switch changes
// how points are shown and not their stored values. Step positions run from 1 to kMaxLength and
// print without decimals, so 3.0 reads "3".
void TSampleStepperModulationDeviceView::UpdateConverters() {
  mpStepConverter = new TValueConverter<float>(TRange<float>{1.0f, float(kMaxLength)}, TString(),
                                               TString(), TString(u"%.0f"), TString(u"%f"));
  mpStepConverter->SetSteps(1.0f, 16.0f);
  mpValueConverter = ModulationEnvelope::NewPointConverter(StepperDevice()->Bipolar().Value());
  mpEditor->SetValueConverters(mpValueConverter, mpValueConverter, TRange<float>{0.0f, 1.0f},
                               mpStepConverter, TRange<float>{1.0f, float(kMaxLength)});
  mpEditor->SetGraphParameter(4.0f);
}

void TSampleStepperModulationDeviceView::SetUpTimeGrid() {
  // Grid lines and the Generate operations go step by step.
  mpEditor->SetTimeGrid(1.0f, 1.0f);
  mpEditor->SetLineResolution(1);
  mpEditor->SetGenerateResolution(1);
}

// Writes 0 to the reset parameter and then reports the gesture, so that whatever handles the
// gesture finds the new value already in place.
void TSampleStepperModulationDeviceView::Reset() {
  TFilterDeviceParameter* reset = StepperDevice()->Reset();
  reset->SetValue(0.0f);
  NotifyParameterGesture(reset, false);
}

bool TSampleStepperModulationDeviceView::IsResetEnabled() const {
  // Only the random setting disables the button; a step amount of 0 leaves it enabled.
  return StepperDevice()->StepAmount().Value() != kRandomStep;
}

void TSampleStepperModulationDeviceView::OnBipolarChanged(TObservable* /*sender*/,
                                                         TNotificationKind kind) {
  // Waits for the notification after the change, because UpdateConverters reads the bipolar value
  // from the device.
  if (kind == kNotifyAfterChange) UpdateConverters();
}

void TSampleStepperModulationDeviceView::OnDeviceSelected(TObservable* /*sender*/,
                                                         TNotificationKind kind) {
  // Deselecting also notifies but fails the second test, so the external editor is refreshed only
  // when this device becomes the selected one.
  if (kind == kNotifyAfterChange && StepperDevice()->IsSelected()) RefreshExternalEditor();
}

void TSampleStepperModulationDeviceView::SetExternalEditorShown(bool on) {
  mpExternal->SetShown(on);
}

void TSampleStepperModulationDeviceView::RefreshExternalEditor() { mpExternal->Refresh(); }

TString TSampleStepperModulationDeviceView::ExternalEditorTitle() const {
  static constexpr const char16_t* kSuffixes[] = {
      u" > Volume Stepper",
      u" > Panning Stepper",
      u" > Pitch Stepper",
      u" > Filter Cutoff Stepper",
      u" > Filter Resonance Stepper",
      u" > Filter Drive Stepper",
  };
  return ModulationEnvelope::ExternalEditorTitle(*StepperDevice(), kSuffixes);
}

// The context is the view passed in at construction. The envelope argument is ignored, as the
// editor was created on this device's nodes. Active state and length are read afresh on each call,
// so a changed length counts from the next query; the capacity is passed on with the output array.
int32_t TSampleStepperModulationDeviceView::PlayPositions(void* context, TEnvelope* /*envelope*/,
                             TEnvelopePlayingPos* positions, int32_t capacity) {
  const auto* view = static_cast<TSampleStepperModulationDeviceView*>(context);
  return ModulationEnvelope::DevicePlayPositions(*view->StepperDevice(), view->StepperDevice()->IsActive(),
                                                 view->StepperDevice()->Nodes().Length(), positions, capacity);
}

}  // namespace velmora
