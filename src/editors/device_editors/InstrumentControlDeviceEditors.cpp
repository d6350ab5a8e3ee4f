/*
 * Builds the editor panels of three devices that act on an instrument of the song: macro knobs
 * with wheels, plug-in parameter sliders, and MIDI controller rows. Helpers at the top make the
 * link row, the number boxes and the page arrows that the panels share. User input goes into the
 * device's observable values, and observers on those values then lay out or refill the widgets, so
 * an arrow click changes the page count and not the layout itself. What cannot be observed
 * directly, such as plug-in names or macro mappings, is re-read on a timer. Observers are attached
 * at the end of a constructor, because some handlers already act on the attach notice and use the
 * finished widgets.
 */
#include "editors/device_editors/InstrumentControlDeviceEditors.h"

#include <algorithm>
#include <bit>

#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/Button.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "hosting/api/AudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/RoutingDeviceEditors.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/ValueField.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/ParameterConverters.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// A box over the range whose lowest value shows as `special`, the others
// through the formats.
TPtr<TValueBox<int>> NewSpecialIntBox(TObservableBaseType<int>& value, const TRange<int>& range,
                                      const char16_t* special, const char16_t* display,
                                      const char16_t* parse) {
  const TPtr<TValueBox<int>> box(new TValueBox<int>(value, range));
  // The special value is tied to range.mMin, so a caller that wants an "off" entry must start its
  // range one below the first real number. With -1 to 255 and "%02X", -1 shows as the special text
  // and 10 as "0A".
  box->SetValueConverter(TPtr<TValueConverter<int>>(
      new TSpecialValueValueConverter<int>(range, TString(), TString(), range.mMin,
                                           TString(special), TString(display), TString(parse))));
  return box;
}

}  // namespace

// ---- what the editors of instrument control devices share

TPtr<TRowRack> NewLinkedInstrumentRow(const TPtr<TView>& label, TObservableBaseType<int>& link,
                                      int32_t boxWidth, const TPtr<TTextView>& name) {
  const TPtr<TRowRack> row = NewPlainRow();
  row->AddChild(label);
  // The value is the zero-based index of the instrument in the song, shown in hex; -1 stands for
  // no link and reads "NA". The box allows up to 255 whatever the song holds, so readers of the
  // link must check it against InstrumentCount().
  const TPtr<TValueBox<int>> box =
      NewSpecialIntBox(link, TRange<int>{-1, 255}, u"NA", u"%02X", u"%X");
  box->SetSize(boxWidth, DeviceEditor::kLineHeight);
  row->AddChild(box);
  row->AddChild(name);
  return row;
}

// Gives null for a device outside a song, for an index of -1 or past the last instrument, and for
// an instrument that has neither a MIDI device name nor a plug-in device. A caller needs only the
// one null check.
TVelmoraInstrument* PlayingLinkedInstrument(const TInstrumentControlDevice& device) {
  const auto* song = dynamic_cast<const TVelmoraSong*>(device.DocumentRoot());
  const int index = device.mLinkedInstrument.Value();
  if (!song || index < 0 || index >= song->InstrumentCount()) return nullptr;
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(song->Instrument(index));
  if (!instrument) return nullptr;
  const bool plays =
      instrument->MidiGenerator().HasDeviceName() || instrument->ResolvedPluginDevice();
  return plays ? instrument : nullptr;
}

const TString& NoPlayingInstrumentText() {
  // Made once: the text is read on every refresh pass.
  static const TString sWithoutRewire(u"No plugin or MIDI instr. selected");
  static const TString sWithRewire(u"No plugin, MIDI or ReWire instr. selected");
  // The choice is made on each call, so the text follows the ReWire directory being opened or
  // closed. Both strings are static, which keeps the returned reference valid.
  return RewireDeviceDirectory().IsOpen() ? sWithRewire : sWithoutRewire;
}

// -1 shows as "Off" and stands for an unused slot; 0 to 127 are the MIDI controller numbers, in
// decimal.
TPtr<TValueBox<int>> NewControllerNumberBox(TObservableBaseType<int>& number) {
  return NewSpecialIntBox(number, TRange<int>{-1, 127}, u"Off", u"%d", u"%d");
}

TStringList RewireControllerEntries(const TVelmoraInstrument* instrument) {
  // The slots' names and the chooser read one list, so they agree.
  const TStringList names = PublishedControllerNames(instrument);
  // An empty list tells the caller that the instrument publishes no names. It must come before
  // "Off" is appended, or the list would never be empty and UpdateControllerWidgets would always
  // show the chooser.
  if (names.IsEmpty()) return TStringList();
  TStringList entries;
  // "Off" takes entry 0 and moves the controllers up by one: number 7 is entry 8.
  // ControllerChooserEntry and SetControllerChooserEntry rely on this shift.
  entries.Append(TString(u"Off"));
  for (int number = 0; number < names.Count(); ++number)
    entries.Append(ControllerSlotName(number, TString(), names));
  return entries;
}

