#include "editors/sample/SampleEditorTimeView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SampleWaveViewTestSupport.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntry.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

// A lower ruler under the waveform view (both 600 wide at x 20) and an
// upper one above it, the grid drawn in white.
class SampleEditorTimeViewTest : public SampleWaveViewTest {
 protected:
  static constexpr int kRulerTop = kY + kH;
  static constexpr int kUpperTop = kY - TSampleEditorTimeView::kHeight;

  SampleEditorTimeViewTest() {
    TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationGrid) = TColor(255, 255, 255);
  }
  ~SampleEditorTimeViewTest() override {
    for (const TPtr<TSampleEditorTimeView>& ruler : {mpLower, mpUpper}) {
      if (ruler) mpFrame->RemoveChild(ruler.Get());
    }
  }
  TSampleEditorTimeView& Lower() {
    if (!mpLower) mpLower = Place(&Prefs().mLowerRulerFormat, false, kRulerTop);
    return *mpLower;
  }
  TSampleEditorTimeView& Upper() {
    if (!mpUpper) mpUpper = Place(&Prefs().mUpperRulerFormat, true, kUpperTop);
    return *mpUpper;
  }
  TPtr<TSampleEditorTimeView> Place(TSampleEditorPrefs::TObservableRulerFormat* format, bool upper,
                                    int top) {
    TPtr<TSampleEditorTimeView> ruler(new TSampleEditorTimeView(mpSong.Get(), format, upper));
    ruler->SetPosition(kX, top);
    ruler->SetSize(kW, TSampleEditorTimeView::kHeight);
    mpFrame->AddChild(ruler);
    return ruler;
  }
  static TColor Back() {
    return BlendColors(TColor(20, 24, 28), TColor(100, 120, 140), 192);
  }
  // The ticks on one row of the window: 'M' major, 'm' minor, by x.
  std::vector<std::pair<int, char>> TicksOnRow(int y) {
    TMemorySurface* surface = Draw();
    std::vector<std::pair<int, char>> ticks;
    for (int x = kX; x < kX + kW; ++x) {
      const TColor pixel = surface->Pixel(TPoint{x, y});
      // White at 0.75 over the background, or at 0.35.
      if (pixel.mRed > 160) ticks.emplace_back(x, 'M');
      if (pixel.mRed > 80 && pixel.mRed < 140) ticks.emplace_back(x, 'm');
    }
    return ticks;
  }
  // Pixels other than the background inside the rect.
  int InkIn(const TRect& rect) {
    TMemorySurface* surface = Draw();
    int ink = 0;
    for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
        if (surface->Pixel(TPoint{x, y}) != Back()) ++ink;
      }
    }
    return ink;
  }
  // A 58800-frame sample showing [start, start + 5880): 10 frames a column.
  TSample& TenFramesAColumn(int start = 0) {
    TSample& sample = AddWave(58800, 1, 8000.0f);
    sample.SetDisplayRange(TRange<int>{start, start + 5880});
    return sample;
  }
  void Slice(TSample& sample, std::initializer_list<unsigned> frames) {
    for (const unsigned frame : frames) {
      sample.SliceMarkers().AddMarker(new TSampleSliceMarker(frame), false);
    }
  }
  // Whether the label at the ruler's column reads `text`: its pixels above
  // the ticks against the text drawn there alone in the grid colour.
  bool LabelReads(TSampleEditorTimeView& ruler, int column, const char* text) {
    TMemorySurface* surface = Draw();
    const TRect rect = ruler.AbsoluteRect();
    const int textTop = ruler.IsUpperRuler() ? rect.mY - 2 : rect.mY + 3;
    const TRect box{rect.mX + 1 + column, textTop, ruler.Converter().LabelWidth() + 4, kSkinTextLineHeight};
    const int tick = rect.mHeight / 2 - 3;
    const TRect area{box.mX, ruler.IsUpperRuler() ? rect.mY : rect.mY + tick, box.mWidth, rect.mHeight - tick};
    std::vector<TColor> drawn;
    for (int y = area.mY; y < area.mY + area.mHeight; ++y) {
      for (int x = area.mX; x < area.mX + area.mWidth; ++x) drawn.push_back(surface->Pixel(TPoint{x, y}));
    }
    surface->FillRect(area, Back(), 1.0f);
    const TRect clip = surface->ClipRect();
    surface->SetClipRect(area);
    DrawSkinText(*surface, box, TString(text), 0, TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationGrid).Value(),
                 TFontRole::kStandard);
    surface->SetClipRect(clip);
    std::vector<TColor> expected;
    int ink = 0;
    for (int y = area.mY; y < area.mY + area.mHeight; ++y) {
      for (int x = area.mX; x < area.mX + area.mWidth; ++x) {
        expected.push_back(surface->Pixel(TPoint{x, y}));
        if (expected.back() != Back()) ++ink;
      }
    }
    ruler.Invalidate();
    return ink > 0 && drawn == expected;
  }
  std::vector<TContextMenu*> Menus() const { return MeterTest::OpenMenusOf(*mpWindow); }
  void RightClick(const TPoint& down, const TPoint& up) {
    mpFrame->HandleMouseEvent(down.mX, down.mY, kMouseRightDown, kMouseFlagRightHeld);
    mpFrame->HandleMouseEvent(up.mX, up.mY, kMouseRightUp, 0);
  }

  TPtr<TSampleEditorTimeView> mpLower;
  TPtr<TSampleEditorTimeView> mpUpper;
};

