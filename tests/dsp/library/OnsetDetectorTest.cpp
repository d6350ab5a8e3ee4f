#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/OnsetDetector.h"
#include "dsp/library/SoxSignals.h"

namespace velmora {

namespace {

using DspTest::kPi;

constexpr float kRate = 44100.0f;
constexpr uint32_t kFrame = 512;

struct TDetectorSettings {
  float mRelaxTime = 1.0f;
  float mThreshold = 0.3f;
  float mMedianWindow = 0.1f;
  float mMinimumDistance = 0.05f;
};

// The frames (consecutive, kFrame samples each) where the detector finds
// onsets.
std::vector<int32_t> OnsetFrames(const std::vector<float>& signal,
                                 const TDetectorSettings& settings = {}) {
  TOnsetDetector detector(kRate, kFrame, settings.mRelaxTime, settings.mThreshold,
                          settings.mMedianWindow, settings.mMinimumDistance);
  std::vector<int32_t> frames;
  for (size_t start = 0; start + kFrame <= signal.size(); start += kFrame)
    if (detector.ProcessFrame(signal.data() + start)) frames.push_back(int32_t(start / kFrame));
  return frames;
}

// Each expected onset is found once, in its frame or the next, and nothing
// else is found.
void ExpectOnsetsAt(const std::vector<int32_t>& found, const std::vector<size_t>& samples,
                    const std::string& what) {
  std::string text;
  for (int32_t frame : found) text += std::to_string(frame) + " ";
  ASSERT_EQ(found.size(), samples.size()) << what << ": found at frames " << text;
  for (size_t i = 0; i < samples.size(); ++i) {
    const int32_t frame = int32_t(samples[i] / kFrame);
    EXPECT_GE(found[i], frame) << what << " onset " << i << ": " << text;
    EXPECT_LE(found[i], frame + 1) << what << " onset " << i << ": " << text;
  }
}

std::vector<float> Silence(double seconds) {
  return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f);
}

TEST(OnsetDetector, TonesAndClicksAreFoundOnceWhereTheyStart) {
  std::vector<float> signal = Silence(3.0);
  const std::vector<size_t> starts = {7000, 30000, 52000, 70000, 100000, 121000};
  for (size_t i = 0; i < starts.size(); ++i) {
    if (i % 2) {
      signal[starts[i]] = 0.9f;  // a click
      continue;
    }
    // A tone burst of 0.2 s with a short attack and a gentle release.
    const double frequency = 440.0 * (1.0 + 0.5 * double(i));
    const size_t length = size_t(0.2 * kRate), attack = 88, release = 4410;
    for (size_t n = 0; n < length; ++n) {
      const double envelope = std::min({1.0, double(n) / attack, double(length - n) / release});
      signal[starts[i] + n] += float(0.5 * envelope * std::sin(2.0 * kPi * frequency * n / kRate));
    }
  }
  ExpectOnsetsAt(OnsetFrames(signal), starts, "tones and clicks");
}

TEST(OnsetDetector, PluckedNotesFromSox) {
  // Six plucks, one every half second.
  const std::vector<float> plucks =
      DspTest::SoxSignal("plucks", int32_t(kRate), {"synth", "0.5", "pluck", "220", "repeat", "5"});
  if (plucks.empty()) GTEST_SKIP() << "sox is needed";
  ASSERT_EQ(plucks.size(), size_t(3.0 * kRate));
  std::vector<float> signal = Silence(0.25);
  signal.insert(signal.end(), plucks.begin(), plucks.end());
  std::vector<size_t> starts;
  for (int i = 0; i < 6; ++i) starts.push_back(size_t((0.25 + 0.5 * i) * kRate));
  ExpectOnsetsAt(OnsetFrames(signal), starts, "plucks");
}

TEST(OnsetDetector, MinimumDistanceAndEdgeCases) {
  // Two clicks 0.03 s apart: the second falls within a minimum distance of
  // 0.05 s (4 frames) and is not reported; at 0.01 s it is.
  std::vector<float> signal = Silence(1.0);
  signal[10000] = 0.9f;
  signal[10000 + size_t(0.03 * kRate)] = 0.9f;
  ExpectOnsetsAt(OnsetFrames(signal), {10000}, "close clicks");
  TDetectorSettings shortDistance;
  shortDistance.mMinimumDistance = 0.01f;
  ExpectOnsetsAt(OnsetFrames(signal, shortDistance), {10000, 10000 + size_t(0.03 * kRate)},
                 "clicks apart");

  TOnsetDetector detector(kRate, kFrame, 0.0f, 0.3f, 0.001f, 0.0f);
  EXPECT_EQ(detector.MedianLength(), 3u);
  EXPECT_EQ(detector.MinimumDistance(), 0u);
  EXPECT_EQ(detector.WhiteningDecay(), 0.0f);
  const std::vector<float> zeros(kFrame, 0.0f);
  EXPECT_FALSE(detector.ProcessFrame(zeros.data()));
  EXPECT_EQ(detector.DetectionValue(), 0.0f);
  // Relax time 0: every magnitude of 0.1 or more whitens to 1.
  std::vector<float> noise = DspTest::Noise(int32_t(kFrame), 7);
  detector.ProcessFrame(noise.data());
  int32_t whitened = 0;
  for (uint32_t bin = 0; bin < kFrame / 2 - 1; ++bin) {
    const float m = detector.WhitenedMagnitude(bin);
    if (m >= 1.0f - 1e-6f) {
      EXPECT_NEAR(m, 1.0f, 1e-6f) << bin;
      ++whitened;
    } else {
      EXPECT_LT(m * 0.1f, 0.1f) << bin;
    }
  }
  EXPECT_GT(whitened, 200);
}

TEST(OnsetDetector, ASwellingChordReportsOnce) {
  // A chord that swells over several frames and stays: one onset however
  // long the rise lasts, even without a minimum distance.
  std::vector<float> signal = Silence(1.5);
  for (size_t n = 0; n < size_t(kRate); ++n) {
    const double t = double(n) / kRate;
    const double swell = std::min(1.0, double(n) / 1500.0);
    signal[size_t(0.5 * kRate) + n] =
        float(0.2 * swell *
              (std::sin(2.0 * kPi * 330.0 * t) + std::sin(2.0 * kPi * 495.0 * t) +
               std::sin(2.0 * kPi * 660.0 * t)));
  }
  TDetectorSettings settings;
  settings.mMinimumDistance = 0.0f;
  ExpectOnsetsAt(OnsetFrames(signal, settings), {size_t(0.5 * kRate)}, "swelling chord");
}

}  // namespace

}  // namespace velmora
