/*
 * Filters stereo blocks in place through one ladder, whose inner taps are mixed into the low-pass,
 * high-pass, band and shelf outputs. Design turns the settings into mP, mK, mR and mG; Step reads
 * them and moves one channel's state on by a sample. ProcessStereo picks the kind once per block,
 * while ProcessSample and ComputeResponse run on the left channel's state. Design leaves the
 * states alone, so a sweep carries on from the last sample until Reset clears them.
 */
#include "dsp/library/filters/FourPoleFilter.h"

#include <cmath>

#include "dsp/library/Fft.h"
#include "dsp/library/filters/BiquadFilters.h"

namespace velmora {

namespace {

constexpr double kFourPoleInScale = 1.0 / 524288.0;
constexpr double kFourPoleOutScale = 524288.0;
constexpr double kFourPoleLimit = 6.249809265136719;

}  // namespace

void TFourPoleFilter::Reset() {
  mLeft = TChannel();
  mRight = TChannel();
}

void TFourPoleFilter::Design(int32_t kind, double cutoff, double sampleRate, double resonance,
                             double gainDb) {
  if (kind == mKind && cutoff == mCutoff && sampleRate == mSampleRate && resonance == mResonance &&
      gainDb == mGainDb) {
    return;
  }
  mKind = kind;
  mCutoff = cutoff;
  mSampleRate = sampleRate;
  mResonance = resonance;
  mGainDb = gainDb;
  const double top = sampleRate * 0.5 * 0.9975062344139651;
  const double hz = cutoff < 20.0 ? 20.0 : (cutoff > top ? top : cutoff);
  // This is hz over Nyquist times 0.92: 1000 Hz at 44100 gives f = 0.0417, mP = 0.0737 and mK =
  // -0.853. With mK = 2 mP - 1 a section's gain at DC, 2 mP / (1 + mK), is 1 at every cutoff.
  const double f = hz / 22050.0 * (44100.0 / sampleRate) * 0.92;
  mP = f + double(0.8f) * f * (1.0 - f);
  mK = 2.0 * mP - 1.0;
  mR = resonance * std::exp(1.258 * (1.0 - f) * (1.0 - f));
  mG = ShelfGain(gainDb);
}

template <int32_t kKind>
double TFourPoleFilter::Step(TChannel& s, double u) const {
  const double x = u * kFourPoleInScale - mR * s.mY4;
  const double y1 = (x + s.mX0) * mP - mK * s.mY1;
  const double y2 = (y1 + s.mY1) * mP - mK * s.mY2;
  const double y3 = (y2 + s.mY2) * mP - mK * s.mY3;
  double y4 = (y3 + s.mY3) * mP - mK * s.mY4;
  // The cubic turns back and grows without bound for large values, so the clamp has to follow it:
  // 5 becomes 5 - 125 / 6 = -15.8 and is held at -6.25. The limited value is the one fed back.
  y4 = y4 - y4 * y4 * y4 / 6.0;
  y4 = y4 < -kFourPoleLimit ? -kFourPoleLimit : (y4 > kFourPoleLimit ? kFourPoleLimit : y4);
  // Stored last, as the sections above need their predecessor's previous output as well as its new
  // one.
  s.mX0 = x;
  s.mY1 = y1;
  s.mY2 = y2;
  s.mY3 = y3;
  s.mY4 = y4;
  if constexpr (kKind == kHighPass) {
    return (x - y4 - (y2 - y3)) * kFourPoleOutScale;
  } else if constexpr (kKind == kBandPass) {
    return (y3 - y4) * 3.1 * kFourPoleOutScale;
  } else if constexpr (kKind == kBandReject) {
    return u - (y3 - y4) * 3.1 * kFourPoleOutScale;
  } else if constexpr (kKind == kHighShelf) {
    const double d = (x - y4 - (y2 - y3)) * kFourPoleOutScale;
    return d + (d - u) * mG;
  } else if constexpr (kKind == kLowShelf) {
    const double d = (mR + 1.0) * y4 * kFourPoleOutScale;
    return d + (d - u) * mG;
  } else {
    // The feedback divides the small-signal gain at DC by 1 + mR; this factor makes up for it.
    return (mR + 1.0) * y4 * kFourPoleOutScale;
  }
}

template <int32_t kKind>
void TFourPoleFilter::Run(float* left, float* right, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    left[i] = float(Step<kKind>(mLeft, left[i]));
    right[i] = float(Step<kKind>(mRight, right[i]));
  }
}

void TFourPoleFilter::ProcessStereo(float* left, float* right, int32_t frames) {
  switch (mKind) {
    case kLowPass: Run<kLowPass>(left, right, frames); break;
    case kHighPass: Run<kHighPass>(left, right, frames); break;
    case kBandPass: Run<kBandPass>(left, right, frames); break;
    case kBandReject: Run<kBandReject>(left, right, frames); break;
    case kHighShelf: Run<kHighShelf>(left, right, frames); break;
    case kLowShelf: Run<kLowShelf>(left, right, frames); break;
    default: break;
  }
}

float TFourPoleFilter::ProcessSample(float sample) {
  switch (mKind) {
    case kHighPass: return float(Step<kHighPass>(mLeft, sample));
    case kBandPass: return float(Step<kBandPass>(mLeft, sample));
    case kBandReject: return float(Step<kBandReject>(mLeft, sample));
    case kHighShelf: return float(Step<kHighShelf>(mLeft, sample));
    case kLowShelf: return float(Step<kLowShelf>(mLeft, sample));
    default: return float(Step<kLowPass>(mLeft, sample));
  }
}

void TFourPoleFilter::ComputeResponse(float* response, int32_t count) {
  // The rate is still 0 when no Design has run.
  ResponseFromImpulse([this](float x) { return ProcessSample(x); }, response, count,
                      mSampleRate > 0.0 ? mSampleRate : 44100.0);
}

}  // namespace velmora
