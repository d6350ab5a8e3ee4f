#pragma once

#include <cstdint>

#include "dsp/library/Rampable.h"
#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// Decay times of the reverbs: index k stands for 0.1 x (k + 1) seconds.
constexpr int32_t kReverbDecayTimes = 99;
// Damping frequencies index the coefficient table directly, in Hz.
constexpr int32_t kReverbDampingTableSize = 5000;

// The indices into a comb's or an all-pass's delay line of RingSize floats,
// which wrap to 0 after RingSize - 1, and its last output. Each kind keeps
// its line as its last member, after what it reads every sample.
template <int32_t RingSize>
struct TReverbLine {
  // Sets the delay to seconds at the rate; the owner clears its line.
  void Lay(float seconds, int32_t rate);
  int32_t Delay() const { return (mWrite - mRead + RingSize) % RingSize; }

  int32_t mRead = 0;
  int32_t mWrite = 0;
  float mLast = 0.0f;
};

// A comb with a damped feedback path: every decay time's feedback gain kept,
// so a decay change costs nothing.
template <int32_t RingSize>
struct TReverbComb : TReverbLine<RingSize> {
  void Setup(float seconds, int32_t rate);

  float mLowPass = 0.0f;
  float mGains[kReverbDecayTimes] = {};
  float mRing[RingSize] = {};
};

template <int32_t RingSize>
struct TReverbAllpass : TReverbLine<RingSize> {
  void Setup(float seconds, float decaySeconds, int32_t rate);

  float mGain = 0.0f;
  float mRing[RingSize] = {};
};

// The decay and damping settings both reverbs share; each reverb keeps its
// damping filter's coefficient per frequency.
class TReverbDecayDamping {
 public:
  // Kept in 0..98 and 0..4999.
  void SetDecay(int32_t index);
  void SetDamping(int32_t hz);

 protected:
  int32_t mDecayIndex = 0;
  int32_t mDampingFrequency = 0;
};

// One channel of pre-delay, series all-passes, parallel damped combs and an
// output all-pass, in three room types. Silent (the block passes untouched)
// until a room type is set. Samples in the engine's range.
class TOstrelVerb : public TReferenceCountable, public TReverbDecayDamping {
 public:
  static constexpr int32_t kMaxCombs = 6;
  static constexpr int32_t kMaxAllpasses = 6;
  static constexpr int32_t kPreDelayRing = 32768;
  static constexpr int32_t kCombRing = 19201;
  static constexpr int32_t kAllpassRing = 1921;

  // A rate below 1 Hz is taken as 44100.
  explicit TOstrelVerb(int32_t sampleRate);

  // Room types 0, 1 and 2 process; any other value lays out room 0 and
  // leaves blocks untouched. The stereo set detunes every delay a little.
  void SetRoomType(int32_t roomType, bool stereoSet);
  // Rebuilds and clears every line; a rate below 1 Hz is refused.
  void SetSampleRate(int32_t rate);
  void Reinitialize() { SetSampleRate(mSampleRate); }
  // Moves the pre-delay without clearing it.
  void SetPreDelay(int32_t ms);
  void SetDryGain(float gain) { mDryGain = gain; }
  void SetInputGain(float gain) { mInputGain = gain; }

  // In place; adds every output sample to *sum.
  void Process(float* buffer, int32_t frames, float* sum);

  int32_t RoomType() const { return mRoomType; }
  int32_t SampleRate() const { return mSampleRate; }
  int32_t CombCount() const { return mCombCount; }
  int32_t AllpassCount() const { return mAllpassCount; }
  // Combs first, then the series all-passes and the output all-pass.
  int32_t CombDelay(int32_t i) const { return mCombs[i].Delay(); }
  int32_t AllpassDelay(int32_t i) const { return mAllpasses[i].Delay(); }
  int32_t PreDelay() const;
  float DampingCoefficient(int32_t hz) const { return mDampingTable[hz]; }

 private:
  int32_t mPreDelayMs = 0;
  float mDryGain = 0.0f;
  float mInputGain = 0.0f;
  float mCombTimes[kMaxCombs] = {};
  float mAllpassTimes[kMaxAllpasses] = {};
  float mAllpassDecays[kMaxAllpasses] = {};
  int32_t mCombCount = 0;
  int32_t mAllpassCount = 0;
  float mCombInputScale = 0.0f;
  int32_t mPreDelayRead = 0;
  int32_t mPreDelayWrite = 0;
  float mPreDelayRing[kPreDelayRing] = {};
  TReverbComb<kCombRing> mCombs[kMaxCombs];
  TReverbAllpass<kAllpassRing> mAllpasses[kMaxAllpasses];
  float mDampingTable[kReverbDampingTableSize] = {};
  int32_t mSampleRate = 44100;
  int32_t mRoomType = -1;
};

