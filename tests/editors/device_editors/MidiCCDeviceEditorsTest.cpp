/*
 * Tests of the MIDI CC device's editor view against a live device model. Each test adds a device
 * to the fixture's document, shows a view on it and then changes the model or uses the controls,
 * comparing the view's rows, sizes, texts and arrows with what the stored values call for. Row
 * visibility and slider labels are compared straight after a write, while the box and instrument
 * texts are compared after a Draw. A small ReWire directory can be installed for the length of a
 * block to change the text for a missing instrument.
 */
#include "editors/device_editors/MidiCCDeviceEditors.h"

#include <gtest/gtest.h>

#include <string>

#include "audio_io/Rewire.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/device_editors/RoutingDeviceEditors.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::BodyRackOf;
using DeviceEditorTest::DeviceEditorFixture;
using VelmoraTest::Utf8;

// An open ReWire master without devices, read by the views while it lives.
class TOpenRewireDirectory : public TRewireDeviceDirectory {
 public:
  // Registers itself for its own lifetime, so a scope is enough to open and close the master for
  // the views. Copying is deleted because the end of a copy would unregister the original too.
  TOpenRewireDirectory() { SetRewireDeviceDirectory(this); }
  ~TOpenRewireDirectory() override { SetRewireDeviceDirectory(nullptr); }
  TOpenRewireDirectory(const TOpenRewireDirectory&) = delete;
  TOpenRewireDirectory& operator=(const TOpenRewireDirectory&) = delete;
  bool IsOpen() const override { return true; }
  int32_t DeviceCount() const override { return 0; }
};

class MidiCCDeviceEditorsTest : public DeviceEditorFixture {
 protected:
  // Counts by visibility, since a row exists for each slot whatever the page count is.
  int32_t ShownRows(const TMidiCCDeviceView& view) {
    int32_t shown = 0;
    for (int32_t slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot)
      shown += view.ControllerRow(slot).IsVisible() ? 1 : 0;
    return shown;
  }
};

// Five rows a page, the first page's first row the linked instrument's
// outside an instrument's own chain; the frame ends after the arrows.
TEST_F(MidiCCDeviceEditorsTest, PagesShowTheirControllersAndArrows) {
  auto* tracked = Add<TMidiCCDevice>();
  // The device in the sample chain is the counterpart: its view has no linked instrument row, so
  // its first page holds five controllers instead of four.
  const TPtr<TSampleFilterDeviceChain> chain(new TSampleFilterDeviceChain());
  const TPtr<TMidiCCDevice> inSample(new TMidiCCDevice());
  chain->AppendDevice(inSample.Get());
  const TPtr<TMidiCCDeviceView> trackView = Show<TMidiCCDeviceView>(tracked);
  const TPtr<TMidiCCDeviceView> sampleView = Show<TMidiCCDeviceView>(inSample.Get());
  sampleView->SetPosition(10, 150);
  EXPECT_NE(trackView->LinkedInstrumentRow(), nullptr);
  EXPECT_EQ(sampleView->LinkedInstrumentRow(), nullptr);
  struct TCase {
    TMidiCCDevice* mpDevice;
    TMidiCCDeviceView* mpView;
    int mPages;
    int32_t mRows;
  };
  // With the linked row, p pages show 5p - 1 controllers: 4, 9, 14. Without it 5p would give 15 on
  // the third page, but 14 are expected there as well.
  for (const TCase& c :
       {TCase{tracked, trackView.Get(), 1, 4}, TCase{tracked, trackView.Get(), 2, 9},
        TCase{tracked, trackView.Get(), 3, 14}, TCase{inSample.Get(), sampleView.Get(), 1, 5},
        TCase{inSample.Get(), sampleView.Get(), 2, 10},
        TCase{inSample.Get(), sampleView.Get(), 3, 14}}) {
    SCOPED_TRACE(std::to_string(c.mPages) + (c.mpView == trackView.Get() ? " track" : " sample"));
    c.mpDevice->VisiblePages() = c.mPages;
    EXPECT_EQ(ShownRows(*c.mpView), c.mRows);
    const int32_t row = c.mpView->ControllerRow(0).Width();
    // Each page takes a row's width plus 4 pixels, and 4 more close the rack: two pages of 100
    // pixel rows would make 200 + 8 + 4 = 212.
    const int32_t width = c.mPages * row + 4 * c.mPages + 4;
    const int32_t height = c.mpView->BodyRack().Height();
    EXPECT_EQ(c.mpView->BodyRack().Width(), width);
    EXPECT_EQ(c.mpView->LeftArrow().IsVisible(), c.mPages > 1);
    EXPECT_EQ(c.mpView->RightArrow().IsVisible(), c.mPages < 3);
    if (c.mPages == 1) {
      EXPECT_EQ(c.mpView->RightArrow().Position(), (TPoint{width + 2, height + 8}));
      EXPECT_EQ(c.mpView->Width(), width + 20);
    } else if (c.mPages == 2) {
      // With both arrows shown the right one moves 14 pixels along, from width + 2 to width + 16,
      // and the view grows by the same 14, from 20 to 34 past the rack.
      EXPECT_EQ(c.mpView->LeftArrow().Position(), (TPoint{width + 2, height + 8}));
      EXPECT_EQ(c.mpView->RightArrow().Position(), (TPoint{width + 16, height + 8}));
      EXPECT_EQ(c.mpView->Width(), width + 34);
    } else {
      EXPECT_EQ(c.mpView->Width(), width + 20);
    }
  }
  Screenshot("midicc-three-pages");
}