namespace {

// Turns the stored number into a list position: -1 gives entry 0, "Off", and 74 gives entry 75.
// SetControllerChooserEntry is the exact reverse, so the two must change together.
int ControllerChooserEntry(TObservableBaseType<int>* number) { return number->Value() + 1; }

void SetControllerChooserEntry(TObservableBaseType<int>* number, const int& entry) {
  *number = entry - 1;
}

}  // namespace

TPtr<TPopUpMenu> NewControllerChooser(TView* owner, TObservableBaseType<int>& number) {
  // The menu shows list positions while the device stores controller numbers, so it is bound
  // through the getter and setter pair and not to the number itself. It starts without entries;
  // the caller fills it from RewireControllerEntries. The number is held by address and must
  // outlive the menu.
  const TPtr<TPopUpMenu> menu(new TPopUpMenu(new TLinkedViewValue<int>(
      owner, TLinkedGetter<int>(&number, &ControllerChooserEntry),
      TLinkedSetter<int>(&number, &SetControllerChooserEntry))));
  menu->EnablePopupSearch();
  menu->SetSeparatorAfterFirst(true);
  return menu;
}

TPtr<TButton> AddPageArrow(TView& parent, const char16_t* path,
                           const std::function<void()>& handler) {
  // The arrow starts at the origin. Both paged views hand their arrows to LayOutSlotPages whenever
  // the page count changes.
  constexpr int32_t kArrowWidth = 14;
  const TPtr<TRecolorableBitmap> bitmap = LoadKeyedSkinIcon(TString(path));
  return AddBitmapButton(parent, TPoint{0, 0}, TSurfaceSize{kArrowWidth, DeviceEditor::kLineHeight},
                         bitmap, bitmap, handler, nullptr);
}

namespace {

constexpr int32_t kMacroTextWidth = 64;
constexpr int32_t kMacroKnobSize = 42;
constexpr int32_t kWheelIndicatorSize = 10;

TPtr<TDynamicColumnLayoutView> NewCentredColumn(int32_t spacing) {
  TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  column->SetHorizontalAlignment(kLayoutAlignCenter);
  column->SetSpacing(spacing);
  return column;
}

// Call it after the last child is added: the minimum is read once, and a child added later would
// not be counted.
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
  view.SetLengths(NewGrowingLength(width),
                  NewFixedLength(DeviceEditor::kLineHeight));
}

}  // namespace

// ---- TInstrumentMacroDeviceView

TInstrumentMacroDeviceView::TInstrumentMacroDeviceView(TInstrumentMacroDevice* device)
    : TFilterDeviceView(device) {
  const TPtr<TColumnRack> body = NewStandardBodyRack();
  body->AddChild(NewFixedGap(1, 8));
  const TPtr<TRowRack> controls = NewPlainRow();

  // Negative indices name the wheels, -1 for bend, -2 for modulation and -3 for pressure; the
  // macros run from 0 up to kMacroCount - 1.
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
  // Bound to the parameter's GUI value, range and default directly, since this slider is a plain
  // value view and not a device parameter control like the two mini sliders.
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
    // This 0 to 100 converter only serves until an instrument is linked. UpdateMacroControls hides
    // the field without a link, and with one puts in a converter made for the instrument's own
    // macro.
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

  // The frame takes its width from the finished body, so the controls must all have been sized and
  // added by now.
  const int32_t width = body->Width();
  // Inside a sample chain there is no link to choose, so no link row is built and the frame needs
  // no room for it.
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
    // Sets the row in the header line with its right edge 4 short of the body's. With a body of
    // 600 and a row of 240, x is 356 and the row ends at 596.
    mpLinkedRow->SetPosition(width - rowWidth - 4, DeviceEditor::kHeaderRowY);
    AddBodyView(mpLinkedRow);
  }
  // Re-read on every pass of linked values: a new link or a change of the
  // song's instruments both show as another pointer.
  auto* linked = new TConstLinkedViewValue<TVelmoraInstrument*>(
      this, TLinkedGetter<TVelmoraInstrument*>(this, &TInstrumentMacroDeviceView::LinkedInstrument));
  linked->AddObserver(this, &TInstrumentMacroDeviceView::OnLinkChanged);
  StartMillisecondTimer(kRefreshMs);
  // Sets the controls once at the end, so that they match the link before the first timer tick. It
  // touches the name texts, knobs and value fields, which must exist by now.
  RefreshMacros();
}

// The timer must stop before the members go, because OnTimer reaches into the knobs and fields
// through RefreshMacros.
TInstrumentMacroDeviceView::~TInstrumentMacroDeviceView() { StopTimer(); }

// The cast holds because the constructor accepts no other kind of device.
TInstrumentMacroDevice& TInstrumentMacroDeviceView::Macros() const {
  return static_cast<TInstrumentMacroDevice&>(*Device());
}

TVelmoraInstrument* TInstrumentMacroDeviceView::LinkedInstrument() const {
  return Macros().LinkedInstrument();
}

// Keeps two cases apart: "None" without a linked instrument, and "Untitled" for a linked one whose
// name is empty.
TString TInstrumentMacroDeviceView::LinkedInstrumentName() const {
  static const TString sNone(u"None");
  static const TString sUntitled(u"Untitled");
  const TVelmoraInstrument* instrument = LinkedInstrument();
  if (!instrument) return sNone;
  const TString name = const_cast<TVelmoraInstrument*>(instrument)->Name().Value();
  return name.IsEmpty() ? sUntitled : name;
}

