/*
 * Turns musical settings into coefficients for a family of filters and effects, and runs the
 * two-pole filter and the comb over blocks of samples. Most set-ups pass their settings to
 * StoreSetUp and return when it gives false, which spares the tan and pow work. The two-pole
 * filter's step is built without fused instructions, with them, and in vector lanes that carry
 * several channels at once; the processor decides at run time which one runs. Its block loops work
 * on local copies of the state and write them back at the end. The comb also owns ring memory,
 * taken from the pool on audio threads and from the heap elsewhere.
 */
#include "dsp/library/filters/VAFilters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "dsp/library/BufferRoutines.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/FastMath.h"
#include "dsp/library/FloatQuads.h"
#include "dsp/library/Fft.h"
#include "dsp/library/VectorBuild.h"
#include "dsp/library/filters/VACombDelayLinePool.h"
#include "foundation/math/Numeric.h"
#include "foundation/memory/Memory.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

// Keeps the cutoff clear of half the sample rate, where the tan of the prewarp has its pole. At
// 44100 the ceiling is 22050 * 0.8163 = 18000 Hz. The rate must be at least 49 Hz, or the ceiling
// drops below the floor of 20 and std::clamp has no defined result.
double ClampVACutoff(double cutoff, double sampleRate) {
  return std::clamp(cutoff, 20.0, sampleRate * 0.5 * 0.8163265306122448);
}

// Gives the stages one shared gain g / (1 + g) and returns the raw g, which the callers need for
// their betas. A cutoff of 11025 at 44100 gives g = tan(pi / 4) = 1 and a stage gain of 0.5.
double PrewarpStages(TVAOnePoleStage* stages, int32_t count, double cutoff, double sampleRate) {
  const double g = std::tan(M_PI * ClampVACutoff(cutoff, sampleRate) / sampleRate);
  for (int32_t i = 0; i < count; ++i) stages[i].mG = g / (1.0 + g);
  return g;
}

// The pre-gain is (5 * drive) squared: 1 at drive 0.2, 25 at drive 1. The post-gain divides by the
// sigmoid at that pre-gain, so an input of 1 leaves the stage at 4^-drive, or 0.25 at full drive.
// Zero or negative drive sets both gains to 1.
void TVASaturationStage::SetDrive(double drive) {
  if (drive == mDrive) return;
  mDrive = drive;
  if (drive > 0.0) {
    const double preGain = drive * 0.5 * 10.0;
    mPreGain = preGain * preGain;
    mPostGain = std::pow(4.0, -drive) / VASigmoid(mPreGain);
  } else {
    mPreGain = 1.0;
    mPostGain = 1.0;
  }
}

