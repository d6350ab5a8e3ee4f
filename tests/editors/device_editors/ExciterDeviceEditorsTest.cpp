/*
 * Drives the exciter editor with mouse events and checks its response display, crossover lines,
 * band selector and per-band controls against the device's parameters. The fixture draws once
 * after showing the editor, and the cases build on that first layout and cached grid. Points are
 * given as columns of the plot and turned into window points, while drags go through the simulated
 * screen pointer because the display moves it itself. Bands and crossovers count from low to high,
 * whereas the selector's buttons run from high to low. The last case checks the shared frequency
 * axis without an editor.
 */
#include "editors/device_editors/ExciterDeviceEditors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devices/modulation_character/ExciterDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/BandGraphAxis.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/TextView.h"
#include "model/devices/FilterDeviceParameter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::PointerDragFixture;
using DeviceEditorTest::PressedButton;
using DeviceEditorTest::SplitValueOf;
using DeviceEditorTest::TControlCase;
using DeviceEditorTest::ValueOf;
using DeviceEditorTest::ViewsOf;
using VelmoraTest::Utf8;

using THit = TExciterResponseView::THit;
// Short names for the hit-test table. A band hit carries the band's number 0 to 2, a line hit the
// crossover's 0 or 1, and no hit carries -1.
constexpr TExciterResponseView::TPressKind kNone = TExciterResponseView::kPressNone;
constexpr TExciterResponseView::TPressKind kBand = TExciterResponseView::kPressBand;
constexpr TExciterResponseView::TPressKind kLine = TExciterResponseView::kPressCrossover;

// An exciter editor at (10, 10), its crossovers at 400 Hz and 6 kHz.
class ExciterDeviceViewTest : public PointerDragFixture {
 protected:
  ExciterDeviceViewTest() {
    mpDevice = Add<TExciterDevice>();
    mpView = Show<TExciterDeviceView>(mpDevice);
    // Gives each case a finished layout and an existing background cache; the grid case reads that
    // cache before it draws anything itself.
    Draw();
  }

  TExciterResponseView& Graph() const { return mpView->ResponseView(); }
  TFilterDeviceParameter& Low() const { return *mpDevice->CrossoverParameter(0); }
  TFilterDeviceParameter& High() const { return *mpDevice->CrossoverParameter(1); }
  // A window point on the plot's middle row, `a` pixels from its left.
  TPoint OnPlot(int32_t a) const {
    // The plot's rectangle is in window coordinates, so the result can go straight to the mouse
    // functions. Column 234, the plot's width, is a valid argument and names its right edge.
    const TRect plot = Graph().PlotRect();
    return TPoint{plot.mX + a, plot.mY + plot.mHeight / 2};
  }
  // A value whose line stands on the plot's column.
  float ValueAtColumn(int32_t column) const {
    // Searches upwards and answers the first value that lands on the column. The axis is steepest
    // at 0, where a step of 0.0001 moves the line about a third of a column at width 234, so no
    // column is stepped over.
    for (float value = 0.0f; value <= 1.0f; value += 1e-4f)
      if (CrossoverAxisColumn(value, Graph().PlotRect().mWidth) == column) return value;
    ADD_FAILURE() << "no value for column " << column;
    return 0.0f;
  }
  int32_t VisibleBand() const { return mpDevice->mVisibleBand.Value(); }
  // Which band columns and mode pairs show, low to high.
  std::vector<bool> ShownColumns() const {
    std::vector<bool> shown;
    for (int32_t band = 0; band < 3; ++band) {
      // The mode buttons and the column of a band must show and hide together, so each caller
      // checks this too.
      EXPECT_EQ(mpView->ModePair(band).IsVisible(), mpView->BandColumn(band).IsVisible());
      shown.push_back(mpView->BandColumn(band).IsVisible());
    }
    return shown;
  }

  TExciterDevice* mpDevice = nullptr;
  TPtr<TExciterDeviceView> mpView;
};

