#pragma once

#include <cstdint>
#include <variant>

#include "dsp/library/Rampable.h"
#include "dsp/library/filters/VAFilters.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/text/ValueConverter.h"

namespace velmora {

// A multi-mode filter of 22 types, 0 "None" to 21 "AM Pulse", each one of
// the virtual-analog models in one of its modes, all driven by cutoff,
// resonance and drive on a 0..127 scale. The bank holds the model of its
// current type inside itself and builds a new one only when a type change
// moves to another model class; within one class the model keeps its state.
// Samples run in the engine's +-32768 scale.
//
// Types below 1 or above 21 filter nothing. The ramped operations snap the
// ramps to their targets for type 0 only and leave them alone for types out
// of range. Until a positive sample rate is set nothing is filtered either:
// the models would turn every sample, and their state, into NaN.
class TFilterBank3 : public TReferenceCountable {
 public:
  static constexpr int32_t kNumTypes = 22;

  TFilterBank3() = default;
  // The copy holds the same model state; a comb gets delay lines of its own
  // holding the same samples (from the pool on audio threads). When they
  // can't be had the copy is left at type 0.
  TFilterBank3(const TFilterBank3& other) : TReferenceCountable() { *this = other; }
  TFilterBank3& operator=(const TFilterBank3& other);
  ~TFilterBank3() override = default;

  // A model that can't be built (its delay lines can't be had) leaves the
  // bank at type 0.
  void SetType(int32_t type);
  int32_t Type() const { return mType; }
  // Reaches the model at the next processing call.
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  double SampleRate() const { return mSampleRate; }
  // Clears the current model's processing state; keeps its set-up.
  void Reset();

  void ProcessMonoBlock(float cutoff, float resonance, float drive, float* buffer, int32_t frames);
  void ProcessStereoBlock(float cutoff, float resonance, float drive, float* left, float* right,
                          int32_t frames);
  // Steps the three ramps once per 4 samples while any moves, then filters
  // the rest of the block with their targets.
  void ProcessMonoRamped(TRampable<float>& cutoff, TRampable<float>& resonance,
                         TRampable<float>& drive, float* buffer, int32_t frames);
  void ProcessStereoRamped(TRampable<float>& cutoff, TRampable<float>& resonance,
                           TRampable<float>& drive, float* left, float* right, int32_t frames);
  // The two-pole model set up as a block call with these values would set
  // it up, for callers that run several models side by side; null when the
  // type uses another model or the bank filters nothing.
  TVA2PoleFilter* SetUpTwoPole(float cutoff, float resonance, float drive);
  static bool TypeUsesTwoPole(int32_t type);
  // ---- a moving cutoff on the two-pole model
  // Whether the type's two-pole model takes a gain per cell
  // (TVA2PoleFilter::Sweeps) while only the cutoff moves.
  static bool TypeSweeps(int32_t type);
  // The model set up with the cutoff ramp's current value and these
  // resonance and drive, for a block with a gain per cell; null as
  // SetUpTwoPole.
  TVA2PoleFilter* SetUpSweptTwoPole(float cutoff, float resonance, float drive);
  // Adds a point to a sweep: from frame `from` on (after its points) the
  // prewarped gain of a cutoff control; 0 where the bank filters nothing
  // with the two-pole model.
  void AddSweptGain(float cutoff, int32_t from, TVA2PoleSweep& sweep) const;
  // What the ramped operations do to the ramps over `frames` frames while
  // the resonance and drive ramps are settled (stepping leaves them as
  // they are), with a point added to the sweep wherever they would set
  // the model up: `first` is the first frame's index in the sweep's block.
  // The sweep has room for SweepPoints(frames) more.
  void StepSweep(TRampable<float>& cutoff, int32_t first, int32_t frames,
                 TVA2PoleSweep& sweep) const;
  static int32_t SweepPoints(int32_t frames) { return (frames + 3) / 4 + 1; }
  // One sample through the model's left or right state only.
  void ProcessSampleLeft(float cutoff, float resonance, float drive, float* sample);
  void ProcessSampleRight(float cutoff, float resonance, float drive, float* sample);

  // The model of the current type, for inspection; null when none.
  template <typename TModel>
  const TModel* Model() const {
    return std::get_if<TModel>(&mModelState);
  }

 private:
  using TModelState =
      std::variant<std::monostate, TVA2PoleFilter, TVAKorg35Filter, TVAMoogLadderFilter,
                   TVARolandDiodeFilter, TVAVowelFilter, TVACombFilter, TVADecimatorFilter,
                   TVADistortionFilter, TVAModulationFilter>;

  bool HasModelType() const { return mType >= 1 && mType < kNumTypes; }
  // Whether swept gains are the two-pole model's (else 0).
  bool SweptGainsFilter() const;
  bool Processes() const { return HasModelType() && mSampleRate > 0.0; }
  void SetUp(float cutoff, float resonance, float drive);
  template <bool Stereo>
  void ProcessRamped(TRampable<float>& cutoff, TRampable<float>& resonance,
                     TRampable<float>& drive, float* left, float* right, int32_t frames);

  TModelState mModelState;
  double mSampleRate = 0.0;
  double mSampleScale = 32767.0;
  int32_t mType = 0;
  // The last set-up of the current model: a two-pole model set up again
  // with the same values is left as it is.
  struct TSetUp {
    int32_t mType = -1;
    double mSampleRate = 0.0;
    float mCutoff = 0.0f, mResonance = 0.0f, mDrive = 0.0f;
    bool operator==(const TSetUp&) const = default;
  };
  TSetUp mSetUp;
  // The two-pole model has run along a sweep since that set-up.
  bool mSwept = false;
};

// What users need to present the controls of a type. Types out of range get
// what type 0 gets.
TPtr<TValueConverter<float>> FilterBank3CutoffConverter(int32_t type);
TPtr<TValueConverter<float>> FilterBank3ResonanceConverter(int32_t type);
TString FilterBank3TypeName(int32_t type);
TString FilterBank3CutoffParameterName(int32_t type);
TString FilterBank3ResonanceParameterName(int32_t type);
float FilterBank3CutoffRampStep(int32_t type);
float FilterBank3ResonanceRampStep();

// The filter bank 3 type that replaces a filter bank 2 type when older
// instruments are upgraded; 0 for unknown types.
int32_t MapFilterTypeToFilterBank3(int32_t filterBank2Type);

}  // namespace velmora
