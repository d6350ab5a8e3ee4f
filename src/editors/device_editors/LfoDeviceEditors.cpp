/*
 * Builds and runs the body of the LFO device: a column of target choosers and sliders, a panel of
 * waveform buttons with a meter, and an envelope panel shown only while the custom waveform is
 * chosen. The constructor creates all views before it attaches observers, and from then on changes
 * to type, selection, title, focus lock and ticks per line arrive as notifications that adjust the
 * views. The external envelope editor is one shared instance, so the code checks whether it is
 * visible, or which envelope it shows, before it retargets, renames or hides it in response to a
 * notification. Presets are copied between the device's envelope and slots in the preferences. The
 * destructor detaches what the constructor attached.
 */
#include "editors/device_editors/LfoDeviceEditors.h"

#include <algorithm>

#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "devices/registry/meta/LfoDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeToolbarView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int32_t kLfoColumnWrap = 90;
constexpr int32_t kLfoValueWidth = 72;
constexpr int32_t kWaveButtonWidth = 52;
constexpr int32_t kWaveFieldHeight = 90;
constexpr int32_t kWaveIndicatorSize = 14;
constexpr int32_t kPanelControlWidth = 60;
constexpr int32_t kLfoEnvelopeWidth = 176;
constexpr int32_t kLfoEnvelopeHeight = 112;
constexpr int32_t kWavePanelBackground = 11;
constexpr int32_t kEnvelopeBackground = 2;

const char16_t* const kWaveIcons[] = {u"Icons/LFO_Sin.bmp", u"Icons/LFO_Saw.bmp",
                                      u"Icons/LFO_Pulse.bmp", u"Icons/LFO_Rand.bmp"};

TPtr<TView> LfoSpacer(int32_t width, int32_t height) {
  TPtr<TView> spacer(new TView());
  spacer->SetSize(width, height);
  return spacer;
}

// 60, or wider when the font leaves "Ext. Editor" no room.
int32_t PanelControlWidth() {
  // The 14 is added to the text width before comparing: a text of 40 gives 54, so 60 wins, while a
  // text of 50 gives 64.
  return std::max(kPanelControlWidth,
                  TextWidthInRole(ExpandedText(u"Ext. Editor"), TFontRole::kStandard) + 14);
}

// Returns the control it was given, so a call can wrap a construction inside AddChild. A null tool
// tip leaves the control's tool tip untouched.
template <typename TControlType>
TPtr<TControlType> PanelSized(const TPtr<TControlType>& control, const char16_t* toolTip) {
  control->SetSize(PanelControlWidth(), DeviceEditor::kLineHeight);
  if (toolTip) control->SetToolTip(ExpandedText(toolTip));
  return control;
}

TPtr<TSwitchButton<bool>> PanelSwitch(TValue<bool>& value, const char16_t* caption,
                                      const char16_t* toolTip) {
  // The switch is built on the caller's value by reference, and both of its states get the same
  // caption.
  TPtr<TSwitchButton<bool>> toggle(new TSwitchButton<bool>(value, kSwitchIconRounded));
  toggle->SetTexts(ExpandedText(caption), ExpandedText(caption));
  return PanelSized(toggle, toolTip);
}

TPtr<TButtonField> NewPresetField() {
  // Each field holds three buttons; two of them together cover slots 1 to 6.
  TPtr<TButtonField> field(new TButtonField(3, false));
  field->SetSize(PanelControlWidth(), DeviceEditor::kLineHeight);
  return field;
}

}  // namespace

