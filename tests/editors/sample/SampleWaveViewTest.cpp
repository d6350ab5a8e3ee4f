/*
 * Exercises a waveform view inside a window drawn to memory: its geometry, column peaks, painted
 * pixels, invalidated rectangles and mouse cursor. Tests pair MakeView with AddSample or AddWave,
 * which leave the new sample selected, then read Draw's surface or the rectangles DirtyAfter
 * collects. PixelOfFrame and FrameAtPixel use window coordinates, while ColumnOfFrame and the band
 * centres count from the view's own edge, so expected pixels add kX or kY to those. The numbers
 * rest on a 6-pixel margin at each side, 600 - 12 = 588 columns. Play positions come from mFeed,
 * except in the test that runs an engine.
 */
#include "editors/sample/SampleWaveView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SampleWaveViewTestSupport.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

namespace {

using TChannel = TAudioTypes::TChannelMixMode;
constexpr TChannel kL = TAudioTypes::kChannelLeft;
constexpr TChannel kR = TAudioTypes::kChannelRight;
constexpr TChannel kLR = TAudioTypes::kChannelLeftAndRight;

// Reads the skin's current colour, so it gives the test theme only while the fixture's mSkin is in
// place. Its distinct colours are what let a single pixel identify the part that drew it.
TColor Theme(int index) { return TSkinColors::Instance()->MainColor(index).Value(); }
// Averages each component with integer division, so an odd sum rounds down. With the test theme,
// kMainBack (20, 24, 28) and kMainFont (200, 210, 220) give (110, 117, 124).
TColor Mix(const TColor& a, const TColor& b) {
  return TColor((a.mRed + b.mRed) / 2, (a.mGreen + b.mGreen) / 2, (a.mBlue + b.mBlue) / 2);
}

// 1176 frames fill the 588 columns of a 600-pixel view two to a column.
constexpr int kFrames = 1176;

}  // namespace

TEST_F(SampleWaveViewTest, GeometryMapsFramesPixelsAndBandsForMonoAndStereo) {
  MakeView();
  // Without a sample the scale is tiny but above zero, and both conversions answer 0, even for a
  // pixel well inside the view.
  EXPECT_FLOAT_EQ(View().FramesPerPixel(), 1e-11f);
  EXPECT_EQ(View().PixelOfFrame(10), 0);
  EXPECT_EQ(View().FrameAtPixel(300), 0);
  struct TCase {
    int mChannels;
    // Counted from the view's top, unlike mRows, which holds window rows and so includes kY. The
    // second centre is not read for mono, because the loop below stops at mChannels.
    int mCentres[2];
    int mHalf;
    // ChannelAtY for window rows.
    std::vector<std::pair<int, int>> mRows;
  };
  // In stereo the rows from one band centre to the other, 50 to 150, address both channels. Only
  // the rows above the left centre or from the right centre down pick a single one.
  for (const TCase& c :
       {TCase{1, {100, 100}, 99, {{kY, kLR}, {kY + 199, kLR}}}, TCase{2,
                                                                      {50, 151},
                                                                      49,
                                                                      {{kY, kL},
                                                                       {kY + 49, kL},
                                                                       {kY + 50, kLR},
                                                                       {kY + 150, kLR},
                                                                       {kY + 151, kR},
                                                                       {kY + 199, kR}}}}) {
    SCOPED_TRACE(c.mChannels);
    AddSample(kFrames, c.mChannels);
    EXPECT_FLOAT_EQ(View().FramesPerPixel(), 2.0f);
    EXPECT_EQ(View().PixelOfFrame(0), kX + 6);
    EXPECT_EQ(View().FrameAtPixel(kX + 6), 0);
    EXPECT_EQ(View().PixelOfFrame(kFrames), kX + kW - 6);
    EXPECT_EQ(View().FrameAtPixel(kX + kW - 6), kFrames);
    // Pixels beyond either end clamp to the sample: past the right margin gives kFrames, and the
    // window's left edge gives 0.
    EXPECT_EQ(View().FrameAtPixel(kX + kW + 50), kFrames);
    EXPECT_EQ(View().FrameAtPixel(0), 0);
    // An odd frame shares its column with the even one before it: 101 / 2 rounds down to 50.
    EXPECT_EQ(View().PixelOfFrame(101), kX + 6 + 50);
    // The end position kFrames counts as visible although it is one past the last frame, so a
    // marker or selection edge can stand there.
    EXPECT_TRUE(View().IsFrameVisible(kFrames));
    EXPECT_TRUE(View().IsFrameVisible(0));
    for (int ch = 0; ch < c.mChannels; ++ch) EXPECT_EQ(View().BandCentre(ch), c.mCentres[ch]);
    EXPECT_EQ(View().BandHalfHeight(), c.mHalf);
    for (const auto& [y, channel] : c.mRows) EXPECT_EQ(View().ChannelAtY(y), channel) << y;
  }
  // Zoomed in, frames before the display lie left of the band.
  Selected().SetDisplayRange(TRange<int>{588, 882});
  // 294 displayed frames over 588 columns give half a frame per pixel, so ten pixels into the band
  // is frame 588 + 10 * 0.5 = 593.
  EXPECT_FLOAT_EQ(View().FramesPerPixel(), 0.5f);
  EXPECT_FALSE(View().IsFrameVisible(100));
  EXPECT_EQ(View().FrameAtPixel(kX + 6 + 10), 593);
}

