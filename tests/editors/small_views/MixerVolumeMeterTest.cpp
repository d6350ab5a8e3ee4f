/*
 * Checks a volume meter from raw level to painted pixel. A test writes levels into a track or
 * device chain, a refresh of the meter reads them and turns them into bar and marker heights, and
 * the frame's dirty list and the drawn surface show what followed. The meters share one observable
 * meter mode owned by the fixture, so a mode change reaches every meter placed. Order matters: the
 * frame must be drawn before a change, or rectangles left from placing the views would mix with
 * those under test.
 */
#include "editors/small_views/MixerVolumeMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/song/SongTestSupport.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

// The level that counts as 0 dB. As a power of two it scales pixel fractions without rounding, and
// 16384 is exactly half of it.
constexpr float kFullScale = 32768.0f;

// The dB modes fall with the square root of the attenuation. For 16384 in the 24 dB mode,
// sqrt(6.02 / 24) is 0.501, so 0.499 * 68 = 33.9 gives 33; the 96 dB mode gives 0.75 * 68 = 50.97,
// so 50. A level of 10 lies near -70 dB, under the 24 dB floor.
TEST(MixerVolumeMeterLevels, LevelsMapToTruncatedHeightsOnAnEvenFullScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    float mLevel;
    TAudioTypes::TMeterMode mMode;
    int32_t mHeight;
    int32_t mPixels;
  };
  for (const TCase& c : {
           // 0 dB fills the bar in every mode; 69 pixels use 68.
           TCase{kFullScale, TAudioTypes::kMeter24Db, 68, 68},
           TCase{kFullScale, TAudioTypes::kMeter48Db, 68, 68},
           TCase{kFullScale, TAudioTypes::kMeter96Db, 68, 68},
           TCase{kFullScale, TAudioTypes::kMeterLinear, 68, 68},
           TCase{kFullScale, TAudioTypes::kMeter48Db, 69, 68},
           TCase{kFullScale, TAudioTypes::kMeter48Db, 16, 16},
           // Above 0 dB: full, linear too.
           TCase{40000.0f, TAudioTypes::kMeterLinear, 68, 68},
           TCase{40000.0f, TAudioTypes::kMeter24Db, 68, 68},
           TCase{40000.0f, TAudioTypes::kMeter96Db, 68, 68},
           // -6.02 dB: 1 - sqrt(6.02 / F) of 68, truncated.
           TCase{16384.0f, TAudioTypes::kMeter24Db, 68, 33},
           TCase{16384.0f, TAudioTypes::kMeter48Db, 68, 43},
           TCase{16384.0f, TAudioTypes::kMeter96Db, 68, 50},
           TCase{16384.0f, TAudioTypes::kMeterLinear, 68, 34},
           // Silence and garbage are empty; mode 0 shows nothing.
           TCase{0.0f, TAudioTypes::kMeter48Db, 68, 0},
           TCase{0.0f, TAudioTypes::kMeterLinear, 68, 0},
           TCase{-1.0f, TAudioTypes::kMeterLinear, 68, 0},
           TCase{-20000.0f, TAudioTypes::kMeter48Db, 68, 0},
           TCase{nan, TAudioTypes::kMeterLinear, 68, 0},
           TCase{kFullScale, TAudioTypes::kMeterDisabled, 68, 0},
           // Below the floor.
           TCase{10.0f, TAudioTypes::kMeter24Db, 68, 0},
       }) {
    EXPECT_EQ(TMixerVolumeMeter::LevelToHeight(c.mLevel, c.mMode, c.mHeight), c.mPixels)
        << c.mLevel << " mode " << int(c.mMode) << " height " << c.mHeight;
  }
}