TEST_F(ExciterDeviceViewTest, BuildsDisplayBoxesSelectorAndTheHighBandsStereoControls) {
  EXPECT_EQ(Graph().Size(), (TSurfaceSize{240, 72}));
  const TRect rect = Graph().AbsoluteRect();
  // The frame takes 3 pixels on each side: 240 - 6 = 234 and 72 - 6 = 66.
  EXPECT_EQ(Graph().PlotRect(), (TRect{rect.mX + 3, rect.mY + 3, 234, 66}));
  // The boxes at both ends of the row under the display.
  const std::vector<TFilterDeviceValueBox*> boxes = ViewsOf<TFilterDeviceValueBox>(*mpView);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->Parameter(), &Low());
  EXPECT_EQ(boxes[1]->Parameter(), &High());
  EXPECT_EQ(boxes[0]->AbsoluteRect().mX, rect.mX);
  EXPECT_EQ(boxes[0]->AbsoluteRect().mY, rect.mY + 72);
  EXPECT_EQ(boxes[0]->Width(), 92);
  // The right end is measured on the box's parent, since the box itself need not reach the
  // display's edge.
  EXPECT_EQ(boxes[1]->Parent()->AbsoluteRect().mX + boxes[1]->Parent()->Width(),
            rect.mX + rect.mWidth);

  TSwitchButtonField<int>& selector = mpView->BandSelector();
  EXPECT_EQ(selector.Size(), (TSurfaceSize{32, 72}));
  ASSERT_EQ(selector.ButtonCount(), 3);
  std::vector<std::string> captions;
  for (int32_t i = 0; i < 3; ++i) captions.push_back(Utf8(selector.ButtonAt(i)->Caption()));
  // The captions run against the band numbers: button i stands for band 2 - i. That is why button
  // 0 is pressed below while column 2 is the one shown.
  EXPECT_EQ(captions, (std::vector<std::string>{"High", "Mid", "Low"}));
  EXPECT_LT(selector.ButtonAt(0)->AbsoluteRect().mY, selector.ButtonAt(2)->AbsoluteRect().mY);
  EXPECT_EQ(PressedButton(selector), 0);
  EXPECT_EQ(ShownColumns(), (std::vector<bool>{false, false, true}));

  // Each band: "Stereo" / "Mid & Side" 138 wide, its labelled mini sliders.
  for (int32_t band = 0; band < 3; ++band) {
    SCOPED_TRACE(band);
    EXPECT_EQ(Utf8(mpView->ModeButtons(band).ButtonAt(1)->Caption()), "Mid & Side");
    EXPECT_EQ(mpView->ModeButtons(band).Width(), 138);
    // True for the hidden bands as well: IsVisible answers for the row itself, not for the column
    // around it.
    EXPECT_TRUE(mpView->StereoRow(band).IsVisible());
    EXPECT_FALSE(mpView->MidSideRow(band).IsVisible());
    std::vector<std::string> names;
    std::vector<TFilterDeviceParameter*> parameters;
    // The Mid & Side row is searched although it is hidden, so its sliders are checked without a
    // mode change. Stereo comes first, which fixes the order of the names and parameters expected
    // below.
    for (TView* row : {&mpView->StereoRow(band), &mpView->MidSideRow(band)}) {
      for (TDynamicRowLayoutView* slider : ViewsOf<TDynamicRowLayoutView>(*row)) {
        names.push_back(Utf8(dynamic_cast<TTextView&>(*slider->Children()[0]).FullText()));
        parameters.push_back(
            dynamic_cast<TFilterDeviceMiniSlider&>(*slider->Children()[1]).Parameter());
        // 78 unless the font needs more, alike in every row.
        EXPECT_GE(slider->Children()[0]->Width(), 78);
        EXPECT_EQ(slider->Children()[0]->Width(),
                  ViewsOf<TDynamicRowLayoutView>(mpView->StereoRow(0))[0]->Children()[0]->Width());
        EXPECT_EQ(slider->Height(), 18);
      }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Sharpness", "Amount", "Mid Sharpness", "Mid Amount",
                                               "Side Sharpness", "Side Amount"}));
    // The second index picks the channel set: 0 for stereo, 1 for mid and 2 for side, each with
    // sharpness before amount.
    EXPECT_EQ(parameters,
              (std::vector<TFilterDeviceParameter*>{
                  mpDevice->SharpnessParameter(band, 0), mpDevice->AmountParameter(band, 0),
                  mpDevice->SharpnessParameter(band, 1), mpDevice->AmountParameter(band, 1),
                  mpDevice->SharpnessParameter(band, 2), mpDevice->AmountParameter(band, 2)}));
  }
  // The shown column with its mode buttons fills the short body.
  EXPECT_EQ(mpView->BandColumn(2).Height(), 90);
  Screenshot("exciter-high-stereo");
}

