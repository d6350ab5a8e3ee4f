#include "dsp/library/filters/FilterBank2.h"

#include <cmath>

namespace velmora {

namespace {

struct TTables {
  float mReferenceCutoff[kFilterBank2CutoffTableSize];
  float mRateCutoff[kFilterBank2CutoffTableSize];
  float mTableRate = 0.0f;
  float mRateRatio = 1.0f;
};

// Plain storage read by every bank on the audio threads; zeroed before
// the start-up build below.
TTables gTables;

// Built at load time, before any bank can process.
const struct TStartUpBuild {
  TStartUpBuild() { InitFilterBank2Tables(44100); }
} kStartUpBuild;

// The two-pole section on s1, s2.
inline float TwoPoleSection(float u, float f, float feedback, float* state) {
  state[1] = (feedback * (state[1] - state[2]) + u) * f + state[1] * (1.0f - f);
  state[2] = state[1] * f + state[2] * (1.0f - f);
  return state[2];
}

// What one sample needs of cutoff and resonance, computed once per set.
struct TCoefficients {
  float mF = 0.0f;
  float mFeedback = 0.0f;
};

TCoefficients CoefficientsFor(float cutoff, float resonance) {
  TCoefficients c;
  c.mF = gTables.mRateCutoff[FilterBank2Nearest(double(cutoff) / 127.0 * 1023.0)];
  const float g = 1.0f - c.mF;
  // The resonance is divided by 128 here, not 127.
  c.mFeedback = g >= 0.01f ? (1.0f / g + 1.0f) * resonance / 128.0f : 1.0f;
  return c;
}

inline void ProcessOne(int32_t type, const TCoefficients& c, float* state, float* sample) {
  if (type == TFilterBank2::kLowPass2x2Pole) {
    const float y1 = TwoPoleSection(*sample, c.mF, c.mFeedback, state);
    *sample = TwoPoleSection(y1, c.mF, c.mFeedback, state);
  }
}

}  // namespace

int32_t FilterBank2Nearest(double value) {
  return int32_t(value >= 0.0 ? value + 0.5 : value - 0.5);
}

void TFilterBank2::Reset() {
  for (float& s : mState) s = 0.0f;
}

void TFilterBank2::SetType(int32_t type) {
  if (type != mType) {
    Reset();
    mType = type;
  }
}

void TFilterBank2::ProcessSample(float cutoff, float resonance, float* sample) {
  if (mType == kLowPass2x2Pole) {
    ProcessOne(mType, CoefficientsFor(cutoff, resonance), mState, sample);
  }
}

void TFilterBank2::ProcessMono(float cutoff, float resonance, float* buffer, int32_t frames) {
  if (mType != kLowPass2x2Pole) {
    return;
  }
  const TCoefficients c = CoefficientsFor(cutoff, resonance);
  for (int32_t i = 0; i < frames; ++i) {
    ProcessOne(mType, c, mState, buffer + i);
  }
}

void InitFilterBank2Tables(int32_t rate) {
  if (rate <= 0 || float(rate) == gTables.mTableRate) {
    return;
  }
  gTables.mTableRate = float(rate);
  gTables.mRateRatio = 44100.0f / float(rate);
  for (int32_t i = 0; i < kFilterBank2CutoffTableSize; ++i) {
    const float f =
        float(std::pow((double(i) * 127.0 / 1023.0) / 127.0, 1.7) * 18000.0 + 20.0);
    gTables.mReferenceCutoff[i] = f / 22050.0f;
    const float scaled = gTables.mReferenceCutoff[i] * gTables.mRateRatio;
    gTables.mRateCutoff[i] = scaled < 1.0f ? scaled : 1.0f;
  }
}

void InitFilterBank2TablesForRate(int32_t rate) { InitFilterBank2Tables(rate); }

const float* FilterBank2ReferenceCutoffTable() { return gTables.mReferenceCutoff; }
const float* FilterBank2RateCutoffTable() { return gTables.mRateCutoff; }
float FilterBank2TableRate() { return gTables.mTableRate; }
float FilterBank2RateRatio() { return gTables.mRateRatio; }

}  // namespace velmora
