/*
 * Checks a strip that pictures a whole sample in miniature, by drawing it into a memory surface
 * and comparing single pixels with theme colours. The fixture hangs the strip in the base
 * fixture's frame and connects it to a feed of play positions that the tests fill by hand. Tests
 * mostly attach a 4000-frame sample, change its selection, channel, loop or display range and read
 * pixels back, so an expected column is a frame number divided by ten. Voices take a different
 * path: the feed is filled first, then UpdatePlayPositions makes the strip read it.
 */
#include "editors/sample/SamplePreviewView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SampleWaveViewTestSupport.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"

namespace velmora {

// The strip 400 x 36 at (20, 20) in the waveform tests' window and theme.
class SamplePreviewViewTest : public SampleWaveViewTest {
 protected:
  static constexpr int kStripW = 400;
  static constexpr int kStripH = 36;

  // The strip draws over its owner's background, here the frame's.
  SamplePreviewViewTest() {
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = Theme(TSkinColors::kMainBack);
    mpStrip = new TSamplePreviewView();
    mpStrip->SetPosition(kX, kY);
    mpStrip->SetSize(kStripW, kStripH);
    mpStrip->SetPlayPositionSource(&WaveViewTest::TPositionFeed::Read, &mFeed);
    mpFrame->AddChild(mpStrip);
  }
  // This body runs before the base fixture is destroyed, so the frame still exists when the strip
  // is taken out of it.
  ~SamplePreviewViewTest() override { mpFrame->RemoveChild(mpStrip.Get()); }

  TSamplePreviewView& Strip() const { return *mpStrip; }
  // A 4000-frame sample shown in the strip: 10 frames a column.
  TSample& Shown(int channels) {
    TSample& sample = AddWave(4000, channels, 8000.0f);
    Strip().SetSample(&sample);
    return sample;
  }
  static TColor Theme(int index) { return TSkinColors::Instance()->MainColor(index).Value(); }
  static TColor Automation(int index) {
    return TSkinColors::Instance()->AutomationColor(index).Value();
  }
  // Columns of the strip where the row shows anything but the frame.
  std::vector<int> InkedColumns(int row) {
    TMemorySurface* surface = Draw();
    // The reference colour comes from the same row one pixel left of the strip, so any column that
    // differs was drawn by the strip.
    const TColor frame = surface->Pixel(TPoint{kX - 1, kY + row});
    std::vector<int> columns;
    for (int x = 0; x < kStripW; ++x) {
      if (surface->Pixel(TPoint{kX + x, kY + row}) != frame) columns.push_back(x);
    }
    return columns;
  }
  TColor StripPixel(int x, int y) { return At(kX + x, kY + y); }

