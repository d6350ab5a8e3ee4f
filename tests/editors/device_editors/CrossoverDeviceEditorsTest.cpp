/*
 * Checks the crossover editor's response graph, where two splits divide the frequency axis into
 * three bands with a level each. The first tests pin down how values become pixels and which pixel
 * grips what; the drag tests then use those positions to start from and compare the device's
 * values afterwards. The last ones cover the range menu, the cached grid and hiding the graph. The
 * pointer positions and drag distances are in pixels, so the expected numbers hold for the graph
 * size asserted in the first test.
 */
#include "editors/device_editors/CrossoverDeviceEditors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/registry/routing/CrossoverDevice.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/device_editors/RoutingDeviceEditors.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/Button.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/widgets/XYPadView.h"
#include "model/devices/FilterDeviceParameter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::PointerDragFixture;
using DeviceEditorTest::SplitValueOf;
using VelmoraTest::Utf8;

using THit = TCrossoverResponseView::THit;

// A crossover editor at (10, 10) of a window whose client area starts at
// (100, 100) of the screen.
class CrossoverDeviceViewTest : public PointerDragFixture {
 protected:
  // Runs anew for each test, so a test starts with a fresh device and a view that has been painted
  // once. That paint also builds the grid's cache, which the options menu test expects to find.
  CrossoverDeviceViewTest() {
    mpDevice = Add<TCrossoverDevice>();
    mpView = Show<TCrossoverDeviceView>(mpDevice);
    Draw();
  }

  TCrossoverResponseView& Graph() const { return mpView->ResponseView(); }
  // A window point of the graph area.
  TPoint InGraph(int32_t x, int32_t y) const {
    // The graph area begins 3 pixels inside the view, so (0, 0) here is the highest frequency-axis
    // origin: 10 Hz at 0 dB.
    const TRect rect = Graph().AbsoluteRect();
    return TPoint{rect.mX + 3 + x, rect.mY + 3 + y};
  }
  TCrossoverDevice* mpDevice = nullptr;
  TPtr<TCrossoverDeviceView> mpView;
};

TEST_F(CrossoverDeviceViewTest, SplitsAndLevelsStandOnTheLogarithmicAxisAndTheRange) {
  // The pixel numbers below are worked out for 174 by 84, so there is no point in going on with
  // another size.
  ASSERT_EQ(Graph().GraphWidth(), 174);
  ASSERT_EQ(Graph().GraphHeight(), 84);
  // x = (log f - log 10) / (log 22040 - log 10) x W, f = a x 22040 + 10.
  struct TSplitCase {
    float mValue;
    int32_t mX;
  };
  // For 800 Hz: log(80) / log(2204) is about 0.569, times 174 gives 99. 8000 Hz gives 0.868 and
  // 151.
  for (const TSplitCase& c : std::vector<TSplitCase>{
           {0.0f, 0}, {1.0f, 174}, {SplitValueOf(800.0), 99}, {SplitValueOf(8000.0), 151}}) {
    mpDevice->SplitFrequencyParameter(0)->SetValue(c.mValue);
    EXPECT_EQ(Graph().SplitX(0), c.mX) << c.mValue;
  }
  // y = H - trunc((d + R) x H / R), levels below the range on the bottom.
  struct TLevelCase {
    float mRange;
    float mDb;
    int32_t mY;
  };
  // For a range of 48 and -12 dB: (-12 + 48) * 84 / 48 is 63, so y is 84 - 63 = 21. At a range of
  // 6, -20 dB lies below the axis and is held at 84.
  for (const TLevelCase& c : std::vector<TLevelCase>{{96, 0, 0},
                                                     {96, -48, 42},
                                                     {96, -96, 84},
                                                     {48, -12, 21},
                                                     {6, -3, 42},
                                                     {6, -20, 84},
                                                     {12, -96, 84}}) {
    mpDevice->GraphRangeObservable() = c.mRange;
    mpDevice->SetBandAmountDb(1, c.mDb);
    EXPECT_EQ(Graph().BandLevelY(1), c.mY) << c.mRange << " " << c.mDb;
  }
  // Handles: the middle of the band's span on its line, a split halfway.
  mpDevice->GraphRangeObservable() = 96.0f;
  mpDevice->SplitFrequencyParameter(0)->SetValue(SplitValueOf(800.0));
  mpDevice->SplitFrequencyParameter(1)->SetValue(SplitValueOf(8000.0));
  mpDevice->SetBandAmountDb(0, -48.0f);
  // Band 0 spans 0 to 99, so its handle is at 49, halves being dropped; band 1 spans 99 to 151 and
  // band 2 spans 151 to 174, which gives 125 and 162.
  EXPECT_EQ(Graph().BandHandle(0), (TPoint{49, 42}));
  EXPECT_EQ(Graph().BandHandle(1), (TPoint{125, 84}));  // -96 dB from above
  EXPECT_EQ(Graph().BandHandle(2), (TPoint{162, 0}));
  EXPECT_EQ(Graph().SplitHandle(1), (TPoint{151, 42}));
}

