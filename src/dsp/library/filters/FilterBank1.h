#pragma once

#include <cstdint>

#include "dsp/library/filters/FilterBankCore.h"
#include "dsp/library/filters/RateTables.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// 128 x 128 biquads (TTableBiquad), indexed [cutoff index][resonance index].
enum class TFilterBank1Table : int32_t {
  kLowPass = PackedBiquads::kLowPass,
  kBandPass = PackedBiquads::kBandPass,
  kBandReject = PackedBiquads::kBandReject,
  kPeaking = PackedBiquads::kPeaking,
};
constexpr int32_t kFilterBank1Steps = 128;

// The tables of one sample rate: the biquads, and with them the fixed
// tables, 130 entries each: i / 128; 1 / 10^(i x 0.025); the ladder's
// feedback scale; and the modulator's sine of whole degrees.
class TFilterBank1Tables : public TRateTableSet<TFilterBank1Tables> {
 public:
  explicit TFilterBank1Tables(int32_t rate);

  TTableBiquad BiquadEntry(TFilterBank1Table table, int32_t cutoffIndex,
                           int32_t resonanceIndex) const {
    return PackedBiquads::Unpack(int32_t(table),
                                 mBiquads.Entries() + KeptAt(table, cutoffIndex, resonanceIndex));
  }
  // Whether every biquad entry reads back exactly as it was designed;
  // false until the biquads are built.
  bool BiquadsExact() const { return mBiquads.Exact(); }
  const float* Step() const { return mStep; }
  const float* Gain() const { return mGain; }
  const float* LadderFeedback() const { return mLadderFeedback; }
  const float* Sine() const { return mSine; }

 private:
  friend class TRateTables<TFilterBank1Tables>;
  static constexpr int32_t KeptAt(TFilterBank1Table table, int32_t cutoffIndex,
                                  int32_t resonanceIndex) {
    return PackedBiquads::Offset(int32_t(table), kFilterBank1Steps * kFilterBank1Steps,
                                 cutoffIndex * kFilterBank1Steps + resonanceIndex);
  }
  // Builds the biquads once, under the set list's build lock.
  void BuildBiquads();
  // Writes every packed entry; whether all read back exactly.
  bool FillBiquads(float* entries) const;

  float mStep[130];
  float mGain[130];
  float mLadderFeedback[130];
  float mSine[512];
  static constexpr size_t kBiquadFloats =
      size_t(kFilterBank1Steps * kFilterBank1Steps) * PackedBiquads::kTotalWidth;
  TPackedBiquadStore mBiquads;
};

// The first generation of the multi-mode filter, kept so that sounds saved
// with it play as they did. The same 21 type slots as filter bank 2 with
// its own tuning: 128 cutoff and resonance steps, a cutoff curve from 80 Hz
// to 13 kHz, another ladder, and modulator and equaliser frequencies that
// do not follow the sample rate. Samples in the engine's +-32768 scale.
// Reads the 44100 Hz tables until given a rate.
class TFilterBank1 : public TFilterBankCore<TFilterBank1, 15, TFilterBank1Tables> {
 public:
  enum TType : int32_t {
    kNone = 0,
    kLowPass12 = 1,
    kLowPass24 = 2,
    kLowPass48 = 3,
    kMoogLowPass = 4,
    kSinglePole = 5,
    kHighPass12 = 6,
    kHighPass24 = 7,
    kMoogHighPass = 8,
    kBandReject = 9,
    kBandPass = 10,
    kEqMinus15 = 11,
    kEqMinus6 = 12,
    kEqPlus6 = 13,
    kEqPlus15 = 14,
    kPeakingEq = 15,
    kDistortionLow = 16,
    kDistortionMid = 17,
    kDistortionHigh = 18,
    kDistortion = 19,
    kAmplitudeMod = 20,
  };
  static constexpr int32_t kStateSize = 15;

  TFilterBank1() : TFilterBankCore(kMoogLowPass) {}

  // Keeps the memory: a switch between types that share state words
  // continues from the old values.
  void SetType(int32_t type) { mType = type; }

 private:
  friend class TFilterBankCore<TFilterBank1, 15, TFilterBank1Tables>;
  bool KernelFlag() const { return false; }
};

// ((i + 5) / 132)^1.7 x 13000 + 30 Hz: 79.8 Hz at 0, 13030 Hz at 127.
double FilterBank1CutoffFrequency(int32_t cutoffIndex);

// "None", "LP -12 dB" .. "AMod"; callers pass 0..20 (others give an empty
// name).
TString FilterBank1TypeName(int32_t type);
TList<TString> FilterBank1TypeNames();
// The type of a filter type number stored by the older binary formats.
int32_t FilterBank1TypeFromStoredType(int32_t stored);
// The step the per-voice filter stage gives the ramps of banks 1 and 2.
constexpr float FilterBank1RampStep() { return 0.00390625f; }

}  // namespace velmora