TEST_F(ExciterDeviceViewTest, CrossoverLinesStandOnTheLogarithmicAxis) {
  // x = (log10 f - 1) / (log10 22040 - 1) x 234, f = e x 22040 + 10.
  struct TCase {
    float mValue;
    int32_t mX;
  };
  // For 400 Hz, e = 400 / 22050 = 0.01814 and f is about 409.8 Hz, which gives x = 112.9 and so
  // column 113. The added 10 Hz keeps the logarithm at 1 or more, so value 0 falls on column 0.
  for (const TCase& c : std::vector<TCase>{{0.0f, 0},
                                           {1.0f, 234},
                                           {SplitValueOf(400.0), 113},
                                           {SplitValueOf(1000.0), 140},
                                           {SplitValueOf(6000.0), 194}}) {
    // "Low" stays at column 113 throughout, so at value 0 the lines are crossed and CrossoverX
    // must still answer for "High" alone. The last case leaves "High" at 194, which the handle
    // check below uses.
    High().SetValue(c.mValue);
    EXPECT_EQ(Graph().CrossoverX(1), c.mX) << c.mValue;
  }
  Low().SetValue(0.0f);
  const TRect plot = Graph().PlotRect();
  // Handles sit on the plot's middle row, 66 / 2 = 33, and a line at value 0 stands exactly on the
  // left edge.
  EXPECT_EQ(Graph().HandlePosition(0), (TPoint{plot.mX, plot.mY + 33}));
  EXPECT_EQ(Graph().HandlePosition(1), (TPoint{plot.mX + 194, plot.mY + 33}));
}

TEST_F(ExciterDeviceViewTest, HitTestGivesEachLineThreePixelsASideCutAtTheOtherLine) {
  struct TCase {
    int32_t mLow;  // columns of the lines
    int32_t mHigh;
    // The column under the pointer; HitTest takes just the x, so the row plays no part.
    int32_t mA;  // from the plot's left
    TExciterResponseView::TPressKind mKind;
    int32_t mIndex;
  };
  // A line at x owns the columns x - 2 to x + 3, so 113 gives 111 to 116. Where two zones meet,
  // "Low" ends on the "High" line itself: for 140 and 142 it holds 138 to 142 and "High" 143 to
  // 145. Once crossed, each line keeps its outer side: "High" 111 to 113, "Low" 195 to 197.
  const std::vector<TCase> cases = {
      {113, 194, 0, kBand, 0},
      {113, 194, 110, kBand, 0},
      {113, 194, 111, kLine, 0},
      {113, 194, 116, kLine, 0},
      {113, 194, 117, kBand, 1},
      {113, 194, 191, kBand, 1},
      {113, 194, 192, kLine, 1},
      {113, 194, 197, kLine, 1},
      {113, 194, 198, kBand, 2},
      {113, 194, 234, kBand, 2},
      // 2 pixels apart: between them and on the high line grabs "Low".
      {140, 142, 141, kLine, 0},
      {140, 142, 142, kLine, 0},
      {140, 142, 143, kLine, 1},
      {140, 142, 137, kBand, 0},
      {140, 142, 146, kBand, 2},
      // On one column: the line itself is "Low", right of it "High".
      {140, 140, 140, kLine, 0},
      {140, 140, 141, kLine, 1},
      // Crossed: left of the high line band 0, between the lines nothing.
      {194, 113, 110, kBand, 0},
      {194, 113, 111, kLine, 1},
      {194, 113, 113, kLine, 1},
      {194, 113, 114, kNone, -1},
      {194, 113, 194, kNone, -1},
      {194, 113, 195, kLine, 0},
      {194, 113, 197, kLine, 0},
      {194, 113, 198, kBand, 2},
  };
  for (const TCase& c : cases) {
    // Setting the parameters directly does not keep them in order, which is how the crossed cases
    // come about; the limit at the other line belongs to the drag.
    Low().SetValue(ValueAtColumn(c.mLow));
    High().SetValue(ValueAtColumn(c.mHigh));
    // Asserts rather than expects, because a hit result would mean nothing with the lines on other
    // columns.
    ASSERT_EQ(Graph().CrossoverX(0), c.mLow);
    ASSERT_EQ(Graph().CrossoverX(1), c.mHigh);
    const THit hit = Graph().HitTest(OnPlot(c.mA).mX);
    EXPECT_EQ(hit.mKind, c.mKind) << c.mLow << "/" << c.mHigh << " at " << c.mA;
    EXPECT_EQ(hit.mIndex, c.mIndex) << c.mLow << "/" << c.mHigh << " at " << c.mA;
  }
}

