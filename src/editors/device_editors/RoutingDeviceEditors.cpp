/*
 * Builds the bodies of the line input, ReWire input and send device views and keeps their menus
 * and meters in step with the model. Each constructor stacks rows in a rack, binds the controls to
 * the device's values and registers observers, whose handlers refill menus or update the meter;
 * the destructors take those observers off again. Receiver and ReWire device menus go through
 * linked getters and setters that translate between menu entries and model indices or names, so
 * the order of the entries must match the model's. ReWire lookups go through one replaceable
 * directory shared by the views.
 */
#include "editors/device_editors/RoutingDeviceEditors.h"

#include <cstdio>

#include "audio_io/AudioIO.h"
#include "audio_io/Rewire.h"
#include "devices/registry/routing/LineInDevice.h"
#include "devices/registry/routing/RewireInDevice.h"
#include "devices/registry/routing/SendDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "model/devices/DeviceChainPlace.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/MultiSendDevice.h"

namespace velmora {

namespace {

constexpr int32_t kMenuWidth = 242;
constexpr int32_t kReceiverMenuWidth = 164;
constexpr int32_t kModeButtonsWidth = 80;
constexpr int32_t kMeterWidth = 160;
constexpr int32_t kSendModeWidth = 241;
constexpr int32_t kStatusWidth = 300;
// Compared with the driver's ArchitectureType(). Both are negative, so the 0 used when there is no
// driver matches neither.
constexpr int32_t kRewireSlaveArchitecture = -1;
constexpr int32_t kPluginHostArchitecture = -2;
constexpr const char16_t* kNotAvailableMark = u" (N/A)";

// Pads to at least two digits: prefix "S" with 3 gives "S03", with 12 "S12", with 100 "S100".
// snprintf cuts off what does not fit the buffer, so prefixes have to stay short.
TString Numbered(const char* prefix, int32_t number) {
  char text[32];
  std::snprintf(text, sizeof(text), "%s%.2d", prefix, number);
  return TString(text);
}

// The menu works on the given value itself, so a choice reaches the model without a handler in the
// view.
TPtr<TPopUpMenu> NewValueMenu(TValue<int>* value, const char16_t* toolTip) {
  TPtr<TPopUpMenu> menu(new TPopUpMenu(value));
  menu->SetSize(kMenuWidth, DeviceEditor::kLineHeight);
  menu->SetToolTip(ExpandedText(toolTip));
  return menu;
}

// "Channel" (or "Device") and its menu.
TPtr<TRowRack> NewMenuRow(const char16_t* label, const TPtr<TPopUpMenu>& menu) {
  const TPtr<TRowRack> row = NewPlainRow(0);
  row->AddChild(NewLabel(TString(label)));
  row->AddChild(menu);
  return row;
}

// "Input": the channel buttons and the meter.
TPtr<TViewPair> NewInputRow(TObservableEnumBase& mode, const TPtr<TAudioMeterView>& meter) {
  const TPtr<TRowRack> row = NewPlainRow(2);
  TPtr<TSwitchButtonField<int>> buttons(new TSwitchButtonField<int>(mode));
  buttons->SetSize(kModeButtonsWidth, DeviceEditor::kLineHeight);
  row->AddChild(buttons);
  row->AddChild(meter);
  return NewLabelledControl(TString(u"Input"), row);
}

void AddVolumeAndPanning(TColumnRack& rack, TInputDevice& device) {
  rack.AddChild(TPtr<TView>(new TFilterDeviceSlider(&device.PanningParameter(), 0)));
  rack.AddChild(TPtr<TView>(new TFilterDeviceSlider(&device.VolumeParameter(), 0)));
}

// Meter callback. The owner is the pointer given to the meter in NewInputMeter and must be a
// TInputDevice* there, since the cast back from void* is unchecked.
void ReadInputLevels(void* owner, float* left, float* right, float* leftPeak, float* rightPeak,
                     bool* clipped) {
  static_cast<TInputDevice*>(owner)->MeterLevels(*left, *right, *leftPeak, *rightPeak, *clipped);
}

// Click callback with the same owner rule as ReadInputLevels; the position and flags do not matter
// for a reset.
void ResetInputPeaks(void* owner, int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  static_cast<TInputDevice*>(owner)->ResetMeterPeaks();
}

// Style 1 shows a bypassed device's meter.
void ShowActiveState(TAudioMeterView& meter, const TFilterDevice& device) {
  meter.SetMeterStyle(device.IsActive() ? 0 : 1);
}

// Serves the views as long as gpDirectory is null.
TRewireDeviceDirectory gMasterDirectory;
TRewireDeviceDirectory* gpDirectory = nullptr;

}  // namespace

// ---- receivers

TStringList ReceiverEntryNames(const TMultiSendDevice& device, TSendTrackNumbering numbering) {
  // The position in this list is the receiver index that TReceiverMenu stores. Unusable places are
  // therefore marked and not left out, and unnamed ones still get an entry.
  TStringList names;
  const TDeviceChainPlace place = device.OwnPlace();
  if (place.mKind == TDeviceChainPlace::kTrackChain) {
    // The sends follow the sequencer tracks and the master. With 8 sequencer tracks these are 0 to
    // 7, the master is 8 and the first send is 9.
    const int firstSend = place.mpSong->SequencerTrackCount() + 1;
    // Below 0 on a sequencer or the master track, which mark none.
    const int ownSend = place.mIndex - firstSend;
    const char* prefix = numbering == kSendTrackNumberSpaced ? "S " : "S";
    for (int i = firstSend; i < place.mpSong->TrackCount(); ++i) {
      const TTrack* pTrack = place.mpSong->Track(i);
      TString name = pTrack ? pTrack->Name() : TString();
      // A missing track counts as unnamed and gets its number, which starts at 1 for the first
      // send, so the entries after it keep their index.
      if (name.IsEmpty()) name = Numbered(prefix, i - firstSend + 1);
      // Marks the device's own send and those before it. With the first send at 9 and the device
      // on track 10, ownSend is 1: entries 0 and 1 are marked and entry 2 is the first without a
      // mark. On track 3 ownSend is -6 and nothing is marked.
      if (i - firstSend <= ownSend) name.Append(TString(kNotAvailableMark));
      names.Append(name);
    }
  } else if (place.mKind == TDeviceChainPlace::kEffectChain) {
    // The same rule for effect chains, whose indices start at 0 and need no offset: a device in
    // chain 1 sees chains 0 and 1 marked. The fallback number is again one higher than the index,
    // so chain 0 reads "FX Chain 01".
    for (int i = 0; i < place.mpOwner->DeviceChainCount(); ++i) {
      const TObservableBaseType<TString>* pName = place.mpOwner->DeviceChainName(i);
      TString name = pName ? pName->Value() : TString();
      if (name.IsEmpty()) name = Numbered("FX Chain ", i + 1);
      if (i <= place.mIndex) name.Append(TString(kNotAvailableMark));
      names.Append(name);
    }
  }
  return names;
}

// Has to agree with the length of ReceiverEntryNames, because SetReceiverEntry uses this count to
// decide whether an entry names a receiver.
int32_t ReceiverChoiceCount(const TMultiSendDevice& device) {
  const TDeviceChainPlace place = device.OwnPlace();
  // The minus 1 takes out the master, which is no receiver.
  if (place.mKind == TDeviceChainPlace::kTrackChain)
    return place.mpSong->MasterAndSendTrackCount() - 1;
  if (place.mKind == TDeviceChainPlace::kEffectChain) return place.mpOwner->DeviceChainCount();
  return 0;
}

// ---- TReceiverMenu

TReceiverMenu::TReceiverMenu(TMultiSendDevice* device, int32_t output,
                             TSendTrackNumbering numbering, int32_t width)
    : mpDevice(device), mOutput(output), mNumbering(numbering) {
  // The menu holds no choice of its own: it reads and writes the output's receiver parameter
  // through these two methods.
  SetValue(new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TReceiverMenu::ReceiverEntry),
                                     TLinkedSetter<int>(this, &TReceiverMenu::SetReceiverEntry)));
  SetSize(width, DeviceEditor::kLineHeight);
  TFilterDeviceParameter* receiver = &Output().ReceiverParameter();
  SetOverlayView(TPtr<TView>(new TMidiMappingFrame(receiver)));
  // The handler captures its own pointer to the parameter, so it does not have to reach through
  // the menu or the device when it runs.
  const TPtr<TFilterDeviceParameter> kept(receiver);
  SetSelectHandler([kept](bool rightButton) {
    // An index of -1 means no receiver is chosen, and then there is no gesture to report.
    if (kept->IndexValue() != -1) NotifyParameterGesture(kept.Get(), rightButton);
  });
}