namespace {

// Note 69 is 440 Hz and twelve notes make an octave, so note 81 gives 880 Hz.
double NoteFrequency(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

}  // namespace

// ---- TVA2PoleFilter

void TVA2PoleFilter::SetParameters(int32_t mode, double cutoff, double sampleRate,
                                   double resonance, double drive) {
  // The tied members and the new values are matched by position, so both lists must keep the same
  // order. On false the coefficients and the running state stay as they were.
  if (!StoreSetUp(std::tie(mMode, mCutoff, mSampleRate, mResonance, mDrive),
                  mode, cutoff, sampleRate, resonance, drive))
    return;
  mSaturation.SetDrive(drive);

  const double f = ClampVACutoff(cutoff, sampleRate);
  mG = std::tan(M_PI * f / sampleRate);
  const double r = resonance;
  mLowWeight = mBandWeight = mHighWeight = 0.0;
  if (mode >= 3 && mode <= 5) {
    // Bandwidth in octaves for modes 3 and 4, narrowing as resonance rises: r = 0 gives 3.925 +
    // 0.075 = 4, r = 1 gives 0.075.
    const double octaves = (1.0 - r) * (1.0 - r) * 3.925 + 0.075;
    if (mode == 3) {
      // The ratio of the warped lower band edge, half the bandwidth below the cutoff, to the
      // warped cutoff. The damping below reduces to (1 - rho^2) / rho: rho = 0.5 gives 0.75 / 0.5
      // = 1.5.
      const double rho = std::tan(std::pow(2.0, -octaves / 2.0) * M_PI * f / sampleRate) / mG;
      mK = 2.0 * std::sqrt((1.0 - rho * rho) * (1.0 - rho * rho) / (4.0 * rho * rho));
      mBandWeight = mK;
      mOutputGain = 1.0;
    } else if (mode == 4) {
      // Damping rises as the band narrows: 4 octaves give 0.25, 0.075 octaves give about 13.3. Low
      // and high without the band make a notch.
      mK = 1.0 / octaves;
      mLowWeight = mHighWeight = 1.0;
      mOutputGain = 1.0;
    } else {
      // q runs from 1 at r = 0 to 32 at r = 1, where the output gain falls to 1 / (31 * 0.125 +
      // 1), about 0.205, to hold back the resonant peak.
      const double q = r * r * 31.0 + 1.0;
      mK = 1.0 / q;
      mLowWeight = mBandWeight = mHighWeight = 1.0;
      mOutputGain = 1.0 / ((q - 1.0) * 0.125 + 1.0);
    }
  } else {
    // q runs from 0.35 to 16 as r goes from 0 to 1. A mode outside 0 to 5 also lands here and
    // leaves all three weights at zero.
    const double q = r * r * 15.65 + 0.35;
    mK = 1.0 / q;
    if (mode == 0) mLowWeight = 1.0;
    if (mode == 1) mHighWeight = 1.0;
    if (mode == 2) mBandWeight = 1.0;
    // At q = 16 the divisor is 15.3 * 0.125 + 1 = 2.91, so modes 0 and 1 are scaled by about 0.34
    // and mode 2 by twice that.
    const double l = (q - 0.7) * 0.125 + 1.0;
    mOutputGain = mode == 2 ? 2.0 / l : 1.0 / l;
  }
  // The same formulas as SweptCoefficients. A change to one must go into the other, or a filter
  // reached by a sweep would differ from one set up at the same gain.
  mH = 1.0 / (1.0 + mK * mG + mG * mG);
  mKPlusG = mK + mG;
  mGH = mG * mH;
  mRFromQ = mH - mG * mGH;
  for (int channel = 0; channel < 2; ++channel) {
    // mS1 and mS2 survive a set-up so that the sound carries on, but mC was built with the old
    // coefficients and has to be derived from them again.
    mC[channel] = mH * mS1[channel] - mGH * mS2[channel];
    mQ[channel] = 0.0;
  }
}

// Clears the running state and leaves the coefficients, so processing can go on without a new
// set-up.
void TVA2PoleFilter::Reset() {
  mS1[0] = mS1[1] = 0.0;
  mS2[0] = mS2[1] = 0.0;
  mC[0] = mC[1] = 0.0;
  mQ[0] = mQ[1] = 0.0;
}

namespace {

// Whether this processor runs the fused builds (checked once).
bool VAFiltersFuse() {
  // Both features are needed, since the fused functions are compiled for both: on a processor
  // lacking either they could hit an illegal instruction.
  static const bool fuse = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return fuse;
}

// One channel's samples through its state.
template <bool kFused>
[[gnu::always_inline]] inline void TwoPoleChannel(TVA2PoleFilter& filter, int channel,
                                                  float* buffer, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) buffer[i] = filter.TickWith<kFused>(channel, buffer[i]);
}

// Runs the left channel alone and then copies its state, so that a stereo block after a mono one
// starts with both channels alike.
template <bool kFused>
[[gnu::always_inline]] inline void TwoPoleMono(TVA2PoleFilter& filter, float* buffer,
                                               int32_t frames) {
  TwoPoleChannel<kFused>(filter, 0, buffer, frames);
  filter.CopyLeftStateToRight();
}

// Both channels' recursions as one on pairs: the same operations on each
// channel as its sample step, in half the instructions.
template <bool kFused>
[[gnu::always_inline]] inline void TwoPoleStereo(TVA2PoleFilter& filter, float* left, float* right,
                                                 int32_t frames) {
  TVADoublePair s1 = {filter.mS1[0], filter.mS1[1]};
  TVADoublePair s2 = {filter.mS2[0], filter.mS2[1]};
  TVADoublePair c = {filter.mC[0], filter.mC[1]};
  TVADoublePair q = {filter.mQ[0], filter.mQ[1]};
  for (int32_t i = 0; i < frames; ++i) {
    const TVADoublePair x = TVADoublePair{left[i], right[i]} * filter.mInputScale;
    const TVADoublePair y =
        filter.mSaturation.Apply(filter.Step<kFused>(x, s1, s2, c, q)) * filter.mOutputScale;
    left[i] = float(y[0]);
    right[i] = float(y[1]);
  }
  for (int channel = 0; channel < 2; ++channel) {
    filter.mS1[channel] = s1[channel];
    filter.mS2[channel] = s2[channel];
    filter.mC[channel] = c[channel];
    filter.mQ[channel] = q[channel];
  }
}

// The coefficients a step reads, for a filter whose gain moves.
struct TTwoPoleSweep {
  // StepWith reads these by name, from this struct or from TTwoPoleLanes, so the names must agree
  // between the two.
  double mKPlusG, mH, mG, mGH, mRFromQ, mLowWeight, mBandWeight, mHighWeight, mOutputGain;
};

// Filled by position: the order must follow the struct's fields, and as they are all doubles a
// swapped pair would still compile.
TTwoPoleSweep SweepOf(const TVA2PoleFilter& f) {
  return {f.mKPlusG,    f.mH,          f.mG,          f.mGH,        f.mRFromQ,
          f.mLowWeight, f.mBandWeight, f.mHighWeight, f.mOutputGain};
}

// The coefficients that follow the gain g at damping k, as the set-up
// computes them (for one filter, or for lanes of them).
template <typename T>
[[gnu::always_inline]] inline void SweptCoefficients(T k, T g, T& h, T& kPlusG, T& gh, T& rFromQ) {
  // With k = 0.5 and g = 0.5: h = 1 / 1.5 = 0.667, kPlusG = 1, gh = 0.333 and rFromQ = 0.667 -
  // 0.167 = 0.5.
  h = 1.0 / (1.0 + k * g + g * g);
  kPlusG = k + g;
  gh = g * h;
  rFromQ = h - g * gh;
}

// The damping comes in separately because the struct does not hold it. The weights and the output
// gain do not depend on g and stay.
void SweepTo(TTwoPoleSweep& k, double damping, double g) {
  k.mG = g;
  SweptCoefficients(damping, g, k.mH, k.mKPlusG, k.mGH, k.mRFromQ);
}

// The first of a sweep's points at or after a frame.
int32_t SweepPointFrom(const TVA2PoleSweep& sweep, int32_t frame) {
  // The binary search needs mAt in rising order. With points at 0, 32 and 64, frame 32 gives index
  // 1, frame 33 gives 2, and frame 65 gives 3, which means none is left.
  return int32_t(std::lower_bound(sweep.mAt, sweep.mAt + sweep.mCount, frame) - sweep.mAt);
}

// The gain a sweep leaves after `frames` frames.
double SweepGainAfter(const TVA2PoleSweep& sweep, int32_t frames) {
  // A point at exactly `frames` has not been played yet: with points at 0, 32 and 64, a block of
  // 64 frames ends on the gain set at 32. The sweep must hold at least one point, as index 0 is
  // read when none comes earlier.
  return sweep.mGains[std::max(SweepPointFrom(sweep, frames) - 1, 0)];
}

// Frames [start, end) of one channel along a sweep; the frames before ran
// with the gain in effect at start - 1. The filter's own coefficients
// stay those of its set-up.
template <bool kFused>
[[gnu::always_inline]] inline void TwoPoleSweptChannel(TVA2PoleFilter& f, int channel,
                                                       const TVA2PoleSweep& sweep, float* samples,
                                                       int32_t start, int32_t end) {
  TTwoPoleSweep k = SweepOf(f);
  int32_t point = SweepPointFrom(sweep, start);
  // Index 0 means no point lies before start, so the set-up's coefficients still hold.
  if (point > 0) SweepTo(k, f.mK, sweep.mGains[point - 1]);
  // Using end for "no more points" works because i never reaches it.
  int32_t next = point < sweep.mCount ? sweep.mAt[point] : end;
  double s1 = f.mS1[channel], s2 = f.mS2[channel], c = f.mC[channel], q = f.mQ[channel];
  for (int32_t i = start; i < end; ++i) {
    if (i == next) {
      const double g = sweep.mGains[point++];
      next = point < sweep.mCount ? sweep.mAt[point] : end;
      // A repeated gain changes nothing, so c and q keep running undisturbed.
      if (g != k.mG) {
        SweepTo(k, f.mK, g);
        // As a set-up finds the state: the part of the next band-pass
        // known without q.
        c = k.mH * s1 - k.mGH * s2;
        q = 0.0;
      }
    }
    const double y = TVA2PoleFilter::StepWith<kFused>(k, samples[i] * f.mInputScale, s1, s2, c, q);
    samples[i] = float(f.mSaturation.Apply(y) * f.mOutputScale);
  }
  f.mS1[channel] = s1;
  f.mS2[channel] = s2;
  f.mC[channel] = c;
  f.mQ[channel] = q;
}

template <bool kFused>
[[gnu::always_inline]] inline void TwoPoleSwept(TVA2PoleFilter& filter, const TVA2PoleSweep& sweep,
                                                float* left, float* right, int32_t frames) {
  // For zero frames SweepGainAfter would return the first gain although no point was played, and
  // the filter would take it on.
  if (frames <= 0) return;
  // Both channels must start from the set-up's coefficients, so the last gain is stored in the
  // filter after the right channel has run, not between the two.
  TwoPoleSweptChannel<kFused>(filter, 0, sweep, left, 0, frames);
  if (right) TwoPoleSweptChannel<kFused>(filter, 1, sweep, right, 0, frames);
  if (sweep.mCount > 0) filter.SetSweptGain(SweepGainAfter(sweep, frames));
  if (!right) filter.CopyLeftStateToRight();
}

// The target attribute applies to this function, and the always_inline templates are compiled for
// it here. Such a function may be called only after VAFiltersFuse() returned true; the same holds
// for the other fused wrappers.
__attribute__((target("avx2,fma"))) void TwoPoleSweptFused(TVA2PoleFilter& filter,
                                                           const TVA2PoleSweep& sweep, float* left,
                                                           float* right, int32_t frames) {
  TwoPoleSwept<true>(filter, sweep, left, right, frames);
}

__attribute__((target("avx2,fma"))) float TwoPoleTickFused(TVA2PoleFilter& filter, int channel,
                                                           float in) {
  return filter.TickWith<true>(channel, in);
}

__attribute__((target("avx2,fma"))) void TwoPoleMonoFused(TVA2PoleFilter& filter, float* buffer,
                                                          int32_t frames) {
  TwoPoleMono<true>(filter, buffer, frames);
}

__attribute__((target("avx2,fma"))) void TwoPoleStereoFused(TVA2PoleFilter& filter, float* left,
                                                            float* right, int32_t frames) {
  TwoPoleStereo<true>(filter, left, right, frames);
}

// Clang accepts the lanes' vectors in the shared step only where every
// helper it inlines is built for them, which the plain builds are not:
// its builds run each filter on its own.
#if !defined(__clang__)

__attribute__((target("avx2,fma"))) void TwoPoleChannelFused(TVA2PoleFilter& filter, int channel,
                                                             float* buffer, int32_t frames) {
  TwoPoleChannel<true>(filter, channel, buffer, frames);
}

__attribute__((target("avx2,fma"))) void TwoPoleSweptChannelFused(TVA2PoleFilter& filter,
                                                                  int channel,
                                                                  const TVA2PoleSweep& sweep,
                                                                  float* samples, int32_t start,
                                                                  int32_t end) {
  TwoPoleSweptChannel<true>(filter, channel, sweep, samples, start, end);
}

// The coefficients and scales of channels side by side, one to a lane.
template <typename TLanes>
struct TTwoPoleLanes {
  // Lane i of every member belongs to the same channel. mK is kept for SweptCoefficients; the step
  // itself does without it, as TTwoPoleSweep has none.
  TLanes mKPlusG, mH, mG, mGH, mRFromQ, mLowWeight, mBandWeight, mHighWeight, mOutputGain;
  TLanes mK;
  TLanes mInputScale, mOutputScale, mDrive, mPreGain, mPostGain;
};

// One channel of a filter in a side-by-side run, on its own samples.
struct TTwoPoleChannelRun {
  // A stereo filter makes two of these, with the same filter and sweep but channels 0 and 1. No
  // filter and channel pair may occur twice in one run, since each lane writes its state back at
  // the end.
  TVA2PoleFilter* mpFilter;
  int mChannel;
  float* mpSamples;
  // The gains while the cutoff moves, else null.
  const TVA2PoleSweep* mpSweep;
};

typedef float TVAWideFloats __attribute__((vector_size(32)));

// Per lane its sweep, the next of its points and that point's frame (none:
// past every frame); the nearest of those frames.
template <int kWidth>
struct TTwoPoleLaneSweeps {
  const TVA2PoleSweep* sweeps[kWidth];
  int32_t points[kWidth];
  int32_t pointAt[kWidth];
  // The minimum of pointAt, so that a frame without points costs one comparison for the whole set.
  int32_t nextAt;
};

// The lanes' points due at frame n: the coefficients follow the lanes
// whose gain changes, as a set-up would leave them.
template <int kWidth, typename TLanes>
[[gnu::always_inline]] inline void TwoPoleLanesSweepAt(TTwoPoleLaneSweeps<kWidth>& at, int32_t n,
                                                       TTwoPoleLanes<TLanes>& l, TLanes& s1,
                                                       TLanes& s2, TLanes& c, TLanes& q) {
  // Tests for equality, so it has to be called for each frame in order, and a lane's points must
  // lie at strictly rising frames. A point that was jumped over would pin nextAt in the past and
  // block all later ones.
  if (n != at.nextAt) return;
  TLanes g = l.mG;
  for (int i = 0; i < kWidth; ++i) {
    if (at.pointAt[i] != n) continue;
    const TVA2PoleSweep& sweep = *at.sweeps[i];
    g[i] = sweep.mGains[at.points[i]++];
    at.pointAt[i] = at.points[i] < sweep.mCount ? sweep.mAt[at.points[i]] : INT32_MAX;
  }
  at.nextAt = *std::min_element(at.pointAt, at.pointAt + kWidth);
  // A mask per lane. Lanes whose gain stays the same keep their coefficients, c and q bit for bit,
  // though the new values are computed for the whole vector.
  const auto changed = g != l.mG;
  TLanes h, kPlusG, gh, rFromQ;
  SweptCoefficients(l.mK, g, h, kPlusG, gh, rFromQ);
  l.mG = changed ? g : l.mG;
  l.mH = changed ? h : l.mH;
  l.mKPlusG = changed ? kPlusG : l.mKPlusG;
  l.mGH = changed ? gh : l.mGH;
  l.mRFromQ = changed ? rFromQ : l.mRFromQ;
  c = changed ? h * s1 - gh * s2 : c;
  q = changed ? VASplat<TLanes>(0.0) : q;
}

// One frame of the lanes, each as its channel's own step runs it.
template <typename TLanes, typename TFloats>
[[gnu::always_inline]] inline TFloats TwoPoleLanesStep(const TTwoPoleLanes<TLanes>& l, TFloats in,
                                                       bool driven, TLanes& s1, TLanes& s2,
                                                       TLanes& c, TLanes& q) {
  const TLanes x = __builtin_convertvector(in, TLanes);
  TLanes y = TVA2PoleFilter::StepWith<true>(l, x * l.mInputScale, s1, s2, c, q);
  // When no lane has drive the sigmoid is skipped. When at least one has, it is computed for all
  // lanes and kept where that lane's drive is above zero.
  if (driven) y = l.mDrive > 0.0 ? VASigmoid(y * l.mPreGain) * l.mPostGain : y;
  return __builtin_convertvector(y * l.mOutputScale, TFloats);
}

// kCount channels' samples as each channel's own steps run them, a vector
// of lanes to a set; the sets' recursions interleave. A lane past kCount
// repeats the first channel's and is dropped. kSwept: some lanes' gains
// move. Four frames of every lane are read and turned into four frames of
// lanes at once, and turned back to be written.
template <int kCount, bool kSwept, typename TLanes>
[[gnu::always_inline]] inline void TwoPoleLanes(const TTwoPoleChannelRun* channels,
                                                int32_t frames) {
  constexpr int kWidth = int(sizeof(TLanes) / sizeof(double));
  // Four-lane vectors give 1 quarter and eight-lane vectors 2, since samples are loaded and
  // transposed in groups of four channels.
  constexpr int kQuarters = kWidth / 4;
  using TFloats = std::conditional_t<kQuarters == 1, TFloatQuad, TVAWideFloats>;
  // Rounds up to whole vectors: 6 channels at width 4 give (6 + 3) / 4 = 2 sets, of which lanes 6
  // and 7 are filler. A count below 1 still gives one set, so that the arrays have a legal size.
  constexpr int kSets = kCount < 1 ? 1 : (kCount + kWidth - 1) / kWidth;
  TTwoPoleLanes<TLanes> k[kSets];
  TLanes s1[kSets], s2[kSets], c[kSets], q[kSets];
  float* samples[kSets][kWidth];
  TTwoPoleLaneSweeps<kWidth> sweeps[kSets];
  bool driven = false;
  for (int lane = 0; lane < kWidth * kSets; ++lane) {
    const TTwoPoleChannelRun& run = channels[lane < kCount ? lane : 0];
    const TVA2PoleFilter& f = *run.mpFilter;
    // One flag for all sets: a single driven channel turns the sigmoid on for the whole run.
    driven = driven || f.mSaturation.mDrive > 0.0;
    const int set = lane / kWidth;
    const int i = lane % kWidth;
    TTwoPoleLanes<TLanes>& l = k[set];
    l.mKPlusG[i] = f.mKPlusG;
    l.mH[i] = f.mH;
    l.mG[i] = f.mG;
    l.mGH[i] = f.mGH;
    l.mRFromQ[i] = f.mRFromQ;
    l.mLowWeight[i] = f.mLowWeight;
    l.mBandWeight[i] = f.mBandWeight;
    l.mHighWeight[i] = f.mHighWeight;
    l.mOutputGain[i] = f.mOutputGain;
    l.mK[i] = f.mK;
    l.mInputScale[i] = f.mInputScale;
    l.mOutputScale[i] = f.mOutputScale;
    l.mDrive[i] = f.mSaturation.mDrive;
    l.mPreGain[i] = f.mSaturation.mPreGain;
    l.mPostGain[i] = f.mSaturation.mPostGain;
    s1[set][i] = f.mS1[run.mChannel];
    s2[set][i] = f.mS2[run.mChannel];
    c[set][i] = f.mC[run.mChannel];
    q[set][i] = f.mQ[run.mChannel];
    samples[set][i] = run.mpSamples;
    TTwoPoleLaneSweeps<kWidth>& at = sweeps[set];
    at.sweeps[i] = run.mpSweep;
    at.points[i] = 0;
    // A lane run begins at frame 0 of the block, so the first point is the next one due. Lanes
    // without points get a frame the loop does not reach.
    at.pointAt[i] = run.mpSweep && run.mpSweep->mCount > 0 ? run.mpSweep->mAt[0] : INT32_MAX;
  }
  for (auto& at : sweeps) at.nextAt = *std::min_element(at.pointAt, at.pointAt + kWidth);
  // Every lane reads its frames before any lane writes: a dropped lane
  // reads the first channel's.
  int32_t n = 0;
  for (; n + 4 <= frames; n += 4) {
    // Per set and quarter of its lanes, four frames.
    TFloatQuad in[kSets][kQuarters][4];
    for (int set = 0; set < kSets; ++set) {
      for (int part = 0; part < kQuarters; ++part) {
        TFloatQuad rows[4];
        // Row i holds frames n to n + 3 of one channel. The copy is bytewise because the buffers
        // need not be 16-byte aligned. After the transpose, entry j holds frame n + j of four
        // channels.
        for (int i = 0; i < 4; ++i) __builtin_memcpy(&rows[i], samples[set][4 * part + i] + n, 16);
        TransposeQuads(rows, in[set][part]);
      }
    }
    TFloatQuad out[kSets][kQuarters][4];
    for (int j = 0; j < 4; ++j) {
      // Within a set, a frame has to wait for the one before it. Taking the sets in turn for the
      // same frame gives the processor independent work during that wait.
      for (int set = 0; set < kSets; ++set) {
        if constexpr (kSwept) {
          TwoPoleLanesSweepAt(sweeps[set], n + j, k[set], s1[set], s2[set], c[set], q[set]);
        }
        TFloats x;
        if constexpr (kQuarters == 1) {
          x = in[set][0][j];
        } else {
          x = __builtin_shufflevector(in[set][0][j], in[set][1][j], 0, 1, 2, 3, 4, 5, 6, 7);
        }
        const TFloats y = TwoPoleLanesStep(k[set], x, driven, s1[set], s2[set], c[set], q[set]);
        if constexpr (kQuarters == 1) {
          out[set][0][j] = y;
        } else {
          // Splits the eight lanes into the two groups of four that were joined on input, ready
          // for the transpose back.
          out[set][0][j] = __builtin_shufflevector(y, y, 0, 1, 2, 3);
          out[set][1][j] = __builtin_shufflevector(y, y, 4, 5, 6, 7);
        }
      }
    }
    for (int set = 0; set < kSets; ++set) {
      for (int part = 0; part < kQuarters; ++part) {
        TFloatQuad rows[4];
        TransposeQuads(out[set][part], rows);
        for (int i = 0; i < 4; ++i) {
          const int lane = set * kWidth + 4 * part + i;
          if (lane < kCount) __builtin_memcpy(samples[set][4 * part + i] + n, &rows[i], 16);
        }
      }
    }
  }
  // The frames left over after the groups of four: for 66 frames, frames 64 and 65.
  for (; n < frames; ++n) {
    TFloats out[kSets];
    for (int set = 0; set < kSets; ++set) {
      if constexpr (kSwept) {
        TwoPoleLanesSweepAt(sweeps[set], n, k[set], s1[set], s2[set], c[set], q[set]);
      }
      TFloats x;
      for (int i = 0; i < kWidth; ++i) x[i] = samples[set][i][n];
      out[set] = TwoPoleLanesStep(k[set], x, driven, s1[set], s2[set], c[set], q[set]);
    }
    for (int lane = 0; lane < kCount; ++lane) {
      samples[lane / kWidth][lane % kWidth][n] = out[lane / kWidth][lane % kWidth];
    }
  }
  // Only the state goes back to the filters. Swept coefficients are dropped here, and
  // ProcessSideBySide applies the last gain once all channels are done.
  for (int lane = 0; lane < kCount; ++lane) {
    const TTwoPoleChannelRun& run = channels[lane];
    TVA2PoleFilter& f = *run.mpFilter;
    const int set = lane / kWidth;
    const int i = lane % kWidth;
    f.mS1[run.mChannel] = s1[set][i];
    f.mS2[run.mChannel] = s2[set][i];
    f.mC[run.mChannel] = c[set][i];
    f.mQ[run.mChannel] = q[set][i];
  }
}

template <int kCount, bool kSwept>
__attribute__((target("avx2,fma"))) void TwoPoleLanesFused(const TTwoPoleChannelRun* channels,
                                                           int32_t frames) {
  TwoPoleLanes<kCount, kSwept, TVADoubleLanes>(channels, frames);
}

// Eight lanes to a vector: the same operations on each lane.
template <int kCount, bool kSwept>
__attribute__((target("avx512f,avx2,fma"))) void TwoPoleLanesWide(
    const TTwoPoleChannelRun* channels, int32_t frames) {
  TwoPoleLanes<kCount, kSwept, TVADoubleWideLanes>(channels, frames);
}

#endif

}  // namespace

