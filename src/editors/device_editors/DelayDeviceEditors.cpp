/*
 * Builds the editors of a stereo delay and a multitap delay, whose times can be set in
 * milliseconds or follow a number of pattern lines. Controls are bound to the device's parameters,
 * and the views observe a few of its values to decide what is shown. Line sync swaps the delay
 * sliders and "Set" buttons for offset sliders and indicators. A "Set" button instead converts the
 * line count to milliseconds once, from the timing the player engine publishes. The multitap
 * editor builds the controls of each tap up front and stacks them in the same place, so choosing a
 * tap or folding its panel only changes visibility and frame width.
 */
#include "editors/device_editors/DelayDeviceEditors.h"

#include <algorithm>
#include <cmath>

#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DevicePopUpMenus.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "foundation/text/ValueText.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceParameter.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// The two limits are the longest times a "Set" button may write, one for each device; longer
// results are cut to them.
constexpr int32_t kDelayMaxMs = 2000;
constexpr int32_t kMultitapMaxMs = 5000;
// Given to InitFrame and again to each LayoutFrame, so the header keeps its width when the panel
// opens or closes.
constexpr int32_t kMultitapHeaderWidth = 226;
constexpr int32_t kMultitapSideX = 312;
constexpr int32_t kSidePanelX = 309;
constexpr int32_t kSetX = 373;

// The 18 x 18 icon switch and its indicator.
TPtr<TViewPair> NewIndicatedSwitch(TFilterDeviceParameter* parameter) {
  TPtr<TFilterDeviceSwitchButton> button(new TFilterDeviceSwitchButton(parameter, kSwitchIconRounded));
  button->SetSize(18, 18);
  return TPtr<TViewPair>(new TViewPair(button, NewSmallIndicatorRack(parameter), 0));
}

// The switch and indicator, then the caption.
TPtr<TViewPair> NewCaptionedSwitch(TFilterDeviceParameter* parameter, const TString& caption) {
  return TViewPair::WithTrailingLabel(NewIndicatedSwitch(parameter),
                                      ExpandProductMacros(caption), -1);
}

void ReadTapLevel(void* owner, float* left, float* right, float* leftPeak, float* rightPeak,
                  bool* /*clipped*/) {
  // The owner must be the address of exactly such a pair, as the cast is unchecked; the multitap
  // editor passes an element of mTapMeterSources. A tap has a single level, so both channels
  // receive it.
  const auto* source = static_cast<const std::pair<TMultitapDevice*, int>*>(owner);
  *left = *right = source->first->TapMeterLevel(source->second);
  *leftPeak = *rightPeak = -1.0f;
}

// A pan's mini slider and indicator, the row's top margin given.
TPtr<TRowRack> NewPanRow(TFilterDeviceParameter* parameter, int32_t top) {
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargins(0, 0, top, 0);
  row->SetSpacing(0, 0);
  TPtr<TView> slider(new TFilterDeviceMiniSlider(parameter));
  slider->SetSize(80, 14);
  row->AddChild(slider);
  row->AddChild(NewIndicator(parameter, 14, 14));
  return row;
}

}  // namespace

// Converts a number of lines to whole milliseconds from 1 to maxMs. At 6000 frames per line and
// 48000 Hz, 4 lines are 24000 frames, or 500 ms; 20 lines would be 2500 ms and are cut to a limit
// of 2000. A sample rate of zero or less gives -1, which callers must take as no result.
int32_t SyncTimeMilliseconds(float syncLines, double framesPerLine, int32_t sampleRate,
                             int32_t maxMs) {
  if (sampleRate <= 0) return -1;
  // The count is rounded to whole lines, so 3.6 counts as 4. An infinite or undefined count
  // becomes 0 and ends as 1 ms.
  const double lines = std::isfinite(syncLines) ? std::round(double(syncLines)) : 0.0;
  const double ms = std::round(framesPerLine * lines / (double(sampleRate) * 0.001));
  // Not a number (no line length) counts as the shortest delay.
  if (!(ms >= 1.0)) return 1;
  // The limit is applied while the value is still a double, so a huge result cannot overflow the
  // integer.
  return int32_t(std::min(ms, double(maxMs)));
}

