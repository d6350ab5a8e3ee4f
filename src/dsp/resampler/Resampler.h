#pragma once

#include <cstdint>

#include "dsp/resampler/ResamplerState.h"
#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// The interpolation tables shared by every voice of an engine, and the block
// renderer. Read-only once built (the shared sinc rows once NeedSinc ran), so
// any number of audio threads may render through one instance at once. The
// mixer holds it by counted pointer.
class TResampler : public TReferenceCountable {
public:
  static constexpr int kPhaseCount = 4096;
  static constexpr int kSincTaps = 64;
  static constexpr int kSincTableSize = kPhaseCount * kSincTaps;
  static constexpr int kCubicTableSize = 4 * kPhaseCount;
  static constexpr int kLinearTableSize = kPhaseCount;
  static constexpr int kTableSize = kSincTableSize + kCubicTableSize + kLinearTableSize;

  // All tables, the sinc rows with them.
  TResampler();
  ~TResampler() override = default;
  // The tables every engine of the process renders through: built at the
  // first call (not on an audio thread), never destroyed. Its sinc rows,
  // the bulk of it, only NeedSinc builds.
  static const TResampler& Shared();
  // Builds the shared sinc rows once. Whatever may hand the audio thread a
  // voice that interpolates with sinc calls it first, off the audio thread.
  static void NeedSinc();

  TResampler(const TResampler&) = delete;
  TResampler& operator=(const TResampler&) = delete;

  // Row of 64 sinc weights for a phase (fraction >> 20), tap k for the frame
  // at offset k - 31.
  const float* SincRow(int phase) const { return mTables + phase * kSincTaps; }
  // Catmull-Rom weight of neighbour c (0: frame n-1 .. 3: frame n+2).
  const float* CubicTable(int c) const { return mTables + kSincTableSize + c * kPhaseCount; }
  const float* LinearTable() const { return mTables + kSincTableSize + kCubicTableSize; }
  // The four cubic weights of a phase side by side (the same values as the
  // cubic table), so that a kernel reads them with one load.
  const float* CubicRow(uint32_t phase) const { return mCubicRows + 4 * phase; }

  // Renders up to frames output frames of the voice into left and right and
  // returns how many were written. The two arrays must not overlap; with
  // oversampling both must hold 4 x frames floats.
  int32_t Render(TResamplerState& state, float* left, float* right, int32_t frames) const;

  // The sixteen kernels: interpolation mode x gains (ramping or settled) x
  // source layout. Each renders frames frames (in the oversampled layout
  // rounded up to whole groups of four) or stops at the sample end.
  static int32_t RenderSincRampingStereo(const TResampler& resampler, TResamplerState& state,
                                         float* left, float* right, int32_t frames);
  static int32_t RenderSincRampingMono(const TResampler& resampler, TResamplerState& state,
                                       float* left, float* right, int32_t frames);
  static int32_t RenderSincSettledStereo(const TResampler& resampler, TResamplerState& state,
                                         float* left, float* right, int32_t frames);
  static int32_t RenderSincSettledMono(const TResampler& resampler, TResamplerState& state,
                                       float* left, float* right, int32_t frames);
  static int32_t RenderCubicRampingStereo(const TResampler& resampler, TResamplerState& state,
                                          float* left, float* right, int32_t frames);
  static int32_t RenderCubicRampingMono(const TResampler& resampler, TResamplerState& state,
                                        float* left, float* right, int32_t frames);
  static int32_t RenderCubicSettledStereo(const TResampler& resampler, TResamplerState& state,
                                          float* left, float* right, int32_t frames);
  static int32_t RenderCubicSettledMono(const TResampler& resampler, TResamplerState& state,
                                        float* left, float* right, int32_t frames);
  static int32_t RenderLinearRampingStereo(const TResampler& resampler, TResamplerState& state,
                                           float* left, float* right, int32_t frames);
  static int32_t RenderLinearRampingMono(const TResampler& resampler, TResamplerState& state,
                                         float* left, float* right, int32_t frames);
  static int32_t RenderLinearSettledStereo(const TResampler& resampler, TResamplerState& state,
                                           float* left, float* right, int32_t frames);
  static int32_t RenderLinearSettledMono(const TResampler& resampler, TResamplerState& state,
                                         float* left, float* right, int32_t frames);
  static int32_t RenderDirectRampingStereo(TResamplerState& state, float* left, float* right,
                                           int32_t frames);
  static int32_t RenderDirectRampingMono(TResamplerState& state, float* left, float* right,
                                         int32_t frames);
  static int32_t RenderDirectSettledStereo(TResamplerState& state, float* left, float* right,
                                           int32_t frames);
  static int32_t RenderDirectSettledMono(TResamplerState& state, float* left, float* right,
                                         int32_t frames);

private:
  struct TSincOnDemand {};
  explicit TResampler(TSincOnDemand);
  static TResampler& SharedInstance();
  void BuildSincRows();
  // The cubic and linear tables and the cubic rows.
  void BuildShortTables();

  using TKernelEntry = int32_t (*)(const TResampler*, TResamplerState&, float*, float*, int32_t);
  // The kernels by vector build (row 0: the build not yet found, its
  // kernels find it on use), interpolation mode and kernel choice (settled
  // stereo, settled mono, ramping stereo, ramping mono): the sixteen
  // kernels above, which Render calls without passing through them.
  static const TKernelEntry kKernelTable[4][4][4];
  static TKernelEntry KernelFor(const TResamplerState& state, bool settled);
  // Out of line, so that the plain path enters its kernel without saving
  // registers for these ones' calls.
  [[gnu::noinline]] int32_t RenderAskingFactor(TResamplerState& state, float* left, float* right,
                                               int32_t frames) const;
  [[gnu::noinline]] int32_t RenderOversampled(TResamplerState& state, float* left, float* right,
                                              int32_t frames) const;

  alignas(64) float mTables[kTableSize];
  alignas(64) float mCubicRows[kCubicTableSize];
};

}  // namespace velmora
