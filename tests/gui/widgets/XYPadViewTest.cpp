#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gui/skins/SkinColors.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"
#include "gui/widgets/XYPadView.h"

namespace velmora {

namespace {

using PointingWidgetsTest::PointingFixture;

// A pad that counts how often it draws its background.
class TCountingPad : public TXYPadView<float> {
 public:
  void DrawBackground(TSurface& surface) override {
    ++mBackgrounds;
    TXYPadView<float>::DrawBackground(surface);
  }
  int mBackgrounds = 0;
};

// A pad of 80 x 80 at (10, 10) over x -1..1 and y 0..10, defaults 0 and 5.
class XYPadViewTest : public PointingFixture {
 protected:
  XYPadViewTest() {
    mpPad = Place(TPtr<TCountingPad>(new TCountingPad()), TRect{10, 10, 80, 80});
    mpPad->SetUp(&mX, &mY, TRange<float>{-1.0f, 1.0f}, TRange<float>{0.0f, 10.0f}, 0.0f, 5.0f);
  }
  // Where the handle of these values lies.
  static TPoint HandleAt(float x, float y) {
    return TPoint{10 + int32_t(std::floor((x + 1.0f) / 2.0f * 80.0f)),
                  90 - int32_t(std::floor(y / 10.0f * 80.0f))};
  }
  void Set(float x, float y) {
    mX.SetValue(x);
    mY.SetValue(y);
  }

