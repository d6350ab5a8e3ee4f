#pragma once

#include <cstdint>

#include "dsp/library/Oscillators.h"
#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TRingModDevice;

// The shared table of the frequency curve: 2049 fractions of 22050 Hz,
// built once, off the audio thread, by the first ring modulator made.
constexpr int32_t kRingModTableSize = 2049;
const double* BuildRingModFrequencyTable();
// The table's entry nearest to a position, held to the table's ends.
double RingModFrequencyCurve(const double* table, float position);

// The step of the frequency and amount ramps for an inertia value (the
// phase ramp takes twice as much): 1/64 at the default.
float RingModInertiaStep(float inertia);

// The audio side of "RingMod". Its ramps glide on while it sleeps.
class TRingModDspDevice : public TDspDevice {
 public:
  explicit TRingModDspDevice(TRingModDevice* device);
  ~TRingModDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  void GenerateIdle(int32_t frames) override;
  // While a ramp still moves.
  bool WantsIdleProcessing() const override;
  void SampleRateChanged(int32_t rate) override;

  // The frequency position (0 .. 1), the amount and the right
  // oscillator's phase in degrees.
  TRampable<float> mFrequency;
  TRampable<float> mAmount;
  TRampable<float> mPhase;
  TWavetableOscillator mLeftOscillator;
  TWavetableOscillator mRightOscillator;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  bool RampsAtRest() const;
  void AdvanceRamps(float factor);
  // Sets both oscillators from a frequency position and a phase.
  void Tune(float position, float phase);

  const double* mpFrequencyTable;
  TRingModDevice* mpModel;
};

}  // namespace velmora
