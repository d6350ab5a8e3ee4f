/*
 * Builds the editor panel of the combined modulation device and keeps it in step with the model.
 * The constructor lays out the envelope, its controls and a row of LFO, follower and meter views,
 * with the target deciding which of them exist. Controls work on the device's observables, some
 * through linked getters and setters, so edits go to the model. Observers on length, ticks per
 * line, marker conditions and selection refresh the grid, the marks and the large editor.
 * Observers and editor hooks carry a plain pointer to the view, so the destructor has to undo
 * them.
 */
#include "editors/instrument/modulation/SampleCompatibilityModulationDeviceView.h"

#include <algorithm>
#include <cmath>

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/instrument/modulation/ModulationEnvelopeControls.h"
#include "editors/instrument/modulation/ModulationNameLists.h"
#include "editors/instrument/modulation/SampleModulationMeterView.h"
#include "foundation/system/Messages.h"
#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/song/GlobalSongData.h"

namespace velmora {

namespace {

using ModulationEnvelope::CurrentSongData;
using ModulationEnvelope::kMaxRelease;

// The old device's envelope lengths.
constexpr TRange<int32_t> kLengthRange{7, 1201};

constexpr int32_t kPointBoxWidth = 88;
constexpr int32_t kTypeWidth = 60;
constexpr int32_t kReleaseSliderWidth = 108;
// OnFrameInitialized puts the button 64 from the header's right edge, so a width of 60 leaves a
// gap of 4. Change the two together.
constexpr int32_t kUpgradeWidth = 60;
// "Frequency" fits our font.
constexpr int32_t kLfoLabelWidth = 66;

// Binds the box straight to the parameter's GUI value, so typing edits the parameter itself. The
// callbacks passed in capture their view by plain pointer, so the box must not be used once that
// view is gone.
TPtr<TValueBox<float>> NewParameterBox(TFilterDeviceParameter* parameter,
                                       const TRange<float>& range,
                                       const TControl::TEnabledCallback& enabled) {
  TPtr<TValueBox<float>> box(new TValueBox<float>(parameter->GuiValueObservable(), range));
  box->SetSize(DeviceEditor::kLabelWidth, DeviceEditor::kLineHeight);
  AttachMidiMappingFrameIfMappable(*box, parameter);
  box->SetEnabledCallback(enabled);
  return box;
}

// A rack's view with the rack as its only child, as large as the rack.
void AdoptRack(TView& view, const TPtr<TRackView>& rack) {
  // The rack has to be filled before this call, as its size is read once here.
  view.AddChild(rack);
  view.SetSize(rack->Width(), rack->Height());
}

}  // namespace

void SnapCompatibilityEnvelopePoint(bool pitch, int32_t gridStep, int32_t length,
                                    TEnvelopePoint& point, int32_t& step) {
  // Semitones of the +-1200 cents.
  if (pitch) point.mValue = SnapEnvelopeValue(point.mValue, 24);
  // The caller gets the grid step back even when it is too small to snap to, so it is set before
  // the test.
  step = gridStep;
  // A step of 1 or less leaves the time as it was. Otherwise the last time passed on is length -
  // 1, so a length of 7 gives 6.
  if (step > 1) point.mTime = SnapEnvelopeTime(point.mTime, step, length - 1);
}

// ---- TLfoView

TSampleCompatibilityModulationDeviceView::TLfoView::TLfoView(
    TSampleCompatibilityModulationDevice* device, bool first)
    : mpDevice(device), mFirst(first) {
  TPtr<TColumnRack> rack(new TColumnRack());
  rack->SetMargin(0);
  rack->SetSpacing(0, 0);
  // The menu counts from 0 for "Off" while the device's mode counts from -1, so the menu goes
  // through ShownEntry and ChooseEntry and not straight to the mode.
  auto* entry = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TLfoView::ShownEntry),
      TLinkedSetter<int>(this, &TLfoView::ChooseEntry));
  TPtr<TPopUpMenu> shape(new TPopUpMenu(entry));
  TArray<TString> shapes;
  LfoShapeNames(shapes);
  TStringList names;
  // "Off" has to come first: the shape at index i of the table then lands on entry i + 1, the
  // shift both ShownEntry and ChooseEntry rely on.
  names.Append(TString(u"Off"));
  for (int i = 0; i < shapes.Size(); ++i) names.Append(shapes[i]);
  shape->SetEntries(names);
  shape->SetSeparatorAfterFirst(true);
  // The menu gets no enabled callback, unlike the boxes below. It has to stay usable while the LFO
  // is off, since choosing a shape is what turns it on.
  shape->SetSize(DeviceEditor::kLabelWidth, DeviceEditor::kLineHeight);
  rack->AddChild(NewLabelledControl(TString(first ? u"LFO 1" : u"LFO 2"), shape, kLfoLabelWidth));
  const auto enabled = [this] { return AreControlsEnabled(); };
  rack->AddChild(NewLabelledControl(
      TString(u"Phase"),
      NewParameterBox(first ? device->Lfo1Dephase() : device->Lfo2Dephase(), {0.0f, 180.0f},
                      enabled),
      kLfoLabelWidth));
  rack->AddChild(NewLabelledControl(
      TString(u"Frequency"),
      NewParameterBox(first ? device->Lfo1Frequency() : device->Lfo2Frequency(), {0.0f, 127.0f},
                      enabled),
      kLfoLabelWidth));
  rack->AddChild(NewLabelledControl(
      TString(u"Amount"),
      NewParameterBox(first ? device->Lfo1Amplitude() : device->Lfo2Amplitude(), {0.0f, 127.0f},
                      enabled),
      kLfoLabelWidth));
  AdoptRack(*this, rack);
}

