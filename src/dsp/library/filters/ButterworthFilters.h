#pragma once

#include <cstdint>

namespace velmora {

// A stereo Butterworth filter of 2 x kSections poles: kSections second-order
// sections in transposed direct form II, in double precision, one
// coefficient set for both channels. The shelving kinds mix the low-pass or
// high-pass result with the input by a shelf factor A, so one band stays at
// unity and the other is scaled by A.
template <int32_t kSections>
class TButterworthCascade {
 public:
  enum TKind : int32_t {
    kLowPass = 0,
    kHighPass = 1,
    kBandPass = 2,
    kBandStop = 3,
    // The low-pass shape: the band above the cutoff scaled by A.
    kHighShelf = 4,
    // The high-pass shape: the band below the cutoff scaled by A.
    kLowShelf = 5,
  };

  struct TSection {
    double mB0 = 0.0;
    double mB1 = 0.0;
    double mB2 = 0.0;
    double mA1 = 0.0;
    double mA2 = 0.0;
  };

  // Kind -1: nothing designed, and processing leaves the buffers alone.
  TButterworthCascade() = default;

  // Returns at once when all five arguments equal the last design's. The
  // frequency is held to 0.0001 .. 0.49 x rate and q (the band kinds' width)
  // to 0.01 .. 20; the gain (dB) serves the shelves. Kinds outside 0..5 and
  // rates that are not positive are refused, the last design staying.
  void Design(int32_t kind, double frequency, double sampleRate, double q, double gainDb);
  // Clears both channels' section states.
  void Reset();
  // In place.
  void ProcessStereo(float* left, float* right, int32_t frames);

  // |H| of the design at a frequency in Hz.
  double MagnitudeAt(double frequency) const;
  // The magnitude curve at the design's rate for views, from the left
  // channel's own steps (its state is used and changed): a freshly designed
  // filter gives its response.
  void ComputeResponse(float* response, int32_t count);

  int32_t Kind() const { return mKind; }
  double SampleRate() const { return mSampleRate; }
  // The shelf factor A; 0 for the kinds 0 to 3.
  double ShelfFactor() const { return mShelfFactor; }
  const TSection& Section(int32_t index) const { return mSections[index]; }
  // Designs computed, not counting the ones skipped as unchanged.
  int32_t DesignCount() const { return mDesignCount; }

  static constexpr int32_t SectionCount() { return kSections; }

 private:
  struct TState {
    double mS1 = 0.0;
    double mS2 = 0.0;
  };
  double Run(TState* states, double x) const;

  int32_t mKind = -1;
  double mFrequency = 0.0;
  double mSampleRate = 0.0;
  double mQ = 0.0;
  double mGainDb = 0.0;
  double mShelfFactor = 0.0;
  int32_t mDesignCount = 0;
  TSection mSections[kSections];
  TState mLeft[kSections];
  TState mRight[kSections];
};

extern template class TButterworthCascade<2>;
extern template class TButterworthCascade<4>;

// Fourth order: two sections.
class TButterworth4Filter : public TButterworthCascade<2> {};
// Eighth order: four sections.
class TButterworth8Filter : public TButterworthCascade<4> {};

}  // namespace velmora
