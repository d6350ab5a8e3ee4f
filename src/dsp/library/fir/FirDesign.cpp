#include "dsp/library/fir/FirDesign.h"

#include <cmath>
#include <numbers>

namespace velmora {

double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  double k = 0.0;
  const double x2 = x * x;
  // Written so that a NaN term ends the series instead of looping forever.
  do {
    k += 2.0;
    term = term * x2 / (k * k);
    sum += term;
  } while (term > sum * 1e-6);
  return sum;
}

namespace {

double KaiserBeta(double attenuationDb) {
  const double a = attenuationDb;
  if (a > 50.0) return 0.1102 * (a - 8.7);
  if (a >= 21.0) return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
  return 0.0;
}

}  // namespace

void DesignKaiserBandpassFir(double* taps, int32_t tapCount, double sampleRate, double lowEdge,
                             double highEdge, double attenuationDb) {
  if (taps == nullptr || tapCount <= 0) return;
  // Even counts are outside the contract; clearing first leaves no tap
  // undefined for them.
  for (int32_t i = 0; i < tapCount; ++i) taps[i] = 0.0;

  const int32_t m = (tapCount - 1) / 2;
  const double pi = std::numbers::pi;
  const double beta = KaiserBeta(attenuationDb);
  const double i0Beta = BesselI0(beta);

  for (int32_t j = 0; j <= m; ++j) {
    const double ideal = j == 0 ? 2.0 * (highEdge - lowEdge) / sampleRate
                                : (std::sin(2.0 * pi * j * highEdge / sampleRate) -
                                   std::sin(2.0 * pi * j * lowEdge / sampleRate)) /
                                      (pi * j);
    // A single tap (m = 0) has only the centre, whose window weight is 1.
    const double ratio = m == 0 ? 0.0 : double(int64_t(j) * j) / double(int64_t(m) * m);
    taps[m + j] = ideal * BesselI0(beta * std::sqrt(1.0 - ratio)) / i0Beta;
  }
  for (int32_t j = 0; j < m; ++j) taps[j] = taps[tapCount - 1 - j];
}

}  // namespace velmora
