#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "dsp/library/Fft.h"
#include "dsp/library/Oscillators.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/SetUpMemory.h"
#include "dsp/library/filters/BiquadFilters.h"

namespace velmora {

class TVACombFilterDelayLineAllocator;

// Virtual-analog models. Each remembers the arguments of its last set-up
// and recomputes its coefficients only when they change; processes mono or
// stereo blocks in place with double-precision state; and ends in a common
// drive stage. Samples are divided by the sample scale on input and
// multiplied by it on output. A mono block runs the left state and then
// copies it into the right state, so a later stereo block continues without
// a step. Tick runs one sample through one channel's state (0 left, 1 right)
// with exactly the arithmetic of one frame of a block.

// T(y) = y P(|y|) / (|y| P(|y|) + 48), P(t) = t^3 + 6t^2 + 12t + 24: slope
// 1/2 at 0, limits +-1.
inline double VARationalSaturate(double y) {
  const double t = std::fabs(y);
  // P in two halves that need not wait for each other.
  const double p = (t + 6.0) * (t * t) + (12.0 * t + 24.0);
  return y * p / (t * p + 48.0);
}

// Both channels of a stereo step side by side; every operation on a pair
// is the one on each of its doubles.
typedef double TVADoublePair __attribute__((vector_size(16)));

inline double VAAbs(double x) { return std::fabs(x); }
inline TVADoublePair VAAbs(TVADoublePair x) {
  typedef long long TBits __attribute__((vector_size(16)));
  const TBits magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
  return TVADoublePair(TBits(x) & magnitude);
}

// Four channels side by side, each lane any filter's left or right.
// Only builds with the registers use them, always inlined: a call would
// pass them as the callee's build does not expect.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double TVADoubleLanes __attribute__((vector_size(32)));

[[gnu::always_inline]] inline TVADoubleLanes VAAbs(TVADoubleLanes x) {
  typedef long long TBits __attribute__((vector_size(32)));
  constexpr long long kMagnitude = 0x7fffffffffffffffLL;
  const TBits magnitude = {kMagnitude, kMagnitude, kMagnitude, kMagnitude};
  return TVADoubleLanes(TBits(x) & magnitude);
}

// -v where x is negative, else v.
inline double VAWithSignOf(double x, double v) { return x < 0.0 ? -v : v; }
inline TVADoublePair VAWithSignOf(TVADoublePair x, TVADoublePair v) { return x < 0.0 ? -v : v; }
[[gnu::always_inline]] inline TVADoubleLanes VAWithSignOf(TVADoubleLanes x, TVADoubleLanes v) {
  return x < 0.0 ? -v : v;
}

// Eight channels in one vector (a stereo filter takes two), where the
// processor has the registers.
typedef double TVADoubleWideLanes __attribute__((vector_size(64)));

[[gnu::always_inline]] inline TVADoubleWideLanes VAAbs(TVADoubleWideLanes x) {
  typedef long long TBits __attribute__((vector_size(64)));
  constexpr long long kMagnitude = 0x7fffffffffffffffLL;
  const TBits magnitude = {kMagnitude, kMagnitude, kMagnitude, kMagnitude,
                           kMagnitude, kMagnitude, kMagnitude, kMagnitude};
  return TVADoubleWideLanes(TBits(x) & magnitude);
}
[[gnu::always_inline]] inline TVADoubleWideLanes VAWithSignOf(TVADoubleWideLanes x,
                                                              TVADoubleWideLanes v) {
  return x < 0.0 ? -v : v;
}
#pragma GCC diagnostic pop

// A coefficient for one channel, a pair or the lanes.
template <typename T>
[[gnu::always_inline]] inline T VASplat(double v) {
  if constexpr (std::is_same_v<T, double>) {
    return v;
  } else if constexpr (std::is_same_v<T, TVADoublePair>) {
    return T{v, v};
  } else if constexpr (std::is_same_v<T, TVADoubleLanes>) {
    return T{v, v, v, v};
  } else {
    return T{v, v, v, v, v, v, v, v};
  }
}

// A coefficient as T: a double splatted, a vector as it is.
template <typename T, typename TValue>
[[gnu::always_inline]] inline T VAWiden(TValue v) {
  if constexpr (std::is_same_v<TValue, double>) {
    return VASplat<T>(v);
  } else {
    return v;
  }
}

// a b + c, in one rounding where the caller is compiled for fused
// multiply-adds (only such code may ask for it; the compiler fuses other
// products and sums there as well).
template <bool kFused>
[[gnu::always_inline]] inline double VAMultiplyAdd(double a, double b, double c) {
  if constexpr (kFused) {
    return __builtin_fma(a, b, c);
  } else {
    return a * b + c;
  }
}
template <bool kFused>
[[gnu::always_inline]] inline TVADoublePair VAMultiplyAdd(TVADoublePair a, TVADoublePair b,
                                                          TVADoublePair c) {
  if constexpr (kFused) {
    return TVADoublePair{__builtin_fma(a[0], b[0], c[0]), __builtin_fma(a[1], b[1], c[1])};
  } else {
    return a * b + c;
  }
}
// Lanes run in the fused builds only, which inline this.
template <bool kFused>
__attribute__((target("avx2,fma"))) inline TVADoubleLanes VAMultiplyAdd(TVADoubleLanes a,
                                                                        TVADoubleLanes b,
                                                                        TVADoubleLanes c) {
  static_assert(kFused);
  return __builtin_ia32_vfmaddpd256(a, b, c);
}
template <bool kFused>
__attribute__((target("avx512f"))) inline TVADoubleWideLanes VAMultiplyAdd(TVADoubleWideLanes a,
                                                                          TVADoubleWideLanes b,
                                                                          TVADoubleWideLanes c) {
  static_assert(kFused);
  // All lanes, the current rounding.
  return __builtin_ia32_vfmaddpd512_mask(a, b, c, 0xff, 4);
}

// S(x) = 4 T(x / 2): slope 1 at 0, limits +-4. With u = |x| this is
// 4x P8(u) / (u P8(u) + 768), P8(u) = 8 P(u / 2), the denominator's powers
// split so that they need not wait for each other: it sits on the
// recursions' critical path.
template <bool kFused, typename T>
[[gnu::always_inline]] inline T VASaturateWith(T x) {
  const T u = VAAbs(x);
  const T uu = x * x;
  const T p = VAMultiplyAdd<kFused>(u + 12.0, uu,
                                    VAMultiplyAdd<kFused>(VASplat<T>(48.0), u, VASplat<T>(192.0)));
  const T denominator =
      VAMultiplyAdd<kFused>(uu, uu + VAMultiplyAdd<kFused>(VASplat<T>(12.0), u, VASplat<T>(48.0)),
                            VAMultiplyAdd<kFused>(VASplat<T>(192.0), u, VASplat<T>(768.0)));
  return 4.0 * x * p / denominator;
}

inline double VASaturate(double x) { return VASaturateWith<false>(x); }

template <typename T>
[[gnu::always_inline]] inline T VASigmoid(T x) {
  const T a = VAAbs(0.596227 * x);
  const T value = (x * x + a) / (x * x + 2.0 * a + 1.0);
  return VAWithSignOf(x, value);
}

// Cutoff limited to [20 Hz, fs x 0.5 x 40/49] (18000 Hz at 44100 Hz).
double ClampVACutoff(double cutoff, double sampleRate);

// The drive stage: a full-scale input leaves at 4^-drive.
struct TVASaturationStage {
  void SetDrive(double drive);
  template <typename T>
  [[gnu::always_inline]] T Apply(T x) const {
    return mDrive > 0.0 ? VASigmoid(x * mPreGain) * mPostGain : x;
  }