TEST_F(SampleWaveViewTest, FollowsTheSelectedSample) {
  MakeView();
  EXPECT_EQ(View().Sample(), nullptr);
  // Adding a sample also selects it, which is why the view switches without being told. Many tests
  // below depend on this.
  TSample& first = AddSample(kFrames, 1);
  EXPECT_EQ(View().Sample(), &first);
  TSample& second = AddSample(100, 2);
  EXPECT_EQ(View().Sample(), &second);
  Instrument().SampleGenerator().SetSelectedSampleIndex(0);
  EXPECT_EQ(View().Sample(), &first);
}

TEST_F(SampleWaveViewTest, PeaksComeFromDataForNarrowColumnsAndFromTheOverviewForWide) {
  // The data carries a spike the overview has not seen yet: narrow columns
  // show it, wide ones only after the overview is rebuilt.
  for (const auto& [frames, fromData] : {std::pair{kFrames, true}, std::pair{600000, false}}) {
    SCOPED_TRACE(frames);
    MakeView();
    TSample& sample = AddSample(frames, 1);
    // Writes straight into the buffer, which leaves the overview out of date until RebuildOverview
    // runs.
    sample.Buffer()->ChannelData(0)[frames / 2] = 16000.0f;
    View().RefreshWaveform();
    const int column = View().ColumnOfFrame(frames / 2);
    // 1176 frames make 2 to a column and are read from the data. 600000 make about 1020 to a
    // column and come from the overview, which still holds 0 here.
    EXPECT_EQ(View().MaxPeak(0, column), fromData ? 16000 : 0);
    sample.RebuildOverview();
    View().RefreshWaveform();
    EXPECT_EQ(View().MaxPeak(0, column), 16000);
    // The spike must stay local, so the peak two columns further on is still 0.
    EXPECT_EQ(View().MaxPeak(0, column + 2), 0);
    mpFrame->RemoveChild(mpView.Get());
  }
}

