#include "editors/device_editors/DelayDeviceEditors.h"

#include <algorithm>
#include <cmath>

#include "devices/time_dynamics/DelayDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceParameter.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

constexpr int32_t kDelayMaxMs = 2000;
constexpr int32_t kSidePanelX = 309;
constexpr int32_t kSetX = 373;

// The icon switch, its 12 x 12 indicator and the caption after them.
TPtr<TViewPair> NewCaptionedSwitch(TFilterDeviceParameter* parameter, const TString& caption) {
  TPtr<TFilterDeviceSwitchButton> button(new TFilterDeviceSwitchButton(parameter, kSwitchIconRounded));
  button->SetSize(18, 18);
  TPtr<TColumnRack> indicator(new TColumnRack());
  indicator->SetMargin(2);
  indicator->SetSpacing(0, 0);
  indicator->AddChild(NewIndicator(parameter, 12, 12));
  TPtr<TView> pair(new TViewPair(button, indicator, 0));
  return TPtr<TViewPair>(new TViewPair(pair, NewLabel(ExpandProductMacros(caption), -1), 0));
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

int32_t SyncTimeMilliseconds(float syncLines, double framesPerLine, int32_t sampleRate,
                             int32_t maxMs) {
  if (sampleRate <= 0) return -1;
  const double lines = std::isfinite(syncLines) ? std::round(double(syncLines)) : 0.0;
  const double ms = std::round(framesPerLine * lines / (double(sampleRate) * 0.001));
  // Not a number (no line length) counts as the shortest delay.
  if (!(ms >= 1.0)) return 1;
  return int32_t(std::min(ms, double(maxMs)));
}

void SetDelayFromSyncTime(TFilterDeviceParameter* delay, TFilterDeviceParameter* syncTime,
                          int32_t maxMs) {
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine) return;
  const TPlayerEngine::TLineTiming timing = engine->PublishedLineTiming();
  const int32_t ms = SyncTimeMilliseconds(syncTime->GuiValueObservable().Value(),
                                          timing.mStraightFramesPerLine, timing.mSampleRate, maxMs);
  if (ms > 0) delay->SetValue(float(ms));
}

// ---- TDelayDeviceView

TDelayDeviceView::TDelayDeviceView(TDelayDevice* device) : TFilterDeviceView(device) {
  InitFrame(410, 218);
  const TPtr<TColumnRack> rack = NewFixedBodyRack();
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
    mpOffsetSliders[size_t(side)]->SetVisible(false);
    rack->AddChild(mpOffsetSliders[size_t(side)]);
  }
  for (TFilterDeviceParameter* parameter :
       {device->mpLFeedback.Get(), device->mpRFeedback.Get(), device->mpTrackSend.Get()}) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  AddBodyRack(*this, rack);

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
    TFilterDeviceParameter* delay = delays[side];
    TFilterDeviceParameter* syncTime = syncTimes[side];
    mpSetButtons[size_t(side)] = AddTextButton(
        *BodyView(), TPoint{kSetX, rows[side]}, TSurfaceSize{30, DeviceEditor::kLineHeight},
        TString(u"Set"), [delay, syncTime] { SetDelayFromSyncTime(delay, syncTime, kDelayMaxMs); },
        nullptr);
    mpSyncRacks[size_t(side)] = NewIndicatorRack(syncTime);
    mpSyncRacks[size_t(side)]->SetPosition(kSetX, rackRows[side]);
    AddBodyView(mpSyncRacks[size_t(side)]);
  }
  TPtr<TColumnRack> pans(new TColumnRack());
  pans->SetMargin(0);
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

  device->mpLineSync->GuiValueObservable().AddObserver(this, &TDelayDeviceView::OnLineSyncChanged);
  UpdateSync();
}

TDelayDeviceView::~TDelayDeviceView() {
  Delay().mpLineSync->GuiValueObservable().RemoveObserverObject(this);
}

TDelayDevice& TDelayDeviceView::Delay() const { return static_cast<TDelayDevice&>(*Device()); }

void TDelayDeviceView::OnLineSyncChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) UpdateSync();
}

void TDelayDeviceView::UpdateSync() {
  const bool synced = IsSwitchOn(Delay().mpLineSync->GuiValueObservable().Value());
  for (size_t side = 0; side < 2; ++side) {
    mpDelaySliders[side]->SetVisible(!synced);
    mpSetButtons[side]->SetVisible(!synced);
    mpOffsetSliders[side]->SetVisible(synced);
    mpSyncRacks[side]->SetVisible(synced);
  }
}

}  // namespace velmora
