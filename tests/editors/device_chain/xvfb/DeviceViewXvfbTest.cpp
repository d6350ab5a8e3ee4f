#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "foundation/system/Colour.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/surface/ScopedUiScale.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using DeviceViewTest::TDeviceScene;
using DeviceViewTest::TKindsTestDevice;
using ViewsXvfbTest::TThemedWindowFixture;
using VelmoraTest::LastStepName;

constexpr int kSwitch = TFilterDeviceParameter::kSwitch;
constexpr int kContinuous = TFilterDeviceParameter::kContinuousParameter;

// A sample effect chain of three devices shown side by side in a 960 x 160
// window on the chain's document: a test device, one of two sliders and a
// switch, and one of exactly seven parameters.
class DeviceViewXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScene.emplace();
    OpenThemedWindow(TSurfaceSize{960, 160}, &mScene->Document(), true);
    mpFirst = mScene->Add(TPtr<TTestDevice>(new TTestDevice()));
    mpSecond = mScene->Add(TPtr<TKindsTestDevice>(
        new TKindsTestDevice({kContinuous, kSwitch, kContinuous})));
    mpThird = mScene->Add(TPtr<TKindsTestDevice>(new TKindsTestDevice(
        {kContinuous, kContinuous, kSwitch, kContinuous, kContinuous, kContinuous})));
    int32_t x = 8;
    for (TFilterDevice* device : {static_cast<TFilterDevice*>(mpFirst),
                                  static_cast<TFilterDevice*>(mpSecond),
                                  static_cast<TFilterDevice*>(mpThird)}) {
      TPtr<TDefaultFilterDeviceView> view(new TDefaultFilterDeviceView(device));
      view->SetPosition(x, 8);
      mpFrame->AddChild(view);
      view->UpdateMoveButtons();
      x += view->Width() + 4;
      mViews.push_back(view);
    }
    mShotPrefix = "device-view-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    for (const TPtr<TDefaultFilterDeviceView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
    CloseThemedWindow();
    mScene.reset();
  }
  // A window point at the middle of a view.
  void Press(int button, const TPoint& at) {
    MoveTo(at);
    Pump();
    Button(button, true);
    Pump();
    Button(button, false);
    Pump();
  }
  std::string LastStep() { return LastStepName(mScene->Document()); }

  SkinRig::TImageFilePort mPort;
  std::optional<TDeviceScene> mScene;
  TTestDevice* mpFirst = nullptr;
  TKindsTestDevice* mpSecond = nullptr;
  TKindsTestDevice* mpThird = nullptr;
  std::vector<TPtr<TDefaultFilterDeviceView>> mViews;
};

TEST_F(DeviceViewXvfbTest, DragsAndClicksChangeParametersOneUndoStepEach) {
  Screenshot("maximised");
  TFilterDeviceParameter* level = mpFirst->mpLevel.Get();
  auto* slider = dynamic_cast<TFilterDeviceSlider*>(mViews[0]->Rack().Children()[0].Get());
  ASSERT_NE(slider, nullptr);
  // Grab the knob and drag it 40 pixels to the right.
  const TRect track = slider->Slider().KnobTrackRect();
  const int32_t knob = track.mX + int32_t(0.25f * float(track.mWidth));
  const int32_t y = track.mY + track.mHeight / 2;
  MoveTo(knob, y);
  Pump();
  Button(1, true);
  Pump();
  MoveTo(knob + 20, y);
  Pump();
  MoveTo(knob + 40, y);
  Pump();
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !HasMouseCapture(); }));
  const float dragged = level->Value();
  EXPECT_GT(dragged, 0.45f);
  EXPECT_FALSE(LastStep().empty());
  mScene->Document().Undo();
  EXPECT_FLOAT_EQ(level->Value(), 0.25f);

  // The switch row's icon toggles its parameter.
  TFilterDeviceParameter* toggle = mpSecond->mParameters[1].Get();
  auto* row =
      dynamic_cast<TSwitchButtonViewPair<float>*>(mViews[1]->Rack().Children()[1].Get());
  ASSERT_NE(row, nullptr);
  Click(CentreOf(row->Switch()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || toggle->Value() > 0.5f; }));
  const std::string switched = LastStep();
  EXPECT_FALSE(switched.empty());
  mScene->Document().Undo();
  EXPECT_LT(toggle->Value(), 0.5f);
}

