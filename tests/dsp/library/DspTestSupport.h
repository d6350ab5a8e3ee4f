#pragma once

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/library/CurveTables.h"
#include "dsp/library/VectorBuild.h"
#include "dsp/library/filters/VACombDelayLinePool.h"
#include "foundation/threads/FoundationInstance.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace DspTest {

constexpr double kPi = 3.141592653589793;

// A linear magnitude in dB.
inline double Decibels(double magnitude) { return 20.0 * std::log10(magnitude); }

// The spectrum of a sequence at one frequency, summed in double.
inline std::complex<double> SpectrumAt(const std::vector<float>& samples, double frequency,
                                       double sampleRate) {
  const double w = 2.0 * kPi * frequency / sampleRate;
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < samples.size(); ++n)
    sum += double(samples[n]) * std::polar(1.0, -w * double(n));
  return sum;
}

// Uniform noise in -amplitude .. amplitude, the same for the same seed.
inline std::vector<float> Noise(int32_t frames, uint32_t seed, float amplitude = 1.0f) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-amplitude, amplitude);
  std::vector<float> samples(static_cast<size_t>(frames));
  for (float& sample : samples) sample = value(random);
  return samples;
}

// Output n of x convolved with h, summed in double (x is 0 before its start).
template <typename THValue>
double DirectConvolutionAt(const std::vector<THValue>& h, const std::vector<float>& x, size_t n) {
  double sum = 0.0;
  for (size_t k = 0; k < h.size() && k <= n; ++k) sum += double(h[k]) * double(x[n - k]);
  return sum;
}

// Equal float bit patterns, sample by sample (NaNs included).
inline ::testing::AssertionResult SameBits(const std::vector<float>& expected,
                                           const std::vector<float>& actual) {
  if (expected.size() != actual.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::bit_cast<uint32_t>(expected[i]) != std::bit_cast<uint32_t>(actual[i]))
      return ::testing::AssertionFailure()
             << "sample " << i << ": " << expected[i] << " expected, " << actual[i];
  }
  return ::testing::AssertionSuccess();
}

// One step of a smoothing ramp as the filters take it: current +=
// (target - current) x (rate factor x step).
template <typename TRamp>
void StepRamp(TRamp& ramp, float factor) {
  ramp.mCurrent += (ramp.mTarget - ramp.mCurrent) * (factor * ramp.mStep);
}

// A fixed broadband signal: a scramble of -1000..1000, scaled and offset.
inline std::vector<float> ScrambledSignal(int32_t frames, float scale, float offset = 0.0f) {
  std::vector<float> samples(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i)
    samples[size_t(i)] = offset + float((i * 7919) % 2001 - 1000) * scale;
  return samples;
}

// The impulse response of a per-sample function: an impulse of the given
// height, then zeros, divided back by the height.
inline std::vector<float> ImpulseResponse(const std::function<float(float)>& tick, int32_t length,
                                          float height = 1.0f) {
  std::vector<float> response(size_t(length), 0.0f);
  for (int32_t n = 0; n < length; ++n) response[size_t(n)] = tick(n == 0 ? height : 0.0f) / height;
  return response;
}

// The gain of a block process on a steady sine: the amplitude over a whole
// number of periods after the transient, against the input's.
inline double SineGain(const std::function<void(float*, int32_t)>& process, double frequency,
                       double sampleRate, int32_t settle, int32_t measure) {
  std::vector<float> buffer(size_t(settle + measure));
  for (size_t n = 0; n < buffer.size(); ++n)
    buffer[n] = float(std::sin(2.0 * kPi * frequency * double(n) / sampleRate));
  process(buffer.data(), int32_t(buffer.size()));
  std::complex<double> sum = 0.0;
  for (int32_t n = settle; n < settle + measure; ++n)
    sum += double(buffer[size_t(n)]) * std::polar(1.0, -2.0 * kPi * frequency * n / sampleRate);
  return 2.0 * std::abs(sum) / measure;
}

// A running foundation with the curve tables and the comb pool, as the audio
// base's start-up leaves them; AsAudioThread runs code on a thread of the
// instance that holds the Audio role.
class TAudioBase {
 public:
  TAudioBase() {
    InitCurveLookupTables();
    TVACombFilterDelayLineAllocator::CreateSingleton();
  }
  ~TAudioBase() { TVACombFilterDelayLineAllocator::ReleaseSingleton(); }

  int32_t Index() const { return mInstance.Index(); }
  TVACombFilterDelayLineAllocator& Pool() const { return *TVACombFilterDelayLineAllocator::Instance(); }
  TThreadCommunicator& Communicator() const { return mInstance.Communicator(); }

  // Runs the commands queued for a role, as that role's thread does.
  void ProcessCommandsAs(TThreadRole role) const {
    TScopedThreadRole scope(role);
    Communicator().ProcessCommands();
  }

 private:
  TFoundationInstance mInstance;
};

// Makes the calling thread an Audio role thread of the instance while it
// lives (the instance's Audio thread, or one of its workers).
class TAudioThreadScope {
 public:
  TAudioThreadScope(int32_t instance, bool worker = false) : mContext(instance) {
    if (worker) {
      TThreadManager::Instance()->RegisterAudioSlaveThread();
      mWorker = true;
    } else {
      mRole.emplace(kThreadRoleAudio);
    }
  }
  ~TAudioThreadScope() {
    if (mWorker) TThreadManager::Instance()->UnregisterAudioSlaveThread();
  }

 private:
  TScopedInstanceContext mContext;
  std::optional<TScopedThreadRole> mRole;
  bool mWorker = false;
};

// Runs check once on every vector build this processor has, the plain one
// first, and leaves the widest selected again.
template <class TCheck>
void ForEachVectorBuild(TCheck check) {
  const TVectorBuild widest = SetVectorBuild(TVectorBuild::kWide);
  for (int b = 0; b <= int(widest); ++b) {
    const auto build = TVectorBuild(b);
    ASSERT_EQ(SetVectorBuild(build), build);
    static const char* const kNames[] = {"plain", "AVX2", "512-bit"};
    SCOPED_TRACE(std::string(kNames[b]) + " build");
    check();
    if (::testing::Test::HasFailure()) break;
  }
  SetVectorBuild(widest);
}

}  // namespace DspTest

}  // namespace velmora
