#pragma once

#include <cstdint>
#include <vector>

#include "devices/support/DspDeviceRig.h"

namespace velmora {

namespace CharacterTest {

// Counts the after-changes of a bang fired in the Audio role.
struct TBangCounter : public TAudioObject {
  void Heard(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange ? 1 : 0; }
  int mCount = 0;
};

// A sine of the amplitude with the given cycles over the samples' count.
std::vector<float> Sine(int32_t samples, double cyclesPerSample, float amplitude);
// The amplitude of the component at a whole number of cycles over the
// samples (a one-bin DFT).
double BinAmplitude(const std::vector<float>& samples, int32_t bin);
// The bin above 0 with the largest amplitude, up to half the count.
int32_t StrongestBin(const std::vector<float>& samples);
double Mean(const std::vector<float>& samples);
// The last count samples.
std::vector<float> Tail(const std::vector<float>& samples, int32_t count);

void ExpectFinite(const DeviceRig::TBlock& block);

// Runs the channels through the chain in blocks of the engine's size and
// returns the left output; the right one goes to rightOut when given.
std::vector<float> RunThrough(DeviceRig::TChainHarness& chain, int32_t blockSize,
                              const std::vector<float>& left, const std::vector<float>& right,
                              std::vector<float>* rightOut = nullptr);
// The same signal on both channels.
std::vector<float> RunThrough(DeviceRig::TChainHarness& chain, int32_t blockSize,
                              const std::vector<float>& signal);

}  // namespace CharacterTest

}  // namespace velmora