// The order matters: racks are filled first because the frame and the panel positions are computed
// from their widths, and observers come last because their handlers use the finished views.
TLfoDeviceView::TLfoDeviceView(TLfoDevice* device) : TMetaDeviceView(device) {
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();

  mpLfoColumn = NewShortBodyRack();
  mpLfoColumn->AddChild(LfoSpacer(18, 9));
  mpLfoColumn->AddChild(CreateDestinationRow());
  mpLfoColumn->AddChild(LfoSpacer(18, 9));
  // The order of this list is the order of the sliders on screen. The frequency slider is kept
  // because OnTicksPerLineChanged must refresh its caption later.
  for (TFilterDeviceParameter* parameter :
       {device->mpAmplitude.Get(), device->mpOffset.Get(), device->mpFrequency.Get()}) {
    TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(parameter, 0));
    slider->SetValueWidth(kLfoValueWidth);
    mpLfoColumn->AddChild(slider);
    if (parameter == device->mpOffset.Get()) mpOffsetSlider = slider;
    if (parameter == device->mpFrequency.Get()) mpFrequencySlider = slider;
  }

  // The wave panel: reset over the waveform buttons, beside the meter.
  mpWavePanel = new TRowRack();
  mpWavePanel->SetBackgroundStyle(kWavePanelBackground);
  mpWavePanel->SetMargin(2);
  mpWavePanel->SetSpacing(0, 0);
  TPtr<TColumnRack> waveColumn(new TColumnRack());
  waveColumn->SetMargin(0);
  waveColumn->SetSpacing(0, 0);
  waveColumn->AddChild(NewLabelledControl(
      TString(), NewParameterResetButton(device->mpReset.Get(), kWaveButtonWidth), 14));
  waveColumn->AddChild(LfoSpacer(18, 4));
  TPtr<TColumnRack> indicator(new TColumnRack());
  // The margin is 90 - 14 = 76, so margin and indicator together are exactly as high as the button
  // field beside them.
  indicator->SetMargins(0, 0, kWaveFieldHeight - kWaveIndicatorSize, 0);
  indicator->SetSpacing(0, 0);
  indicator->AddChild(NewIndicator(device->mpType.Get(), kWaveIndicatorSize, kWaveIndicatorSize));
  TStringList captions;
  // The first four buttons get empty captions because they carry icons instead; the fifth has only
  // its text. The loop that sets the icons must cover the same four indexes.
  for (int i = 0; i < 4; ++i) captions.Append(TString());
  captions.Append(TString(u"Custom"));
  TPtr<TFilterDeviceSwitchButtonField> waves(
      new TFilterDeviceSwitchButtonField(device->mpType.Get(), captions, true));
  waves->SetSize(kWaveButtonWidth, kWaveFieldHeight);
  for (int32_t i = 0; i < 4; ++i) SetButtonIcon(*waves, i, kWaveIcons[i]);
  waveColumn->AddChild(
      TPtr<TView>(new TViewPair(TPtr<TView>(indicator.Get()), TPtr<TView>(waves.Get()), 0)));
  mpWavePanel->AddChild(
      TPtr<TView>(new TViewPair(TPtr<TView>(waveColumn.Get()), CreateMeterRow(), 0)));

  // The envelope panel.
  mpEnvelopePanel = new TRowRack();
  mpEnvelopePanel->SetMargins(2, 0, 0, 0);
  mpEnvelopePanel->SetSpacing(2, 0);
  TPtr<TColumnRack> envelopeColumn(new TColumnRack());
  envelopeColumn->SetBackgroundStyle(kEnvelopeBackground);
  envelopeColumn->SetMargin(2);
  envelopeColumn->SetSpacing(0, 0);
  mpEnvelopeView = new TEnvelopeView(false);
  mpEnvelopeView->SetSize(kLfoEnvelopeWidth, kLfoEnvelopeHeight);
  mpEnvelopeView->SetTitle(ExpandedText(u"LFO Device Automation"));
  mpEnvelopeView->SetEnvelope(device->mpCustomEnvelope.Get(), TString());
  // Without preferences the inner condition is false, so the envelope view takes all keys, just as
  // it does with the focus lock off. OnFocusLockChanged repeats this expression.
  mpEnvelopeView->SetConsumesAllKeys(!(prefs && prefs->mLockFocusToMiddleFrame.Value()));
  mpEnvelopeView->SetTimeGrid(1.0f, 4.0f);
  // The view is handed over as a bare context pointer that PlayingPositions casts back, so the
  // hook has to be cleared before this view goes.
  mpEnvelopeView->SetPlayingPositionsProvider(&TLfoDeviceView::PlayingPositions, this);
  mpEnvelopeView->SetShowsFullLength(true);
  // The same limits as the length box below, so that both ways of changing the length agree.
  mpEnvelopeView->SetLengthRange(TRange<int32_t>{1, 1024});
  envelopeColumn->AddChild(mpEnvelopeView);
  mpEnvelopePanel->AddChild(envelopeColumn);

  TPtr<TColumnRack> settings(new TColumnRack());
  settings->SetMargin(0);
  settings->SetSpacing(0, 0);
  TEnvelope& envelope = *device->mpCustomEnvelope;
  TPtr<TPopUpMenu> playMode = PanelSized(NewEnumerationPopUpMenu(envelope.PlayModeObservable()),
                                         u"Sets the interpolation mode for the custom envelope.");
  settings->AddChild(playMode);
  TPtr<TValueBox<int>> length = PanelSized(
      TPtr<TValueBox<int>>(new TValueBox<int>(envelope.LengthObservable(), TRange<int>{1, 1024})),
      u"Sets the number of points (grid) of the custom envelope.\n"
      u"Set this to the frequency amount (LPC) to get one point for each pattern line.");
  settings->AddChild(length);
  settings->AddChild(
      PanelSwitch(device->mCustomEnvelopeOneShot, u"One Shot",
                  u"Enable this option to run the custom envelope only once until the LFO gets a "
                  u"new reset command."));
  // The switch keeps no state of its own here: reading asks ExternalEditorVisible and writing
  // calls SetExternalEditorVisible.
  auto* external = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TLfoDeviceView::ExternalEditorVisible),
      TLinkedSetter<bool>(this, &TLfoDeviceView::SetExternalEditorVisible));
  settings->AddChild(
      PanelSwitch(*external, u"Ext. Editor", u"Open/close the external envelope editor."));
  settings->AddChild(LfoSpacer(8, 8));
  mpPresetButtons1 = NewPresetField();
  mpPresetButtons4 = NewPresetField();
  // Button indexes start at 0 and slots at 1, so index 2 is slot 3 in the first field and slot 6
  // in the second. A left click recalls and a right click stores.
  mpPresetButtons1->SetClickHandler([this](int32_t index) { RecallPreset(index + 1); });
  mpPresetButtons1->SetRightClickHandler([this](int32_t index) { StorePreset(index + 1); });
  mpPresetButtons4->SetClickHandler([this](int32_t index) { RecallPreset(index + 4); });
  mpPresetButtons4->SetRightClickHandler([this](int32_t index) { StorePreset(index + 4); });
  settings->AddChild(mpPresetButtons1);
  settings->AddChild(mpPresetButtons4);
  mpEnvelopePanel->AddChild(settings);

  // The frame starts with room for the envelope panel whatever the type is; UpdateEnvelopePanel
  // narrows it when the type is not custom. The sums must match those in LayOutFrameForPanel.
  InitFrame(mpLfoColumn->Width() + mpWavePanel->Width() + mpEnvelopePanel->Width() + 4,
            mpLfoColumn->Width() - 86);
  AddBodyRack(*this, mpLfoColumn);
  mpWavePanel->SetPosition(mpLfoColumn->Width(), 4);
  AddBodyView(mpWavePanel);
  // The envelope panel sits rightmost, so hiding it only shortens the frame and neither of the
  // other two parts has to move.
  mpEnvelopePanel->SetPosition(mpLfoColumn->Width() + mpWavePanel->Width(), 4);
  AddBodyView(mpEnvelopePanel);

  // OnTypeChanged also acts on the attach notification, so both panels must be in place by now.
  device->mpType->GuiValueObservable().AddObserver(this, &TLfoDeviceView::OnTypeChanged);
  if (prefs) prefs->mLockFocusToMiddleFrame.AddObserver(this, &TLfoDeviceView::OnFocusLockChanged);
  device->IsSelectedObservable().AddObserver(this, &TLfoDeviceView::OnSelectedChanged);
  device->TitleChangedBang().AddObserver(this, &TLfoDeviceView::OnTitleChanged);
  // Lines per cycle count the song's ticks per line.
  if (TVelmoraSong* song = CurrentSong()) {
    // The observed object is remembered so that the destructor detaches from this one, without
    // asking for the current song again.
    mTicksPerLine = &song->GlobalSongData()->TicksPerLine();
    mTicksPerLine->AddObserver(this, &TLfoDeviceView::OnTicksPerLineChanged);
  }
  RefreshTargetChoosers();
  RefreshEffectChoosers();
  RefreshParameterChoosers();
  UpdatePresetButtons();
}

