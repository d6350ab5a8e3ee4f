/*
 * Measures two reverberators from the outside: TOstrelVerb, which works on one buffer, and
 * TOstrelVerb2, which works on a left and right pair. Factory helpers build them with the dry
 * signal off, and small adapters make either look like a one-channel process, so that the same
 * impulse response code serves both. From those responses the tests read the first arrival and the
 * reverberation time, while sines give the tone shaping by gain and phase. The other tests check
 * delays, clamping, unknown rooms and resets through the getters and by exact comparison of
 * buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/Reverbs.h"

namespace velmora {

namespace {

using DspTest::kPi;

// The reverbs are large; they live on the heap as their owners keep them.
TPtr<TOstrelVerb> MakeOstrelVerb(int32_t rate, int32_t room, bool stereoSet) {
  // The room has to be chosen here, since without a known one Process does nothing. With the dry
  // gain at 0 the buffer ends up holding the wet signal alone, and 4999 is the highest damping
  // index, where larger values are clamped.
  TPtr<TOstrelVerb> reverb(new TOstrelVerb(rate));
  reverb->SetRoomType(room, stereoSet);
  reverb->SetInputGain(1.0f);
  reverb->SetDryGain(0.0f);
  reverb->SetDamping(4999);
  return reverb;
}

TPtr<TOstrelVerb2> MakeOstrelVerb2(int32_t rate) {
  TPtr<TOstrelVerb2> reverb(new TOstrelVerb2(rate));
  reverb->SetWidth(0.5f);
  // Current and target are set together, so no glide from the initial mix leaks dry signal into
  // the first samples.
  reverb->DryRamp()->SetCurrentAndTarget(0.0f);
  reverb->WetRamp()->SetCurrentAndTarget(1.0f);
  reverb->SetDamping(4999);
  return reverb;
}

// A one-channel view of both cores: the mono core, or one side of the
// stereo core fed on both inputs.
using TProcess = std::function<void(float*, int32_t)>;

// The returned function holds a bare reference, so the reverb must outlive it. The sum that
// Process reports is not needed and is dropped.
TProcess MonoProcess(TOstrelVerb& reverb) {
  return [&reverb](float* buffer, int32_t frames) {
    float sum = 0.0f;
    reverb.Process(buffer, frames, &sum);
  };
}

TProcess StereoProcess(TOstrelVerb2& reverb, int32_t channel) {
  return [&reverb, channel](float* buffer, int32_t frames) {
    // The copy is taken before processing, because Process overwrites its buffers. Both inputs
    // then carry the same signal, and only the chosen channel's output lands in the caller's
    // buffer.
    std::vector<float> other(buffer, buffer + frames);
    float sums[2];
    if (channel == 0)
      reverb.Process(buffer, other.data(), frames, &sums[0], &sums[1]);
    else
      reverb.Process(other.data(), buffer, frames, &sums[0], &sums[1]);
  };
}

std::vector<float> ImpulseResponse(const TProcess& process, int32_t frames) {
  std::vector<float> response(static_cast<size_t>(frames), 0.0f);
  response[0] = 1000.0f;
  // Blocks of 512 keep the reverb running across calls as it would in playback; the last one is
  // cut to what is left, 272 samples when 176400 are asked for.
  for (int32_t done = 0; done < frames; done += 512)
    process(response.data() + done, std::min(512, frames - done));
  return response;
}

TEST(OstrelVerb, DelaysFollowTheRoomAndTheRate) {
  TPtr<TOstrelVerb> mono = MakeOstrelVerb(44100, 2, false);
  TPtr<TOstrelVerb> stereo = MakeOstrelVerb(44100, 2, true);
  EXPECT_EQ(mono->CombCount(), 6);
  EXPECT_EQ(mono->AllpassCount(), 6);
  // The stereo set makes the same comb 57 samples longer than the mono set, so two reverbs with
  // one room but different sets do not sound alike.
  EXPECT_EQ(mono->CombDelay(5), 4350);
  EXPECT_EQ(stereo->CombDelay(5), 4407);
  for (int32_t i = 0; i < 5; ++i) EXPECT_LT(mono->CombDelay(i), 4350) << i;

  const TPtr<TOstrelVerb2> reverb2 = MakeOstrelVerb2(48000);
  // The two channels have different allpass lengths, which keeps their tails apart even when both
  // get the same input.
  EXPECT_EQ(reverb2->Channel(0).mAllpasses[5].Delay(), 521);
  EXPECT_EQ(reverb2->Channel(1).mAllpasses[5].Delay(), 613);
}

TEST(OstrelVerb, NothingIsProcessedWithoutAKnownRoom) {
  TPtr<TOstrelVerb> reverb(new TOstrelVerb(44100));
  reverb->SetInputGain(1.0f);
  reverb->SetDryGain(0.5f);
  const std::vector<float> input = DspTest::Noise(256, 1, 1000.0f);
  std::vector<float> buffer = input;
  // An arbitrary start value: if it is still 3 afterwards, Process has left the sum alone. The dry
  // gain of 0.5 must not reach the buffer either.
  float sum = 3.0f;
  reverb->Process(buffer.data(), 256, &sum);
  EXPECT_EQ(buffer, input);
  EXPECT_EQ(sum, 3.0f);

  // An unknown number is stored and reported, and combs are set up, but processing stays off. The
  // comb length is cut to whole samples: 0.05175 * 44100 is 2282.175, so 2282.
  reverb->SetRoomType(5, false);
  EXPECT_EQ(reverb->RoomType(), 5);
  EXPECT_EQ(reverb->CombCount(), 3);
  EXPECT_EQ(reverb->CombDelay(0), int32_t(0.05175f * 44100.0f));
  reverb->Process(buffer.data(), 256, &sum);
  EXPECT_EQ(buffer, input);
  EXPECT_EQ(sum, 3.0f);
}

TEST(OstrelVerb, DampingBelowTenHertzLeavesTheDrySignalAlone) {
  const std::vector<float> input = DspTest::Noise(4096, 2, 1000.0f);
  TPtr<TOstrelVerb> reverb = MakeOstrelVerb(44100, 2, false);
  reverb->SetDamping(9);
  reverb->SetDryGain(0.75f);
  // A coefficient of exactly zero lets no wet signal through, so the output can be compared bit
  // for bit with the scaled input.
  EXPECT_EQ(reverb->DampingCoefficient(9), 0.0f);
  std::vector<float> buffer = input;
  float sum = 0.0f;
  reverb->Process(buffer.data(), 4096, &sum);
  for (size_t n = 0; n < input.size(); ++n) ASSERT_EQ(buffer[n], 0.75f * input[n]) << n;

  TPtr<TOstrelVerb2> reverb2 = MakeOstrelVerb2(44100);
  reverb2->SetDamping(5);
  // The factory turned the dry signal off; here it is at full gain, and with nothing wet added
  // both channels must return their input unchanged.
  reverb2->DryRamp()->SetCurrentAndTarget(1.0f);
  std::vector<float> left = input, right = input;
  float sums[2];
  reverb2->Process(left.data(), right.data(), 4096, &sums[0], &sums[1]);
  EXPECT_EQ(left, input);
  EXPECT_EQ(right, input);
}

TEST(OstrelVerb, SettersOfTheStereoCore) {
  TPtr<TOstrelVerb2> reverb(new TOstrelVerb2(44100));
  reverb->SetWidth(1.0f);
  // The setting is not the factor itself: full width gives 0.75, while the checks below use 0.5 as
  // the setting at which the channels do not mix.
  EXPECT_EQ(reverb->WidthFactor(), 0.75f);
  reverb->SetColor(1.0f);
  EXPECT_EQ(reverb->ColorGainDb(), 8.0f);
  EXPECT_EQ(reverb->ColorFrequency(), 3000.0f);
  reverb->SetPanning(0.0f);
  // The pan law keeps the power constant: hard left puts root 2 on one side and 0 on the other,
  // the centre 1 on both, and the squares add up to 2 either way.
  EXPECT_FLOAT_EQ(reverb->PanLeftRamp()->mTarget, std::sqrt(2.0f));
  EXPECT_EQ(reverb->PanRightRamp()->mTarget, 0.0f);
  reverb->SetPanning(0.5f);
  EXPECT_FLOAT_EQ(reverb->PanLeftRamp()->mTarget, 1.0f);
  EXPECT_FLOAT_EQ(reverb->PanRightRamp()->mTarget, 1.0f);

  // Width 0.5 is the identity: left and right stay apart.
  TPtr<TOstrelVerb2> apart = MakeOstrelVerb2(44100);
  std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
  left[0] = 1000.0f;
  float sums[2];
  apart->Process(left.data(), right.data(), 4096, &sums[0], &sums[1]);
  TPtr<TOstrelVerb2> alone = MakeOstrelVerb2(44100);
  std::vector<float> leftAlone(4096, 0.0f), silent(4096, 0.0f);
  leftAlone[0] = 1000.0f;
  // Two fresh reverbs with the same impulse on the left give the same left output, and the right
  // sum stays exactly 0, so nothing crosses over from the left input.
  alone->Process(leftAlone.data(), silent.data(), 4096, &sums[0], &sums[1]);
  EXPECT_EQ(left, leftAlone);
  EXPECT_EQ(sums[1], 0.0f);
}

TEST(OstrelVerb, TheFirstWetSampleArrivesAfterPreDelayAndShortestComb) {
  struct Case {
    const char* mName;
    std::function<TProcess()> mMake;
    int32_t mExpected;
  };
  // The process functions hold only references to the reverbs, so these vectors keep all of them
  // until the loop at the end has run.
  std::vector<TPtr<TOstrelVerb>> monos;
  std::vector<TPtr<TOstrelVerb2>> stereos;
  std::vector<Case> cases;
  for (int32_t room = 0; room < 3; ++room)
    for (bool stereoSet : {false, true}) {
      TPtr<TOstrelVerb> reverb = MakeOstrelVerb(44100, room, stereoSet);
      reverb->SetPreDelay(10);
      // The minimum is searched because the mono core's combs are not taken to be sorted; the
      // stereo cases below go by their first comb.
      int32_t shortest = reverb->CombDelay(0);
      for (int32_t i = 1; i < reverb->CombCount(); ++i)
        shortest = std::min(shortest, reverb->CombDelay(i));
      monos.push_back(reverb);
      // The expected index is a sum of delays: 10 ms of pre-delay at 44.1 kHz are 441 samples, and
      // the shortest comb comes on top.
      cases.push_back({"mono core", [reverb] { return MonoProcess(*reverb); }, 441 + shortest});
    }
  for (int32_t channel = 0; channel < 2; ++channel) {
    TPtr<TOstrelVerb2> reverb = MakeOstrelVerb2(44100);
    reverb->SetPreDelay(10);
    EXPECT_EQ(reverb->PreDelaySamples(), 441);
    stereos.push_back(reverb);
    cases.push_back({"stereo core", [reverb, channel] { return StereoProcess(*reverb, channel); },
                     441 + reverb->Channel(channel).mCombs[0].Delay()});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<float> response = ImpulseResponse(cases[i].mMake(), 8192);
    // Comparing with exact zero is sound here: the dry signal is off and the response starts as an
    // impulse followed by zeros, so the first non-zero value is the first echo.
    const auto first =
        std::find_if(response.begin(), response.end(), [](float v) { return v != 0.0f; });
    EXPECT_EQ(first - response.begin(), cases[i].mExpected) << cases[i].mName << " " << i;
  }
}

// A fourth-order octave band around the centre (two band-pass biquads) in
// double.
std::vector<double> OctaveBand(const std::vector<float>& x, double centre, double rate) {
  const double w = 2.0 * kPi * centre / rate;
  // The divisor is 2Q with Q at root 2, which is the quality of a band one octave wide. With b0
  // equal to alpha and no b1 the centre keeps a gain of 1.
  const double alpha = std::sin(w) / (2.0 * std::sqrt(2.0));
  const double a0 = 1.0 + alpha, a1 = -2.0 * std::cos(w), a2 = 1.0 - alpha;
  const double b0 = alpha, b2 = -alpha;
  std::vector<double> y(x.begin(), x.end());
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass starts from silence and filters the output of the one before in place, so the two
    // second-order sections add up to a fourth-order band.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : y) {
      const double out = (b0 * v + b2 * x2 - a1 * y1 - a2 * y2) / a0;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = out;
      v = out;
    }
  }
  return y;
}

// Reverberation time by Schroeder's backward integration, from the slope
// between -5 and -25 dB.
double ReverberationTime(const std::vector<double>& h, double rate) {
  std::vector<double> energy(h.size());
  double sum = 0.0;
  // Runs from the last sample to the first; testing before decrementing keeps the unsigned index
  // from wrapping below 0. Each entry ends up as the energy from that sample to the end, so the
  // curve can only fall.
  for (size_t n = h.size(); n-- > 0;) {
    sum += h[n] * h[n];
    energy[n] = sum;
  }
  std::vector<double> t, level;
  for (size_t n = 0; n < h.size(); ++n) {
    const double db = 10.0 * std::log10(energy[n] / energy[0]);
    // The window skips the early echoes above -5 dB and the end of the recording, where the curve
    // drops too fast because the tail is cut off. It also drops entries whose energy is 0, since
    // their level is minus infinity.
    if (db <= -5.0 && db >= -25.0) {
      t.push_back(double(n) / rate);
      level.push_back(db);
    }
  }
  const double count = double(t.size());
  double st = 0, sl = 0, stt = 0, stl = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    st += t[i];
    sl += level[i];
    stt += t[i] * t[i];
    stl += t[i] * level[i];
  }
  // The slope of the least-squares line in dB per second; extending it to a fall of 60 dB gives
  // the time. A slope of -30 dB/s means 2 s.
  const double slope = (count * stl - st * sl) / (count * stt - st * st);
  return -60.0 / slope;
}

TEST(OstrelVerb, ReverberationTimeFollowsTheDecayIndex) {
  // Four seconds are twice the expected time, so the cut end of the response lies far below the
  // levels used for the slope.
  const int32_t rate = 44100, frames = rate * 4;
  auto check = [&](const TProcess& process, const std::string& what) {
    const std::vector<float> response = ImpulseResponse(process, frames);
    const double rt = ReverberationTime(OctaveBand(response, 250.0, rate), rate);
    EXPECT_NEAR(rt, 2.0, 0.3) << what;
  };
  for (int32_t room = 0; room < 3; ++room)
    for (bool stereoSet : {false, true}) {
      TPtr<TOstrelVerb> reverb = MakeOstrelVerb(rate, room, stereoSet);
      // Index 19 has to give about 2 s in every room and comb set, although their delay lengths
      // differ; the feedback must therefore make up for the length of each comb.
      reverb->SetDecay(19);
      check(MonoProcess(*reverb),
            "room " + std::to_string(room) + (stereoSet ? " stereo" : " mono"));
    }
  for (int32_t channel = 0; channel < 2; ++channel) {
    TPtr<TOstrelVerb2> reverb = MakeOstrelVerb2(rate);
    reverb->SetDecay(19);
    check(StereoProcess(*reverb, channel), "stereo core channel " + std::to_string(channel));
  }
}

// The left output's complex amplitude at a sine's frequency once the
// shortest decay has settled.
std::complex<double> WetSine(TOstrelVerb2& reverb, double frequency, double rate) {
  // Half a second is measured, in which each frequency the test uses completes whole cycles, 20 at
  // 40 Hz and 875 at 1750 Hz, so the sum below is not blurred by a broken cycle.
  const int32_t settle = int32_t(rate) / 2, measure = int32_t(rate) / 2;
  std::vector<float> left(static_cast<size_t>(settle + measure)), right;
  for (size_t n = 0; n < left.size(); ++n)
    left[n] = float(1000.0 * std::sin(2.0 * kPi * frequency * double(n) / rate));
  right = left;
  float sums[2];
  for (int32_t done = 0; done < settle + measure; done += 512) {
    const int32_t frames = std::min(512, settle + measure - done);
    reverb.Process(left.data() + done, right.data() + done, frames, &sums[0], &sums[1]);
  }
  std::complex<double> sum = 0.0;
  for (int32_t n = settle; n < settle + measure; ++n)
    sum += double(left[size_t(n)]) * std::polar(1.0, -2.0 * kPi * frequency * n / rate);
  return sum;
}

TEST(OstrelVerb, ShelfCutAndColourMatchTheirDifferenceEquations) {
  const double rate = 44100.0;
  using TResponse = std::function<std::complex<double>(std::complex<double>)>;
  struct Case {
    const char* mName;
    std::function<void(TOstrelVerb2&)> mSet;
    TResponse mResponse;
  };
  const float pi = 3.14159265358979f;
  // The coefficients as the core computes them, in single precision.
  const float boostC = 2.0f * pi * 70.0f / 44100.0f,
              boostAmount = std::pow(10.0f, 6.0f / 20.0f) - 1.0f;
  // The corner moves with the cut: -6 dB is a gain of 0.501, and 452 - 0.375 * 505 gives about 262
  // Hz.
  const float cutC =
      2.0f * pi * (452.0f - (std::pow(10.0f, -6.0f / 20.0f) - 0.1258f) * 505.0f) / 44100.0f;
  // These describe a band-pass tuned to 1750 Hz, the frequency used for a colour of 0.5. Its own
  // gain at the centre is 1, so with a = 2.512 added to the straight signal the peak is 3.512,
  // about 10.9 dB.
  const float t = std::tan(pi * 1750.0f / 44100.0f), t2 = t * t, d = 2.0f * (1.0f - 0.66f) * t;
  const float a = std::pow(10.0f, 8.0f / 20.0f);
  // Each entry pairs a setter with its formula; z1 is a delay of one sample at the tested
  // frequency. The formulas capture the coefficients above by reference, so they are usable only
  // inside this test.
  const Case cases[] = {
      {"boost", [](TOstrelVerb2& r) { r.SetLowGain(6.0f); },
       [&](std::complex<double> z1) {
         return 1.0 +
                double(boostAmount) * double(boostC) * z1 / (1.0 - (1.0 - double(boostC)) * z1);
       }},
      {"cut", [](TOstrelVerb2& r) { r.SetLowGain(-6.0f); },
       [&](std::complex<double> z1) {
         const double c = cutC;
         const std::complex<double> integrator = z1 / (1.0 - z1);
         return 1.0 / (1.0 + 2.0 * c * integrator + c * c * integrator / (1.0 - z1));
       }},
      {"colour", [](TOstrelVerb2& r) { r.SetColor(0.5f); },
       [&](std::complex<double> z1) {
         const std::complex<double> den = double(t2 + d + 1.0f) + double(2.0f * (t2 - 1.0f)) * z1 +
                                          double(t2 + 1.0f - d) * z1 * z1;
         return 1.0 + double(a) * double(d) * (1.0 - z1 * z1) / den;
       }},
  };
  for (double frequency : {40.0, 150.0, 700.0, 1750.0, 6000.0}) {
    TPtr<TOstrelVerb2> plain = MakeOstrelVerb2(int32_t(rate));
    // The same sine through an unshaped reverb. Dividing by it cancels the combs, allpasses and
    // pre-delay, and what remains is the tone shaping alone.
    const std::complex<double> reference = WetSine(*plain, frequency, rate);
    for (const Case& c : cases) {
      TPtr<TOstrelVerb2> shaped = MakeOstrelVerb2(int32_t(rate));
      c.mSet(*shaped);
      const std::complex<double> measured = WetSine(*shaped, frequency, rate) / reference;
      const std::complex<double> expected =
          c.mResponse(std::polar(1.0, -2.0 * kPi * frequency / rate));
      EXPECT_NEAR(20.0 * std::log10(std::abs(measured)), 20.0 * std::log10(std::abs(expected)),
                  0.02)
          << c.mName << " " << frequency;
      // The phase is taken from the quotient, not as a difference of two angles, so a pair on
      // either side of pi does not look like a full turn.
      EXPECT_NEAR(std::arg(measured / expected), 0.0, 0.005) << c.mName << " " << frequency;
    }
  }
}

TEST(OstrelVerb, DecayAndDampingStayInTheirTables) {
  const std::vector<float> input = DspTest::Noise(2048, 3, 1000.0f);
  // Each run builds its own reverb and starts from the same noise, so equal buffers mean equal
  // effective settings and no state carries over between runs.
  auto run = [&](int32_t decay, int32_t damping) {
    TPtr<TOstrelVerb> reverb = MakeOstrelVerb(44100, 1, false);
    reverb->SetDecay(decay);
    reverb->SetDamping(damping);
    std::vector<float> buffer = input;
    float sum = 0.0f;
    reverb->Process(buffer.data(), 2048, &sum);
    return buffer;
  };
  // Indices past the end act like the last entry: 98 for the decay and 4999 for the damping.
  // Below, negative ones act like 0.
  EXPECT_EQ(run(1000, 20000), run(98, 4999));
  EXPECT_EQ(run(-5, -3), run(0, 0));
}

// Every delay stays inside its ring at the highest rates (checked by
// AddressSanitizer too): the room gets a little smaller instead.
TEST(OstrelVerb, HighRatesAndLongPreDelaysKeepEveryDelayInItsRing) {
  for (int32_t rate : {176400, 192000}) {
    for (int32_t room = 0; room < 3; ++room)
      for (bool stereoSet : {false, true}) {
        TPtr<TOstrelVerb> reverb = MakeOstrelVerb(rate, room, stereoSet);
        // A pre-delay of 1000 asks for far more than the ring holds, so it is held at the ring
        // size minus one, the longest distance that does not wrap onto the write position.
        reverb->SetPreDelay(1000);
        EXPECT_EQ(reverb->PreDelay(), TOstrelVerb::kPreDelayRing - 1);
        for (int32_t i = 0; i < reverb->AllpassCount(); ++i)
          EXPECT_LE(reverb->AllpassDelay(i), TOstrelVerb::kAllpassRing - 1);
        for (int32_t i = 0; i < reverb->CombCount(); ++i)
          EXPECT_LE(reverb->CombDelay(i), TOstrelVerb::kCombRing - 1);
        // One second of noise in a single call, which is long enough to take the write positions
        // round their rings. A NaN or an infinity in the output would show in the sum.
        std::vector<float> buffer = DspTest::Noise(rate, 4, 1000.0f);
        float sum = 0.0f;
        reverb->Process(buffer.data(), rate, &sum);
        EXPECT_TRUE(std::isfinite(sum));
      }
    TPtr<TOstrelVerb2> reverb2 = MakeOstrelVerb2(rate);
    reverb2->SetPreDelay(1000);
    EXPECT_EQ(reverb2->PreDelaySamples(), TOstrelVerb2::kRing - 1);
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t i = 0; i < TOstrelVerb2::kAllpasses; ++i)
        EXPECT_LE(reverb2->Channel(c).mAllpasses[i].Delay(), TOstrelVerb2::kAllpassRing - 1);
    std::vector<float> left = DspTest::Noise(rate, 5, 1000.0f), right = left;
    float sums[2];
    reverb2->Process(left.data(), right.data(), rate, &sums[0], &sums[1]);
    EXPECT_TRUE(std::isfinite(sums[0]) && std::isfinite(sums[1]));
  }
}

TEST(OstrelVerb, AResetAboveNinetySixKilohertzKeepsTheRoomSize) {
  TPtr<TOstrelVerb2> reverb = MakeOstrelVerb2(44100);
  reverb->SetSampleRate(192000);
  // The reported rate stops at 96000, but the comb delay still follows the requested 192000:
  // 0.04175 * 192000 is about 8016 samples.
  EXPECT_EQ(reverb->SampleRate(), 96000);
  const int32_t comb = reverb->Channel(0).mCombs[0].Delay();
  EXPECT_EQ(comb, int32_t(0.04175f * 192000.0f));
  std::vector<float> left = DspTest::Noise(1000, 6, 1000.0f), right = left;
  float sums[2];
  reverb->Process(left.data(), right.data(), 1000, &sums[0], &sums[1]);
  reverb->Reset();
  // Reset must not derive the delays from the reported rate, which would halve this comb to about
  // 4008 samples. The damping has to match a reverb built at 192000 for the same reason.
  EXPECT_EQ(reverb->Channel(0).mCombs[0].Delay(), comb);
  EXPECT_EQ(reverb->DampingCoefficient(1000), TOstrelVerb2(192000).DampingCoefficient(1000));
  // And the reset clears: silence in, silence out.
  std::vector<float> silence(4096, 0.0f), silenceRight(4096, 0.0f);
  reverb->Process(silence.data(), silenceRight.data(), 4096, &sums[0], &sums[1]);
  EXPECT_EQ(sums[0], 0.0f);
  EXPECT_EQ(sums[1], 0.0f);
}

}  // namespace

}  // namespace velmora