  double mDrive = 0.0;
  double mPreGain = 1.0;
  double mPostGain = 1.0;
};

// A trapezoidal one-pole with a state per channel.
struct TVAOnePoleStage {
  double Step(int channel, double u) {
    double& s = mState[channel];
    const double v = (u - s) * mG;
    const double y = s + v;
    s = y + v;
    return y;
  }
  void Reset() { mState[0] = mState[1] = 0.0; }
  void CopyLeftStateToRight() { mState[1] = mState[0]; }

  double mG = 1.0;
  double mBeta = 1.0;
  double mState[2] = {};
};

// The one-pole stages' G = g / (1 + g) for the prewarped cutoff; returns g.
double PrewarpStages(TVAOnePoleStage* stages, int32_t count, double cutoff, double sampleRate);

// What every model shares: the sample scales, and the block loops (Tick per
// sample, then the left state into the right for mono blocks).
template <typename TModel>
class TVAFilterBlocks {
 public:
  void ProcessMono(float* buffer, int32_t frames) {
    TModel& model = static_cast<TModel&>(*this);
    for (int32_t i = 0; i < frames; ++i) buffer[i] = model.Tick(0, buffer[i]);
    model.CopyLeftStateToRight();
  }
  // The channels' independent recursions interleaved, so that one runs
  // while the other waits for its results.
  void ProcessStereo(float* left, float* right, int32_t frames) {
    TModel& model = static_cast<TModel&>(*this);
    for (int32_t i = 0; i < frames; ++i) {
      left[i] = model.Tick(0, left[i]);
      right[i] = model.Tick(1, right[i]);
    }
  }
  void SetSampleScale(double scale) {
    mOutputScale = scale;
    mInputScale = 1.0 / scale;
  }
  // Magnitude response curve at the stored sample rate, run on the model's
  // own left state (for views, never on the audio thread).
  void ComputeResponse(float* response, int32_t count) {
    TModel& model = static_cast<TModel&>(*this);
    ResponseFromImpulse([&model](float x) { return model.Tick(0, x); }, response, count,
                        model.mSampleRate);
  }