TEST_F(SampleWaveViewTest, OverviewChangeRebuildsOnlyTheTouchedColumns) {
  MakeView();
  TSample& sample = AddSample(600000, 2);
  const int before = View().PeakReadCount();
  View().RefreshWaveform();
  // A full refresh reads one peak per channel and column, which makes the count a measure of how
  // much work a later change causes.
  EXPECT_EQ(View().PeakReadCount() - before, 2 * 588);

  sample.Buffer()->ChannelData(1)[300000] = -12000.0f;
  int reads = View().PeakReadCount();
  // Reports a single edited frame. DirtyAfter draws first, so the rectangles it returns come from
  // this change alone.
  const std::vector<TRect> dirty = DirtyAfter([&] { sample.UpdateOverviewRange(300000, 1); });
  reads = View().PeakReadCount() - reads;
  EXPECT_GT(reads, 0);
  // At most four columns in each of the two channels may be read again, against 588 each for the
  // full refresh above.
  EXPECT_LE(reads, 2 * 4);
  const int column = View().ColumnOfFrame(300000);
  EXPECT_EQ(View().MinPeak(1, column), -12000);
  ASSERT_EQ(dirty.size(), 1u);
  // The overview groups frames in cells of 256, so the edit touches the whole cell from 300000 /
  // 256 * 256 = 299776. That frame lies in column 6 + 293 = 299, and the redraw starts one column
  // earlier, at 298.
  const int first = View().ColumnOfFrame(300000 / 256 * 256) - 1;
  EXPECT_EQ(dirty[0].mX, kX + first);
  EXPECT_EQ(dirty[0].mY, kY);
  EXPECT_EQ(dirty[0].mHeight, kH);
  EXPECT_LE(dirty[0].mWidth, 4);
}

TEST_F(SampleWaveViewTest, AliasReadsItsMasterAtTheSliceOffset) {
  TSample& master =
      AddSample(kFrames, 1, 16, 44100, [](int, int i) { return i == 700 ? 9000.0f : 0.0f; });
  master.RebuildOverview();
  master.SliceMarkers().AddMarker(new TSampleSliceMarker(0), false);
  // Two markers cut the master into slices that follow it in the sample list: index 1 covers
  // frames 0 to 599 and index 2 covers 600 to 1175.
  master.SliceMarkers().AddMarker(new TSampleSliceMarker(600), false);
  ASSERT_GE(Instrument().SampleGenerator().SampleCount(), 3);
  Instrument().SampleGenerator().SetSelectedSampleIndex(2);
  MakeView();
  ASSERT_TRUE(View().Sample()->IsAlias());
  ASSERT_EQ(View().Sample()->FrameCount(), kFrames - 600);
  // The master's spike at frame 700 is frame 700 - 600 = 100 of the second slice.
  const int column = View().ColumnOfFrame(100);
  int16_t high = 0;
  // 576 frames spread over 588 columns do not line up one to one, so the spike may sit a column to
  // either side.
  for (int j = column - 1; j <= column + 1; ++j) high = std::max(high, View().MaxPeak(0, j));
  EXPECT_EQ(high, 9000);
}

