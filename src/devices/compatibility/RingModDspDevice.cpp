/*
 * Multiplies each channel by its own wavetable oscillator and blends the product with the dry
 * sample. Notifications from the model set ramp targets, ramp steps or the waveform; Process moves
 * the ramps and retunes the oscillators frame by frame, then changes to a loop with fixed tuning
 * once the ramps rest. During idle blocks GenerateIdle moves the same ramps, and
 * WantsIdleProcessing asks for that until they arrive. Devices share one frequency table, which is
 * only read after it is built.
 */
#include "devices/compatibility/RingModDspDevice.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/ModulationConverters.h"
#include "devices/compatibility/RingModDevice.h"

namespace velmora {

// The static local is filled on the first call, once even if threads race, and lives until the
// program ends. Devices can therefore keep the pointer without owning it.
const double* BuildRingModFrequencyTable() {
  static const std::array<double, kRingModTableSize> sTable = [] {
    std::array<double, kRingModTableSize> table{};
    for (int32_t i = 0; i < kRingModTableSize; ++i) {
      // Dividing by the size less one puts position 0 at entry 0, 0.5 at entry 1024 and 1 at entry
      // 2048.
      table[size_t(i)] =
          std::clamp(RingModFrequencyFraction(double(i) / double(kRingModTableSize - 1)), 0.0, 1.0);
    }
    return table;
  }();
  return sTable.data();
}

// Picks the nearest entry without interpolating: the default position 0.60500377 scales to about
// 1239.05 and reads entry 1239.
double RingModFrequencyCurve(const double* table, float position) {
  const float scaled = position * float(kRingModTableSize - 1);
  // Positions beyond 0 .. 1 from documents read the table's ends.
  if (!(scaled >= 0.0f)) {
    return table[0];
  }
  if (scaled >= float(kRingModTableSize - 1)) {
    return table[kRingModTableSize - 1];
  }
  return table[RoundHalfAwayFromZero(scaled)];
}

// The fourth power spreads the slow end: an inertia of 1/128 gives 0.0625 / 64 + 1/16384, about
// 0.00104. The added 1/16384 keeps the step above zero, and at 1/64 it pushes the sum just past
// the limit, so the cap applies.
float RingModInertiaStep(float inertia) {
  const float step = std::pow(inertia * 64.0f, 4.0f) * 0.015625f + 0.00006103515625f;
  return step > 0.015625f ? 0.015625f : step;
}

TRingModDspDevice::TRingModDspDevice(TRingModDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TRingModDevice").mGateMode),
      mLeftOscillator(double(SampleRate())),
      mRightOscillator(double(SampleRate())),
      mpFrequencyTable(BuildRingModFrequencyTable()),
      mpModel(device) {
  for (TRampable<float>* pRamp : {&mFrequency, &mAmount, &mPhase}) {
    RegisterRamp(pRamp, 1);
  }
  // Observing comes last, because the attach notification already writes to the ramps and
  // oscillators.
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpOscillatorType.Get(), mpModel->mpFrequency.Get(), mpModel->mpAmount.Get(),
        mpModel->mpPhase.Get(), mpModel->mpInertia.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TRingModDspDevice::OnParameterChanged);
  }
}

TRingModDspDevice::~TRingModDspDevice() = default;

void TRingModDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->mpOscillatorType.Get()) {
    // A value outside the list is held to its ends, so 7 selects waveform 4.
    const int32_t waveform = std::clamp(RoundHalfAwayFromZero(value), 0, 4);
    mLeftOscillator.SetWaveform(waveform);
    mRightOscillator.SetWaveform(waveform);
  } else if (pParameter == mpModel->mpInertia.Get()) {
    const float step = RingModInertiaStep(value);
    mFrequency.SetStep(step);
    mAmount.SetStep(step);
    mPhase.SetStep(2.0f * step);
  } else {
    TRampable<float>* pRamp = pParameter == mpModel->mpFrequency.Get() ? &mFrequency
                              : pParameter == mpModel->mpAmount.Get()  ? &mAmount
                                                                       : &mPhase;
    // A new device starts at the model's values without gliding.
    if (kind == kNotifyAttached) {
      pRamp->SetCurrentAndTarget(value);
    } else {
      pRamp->SetTarget(value);
    }
  }
}

void TRingModDspDevice::SampleRateChanged(int32_t rate) {
  mLeftOscillator.SetSampleRate(double(rate));
  mRightOscillator.SetSampleRate(double(rate));
}

bool TRingModDspDevice::RampsAtRest() const {
  return RampsSettled({&mFrequency, &mAmount, &mPhase});
}

bool TRingModDspDevice::WantsIdleProcessing() const { return !RampsAtRest(); }

// The factor scales the step for this call only; mStep stays as the inertia handler set it.
void TRingModDspDevice::AdvanceRamps(float factor) {
  for (TRampable<float>* pRamp : {&mFrequency, &mAmount, &mPhase}) {
    pRamp->Advance(factor * pRamp->mStep);
  }
}

void TRingModDspDevice::Tune(float position, float phase) {
  // The table holds fractions of 22050 Hz, so 0.5 gives 11025 Hz. The floor of 0.1 Hz keeps the
  // frequency above zero where the fraction is 0.
  const double hertz = std::max(RingModFrequencyCurve(mpFrequencyTable, position) * 22050.0, 0.1);
  mLeftOscillator.SetFrequency(hertz);
  mRightOscillator.SetFrequency(hertz);
  // Only the right oscillator is given the offset; the left one is the reference.
  mRightOscillator.SetPhase(double(phase));
}

void TRingModDspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  int32_t i = 0;
  // Gliding, a frame at a time until the ramps come to rest.
  for (; i < frames && !RampsAtRest(); ++i) {
    AdvanceRamps(factor);
    Tune(mFrequency.mCurrent, mPhase.mCurrent);
    const double amount = mAmount.mCurrent;
    const double xL = left[i];
    const double xR = right[i];
    // With an amount of 0.75, a sample of 1000 and an oscillator value of 0.5 this gives 375 wet
    // plus 250 dry, 625.
    left[i] = float(xL * mLeftOscillator.Next() * amount + xL * (1.0 - amount));
    right[i] = float(xR * mRightOscillator.Next() * amount + xR * (1.0 - amount));
  }
  if (i == frames) {
    return;
  }
  // With the ramps at rest the targets are the values in force, so one tuning serves the remaining
  // frames.
  Tune(mFrequency.mTarget, mPhase.mTarget);
  const double amount = mAmount.mTarget;
  for (; i < frames; ++i) {
    const double xL = left[i];
    const double xR = right[i];
    left[i] = float(xL * mLeftOscillator.Next() * amount + xL * (1.0 - amount));
    right[i] = float(xR * mRightOscillator.Next() * amount + xR * (1.0 - amount));
  }
}

void TRingModDspDevice::GenerateIdle(int32_t frames) {
  const float factor = DspSampleRateFactor();
  for (int32_t i = 0; i < frames && !RampsAtRest(); ++i) {
    AdvanceRamps(factor);
  }
}

// The buffers are left as they are; only the ramps move, so that audio resumes at settled values.
void TRingModDspDevice::ProcessIdle(float* /*left*/, float* /*right*/, int32_t frames) {
  GenerateIdle(frames);
}

}  // namespace velmora