TEST_F(ExciterDeviceViewTest, ABandClickShowsThatBandInDisplaySelectorAndColumns) {
  // Press and release on the same point as one gesture, so a band change gives one undo step.
  const auto click = [this](int32_t a) {
    return Gesture([&] {
      Pointer(OnPlot(a), kMouseLeftDown, kMouseFlagLeftHeld);
      Pointer(OnPlot(a), kMouseLeftUp, 0);
    });
  };
  // Column 150 lies between the grab zones that end at 116 and start at 192, so it is the mid
  // band; column 20 further down is the low band.
  EXPECT_FALSE(click(150).empty());
  EXPECT_EQ(VisibleBand(), 1);
  Draw();
  EXPECT_EQ(PressedButton(mpView->BandSelector()), 1);
  EXPECT_EQ(ShownColumns(), (std::vector<bool>{false, true, false}));
  // The press must be forgotten on release, or later moves would still count as part of it.
  EXPECT_EQ(Graph().PressKind(), kNone);
  EXPECT_EQ(Graph().DraggedCrossover(), -1);
  Screenshot("exciter-mid-stereo");
  EXPECT_FALSE(click(20).empty());
  Draw();
  EXPECT_EQ(PressedButton(mpView->BandSelector()), 2);
  EXPECT_EQ(ShownColumns(), (std::vector<bool>{true, false, false}));
  // Takes back only the second click, from band 0 to band 1.
  Document().Undo();
  EXPECT_EQ(VisibleBand(), 1);
  // The selector's top button shows "High" again.
  ClickCentre(*mpView->BandSelector().ButtonAt(0));
  EXPECT_EQ(VisibleBand(), 2);
  EXPECT_EQ(ShownColumns(), (std::vector<bool>{false, false, true}));
}

TEST_F(ExciterDeviceViewTest, CursorShowsWhereALineCanBeGrabbed) {
  struct TCase {
    int32_t mA;
    int32_t mCursor;
  };
  // Column 114 is inside the zone 111 to 116 and 192 is the first column of the zone around 194;
  // the others lie well inside a band. No button is held during these moves.
  for (const TCase& c : std::vector<TCase>{{50, TCursor::kDefaultCursor},
                                           {114, TExciterResponseView::kResizeEdgeHorizontalCursor},
                                           {150, TCursor::kDefaultCursor},
                                           {192, TExciterResponseView::kResizeEdgeHorizontalCursor},
                                           {220, TCursor::kDefaultCursor}}) {
    Pointer(OnPlot(c.mA), kMouseMove, 0);
    EXPECT_EQ(ShownCursorId(), c.mCursor) << c.mA;
  }
}