TEST_F(DeviceViewXvfbTest, HeaderAndFrameButtonsWorkThroughTheMouse) {
  // A right click on A stores the compare preset.
  EXPECT_FALSE(mpFirst->HasComparePresetA());
  Press(3, CentreOf(*mViews[0]->Header()->CompareButtonA()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpFirst->HasComparePresetA(); }));
  EXPECT_EQ(LastStep(), "Store Compare Preset 'A'");
  TFilterDeviceHeaderView& header = *mViews[1]->Header();

  // Selected: the corners in the selection colour.
  Click(TPoint{header.AbsoluteRect().mX + header.Width() - 4, header.AbsoluteRect().mY + 9});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpSecond->IsSelected(); }));
  TMemorySurface* selected = Screenshot("selected");
  ASSERT_NE(selected, nullptr);
  // The corners in the selection colour (at 0.7 without the focus), the
  // unselected plain.
  const TColor selection = TSkinColors::Instance()->MainColor(TSkinColors::kSelectionBack).Value();
  const TColor corner = mViews[1]->HasFocusFlag() ? selection : ScaleColor(selection, 0.7f);
  const TRect second = mViews[1]->Background().AbsoluteRect();
  const TRect first = mViews[0]->Background().AbsoluteRect();
  EXPECT_EQ(selected->Pixel(TPoint{second.mX, second.mY}), corner);
  EXPECT_EQ(selected->Pixel(TPoint{second.mX + second.mWidth - 1, second.mY + second.mHeight - 1}),
            corner);
  EXPECT_NE(selected->Pixel(TPoint{first.mX, first.mY}), corner);

  // Bypass the third device, then minimise it.
  Click(CentreOf(*mViews[2]->EnableSwitch()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpThird->IsActive(); }));
  ASSERT_NE(Screenshot("bypassed"), nullptr);
  Click(CentreOf(*mViews[2]->MinimizeButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mViews[2]->IsMaximized(); }));
  EXPECT_EQ(mViews[2]->Width(), mViews[2]->MinimizedButtons()->Width() + 8);
  TMemorySurface* surface = Screenshot("minimised-bypassed");
  ASSERT_NE(surface, nullptr);
  // The bypass line crosses the name in the body font colour.
  const TRect back = mViews[2]->Background().AbsoluteRect();
  const int32_t lineX = back.mX + 4 + (back.mWidth - 4 - 7) / 2;
  const TColor font = TSkinColors::Instance()->MainColor(TSkinColors::kBodyFont).Value();
  EXPECT_EQ(surface->Pixel(TPoint{lineX, back.mY + 100}), font);

  // The first device moves to the end with one right click.
  Press(3, CentreOf(*mViews[0]->MoveRightButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mScene->Chain().IndexOfDevice(mpFirst) == 2; }));
}

// The same chain at 200 %: the window holds twice the pixels each way,
// and the mouse reaches the control it points at.
class DeviceViewAt200XvfbTest : public DeviceViewXvfbTest {
 protected:
  void SetUp() override {
    mScale.emplace(2);
    DeviceViewXvfbTest::SetUp();
  }
  void TearDown() override {
    DeviceViewXvfbTest::TearDown();
    mScale.reset();
  }
  std::optional<TScopedUiScale> mScale;
};

TEST_F(DeviceViewAt200XvfbTest, TheChainIsDrawnAtTwiceTheSizeAndClickedAsBefore) {
  mShotPrefix = "device-view-x11-200-";
  TMemorySurface* full = Screenshot("maximised");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->Size(), (TSurfaceSize{2 * 960, 2 * 160}));
  EXPECT_EQ(mpWindow->ClientSize(), (TSurfaceSize{960, 160}));

  // The switch row's icon toggles its parameter: one undo step.
  TFilterDeviceParameter* toggle = mpSecond->mParameters[1].Get();
  auto* row = dynamic_cast<TSwitchButtonViewPair<float>*>(mViews[1]->Rack().Children()[1].Get());
  ASSERT_NE(row, nullptr);
  Click(CentreOf(row->Switch()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || toggle->Value() > 0.5f; }));
  EXPECT_FALSE(LastStep().empty());

  // Selected: each logical corner pixel is a 2 x 2 block of the colour.
  TFilterDeviceHeaderView& header = *mViews[1]->Header();
  Click(TPoint{header.AbsoluteRect().mX + header.Width() - 4, header.AbsoluteRect().mY + 9});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpSecond->IsSelected(); }));
  TMemorySurface* selected = Screenshot("selected");
  ASSERT_NE(selected, nullptr);
  const TColor selection = TSkinColors::Instance()->MainColor(TSkinColors::kSelectionBack).Value();
  const TColor corner = mViews[1]->HasFocusFlag() ? selection : ScaleColor(selection, 0.7f);
  const TRect second = mViews[1]->Background().AbsoluteRect();
  for (const TPoint& at : {TPoint{0, 0}, TPoint{1, 0}, TPoint{0, 1}, TPoint{1, 1}}) {
    EXPECT_EQ(selected->Pixel(TPoint{2 * second.mX + at.mX, 2 * second.mY + at.mY}), corner);
  }
}

}  // namespace

}  // namespace velmora