TEST_F(SampleEditorTimeViewTest, TicksStandOnTheWaveformsColumns) {
  MakeView();
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerSamples);
  for (const int start : {0, 1000, 2340}) {
    SCOPED_TRACE(start);
    TenFramesAColumn(start);
    Lower();
    Draw();
    EXPECT_DOUBLE_EQ(Lower().Converter().Zoom(), 10.0);
    double major = 0.0;
    double minor = 0.0;
    Lower().Converter().GridSteps(major, minor);
    ASSERT_GT(minor, 0.0);
    // Every grid frame has its tick on the nearest column, so that each
    // major one (whole columns here) stands on the waveform's column of
    // its frame.
    std::vector<std::pair<int, char>> expected;
    const double end = std::trunc((start + 5880 + minor) / minor) * minor;
    for (double frame = std::trunc(start / minor) * minor; frame < end;
         frame += minor) {
      const int x = kX + 6 + int(std::round((frame - start) / 10));
      const bool isMajor = std::fmod(frame, major) == 0.0;
      if (isMajor) EXPECT_EQ(x, View().PixelOfFrame(int(frame)));
      if (x >= kX && x < kX + kW) expected.emplace_back(x, isMajor ? 'M' : 'm');
    }
    EXPECT_EQ(TicksOnRow(kRulerTop), expected);
    // The upper ruler stands its ticks on its lower edge.
    Prefs().mUpperRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerSamples);
    Upper();
    EXPECT_EQ(TicksOnRow(kUpperTop + TSampleEditorTimeView::kHeight - 1), expected);
    EXPECT_EQ(TicksOnRow(kUpperTop + 1), (std::vector<std::pair<int, char>>{}));
    if (start == 0) Screenshot("rulers-samples");
    Selected().SetDisplayRange(TRange<int>{0, 58800});
    mpFrame->RemoveChild(mpLower.Get());
    mpFrame->RemoveChild(mpUpper.Get());
    mpLower = mpUpper = nullptr;
  }
}

