/*
 * Keeps stereo level meters and look-ahead delays for dynamics devices. TStereoMeterLevels holds
 * the working levels, and TMeterReading keeps four atomics that can be read while another thread
 * stores them. TDynamicsMeters sends its levels to the model, and TLookAheadStage adds one delay
 * line per channel. The four levels stay in one order throughout: fast left, fast right, slow
 * left, slow right.
 */
#include "devices/time_dynamics/DynamicsMeters.h"

#include <cmath>

#include "dsp/library/FastMath.h"
#include "dsp/library/MeterLevels.h"

namespace velmora {

void TStereoMeterLevels::Update(const float* left, const float* right, int32_t frames,
                                int32_t sampleRate) {
  UpdateStereoLevelMeter(left, right, frames, float(sampleRate), &mLevels[0], &mLevels[1],
                         &mLevels[2], &mLevels[3]);
}

void TStereoMeterLevels::Decay(int32_t frames, int32_t sampleRate) {
  DecayStereoLevelMeter(frames, float(sampleRate), &mLevels[0], &mLevels[1], &mLevels[2],
                        &mLevels[3]);
}

void TStereoMeterLevels::Clear() {
  for (float& level : mLevels) level = 0.0f;
}

// Relaxed loads keep each level whole but do not tie the four together, so a reader may see a new
// fast level beside an older slow one.
void TMeterReading::Get(float& fastLeft, float& fastRight, float& slowLeft,
                        float& slowRight) const {
  fastLeft = mLevels[0].load(std::memory_order_relaxed);
  fastRight = mLevels[1].load(std::memory_order_relaxed);
  slowLeft = mLevels[2].load(std::memory_order_relaxed);
  slowRight = mLevels[3].load(std::memory_order_relaxed);
}

void TMeterReading::Set(float fastLeft, float fastRight, float slowLeft, float slowRight) {
  mLevels[0].store(fastLeft, std::memory_order_relaxed);
  mLevels[1].store(fastRight, std::memory_order_relaxed);
  mLevels[2].store(slowLeft, std::memory_order_relaxed);
  mLevels[3].store(slowRight, std::memory_order_relaxed);
}

void TMeterReading::Set(const TStereoMeterLevels& levels) {
  Set(levels.mLevels[0], levels.mLevels[1], levels.mLevels[2], levels.mLevels[3]);
}

// The gain meter has no level to decay here, so it is given the same fixed value that Clear uses.
void TDynamicsMeters::Decay(TDynamicsMeterModel& model, int32_t frames, int32_t sampleRate) {
  mInputMeter.Decay(frames, sampleRate);
  model.SetInputMeterLevels(mInputMeter);
  model.SetGainMeterValue(32768.0f);
  mOutputMeter.Decay(frames, sampleRate);
  model.SetOutputMeterLevels(mOutputMeter);
}

void TDynamicsMeters::Clear(TDynamicsMeterModel& model) {
  mInputMeter.Clear();
  mOutputMeter.Clear();
  model.SetGainMeterValue(32768.0f);
  model.SetInputMeterLevels(mInputMeter);
  model.SetOutputMeterLevels(mOutputMeter);
}

// Both channels must share one lag, or the stereo image would shift.
void TLookAheadStage::SetLookAhead(int32_t frames) {
  mLeftLine.SetLag(frames);
  mRightLine.SetLag(frames);
}

void TLookAheadStage::Delay(float* left, float* right, int32_t frames) {
  mLeftLine.Process(left, left, frames);
  mRightLine.Process(right, right, frames);
}

// The signal is still delayed while bypassed, so it keeps the timing of the look-ahead.
void TLookAheadStage::ProcessBypassed(TDynamicsMeterModel& model, float* left, float* right,
                                      int32_t frames, int32_t sampleRate) {
  Delay(left, right, frames);
  Decay(model, frames, sampleRate);
}

void TLookAheadStage::Clear(TDynamicsMeterModel& model) {
  mLeftLine.Clear();
  mRightLine.Clear();
  // The qualified name is needed: a plain Clear(model) would call this method again without end.
  TDynamicsMeters::Clear(model);
}

// For example, 1.5 ms at 48000 Hz gives 72 frames.
int32_t LookAheadFrames(int32_t sampleRate, float milliseconds) {
  return RoundHalfAwayFromZero(float(sampleRate) * 0.001f * milliseconds);
}

// 0 dB returns exactly 1 without calling pow; 20 dB gives 10 and -20 dB gives 0.1.
double DecibelsToGain(double db) { return db == 0.0 ? 1.0 : std::pow(10.0, db / 20.0); }

}  // namespace velmora