void TInstrumentMacroDeviceView::OnLinkChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The attach notice is passed over, since the constructor ends with a refresh of its own.
  if (kind == kNotifyAfterChange) RefreshMacros();
}

// Mappings can be added or removed while the link stays the same, which OnLinkChanged would not
// notice. The tick catches that.
void TInstrumentMacroDeviceView::OnTimer() { RefreshMacros(); }

void TInstrumentMacroDeviceView::RefreshMacros() {
  UpdateMacroControls();
  Macros().UpdateParameterNames();
}

// There are three cases. Without an instrument the knobs are usable and the value fields hidden.
// With one that has no mapped macro, all knobs and fields are usable. Once a macro is mapped, only
// mapped ones stay usable: with mappings on 0 and 3 alone, those two get the stronger name colour
// and the others are disabled.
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
  // Needs a pass of its own: whether macro 0 is usable depends on the mappings of the macros after
  // it.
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
    // This runs on every tick, so a converter is made only when the slot meets another macro than
    // the last one converted. A null macro leaves the field's converter as it is.
    if (macro && mConvertedMacros[size_t(i)] != macro) {
      mConvertedMacros[size_t(i)] = macro;
      field.SetValueConverter(TPtr<TValueConverter<float>>(
          new TInstrumentMacroParameterValueConverter(macro)));
    }
  }
}

// ---- TInstrumentAutomationSlider

namespace {

constexpr int32_t kAutomationValueWidth = 80;
constexpr int32_t kAutomationSliderLength = 152;
constexpr int32_t kAutomationFrameWidth = 442;

// The plug-in device of the device's linked instrument, following aliases.
const TAudioPluginDevice* PluginDeviceOf(const TInstrumentAutomationDevice& device) {
  const TVelmoraInstrument* instrument = device.LinkedInstrument();
  return instrument ? instrument->ResolvedPluginDevice() : nullptr;
}

// The hosted plug-in of the device's linked instrument.
TAudioPlugin* PluginOf(const TInstrumentAutomationDevice& device) {
  // Two cases end in the same null: no plug-in device behind the link, and a device that holds no
  // plug-in at the moment.
  const TAudioPluginDevice* plugin = PluginDeviceOf(device);
  return plugin ? plugin->Plugin() : nullptr;
}

}  // namespace

TInstrumentAutomationSlider::TInstrumentAutomationSlider(TInstrumentAutomationDevice* device,
                                                         TFilterDeviceParameter* parameter,
                                                         TObservableBaseType<int>* parameterNumber)
    : TFilterDeviceSlider(parameter, 0),
      mParameterNumber(parameterNumber),
      mpPopUp(new TPopUpMenu(parameterNumber)),
      mpDevice(device) {
  SetNameWidth(kNameWidth);
  SetValueWidth(kAutomationValueWidth);
  SetSliderLength(kAutomationSliderLength);
  mpPopUp->EnablePopupSearch();
  mpPopUp->SetNoEntryText(TString(u"No Parameter"));
  // The pop-up takes the place of the name label, which is hidden but still supplies the width and
  // position. The widths are therefore set before this line.
  mpPopUp->SetSize(LabelWidth(), DeviceEditor::kLineHeight);
  NameLabel().SetVisible(false);
  mpPopUp->SetPosition(NameLabel().Position().mX, NameLabel().Position().mY);
  AddChild(mpPopUp);
  UpdateValueText();
}

TInstrumentAutomationSlider::~TInstrumentAutomationSlider() = default;

int TInstrumentAutomationSlider::ParameterNumber() const {
  const TObservableBaseType<int>* number = mParameterNumber.Get();
  // A missing number counts as -1, which the range checks below already treat as no parameter.
  return number ? number->Value() : -1;
}

void TInstrumentAutomationSlider::UpdateLabel() {
  const TAudioPlugin* plugin = PluginOf(*mpDevice);
  const int n = ParameterNumber();
  // The number stays stored when the link moves to another plug-in, so it may lie past the new
  // one's last parameter. Number 40 on a plug-in with 32 parameters shows "No Parameter".
  if (plugin && n >= 0 && n < plugin->NumParameters()) {
    SetLabel(FitTextToWidth(plugin->ParameterName(n).mName, kFittedNameWidth,
                            TFontRole::kStandard));
  } else {
    SetLabel(TString(u"No Parameter"));
  }
}

TString TInstrumentAutomationSlider::ValueText() const {
  const TAudioPlugin* plugin = PluginOf(*mpDevice);
  const int n = ParameterNumber();
  if (!plugin || n < 0 || n >= plugin->NumParameters()) return TString(u"No value");
  // The unit is joined on before fitting, so that it counts towards the width: "-6.0" and "dB" are
  // fitted as "-6.0dB".
  return FitTextToWidth(plugin->ParameterDisplay(n) + plugin->ParameterName(n).mUnitLabel,
                        CurrentValueWidth(), TFontRole::kStandard);
}

