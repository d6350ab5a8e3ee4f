#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "devices/modulation_character/ExciterDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/BandGraphAxis.h"
#include "editors/device_editors/ExciterDeviceEditors.h"
#include "editors/device_editors/xvfb/DeviceEditorsXvfbTestSupport.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

using DeviceEditorsXvfb::EditorWindowXvfbTest;

// An Exciter alone in a real window: its lines placed on chosen columns of
// the plot, pressed and dragged with the XTest pointer.
class ExciterCrossoverXvfbTest : public EditorWindowXvfbTest {
 protected:
  void AddEditors() override {
    mpExciter = mScene->Add(TPtr<TExciterDevice>(new TExciterDevice()));
    mpView = Show<TExciterDeviceView>(u"TExciterDeviceView", mpExciter, 8);
    mShotPrefix = "exciter-x11-";
  }
  void ReleaseEditors() override { mpView.Reset(); }

  TExciterResponseView& Graph() const { return mpView->ResponseView(); }
  TFilterDeviceParameter& Low() const { return *mpExciter->CrossoverParameter(0); }
  TFilterDeviceParameter& High() const { return *mpExciter->CrossoverParameter(1); }
  // A window point on the plot's middle row, `a` pixels from its left.
  TPoint OnPlot(int32_t a) const {
    const TRect plot = Graph().PlotRect();
    return TPoint{plot.mX + a, plot.mY + plot.mHeight / 2};
  }
  // The line set onto a column of the plot, without an undo step.
  void PlaceLine(TFilterDeviceParameter& line, int32_t column) {
    const int32_t width = Graph().PlotRect().mWidth;
    for (float value = 0.0f; value <= 1.0f; value += 1e-4f) {
      if (CrossoverAxisColumn(value, width) == column) {
        line.SetValue(value);
        Pump();
        return;
      }
    }
    ADD_FAILURE() << "no value for column " << column;
  }

  TExciterDevice* mpExciter = nullptr;
  TPtr<TExciterDeviceView> mpView;
};

TEST_F(ExciterCrossoverXvfbTest, HighStopsAtLowAndCloseOrCrossedLinesGrabAsTheirZonesSay) {
  ASSERT_NE(mpView.Get(), nullptr);
  TDocumentRoot& document = mScene->Document();
  const float lowBefore = Low().Value();
  const float highBefore = High().Value();

  // "High" pushed far left stops on "Low": one step, the pointer hidden
  // meanwhile and back on its line after.
  DragFrom(Graph().HandlePosition(1), -20, 0, 12);
  EXPECT_TRUE(mHiddenInDrag);
  EXPECT_EQ(High().Value(), Low().Value());
  EXPECT_EQ(Low().Value(), lowBefore);
  EXPECT_FALSE(LastStep().empty());
  EXPECT_EQ(Pointer(), Graph().HandlePosition(1));
  Screenshot("high-on-low");
  document.Undo();
  EXPECT_EQ(High().Value(), highBefore);

  // Lines 2 pixels apart: a press between them takes "Low".
  PlaceLine(Low(), 140);
  PlaceLine(High(), 142);
  const float closeLow = Low().Value();
  const float closeHigh = High().Value();
  DragFrom(OnPlot(141), -10, 0, 2);
  EXPECT_TRUE(mHiddenInDrag);
  EXPECT_NEAR(Low().Value(), closeLow - 20.0f / 480.0f, 1e-5f);
  EXPECT_EQ(High().Value(), closeHigh);
  EXPECT_FALSE(LastStep().empty());
  Screenshot("close-lines-low-dragged");

  // Stored crossed, "Low" at 194 right of "High" at 113: between them a
  // press grabs nothing; beside "Low" on its right it is taken, and a move
  // puts it back at or below "High".
  PlaceLine(Low(), 194);
  PlaceLine(High(), 113);
  Screenshot("crossed");
  const float crossedLow = Low().Value();
  const float crossedHigh = High().Value();
  const int32_t band = mpExciter->mVisibleBand.Value();
  DragFrom(OnPlot(150), 10, 0, 2);
  EXPECT_FALSE(mHiddenInDrag);
  EXPECT_EQ(Low().Value(), crossedLow);
  EXPECT_EQ(High().Value(), crossedHigh);
  EXPECT_EQ(mpExciter->mVisibleBand.Value(), band);
  DragFrom(OnPlot(196), -2, 0, 1);
  EXPECT_TRUE(mHiddenInDrag);
  EXPECT_EQ(Low().Value(), crossedHigh);
  EXPECT_EQ(High().Value(), crossedHigh);
  EXPECT_FALSE(LastStep().empty());
  Screenshot("crossed-put-in-order");
  document.Undo();
  EXPECT_EQ(Low().Value(), crossedLow);
}