TEST_F(SampleWaveViewTest, DrawsMarginsWaveformSelectionAndCursorInTheThemeColours) {
  MakeView();
  // The wave flips its sign on every frame, so each two-frame column holds both peaks and is
  // filled from one to the other. A pixel check inside the wave therefore cannot land in a gap.
  AddWave(kFrames, 1, 16384.0f);
  const TColor mainBack = Theme(TSkinColors::kMainBack);
  const TColor margin = BlendColors(Theme(TSkinColors::kBodyBack), mainBack, 64);
  Selected().SetSelectionRange(TRange<int>{200, 400});
  // Draws after the selection is set, since the surface shows the state at the time of the call.
  TMemorySurface* surface = Draw();
  const TColor standByBack = Theme(TSkinColors::kStandBySelectionBack);
  const TColor standByFont = Theme(TSkinColors::kStandBySelectionFont);
  EXPECT_EQ(surface->Pixel(TPoint{kX, kY + 5}), margin);
  EXPECT_EQ(surface->Pixel(TPoint{kX + 5, kY + 150}), margin);
  EXPECT_EQ(surface->Pixel(TPoint{kX + kW - 6, kY + 5}), margin);
  EXPECT_EQ(surface->Pixel(TPoint{kX + 6, kY + 5}), mainBack);
  // Half scale reaches half the band (99 pixels) above the centre line.
  const int centre = kY + 100;
  EXPECT_EQ(surface->Pixel(TPoint{kX + 50, centre - 20}), Theme(TSkinColors::kMainFont));
  EXPECT_EQ(surface->Pixel(TPoint{kX + 50, centre - 60}), mainBack);
  // The selection [D, B): columns 106 .. 205.
  EXPECT_EQ(surface->Pixel(TPoint{kX + 106, centre - 20}), standByFont);
  EXPECT_EQ(surface->Pixel(TPoint{kX + 205, centre - 20}), standByFont);
  // The end frame is exclusive: 400 falls on column 6 + 400 / 2 = 206, which already has the
  // normal colours again.
  EXPECT_EQ(surface->Pixel(TPoint{kX + 206, centre - 20}), Theme(TSkinColors::kMainFont));
  EXPECT_EQ(surface->Pixel(TPoint{kX + 105, centre - 60}), mainBack);
  EXPECT_EQ(surface->Pixel(TPoint{kX + 106, centre - 60}), standByBack);
  EXPECT_EQ(surface->Pixel(TPoint{kX + 206, centre - 60}), mainBack);

  // A collapsed selection: a dashed cursor, 2 on and 2 off, one column wide.
  Selected().SetSelectionRange(TRange<int>{300, 300});
  surface = Draw();
  // Frame 300 falls on column 6 + 300 / 2 = 156. The column to its right must look as if nothing
  // were selected.
  const int column = kX + 6 + 150;
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(surface->Pixel(TPoint{column, kY + y}), y % 4 < 2 ? standByBack : mainBack) << y;
  }
  EXPECT_EQ(surface->Pixel(TPoint{column + 1, kY + 1}), mainBack);
  EXPECT_EQ(surface->Pixel(TPoint{column + 1, centre - 20}), Theme(TSkinColors::kMainFont));
}

TEST_F(SampleWaveViewTest, StereoSelectionCoversOnlyTheSelectedChannelsBand) {
  MakeView();
  AddWave(kFrames, 2, 16384.0f);
  const TColor back = Theme(TSkinColors::kStandBySelectionBack);
  const TColor font = Theme(TSkinColors::kStandBySelectionFont);
  const TColor wave = Theme(TSkinColors::kMainFont);
  const TColor mainBack = Theme(TSkinColors::kMainBack);
  // Column 150 shows frame (150 - 6) * 2 = 288, inside the selection 200 to 400.
  const int x = kX + 150;
  // Rows above each band's centre: in the wave (20 up) and above it (45 up).
  const int left = kY + 50;
  const int right = kY + 151;
  struct TCase {
    TChannel mChannel;
    TColor mLeftWave, mLeftBack, mRightWave, mRightBack;
  };
  // Each case expects the selection colours in the bands its channel covers and the plain ones in
  // the other band, for both wave and background.
  for (const TCase& c :
       {TCase{kL, font, back, wave, mainBack}, TCase{kR, wave, mainBack, font, back},
        TCase{kLR, font, back, font, back}}) {
    SCOPED_TRACE(int(c.mChannel));
    Selected().SetSelectionRange(TRange<int>{200, 400});
    Selected().SetSelectedChannel(c.mChannel);
    TMemorySurface* surface = Draw();
    // Half scale fills about 24 of a band's 49 rows, so 10 rows up is inside the wave and 45 rows
    // up is background.
    EXPECT_EQ(surface->Pixel(TPoint{x, left - 10}), c.mLeftWave);
    EXPECT_EQ(surface->Pixel(TPoint{x, left - 45}), c.mLeftBack);
    EXPECT_EQ(surface->Pixel(TPoint{x, right - 10}), c.mRightWave);
    EXPECT_EQ(surface->Pixel(TPoint{x, right - 45}), c.mRightBack);
    // The separator: 2 on, 2 off from the band's left edge.
    const TColor separator = BlendColors(Theme(TSkinColors::kBodyBack), mainBack, 192);
    // Row 101 lies between the bands: the left one ends at 50 + 49 = 99 and the right one starts
    // at 151 - 49 = 102.
    EXPECT_EQ(surface->Pixel(TPoint{kX + 6, kY + 101}), separator);
    EXPECT_EQ(surface->Pixel(TPoint{kX + 7, kY + 101}), separator);
    EXPECT_NE(surface->Pixel(TPoint{kX + 8, kY + 101}), separator);
  }
  Screenshot("stereo-left-selected");
  Selected().SetSelectedChannel(kL);
  Screenshot("stereo-l-selected");
}

