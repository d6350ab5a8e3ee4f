#pragma once

#include <cstdint>

namespace velmora {

// A stereo four-pole ladder approximation: four identical one-pole sections
// with bilinear input averaging, feedback from the last section and a
// cubic soft limit, with six output kinds. Samples run through the ladder
// scaled by 2^-19 (the engine's +-32768 as +-0.0625).
class TFourPoleFilter {
 public:
  enum TKind : int32_t {
    kLowPass = 0,
    kHighPass = 1,
    kBandPass = 2,
    kBandReject = 3,
    // The high-pass and the low-pass mixed against the input by the gain.
    kHighShelf = 4,
    kLowShelf = 5,
  };

  TFourPoleFilter() = default;

  // Clears both channels' states.
  void Reset();
  // Repeated arguments return at once. The cutoff is held to 20 Hz ..
  // 400/401 of Nyquist; resonance 0..1; the gain (dB) serves kinds 4 and 5.
  void Design(int32_t kind, double cutoff, double sampleRate, double resonance, double gainDb);
  // In place; kinds outside 0..5 leave the buffers untouched.
  void ProcessStereo(float* left, float* right, int32_t frames);
  // One sample of the left channel (kind 0's step for kinds outside 1..5).
  float ProcessSample(float sample);
  // The magnitude response curve at the design's rate, from the left
  // channel's own steps; for views, not the audio thread.
  void ComputeResponse(float* response, int32_t count);

  int32_t Kind() const { return mKind; }
  double Cutoff() const { return mCutoff; }
  double P() const { return mP; }
  double K() const { return mK; }
  double Feedback() const { return mR; }
  double Gain() const { return mG; }

 private:
  struct TChannel {
    double mX0 = 0.0;
    double mY1 = 0.0;
    double mY2 = 0.0;
    double mY3 = 0.0;
    double mY4 = 0.0;
  };
  template <int32_t kKind>
  double Step(TChannel& channel, double u) const;
  template <int32_t kKind>
  void Run(float* left, float* right, int32_t frames);

  int32_t mKind = -1;
  double mCutoff = 0.0;
  double mSampleRate = 0.0;
  double mResonance = 0.0;
  double mGainDb = 0.0;
  double mP = 0.0;
  double mK = 0.0;
  double mR = 0.0;
  double mG = 0.0;
  TChannel mLeft;
  TChannel mRight;
};

}  // namespace velmora