// Collects what the two texts depend on, compares it with the set used last time, and rewrites
// them only on a difference. That spares asking the plug-in for its display text, and fitting it,
// on every pass. A new input to either text must also go into TTextSource, or the text goes stale.
void TInstrumentAutomationSlider::RefreshTexts() {
  const TAudioPluginDevice* device = PluginDeviceOf(*mpDevice);
  TTextSource source;
  source.mpPlugin = device ? device->Plugin() : nullptr;
  source.mNumber = ParameterNumber();
  source.mValueWidth = CurrentValueWidth();
  // A plug-in that is set implies that device is set too, so device needs no check of its own
  // inside the block.
  if (source.mpPlugin && source.mNumber >= 0 && source.mNumber < source.mpPlugin->NumParameters()) {
    // The device mirrors the plug-in's names (its parameter 0 is its
    // switch) and renews them when the plug-in announces a change.
    if (source.mNumber + 1 < device->ParameterCount()) {
      // The shift by one skips the switch: plug-in parameter 4 is the device's parameter 5. The
      // name is part of the comparison so that a renamed parameter gets its new label.
      source.mName = device->Parameter(source.mNumber + 1)->DisplayName();
    }
    // Compares the value by its bits: a NaN then equals itself and does not cause a rewrite on
    // every pass, as a float comparison would.
    source.mValueBits = std::bit_cast<uint32_t>(source.mpPlugin->GetParameterValue(source.mNumber));
  }
  // mTextsRead forces the first pass through, even if the source happens to equal a freshly made
  // one.
  if (mTextsRead && source == mTextSource) return;
  UpdateLabel();
  UpdateValueText();
  mTextSource = source;
  mTextsRead = true;
}

void TInstrumentAutomationSlider::SetParameterEntries(const TStringList& names) {
  if (!mpPopUp) return;
  mpPopUp->SetEntries(names);
  ++mEntriesSet;
}

// ---- TInstrumentAutomationDeviceView

TInstrumentAutomationDeviceView::TInstrumentAutomationDeviceView(
    TInstrumentAutomationDevice* device)
    : TFilterDeviceView(device), mpBodyRack(NewStandardBodyRack()) {
  // In a sample chain mpLinkedRow stays null, and MaxPages and UpdatePages take that as the sign
  // that the link row uses up no line.
  if (!IsInSampleChain(*device)) {
    const TPtr<TTextView> name(new TTextView(
        *new TConstLinkedViewValue<TString>(
            this,
            TLinkedGetter<TString>(this, &TInstrumentAutomationDeviceView::LinkedPluginText)),
        kTextColorBody, 0));
    name->SetSize(160, DeviceEditor::kLineHeight);
    mpLinkedRow = NewLinkedInstrumentRow(NewLabel(TString(u"Linked Plugin:"), 100),
                                         device->mLinkedInstrument, 60, name);
    mpBodyRack->AddChild(mpLinkedRow);
  }
  for (int32_t i = 0; i < TInstrumentAutomationDevice::kSlotCount; ++i) {
    mSliders[size_t(i)] = new TInstrumentAutomationSlider(device, &device->SlotParameter(i),
                                                          &device->ParameterNumber(i));
    mpBodyRack->AddChild(mSliders[size_t(i)]);
  }
  InitFrame(kAutomationFrameWidth, -1);
  AddBodyRack(*this, mpBodyRack);
  mpLeftArrow = AddPageArrow(*BodyView(), u"Icons/ArrowLeft.bmp", [this] {
    const int32_t pages = Pages();
    // Only the device's value is written; OnPagesChanged then lays out again. Pages() is already
    // clamped, so a stored 9 with a maximum of 4 goes to 3 and not to 8.
    if (pages >= 2) Automation().VisiblePages() = pages - 1;
  });
  mpRightArrow = AddPageArrow(*BodyView(), u"Icons/ArrowRight.bmp", [this] {
    const int32_t pages = Pages();
    if (pages < MaxPages()) Automation().VisiblePages() = pages + 1;
  });
  device->mLinkedInstrument.AddObserver(this, &TInstrumentAutomationDeviceView::OnLinkChanged);
  // OnPagesChanged answers the attach notice with a full layout, which uses the sliders and both
  // arrows. This line must stay below their creation.
  device->VisiblePages().AddObserver(this, &TInstrumentAutomationDeviceView::OnPagesChanged);
  // Watches the plug-in pointer itself, which can change while the linked index stays the same.
  // The member is assigned before the observer is added, because OnPluginChanged reads the value
  // through it.
  mpLinkedPlugin = new TConstLinkedViewValue<TAudioPlugin*>(
      this, TLinkedGetter<TAudioPlugin*>(this, &TInstrumentAutomationDeviceView::LinkedPlugin));
  mpLinkedPlugin->AddObserver(this, &TInstrumentAutomationDeviceView::OnPluginChanged);
  mLastRefresh = GuiClockNow();
  StartMillisecondTimer(kPollMs);
}