TEST_F(SampleWaveViewTest, AliasDrawsDimmedWithTheSelectionHalfBlended) {
  AddWave(kFrames, 1, 16384.0f);
  TSample& master = Selected();
  master.RebuildOverview();
  master.SliceMarkers().AddMarker(new TSampleSliceMarker(0), false);
  master.SliceMarkers().AddMarker(new TSampleSliceMarker(500), false);
  // Index 1 is the slice of frames 0 to 499, so the selection 100 to 200 and the probes at frames
  // 150 and 300 all lie inside it.
  Instrument().SampleGenerator().SetSelectedSampleIndex(1);
  MakeView();
  ASSERT_TRUE(View().Sample()->IsAlias());
  View().Sample()->SetSelectionRange(TRange<int>{100, 200});
  TMemorySurface* surface = Draw();
  const TColor mainBack = Theme(TSkinColors::kMainBack);
  // An alias draws its wave halfway between background and font colour, and the selected part
  // blends its own font colour with the background in the same way.
  const TColor dimmed = Mix(mainBack, Theme(TSkinColors::kMainFont));
  const int centre = kY + 100;
  const int inside = kX + View().ColumnOfFrame(150);
  const int outside = kX + View().ColumnOfFrame(300);
  EXPECT_EQ(surface->Pixel(TPoint{outside, centre - 20}), dimmed);
  EXPECT_EQ(surface->Pixel(TPoint{inside, centre - 20}),
            BlendColors(Theme(TSkinColors::kStandBySelectionFont), mainBack, 128));
  Screenshot("alias");
}

TEST_F(SampleWaveViewTest, EmptyViewsSayWhyAndTheLoopNoticeNamesItsCause) {
  MakeView();
  const TColor text = Mix(Theme(TSkinColors::kMainBack), Theme(TSkinColors::kMainFont));
  // Redraws and counts pixels of exactly the message colour, so edge pixels blended to other
  // shades are not counted. The callers therefore ask for more than 20 instead of an exact number.
  const auto rowHasText = [&](int top, int bottom) {
    TMemorySurface* surface = Draw();
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = kX; x < kX + kW; ++x) count += surface->Pixel(TPoint{x, y}) == text;
    return count;
  };
  EXPECT_GT(rowHasText(kY + 90, kY + 110), 20);
  // The message is centred, so the upper part of the view stays free of it.
  EXPECT_EQ(rowHasText(kY, kY + 80), 0);
  Screenshot("no-sample-selected");
  // A sample that exists but holds no frames still gets a message in the middle.
  TSample& sample = AddSample(0, 1);
  EXPECT_GT(rowHasText(kY + 90, kY + 110), 20);
  Screenshot("no-sample-loaded");
  sample.CreateSampleData(kFrames, 1, 16, 44100);
  EXPECT_EQ(rowHasText(kY + kH - 18, kY + kH - 4), 0);
  // The notice needs a loop that is switched on together with something that stops it from being
  // used: first the one-shot trigger, then the note-off layer.
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  sample.OneShotTrigger() = true;
  View().Refresh();
  EXPECT_TRUE(View().ShowsLoopDisabledNotice());
  EXPECT_GT(rowHasText(kY + kH - 18, kY + kH - 4), 20);
  Screenshot("loop-notice-one-shot");
  sample.OneShotTrigger() = false;
  sample.Mapping().Layer().SetEnumValue(TInstrumentTypes::TSampleSplitNoteLayer::kNoteOff);
  EXPECT_TRUE(View().ShowsLoopDisabledNotice());
  EXPECT_GT(rowHasText(kY + kH - 18, kY + kH - 4), 20);
  Screenshot("loop-notice-note-off");
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
  // The layer is still note-off here, but with the loop off there is nothing to warn about.
  EXPECT_FALSE(View().ShowsLoopDisabledNotice());
}

