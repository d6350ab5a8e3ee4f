#include "dsp/resampler/Resampler.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "dsp/library/VectorBuild.h"
#include "foundation/memory/Memory.h"

namespace velmora {

TResampler::TResampler() {
  BuildSincRows();
  BuildShortTables();
}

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

// Index of the interpolation mode a piece renders with: an exact unit step
// needs no interpolation whatever the mode asks for; an unknown mode plays
// without interpolation.
[[gnu::always_inline]] inline int ModeIndex(const TResamplerState& state) {
  const auto mode = uint32_t(state.mInterpolation);
  return state.mStep == TResamplerState::kUnitStep || mode > 3 ? 0 : int(mode);
}

}  // namespace

// The kernel of the piece; settled: AreRampsSettled's answer.
[[gnu::always_inline]] inline TResampler::TKernelEntry TResampler::KernelFor(
    const TResamplerState& state, bool settled) {
  const bool stereo = state.mNumChannels == 2 && state.mpRightData != nullptr;
  return kKernelTable[VectorBuildIndex()][ModeIndex(state)][(settled ? 0 : 2) + (stereo ? 0 : 1)];
}

int32_t TResampler::Render(TResamplerState& state, float* left, float* right,
                           int32_t frames) const {
  if (frames <= 0) {
    state.mEndReached = false;
    return 0;
  }
  state.mStep = std::clamp(state.mStep, TResamplerState::kMinStep, TResamplerState::kMaxStep);
  // Every path leaves through a tail call, so that a plain piece enters its
  // kernel without registers saved for calls it does not make.
  if (state.mOversampling) return RenderOversampled(state, left, right, frames);
  const TResamplerState::TRampsAnswer ramps = state.RampsByBits();
  if (ramps == TResamplerState::TRampsAnswer::kAskFactor) [[unlikely]]
    return RenderAskingFactor(state, left, right, frames);
  return KernelFor(state, ramps == TResamplerState::TRampsAnswer::kSettled)(this, state, left,
                                                                            right, frames);
}

int32_t TResampler::RenderAskingFactor(TResamplerState& state, float* left, float* right,
                                       int32_t frames) const {
  return KernelFor(state, state.AreRampsSettledByFactor())(this, state, left, right, frames);
}

int32_t TResampler::RenderOversampled(TResamplerState& state, float* left, float* right,
                                      int32_t frames) const {
  // Four times the frames must still count in 32 bits.
  frames = std::min(frames, int32_t(0x7fffffff / 4));
  const int32_t oversampledFrames = 4 * frames;
  const bool mono = state.IsMonoOutput();
  const int64_t step = state.mStep;
  state.mStep = step / 4;
  const int32_t rendered =
      KernelFor(state, state.AreRampsSettled())(this, state, left, right, oversampledFrames);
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
