/*
 * Checks where the level meter's dB legend puts its labels and how it paints them. Positions are
 * tested as numbers, by comparing the markers a legend reports with tables for several scales and
 * heights. Painting is tested on pixels: the window is drawn into a memory surface and searched
 * for the mixed tick and label colours. Those colours are worked out from the theme, which needs
 * the frame behind the legends to be filled with the same body colour.
 */
#include "editors/envelopes_presets/AudioMeterDbLegendView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using TMarker = TAudioMeterDbLegendView::TDbMarker;

// Lays legends on a frame painted in the theme's body colour, so that a pixel the legend leaves
// alone has a known value.
class AudioMeterDbLegendViewTest : public ControlsFixture {
 protected:
  AudioMeterDbLegendViewTest() {
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = MainThemeColor(TSkinColors::kBodyBack);
    mpFrame->Invalidate();
  }
  TPtr<TAudioMeterDbLegendView> Legend(const TRect& rect) {
    return Place(TPtr<TAudioMeterDbLegendView>(new TAudioMeterDbLegendView()), rect);
  }
  ControlsTest::TScopedFonts mFonts;

  // Copies the filled list into a vector, so the tests can compare sizes and index it.
  static std::vector<TMarker> MarkersOf(const TAudioMeterDbLegendView& legend) {
    TList<TMarker> list;
    legend.Markers(list);
    return std::vector<TMarker>(list.begin(), list.end());
  }
};

// The spacing is not even: in the "96" case the 3 dB below 0 take 18 rows, and so do the 32 dB
// from -64 to -96, rows 81 to 99.
TEST_F(AudioMeterDbLegendViewTest, LabelsAreSpacedByTheMetersOwnMapping) {
  struct TCase {
    const char* mName;
    TMeterScale mScale;
    int32_t mViewHeight;
    int32_t mMeterHeight;
    std::vector<TMarker> mMarkers;
  };
  // A meter height of -1 lets the meter fill the view, so a label at the scale's minimum sits on
  // the last row: 99 of 100, or 199 of 200. In "centred" the spare 20 rows are split, and the
  // "default" rows all move down by 10, as 25 to 35 and 86 to 96.
  for (const TCase& c : {
           // -6, -12, -24 and -48 are skipped for room.
           TCase{"default",
                 TMeterScale{},
                 100,
                 -1,
                 {{0, 0}, {-3, 25}, {-9, 43}, {-18, 61}, {-36, 86}}},
           TCase{"96",
                 TMeterScale{-96, 0, 1},
                 100,
                 -1,
                 {{0, 0}, {-3, 18}, {-12, 36}, {-36, 61}, {-64, 81}, {-96, 99}}},
           // A meter shorter than the view is centred in it.
           TCase{"centred",
                 TMeterScale{},
                 120,
                 100,
                 {{0, 10}, {-3, 35}, {-9, 53}, {-18, 71}, {-36, 96}}},
           // Above 0 dB: the maximum and 3 dB where they keep clear of 0 dB.
           TCase{"mixer",
                 TMeterScale{-48, 12, 1},
                 200,
                 -1,
                 {{12, 0},
                  {3, 34},
                  {0, 67},
                  {-3, 100},
                  {-9, 124},
                  {-18, 148},
                  {-36, 182},
                  {-48, 199}}},
           // No range: 0 dB alone, no division by zero.
           TCase{"no range", TMeterScale{0, 0, 1}, 100, -1, {{0, 0}}},
       }) {
    const TPtr<TAudioMeterDbLegendView> legend = Legend(TRect{0, 0, 30, c.mViewHeight});
    legend->SetScale(c.mScale);
    legend->SetMeterHeight(c.mMeterHeight);
    const std::vector<TMarker> markers = MarkersOf(*legend);
    // Fatal, since the loop below uses one index for both lists.
    ASSERT_EQ(markers.size(), c.mMarkers.size()) << c.mName;
    for (size_t i = 0; i < markers.size(); ++i) {
      EXPECT_EQ(markers[i].mDb, c.mMarkers[i].mDb) << c.mName << " " << i;
      EXPECT_EQ(markers[i].mY, c.mMarkers[i].mY) << c.mName << " " << i;
    }
    // The legend is taken off the frame so that the next case starts without it.
    mpFrame->RemoveChild(legend.Get());
  }
}

