/*
 * Builds the editors of the multi-band equalisers and of the mixer equaliser. The multi-band base
 * creates its band columns, graph, channel buttons and mode chooser once and then observes the
 * device's visualization mode. An attach or a finished change of that mode runs UpdateLayout,
 * which shows or hides the parts, works out the new width and places the header row from it. The
 * mixer editor has a single arrangement and measures its rack once, in its constructor.
 */
#include "editors/device_editors/EqDeviceEditors.h"

#include <algorithm>

#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/MixerEqResponseView.h"
#include "editors/device_chain/MultiBandFilterResponseView.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"

namespace velmora {

namespace {

constexpr int kBandsPerColumn = 5;
constexpr int32_t kFrequencyBoxWidth = 56;
constexpr int32_t kBandWidthBoxWidth = 34;
constexpr int32_t kBandIndicatorWidth = 12;
constexpr int32_t kEqGraphHeight = 90;
constexpr int32_t kNarrowGraphWidth = 180;
constexpr int32_t kWideGraphWidth = 360;
// EQ 10's graph until its first layout.
constexpr int32_t kEq10FirstGraphWidth = 216;
constexpr int32_t kMixerGraphWidth = 144;
constexpr int32_t kChannelButtonsWidth = 128;
constexpr int32_t kDisplayModeWidth = 84;
constexpr int32_t kMixerChannelButtonsWidth = 100;
constexpr int32_t kMixerChannelButtonsHeight = 16;

const char16_t* const kLeftToolTip = u"Apply the EQ only on the left channel.";
const char16_t* const kRightToolTip = u"Apply the EQ only on the right channel.";

// Asks for 56 + 12 pixels for a frequency and 34 + 12 for a bandwidth, box and indicator together.
TPtr<TView> NewBoxWithIndicator(TFilterDeviceParameter* parameter, int32_t boxWidth) {
  const TPtr<TFilterDeviceValueBox> box(new TFilterDeviceValueBox(parameter));
  box->SetStepButtonsVisible(false);
  box->SetSize(boxWidth, DeviceEditor::kLineHeight);
  return TPtr<TView>(new TViewPair(
      box, NewIndicator(parameter, kBandIndicatorWidth, DeviceEditor::kLineHeight), 0));
}

// The range is half open: `endBand` itself gets no row, and equal ends give an empty column.
TPtr<TColumnRack> NewBandColumn(TMultiBandEqDevice& device, int firstBand, int endBand) {
  TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargin(0);
  column->SetSpacing(0, 0);
  for (int band = firstBand; band < endBand; ++band) column->AddChild(NewEqBandRow(device, band));
  return column;
}

TPtr<TSwitchButtonField<int>> NewChannelButtons(TObservableEnumBase& mode,
                                                const std::initializer_list<const char16_t*>& tips,
                                                int32_t width, int32_t height) {
  TPtr<TSwitchButtonField<int>> buttons(new TSwitchButtonField<int>(mode));
  buttons->SetSize(width, height);
  int32_t index = 0;
  // Tips go to the buttons by position, so the list has to follow the button order.
  for (const char16_t* tip : tips) {
    buttons->SetButtonToolTip(index++, ExpandProductMacros(TString(tip)));
  }
  return buttons;
}

TPtr<TSwitchButtonField<int>> NewEqChannelButtons(TMultiBandEqDevice& device) {
  return NewChannelButtons(
      device.mInputMode,
      {kLeftToolTip, kRightToolTip,
       u"Apply the EQ inverted (+/-) on the left and right channel.",
       u"Apply the EQ on both channels with the same settings."},
      kChannelButtonsWidth, DeviceEditor::kLineHeight);
}

TPtr<TPopUpMenu> NewDisplayModePopUp(TMultiBandEqDevice& device) {
  TPtr<TPopUpMenu> menu = NewEnumerationPopUpMenu(device.mVisualizationMode);
  menu->SetSize(kDisplayModeWidth, DeviceEditor::kLineHeight);
  return menu;
}

// The header row's controls right-aligned from W: the channel buttons
// when shown, the chooser left of them.
void PlaceHeaderRowControls(TFilterDeviceView& view, int32_t width, TView& channels,
                            TView& chooser, bool channelsShown) {
  channels.SetVisible(channelsShown);
  // Hidden buttons count as width 0, which lets the chooser move to the right edge. For a width of
  // 400 with buttons of 128 and a chooser of 84, the shown buttons start at 268, the chooser at
  // 184 and LayoutFrame gets 98. With the buttons hidden the chooser starts at 312 and LayoutFrame
  // gets 230.
  const int32_t c = channelsShown ? channels.Width() : 0;
  const int32_t b = chooser.Width();
  if (channelsShown) channels.SetPosition(width - 4 - c, DeviceEditor::kHeaderRowY);
  chooser.SetPosition(width - 4 - c - b, DeviceEditor::kHeaderRowY);
  view.LayoutFrame(width, channelsShown ? width - 90 - b - c : width - 86 - b);
}

}  // namespace

TPtr<TView> NewEqBandRow(TMultiBandEqDevice& device, int band) {
  const TPtr<TFilterDeviceSlider> gain(new TFilterDeviceSlider(device.Gain(band), 0));
  SetCompactMode(static_cast<TDeviceSlider<float>&>(*gain));
  // A pair holds two views, so the three parts nest: gain with bandwidth first, then frequency in
  // front of that pair.
  const TPtr<TView> gainAndWidth(new TViewPair(
      gain, NewBoxWithIndicator(device.BandWidth(band), kBandWidthBoxWidth), 0));
  return TPtr<TView>(new TViewPair(
      NewBoxWithIndicator(device.Frequency(band), kFrequencyBoxWidth), gainAndWidth, 0));
}

// ---- TMultiBandEqDeviceView

TMultiBandEqDeviceView::TMultiBandEqDeviceView(TMultiBandEqDevice* device,
                                               int32_t firstGraphWidth, bool channelsWithSliders)
    : TFilterDeviceView(device),
      mpGraph(new TMultiBandFilterResponseView(device)),
      mpChannelButtons(NewEqChannelButtons(*device)),
      mpDisplayMode(NewDisplayModePopUp(*device)),
      mChannelsWithSliders(channelsWithSliders) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  mpGraph->SetSize(firstGraphWidth, kEqGraphHeight);
  // Steps through the bands in fives, and the minimum cuts the last column short. Ten bands give
  // the ranges 0 to 5 and 5 to 10; seven would give 0 to 5 and 5 to 7.
  for (int band = 0; band < device->BandCount(); band += kBandsPerColumn) {
    mBandColumns.push_back(
        NewBandColumn(*device, band, std::min(band + kBandsPerColumn, device->BandCount())));
    rack->AddChild(mBandColumns.back());
    if (band == 0) rack->AddChild(mpGraph);
  }
  // The rack's width is read only now that the columns and the graph are in it.
  InitFrame(rack->Width(), rack->Width() - 306);
  // The x of 0 is provisional; PlaceHeaderRowControls moves the header controls once the mode is
  // known.
  mpChannelButtons->SetPosition(0, DeviceEditor::kHeaderRowY);
  AddBodyView(mpChannelButtons);
  mpDisplayMode->SetPosition(0, DeviceEditor::kHeaderRowY);
  AddBodyView(mpDisplayMode);
  AddBodyRack(*this, rack);
  // Observing comes last because an attach notification runs UpdateLayout, which uses the columns,
  // the graph and both header controls.
  device->mVisualizationMode.AddObserver(this, &TMultiBandEqDeviceView::OnDisplayModeChanged);
}