TSampleCompatibilityModulationDeviceView::TLfoView::~TLfoView() = default;

// The shown entry, the choice and the enabling all go through here, so they act on the same LFO's
// mode. The reference lets ChooseEntry write to the device.
TObservableBaseType<int>& TSampleCompatibilityModulationDeviceView::TLfoView::Mode() const {
  return mFirst ? mpDevice->Lfo1Mode() : mpDevice->Lfo2Mode();
}

// A mode of -1 means the LFO is off, which locks its phase, frequency and amount.
bool TSampleCompatibilityModulationDeviceView::TLfoView::AreControlsEnabled() const {
  return mpDevice->IsActive() && Mode().Value() != -1;
}

// Mode -1 shows entry 0, "Off", and mode 2 shows entry 3, "Pulse".
int32_t TSampleCompatibilityModulationDeviceView::TLfoView::ShownEntry() const {
  return Mode().Value() + 1;
}

// The inverse of ShownEntry: entry 0 writes -1 and turns the LFO off, entry 1 writes mode 0.
void TSampleCompatibilityModulationDeviceView::TLfoView::ChooseEntry(int32_t entry) {
  Mode().SetValue(entry - 1);
}

// ---- TAutoAmpView

TSampleCompatibilityModulationDeviceView::TAutoAmpView::TAutoAmpView(
    TSampleCompatibilityModulationDevice* device)
    : mpDevice(device) {
  TPtr<TUniformedColumnRack> rack(new TUniformedColumnRack());
  rack->SetMargin(0);
  rack->SetSpacing(0, 0);
  TPtr<TSwitchButton<bool>> active(
      new TSwitchButton<bool>(device->AutoAmpIsActive(), kSwitchSideBySide));
  // The switch gets no enabled callback: the boxes below lock while the follower is off, and the
  // switch must still be able to turn it on.
  active->SetSize(DeviceEditor::kLabelWidth, DeviceEditor::kLineHeight);
  rack->AddChild(NewLabelledControl(TString(u"Follower"), active));
  const auto enabled = [this] { return AreControlsEnabled(); };
  rack->AddChild(NewLabelledControl(
      TString(u"Attack"), NewParameterBox(device->AutoAmpAttack(), {1.0f, 255.0f}, enabled)));
  rack->AddChild(NewLabelledControl(
      TString(u"Release"), NewParameterBox(device->AutoAmpRelease(), {1.0f, 255.0f}, enabled)));
  rack->AddChild(NewLabelledControl(
      TString(u"Amount"), NewParameterBox(device->AutoAmpAmount(), {-127.0f, 127.0f}, enabled)));
  AdoptRack(*this, rack);
}

TSampleCompatibilityModulationDeviceView::TAutoAmpView::~TAutoAmpView() = default;

bool TSampleCompatibilityModulationDeviceView::TAutoAmpView::AreControlsEnabled() const {
  return mpDevice->IsActive() && mpDevice->AutoAmpIsActive().Value();
}