TEST_F(AudioMeterDbLegendViewTest, DrawsTicksAndLabelsInTheirMixedColours) {
  // The view covers columns 10 to 37, with the label text left of the ticks. The second legend has
  // its pixels left unchecked and is there for the screenshot.
  const TPtr<TAudioMeterDbLegendView> legend = Legend(TRect{10, 0, 28, 100});
  const TPtr<TAudioMeterDbLegendView> wide = Legend(TRect{60, 0, 28, 100});
  wide->SetScale(TMeterScale{-96, 0, 1});
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  const TColor font = MainThemeColor(TSkinColors::kBodyFont);
  const TColor tick = BlendColors(back, font, 128);
  // Ticks at even rows: -3 at 25 draws rows 24 and 25, columns 34..36.
  for (const TPoint& at : {TPoint{34, 24}, TPoint{36, 25}, TPoint{34, 0}, TPoint{35, 86}}) {
    // Row 0 belongs to 0 dB and row 86 to -36, both already even; -3 at the odd row 25 is the one
    // that shows the rounding down to 24.
    EXPECT_EQ(surface->Pixel(at), tick) << at.mX << "," << at.mY;
  }
  // Columns 37 and 33 flank the tick, which pins its width to three pixels.
  EXPECT_EQ(surface->Pixel(TPoint{37, 24}), back);
  EXPECT_EQ(surface->Pixel(TPoint{33, 24}), back);
  // Label text: some pixels in the label colour, none in the font colour.
  const TColor label = BlendColors(back, font, 167);
  int labelPixels = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 10; x < 33; ++x) {
      // The comparison adds 1 for a match and 0 otherwise. The columns stop at 32, short of the
      // ticks, so tick pixels cannot be mistaken for text.
      labelPixels += surface->Pixel(TPoint{x, y}) == label;
      EXPECT_NE(surface->Pixel(TPoint{x, y}), font);
    }
  }
  EXPECT_GT(labelPixels, 20);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "meter-screenshots", "legends").empty());
}

TEST_F(AudioMeterDbLegendViewTest, EveryLabelIsWholeInsideTheView) {
  // The view sits 10 rows into a taller window: a label drawn past its
  // edges loses rows to the clip.
  for (const TMeterScale& scale : {TMeterScale{}, TMeterScale{-96, 0, 1},
                                   TMeterScale{-48, 12, 1}}) {
    const TPtr<TAudioMeterDbLegendView> legend = Legend(TRect{10, 10, 28, 80});
    legend->SetScale(scale);
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    ASSERT_NE(surface, nullptr);
    const TColor ink = BlendColors(MainThemeColor(TSkinColors::kBodyBack),
                                   MainThemeColor(TSkinColors::kBodyFont), 167);
    // Runs of rows holding label ink; each label's digits are one run.
    std::vector<std::pair<int, int>> runs;
    // Neighbouring inked rows are joined: ink in rows 12, 13, 14 and 20 gives the runs 12 to 14
    // and 20 to 20.
    for (int y = 0; y < surface->Size().mHeight; ++y) {
      bool any = false;
      for (int x = 10; x < 33; ++x) any = any || surface->Pixel(TPoint{x, y}) == ink;
      if (!any) continue;
      if (!runs.empty() && runs.back().second == y - 1) {
        runs.back().second = y;
      } else {
        runs.emplace_back(y, y);
      }
    }
    // One run per marker: a label that is missing, or two that touch or overlap, changes the
    // count. It also guarantees that runs match the reported markers before their heights are
    // compared.
    ASSERT_EQ(runs.size(), MarkersOf(*legend).size()) << scale.mMin;
    for (const auto& [first, last] : runs) {
      // The view spans rows 10 to 89 of the surface.
      EXPECT_GE(first, 10) << scale.mMin;
      EXPECT_LT(last, 90) << scale.mMin;
      // The bounds alone cannot show a cut label, because the clip keeps its ink inside them. A
      // cut one is shorter, though: if the others span 7 rows and one lost 2, the differences
      // would be 6 and 4.
      EXPECT_EQ(last - first, runs[0].second - runs[0].first) << scale.mMin << " at " << first;
    }
    mpFrame->RemoveChild(legend.Get());
  }
}

TEST_F(AudioMeterDbLegendViewTest, ALegendWithoutAreaDrawsNothing) {
  // Height is kept and only the width is zero, so markers still have rows to go to while there is
  // no column to paint.
  const TPtr<TAudioMeterDbLegendView> legend = Legend(TRect{10, 0, 0, 100});
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  for (int y = 0; y < 100; ++y) {
    // Column 8 lies two pixels left of the empty view, where ink spilling out to the left would
    // show up.
    EXPECT_EQ(surface->Pixel(TPoint{8, y}), back);
  }
}

}  // namespace

}  // namespace velmora