// The device and the plug-in are not owned by the view, so it takes itself off their observer
// lists, including the plug-in it watches at the moment.
TInstrumentAutomationDeviceView::~TInstrumentAutomationDeviceView() {
  StopTimer();
  Automation().mLinkedInstrument.RemoveObserverObject(this);
  Automation().VisiblePages().RemoveObserverObject(this);
  if (TAudioPlugin* plugin = mWatchedPlugin.Get()) {
    plugin->AutomationObservable().RemoveObserverObject(this);
  }
}

TInstrumentAutomationDevice& TInstrumentAutomationDeviceView::Automation() const {
  return static_cast<TInstrumentAutomationDevice&>(*Device());
}

TAudioPlugin* TInstrumentAutomationDeviceView::LinkedPlugin() const { return PluginOf(Automation()); }

// Returns the instrument's name, not the plug-in's, and only if the instrument has a plug-in
// device. An instrument without one shows the same text as no link at all.
TString TInstrumentAutomationDeviceView::LinkedPluginText() const {
  static const TString sNoPlugin(u"No plugin instrument is selected");
  const auto* song = dynamic_cast<const TVelmoraSong*>(Automation().DocumentRoot());
  const int index = Automation().mLinkedInstrument.Value();
  if (song && index >= 0 && index < song->InstrumentCount()) {
    TSongInstrument* instrument = song->Instrument(index);
    if (instrument->ResolvedPluginDevice()) return instrument->Name().Value();
  }
  return sNoPlugin;
}

int32_t TInstrumentAutomationDeviceView::MaxPages() const {
  const int32_t without = mpLinkedRow ? 0 : 1;
  // Divides rounding up, and counts the link row as one more line if it is there. With 8 lines a
  // page and 32 slots, say, the row makes 33 lines and (8 + 32) / 8 = 5 pages; without it (7 + 32)
  // / 8 = 4.
  return (DeviceEditor::kSlotRowsPerPage - without + TInstrumentAutomationDevice::kSlotCount) /
         DeviceEditor::kSlotRowsPerPage;
}

int32_t TInstrumentAutomationDeviceView::Pages() const {
  // The stored value may be out of range for this view, as the maximum depends on whether there is
  // a link row. It is clamped on reading and not written back.
  return std::clamp(Automation().VisiblePages().Value(), 1, MaxPages());
}

// A view can be visible itself and still be hidden by a parent, so the whole way up to the root is
// checked.
bool TInstrumentAutomationDeviceView::IsShownInTree() const {
  for (const TView* view = this; view; view = view->Parent()) {
    if (!view->IsVisible()) return false;
  }
  return true;
}

void TInstrumentAutomationDeviceView::UpdatePages() {
  LayoutFrame(LayOutSlotPages(mSliders, mpLinkedRow.Get() != nullptr, Pages(), MaxPages(),
                              *mpBodyRack, *mpLeftArrow, *mpRightArrow),
              -1);
  // Every pop-up gets its entries again.
  mParameterNames = TStringList();
  RefreshParameters();
}

// Brings names, texts and pop-up entries in line with the linked plug-in. The texts are checked on
// each call, each slider deciding for itself whether to rewrite; the entries are set only when the
// list of names differs from the one kept in mParameterNames.
void TInstrumentAutomationDeviceView::RefreshParameters() {
  TInstrumentAutomationDevice& device = Automation();
  device.UpdateParameterNames();
  const TAudioPluginDevice* plugin = PluginDeviceOf(device);
  // The device's parameter 0 is its switch: entry k names plug-in
  // parameter k. Any differing text counts, not only a differing length:
  // a swapped plug-in may name its parameters with as many letters.
  const int count = plugin ? plugin->ParameterCount() - 1 : 0;
  // Comparing the counts first keeps the loop below from reading past the end of mParameterNames.
  // Without a plug-in this is always true, and the pop-ups are given an empty list.
  bool changed = !plugin || count != mParameterNames.Count();
  for (int k = 0; !changed && k < count; ++k) {
    changed = plugin->Parameter(k + 1)->DisplayName() != mParameterNames[k];
  }
  if (changed) {
    TStringList names;
    for (int k = 0; k < count; ++k) names.Append(plugin->Parameter(k + 1)->DisplayName());
    mParameterNames = names;
  }
  for (const TPtr<TInstrumentAutomationSlider>& slider : mSliders) {
    slider->RefreshTexts();
    if (changed) slider->SetParameterEntries(mParameterNames);
  }
}

void TInstrumentAutomationDeviceView::OnTimer() {
  if (!IsShownInTree()) return;
  const uint64_t now = GuiClockNow();
  // Ticks come every kPollMs, but a refresh needs more than kMinimumRefreshMs since the last one
  // made here. The clock is only moved on when a refresh runs, so a view that was hidden for long
  // refreshes on its first tick after showing.
  if (now - mLastRefresh <= uint64_t(kMinimumRefreshMs)) return;
  mLastRefresh = now;
  RefreshParameters();
}

void TInstrumentAutomationDeviceView::OnShowStateChanged() {
  TFilterDeviceView::OnShowStateChanged();
  // Ticks do nothing while the view is hidden, so texts may be out of date when it appears. This
  // catches up at once instead of waiting for the next tick.
  if (IsShownInTree()) RefreshParameters();
}