TEST_F(SampleEditorTimeViewTest, ALabelNearTheRightEdgeIsDroppedButItsTickStays) {
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerSamples);
  TenFramesAColumn();
  double major = 0.0;
  double minor = 0.0;
  Lower();
  Draw();
  Lower().Converter().GridSteps(major, minor);
  // Shift the range so that a major tick lands on column 585, 15 pixels
  // from the right edge, and the one before it well inside.
  const int columns = int(major) / 10;
  const int start = int(major) * 20 - 5850;
  Selected().SetDisplayRange(TRange<int>{start, start + 5880});
  const std::vector<std::pair<int, char>> ticks = TicksOnRow(kRulerTop);
  ASSERT_FALSE(ticks.empty());
  EXPECT_NE(std::find(ticks.begin(), ticks.end(), std::make_pair(kX + 6 + 585, 'M')), ticks.end());
  // The label area right of that tick stays empty; the one before it is
  // labelled.
  EXPECT_EQ(InkIn(TRect{kX + 585 + 3, kRulerTop + 6, 12, 10}), 0);
  EXPECT_GT(InkIn(TRect{kX + 585 - columns + 3, kRulerTop + 6, 20, 8}), 0);
}

TEST_F(SampleEditorTimeViewTest, GridPointsOnOnePixelDrawOneTick) {
  // A beat of 0.12 frames (1000 frames over 32767 lines) with one frame
  // shown: dozens of grid points round to the same two columns.
  TSample& sample = AddWave(1000, 1, 8000.0f);
  sample.BeatSyncIsActive() = true;
  sample.BeatSyncLines() = 32767;
  sample.SetDisplayRange(TRange<int>{0, 1});
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerBeats);
  Lower();
  Draw();
  ASSERT_EQ(sample.DisplayLength().Value(), 1);
  double major = 0.0;
  double minor = 0.0;
  Lower().Converter().GridSteps(major, minor);
  ASSERT_LT(minor * 4, 1.0);
  const std::vector<std::pair<int, char>> ticks = TicksOnRow(kRulerTop);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0], std::make_pair(kX + 6, 'M'));
  EXPECT_EQ(ticks[1].first, kX + 6 + 588);
  // Drawn once: a major tick at 0.75 over the background, no brighter.
  EXPECT_LT(Draw()->Pixel(TPoint{kX + 6, kRulerTop}).mRed, 215);
}

TEST_F(SampleEditorTimeViewTest, SlicedSampleShowsNumberedSlicesOnOffsetRulers) {
  TSample& sample = TenFramesAColumn();
  Slice(sample, {0, 1000, 1120, 3000});
  ASSERT_TRUE(sample.IsSliced());
  ASSERT_EQ(&Selected(), &sample);
  Prefs().mUpperRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerOffsetEffect);
  Upper();
  Lower().ObserveSliceMarkers(&sample);
  Upper().ObserveSliceMarkers(&sample);
  const int row = kUpperTop + TSampleEditorTimeView::kHeight - 1;
  // The marker 12 pixels after the second gets a minor tick without number.
  const std::vector<std::pair<int, char>> slices = {
      {kX + 6, 'M'}, {kX + 106, 'M'}, {kX + 118, 'm'}, {kX + 306, 'M'}};
  EXPECT_EQ(TicksOnRow(row), slices);
  EXPECT_GT(InkIn(TRect{kX + 106 + 1, kUpperTop, 14, 10}), 0);
  EXPECT_EQ(InkIn(TRect{kX + 120, kUpperTop, 10, 10}), 0);
  // Numbered "%02X" from 01; the minor tick's marker keeps its count.
  EXPECT_TRUE(LabelReads(Upper(), 0, "01"));
  EXPECT_TRUE(LabelReads(Upper(), 100, "02"));
  EXPECT_FALSE(LabelReads(Upper(), 100, "03"));
  EXPECT_TRUE(LabelReads(Upper(), 300, "04"));

  // A marker moved away gets its number; the ruler follows the list.
  sample.SliceMarkers().DeleteMarker(2, false);
  Slice(sample, {2000});
  EXPECT_EQ(TicksOnRow(row), (std::vector<std::pair<int, char>>{
                                 {kX + 6, 'M'}, {kX + 106, 'M'}, {kX + 206, 'M'}, {kX + 306, 'M'}}));

  // Beats show beats again; a format outside the four acts as offsets.
  Prefs().mUpperRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerBeats);
  EXPECT_NE(TicksOnRow(row), slices);
  Upper().Converter().mFormat = 9;
  Upper().Invalidate();
  EXPECT_EQ(TicksOnRow(row).size(), 4u);
  // Past nine slices the numbers are hexadecimal.
  Slice(sample, {3400, 3800, 4200, 4600, 5000, 5400, 5800});
  ASSERT_EQ(sample.SliceMarkers().MarkerCount(), 11);
  EXPECT_TRUE(LabelReads(Upper(), 460, "08"));
  EXPECT_TRUE(LabelReads(Upper(), 500, "09"));
  EXPECT_TRUE(LabelReads(Upper(), 540, "0A"));
  Lower().StopObservingSliceMarkers(&sample);
  Upper().StopObservingSliceMarkers(&sample);
}