// Holds a song with two plain tracks and a master whose chain ends in a mixer device. The raw
// track pointers come from the song, so they are usable only while it lives.
class MixerVolumeMeterTest : public ControlsFixture {
 protected:
  MixerVolumeMeterTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{400, 200});
    mpFrame->SetSize(400, 200);
    // The frame paints a known solid colour, which lets a test tell an untouched pixel from one a
    // meter has drawn.
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = MainThemeColor(TSkinColors::kBodyBack);
    mpFrame->Invalidate();
    mpTrack = mSong.AddTrack<TSequencerTrack>(u"Track 01");
    mpOther = mSong.AddTrack<TSequencerTrack>(u"Track 02");
    mpMaster = mSong.AddTrack<TSequencerMasterTrack>(u"Master");
    mpMixer = new TMasterTrackMixerDevice();
    // The master's clip state comes from this device, so it has to be in the master's chain before
    // a test feeds it peaks.
    mpMaster->TrackDeviceChain()->AppendDevice(mpMixer.Get());
  }

  // The default rectangle covers window columns 10 to 33 and rows 10 to 77. Dirty rectangles and
  // pixel checks are in window terms, so a meter row r appears at 10 + r.
  TPtr<TMixerVolumeMeter> Meter(TSequencerTrack* track, const TRect& rect = {10, 10, 24, 68}) {
    return Place(TPtr<TMixerVolumeMeter>(new TMixerVolumeMeter(track, &mMode)), rect);
  }
  static void Write(TSequencerTrack* track, float left, float right, float leftPeak,
                    float rightPeak, bool muted = false) {
    track->WriteMeterLevels({left, right, leftPeak, rightPeak, uint8_t(muted ? 1 : 0)});
  }
  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  // The frame painted (its refresh pass reads the levels before), then
  // `change` and one refresh of the meter: what that invalidated.
  template <typename TChange>
  std::vector<TRect> RefreshAndTakeDirty(TMixerVolumeMeter& meter, TChange change) {
    Draw();
    // An empty list here proves the draw consumed earlier invalidations; anything collected below
    // then comes from the change and the one refresh.
    EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
    change();
    meter.Refresh();
    std::vector<TRect> rects;
    // The list's order is kept, and callers compare it exactly: a moved peak marker gives its old
    // rows first, then its new ones.
    for (const TRect& rect : mpFrame->DirtyRects()) rects.push_back(rect);
    return rects;
  }
  // Returns void because ASSERT_NE leaves the function with a plain return, which a function with
  // a result does not allow.
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "mixer-meter-screenshots", name).empty());
  }

  TObservableMeterMode mMode{TAudioTypes::kMeter48Db};
  TFakeSong mSong;
  TSequencerTrack* mpTrack = nullptr;
  TSequencerTrack* mpOther = nullptr;
  TSequencerTrack* mpMaster = nullptr;
  TPtr<TMasterTrackMixerDevice> mpMixer;
};

TEST_F(MixerVolumeMeterTest, OnlyTheStripBetweenOldAndNewHeightIsInvalidated) {
  const TPtr<TMixerVolumeMeter> meter = Meter(mpTrack);
  // Both bars are 12 wide and lose one column to the view's edge: the left runs from -1, the right
  // from 13 to 25 in a view 24 wide. That is why the rectangles below are 11 wide, at window x 10
  // and 23.
  EXPECT_EQ(meter->RightBarX(), 13);
  // Left level up to 34 pixels (linear half scale): the strip from the old
  // top (0) to the new (34) plus 2, bar x -1 clipped to the view.
  mMode.SetEnumValue(TAudioTypes::kMeterLinear);
  // Half scale is 34 pixels, so the strip starts at row 68 - 34 - 2 = 32, window row 42, and runs
  // 34 + 2 = 36 rows to the bottom.
  EXPECT_EQ(RefreshAndTakeDirty(*meter, [&] { Write(mpTrack, 16384.0f, 0.0f, 0.0f, 0.0f); }),
            (std::vector<TRect>{{10, 42, 11, 36}}));
  EXPECT_EQ(meter->LeftLevelHeight(), 34);
  // Down to 20: rows 68 - 34 - 2 .. + 16.
  EXPECT_EQ(RefreshAndTakeDirty(
                *meter, [&] { Write(mpTrack, 20.0f / 68.0f * kFullScale, 0.0f, 0.0f, 0.0f); }),
            (std::vector<TRect>{{10, 42, 11, 16}}));
  // The right peak from 0 to 40: the old marker's rows and the new; the
  // right bar (x 13, 12 wide) ends at the view's edge.
  EXPECT_EQ(RefreshAndTakeDirty(*meter,
                                [&] {
                                  // The left level is written again unchanged so that only the
                                  // right peak moves. Its marker leaves rows 66 and 67 (window 76)
                                  // for 68 - 40 - 2 = 26, window row 36.
                                  Write(mpTrack, 20.0f / 68.0f * kFullScale, 0.0f, 0.0f,
                                        40.0f / 68.0f * kFullScale);
                                }),
            (std::vector<TRect>{{23, 76, 11, 2}, {23, 36, 11, 2}}));
  // Nothing moved: nothing invalidated.
  EXPECT_TRUE(RefreshAndTakeDirty(*meter, [] {}).empty());
}