  double mOutputScale = 1.0;
  double mInputScale = 1.0;
  TVASaturationStage mSaturation;
};

// The models built of one-pole stages: K35 and ladder.
template <typename TModel, int32_t kStages>
class TVAStageFilter : public TVAFilterBlocks<TModel> {
 public:
  void Reset() {
    for (TVAOnePoleStage& stage : mStages) stage.Reset();
  }
  void CopyLeftStateToRight() {
    for (TVAOnePoleStage& stage : mStages) stage.CopyLeftStateToRight();
  }

  int32_t mMode = 0;
  double mCutoff = 0.0;
  double mSampleRate = 0.0;
  double mResonance = 0.0;
  double mDrive = 0.0;
  double mK = 0.0;
  double mOutputGain = 1.0;
  double mAlpha0 = 0.0;
  TVAOnePoleStage mStages[kStages];
};

// A moving cutoff's gains through a block: from frame mAt[i] on (rising,
// the first 0) the two-pole model runs with gain mGains[i].
struct TVA2PoleSweep {
  static constexpr int32_t kMaxPoints = 192;
  int32_t mCount = 0;
  int32_t mAt[kMaxPoints];
  double mGains[kMaxPoints];
};

// Two-pole state-variable filter with a saturating integrator. Modes: 0
// low-pass, 1 high-pass, 2 band-pass, 3 band-pass with 0 dB peak whose width
// follows the resonance, 4 band-reject, 5 peak; others are silent.
class TVA2PoleFilter : public TVAFilterBlocks<TVA2PoleFilter> {
 public:
  void SetParameters(int32_t mode, double cutoff, double sampleRate, double resonance,
                     double drive);
  void Reset();

  // The block loops and the sample step run builds with fused
  // multiply-adds where the processor has them, all the same way, so that a
  // frame of a block stays the sample step.
  float Tick(int channel, float in);
  void ProcessMono(float* buffer, int32_t frames);
  void ProcessStereo(float* left, float* right, int32_t frames);