TEST_F(SampleWaveViewTest, MonoScreenshot) {
  MakeView();
  TSample& sample = AddSample(44100, 1, 16, 44100, [](int, int i) {
    return 24000.0f * std::sin(float(i) * 0.02f) * std::exp(-float(i) / 12000.0f);
  });
  sample.UpdateOverviewRange(0, 44100);
  // At 44100 / 588 = 75 frames to a column the selection covers columns 72 to 125, clear of both
  // edges probed below.
  sample.SetSelectionRange(TRange<int>{5000, 9000});
  TMemorySurface* surface = Draw();
  // The loud start reaches near the band's edge, the tail stays near the
  // centre line.
  int loud = 0;
  for (int x = kX + 6; x < kX + 30; ++x)
    loud += surface->Pixel(TPoint{x, kY + 100 - 60}) == Theme(TSkinColors::kMainFont);
  // The first 24 columns cover 1800 frames, where the peak falls from about 72 rows to 62, so its
  // crests pass row 60. The sine dips between them, so not every column reaches that row.
  EXPECT_GT(loud, 5);
  // The last 24 columns start at frame 42300, where the decay leaves about 2 rows of wave, well
  // below the 20 probed here.
  for (int x = kX + kW - 30; x < kX + kW - 6; ++x) {
    EXPECT_EQ(surface->Pixel(TPoint{x, kY + 100 - 20}), Theme(TSkinColors::kMainBack)) << x;
  }
  Screenshot("mono");
}

TEST_F(SampleWaveViewTest, TinyStereoBandsDrawNoPeaks) {
  // Two channels share 5 rows, leaving the bands next to no height. Drawing must still finish and
  // fill the margin.
  MakeView(kW, 5);
  AddWave(kFrames, 2, 30000.0f);
  Selected().SetVZoomFactor(0.5f);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Pixel(TPoint{kX, kY}),
            BlendColors(Theme(TSkinColors::kBodyBack), Theme(TSkinColors::kMainBack), 64));
}