#if !defined(__clang__)
// Channels in a four-lane vector; at most two such sets run at once:
// more spill out of the sixteen registers. Eight-lane vectors take the
// runs past one set.
constexpr int32_t kNarrowLanes = 4;
constexpr int32_t kNarrowChannels = 2 * kNarrowLanes;

using TLaneRun = void (*)(const TTwoPoleChannelRun*, int32_t);
// Null where a count never runs at that width.
template <bool kWide, bool kSwept, int kCount>
constexpr TLaneRun LaneRun() {
  // The narrow width covers counts 2 to 8, the wide one 5 and up. As the other branches are
  // discarded at compile time, no code is generated for counts that return null.
  if constexpr (kCount < 2 || (kWide ? kCount <= kNarrowLanes : kCount > kNarrowChannels)) {
    return nullptr;
  } else if constexpr (kWide) {
    return TwoPoleLanesWide<kCount, kSwept>;
  } else {
    return TwoPoleLanesFused<kCount, kSwept>;
  }
}
// Entry n runs n channels. Counts 0 and 1 keep their null entries so that the table can be indexed
// by the count directly.
template <bool kWide, bool kSwept, int... kCounts>
constexpr std::array<TLaneRun, sizeof...(kCounts)> LaneRuns(
    std::integer_sequence<int, kCounts...>) {
  return {LaneRun<kWide, kSwept, kCounts>()...};
}
using TChannelCounts = std::make_integer_sequence<int, TVA2PoleFilter::kSideBySideChannels + 1>;
// By vector width, moving gains and the number of channels.
constexpr std::array<TLaneRun, TVA2PoleFilter::kSideBySideChannels + 1> kLaneRuns[2][2] = {
    {LaneRuns<false, false>(TChannelCounts()), LaneRuns<false, true>(TChannelCounts())},
    {LaneRuns<true, false>(TChannelCounts()), LaneRuns<true, true>(TChannelCounts())}};