// Takes the view off the device's observable, which would otherwise go on calling a destroyed
// object. Eq() still works here because the base class is destroyed after this body.
TMultiBandEqDeviceView::~TMultiBandEqDeviceView() {
  Eq().mVisualizationMode.RemoveObserverObject(this);
}

// The cast is unchecked and relies on the constructor accepting nothing but a TMultiBandEqDevice.
TMultiBandEqDevice& TMultiBandEqDeviceView::Eq() const {
  return static_cast<TMultiBandEqDevice&>(*Device());
}

void TMultiBandEqDeviceView::OnDisplayModeChanged(TObservable* /*sender*/,
                                                  TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) UpdateLayout();
}

// Any mode but the two others lays out as "Sliders Only".
void TMultiBandEqDeviceView::UpdateLayout() {
  const int mode = Eq().mVisualizationMode.Value();
  const bool graphOnly = mode == TMultiBandEqDevice::kGraphOnly;
  const bool full = mode == TMultiBandEqDevice::kFullDisplay;
  int32_t columns = 0;
  for (const TPtr<TColumnRack>& column : mBandColumns) {
    column->SetVisible(!graphOnly);
    columns += column->Width() + 4;
  }
  mpGraph->SetVisible(graphOnly || full);
  // The graph gets its size before the widths below read it.
  mpGraph->SetSize(graphOnly ? kWideGraphWidth : kNarrowGraphWidth, kEqGraphHeight);
  // With one column 200 pixels wide, `columns` is 204. Sliders alone then give 208, the full
  // display 204 + 180 + 8 = 392, and the graph alone 360 + 8 = 368, where the sum over the hidden
  // columns is dropped.
  int32_t width = columns + 4;
  if (graphOnly) width = mpGraph->Width() + 8;
  if (full) width = columns + mpGraph->Width() + 8;
  PlaceHeaderRowControls(*this, width, *mpChannelButtons, *mpDisplayMode,
                         full || (!graphOnly && mChannelsWithSliders));
}

TEq5DeviceView::TEq5DeviceView(TEq5Device* device)
    : TMultiBandEqDeviceView(device, kNarrowGraphWidth, false) {}

TEq10DeviceView::TEq10DeviceView(TEq10Device* device)
    : TMultiBandEqDeviceView(device, kEq10FirstGraphWidth, true) {}

// ---- TMixerEqDeviceView

TMixerEqDeviceView::TMixerEqDeviceView(TMixerEqDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  // Starts at 1, so parameter 0 gets no slider.
  for (int index = 1; index < device->ParameterCount(); ++index) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(device->Parameter(index), 0)));
  }
  const TPtr<TMixerEqResponseView> graph(new TMixerEqResponseView(device));
  graph->SetSize(kMixerGraphWidth, kEqGraphHeight);
  rack->AddChild(graph);
  const int32_t width = rack->Width();
  InitFrame(width, width - 192);
  const TPtr<TSwitchButtonField<int>> channels =
      NewChannelButtons(device->mInputMode,
                        {kLeftToolTip, kRightToolTip, u"Apply the EQ on both channels."},
                        kMixerChannelButtonsWidth, kMixerChannelButtonsHeight);
  // Buttons 100 pixels wide placed at width - 104 leave 4 pixels free at the right, the same
  // margin the multi-band header row keeps.
  channels->SetPosition(width - 104, DeviceEditor::kHeaderRowY);
  AddBodyView(channels);
  AddBodyRack(*this, rack);
}

}  // namespace velmora
