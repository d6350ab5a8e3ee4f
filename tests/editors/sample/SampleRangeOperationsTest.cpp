/*
 * Checks the sample editor's range operations against results worked out by hand. Run builds a new
 * sample from the given channels, sets its selection and selected channel, lets the processor work
 * on it and reads the channels back, so that tests compare plain vectors. One table covers the
 * edge cases of the simple workers; further tests cover the curved fades, smoothing, the cross
 * fade loop, drawing, volume and the choice of channels. The sample of the last Run stays
 * selected, so a test can still read its loop points afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "model/instrument/SampleBuffer.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

// TFrames is indexed by channel first and frame second. Its channels must be equally long, because
// the size of the first one gives the frame count of the sample.
class SampleRangeOperationsTest : public SampleEditorTest {
 protected:
  using TFrames = std::vector<std::vector<float>>;
  // A 32-bit sample (no quantization) holding the channels, processed over
  // the selection with the channel.
  TFrames Run(TSampleOperation kind, const TFrames& frames, TRange<int> selection,
              TAudioTypes::TChannelMixMode channel = TAudioTypes::kChannelLeftAndRight,
              int bits = 32) {
    // The sample must exist before its selection and channel are set, and both must be set before
    // Process, which is handed nothing but the kind. At the default 32 bits a result such as 3.5
    // comes back exactly.
    TSample& sample = AddSample(int(frames[0].size()), int(frames.size()), bits, 44100,
                                [&](int c, int i) { return frames[size_t(c)][size_t(i)]; });
    sample.SetSelectionRange(selection);
    sample.SetSelectedChannel(channel);
    mpProcessor->Process(kind);
    TFrames result;
    for (size_t c = 0; c < frames.size(); ++c) result.push_back(Channel(int(c)));
    return result;
  }
  // Frame i gets offset + scale * i, so Ramp(1000, 3, -1500) runs from -1500 to 1497. With a scale
  // other than 0 no two frames are equal, which makes a moved or mixed frame show up in a
  // comparison.
  static std::vector<float> Ramp(int frames, float scale = 1.0f, float offset = 0.0f) {
    std::vector<float> ramp;
    for (int i = 0; i < frames; ++i) ramp.push_back(offset + scale * float(i));
    return ramp;
  }
};

TEST_F(SampleRangeOperationsTest, EdgeCasesOfTheWorkers) {
  // The peak of the "normalize" row is 2000, so this factor (about 16.38) lifts it to 32767. The
  // expected frames are computed with the same float factor because they are compared exactly.
  const float gain = 32767.0f / 2000.0f;
  struct TCase {
    const char* mName;
    TSampleOperation mKind;
    TFrames mFrames;
    // Half open: {1, 4} covers frames 1, 2 and 3, so "reverse inside" turns 2, 3, 4 into 4, 3, 2
    // and keeps both neighbours.
    TRange<int> mSelection;
    TFrames mExpected;
  };
  // Cross reverse exchanges the left's second half with the right's first half, both reversed: 3,
  // 4 and 5, 6 become 6, 5 and 4, 3. The cross fades give the mean of a frame and its mirror, (1 +
  // 6) / 2 = 3.5. Normalize measures a negative peak against -32768, so -16384 doubles; a peak
  // already at its limit changes nothing. Fade in weighs frame i with (i + 1) / 4 and so starts at
  // 25, not 0. Inverting -32768 gives 32767, as 32768 is out of range. Smooth leaves two selected
  // frames alone.
  const std::vector<TCase> cases = {
      {"reverse 5", kSampleReverse, {{1, 2, 3, 4, 5}}, {0, 5}, {{5, 4, 3, 2, 1}}},
      {"reverse 4", kSampleReverse, {{1, 2, 3, 4}}, {0, 4}, {{4, 3, 2, 1}}},
      {"reverse inside", kSampleReverse, {{1, 2, 3, 4, 5}}, {1, 4}, {{1, 4, 3, 2, 5}}},
      {"cross reverse",
       kSampleCrossReverse,
       {{1, 2, 3, 4}, {5, 6, 7, 8}},
       {0, 4},
       {{1, 2, 6, 5}, {4, 3, 7, 8}}},
      {"cross fade 6",
       kSampleCrossFade,
       {{1, 2, 3, 4, 5, 6}},
       {0, 6},
       {{3.5, 3.5, 3.5, 3.5, 3.5, 3.5}}},
      {"cross fade 3", kSampleCrossFade, {{0, 10, 20}}, {0, 3}, {{10, 10, 10}}},
      {"normalize",
       kSampleNormalize,
       {{-1000, 2000, 500}},
       {0, 3},
       {{-1000 * gain, 2000 * gain, 500 * gain}}},
      {"normalize full", kSampleNormalize, {{-1000, 32767, 500}}, {0, 3}, {{-1000, 32767, 500}}},
      {"normalize low", kSampleNormalize, {{-32768, 20, 500}}, {0, 3}, {{-32768, 20, 500}}},
      {"normalize negative", kSampleNormalize, {{-16384, -100, 0}}, {0, 3}, {{-32768, -200, 0}}},
      {"normalize silent", kSampleNormalize, {{0, 0, 0}}, {0, 3}, {{0, 0, 0}}},
      {"fade in", kSampleFadeIn, {{100, 100, 100, 100}}, {0, 4}, {{25, 50, 75, 100}}},
      {"fade out", kSampleFadeOut, {{100, 100, 100, 100}}, {0, 4}, {{100, 75, 50, 25}}},
      {"invert", kSampleInvert, {{-32768, 32767, 0, 5}}, {0, 4}, {{32767, -32767, 0, -5}}},
      {"mute", kSampleMute, {{1, 2, 3, 4}}, {1, 3}, {{1, 0, 0, 4}}},
      {"swap", kSampleSwapChannels, {{1, 2, 3}, {4, 5, 6}}, {1, 3}, {{1, 5, 6}, {4, 2, 3}}},
      {"smooth short", kSampleSmooth, {{0, 9, 0}}, {1, 3}, {{0, 9, 0}}},
  };
  for (const TCase& c : cases) {
    // Each row gets its own new sample, so no row depends on the one before it.
    EXPECT_EQ(Run(c.mKind, c.mFrames, c.mSelection), c.mExpected) << c.mName;
  }
}

TEST_F(SampleRangeOperationsTest, LogarithmicFadesAndSmoothFollowTheirCurves) {
  // The weight is (20^x - 1) / 19, with x = (i + 1) / 2 for two frames. Frame 0 has x = 0.5, which
  // gives 3.472 / 19 = 0.1827 and turns 1900 into 347.2; frame 1 has x = 1 and weight 1, so it
  // keeps its value exactly.
  const TFrames in = Run(kSampleFadeInLogarithmic, {{1900, 1900}}, {0, 2});
  EXPECT_NEAR(in[0][0], 1900.0 * (std::sqrt(20.0) - 1.0) / 19.0, 1e-3);
  EXPECT_NEAR(in[0][0], 347.2, 0.05);
  EXPECT_EQ(in[0][1], 1900.0f);
  // The fade out uses the same weights in reverse: 1 first, then 0.1827.
  const TFrames out = Run(kSampleFadeOutLogarithmic, {{1900, 1900}}, {0, 2});
  EXPECT_EQ(out[0][0], 1900.0f);
  EXPECT_NEAR(out[0][1], 347.2, 0.05);
  // Each frame takes the smoothed one before it.
  const TFrames smooth = Run(kSampleSmooth, {{0, 9, 0, 9, 0}}, {0, 5});
  // The inner frames become the mean of three: (0 + 9 + 0) / 3 = 3, then (3 + 0 + 9) / 3 = 4, then
  // (4 + 9 + 0) / 3 = 13 / 3. The first and last frame have a neighbour on one side only and stay.
  EXPECT_EQ(smooth[0][0], 0.0f);
  EXPECT_NEAR(smooth[0][1], 3.0, 1e-5);
  EXPECT_NEAR(smooth[0][2], 4.0, 1e-5);
  EXPECT_NEAR(smooth[0][3], 13.0 / 3.0, 1e-5);
  EXPECT_EQ(smooth[0][4], 0.0f);
}

TEST_F(SampleRangeOperationsTest, CrossFadeLoopPlacesTheLoopAndJoinsItsEnds) {
  struct TCase {
    TRange<int> mSelection;
    unsigned mLoopStart;
    unsigned mLoopEnd;
    int mFirstRewritten;
    int mLastRewritten;
  };
  // With room after the selection it is split in three: 600 frames from 100 give L = 200, a loop
  // from 300 to 500 and a second fade up to 699. A selection that ends with the sample is split in
  // two: L = 300, and the loop runs from 700 to the end at 1000.
  const TCase cases[] = {{{100, 700}, 300, 500, 300, 699}, {{400, 1000}, 700, 1000, 700, 999}};
  const std::vector<float> ramp = Ramp(1000, 3.0f, -1500.0f);
  for (const TCase& c : cases) {
    const TFrames result = Run(kSampleCrossFadeLoop, {ramp, Ramp(1000, -1.0f)}, c.mSelection,
                               TAudioTypes::kChannelLeft);
    TSample& sample = Selected();
    EXPECT_EQ(sample.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kForward);
    EXPECT_EQ(sample.LoopStart().Value(), c.mLoopStart);
    EXPECT_EQ(sample.LoopEnd().Value(), c.mLoopEnd);
    for (int i = 0; i < 1000; ++i) {
      // The test is an equality of two truths, so it catches a changed frame outside the range as
      // well as an untouched one inside it.
      const bool rewritten = i >= c.mFirstRewritten && i <= c.mLastRewritten;
      // The first frame of each fade keeps its value (weight 0), and so does
      // the last after the loop end (weight 1).
      if (i == c.mFirstRewritten || (i == c.mLastRewritten && c.mLoopEnd < 1000)) continue;
      EXPECT_EQ(result[0][size_t(i)] != ramp[size_t(i)], rewritten) << i;
    }
    // Both channels, whatever the selected one.
    EXPECT_NE(result[1][c.mLoopStart + 5], -float(c.mLoopStart + 5));
    // The loop start ends on the frame before the selection's fade source.
    const int length = c.mSelection.Width() / (c.mLoopEnd < 1000 ? 3 : 2);
    // This is what makes the loop seamless. In the first case frame 499, the last of the loop,
    // takes the old value of frame 299, and playback then jumps to frame 300, its natural
    // successor.
    EXPECT_EQ(result[0][c.mLoopStart + size_t(length) - 1],
              ramp[size_t(c.mSelection.mMin + length - 1)]);
  }
}

TEST_F(SampleRangeOperationsTest, CrossFadeLoopNeedsSixFramesWithRoomAndFourAtTheEnd) {
  const std::vector<float> ramp = Ramp(1000);
  // Five frames with room after them are one short of three parts of two frames; the sample and
  // its loop mode must stay untouched.
  EXPECT_EQ(Run(kSampleCrossFadeLoop, {ramp}, {100, 105}), TFrames{ramp});
  EXPECT_EQ(TakeMessages().at(3), "1: Selection is too short to cross fade loop.");
  EXPECT_EQ(Selected().LoopMode().EnumValue(), TAudioTypes::TLoopMode::kOff);
  // At the end of the sample two parts of two frames are enough, but three frames are still one
  // short.
  EXPECT_EQ(Run(kSampleCrossFadeLoop, {ramp}, {997, 1000}), TFrames{ramp});
  // Four frames at the end: L = 2, so the second frame takes its source.
  const TFrames result = Run(kSampleCrossFadeLoop, {ramp}, {996, 1000});
  // The loop starts at 998 with weight 0 and keeps its value; 999 has weight 1 and takes frame
  // 997, the one before the loop start.
  EXPECT_EQ(result[0][998], 998.0f);
  EXPECT_EQ(result[0][999], 997.0f);
  EXPECT_EQ(Selected().LoopStart().Value(), 998u);
  EXPECT_EQ(Selected().LoopEnd().Value(), 1000u);
}

TEST_F(SampleRangeOperationsTest, DrawWritesALineThatStopsOneStepShortOfItsEnd) {
  TSample& sample = AddSample(20, 2, 16);
  sample.SetSelectedChannel(TAudioTypes::kChannelLeft);
  // Frames 10 to 13 are both included, so the step is 400 / 4 = 100 and the last frame gets 300,
  // not 400. The channel argument decides what is drawn on, although the left one is selected.
  mpProcessor->Draw(1, 10, 13, 0.0f, 400.0f);
  const std::vector<float> right = Channel(1);
  EXPECT_EQ(std::vector<float>(right.begin() + 9, right.begin() + 15),
            (std::vector<float>{0, 0, 100, 200, 300, 0}));
  EXPECT_EQ(Channel(0), std::vector<float>(20, 0.0f));
  EXPECT_EQ(LastStepName(), "Draw in Sample");
  EXPECT_EQ(sample.Buffer()->BitDepth(), 16);
  // Quantized to the sample's depth.
  mpProcessor->Draw(0, 0, 2, 0.0f, 1.0f);
  // The line gives frame 1 the value 1/3, which 16 bits can't hold.
  EXPECT_EQ(Channel(0)[1], 0.0f);
}

TEST_F(SampleRangeOperationsTest, AdjustVolumeScalesTheSelectionAndLeavesFloatData) {
  TSample& sample =
      AddSample(4, 2, 16, 44100, [](int c, int i) { return float(1000 * (i + 1) + c); });
  sample.SetSelectionRange(TRange<int>{1, 3});
  sample.SetSelectedChannel(TAudioTypes::kChannelRight);
  // Drops the messages of the setup, so that the list below starts with those of the volume
  // change.
  TakeMessages();
  mpProcessor->AdjustVolume(2.5f);
  EXPECT_EQ(Channel(0), (std::vector<float>{1000, 2000, 3000, 4000}));
  // 2001 * 2.5 = 5002.5 has a fraction, which survives because the 16-bit buffer has been replaced
  // by a 32-bit one.
  EXPECT_EQ(Channel(1), (std::vector<float>{1001, 5002.5f, 7502.5f, 4001}));
  EXPECT_EQ(sample.Buffer()->BitDepth(), 32);
  EXPECT_EQ(LastStepName(), "Adjust Volume");
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::string>{"0: Adjusting Volume...", "0: Generating undo data...",
                                      "0: Processing sample...", "0: Done."}));
  mpProcessor->AdjustVolume(100.0f);
  // 5002.5 * 100 is far out of range and is clipped to 32767.
  EXPECT_EQ(Channel(1)[1], 32767.0f);
}

// "L" processes the left channel, "R" the right, "L+R" both; cross reverse,
// swap and the cross fade loop take both whatever is selected.
TEST_F(SampleRangeOperationsTest, TheSelectedChannelDecidesWhatEachWorkerChanges) {
  const TSampleOperation kinds[] = {kSampleReverse,
                                    kSampleCrossReverse,
                                    kSampleCrossFade,
                                    kSampleNormalize,
                                    kSampleDcAdjust,
                                    kSampleFadeOut,
                                    kSampleFadeOutLogarithmic,
                                    kSampleFadeIn,
                                    kSampleFadeInLogarithmic,
                                    kSampleSmooth,
                                    kSampleMute,
                                    kSampleInvert,
                                    kSampleSwapChannels,
                                    kSampleCrossFadeLoop};
  // The data has to be such that each worker changes it: not silent, not symmetric and, with
  // values between -400 and 560, far from full scale.
  TFrames frames(2);
  for (int i = 0; i < 60; ++i) {
    frames[0].push_back(float((i * i) % 97 * 10 - 400));
    frames[1].push_back(float((i * i * i) % 89 * 7 - 300));
  }
  for (TSampleOperation kind : kinds) {
    const bool both =
        kind == kSampleCrossReverse || kind == kSampleSwapChannels || kind == kSampleCrossFadeLoop;
    // The loop index doubles as the mode: 0 is left, 1 is right and 2 is both. So the left channel
    // stays only for 1, and the right only for 0.
    for (int channel = 0; channel < 3; ++channel) {
      const auto mode = TAudioTypes::TChannelMixMode(channel);
      const TFrames result = Run(kind, frames, {0, 50}, mode);
      EXPECT_EQ(result[0] != frames[0], both || channel != 1) << kind << " " << channel;
      EXPECT_EQ(result[1] != frames[1], both || channel != 0) << kind << " " << channel;
    }
  }
}

}  // namespace velmora
