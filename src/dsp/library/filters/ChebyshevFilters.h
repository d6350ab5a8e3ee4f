#pragma once

#include <complex>
#include <cstdint>

namespace velmora {

// A cascade of kStages second-order stages whose coefficients come from
// placing a design's poles and zeros, in double precision, one coefficient
// set for both channels. A stage computes y = b0 x + b1 x1 + b2 x2 + a1 y1 +
// a2 y2: a1 and a2 are the negated denominator coefficients.
template <int32_t kStages>
class TMultiStagePoleFilter {
 public:
  struct TStage {
    double mA1 = 0.0;
    double mA2 = 0.0;
    double mB0 = 1.0;
    double mB1 = 0.0;
    double mB2 = 0.0;
  };

  virtual ~TMultiStagePoleFilter() = default;

  // The design: its poles and zeros in the z plane, the analog prototype's
  // pole index of the given order pre-warped for an edge, and the frequency
  // (radians per sample) at which the cascade's gain is made 1.
  virtual int32_t NumPoles() const = 0;
  virtual std::complex<double> Pole(int32_t index) const = 0;
  virtual int32_t NumZeros() const = 0;
  virtual std::complex<double> Zero(int32_t index) const = 0;
  virtual std::complex<double> PrototypePole(int32_t index, int32_t order, double edge) const = 0;
  virtual double NormalizationFrequency() const = 0;

  // Builds the stages from the design's poles and zeros between the edges
  // (radians per sample) and scales them to unity gain at the
  // normalisation frequency. Factors that fit no stage are dropped.
  void DesignFromPolesAndZeros(double upperEdge, double lowerEdge);
  // The cascade's transfer function at a frequency in radians per sample.
  std::complex<double> ResponseAt(double frequency) const;

  // In place, the left channel then the right through the same stages.
  void ProcessStereo(float* left, float* right, int32_t frames);
  // Clears both channels' stage states.
  void Reset();

  const TStage& Stage(int32_t index) const { return mStages[index]; }
  double UpperEdge() const { return mUpperEdge; }
  double LowerEdge() const { return mLowerEdge; }
  static constexpr int32_t StageCount() { return kStages; }

 protected:
  struct TState {
    double mX1 = 0.0;
    double mX2 = 0.0;
    double mY1 = 0.0;
    double mY2 = 0.0;
  };
  double Run(TState* states, double x) const;

  double mUpperEdge = 0.0;
  double mLowerEdge = 0.0;
  TStage mStages[kStages];
  TState mLeft[kStages];
  TState mRight[kStages];
};

extern template class TMultiStagePoleFilter<2>;
extern template class TMultiStagePoleFilter<4>;

// The Chebyshev type I filter of kPoles poles (4 or 8): low-pass,
// high-pass, band-pass or band-stop with a passband ripple in dB.
template <int32_t kPoles>
class TChebyshevFilter : public TMultiStagePoleFilter<kPoles / 2> {
 public:
  enum TKind : int32_t { kLowPass = 0, kHighPass = 1, kBandPass = 2, kBandStop = 3 };

  TChebyshevFilter() = default;

  // Returns at once when all five equal the last design's. The frequency
  // is held to 1e-4 .. 0.49 of the rate; the bands' edges lie from 1e-4 to
  // pi - 0.1. A new kind clears the state, other changes keep it. Kinds
  // outside 0..3 and rates that are not positive are refused.
  void Design(int32_t kind, double frequency, double sampleRate, double q, double rippleDb);
  // The magnitude curve at the rate for views (the filter's own state is
  // used and changed): a freshly designed filter gives its response.
  void ComputeResponse(float* response, int32_t count, double sampleRate);

  int32_t NumPoles() const override { return kPoles; }
  std::complex<double> Pole(int32_t index) const override;
  int32_t NumZeros() const override { return kPoles; }
  std::complex<double> Zero(int32_t index) const override;
  std::complex<double> PrototypePole(int32_t index, int32_t order, double edge) const override;
  double NormalizationFrequency() const override;

  int32_t Kind() const { return mKind; }
  double RippleDb() const { return mRipple; }

 private:
  std::complex<double> BandPassTransform(std::complex<double> z, int32_t index) const;
  std::complex<double> BandStopTransform(std::complex<double> z, int32_t index) const;

  int32_t mKind = 0;
  double mFrequency = 0.0;
  double mSampleRate = 0.0;
  double mQ = 0.0;
  double mRipple = 0.01;
};

extern template class TChebyshevFilter<4>;
extern template class TChebyshevFilter<8>;

}  // namespace velmora