TEST_F(CrossoverDeviceViewTest, HitTestGivesSplitsASevenPixelGripCutAtTheOtherSplit) {
  using TKind = TCrossoverResponseView::TDragKind;
  struct TCase {
    double mLow;
    double mHigh;
    int32_t mOffset;  // from the split named below
    int32_t mFromSplit;
    TKind mKind;
    int32_t mIndex;
  };
  constexpr TKind kBand = TCrossoverResponseView::kDragBandLevel;
  constexpr TKind kSplit = TCrossoverResponseView::kDragSplit;
  constexpr TKind kNone = TCrossoverResponseView::kDragNone;
  // The rows step across the edges of the grip: 2 to the left of a split and 3 to the right still
  // take it, while 3 to the left and 4 to the right already belong to the bands beside it.
  const std::vector<TCase> cases = {
      {800, 8000, -4, 0, kBand, 0},   {800, 8000, -3, 0, kBand, 0},
      {800, 8000, -2, 0, kSplit, 0},  {800, 8000, 3, 0, kSplit, 0},
      {800, 8000, 4, 0, kBand, 1},    {800, 8000, -3, 1, kBand, 1},
      {800, 8000, -2, 1, kSplit, 1},  {800, 8000, 3, 1, kSplit, 1},
      {800, 8000, 4, 1, kBand, 2},
      // Splits on one column: the left side grips split 0, the right split 1.
      {2000, 2000, -1, 0, kSplit, 0}, {2000, 2000, 0, 0, kSplit, 0},
      {2000, 2000, 1, 0, kSplit, 1},  {2000, 2000, 3, 0, kSplit, 1},
      // Crossed (stored so): left of the high split nothing, beyond it
      // band 2.
      {8000, 800, -20, 1, kNone, -1}, {8000, 800, 2, 1, kNone, -1},
      {8000, 800, 4, 1, kBand, 2},
  };
  for (const TCase& c : cases) {
    mpDevice->SplitFrequencyParameter(0)->SetValue(SplitValueOf(c.mLow));
    mpDevice->SplitFrequencyParameter(1)->SetValue(SplitValueOf(c.mHigh));
    // The position is taken from the split after both values are set, so the table needs offsets
    // and no absolute pixels.
    const int32_t x = Graph().SplitX(c.mFromSplit) + c.mOffset;
    const THit hit = Graph().HitTest(x);
    EXPECT_EQ(hit.mKind, c.mKind) << c.mLow << "/" << c.mHigh << " at " << x;
    EXPECT_EQ(hit.mIndex, c.mIndex) << c.mLow << "/" << c.mHigh << " at " << x;
  }
}

TEST_F(CrossoverDeviceViewTest, CursorsShowWhatADragWouldMove) {
  const int32_t s0 = Graph().SplitX(0);
  struct TCase {
    TPoint mPoint;
    int32_t mCursor;
  };
  const TRect button = Graph().OptionsButton().AbsoluteRect();
  // 20 left of the split lies in band 0, whose level moves up and down; 1 right of it is within
  // the split's grip. Over the options button the graph's cursors give way to the default.
  for (const TCase& c : std::vector<TCase>{
           {InGraph(s0 - 20, 40), TCrossoverResponseView::kResizeEdgeVerticalCursor},
           {InGraph(s0 + 1, 40), TCrossoverResponseView::kResizeEdgeHorizontalCursor},
           {TPoint{button.mX + 3, button.mY + 3}, TCursor::kDefaultCursor}}) {
    Pointer(c.mPoint, kMouseMove, 0);
    EXPECT_EQ(ShownCursorId(), c.mCursor) << c.mPoint.mX;
  }
  EXPECT_FALSE(Graph().WantsMouseCapture(button.mX + 3, button.mY + 3, 0));
}