void TInstrumentAutomationDeviceView::OnLinkChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RefreshParameters();
}

void TInstrumentAutomationDeviceView::OnPagesChanged(TObservable* /*sender*/,
                                                     TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) UpdatePages();
}

void TInstrumentAutomationDeviceView::OnPluginChanged(TObservable* /*sender*/,
                                                      TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  // Leaves the old plug-in before joining the new one. Because of this, a second notice for the
  // same plug-in does not register the view twice.
  if (TAudioPlugin* old = mWatchedPlugin.Get()) old->AutomationObservable().RemoveObserverObject(this);
  TAudioPlugin* plugin = mpLinkedPlugin ? mpLinkedPlugin->Value() : nullptr;
  mWatchedPlugin = plugin;
  if (plugin) {
    plugin->AutomationObservable().AddObserver(
        this, &TInstrumentAutomationDeviceView::OnPluginParameterChanged);
  }
}

void TInstrumentAutomationDeviceView::OnPluginParameterChanged(TObservable* sender,
                                                               TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !IsShownInTree()) return;
  // The sender carries the index of the automated parameter, counted as the plug-in counts and
  // thus directly comparable with ParameterNumber().
  const auto* notice = dynamic_cast<const TAudioPluginAutomatedObservable*>(sender);
  if (!notice) return;
  for (const TPtr<TInstrumentAutomationSlider>& slider : mSliders) {
    // No break here: several slots may be set to the same parameter, and each has its own text to
    // renew.
    if (slider->ParameterNumber() == notice->Index()) slider->UpdateValueText();
  }
}

// ---- TMidiControlDeviceChartView

namespace {

constexpr int32_t kChartLabelWidth = 74;
constexpr int32_t kChartNumberWidth = 60;
constexpr int32_t kChartTypeWidth = 50;
constexpr int32_t kChartValueWidth = 40;
constexpr int32_t kChartSliderLength = 152;
constexpr int32_t kMidiFrameWidth = 442;

const char16_t* const kChartTypeToolTip =
    u"Select the type of MIDI that should be sent:\n\n'PB': Pitchbend\n'CP': Channel "
    u"Pressure\n'CC': Controller Change\n'Prg': Program Change";

}  // namespace

TMidiControlDeviceChartView::TMidiControlDeviceChartView(TMidiControlDevice* device,
                                                         int32_t index)
    : mpDevice(device), mIndex(index) {
  mpLabel = new TTextView(TString(), kTextColorBody, 0);
  mpLabel->SetSize(kChartLabelWidth, DeviceEditor::kLineHeight);
  mpNameField = new TTextField(device->ControllerName(index), kBackgroundBodyCaption);
  mpNameField->SetSize(kChartLabelWidth, DeviceEditor::kLineHeight);
  mpNameField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TMidiControlDeviceChartView::OnNameEdited));
  // The name field lies inside the label at the same size and covers it. For a controller the
  // field is shown; for other message types it is hidden and the label's caption appears.
  mpLabel->AddChild(mpNameField);

  mpNumberBox = NewControllerNumberBox(device->ControllerNumber(index));
  mpNumberBox->SetSize(kChartNumberWidth, DeviceEditor::kLineHeight);
  mpNumberBox->SetToolTip(ExpandedText(u"Select the controller number that should be used."));
  mpEnableSwitch = new TSwitchButton<int>(
      *new TLinkedViewValue<int>(this,
                                 TLinkedGetter<int>(this, &TMidiControlDeviceChartView::IsEnabledSlot),
                                 TLinkedSetter<int>(this, &TMidiControlDeviceChartView::SetEnabledSlot)),
      kSwitchSideBySide);
  mpEnableSwitch->SetToolTip(ExpandedText(u"Enable or disable the control."));
  mpEnableSwitch->SetSize(mpNumberBox->Width(), mpNumberBox->Height());
  // The number box and the switch share one place, and UpdateControllerWidgets shows one of them.
  // The stack must be as large as both, so the switch was given the box's size.
  const TPtr<TView> stack(new TView());
  stack->SetSize(mpEnableSwitch->Width(), mpEnableSwitch->Height());
  stack->AddChild(mpNumberBox);
  stack->AddChild(mpEnableSwitch);
  mpNumberPair = new TViewPair(mpLabel, stack, 0);
  AddChild(mpNumberPair);

  mpNamePopUp = NewControllerChooser(this, device->ControllerNumber(index));
  // As wide as the label and the number box together, 74 + 60 = 134, because the chooser stands in
  // for that pair at the same place.
  mpNamePopUp->SetSize(mpNumberBox->Width() + kChartLabelWidth, DeviceEditor::kLineHeight);
  AddChild(mpNamePopUp);

  mpTypePopUp = new TPopUpMenu(&device->ControllerType(index));
  TStringList types;
  device->ControllerType(index).ValueNames(types);
  mpTypePopUp->SetEntries(types);
  mpTypePopUp->SetSize(kChartTypeWidth, DeviceEditor::kLineHeight);
  mpTypePopUp->SetToolTip(ExpandedText(kChartTypeToolTip));
  mpTypePopUp->SetPosition(mpNamePopUp->Width(), 0);
  AddChild(mpTypePopUp);
  SetSize(mpTypePopUp->Width() + mpNamePopUp->Width(), DeviceEditor::kLineHeight);

  // OnLinkChanged answers the attach notice through Retarget, which may already update the
  // widgets, so they must all exist before this line.
  device->mLinkedInstrument.AddObserver(this, &TMidiControlDeviceChartView::OnLinkChanged);
  device->ControllerType(index).AddObserver(this, &TMidiControlDeviceChartView::OnSlotChanged);
  device->ControllerNumber(index).AddObserver(this, &TMidiControlDeviceChartView::OnSlotChanged);
  // Each row chooses its widgets once at once, so none starts with both
  // sets shown.
  UpdateControllerWidgets();
}