  template <bool kFused>
  [[gnu::always_inline]] float TickWith(int channel, float in) {
    const double y =
        Step<kFused>(in * mInputScale, mS1[channel], mS2[channel], mC[channel], mQ[channel]);
    return float(mSaturation.Apply(y) * mOutputScale);
  }
  // One step of a channel (double) or of both (a pair), before the drive
  // stage.
  template <bool kFused, typename T>
  [[gnu::always_inline]] T Step(T x, T& s1, T& s2, T& c, T& previousQ) const {
    return StepWith<kFused>(*this, x, s1, s2, c, previousQ);
  }
  // The step on coefficients of the filter's own (doubles) or of filters
  // side by side (vectors of theirs).
  template <bool kFused, typename T, typename TCoefficients>
  [[gnu::always_inline]] static T StepWith(const TCoefficients& k, T x, T& s1, T& s2, T& c,
                                           T& previousQ) {
    const T hp = (x - s2 - k.mKPlusG * s1) * k.mH;
    // The next band-pass waits for q only one multiply-add.
    const T g = VAWiden<T>(k.mG);
    const T bp = VAMultiplyAdd<kFused>(VAWiden<T>(k.mRFromQ), previousQ,
                                       VAMultiplyAdd<kFused>(VAWiden<T>(k.mGH), x, c));
    const T q = VASaturateWith<kFused>(bp);
    s1 = VAMultiplyAdd<kFused>(g, hp, q);
    const T lp = VAMultiplyAdd<kFused>(g, bp, s2);
    s2 = VAMultiplyAdd<kFused>(g, q, lp);
    c = k.mGH * (hp - lp);
    previousQ = q;
    return (k.mLowWeight * lp + k.mBandWeight * bp + k.mHighWeight * hp) * k.mOutputGain;
  }
  // ---- a moving cutoff
  // While only the cutoff moves the filter takes its prewarped gain g at
  // the frames where a set-up would come (TVA2PoleSweep): where g differs
  // the coefficients follow it as a set-up with that cutoff would
  // (resonance, drive and mode stay). Only for modes whose damping does
  // not depend on the cutoff (all but 3).
  bool Sweeps() const { return mMode != 3; }
  // The prewarped gain of a cutoff in Hz at a rate, from the tangent
  // table: within 1e-6 of a set-up's own, relative to it.
  static double SweptGain(double cutoff, double sampleRate);
  // A block whose gain moves (null right: a mono block).
  void ProcessSwept(const TVA2PoleSweep& sweep, float* left, float* right, int32_t frames);
  // The coefficients of gain g; the state is left as it is. A later
  // set-up computes them anew.
  void SetSweptGain(double g);

  // Blocks of filters run side by side, each on its own buffers and frame
  // count, with the arithmetic of its own ProcessStereo, or of its
  // ProcessMono where its right buffer is null; where its sweep is given
  // (not null), of its ProcessSwept with it. Only where the fused builds
  // run (RunsSideBySide); false (nothing done) elsewhere.
  static bool RunsSideBySide();
  static bool ProcessSideBySide(TVA2PoleFilter* const* filters, float* const* left,
                                float* const* right, const int32_t* frames, int32_t count,
                                const TVA2PoleSweep* const* sweeps = nullptr);
  // Channels (a mono block one, a stereo block two) that run at once with
  // the 512-bit build; half as many without it.
  static constexpr int32_t kSideBySideChannels = 16;
  void CopyLeftStateToRight() {
    mS1[1] = mS1[0];
    mS2[1] = mS2[0];
    mC[1] = mC[0];
    mQ[1] = mQ[0];
  }

  int32_t mMode = 0;
  double mCutoff = 0.0;
  double mSampleRate = 0.0;
  double mResonance = 0.0;
  double mDrive = 1.0;
  double mG = 0.0;
  double mH = 0.0;
  double mK = 0.0;
  // k + g, the feedback of the first integrator.
  double mKPlusG = 0.0;
  // g h, and h (1 - g^2): the weights of the input and of q in the next
  // band-pass.
  double mGH = 0.0;
  double mRFromQ = 0.0;
  double mOutputGain = 0.0;
  double mLowWeight = 0.0;
  double mBandWeight = 0.0;
  double mHighWeight = 0.0;
  double mS1[2] = {};
  double mS2[2] = {};
  // Per channel the band-pass less its input's share is h s1 - g h s2 (g hp
  // + s1 expanded with 1 - g (k + g) h = h), kept as c + h (1 - g^2) q: the
  // part known before the last q, and that q.
  double mC[2] = {};
  double mQ[2] = {};
};

// Three two-pole peak filters on vowel formants; the position 0..1 moves
// through ten vowels.
class TVAVowelFilter : public TVAFilterBlocks<TVAVowelFilter> {
 public:
  static constexpr int32_t kNumVowels = 10;
  static const double kFormants[kNumVowels][3];

  TVAVowelFilter();
  // The drive applies even when position, rate and resonance are unchanged.
  void SetParameters(double position, double sampleRate, double resonance, double drive);
  void Reset();

  float Tick(int channel, float in) {
    float x = float(in * mInputScale);
    for (TVA2PoleFilter& section : mSections) x = section.TickWith<false>(channel, x);
    return float(mSaturation.Apply(x * mOutputGain) * mOutputScale);
  }
  void CopyLeftStateToRight() {
    for (TVA2PoleFilter& section : mSections) section.CopyLeftStateToRight();
  }