// Each band by the selector and each of its modes by the mode buttons, real
// clicks one step each: only that band's controls show, the rows of the
// mode in a column 90 high, the editor's height kept.
TEST_F(ExciterCrossoverXvfbTest, EachBandInEachModeByRealClicks) {
  ASSERT_NE(mpView.Get(), nullptr);
  const int32_t height = mpView->Height();
  const char* const names[3] = {"low", "mid", "high"};
  // The selector's buttons run "High", "Mid", "Low" from the top.
  for (int32_t button = 0; button < 3; ++button) {
    const int32_t band = 2 - button;
    SCOPED_TRACE(names[band]);
    Click(CentreOf(*mpView->BandSelector().ButtonAt(button)));
    ASSERT_TRUE(WaitUntil([&] { return Pump() || mpExciter->mVisibleBand.Value() == band; }));
    for (int32_t other = 0; other < 3; ++other)
      EXPECT_EQ(mpView->BandColumn(other).IsVisible(), other == band) << other;
    for (int32_t mode : {0, 1}) {
      if (mode == 1) {
        Click(CentreOf(*mpView->ModeButtons(band).ButtonAt(1)));
        ASSERT_TRUE(WaitUntil(
            [&] { return Pump() || mpExciter->BandModeParameter(band)->Value() == 1.0f; }));
        EXPECT_FALSE(LastStep().empty());
      }
      EXPECT_EQ(mpView->StereoRow(band).IsVisible(), mode == 0);
      EXPECT_EQ(mpView->MidSideRow(band).IsVisible(), mode == 1);
      EXPECT_EQ(mpView->BandColumn(band).Height(), 90);
      EXPECT_EQ(mpView->Height(), height);
      Screenshot(std::string("band-") + names[band] + (mode == 0 ? "-stereo" : "-midside"));
    }
  }
}

// The grid and its labels are drawn once into the cached background: real
// clicks and drags paint over the same background; the labels stand
// centred on their lines at the top.
TEST_F(ExciterCrossoverXvfbTest, RealClicksAndDragsKeepTheBackgroundWithItsCentredLabels) {
  ASSERT_NE(mpView.Get(), nullptr);
  Screenshot("background");
  const TSurface* background = Graph().BackgroundCache();
  ASSERT_NE(background, nullptr);
  Click(OnPlot(150));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpExciter->mVisibleBand.Value() == 1; }));
  DragFrom(Graph().HandlePosition(1), -10, 0, 2);
  Screenshot("background-after-drag");
  EXPECT_EQ(Graph().BackgroundCache(), background);

  // Ink of each label in the rows above the plot's middle, left and right
  // of its line alike within a pixel.
  const int32_t width = Graph().Width() - 4;
  for (const double hertz : {100.0, 1000.0, 10000.0}) {
    SCOPED_TRACE(hertz);
    const int32_t line = FrequencyAxisColumn(hertz, width);
    int32_t first = width;
    int32_t last = -1;
    for (int32_t y = 0; y < 14; ++y) {
      for (int32_t x = line - 20; x <= line + 20; ++x) {
        if (x < 0 || x >= width || x == line) continue;
        const TColor pixel = background->Pixel(TPoint{x, y});
        const TColor below = background->Pixel(TPoint{x, background->Size().mHeight - 2});
        if (pixel == below) continue;
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
    ASSERT_LE(first, last);
    EXPECT_NEAR(float(first + last) / 2.0f, float(line), 1.5f) << first << ".." << last;
    EXPECT_LT(first, line);
    EXPECT_GT(last, line);
    // the label's ink, not a shaded stretch of the panel
    EXPECT_LT(last - first, 30);
  }
}

}  // namespace

}  // namespace velmora