#endif

// Tells beforehand what ProcessSideBySide will return: both depend on the same compiler and
// processor checks.
bool TVA2PoleFilter::RunsSideBySide() {
#if defined(__clang__)
  return false;
#else
  return VAFiltersFuse();
#endif
}

// Queues every channel of every filter and runs the queue whenever it is full, then once more for
// the rest. A null right[i] marks a mono filter. On false no sample or state has been touched, and
// the caller has to process the filters some other way.
bool TVA2PoleFilter::ProcessSideBySide(TVA2PoleFilter* const* filters, float* const* left,
                                       float* const* right, const int32_t* frames, int32_t count,
                                       const TVA2PoleSweep* const* sweeps) {
#if defined(__clang__)
  static_cast<void>(filters), static_cast<void>(left), static_cast<void>(right);
  static_cast<void>(frames), static_cast<void>(count), static_cast<void>(sweeps);
  return false;
#else
  if (!VAFiltersFuse()) return false;
  const bool wideBuild = VectorBuild() == TVectorBuild::kWide;
  // On the narrow build five stereo filters make ten channels: eight run when the eighth is
  // queued, the other two at the end. A filter's two channels may fall into different runs.
  const int32_t most = wideBuild ? kSideBySideChannels : kNarrowChannels;
  TTwoPoleChannelRun runs[kSideBySideChannels];
  int32_t runFrames[kSideBySideChannels];
  int32_t held = 0;
  bool swept = false;
  // The held channels' common frames side by side, what each has beyond
  // them (and a channel alone) on its own.
  auto runHeld = [&] {
    // With 64, 64 and 48 frames held, 48 run side by side and the first two channels finish their
    // last 16 alone. A single held channel gets 0 here and runs wholly on its own.
    const int32_t common = held > 1 ? *std::min_element(runFrames, runFrames + held) : 0;
    // Eight-lane vectors once a second set of four lanes is needed.
    const bool wide = wideBuild && held > kNarrowLanes;
    if (held > 1) kLaneRuns[wide][swept][size_t(held)](runs, common);
    for (int32_t i = 0; i < held; ++i) {
      const TTwoPoleChannelRun& run = runs[i];
      if (runFrames[i] <= common) continue;
      if (run.mpSweep) {
        // Sweep points count from the start of the block, so this call gets the whole buffer and a
        // frame range. The unswept call below can simply start further into the buffer.
        TwoPoleSweptChannelFused(*run.mpFilter, run.mChannel, *run.mpSweep, run.mpSamples, common,
                                 runFrames[i]);
      } else {
        TwoPoleChannelFused(*run.mpFilter, run.mChannel, run.mpSamples + common,
                            runFrames[i] - common);
      }
    }
    held = 0;
    swept = false;
  };
  auto hold = [&](TVA2PoleFilter* filter, int channel, float* samples, int32_t n,
                  const TVA2PoleSweep* sweep) {
    runs[held] = {filter, channel, samples, sweep};
    runFrames[held] = n;
    // One moving channel switches the whole run to the swept build; the others in it have no
    // points and keep their coefficients.
    swept = swept || sweep;
    if (++held == most) runHeld();
  };
  for (int32_t i = 0; i < count; ++i) {
    const TVA2PoleSweep* sweep = sweeps && frames[i] > 0 ? sweeps[i] : nullptr;
    hold(filters[i], 0, left[i], frames[i], sweep);
    if (right[i]) hold(filters[i], 1, right[i], frames[i], sweep);
  }
  runHeld();
  // Every channel of a moving filter has run from its set-up's
  // coefficients: now they follow its last gain.
  for (int32_t i = 0; i < count; ++i) {
    if (sweeps && sweeps[i] && frames[i] > 0 && sweeps[i]->mCount > 0) {
      filters[i]->SetSweptGain(SweepGainAfter(*sweeps[i], frames[i]));
    }
    if (!right[i]) filters[i]->CopyLeftStateToRight();
  }
  return true;
#endif
}