  double mPosition = 0.0;
  double mSampleRate = 0.0;
  double mResonance = 0.0;
  double mDrive = 0.0;
  double mOutputGain = 0.0;
  TVA2PoleFilter mSections[3];
};

// Three one-pole stages with nonlinear feedback. Modes: 0 low-pass, 1
// band-pass, 2 high-pass.
class TVAKorg35Filter : public TVAStageFilter<TVAKorg35Filter, 3> {
 public:
  void SetParameters(int32_t mode, double cutoff, double sampleRate, double resonance,
                     double drive);

  float Tick(int channel, float in) {
    const double x = in * mInputScale;
    TVAOnePoleStage& stage1 = mStages[0];
    TVAOnePoleStage& stage2 = mStages[1];
    TVAOnePoleStage& stage3 = mStages[2];
    double& s1 = stage1.mState[channel];
    double& s2 = stage2.mState[channel];
    double& s3 = stage3.mState[channel];
    const double g = stage1.mG;
    double y;
    if (mMode == 0) {
      const double y1 = stage1.Step(channel, x);
      const double u = (stage2.mBeta * s2 + stage3.mBeta * s3 + y1) * mAlpha0;
      const double y2 = stage2.Step(channel, VASaturate(u));
      const double w = mK * y2;
      s3 += 2.0 * (w - s3) * g;
      y = w;
    } else {
      double feed;
      if (mMode == 1) {
        feed = stage1.Step(channel, x);
      } else {
        // The high-pass of stage 1.
        const double d1 = (x - s1) * g;
        feed = x - (s1 + d1);
        s1 += 2.0 * d1;
      }
      const double u = (stage2.mBeta * s2 + stage3.mBeta * s3 + feed) * mAlpha0;
      const double q = VASaturate(u) * mK;
      const double y3 = stage3.Step(channel, q);
      const double y2 = stage2.Step(channel, q - y3);
      y = mMode == 1 ? y2 : q;
    }
    return float(mSaturation.Apply(y * mOutputGain) * mOutputScale);
  }
};

// Four-stage transistor ladder whose output mixes the input and the four
// stage outputs. Modes 0..9: low-pass of 4, 3, 2 and 1 poles (even modes
// 0..6), high-pass of 4, 3, 2 and 1 poles (odd modes 1..7), band-pass of 4
// (8) and 2 poles (9); others are silent.
class TVAMoogLadderFilter : public TVAStageFilter<TVAMoogLadderFilter, 4> {
 public:
  static constexpr int32_t kNumModes = 10;
  // Weights of u, y1, y2, y3, y4 per mode.
  static const double kOutputWeights[kNumModes][5];

  void SetParameters(int32_t mode, double cutoff, double sampleRate, double resonance,
                     double drive);

  float Tick(int channel, float in) {
    const double x = in * mInputScale;
    double sum = 0.0;
    for (const TVAOnePoleStage& stage : mStages) sum += stage.mBeta * stage.mState[channel];
    const double u = VASaturate((x - mK * sum) * mAlpha0);
    const double y1 = mStages[0].Step(channel, u);
    const double y2 = mStages[1].Step(channel, y1);
    const double y3 = mStages[2].Step(channel, y2);
    const double y4 = mStages[3].Step(channel, y3);
    const double y = (mA * u + mB * y1 + mC * y2 + mD * y3 + mE * y4) * mOutputGain;
    return float(mSaturation.Apply(y) * mOutputScale);
  }

  double mA = 0.0, mB = 0.0, mC = 0.0, mD = 0.0, mE = 0.0;
};

// Four-pole diode ladder whose feedback path is high-passed.
class TVARolandDiodeFilter : public TVAFilterBlocks<TVARolandDiodeFilter> {
 public:
  void SetParameters(double cutoff, double sampleRate, double resonance, double drive);
  void Reset();