  TPtr<TSamplePreviewView> mpStrip;
};

TEST_F(SamplePreviewViewTest, WithoutDataItSaysWhy) {
  struct TCase {
    const char16_t* mText;
    bool mSlot;
  };
  // The order of the cases matters: the first relies on a strip that was never given a sample, the
  // second leaves it showing an empty slot.
  for (const TCase& c : {TCase{u"No sample selected", false}, TCase{u"No sample loaded", true}}) {
    SCOPED_TRACE(VelmoraTest::Utf8(TString(c.mText)));
    if (c.mSlot) {
      TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
      Strip().SetSample(generator.InsertSample(generator.SampleCount(), false, false, 0));
    }
    // The text's ink spans its width, centred, in the half-way colour.
    int first = kStripW;
    // If nothing is drawn, first stays 400 and last stays -1, which gives an ink width of -400 and
    // fails the lower bound below.
    int last = -1;
    for (int y = 0; y < kStripH; ++y) {
      const std::vector<int> columns = InkedColumns(y);
      if (columns.empty()) continue;
      first = std::min(first, columns.front());
      last = std::max(last, columns.back());
    }
    const int width = TextWidthInRole(TString(c.mText), TFontRole::kStandard);
    EXPECT_GE(last - first + 1, width - 2);
    EXPECT_LE(last - first + 1, width + 10);
    EXPECT_NEAR((first + last) / 2, kStripW / 2, 3);
  }
}

TEST_F(SamplePreviewViewTest, RightChannelSelectionBandsTheLowerHalf) {
  TSample& sample = Shown(2);
  // In columns, the display range is 0 to 249 and the selection 100 to 199. So x = 150 is
  // selected, 99 lies just before the selection, 50 is shown but unselected, and 300 (frame 3000)
  // is past the display range.
  sample.SetDisplayRange(TRange<int>{0, 2500});
  sample.SetSelectionRange(TRange<int>{1000, 2000});
  sample.SetSelectedChannel(TAudioTypes::kChannelRight);
  const TColor band = Theme(TSkinColors::kStandBySelectionBack);
  const TColor selected = Theme(TSkinColors::kStandBySelectionFont);
  const TColor font = Theme(TSkinColors::kMainFont);
  // Rows of 18: centres at 8 and 26.
  EXPECT_NE(StripPixel(150, 2), band);
  EXPECT_EQ(StripPixel(150, 20), band);
  EXPECT_EQ(StripPixel(150, 35), band);
  EXPECT_NE(StripPixel(99, 20), band);
  EXPECT_EQ(StripPixel(150, 8), font);
  EXPECT_EQ(StripPixel(150, 26), selected);
  // Outside the selection: shown frames in the font colour, the rest mixed
  // towards the background.
  EXPECT_EQ(StripPixel(50, 26), font);
  EXPECT_EQ(StripPixel(300, 26), BlendColors(font, Theme(TSkinColors::kMainBack), 44));
  // Both channels selected: both rows and the whole height.
  sample.SetSelectedChannel(TAudioTypes::kChannelLeftAndRight);
  EXPECT_EQ(StripPixel(150, 8), selected);
  EXPECT_EQ(StripPixel(150, 2), band);
}

TEST_F(SamplePreviewViewTest, ACursorIsDottedAndNoSelectionDrawsNone) {
  TSample& sample = Shown(1);
  const TColor band = Theme(TSkinColors::kStandBySelectionBack);
  // Equal ends at a frame of the sample mean a cursor, here in column 1500 / 10 = 150, with the
  // band colour on even rows only. Equal ends of -1 mean no selection at all.
  sample.SetSelectionRange(TRange<int>{1500, 1500});
  for (int y = 0; y < kStripH; ++y) {
    EXPECT_EQ(StripPixel(150, y) == band, y % 2 == 0) << y;
  }
  sample.SetSelectionRange(TRange<int>{-1, -1});
  for (int y = 0; y < kStripH; ++y) EXPECT_NE(StripPixel(150, y), band) << y;
}

TEST_F(SamplePreviewViewTest, LoopFlagsStayInsideTheStrip) {
  TSample& sample = Shown(1);
  const TColor pair = Automation(TSkinColors::kAutomationMarkerPair);
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  // The start falls in column 100. The end gives 4000 / 10 = 400, one past the last column, and
  // must be pulled back to 399 to be seen. The start's flag covers row 7 but not row 8; the end's
  // flag mirrors that from the bottom, covering row 28 but not row 27.
  sample.SetLoopStart(1000);
  sample.SetLoopEnd(4000);
  // The start's line and its flag at the top right; the end past the last
  // column in the last column, its flag at the bottom left.
  EXPECT_EQ(StripPixel(100, 20), pair);
  EXPECT_EQ(StripPixel(106, 7), pair);
  EXPECT_EQ(StripPixel(106, 8) == pair, false);
  EXPECT_EQ(StripPixel(kStripW - 1, 5), pair);
  EXPECT_EQ(StripPixel(kStripW - 7, kStripH - 8), pair);
  EXPECT_NE(StripPixel(kStripW - 7, kStripH - 9), pair);
  sample.SetLoopEnd(3000);
  EXPECT_EQ(StripPixel(300, 5), pair);
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
  EXPECT_NE(StripPixel(100, 20), pair);
}

TEST_F(SamplePreviewViewTest, VoicesDrawInTheHalfOfTheirPan) {
  const TColor play = Automation(TSkinColors::kAutomationMarkerPlay);
  struct TCase {
    float mRightShare;
    int mFirst;
    int mEnd;
  };
  for (const int channels : {1, 2}) {
    Shown(channels);
    // mFirst is inclusive and mEnd exclusive. A voice fully to one side leaves the middle rows 17
    // and 18 free, while a centred one runs through them. A mono sample follows the same rule,
    // although it has no second channel to draw.
    for (const TCase& c : {TCase{0.0f, 0, 17}, TCase{1.0f, 19, 36}, TCase{0.5f, 0, 36}}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, share " << c.mRightShare);
      mFeed.mPositions = {TSamplePlayPosition{2000, c.mRightShare}};
      Strip().UpdatePlayPositions();
      for (int y = 0; y < kStripH; ++y) {
        EXPECT_EQ(StripPixel(200, y) == play, y >= c.mFirst && y < c.mEnd) << y;
      }
    }
    EXPECT_EQ(Strip().PlayPositions().size(), 1u);
    // The strip keeps columns, not frames: 2000 / 10 = 200.
    EXPECT_EQ(Strip().PlayPositions()[0].mPosition, 200);
    mFeed.mPositions.clear();
    Strip().UpdatePlayPositions();
    EXPECT_TRUE(Strip().PlayPositions().empty());
  }
}

TEST_F(SamplePreviewViewTest, FollowsItsSampleUntilItIsRemoved) {
  TSample& sample = Shown(2);
  // A full build reads every column of both channels.
  Strip().RebuildColumns(-1, -1);
  EXPECT_EQ(Strip().LastRebuildReads(), 2 * kStripW);
  // An overview change rebuilds only the columns that touch its block of
  // 256 frames, 26 columns here.
  sample.Buffer()->ChannelData(0)[2005] = -20000.0f;
  // The sample was changed through a plain pointer, which notifies nobody; this call is what makes
  // the strip rebuild.
  sample.UpdateOverviewRange(2005, 1);
  EXPECT_GT(Strip().LastRebuildReads(), 0);
  // Frame 2005 lies in the block from 1792 to 2047, which touches columns 179 to 204. The bound is
  // 2 * (25 + 3) = 56 reads, far below the 800 of a full build, and leaves a little room at both
  // edges.
  EXPECT_LE(Strip().LastRebuildReads(), 2 * (256 / 10 + 3));
  EXPECT_EQ(Strip().MinimumAt(0, 200), -20000);

  TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
  // Only the generator is told to delete; the strip has to let go of the sample by itself, or it
  // would keep drawing one that is gone.
  generator.DeleteSample(generator.SampleCount() - 1, true, false);
  EXPECT_EQ(Strip().Sample(), nullptr);
}

TEST_F(SamplePreviewViewTest, AClickRunsTheActionOnlyWhenOneIsSet) {
  Shown(1);
  // Press and release both go through the frame, so the strip is found by position; the result is
  // that of the release.
  const auto click = [&] {
    mpFrame->HandleMouseEvent(kX + 10, kY + 10, kMouseLeftDown, kMouseFlagLeftHeld);
    return mpFrame->HandleMouseEvent(kX + 10, kY + 10, kMouseLeftUp, 0);
  };
  click();
  int clicks = 0;
  Strip().SetClickAction([&](TSamplePreviewView& strip) {
    EXPECT_EQ(&strip, mpStrip.Get());
    ++clicks;
  });
  EXPECT_TRUE(click());
  EXPECT_EQ(clicks, 1);
}

}  // namespace velmora