TEST_F(MixerVolumeMeterTest, ModeZeroReadsAndDrawsNothing) {
  mMode.SetEnumValue(TAudioTypes::kMeterDisabled);
  const TPtr<TMixerVolumeMeter> meter = Meter(mpTrack);
  // Full levels and a mute are written, yet neither may reach the meter: a disabled meter that
  // read them would invalidate here or report muted below.
  EXPECT_TRUE(RefreshAndTakeDirty(*meter, [&] {
                Write(mpTrack, kFullScale, kFullScale, kFullScale, kFullScale, true);
              }).empty());
  EXPECT_EQ(meter->LeftLevelHeight(), 0);
  EXPECT_FALSE(meter->IsMuted());
  TMemorySurface* surface = Draw();
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  for (int32_t y = 10; y < 78; y += 7) {
    for (int32_t x = 10; x < 34; ++x)
      EXPECT_EQ(surface->Pixel(TPoint{x, y}), back) << x << "," << y;
  }
  // Switching the preference on redraws the whole meter and reads again.
  mMode.SetEnumValue(TAudioTypes::kMeter48Db);
  // Checked before any refresh, so the invalidation must come from the mode change itself.
  EXPECT_FALSE(mpFrame->DirtyRects().IsEmpty());
  meter->Refresh();
  // Nothing was written since the mode was off; the full level and the mute are still in the track
  // and are picked up by the first refresh that reads.
  EXPECT_EQ(meter->LeftLevelHeight(), 68);
  EXPECT_TRUE(meter->IsMuted());
}

TEST_F(MixerVolumeMeterTest, APeakMarkerIsDrawnFromTwoPixels) {
  mMode.SetEnumValue(TAudioTypes::kMeterLinear);
  const TPtr<TMixerVolumeMeter> meter = Meter(mpTrack);
  const TColor peak = VuThemeColor(TSkinColors::kVuMeterPeak);
  struct TCase {
    float mPeakPixels;
    bool mDrawn;
  };
  for (const TCase& c : {TCase{1.0f, false}, TCase{2.0f, true}, TCase{30.0f, true}}) {
    // The extra half pixel keeps the truncation from landing one too low: a peak of 2 is written
    // as 2.5 pixels and comes back as 2.
    Write(mpTrack, 0.0f, 0.0f, (c.mPeakPixels + 0.5f) / 68.0f * kFullScale, 0.0f);
    meter->Refresh();
    const int32_t height = meter->LeftPeakHeight();
    // Fatal on a mismatch, since the row sampled below is worked out from this height. A height of
    // 30 gives window row 10 + 68 - 30 - 2 = 46.
    ASSERT_EQ(height, int32_t(c.mPeakPixels));
    TMemorySurface* surface = Draw();
    // The marker's rows: 2 pixels above the peak height.
    const int32_t row = 10 + 68 - height - 2;
    // Column 15 lies in the left bar and column 28 in the right one, whose peak stays 0. A marker
    // counts as drawn only if both of its rows have the peak colour.
    EXPECT_EQ(
        surface->Pixel(TPoint{15, row}) == peak && surface->Pixel(TPoint{15, row + 1}) == peak,
        c.mDrawn)
        << c.mPeakPixels;
    // Never on the right bar.
    EXPECT_NE(surface->Pixel(TPoint{28, row}), peak);
  }
}

