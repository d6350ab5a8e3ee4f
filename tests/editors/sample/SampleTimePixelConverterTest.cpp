#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SampleEditorTestSupport.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleTimePixelConverter.h"
#include "model/song/FakeEngine.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

// The ruler converter over the song's selected sample, with label widths
// the test gives.
class SampleTimePixelConverterTest : public SampleEditorTest {
 protected:
  TSampleTimePixelConverter& Converter(int format, double zoom = 1.0) {
    mpConverter = new TSampleTimePixelConverter(mpSong.Get(), format);
    mpConverter->SetZoom(zoom);
    return *mpConverter;
  }
  std::string Label(double time) const { return mpConverter->LabelText(time).CString(); }
  void Compatibility(bool on) {
    mpSong->GlobalSongData()->SampleOffsetCompatibilityMode() = on;
  }

  TPtr<TSampleTimePixelConverter> mpConverter;
};

namespace {

struct TStepCase {
  int mFormat;
  double mZoom;
  int mLabelWidth;
  double mMajor;
  double mMinor;
};

}  // namespace

TEST_F(SampleTimePixelConverterTest, TickSpacingPerFormatAndZoom) {
  ASSERT_EQ(TPlayerEngineAccess::Instance(), nullptr);
  // 44100 Hz at 120 BPM and 4 lines a beat without an engine: a beat is
  // 22050 frames, a line 5512.5, a 1/256 line 21.533...
  AddSample(25600, 1, 16, 44100);
  const double line = 5512.5;
  const double sub = line / 256.0;
  const double second = 44100.0;
  const TStepCase cases[] = {
      {TSampleEditorPrefs::kRulerSamples, 0.01, 60, 1, 1},
      {TSampleEditorPrefs::kRulerSamples, 0.1, 60, 10, 1},
      {TSampleEditorPrefs::kRulerSamples, 20, 60, 1200, 120},
      {TSampleEditorPrefs::kRulerMinutes, 1, 70, 441, 88.2},
      {TSampleEditorPrefs::kRulerMinutes, 0.01, 70, 44.1, 44.1},
      // A minute is 2646 pixels: 37 labels, so every 2 seconds.
      {TSampleEditorPrefs::kRulerMinutes, 1000, 70, second * 2, second * 0.2},
      // An hour is 158 pixels: 2 labels an hour.
      {TSampleEditorPrefs::kRulerMinutes, 1e6, 70, second * 1800, second * 180},
      // An hour narrower than the label: labels every 45 hours.
      {TSampleEditorPrefs::kRulerMinutes, 1e8, 70, second * 3600 * 45, second * 360 * 45},
      {TSampleEditorPrefs::kRulerBeats, 0.01, 60, sub, sub},
      // A line is 551 pixels: eighths of it, minor ticks at their eighths.
      {TSampleEditorPrefs::kRulerBeats, 10, 60, line / 8, line / 64},
      // A line of 275 pixels: quarters of it.
      {TSampleEditorPrefs::kRulerBeats, 20, 60, line / 4, line / 32},
      // A line of 110 pixels: one label a line.
      {TSampleEditorPrefs::kRulerBeats, 50, 60, line, line / 8},
      // A beat of 22 pixels: every fourth beat, a tick every fourth line.
      {TSampleEditorPrefs::kRulerBeats, 1000, 60, 4 * 22050, 4 * line},
      // A label covers less than one offset step (100 frames)...
      {TSampleEditorPrefs::kRulerOffsetEffect, 1, 60, 100, 100},
      // ... or more: labels every 16 steps.
      {TSampleEditorPrefs::kRulerOffsetEffect, 2, 60, 1600, 100},
      // Outside the four formats the offset steps hold.
      {7, 2, 60, 1600, 100},
      {-1, 1, 60, 100, 100},
  };
  for (const TStepCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.mFormat << " zoom " << c.mZoom);
    double major = 0.0;
    double minor = 0.0;
    Converter(c.mFormat, c.mZoom).StepsFor(c.mLabelWidth, major, minor);
    EXPECT_NEAR(major, c.mMajor, 1e-9 * c.mMajor);
    EXPECT_NEAR(minor, c.mMinor, 1e-9 * c.mMinor);
  }
}

TEST_F(SampleTimePixelConverterTest, CompatibleOffsetStepsCountBlocksOf256) {
  AddSample(25600, 1, 16, 44100);
  Compatibility(true);
  const TStepCase cases[] = {
      {TSampleEditorPrefs::kRulerOffsetEffect, 1, 100, 256, 256},
      {TSampleEditorPrefs::kRulerOffsetEffect, 3, 100, 4096, 256},
      {TSampleEditorPrefs::kRulerOffsetEffect, 50, 100, 1e14, 1e14},
  };
  for (const TStepCase& c : cases) {
    SCOPED_TRACE(c.mZoom);
    double major = 0.0;
    double minor = 0.0;
    Converter(c.mFormat, c.mZoom).StepsFor(c.mLabelWidth, major, minor);
    EXPECT_DOUBLE_EQ(major, c.mMajor);
    EXPECT_DOUBLE_EQ(minor, c.mMinor);
  }
}

