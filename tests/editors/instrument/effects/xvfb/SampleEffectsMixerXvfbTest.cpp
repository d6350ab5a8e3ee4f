#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "editors/instrument/effects/SampleEffectsMixerDeviceChainView.h"
#include "editors/instrument/effects/SampleEffectsMixerKeyBindings.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/instrument/samples/xvfb/SamplePaneXvfbTestSupport.h"
#include "gui/keybindings/KeyBindingTableCheck.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/ContextMenu.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/TrackTestSupport.h"
#include "model/instrument/SampleFilterDeviceChain.h"

namespace velmora {

using ViewsTest::CentreOf;

// The sample FX mixer left of the sample pane; two chains of two devices.
class SampleEffectsMixerXvfbTest : public SamplePaneXvfbTest {
 protected:
  void AddToSong() override {
    TInstrumentSampleGenerator& samples = Samples();
    VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"}}, u"Audio/Effects");
    while (samples.DeviceChainCount() > 0) samples.DeleteDeviceChain(0);
    static const char16_t* const kNames[] = {u"Echo", u"Slap", u"Tape", u"Dub"};
    for (int c = 0; c < 2; ++c) {
      samples.InsertDeviceChain(c);
      for (int d = 0; d < 2; ++d) {
        const TPtr<TFilterDevice> device(new TDelayTestDevice());
        device->SetCustomName(TString(kNames[c * 2 + d]));
        samples.SampleDeviceChain(c)->AppendDevice(device.Get());
      }
    }
  }
  TPtr<TView> LeftView() override {
    mpMixer = new TSampleEffectsMixerView(nullptr, mpSong.Get());
    mpMixer->SetSampleNavigatorView(mpPane.Get());
    return mpMixer;
  }
  void ReleaseViews() override { mpMixer.Reset(); }
  std::string ShotPrefix() const override { return "effects-mixer-x11-"; }

  TSampleEffectsMixerDeviceChainView& Row(int chain) const {
    return *mpMixer->CurrentPage()->ChainRow(chain);
  }
  TSampleFilterDeviceChain& Chain(int index) const { return *Samples().SampleDeviceChain(index); }
  std::string DeviceNames(int chain) const {
    std::string names;
    for (int i = 1; i < Chain(chain).DeviceCount(); ++i) {
      names += (i > 1 ? " " : "") + VelmoraTest::Utf8(Chain(chain).Device(i)->DisplayName());
    }
    return names;
  }

  TPtr<TSampleEffectsMixerView> mpMixer;
};

// Selecting two rows of the sample list and clicking the second chain's
// lamp assigns both samples to it in one step; the lamp lights.
TEST_F(SampleEffectsMixerXvfbTest, LampClickAssignsTheSelectedSamples) {
  ClickAt(RowPoint(1));
  ASSERT_TRUE(WaitUntil([&] { return mpSong->SelectedSampleIndex() == 1; }));
  ShiftClickAt(RowPoint(2));
  ASSERT_TRUE(WaitUntil([&] { return List().SelectedSamples().Count() == 2; }));
  const int steps = Steps();
  ClickAt(CentreOf(Row(1).Chooser()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return Samples().Sample(1)->DeviceChainIndex().Value() == 1;
  }));
  EXPECT_EQ(Samples().Sample(2)->DeviceChainIndex().Value(), 1);
  EXPECT_EQ(Samples().Sample(0)->DeviceChainIndex().Value(), -1);
  EXPECT_EQ(Steps(), steps + 1);
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(Row(1).Chooser().IsLit());
  Shot("lamp-assigned");
}

// Dragging the first chain's first device onto the second chain's row
// right of its devices moves it there in one step and selects that chain.
TEST_F(SampleEffectsMixerXvfbTest, DraggingADeviceMovesItToAnotherChain) {
  const TPoint from = CentreOf(*Row(0).DeviceViews()[0]);
  const TRect last = Row(1).DeviceViews()[1]->AbsoluteRect();
  const TPoint to{last.mX + last.mWidth + 40, last.mY + last.mHeight / 2};
  const int steps = Steps();
  MoveTo(from);
  Button(1, true);
  Frame(300);
  for (int i = 1; i <= 6; ++i) {
    MoveTo(TPoint{from.mX + (to.mX - from.mX) * i / 6, from.mY + (to.mY - from.mY) * i / 6});
  }
  EXPECT_EQ(Row(1).DeviceDropIndex(), 2);
  Shot("device-dragging");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return DeviceNames(1) == "Tape Dub Echo";
  }));
  EXPECT_EQ(DeviceNames(0), "Slap");
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 1);
  EXPECT_EQ(Chain(1).SelectedDeviceIndex(), 3);
  EXPECT_EQ(Row(1).DeviceDropIndex(), -1);
  Shot("device-dropped");
}