float TVA2PoleFilter::Tick(int channel, float in) {
  return VAFiltersFuse() ? TwoPoleTickFused(*this, channel, in) : TickWith<false>(channel, in);
}

void TVA2PoleFilter::ProcessMono(float* buffer, int32_t frames) {
  if (VAFiltersFuse()) {
    TwoPoleMonoFused(*this, buffer, frames);
  } else {
    TwoPoleMono<false>(*this, buffer, frames);
  }
}

// The same angle as in SetParameters but through TanLookup rather than std::tan, so the two gains
// for one cutoff need not agree to the last digit.
double TVA2PoleFilter::SweptGain(double cutoff, double sampleRate) {
  return TanLookup(M_PI * ClampVACutoff(cutoff, sampleRate) / sampleRate);
}

// mC and mQ are left alone: the swept loops have already rebuilt them at the point where the gain
// changed. An equal gain returns early and leaves the stored cutoff valid.
void TVA2PoleFilter::SetSweptGain(double g) {
  if (g == mG) return;
  TTwoPoleSweep k = SweepOf(*this);
  SweepTo(k, mK, g);
  mG = k.mG;
  mH = k.mH;
  mKPlusG = k.mKPlusG;
  mGH = k.mGH;
  mRFromQ = k.mRFromQ;
  // No cutoff gives these: the next set-up computes its own.
  mCutoff = -1.0;
}

void TVA2PoleFilter::ProcessSwept(const TVA2PoleSweep& sweep, float* left, float* right,
                                  int32_t frames) {
  if (VAFiltersFuse()) {
    TwoPoleSweptFused(*this, sweep, left, right, frames);
  } else {
    TwoPoleSwept<false>(*this, sweep, left, right, frames);
  }
}