TEST_F(ExciterDeviceViewTest, LineDragsAreOneStepStopAtTheOtherLineAndPutThePointerBack) {
  const float lowBefore = Low().Value();
  const float highBefore = High().Value();
  // 20 pixels move a crossover by 20 / (240 x 2).
  EXPECT_FALSE(Drag(Graph().HandlePosition(0), 10, 0, 2).empty());
  // The range is spread over twice the display's width of 240, not over the plot's 234: 20 / 480
  // is about 0.0417.
  EXPECT_NEAR(Low().Value(), lowBefore + 20.0f / 480.0f, 1e-5f);
  EXPECT_TRUE(mHiddenWhileDragging);
  // By the axis formula the line moves just about 8 columns, from 113 to 121, for 20 pixels of
  // pointer travel. The two can agree only because the display sets the pointer on the line when
  // the drag ends.
  EXPECT_EQ(PointerInWindow(), Graph().HandlePosition(0));
  EXPECT_EQ(ShownCursorId(), TCursor::kDefaultCursor);
  EXPECT_EQ(Graph().PressKind(), kNone);
  EXPECT_EQ(Graph().DraggedCrossover(), -1);

  // "Low" far right stops at "High"; undo takes back that drag only.
  EXPECT_FALSE(Drag(Graph().HandlePosition(0), 30, 0, 12).empty());
  // Compared exactly: the dragged crossover takes the other's value and may neither pass it nor
  // stop short.
  EXPECT_EQ(Low().Value(), High().Value());
  EXPECT_EQ(High().Value(), highBefore);
  Document().Undo();
  EXPECT_NEAR(Low().Value(), lowBefore + 20.0f / 480.0f, 1e-5f);
  // "High" far left stops at "Low".
  EXPECT_FALSE(Drag(Graph().HandlePosition(1), -30, 0, 12).empty());
  EXPECT_EQ(High().Value(), Low().Value());
  Document().Undo();
  EXPECT_EQ(High().Value(), highBefore);
  // Shift: a sixteenth of the range across the width.
  const float lowNow = Low().Value();
  // 32 pixels over 240 x 16 = 3840 change the value by about 0.0083; without Shift the same way
  // would give 32 / 480 = 0.067. Drag keeps the flag set from press to release.
  Drag(Graph().HandlePosition(0), -16, 0, 2, kMouseFlagShift);
  EXPECT_NEAR(Low().Value(), lowNow - 32.0f / (240.0f * 16.0f), 1e-5f);
}

TEST_F(ExciterDeviceViewTest, AnUnmovedPointerChangesNothing) {
  const float before = Low().Value();
  // Three moves that go nowhere still form a whole press and release, yet must leave no step
  // behind. CanUndo below covers the set-up too: adding the device and showing its editor leave
  // nothing to undo.
  EXPECT_TRUE(Drag(Graph().HandlePosition(0), 0, 0, 3).empty());
  EXPECT_EQ(Low().Value(), before);
  EXPECT_FALSE(Document().CanUndo());
}

TEST_F(ExciterDeviceViewTest, CrossedCrossoversDrawAndADragPutsThemInOrder) {
  Low().SetValue(SplitValueOf(6000.0));
  High().SetValue(SplitValueOf(400.0));
  Screenshot("exciter-crossed");
  // "Low" right of "High" is grabbed beside its line and lands on "High".
  EXPECT_FALSE(Drag(OnPlot(Graph().CrossoverX(0) + 2), -2, 0, 1).empty());
  EXPECT_EQ(Low().Value(), High().Value());
}

TEST_F(ExciterDeviceViewTest, SwitchingAModeSwapsTheRowsAtTheSameHeight) {
  // Taken in stereo mode, so that the editor may neither grow nor shrink when the other row takes
  // over.
  const int32_t height = mpView->Height();
  EXPECT_FALSE(Gesture([&] { ClickCentre(*mpView->ModeButtons(2).ButtonAt(1)); }).empty());
  EXPECT_EQ(mpDevice->BandModeParameter(2)->Value(), 1.0f);
  EXPECT_FALSE(mpView->StereoRow(2).IsVisible());
  EXPECT_TRUE(mpView->MidSideRow(2).IsVisible());
  EXPECT_EQ(mpView->BandColumn(2).Height(), 90);
  EXPECT_EQ(mpView->Height(), height);
  Screenshot("exciter-high-midside");
  // Other bands keep theirs.
  EXPECT_TRUE(mpView->StereoRow(1).IsVisible());
  // Undo restores the parameter, and the rows must follow it just as they followed the click.
  Document().Undo();
  EXPECT_TRUE(mpView->StereoRow(2).IsVisible());
  EXPECT_FALSE(mpView->MidSideRow(2).IsVisible());
  // A whole mode only: 0.7 is still stereo.
  mpDevice->mVisibleBand.SetValue(0);
  mpDevice->BandModeParameter(0)->SetValue(0.7f);
  EXPECT_TRUE(mpView->StereoRow(0).IsVisible());
  EXPECT_FALSE(mpView->MidSideRow(0).IsVisible());
  // Written straight to the parameter with no click, so the rows have to listen to the value and
  // not to the buttons.
  mpDevice->BandModeParameter(0)->SetValue(1.0f);
  EXPECT_TRUE(mpView->MidSideRow(0).IsVisible());
  Screenshot("exciter-low-midside");
}

