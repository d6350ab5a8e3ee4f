#include <gtest/gtest.h>

#include <optional>

#include "devices/modulation_character/RepeaterDevice.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/RepeaterDevicePadView.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"

namespace velmora {

namespace {

using DeviceViewTest::TDeviceScene;
using ViewsXvfbTest::TThemedWindowFixture;

// The Repeater's pad of 321 x 121 (cells of 40 x 30) at (20, 20) of a
// 400 x 180 window, played while the mouse is held.
class RepeaterPadXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mScene.emplace();
    mCursor.emplace();
    OpenThemedWindow(TSurfaceSize{400, 180}, &mScene->Document(), true);
    mpRepeater = mScene->Add(TPtr<TRepeaterDevice>(new TRepeaterDevice()));
    mpRepeater->mHold.SetValue(false);
    mpPad = new TRepeaterDevicePadView(mpRepeater);
    mpPad->SetPosition(20, 20);
    mpPad->SetSize(321, 121);
    mpFrame->AddChild(mpPad);
    mShotPrefix = "device-widgets-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    if (mpPad) mpFrame->RemoveChild(mpPad.Get());
    mpPad.Reset();
    CloseThemedWindow();
    mCursor.reset();
    mScene.reset();
  }
  float Mode() const { return mpRepeater->mpMode->GuiValueObservable().Value(); }
  float Divisor() const { return mpRepeater->mpDivisor->GuiValueObservable().Value(); }

  SkinRig::TImageFilePort mPort;
  std::optional<TDeviceScene> mScene;
  // The drags read the server's pointer.
  std::optional<WidgetsXvfbTest::TScopedRealCursor> mCursor;
  TRepeaterDevice* mpRepeater = nullptr;
  TPtr<TRepeaterDevicePadView> mpPad;
};

TEST_F(RepeaterPadXvfbTest, HeldPadPlaysWithAHiddenPointerAndReleaseSwitchesOff) {
  Screenshot("repeater-idle");
  // Row 2 (triplets), column 2: 1/4T.
  MoveTo(20 + 85, 20 + 75);
  Pump();
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Mode() == 3.0f; }));
  EXPECT_EQ(Divisor(), 0.25f);
  EXPECT_EQ(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  // One cell to the right in steps the pad reads.
  for (int step = 1; step <= 5; ++step) {
    MoveTo(20 + 85 + 8 * step, 20 + 75);
    Pump();
  }
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Divisor() == 0.375f; }));
  EXPECT_EQ(mpPad->SelectedCell(), (TRepeaterDevicePadView::TCell{3, 2}));
  Screenshot("repeater-held");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || Mode() == 0.0f; }));
  EXPECT_NE(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  EXPECT_EQ(mpPad->SelectedCell(), TRepeaterDevicePadView::TCell());
  // The whole gesture is one step.
  ASSERT_TRUE(mScene->Document().CanUndo());
  mScene->Document().Undo();
  EXPECT_FALSE(mScene->Document().CanUndo());
  EXPECT_EQ(Mode(), 0.0f);
}

}  // namespace

}  // namespace velmora