  float Tick(int channel, float in) {
    double* z = mState[channel];
    const double x = in * mInputScale;
    const double a = mA;
    const double sum = mD * (a * mA2 * z[0] + mA2 * mB * z[1] + a * (mB2 - 2.0 * mA2) * z[2] +
                             mB * (mB2 - 3.0 * mA2) * z[3]);
    const double u = x - mK * (mG4h * x + mHg * sum - z[4]) * mAlpha0;
    const double v = 2.0 * VARationalSaturate(u);
    const double y0 = mG4 * v + sum;
    const double w3 = (mB * y0 - z[3]) * mInverseA;
    const double w2 = (mB * w3 - a * y0 - z[2]) * mInverseA;
    const double w1 = (mB * w2 - a * w3 - z[1]) * mInverseA;
    z[4] = mHg * y0 + mHc * (mHg * y0 - z[4]);
    z[0] += 4.0 * a * (v - w1 + w2);
    z[1] += 2.0 * a * (w1 - 2.0 * w2 + w3);
    z[2] += 2.0 * a * (w2 - 2.0 * w3 + y0);
    z[3] += 2.0 * a * (w3 - 2.0 * y0);
    return float(mSaturation.Apply(y0 * mOutputGain) * mOutputScale);
  }
  void CopyLeftStateToRight() {
    for (int i = 0; i < 5; ++i) mState[1][i] = mState[0][i];
  }

  double mCutoff = 0.0;
  double mSampleRate = 0.0;
  double mResonance = 0.0;
  double mDrive = 0.0;
  double mC = 0.0;
  double mK = 0.0;
  double mOutputGain = 0.0;
  double mA = 0.0;
  double mA2 = 0.0;
  double mInverseA = 0.0;
  double mB = 0.0;
  double mB2 = 0.0;
  double mD = 0.0;
  double mG4 = 0.0;
  double mG4h = 0.0;
  double mAlpha0 = 0.0;
  double mHc = 0.0;
  double mHg = 0.0;
  // z0, z1, z2, z3 and the feedback high-pass zh, per channel.
  double mState[2][5] = {};
};

// Amplitude modulation by a band-limited oscillator at a note's frequency.
// Modes: 0 sine, 1 saw, 2 square, 3 triangle.
class TVAModulationFilter : public TVAFilterBlocks<TVAModulationFilter> {
 public:
  TVAModulationFilter();
  void SetParameters(int32_t mode, double note, double sampleRate, double amount, double drive);
  // Restarts both oscillators.
  void Reset();

  float Tick(int channel, float in) {
    const double x = in * mInputScale;
    const double o = mOscillators[channel].Next();
    const double y = o * x * mAmount + (1.0 - mAmount) * x;
    return float(mSaturation.Apply(y) * mOutputScale);
  }
  void CopyLeftStateToRight() { mOscillators[1] = mOscillators[0]; }

  int32_t mMode = 0;
  double mNote = 0.0;
  double mFrequency = 0.0;
  double mSampleRate = 0.0;
  double mAmount = 0.0;
  double mDrive = 0.0;
  TPolyBlepOscillator mOscillators[2];
};

// Sample-and-hold rate reduction and amplitude quantisation.
class TVADecimatorFilter : public TVAFilterBlocks<TVADecimatorFilter> {
 public:
  void SetParameters(double holdRate, double sampleRate, double depth, double drive);
  // The next sample is taken at once; the held values are 0.
  void Reset();

  float Tick(int channel, float in) {
    const double x = in * mInputScale;
    double& phase = mHoldPhase[channel];
    if (phase >= 1.0) {
      phase -= 1.0;
      double v = x;
      // Magnitudes are raised to the next whole number of steps.
      if (std::fabs(v) > 0.00001584) {
        const double magnitude = std::ceil(std::fabs(v) * mInverseStep) * mStep;
        v = v < 0.0 ? -magnitude : magnitude;
      }
      mHeld[channel] = v;
    }
    phase += mHoldIncrement;
    return float(mSaturation.Apply(mHeld[channel]) * mOutputScale);
  }
  void CopyLeftStateToRight() {
    mHoldPhase[1] = mHoldPhase[0];
    mHeld[1] = mHeld[0];
  }

  double mHoldRate = 0.0;
  double mSampleRate = 0.0;
  double mDepth = 0.0;
  double mDrive = 0.0;
  double mStep = 1.0;
  double mInverseStep = 1.0;
  double mHoldIncrement = 1.0;
  double mHoldPhase[2] = {1.0, 1.0};
  double mHeld[2] = {};
};

// Waveshaping (mode 0 shape, mode 1 fold) followed by a tilt filter.
class TVADistortionFilter : public TVAFilterBlocks<TVADistortionFilter> {
 public:
  TVADistortionFilter();
  void SetParameters(int32_t mode, double tone, double sampleRate, double amount, double drive);
  // Clears the tone filter.
  void Reset() { mToneFilter.Reset(); }

