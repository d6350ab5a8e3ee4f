/*
 * Checks how onset detection turns a sample into slice markers. A slicer takes its window,
 * whitening and threshold from the sensitivity in the shared editor preferences; DetectOnsets
 * returns frame positions, and Run replaces the sample's markers with what it finds, as one
 * undoable step. The tests feed in click tracks with known positions and compare the results
 * against them. The preferences are a singleton, so a test that changes the sensitivity sets it to
 * 50 at its end for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "document/observables/Observable.h"
#include "editors/sample/OnsetSampleSlicer.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"

namespace velmora {

class OnsetSampleSlicerTest : public SampleEditorTest {
 protected:
  static std::vector<int> Markers(TSample& sample) {
    std::vector<int> positions;
    for (int i = 0; i < sample.SliceMarkers().MarkerCount(); ++i) {
      positions.push_back(int(sample.SliceMarkers().Marker(i)->Position()));
    }
    return positions;
  }
  // A position counts as a crossing when the value before it is zero or the two values differ in
  // sign. Zero counts as not negative, so -0.5 then 0 is a crossing and 0.5 then 0 is not.
  // Position 0 fails, as nothing comes before it.
  static bool OnZeroCrossing(const std::vector<float>& data, int p) {
    return p > 0 && p < int(data.size()) &&
           (data[size_t(p - 1)] == 0.0f ||
            (data[size_t(p - 1)] < 0.0f) != (data[size_t(p)] < 0.0f));
  }
};

TEST_F(OnsetSampleSlicerTest, SensitivityChoosesFramesWhiteningAndThreshold) {
  struct TCase {
    int mSensitivity;
    int mWindow;
    float mWhitening;
    float mThreshold;
  };
  // 12.55 is the midpoint of 25 and 0.1, but 0.498 lies below 0.598, the midpoint of 0.8 and
  // 0.396, so the threshold does not fall linearly.
  const TCase cases[] = {
      {50, 256, 12.55f, 0.498f},
      {0, 512, 25.0f, 0.8f},
      {100, 128, 0.1f, 0.396f},
  };
  for (const TCase& c : cases) {
    TSampleEditorPrefs::Instance()->mOnsetDetectionSensitivity = c.mSensitivity;
    TPtr<TOnsetSampleSlicer> pSlicer(new TOnsetSampleSlicer());
    EXPECT_EQ(pSlicer->mWindowSize, c.mWindow) << c.mSensitivity;
    EXPECT_NEAR(pSlicer->mWhiteningDecay, c.mWhitening, 1e-4f) << c.mSensitivity;
    EXPECT_NEAR(pSlicer->mThreshold, c.mThreshold, 1e-4f) << c.mSensitivity;
    EXPECT_EQ(pSlicer->mMedianTime, 0.12f);
  }
  // It follows later changes.
  TPtr<TOnsetSampleSlicer> pSlicer(new TOnsetSampleSlicer());
  // The slicer was built at sensitivity 100, where the window is 128, so 512 shows that an
  // existing slicer is updated.
  TSampleEditorPrefs::Instance()->mOnsetDetectionSensitivity = 0;
  EXPECT_EQ(pSlicer->mWindowSize, 512);
  TSampleEditorPrefs::Instance()->mOnsetDetectionSensitivity = 50;
}

TEST_F(OnsetSampleSlicerTest, AClickTrackGetsOneMarkerPerClickOnAZeroCrossing) {
  constexpr int kFirst = 10037;
  constexpr int kSpacing = 11025;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    Instrument().SampleGenerator().RemoveAllSamples();
    // Stereo: the click in the left channel only, so the mean halves it.
    TSample& sample = AddSample(4 * 44100, channels, 16, 44100, [](int c, int i) {
      return c == 0 ? ClickTrack(i, kFirst, kSpacing) : 0.0f;
    });
    // An earlier marker, to show that Run replaces the old markers and that Undo brings them back.
    sample.SliceMarkers().Append(new TSampleSliceMarker(5));
    mpSong->ClearUndoHistory();
    TPtr<TOnsetSampleSlicer> pSlicer(new TOnsetSampleSlicer());
    pSlicer->Run(sample);
    const std::vector<int> markers = Markers(sample);
    const std::vector<float> data = Channel(0);
    // Clicks from 10037 in steps of 11025 within 176400 frames: the last is at 175412, which makes
    // 16.
    int clicks = 0;
    for (int click = kFirst; click < sample.FrameCount(); click += kSpacing) {
      ++clicks;
    }
    ASSERT_EQ(int(markers.size()), clicks);
    for (size_t k = 0; k < markers.size(); ++k) {
      const int click = kFirst + int(k) * kSpacing;
      EXPECT_LE(std::abs(markers[k] - click), pSlicer->mWindowSize) << k;
      EXPECT_TRUE(OnZeroCrossing(data, markers[k])) << markers[k];
    }
    EXPECT_EQ(LastStepName(), "Set Markers");
    Undo();
    EXPECT_EQ(Markers(Instrument().SampleGenerator().Sample(0)[0]), (std::vector<int>{5}));
  }
}

TEST_F(OnsetSampleSlicerTest, MoreThan255OnsetsKeepTheFirst255AndSilenceGetsNone) {
  TSampleEditorPrefs::Instance()->mOnsetDetectionSensitivity = 100;
  // A click every 2400 frames, beyond the detector's 50 ms between onsets:
  // 294 clicks in 16 s.
  TSample& sample = AddSample(44100 * 16, 1, 16, 44100,
                              [](int, int i) { return ClickTrack(i, 2000, 2400, 100.0); });
  TPtr<TOnsetSampleSlicer> pSlicer(new TOnsetSampleSlicer());
  const std::vector<int> onsets = pSlicer->DetectOnsets(sample);
  ASSERT_EQ(int(onsets.size()), TOnsetSampleSlicer::kMaxOnsets);
  EXPECT_TRUE(std::is_sorted(onsets.begin(), onsets.end()));
  // Index 254 is the 255th click, at 611600, and the window is 128 frames here. The last click is
  // at 705200, so a list that kept the later onsets would fail.
  EXPECT_LE(onsets.back(), 2000 + 254 * 2400 + pSlicer->mWindowSize);

  // Silence, and clicks whose channels cancel in their mean, have no onsets.
  for (const bool cancelling : {false, true}) {
    Instrument().SampleGenerator().RemoveAllSamples();
    TSample& silent = AddSample(44100, 2, 16, 44100, [cancelling](int c, int i) {
      return cancelling ? (c == 0 ? 1.0f : -1.0f) * ClickTrack(i, 2000, 11025) : 0.0f;
    });
    // Finding no onsets must still clear the markers that were there.
    silent.SliceMarkers().Append(new TSampleSliceMarker(100));
    pSlicer->Run(silent);
    EXPECT_EQ(silent.SliceMarkers().MarkerCount(), 0) << cancelling;
  }
  TSampleEditorPrefs::Instance()->mOnsetDetectionSensitivity = 50;
}

}  // namespace velmora
