/*
 * Checks the text of the master peak meter, when it asks for a redraw, and how a click resets it
 * together with the clip lamp. The views share one mixer device: a test feeds it with TrackPeaks,
 * lets the views catch up through Draw or Refresh, then reads their texts, the dirty rectangles or
 * the painted pixels.
 */
#include "editors/plugin_views/MasterMeterViews.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ControlTestSupport.h"
#include "model/devices/TrackMixerDevice.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

TEST(MasterPeakMeterText, PeaksReadInDbOnTheMastersScale) {
  struct TCase {
    float mPeak;
    const char16_t* mText;
  };
  // Full scale is 32768, so 2 reads 20 * log10(2 / 32768) = -84.288 and 40000, above full scale,
  // reads +1.732. A peak of 1 would be about -90.3 dB but already counts as silence, as do zero
  // and negative peaks.
  for (const TCase& c :
       {TCase{0.0f, u"-INF dB"}, TCase{1.0f, u"-INF dB"}, TCase{2.0f, u"-84.288 dB"},
        TCase{32767.0f, u"0.000 dB"}, TCase{32768.0f, u"0.000 dB"}, TCase{40000.0f, u"1.732 dB"},
        TCase{-5.0f, u"-INF dB"}}) {
    EXPECT_EQ(TMasterPeakMeterView::PeakText(c.mPeak), TString(c.mText)) << c.mPeak;
  }
}

class MasterMeterViewsTest : public ControlsFixture {
 protected:
  // The system stays up between the tests of this program, as its other
  // fixtures keep it; the document classes stay registered.
  static void SetUpTestSuite() {
    ControlsFixture::SetUpTestSuite();
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }

  std::vector<TRect> Dirty() const {
    std::vector<TRect> rects;
    for (const TRect& rect : mpFrame->DirtyRects()) rects.push_back(rect);
    return rects;
  }

  TPtr<TMasterTrackMixerDevice> mpDevice{new TMasterTrackMixerDevice()};
};

TEST_F(MasterMeterViewsTest, TwoLinesLeftFirstRedrawnOnlyOnAChange) {
  const TPtr<TMasterPeakMeterView> peaks = Place(
      TPtr<TMasterPeakMeterView>(new TMasterPeakMeterView(mpDevice.Get())), TRect{10, 10, 100, 40});
  mpDevice->TrackPeaks(2.0f, 40000.0f, 44100, 64);
  // Painting first leaves nothing dirty, so what Dirty() returns below comes from Refresh alone.
  mRig.Draw(mpWindow.Get());
  EXPECT_EQ(peaks->LeftText(), TString(u"-84.288 dB"));
  EXPECT_EQ(peaks->RightText(), TString(u"1.732 dB"));
  peaks->Refresh();
  EXPECT_TRUE(Dirty().empty());
  // Only the left value rises, from 2 to 4, yet the view's whole rectangle becomes dirty.
  mpDevice->TrackPeaks(4.0f, 0.0f, 44100, 64);
  peaks->Refresh();
  EXPECT_EQ(Dirty(), (std::vector<TRect>{{10, 10, 100, 40}}));
}

TEST_F(MasterMeterViewsTest, AClickOnThePeaksOrTheLampClearsBoth) {
  const TPtr<TMasterPeakMeterView> peaks = Place(
      TPtr<TMasterPeakMeterView>(new TMasterPeakMeterView(mpDevice.Get())), TRect{10, 10, 100, 40});
  const TPtr<TMasterClipView> lamp =
      Place(TPtr<TMasterClipView>(new TMasterClipView(mpDevice.Get())), TRect{120, 10, 12, 12});
  // The first point lies in the peak text, the second in the lamp; each click has to reset both
  // views.
  for (const TPoint& at : {TPoint{20, 20}, TPoint{125, 15}}) {
    mpDevice->TrackPeaks(40000.0f, 35000.0f, 44100, 64);
    mRig.Draw(mpWindow.Get());
    EXPECT_TRUE(lamp->IsLit());
    const TColor clipped = VuThemeColor(TSkinColors::kVuMeterBackClipped);
    // (126, 16) is the centre of the 12-pixel lamp placed at (120, 10).
    EXPECT_EQ(mRig.Draw(mpWindow.Get())->Pixel(TPoint{126, 16}), clipped);
    EXPECT_TRUE(Mouse(at.mX, at.mY, kMouseLeftDown, kMouseFlagLeftHeld));
    Mouse(at.mX, at.mY, kMouseLeftUp, 0);
    ReleaseMouseCapture(0, 0, 0);
    EXPECT_FALSE(mpDevice->IsClipping()) << at.mX;
    EXPECT_EQ(mpDevice->ClipHoldFrames(), 0) << at.mX;
    EXPECT_EQ(mpDevice->LeftPeak(), 0.0f) << at.mX;
    EXPECT_EQ(mpDevice->RightPeak(), 0.0f) << at.mX;
    // The device is already reset here; the views are asked only after another draw.
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    EXPECT_FALSE(lamp->IsLit());
    EXPECT_EQ(peaks->LeftText(), TString(u"-INF dB"));
    EXPECT_EQ(surface->Pixel(TPoint{126, 16}), VuThemeColor(TSkinColors::kVuMeterBackNormal));
  }
}

}  // namespace

}  // namespace velmora
