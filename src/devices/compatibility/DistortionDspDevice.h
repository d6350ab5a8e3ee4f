#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TDistortionDevice;

// The band-pass of the Distortion's "Fuzz" type: a biquad of constant
// 0 dB peak gain with one coefficient set per frequency index 1 .. 129.
class TDistortionFilter : public TReferenceCountable {
 public:
  static constexpr int32_t kFirstIndex = 1;
  static constexpr int32_t kLastIndex = 129;

  // The centre of an index in Hz (97.9 at 1, 13197.9 at 128).
  static float IndexFrequency(int32_t index);

  void BuildTables(double sampleRate);
  void Reset();

  // Direct form I; index within 1 .. 129.
  float Step(int32_t index, float x) {
    const float y =
        mB0[index] * x + mB1[index] * mX1 + mB2[index] * mX2 + mA1[index] * mY1 + mA2[index] * mY2;
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    mLastOutput = y;
    return y;
  }

  float mLastOutput = 0.0f;
  float mX1 = 0.0f;
  float mX2 = 0.0f;
  float mY1 = 0.0f;
  float mY2 = 0.0f;
  // Entry 0 is never used. The feedback terms carry the sign the step adds.
  float mB0[kLastIndex + 1] = {};
  float mB1[kLastIndex + 1] = {};
  float mB2[kLastIndex + 1] = {};
  float mA1[kLastIndex + 1] = {};
  float mA2[kLastIndex + 1] = {};
};

// The settings of one block in the integers the Distortion works with.
struct TDistortionSettings {
  bool mGateOrFilter = false;
  int32_t mType = 1;
  float mThreshold = 5000.0f;
  float mLpOrClamp = 16000.0f;
  int64_t mWet = 13;
  int64_t mDry = 0;

  // Type 1's integer gain: 197 at threshold 0, 72901 at 32768.
  int64_t DriveGain() const;
  // Type 1's band-pass index, held to the filter's 1 .. 129.
  int32_t FilterIndex() const;
};

// A float sample rounded half away from zero, held to the 32-bit range so
// that samples far beyond full scale saturate instead of overflowing.
int64_t DistortionRound(float value);

// The audio side of "Distortion": works on the rounded samples with
// integer steps in 64 bits; values take effect with the next block.
class TDistortionDspDevice : public TDspDevice {
 public:
  explicit TDistortionDspDevice(TDistortionDevice* device);
  ~TDistortionDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void Reset() override;
  void SampleRateChanged(int32_t rate) override;

  TDistortionSettings mSettings;
  TPtr<TDistortionFilter> mpLeftFilter;
  TPtr<TDistortionFilter> mpRightFilter;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void ProcessClip(float* left, float* right, int32_t frames);
  void ProcessDrive(float* left, float* right, int32_t frames);

  TDistortionDevice* mpModel;
};

}  // namespace velmora
