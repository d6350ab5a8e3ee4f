/*
 * Runs two artificial reverbs, one mono and one stereo, through a shared network: pre-delay,
 * series all-passes, parallel damped combs summed, then an output all-pass. Setters turn seconds,
 * milliseconds and Hz into ring indices, gains and filter coefficients, so the sample loops only
 * read them. The delay times must be in place before SetSampleRate, which lays out and clears the
 * lines. The mono reverb gets its times from SetRoomType, the stereo one from its constructor.
 * Decay and damping are mere indices into precomputed tables and can change between blocks without
 * a rebuild.
 */
#include "dsp/library/Reverbs.h"

#include <algorithm>
#include <cmath>

#include "dsp/library/Ramps.h"

namespace velmora {

namespace {

constexpr float kReverbPi = 3.14159265358979f;

// A delay of the given samples, truncated and kept inside a ring of
// ringSize samples (the longest delay such a ring holds is ringSize - 1): at
// high rates the room gets a little smaller instead of writing past the
// ring.
int32_t ReverbDelaySamples(double samples, int32_t ringSize) {
  // Written as a negated comparison so that NaN also gives 0. The upper limit is tested before the
  // cast, so the conversion to int32_t cannot overflow.
  if (!(samples > 0.0)) return 0;
  if (samples >= double(ringSize)) return ringSize - 1;
  return int32_t(samples);
}

// Pre-delays are figured in double, so that whole milliseconds give whole
// sample counts at the common rates.
int32_t PreDelayInSamples(int32_t ms, int32_t rate, int32_t ringSize) {
  return ReverbDelaySamples(double(rate) * 0.001 * double(ms), ringSize);
}

void FillDampingTable(float* table, int32_t rate) {
  // Below 10 Hz the coefficient is 0, which makes a comb's low-pass hold its value. After a clear
  // that value is 0, so the combs stay silent at the default damping index of 0.
  for (int32_t i = 0; i < 10; ++i) table[i] = 0.0f;
  // The fixed slope is 2 pi / 44100, so lower rates use the 44.1 kHz coefficients. At 8000 Hz the
  // last entry would otherwise be about 3.9, and a one-pole step above 2 diverges.
  for (int32_t i = 10; i < kReverbDampingTableSize; ++i)
    table[i] = rate < 44100 ? 1.4247595e-4f * float(i) : 2.0f * kReverbPi * float(i) / float(rate);
}

template <int32_t RingSize>
inline int32_t NextIndex(int32_t index) {
  // Wraps by comparison because ring sizes such as 19201 and 1921 are not powers of two and cannot
  // be masked.
  return index + 1 == RingSize ? 0 : index + 1;
}

template <int32_t RingSize>
inline float RunAllpass(TReverbAllpass<RingSize>& a, float v) {
  // The output is formed first, since the value stored in the line feeds that same output back
  // through the gain.
  const float y = a.mRing[a.mRead] - a.mGain * v;
  a.mRing[a.mWrite] = v + a.mGain * y;
  a.mRead = NextIndex<RingSize>(a.mRead);
  a.mWrite = NextIndex<RingSize>(a.mWrite);
  return y;
}

template <int32_t RingSize>
inline float RunComb(TReverbComb<RingSize>& c, float u, int32_t decay, float damping) {
  // The feedback is the line's output from the previous call, so the loop is one sample longer
  // than the line. With a delay of 2, an impulse at sample 0 comes out at 2, re-enters at 3 and
  // comes out again at 5.
  const float f = u + c.mGains[decay] * c.mLast;
  c.mLowPass = c.mLowPass + damping * (f - c.mLowPass);
  c.mRing[c.mWrite] = c.mLowPass;
  c.mLast = c.mRing[c.mRead];
  c.mRead = NextIndex<RingSize>(c.mRead);
  c.mWrite = NextIndex<RingSize>(c.mWrite);
  return c.mLast;
}

// The network of both cores: series all-passes, parallel combs, output
// all-pass (the last of the all-passes).
template <int32_t CombRing, int32_t AllpassRing>
inline float RunNetwork(TReverbComb<CombRing>* combs, int32_t combCount,
                        TReverbAllpass<AllpassRing>* allpasses, int32_t allpassCount, float v,
                        float combInputScale, int32_t decay, float damping) {
  // Needs at least one all-pass, because the last one is always run on the comb sum. Process of
  // the mono reverb guarantees this by returning early until a room is laid out.
  for (int32_t i = 0; i < allpassCount - 1; ++i) v = RunAllpass(allpasses[i], v);
  const float u = v * combInputScale;
  float s = 0.0f;
  for (int32_t i = 0; i < combCount; ++i) s += RunComb(combs[i], u, decay, damping);
  return RunAllpass(allpasses[allpassCount - 1], s);
}

int32_t ValidRate(int32_t rate) { return rate >= 1 ? rate : 44100; }

}  // namespace

template <int32_t RingSize>
void TReverbLine<RingSize>::Lay(float seconds, int32_t rate) {
  // The write index starts ahead of the read index by the delay, and both then move in step, so
  // the distance stays constant. For example, 0.05175 s at 44100 Hz is 2282.175, truncated to 2282
  // samples.
  mWrite = ReverbDelaySamples(float(rate) * seconds, RingSize);
  mRead = 0;
  mLast = 0.0f;
}

template <int32_t RingSize>
void TReverbComb<RingSize>::Setup(float seconds, int32_t rate) {
  // Each pass through the line loses 60 dB x seconds / decay time, which adds up to 60 dB after
  // the decay time. For 0.05175 s and index 9 (1 second) the gain is about 0.70, and some 19.3
  // passes bring it to 0.001.
  for (int32_t k = 0; k < kReverbDecayTimes; ++k)
    mGains[k] = std::pow(10.0f, -3.0f * seconds / (0.1f * float(k + 1)));
  this->Lay(seconds, rate);
  mLowPass = 0.0f;
  std::fill(std::begin(mRing), std::end(mRing), 0.0f);
}

template <int32_t RingSize>
void TReverbAllpass<RingSize>::Setup(float seconds, float decaySeconds, int32_t rate) {
  this->Lay(seconds, rate);
  // The same 60 dB rule as in the combs. A 0.00618 s line gets a gain of about 0.65 with a decay
  // of 0.1 s and about 0.90 with 0.42 s.
  mGain = std::pow(10.0f, -3.0f * seconds / decaySeconds);
  std::fill(std::begin(mRing), std::end(mRing), 0.0f);
}

// ---- decay and damping

void TReverbDecayDamping::SetDecay(int32_t index) {
  // The clamp is what lets RunComb index the gains without a check.
  mDecayIndex = std::clamp<int32_t>(index, 0, kReverbDecayTimes - 1);
}

void TReverbDecayDamping::SetDamping(int32_t hz) {
  mDampingFrequency = std::clamp<int32_t>(hz, 0, kReverbDampingTableSize - 1);
}

// ---- TOstrelVerb

namespace {

struct TOstrelRoom {
  int32_t mCombCount;
  int32_t mAllpassCount;
  // Pairs of mono and stereo set, in seconds; the last all-pass is the
  // output all-pass.
  float mCombs[6][2];
  float mAllpasses[6][2];
  float mOutputDecay;
};

// Indexed by room type. The counts must match the rows filled in: the remaining rows are zero, and
// a counted zero row would be laid out with no delay.
const TOstrelRoom kOstrelRooms[3] = {
    {3,
     4,
     {{0.05175f, 0.05299f}, {0.05235f, 0.05388f}, {0.05662f, 0.05525f}},
     {{0.00312f, 0.00367f}, {0.00895f, 0.00931f}, {0.01087f, 0.01279f}, {0.00618f, 0.00593f}},
     0.1f},
    {4,
     5,
     {{0.05175f, 0.05299f}, {0.06235f, 0.06488f}, {0.07984f, 0.08099f}, {0.09865f, 0.09995f}},
     {{0.00312f, 0.00367f},
      {0.00399f, 0.00477f},
      {0.00895f, 0.00931f},
      {0.01087f, 0.01279f},
      {0.00618f, 0.00593f}},
     0.1f},
    {6,
     6,
     {{0.05175f, 0.05299f},
      {0.05375f, 0.05523f},
      {0.06235f, 0.06488f},
      {0.07421f, 0.07623f},
      {0.07984f, 0.08099f},
      {0.09865f, 0.09995f}},
     {{0.00312f, 0.00367f},
      {0.00349f, 0.00477f},
      {0.00699f, 0.00699f},
      {0.00895f, 0.00931f},
      {0.00923f, 0.00963f},
      {0.01087f, 0.01279f}},
     0.42f},
};

constexpr float kAllpassDecay = 0.42f;

}  // namespace

// Only stores the rate. No line is laid out and Process returns at once until SetRoomType is
// called.
TOstrelVerb::TOstrelVerb(int32_t sampleRate) : mSampleRate(ValidRate(sampleRate)) {}

void TOstrelVerb::SetRoomType(int32_t roomType, bool stereoSet) {
  const TOstrelRoom& room = kOstrelRooms[roomType == 1 || roomType == 2 ? roomType : 0];
  const int32_t set = stereoSet ? 1 : 0;
  mCombCount = room.mCombCount;
  mAllpassCount = room.mAllpassCount;
  for (int32_t i = 0; i < kMaxCombs; ++i)
    mCombTimes[i] = i < mCombCount ? room.mCombs[i][set] : 0.0f;
  for (int32_t i = 0; i < kMaxAllpasses; ++i) {
    mAllpassTimes[i] = i < mAllpassCount ? room.mAllpasses[i][set] : 0.0f;
    mAllpassDecays[i] = i == mAllpassCount - 1 ? room.mOutputDecay : kAllpassDecay;
  }
  // Scales by the number of combs, so their sum stays an average: 1/3, 1/4 or 1/6 depending on the
  // room.
  mCombInputScale = 1.0f / float(mCombCount);
  mRoomType = roomType;
  // Must come last, as it builds the lines from the counts and times set above. It also clears
  // them, so a room change cuts off the running tail.
  SetSampleRate(mSampleRate);
}

void TOstrelVerb::SetSampleRate(int32_t rate) {
  if (rate < 1) return;
  mSampleRate = rate;
  mPreDelayRead = 0;
  mPreDelayWrite = PreDelayInSamples(mPreDelayMs, rate, kPreDelayRing);
  std::fill(std::begin(mPreDelayRing), std::end(mPreDelayRing), 0.0f);
  for (int32_t i = 0; i < mCombCount; ++i) mCombs[i].Setup(mCombTimes[i], rate);
  FillDampingTable(mDampingTable, rate);
  for (int32_t i = 0; i < mAllpassCount; ++i)
    mAllpasses[i].Setup(mAllpassTimes[i], mAllpassDecays[i], rate);
}

void TOstrelVerb::SetPreDelay(int32_t ms) {
  mPreDelayMs = std::max<int32_t>(0, ms);
  const int32_t delay = PreDelayInSamples(mPreDelayMs, mSampleRate, kPreDelayRing);
  // Only the write index moves. With the read index at 32000 and a delay of 1000, it becomes 33000
  // & 32767 = 232, and PreDelay masks the negative difference back to 1000.
  mPreDelayWrite = (mPreDelayRead + delay) & (kPreDelayRing - 1);
}

int32_t TOstrelVerb::PreDelay() const {
  return (mPreDelayWrite - mPreDelayRead) & (kPreDelayRing - 1);
}

void TOstrelVerb::Process(float* buffer, int32_t frames, float* sum) {
  if (mRoomType < 0 || mRoomType > 2) return;
  const float damping = mDampingTable[mDampingFrequency];
  float total = *sum;
  for (int32_t n = 0; n < frames; ++n) {
    const float x = buffer[n];
    // Written before the read, so that a pre-delay of 0 passes the sample on in the same frame.
    mPreDelayRing[mPreDelayWrite] = mInputGain * x;
    const float v = mPreDelayRing[mPreDelayRead];
    mPreDelayWrite = (mPreDelayWrite + 1) & (kPreDelayRing - 1);
    mPreDelayRead = (mPreDelayRead + 1) & (kPreDelayRing - 1);
    const float y = RunNetwork(mCombs, mCombCount, mAllpasses, mAllpassCount, v, mCombInputScale,
                               mDecayIndex, damping);
    // The reverb has no output gain of its own: its level is set by the input gain, ahead of the
    // delays, so a change leaves the existing tail as it was.
    buffer[n] = mDryGain * x + y;
    total += buffer[n];
  }
  *sum = total;
}

// ---- TOstrelVerb2

namespace {

const float kOstrel2Combs[2][6] = {{0.04175f, 0.05375f, 0.06235f, 0.07421f, 0.07984f, 0.09865f},
                                   {0.04299f, 0.05523f, 0.06488f, 0.07623f, 0.08099f, 0.09995f}};
const float kOstrel2Allpasses[2][6] = {
    {0.00212f, 0.00349f, 0.00699f, 0.00895f, 0.00923f, 0.01087f},
    {0.00267f, 0.00477f, 0.00699f, 0.00931f, 0.00963f, 0.01279f}};

}  // namespace

TOstrelVerb2::TOstrelVerb2(int32_t sampleRate) {
  mPanLeftRamp.SetCurrentAndTarget(1.0f);
  mPanRightRamp.SetCurrentAndTarget(1.0f);
  mDryRamp.SetCurrentAndTarget(1.0f);
  mWetRamp.SetCurrentAndTarget(0.5f);
  for (int32_t c = 0; c < 2; ++c) {
    // The times are copied before SetSampleRate below, which lays out the lines from them. The
    // ramps above are snapped so that the first block does not glide up from 0.
    std::copy(std::begin(kOstrel2Combs[c]), std::end(kOstrel2Combs[c]), mChannels[c].mCombTimes);
    std::copy(std::begin(kOstrel2Allpasses[c]), std::end(kOstrel2Allpasses[c]),
              mChannels[c].mAllpassTimes);
  }
  SetSampleRate(ValidRate(sampleRate));
}

void TOstrelVerb2::LayOut(int32_t rate) {
  mNetworkRate = rate;
  FillDampingTable(mDampingTable, rate);
  for (TChannel& channel : mChannels) {
    channel.mPreDelayIndex = 0;
    std::fill(std::begin(channel.mPreDelayRing), std::end(channel.mPreDelayRing), 0.0f);
    for (int32_t i = 0; i < kCombs; ++i) channel.mCombs[i].Setup(channel.mCombTimes[i], rate);
    for (int32_t i = 0; i < kAllpasses; ++i)
      channel.mAllpasses[i].Setup(channel.mAllpassTimes[i], kAllpassDecay, rate);
  }
}

void TOstrelVerb2::SetSampleRate(int32_t rate) {
  if (rate < 1) return;
  // Set before the calls below, because the pre-delay, low gain and colour setters all read it.
  // Passing them their own stored values recomputes the coefficients without clearing the filter
  // states. LayOut gets the uncapped rate.
  mSampleRate = std::min(rate, kMaxSampleRate);
  SetPreDelay(mPreDelayMs);
  LayOut(rate);
  SetLowGain(mLowGain);
  SetColor(mColor);
}

void TOstrelVerb2::Reset() {
  // Uses the network rate, not the capped one: after a rate of 192000, mSampleRate is 96000 and
  // would halve the delays.
  LayOut(mNetworkRate);
  for (TChannel& channel : mChannels)
    channel.mShelf = channel.mCut1 = channel.mCut2 = channel.mColor1 = channel.mColor2 = 0.0f;
}

void TOstrelVerb2::SetPreDelay(int32_t ms) {
  mPreDelayMs = std::max<int32_t>(0, ms);
  // Stays within 1..32767, so the masked write position in Process never falls on the slot being
  // read.
  mPreDelaySamples = std::max<int32_t>(1, PreDelayInSamples(mPreDelayMs, mSampleRate, kRing));
}

void TOstrelVerb2::SetLowGain(float db) {
  if (std::isnan(db)) return;
  const float previous = mLowGain;
  if (db > 0.0f) {
    mShelfCoefficient = 2.0f * kReverbPi * 70.0f / float(mSampleRate);
    // The shelf adds this much of a 70 Hz low-pass to the signal. For +6 dB it is about 1, which
    // doubles the lowest frequencies.
    mShelfAmount = std::pow(10.0f, db / 20.0f) - 1.0f;
    if (previous <= 0.0f)
      for (TChannel& channel : mChannels) channel.mShelf = 0.0f;
  } else if (db < 0.0f) {
    // The cut deepens by moving its corner up: about 10.5 Hz just below 0 dB and about 452 Hz at
    // -18 dB. States are cleared only when the cut is newly entered, so moves within it do not
    // click from a reset.
    mShelfCoefficient = 2.0f * kReverbPi *
                        (452.0f - (std::pow(10.0f, db / 20.0f) - 0.1258f) * 505.0f) /
                        float(mSampleRate);
    if (previous >= 0.0f)
      for (TChannel& channel : mChannels) channel.mCut1 = channel.mCut2 = 0.0f;
  }
  mLowGain = db;
}

void TOstrelVerb2::SetColor(float amount) {
  if (std::isnan(amount)) return;
  const float previous = mColorGainDb;
  mColor = amount;
  // The gain reaches its 8 dB limit at an amount of about 0.15, while the frequency keeps rising.
  // An amount of 0.1 gives 5.4 dB at 750 Hz, and 1 gives 8 dB at 3000 Hz.
  mColorGainDb = std::min(54.0f * amount, 8.0f);
  mColorFrequency = 500.0f + 2500.0f * amount;
  if (mColorGainDb <= 0.0f) {
    mColorT = mColorT2 = mColorA = mColorQ = 0.0f;
    return;
  }
  mColorT = std::tan(kReverbPi * mColorFrequency / float(mSampleRate));
  mColorT2 = mColorT * mColorT;
  mColorA = std::pow(10.0f, mColorGainDb / 20.0f);
  mColorQ = 0.66f;
  if (previous <= 0.0f)
    for (TChannel& channel : mChannels) channel.mColor1 = channel.mColor2 = 0.0f;
}

void TOstrelVerb2::SetWidth(float width) {
  if (std::isnan(width)) return;
  mWidth = width;
  mWidthFactor = 1.0f - 0.5f * width + 0.25f;
}

void TOstrelVerb2::SetPanning(float pan) {
  if (std::isnan(pan)) return;
  pan = std::clamp(pan, 0.0f, 1.0f);
  // Only the targets are set here; Process glides towards them. The factor sqrt(2) makes both
  // gains about 1 at the centre.
  mPanLeftRamp.SetTarget(std::sqrt(1.0f - pan) * 1.4142135f);
  mPanRightRamp.SetTarget(std::sqrt(pan) * 1.4142135f);
}

void TOstrelVerb2::Process(float* left, float* right, int32_t frames, float* sumLeft,
                           float* sumRight) {
  *sumLeft = 0.0f;
  *sumRight = 0.0f;
  if (frames <= 0) return;
  // Read once per block, so all four ramps use the same rate factor throughout it.
  const float factor = DspSampleRateFactor();
  const float damping = mDampingTable[mDampingFrequency];
  const float w = mWidth;
  const float k = mWidthFactor;
  // At a width of 0.5 the factor is 1 and the formulas below return both inputs unchanged, so the
  // stage can be skipped.
  const bool widthOn = mWidth != 0.5f;
  const float d = 2.0f * (1.0f - mColorQ) * mColorT;
  const float colorNorm = mColorT2 + d + 1.0f;
  const float colorB1 = 2.0f * (mColorT2 - 1.0f);
  const float colorB2 = mColorT2 + 1.0f - d;
  const float colorAd = mColorA * d;
  const bool colorOn = mColorGainDb > 0.0f;
  float totalLeft = 0.0f, totalRight = 0.0f;
  float* io[2] = {left, right};
  for (int32_t n = 0; n < frames; ++n) {
    mPanLeftRamp.Advance(factor * mPanLeftRamp.mStep);
    mPanRightRamp.Advance(factor * mPanRightRamp.mStep);
    mDryRamp.Advance(factor * mDryRamp.mStep);
    mWetRamp.Advance(factor * mWetRamp.mStep);
    const float wet = mWetRamp.mCurrent;
    float out[2];
    for (int32_t c = 0; c < 2; ++c) {
      TChannel& channel = mChannels[c];
      // The wet level is applied on the way into the pre-delay, so turning it down lets the tail
      // already in the lines ring out.
      channel.mPreDelayRing[(channel.mPreDelayIndex + mPreDelaySamples) & (kRing - 1)] =
          wet * io[c][n];
      const float v = channel.mPreDelayRing[channel.mPreDelayIndex];
      channel.mPreDelayIndex = (channel.mPreDelayIndex + 1) & (kRing - 1);
      out[c] = RunNetwork(channel.mCombs, kCombs, channel.mAllpasses, kAllpasses, v,
                          mCombInputScale, mDecayIndex, damping);
    }
    if (widthOn) {
      const float l = k * ((2.0f * out[0] - out[1]) * w + (1.0f - w) * out[1]);
      const float r = k * ((2.0f * out[1] - out[0]) * w + (1.0f - w) * l);
      out[0] = l;
      out[1] = r;
    }
    out[0] *= mPanLeftRamp.mCurrent;
    out[1] *= mPanRightRamp.mCurrent;
    for (int32_t c = 0; c < 2; ++c) {
      TChannel& channel = mChannels[c];
      float x = out[c];
      if (mLowGain > 0.0f) {
        const float y = x + mShelfAmount * channel.mShelf;
        channel.mShelf = channel.mShelf + mShelfCoefficient * (x - channel.mShelf);
        x = y;
      } else if (mLowGain < 0.0f) {
        // A two-integrator high-pass. The order matters: h uses both old states, and the second
        // integrator then takes the first one's new value.
        const float h = x - 2.0f * channel.mCut1 - channel.mCut2;
        channel.mCut1 = channel.mCut1 + mShelfCoefficient * h;
        channel.mCut2 = channel.mCut2 + mShelfCoefficient * channel.mCut1;
        x = h;
      }
      if (colorOn) {
        // A band-pass around the colour frequency, scaled by mColorA and added to the signal. Both
        // outputs are formed before the two states shift.
        const float wc = (x - colorB2 * channel.mColor2 - colorB1 * channel.mColor1) / colorNorm;
        const float y = x + colorAd * (wc - channel.mColor2);
        channel.mColor2 = channel.mColor1;
        channel.mColor1 = wc;
        x = y;
      }
      out[c] = x;
    }
    const float dry = mDryRamp.mCurrent;
    // The input is still intact here because the stages above work on out, so the dry signal can
    // be mixed in before the buffer is overwritten.
    left[n] = dry * left[n] + out[0];
    right[n] = dry * right[n] + out[1];
    totalLeft += left[n];
    totalRight += right[n];
  }
  *sumLeft = totalLeft;
  *sumRight = totalRight;
}

// The member functions are defined in this source file, so a new ring size needs its own lines
// here to link elsewhere. The sizes must stay distinct, as a template may be explicitly
// instantiated only once for the same argument.
template struct TReverbLine<TOstrelVerb::kCombRing>;
template struct TReverbLine<TOstrelVerb2::kRing>;
template struct TReverbLine<TOstrelVerb::kAllpassRing>;
template struct TReverbLine<TOstrelVerb2::kAllpassRing>;
template struct TReverbComb<TOstrelVerb::kCombRing>;
template struct TReverbComb<TOstrelVerb2::kRing>;
template struct TReverbAllpass<TOstrelVerb::kAllpassRing>;
template struct TReverbAllpass<TOstrelVerb2::kAllpassRing>;

}  // namespace velmora