// ---- the view

TSampleCompatibilityModulationDeviceView::TSampleCompatibilityModulationDeviceView(
    TSampleCompatibilityModulationDevice* device)
    : TSampleModulationDeviceView(device) {
  SetCaption(TString(u"Modulation"));
  // Read once: the views and converters chosen from it below are not rebuilt, so another target
  // needs a new view.
  const int target = device->Target();
  TPtr<TRowRack> outer(new TRowRack());
  outer->SetMargins(4, 4, 0, 0);
  outer->SetSpacing(4, 0);
  // Goes to the type, length and release controls. The envelope's own switch is left out, so that
  // it can turn the envelope back on.
  const auto envelopeEnabled = [this] { return IsEnvelopeEnabled(); };

  TPtr<TColumnRack> envelopeColumn(new TColumnRack());
  envelopeColumn->SetMargin(0);
  envelopeColumn->SetSpacing(0, 2);
  TPtr<TRowRack> top(new TRowRack());
  top->SetMargin(0);
  top->SetSpacing(2, 0);
  TPtr<TSwitchButton<bool>> envelopeSwitch(
      new TSwitchButton<bool>(device->EnvelopeIsActive(), kSwitchSideBySide));
  top->AddChild(envelopeSwitch);
  // The point box has no fixed observable to edit. Its value is the point under the editor's
  // cursor, looked up at each use.
  auto* pointValue = new TLinkedViewValue<float>(
      this,
      TLinkedGetter<float>(this, &TSampleCompatibilityModulationDeviceView::PointValueAtCursor),
      TLinkedSetter<float>(this,
                           &TSampleCompatibilityModulationDeviceView::SetPointValueAtCursor));
  // This box is made before mpEditor, so HasPointAtCursor has to cope with a null editor in the
  // meantime.
  mpPointBox = new TValueBox<float>(*pointValue, TRange<float>{0.0f, 1.0f});
  mpPointBox->SetSize(kPointBoxWidth, DeviceEditor::kLineHeight);
  mpPointBox->SetEnabledCallback([this] { return HasPointAtCursor(); });
  top->AddChild(mpPointBox);
  TPtr<TPopUpMenu> type = NewEnumerationPopUpMenu(device->EnvelopeNodes().PlayModeObservable());
  type->SetSize(kTypeWidth, DeviceEditor::kLineHeight);
  type->SetToolTip(ExpandedText(u"Define the envelope type."));
  type->SetEnabledCallback(envelopeEnabled);
  top->AddChild(type);
  TPtr<TValueBox<int>> length(
      new TValueBox<int>(device->EnvelopeNodes().LengthObservable(), kLengthRange));
  length->SetSize(DeviceEditor::kLabelWidth, DeviceEditor::kLineHeight);
  length->SetToolTip(ExpandedText(u"Define the envelope length."));
  length->SetEnabledCallback(envelopeEnabled);
  top->AddChild(length);
  envelopeColumn->AddChild(top);

  mpEditor = ModulationEnvelope::NewEditor(TString(u"Instrument Vol/Pan/Pitch Modulation"), nullptr,
                                           kEditorWidth, kEditorHeight);
  // The provider and the snap hook below are static functions with this view as their context, so
  // the destructor clears both.
  mpEditor->SetPlayingPositionsProvider(&TSampleCompatibilityModulationDeviceView::PlayPositions, this);
  mpEditor->Callbacks().mSnap = &TSampleCompatibilityModulationDeviceView::ConstrainPoint;
  mpEditor->Callbacks().mpSnapContext = this;
  // The large editor's length box takes its range from here.
  mpEditor->SetLengthRange(kLengthRange);
  envelopeColumn->AddChild(mpEditor);
  outer->AddChild(envelopeColumn);

  // The envelope and its converters by target; others show no envelope.
  TPtr<TValueConverter<float>> converter;
  // Cutoff and Resonance take the default branch and leave the converter null, which the code
  // below turns into a plain 0 .. 1 display.
  switch (target) {
    case TInstrumentTypes::kVolume:
      converter = new TValueConverter<float>({0.0f, 100.0f}, TString(u"%"), TString(),
                                             DefaultFloatDisplayFormat(), FloatFormatString());
      break;
    case TInstrumentTypes::kPanning: converter = new TPanValueConverter(); break;
    // Only the display is in cents. The points themselves stay within 0 .. 1, with -1200 cents at
    // 0 and 1200 at 1.
    case TInstrumentTypes::kPitch:
      converter = new TValueConverter<float>({-1200.0f, 1200.0f}, TString(u"cents"), TString(),
                                             DefaultFloatDisplayFormat(), FloatFormatString());
      break;
    default: break;
  }
  // This tests by the order of the enumeration, so Panning, Pitch and Cutoff must stay between
  // Volume and Resonance.
  if (target >= TInstrumentTypes::kVolume && target <= TInstrumentTypes::kResonance) {
    mpEditor->SetEnvelope(&device->EnvelopeNodes(), TString());
    if (converter) {
      // Editor and point box share one converter, so a point reads the same in both.
      mpEditor->SetValueConverters(converter, converter, {0.0f, 1.0f}, nullptr, {0.0f, 1.0f});
      mpPointBox->SetValueRange({0.0f, 1.0f});
      mpPointBox->SetValueConverter(converter);
    } else {
      // Plain 0 .. 1: the box's own whole numbers would hide every point
      // between.
      const TPtr<TValueConverter<float>> plain(new TValueConverter<float>(
          {0.0f, 1.0f}, TString(), TString(), DefaultFloatDisplayFormat(), FloatFormatString()));
      mpPointBox->SetValueConverter(plain);
    }
    mpEditor->SetGraphParameter(4.0f);
    // Loop marks need an enabled envelope and a loop mode other than 0, the sustain mark its own
    // flag. MarkerConditions lists the values behind both tests. A value added to either test
    // belongs there too, or its change would not redraw the marks.
    ModulationEnvelope::AddMarkers(
        *mpEditor, device->EnvelopeLoopStart(), device->EnvelopeLoopEnd(),
        device->EnvelopeSustainPos(),
        [this] {
          return IsEnvelopeEnabled() && CompatibilityDevice()->EnvelopeLoopMode().Value() != 0;
        },
        [this] { return IsSustainShown(); });
  }

  // Getter and setter are not symmetric: the getter also asks for an enabled envelope, the setter
  // writes the sustain flag alone. With the envelope off this reads false even while the flag is
  // set.
  auto* sustainShown = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleCompatibilityModulationDeviceView::IsSustainShown),
      TLinkedSetter<bool>(this, &TSampleCompatibilityModulationDeviceView::SetSustainShown));
  // The release controls edit the device's decay parameter. Only Volume passes it on; the other
  // targets pass null.
  auto& decay = device->EnvelopeDecay()->GuiValueObservable();
  const bool volume = target == TInstrumentTypes::kVolume;
  // The link takes the editor by reference and its title callback captures this view, so it can be
  // made only once mpEditor exists.
  mpExternal = std::make_unique<ModulationEnvelope::TExternalEditorLink>(
      *mpEditor, nullptr, [this] { return ExternalEditorTitle(); });
  mpExternalSwitch = mpExternal->NewSwitch(*this, DeviceEditor::kLineHeight);
  ModulationEnvelope::TControls controls = ModulationEnvelope::NewControls(
      mpExternalSwitch, device->EnvelopeLoopMode(), *sustainShown, volume ? &decay : nullptr, envelopeEnabled);
  mpReleaseBox = controls.mpRelease;
  if (volume) {
    // The slider edits the same decay value as the release box, so a move of one changes the value
    // behind the other.
    TPtr<TSlider<float>> slider(
        new TSlider<float>(&decay, TRange<float>{0.0f, kMaxRelease}, 128.0f, false));
    slider->SetSize(kReleaseSliderWidth, DeviceEditor::kLineHeight);
    slider->SetEnabledCallback(envelopeEnabled);
    controls.mpColumn->AddChild(slider);
  }
  outer->AddChild(controls.mpColumn);

  // The LFOs and the follower with their meters.
  TPtr<TRowRack> lfos(new TRowRack());
  lfos->SetMargin(0);
  lfos->SetSpacing(2, 0);
  // Appends a meter to the row and counts it, so the order of calls is the order on screen.
  const auto addMeter = [&](TLinkedGetter<float> getter, TModulationMeterMode mode) {
    auto* value = new TConstLinkedViewValue<float>(this, getter);
    lfos->AddChild(TPtr<TView>(new TSampleModulationMeterView(*value, mode)));
    ++mMeterCount;
  };
  const auto addSpacer = [&] {
    TPtr<TView> spacer(new TView());
    spacer->SetSize(4, 1);
    lfos->AddChild(spacer);
  };
  mpFirstLfo = new TLfoView(device, true);
  lfos->AddChild(mpFirstLfo);
  // The filter targets show one LFO and the follower, each followed by its own meter, two in all.
  // Other targets show both LFOs with a single meter between them for their mean. The view that is
  // not made leaves its pointer null.
  if (target == TInstrumentTypes::kCutoff || target == TInstrumentTypes::kResonance) {
    addMeter(TLinkedGetter<float>(this, &TSampleCompatibilityModulationDeviceView::FirstLfoValue),
             kModulationMeterCentred);
    addSpacer();
    mpFollower = new TAutoAmpView(device);
    lfos->AddChild(mpFollower);
    addMeter(TLinkedGetter<float>(this, &TSampleCompatibilityModulationDeviceView::FollowerValue),
             kModulationMeterBottomUp);
  } else {
    addMeter(TLinkedGetter<float>(this, &TSampleCompatibilityModulationDeviceView::MeanLfoValue),
             kModulationMeterCentred);
    addSpacer();
    mpSecondLfo = new TLfoView(device, false);
    lfos->AddChild(mpSecondLfo);
  }

  // The frame's width comes from the finished racks, so both have to be filled first. Racks of 400
  // and 300 ask for 702.
  InitFrame(outer->Width() + lfos->Width() + 2);
  outer->SetPosition(0, DeviceEditor::kBodyTop);
  AddBodyView(outer);
  lfos->SetPosition(outer->Width(), DeviceEditor::kBodyTop);
  AddBodyView(lfos);

  // Length and ticks per line share one handler, as a change of either sets the time grid again.
  device->EnvelopeNodes().LengthObservable().AddObserver(
      this, &TSampleCompatibilityModulationDeviceView::OnEnvelopeTimingChanged);
  if (TGlobalSongData* data = CurrentSongData()) {
    // Held weakly, since the song data may go before this view. The destructor then finds null and
    // skips the removal.
    mTicksPerLine = &data->TicksPerLine();
    data->TicksPerLine().AddObserver(
        this, &TSampleCompatibilityModulationDeviceView::OnEnvelopeTimingChanged);
  }
  for (TObservable* condition : MarkerConditions()) {
    condition->AddObserver(this,
                           &TSampleCompatibilityModulationDeviceView::OnMarkerConditionChanged);
  }
  device->IsSelectedObservable().AddObserver(
      this, &TSampleCompatibilityModulationDeviceView::OnDeviceSelected);
  // The observers act on later changes only, so the grid needs this first setting.
  UpdateTimeGrid();
}