// Writes the delay once from the present timing, so a later change of tempo does not move it until
// this is called again. Without a player engine the delay is left as it is.
void SetDelayFromSyncTime(TFilterDeviceParameter* delay, TFilterDeviceParameter* syncTime,
                          int32_t maxMs) {
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine) return;
  const TPlayerEngine::TLineTiming timing = engine->PublishedLineTiming();
  const int32_t ms = SyncTimeMilliseconds(syncTime->GuiValueObservable().Value(),
                                          timing.mStraightFramesPerLine, timing.mSampleRate, maxMs);
  // Results start at 1, so this test filters out only the -1 of an unusable sample rate.
  if (ms > 0) delay->SetValue(float(ms));
}

// ---- TDelayDeviceView

TDelayDeviceView::TDelayDeviceView(TDelayDevice* device) : TFilterDeviceView(device) {
  InitFrame(410, 218);
  const TPtr<TColumnRack> rack = NewFixedBodyRack();
  // In these arrays and the loops below, index 0 is the left side and 1 the right.
  TFilterDeviceParameter* const delays[2] = {device->mpLDelay.Get(), device->mpRDelay.Get()};
  TFilterDeviceParameter* const offsets[2] = {device->mpLSyncOffset.Get(),
                                              device->mpRSyncOffset.Get()};
  TFilterDeviceParameter* const syncTimes[2] = {device->mpLSyncTime.Get(),
                                                device->mpRSyncTime.Get()};
  for (int side = 0; side < 2; ++side) {
    mpDelaySliders[size_t(side)] = new TFilterDeviceSlider(delays[side], 0);
    rack->AddChild(mpDelaySliders[size_t(side)]);
  }
  for (int side = 0; side < 2; ++side) {
    mpOffsetSliders[size_t(side)] = new TFilterDeviceSlider(offsets[side], 0);
    // The offsets share the rack with the delay sliders. They start hidden, and UpdateSync at the
    // end of the constructor shows the pair that fits the device's state.
    mpOffsetSliders[size_t(side)]->SetVisible(false);
    rack->AddChild(mpOffsetSliders[size_t(side)]);
  }
  for (TFilterDeviceParameter* parameter :
       {device->mpLFeedback.Get(), device->mpRFeedback.Get(), device->mpTrackSend.Get()}) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  AddBodyRack(*this, rack);

  // The panel covers x 307 to 406 and y 6 to 120, and the controls placed from kSidePanelX on have
  // to fit into it.
  TPtr<TBackgroundView> background(new TBackgroundView(11));
  background->SetPosition(307, 6);
  background->SetSize(99, 114);
  AddBodyView(background);
  TPtr<TView> lineSync = NewCaptionedSwitch(device->mpLineSync.Get(), TString(u"Line Sync"));
  lineSync->SetPosition(kSidePanelX, 7);
  AddBodyView(lineSync);
  const int32_t rows[2] = {25, 45};
  // The right indicator stands 2 higher than its "Set" button.
  const int32_t rackRows[2] = {25, 43};
  for (int side = 0; side < 2; ++side) {
    TPtr<TView> box(new TFilterDeviceValueBox(syncTimes[side]));
    box->SetPosition(kSidePanelX, rows[side]);
    box->SetSize(64, DeviceEditor::kLineHeight);
    AddBodyView(box);
    // Copied to locals so that the callback captures the two pointers by value; the arrays are
    // gone by the time the button is clicked.
    TFilterDeviceParameter* delay = delays[side];
    TFilterDeviceParameter* syncTime = syncTimes[side];
    mpSetButtons[size_t(side)] = AddTextButton(
        *BodyView(), TPoint{kSetX, rows[side]}, TSurfaceSize{30, DeviceEditor::kLineHeight},
        TString(u"Set"), [delay, syncTime] { SetDelayFromSyncTime(delay, syncTime, kDelayMaxMs); },
        nullptr);
    // Stands in the column of the "Set" button, which works because UpdateSync never shows both at
    // once.
    mpSyncRacks[size_t(side)] = NewIndicatorRack(syncTime);
    mpSyncRacks[size_t(side)]->SetPosition(kSetX, rackRows[side]);
    AddBodyView(mpSyncRacks[size_t(side)]);
  }
  TPtr<TColumnRack> pans(new TColumnRack());
  pans->SetMargin(0);
  // The negative spacing moves the rows 6 pixels into each other; the top margins of 2 and 3 given
  // to the pan rows take back part of that.
  pans->SetSpacing(0, -6);
  TPtr<TTextView> panLabel(new TTextView(ExpandProductMacros(TString(u"L/R Output Pan")), 1, 0));
  // As wide as the panel allows: 80 cut the text short.
  panLabel->SetSize(94, 14);
  pans->AddChild(panLabel);
  pans->AddChild(NewPanRow(device->mpLTapPan.Get(), 2));
  pans->AddChild(NewPanRow(device->mpRTapPan.Get(), 3));
  pans->SetPosition(kSidePanelX, 61);
  AddBodyView(pans);
  TPtr<TView> mute = NewCaptionedSwitch(device->mpMuteDrySignal.Get(), TString(u"Mute Src."));
  mute->SetPosition(kSidePanelX, 95);
  AddBodyView(mute);

  // The handler also answers kNotifyAttached, so it is added only once the sliders, buttons and
  // indicators that UpdateSync touches exist.
  device->mpLineSync->GuiValueObservable().AddObserver(this, &TDelayDeviceView::OnLineSyncChanged);
  UpdateSync();
}

