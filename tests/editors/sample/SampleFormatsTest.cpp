/*
 * Changes the format of samples through the processor's CreateSample and AdjustSampleType and
 * checks the frames, the loop, selection and markers, and the undo steps. AdjustSampleType takes
 * no sample: it works on the selected one, which is the one added last. Frame values are in the
 * engine's range, where full scale is 32768. Resampled audio is judged by measurement instead of
 * frame by frame: AddTone makes a sine, RmsDb reads its level and PeakFrequency its pitch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/song/GlobalSongData.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

class SampleFormatsTest : public SampleEditorTest {
 protected:
  // The end is exclusive: a loop over all of 44100 frames reads {0, 44100}.
  static TRange<int> Loop(TSample& sample) {
    return TRange<int>{int(sample.LoopStart().Value()), int(sample.LoopEnd().Value())};
  }
  static std::vector<unsigned> Markers(TSample& sample) {
    std::vector<unsigned> positions;
    for (int i = 0; i < sample.SliceMarkers().MarkerCount(); ++i) {
      positions.push_back(sample.SliceMarkers().Marker(i)->Position());
    }
    return positions;
  }
  // A sine of the frequency and peak (engine range), `seconds` long.
  TSample& AddTone(double frequency, double peak, int rate, double seconds = 1.0) {
    // With the default of one second the tone has as many frames as its rate, so after a
    // conversion the length must equal the new rate.
    return AddSample(int(rate * seconds), 1, 32, rate, [=](int, int i) {
      return float(peak * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    });
  }
  // The level of the middle half, in dB relative to the peak given.
  static double RmsDb(const std::vector<float>& values, double peak) {
    // The first and last quarter are left out because a resampling filter has no full
    // neighbourhood at the ends. At least two values are needed; with fewer the range is empty and
    // the division below has no valid result.
    const size_t first = values.size() / 4;
    const size_t last = values.size() * 3 / 4;
    double sum = 0.0;
    for (size_t i = first; i < last; ++i) sum += double(values[i]) * values[i];
    const double rms = std::sqrt(sum / double(last - first));
    // A sine of peak p has an RMS of p / sqrt(2), so an unchanged tone reads 0 dB and one of half
    // the amplitude about -6 dB. Pure silence gives minus infinity, which still passes a "less
    // than" check.
    return 20.0 * std::log10(rms / (peak / std::sqrt(2.0)));
  }
  // The frequency of the strongest bin of a Hann-windowed DFT of 4096
  // frames from the middle.
  static double PeakFrequency(const std::vector<float>& values, int rate) {
    // At least 4096 values are required, because the unsigned start index below would wrap around
    // with fewer.
    constexpr int kSize = 4096;
    const size_t first = values.size() / 2 - kSize / 2;
    std::vector<double> windowed(kSize);
    for (int i = 0; i < kSize; ++i) {
      // The window falls to zero at both ends, so a tone that does not fit a whole number of
      // periods spreads less into other bins.
      const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (kSize - 1));
      windowed[size_t(i)] = values[first + size_t(i)] * hann;
    }
    int best = 0;
    double bestMagnitude = -1.0;
    // Bin 0 is skipped, so a constant offset cannot win, and the upper half is left out because it
    // mirrors the lower one for real input.
    for (int bin = 1; bin < kSize / 2; ++bin) {
      std::complex<double> sum;
      for (int i = 0; i < kSize; ++i) {
        sum += windowed[size_t(i)] * std::polar(1.0, -2.0 * std::numbers::pi * bin * i / kSize);
      }
      if (std::abs(sum) > bestMagnitude) {
        bestMagnitude = std::abs(sum);
        best = bin;
      }
    }
    // The answer is a multiple of rate / 4096. At 48000 Hz a bin is 11.7 Hz wide, so a 1000 Hz
    // tone is found in bin 85 and reported as about 996 Hz.
    return double(best) * rate / kSize;
  }
};

TEST_F(SampleFormatsTest, CreatingASampleGivesSilenceWithAForwardLoopAndANewName) {
  // The values start at 1, so not one frame of the old sample could be mistaken for the silence
  // that replaces it.
  TSample& sample = AddSample(10, 1, 16, 44100, [](int, int i) { return float(i + 1); });
  EXPECT_TRUE(mpProcessor->CreateSample(sample, 44100, 2, 16, 44100));
  const TSample::TBuffer& buffer = *sample.Buffer();
  EXPECT_EQ(buffer.FrameCount(), 44100);
  EXPECT_EQ(buffer.ChannelCount(), 2);
  EXPECT_EQ(buffer.BitDepth(), 16);
  EXPECT_EQ(buffer.SampleRate(), 44100);
  EXPECT_EQ(Channel(1), std::vector<float>(44100, 0.0f));
  EXPECT_EQ(Loop(sample), (TRange<int>{0, 44100}));
  EXPECT_EQ(sample.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kForward);
  EXPECT_TRUE(sample.Oversample().Value());
  EXPECT_EQ(Utf8(sample.Name().Value()), "New Sample 01");
  EXPECT_EQ(Utf8(Instrument().Name().Value()), "New Sample 01");
  EXPECT_EQ(LastStepName(), "Create New Sample");
  Undo();
  EXPECT_EQ(Channel(0), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The counter is undone together with the sample data.
  EXPECT_EQ(mpSong->GlobalSongData()->NewSampleNameCounter().Value(), 0);
}

TEST_F(SampleFormatsTest, CreatingTooMuchRecordsTheStepAndAnswersFalse) {
  TSample& sample = AddSample(10, 1, 16, 44100, [](int, int i) { return float(i + 1); });
  // One frame past the limit. The old data must survive, yet the step is recorded under its name
  // and an error message appears.
  EXPECT_FALSE(mpProcessor->CreateSample(sample, TSample::kMaxFrames + 1, 2, 16, 44100));
  EXPECT_EQ(Channel(0), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(LastStepName(), "Create New Sample");
  const std::vector<std::string> messages = TakeMessages();
  EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                         [](const std::string& m) { return m.starts_with("2: "); }),
            messages.end());
}

TEST_F(SampleFormatsTest, ChannelConversionsMixKeepOrDuplicate) {
  struct TCase {
    int mChannelsBefore;
    int mChannelsAfter;
    TMonoConversion mMono;
    std::vector<std::vector<float>> mResult;
  };
  // The mix is the average, (1000 + 3000) / 2 = 2000. Depth and rate are passed unchanged, so only
  // the channel count differs. Going from one channel to two copies the channel at its full level.
  const TCase cases[] = {
      {2, 1, TMonoConversion::kMix, {{2000, 2000}}},
      {2, 1, TMonoConversion::kKeepLeft, {{1000, 1000}}},
      {2, 1, TMonoConversion::kKeepRight, {{3000, 3000}}},
      {1, 2, TMonoConversion::kMix, {{1000, 1000}, {1000, 1000}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.mMono));
    AddSample(2, c.mChannelsBefore, 16, 44100,
              [](int ch, int) { return ch == 0 ? 1000.0f : 3000.0f; });
    mpProcessor->AdjustSampleType(c.mChannelsAfter, 16, 44100, c.mMono);
    std::vector<std::vector<float>> result;
    for (int ch = 0; ch < Selected().Buffer()->ChannelCount(); ++ch) {
      result.push_back(Channel(ch));
    }
    EXPECT_EQ(result, c.mResult);
    EXPECT_EQ(LastStepName(), "Adjust Sample Type");
  }
}

TEST_F(SampleFormatsTest, HalvingTheRateMovesLoopSelectionAndMarkers) {
  TSample& sample = AddSample(10000, 2, 16, 44100);
  sample.SetLoopStart(1000);
  sample.SetLoopEnd(3001);
  // 101 is odd on purpose: half of it is 50.5, which shows how markers are rounded.
  for (unsigned position : {101u, 5000u}) {
    sample.SliceMarkers().Append(new TSampleSliceMarker(position));
  }
  mpSong->ClearUndoHistory();
  sample.SetSelectionRange(TRange<int>{0, 101});
  sample.SetSelectedChannel(TAudioTypes::kChannelRight);
  mpProcessor->AdjustSampleType(2, 16, 22050, TMonoConversion::kMix);
  EXPECT_EQ(sample.FrameCount(), 5000);
  EXPECT_EQ(sample.Buffer()->SampleRate(), 22050);
  // Halves go up for the ends, 3001 to 1501 and 101 to 51 in the selection below, while the marker
  // at 101 goes down to 50.
  EXPECT_EQ(Loop(sample), (TRange<int>{500, 1501}));
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{0, 51}));
  EXPECT_EQ(sample.SelectedChannel().EnumValue(), TAudioTypes::kChannelRight);
  EXPECT_EQ(Markers(sample), (std::vector<unsigned>{50, 2500}));
  Undo();
  EXPECT_EQ(sample.FrameCount(), 10000);
  EXPECT_EQ(sample.Buffer()->SampleRate(), 44100);
  EXPECT_EQ(Loop(sample), (TRange<int>{1000, 3001}));
  EXPECT_EQ(Markers(sample), (std::vector<unsigned>{101, 5000}));
}

TEST_F(SampleFormatsTest, RateChangesKeepOneFrameAndAnUnsetSelection) {
  TSample& single = AddSample(1, 1, 16, 44100, [](int, int) { return 100.0f; });
  // 1 x 8000 / 44100 is about 0.18 and would round to no frame at all, so the length is held at
  // one.
  mpProcessor->AdjustSampleType(1, 16, 8000, TMonoConversion::kMix);
  EXPECT_EQ(single.FrameCount(), 1);

  TSample& sample = AddSample(1000, 1, 16, 44100);
  // {-1, -1} stands for no selection and must pass through without being scaled like a position.
  sample.SetSelectionRange(TRange<int>{-1, -1});
  mpProcessor->AdjustSampleType(1, 16, 48000, TMonoConversion::kMix);
  EXPECT_EQ(sample.FrameCount(), 1088);  // nearest(1000 x 48000 / 44100)
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{-1, -1}));
}

TEST_F(SampleFormatsTest, LoweringTheDepthCutsTowardMinusInfinityRaisingItKeepsValues) {
  struct TCase {
    int mBitsBefore;
    int mBitsAfter;
    std::vector<float> mResult;
  };
  // One 16-bit step is 1 in this range and one 8-bit step is 256. Cutting downward takes 100.7 to
  // 100 and -100.7 to -101 at 16 bits, and to 0 and -256 at 8 bits. Cutting toward zero would give
  // -100 and 0 for the negative value.
  const TCase cases[] = {
      {24, 16, {100.0f, -101.0f}},
      {16, 24, {100.0f, -101.0f}},
      {32, 8, {0.0f, -256.0f}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mBitsBefore);
    // A 16-bit sample holds whole numbers only, so its case starts from values it can store
    // exactly.
    const std::vector<float> values = c.mBitsBefore == 16 ? std::vector<float>{100.0f, -101.0f}
                                                          : std::vector<float>{100.7f, -100.7f};
    AddSample(2, 1, c.mBitsBefore, 44100, [&](int, int i) { return values[size_t(i)]; });
    mpProcessor->AdjustSampleType(1, c.mBitsAfter, 44100, TMonoConversion::kMix);
    EXPECT_EQ(Channel(0), c.mResult);
    EXPECT_EQ(Selected().Buffer()->BitDepth(), c.mBitsAfter);
  }
}

TEST_F(SampleFormatsTest, KeepRightAndANewRateAtOnceGiveTheResampledRightChannel) {
  // The left channel is silent, so the level tells which signal was resampled: 0 dB for the right
  // channel alone, about -6 dB for a mix, minus infinity for the left.
  AddSample(4410, 2, 32, 44100, [](int c, int i) {
    return c == 0 ? 0.0f : float(8000.0 * std::sin(2.0 * std::numbers::pi * 441.0 * i / 44100.0));
  });
  mpProcessor->AdjustSampleType(1, 32, 22050, TMonoConversion::kKeepRight);
  ASSERT_EQ(Selected().FrameCount(), 2205);
  EXPECT_NEAR(RmsDb(Channel(0), 8000.0), 0.0, 0.1);
}

// A 1 kHz sine at -6 dBFS keeps its frequency and level at every new rate;
// a 15 kHz tone is removed when 22050 Hz cannot hold it, not folded down.
TEST_F(SampleFormatsTest, ResamplingKeepsToneAndLevelAndRemovesWhatCannotBeHeld) {
  const double peak = 32768.0 * 0.5;
  for (int rate : {22050, 48000, 96000}) {
    SCOPED_TRACE(rate);
    AddTone(1000.0, peak, 44100);
    mpProcessor->AdjustSampleType(1, 32, rate, TMonoConversion::kMix);
    const std::vector<float> converted = Channel(0);
    ASSERT_EQ(int(converted.size()), rate);
    // The tolerance is the width of one bin, the finest step PeakFrequency can resolve at that
    // rate.
    EXPECT_NEAR(PeakFrequency(converted, rate), 1000.0, double(rate) / 4096.0);
    EXPECT_NEAR(RmsDb(converted, peak), 0.0, 0.1);
  }
  // At 22050 Hz the highest frequency is 11025 Hz. Without filtering, the tone would fold to 22050
  // - 15000 = 7050 Hz at full level and read near 0 dB instead of below -60.
  AddTone(15000.0, peak, 44100);
  mpProcessor->AdjustSampleType(1, 32, 22050, TMonoConversion::kMix);
  EXPECT_LT(RmsDb(Channel(0), peak), -60.0);
}

}  // namespace velmora