  TObservableBaseType<float> mX{0.0f};
  TObservableBaseType<float> mY{5.0f};
  TPtr<TCountingPad> mpPad;
};

TEST_F(XYPadViewTest, WithoutWarpingEveryPressTakesThePressPointAndTheTopIsTheMaximum) {
  struct TCase {
    const char* mName;
    TPoint mPress;
    float mX, mY;
  };
  const TCase cases[] = {
      {"on the handle", {50, 50}, 0.0f, 5.0f}, {"near the handle", {52, 48}, 0.05f, 5.25f},
      {"top edge", {30, 10}, -0.5f, 10.0f},    {"bottom left", {10, 89}, -1.0f, 0.125f},
      {"right edge", {89, 70}, 0.975f, 2.5f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    Set(0.0f, 5.0f);
    ASSERT_TRUE(Press(c.mPress.mX, c.mPress.mY));
    ASSERT_TRUE(HoldsMouseCapture(mpPad.Get()));
    EXPECT_NEAR(mX.Value(), c.mX, 1e-5);
    EXPECT_NEAR(mY.Value(), c.mY, 1e-5);
    Release(c.mPress.mX, c.mPress.mY);
  }
  // Dragging follows the pointer and clamps outside the pad.
  ASSERT_TRUE(Press(50, 50));
  DragTo(200, -40);
  EXPECT_EQ(mX.Value(), 1.0f);
  EXPECT_EQ(mY.Value(), 10.0f);
  Release(200, -40);
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
}

TEST_F(XYPadViewTest, WithWarpingAPress8PixelsBesideTheHandleKeepsTheValuesAnd9Jumps) {
  Warping(true);
  struct TCase {
    TPoint mPress;
    float mX, mY;
  };
  // The handle of (0, 5) lies at (50, 50).
  const TCase cases[] = {
      {{58, 50}, 0.0f, 5.0f},   {{42, 58}, 0.0f, 5.0f},   {{50, 42}, 0.0f, 5.0f},
      {{59, 50}, 0.225f, 5.0f}, {{50, 41}, 0.0f, 6.125f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mPress.mX) + "," + std::to_string(c.mPress.mY));
    Set(0.0f, 5.0f);
    ASSERT_TRUE(Press(c.mPress.mX, c.mPress.mY));
    EXPECT_NEAR(mX.Value(), c.mX, 1e-5);
    EXPECT_NEAR(mY.Value(), c.mY, 1e-5);
    EXPECT_EQ(ShownCursor(), TCursor::kEmptyCursor);
    // The pointer is put onto the handle at once.
    const TPoint handle = HandleAt(mX.Value(), mY.Value());
    EXPECT_EQ(Pointer(), handle);
    Release(handle.mX, handle.mY);
    EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
  }
}

TEST_F(XYPadViewTest, WarpedDragsMoveHalfTheRangePer100PixelsAndSnapToTheDefaults) {
  Warping(true);
  struct TCase {
    const char* mName;
    float mStartX, mStartY;
    int32_t mDx, mDy, mFlags;
    float mX, mY;
  };
  // 20 pixels right are 0.2 of x's range of 2, 10 pixels up 0.5 of y's
  // range of 10; Control takes a twentieth. Within half a step of a
  // default the value lands on it.
  const TCase cases[] = {
      {"right and up", 0.4f, 2.0f, 20, -10, kMouseFlagLeftHeld, 0.6f, 2.5f},
      {"left and down", 0.4f, 2.0f, -20, 10, kMouseFlagLeftHeld, 0.2f, 1.5f},
      {"fine", 0.4f, 2.0f, 20, -10, kMouseFlagLeftHeld | kMouseFlagControl, 0.41f, 2.025f},
      {"onto the defaults", -0.15f, 4.6f, 20, -10, kMouseFlagLeftHeld, 0.0f, 5.0f},
      {"past the edges", 0.9f, 9.0f, 60, -100, kMouseFlagLeftHeld, 1.0f, 10.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    Set(c.mStartX, c.mStartY);
    const TPoint handle = HandleAt(c.mStartX, c.mStartY);
    ASSERT_TRUE(Press(handle.mX, handle.mY));
    ASSERT_NEAR(mX.Value(), c.mStartX, 1e-5);
    // From where the press put the pointer.
    const TPoint from = Pointer();
    DragTo(from.mX + c.mDx, from.mY + c.mDy, c.mFlags);
    EXPECT_NEAR(mX.Value(), c.mX, 1e-5);
    EXPECT_NEAR(mY.Value(), c.mY, 1e-5);
    Release(Pointer().mX, Pointer().mY);
  }
}

TEST_F(XYPadViewTest, APadDyingInAWarpedDragShowsThePointerAgain) {
  Warping(true);
  TPtr<TXYPadView<float>> loose(new TXYPadView<float>());
  SetMouseCapture(loose.Get(), 30, 30, kMouseFlagLeftHeld);
  ASSERT_EQ(ShownCursor(), TCursor::kEmptyCursor);
  loose.Reset();
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
}

TEST_F(XYPadViewTest, AutoResetGoesBackToTheSnapBackValuesOrTheDefaults) {
  TObservableBaseType<float> returnX{0.5f};
  TObservableBaseType<float> returnY{8.0f};
  mpPad->SetSnapBackValues(&returnX, &returnY);
  // Turning it on moves the values there at once.
  mpPad->SetAutoReset(true);
  EXPECT_EQ(mX.Value(), 0.5f);
  EXPECT_EQ(mY.Value(), 8.0f);
  ASSERT_TRUE(Press(30, 30));
  EXPECT_NEAR(mX.Value(), -0.5f, 1e-5);
  Release(30, 30);
  EXPECT_EQ(mX.Value(), 0.5f);
  EXPECT_EQ(mY.Value(), 8.0f);
  // While on, a new snap-back value moves the pad there.
  returnX = 1.0f;
  EXPECT_EQ(mX.Value(), 1.0f);
  returnX = 0.5f;
  // Without snap-back values, the defaults.
  {
    TObservableBaseType<float> doomed{1.0f};
    mpPad->SetSnapBackValues(&doomed, &doomed);
  }
  ASSERT_TRUE(Press(30, 30));
  Release(30, 30);
  EXPECT_EQ(mX.Value(), 0.0f);
  EXPECT_EQ(mY.Value(), 5.0f);
  // Off, the release keeps the dragged values.
  mpPad->SetAutoReset(false);
  ASSERT_TRUE(Press(30, 30));
  Release(30, 30);
  EXPECT_NEAR(mX.Value(), -0.5f, 1e-5);
  // Off, a snap-back change leaves the pad alone.
  TObservableBaseType<float> snapX{1.0f};
  mpPad->SetSnapBackValues(&snapX, nullptr);
  snapX = 2.0f;
  EXPECT_NEAR(mX.Value(), -0.5f, 1e-5);
}

TEST_F(XYPadViewTest, AutoResetMirroredFromAStoredStateMovesNothing) {
  TObservableBaseType<float> returnX{0.5f};
  mpPad->SetSnapBackValues(&returnX, nullptr);
  Set(-0.5f, 2.0f);
  mpPad->SetAutoReset(true, TXYPadView<float>::kKeepValues);
  EXPECT_TRUE(mpPad->IsAutoReset());
  EXPECT_NEAR(mX.Value(), -0.5f, 1e-5);
  EXPECT_EQ(mY.Value(), 2.0f);
  // A snap-back change the check refuses leaves the pad.
  bool follow = false;
  mpPad->SetSnapBackFollowCheck([&] { return follow; });
  returnX = 1.0f;
  EXPECT_NEAR(mX.Value(), -0.5f, 1e-5);
  follow = true;
  returnX = 0.75f;
  EXPECT_EQ(mX.Value(), 0.75f);
  mpPad->SetSnapBackFollowCheck(nullptr);
}

TEST_F(XYPadViewTest, TheBackgroundIsCachedUntilAResizeOrASkinChange) {
  const auto draw = [&] { mRig.Draw(mpWindow.Get()); };
  draw();
  EXPECT_EQ(mpPad->mBackgrounds, 1);
  Set(0.5f, 2.0f);
  draw();
  Press(20, 20);
  draw();
  Release(20, 20);
  draw();
  EXPECT_EQ(mpPad->mBackgrounds, 1);
  mpPad->SetSize(90, 90);
  draw();
  EXPECT_EQ(mpPad->mBackgrounds, 2);
  mpFrame->SkinChangedRecursive();
  draw();
  EXPECT_EQ(mpPad->mBackgrounds, 3);
  draw();
  EXPECT_EQ(mpPad->mBackgrounds, 3);
}

TEST_F(XYPadViewTest, DeadValuesShowTheDefaultsAndTakeNoWrites) {
  TPtr<TXYPadView<float>> pad(new TXYPadView<float>());
  {
    TObservableBaseType<float> x{0.5f};
    TObservableBaseType<float> y{1.0f};
    pad->SetUp(&x, &y, TRange<float>{0.0f, 1.0f}, TRange<float>{0.0f, 1.0f}, 0.25f, 0.75f);
    EXPECT_EQ(pad->XValue(), 0.5f);
  }
  EXPECT_EQ(pad->XValue(), 0.25f);
  EXPECT_EQ(pad->YValue(), 0.75f);
  Place(pad, TRect{100, 10, 80, 80});
  Press(120, 30);
  Release(120, 30);
  EXPECT_EQ(pad->XValue(), 0.25f);
  // Out-of-range values show clamped.
  mX.SetValue(7.0f);
  mY.SetValue(-3.0f);
  EXPECT_EQ(mpPad->XValue(), 1.0f);
  EXPECT_EQ(mpPad->YValue(), 0.0f);
}

TEST_F(XYPadViewTest, TheGridIsAQuarterOfTheAutomationGridOverTheMainBack) {
  struct TCase {
    TColor mGrid, mBack, mExpected;
  };
  // (grid * 64 + back * 192) / 256 per channel.
  const TCase cases[] = {
      {TColor(255, 255, 255), TColor(0, 0, 0), TColor(63, 63, 63)},
      {TColor(200, 100, 0), TColor(40, 80, 120), TColor(80, 85, 90)},
      {TColor(0, 0, 0), TColor(255, 255, 255), TColor(191, 191, 191)},
  };
  TSkinColors& colors = *TSkinColors::Instance();
  for (const TCase& c : cases) {
    colors.AutomationColor(TSkinColors::kAutomationGrid) = c.mGrid;
    colors.MainColor(TSkinColors::kMainBack) = c.mBack;
    EXPECT_EQ(ResponseGraphGridColors(), c.mExpected);
  }
}

TEST_F(XYPadViewTest, ThePadDrawsItsGridAndHandle) {
  Set(0.5f, 7.5f);
  Screenshot("xy-pad");
  Press(70, 30);
  TMemorySurface* surface = Screenshot("xy-pad-dragged");
  ASSERT_NE(surface, nullptr);
  // The handle's dot in the main font colour at (70, 30).
  EXPECT_EQ(surface->Pixel(TPoint{70, 30}),
            TSkinColors::Instance()->MainColor(TSkinColors::kMainFont).Value());
  // The cross of the grid through the middle, away from the handle.
  EXPECT_EQ(surface->Pixel(TPoint{50, 80}), ResponseGraphGridColors());
  Release(70, 30);
}

}  // namespace

}  // namespace velmora
