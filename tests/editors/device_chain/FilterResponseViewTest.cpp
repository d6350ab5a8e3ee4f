#include "editors/device_chain/FilterResponseView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "gui/skins/SkinColors.h"
#include "gui/views/Button.h"
#include "gui/views/MenuEntryTestSupport.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"

namespace velmora {

namespace {

using PointingWidgetsTest::PointingFixture;

// A graph over two bands whose response is a fixed gain per column, with
// its range and sample rate in the test's hands.
class TTestResponseView : public TFilterResponseView {
 public:
  using TFilterResponseView::TFilterResponseView;

  void ComputeResponse(std::vector<float>& buffer) override {
    ++mComputations;
    for (float& value : buffer) value *= mMagnitude;
  }
  float DbRange() const override { return mRange; }
  void SetDbRange(float range) override { mRange = range; }
  void ResetParameters() override { ++mResets; }
  int CurrentRate() const override { return mRate; }

  float mRange = 18.0f;
  float mMagnitude = 1.0f;
  int mRate = 44100;
  int mComputations = 0;
  int mResets = 0;
};

// A 200 x 100 graph at (20, 20): its plot spans 194 x 94 from (23, 23).
class FilterResponseViewTest : public PointingFixture {
 protected:
  FilterResponseViewTest() {
    std::vector<TFilterResponseView::TFilterParameter> handles(2);
    handles[0].mGain = &mGain[0];
    handles[0].mFrequency = &mFrequency[0];
    handles[0].mBandwidth = &mBandwidth[0];
    handles[1].mGain = &mGain[1];
    handles[1].mFrequency = &mFrequency[1];
    handles[1].mBandwidth = &mBandwidth[1];
    handles[1].mBandwidthMax = 1.0f;
    mpView =
        Place(TPtr<TTestResponseView>(new TTestResponseView(handles)), TRect{20, 20, 200, 100});
  }
  // Drags by a total movement from where the pointer is, in events of at
  // most 10 pixels, following warps.
  void DragBy(int dx, int dy, int32_t flags = kMouseFlagLeftHeld) {
    while (dx != 0 || dy != 0) {
      const int stepX = std::clamp(dx, -10, 10);
      const int stepY = std::clamp(dy, -10, 10);
      DragTo(Pointer().mX + stepX, Pointer().mY + stepY, flags);
      dx -= stepX;
      dy -= stepY;
    }
  }
  void PressHandle(int index, int32_t flags = kMouseFlagLeftHeld) {
    const TPoint handle = mpView->HandlePosition(index);
    ASSERT_TRUE(Press(handle.mX, handle.mY, flags));
    ASSERT_EQ(mpView->DraggedHandle(), index);
  }

