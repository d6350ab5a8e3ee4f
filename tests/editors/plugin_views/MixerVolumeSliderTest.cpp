#include "editors/plugin_views/MixerVolumeSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/math/Numeric.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ControlTestSupport.h"
#include "model/devices/TrackMixerDevice.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

// The fonts outlive the fixture's instance, as the program's other
// fixtures hold them.
struct TFaderFonts {
  ControlsTest::TScopedFonts mFonts;
};

class MixerVolumeSliderTest : private TFaderFonts, public ControlsFixture {
 protected:
  MixerVolumeSliderTest() {
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = MainThemeColor(TSkinColors::kBodyBack);
    mpFrame->Invalidate();
  }
  // The system stays up between the tests of this program, as its other
  // fixtures keep it.
  static void SetUpTestSuite() {
    ControlsFixture::SetUpTestSuite();
    ++TTestPluginInstance::LiveCount();
  }
  // The document classes stay registered for the program's other suites.
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
  TPtr<TMixerVolumeSlider> Fader(TTrackMixerDevice& mixer, const TRect& rect = {10, 10, 40, 68}) {
    return Place(TPtr<TMixerVolumeSlider>(new TMixerVolumeSlider(mixer.mpVolume.Get(), &mMode)),
                 rect);
  }
  static std::vector<float> Ticks(const TMixerVolumeSlider& fader) {
    TList<TAudioMeterDbLegendView::TDbMarker> markers;
    fader.Legend().Markers(markers);
    std::vector<float> levels;
    for (const auto& marker : markers) levels.push_back(marker.mDb);
    return levels;
  }
  // The knob's place along the 50-pixel travel.
  static float Knob(const TMixerVolumeSlider& fader) {
    return fader.ValueConverter()->ValueToPosition(fader.Value(), fader.Range(), 50);
  }

  TObservableMeterMode mMode{TAudioTypes::kMeter48Db};
  TTrackMixerDevice mMixer;
  TTrackMixerDevice mOtherMixer;
};

TEST_F(MixerVolumeSliderTest, TheFaderLiesRightOfItsLegendWithAFiftyPixelTravel) {
  const TPtr<TMixerVolumeSlider> fader = Fader(mMixer);
  EXPECT_EQ(fader->SliderArea(), (TRect{17, 0, 22, 68}));
  EXPECT_EQ(fader->BarRect(), (TRect{27, 10, 22, 68}));
  EXPECT_EQ(fader->KnobTrackRect().mHeight, 50);
  EXPECT_EQ(fader->Legend().Position(), (TPoint{0, 0}));
  EXPECT_EQ(fader->Legend().Width(), 40);
  EXPECT_EQ(fader->Legend().MeterHeight(), 50);
}

TEST_F(MixerVolumeSliderTest, GainsMapToPositionsOnTheModesScale) {
  const TPtr<TMixerVolumeSlider> fader = Fader(mMixer);
  const TValueConverter<float>& converter = *fader->ValueConverter();
  const TRange<float> range = fader->Range();
  struct TCase {
    TAudioTypes::TMeterMode mMode;
    float mUnity;
  };
  for (const TCase& c :
       {TCase{TAudioTypes::kMeterDisabled, 0.800f}, TCase{TAudioTypes::kMeter24Db, 0.739f},
        TCase{TAudioTypes::kMeter48Db, 0.800f}, TCase{TAudioTypes::kMeter96Db, 0.850f},
        TCase{TAudioTypes::kMeterLinear, 1.0f / range.mMax}}) {
    mMode.SetEnumValue(c.mMode);
    EXPECT_NEAR(converter.ValueToPosition(1.0f, range, 1000) / 1000.0f, c.mUnity, 0.0005f)
        << int(c.mMode);
    EXPECT_EQ(converter.ValueToPosition(0.0f, range, 50), 0.0f) << int(c.mMode);
    // The top gives the maximum, the bottom and below silence, and a
    // position maps back to its gain.
    EXPECT_NEAR(converter.PositionToValue(50.0f, 50, range), range.mMax, 1e-5f) << int(c.mMode);
    EXPECT_EQ(converter.PositionToValue(0.0f, 50, range), 0.0f) << int(c.mMode);
    EXPECT_EQ(converter.PositionToValue(-4.0f, 50, range), 0.0f) << int(c.mMode);
    EXPECT_NEAR(converter.PositionToValue(converter.ValueToPosition(0.5f, range, 50), 50, range),
                0.5f, 1e-4f)
        << int(c.mMode);
    // The text stays the volume converter's.
    EXPECT_EQ(converter.ToString(0.0f, range), TString(u"-INF dB"));
  }
}