TEST_F(CrossoverDeviceViewTest, SplitDragsStopAtTheOtherSplitAsOneStep) {
  TFilterDeviceParameter& low = *mpDevice->SplitFrequencyParameter(0);
  TFilterDeviceParameter& high = *mpDevice->SplitFrequencyParameter(1);
  const float lowBefore = low.Value();
  const float highBefore = high.Value();
  // 20 pixels move a split by 20 / (180 x 2).
  EXPECT_FALSE(Drag(InGraph(Graph().SplitX(0), 40), 10, 0, 2).empty());
  // Two steps of 10 pixels add 20 / 360, about 0.056, to the value.
  EXPECT_NEAR(low.Value(), lowBefore + 20.0f / 360.0f, 1e-5f);
  EXPECT_TRUE(mHiddenWhileDragging);
  // Released: the pointer stands on the split's handle, shown again.
  const TPoint handle = Graph().SplitHandle(0);
  EXPECT_EQ(PointerInWindow(), InGraph(handle.mX, handle.mY));
  EXPECT_EQ(ShownCursorId(), TCursor::kDefaultCursor);
  EXPECT_EQ(Graph().DragKind(), TCrossoverResponseView::kDragNone);

  // Far to the right: low stops at high, and high stops at low going left.
  EXPECT_FALSE(Drag(InGraph(Graph().SplitX(0), 40), 30, 0, 10).empty());
  // 300 pixels would ask for 300 / 360 of the whole range. The low split ends exactly on the high
  // one, which isn't pushed along.
  EXPECT_EQ(low.Value(), high.Value());
  EXPECT_EQ(high.Value(), highBefore);
  Document().Undo();
  // The undo takes back the second drag as a whole and leaves the first, so ten moves made one
  // step.
  EXPECT_NEAR(low.Value(), lowBefore + 20.0f / 360.0f, 1e-5f);
  high.SetValue(highBefore);
  EXPECT_FALSE(Drag(InGraph(Graph().SplitX(1), 40), -30, 0, 10).empty());
  EXPECT_EQ(high.Value(), low.Value());
  // Shift: a sixteenth of the speed.
  const float lowNow = low.Value();
  Drag(InGraph(Graph().SplitX(0), 40), -16, 0, 2, kMouseFlagShift);
  // Two steps of 16 with Shift held are 32 pixels, and 32 / 2880 is about 0.011.
  EXPECT_NEAR(low.Value(), lowNow - 32.0f / (180.0f * 16.0f), 1e-5f);
}

TEST_F(CrossoverDeviceViewTest, BandDragsStayWithinTheShownRange) {
  mpDevice->SetBandAmountDb(1, -48.0f);
  const TPoint handle = Graph().BandHandle(1);
  // 200 pixels sweep the range: 50 up give 24 dB.
  EXPECT_FALSE(Drag(InGraph(handle.mX, handle.mY), 0, -10, 5).empty());
  EXPECT_NEAR(mpDevice->BandAmountDb(1), -24.0f, 1e-3f);
  // On up: 0 dB at the top, the pointer put back on the line.
  Drag(InGraph(handle.mX, Graph().BandLevelY(1)), 0, -40, 6);
  // 240 pixels would be 115 dB, far more than the 24 left, so the level stops at the top of the
  // graph.
  EXPECT_NEAR(mpDevice->BandAmountDb(1), 0.0f, 1e-4f);
  EXPECT_EQ(PointerInWindow(), InGraph(Graph().BandHandle(1).mX, 0));
  // Down past the range at 12 dB: -12.
  mpDevice->GraphRangeObservable() = 12.0f;
  // Starts on the line at the top, as the level is 0 dB. 400 pixels at a range of 12 would be 24
  // dB, twice what the range shows.
  Drag(InGraph(handle.mX, 0), 0, 40, 10);
  EXPECT_NEAR(mpDevice->BandAmountDb(1), -12.0f, 1e-4f);
  // Shift at 96: ten times finer.
  mpDevice->GraphRangeObservable() = 96.0f;
  mpDevice->SetBandAmountDb(1, -48.0f);
  Drag(InGraph(handle.mX, Graph().BandLevelY(1)), 0, -10, 2, kMouseFlagShift);
  // 20 pixels up give 20 * 96 / 2000 = 0.96 dB, so -47.04 dB.
  EXPECT_NEAR(mpDevice->BandAmountDb(1), -48.0f + 20.0f * 96.0f / 2000.0f, 1e-3f);
}