// Observers are removed while the device is still reachable through Lfo(). Preferences and ticks
// are checked again, since either may be absent.
TLfoDeviceView::~TLfoDeviceView() {
  TLfoDevice& device = Lfo();
  device.mpType->GuiValueObservable().RemoveObserver(this, &TLfoDeviceView::OnTypeChanged);
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance()) {
    prefs->mLockFocusToMiddleFrame.RemoveObserver(this, &TLfoDeviceView::OnFocusLockChanged);
  }
  device.IsSelectedObservable().RemoveObserver(this, &TLfoDeviceView::OnSelectedChanged);
  device.TitleChangedBang().RemoveObserver(this, &TLfoDeviceView::OnTitleChanged);
  if (TObservableBaseType<int>* ticks = mTicksPerLine.Get()) ticks->RemoveObserverObject(this);
  // Shown or not (another tab, a hidden dialog): an editor left on the
  // envelope would edit it outside the song.
  if (TExternalEnvelopeView* external = TExternalEnvelopeView::Instance()) {
    external->Release(mpEnvelopeView->SelectedEnvelope());
  }
  // The envelope view may outlive this view in a holder; its hook must not.
  mpEnvelopeView->SetPlayingPositionsProvider(nullptr, nullptr);
}

// The cast holds because the constructor accepts only a TLfoDevice and passes it on to the base
// class.
TLfoDevice& TLfoDeviceView::Lfo() const { return static_cast<TLfoDevice&>(MetaDevice()); }

