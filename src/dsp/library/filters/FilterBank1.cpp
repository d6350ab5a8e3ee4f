#include "dsp/library/filters/FilterBank1.h"

#include <array>
#include <cmath>
#include <numbers>

#include "dsp/library/filters/FilterBankSteps.h"

namespace velmora {

namespace {

constexpr int32_t kBank1Steps = kFilterBank1Steps;

// Built at load time, before any bank can process.
const TFilterBank1Tables& kBank1StartUpTables = TFilterBank1Tables::Default();

struct TBank1Coefficients {
  float mCutoff = 0.0f;
  float mResonance = 0.0f;
  int32_t mKc = 0;
  int32_t mKr = 0;
  float mF = 0.0f;
  float mFeedback = 0.0f;
  TTableBiquad mEntry = {};
  float mGain = 0.0f;
  float mLadderFeedback = 0.0f;
  const float* mpSine = nullptr;
  FilterBankSteps::TBellCoefficients mBell;
};

// The bank's per-type steps, for the shared kernels.
struct TBank1 {
  using TTables = TFilterBank1Tables;
  static TBank1Coefficients CoefficientsFor(const TTables& tables, int32_t type, float cutoff,
                                            float resonance, bool);
  template <int32_t kType>
  static float Tick(const TBank1Coefficients& c, float x, float* s);
};

TBank1Coefficients TBank1::CoefficientsFor(const TTables& tables, int32_t type, float cutoff,
                                           float resonance, bool) {
  TBank1Coefficients c;
  c.mCutoff = cutoff;
  c.mResonance = resonance;
  c.mKc = FilterBankSteps::Nearest(cutoff);
  c.mKr = FilterBankSteps::Nearest(resonance);
  switch (type) {
    case TFilterBank1::kLowPass12:
      c.mEntry = tables.BiquadEntry(TFilterBank1Table::kLowPass, c.mKc, c.mKr);
      break;
    case TFilterBank1::kBandReject:
      c.mEntry = tables.BiquadEntry(TFilterBank1Table::kBandReject, c.mKc, c.mKr);
      break;
    case TFilterBank1::kBandPass:
      c.mEntry = tables.BiquadEntry(TFilterBank1Table::kBandPass, c.mKc, c.mKr);
      break;
    case TFilterBank1::kPeakingEq:
      c.mEntry = tables.BiquadEntry(TFilterBank1Table::kPeaking, c.mKc, c.mKr);
      c.mGain = tables.Gain()[c.mKr];
      break;
    case TFilterBank1::kMoogLowPass:
    case TFilterBank1::kMoogHighPass: c.mLadderFeedback = tables.LadderFeedback()[c.mKc]; break;
    case TFilterBank1::kLowPass24:
    case TFilterBank1::kLowPass48:
    case TFilterBank1::kHighPass12:
    case TFilterBank1::kHighPass24:
      c.mF = tables.Step()[c.mKc];
      c.mFeedback = (1.0f / (1.0f - c.mF) + 1.0f) * float(c.mKr) / 128.0f;
      break;
    case TFilterBank1::kEqMinus15:
    case TFilterBank1::kEqMinus6:
    case TFilterBank1::kEqPlus6:
    case TFilterBank1::kEqPlus15: {
      float fc = cutoff * 127.65625f + 320.0f;
      if (fc > 22050.0f) fc = 22050.0f;
      const float q = resonance * 0.007874f;
      c.mBell = FilterBankSteps::BellCoefficients(fc, q > 0.01f ? q : 0.01f,
                                                  type - TFilterBank1::kEqMinus15);
      break;
    }
    case TFilterBank1::kDistortionLow:
    case TFilterBank1::kDistortionMid:
    case TFilterBank1::kDistortionHigh:
    case TFilterBank1::kDistortion:
      c.mF = tables.Step()[c.mKc];
      c.mFeedback = (1.0f / (1.0f - c.mF) + 1.0f) *
                    FilterBankSteps::kDistortionFeedback[type - TFilterBank1::kDistortionLow];
      break;
    case TFilterBank1::kAmplitudeMod:
      c.mF = resonance * 0.125f * tables.Step()[c.mKc];
      c.mpSine = tables.Sine();
      break;
    default: break;
  }
  return c;
}

// The ladder: four one-pole stages, each averaging its input with the
// previous one; returns the last stage (s6).
inline float Bank1Ladder(const TBank1Coefficients& c, float x, float* s) {
  const float h = (c.mCutoff + 1.0f) * 0.0090625f;
  const float feedback = c.mResonance * c.mLadderFeedback;
  const float h2 = h * h;
  const float in = (x - feedback * s[6]) * 0.35013f * h2 * h2;
  const float keep = 1.0f - h;
  s[3] = in + 0.3f * s[7] + keep * s[3];
  s[7] = in;
  s[4] = s[3] + 0.3f * s[8] + keep * s[4];
  s[8] = s[3];
  s[5] = s[4] + 0.3f * s[9] + keep * s[5];
  s[9] = s[4];
  s[6] = s[5] + 0.3f * s[10] + keep * s[6];
  s[10] = s[5];
  return s[6];
}

template <int32_t kType>
float TBank1::Tick(const TBank1Coefficients& c, float x, float* s) {
  if constexpr (kType == TFilterBank1::kLowPass12 || kType == TFilterBank1::kBandReject ||
                kType == TFilterBank1::kBandPass) {
    const float y = FilterBankSteps::TableBiquad(c.mEntry.data(), x, s + 11);
    FilterBankSteps::ShiftBiquad(x, y, s + 11);
    return y;
  } else if constexpr (kType == TFilterBank1::kPeakingEq) {
    float y = FilterBankSteps::TableBiquad(c.mEntry.data(), x, s + 11);
    y = y < -2147483648.0f ? -2147483648.0f : (y > 2147483648.0f ? 2147483648.0f : y);
    FilterBankSteps::ShiftBiquad(x, y, s + 11);
    return y * c.mGain;
  } else if constexpr (kType == TFilterBank1::kLowPass24 || kType == TFilterBank1::kLowPass48) {
    return FilterBankSteps::TwoPole(x, c.mF, c.mFeedback, s);
  } else if constexpr (kType == TFilterBank1::kHighPass12 || kType == TFilterBank1::kHighPass24) {
    return x - FilterBankSteps::TwoPole(x, c.mF, c.mFeedback, s);
  } else if constexpr (kType == TFilterBank1::kMoogLowPass) {
    return 2.0f * Bank1Ladder(c, x, s);
  } else if constexpr (kType == TFilterBank1::kMoogHighPass) {
    return x - 2.0f * Bank1Ladder(c, x, s);
  } else if constexpr (kType == TFilterBank1::kSinglePole) {
    const float d = x - s[0];
    const float divisor = 128.0f - c.mCutoff;
    if ((d > 1.0f || d < -1.0f) && divisor > 0.00001f) s[0] = d / divisor + s[0];
    return s[0];
  } else if constexpr (kType >= TFilterBank1::kEqMinus15 && kType <= TFilterBank1::kEqPlus15) {
    return FilterBankSteps::Bell(c.mBell, x + 1.0f, s);
  } else if constexpr (kType >= TFilterBank1::kDistortionLow &&
                       kType <= TFilterBank1::kDistortion) {
    const float y = FilterBankSteps::TwoPole(x, c.mF, c.mFeedback, s);
    return FilterBankSteps::ShapeAndBlock(y, c.mResonance, s + 13);
  } else if constexpr (kType == TFilterBank1::kAmplitudeMod) {
    return FilterBankSteps::Modulate(x, c.mF, s, c.mpSine);
  } else {
    return x;
  }
}

constexpr auto kBank1Kernels = FilterBankSteps::MakeKernels<TBank1, TFilterBank1::kSinglePole>(
    std::make_integer_sequence<int32_t, TFilterBank1::kNumTypes>());

constexpr const char* kBank1TypeNames[TFilterBank1::kNumTypes] = {
    "None",      "LP -12 dB",  "LP -24 dB",   "LP -48 dB", "Moog LP",    "Single Pole", "HP -12 dB",
    "HP -24 dB", "Moog HP",    "Band Reject", "Band Pass", "EQ -15 dB",  "EQ -6 dB",    "EQ +6 dB",
    "EQ +15 dB", "Peaking EQ", "Dist. Low",   "Dist. Mid", "Dist. High", "Dist.",       "AMod"};

}  // namespace

template <>
struct FilterBankSteps::TBankKernels<TFilterBank1> {
  static constexpr const auto& kTable = kBank1Kernels;
};

template class TFilterBankCore<TFilterBank1, 15, TFilterBank1Tables>;

TFilterBank1Tables::TFilterBank1Tables(int32_t rate) : TRateTableSet(rate) {
  for (int32_t i = 0; i < 130; ++i) {
    mStep[i] = float(i / 128.0);
    mGain[i] = float(1.0 / std::pow(10.0, i * 0.025));
    const double h = i * 0.0090625;
    mLadderFeedback[i] = float((1.0 - 0.15 * h * h) * 0.03124);
  }
  FilterBankSteps::FillDegreeSines(mSine);
}

void TFilterBank1Tables::BuildBiquads() {
  mBiquads.Build(kBiquadFloats, [this](float* entries) { return FillBiquads(entries); });
}

bool TFilterBank1Tables::FillBiquads(float* entries) const {
  bool exact = true;
  const double rate = double(Rate());
  const double fmax = rate * 0.5 - 10.0;
  const auto clampHz = [fmax](double hz) { return hz < 0.0 ? 0.0 : (hz > fmax ? fmax : hz); };
  std::array<FilterBankSteps::TTableStep, kBank1Steps> steps;
  for (int32_t k = 0; k < kBank1Steps; ++k) {
    steps[size_t(k)] = FilterBankSteps::TableStep(k);
  }
  for (int32_t i = 0; i < kBank1Steps; ++i) {
    const double peakW0 = clampHz(FilterBank1CutoffFrequency(i)) * 2.0 * std::numbers::pi / rate;
    const double peakSn = std::sin(peakW0), peakCs = std::cos(peakW0);
    const double hz = clampHz(FilterBank1CutoffFrequency(i == 127 ? 126 : i));
    const double w0 = hz * 6.2831855 / rate;
    const double sn = std::sin(w0), cs = std::cos(w0);
    const double rejectW0 = (i == 0 ? FilterBank1CutoffFrequency(1) : hz) * 6.2831855 / rate;
    const double rejectSn = std::sin(rejectW0), rejectCs = std::cos(rejectW0);
    for (int32_t k = 0; k < kBank1Steps; ++k) {
      float full[PackedBiquads::kFormCount][5];
      const auto entry = [&full](TFilterBank1Table table) { return full[int32_t(table)]; };
      const FilterBankSteps::TTableStep& step = steps[size_t(k)];
      const double shape = step.mShape;
      FilterBankSteps::StorePeakingEntry(entry(TFilterBank1Table::kPeaking), peakW0, peakSn, peakCs,
                                         step);

      const double lowAlpha = sn / (150.0 * std::pow((i + 70.0) * k / 197.0 / 127.0, 4.0) + 0.1);
      FilterBankSteps::StoreTableEntry(entry(TFilterBank1Table::kLowPass), (1.0 - cs) / 2.0,
                                       1.0 - cs, (1.0 - cs) / 2.0, 1.0 + lowAlpha, -2.0 * cs,
                                       1.0 - lowAlpha);

      const double bandAlpha = FilterBankSteps::TableAlpha(w0, sn, shape);
      FilterBankSteps::StoreTableEntry(entry(TFilterBank1Table::kBandPass), bandAlpha, 0.0,
                                       -bandAlpha, 1.0 + bandAlpha, -2.0 * cs, 1.0 - bandAlpha);

      // Above the first cutoff both band entries have the same frequency.
      const double rejectAlpha =
          i == 0 ? FilterBankSteps::TableAlpha(rejectW0, rejectSn, shape) : bandAlpha;
      FilterBankSteps::StoreBandRejectEntry(entry(TFilterBank1Table::kBandReject), rejectAlpha,
                                            rejectCs);
      for (int32_t table = 0; table < PackedBiquads::kFormCount; ++table) {
        exact &= PackedBiquads::Pack(table, full[table],
                                     entries + KeptAt(TFilterBank1Table(table), i, k));
      }
    }
  }
  return exact;
}

double FilterBank1CutoffFrequency(int32_t cutoffIndex) {
  return std::pow((cutoffIndex + 5) * 0.007575758, 1.7) * 13000.0 + 30.0;
}

TString FilterBank1TypeName(int32_t type) {
  return type >= 0 && type < TFilterBank1::kNumTypes ? TString(kBank1TypeNames[type]) : TString();
}

TList<TString> FilterBank1TypeNames() {
  TList<TString> names;
  for (const char* name : kBank1TypeNames) names.Append(TString(name));
  return names;
}

int32_t FilterBank1TypeFromStoredType(int32_t stored) {
  struct TStoredType {
    int32_t mStored;
    int32_t mType;
  };
  static constexpr TStoredType kStoredTypes[] = {{0, 1},   {2, 10},  {3, 9},   {4, 4},   {5, 2},
                                                 {6, 3},   {11, 5},  {12, 11}, {13, 12}, {14, 13},
                                                 {15, 14}, {17, 16}, {18, 17}, {19, 18}, {20, 19},
                                                 {22, 6},  {23, 7},  {24, 8},  {25, 15}};
  for (const TStoredType& entry : kStoredTypes) {
    if (entry.mStored == stored) return entry.mType;
  }
  return TFilterBank1::kAmplitudeMod;
}

}  // namespace velmora