TEST_F(SampleWaveViewTest, PlayCursorsDrawInTheirBandAndRedrawOnlyStripsThatChange) {
  MakeView();
  AddSample(kFrames, 2);
  const TColor play =
      TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationMarkerPlay).Value();
  // Frame 200 is column 106; 201 the same column; 210 column 111.
  mFeed.mPositions = {{200, 0.0f}, {600, 1.0f}, {1000, 0.5f}, {-20, 0.5f}, {kFrames + 40, 0.5f}};
  TMemorySurface* surface = Draw();
  // The positions before frame 0 and after the last frame give no cursor, which leaves three of
  // the five.
  ASSERT_EQ(View().PlayCursors().size(), 3u);
  EXPECT_EQ(surface->Pixel(TPoint{kX + 106, kY + 10}), play);
  // The second value of a position is its right share: 0 draws in the upper band, 1 in the lower
  // and 0.5 in both.
  EXPECT_NE(surface->Pixel(TPoint{kX + 106, kY + 190}), play);
  const int right = kX + View().ColumnOfFrame(600);
  EXPECT_NE(surface->Pixel(TPoint{right, kY + 10}), play);
  EXPECT_EQ(surface->Pixel(TPoint{right, kY + 190}), play);
  const int both = kX + View().ColumnOfFrame(1000);
  EXPECT_EQ(surface->Pixel(TPoint{both, kY + 10}), play);
  EXPECT_EQ(surface->Pixel(TPoint{both, kY + 190}), play);
  // Nothing in the margins.
  for (int x = kX; x < kX + 6; ++x) EXPECT_NE(surface->Pixel(TPoint{x, kY + 100}), play);
  Screenshot("play-cursors");

  const auto refreshAfter = [&](std::vector<TSamplePlayPosition> positions) {
    return DirtyAfter([&] {
      mFeed.mPositions = std::move(positions);
      View().Refresh();
    });
  };
  // Frame 201 rounds to the same column as 200, so the view finds no visible change and
  // invalidates nothing.
  EXPECT_TRUE(refreshAfter({{201, 0.0f}, {600, 1.0f}, {1000, 0.5f}}).empty());
  const std::vector<TRect> moved = refreshAfter({{210, 0.0f}, {600, 1.0f}, {1000, 0.5f}});
  // The strips of the new and the old column, 128 pixels each.
  ASSERT_EQ(moved.size(), 2u);
  int leftEdge = kX + kW;
  int rightEdge = 0;
  for (const TRect& rect : moved) {
    EXPECT_EQ(rect.mHeight, kH);
    leftEdge = std::min(leftEdge, rect.mX);
    rightEdge = std::max(rightEdge, rect.mX + rect.mWidth);
  }
  // Each strip is centred on its cursor, 64 pixels to either side, so together they reach from the
  // old column 106 to the new column 111.
  EXPECT_EQ(leftEdge, kX + 106 - 64);
  EXPECT_EQ(rightEdge, kX + 111 + 64);
}

// The instance's engine plays the shown sample on two columns: each voice
// is a play cursor in the band of its panning side, and moves with the
// blocks the engine renders.
TEST_F(SampleWaveViewTest, TheEnginesVoicesOfTheShownSampleAreItsPlayCursors) {
  // 44100 frames: 75 to a column.
  TSample& sample = AddSample(44100, 2);
  sample.Panning().SetValue(0.0f);
  WaveViewTest::TTestEngine testEngine(mpSong.Get());
  TPlayerEngine* engine = &testEngine.Engine();
  const auto blocks = [&](int count) { testEngine.Blocks(count); };
  blocks(1);
  {
    // Notes are triggered in the audio thread's role, and the scope ends before the next blocks
    // are rendered.
    TScopedThreadRole role(kThreadRoleAudio);
    engine->PlayerSong().TriggerNote(0, 0, 48, 0, 0, 1.0f, false, true);
  }
  blocks(40);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    engine->PlayerSong().TriggerNote(0, 1, 48, 0, 0, 1.0f, false, true);
  }
  blocks(10);
  // Passing false leaves out the test's feed, so the cursors come from the engine's voices.
  MakeView(kW, kH, false);
  const TColor play =
      TSkinColors::Instance()->AutomationColor(TSkinColors::kAutomationMarkerPlay).Value();
  TMemorySurface* surface = Draw();
  // The first voice has played 40 + 10 blocks and the second 10. That is 12800 and 2560 frames, or
  // columns 6 + 170 = 176 and 6 + 34 = 40.
  const int first = View().ColumnOfFrame(50 * 256);
  const int second = View().ColumnOfFrame(10 * 256);
  ASSERT_EQ(View().PlayCursors().size(), 2u);
  EXPECT_EQ(View().PlayCursors()[0].mPosition, first);
  EXPECT_EQ(View().PlayCursors()[1].mPosition, second);
  EXPECT_EQ(View().PlayCursors()[0].mRightShare, 0.0f);
  // In the band of "L" only.
  EXPECT_EQ(surface->Pixel(TPoint{kX + first, kY + 10}), play);
  EXPECT_NE(surface->Pixel(TPoint{kX + first, kY + 190}), play);
  EXPECT_EQ(surface->Pixel(TPoint{kX + second, kY + 10}), play);

  // Ten blocks on, both voices stand 2560 frames further.
  const std::vector<TRect> moved = DirtyAfter([&] {
    blocks(10);
    View().Refresh();
  });
  EXPECT_EQ(View().PlayCursors()[0].mPosition, View().ColumnOfFrame(60 * 256));
  EXPECT_EQ(View().PlayCursors()[1].mPosition, View().ColumnOfFrame(20 * 256));
  // Each of the two voices invalidates the strip it left and the strip it entered.
  EXPECT_EQ(moved.size(), 4u);
}