TSampleCompatibilityModulationDeviceView::~TSampleCompatibilityModulationDeviceView() {
  // The link goes first, while the editor it refers to and the device its title callback reads are
  // still there.
  mpExternal.reset();
  // The editor may outlive this view in a holder; its hook must not.
  mpEditor->SetPlayingPositionsProvider(nullptr, nullptr);
  CompatibilityDevice()->IsSelectedObservable().RemoveObserverObject(this);
  // Walks the same list as the constructor, so what was subscribed there is what gets removed
  // here.
  for (TObservable* condition : MarkerConditions()) condition->RemoveObserverObject(this);
  CompatibilityDevice()->EnvelopeNodes().LengthObservable().RemoveObserverObject(this);
  // Null when there was no song data at construction or when it has gone since.
  if (TObservableBaseType<int>* ticks = mTicksPerLine.Get()) ticks->RemoveObserverObject(this);
  // ConstrainPoint uses its context without a test, so a snap in an editor that lives on would
  // otherwise reach a destroyed view.
  mpEditor->Callbacks().mSnap = nullptr;
  mpEditor->Callbacks().mpSnapContext = nullptr;
}

TSampleCompatibilityModulationDevice* TSampleCompatibilityModulationDeviceView::CompatibilityDevice()
    const {
  // The cast is unchecked and relies on the constructor, which accepts no other type of device.
  return static_cast<TSampleCompatibilityModulationDevice*>(Device());
}

