/*
 * Checks single filter sections and the multi-band filter that cascades them, partly against sox
 * and partly against sections designed directly. The fixture makes one noise file for the suite;
 * each case sends it through a sox effect and through a section, and NullDepth tells how closely
 * the two outputs agree. In the multi-band filter the setters give targets, and the ramps move
 * towards them during Process or jump to them on Reset. The test that compares exact bits
 * therefore calls Reset first.
 */
#include "dsp/library/filters/BiquadSections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "foundation/system/ProcessLauncher.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

// The argument pointers borrow the caller's strings, which must live until the child process has
// run. Both callers take 0 as success.
int RunSox(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"sox"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return RunChildProcess(argv.data());
}

// Bytes that don't fill a whole float are dropped: 10 bytes give 2 samples. An empty input skips
// the copy and gives an empty vector.
std::vector<float> ReadRawFloats(const std::string& path) {
  const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// A raw file has no header, so sox must be told its rate, sample type and channel count. The
// options apply to the file name that follows them, which is why SoxOutput inserts them twice,
// once for the input and once for the output.
const std::vector<std::string> kRawFloat = {"-t", "raw", "-r", "44100", "-e", "floating-point",
                                            "-b", "32",  "-c", "1"};

// sox's white noise at -20 dBFS, made once for the suite.
class SectionsAgainstSox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sFolder = VelmoraTest::MakeTempFolder("sections") + "/";
    // -R: the same noise on every run.
    std::vector<std::string> arguments = {"-R", "-D", "-n"};
    arguments.insert(arguments.end(), kRawFloat.begin(), kRawFloat.end());
    arguments.push_back(sFolder + "noise.raw");
    for (const char* a : {"synth", "2", "whitenoise", "vol", "-20dB"}) arguments.push_back(a);
    // The outcome is only recorded here; the test that needs the noise asserts it.
    sNoiseMade = RunSox(arguments) == 0;
  }

  // sox's output of the noise through its effect.
  static std::vector<float> SoxOutput(const std::vector<std::string>& effect) {
    // -D keeps sox from adding dither, which would count as residual in NullDepth.
    std::vector<std::string> arguments = {"-D"};
    arguments.insert(arguments.end(), kRawFloat.begin(), kRawFloat.end());
    arguments.push_back(sFolder + "noise.raw");
    arguments.insert(arguments.end(), kRawFloat.begin(), kRawFloat.end());
    arguments.push_back(sFolder + "out.raw");
    arguments.insert(arguments.end(), effect.begin(), effect.end());
    if (RunSox(arguments) != 0) return {};
    // Each call overwrites out.raw, so the samples are read before another effect can run.
    return ReadRawFloats(sFolder + "out.raw");
  }

  // These are static because the suite's set-up runs without a fixture object and each test gets a
  // new one.
  static inline std::string sFolder;
  static inline bool sNoiseMade = false;
};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// How far below the signal the difference lies, in dB.
double NullDepth(const std::vector<float>& reference, const std::vector<float>& ours) {
  // Both sums are energies, hence the factor 10 and not 20: a residual of a thousandth of the
  // signal's amplitude gives 60 dB. The loop runs over the length of reference, so ours must be at
  // least as long.
  double signal = 0.0, residual = 0.0;
  for (size_t i = 0; i < reference.size(); ++i) {
    signal += double(reference[i]) * reference[i];
    const double d = double(reference[i]) - double(ours[i]);
    residual += d * d;
  }
  // The lower limit keeps two identical signals from dividing by zero.
  return 10.0 * std::log10(signal / std::max(residual, 1e-300));
}