TEST_F(MixerVolumeSliderTest, TheLegendMarksFollowThePreferenceOnEveryFader) {
  const TPtr<TMixerVolumeSlider> first = Fader(mMixer, {10, 10, 40, 68});
  mMixer.mpVolume->GuiValueObservable().SetValue(0.5f);
  const TPtr<TMixerVolumeSlider> second = Fader(mOtherMixer, {60, 10, 40, 68});
  const float knob48 = Knob(*first);
  const float secondKnob48 = Knob(*second);
  struct TCase {
    TAudioTypes::TMeterMode mMode;
    std::vector<float> mTicks;
  };
  for (const TCase& c :
       {TCase{TAudioTypes::kMeter24Db, {0, -6, -24}}, TCase{TAudioTypes::kMeter48Db, {0, -9, -36}},
        TCase{TAudioTypes::kMeter96Db, {0, -12, -64}},
        TCase{TAudioTypes::kMeterLinear, {3, 0, -6, -24}},
        TCase{TAudioTypes::kMeterDisabled, {0, -9, -36}}}) {
    mMode.SetEnumValue(c.mMode);
    EXPECT_EQ(Ticks(*first), c.mTicks) << int(c.mMode);
    EXPECT_EQ(Ticks(*second), c.mTicks) << int(c.mMode);
  }
  // The unchanged gain stands elsewhere on another scale.
  mMode.SetEnumValue(TAudioTypes::kMeter96Db);
  EXPECT_GT(Knob(*first), knob48 + 1.0f);
  EXPECT_GT(Knob(*second), secondKnob48 + 1.0f);
  EXPECT_EQ(mMixer.mpVolume->GuiValueObservable().Value(), 0.5f);
  // Labels: whole dB, silence below -100.
  for (const auto& [db, text] :
       std::vector<std::pair<float, const char16_t*>>{{3.0f, u"3"},
                                                      {0.0f, u"0"},
                                                      {-64.0f, u"-64"},
                                                      {-99.5f, u"-99"},
                                                      {-100.0f, u"-INF"},
                                                      {-200.0f, u"-INF"}}) {
    EXPECT_EQ(TMixerDbLegend::LabelFor(db), TString(text)) << db;
  }
}

TEST_F(MixerVolumeSliderTest, ADragOfOnePixelMovesTheKnobOnePixel) {
  const TPtr<TMixerVolumeSlider> fader = Fader(mMixer);
  for (const float gain : {1.0f, 0.05f}) {
    mMixer.mpVolume->GuiValueObservable().SetValue(gain);
    // The knob's centre, in the window.
    const int32_t x = 10 + 28;
    const int32_t y = 10 + 9 + 50 - int32_t(Knob(*fader));
    const float before = Knob(*fader);
    Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(x, y - 1, kMouseMove, kMouseFlagLeftHeld);
    Mouse(x, y - 1, kMouseLeftUp, 0);
    ReleaseMouseCapture(0, 0, 0);
    // The knob stands on whole pixels: the next one up.
    EXPECT_NEAR(Knob(*fader), std::floor(before) + 1.0f, 0.01f) << gain;
    EXPECT_GT(mMixer.mpVolume->GuiValueObservable().Value(), gain);
  }
  mMixer.mpVolume->GuiValueObservable().SetValue(1.0f);
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "mixer-fader-screenshots", "fader").empty());
}

// With pointer warping (the default) a drag steps over the slider base's
// 250-pixel extent: every pixel moves the knob a fifth of a pixel on the
// 50-pixel travel, and Control's 25 times longer extent a 125th, whatever
// the gain. A gain step linear in the range made the knob leap near silence.
TEST_F(MixerVolumeSliderTest, AWarpedDragMovesTheKnobByPixelsWhateverTheGain) {
  TBaseViewsPrefs::Create(false);
  TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = true;
  const TPtr<TMixerVolumeSlider> fader = Fader(mMixer);
  struct TCase {
    float mGain;
    int32_t mPixels;
    int32_t mFlags;
    float mKnobMove;
  };
  for (const TCase& c : {TCase{1.0f, 10, 0, 2.0f}, TCase{0.02f, 10, 0, 2.0f},
                         TCase{0.5f, -10, 0, -2.0f}, TCase{0.25f, 5, 0, 1.0f},
                         TCase{0.02f, 25, kMouseFlagControl, 0.2f},
                         TCase{1.0f, -25, kMouseFlagControl, -0.2f}}) {
    SCOPED_TRACE(c.mGain);
    mMixer.mpVolume->GuiValueObservable().SetValue(c.mGain);
    const float before = Knob(*fader);
    const int32_t x = 10 + 28;
    const int32_t y = 10 + 9 + 50 - int32_t(before);
    Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld | c.mFlags);
    Mouse(x, y - c.mPixels, kMouseMove, kMouseFlagLeftHeld | c.mFlags);
    Mouse(x, y - c.mPixels, kMouseLeftUp, c.mFlags);
    ReleaseMouseCapture(0, 0, 0);
    EXPECT_NEAR(Knob(*fader) - before, c.mKnobMove, 0.01f);
  }
  TBaseViewsPrefs::Destroy();
}

}  // namespace

}  // namespace velmora
