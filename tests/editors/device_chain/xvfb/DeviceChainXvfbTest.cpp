#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "gui/widgets/DragImages.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"

namespace velmora {

namespace {

using DeviceViewTest::TDeviceScene;
using DeviceViewTest::TScopedViewFactory;
using VelmoraTest::DeviceNames;
using VelmoraTest::LastStepName;
using WidgetsXvfbTest::TWidgetsWindowFixture;

// Stands in for a browser row: a press and a move past the threshold
// starts the drag of a new "Reverb".
class TNewDeviceSource : public TView {
 public:
  bool WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) override { return true; }
  bool OnMouseDrag(int32_t x, int32_t y, int32_t /*flags*/) override {
    if (IsDragging() || !DragThresholdPassed(x, y)) return true;
    TDragContent::TDragImages images;
    images.Append(TDragContent::TDragImage(TPtr<TView>(new TDefaultDragImage(TString(u"Reverb"))),
                                           TPoint{-12, 0}));
    mpMade = new TReverbTestDevice();
    ReleaseMouseCapture(x, y, 0);
    SetDragContent(new TNewFilterDeviceDragContent(this, mpMade.Get(), {}, images));
    return true;
  }
  void Draw(TSurface& surface) override {
    surface.FillRect(AbsoluteRect(), TColor(90, 110, 140), 1.0f);
  }

  TPtr<TFilterDevice> mpMade;
};

// A chain of four minimised test devices in a 900 x 240 window, with a
// source of new devices below it.
class DeviceChainXvfbTest : public TWidgetsWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScene.emplace();
    mFactory.emplace();
    StartWindow(TSurfaceSize{900, 240}, &mScene->Document(), "device-chain-x11-");
    for (int i = 0; i < 4; ++i) {
      TFilterDevice* device = mScene->Add(TPtr<TDelayTestDevice>(new TDelayTestDevice()));
      device->IsMaximizedObservable().SetValue(false);
    }
    mpChainView = new TFilterDeviceChainView(&mScene->Chain());
    mpChainView->SetPosition(10, 10);
    mpChainView->SetSize(880, 146);
    mpFrame->AddChild(mpChainView);
    mpSource = new TNewDeviceSource();
    mpSource->SetPosition(10, 180);
    mpSource->SetSize(120, 40);
    mpFrame->AddChild(mpSource);
    ShowWithPointerAt(TPoint{600, 200});
  }
  void TearDown() override {
    if (!mScene) return;
    CancelDrag();
    mpFrame->RemoveChild(mpChainView.Get());
    mpFrame->RemoveChild(mpSource.Get());
    mpChainView.Reset();
    mpSource.Reset();
    StopWindow();
    mFactory.reset();
    mScene.reset();
  }
  // A window point in the device's view at the fraction of its width.
  TPoint PointIn(int index, float fraction) const {
    const TRect rect = mpChainView->Content()->DeviceViews()[index]->AbsoluteRect();
    return TPoint{rect.mX + int32_t(fraction * float(rect.mWidth)), rect.mY + 80};
  }
  // Presses at the point and moves in steps to the target, holding.
  void PressAndMove(const TPoint& from, const TPoint& to) {
    MoveTo(from);
    Frame(10);
    Button(1, true);
    Frame(0);
    for (int step = 1; step <= 4; ++step) {
      MoveTo(from.mX + (to.mX - from.mX) * step / 4, from.mY + (to.mY - from.mY) * step / 4);
      Frame(10);
    }
  }
  std::string LastStep() { return LastStepName(mScene->Document()); }

  std::optional<TDeviceScene> mScene;
  std::optional<TScopedViewFactory> mFactory;
  TPtr<TFilterDeviceChainView> mpChainView;
  TPtr<TNewDeviceSource> mpSource;
};

TEST_F(DeviceChainXvfbTest, ADeviceDraggedInsideTheChainMovesAsSwapSteps) {
  TTestChain& chain = mScene->Chain();
  const std::vector<std::string> before = DeviceNames(chain);
  TFilterDevice* fourth = chain.Device(3);
  TFilterDeviceChainContentView& content = *mpChainView->Content();
  PressAndMove(PointIn(3, 0.5f), PointIn(1, 0.25f));
  ASSERT_TRUE(IsDragging());
  ASSERT_TRUE(WaitUntil([&] { return Settle(), content.DropMarker()->IsVisible(); }));
  EXPECT_EQ(content.DropPositionState().mIndex, 1);
  Screenshot("drag-with-marker");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Settle(), !IsDragging(); }));
  Frame(10);
  EXPECT_EQ(chain.IndexOfDevice(fourth), 1);
  EXPECT_EQ(LastStep(), "Swap Devices");
  EXPECT_FALSE(content.DropMarker()->IsVisible());
  EXPECT_EQ(content.DeviceViews()[1]->Device(), fourth);
  // The drag was one step.
  mScene->Document().Undo();
  EXPECT_EQ(DeviceNames(chain), before);
}

TEST_F(DeviceChainXvfbTest, ANewDeviceDroppedIntoTheChainIsOneInsertStep) {
  TTestChain& chain = mScene->Chain();
  const TRect source = mpSource->AbsoluteRect();
  PressAndMove(TPoint{source.mX + 20, source.mY + 20}, PointIn(2, 0.75f));
  ASSERT_TRUE(IsDragging());
  ASSERT_TRUE(WaitUntil([&] { return Settle(), mpChainView->Content()->DropMarker()->IsVisible(); }));
  EXPECT_EQ(mpChainView->Content()->DropPositionState().mIndex, 3);
  Screenshot("new-device-over-chain");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Settle(), !IsDragging(); }));
  Frame(10);
  ASSERT_EQ(chain.DeviceCount(), 5);
  EXPECT_EQ(chain.Device(3), mpSource->mpMade.Get());
  EXPECT_EQ(LastStep(), "Insert Device");
  ASSERT_NE(mpChainView->Content()->DeviceViewOf(chain.Device(3)), nullptr);
  Screenshot("new-device-inserted");
  mScene->Document().Undo();
  EXPECT_EQ(chain.DeviceCount(), 4);
  EXPECT_EQ(mpChainView->Content()->DeviceViewOf(mpSource->mpMade.Get()), nullptr);
}

}  // namespace

}  // namespace velmora