void TSampleCompatibilityModulationDeviceView::OnFrameInitialized() {
  TFilterDeviceHeaderView* header = Header();
  // Without a header there is no place for the button, and UpgradeButton stays null.
  if (!header) return;
  // With a header at x 0 and 400 wide, the button runs from 336 to 396.
  mpUpgradeButton = AddTextButton(
      *this, TPoint{header->Position().mX + header->Width() - 64, 4},
      TSurfaceSize{kUpgradeWidth, DeviceEditor::kLineHeight}, TString(u"Upgrade"),
      [this] { Upgrade(); }, nullptr);
}

bool TSampleCompatibilityModulationDeviceView::IsEnvelopeEnabled() const {
  const TSampleCompatibilityModulationDevice* device = CompatibilityDevice();
  return device->IsActive() && CompatibilityDevice()->EnvelopeIsActive().Value();
}

bool TSampleCompatibilityModulationDeviceView::IsSustainShown() const {
  return IsEnvelopeEnabled() && CompatibilityDevice()->EnvelopeSustainIsActive().Value();
}

void TSampleCompatibilityModulationDeviceView::SetSustainShown(bool on) {
  CompatibilityDevice()->EnvelopeSustainIsActive().SetValue(on);
}

// False without an editor, without a selected envelope, or without a point at the cursor. The
// getter, the setter and the box's enabled state rest on this test, so PointAt is asked only where
// a point exists.
bool TSampleCompatibilityModulationDeviceView::HasPointAtCursor() const {
  TEnvelope* envelope = mpEditor ? mpEditor->SelectedEnvelope() : nullptr;
  return envelope && envelope->HasPointAt(mpEditor->Cursor());
}