TMidiControlDeviceChartView::~TMidiControlDeviceChartView() {
  mpDevice->mLinkedInstrument.RemoveObserverObject(this);
  mpDevice->ControllerType(mIndex).RemoveObserverObject(this);
  mpDevice->ControllerNumber(mIndex).RemoveObserverObject(this);
  if (TInstrumentMidiGenerator* generator = mWatchedGenerator.Get()) {
    generator->DeviceNameObservable().RemoveObserverObject(this);
  }
}

void TMidiControlDeviceChartView::OnNameEdited() { mpDevice->UpdateControllerNames(); }

TObservableBaseType<int>& TMidiControlDeviceChartView::Number() const {
  return mpDevice->ControllerNumber(mIndex);
}

// For message types without a controller number, the number serves only as a switch: -1 is off,
// anything else on.
int TMidiControlDeviceChartView::IsEnabledSlot() const { return Number().Value() != -1 ? 1 : 0; }

// Switching off overwrites the number and does not remember it: 74 becomes -1, and switching on
// again gives 0.
void TMidiControlDeviceChartView::SetEnabledSlot(int on) { Number() = on != 0 ? 0 : -1; }

// Serves the slot's type, its number and the watched generator's device name alike. It does not
// look at the sender, since the widgets are worked out afresh from the current state.
void TMidiControlDeviceChartView::OnSlotChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateControllerWidgets();
}

void TMidiControlDeviceChartView::OnLinkChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) Retarget();
}

// Moves the observer to the MIDI generator of the newly linked instrument, whose device name can
// change the published controller names without the link changing.
void TMidiControlDeviceChartView::Retarget() {
  const TVelmoraInstrument* instrument = mpDevice->LinkedInstrument();
  TInstrumentMidiGenerator* generator = instrument ? &instrument->MidiGenerator() : nullptr;
  // With no instrument at the start both sides are null and this returns without touching the
  // widgets, which is why the constructor also calls UpdateControllerWidgets.
  if (generator == mWatchedGenerator.Get()) return;
  if (TInstrumentMidiGenerator* old = mWatchedGenerator.Get()) {
    old->DeviceNameObservable().RemoveObserverObject(this);
  }
  mWatchedGenerator = generator;
  if (generator) {
    generator->DeviceNameObservable().AddObserver(this,
                                                  &TMidiControlDeviceChartView::OnSlotChanged);
  }
  UpdateControllerWidgets();
}

// Makes two choices. The chooser replaces the label and number pair only for a controller whose
// instrument publishes names. Within the pair, a controller gets the name field and number box,
// another type a caption and a switch. The inner choice is made even while the pair is hidden, so
// the pair is right when it comes back.
void TMidiControlDeviceChartView::UpdateControllerWidgets() {
  const TStringList entries = RewireControllerEntries(mpDevice->LinkedInstrument());
  const int type = mpDevice->ControllerType(mIndex).Value();
  const bool controller = type == TMidiControlDevice::kController;
  if (!entries.IsEmpty() && controller) {
    mpNumberPair->SetVisible(false);
    mpNamePopUp->SetVisible(true);
    mpNamePopUp->SetEntries(entries);
  } else {
    mpNamePopUp->SetVisible(false);
    mpNumberPair->SetVisible(true);
  }
  if (controller) {
    mpLabel->SetText(TString());
    mpNameField->SetVisible(true);
    mpNumberBox->SetVisible(true);
    mpEnableSwitch->SetVisible(false);
  } else {
    // The brackets mark a slot that is off: pitch bend with the number -1 reads "(Pitchbend)",
    // with 0 "Pitchbend".
    const bool on = Number().Value() != -1;
    const char16_t* caption = u"";
    if (type == TMidiControlDevice::kPitchBend) caption = on ? u"Pitchbend" : u"(Pitchbend)";
    if (type == TMidiControlDevice::kChannelPressure) caption = on ? u"Pressure" : u"(Pressure)";
    if (type == TMidiControlDevice::kProgramChange) caption = on ? u"Prg-Change" : u"(Prg-Change)";
    mpLabel->SetText(TString(caption));
    mpNameField->SetVisible(false);
    mpNumberBox->SetVisible(false);
    mpEnableSwitch->SetVisible(true);
  }
  // Type, number and link have an effect on the names the device gives its controllers, and every
  // change of them ends here, so the names are renewed in this one place.
  mpDevice->UpdateControllerNames();
}