  TObservableBaseType<float> mGain[2] = {TObservableBaseType<float>{0.0f},
                                         TObservableBaseType<float>{0.0f}};
  TObservableBaseType<float> mFrequency[2] = {TObservableBaseType<float>{100.0f},
                                              TObservableBaseType<float>{2000.0f}};
  TObservableBaseType<float> mBandwidth[2] = {TObservableBaseType<float>{1.0f},
                                              TObservableBaseType<float>{0.5f}};
  TPtr<TTestResponseView> mpView;
};

TEST_F(FilterResponseViewTest, DraggingAHandleMovesItsBandAndHidesThePointer) {
  struct TCase {
    const char* mName;
    int mDx, mDy;
    int32_t mFlags;
    float mGain, mFrequency, mBandwidth;
  };
  // 75 pixels are R in gain, 140 a decade, 150 the width's range;
  // Control a tenth, Alt keeps the gain, Shift the frequency.
  const TCase cases[] = {
      {"down", 0, 75, kMouseFlagLeftHeld, -18.0f, 100.0f, 1.0f},
      {"down fine", 0, 75, kMouseFlagLeftHeld | kMouseFlagControl, -1.8f, 100.0f, 1.0f},
      {"right", 140, 0, kMouseFlagLeftHeld, 0.0f, 1000.0f, 1.0f},
      {"far right", 560, 0, kMouseFlagLeftHeld, 0.0f, 20000.0f, 1.0f},
      {"alt", 140, -30, kMouseFlagLeftHeld | kMouseFlagAlt, 0.0f, 1000.0f, 1.0f},
      {"shift", 140, -30, kMouseFlagLeftHeld | kMouseFlagShift, 7.2f, 100.0f, 1.0f},
      {"right button", 140, 30, kMouseFlagRightHeld, 0.0f, 100.0f, 1.0f + 30.0f * 3.9999f / 150.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mGain[0].SetValue(0.0f);
    mFrequency[0].SetValue(100.0f);
    mBandwidth[0].SetValue(1.0f);
    PressHandle(0, c.mFlags);
    EXPECT_EQ(ShownCursor(), TCursor::kEmptyCursor);
    DragBy(c.mDx, c.mDy, c.mFlags);
    EXPECT_NEAR(mGain[0].Value(), c.mGain, 1e-3f);
    EXPECT_NEAR(mFrequency[0].Value(), c.mFrequency, c.mFrequency * 1e-4f);
    EXPECT_NEAR(mBandwidth[0].Value(), c.mBandwidth, 1e-4f);
    // the other band stays
    EXPECT_EQ(mGain[1].Value(), 0.0f);
    EXPECT_EQ(mFrequency[1].Value(), 2000.0f);
    Release(Pointer().mX, Pointer().mY);
    // the pointer comes back on the handle
    EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
    EXPECT_EQ(Pointer(), mpView->HandlePosition(0));
    EXPECT_EQ(mpView->DraggedHandle(), -1);
  }
}

TEST_F(FilterResponseViewTest, AJumpingPointerCountsAsTenPixels) {
  PressHandle(1);
  DragTo(Pointer().mX, Pointer().mY + 50);
  EXPECT_NEAR(mGain[1].Value(), -2.4f, 1e-4f);
  // the pointer was put back onto the handle, 10 pixels on
  EXPECT_EQ(Pointer(), mpView->HandlePosition(1));
  Release(Pointer().mX, Pointer().mY);
}

TEST_F(FilterResponseViewTest, PressesBesideHandlesDragNothingAndDoubleClicksFlattenABand) {
  ASSERT_TRUE(Press(200, 30));
  EXPECT_EQ(mpView->DraggedHandle(), -1);
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
  DragTo(210, 40);
  Release(210, 40);
  EXPECT_EQ(mGain[0].Value(), 0.0f);
  EXPECT_EQ(mGain[1].Value(), 0.0f);

  mGain[1].SetValue(9.0f);
  const TPoint handle = mpView->HandlePosition(1);
  DoubleClick(handle.mX + 3, handle.mY - 2);
  Release(handle.mX + 3, handle.mY - 2);
  EXPECT_EQ(mGain[1].Value(), 0.0f);

  // a graph without handles never takes the mouse
  TPtr<TTestResponseView> bare(
      new TTestResponseView(std::vector<TFilterResponseView::TFilterParameter>()));
  EXPECT_FALSE(bare->WantsMouseCapture(10, 10, kMouseFlagLeftHeld));
}

TEST_F(FilterResponseViewTest, HoverFollowsThePointer) {
  const TPoint handle = mpView->HandlePosition(0);
  DragTo(handle.mX + 4, handle.mY + 4, 0);
  EXPECT_EQ(mpView->HoveredHandle(), 0);
  DragTo(handle.mX + 10, handle.mY, 0);
  EXPECT_EQ(mpView->HoveredHandle(), -1);
  DragTo(handle.mX, handle.mY, 0);
  EXPECT_EQ(mpView->HoveredHandle(), 0);
  Mouse(300, 300, kMouseMove, 0);
  EXPECT_EQ(mpView->HoveredHandle(), -1);
}

TEST_F(FilterResponseViewTest, TheGridIsCachedAndTheCurveComputedOnlyWhenDirty) {
  const auto draw = [&] { mRig.Draw(mpWindow.Get()); };
  draw();
  const TSurface* grid = mpView->BackgroundCache();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(mpView->mComputations, 1);
  ASSERT_EQ(mpView->Response().size(), 194u);
  draw();
  EXPECT_EQ(mpView->BackgroundCache(), grid);
  EXPECT_EQ(mpView->mComputations, 1);
  // a band change: the curve again on the same grid
  mpView->InvalidateResponse();
  draw();
  EXPECT_EQ(mpView->BackgroundCache(), grid);
  EXPECT_EQ(mpView->mComputations, 2);
  // a plain redraw at a new sample rate: the curve again
  mpView->mRate = 96000;
  mpView->Invalidate();
  draw();
  EXPECT_EQ(mpView->SampleRate(), 96000);
  EXPECT_EQ(mpView->mComputations, 3);
  // a range change, a resize, a skin change: the grid too
  mpView->InvalidateAll();
  EXPECT_EQ(mpView->BackgroundCache(), nullptr);
  draw();
  EXPECT_EQ(mpView->mComputations, 4);
  mpView->SetSize(180, 100);
  EXPECT_EQ(mpView->BackgroundCache(), nullptr);
  draw();
  EXPECT_EQ(mpView->Response().size(), 174u);
  EXPECT_EQ(mpView->mComputations, 5);
  mpFrame->SkinChangedRecursive();
  EXPECT_EQ(mpView->BackgroundCache(), nullptr);
  draw();
  EXPECT_EQ(mpView->mComputations, 5);
}

// The row nearest to the main font colour in a column of the plot.
int CurveRow(const TMemorySurface& surface, int x) {
  const TColor font = TSkinColors::Instance()->MainColor(TSkinColors::kMainFont).Value();
  int best = -1;
  int bestDistance = 0;
  for (int y = 23; y < 117; ++y) {
    const TColor pixel = surface.Pixel(TPoint{x, y});
    const int distance = std::abs(pixel.mRed - font.mRed) + std::abs(pixel.mGreen - font.mGreen) +
                         std::abs(pixel.mBlue - font.mBlue);
    if (best < 0 || distance < bestDistance) {
      best = y;
      bestDistance = distance;
    }
  }
  return best;
}

TEST_F(FilterResponseViewTest, TheCurveLiesAtItsLevel) {
  struct TCase {
    const char* mName;
    float mMagnitude;
    int mRow;
  };
  // R 47 puts a level L at 47 + L rows above the bottom, so that every
  // whole level lands on a row's centre; the column at x 180 is clear of
  // both handles.
  const TCase cases[] = {
      {"flat", 1.0f, 23 + 94 - 47 - 1},
      {"+20 dB", 10.0f, 23 + 94 - 67 - 1},
      {"-30 dB", std::pow(10.0f, -30.0f / 20.0f), 23 + 94 - 17 - 1},
  };
  mpView->mRange = 47.0f;
  mpView->InvalidateAll();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mpView->mMagnitude = c.mMagnitude;
    mpView->InvalidateResponse();
    TMemorySurface* surface = Screenshot(std::string("response-") + c.mName);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(CurveRow(*surface, 180), c.mRow);
  }
}

TEST_F(FilterResponseViewTest, RangesAtTheirLimitsDrawAndDragWithoutFaults) {
  const float ranges[] = {0.0f, -6.0f, 1e-30f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()};
  for (const float range : ranges) {
    SCOPED_TRACE(range);
    mpView->mRange = range;
    mpView->InvalidateAll();
    ASSERT_NE(mRig.Draw(mpWindow.Get()), nullptr);
    // The handles stay on the view's surface, and a drag keeps finite values.
    for (int i = 0; i < 2; ++i) {
      const TPoint handle = mpView->HandlePosition(i);
      EXPECT_GE(handle.mY, 20 - 200) << i;
      EXPECT_LE(handle.mY, 20 + 300) << i;
    }
    PressHandle(0);
    DragBy(0, 20);
    Release(Pointer().mX, Pointer().mY);
    EXPECT_FALSE(std::isnan(mGain[0].Value()));
    EXPECT_FALSE(std::isnan(mFrequency[0].Value()));
    mGain[0].SetValue(0.0f);
    mFrequency[0].SetValue(100.0f);
  }
}

TEST_F(FilterResponseViewTest, TheOptionsMenuResetsAndSetsTheRange) {
  // the button sits in the bottom right corner and never starts a drag
  TButton* button = mpView->OptionsButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->AbsoluteRect(), (TRect{20 + 183, 20 + 84, 15, 14}));
  EXPECT_FALSE(mpView->WantsMouseCapture(20 + 190, 20 + 90, kMouseFlagLeftHeld));
  EXPECT_TRUE(mpView->WantsMouseCapture(20 + 150, 20 + 90, kMouseFlagLeftHeld));