TMultiSendDeviceOutput& TReceiverMenu::Output() const { return mpDevice->Output(mOutput); }

// Must run again whenever tracks or chains are added, removed, renamed or moved, as the names and
// marks are worked out only here.
void TReceiverMenu::Rebuild() { SetEntries(ReceiverEntryNames(*mpDevice, mNumbering)); }

int32_t TReceiverMenu::ReceiverEntry() const { return Output().ReceiverIndex(); }

void TReceiverMenu::SetReceiverEntry(int32_t entry) {
  const bool listed = entry >= 0 && entry < ReceiverChoiceCount(*mpDevice);
  Output().ReceiverParameter().SetValue(listed ? float(entry) : -1.0f);
}

// ---- the ReWire directory

bool TRewireDeviceDirectory::IsOpen() const {
  const TRewireMaster* pMaster = TRewireMaster::Instance();
  return pMaster && pMaster->IsOpen();
}

// Without a master the count is 0, which keeps loops over the devices from calling DeviceName.
int32_t TRewireDeviceDirectory::DeviceCount() const {
  const TRewireMaster* pMaster = TRewireMaster::Instance();
  return pMaster ? pMaster->DeviceCount() : 0;
}

// Needs an existing master and an index below DeviceCount(); callers check the count first.
TString TRewireDeviceDirectory::DeviceName(int32_t index) const {
  return TRewireMaster::Instance()->DeviceName(index);
}