float TSampleCompatibilityModulationDeviceView::PointValueAtCursor() const {
  if (!HasPointAtCursor()) return 0.0f;
  return mpEditor->SelectedEnvelope()->PointAt(mpEditor->Cursor()).mValue;
}

// Without a point at the cursor the value is dropped, so the box cannot create points. Values are
// first limited to the stored range: 1.3 becomes 1.0.
void TSampleCompatibilityModulationDeviceView::SetPointValueAtCursor(float value) {
  if (!HasPointAtCursor()) return;
  mpEditor->SelectedEnvelope()->AddPoint(mpEditor->Cursor(), std::clamp(value, 0.0f, 1.0f));
}

float TSampleCompatibilityModulationDeviceView::FirstLfoValue() const {
  return CompatibilityDevice()->Lfo1PlaybackValue();
}

// Half the sum keeps the meter within the range of a single LFO: 0.6 and -0.2 show 0.2, while
// opposite values cancel to 0.
float TSampleCompatibilityModulationDeviceView::MeanLfoValue() const {
  const TSampleCompatibilityModulationDevice* device = CompatibilityDevice();
  return (device->Lfo1PlaybackValue() + device->Lfo2PlaybackValue()) * 0.5f;
}

// The audio side reports the follower where the envelope's value goes.
float TSampleCompatibilityModulationDeviceView::FollowerValue() const {
  return CompatibilityDevice()->EnvelopePlaybackValue();
}

bool ConfirmModulationUpgrade(const TString& text, const TString& title) {
  if (TSampleCompatibilityModulationDevice::ModulationUpgradeHintShown()) return true;
  // A cancel returns before the flag is set, so the next call asks again. Only an OK is
  // remembered.
  if (AskOkCancel(text, title) != 1) return false;
  TSampleCompatibilityModulationDevice::SetModulationUpgradeHintShown(true);
  return true;
}

// Needs consent first, then the set that owns the device. If either is missing, the devices stay
// as they are. The upgrade covers the whole set, not this device alone.
void TSampleCompatibilityModulationDeviceView::Upgrade() {
  if (!ConfirmModulationUpgrade(TSampleCompatibilityModulationDevice::ModulationUpgradeMessage(),
                                TSampleCompatibilityModulationDevice::ModulationUpgradeTitle())) {
    return;
  }
  // The direct parent may be a list, so the lookup skips lists. A parent of another type gives
  // null and ends the upgrade.
  auto* set = dynamic_cast<TSampleModulationSet*>(CompatibilityDevice()->ParentSkippingLists());
  if (!set) return;
  // The upgrade removes this view's device and with it the view.
  const TPtr<TView> keep(this);
  // The button's callback is still running at this point, so keep has to hold the view until the
  // call returns.
  set->UpgradeModulationDevices();
}