TDelayDeviceView::~TDelayDeviceView() {
  // Runs before the base class is destroyed, so Device() can still be used to reach the parameter.
  Delay().mpLineSync->GuiValueObservable().RemoveObserverObject(this);
}

// The cast is unchecked and holds because the constructor accepts only a TDelayDevice.
TDelayDevice& TDelayDeviceView::Delay() const { return static_cast<TDelayDevice&>(*Device()); }

void TDelayDeviceView::OnLineSyncChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) UpdateSync();
}

void TDelayDeviceView::UpdateSync() {
  // The value observed is a float, which IsSwitchOn turns into on or off. Each side then shows
  // either its delay slider and "Set" button or its offset slider and indicator.
  const bool synced = IsSwitchOn(Delay().mpLineSync->GuiValueObservable().Value());
  for (size_t side = 0; side < 2; ++side) {
    mpDelaySliders[side]->SetVisible(!synced);
    mpSetButtons[side]->SetVisible(!synced);
    mpOffsetSliders[side]->SetVisible(synced);
    mpSyncRacks[side]->SetVisible(synced);
  }
}

// ---- TMultitapMiniSlider

TMultitapMiniSlider::TMultitapMiniSlider(TFilterDeviceParameter* parameter)
    : TFilterDeviceMiniSlider(parameter) {}

TMultitapMiniSlider::~TMultitapMiniSlider() = default;

TString TMultitapMiniSlider::ToolTip() const {
  // A label "Filter Q" with the value text "0.7" gives "Filter Q - 0.7"; without a label the base
  // class chooses the text.
  if (mLabel.IsEmpty()) return TFilterDeviceMiniSlider::ToolTip();
  return mLabel + TString(u" - ") + Parameter()->ValueText();
}

// ---- TMultitapMiniSliderRack