// The master publishes no channel names of its own.
TStringList TRewireDeviceDirectory::ChannelNames(int32_t /*device*/) const { return TStringList(); }

// Compares whole names, and the first match wins when two devices share one. It goes through the
// virtual methods, so it also works on a directory set in place of the master's.
int32_t TRewireDeviceDirectory::IndexOfName(const TString& name) const {
  if (name.IsEmpty()) return -1;
  for (int32_t i = 0; i < DeviceCount(); ++i) {
    if (DeviceName(i) == name) return i;
  }
  return -1;
}

TRewireDeviceDirectory& RewireDeviceDirectory() {
  return gpDirectory ? *gpDirectory : gMasterDirectory;
}

// Only the pointer is kept: the caller owns the directory and must put null back before destroying
// it. Views already built are not told and read the new directory at their next refresh.
void SetRewireDeviceDirectory(TRewireDeviceDirectory* directory) { gpDirectory = directory; }

// ---- meters

int32_t MeterChannelsOfMixMode(int32_t mode) {
  if (mode == TAudioTypes::kChannelLeft) return TAudioMeterView::kChannelsLeft;
  if (mode == TAudioTypes::kChannelRight) return TAudioMeterView::kChannelsRight;
  return TAudioMeterView::kChannelsBoth;
}

// The device is handed over as a plain TInputDevice*, the type both callbacks cast back to, so it
// has to outlive the meter.
TPtr<TAudioMeterView> NewInputMeter(TInputDevice* device) {
  TPtr<TAudioMeterView> meter(
      new TAudioMeterView(&ReadInputLevels, nullptr, &ResetInputPeaks, device, nullptr));
  meter->SetSize(kMeterWidth, DeviceEditor::kLineHeight);
  // Sets the starting style, as the views' OnActiveChanged handlers run only on later changes.
  ShowActiveState(*meter, *device);
  return meter;
}

// ---- TLineInDeviceView