TEST_F(MixerVolumeMeterTest, MutedAndMasterClippedChooseTheRampAndRedrawAll) {
  const TPtr<TMixerVolumeMeter> track = Meter(mpTrack, {10, 10, 24, 68});
  const TPtr<TMixerVolumeMeter> master = Meter(mpMaster, {50, 10, 24, 68});
  // A changed mute swaps the colours of the whole bar, so the full view is expected here instead
  // of the strip between two heights.
  EXPECT_EQ(RefreshAndTakeDirty(*track,
                                [&] { Write(mpTrack, kFullScale, kFullScale, 0.0f, 0.0f, true); }),
            (std::vector<TRect>{{10, 10, 24, 68}}));
  EXPECT_EQ(track->CurrentRamp(), TMixerVolumeMeter::kRampMuted);
  // A clipping master lights ramp 2 over the mute; only the master reads
  // the clip flag.
  EXPECT_EQ(RefreshAndTakeDirty(*master,
                                [&] {
                                  Write(mpMaster, kFullScale, kFullScale, 0.0f, 0.0f, true);
                                  // A peak of 40000 is above full scale and sets the clip state,
                                  // which holds until the indicator is reset further down.
                                  mpMixer->TrackPeaks(40000.0f, 0.0f, 44100, 64);
                                }),
            (std::vector<TRect>{{50, 10, 24, 68}}));
  EXPECT_EQ(master->CurrentRamp(), TMixerVolumeMeter::kRampClipped);
  // The track meter is refreshed after the clip, so a false result shows that it ignores the flag,
  // not that it has yet to look.
  track->Refresh();
  EXPECT_FALSE(track->IsMasterClipped());
  // The lit bar shows the clipped ramp's colours.
  TSkin::TMeterRamp ramp;
  TSkin::Instance()->BuildMeterRamp(ramp, TSkin::kMeterRampClip, 68);
  // Window row 10 is the meter's top row and matches the last of the 68 ramp entries. The colour
  // may be the entry itself or its 0.85 shade, so both are accepted.
  const TColor top = Draw()->Pixel(TPoint{55, 10});
  EXPECT_TRUE(top == ramp[67] || top == ScaleColor(ramp[67], 0.85f));
  Screenshot("track-muted-master-clipped");
  mpMixer->ResetClipIndicator();
  master->Refresh();
  // The master's levels still carry the mute, so clearing the clip uncovers the muted ramp.
  EXPECT_EQ(master->CurrentRamp(), TMixerVolumeMeter::kRampMuted);
}

TEST_F(MixerVolumeMeterTest, AModifierClickLatchesEveryTrackAPlainOneItsOwn) {
  const TPtr<TMixerVolumeMeter> meter = Meter(mpTrack);
  // A track counts as latched when its held values equal its current peaks on both sides.
  const auto latched = [](TSequencerTrack* track) {
    const TSequencerTrack::TMeterLevels levels = track->MeterLevels();
    return levels.mHoldLeft == levels.mPeakLeft && levels.mHoldRight == levels.mPeakRight;
  };
  struct TCase {
    int32_t mFlags;
    bool mAll;
  };
  for (const TCase& c : {TCase{0, false}, TCase{kMouseFlagShift, true},
                         TCase{kMouseFlagControl, true}, TCase{kMouseFlagAlt, true}}) {
    // Only the first track has a meter here. The others can be latched only through the song's
    // tracks, not through meters of their own.
    for (TSequencerTrack* track : {mpTrack, mpOther, mpMaster}) {
      Write(track, 1000.0f, 2000.0f, 30000.0f, 30000.0f);
    }
    EXPECT_TRUE(Mouse(15, 40, kMouseLeftDown, kMouseFlagLeftHeld | c.mFlags));
    Mouse(15, 40, kMouseLeftUp, c.mFlags);
    // Ends any capture the click left, so each case starts without a gesture in progress.
    ReleaseMouseCapture(0, 0, 0);
    EXPECT_TRUE(latched(mpTrack)) << c.mFlags;
    EXPECT_EQ(latched(mpOther), c.mAll) << c.mFlags;
    EXPECT_EQ(latched(mpMaster), c.mAll) << c.mFlags;
  }
}