TEST_F(SectionsAgainstSox, SectionsNullAgainstSoxsEqualiserAndShelves) {
  ASSERT_TRUE(sNoiseMade);
  const std::vector<float> noise = ReadRawFloats(sFolder + "noise.raw");
  // Two seconds at 44100 Hz.
  ASSERT_EQ(88200u, noise.size());
  enum TKind { kBand, kLow, kHigh };
  struct TCase {
    TKind mKind;
    double mFrequency;
    double mGain;
    // Octaves for kBand and shelf slope for the other two, as the suffixes "o" and "s" tell sox.
    double mWidth;
  };
  const TCase cases[] = {{kBand, 1000.0, 6.0, 1.0},   {kBand, 120.0, -9.0, 0.5},
                         {kBand, 8000.0, 12.0, 2.0},  {kBand, 15000.0, -15.0, 0.3},
                         {kLow, 100.0, 6.0, 1.0},     {kLow, 250.0, -12.0, 0.5},
                         {kLow, 60.0, 9.0, 0.8},      {kHigh, 3000.0, 6.0, 1.0},
                         {kHigh, 8000.0, -10.0, 0.6}, {kHigh, 12000.0, 4.0, 0.3}};
  for (const TCase& test : cases) {
    std::vector<std::string> effect;
    TPtr<TBiquad> section;
    if (test.mKind == kBand) {
      effect = {"equalizer", Number(test.mFrequency), Number(test.mWidth) + "o",
                Number(test.mGain)};
      section = new TBandBiquad();
    } else {
      // The order differs from the equalizer effect: the gain comes before the frequency.
      effect = {test.mKind == kLow ? "bass" : "treble", Number(test.mGain), Number(test.mFrequency),
                Number(test.mWidth) + "s"};
      // The casts give both branches the common type that the conditional operator needs.
      section = test.mKind == kLow ? static_cast<TBiquad*>(new TLowShelfBiquad())
                                   : static_cast<TBiquad*>(new THighShelfBiquad());
    }
    const std::vector<float> expected = SoxOutput(effect);
    ASSERT_EQ(noise.size(), expected.size()) << effect[0];
    section->SetParameters(float(test.mFrequency), float(test.mGain), float(test.mWidth), 44100.0f);
    std::vector<float> ours(noise.size());
    for (size_t i = 0; i < noise.size(); ++i) ours[i] = float(section->Process(noise[i]));
    EXPECT_GT(NullDepth(expected, ours), 60.0)
        << effect[0] << " " << test.mFrequency << " Hz " << test.mGain << " dB " << test.mWidth;
  }
}

TEST(BiquadSections, DesignEdges) {
  // A peaking section's magnitude at its centre is its gain as amplitude.
  for (float gain : {-12.0f, 3.0f, 6.0f, 15.0f}) {
    TBandBiquad band;
    band.SetParameters(2000.0f, gain, 1.0f, 44100.0f);
    // At 6 dB the expected magnitude is about 1.995, and the tolerance is 0.2 % of it.
    EXPECT_NEAR(std::pow(10.0, gain / 20.0), band.MagnitudeAt(2000.0f),
                2e-3 * std::pow(10.0, gain / 20.0))
        << gain;
  }
  // Bandwidth 0 designs 0.01 octave at 44.1 kHz.
  TBandBiquad zero, hundredth;
  zero.SetParameters(1000.0f, 6.0f, 0.0f, 44100.0f);
  hundredth.SetParameters(1000.0f, 6.0f, 0.01f, 44100.0f);
  EXPECT_NEAR(hundredth.B0(), zero.B0(), 1e-9);
  EXPECT_NEAR(hundredth.MinusA2(), zero.MinusA2(), 1e-9);
  // 0 Hz designs at 1 Hz, above fs/2 - 1 at fs/2 - 1.
  struct TCase {
    float mAsked;
    float mDesigned;
  };
  for (const TCase& test : {TCase{0.0f, 1.0f}, TCase{-50.0f, 1.0f}, TCase{30000.0f, 22049.0f},
                            TCase{22050.0f, 22049.0f}}) {
    THighShelfBiquad asked, designed;
    asked.SetParameters(test.mAsked, 6.0f, 1.0f, 44100.0f);
    designed.SetParameters(test.mDesigned, 6.0f, 1.0f, 44100.0f);
    EXPECT_EQ(designed.B0(), asked.B0()) << test.mAsked;
    EXPECT_EQ(designed.MinusA1(), asked.MinusA1()) << test.mAsked;
  }
  // MagnitudeAt limits its frequency too.
  TBandBiquad band;
  band.SetParameters(1000.0f, 6.0f, 1.0f, 44100.0f);
  EXPECT_EQ(band.MagnitudeAt(22049.0f), band.MagnitudeAt(40000.0f));
  EXPECT_EQ(band.MagnitudeAt(0.0f), band.MagnitudeAt(-10.0f));
}

