#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/library/DelayLines.h"
#include "dsp/library/Oscillators.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/FilterBank3.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TFilteredLfoEffectDevice;
class TLfoEffectDevice;

// The audio side of an effect swept by a free-running sine LFO pair, the
// right one leading by a phase offset. Besides the two oscillators it
// tracks the phase block by block, also while suspended, for the editor's
// LFO position; the oscillators come back to the tracked phase on each
// restart (a rate, offset or explicit resume).
class TLfoDspDevice : public TDspDevice {
 public:
  TLfoDspDevice(TLfoEffectDevice* device, int32_t gateMode);
  ~TLfoDspDevice() override;

  // Keeps the LFO position moving while suspended.
  bool WantsIdleProcessing() const override { return true; }
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  bool Resumed() override;

  // Restarts both oscillators: at reset of a turn, or at the tracked
  // phase for a negative reset.
  void SetupLfos(double reset);

  double TrackedPhase() const { return mTrackedPhase; }
  float Rate() const { return mRate; }

  TChorusLfo mLeftLfo;
  TChorusLfo mRightLfo;

 protected:
  void SetRate(float rate);
  void SetPhaseOffset(float radians);
  // A trigger's value restarts the LFOs at value / 255 of a turn (255 is a
  // whole turn, so 0) and sets the trigger back to none; none does nothing.
  void TakeReset(TFilterDeviceParameter& trigger, float value);
  // Moves the tracked phase on by the frames and shows it, scaled by
  // LfoPositionScale, in the model.
  void AdvanceTrackedPhase(int32_t frames);
  virtual float LfoPositionScale() const = 0;

 private:
  TLfoEffectDevice* mpLfoModel;
  float mRate = 1.0f;
  float mPhaseOffset = 0.0f;
  double mTrackedPhase = 0.0;
};

// The filter of the chorus's and flanger's delay lines with its three
// ramps; each type brings its own cutoff glide.
struct TDelayLineFilter {
  TDelayLineFilter();
  void SetType(int32_t type);
  // Takes a finite value of one of the model's filter parameters; false
  // for any other parameter.
  bool TakeParameter(const TFilteredLfoEffectDevice& model,
                     const TFilterDeviceParameter* pParameter, float value);

  TFilterBank3 mBank;
  TRampable<float> mFrequency;
  TRampable<float> mResonance;
  TRampable<float> mDrive;
};

// A delivered value even when it is no number, for the parameters that
// give such a value a meaning; null for other notifications.
TFilterDeviceParameter* DeliveredParameterValue(TObservable* sender, TNotificationKind kind,
                                                float& value);

// A feedback gain kept inside the unit circle; no number is the lower end.
float ClampLineFeedback(float value);
// The value within the parameter's range (a document may hold any).
float WithinRange(const TFilterDeviceParameter& parameter, float value);

// The ramps that one block of a swept effect moves together: while any of
// them moves, all advance frame by frame and read their current value;
// once all are settled, each reads its target.
template <size_t N>
struct TBlockRamps {
  TBlockRamps(TRampable<float>* const (&ramps)[N], float factor) : mFactor(factor) {
    for (size_t i = 0; i < N; ++i) {
      mRamps[i] = ramps[i];
      mSettled = mSettled && ramps[i]->IsSettled(factor);
    }
  }
  void Advance() {
    if (!mSettled) {
      for (TRampable<float>* pRamp : mRamps) {
        pRamp->Advance(mFactor * pRamp->mStep);
      }
    }
  }
  float Value(const TRampable<float>& ramp) const {
    return mSettled ? ramp.mTarget : ramp.mCurrent;
  }

  TRampable<float>* mRamps[N] = {};
  float mFactor;
  bool mSettled = true;
};

// Sums of a block's wet samples that leave the small range, or are no
// number, still carry sound.
inline bool CarriesSound(double sumLeft, double sumRight) {
  return !(sumLeft >= -2.5 && sumLeft <= 2.5 && sumRight >= -2.5 && sumRight <= 2.5);
}

}  // namespace velmora