// ---- TMidiControlDeviceView

TMidiControlDeviceView::TMidiControlDeviceView(TMidiControlDevice* device)
    : TFilterDeviceView(device), mpBodyColumn(NewStandardBodyRack()) {
  InitFrame(kMidiFrameWidth, -1);
  if (!IsInSampleChain(*device)) {
    const TPtr<TTextView> name(new TTextView(
        *new TConstLinkedViewValue<TString>(
            this, TLinkedGetter<TString>(this, &TMidiControlDeviceView::LinkedInstrumentText)),
        kTextColorBody, 0));
    name->SetSize(200, DeviceEditor::kLineHeight);
    // The widths match the rows below: 134 is the chart's label and number, 74 + 60, and 50 is its
    // type pop-up. The name text therefore begins where the sliders do.
    mpLinkedRow = NewLinkedInstrumentRow(NewLabel(TString(u"Linked Instrument:"), 134),
                                         device->mLinkedInstrument, 50, name);
    mpBodyColumn->AddChild(mpLinkedRow);
  }
  for (int32_t i = 0; i < kSlotCount; ++i) {
    const TPtr<TRowRack> row = NewPlainRow();
    // The chart must stay the row's first child, as Chart() finds it by that position.
    row->AddChild(TPtr<TView>(new TMidiControlDeviceChartView(device, i)));
    TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(&device->ControllerValue(i), 0));
    // The chart already names the slot, so the slider's own name takes no width.
    slider->SetNameWidth(0);
    slider->SetValueWidth(kChartValueWidth);
    slider->SetSliderLength(kChartSliderLength);
    row->AddChild(slider);
    mRows[size_t(i)] = row;
    mValueSliders[size_t(i)] = slider;
    mpBodyColumn->AddChild(row);
  }
  AddBodyRack(*this, mpBodyColumn);
  mpLeftArrow = AddPageArrow(*BodyView(), u"Icons/ArrowLeft.bmp", [this] {
    const int32_t pages = VisiblePages();
    if (pages >= 2) Control().VisiblePages() = pages - 1;
  });
  mpRightArrow = AddPageArrow(*BodyView(), u"Icons/ArrowRight.bmp", [this] {
    const int32_t pages = VisiblePages();
    if (pages < MaxVisiblePages()) Control().VisiblePages() = pages + 1;
  });
  device->ConvertersChangedObservable().AddObserver(this,
                                                    &TMidiControlDeviceView::OnConvertersChanged);
  // The attach notice leads straight to UpdateVisiblePages, which needs the rows and both arrows.
  // Keep this after their creation.
  device->VisiblePages().AddObserver(this, &TMidiControlDeviceView::OnPagesChanged);
}

TMidiControlDeviceView::~TMidiControlDeviceView() {
  Control().ConvertersChangedObservable().RemoveObserverObject(this);
  Control().VisiblePages().RemoveObserverObject(this);
}

TMidiControlDevice& TMidiControlDeviceView::Control() const {
  return static_cast<TMidiControlDevice&>(*Device());
}

TMidiControlDeviceChartView& TMidiControlDeviceView::Chart(int32_t index) const {
  // Valid for 0 to kSlotCount - 1 only; the index is not checked.
  return static_cast<TMidiControlDeviceChartView&>(*mRows[size_t(index)]->Children()[0]);
}

TString TMidiControlDeviceView::LinkedInstrumentText() const {
  if (TVelmoraInstrument* instrument = PlayingLinkedInstrument(Control())) {
    return instrument->Name().Value();
  }
  return NoPlayingInstrumentText();
}

int32_t TMidiControlDeviceView::MaxVisiblePages() const {
  const int32_t extra = mpLinkedRow ? 1 : 0;
  // Rounds up like the automation view's MaxPages: the link row, if present, counts as one more
  // line beside the slots.
  return (DeviceEditor::kSlotRowsPerPage - (1 - extra) + kSlotCount) /
         DeviceEditor::kSlotRowsPerPage;
}

int32_t TMidiControlDeviceView::VisiblePages() const {
  return std::clamp(Control().VisiblePages().Value(), 1, MaxVisiblePages());
}

void TMidiControlDeviceView::UpdateVisiblePages() {
  LayoutFrame(LayOutSlotPages(mRows, mpLinkedRow.Get() != nullptr, VisiblePages(),
                              MaxVisiblePages(), *mpBodyColumn, *mpLeftArrow, *mpRightArrow),
              -1);
}

void TMidiControlDeviceView::OnConvertersChanged(TObservable* /*sender*/,
                                                 TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // The notice is not read for a slot, so all sliders fetch their converter again, including those
  // on pages not shown. A page that is opened later then already has the right value texts.
  for (int32_t i = 0; i < kSlotCount; ++i) {
    mValueSliders[size_t(i)]->SetValueConverter(
        Control().ControllerValue(i).EffectiveValueConverter());
  }
}

void TMidiControlDeviceView::OnPagesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) UpdateVisiblePages();
}

}  // namespace velmora
