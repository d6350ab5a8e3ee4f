/*
 * Checks the EQ editors from the outside: widths, places, captions, parameter bindings and undo
 * steps. A case adds a device to the scene's chain, shows an editor for it in the fixture's
 * window, changes the display mode or sends mouse events, then reads back the views and the
 * device's values. Expected widths are put together from measured control widths and fixed
 * margins, so a wider control moves the expectation with it. The display mode is held by the
 * device, not by the view, so one change has to reach other views of that device and the rack or
 * chain view around the editor.
 */
#include "editors/device_editors/EqDeviceEditors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/MixerEqResponseView.h"
#include "editors/device_chain/MultiBandFilterResponseView.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/device_editors/DeviceEditorsModule.h"
#include "gui/views/Button.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/DeviceViewClassesTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::DeviceEditorFixture;
using VelmoraTest::Utf8;

class EqDeviceEditorsTest : public DeviceEditorFixture {};

// What a display mode shows and where.
struct TModeCase {
  int mMode;
  // Names the case in the scoped trace and ends the screenshot's name, so it differs even where a
  // mode is repeated.
  const char* mName;
  bool mBands;
  bool mGraph;
  // Compared only when mGraph is set; the 0 in the slider cases is a filler that also keeps the
  // width sum plain.
  int32_t mGraphWidth;
  bool mChannels;
};

// The field's button captions and tooltips, in order.
std::pair<std::vector<std::string>, std::vector<std::string>> CaptionsAndTips(
    const TButtonField& field) {
  // Both lists are filled in one pass, so entry i of each belongs to button i.
  std::vector<std::string> captions;
  std::vector<std::string> tips;
  for (int32_t i = 0; i < field.ButtonCount(); ++i) {
    captions.push_back(Utf8(field.ButtonAt(i)->Caption()));
    tips.push_back(Utf8(field.ButtonAt(i)->ToolTipText()));
  }
  return {captions, tips};
}

// W from the parts shown, the header and the header row's places.
template <typename TEditor>
void ExpectHeaderRow(const TEditor& view, int32_t width, bool channels) {
  // b is the width of the mode pop-up, c that of the channel buttons. With both shown the pop-up
  // starts at width - 216 and the header is width - 302 wide; without the channel buttons these
  // are width - 88 and width - 170. Showing the buttons therefore costs the header 132 pixels:
  // their 128 and 4 more.
  const int32_t b = 84;
  const int32_t c = 128;
  EXPECT_EQ(view.Width(), width);
  EXPECT_EQ(view.DisplayModePopUp().Size(), (TSurfaceSize{b, 18}));
  EXPECT_EQ(view.ChannelButtons().IsVisible(), channels);
  if (channels) {
    EXPECT_EQ(view.ChannelButtons().Position(), (TPoint{width - 4 - c, 4}));
    EXPECT_EQ(view.DisplayModePopUp().Position(), (TPoint{width - 4 - c - b, 4}));
    EXPECT_EQ(view.Header()->Width(), width - 90 - b - c);
  } else {
    EXPECT_EQ(view.DisplayModePopUp().Position(), (TPoint{width - 4 - b, 4}));
    EXPECT_EQ(view.Header()->Width(), width - 86 - b);
  }
}

TEST_F(EqDeviceEditorsTest, Eq5LaysOutEachDisplayMode) {
  TEq5Device* device = Add<TEq5Device>();
  const TPtr<TEq5DeviceView> view = Show<TEq5DeviceView>(device);
  // Measured once and used for each mode below, which also requires that hiding and showing the
  // column leaves its width alone.
  const int32_t bands = view->BandColumn().Width();
  // frequency 56 + 12, the slider without its name, bandwidth 34 + 12
  const TView& row = *view->BandColumn().Children()[0];
  EXPECT_EQ(row.Height(), 18);
  // Room for exactly five rows of 18, the same height as the graph.
  EXPECT_EQ(view->BandColumn().Height(), 90);
  EXPECT_EQ(bands, row.Width());
  // Mode 2 comes a second time after the sliders, so that parts hidden on the way have to return.
  // Mode 7 lies outside 0 to 2 and must lay out like the sliders of mode 1.
  const TModeCase cases[] = {
      {2, "full", true, true, 180, true},   {0, "graph", false, true, 360, false},
      {1, "sliders", true, false, 0, false}, {2, "full-again", true, true, 180, true},
      {7, "out-of-range", true, false, 0, false},
  };
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(c.mName);
    device->mVisualizationMode.SetValue(c.mMode);
    EXPECT_EQ(view->BandColumn().IsVisible(), c.mBands);
    EXPECT_EQ(view->Graph().IsVisible(), c.mGraph);
    if (c.mGraph) EXPECT_EQ(view->Graph().Size(), (TSurfaceSize{c.mGraphWidth, 90}));
    // Each shown part brings 4 pixels of its own and the body 4 more: full is bands + 4 + 184 + 4
    // = bands + 192, the graph alone 364 + 4 = 368, the sliders alone bands + 8.
    const int32_t width = (c.mBands ? bands + 4 : 0) + (c.mGraph ? c.mGraphWidth + 4 : 0) + 4;
    ExpectHeaderRow(*view, width, c.mChannels);
    // The pop-up answers the device's raw value, so for the out-of-range case it is 7 although the
    // layout is that of mode 1.
    EXPECT_EQ(view->DisplayModePopUp().SelectedIndex(), c.mMode);
    Screenshot(std::string("eq5-") + c.mName);
  }
}