TEST_F(ExciterDeviceViewTest, EachControlIsOneUndoStepOnItsValue) {
  // The mid band is brought up and drawn first, because its mode button and sliders must be on
  // screen to receive the mouse.
  mpDevice->mVisibleBand.SetValue(1);
  Draw();
  // The cases run one after another on the same editor and each is undone before the next, so all
  // start from the same values. Selector button 2 is "Low" and changes the band from 1 to 0; the
  // line drag lowers "High" by 24 / 480 = 0.05.
  std::vector<TControlCase> cases = {
      {"band selector", ClickOf(*mpView->BandSelector().ButtonAt(2)),
       [this] { return float(VisibleBand()); }},
      {"mid mode", ClickOf(*mpView->ModeButtons(1).ButtonAt(1)),
       ValueOf(mpDevice->BandModeParameter(1))},
      {"line drag", [this] { return Drag(Graph().HandlePosition(1), -12, 0, 2); },
       ValueOf(&High())},
  };
  const std::vector<TFilterDeviceValueBox*> boxes = ViewsOf<TFilterDeviceValueBox>(*mpView);
  for (TFilterDeviceValueBox* box : boxes)
    cases.push_back({"box " + Utf8(box->Parameter()->DisplayName()), DragCentreOf(*box, 0, -20),
                     ValueOf(box->Parameter())});
  // Only the stereo row is searched, as it is the visible one while the band is in stereo mode.
  for (TFilterDeviceMiniSlider* slider : ViewsOf<TFilterDeviceMiniSlider>(mpView->StereoRow(1)))
    cases.push_back({"slider " + Utf8(slider->Parameter()->DisplayName()),
                     DragCentreOf(*slider, -20, 0), ValueOf(slider->Parameter())});
  // Three fixed cases, two crossover boxes and two stereo sliders; without this a search that
  // found nothing would pass unnoticed.
  ASSERT_EQ(cases.size(), 7u);
  ExpectEachOneUndoStep(cases);
}

TEST_F(ExciterDeviceViewTest, TheShownBandIsShadedDarkerThanTheOthers) {
  mpDevice->mVisibleBand.SetValue(1);
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  const TSurface* background = Graph().BackgroundCache();
  ASSERT_NE(background, nullptr);
  const TRect rect = Graph().AbsoluteRect();
  const TColor fill = AutomationThemeColor(TSkinColors::kAutomationLineFill);
  const TColor edge = AutomationThemeColor(TSkinColors::kAutomationLineEdge);
  // Away from grid lines, in each band's ring and centre.
  struct TCase {
    int32_t mA;
    int32_t mRow;
    float mOpacity;
  };
  // With the lines on 113 and 194, columns 22 and 60 are in the low band, 126 and 165 in the shown
  // mid band and 216 in the high band. The shown band is mixed at 0.55, the others at 0.3.
  for (const TCase& c : std::vector<TCase>{
           {22, 5, 0.3f}, {60, 33, 0.3f}, {126, 33, 0.55f}, {165, 60, 0.55f}, {216, 33, 0.3f}}) {
    const TPoint at{Graph().PlotRect().mX + c.mA, Graph().PlotRect().mY + c.mRow};
    // The cached grid starts 2 pixels inside the display, so its pixel (0, 0) is the display's (2,
    // 2); plot column a is cache column a + 1.
    const TColor back = background->Pixel(TPoint{at.mX - rect.mX - 2, at.mY - rect.mY - 2});
    const TColor shown = surface->Pixel(at);
    // Plain blending from the grid's colour towards the fill: 100 towards 200 at 0.55 gives 155.
    // The tolerance of 2 leaves room for rounding in the drawing.
    const auto mixed = [&](int from, int to) { return from + (to - from) * c.mOpacity; };
    EXPECT_NEAR(shown.mRed, mixed(back.mRed, fill.mRed), 2.0) << c.mA;
    EXPECT_NEAR(shown.mGreen, mixed(back.mGreen, fill.mGreen), 2.0) << c.mA;
    EXPECT_NEAR(shown.mBlue, mixed(back.mBlue, fill.mBlue), 2.0) << c.mA;
  }
  // Lines at the plot's edges for "Low" at 0 and "High" at 1.
  Low().SetValue(0.0f);
  High().SetValue(1.0f);
  surface = mRig.Draw(mpWindow.Get());
  const TRect plot = Graph().PlotRect();
  EXPECT_EQ(surface->Pixel(TPoint{plot.mX, plot.mY + 20}), edge);
  // Value 1 puts the line on column 234, one past the plot rectangle's last column, and it must
  // still be drawn there.
  EXPECT_EQ(surface->Pixel(TPoint{plot.mX + plot.mWidth, plot.mY + 20}), edge);
  Screenshot("exciter-full-range");
}