TEST_F(SampleEditorTimeViewTest, RulersFollowTheDisplayedRangeAndTheSample) {
  Lower();
  // Without a sample, and with an empty one, only the background shows.
  EXPECT_EQ(InkIn(Lower().AbsoluteRect()), 0);
  AddSample(0, 1);
  EXPECT_EQ(InkIn(Lower().AbsoluteRect()), 0);
  TSample& sample = TenFramesAColumn();
  Draw();
  EXPECT_DOUBLE_EQ(Lower().Converter().Zoom(), 10.0);
  EXPECT_GT(InkIn(Lower().AbsoluteRect()), 0);
  sample.SetDisplayRange(TRange<int>{0, 58800});
  Draw();
  EXPECT_DOUBLE_EQ(Lower().Converter().Zoom(), 100.0);
  // A resize keeps the columns on the waveform's.
  Lower().SetSize(300, TSampleEditorTimeView::kHeight);
  EXPECT_DOUBLE_EQ(Lower().Converter().Zoom(), 58800.0 / 288);
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerMinutes);
  EXPECT_EQ(Lower().Converter().mFormat, int(TSampleEditorPrefs::kRulerMinutes));
  EXPECT_EQ(Lower().LabelText(44100 * 2), TString(u"00.02.000"));
}

namespace {

std::vector<std::string> gRulerMenuPaths;
void RulerMenuPathRecorder(const TString& menuPath, TMenuEntry::TEntries& /*entries*/) {
  gRulerMenuPaths.push_back(VelmoraTest::Utf8(menuPath));
}

}  // namespace

TEST_F(SampleEditorTimeViewTest, RightClickOffersTheFormats) {
  TenFramesAColumn();
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerBeats);
  Lower();
  Draw();
  // A release that moved is no click.
  RightClick(TPoint{100, kRulerTop + 5}, TPoint{103, kRulerTop + 5});
  EXPECT_TRUE(Menus().empty());
  gRulerMenuPaths.clear();
  SetMenuEntriesExtender(&RulerMenuPathRecorder);
  RightClick(TPoint{100, kRulerTop + 5}, TPoint{101, kRulerTop + 6});
  SetMenuEntriesExtender(nullptr);
  EXPECT_EQ(gRulerMenuPaths, (std::vector<std::string>{"Sample Editor Ruler"}));
  ASSERT_EQ(Menus().size(), 1u);
  TContextMenuMainFrameView* level = Menus()[0]->RootLevel();
  const TMenuEntry::TEntries& entries = level->Content()->Entries();
  ASSERT_EQ(entries.Count(), 4);
  const char* const names[] = {"0S Effect", "Beats", "Samples", "Minutes"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i]->mCaption, TString(names[i])) << i;
    EXPECT_EQ(entries[i]->IsChecked(), i == 1) << i;
  }
  level->Choose(2);
  EXPECT_EQ(Prefs().mLowerRulerFormat.Value(), int(TSampleEditorPrefs::kRulerSamples));
  EXPECT_EQ(Lower().Converter().mFormat, int(TSampleEditorPrefs::kRulerSamples));
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerBeats);
}

}  // namespace velmora