bool TLfoDeviceView::IsCustom() const {
  // The parameter value is a float, so adding 0.5 before truncating rounds it: 3.9999 becomes
  // 4.4999 and then 4, where plain truncation would give 3.
  return int32_t(Lfo().mpType->GuiValueObservable().Value() + 0.5f) == TLfoDevice::kCustom;
}

// A hidden panel counts as width 0; the other terms stay the same in both states.
void TLfoDeviceView::LayOutFrameForPanel(bool withPanel) {
  const int32_t panel = withPanel ? mpEnvelopePanel->Width() : 0;
  LayoutFrame(mpLfoColumn->Width() + mpWavePanel->Width() + panel + 4, mpLfoColumn->Width() - 86);
}

// For the custom type the panel appears and an open external editor switches to this envelope. For
// other types the external editor is hidden only if it shows this envelope, so one opened for
// another device stays.
void TLfoDeviceView::UpdateEnvelopePanel() {
  if (IsCustom()) {
    mpEnvelopePanel->SetVisible(true);
    LayOutFrameForPanel(true);
    SyncExternalEditor();
    return;
  }
  mpEnvelopePanel->SetVisible(false);
  LayOutFrameForPanel(false);
  TExternalEnvelopeView* external = TExternalEnvelopeView::Instance();
  if (external && external->IsShowing(mpEnvelopeView->SelectedEnvelope())) external->Hide();
}

// Retargets an editor that is already visible and never opens one, so merely selecting a device or
// changing its type brings up no window.
void TLfoDeviceView::SyncExternalEditor() {
  TExternalEnvelopeView* external = TExternalEnvelopeView::Instance();
  if (external && external->IsVisible())
    external->Show(mpEnvelopeView.Get(), nullptr, EnvelopeTitle());
}

TString TLfoDeviceView::EnvelopeTitle() const {
  // A device displayed as "Wobble" gives "Wobble > Custom LFO Envelope" when the text is not
  // translated.
  return Lfo().DisplayName() + TString(u" > ") + ExpandedText(u"Custom LFO Envelope");
}

bool TLfoDeviceView::ExternalEditorVisible() const {
  const TExternalEnvelopeView* external = TExternalEnvelopeView::Instance();
  return external && external->IsVisible();
}

void TLfoDeviceView::SetExternalEditorVisible(bool visible) {
  TExternalEnvelopeView* external = TExternalEnvelopeView::Instance();
  if (!external) return;
  visible ? external->Show(mpEnvelopeView.Get(), nullptr, EnvelopeTitle()) : external->Hide();
}

// ---- presets

TDocumentList<TEnvelope>* TLfoDeviceView::PresetSlots() const {
  // Null without preferences; callers must check, and then treat every slot as empty.
  TVelmoraTrackDspsPrefs* prefs = TVelmoraTrackDspsPrefs::Instance();
  return prefs ? &prefs->LfoDeviceEnvelopePresets() : nullptr;
}

void TLfoDeviceView::RecallPreset(int32_t slot) {
  TDocumentList<TEnvelope>* slots = PresetSlots();
  // A damaged preferences file may hold fewer slots: those stay empty.
  if (!slots || slot < 1 || slot > slots->NodeCount()) return;
  const TEnvelope* stored = slots->At(slot - 1);
  // A slot without points is skipped, so clicking an empty button does not wipe the current
  // envelope. Assign writes into the existing envelope object, which the view, menu and length box
  // are already bound to.
  if (stored && stored->HasPoints()) Lfo().mpCustomEnvelope->Assign(*stored);
}