TEST_F(SampleWaveViewTest, ChangingOnlyTheSelectionEndRedrawsTheColumnsBetween) {
  MakeView();
  AddSample(kFrames, 2);
  Selected().SetSelectionRange(TRange<int>{200, 400});
  Selected().SetSelectedChannel(kR);
  const std::vector<TRect> dirty = DirtyAfter([&] { Selected().SetSelectionEnd(600); });
  ASSERT_EQ(dirty.size(), 1u);
  // The band of "R" (h / 2 from h / 2 + 2), clipped to the view.
  EXPECT_EQ(dirty[0], (TRect{kX + 206, kY + 102, 101, 98}));
  // Another channel redraws the full height.
  const std::vector<TRect> switched = DirtyAfter([&] { Selected().SetSelectedChannel(kL); });
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0].mHeight, kH);
}

TEST_F(SampleWaveViewTest, MouseCursorFollowsToolsShiftAndSelectionEdges) {
  MakeView();
  AddSample(kFrames, 2);
  const auto cursorAt = [&](int x, int y) {
    View().OnMouseMove(x, y, 0);
    return View().Cursor();
  };
  EXPECT_EQ(cursorAt(kX + 100, kY + 100), 0);
  Prefs().mDrawToolEnabled = true;
  // No mouse move is sent between these checks, so changing a tool must be enough to change the
  // cursor. With both tools on, the draw tool wins.
  EXPECT_EQ(View().Cursor(), 12);
  View().SliceToolEnabled() = true;
  EXPECT_EQ(View().Cursor(), 12);
  Prefs().mDrawToolEnabled = false;
  EXPECT_EQ(View().Cursor(), 13);
  View().OnModifierKeysChanged(1);
  EXPECT_EQ(View().Cursor(), 0);
  View().OnModifierKeysChanged(0);
  View().SliceToolEnabled() = false;
  // Edge tolerance by the selection's width in pixels: 6 above 18, 4
  // above 12, else 2.
  struct TCase {
    int mEndFrame;
    int mTolerance;
  };
  // At two frames to a pixel the selections are 20, 15 and 10 pixels wide, one for each tolerance.
  // The start edge is also probed one pixel further out, where the cursor falls back.
  for (const TCase& c : {TCase{200 + 40, 6}, TCase{200 + 30, 4}, TCase{200 + 20, 2}}) {
    SCOPED_TRACE(c.mTolerance);
    Selected().SetSelectionRange(TRange<int>{200, c.mEndFrame});
    Selected().SetSelectedChannel(kLR);
    const int start = View().PixelOfFrame(200);
    EXPECT_EQ(cursorAt(start - c.mTolerance, kY + 100), 19);
    EXPECT_EQ(cursorAt(start - c.mTolerance - 1, kY + 100), 0);
    const int end = View().PixelOfFrame(c.mEndFrame);
    EXPECT_EQ(cursorAt(end + c.mTolerance, kY + 100), 19);
  }
  // "L" narrows the band to the top half.
  Selected().SetSelectedChannel(kL);
  const int start = View().PixelOfFrame(200);
  EXPECT_EQ(cursorAt(start, kY + 100), 19);
  EXPECT_EQ(cursorAt(start, kY + 101), 0);
  View().OnModifierKeysChanged(1);
  // The modifier that suspends the slice cursor above leaves the edge cursor alone.
  EXPECT_EQ(cursorAt(start, kY + 10), 19);
}

}  // namespace velmora