TEST_F(EqDeviceEditorsTest, Eq10ShowsTheChannelButtonsWithSlidersToo) {
  TEq10Device* device = Add<TEq10Device>();
  const TPtr<TEq10DeviceView> view = Show<TEq10DeviceView>(device);
  const int32_t first = view->FirstBandColumn().Width();
  const int32_t second = view->SecondBandColumn().Width();
  // Differs from the five-band table in the slider rows, where the channel buttons stay. The value
  // out of range is negative here and again falls back to the sliders.
  const TModeCase cases[] = {
      {2, "full", true, true, 180, true},
      {0, "graph", false, true, 360, false},
      {1, "sliders", true, false, 0, true},
      {-1, "out-of-range", true, false, 0, true},
      {2, "full-again", true, true, 180, true},
  };
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(c.mName);
    device->mVisualizationMode.SetValue(c.mMode);
    EXPECT_EQ(view->FirstBandColumn().IsVisible(), c.mBands);
    EXPECT_EQ(view->SecondBandColumn().IsVisible(), c.mBands);
    EXPECT_EQ(view->Graph().IsVisible(), c.mGraph);
    if (c.mGraph) EXPECT_EQ(view->Graph().Size(), (TSurfaceSize{c.mGraphWidth, 90}));
    // Two columns bring 8 pixels instead of 4: full is first + second + 196, the graph alone still
    // 368, the sliders alone first + second + 12.
    const int32_t width =
        (c.mBands ? first + second + 8 : 0) + (c.mGraph ? c.mGraphWidth + 4 : 0) + 4;
    ExpectHeaderRow(*view, width, c.mChannels);
    Screenshot(std::string("eq10-") + c.mName);
  }
  // In full display the graph stands between the two columns.
  EXPECT_LT(view->FirstBandColumn().Position().mX, view->Graph().Position().mX);
  // These places depend on the loop's last case having left the device in mode 2; in another mode
  // a part would be hidden.
  EXPECT_LT(view->Graph().Position().mX, view->SecondBandColumn().Position().mX);
  const auto [captions, tips] = CaptionsAndTips(view->ChannelButtons());
  EXPECT_EQ(captions, (std::vector<std::string>{"L", "R", "L-R", "L+R"}));
  EXPECT_EQ(tips, (std::vector<std::string>{
                      "Apply the EQ only on the left channel.",
                      "Apply the EQ only on the right channel.",
                      "Apply the EQ inverted (+/-) on the left and right channel.",
                      "Apply the EQ on both channels with the same settings."}));
}

