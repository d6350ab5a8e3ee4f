#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/library/Rampable.h"
#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// A table biquad as its kernel reads it: b0, b1, b2, -a1, -a2, all over a0.
using TTableBiquad = std::array<float, 5>;

// The biquad tables of banks 1 and 2 keep of each entry only the values
// the others follow from exactly (a factor of 2 and a sign change are exact
// in binary floating point), which saves a third of every table set:
// low-pass b0, -a1, -a2 (b1 = 2 b0, b2 = b0); band-pass b0, -a1, -a2 (b1 =
// 0, b2 = -b0); band-reject b0, b1, -a2 (b2 = b0, -a1 = -b1); peaking b0,
// b1, b2, -a2 (-a1 = -b1). The forms in the order of both banks' table
// enums.
namespace PackedBiquads {
enum TForm : int32_t { kLowPass, kBandPass, kBandReject, kPeaking };
constexpr int32_t kFormCount = 4;
// Floats an entry of a form keeps, and where a form's table starts in a
// set's table of `entries` entries per form.
constexpr int32_t kWidths[kFormCount] = {3, 3, 3, 4};
constexpr int32_t kTotalWidth = 13;
constexpr int32_t Offset(int32_t form, int32_t entries, int32_t index) {
  int32_t start = 0;
  for (int32_t f = 0; f < form; ++f) start += kWidths[f] * entries;
  return start + index * kWidths[form];
}
inline TTableBiquad Unpack(int32_t form, const float* kept) {
  switch (form) {
    case kLowPass: return {kept[0], 2.0f * kept[0], kept[0], kept[1], kept[2]};
    case kBandPass: return {kept[0], 0.0f, -kept[0], kept[1], kept[2]};
    case kBandReject: return {kept[0], kept[1], kept[0], -kept[1], kept[2]};
    default: return {kept[0], kept[1], kept[2], -kept[1], kept[3]};
  }
}
// Keeps what `Unpack` needs of a full entry; false when the entry does not
// follow its form (the kept values are written all the same).
inline bool Pack(int32_t form, const float* full, float* kept) {
  static constexpr int32_t kKept[kFormCount][4] = {{0, 3, 4}, {0, 3, 4}, {0, 1, 4}, {0, 1, 2, 4}};
  for (int32_t i = 0; i < kWidths[form]; ++i) kept[i] = full[kKept[form][i]];
  const TTableBiquad back = Unpack(form, kept);
  for (int32_t i = 0; i < 5; ++i) {
    if (std::bit_cast<uint32_t>(back[size_t(i)]) != std::bit_cast<uint32_t>(full[i])) return false;
  }
  return true;
}
}  // namespace PackedBiquads

// The packed biquads of one table set: filled once, under the set list's
// build lock, then read without a lock by every filter of the set's rate.
class TPackedBiquadStore {
 public:
  // Null until built.
  const float* Entries() const { return mpPublished.load(std::memory_order_acquire); }
  // Whether every entry read back exactly as it was designed; false until
  // built.
  bool Exact() const { return Entries() != nullptr && mExact; }
  // Fills `count` floats with `fill(entries)`, which returns whether they
  // are exact; a store built already stays as it is.
  template <typename TFill>
  void Build(size_t count, TFill&& fill) {
    if (mpEntries) return;
    mpEntries = std::make_unique_for_overwrite<float[]>(count);
    mExact = fill(mpEntries.get());
    mpPublished.store(mpEntries.get(), std::memory_order_release);
  }

 private:
  std::unique_ptr<float[]> mpEntries;
  std::atomic<const float*> mpPublished{nullptr};
  bool mExact = false;
};

// What filter banks 1 and 2 share: 21 type slots, the state words, the
// tables of the bank's sample rate and the three process calls, each of
// which runs the bank's kernel for its type. TBank gives KernelFlag(), the
// flag its kernels take; its source gives the kernel table and
// instantiates this template. TTables gives Default(), the 44100 Hz set,
// ForRate(rate) and NeedBiquads() (see TRateTableSet).
template <typename TBank, int32_t kStateWords, typename TTables>
class TFilterBankCore : public TReferenceCountable {
 public:
  static constexpr int32_t kNumTypes = 21;

  // The table biquads are built only for a process that needs them: the
  // owner of a filter whose type may read them (or may come to) calls this
  // off the audio thread before the filter can process.
  static void NeedBiquads() { TTables::NeedBiquads(); }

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