// The arrows step the saved page count; a stored count outside 1 .. 3
// lays out as the nearest end and stays as stored.
TEST_F(MidiCCDeviceEditorsTest, ArrowsStepThePagesAndOddCountsLayOutAtTheEnds) {
  auto* device = Add<TMidiCCDevice>();
  const TPtr<TMidiCCDeviceView> view = Show<TMidiCCDeviceView>(device);
  EXPECT_EQ(device->VisiblePages().Value(), 1);
  // Three pages stand wider than the window: the clicks go up to two.
  for (const bool right : {true, false, true}) {
    Draw();
    // Read afresh on each turn, so the three clicks go from 1 to 2, back to 1 and to 2 again.
    const int before = device->VisiblePages().Value();
    EXPECT_FALSE(
        Gesture([&] { ClickCentre(right ? view->RightArrow() : view->LeftArrow()); }).empty());
    EXPECT_EQ(device->VisiblePages().Value(), before + (right ? 1 : -1));
  }
  // Takes back the last click alone, from 2 to 1.
  Document().Undo();
  EXPECT_EQ(device->VisiblePages().Value(), 1);
  for (const int stored : {0, -4, 7}) {
    SCOPED_TRACE(stored);
    device->VisiblePages() = stored;
    EXPECT_EQ(device->VisiblePages().Value(), stored);
    // 0 and -4 lay out as one page with 4 rows, 7 as three pages with 14.
    EXPECT_EQ(ShownRows(*view), stored > 3 ? 14 : 4);
    EXPECT_EQ(view->ShownPages(), stored > 3 ? 3 : 1);
  }
}

// "Off" for -1 in the box and as the chooser's first entry; a number
// renames the slot's parameter and its slider at once.
TEST_F(MidiCCDeviceEditorsTest, NumbersShowOffAndRenameTheirSlider) {
  auto* device = Add<TMidiCCDevice>();
  const TPtr<TMidiCCDeviceView> view = Show<TMidiCCDeviceView>(device);
  TMidiCCDeviceChartView& chart = view->Chart(0);
  EXPECT_TRUE(chart.NumberRow().IsVisible());
  EXPECT_FALSE(chart.ControllerMenu().IsVisible());
  // Both have the chart's full size, so whichever of them is visible fills it.
  EXPECT_EQ(chart.Size(), chart.ControllerMenu().Size());
  EXPECT_EQ(chart.Size(), chart.NumberRow().Size());
  device->ControllerNumber(0) = -1;
  Draw();
  EXPECT_EQ(Utf8(chart.NumberBox().Text()), "Off");
  EXPECT_EQ(chart.ControllerMenu().SelectedIndex(), 0);
  // Unnamed yet: "CC Value" until the model names the slot.
  auto* unnamed = Add<TMidiCCDevice>();
  const TPtr<TMidiCCDeviceView> fresh = Show<TMidiCCDeviceView>(unnamed);
  fresh->SetPosition(10, 150);
  EXPECT_EQ(Utf8(fresh->ValueSlider(3).Label()), "CC Value");
  unnamed->ControllerNumber(3) = 7;
  EXPECT_NE(Utf8(fresh->ValueSlider(3).Label()), "CC Value");
  EXPECT_EQ(Utf8(fresh->ValueSlider(3).Label()), Utf8(unnamed->ControllerValue(3).DisplayName()));
  device->ControllerNumber(0) = 74;
  EXPECT_EQ(Utf8(view->ValueSlider(0).Label()), Utf8(device->ControllerValue(0).DisplayName()));
  EXPECT_NE(Utf8(view->ValueSlider(0).Label()), "CC Value");
  EXPECT_FALSE(view->ValueSlider(0).ValueTextView().IsVisible());
  Draw();
  // Entry 0 is "Off", so controller n sits at entry n + 1: 74 gives 75, as -1 gave 0 above.
  EXPECT_EQ(chart.ControllerMenu().SelectedIndex(), 75);
  Screenshot("midicc-numbers");
}

TEST_F(MidiCCDeviceEditorsTest, WithoutAnInstrumentTheRowSaysSo) {
  auto* device = Add<TMidiCCDevice>();
  device->mLinkedInstrument = -1;
  const TPtr<TMidiCCDeviceView> view = Show<TMidiCCDeviceView>(device);
  ASSERT_NE(view->InstrumentText(), nullptr);
  Draw();
  EXPECT_EQ(Utf8(view->InstrumentText()->FullText()), "No plugin or MIDI instr. selected");
  // A linked index without a song behaves as none.
  device->mLinkedInstrument = 3;
  Draw();
  EXPECT_EQ(Utf8(view->InstrumentText()->FullText()), "No plugin or MIDI instr. selected");

  // While a ReWire master is open its instruments count too.
  {
    const TOpenRewireDirectory open;
    Draw();
    EXPECT_EQ(Utf8(view->InstrumentText()->FullText()),
              "No plugin, MIDI or ReWire instr. selected");
    Screenshot("midicc-rewire-open");
  }
  // The directory left with the block above, so this Draw has to drop ReWire from the text.
  Draw();
  EXPECT_EQ(Utf8(view->InstrumentText()->FullText()), "No plugin or MIDI instr. selected");
}

}  // namespace

}  // namespace velmora