void TLfoDeviceView::StorePreset(int32_t slot) {
  TDocumentList<TEnvelope>* slots = PresetSlots();
  if (!slots || slot < 1 || slot > slots->NodeCount()) return;
  // Overwrites whatever the slot held, without asking. The buttons are refreshed afterwards
  // because the slot may have changed from empty to filled.
  slots->At(slot - 1)->Assign(*Lfo().mpCustomEnvelope);
  UpdatePresetButtons();
}

void TLfoDeviceView::UpdatePresetButtons() {
  const TDocumentList<TEnvelope>* slots = PresetSlots();
  // The list is rebuilt from scratch in slot order, so the path of a slot is at index slot - 1.
  mPresetBitmapPaths = TStringList();
  for (int32_t slot = 1; slot <= kPresetSlots; ++slot) {
    const TEnvelope* stored = slots && slot <= slots->NodeCount() ? slots->At(slot - 1) : nullptr;
    const bool filled = stored && stored->HasPoints();
    const TString path = PresetSlotBitmapPath(slot, filled);
    TButtonField& field = slot <= 3 ? *mpPresetButtons1 : *mpPresetButtons4;
    // Maps a slot to its button within a field: slot 5 goes to the second field, and (5 - 1) % 3 =
    // 1 is its middle button.
    const int32_t index = (slot - 1) % 3;
    const TPtr<TBitmap> bitmap(LoadKeyedSkinIcon(path).Get());
    field.SetButtonBitmaps(index, bitmap, bitmap, true);
    const char16_t* tip =
        !filled     ? u"No preset stored.\nStore a preset with a right mouse button click."
        : slot <= 3 ? u"Click to recall the stored envelope preset."
                    : u"Click to recall the stored preset.";
    field.SetButtonToolTip(index, ExpandedText(tip));
    mPresetBitmapPaths.Append(path);
  }
}

// ---- the playing line

float TLfoDeviceView::PlayingPosition() const {
  const TEnvelope* envelope = mpEnvelopeView->SelectedEnvelope();
  if (!envelope) return 0.0f;
  const int32_t length = envelope->Length();
  // The adjusted length counts the steps between points instead of the points, and does not apply
  // in points mode.
  const bool adjusted =
      Lfo().mUseAdjustedEnvelopeLength.Value() && envelope->PlayMode() != TEnvelope::kPoints;
  // The lower limit of 1 keeps the division below from using a cycle of 0 when the envelope has a
  // single point.
  const float cycle = float(adjusted ? std::max(length - 1, 1) : std::max(length, 1));
  // Turns a phase in degrees into envelope points. At length 64 a phase of 180 gives 180 / 5.625 =
  // 32; with the adjusted length the cycle is 63 and the result 31.5.
  return Lfo().DisplayedPhase() / (360.0f / cycle);
}

int32_t TLfoDeviceView::PlayingPositions(void* context, TEnvelope*, TEnvelopePlayingPos* positions,
                                         int32_t capacity) {
  // Nothing is written when the caller has no room; otherwise exactly one position is filled in
  // and the return value is its count.
  if (capacity < 1) return 0;
  positions[0] = TEnvelopePlayingPos{0, static_cast<TLfoDeviceView*>(context)->PlayingPosition()};
  return 1;
}

// ---- observers

void TLfoDeviceView::OnTypeChanged(TObservable*, TNotificationKind kind) {
  // Reacting to the attach as well lays the panel out for the device's initial type, without a
  // separate call in the constructor.
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) UpdateEnvelopePanel();
}

void TLfoDeviceView::OnFocusLockChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  mpEnvelopeView->SetConsumesAllKeys(!(prefs && prefs->mLockFocusToMiddleFrame.Value()));
}

void TLfoDeviceView::OnSelectedChanged(TObservable*, TNotificationKind kind) {
  // Only becoming selected counts, not losing the selection, and only for the custom type: an open
  // external editor then follows the user to this LFO.
  if (kind == kNotifyAfterChange && Lfo().IsSelected() && IsCustom()) SyncExternalEditor();
}

void TLfoDeviceView::OnTicksPerLineChanged(TObservable*, TNotificationKind kind) {
  // The slider's own value has not changed here, so its caption has to be refreshed explicitly.
  if (kind == kNotifyAfterChange) mpFrequencySlider->UpdateCaption();
}

void TLfoDeviceView::OnTitleChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  // Only the editor of this LFO's envelope takes its name.
  TExternalEnvelopeView* external = TExternalEnvelopeView::Instance();
  if (external && external->IsShowing(mpEnvelopeView->SelectedEnvelope()))
    external->SetTitle(EnvelopeTitle());
}

}  // namespace velmora