// Engines older than kEngineVersionNewTiming take the song's ticks per line as the second grid
// value, so 6 ticks per line give 6. Newer engines, or no song at all, get 24.
void TSampleCompatibilityModulationDeviceView::UpdateTimeGrid() {
  TGlobalSongData* data = CurrentSongData();
  const bool ticks = data && data->PlaybackEngineVersion().Value() < kEngineVersionNewTiming;
  mpEditor->SetTimeGrid(1.0f, ticks ? float(data->TicksPerLine().Value()) : 24.0f);
}

// The editor's snap hook. Its context is the pointer stored in mpSnapContext, so hook and context
// are set and cleared together. It may move the point in place and returns the editor's grid step
// through step. A null envelope counts as length 0.
void TSampleCompatibilityModulationDeviceView::ConstrainPoint(void* context, TEnvelope* envelope,
                                                             TEnvelopePoint& point,
                                                             int32_t& step) {
  auto* view = static_cast<TSampleCompatibilityModulationDeviceView*>(context);
  SnapCompatibilityEnvelopePoint(view->CompatibilityDevice()->Target() == TInstrumentTypes::kPitch,
                                 view->mpEditor->TimeGridStep(), envelope ? envelope->Length() : 0, point,
                                 step);
}

// Constructor and destructor both walk this list, so it has to give the same observables for as
// long as the view lives.
std::array<TObservable*, 4> TSampleCompatibilityModulationDeviceView::MarkerConditions() const {
  TSampleCompatibilityModulationDevice* device = CompatibilityDevice();
  return {&device->IsActiveParameter()->GuiValueObservable(), &device->EnvelopeIsActive(),
          &device->EnvelopeLoopMode(), &device->EnvelopeSustainIsActive()};
}

void TSampleCompatibilityModulationDeviceView::OnMarkerConditionChanged(TObservable* /*sender*/,
                                                                       TNotificationKind kind) {
  // The mark conditions read the model when called, so a redraw is enough and nothing is stored
  // here. Other notifications are skipped, as the new value may not be in place yet.
  if (kind == kNotifyAfterChange) mpEditor->Invalidate();
}

void TSampleCompatibilityModulationDeviceView::OnEnvelopeTimingChanged(TObservable* /*sender*/,
                                                                      TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateTimeGrid();
}

void TSampleCompatibilityModulationDeviceView::OnDeviceSelected(TObservable* /*sender*/,
                                                               TNotificationKind kind) {
  // Acts only when this device gains the selection. Losing it does nothing here, which leaves the
  // large editor to the view of the device selected next.
  if (kind == kNotifyAfterChange && CompatibilityDevice()->IsSelected()) RefreshExternalEditor();
}

void TSampleCompatibilityModulationDeviceView::SetExternalEditorShown(bool on) {
  mpExternal->SetShown(on);
}

void TSampleCompatibilityModulationDeviceView::RefreshExternalEditor() { mpExternal->Refresh(); }

TString TSampleCompatibilityModulationDeviceView::ExternalEditorTitle() const {
  // The helper gets just the device and this array, so the suffixes have to keep the order of the
  // targets: Volume, Panning, Pitch, Cutoff, Resonance.
  static constexpr const char16_t* kSuffixes[] = {
      u" > Volume Envelope",
      u" > Panning Envelope",
      u" > Pitch Envelope",
      u" > Filter Cutoff Envelope",
      u" > Filter Resonance Envelope",
  };
  return ModulationEnvelope::ExternalEditorTitle(*CompatibilityDevice(), kSuffixes);
}

// The context is the view given to SetPlayingPositionsProvider. The envelope argument is not
// needed, as the editor is given this device's envelope alone. Whether that envelope is enabled
// goes to the helper as a flag.
int32_t TSampleCompatibilityModulationDeviceView::PlayPositions(void* context, TEnvelope* /*envelope*/,
                             TEnvelopePlayingPos* positions, int32_t capacity) {
  const auto* view = static_cast<TSampleCompatibilityModulationDeviceView*>(context);
  return ModulationEnvelope::DevicePlayPositions(*view->CompatibilityDevice(), view->IsEnvelopeEnabled(),
                                                 view->CompatibilityDevice()->EnvelopeNodes().Length(), positions, capacity);
}

}  // namespace velmora
