/*
 * Builds the editor body of the MIDI CC device, with a chart view and a value slider side by side
 * for each slot and the slot rows spread over pages. The device holds the state; the views write
 * to its observables and react to their notifications. An edited number or name makes the device
 * update its controller names, while a new link or a MIDI device rescan first chooses between
 * number row and chooser. The page arrows write the page count, and its observer lays the rows out
 * again.
 */
#include "editors/device_editors/MidiCCDeviceEditors.h"

#include <algorithm>

#include "audio_io/midi/MidiIO.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/InstrumentControlDeviceEditors.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

constexpr int32_t kSlotNameStyle = 26;
constexpr int32_t kSlotNameWidth = 74;
constexpr int32_t kNumberLabelWidth = 50;
// The link's box keeps a value box's own width.
constexpr int32_t kLinkBoxWidth = 60;

}  // namespace

// ---- TMidiCCDeviceChartView

TMidiCCDeviceChartView::TMidiCCDeviceChartView(TMidiCCDevice* device, int32_t slot)
    : mpDevice(device), mSlot(slot) {
  mpNameField = new TTextField(device->ControllerName(slot), kSlotNameStyle);
  mpNameField->SetSize(kSlotNameWidth, DeviceEditor::kLineHeight);
  mpNameField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TMidiCCDeviceChartView::OnEditStateChanged));
  mpNumberBox = NewControllerNumberBox(device->ControllerNumber(slot));
  mpNumberRow = new TViewPair(
      mpNameField, NewLabelledControl(TString(u"CC No."), mpNumberBox, kNumberLabelWidth), 0);
  AddChild(mpNumberRow);
  // The chooser gets the same observable as the number box, so the slot has one controller number
  // whichever of the two is showing.
  mpMenu = NewControllerChooser(this, device->ControllerNumber(slot));
  // Taking the row's size lets RefreshControllers swap the two without a new layout.
  mpMenu->SetSize(mpNumberRow->Width(), mpNumberRow->Height());
  AddChild(mpMenu);
  SetSize(mpMenu->Width(), mpMenu->Height());
  // Observers are added after the row and the menu exist, because OnLinkChanged also answers
  // kNotifyAttached and RefreshControllers dereferences both.
  device->ControllerNumber(slot).AddObserver(this, &TMidiCCDeviceChartView::OnNumberChanged);
  device->mLinkedInstrument.AddObserver(this, &TMidiCCDeviceChartView::OnLinkChanged);
  // Without a MIDI layer mMidiDevices stays empty, and the destructor then has nothing to detach
  // from.
  if (TMidiIO* midi = TMidiIO::Instance()) {
    mMidiDevices = &midi->DevicesChangedObservable();
    midi->DevicesChangedObservable().AddObserver(this,
                                                 &TMidiCCDeviceChartView::OnMidiDevicesChanged);
  }
}

TMidiCCDeviceChartView::~TMidiCCDeviceChartView() {
  mpDevice->ControllerNumber(mSlot).RemoveObserverObject(this);
  mpDevice->mLinkedInstrument.RemoveObserverObject(this);
  if (TObservable* devices = mMidiDevices.Get()) devices->RemoveObserverObject(this);
}

void TMidiCCDeviceChartView::OnNumberChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) mpDevice->UpdateControllerNames();
}

void TMidiCCDeviceChartView::OnLinkChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) RefreshControllers();
}

void TMidiCCDeviceChartView::OnMidiDevicesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RefreshControllers();
}

void TMidiCCDeviceChartView::OnEditStateChanged() { mpDevice->UpdateControllerNames(); }

// An empty entry list means there are no names to choose from. Exactly one of the row and the menu
// is visible afterwards, and the device's names are updated in both cases because the link behind
// them may have changed.
void TMidiCCDeviceChartView::RefreshControllers() {
  const TStringList entries = RewireControllerEntries(mpDevice->LinkedInstrument());
  const bool named = !entries.IsEmpty();
  mpNumberRow->SetVisible(!named);
  mpMenu->SetVisible(named);
  if (named) mpMenu->SetEntries(entries);
  mpDevice->UpdateControllerNames();
}

// ---- TMidiCCDeviceView