TLineInDeviceView::TLineInDeviceView(TLineInDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewFixedBodyRack();
  // Kept so that RefreshLatencyVisibility can lay out the rows again.
  mpRack = rack;
  mpChannelMenu = NewValueMenu(&device->mInputChannel,
                               u"Specify the channel you want to route into $MProductString.");
  rack->AddChild(NewMenuRow(u"Channel", mpChannelMenu));

  mpMeter = NewInputMeter(device);
  mpMeter->EnableModeMenu();
  rack->AddChild(NewInputRow(device->mInputChannelMode, mpMeter));

  const TPtr<TPopUpMenu> latency = NewEnumerationPopUpMenu(device->mInputLatencyMode);
  latency->SetSize(kMenuWidth, DeviceEditor::kLineHeight);
  latency->SetToolTip(ExpandedText(
      u"Specify the signal's source, which is important for the latency handling:\n'Live "
      u"Recording': the signal comes from an external source like a guitar or recorded "
      u"voice.\n'MIDI Return': the signal comes from a $MProductString triggered (soft)synth "
      u"that is routed back into $MProductString."));
  // The label and menu are kept as one pair so that they are hidden and shown together.
  mpLatencyPair = NewLabelledControl(TString(u"Latency"), latency);
  rack->AddChild(mpLatencyPair);
  AddVolumeAndPanning(*rack, *device);

  // Reads the rack's width, so it comes after all rows have been added.
  InitFrame(rack->Width(), -1);
  AddBodyRack(*this, rack);

  // There may be no audio system; then no device changes are observed and the destructor makes the
  // same check.
  if (TAudioIO* pAudio = TAudioIO::Instance())
    pAudio->DeviceChangeObservable().AddObserver(this, &TLineInDeviceView::OnAudioDeviceChanged);
  device->IsActiveParameter()->GuiValueObservable().AddObserver(
      this, &TLineInDeviceView::OnActiveChanged);
  device->mInputChannelMode.AddObserver(this, &TLineInDeviceView::OnChannelModeChanged);
  // The observer reports only later changes, so the current mode is applied by hand.
  mpMeter->SetChannels(
      TAudioMeterView::TChannels(MeterChannelsOfMixMode(device->mInputChannelMode.Value())));
  // Both refreshes use members set above: the channel menu, the latency pair and the rack.
  RefreshChannelMenu();
  RefreshLatencyVisibility();
}

// Takes off each observer the constructor added, so that the audio system and the device do not
// call into a destroyed view.
TLineInDeviceView::~TLineInDeviceView() {
  if (TAudioIO* pAudio = TAudioIO::Instance())
    pAudio->DeviceChangeObservable().RemoveObserverObject(this);
  LineIn().IsActiveParameter()->GuiValueObservable().RemoveObserverObject(this);
  LineIn().mInputChannelMode.RemoveObserverObject(this);
}

// The cast holds because the constructor accepts only a TLineInDevice and passes it to the base
// class.
TLineInDevice& TLineInDeviceView::LineIn() const { return static_cast<TLineInDevice&>(*Device()); }

// Finds the first reason why there is nothing to choose and shows it as the caption over an empty
// list. Only a running driver with a selected input device and at least one pair fills the list.
void TLineInDeviceView::RefreshChannelMenu() {
  const TAudioIO* pAudio = TAudioIO::Instance();
  TAudioIOArchitecture* pDriver = pAudio ? pAudio->CurrentDriver() : nullptr;
  TStringList pairs;
  const char16_t* caption = u"No recording input channels available";
  if (!pDriver || !pDriver->IsRunning()) {
    caption = u"Recording device is disabled";
  } else if (pDriver->InputDeviceIndex() < 0) {
    // With no input devices at all the first caption stands, since there is nothing to select in
    // the prefs.
    if (pDriver->NumInputDevices() > 0) caption = u"Select a recording device in the prefs";
  } else if (pDriver->NumInputPairs() > 0) {
    caption = u"None";
    // Entry and pair index are the same, so the channel value bound to the menu is the pair index.
    for (int32_t pair = 0; pair < pDriver->NumInputPairs(); ++pair)
      pairs.Append(pDriver->InputPairName(pair));
  }
  mpChannelMenu->SetNoEntryText(TString(caption));
  mpChannelMenu->SetEntries(pairs);
}

void TLineInDeviceView::RefreshLatencyVisibility() {
  const TAudioIO* pAudio = TAudioIO::Instance();
  const TAudioIOArchitecture* pDriver = pAudio ? pAudio->CurrentDriver() : nullptr;
  // Without a driver the type is 0, so the latency row stays visible.
  const int32_t type = pDriver ? pDriver->ArchitectureType() : 0;
  const bool visible = type != kRewireSlaveArchitecture && type != kPluginHostArchitecture;
  // Lays out the rack only when the visibility really changes.
  if (mpLatencyPair->IsVisible() == visible) return;
  mpLatencyPair->SetVisible(visible);
  // mpRack is held as a TView, but the constructor put a column rack in it, which this cast relies
  // on.
  static_cast<TRackView&>(*mpRack).Layout();
}