TEST_F(SampleTimePixelConverterTest, OffsetLabels) {
  AddSample(25600, 1, 16, 44100);
  Converter(TSampleEditorPrefs::kRulerOffsetEffect);
  EXPECT_EQ(Label(0), "00");
  EXPECT_EQ(Label(12800), "80");
  EXPECT_EQ(Label(25500), "FF");
  // Past the last step still reads the last one.
  EXPECT_EQ(Label(25600), "FF");
  Converter(9);
  EXPECT_EQ(Label(12800), "80");

  Compatibility(true);
  Converter(TSampleEditorPrefs::kRulerOffsetEffect);
  EXPECT_EQ(Label(0x1234), "12");
  EXPECT_EQ(Label(65535), "FF");
  EXPECT_EQ(Label(65536), "");
}

TEST_F(SampleTimePixelConverterTest, SampleAndMinuteLabels) {
  AddSample(1000, 2, 16, 48000);
  Converter(TSampleEditorPrefs::kRulerSamples);
  EXPECT_EQ(Label(0), "0");
  EXPECT_EQ(Label(1234.9), "1234");
  Converter(TSampleEditorPrefs::kRulerMinutes);
  EXPECT_EQ(Label(0), "00.00.000");
  EXPECT_EQ(Label(2904000), "01.00.500");
  EXPECT_EQ(Label(48000 * 65.25), "01.05.250");
  // Half a millisecond rounds up.
  EXPECT_EQ(Label(24), "00.00.001");
  // An octave up plays a second in twice the frames.
  Selected().Transpose() = 12;
  EXPECT_EQ(Label(96000), "00.01.000");
}

TEST_F(SampleTimePixelConverterTest, BeatLabels) {
  ASSERT_EQ(TPlayerEngineAccess::Instance(), nullptr);
  AddSample(100000, 1, 16, 44100);
  Converter(TSampleEditorPrefs::kRulerBeats);
  const double beat = 22050.0;
  const double line = beat / 4;
  EXPECT_EQ(Label(0), "1.0.0");
  EXPECT_EQ(Label(2 * beat), "3.0.0");
  // A division that comes out a hair below two beats.
  EXPECT_EQ(Label(2 * beat * (1.0 - 1e-15)), "3.0.0");
  EXPECT_EQ(Label(beat + 3.5 * line), "2.3.128");
  EXPECT_EQ(Label(beat - 1), "1.3.255");

  // Beat sync: 16 lines over the sample make a beat a quarter of it.
  Selected().BeatSyncIsActive() = true;
  EXPECT_EQ(Label(25000), "2.0.0");
  EXPECT_EQ(Label(12500), "1.2.0");
}

TEST_F(SampleTimePixelConverterTest, EngineTempoAndBeatSyncFallback) {
  TSample& sample = AddSample(1000, 1, 16, 44100);
  {
    // 125 BPM: a beat is 21168 frames.
    TFakeEngine engine;
    EXPECT_DOUBLE_EQ(TSampleTimePixelConverter::FramesPerBeat(sample, 4, 125), 21168.0);
    Converter(TSampleEditorPrefs::kRulerBeats);
    EXPECT_EQ(Label(21168), "2.0.0");
  }
  EXPECT_DOUBLE_EQ(TSampleTimePixelConverter::Bpm(), 120.0);
  EXPECT_DOUBLE_EQ(TSampleTimePixelConverter::LinesPerBeat(), 4.0);
  EXPECT_EQ(Label(22050), "2.0.0");
  // Finetune counts in 1/128 semitones.
  sample.Finetune() = 64;
  EXPECT_NEAR(TSampleTimePixelConverter::PitchFactor(sample), std::pow(2.0, 0.5 / 12.0), 1e-9);
}

TEST_F(SampleTimePixelConverterTest, WithoutSampleDataLabelsAreEmpty) {
  Converter(TSampleEditorPrefs::kRulerBeats);
  EXPECT_EQ(Label(100), "");
  Converter(TSampleEditorPrefs::kRulerMinutes);
  EXPECT_EQ(Label(100), "");
  Converter(TSampleEditorPrefs::kRulerOffsetEffect);
  EXPECT_EQ(Label(100), "");
  double major = 0.0;
  double minor = 0.0;
  mpConverter->StepsFor(60, major, minor);
  EXPECT_DOUBLE_EQ(major, 1.0);
}

}  // namespace velmora