TMultitapMiniSliderRack::TMultitapMiniSliderRack(TFilterDeviceParameter* parameter)
    : mpParameter(parameter),
      mpNameLabel(new TFilterDeviceSliderAutoLabel(parameter)),
      mpMiniSlider(new TMultitapMiniSlider(parameter)) {
  SetMargin(0);
  // The slider row moves up 2 pixels into the label's row.
  SetSpacing(0, -2);
  mpNameLabel->SetSize(83, 16);
  AddChild(mpNameLabel);
  AddChild(NewMiniSliderRow(mpMiniSlider));
}

TMultitapMiniSliderRack::~TMultitapMiniSliderRack() = default;

// The label goes to both parts, so the slider's tool tip carries the same name as the text above
// it.
void TMultitapMiniSliderRack::SetLabel(const TString& text) {
  if (mpNameLabel) mpNameLabel->SetLabel(text);
  if (mpMiniSlider) mpMiniSlider->SetLabel(text);
}

// Only the name label takes the converter; the slider's tool tip gets its text from the parameter
// itself.
void TMultitapMiniSliderRack::SetValueConverter(const TPtr<TValueConverter<float>>& converter) {
  if (mpNameLabel) mpNameLabel->SetValueConverter(converter);
}

// ---- TMultitapDeviceView

namespace {

TPtr<TMultitapMiniSliderRack> NewLabelledRack(TFilterDeviceParameter* parameter,
                                              const TString& label) {
  TPtr<TMultitapMiniSliderRack> rack(new TMultitapMiniSliderRack(parameter));
  rack->SetLabel(label);
  return rack;
}

// A chooser and its indicator.
TPtr<TViewPair> NewIndicatedPopUp(TFilterDeviceParameter* parameter, const TStringList& entries,
                                  int32_t firstValue, const char16_t* toolTip) {
  // The first entry stands for firstValue, so the list must begin with the name of that same
  // value, as the calls below arrange by giving ValueNames the same start.
  TPtr<TFilterDevicePopUpMenu> menu(new TFilterDevicePopUpMenu(parameter, entries, firstValue));
  menu->SetSize(79, DeviceEditor::kLineHeight);
  menu->SetToolTip(ExpandedText(toolTip));
  return TPtr<TViewPair>(new TViewPair(menu, NewSmallIndicatorRack(parameter), 0));
}

// The names of a stepped parameter's converter from value `first` on.
TStringList ValueNames(TFilterDeviceParameter* parameter, int first) {
  TStringList names;
  const TRange<float>& range = parameter->Range();
  const TPtr<TValueConverter<float>> converter = parameter->EffectiveValueConverter();
  // The upper end is included: a range up to 3 read from 1 gives the names of 1, 2 and 3. A start
  // above the maximum gives an empty list.
  for (int value = first; value <= int(range.mMax); ++value)
    names.Append(converter->ToString(float(value), range));
  return names;
}

}  // namespace

