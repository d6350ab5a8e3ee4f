/*
 * Draws the meter into a memory surface and judges it by the pixels read back from one column, by
 * its colour ramp and by the rectangles it invalidates. The tests write the fixture's level, which
 * the meter sees through a linked value, so a new level takes effect only once a draw or a frame
 * refresh has re-read it. Separately from the fixture, the last test checks the name lists offered
 * for modulation settings.
 */
#include "editors/instrument/modulation/SampleModulationMeterView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "editors/instrument/modulation/ModulationNameLists.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/LinkedViewValue.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

constexpr int32_t kMeterX = 20;
constexpr int32_t kMeterY = 10;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A meter of 8 x 82 at (20, 10) over a level that the frame re-reads each
// paint pass, as a device view's linked value does.
class SampleModulationMeterViewTest : public ControlsFixture {
 protected:
  SampleModulationMeterViewTest()
      : mpLevel(new TConstLinkedViewValue<float>(
            mpFrame.Get(), TLinkedGetter<float>(this, &SampleModulationMeterViewTest::Level))) {
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = MainThemeColor(TSkinColors::kBodyBack);
    mpMeter = new TSampleModulationMeterView(*mpLevel, kModulationMeterBottomUp);
    mpMeter->SetPosition(kMeterX, kMeterY);
    mpFrame->AddChild(mpMeter);
  }
  // The program's document environment runs the foundation already; the
  // rig's instance must not start or stop it again.
  static void SetUpTestSuite() { ++TTestPluginInstance::LiveCount(); }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
  float Level() const { return mLevel; }
  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  // The rows of the meter (0 at its top) that differ from its background.
  std::vector<int32_t> LitRows(float level, TModulationMeterMode mode) {
    // The mode is set before the background is taken, so the two pictures differ in level alone.
    mpMeter->SetMode(mode);
    mLevel = 0.0f;
    TMemorySurface* surface = Draw();
    // Colours are copied out before the second draw, so the comparison holds even if that draw
    // reuses the same surface.
    std::vector<TColor> background;
    for (int32_t row = 0; row < 82; ++row) {
      background.push_back(surface->Pixel(TPoint{kMeterX + 3, kMeterY + row}));
    }
    mLevel = level;
    surface = Draw();
    std::vector<int32_t> rows;
    for (int32_t row = 0; row < 82; ++row) {
      if (surface->Pixel(TPoint{kMeterX + 3, kMeterY + row}) != background[size_t(row)]) {
        rows.push_back(row);
      }
    }
    return rows;
  }
  // The rows a bar over first..last lights: the skin's meter stripes
  // leave a bar's bottom row to the back.
  static std::vector<int32_t> Rows(int32_t first, int32_t last) {
    // Half-open: Rows(41, 81) gives 41 to 80, which is 40 rows, and equal arguments give none.
    std::vector<int32_t> rows;
    for (int32_t row = first; row < last; ++row) rows.push_back(row);
    return rows;
  }
  // Checks only that writing gave a non-empty result; the picture is not compared with a stored
  // one. A null surface ends this helper, not the calling test.
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "modulation-meter-screenshots", name).empty());
  }

  // Declared ahead of mpLevel, so it already holds zero when the linked value that reads it is
  // constructed.
  float mLevel = 0.0f;
  // The frame owns it.
  TConstLinkedViewValue<float>* mpLevel;
  TPtr<TSampleModulationMeterView> mpMeter;
};

TEST_F(SampleModulationMeterViewTest, TheBarFillsItsRowsInBothModes) {
  EXPECT_EQ(mpMeter->Size(), (TSurfaceSize{8, 82}));
  struct TCase {
    TModulationMeterMode mMode;
    float mLevel;
    std::vector<int32_t> mRows;
  };
  // Bottom-up, 0.5 of 82 rows is 41, rows 41 to 81, of which the last stays unlit. Centred, 0.5
  // already fills the upper half and -0.5 the lower; 0.1 gives 8.2, so eight rows, 33 to 40, of
  // which 33 to 39 light up. Levels beyond full scale match full scale, while 0.01, under one row,
  // and NaN light nothing.
  const TCase cases[] = {
      {kModulationMeterBottomUp, 0.0f, {}},
      {kModulationMeterBottomUp, 1.0f, Rows(0, 81)},
      {kModulationMeterBottomUp, 3.0f, Rows(0, 81)},
      {kModulationMeterBottomUp, 0.5f, Rows(41, 81)},
      {kModulationMeterBottomUp, -0.5f, {}},
      {kModulationMeterBottomUp, 0.01f, {}},
      {kModulationMeterBottomUp, kNaN, {}},
      {kModulationMeterCentred, 0.0f, {}},
      {kModulationMeterCentred, 0.5f, Rows(0, 40)},
      {kModulationMeterCentred, 2.0f, Rows(0, 40)},
      {kModulationMeterCentred, 0.1f, Rows(33, 40)},
      {kModulationMeterCentred, -0.5f, Rows(41, 81)},
      {kModulationMeterCentred, -4.0f, Rows(41, 81)},
      {kModulationMeterCentred, 0.01f, {}},
      {kModulationMeterCentred, -0.01f, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.mMode)) + " at " + std::to_string(c.mLevel));
    EXPECT_EQ(LitRows(c.mLevel, c.mMode), c.mRows);
  }
}

