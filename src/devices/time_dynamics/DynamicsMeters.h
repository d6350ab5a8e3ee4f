#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/library/DelayLines.h"

namespace velmora {

// Four levels of a stereo meter in sample units: fast left, fast right,
// slow left, slow right.
struct TStereoMeterLevels {
  float mLevels[4] = {};

  // Tracks a block with audio; the fall time is the sample rate, so the
  // fast level halves every 0.1 s and the slow one every second.
  void Update(const float* left, const float* right, int32_t frames, int32_t sampleRate);
  // Falls as over that many silent frames.
  void Decay(int32_t frames, int32_t sampleRate);
  void Clear();
};

// What the audio side of a dynamics device reports to its view: plain
// values that the view reads without a lock (a reader may see levels of
// different blocks).
class TMeterReading {
 public:
  void Get(float& fastLeft, float& fastRight, float& slowLeft, float& slowRight) const;
  void Set(float fastLeft, float fastRight, float slowLeft, float slowRight);
  void Set(const TStereoMeterLevels& levels);

 private:
  std::atomic<float> mLevels[4] = {};
};

// The input and output level meters and the gain meter (the applied gain
// times 32768, so 32768 means no reduction) of a dynamics device's model.
// They are no document members: neither saved nor undone.
class TDynamicsMeterModel {
 public:
  void InputMeterLevels(float& fastLeft, float& fastRight, float& slowLeft,
                        float& slowRight) const {
    mInput.Get(fastLeft, fastRight, slowLeft, slowRight);
  }
  void OutputMeterLevels(float& fastLeft, float& fastRight, float& slowLeft,
                         float& slowRight) const {
    mOutput.Get(fastLeft, fastRight, slowLeft, slowRight);
  }
  float GainMeterValue() const { return mGain.load(std::memory_order_relaxed); }

  // The audio side's.
  void SetInputMeterLevels(float fastLeft, float fastRight, float slowLeft, float slowRight) {
    mInput.Set(fastLeft, fastRight, slowLeft, slowRight);
  }
  void SetOutputMeterLevels(float fastLeft, float fastRight, float slowLeft, float slowRight) {
    mOutput.Set(fastLeft, fastRight, slowLeft, slowRight);
  }
  void SetGainMeterValue(float value) { mGain.store(value, std::memory_order_relaxed); }
  void SetInputMeterLevels(const TStereoMeterLevels& levels) { mInput.Set(levels); }
  void SetOutputMeterLevels(const TStereoMeterLevels& levels) { mOutput.Set(levels); }

 private:
  TMeterReading mInput;
  TMeterReading mOutput;
  std::atomic<float> mGain{32768.0f};
};

// The input and output meters of a dynamics device's audio side.
struct TDynamicsMeters {
  // Bypassed: the meters fall and the gain meter reads no reduction.
  void Decay(TDynamicsMeterModel& model, int32_t frames, int32_t sampleRate);
  // The meters cleared, the model's too.
  void Clear(TDynamicsMeterModel& model);

  TStereoMeterLevels mInputMeter;
  TStereoMeterLevels mOutputMeter;
};

// The delayed path and the meters of a compressor with look-ahead. Both
// channels lag by the look-ahead, bypassed too, so bypassing never moves
// the audio in time.
class TLookAheadStage : public TDynamicsMeters {
 public:
  void SetLookAhead(int32_t frames);
  int32_t LookAhead() const { return mLeftLine.Lag(); }
  // Both blocks in place.
  void Delay(float* left, float* right, int32_t frames);
  // The meters fall, the audio is only delayed, the gain meter reads no
  // reduction.
  void ProcessBypassed(TDynamicsMeterModel& model, float* left, float* right, int32_t frames,
                       int32_t sampleRate);
  // Lines and meters cleared, the model's meters too.
  void Clear(TDynamicsMeterModel& model);

 private:
  TDelayCompensationLine mLeftLine;
  TDelayCompensationLine mRightLine;
};

// Look-ahead in frames of a time in ms at a rate: the single-precision
// product rounded half away from zero.
int32_t LookAheadFrames(int32_t sampleRate, float milliseconds);

// 10^(db / 20) in double precision, exactly 1 at 0 dB: the dynamics
// devices' gains and thresholds given in decibels.
double DecibelsToGain(double db);

// The float nearest 1/32767: sample units to full scale.
inline constexpr float kFullScaleFactor = 0.00003051851f;

}  // namespace velmora