// Other kinds of notification are ignored, so the menus are read again only once the new driver
// state is in place.
void TLineInDeviceView::OnAudioDeviceChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  RefreshChannelMenu();
  RefreshLatencyVisibility();
}

void TLineInDeviceView::OnActiveChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) ShowActiveState(*mpMeter, LineIn());
}

void TLineInDeviceView::OnChannelModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange)
    mpMeter->SetChannels(
        TAudioMeterView::TChannels(MeterChannelsOfMixMode(LineIn().mInputChannelMode.Value())));
}

// ---- TRewireInDeviceView

TRewireInDeviceView::TRewireInDeviceView(TRewireInDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewFixedBodyRack();
  mpDeviceMenu = NewValueMenu(
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TRewireInDeviceView::DeviceEntry),
                                TLinkedSetter<int>(this, &TRewireInDeviceView::SetDeviceEntry)),
      u"Specify the ReWire device that you want to route into $MProductString.");
  // Sets entry 0, "None", apart from the devices.
  mpDeviceMenu->SetSeparatorAfterFirst(true);
  rack->AddChild(NewMenuRow(u"Device", mpDeviceMenu));
  mpChannelMenu = NewValueMenu(&device->mChannelIndex, u"Specify the ReWire device channel.");
  rack->AddChild(NewMenuRow(u"Channel", mpChannelMenu));
  mpMeter = NewInputMeter(device);
  rack->AddChild(NewInputRow(device->mChannelMode, mpMeter));
  AddVolumeAndPanning(*rack, *device);

  InitFrame(rack->Width(), -1);
  AddBodyRack(*this, rack);

  RefreshDeviceMenu();
  RefreshChannelMenu();
  const TRewireDeviceDirectory& directory = RewireDeviceDirectory();
  if (directory.IsOpen() && directory.DeviceCount() > 0)
    mpDeviceMenu->SetNoEntryText(TString(u"Select a ReWire Device"));
  device->IsActiveParameter()->GuiValueObservable().AddObserver(
      this, &TRewireInDeviceView::OnActiveChanged);
  device->mDeviceName.AddObserver(this, &TRewireInDeviceView::OnDeviceNameChanged);
  device->mChannelMode.AddObserver(this, &TRewireInDeviceView::OnChannelModeChanged);
  mpMeter->SetChannels(
      TAudioMeterView::TChannels(MeterChannelsOfMixMode(device->mChannelMode.Value())));
}

TRewireInDeviceView::~TRewireInDeviceView() {
  RewireIn().IsActiveParameter()->GuiValueObservable().RemoveObserverObject(this);
  RewireIn().mDeviceName.RemoveObserverObject(this);
  RewireIn().mChannelMode.RemoveObserverObject(this);
}

TRewireInDevice& TRewireInDeviceView::RewireIn() const {
  return static_cast<TRewireInDevice&>(*Device());
}

// The third device has index 2 and gives entry 3. An empty name gives -1 as well as an unknown
// one, so in both cases the menu falls back on the caption set in RefreshDeviceMenu.
int32_t TRewireInDeviceView::DeviceEntry() const {
  const int32_t index = RewireDeviceDirectory().IndexOfName(RewireIn().mDeviceName.Value());
  return index < 0 ? -1 : index + 1;
}

void TRewireInDeviceView::SetDeviceEntry(int32_t entry) {
  const TRewireDeviceDirectory& directory = RewireDeviceDirectory();
  TRewireInDevice& device = RewireIn();
  // Undoes the shift made by "None": entry 3 is device 2, while entries 0 and -1 become negative
  // and clear the device below.
  const int32_t index = entry - 1;
  if (index >= 0 && index < directory.DeviceCount()) {
    // The channel goes back to 0 before the name changes, because setting the name runs
    // OnDeviceNameChanged, which fills the channel menu for the new device. An index left from the
    // old device would then meet the new list.
    device.mChannelIndex = 0;
    device.mDeviceName = directory.DeviceName(index);
  } else {
    device.mDeviceName = TString();
    device.mChannelIndex = 0;
  }
}

