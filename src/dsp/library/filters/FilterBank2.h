#pragma once

#include <cstdint>

#include "dsp/library/filters/FilterBankCore.h"
#include "dsp/library/filters/RateTables.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

constexpr int32_t kFilterBank2CutoffTableSize = 1024;
// The coefficient tables, 256 x 256 biquads (TTableBiquad), indexed
// [resonance index][cutoff index].
enum class TFilterBank2Table : int32_t {
  kLowPass = PackedBiquads::kLowPass,
  kBandPass = PackedBiquads::kBandPass,
  kBandReject = PackedBiquads::kBandReject,
  kPeaking = PackedBiquads::kPeaking,
};
constexpr int32_t kFilterBank2BiquadSteps = 256;

// The tables of one sample rate.
class TFilterBank2Tables : public TRateTableSet<TFilterBank2Tables> {
 public:
  explicit TFilterBank2Tables(int32_t rate);

  // 44100 / the rate the tables were built for.
  float RateRatio() const { return mRateRatio; }
  // The cutoff tables: f(i) / 22050 with f(i) = (i / 1023)^1.7 x 18000 +
  // 20 Hz, and the same scaled by 44100 / rate, at most 1.
  const float* ReferenceCutoff() const { return mReferenceCutoff; }
  const float* RateCutoff() const { return mRateCutoff; }
  // sin of whole degrees; 0..359 are read.
  const float* Sine() const { return mSine; }
  TTableBiquad BiquadEntry(TFilterBank2Table table, int32_t resonanceIndex,
                           int32_t cutoffIndex) const {
    return PackedBiquads::Unpack(int32_t(table),
                                 mBiquads.Entries() + KeptAt(table, resonanceIndex, cutoffIndex));
  }
  // Whether every biquad entry reads back exactly as it was designed;
  // false until the biquads are built.
  bool BiquadsExact() const { return mBiquads.Exact(); }

 private:
  friend class TRateTables<TFilterBank2Tables>;
  static constexpr int32_t KeptAt(TFilterBank2Table table, int32_t resonanceIndex,
                                  int32_t cutoffIndex) {
    return PackedBiquads::Offset(int32_t(table), kFilterBank2BiquadSteps * kFilterBank2BiquadSteps,
                                 resonanceIndex * kFilterBank2BiquadSteps + cutoffIndex);
  }
  // Builds the biquads once, under the set list's build lock.
  void BuildBiquads();
  // Writes every packed entry; whether all read back exactly.
  bool FillBiquads(float* entries) const;

  float mRateRatio;
  float mSine[512];
  float mReferenceCutoff[kFilterBank2CutoffTableSize];
  float mRateCutoff[kFilterBank2CutoffTableSize];
  static constexpr size_t kBiquadFloats =
      size_t(kFilterBank2BiquadSteps * kFilterBank2BiquadSteps) * PackedBiquads::kTotalWidth;
  TPackedBiquadStore mBiquads;
};

// The second generation of the multi-mode filter, kept so that sounds saved
// with it play as they did: one mono filter driven by a cutoff and a
// resonance on a 0..127 scale, samples in the engine's +-32768 scale. Most
// types read their coefficients from the tables of the bank's rate (the
// 44100 Hz tables until given a rate); the bell equalisers compute theirs
// per sample.
class TFilterBank2 : public TFilterBankCore<TFilterBank2, 5, TFilterBank2Tables> {
 public:
  enum TType : int32_t {
    kNone = 0,
    kLowPass2x2Pole = 1,
    kLowPass2Pole = 2,
    kLowPassBiquad = 3,
    kLowPassMoog = 4,
    kLowPassSingle = 5,
    kHighPass2x2Pole = 6,
    kHighPass2Pole = 7,
    kHighPassMoog = 8,
    kBandReject = 9,
    kBandPass = 10,
    kEqMinus15 = 11,
    kEqMinus6 = 12,
    kEqPlus6 = 13,
    kEqPlus15 = 14,
    kEqPeaking = 15,
    kDistortionLow = 16,
    kDistortionMid = 17,
    kDistortionHigh = 18,
    kDistortion = 19,
    kRingMod = 20,
  };
  TFilterBank2() : TFilterBankCore(kLowPassMoog) {}

  // Another type clears the memory; the same type keeps it.
  void SetType(int32_t type);
  // Clamps the ladder types' last stage to +-0.02 (of the input scale).
  void SetLimitMoogOutput(bool on) { mLimitMoogOutput = on; }
  bool LimitMoogOutput() const { return mLimitMoogOutput; }

 private:
  friend class TFilterBankCore<TFilterBank2, 5, TFilterBank2Tables>;
  bool KernelFlag() const { return mLimitMoogOutput; }

  bool mLimitMoogOutput = true;
};

// The nearest integer, halves away from zero.
int32_t FilterBank2Nearest(double value);

// "None", "LP 2x2 Pole" .. "RingMod"; callers pass 0..20 (others give an
// empty name).
TString FilterBank2TypeName(int32_t type);
TList<TString> FilterBank2TypeNames();
// The oldest numbering knew the types 1..20 only; anything else meant no
// filter.
int32_t ClampFilterBank2Type(int32_t type);

}  // namespace velmora