TMultitapDeviceView::TMultitapDeviceView(TMultitapDevice* device)
    : TFilterDeviceView(device), mpPanelColumn(NewPlainColumn()) {
  // The width is provisional; UpdatePanel at the end of the constructor sets the one for an open
  // or closed panel.
  InitFrame(718, kMultitapHeaderWidth);
  for (int tap = 0; tap < kTaps; ++tap) {
    const TMultitapDevice::TTap& parameters = device->Tap(tap);
    const size_t i = size_t(tap);
    TPtr<TColumnRack> sliders = NewPlainColumn();
    // Returns the slider so that the delay and offset sliders can be kept for UpdateSync. The
    // feedback and amount sliders are not kept, as their visibility is not switched one by one.
    const auto addSlider = [&sliders](TFilterDeviceParameter* parameter, const char16_t* label) {
      TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(parameter, 0));
      slider->SetLabel(ExpandedText(label));
      sliders->AddChild(slider);
      return slider;
    };
    mpLDelaySliders[i] = addSlider(parameters.mpDelayLeft.Get(), u"L Delay");
    mpRDelaySliders[i] = addSlider(parameters.mpDelayRight.Get(), u"R Delay");
    mpLOffsetSliders[i] = addSlider(parameters.mpLSyncOffset.Get(), u"L Offset");
    mpLOffsetSliders[i]->SetVisible(false);
    mpROffsetSliders[i] = addSlider(parameters.mpRSyncOffset.Get(), u"R Offset");
    mpROffsetSliders[i]->SetVisible(false);
    addSlider(parameters.mpLFeedback.Get(), u"L Feedback");
    addSlider(parameters.mpRFeedback.Get(), u"R Feedback");
    addSlider(parameters.mpAmount.Get(), u"Amount");
    // Every tap's column goes to the same position, and ShowTap leaves one of them visible.
    sliders->SetPosition(4, DeviceEditor::kBodyTop);
    AddBodyView(sliders);
    mpSliderColumns[i] = sliders;
    // Besides returning the panel, this call stores the tap's "Set" buttons, sync indicators and
    // filter Q rack in the arrays that UpdateSync and RefreshFilterQ read.
    mpTapPanels[i] = NewTapPanel(tap);
    mpPanelColumn->AddChild(mpTapPanels[i]);
  }

  mpPanicButton = new TButton();
  const TPtr<TRecolorableBitmap> panic = LoadKeyedSkinIcon(TString(u"Icons/Panic.bmp"));
  mpPanicButton->SetBitmaps(panic, panic, true);
  mpPanicButton->SetToolTip(ExpandedText(u"No Panic: Stop immediately the feedback on each tap."));
  mpPanicButton->SetOverlayView(TPtr<TView>(new TMidiMappingFrame(device->PanicParameter())));
  // Either mouse button triggers the panic; the flag only tells the gesture notification which one
  // it was.
  mpPanicButton->SetClickedCallback([this] { Panic(false); });
  mpPanicButton->SetRightClickedCallback([this] { Panic(true); });
  mpPanicButton->SetPosition(kMultitapSideX, DeviceEditor::kHeaderRowY);
  mpPanicButton->SetSize(18, 18);
  AddBodyView(mpPanicButton);
  TPtr<TFilterDeviceSwitchButton> mute(
      new TFilterDeviceSwitchButton(device->MuteDryParameter(), kSwitchIconRounded));
  mute->SetToolTip(ExpandedText(u"Mute dry signal."));
  mute->SetPosition(kMultitapSideX + mpPanicButton->Width(), DeviceEditor::kHeaderRowY);
  mute->SetSize(18, 18);
  AddBodyView(mute);
  // Uses the widths set just before: 312 + 18 + 18 puts the arrows at x 348. Both arrows get this
  // place, and UpdatePanel shows one of them.
  const TPoint arrows{kMultitapSideX + mpPanicButton->Width() + mute->Width(),
                      DeviceEditor::kHeaderRowY};
  const TPtr<TRecolorableBitmap> left = LoadKeyedSkinIcon(TString(u"Icons/ArrowLeft.bmp"));
  // The arrows write the device's value and leave the layout to OnVisiblePanelChanged, so a change
  // from elsewhere has the same effect as a click.
  mpLeftArrow = AddBitmapButton(*BodyView(), arrows, TSurfaceSize{14, 18}, left, left,
                                [this] { Multitap().VisiblePanel() = false; }, nullptr);
  const TPtr<TRecolorableBitmap> right = LoadKeyedSkinIcon(TString(u"Icons/ArrowRight.bmp"));
  mpRightArrow = AddBitmapButton(*BodyView(), arrows, TSurfaceSize{14, 18}, right, right,
                                 [this] { Multitap().VisiblePanel() = true; }, nullptr);

  // The selector works directly on the device's visible tap, and this view follows through its
  // observer.
  TPtr<TSwitchButtonField<int>> selector(
      new TSwitchButtonField<int>(device->VisibleTap(), kTaps, true));
  for (int tap = 0; tap < kTaps; ++tap)
    selector->SetButtonCaption(tap, TString(u"Tap ") + IntToString(tap + 1));
  selector->SetPosition(kMultitapSideX, 22);
  // 18 + 18 + 14 makes the selector 50 wide, the same as the row of panic, mute and arrow buttons
  // above it.
  selector->SetSize(mpPanicButton->Width() + mute->Width() + 14, 98);
  AddBodyView(selector);
  mpTapSelector = selector;

  mpMeterRow = NewPlainRow();
  mpMeterRow->SetSpacing(2, 0);
  for (int tap = 0; tap < kTaps; ++tap) {
    // The meter is given the address of this element, so mTapMeterSources must neither move nor
    // lose elements while the meters are in use.
    mTapMeterSources[size_t(tap)] = {device, tap};
    TPtr<TAudioMeterView> meter(
        new TAudioMeterView(&ReadTapLevel, nullptr, nullptr, &mTapMeterSources[size_t(tap)], nullptr));
    // ReadTapLevel reports the same level for left and right, so one channel shows everything.
    meter->SetChannels(TAudioMeterView::kChannelsLeft);
    meter->RemoveClipIndicator();
    meter->SetMeterStyle(1);
    meter->SetSize(8, 116);
    mpMeterRow->AddChild(meter);
    mpTapMeters[size_t(tap)] = meter;
  }
  // With the selector 50 wide the meters start at x 364. The panel column below adds the row's
  // width and 318 instead of 314, which leaves 4 pixels between them.
  mpMeterRow->SetPosition(selector->Width() + 314, DeviceEditor::kHeaderRowY);
  AddBodyView(mpMeterRow);
  mpPanelColumn->SetPosition(selector->Width() + mpMeterRow->Width() + 318,
                             DeviceEditor::kHeaderRowY);
  AddBodyView(mpPanelColumn);

  // Observers are added after the controls are built, because their handlers reach into the arrays
  // filled above.
  device->FilterConvertersChanged().AddObserver(this,
                                                &TMultitapDeviceView::OnFilterConvertersChanged);
  device->VisibleTap().AddObserver(this, &TMultitapDeviceView::OnVisibleTapChanged);
  device->VisiblePanel().AddObserver(this, &TMultitapDeviceView::OnVisiblePanelChanged);
  for (int tap = 0; tap < kTaps; ++tap)
    device->Tap(tap).mpLineSync->GuiValueObservable().AddObserver(
        this, &TMultitapDeviceView::OnLineSyncChanged);
  // The handlers for the visible tap and panel react to kNotifyAfterChange alone, so their first
  // state is set by hand.
  ShowTap();
  UpdatePanel();
}