// Counts its designs.
class TCountingBand : public TBandBiquad {
 public:
  // SetParameters reaches this override through the virtual call, so the count shows whether it
  // designed anew or took the values as a repeat.
  void Design(float frequency, float gainDb, float bandwidth, float sampleRate) override {
    ++mDesigns;
    TBandBiquad::Design(frequency, gainDb, bandwidth, sampleRate);
  }
  int mDesigns = 0;
};

TEST(BiquadSections, ARepeatedSetParametersDesignsOnceAndKeepsTheState) {
  TCountingBand band;
  // The first call designs even with the section's initial values.
  band.SetParameters(0.0f, 0.0f, 0.0f, 44100.0f);
  EXPECT_EQ(1, band.mDesigns);
  EXPECT_NE(0.0, band.B0());
  band.SetParameters(500.0f, 3.0f, 1.0f, 44100.0f);
  band.SetParameters(500.0f, 3.0f, 1.0f, 44100.0f);
  EXPECT_EQ(2, band.mDesigns);
  // Puts a non-zero value into the state; otherwise the check after the next design could not tell
  // kept state from cleared state.
  band.Process(0.5);
  const double w1 = band.W1();
  band.SetParameters(600.0f, 3.0f, 1.0f, 44100.0f);
  EXPECT_EQ(3, band.mDesigns);
  // New coefficients take over while the delay state stays, so a parameter can change in the
  // middle of a signal.
  EXPECT_EQ(w1, band.W1());
  band.ClearState();
  EXPECT_EQ(0.0, band.W1());
  EXPECT_EQ(0.0, band.W2());
}

TEST(BiquadSections, SteepShelfSlopesDesignWithoutNaN) {
  // In the common cookbook shelf formula, the term under the root is (A + 1/A)(1/S - 1) + 2 with A
  // = 10^(dB/40). At 24 dB and slope 4 it is about -1.17, and the root of that would be NaN.
  for (float slope : {1.5f, 4.0f, 100.0f}) {
    for (float gain : {-24.0f, 24.0f}) {
      TLowShelfBiquad low;
      THighShelfBiquad high;
      low.SetParameters(200.0f, gain, slope, 44100.0f);
      high.SetParameters(5000.0f, gain, slope, 44100.0f);
      for (TBiquad* section : {static_cast<TBiquad*>(&low), static_cast<TBiquad*>(&high)}) {
        EXPECT_TRUE(std::isfinite(section->B0()) && std::isfinite(section->B1()) &&
                    std::isfinite(section->B2()) && std::isfinite(section->MinusA1()) &&
                    std::isfinite(section->MinusA2()))
            << slope << " " << gain;
        double y = 0.0;
        for (int i = 0; i < 1000; ++i) y = section->Process(i % 7 ? 0.1 : -0.3);
        // Checking the last output is enough, because a NaN would stay in the feedback state and
        // reach every later sample.
        EXPECT_TRUE(std::isfinite(y)) << slope << " " << gain;
      }
    }
  }
}

const float kTenFrequencies[10] = {31.0f,   62.0f,   125.0f,  250.0f,  500.0f,
                                   1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};
// For the first and last band, which are shelves, this value serves as the slope; the bands
// between take it as octaves.
const float kTenWidths[10] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

TEST(MultiBandFilter, RestingBandsAtZeroAreLeftOut) {
  TMultiBandFilter filter(kTenFrequencies, kTenWidths, 10, 44100.0f);
  std::mt19937 random(10);
  std::vector<float> buffer = DspTest::Noise(512, random(), 20000.0f);
  const std::vector<float> input = buffer;
  filter.Process(buffer.data(), 512);
  // Bits are compared, not values within a tolerance, so even a flat section that only added
  // rounding would show.
  EXPECT_TRUE(DspTest::SameBits(input, buffer));

  // One band at +6 dB: only its section runs.
  float gains[10] = {};
  gains[4] = 6.0f;
  filter.SetGains(gains);
  filter.Process(buffer.data(), 512);
  // W1 tells whether a section has run: a band that was left out still has its state at exactly
  // zero.
  for (int band = 0; band < 10; ++band) {
    if (band == 4) {
      EXPECT_NE(0.0, filter.Section(band).W1());
    } else {
      EXPECT_EQ(0.0, filter.Section(band).W1()) << band;
    }
  }
  EXPECT_FALSE(DspTest::SameBits(input, buffer));
}