TEST_F(ExciterDeviceViewTest, TheGridIsDrawnOnceUntilAResizeOrSkinChange) {
  const TSurface* first = Graph().BackgroundCache();
  ASSERT_NE(first, nullptr);
  Low().SetValue(0.1f);
  mpDevice->mVisibleBand.SetValue(0);
  Draw();
  // Compares the surface's address: moving a line or choosing a band may redraw the shading, but
  // must reuse the same grid.
  EXPECT_EQ(Graph().BackgroundCache(), first);
  Graph().SetSize(200, 72);
  // The cache is dropped as soon as the size changes and made again by the next draw, so between
  // the two it is null.
  EXPECT_EQ(Graph().BackgroundCache(), nullptr);
  Draw();
  EXPECT_NE(Graph().BackgroundCache(), nullptr);
  Graph().OnSkinChanged();
  EXPECT_EQ(Graph().BackgroundCache(), nullptr);
  // A plot of no height draws the grid's strip and its frame only.
  Graph().SetSize(240, 6);
  // 6 pixels less the 3 at the top and the bottom leave a plot height of 0, while the grid, inset
  // by 2, still has 2 rows.
  EXPECT_EQ(Graph().PlotRect().mHeight, 0);
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(Graph().BackgroundCache(), nullptr);
  const TRect rect = Graph().AbsoluteRect();
  EXPECT_EQ(surface->Pixel(TPoint{rect.mX + 40, rect.mY + 3}),
            Graph().BackgroundCache()->Pixel(TPoint{38, 1}));
  // Neither shading nor lines anywhere on that strip, the lines' columns
  // included.
  int32_t shaded = 0;
  // Walks both rows of the strip and leaves out the columns at either end. "Low" at 0.1 would be
  // drawn near column 81 and "High" near 195, both inside the walk, so a line drawn by mistake
  // would be counted.
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t x = 4; x < 232; ++x)
      if (surface->Pixel(TPoint{rect.mX + 2 + x, rect.mY + 2 + row}) !=
          Graph().BackgroundCache()->Pixel(TPoint{x, row}))
        ++shaded;
  EXPECT_EQ(shaded, 0);
}

TEST(BandGraphAxisTest, LabelsStandCentredOnTheirLinesAtTheTop) {
  // A display of 240 x 72 less 2 pixels on each side gives 236 x 68, the size of the cached grid.
  const TPtr<SkinRig::TTextSurface> surface = SkinRig::MakeTextSurface(236, 68);
  DrawFrequencyAxisLabels(*surface, 236);
  // Lines at 71, 141 and 212; characters are 7 wide.
  EXPECT_EQ(surface->mTexts, (std::vector<std::string>{"61,0:100", "134,0:1K", "202,0:10K"}));
  // 100 Hz is one decade above the axis start of 10 Hz: 1 / 3.343 x 236 = 70.6, rounded to 71. Its
  // label is 3 x 7 = 21 wide and starts half of that, 10, further left at 61.
  EXPECT_EQ(FrequencyAxisColumn(100.0, 236), 71);
  EXPECT_EQ(FrequencyAxisColumn(10.0, 236), 0);
  EXPECT_EQ(FrequencyAxisColumn(22040.0, 236), 236);
}

}  // namespace

}  // namespace velmora
