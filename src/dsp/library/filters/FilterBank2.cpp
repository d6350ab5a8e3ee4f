/*
 * Turns a filter type with its cutoff and resonance into coefficients and runs samples through
 * them one at a time. CoefficientsFor reads the tables of the current rate, and Tick, instantiated
 * by type number, applies the result to five state words that the types share under different
 * layouts. The second half fills those tables: the constructor computes the sines and cutoff
 * curves, and FillBiquads later designs the packed biquads from the unscaled curve. Entries are
 * laid out by resonance first, then cutoff, and reader and writer must agree on that.
 */
#include "dsp/library/filters/FilterBank2.h"

#include <array>
#include <cmath>
#include <numbers>

#include "dsp/library/filters/FilterBankSteps.h"

namespace velmora {

namespace {

constexpr int32_t kBank2Steps = kFilterBank2BiquadSteps;

// What one sample needs of cutoff and resonance, computed once per block
// at steady controls and per sample while they glide.
struct TBank2Coefficients {
  // Cutoff as a fraction of half the sample rate, at most 1, taken from RateCutoff.
  float mF = 0.0f;
  float mFeedback = 0.0f;
  TTableBiquad mEntry = {};
  // Divides only the peaking type's output; it stays 1 for the others.
  float mDivisor = 1.0f;
  float mIncrement = 0.0f;
  float mCutoff = 0.0f;
  float mResonance = 0.0f;
  bool mLimit = true;
  const float* mpSine = nullptr;
  FilterBankSteps::TBellCoefficients mBell;
};

// The bank's per-type steps, for the shared kernels; the flag limits the
// ladder's output.
struct TBank2 {
  using TTables = TFilterBank2Tables;
  static TBank2Coefficients CoefficientsFor(const TTables& tables, int32_t type, float cutoff,
                                            float resonance, bool limit);
  template <int32_t kType>
  static float Tick(const TBank2Coefficients& c, float x, float* s);
};

// Cutoff and resonance must lie in 0..127, because they become table indices without a check: 127
// gives 1023 and 255, the last entries. A cutoff of 64 gives 515.5, entry 516, in the cutoff table
// and 128.5, step 129, in the biquads.
TBank2Coefficients TBank2::CoefficientsFor(const TTables& tables, int32_t type, float cutoff,
                                           float resonance, bool limit) {
  TBank2Coefficients c;
  c.mLimit = limit;
  c.mCutoff = cutoff;
  c.mResonance = resonance;
  c.mF = tables.RateCutoff()[FilterBankSteps::Nearest(double(cutoff) / 127.0 * 1023.0)];
  const int32_t jc = FilterBankSteps::Nearest(double(cutoff) / 127.0 * 255.0);
  const int32_t jr = FilterBankSteps::Nearest(double(resonance) / 127.0 * 255.0);
  switch (type) {
    case TFilterBank2::kLowPass2x2Pole:
    case TFilterBank2::kLowPass2Pole:
    case TFilterBank2::kHighPass2x2Pole:
    case TFilterBank2::kHighPass2Pole: {
      // With mF 0.5 and resonance 64 the feedback is (2 + 1) x 64 / 128 = 1.5. The fixed value
      // below g = 0.01 avoids a division by zero: at a rate of 22050 Hz the upper cutoffs reach mF
      // = 1, while at 44100 Hz mF stops near 0.817.
      const float g = 1.0f - c.mF;
      // The resonance is divided by 128 here, not 127.
      c.mFeedback = g >= 0.01f ? (1.0f / g + 1.0f) * resonance / 128.0f : 1.0f;
      break;
    }
    case TFilterBank2::kLowPassBiquad:
      c.mEntry = tables.BiquadEntry(TFilterBank2Table::kLowPass, jr, jc);
      break;
    case TFilterBank2::kBandReject:
      c.mEntry = tables.BiquadEntry(TFilterBank2Table::kBandReject, jr, jc);
      break;
    case TFilterBank2::kBandPass:
      c.mEntry = tables.BiquadEntry(TFilterBank2Table::kBandPass, jr, jc);
      break;
    case TFilterBank2::kEqPeaking:
      c.mEntry = tables.BiquadEntry(TFilterBank2Table::kPeaking, jr, jc);
      // Resonance 40 gives 10^1 = 10. Tick divides by this after the history is stored, so the
      // recursion runs on the undivided signal.
      c.mDivisor = float(std::pow(10.0, double(resonance) * 0.025));
      break;
    case TFilterBank2::kEqMinus15:
    case TFilterBank2::kEqMinus6:
    case TFilterBank2::kEqPlus6:
    case TFilterBank2::kEqPlus15: {
      // A straight line instead of the power curve: at 44100 Hz cutoff 127 gives 16532 Hz. Only
      // the slope is scaled by the rate ratio, not the 320, and low rates can reach the 22050 cap.
      float fc = tables.RateRatio() * cutoff * 127.65625f + 320.0f;
      if (fc > 22050.0f) fc = 22050.0f;
      const float q = resonance / 127.0f;
      // The floor of 0.01 keeps resonance 0 from passing a Q of zero. The last argument numbers
      // the four equaliser types 0 to 3, so their enum values must stay consecutive.
      c.mBell = FilterBankSteps::BellCoefficients(fc, q > 0.01f ? q : 0.01f,
                                                  type - TFilterBank2::kEqMinus15);
      break;
    }
    case TFilterBank2::kDistortionLow:
    case TFilterBank2::kDistortionMid:
    case TFilterBank2::kDistortionHigh:
    case TFilterBank2::kDistortion: {
      // The same feedback form as the two-pole types, but a constant per distortion type replaces
      // the resonance, which is left free to set the amount of shaping in Tick.
      const float g = 1.0f - c.mF;
      c.mFeedback =
          g >= 0.1f ? (1.0f / g + 1.0f) *
                          FilterBankSteps::kDistortionFeedback[type - TFilterBank2::kDistortionLow]
                    : 10.0f;
      break;
    }
    case TFilterBank2::kRingMod:
      // Resonance 64 and cutoff 127 give 8 x 1 = 8 at 44100 Hz and 4 at 88200 Hz, so the advance
      // per second does not depend on the rate.
      c.mIncrement = resonance * 0.125f * cutoff / 127.0f * tables.RateRatio();
      c.mpSine = tables.Sine();
      break;
    default: break;
  }
  return c;
}

// The four-stage ladder; returns the last stage, kept in s4.
inline float Bank2Ladder(const TBank2Coefficients& c, float x, float* s) {
  // For mF 0.5 this gives t 0.5, p 0.7 and k 0.4, and at full resonance q is 1.475.
  const float t = 1.0f - c.mF;
  const float p = c.mF * 0.8f * t + c.mF;
  const float k = 2.0f * p - 1.0f;
  const float q = (((t * 5.6f - 1.0f) * t + 1.0f) * (t * 0.5f) + 1.0f) * c.mResonance / 127.0f;
  // Scales the input down so that 32768 becomes about 0.0049; callers multiply by 6665536, the
  // inverse, to undo it. The feedback uses the previous sample's output from s[4].
  const float in = x * 1.5002544e-7f - q * s[4];
  const float new1 = (in + s[0]) * p - s[1] * k;
  const float new2 = (new1 + s[1]) * p - s[2] * k;
  const float new3 = (new2 + s[2]) * p - s[3] * k;
  const float new4 = (new3 + s[3]) * p - s[4] * k;
  // The stages need the previous sample's values, so the state is overwritten only after all four
  // are computed.
  s[0] = in;
  s[1] = new1;
  s[2] = new2;
  s[3] = new3;
  const double wide = new4;
  float y = float(wide - wide * wide * wide * 0.1666666666);
  // The limited value is also what gets stored, so the limit acts on the feedback as well as on
  // the output. Scaled back, 0.02 is about 133000, four times full scale.
  if (c.mLimit) y = y < -0.02f ? -0.02f : (y > 0.02f ? 0.02f : y);
  s[4] = y;
  return y;
}

template <int32_t kType>
float TBank2::Tick(const TBank2Coefficients& c, float x, float* s) {
  if constexpr (kType == TFilterBank2::kLowPass2Pole) {
    return FilterBankSteps::TwoPole(x, c.mF, c.mFeedback, s + 1);
  } else if constexpr (kType == TFilterBank2::kLowPass2x2Pole) {
    const float y1 = FilterBankSteps::TwoPole(x, c.mF, c.mFeedback, s + 1);
    // The second pass continues on the same state words as the first, so this is not a cascade of
    // two independent filters; giving it its own memory would change the sound.
    return FilterBankSteps::TwoPole(y1, c.mF, c.mFeedback, s + 1);
  } else if constexpr (kType == TFilterBank2::kHighPass2Pole) {
    return x - FilterBankSteps::TwoPole(x, c.mF, c.mFeedback, s + 1);
  } else if constexpr (kType == TFilterBank2::kHighPass2x2Pole) {
    const float h = x - FilterBankSteps::TwoPole(x, c.mF, c.mFeedback, s + 1);
    return h - FilterBankSteps::TwoPole(h, c.mF, c.mFeedback, s + 1);
  } else if constexpr (kType == TFilterBank2::kLowPassBiquad ||
                       kType == TFilterBank2::kBandReject || kType == TFilterBank2::kBandPass) {
    const float y = FilterBankSteps::TableBiquad(c.mEntry.data(), x, s + 1);
    // The output is computed from the old history first; only then does the new pair move in.
    FilterBankSteps::ShiftBiquad(x, y, s + 1);
    return y;
  } else if constexpr (kType == TFilterBank2::kEqPeaking) {
    float y = FilterBankSteps::TableBiquad(c.mEntry.data(), x, s + 1);
    y = y < -2147483648.0f ? -2147483648.0f : (y > 2147483648.0f ? 2147483648.0f : y);
    FilterBankSteps::ShiftBiquad(x, y, s + 1);
    return y / c.mDivisor;
  } else if constexpr (kType == TFilterBank2::kLowPassMoog) {
    return Bank2Ladder(c, x, s) * 6665536.0f;
  } else if constexpr (kType == TFilterBank2::kHighPassMoog) {
    return x - Bank2Ladder(c, x, s) * 6665536.0f;
  } else if constexpr (kType == TFilterBank2::kLowPassSingle) {
    const float d = x - s[1];
    // Moves by 1 / (128 - cutoff) of the distance: all of it at cutoff 127, 1/128 at cutoff 0.
    // Once the state is within one unit of the input it holds still. Resonance has no effect here.
    if (d > 1.0f || d < -1.0f) s[1] = d / (128.0f - c.mCutoff) + s[1];
    return s[1];
  } else if constexpr (kType >= TFilterBank2::kEqMinus15 && kType <= TFilterBank2::kEqPlus15) {
    return FilterBankSteps::Bell(c.mBell, x, s + 1);
  } else if constexpr (kType >= TFilterBank2::kDistortionLow &&
                       kType <= TFilterBank2::kDistortion) {
    const float y = FilterBankSteps::TwoPole(x, c.mF, c.mFeedback, s + 1);
    // The shaper keeps its state from s[3] on, apart from the two-pole's at s[1].
    return FilterBankSteps::ShapeAndBlock(y, c.mResonance, s + 3);
  } else if constexpr (kType == TFilterBank2::kRingMod) {
    return FilterBankSteps::Modulate(x, c.mIncrement, s + 1, c.mpSine);
  } else {
    return x;
  }
}

constexpr auto kBank2Kernels = FilterBankSteps::MakeKernels<TBank2, TFilterBank2::kLowPassSingle>(
    std::make_integer_sequence<int32_t, TFilterBank2::kNumTypes>());

// Indexed by type number, so the order must follow TType.
constexpr const char* kBank2TypeNames[TFilterBank2::kNumTypes] = {
    "None",        "LP 2x2 Pole", "LP 2 Pole", "LP Biquad",   "LP Moog",   "LP Single",
    "HP 2x2 Pole", "HP 2 Pole",   "HP Moog",   "Band Reject", "Band Pass", "EQ -15 dB",
    "EQ -6 dB",    "EQ +6 dB",    "EQ +15 dB", "EQ Peaking",  "Dist. Low", "Dist. Mid",
    "Dist. High",  "Dist.",       "RingMod"};

// Built at load time, before any bank can process.
const TFilterBank2Tables& kBank2StartUpTables = TFilterBank2Tables::Default();

bool IsBank2Type(int32_t type) { return type > 0 && type < TFilterBank2::kNumTypes; }

}  // namespace

int32_t FilterBank2Nearest(double value) { return FilterBankSteps::Nearest(value); }

// The types use the same words at different scales: the ladder stores values near 0.005 where the
// single pole stores full-scale samples, so old contents would mean something else to a new type.
void TFilterBank2::SetType(int32_t type) {
  if (type != mType) {
    Reset();
    mType = type;
  }
}

// A specialisation must be declared before the first use that would instantiate the general
// template, so it stands ahead of the explicit instantiation below.
template <>
struct FilterBankSteps::TBankKernels<TFilterBank2> {
  static constexpr const auto& kTable = kBank2Kernels;
};

template class TFilterBankCore<TFilterBank2, 5, TFilterBank2Tables>;

TFilterBank2Tables::TFilterBank2Tables(int32_t rate)
    : TRateTableSet(rate), mRateRatio(44100.0f / float(rate)) {
  FilterBankSteps::FillDegreeSines(mSine);
  for (int32_t i = 0; i < kFilterBank2CutoffTableSize; ++i) {
    const float f =
        float(std::pow((double(i) * 127.0 / 1023.0) / 127.0, 1.7) * 18000.0 + 20.0);
    mReferenceCutoff[i] = f / 22050.0f;
    // The top entry, 18020 Hz, is 0.817 at 44100 Hz; at 22050 Hz it would be 1.63 and is held at
    // 1.
    const float scaled = mReferenceCutoff[i] * mRateRatio;
    mRateCutoff[i] = scaled < 1.0f ? scaled : 1.0f;
  }
}

void TFilterBank2Tables::BuildBiquads() {
  mBiquads.Build(kBiquadFloats, [this](float* entries) { return FillBiquads(entries); });
}

bool TFilterBank2Tables::FillBiquads(float* entries) const {
  bool exact = true;
  const double rate = double(Rate());
  const double ratio = mRateRatio;
  // Stays 10 Hz below half the rate, so the angles remain under pi and their sines positive. At
  // 44100 Hz the limit is 22040 Hz, above the whole curve; at 22050 Hz it is 11015 Hz and cuts the
  // top.
  const double fmax = rate * 0.5 - 10.0;
  const auto clampHz = [fmax](double hz) { return hz < 0.0 ? 0.0 : (hz > fmax ? fmax : hz); };
  std::array<FilterBankSteps::TTableStep, kBank2Steps> steps;
  for (int32_t m = 0; m < kBank2Steps; ++m) {
    // Depends on resonance alone, so it is computed 256 times here instead of once per table cell.
    steps[size_t(m)] = FilterBankSteps::TableStep(m * 127.0 / 255.0);
  }
  for (int32_t k = 0; k < kBank2Steps; ++k) {
    const double o = k * 127.0 / 255.0;
    const double peakHz =
        clampHz(mReferenceCutoff[FilterBankSteps::Nearest(o / 127.0 * 1023.0)] * 22050.0);
    // 1018.9724 is 126.5 / 127 x 1023, so step 255 reads entry 1019, the same as step 254, instead
    // of 1023. The peaking table has no such cap.
    const double position = o > 126.5 ? 1018.9724 : o / 127.0 * 1023.0;
    const double hz = clampHz(mReferenceCutoff[FilterBankSteps::Nearest(position)] * 22050.0);
    // At the first step band reject uses entry 1, about 20.14 Hz, where the others use 20 Hz.
    const double rejectHz = k == 0 ? mReferenceCutoff[1] * 22050.0 : hz;

    const double peakW0 = peakHz * 2.0 * std::numbers::pi / rate;
    const double peakSn = std::sin(peakW0), peakCs = std::cos(peakW0);
    // This constant is 2 pi rounded to float, unlike the double used for peaking; exchanging them
    // alters the low digits of the entries.
    const double w0 = hz * 6.2831855 / rate;
    const double sn = std::sin(w0), cs = std::cos(w0);
    const double rejectW0 = rejectHz * 6.2831855 / rate;
    const double rejectSn = std::sin(rejectW0), rejectCs = std::cos(rejectW0);

    for (int32_t m = 0; m < kBank2Steps; ++m) {
      float full[PackedBiquads::kFormCount][5];
      const auto entry = [&full](TFilterBank2Table table) { return full[int32_t(table)]; };
      const double r = m * 127.0 / 255.0;
      const FilterBankSteps::TTableStep& step = steps[size_t(m)];
      const double shape = step.mShape;
      FilterBankSteps::StorePeakingEntry(entry(TFilterBank2Table::kPeaking), peakW0, peakSn, peakCs,
                                         step);

      const double d = (o + 70.0) * r / 197.0 / 127.0;
      // Taking alpha as sin / 2Q, Q is 75 d^4 + 0.05: 0.05 at resonance 0, and about 75 with both
      // controls full, where d is 1. The 0.1 keeps the divisor above zero.
      const double lowAlpha = sn / (150.0 * std::pow(d, 4.0) + 0.1);
      // Zeroes both feedback terms of the low-pass and band-pass entries at the first cutoff step.
      const double lowA12 = k == 0 ? 0.0 : 1.0;
      FilterBankSteps::StoreTableEntry(entry(TFilterBank2Table::kLowPass), (1.0 - cs) / 2.0,
                                       1.0 - cs, (1.0 - cs) / 2.0, 1.0 + lowAlpha,
                                       -2.0 * cs * lowA12, (1.0 - lowAlpha) * lowA12);

      const double bandAlpha = FilterBankSteps::TableAlpha(w0, sn, shape * ratio);
      FilterBankSteps::StoreTableEntry(entry(TFilterBank2Table::kBandPass), bandAlpha, 0.0,
                                       -bandAlpha, 1.0 + bandAlpha, -2.0 * cs * lowA12,
                                       (1.0 - bandAlpha) * lowA12);

      // Above the first cutoff both band entries have the same frequency.
      const double rejectAlpha =
          k == 0 ? FilterBankSteps::TableAlpha(rejectW0, rejectSn, shape * ratio) : bandAlpha;
      FilterBankSteps::StoreBandRejectEntry(entry(TFilterBank2Table::kBandReject), rejectAlpha,
                                            rejectCs);
      for (int32_t table = 0; table < PackedBiquads::kFormCount; ++table) {
        // The &= does not short-circuit, so packing goes on after an inexact entry and the table
        // is still filled completely.
        exact &= PackedBiquads::Pack(table, full[table],
                                     entries + KeptAt(TFilterBank2Table(table), m, k));
      }
    }
  }
  return exact;
}

TString FilterBank2TypeName(int32_t type) {
  return type >= 0 && type < TFilterBank2::kNumTypes ? TString(kBank2TypeNames[type]) : TString();
}

TList<TString> FilterBank2TypeNames() {
  TList<TString> names;
  for (const char* name : kBank2TypeNames) names.Append(TString(name));
  return names;
}

// Out-of-range numbers go to 0, not to the nearest valid type: 21 gives 0, not 20.
int32_t ClampFilterBank2Type(int32_t type) { return IsBank2Type(type) ? type : 0; }

}  // namespace velmora