void TVA2PoleFilter::ProcessStereo(float* left, float* right, int32_t frames) {
  if (VAFiltersFuse()) {
    TwoPoleStereoFused(*this, left, right, frames);
  } else {
    TwoPoleStereo<false>(*this, left, right, frames);
  }
}

// ---- TVAVowelFilter

const double TVAVowelFilter::kFormants[kNumVowels][3] = {
    {570, 840, 2410},  {300, 870, 2240},  {440, 1020, 2240}, {730, 1090, 2440},
    {520, 1190, 2390}, {490, 1350, 1690}, {660, 1720, 2410}, {530, 1840, 2480},
    {390, 1990, 2550}, {270, 2290, 3010}};

TVAVowelFilter::TVAVowelFilter() = default;

void TVAVowelFilter::SetParameters(double position, double sampleRate, double resonance,
                                   double drive) {
  // Drive is left out of this test because the formants and sections do not depend on it.
  if (position != mPosition || sampleRate != mSampleRate || resonance != mResonance) {
    mPosition = position;
    mSampleRate = sampleRate;
    mResonance = resonance;
    mDrive = drive;
    // Positions outside 0..1 stay on the first or last vowel.
    const double p = std::clamp(position * 9.0, 0.0, 9.0);
    const int32_t i = int32_t(p);
    double formants[3];
    for (int n = 0; n < 3; ++n) {
      // Besides skipping the blend on an exact vowel, this keeps position 1 (p = 9) from reading
      // row 10, one past the end of the table.
      if (p == double(i)) {
        formants[n] = kFormants[i][n];
      } else {
        const double u = 1.0 - (p - i);
        // The fourth power moves most of the way to the next vowel early on. At position 0.5, p =
        // 4.5, u = 0.5 and t = 0.0625, so the first formant is 0.9375 * 490 + 0.0625 * 520, about
        // 492 Hz.
        const double t = u * u * u * u;
        formants[n] = (1.0 - t) * kFormants[i + 1][n] + t * kFormants[i][n];
      }
      // The sections get drive 0, which leaves their saturation gains at 1; the drive goes to this
      // filter's own stage below.
      mSections[n].SetParameters(5, formants[n], sampleRate, resonance, 0.0);
    }
    const double r2 = resonance * resonance;
    // Grows with the fourth power of resonance, from 1 at r = 0 over 2.125 at 0.5 to 19 at 1,
    // against the level the sections lose as their q rises.
    mOutputGain = r2 * r2 * 18.0 + 1.0;
  }
  // Runs on each call, since the drive may change alone; SetDrive itself returns early on an equal
  // value.
  mSaturation.SetDrive(drive);
}

void TVAVowelFilter::Reset() {
  for (TVA2PoleFilter& section : mSections) section.Reset();
}

// ---- TVAKorg35Filter

void TVAKorg35Filter::SetParameters(int32_t mode, double cutoff, double sampleRate,
                                    double resonance, double drive) {
  if (!StoreSetUp(std::tie(mMode, mCutoff, mSampleRate, mResonance, mDrive),
                  mode, cutoff, sampleRate, resonance, drive))
    return;
  mSaturation.SetDrive(drive);

  const double g = PrewarpStages(mStages, 3, cutoff, sampleRate);
  const double bigG = mStages[0].mG;
  mStages[0].mBeta = 1.0;
  const double r = resonance;
  // With r and drive in 0..1 this stays above zero, which the divisions by mK below need: the
  // smallest value is 0.01 - 0.001 = 0.009. The largest is 2, at full resonance and drive.
  mK = r * 1.99 + 0.01 - (1.0 - drive) * 0.001;
  if (mode == 0) {
    mStages[1].mBeta = (mK - mK * bigG) / (1.0 + g);
    mStages[2].mBeta = -1.0 / (1.0 + g);
  } else {
    mStages[1].mBeta = 1.0 / (1.0 + g);
    mStages[2].mBeta = -bigG / (1.0 + g);
  }
  // Solves the feedback loop in closed form, without a delay in it. The denominator is 1 - K * G *
  // (1 - G); as G * (1 - G) is at most 0.25, a K of up to 2 keeps it at 0.5 or more.
  mAlpha0 = 1.0 / (mK * bigG * bigG + 1.0 - mK * bigG);
  if (mode == 0)
    mOutputGain = 1.0 / mK / (1.5 * r * r + 1.0);
  else if (mode == 1)
    mOutputGain = 2.2 / mK / (r * r + 1.0);
  else
    mOutputGain = 1.0 / mK / (r * r + 1.0);
}

// ---- TVAMoogLadderFilter

const double TVAMoogLadderFilter::kOutputWeights[kNumModes][5] = {
    {0, 0, 0, 0, 1},  {1, -4, 6, -4, 1}, {0, 0, 0, 1, 0}, {1, -3, 3, -1, 0},
    {0, 0, 1, 0, 0},  {1, -2, 1, 0, 0},  {0, 1, 0, 0, 0}, {1, -1, 0, 0, 0},
    {0, 0, 1, -2, 1}, {0, 1, -1, 0, 0}};

void TVAMoogLadderFilter::SetParameters(int32_t mode, double cutoff, double sampleRate,
                                        double resonance, double drive) {
  if (!StoreSetUp(std::tie(mMode, mCutoff, mSampleRate, mResonance, mDrive),
                  mode, cutoff, sampleRate, resonance, drive))
    return;
  mSaturation.SetDrive(drive);

  const double g = PrewarpStages(mStages, 4, cutoff, sampleRate);
  const double bigG = mStages[0].mG;
  // A stage's state reaches the end of the ladder through the stages after it, so its beta holds
  // one factor G for each: three for the first stage, none for the last.
  mStages[0].mBeta = bigG * bigG * bigG / (1.0 + g);
  mStages[1].mBeta = bigG * bigG / (1.0 + g);
  mStages[2].mBeta = bigG / (1.0 + g);
  mStages[3].mBeta = 1.0 / (1.0 + g);
  // Modes outside the table are silent.
  const bool known = mode >= 0 && mode < kNumModes;
  // An unknown mode borrows row 0 to keep the index valid, and the zero scale then cancels its
  // weights.
  const double* weights = kOutputWeights[known ? mode : 0];
  const double scale = known ? 1.0 : 0.0;
  // The rows for modes 1, 3, 5 and 7 are binomial: 1, -4, 6, -4, 1 are the coefficients of (1 -
  // x)^4, which turns a chain of low-passes into a high-pass.
  mA = weights[0] * scale;
  mB = weights[1] * scale;
  mC = weights[2] * scale;
  mD = weights[3] * scale;
  mE = weights[4] * scale;
  const double r = resonance;
  // At full resonance K is 3.98 without drive and 3.9996 with full drive, just under 4, where a
  // four-pole ladder begins to oscillate by itself.
  mK = (4.0 - (1.0 - drive * 0.98) * 0.02) * r;
  mAlpha0 = 1.0 / (1.0 + mK * bigG * bigG * bigG * bigG);
  // The high-pass modes lose level with resonance, down to 1 - 0.36 = 0.64. The modes handled last
  // gain it, up to 5^0.45, about 2.06.
  if (mode == 1 || mode == 3 || mode == 5 || mode == 7)
    mOutputGain = 1.0 - (0.6 * r) * (0.6 * r);
  else if (mode == 8)
    mOutputGain = 4.0;
  else if (mode == 9)
    mOutputGain = 2.0;
  else
    mOutputGain = std::pow(4.0 * r + 1.0, 0.45);
}

