#include "editors/device_editors/MidiCCDeviceEditors.h"

#include <algorithm>

#include "audio_io/Rewire.h"
#include "audio_io/midi/MidiIO.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "foundation/text/ValueText.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/ParameterConverters.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int32_t kSlotNameStyle = 26;
constexpr int32_t kSlotNameWidth = 74;
constexpr int32_t kNumberLabelWidth = 50;
constexpr int32_t kPageArrowWidth = 14;

TPtr<TValueConverter<int>> NewSpecialIntConverter(const TRange<int>& range, const char16_t* special,
                                                  const char16_t* display, const char16_t* parse) {
  return TPtr<TValueConverter<int>>(new TSpecialValueValueConverter<int>(
      range, TString(), TString(), -1, TString(special), TString(display), TString(parse)));
}

}  // namespace

// ---- TMidiCCDeviceChartView

TMidiCCDeviceChartView::TMidiCCDeviceChartView(TMidiCCDevice* device, int32_t slot)
    : mpDevice(device), mSlot(slot) {
  mpNameField = new TTextField(device->ControllerName(slot), kSlotNameStyle);
  mpNameField->SetSize(kSlotNameWidth, DeviceEditor::kLineHeight);
  mpNameField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TMidiCCDeviceChartView::OnEditStateChanged));
  const TRange<int> numbers{-1, 127};
  mpNumberBox = new TValueBox<int>(device->ControllerNumber(slot), numbers);
  mpNumberBox->SetValueConverter(NewSpecialIntConverter(numbers, u"Off", u"%d", u"%d"));
  mpNumberRow = new TViewPair(
      mpNameField, NewLabelledControl(TString(u"CC No."), mpNumberBox, kNumberLabelWidth), 0);
  AddChild(mpNumberRow);
  TLinkedViewValue<int>* menuValue =
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TMidiCCDeviceChartView::MenuIndex),
                                TLinkedSetter<int>(this, &TMidiCCDeviceChartView::SetMenuIndex));
  mpMenu = new TPopUpMenu(menuValue);
  mpMenu->EnablePopupSearch();
  mpMenu->SetSeparatorAfterFirst(true);
  mpMenu->SetSize(mpNumberRow->Width(), mpNumberRow->Height());
  AddChild(mpMenu);
  SetSize(mpMenu->Width(), mpMenu->Height());
  device->ControllerNumber(slot).AddObserver(this, &TMidiCCDeviceChartView::OnNumberChanged);
  device->mLinkedInstrument.AddObserver(this, &TMidiCCDeviceChartView::OnLinkChanged);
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

int TMidiCCDeviceChartView::MenuIndex() const {
  return mpDevice->ControllerNumber(mSlot).Value() + 1;
}

