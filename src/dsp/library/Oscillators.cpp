/*
 * Prepares what two oscillators need before they produce samples: shared waveform tables for one,
 * phase steps in radians for the other. The five tables are built once per process and afterwards
 * only read, so every wavetable oscillator points into the same array. Setters recompute derived
 * values only when their input changes.
 */
#include "dsp/library/Oscillators.h"

#include <mutex>

namespace velmora {

namespace {

double gWavetables[TWavetableOscillator::kNumTables * TWavetableOscillator::kTableSize];
std::once_flag gWavetablesOnce;

}  // namespace

void TWavetableOscillator::BuildTables() {
  // Oscillators constructed at the same time on several threads wait here until the tables are
  // complete.
  std::call_once(gWavetablesOnce, [] {
    constexpr int32_t n = kTableSize;
    double* sine = gWavetables;
    double* triangle = gWavetables + n;
    double* curved = gWavetables + 2 * n;
    double* saw = gWavetables + 3 * n;
    double* square = gWavetables + 4 * n;
    const double e = std::exp(1.0);
    for (int32_t i = 0; i < n; ++i) {
      sine[i] = std::sin(2.0 * M_PI * i / n);
      // The breakpoints, like the two halves of 512 further down, fit a table of 1024 entries and
      // have to change together with kTableSize.
      if (i < 256)
        triangle[i] = i / 256.0;
      else if (i < 512)
        triangle[i] = (256 - (i - 256)) / 256.0;
      else if (i < 768)
        triangle[i] = -(i - 512) / 256.0;
      else
        triangle[i] = -(256 - (i - 768)) / 256.0;
      saw[i] = 2.0 * i / (n - 1) - 1.0;
      square[i] = i < 512 ? 1.0 : -1.0;
    }
    for (int32_t j = 0; j < 512; ++j) {
      // Rises exponentially from -1 and passes about -0.245 at j = 256; the second half starts at
      // 1 and mirrors the way down.
      curved[j] = 2.0 * (std::exp(j / 512.0) - 1.0) / (e - 1.0) - 1.0;
      curved[512 + j] = 2.0 * (std::exp((512 - j) / 512.0) - 1.0) / (e - 1.0) - 1.0;
    }
  });
}

const double* TWavetableOscillator::Table(int32_t index) {
  return gWavetables + index * kTableSize;
}

TWavetableOscillator::TWavetableOscillator(double sampleRate)
    : mSampleRate(sampleRate), mpTable(gWavetables) {
  BuildTables();
  UpdateIncrement();
  mPhaseOffset = mPhase / 360.0 * kTableSize;
}

void TWavetableOscillator::SetWaveform(int32_t index) {
  // Table does no range check, so an index outside the tables has to stop here.
  if (index == mWaveform || index < 0 || index >= kNumTables) return;
  mWaveform = index;
  mpTable = Table(index);
}

void TWavetableOscillator::SetSampleRate(double sampleRate) {
  if (sampleRate == mSampleRate) return;
  mSampleRate = sampleRate;
  UpdateIncrement();
}

void TWavetableOscillator::SetFrequency(double frequency) {
  if (frequency == mFrequency) return;
  mFrequency = frequency;
  UpdateIncrement();
}

void TWavetableOscillator::SetPhase(double degrees) {
  if (degrees == mPhase) return;
  mPhase = degrees;
  // The offset counts table entries: 90 degrees is a quarter of the table.
  mPhaseOffset = degrees / 360.0 * kTableSize;
}

TPolyBlepOscillator::TPolyBlepOscillator(double sampleRate) : mSampleRate(sampleRate) {
  InitFastSinCosTables();
  mPhaseOffset = mPhase / 360.0 * 2.0 * M_PI;
  Update();
}

void TPolyBlepOscillator::SetSampleRate(double sampleRate) {
  if (sampleRate == mSampleRate) return;
  mSampleRate = sampleRate;
  Update();
}

void TPolyBlepOscillator::SetFrequency(double frequency) {
  if (frequency == mFrequency) return;
  mFrequency = frequency;
  Update();
}

void TPolyBlepOscillator::Update() {
  // Cycles per sample: 441 Hz at 44100 Hz gives 0.01, an increment of about 0.0628 radians.
  mDt = mFrequency / mSampleRate;
  mIncrement = 2.0 * M_PI * mDt;
}

}  // namespace velmora