// A right click on the second chain's last device selects it and opens the
// mixer's menu; its "Delete" removes the device in one step.
TEST_F(SampleEffectsMixerXvfbTest, RightClickMenuDeletesTheClickedDevice) {
  const TPoint at = CentreOf(*Row(1).DeviceViews()[1]);
  const int steps = Steps();
  MoveTo(at);
  Button(3, true);
  Frame(20);
  Button(3, false);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return MeterTest::OpenMenusOf(*mpWindow).size() == 1;
  }));
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 1);
  EXPECT_EQ(Chain(1).SelectedDeviceIndex(), 2);
  TContextMenu* menu = MeterTest::OpenMenusOf(*mpWindow)[0];
  ASSERT_TRUE(WaitViewable(HandleOf(menu)));
  ViewsXvfbTest::WindowScreenshot(*menu, "effects-mixer-x11-menu");
  ASSERT_TRUE(
      ViewsXvfbTest::ClickMenuEntry(*this, *menu->RootLevel(), u"Delete", [&] { Frame(20); }));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return DeviceNames(1) == "Tape";
  }));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return MeterTest::OpenMenusOf(*mpWindow).empty();
  }));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Chain(1).SelectedDeviceIndex(), 1);
}

// Dragging the first chain's header below the last row moves the chain
// down, one swap, and selects it at its new place.
TEST_F(SampleEffectsMixerXvfbTest, DraggingAChainHeaderReordersTheChains) {
  TSampleFilterDeviceChain* first = &Chain(0);
  const TPoint from = CentreOf(Row(0).Header());
  const TRect last = Row(1).AbsoluteRect();
  const TPoint to{from.mX, last.mY + last.mHeight + 10};
  const int steps = Steps();
  MoveTo(from);
  Button(1, true);
  Frame(300);
  for (int i = 1; i <= 6; ++i) MoveTo(TPoint{from.mX, from.mY + (to.mY - from.mY) * i / 6});
  EXPECT_EQ(mpMixer->CurrentPage()->ChainDropIndex(), 2);
  Shot("chain-dragging");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return &Chain(1) == first;
  }));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 1);
  EXPECT_EQ(mpMixer->CurrentPage()->ChainDropIndex(), -1);
  EXPECT_EQ(DeviceNames(1), "Echo Slap");
}

// A click on a device gives the mixer the keys: Tab and Shift + Tab move
// between the chains, Control + T inserts one behind the selected one.
TEST_F(SampleEffectsMixerXvfbTest, KeysMoveBetweenAndInsertChains) {
  TKeyboardBindings* bindings = KeyBindingsTest::NewWindowBindings(*mpWindow);
  ASSERT_NE(bindings, nullptr);
  RegisterSampleFxMixerKeyBindings(*bindings, KeyBindingScopeOf<TSampleEffectsMixerView>());
  bindings->RemoveInvalidBindings();
  ClickAt(CentreOf(*Row(0).DeviceViews()[1]));
  ASSERT_TRUE(WaitUntil([&] { return Samples().SelectedDeviceChainIndex() == 0; }));
  ASSERT_TRUE(WaitUntil([&] { return HasKeyboardFocus(mpMixer.Get()); }));
  Chain(1).SelectDevice(Chain(1).Device(1));
  Stroke(XK_Tab);
  ASSERT_TRUE(WaitUntil([&] { return Samples().SelectedDeviceChainIndex() == 1; }));
  Frame(10);
  Shot("key-tab");
  Stroke(XK_Tab, XK_Shift_L);
  ASSERT_TRUE(WaitUntil([&] { return Samples().SelectedDeviceChainIndex() == 0; }));
  const int steps = Steps();
  Stroke(XK_t, XK_Control_L);
  ASSERT_TRUE(WaitUntil([&] { return Samples().DeviceChainCount() == 3; }));
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 1);
  EXPECT_EQ(Chain(1).DeviceCount(), 1);
  EXPECT_EQ(Steps(), steps + 1);
  Frame(10);
  Shot("key-inserted");
}

}  // namespace velmora
