#pragma once

#include <cstdint>

#include "dsp/library/DcBlocker.h"

namespace velmora {

// d[0] + d[1] x + ... + d[10] x^10 = sum of c[k] T_k(x) for k = 0..10,
// minus c[0] / 2 (the Chebyshev series convention).
void ChebyshevToPowerSeries(const double* c, double* d);

// A waveshaper whose polynomial is a weighted sum of the Chebyshev
// polynomials T1..T10, so a full-scale sine comes out as its first ten
// harmonics at the given amplitudes; a DC blocker follows. Amplitudes whose
// absolute sum exceeds 1 are scaled down together, so full scale in gives
// at most full scale out.
class THarmonicShaper {
 public:
  static constexpr int32_t kHarmonicCount = 10;
  static constexpr int32_t kCoefficientCount = 11;

  THarmonicShaper();

  // At most eleven values; the eleventh is kept but never sounds.
  void SetHarmonics(const float* amplitudes, int32_t count);
  void UpdatePolynomial();
  // Outputs may be the inputs.
  void ProcessStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                     int32_t frames);

  TDcBlocker& DcBlocker() { return mDcBlocker; }
  // Power-series coefficients p0..p10.
  const double* Coefficients() const { return mCoefficients; }

 private:
  TDcBlocker mDcBlocker;
  double mCoefficients[kCoefficientCount] = {};
  double mHarmonics[kCoefficientCount] = {};
};

}  // namespace velmora