namespace velmora {

TEST_F(SamplePreviewViewTest, ScreenshotsOfEachState) {
  Draw();
  Screenshot("strip-no-sample");
  TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
  Strip().SetSample(generator.InsertSample(generator.SampleCount(), false, false, 0));
  Draw();
  Screenshot("strip-not-loaded");
  // At 40000 frames a column holds 100. The envelope restarts every 10000 frames, which shows as
  // four decaying bursts, and the two channels differ in pitch so that their rows can be told
  // apart.
  TSample& sample = AddSample(40000, 2, 16, 44100, [](int c, int i) {
    return float(16000.0 * std::exp(-(i % 10000) / 3000.0) * std::sin(i * (c ? 0.05 : 0.03)));
  });
  sample.UpdateOverviewRange(0, 40000);
  Strip().SetSample(&sample);
  sample.SetDisplayRange(TRange<int>{5000, 30000});
  sample.SetSelectionRange(TRange<int>{12000, 20000});
  sample.SetSelectedChannel(TAudioTypes::kChannelRight);
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  sample.SetLoopStart(8000);
  sample.SetLoopEnd(40000);
  // These voices land in columns 250 and 330; the second is beyond the display range, which ends
  // at column 300.
  mFeed.mPositions = {TSamplePlayPosition{25000, 0.0f}, TSamplePlayPosition{33000, 0.5f}};
  Strip().UpdatePlayPositions();
  Draw();
  Screenshot("strip-stereo-selected-looped-playing");
  sample.SetSelectionRange(TRange<int>{16000, 16000});
  Draw();
  Screenshot("strip-cursor");
}

}  // namespace velmora