TEST_F(CrossoverDeviceViewTest, OptionsMenuOffersFiveRangesWithTheGridOfEach) {
  const std::vector<std::string> texts = {"-96 dB", "-48 dB", "-24 dB", "-12 dB", "-6 dB"};
  // The grid step is a sixth of the range: 96 / 6 = 16 down to 6 / 6 = 1.
  const std::vector<int32_t> steps = {16, 8, 4, 2, 1};
  for (size_t chosen = 0; chosen < texts.size(); ++chosen) {
    // Asked for again on each pass, so that the check mark is that of the range chosen on the pass
    // before. On the first pass it must be the device's starting range, 96.
    const TMenuEntry::TEntries entries = Graph().OptionsMenuEntries();
    ASSERT_EQ(entries.Count(), 5);
    for (int32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(Utf8(entries[i]->mCaption), texts[size_t(i)]);
      EXPECT_EQ(entries[i]->IsChecked(), size_t(i) == chosen) << chosen << " " << i;
    }
    // On the first pass the grid comes from the fixture's paint, later from the screenshot at the
    // end of the pass before; without that paint the cache would still be empty.
    ASSERT_NE(Graph().BackgroundCache(), nullptr);
    // Choosing the next entry drops the grid; the next paint draws it.
    if (chosen + 1 < texts.size()) {
      entries[int32_t(chosen) + 1]->Invoke();
      EXPECT_EQ(Graph().BackgroundCache(), nullptr);
      EXPECT_EQ(TCrossoverResponseView::GridStepDb(mpDevice->GraphRangeObservable().Value()),
                steps[chosen + 1]);
      mpDevice->SetBandAmountDb(0, -20.0f);
      Screenshot("crossover-range-" + std::to_string(int(mpDevice->GraphRangeObservable().Value())));
    }
  }
  EXPECT_EQ(TCrossoverResponseView::GridStepDb(96.0f), 16);
}

// The grid's level lines at each range: every step of the range but 0 dB
// and the bottom, on a column right of the last frequency line.
TEST_F(CrossoverDeviceViewTest, TheGridDrawsALevelLineAtEachStepOfTheRange) {
  // Puts the three level lines on the bottom edge at every range tested, so that they don't cover
  // the grid rows scanned below.
  for (int32_t band = 0; band < 3; ++band) mpDevice->SetBandAmountDb(band, -96.0f);
  const TColor grid = ResponseGraphGridColors();
  const int32_t height = Graph().Height() - 4;
  for (const float range : {96.0f, 48.0f, 24.0f, 12.0f, 6.0f}) {
    mpDevice->GraphRangeObservable() = range;
    const int32_t step = TCrossoverResponseView::GridStepDb(range);
    std::vector<int32_t> expected;
    // At a range of 24 the step is 4 and the lines are -4, -8, -12, -16 and -20. 0 and -24 are
    // left out, being the edges of the graph.
    for (int32_t db = -step; db > -int32_t(range); db -= step)
      expected.push_back(height - int32_t(std::trunc((range + float(db)) * float(height) / range)));
    EXPECT_EQ(expected.size(), 5u) << range;
    mpFrame->RefreshRecursive();
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    ASSERT_NE(surface, nullptr);
    const TRect rect = Graph().AbsoluteRect();
    std::vector<int32_t> rows;
    // Walks down one column and keeps the rows in exactly the grid's colour, leaving out the first
    // and last row.
    for (int32_t row = 1; row < height - 1; ++row)
      if (surface->Pixel({rect.mX + 2 + Graph().Width() - 8, rect.mY + 2 + row}) == grid)
        rows.push_back(row);
    EXPECT_EQ(rows, expected) << range;
  }
}

TEST_F(CrossoverDeviceViewTest, HidingTheGraphNarrowsTheViewAndSwapsTheArrows) {
  const int32_t band = mpView->BandRack().Width();
  // The 12 stays in both states; the 180 is the graph's share, which goes when it is hidden and
  // returns when it is shown.
  EXPECT_EQ(mpView->Width(), band + 12 + 180);
  EXPECT_TRUE(mpView->HideGraphButton().IsVisible());
  EXPECT_FALSE(mpView->ShowGraphButton().IsVisible());
  EXPECT_EQ(mpView->HideGraphButton().Position(), (TPoint{band - 14 + 4, 98}));
  EXPECT_EQ(mpView->TypePair().Position(), (TPoint{304, 98}));
  Screenshot("crossover");
  ClickCentre(mpView->HideGraphButton());
  // The click is checked on the device first: the graph's visibility is kept there, and width and
  // arrows agree with it.
  EXPECT_FALSE(mpDevice->GraphVisibleObservable().Value());
  EXPECT_EQ(mpView->Width(), band + 12);
  EXPECT_FALSE(Graph().IsVisible());
  EXPECT_TRUE(mpView->ShowGraphButton().IsVisible());
  EXPECT_FALSE(mpView->HideGraphButton().IsVisible());
  Screenshot("crossover-no-graph");
  ClickCentre(mpView->ShowGraphButton());
  EXPECT_EQ(mpView->Width(), band + 12 + 180);
}

}  // namespace

}  // namespace velmora