void TRewireInDeviceView::RefreshDeviceMenu() {
  const TRewireDeviceDirectory& directory = RewireDeviceDirectory();
  TStringList names;
  // A closed master leaves the menu without entries, not even "None", so the caption is all it
  // shows.
  if (!directory.IsOpen()) {
    mpDeviceMenu->SetNoEntryText(TString(u"No Rewire devices available"));
    mpDeviceMenu->SetEntries(names);
    return;
  }
  // Takes entry 0 and moves every device up by one, which DeviceEntry and SetDeviceEntry count on.
  names.Append(TString(u"None"));
  for (int32_t i = 0; i < directory.DeviceCount(); ++i) names.Append(directory.DeviceName(i));
  const TString& name = RewireIn().mDeviceName.Value();
  // A stored name that the directory lacks stays readable, for example as "(N/A) Synth", and is
  // not cleared from the device. Otherwise the caption matches the "None" entry.
  mpDeviceMenu->SetNoEntryText(!name.IsEmpty() && directory.IndexOfName(name) < 0
                                   ? TString(u"(N/A) ") + name
                                   : TString(u"None"));
  mpDeviceMenu->SetEntries(names);
}

// The list is empty when the directory is closed, the name is empty or no device has it. It
// otherwise holds what the directory's ChannelNames returns, which is nothing for the base class.
void TRewireInDeviceView::RefreshChannelMenu() {
  const TRewireDeviceDirectory& directory = RewireDeviceDirectory();
  const int32_t index =
      directory.IsOpen() ? directory.IndexOfName(RewireIn().mDeviceName.Value()) : -1;
  mpChannelMenu->SetEntries(index >= 0 ? directory.ChannelNames(index) : TStringList());
}

// Runs for a choice in the menu and for a change made elsewhere in the model alike. Both menus
// depend on the name: one for its caption, the other for its list.
void TRewireInDeviceView::OnDeviceNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  RefreshDeviceMenu();
  RefreshChannelMenu();
}

void TRewireInDeviceView::OnActiveChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) ShowActiveState(*mpMeter, RewireIn());
}

void TRewireInDeviceView::OnChannelModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange)
    mpMeter->SetChannels(
        TAudioMeterView::TChannels(MeterChannelsOfMixMode(RewireIn().mChannelMode.Value())));
}

// ---- TSendDeviceView

TSendDeviceView::TSendDeviceView(TSendDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  // This view edits output 0 only; the receiver menu below is given the same index.
  TMultiSendDeviceOutput& output = device->Output(0);

  TPtr<TSwitchButton<bool>> mode(
      new TSwitchButton<bool>(output.MuteSourceObservable(), kSwitchSideBySide));
  mode->SetTexts(TString(u"Mute Source"), TString(u"Keep Source"));
  mode->SetSize(kSendModeWidth, DeviceEditor::kLineHeight);
  mpModeSwitch = mode;
  rack->AddChild(NewLabelledControl(TString(u"Mode"), mode));
  rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(&output.AmountParameter(), 0)));
  rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(&output.PanningParameter(), 0)));

  mpReceiverMenu = new TReceiverMenu(device, 0, kSendTrackNumberTight, kReceiverMenuWidth);
  const TPtr<TRowRack> receiverRow = NewPlainRow(0);
  receiverRow->AddChild(mpReceiverMenu);
  receiverRow->AddChild(NewIndicatorRack(&output.ReceiverParameter()));
  rack->AddChild(NewLabelledControl(TString(u"Receiver"), receiverRow));

  // Bound to the output's warning text itself, so this view needs no handler for it.
  mpStatusLine = new TTextView(output.WarningObservable(), kTextColorBody, 1);
  mpStatusLine->SetSize(kStatusWidth, DeviceEditor::kLineHeight);
  rack->AddChild(mpStatusLine);

  InitFrame(rack->Width(), -1);
  AddBodyRack(*this, rack);
  device->TargetsChangedBang().AddObserver(this, &TSendDeviceView::OnReceiversChanged);
  // The menu's constructor leaves its list empty, so the first fill happens here.
  mpReceiverMenu->Rebuild();
}

// The counterpart of the AddObserver call in the constructor; without it a later change of targets
// would call a destroyed view.
TSendDeviceView::~TSendDeviceView() {
  static_cast<TMultiSendDevice&>(*Device()).TargetsChangedBang().RemoveObserverObject(this);
}

// Renews the "(N/A)" marks together with the names, as both follow from where the device now sits.
void TSendDeviceView::OnReceiversChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) mpReceiverMenu->Rebuild();
}

}  // namespace velmora