// ---- TVARolandDiodeFilter

void TVARolandDiodeFilter::SetParameters(double cutoff, double sampleRate, double resonance,
                                         double drive) {
  if (!StoreSetUp(std::tie(mCutoff, mSampleRate, mResonance, mDrive),
                  cutoff, sampleRate, resonance, drive))
    return;
  mSaturation.SetDrive(drive);

  const double r = resonance;
  // No tan here, unlike the two-pole, Korg35 and ladder set-ups: mA rises in proportion to the
  // clamped cutoff. For 1000 Hz at 44100, mC is about 0.0160 and mA about 0.0504.
  mC = ClampVACutoff(cutoff, sampleRate) * std::sqrt(2.0) / (2.0 * sampleRate);
  mA = M_PI * mC;
  // Full resonance gives 17.0 without drive and 17.099 with full drive. The output gain below
  // follows it: at r = 1 without drive, 13.6 + 1.05 - 7 = 7.65.
  mK = (17.1 - (1.0 - drive * 0.99) * 0.1) * r;
  mOutputGain = 0.8 * mK + 1.05 - 7.0 * r * r;
  // e, mHg and mHc depend on the sample rate alone. At 44100 e is about 0.00178, which puts mHg
  // near 0.9991 and mHc near -0.9982.
  const double e = 50.0 * M_PI / (2.0 * sampleRate);
  mHg = 2.0 / (e + 2.0);
  mHc = (e - 2.0) / (e + 2.0);
  mB = 2.0 * mA + 1.0;
  mA2 = mA * mA;
  // Finite because the clamp keeps the cutoff, and so mA, above zero.
  mInverseA = 1.0 / mA;
  mB2 = mB * mB;
  const double a4 = mA2 * mA2;
  // The denominator cannot reach zero: mB = 2 * mA + 1 is larger than 2 * mA, so mB2 exceeds 4 *
  // mA2 and the sum stays above 2 * a4.
  mD = 1.0 / (2.0 * a4 - 4.0 * mA2 * mB2 + mB2 * mB2);
  mG4 = 2.0 * a4 * mD;
  mG4h = mG4 * mHg;
  mAlpha0 = 1.0 / (1.0 + mG4h * mK);
}

void TVARolandDiodeFilter::Reset() {
  for (double* channel : mState) std::fill(channel, channel + 5, 0.0);
}

// ---- TVAModulationFilter

TVAModulationFilter::TVAModulationFilter() : mOscillators{TPolyBlepOscillator(44100.0), TPolyBlepOscillator(44100.0)} {}

void TVAModulationFilter::SetParameters(int32_t mode, double note, double sampleRate,
                                        double amount, double drive) {
  if (!StoreSetUp(std::tie(mMode, mNote, mSampleRate, mAmount, mDrive),
                  mode, note, sampleRate, amount, drive))
    return;
  mSaturation.SetDrive(drive);
  // A note at or below zero is treated as just above note 0, about 8.18 Hz.
  mFrequency = NoteFrequency(std::max(note, 0.000001));
  // The modes in the oscillator's waveform codes.
  static const int32_t kWaveforms[4] = {TPolyBlepOscillator::kSine, TPolyBlepOscillator::kSaw,
                                        TPolyBlepOscillator::kSquare,
                                        TPolyBlepOscillator::kTriangle};
  // A mode outside 0 to 3 falls back to the sine.
  const int32_t waveform = mode >= 0 && mode < 4 ? kWaveforms[mode] : TPolyBlepOscillator::kSine;
  for (TPolyBlepOscillator& oscillator : mOscillators) {
    oscillator.SetFrequency(mFrequency);
    oscillator.SetSampleRate(sampleRate);
    oscillator.SetWaveform(waveform);
  }
}

void TVAModulationFilter::Reset() {
  for (TPolyBlepOscillator& oscillator : mOscillators) oscillator.Reset();
}

// ---- TVADecimatorFilter

void TVADecimatorFilter::SetParameters(double holdRate, double sampleRate, double depth,
                                       double drive) {
  if (!StoreSetUp(std::tie(mHoldRate, mSampleRate, mDepth, mDrive),
                  holdRate, sampleRate, depth, drive))
    return;
  mSaturation.SetDrive(drive);
  // A hold rate of 11025 at 44100 gives 0.5; the cap of 1 is reached at half the sample rate.
  mHoldIncrement = std::min(2.0 * holdRate / sampleRate, 1.0);
  // The step doubles for each unit the exponent drops: depth 0 gives 2^-25, depth 0.25 gives 2^-13
  // and depth 1 gives 0.5. A negative depth would make the square root NaN.
  mStep = std::pow(0.5, (1.0 - std::sqrt(depth)) * 24.0 + 1.0);
  mInverseStep = 1.0 / mStep;
}

void TVADecimatorFilter::Reset() {
  mHoldPhase[0] = mHoldPhase[1] = 1.0;
  mHeld[0] = mHeld[1] = 0.0;
}

// ---- TVADistortionFilter

TVADistortionFilter::TVADistortionFilter() { InitFastSinCosTables(); }

double TVADistortionFilter::Sine(double phase) { return FastSin(phase); }

// Computes s^1.2412068 as a power of two of a scaled logarithm, so s must be above zero. An s of 1
// gives about 1, an s of 2 about 2.36.
double TVADistortionFilter::FoldPower(float s) { return FastPow2(1.2412068f * FastLog2(s)); }

void TVADistortionFilter::SetParameters(int32_t mode, double tone, double sampleRate,
                                        double amount, double drive) {
  if (!StoreSetUp(std::tie(mMode, mTone, mSampleRate, mAmount, mDrive),
                  mode, tone, sampleRate, amount, drive))
    return;
  mSaturation.SetDrive(drive * 0.5);
  // Mode 1 shapes by (3 * amount)^2 + 1, from 1 to 10; the other modes by (2.5 * amount)^4, from 0
  // to about 39. In both cases the output gain falls from 1 to 0.5, sooner in mode 1 because of
  // the square root.
  if (mode == 1) {
    const double f = 3.0 * amount;
    mShapeFactor = f * f + 1.0;
    mOutputGain = 1.0 - std::sqrt(amount) * 0.5;
  } else {
    const double f = 2.5 * amount;
    mShapeFactor = f * f * f * f;
    mOutputGain = 1.0 - amount * 0.5;
  }
  // A high shelf from -8 dB to +8 dB.
  mToneFilter.Design(8, 1200.0, sampleRate, 1.5, (2.0 * tone - 1.0) * 8.0);
}

// ---- TVACombFilter

TVACombFilter::TVACombFilter() {
  for (TLinearRampable<float>& ramp : mDelayRamps) {
    ramp.SetStepSize(4.0f);
    ramp.SnapTo(500.0f);
  }
  AcquireDelayLines();
  // A recycled pool block still holds its last user's samples, so the rings must be cleared before
  // the first read.
  ZeroStereoFloatBuffers(mpLines[0], mpLines[1], kRingSize);
}