TEST(MultiBandFilter, SettledBandsRunTheirDesignedSectionsAndGlidesEnd) {
  TMultiBandFilter filter(kTenFrequencies, kTenWidths, 10, 44100.0f);
  float gains[10] = {3.0f, 0.0f, -6.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f, 0.0f, -4.0f};
  filter.SetGains(gains);
  // A long glide settles; afterwards the block is the cascade of the
  // sections designed at the targets.
  std::vector<float> silence(44100, 0.0f);
  // Silence lets the ramps move for a second without putting any signal into the sections.
  filter.Process(silence.data(), 44100);
  for (int band = 0; band < 10; ++band) {
    EXPECT_NEAR(gains[band], filter.GainRamp(band).mCurrent, 1e-4f) << band;
  }
  // Reset designs every band at its targets.
  TLowShelfBiquad low;
  TBandBiquad mid;
  THighShelfBiquad high;
  low.SetParameters(31.0f, 3.0f, 1.0f, 44100.0f);
  mid.SetParameters(125.0f, -6.0f, 1.0f, 44100.0f);
  TBandBiquad upper;
  upper.SetParameters(1000.0f, 9.0f, 1.0f, 44100.0f);
  high.SetParameters(16000.0f, -4.0f, 1.0f, 44100.0f);
  filter.Reset();
  EXPECT_EQ(low.B0(), filter.Section(0).B0());
  EXPECT_EQ(mid.B0(), filter.Section(2).B0());
  EXPECT_EQ(upper.B0(), filter.Section(5).B0());
  EXPECT_EQ(high.B0(), filter.Section(9).B0());
  std::mt19937 random(11);
  std::vector<float> buffer = DspTest::Noise(256, random(), 20000.0f);
  std::vector<float> expected = buffer;
  for (float& x : expected) {
    // The reference has to repeat the filter's own arithmetic to match bit for bit: scale down by
    // 65536, run in double through the four bands with a gain, in ascending order, and scale back.
    // A power of two changes only the exponent, so the scaling itself adds no rounding.
    double v = double(x) / 65536.0;
    for (TBiquad* section : {static_cast<TBiquad*>(&low), static_cast<TBiquad*>(&mid),
                             static_cast<TBiquad*>(&upper), static_cast<TBiquad*>(&high)})
      v = section->Process(v);
    x = float(v * 65536.0);
  }
  filter.Process(buffer.data(), 256);
  EXPECT_TRUE(DspTest::SameBits(expected, buffer));
}

TEST(MultiBandFilter, ResetSnapsTheRampsAndClearsTheSections) {
  TMultiBandFilter filter(kTenFrequencies, kTenWidths, 10, 44100.0f);
  float gains[10] = {6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f};
  float frequencies[10];
  // The top band becomes 24000 Hz, above half the sampling rate, yet its ramp is expected below to
  // hold 24000 unchanged.
  for (int i = 0; i < 10; ++i) frequencies[i] = kTenFrequencies[i] * 1.5f;
  filter.SetGains(gains);
  filter.SetFrequencies(frequencies);
  std::vector<float> buffer(64, 1000.0f);
  filter.Process(buffer.data(), 64);
  // After 64 samples the glide must still be under way; otherwise the checks below could not
  // credit Reset with the jump to the targets.
  EXPECT_NE(6.0f, filter.GainRamp(3).mCurrent);
  filter.Reset();
  for (int band = 0; band < 10; ++band) {
    EXPECT_EQ(6.0f, filter.GainRamp(band).mCurrent);
    EXPECT_EQ(frequencies[band], filter.FrequencyRamp(band).mCurrent);
    EXPECT_EQ(0.0, filter.Section(band).W1());
    EXPECT_EQ(0.0, filter.Section(band).W2());
  }
}

}  // namespace

}  // namespace velmora
