#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// The second generation of the multi-mode filter, one mono filter driven by
// a cutoff and a resonance on a 0..127 scale, samples in the engine's
// +-32768 scale. Its types read their coefficients from process-wide tables
// built per sample rate.
//
// Built so far: type 0 "None" (samples pass) and type 1 "LP 2x2 Pole" (a
// two-pole section run twice per sample on the same state), which the
// track mixer's width stage uses. Other types pass their samples unchanged
// until they are built.
class TFilterBank2 : public TReferenceCountable {
 public:
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kLowPass2x2Pole = 1;

  TFilterBank2() = default;

  // Clears the filter memory.
  void Reset();
  // Another type clears the memory; the same type keeps it.
  void SetType(int32_t type);
  int32_t Type() const { return mType; }
  void SetLimitMoogOutput(bool on) { mLimitMoogOutput = on; }
  bool LimitMoogOutput() const { return mLimitMoogOutput; }

  // Cutoff and resonance lie in 0..127: they index the tables unchecked.
  void ProcessSample(float cutoff, float resonance, float* sample);
  void ProcessMono(float cutoff, float resonance, float* buffer, int32_t frames);

  // The memory s0..s4; its meaning depends on the type.
  const float* State() const { return mState; }

 private:
  float mState[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int32_t mType = 4;
  bool mLimitMoogOutput = true;
};

// The process-wide tables: built for 44100 Hz when the program starts and
// rebuilt in place when the engine announces another rate (the last rate
// set wins for every instance). A rate that is not positive is refused.
void InitFilterBank2Tables(int32_t rate);
void InitFilterBank2TablesForRate(int32_t rate);

// The cutoff tables: f(i) / 22050 with f(i) = (i / 1023)^1.7 x 18000 + 20
// Hz, and the same scaled by 44100 / rate, at most 1.
constexpr int32_t kFilterBank2CutoffTableSize = 1024;
const float* FilterBank2ReferenceCutoffTable();
const float* FilterBank2RateCutoffTable();
// The rate the tables were built for and 44100 / that rate.
float FilterBank2TableRate();
float FilterBank2RateRatio();

// The nearest integer, halves away from zero.
int32_t FilterBank2Nearest(double value);

}  // namespace velmora