TVACombFilter::TVACombFilter(const TVACombFilter& other) : TVAFilterBlocks(other) {
  // The rings must come first: having its own is what makes CopyStateFrom copy samples instead of
  // taking the other's rings.
  AcquireDelayLines();
  CopyStateFrom(other);
}

TVACombFilter::TVACombFilter(TVACombFilter&& other) noexcept : TVAFilterBlocks(other) {
  CopyStateFrom(other);
}

TVACombFilter& TVACombFilter::operator=(const TVACombFilter& other) {
  if (this != &other) {
    // A comb that was moved from has no rings left and gets new ones before the copy.
    if (!mpLines[0] || !mpLines[1]) AcquireDelayLines();
    CopyStateFrom(other);
  }
  return *this;
}

TVACombFilter& TVACombFilter::operator=(TVACombFilter&& other) noexcept {
  if (this != &other) {
    // The own rings have to go before the copy: CopyStateFrom overwrites the record of where they
    // came from, and takes the other's rings only if this comb has none.
    ReleaseDelayLines();
    CopyStateFrom(other);
  }
  return *this;
}

// Copies everything but the rings' ownership; when this comb has rings of
// its own their samples are copied, otherwise (a move) the other's rings
// are taken over.
void TVACombFilter::CopyStateFrom(const TVACombFilter& other) {
  mNote = other.mNote;
  mSampleRate = other.mSampleRate;
  mFeedback = other.mFeedback;
  mDrive = other.mDrive;
  mOutputScale = other.mOutputScale;
  mInputScale = other.mInputScale;
  mFeedbackGain = other.mFeedbackGain;
  for (int c = 0; c < 2; ++c) {
    mWritePos[c] = other.mWritePos[c];
    mDelayRamps[c] = other.mDelayRamps[c];
  }
  mSaturation = other.mSaturation;
  mRightMirrorsLeft = other.mRightMirrorsLeft;
  if (mpLines[0] && mpLines[1]) {
    for (int c = 0; c < 2; ++c)
      if (other.mpLines[c]) CopyFloatBuffer(other.mpLines[c], mpLines[c], kRingSize);
  } else {
    // Reached from the two move operations, whose argument may be changed, so casting the const
    // away is allowed. The origin (mPooled, mpPool) travels with the rings, and the source's
    // pointers become null so that one comb alone releases them.
    TVACombFilter& source = const_cast<TVACombFilter&>(other);
    mPooled = source.mPooled;
    mpPool = source.mpPool;
    for (int c = 0; c < 2; ++c) {
      mpLines[c] = source.mpLines[c];
      source.mpLines[c] = nullptr;
    }
  }
}

void TVACombFilter::AcquireDelayLines() {
  TThreadManager* manager = TThreadManager::Instance();
  const bool audioThread =
      manager && (manager->IsCurrentThread(kThreadRoleAudio) || manager->IsAudioSlaveThread());
  TVACombFilterDelayLineAllocator* pool =
      audioThread ? TVACombFilterDelayLineAllocator::Instance() : nullptr;
  // If the second ring cannot be had, the first must go back where it came from. mPooled and
  // mpPool are not set yet at that point, so the guard sets them before releasing.
  TScopeExit releaseOnFailure([&] {
    mPooled = pool != nullptr;
    mpPool = pool;
    ReleaseDelayLines();
  });
  for (float*& line : mpLines) {
    if (line) continue;
    // A pool block holds 16384 floats whatever the ring size is, so kRingSize must not be larger
    // than that.
    line = pool ? pool->AcquireBlock()
                : static_cast<float*>(MemAlloc("#CombDelayLine", kRingSize * sizeof(float)));
  }
  releaseOnFailure.Dismiss();
  mPooled = pool != nullptr;
  mpPool = pool;
}

void TVACombFilter::ReleaseDelayLines() {
  for (float*& line : mpLines) {
    if (!line) continue;
    if (mPooled)
      mpPool->ReleaseBlock(line);
    else
      MemFree(line);
    // Set to null so that a second release does nothing and a later AcquireDelayLines fills the
    // line again.
    line = nullptr;
  }
}

void TVACombFilter::SetParameters(double note, double sampleRate, double feedback,
                                  double drive) {
  if (!StoreSetUp(std::tie(mNote, mSampleRate, mFeedback, mDrive),
                  note, sampleRate, feedback, drive))
    return;
  mSaturation.SetDrive(drive);
  // The cap below 1 makes the loop die away. A feedback of 0.81 gives 0.9; from about 0.970 upward
  // the cap holds.
  mFeedbackGain = std::min(std::sqrt(feedback), 0.985);
  // One period of the note in samples: note 69 at 44100 gives 44100 / 440, about 100.2. The upper
  // limit keeps the delay inside the ring.
  const double delay =
      std::clamp(sampleRate / NoteFrequency(std::max(note, 1.0)), 0.0, double(kRingMask));
  for (TLinearRampable<float>& ramp : mDelayRamps) ramp.SetTarget(float(delay), -1);
}

void TVACombFilter::Reset() {
  // A comb whose rings were moved away has nothing to clear.
  if (mpLines[0] && mpLines[1]) ZeroStereoFloatBuffers(mpLines[0], mpLines[1], kRingSize);
  for (TLinearRampable<float>& ramp : mDelayRamps) ramp.Finish();
  mWritePos[0] = mWritePos[1] = 0;
  // Both rings now hold zeros at the same write position, so the next mono block can use the short
  // copy.
  mRightMirrorsLeft = true;
}

void TVACombFilter::ProcessMono(float* buffer, int32_t frames) {
  // Taken before the loop, which moves the write position; the copy below needs to know where this
  // block began.
  const int32_t start = mWritePos[0];
  for (int32_t i = 0; i < frames; ++i) buffer[i] = TickChannel(0, buffer[i]);
  if (mRightMirrorsLeft && frames < kRingSize) {
    // Only the samples this block wrote differ.
    const int32_t first = std::min(frames, kRingSize - start);
    // The block may wrap around the ring: starting 10 samples before its end, 64 frames copy 10
    // there and 54 at the front. Without a wrap the second copy has length 0.
    CopyFloatBuffer(mpLines[0] + start, mpLines[1] + start, first);
    CopyFloatBuffer(mpLines[0], mpLines[1], frames - first);
    mWritePos[1] = mWritePos[0];
    mDelayRamps[1] = mDelayRamps[0];
  } else {
    // Once the rings have diverged, or the block covers the whole ring, everything is copied. That
    // also sets the flag again, so the next mono block gets by with the short copy.
    CopyLeftStateToRight();
  }
}

void TVACombFilter::ProcessStereo(float* left, float* right, int32_t frames) {
  // From here on the rings may differ, and the next mono block has to copy the whole ring.
  mRightMirrorsLeft = false;
  for (int32_t i = 0; i < frames; ++i) {
    left[i] = TickChannel(0, left[i]);
    right[i] = TickChannel(1, right[i]);
  }
}

void TVACombFilter::CopyLeftStateToRight() {
  CopyFloatBuffer(mpLines[0], mpLines[1], kRingSize);
  mWritePos[1] = mWritePos[0];
  mDelayRamps[1] = mDelayRamps[0];
  mRightMirrorsLeft = true;
}

}  // namespace velmora