TEST_F(EqDeviceEditorsTest, BandControlsAreBoundOneStepEachAndTheGraphFollows) {
  TEq5Device* device = Add<TEq5Device>();
  // Full display is chosen before the editor is built, so that the band rows and the graph are
  // both on screen for the drag and the curve.
  device->mVisualizationMode.SetValue(2);
  const TPtr<TEq5DeviceView> view = Show<TEq5DeviceView>(device);
  Draw();
  // The baseline is read after a draw, and so are both later readings, so each comparison is
  // between curves that have been through a draw.
  const std::vector<float> flat = view->Graph().Response();
  // Band 2's row: frequency box, gain slider, bandwidth box.
  auto* row = dynamic_cast<TViewPair*>(view->BandColumn().Children()[2].Get());
  ASSERT_NE(row, nullptr);
  // The row nests pairs: the first half holds the frequency box, the second the gain slider and a
  // further pair that starts with the bandwidth box. The pointer casts give null for an unexpected
  // class and are caught by the asserts below; the reference casts throw instead.
  auto* frequency = dynamic_cast<TFilterDeviceValueBox*>(
      dynamic_cast<TViewPair&>(*row->First()).First().Get());
  auto& rest = dynamic_cast<TViewPair&>(*row->Second());
  auto* gain = dynamic_cast<TFilterDeviceSlider*>(rest.First().Get());
  auto* width = dynamic_cast<TFilterDeviceValueBox*>(
      dynamic_cast<TViewPair&>(*rest.Second()).First().Get());
  ASSERT_NE(frequency, nullptr);
  ASSERT_NE(gain, nullptr);
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(frequency->Parameter(), device->Frequency(2));
  EXPECT_EQ(gain->Parameter(), device->Gain(2));
  EXPECT_EQ(width->Parameter(), device->BandWidth(2));
  EXPECT_EQ(frequency->Size(), (TSurfaceSize{56, 18}));
  EXPECT_EQ(width->Size(), (TSurfaceSize{34, 18}));
  EXPECT_FALSE(frequency->StepButtons().IsVisible());
  EXPECT_EQ(gain->LabelWidth(), 0);
  EXPECT_EQ(frequency->Text(), device->Frequency(2)->ValueText());
  // A drag on the gain bar: one step on the band's gain; the graph
  // rises; undo puts both back.
  const TRect bar = gain->Slider().AbsoluteRect();
  // The press is on the bar's middle and the move goes 30 pixels right, so the gain has to end
  // above its resting 0.
  const int32_t y = bar.mY + bar.mHeight / 2;
  const int32_t middle = bar.mX + bar.mWidth / 2;
  const std::string step = Gesture([&] {
    Mouse(middle, y, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(middle + 30, y, kMouseMove, kMouseFlagLeftHeld);
    Mouse(middle + 30, y, kMouseLeftUp, 0);
  });
  EXPECT_FALSE(step.empty());
  EXPECT_GT(device->Gain(2)->Value(), 0.0f);
  Draw();
  EXPECT_NE(view->Graph().Response(), flat);
  Document().Undo();
  EXPECT_EQ(device->Gain(2)->Value(), 0.0f);
  Draw();
  EXPECT_EQ(view->Graph().Response(), flat);
  // The channel buttons write the input mode.
  EXPECT_FALSE(Gesture([&] {
                 // Button 0 is "L". The step name must not be empty, so the click has to change
                 // the input mode rather than confirm a value it already had.
                 const TRect left = view->ChannelButtons().ButtonAt(0)->AbsoluteRect();
                 Mouse(left.mX + 5, left.mY + 5, kMouseLeftDown, kMouseFlagLeftHeld);
                 Mouse(left.mX + 5, left.mY + 5, kMouseLeftUp, 0);
               }).empty());
  EXPECT_EQ(device->mInputMode.Value(), 0);
}

TEST_F(EqDeviceEditorsTest, ViewsOfOneDeviceShareItsDisplayMode) {
  TEq5Device* device = Add<TEq5Device>();
  // Set before either view exists, so both are built in graph mode and the hidden band column
  // comes from the device's value.
  device->mVisualizationMode.SetValue(0);
  const TPtr<TEq5DeviceView> first = Show<TEq5DeviceView>(device);
  const TPtr<TEq5DeviceView> second = Show<TEq5DeviceView>(device);
  EXPECT_EQ(first->Width(), second->Width());
  EXPECT_FALSE(second->BandColumn().IsVisible());
  EXPECT_FALSE(Gesture([&] { first->DisplayModePopUp().SelectIndex(2); }).empty());
  // No draw comes between the choice in the first view and this check: the second view has to
  // follow the device directly.
  EXPECT_TRUE(second->BandColumn().IsVisible());
  EXPECT_EQ(first->Width(), second->Width());
}

TEST_F(EqDeviceEditorsTest, AModeChangeResizesTheEditorAndItsRowLaysOutAgain) {
  TEq10Device* eq = Add<TEq10Device>();
  TMixerEqDevice* mixer = Add<TMixerEqDevice>();
  // A row of two editors, as a chain shows them.
  const TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(0);
  row->SetSpacing(4, 0);
  const TPtr<TEq10DeviceView> first(new TEq10DeviceView(eq));
  const TPtr<TMixerEqDeviceView> second(new TMixerEqDeviceView(mixer));
  row->AddChild(first);
  row->AddChild(second);
  Place(row, TRect{10, 10, row->Width(), row->Height()});
  // The row stands in the frame in place of the two editors, so it is the view the fixture's
  // destructor has to remove.
  mViews.push_back(row);
  // The sequence both widens and narrows the editor and ends where it began; the second editor
  // must move each time without a draw.
  for (int mode : {0, 2, 1, 0}) {
    SCOPED_TRACE(mode);
    first->DisplayModePopUp().SelectIndex(mode);
    EXPECT_EQ(second->Position().mX, first->Width() + 4);
    EXPECT_EQ(row->Width(), first->Width() + 4 + second->Width());
  }
  Screenshot("row-after-mode-change");
}

// In a chain view made by the installed creators the next editor follows
// the EQ's width at once.
TEST_F(EqDeviceEditorsTest, AModeChangeLaysOutTheChainViewAgain) {
  TDeviceViewClassesScope classes;
  // Has to come before the chain view is built, since that view gets its editors from the
  // installed creators.
  InstallDeviceEditorViews();
  DeviceViewTest::TScopedViewFactory factory(true);
  TEq5Device* eq = Add<TEq5Device>();
  TMixerEqDevice* mixer = Add<TMixerEqDevice>();
  const TPtr<TFilterDeviceChainView> chain(new TFilterDeviceChainView(&mScene.Chain()));
  Place(chain, TRect{10, 10, 980, 146});
  Draw();
  auto* eqView = dynamic_cast<TEq5DeviceView*>(chain->Content()->DeviceViewOf(eq));
  TFilterDeviceView* mixerView = chain->Content()->DeviceViewOf(mixer);
  ASSERT_NE(eqView, nullptr);
  ASSERT_NE(dynamic_cast<TMixerEqDeviceView*>(mixerView), nullptr);
  // The distance is taken from the first layout instead of a fixed number, so the loop checks that
  // it stays the same and not how large it is.
  const int32_t gap = mixerView->Position().mX - eqView->Position().mX - eqView->Width();
  int32_t width = eqView->Width();
  for (int mode : {2, 0, 1}) {
    SCOPED_TRACE(mode);
    EXPECT_FALSE(Gesture([&] { eqView->DisplayModePopUp().SelectIndex(mode); }).empty());
    Draw();
    // width holds the previous round's value, so each mode must give another width than the one
    // before it. With the five-band sums that is bands + 192, then 368, then bands + 8.
    EXPECT_NE(eqView->Width(), width);
    width = eqView->Width();
    EXPECT_EQ(mixerView->Position().mX, eqView->Position().mX + width + gap);
    Screenshot("chain-after-mode-" + std::to_string(mode));
  }
  // The chain view was not added to mViews, so the fixture's destructor would not take it out of
  // the frame.
  mpFrame->RemoveChild(chain.Get());
}

TEST_F(EqDeviceEditorsTest, MixerEqShowsItsSlidersInDeviceOrderAndTheGraphBeside) {
  TMixerEqDevice* device = Add<TMixerEqDevice>();
  const TPtr<TMixerEqDeviceView> view = Show<TMixerEqDeviceView>(device);
  Screenshot("mixer-eq");
  // Both views are looked up by class among the body's children; the loop has no break, so the
  // last match of each class counts.
  TColumnRack* rack = nullptr;
  TSwitchButtonField<int>* channels = nullptr;
  for (const TPtr<TView>& child : view->BodyView()->Children()) {
    if (auto* found = dynamic_cast<TColumnRack*>(child.Get())) rack = found;
    if (auto* found = dynamic_cast<TSwitchButtonField<int>*>(child.Get())) channels = found;
  }
  ASSERT_NE(rack, nullptr);
  ASSERT_NE(channels, nullptr);
  std::vector<std::string> names;
  TMixerEqResponseView* graph = nullptr;
  for (const TPtr<TView>& child : rack->Children()) {
    if (auto* slider = dynamic_cast<TFilterDeviceSlider*>(child.Get())) {
      names.push_back(Utf8(slider->Parameter()->Name()));
      EXPECT_EQ(slider->Position().mX, 4);
    }
    if (auto* found = dynamic_cast<TMixerEqResponseView*>(child.Get())) graph = found;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"Low Gain", "Mid Gain", "Mid Freq.", "Mid Q", "Hi Gain"}));
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->Size(), (TSurfaceSize{144, 90}));
  // The graph starts at the slider's left margin of 4, plus the slider's width, plus a gap of 4,
  // level with the rack's top.
  EXPECT_EQ(graph->Position(), (TPoint{4 + rack->Children()[0]->Width() + 4, 0}));
  const int32_t body = rack->Width();
  EXPECT_EQ(view->Width(), body);
  // The channel buttons take the last 104 pixels, 100 and a margin of 4, and the header ends 88
  // pixels before them: 104 + 88 = 192.
  EXPECT_EQ(view->Header()->Width(), body - 192);
  EXPECT_EQ(channels->Size(), (TSurfaceSize{100, 16}));
  EXPECT_EQ(channels->Position(), (TPoint{body - 104, 4}));
  const auto [captions, tips] = CaptionsAndTips(*channels);
  EXPECT_EQ(captions, (std::vector<std::string>{"L", "R", "L+R"}));
  EXPECT_EQ(tips, (std::vector<std::string>{"Apply the EQ only on the left channel.",
                                            "Apply the EQ only on the right channel.",
                                            "Apply the EQ on both channels."}));
}

}  // namespace

}  // namespace velmora