// A stereo reverb of two fixed six-comb networks, with a ramped wet send,
// dry level and pan, a low shelf (boost) or low cut, a presence "colour"
// boost and a width stage.
class TOstrelVerb2 : public TReferenceCountable, public TReverbDecayDamping {
 public:
  static constexpr int32_t kCombs = 6;
  static constexpr int32_t kAllpasses = 6;
  static constexpr int32_t kRing = 32768;
  static constexpr int32_t kAllpassRing = 2048;
  static constexpr int32_t kMaxSampleRate = 96000;

  struct TChannel {
    float mCombTimes[kCombs] = {};
    float mAllpassTimes[kAllpasses] = {};
    int32_t mPreDelayIndex = 0;
    float mPreDelayRing[kRing] = {};
    TReverbComb<kRing> mCombs[kCombs];
    TReverbAllpass<kAllpassRing> mAllpasses[kAllpasses];
    float mShelf = 0.0f;
    float mCut1 = 0.0f;
    float mCut2 = 0.0f;
    float mColor1 = 0.0f;
    float mColor2 = 0.0f;
  };

  // A rate below 1 Hz is taken as 44100.
  explicit TOstrelVerb2(int32_t sampleRate);

  // Lays the networks and the damping out for the rate and clears them; the
  // pre-delay, shelf and colour follow the rate up to 96 kHz.
  void SetSampleRate(int32_t rate);
  // Clears every line and filter state; the networks stay laid out for the
  // last rate given.
  void Reset();
  void SetPreDelay(int32_t ms);
  // dB: above 0 a low shelf boost, below 0 a low cut.
  void SetLowGain(float db);
  void SetColor(float amount);
  void SetWidth(float width);
  void SetPanning(float pan);
  void SetDryMix(float gain) { mDryRamp.SetTarget(gain); }
  void SetWetMix(float gain) { mWetRamp.SetTarget(gain); }

  // In place; both sums are set to the sums of the output samples.
  void Process(float* left, float* right, int32_t frames, float* sumLeft, float* sumRight);

  TRampable<float>* PanLeftRamp() { return &mPanLeftRamp; }
  TRampable<float>* PanRightRamp() { return &mPanRightRamp; }
  TRampable<float>* DryRamp() { return &mDryRamp; }
  TRampable<float>* WetRamp() { return &mWetRamp; }

  int32_t SampleRate() const { return mSampleRate; }
  int32_t PreDelaySamples() const { return mPreDelaySamples; }
  float WidthFactor() const { return mWidthFactor; }
  float ColorGainDb() const { return mColorGainDb; }
  float ColorFrequency() const { return mColorFrequency; }
  float DampingCoefficient(int32_t hz) const { return mDampingTable[hz]; }
  const TChannel& Channel(int32_t i) const { return mChannels[i]; }

 private:
  void LayOut(int32_t rate);

  int32_t mPreDelayMs = 0;
  int32_t mPreDelaySamples = 1;
  float mLowGain = 0.0f;
  float mColor = 0.0f;
  float mWidth = 0.0f;
  TRampable<float> mPanLeftRamp;
  TRampable<float> mPanRightRamp;
  TRampable<float> mDryRamp;
  TRampable<float> mWetRamp;
  TChannel mChannels[2];
  float mWidthFactor = 1.0f;
  float mCombInputScale = 1.0f / 6.0f;
  float mShelfAmount = 0.0f;
  float mShelfCoefficient = 0.0f;
  float mColorGainDb = 0.0f;
  float mColorA = 0.0f;
  float mColorFrequency = 0.0f;
  float mColorT = 0.0f;
  float mColorT2 = 0.0f;
  float mColorQ = 0.0f;
  float mDampingTable[kReverbDampingTableSize] = {};
  int32_t mSampleRate = 44100;
  // The rate the networks were last laid out for; above 96 kHz it differs
  // from mSampleRate.
  int32_t mNetworkRate = 44100;
};

}  // namespace velmora
