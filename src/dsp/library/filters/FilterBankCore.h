#pragma once

#include <cstdint>

#include "dsp/library/Rampable.h"
#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// What filter banks 1 and 2 share: 21 type slots, the state words, the
// tables of the bank's sample rate and the three process calls, each of
// which runs the bank's kernel for its type. TBank gives KernelFlag(), the
// flag its kernels take; its source gives the kernel table and
// instantiates this template. TTables gives Default(), the 44100 Hz set,
// and ForRate(rate) (see TRateTableSet).
template <typename TBank, int32_t kStateWords, typename TTables>
class TFilterBankCore : public TReferenceCountable {
 public:
  static constexpr int32_t kNumTypes = 21;

  // Takes the tables of the rate; a rate that is not positive keeps the
  // ones held. Looks a set up only when the rate changes: on the audio
  // thread the rate's set must exist already (the engine builds it).
  void SetSampleRate(int32_t rate) {
    if (rate != mpTables->Rate()) {
      if (const TTables* tables = TTables::ForRate(rate)) mpTables = tables;
    }
  }
  const TTables& Tables() const { return *mpTables; }

  // Clears the filter memory.
  void Reset() {
    for (float& s : mState) s = 0.0f;
  }
  int32_t Type() const { return mType; }

  // Types outside 1..20 pass their samples. Cutoff and resonance lie in
  // 0..127: they index the tables unchecked.
  void ProcessSample(float cutoff, float resonance, float* sample);
  void ProcessMono(float cutoff, float resonance, float* buffer, int32_t frames);
  // Advances both ramps one step before each sample (type 5 only the
  // cutoff; types outside 1..20 neither) with the process-wide ramp rate
  // factor.
  void ProcessRamped(TRampable<float>* cutoff, TRampable<float>* resonance, float* buffer,
                     int32_t frames);

  // The memory; its meaning depends on the type.
  const float* State() const { return mState; }

 protected:
  explicit TFilterBankCore(int32_t type) : mpTables(&TTables::Default()), mType(type) {}

  bool HasKernel() const { return mType > 0 && mType < kNumTypes; }

  const TTables* mpTables;
  float mState[kStateWords] = {};
  int32_t mType;
};

}  // namespace velmora