TMidiCCDeviceView::TMidiCCDeviceView(TMidiCCDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  // Inside a sample chain mpLinkedRow and mpInstrumentText stay null, and LayOutPages passes that
  // on as a flag.
  if (!IsInSampleChain(*device)) {
    TConstLinkedViewValue<TString>* text = new TConstLinkedViewValue<TString>(
        this, TLinkedGetter<TString>(this, &TMidiCCDeviceView::LinkedInstrumentText));
    mpInstrumentText = new TTextView(*text, kTextColorBody, 0);
    mpInstrumentText->SetSize(200, DeviceEditor::kLineHeight);
    mpLinkedRow =
        NewLinkedInstrumentRow(NewLabel(TString(u"Linked Instrument:"), 120),
                               device->mLinkedInstrument, kLinkBoxWidth, mpInstrumentText);
    rack->AddChild(mpLinkedRow);
  }
  // The chart must be child 0 and the slider child 1 of the row, because Chart and ValueSlider
  // cast by position. mpRows has 14 entries, so kSlotCount must not exceed that.
  for (int32_t slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    const TPtr<TRowRack> row = NewPlainRow();
    row->AddChild(TPtr<TView>(new TMidiCCDeviceChartView(device, slot)));
    TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(&device->ControllerValue(slot), 0));
    slider->SetLabel(TString(u"CC Value"));
    slider->SetValueWidth(40);
    slider->SetSliderLength(152);
    HideValueText(*slider);
    row->AddChild(slider);
    mpRows[slot] = row;
    rack->AddChild(row);
  }
  mpBodyRack = rack;
  InitFrame(rack->Width(), -1);
  AddBodyRack(*this, rack);
  mpLeftArrow = AddPageArrow(*BodyView(), u"Icons/ArrowLeft.bmp", [this] {
    TObservableBaseType<int>& pages = MidiCC().VisiblePages();
    // Stepping down stops at one page: 2 becomes 1, and 1 stays.
    if (pages.Value() >= 2) pages = pages.Value() - 1;
  });
  mpRightArrow = AddPageArrow(*BodyView(), u"Icons/ArrowRight.bmp", [this] {
    TObservableBaseType<int>& pages = MidiCC().VisiblePages();
    pages = pages.Value() + 1;
  });
  // Registered last, since LayOutPages needs the rows, the body rack and both arrows.
  device->VisiblePages().AddObserver(this, &TMidiCCDeviceView::OnPagesChanged);
}

TMidiCCDeviceView::~TMidiCCDeviceView() { MidiCC().VisiblePages().RemoveObserverObject(this); }

TMidiCCDevice& TMidiCCDeviceView::MidiCC() const { return static_cast<TMidiCCDevice&>(*Device()); }

TMidiCCDeviceChartView& TMidiCCDeviceView::Chart(int32_t slot) const {
  return static_cast<TMidiCCDeviceChartView&>(*mpRows[slot]->Children()[0]);
}

TFilterDeviceSlider& TMidiCCDeviceView::ValueSlider(int32_t slot) const {
  return static_cast<TFilterDeviceSlider&>(*mpRows[slot]->Children()[1]);
}

TString TMidiCCDeviceView::LinkedInstrumentText() const {
  if (TVelmoraInstrument* instrument = PlayingLinkedInstrument(MidiCC())) {
    return instrument->DisplayName();
  }
  return NoPlayingInstrumentText();
}

// Limits what is laid out without writing back to the device: a stored 0 shows one page and a
// stored 5 shows three.
int32_t TMidiCCDeviceView::ShownPages() const {
  return std::clamp(MidiCC().VisiblePages().Value(), 1, kMostPages);
}

void TMidiCCDeviceView::OnPagesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) LayOutPages();
}

// The result of LayOutSlotPages becomes the new frame width, so the editor grows and shrinks with
// the page count.
void TMidiCCDeviceView::LayOutPages() {
  LayoutFrame(LayOutSlotPages(mpRows, mpLinkedRow.Get() != nullptr, ShownPages(), kMostPages,
                              *mpBodyRack, *mpLeftArrow, *mpRightArrow),
              -1);
}

}  // namespace velmora
