/*
 * Signal helpers shared by the character device tests: they make a sine, measure its spectrum and
 * mean, cut off its tail, and push long signals through a device chain block by block. They keep
 * no state of their own, but RunThrough advances the chain it is given, so successive calls
 * continue from where the last one left the devices.
 */
#include "CharacterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velmora {

namespace CharacterTest {

// The phase is computed from i each time, so no error builds up. For a whole bin pass bin /
// samples: 8.0 / 1024 puts the sine on bin 8 of 1024 samples.
std::vector<float> Sine(int32_t samples, double cyclesPerSample, float amplitude) {
  std::vector<float> out(size_t(samples), 0.0f);
  for (int32_t i = 0; i < samples; ++i) {
    out[size_t(i)] =
        amplitude * float(std::sin(2.0 * std::numbers::pi * cyclesPerSample * double(i)));
  }
  return out;
}

double BinAmplitude(const std::vector<float>& samples, int32_t bin) {
  std::complex<double> sum = 0.0;
  const double n = double(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const double angle = 2.0 * std::numbers::pi * double(bin) * double(i) / n;
    sum += double(samples[i]) * std::complex<double>(std::cos(angle), -std::sin(angle));
  }
  // A real sine of amplitude A splits evenly between its bin and the mirrored one, leaving A * n /
  // 2 in the sum, hence the factor 2. The constant part has no mirror.
  return (bin == 0 ? 1.0 : 2.0) * std::abs(sum) / n;
}

int32_t StrongestBin(const std::vector<float>& samples) {
  int32_t best = 1;
  double bestAmplitude = -1.0;
  for (int32_t bin = 1; bin <= int32_t(samples.size() / 2); ++bin) {
    const double amplitude = BinAmplitude(samples, bin);
    // Strictly greater, so the lower bin wins a tie, and silence gives bin 1. Each bin costs a
    // full pass over the samples, so keep the input short.
    if (amplitude > bestAmplitude) {
      bestAmplitude = amplitude;
      best = bin;
    }
  }
  return best;
}

double Mean(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float sample : samples) sum += double(sample);
  return sum / double(samples.size());
}

std::vector<float> Tail(const std::vector<float>& samples, int32_t count) {
  // count must lie between 0 and the number of samples.
  return std::vector<float>(samples.end() - count, samples.end());
}

void ExpectFinite(const DeviceRig::TBlock& block) {
  for (size_t i = 0; i < block.mLeft.size(); ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i])) << i;
  }
}

std::vector<float> RunThrough(DeviceRig::TChainHarness& chain, int32_t blockSize,
                              const std::vector<float>& left, const std::vector<float>& right,
                              std::vector<float>* rightOut) {
  std::vector<float> outLeft;
  std::vector<float> outRight;
  // The left length sets the run, so right must be at least as long, and blockSize must be above
  // 0. The last block may be short: 3000 samples in blocks of 512 make five full ones and one of
  // 440.
  for (size_t start = 0; start < left.size(); start += size_t(blockSize)) {
    const size_t count = std::min(left.size() - start, size_t(blockSize));
    DeviceRig::TBlock block{int32_t(count)};
    std::copy_n(left.begin() + std::ptrdiff_t(start), count, block.mLeft.begin());
    std::copy_n(right.begin() + std::ptrdiff_t(start), count, block.mRight.begin());
    chain.Run(block);
    outLeft.insert(outLeft.end(), block.mLeft.begin(), block.mLeft.end());
    outRight.insert(outRight.end(), block.mRight.begin(), block.mRight.end());
  }
  if (rightOut) *rightOut = outRight;
  return outLeft;
}

std::vector<float> RunThrough(DeviceRig::TChainHarness& chain, int32_t blockSize,
                              const std::vector<float>& signal) {
  return RunThrough(chain, blockSize, signal, signal);
}

}  // namespace CharacterTest

}  // namespace velmora