// The track's use count stands for the meters reading it. It must rise when a meter becomes
// visible in a tree and fall exactly once however the meter leaves, since a missed or doubled end
// would upset the count for other meters of that track.
TEST_F(MixerVolumeMeterTest, TheReadingFollowsTheShowStateAndEndsOnce) {
  const TPtr<TView> panel(new TView());
  Place(panel, TRect{0, 0, 100, 100});
  TPtr<TMixerVolumeMeter> meter(new TMixerVolumeMeter(mpTrack, &mMode));
  meter->SetSize(24, 68);
  panel->AddChild(meter);
  EXPECT_TRUE(meter->IsRegistered());
  EXPECT_EQ(mpTrack->MeterUseCount(), 1);
  panel->SetVisible(false);
  EXPECT_EQ(mpTrack->MeterUseCount(), 0);
  // Hidden, a refresh keeps the last heights.
  Write(mpTrack, kFullScale, kFullScale, 0.0f, 0.0f);
  meter->Refresh();
  EXPECT_EQ(meter->LeftLevelHeight(), 0);
  panel->SetVisible(true);
  EXPECT_EQ(mpTrack->MeterUseCount(), 1);
  meter->Refresh();
  EXPECT_EQ(meter->LeftLevelHeight(), 68);
  // Added below a hidden parent: not read until shown.
  const TPtr<TView> hidden(new TView());
  hidden->SetVisible(false);
  Place(hidden, TRect{100, 0, 100, 100});
  const TPtr<TMixerVolumeMeter> second(new TMixerVolumeMeter(mpTrack, &mMode));
  hidden->AddChild(second);
  EXPECT_FALSE(second->IsRegistered());
  // Both meters point at the same track, so the count stays at the first meter's 1 until the
  // second is shown.
  EXPECT_EQ(mpTrack->MeterUseCount(), 1);
  // Taken out of its tree, destroyed: each ends the reading once.
  panel->RemoveChild(meter.Get());
  EXPECT_EQ(mpTrack->MeterUseCount(), 0);
  panel->AddChild(meter);
  EXPECT_EQ(mpTrack->MeterUseCount(), 1);
  meter->SetVisible(false);
  meter->SetVisible(true);
  EXPECT_EQ(mpTrack->MeterUseCount(), 1);
  TMixerVolumeMeter* const placed = meter.Get();
  // The test's reference goes first, which leaves the panel holding the meter; removing it then
  // takes it out of the tree and destroys it in one step. The count must end at 0, with no second
  // end from the destructor.
  meter = nullptr;
  panel->RemoveChild(placed);
  EXPECT_EQ(mpTrack->MeterUseCount(), 0);
}

// The same meter fed by a device chain instead of a track: the third stored value is the mute, and
// full scale fills all 16 pixels of the smaller view.
TEST_F(MixerVolumeMeterTest, AChainMeterReadsItsChainAndLatchesIt) {
  const TPtr<TSampleFilterDeviceChain> chain(new TSampleFilterDeviceChain());
  const TPtr<TMixerVolumeMeter> meter = Place(
      TPtr<TMixerVolumeMeter>(new TMixerVolumeMeter(chain.Get(), &mMode)), TRect{10, 10, 8, 16});
  EXPECT_EQ(chain->MeterUserCount(), 1);
  chain->StoreMeterLevels(kFullScale, 0.0f, 1);
  meter->Refresh();
  EXPECT_EQ(meter->LeftLevelHeight(), 16);
  EXPECT_EQ(meter->RightLevelHeight(), 0);
  EXPECT_TRUE(meter->IsMuted());
  EXPECT_TRUE(Mouse(12, 15, kMouseLeftDown, kMouseFlagLeftHeld | kMouseFlagShift));
  ReleaseMouseCapture(0, 0, 0);
  EXPECT_EQ(chain->ReadMeterLevels().mHeldLeft, kFullScale);
  mpFrame->RemoveChild(meter.Get());
  // The test still holds the meter, so it is leaving the tree that ends the reading, not
  // destruction.
  EXPECT_EQ(chain->MeterUserCount(), 0);
}

TEST_F(MixerVolumeMeterTest, AnIdleFrameOfSixtyFourMetersInvalidatesAndAllocatesNothing) {
  std::vector<TSequencerTrack*> tracks;
  std::vector<TPtr<TMixerVolumeMeter>> meters;
  for (int i = 0; i < 64; ++i) {
    TSequencerTrack* track = mSong.AddTrack<TSequencerTrack>(u"T");
    Write(track, 1000.0f * float(i), 500.0f * float(i), 1200.0f * float(i), 600.0f * float(i));
    // Sixteen columns of 25 and four rows of 50 fill the 400 by 200 frame exactly, with a small
    // gap beside and below each meter.
    meters.push_back(Meter(track, TRect{(i % 16) * 25, (i / 16) * 50, 24, 48}));
  }
  // The first pass reads the new levels and the draw clears what it invalidated; only then is the
  // next pass an idle one worth counting.
  mpFrame->RefreshRecursive();
  Draw();
  EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
  const uint64_t before = AllocationCounter::Count();
  mpFrame->RefreshRecursive();
  // Levels are unchanged since the pass before, so reading all 64 meters again must not touch the
  // heap.
  EXPECT_EQ(AllocationCounter::Count(), before);
  EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
  Screenshot("sixty-four-meters");
}

}  // namespace

}  // namespace velmora