TMultitapDeviceView::~TMultitapDeviceView() {
  TMultitapDevice& device = Multitap();
  // Each observer added in the constructor is removed here, while the base class still holds the
  // device.
  for (int tap = 0; tap < kTaps; ++tap)
    device.Tap(tap).mpLineSync->GuiValueObservable().RemoveObserverObject(this);
  device.VisiblePanel().RemoveObserverObject(this);
  device.VisibleTap().RemoveObserverObject(this);
  device.FilterConvertersChanged().RemoveObserverObject(this);
}

TMultitapDevice& TMultitapDeviceView::Multitap() const {
  return static_cast<TMultitapDevice&>(*Device());
}

// Called while the constructor is still running, so it may use only the device, which the base
// class already has, and the arrays it fills itself.
TPtr<TColumnRack> TMultitapDeviceView::NewTapPanel(int tap) {
  const TMultitapDevice::TTap& parameters = Multitap().Tap(tap);
  const size_t i = size_t(tap);
  TPtr<TColumnRack> panel(new TColumnRack(1, 124));
  panel->SetMargin(4);
  panel->SetSpacing(0, 0);
  panel->SetBackgroundStyle(11);

  TPtr<TColumnRack> sync = NewPlainColumn();
  sync->AddChild(NewLabelledControl(ExpandedText(u"Line Sync"),
                                    NewIndicatedSwitch(parameters.mpLineSync.Get()), -1));
  TFilterDeviceParameter* const delays[2] = {parameters.mpDelayLeft.Get(),
                                             parameters.mpDelayRight.Get()};
  TFilterDeviceParameter* const syncTimes[2] = {parameters.mpLSyncTime.Get(),
                                                parameters.mpRSyncTime.Get()};
  for (int side = 0; side < 2; ++side) {
    TPtr<TRowRack> row = NewPlainRow();
    TPtr<TView> box(new TFilterDeviceValueBox(syncTimes[side]));
    box->SetSize(64, DeviceEditor::kLineHeight);
    row->AddChild(box);
    // As in the delay editor, the callback needs its own copies of the pointers, since the arrays
    // end with this method.
    TFilterDeviceParameter* delay = delays[side];
    TFilterDeviceParameter* syncTime = syncTimes[side];
    TPtr<TButton> set(new TButton());
    set->SetCaption(ExpandedText(u"Set"));
    set->SetSize(28, DeviceEditor::kLineHeight);
    set->SetClickedCallback(
        [delay, syncTime] { SetDelayFromSyncTime(delay, syncTime, kMultitapMaxMs); });
    row->AddChild(set);
    TPtr<TColumnRack> rack = NewIndicatorRack(syncTime);
    row->AddChild(rack);
    (side == 0 ? mpLeftSetButtons : mpRightSetButtons)[i] = set;
    (side == 0 ? mpLeftSyncRacks : mpRightSyncRacks)[i] = rack;
    sync->AddChild(row);
  }
  sync->AddChild(NewLabelledRack(parameters.mpInputAmount.Get(), ExpandedText(u"Input Source")));
  if (tap == 0) {
    // The first tap has no tap before it to take input from; the spacer fills the place of that
    // row.
    AddSpacer(*sync, TSurfaceSize{2, 24});
  } else {
    // The index of this tap equals the caption number of the one before it: index 2, captioned
    // "Tap 3", reads "Input Tap 2".
    sync->AddChild(NewLabelledRack(parameters.mpPreviousTapInput.Get(),
                                   ExpandedText(u"Input Tap ") + IntToString(tap)));
  }
  AddSpacer(*sync, TSurfaceSize{2, 2});
  panel->AddChild(sync);

  TPtr<TColumnRack> filter = NewPlainColumn();
  filter->AddChild(NewIndicatedPopUp(parameters.mpFilterType.Get(),
                                     ValueNames(parameters.mpFilterType.Get(), 0), 0,
                                     u"Filter Type."));
  filter->AddChild(NewLabelledRack(parameters.mpFilterFreq.Get(), ExpandedText(u"Filter Freq.")));
  // Kept because RefreshFilterQ later changes its converter and visibility by the filter type.
  mpFilterQRacks[i] = NewLabelledRack(parameters.mpFilterResonance.Get(), ExpandedText(u"Filter Q"));
  filter->AddChild(mpFilterQRacks[i]);
  filter->AddChild(NewLabelledRack(parameters.mpFilterDrive.Get(), ExpandedText(u"Filter Drive")));
  panel->AddChild(filter);

  TPtr<TColumnRack> output = NewPlainColumn();
  TPtr<TRowRack> position = NewPlainRow();
  // Value 0 turns the filter off; the chooser lists the places from 1.
  position->AddChild(NewIndicatedPopUp(parameters.mpFilterMode.Get(),
                                       ValueNames(parameters.mpFilterMode.Get(), 1), 1,
                                       u"Where the filter is applied in the tap signal path."));
  output->AddChild(position);
  output->AddChild(NewLabelledRack(parameters.mpLeftPan.Get(), ExpandedText(u"Output Pan L")));
  output->AddChild(NewLabelledRack(parameters.mpRightPan.Get(), ExpandedText(u"Output Pan R")));
  AddSpacer(*output, TSurfaceSize{2, 8});
  TPtr<TViewPair> pingPong = NewIndicatedSwitch(parameters.mpPingPong.Get());
  // The tool tip belongs on the switch, the pair's first view; the second is the indicator.
  pingPong->First()->SetToolTip(
      ExpandedText(u"Enable the inversion of the feedback signal on Left and Right channels."));
  output->AddChild(NewLabelledControl(ExpandedText(u"Ping Pong"), pingPong, 61));
  panel->AddChild(output);
  return panel;
}