  EXPECT_EQ(MenuEntryTest::MenuText(mpView->OptionsMenuEntries()),
            "Reset |-48 dB to 48 dB -36 dB to 36 dB -18 dB to 18 dB -12 dB to 12 dB -9 dB to 9 dB "
            "-6 dB to 6 dB -3 dB to 3 dB -2 dB to 2 dB");
  struct TCase {
    float mRange;
    int mTicked;  // entry index, -1 for none
  };
  for (const TCase& c : std::vector<TCase>{{18, 3}, {48, 1}, {24, 3}, {2, 8}, {1, -1}}) {
    mpView->mRange = c.mRange;
    const TMenuEntry::TEntries entries = mpView->OptionsMenuEntries();
    for (int i = 0; i < static_cast<int>(entries.Count()); ++i)
      EXPECT_EQ(entries[i]->IsChecked(), i == c.mTicked) << c.mRange << " entry " << i;
  }
  TMenuEntry::TEntries entries = mpView->OptionsMenuEntries();
  entries[5]->Invoke();
  EXPECT_EQ(mpView->mRange, 9.0f);
  entries[0]->Invoke();
  EXPECT_EQ(mpView->mResets, 1);
}

TEST_F(FilterResponseViewTest, AHeldHandleShowsItsNumberAndFrequency) {
  mGain[1].SetValue(6.0f);
  PressHandle(1);
  DragTo(Pointer().mX + 1, Pointer().mY);
  Screenshot("response-dragged");
  Release(Pointer().mX, Pointer().mY);
}

}  // namespace

}  // namespace velmora