void TMidiCCDeviceChartView::SetMenuIndex(int index) {
  mpDevice->ControllerNumber(mSlot) = index - 1;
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

void TMidiCCDeviceChartView::RefreshControllers() {
  TStringList names;
  TVelmoraInstrument* instrument = mpDevice->LinkedInstrument();
  TRewireMaster* rewire = TRewireMaster::Instance();
  if (instrument && rewire && instrument->MidiGenerator().HasDeviceName()) {
    names = rewire->ControllerNamesOfChannel(instrument->MidiGenerator().DeviceName());
  }
  const bool named = names.Count() > 0;
  mpNumberRow->SetVisible(!named);
  mpMenu->SetVisible(named);
  if (named) {
    TStringList entries;
    entries.Append(TString(u"Off"));
    for (int32_t number = 0; number < names.Count(); ++number) {
      entries.Append(names[number].IsEmpty() ? TString(u"CC ") + IntToString(number)
                                             : names[number]);
    }
    mpMenu->SetEntries(entries);
  }
  mpDevice->UpdateControllerNames();
}

// ---- TMidiCCDeviceView

TMidiCCDeviceView::TMidiCCDeviceView(TMidiCCDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  if (!IsInSampleChain(*device)) {
    const TPtr<TRowRack> row = NewPlainRow();
    row->AddChild(NewLabel(TString(u"Linked Instrument:"), 120));
    const TRange<int> links{-1, 255};
    TPtr<TValueBox<int>> link(new TValueBox<int>(device->mLinkedInstrument, links));
    link->SetValueConverter(NewSpecialIntConverter(links, u"NA", u"%02X", u"%X"));
    row->AddChild(link);
    TConstLinkedViewValue<TString>* text = new TConstLinkedViewValue<TString>(
        this, TLinkedGetter<TString>(this, &TMidiCCDeviceView::LinkedInstrumentText));
    mpInstrumentText = new TTextView(*text, kTextColorBody, 0);
    mpInstrumentText->SetSize(200, DeviceEditor::kLineHeight);
    row->AddChild(mpInstrumentText);
    mpLinkedRow = row;
    rack->AddChild(row);
  }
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
  const TSurfaceSize arrow{kPageArrowWidth, DeviceEditor::kLineHeight};
  const TPtr<TRecolorableBitmap> left = LoadKeyedSkinIcon(TString(u"Icons/ArrowLeft.bmp"));
  mpLeftArrow = AddBitmapButton(
      *BodyView(), TPoint{}, arrow, left, left,
      [this] {
        TObservableBaseType<int>& pages = MidiCC().VisiblePages();
        if (pages.Value() >= 2) pages = pages.Value() - 1;
      },
      nullptr);
  const TPtr<TRecolorableBitmap> right = LoadKeyedSkinIcon(TString(u"Icons/ArrowRight.bmp"));
  mpRightArrow = AddBitmapButton(
      *BodyView(), TPoint{}, arrow, right, right,
      [this] {
        TObservableBaseType<int>& pages = MidiCC().VisiblePages();
        pages = pages.Value() + 1;
      },
      nullptr);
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
  const auto* song = dynamic_cast<const TVelmoraSong*>(Device()->DocumentRoot());
  const int index = MidiCC().mLinkedInstrument.Value();
  if (song && index >= 0 && index < song->InstrumentCount()) {
    auto* instrument = dynamic_cast<TVelmoraInstrument*>(song->Instrument(index));
    if (instrument &&
        (instrument->MidiGenerator().HasDeviceName() || instrument->ResolvedPluginDevice())) {
      return instrument->DisplayName();
    }
  }
  // Made once: the text is read on every refresh pass.
  static const TString sNoInstrument(u"No plugin or MIDI instr. selected");
  static const TString sNoRewireInstrument(u"No plugin, MIDI or ReWire instr. selected");
  const TRewireMaster* rewire = TRewireMaster::Instance();
  return rewire && rewire->IsOpen() ? sNoRewireInstrument : sNoInstrument;
}

int32_t TMidiCCDeviceView::ShownPages() const {
  return std::clamp(MidiCC().VisiblePages().Value(), 1, kMostPages);
}

void TMidiCCDeviceView::OnPagesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) LayOutPages();
}

void TMidiCCDeviceView::LayOutPages() {
  const int32_t pages = ShownPages();
  const int32_t linked = mpLinkedRow ? 1 : 0;
  for (int32_t slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    mpRows[slot]->SetVisible(slot + linked < pages * kRowsPerPage);
  }
  const int32_t width = pages * mpRows[0]->Width() + 4 * pages + 4;
  const int32_t height = mpBodyRack->Height();
  mpBodyRack->SetSize(width, height);
  mpLeftArrow->SetVisible(pages > 1);
  mpRightArrow->SetVisible(pages < kMostPages);
  int32_t frameWidth = width;
  if (pages > 1) {
    mpLeftArrow->SetPosition(width + 2, height + 8);
    frameWidth = width + 20;
  }
  if (pages < kMostPages) {
    mpRightArrow->SetPosition(pages > 1 ? width + 16 : width + 2, height + 8);
    frameWidth = pages > 1 ? width + 34 : width + 20;
  }
  LayoutFrame(frameWidth, -1);
}

}  // namespace velmora