void TMultitapDeviceView::OnFilterConvertersChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  // kNotifyAttached counts as well, because the constructor makes no direct call of
  // RefreshFilterQ.
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) RefreshFilterQ();
}

void TMultitapDeviceView::OnVisibleTapChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) ShowTap();
}

void TMultitapDeviceView::OnVisiblePanelChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdatePanel();
}

void TMultitapDeviceView::OnLineSyncChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  // One handler serves the line sync of every tap, so the sender's address is compared with each
  // tap's observable to find the one to update.
  for (int tap = 0; tap < kTaps; ++tap)
    if (&Multitap().Tap(tap).mpLineSync->GuiValueObservable() == sender) UpdateSync(tap);
}

void TMultitapDeviceView::RefreshFilterQ() {
  for (int tap = 0; tap < kTaps; ++tap) {
    const TMultitapDevice::TTap& parameters = Multitap().Tap(tap);
    TMultitapMiniSliderRack* rack = mpFilterQRacks[size_t(tap)].Get();
    // A tap whose panel has not stored its rack yet is passed over.
    if (!rack) continue;
    // The label gets the parameter's converter again, as the one in force may have been replaced.
    rack->SetValueConverter(parameters.mpFilterResonance->EffectiveValueConverter());
    const int32_t type = ChoiceOfValue(parameters.mpFilterType->GuiValueObservable().Value());
    // Types 0 and 1 hide the Q control; any other type shows it.
    rack->SetVisible(type != 0 && type != 1);
  }
}

