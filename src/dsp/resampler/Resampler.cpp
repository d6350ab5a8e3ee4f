#include "dsp/resampler/Resampler.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "foundation/memory/Memory.h"

namespace velmora {

TResampler::TResampler() { BuildTables(); }

TResampler::TResampler(TSincOnDemand) { BuildShortTables(); }

TResampler& TResampler::SharedInstance() {
  // Kept past static destruction: a host may exit with engines still open.
  static TResampler* const shared = new TResampler(TSincOnDemand{});
  return *shared;
}

const TResampler& TResampler::Shared() { return SharedInstance(); }

void TResampler::NeedSinc() {
  static std::once_flag built;
  std::call_once(built, [] { SharedInstance().BuildSincRows(); });
}

void TResampler::BuildTables() {
  BuildSincRows();
  BuildShortTables();
}

void TResampler::BuildSincRows() {
  const double pi = std::numbers::pi;
  float* sinc = mTables;
  for (int i = 0; i < kPhaseCount; ++i) {
    const double x = double(i) / kPhaseCount;
    // 64-tap sinc under a Hann window of 64 frames (zero at t = +-32).
    for (int k = 0; k < kSincTaps; ++k) {
      const double t = x - double(k - 31);
      double weight = 1.0;
      if (t != 0.0) {
        const double c = std::cos(t * 0.04908738521234052);
        weight = std::sin(pi * t) / (pi * t) * c * c;
      }
      sinc[i * kSincTaps + k] = float(weight);
    }
  }
}

void TResampler::BuildShortTables() {
  float* cubic = mTables + kSincTableSize;
  float* linear = cubic + kCubicTableSize;
  for (int i = 0; i < kPhaseCount; ++i) {
    const double x = double(i) / kPhaseCount;
    // Catmull-Rom weights of the frames n-1, n, n+1 and n+2.
    const double h = x / 2.0;
    cubic[0 * kPhaseCount + i] = float((1.0 - h) * x * x - h);
    cubic[1 * kPhaseCount + i] = float(1.5 * x * x * x - 2.5 * x * x + 1.0);
    cubic[2 * kPhaseCount + i] = float(((2.0 - 1.5 * x) * x + 0.5) * x);
    cubic[3 * kPhaseCount + i] = float(h * x * x - h * x);
    linear[i] = float(i) * 0.000244140625f;
    for (int c = 0; c < 4; ++c) mCubicRows[4 * i + c] = cubic[c * kPhaseCount + i];
  }
}

namespace {

using TTableKernel = int32_t (*)(const TResampler&, TResamplerState&, float*, float*, int32_t);
using TDirectKernel = int32_t (*)(TResamplerState&, float*, float*, int32_t);

// Index into a mode's four kernels: settled stereo, settled mono, ramping
// stereo, ramping mono.
int KernelChoice(const TResamplerState& state) {
  const bool stereo = state.mNumChannels == 2 && state.mpRightData != nullptr;
  return (state.AreRampsSettled() ? 0 : 2) + (stereo ? 0 : 1);
}

}  // namespace

int32_t TResampler::RenderSinc(TResamplerState& state, float* left, float* right,
                               int32_t frames) const {
  static constexpr TTableKernel kKernels[] = {RenderSincSettledStereo, RenderSincSettledMono,
                                              RenderSincRampingStereo, RenderSincRampingMono};
  return kKernels[KernelChoice(state)](*this, state, left, right, frames);
}

int32_t TResampler::RenderCubic(TResamplerState& state, float* left, float* right,
                                int32_t frames) const {
  static constexpr TTableKernel kKernels[] = {RenderCubicSettledStereo, RenderCubicSettledMono,
                                              RenderCubicRampingStereo, RenderCubicRampingMono};
  return kKernels[KernelChoice(state)](*this, state, left, right, frames);
}

int32_t TResampler::RenderLinear(TResamplerState& state, float* left, float* right,
                                 int32_t frames) const {
  static constexpr TTableKernel kKernels[] = {RenderLinearSettledStereo, RenderLinearSettledMono,
                                              RenderLinearRampingStereo, RenderLinearRampingMono};
  return kKernels[KernelChoice(state)](*this, state, left, right, frames);
}

int32_t TResampler::RenderDirect(TResamplerState& state, float* left, float* right,
                                 int32_t frames) {
  static constexpr TDirectKernel kKernels[] = {RenderDirectSettledStereo, RenderDirectSettledMono,
                                               RenderDirectRampingStereo, RenderDirectRampingMono};
  return kKernels[KernelChoice(state)](state, left, right, frames);
}

namespace {

// Inlined into Render: it runs once per rendered piece of every voice.
[[gnu::always_inline]] inline int32_t DispatchMode(const TResampler& resampler, TResamplerState& state, float* left,
                     float* right, int32_t frames) {
  // An exact unit step needs no interpolation whatever the mode asks for.
  const TAudioTypes::TSampleInterpolationMode mode = state.mStep == TResamplerState::kUnitStep
                                            ? TAudioTypes::TSampleInterpolationMode::kNone
                                            : state.mInterpolation;
  switch (mode) {
    case TAudioTypes::TSampleInterpolationMode::kSinc:
      return resampler.RenderSinc(state, left, right, frames);
    case TAudioTypes::TSampleInterpolationMode::kCubic:
      return resampler.RenderCubic(state, left, right, frames);
    case TAudioTypes::TSampleInterpolationMode::kLinear:
      return resampler.RenderLinear(state, left, right, frames);
    default:
      return TResampler::RenderDirect(state, left, right, frames);
  }
}

}  // namespace

int32_t TResampler::Render(TResamplerState& state, float* left, float* right,
                           int32_t frames) const {
  if (frames <= 0) {
    state.mEndReached = false;
    return 0;
  }
  state.mStep = std::clamp(state.mStep, TResamplerState::kMinStep, TResamplerState::kMaxStep);
  if (!state.mOversampling) return DispatchMode(*this, state, left, right, frames);

  // Four times the frames must still count in 32 bits.
  frames = std::min(frames, int32_t(0x7fffffff / 4));
  const int32_t oversampledFrames = 4 * frames;
  const bool mono = state.IsMonoOutput();
  const int64_t step = state.mStep;
  state.mStep = step / 4;
  const int32_t rendered = DispatchMode(*this, state, left, right, oversampledFrames);
  int32_t count = rendered;
  if (state.mEndReached) {
    // Flush the filter with silence so the last output frames carry its
    // decay of the sound that ended.
    count = std::min(rendered + 28, oversampledFrames);
    std::fill(left + rendered, left + count, 0.0f);
    std::fill(right + rendered, right + count, 0.0f);
  }
  if (mono) {
    state.mDecimator.ProcessMono(left, count);
    MemCopy(right, left, size_t(count / 4) * sizeof(float));
  } else {
    state.mDecimator.ProcessStereo(left, right, count);
  }
  state.mStep = step;
  return count / 4;
}

}  // namespace velmora