  float Tick(int channel, float in) {
    const double x = in * mInputScale;
    double y;
    if (mMode == 1) {
      const float s = float(std::fabs(Sine(std::fabs(x) * mShapeFactor * 1.570796327)));
      const double folded = FoldPower(s);
      y = (x < 0.0 ? -folded : folded) * mOutputGain;
    } else {
      y = (mShapeFactor + 1.0) * x / (std::fabs(x) * mShapeFactor + 1.0) * mOutputGain;
    }
    const float shaped = float(mSaturation.Apply(y) * mOutputScale);
    return float(mToneFilter.Tick(channel, shaped));
  }
  void CopyLeftStateToRight() { mToneFilter.CopyLeftStateToRight(); }

  int32_t mMode = 0;
  double mTone = 0.0;
  double mSampleRate = 0.0;
  double mAmount = 0.0;
  double mDrive = 0.0;
  double mShapeFactor = 0.0;
  double mOutputGain = 0.0;
  TTptFilter mToneFilter;

 private:
  static double Sine(double phase);
  // s^1.2412068 by the fast logarithm and power.
  static double FoldPower(float s);
};

// Tuned feedback comb with saturation on two rings of 16384 floats. Built on
// an audio thread it takes its rings from the instance's pool, elsewhere
// from the heap. A copy gets rings of its own holding the same samples.
class TVACombFilter : public TVAFilterBlocks<TVACombFilter> {
 public:
  static constexpr int32_t kRingSize = 16384;
  static constexpr int32_t kRingMask = kRingSize - 1;

  TVACombFilter();
  TVACombFilter(const TVACombFilter& other);
  TVACombFilter(TVACombFilter&& other) noexcept;
  TVACombFilter& operator=(const TVACombFilter& other);
  TVACombFilter& operator=(TVACombFilter&& other) noexcept;
  ~TVACombFilter() { ReleaseDelayLines(); }

  void SetParameters(double note, double sampleRate, double feedback, double drive);
  // Zeroes both rings, snaps the delay ramps and restarts the write
  // positions.
  void Reset();
  // Gives the rings back where they came from; the comb then has none and
  // must not process.
  void ReleaseDelayLines();

  void ProcessMono(float* buffer, int32_t frames);
  void ProcessStereo(float* left, float* right, int32_t frames);

  float Tick(int channel, float in) {
    mRightMirrorsLeft = false;
    return TickChannel(channel, in);
  }
  void CopyLeftStateToRight();

  bool IsPooled() const { return mPooled; }
  const float* Ring(int channel) const { return mpLines[channel]; }

  double mNote = 0.0;
  double mSampleRate = 0.0;
  double mFeedback = 0.0;
  double mDrive = 0.0;
  double mFeedbackGain = 0.0;
  int32_t mWritePos[2] = {};
  TLinearRampable<float> mDelayRamps[2];

 private:
  float TickChannel(int channel, float in) {
    float* ring = mpLines[channel];
    int32_t& w = mWritePos[channel];
    TLinearRampable<float>& ramp = mDelayRamps[channel];
    const double x = in * mInputScale;
    ramp.Advance();
    const float position = float(w) - ramp.mValue + float(kRingSize);
    const int32_t i = int32_t(position);
    const double t = position - float(i);
    const double a = ring[(i - 1) & kRingMask];
    const double b = ring[i & kRingMask];
    const double c = ring[(i + 1) & kRingMask];
    const double e = ring[(i + 2) & kRingMask];
    const double c1 = (c - a) * 0.5;
    const double c3 = (e - b) * 0.5 + 2.0 * (b - c) + c1;
    const double c2 = -(b - c + c1 + c3);
    const double r = ((c3 * t + c2) * t + c1) * t + b;
    ring[w] = float(VASaturate(r * mFeedbackGain + x));
    w = (w + 1) & kRingMask;
    const double y = r * 0.5 + x;
    return float(mSaturation.Apply(y) * mOutputScale);
  }
  void AcquireDelayLines();
  void CopyStateFrom(const TVACombFilter& other);

  bool mPooled = false;
  // True while the right ring equals the left one outside the samples the
  // last mono block wrote, so that mono blocks copy only those.
  bool mRightMirrorsLeft = true;
  TVACombFilterDelayLineAllocator* mpPool = nullptr;
  float* mpLines[2] = {};
};

}  // namespace velmora