TEST_F(SampleModulationMeterViewTest, EachRowTakesTheGradientColourOfItsDistanceFromTheBarsBottom) {
  const TSkin::TMeterRamp& gradient = mpMeter->Gradient();
  TSkin::TMeterRamp expected;
  TSkin::Instance()->BuildMeterRamp(expected, TSkin::kMeterRampPlain, 82);
  ASSERT_EQ(gradient, expected);
  // Accepts the plain ramp colour or its 0.85 shade, so the test need not know which rows the
  // stripes darken.
  const auto isRampColor = [](const TColor& pixel, const TColor& ramp) {
    return pixel == ramp || pixel == ScaleColor(ramp, 0.85f);
  };
  // A centred bar of 0.25 spans rows 21..40: its bottom row would take
  // colour 0, the row above it colour 1.
  mpMeter->SetMode(kModulationMeterCentred);
  mLevel = 0.25f;
  TMemorySurface* surface = Draw();
  for (int32_t row = 21; row < 40; ++row) {
    // The index counts up from the bar's bottom row: row 39 takes colour 1 and row 21 colour 19.
    EXPECT_TRUE(
        isRampColor(surface->Pixel(TPoint{kMeterX + 3, kMeterY + row}), gradient[size_t(40 - row)]))
        << row;
  }
  Screenshot("centred-up");
  mLevel = -0.3f;
  Screenshot("centred-down");
  mpMeter->SetMode(kModulationMeterBottomUp);
  mLevel = 0.6f;
  Screenshot("bottom-up");
}

TEST_F(SampleModulationMeterViewTest,
       OnlyAChangedValueOrModeInvalidatesAndAZeroSizeKeepsTheGradient) {
  const TRect meter{kMeterX, kMeterY, 8, 82};
  // An idle frame re-reads the same level and draws nothing.
  EXPECT_TRUE(DirtyAfter([&] { mpFrame->RefreshRecursive(); }).empty());
  // The whole meter is expected as a single rectangle, although a bar at 0.4 covers only part of
  // it.
  EXPECT_EQ(DirtyAfter([&] {
              mLevel = 0.4f;
              mpFrame->RefreshRecursive();
            }),
            std::vector<TRect>{meter});
  // The constructor already chose this mode, so setting it again must not cause a repaint.
  EXPECT_TRUE(DirtyAfter([&] { mpMeter->SetMode(kModulationMeterBottomUp); }).empty());
  EXPECT_EQ(DirtyAfter([&] { mpMeter->SetMode(kModulationMeterCentred); }),
            std::vector<TRect>{meter});

  // Held by value, so a ramp rebuilt inside the meter cannot change what the later sizes are
  // compared with.
  const TSkin::TMeterRamp before = mpMeter->Gradient();
  mpMeter->SetSize(0, 0);
  EXPECT_EQ(mpMeter->Gradient(), before);
  mpMeter->SetSize(8, 0);
  EXPECT_EQ(mpMeter->Gradient(), before);
  // A usable height rebuilds the ramp with one colour per row, so its length drops from 82 to 40.
  mpMeter->SetSize(8, 40);
  EXPECT_EQ(mpMeter->Gradient().size(), 40u);
}

TEST(ModulationNameListsTest, TheListsNameTheModelsValuesInOrderAndEmptyTheArrayFirst) {
  const auto names = [](void (*fill)(TArray<TString>&)) {
    TArray<TString> array;
    // Nine entries outnumber either list: a fill that appended would leave thirteen, and one that
    // only overwrote would leave nine, instead of four.
    array.SetSize(9);
    array[0] = TString(u"stale");
    fill(array);
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < array.Size(); ++i) texts.emplace_back(array[i].Chars());
    return texts;
  };
  EXPECT_EQ(names(&LfoShapeNames),
            (std::vector<std::u16string>{u"Sin", u"Saw", u"Pulse", u"Random"}));
  EXPECT_EQ(names(&LoopModeNames),
            (std::vector<std::u16string>{u"Off", u"Forward", u"Backward", u"PingPong"}));
}

}  // namespace

}  // namespace velmora