void TMultitapDeviceView::ShowTap() {
  // Slider column and panel of a tap switch together. A value that matches no tap would hide them
  // all.
  const int shown = Multitap().VisibleTap().Value();
  for (int tap = 0; tap < kTaps; ++tap) {
    mpSliderColumns[size_t(tap)]->SetVisible(tap == shown);
    mpTapPanels[size_t(tap)]->SetVisible(tap == shown);
  }
}

void TMultitapDeviceView::UpdatePanel() {
  const bool open = Multitap().VisiblePanel().Value();
  // Hides the column that holds every tap's panel, independently of ShowTap, so a panel is seen
  // only when the column is open and its tap is chosen.
  mpPanelColumn->SetVisible(open);
  mpLeftArrow->SetVisible(open);
  mpRightArrow->SetVisible(!open);
  LayoutFrame(open ? kOpenWidth : kClosedWidth, kMultitapHeaderWidth);
}

void TMultitapDeviceView::UpdateSync(int tap) {
  // Also applied to taps that are hidden at the moment, so a tap already shows the right controls
  // when it is chosen later.
  const size_t i = size_t(tap);
  const bool synced = IsSwitchOn(Multitap().Tap(tap).mpLineSync->GuiValueObservable().Value());
  mpLOffsetSliders[i]->SetVisible(synced);
  mpROffsetSliders[i]->SetVisible(synced);
  mpLDelaySliders[i]->SetVisible(!synced);
  mpRDelaySliders[i]->SetVisible(!synced);
  mpLeftSyncRacks[i]->SetVisible(synced);
  mpRightSyncRacks[i]->SetVisible(synced);
  mpLeftSetButtons[i]->SetVisible(!synced);
  mpRightSetButtons[i]->SetVisible(!synced);
}

void TMultitapDeviceView::Panic(bool rightButton) {
  TFilterDeviceParameter* panic = Multitap().PanicParameter();
  // The value is written before the gesture is announced, and both mouse buttons write the same 0.
  panic->SetValue(0.0f);
  NotifyParameterGesture(panic, rightButton);
}

}  // namespace velmora
