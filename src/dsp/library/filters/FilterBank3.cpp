/*
 * Filters audio with one virtual-analog model at a time and supplies the names, text converters
 * and ramp steps for its controls. A constant table ties each type to a model class, a mode and
 * the form its cutoff takes; changing type uses it to decide whether the model held in the variant
 * survives or is replaced. Block and per-sample calls first turn the 0..127 controls into model
 * parameters, then run the samples through whichever model is held. Ramped calls do the same in
 * groups of up to 4 frames. For a moving cutoff on the two-pole model, a separate path writes a
 * list of prewarped gains instead of setting the model up again.
 */
#include "dsp/library/filters/FilterBank3.h"

#include <algorithm>
#include <cmath>

#include "dsp/library/CurveTables.h"
#include "dsp/library/Ramps.h"
#include "foundation/text/NoteText.h"

namespace velmora {

namespace {

// The model class of a type, as its index in the bank's model variant.
enum TModelClass : int32_t {
  // These values are used as variant indices in emplace, so their order must match the
  // alternatives of TModelState, with std::monostate at 0. The building code is generic, so a
  // mismatch would still compile and quietly build a different model.
  kNoModel = 0,
  kTwoPole = 1,
  kK35 = 2,
  kLadder = 3,
  kDiode = 4,
  kVowel = 5,
  kComb = 6,
  kDecimator = 7,
  kDistortion = 8,
  kModulation = 9
};

// What a model receives in place of a cutoff.
enum TFirstArgument : int32_t { kFrequency, kNote, kPosition };

struct TTypeInfo {
  const char16_t* mName;
  TModelClass mModel;
  // Passed on to the model as it is, so a number has meaning only together with mModel: mode 2 is
  // a high-pass in the K35 row but a band-pass in the two-pole row.
  int32_t mMode;
  TFirstArgument mFirst;
  const char16_t* mCutoffName;
  const char16_t* mResonanceName;
};

// A row's position is its type number, which MapFilterTypeToFilterBank3 also returns, so rows
// can't be reordered or inserted without changing that mapping. Too few rows would still compile
// and leave null names at the end.
const TTypeInfo kTypes[TFilterBank3::kNumTypes] = {
    {u"None", kNoModel, 0, kFrequency, u"Cutoff", u"Resonance"},
    {u"LP Clean", kTwoPole, 0, kFrequency, u"Cutoff", u"Resonance"},
    {u"LP K35", kK35, 0, kFrequency, u"Cutoff", u"Resonance"},
    {u"LP Moog", kLadder, 0, kFrequency, u"Cutoff", u"Resonance"},
    {u"LP Diode", kDiode, 0, kFrequency, u"Cutoff", u"Resonance"},
    {u"HP Clean", kTwoPole, 1, kFrequency, u"Cutoff", u"Resonance"},
    {u"HP K35", kK35, 2, kFrequency, u"Cutoff", u"Resonance"},
    {u"HP Moog", kLadder, 5, kFrequency, u"Cutoff", u"Resonance"},
    {u"BP Clean", kTwoPole, 2, kFrequency, u"Frequency", u"Resonance"},
    {u"BP K35", kK35, 1, kFrequency, u"Frequency", u"Resonance"},
    {u"BP Moog", kLadder, 8, kFrequency, u"Frequency", u"Resonance"},
    {u"BandPass", kTwoPole, 3, kFrequency, u"Frequency", u"Bandwidth"},
    {u"BandStop", kTwoPole, 4, kFrequency, u"Frequency", u"Bandwidth"},
    {u"Vowel", kVowel, 0, kPosition, u"Vowel", u"Resonance"},
    {u"Comb", kComb, 0, kNote, u"Note", u"Feedback"},
    {u"Decimator", kDecimator, 0, kFrequency, u"Frequency", u"BitDepth"},
    {u"Dist Shape", kDistortion, 0, kPosition, u"Tone", u"Amount"},
    {u"Dist Fold", kDistortion, 1, kPosition, u"Tone", u"Amount"},
    {u"AM Sine", kModulation, 0, kNote, u"Note", u"Dry/Wet"},
    {u"AM Triangle", kModulation, 3, kNote, u"Note", u"Dry/Wet"},
    {u"AM Saw", kModulation, 1, kNote, u"Note", u"Dry/Wet"},
    {u"AM Pulse", kModulation, 2, kNote, u"Note", u"Dry/Wet"}};

bool IsKnownType(int32_t type) { return type >= 0 && type < TFilterBank3::kNumTypes; }

// Out-of-range types get what type 0 gets.
const TTypeInfo& TypeInfo(int32_t type) { return kTypes[IsKnownType(type) ? type : 0]; }

int32_t FilterBank3StateTypeForType(int32_t type) { return TypeInfo(type).mModel; }

// Expects the storage to be emptied first, because a type without a model falls to the default
// case and leaves the storage as it is. The sample scale is given only here, so a model keeps the
// one it was built with. Building may throw, which SetType handles.
template <typename TVariant>
void FilterBank3ConstructState(int32_t type, TVariant& storage, double sampleScale) {
  auto build = [&](auto& model) { model.SetSampleScale(sampleScale); };
  switch (FilterBank3StateTypeForType(type)) {
    case kTwoPole: build(storage.template emplace<kTwoPole>()); break;
    case kK35: build(storage.template emplace<kK35>()); break;
    case kLadder: build(storage.template emplace<kLadder>()); break;
    case kDiode: build(storage.template emplace<kDiode>()); break;
    case kVowel: build(storage.template emplace<kVowel>()); break;
    case kComb: build(storage.template emplace<kComb>()); break;
    case kDecimator: build(storage.template emplace<kDecimator>()); break;
    case kDistortion: build(storage.template emplace<kDistortion>()); break;
    case kModulation: build(storage.template emplace<kModulation>()); break;
    default: break;
  }
}

// Dropping the comb gives its delay lines back; the other models are plain
// data.
template <typename TVariant>
void FilterBank3DestroyState(TVariant& storage) {
  storage.template emplace<kNoModel>();
}

// The models' set-ups, each with its own arguments.
void SetUpModel(TVA2PoleFilter& m, int32_t mode, double a, double fs, double r, double d) {
  m.SetParameters(mode, a, fs, r, d);
}
void SetUpModel(TVAKorg35Filter& m, int32_t mode, double a, double fs, double r, double d) {
  m.SetParameters(mode, a, fs, r, d);
}
void SetUpModel(TVAMoogLadderFilter& m, int32_t mode, double a, double fs, double r, double d) {
  m.SetParameters(mode, a, fs, r, d);
}
// Models without modes drop the argument here, so that SetUp can make one identical call for
// whichever model the variant holds.
void SetUpModel(TVARolandDiodeFilter& m, int32_t, double a, double fs, double r, double d) {
  m.SetParameters(a, fs, r, d);
}
void SetUpModel(TVAVowelFilter& m, int32_t, double a, double fs, double r, double d) {
  m.SetParameters(a, fs, r, d);
}
void SetUpModel(TVACombFilter& m, int32_t, double a, double fs, double r, double d) {
  m.SetParameters(a, fs, r, d);
}
void SetUpModel(TVADecimatorFilter& m, int32_t, double a, double fs, double r, double d) {
  m.SetParameters(a, fs, r, d);
}
void SetUpModel(TVADistortionFilter& m, int32_t mode, double a, double fs, double r, double d) {
  m.SetParameters(mode, a, fs, r, d);
}
void SetUpModel(TVAModulationFilter& m, int32_t mode, double a, double fs, double r, double d) {
  m.SetParameters(mode, a, fs, r, d);
}

// Runs f on the model when there is one.
template <typename TVariant, typename TFunction>
void WithModel(TVariant& storage, TFunction&& f) {
  std::visit(
      [&](auto& model) {
        // The empty alternative has no Reset, Process or Tick, so the call has to be left out at
        // compile time; a run-time test would not compile.
        if constexpr (!std::is_same_v<std::decay_t<decltype(model)>, std::monostate>) f(model);
      },
      storage);
}

}  // namespace

// Going from type 1 to 5 stays within the two-pole class, so only the mode changes, at the next
// set-up, and the filter memory carries on. Going from 1 to 2 replaces the model and starts from
// fresh state.
void TFilterBank3::SetType(int32_t type) {
  if (type == mType) return;
  const int32_t oldType = mType;
  mType = type;
  if (FilterBank3StateTypeForType(oldType) == FilterBank3StateTypeForType(type)) return;
  // Only two-pole set-ups are recorded, so the record would outlive a visit to another class.
  // Going 1, 2, 1 with unmoved controls would then match it, and SetUp would skip a newly built
  // model.
  mSetUp = TSetUp();
  FilterBank3DestroyState(mModelState);
  try {
    FilterBank3ConstructState(type, mModelState, mSampleScale);
  } catch (...) {
    // Already logged where it was raised; the bank filters nothing.
    FilterBank3DestroyState(mModelState);
    // Type() now reports 0 and not the requested type, so asking for the same type again is not
    // cut short by the equality test and tries to build once more.
    mType = 0;
  }
}

TFilterBank3& TFilterBank3::operator=(const TFilterBank3& other) {
  if (this == &other) return *this;
  mSampleRate = other.mSampleRate;
  mSampleScale = other.mSampleScale;
  try {
    // This is the step that can throw, so the type and set-up record are taken over only after it.
    // The record must travel with the model, since it describes the parameters that model already
    // holds. The rate and scale above stay copied even on failure.
    mModelState = other.mModelState;
    mType = other.mType;
    mSetUp = other.mSetUp;
    mSwept = other.mSwept;
  } catch (...) {
    FilterBank3DestroyState(mModelState);
    mType = 0;
    mSetUp = TSetUp();
  }
  return *this;
}

void TFilterBank3::Reset() {
  if (!HasModelType()) return;
  WithModel(mModelState, [](auto& model) { model.Reset(); });
}

// Converts the controls to the units the model's row asks for and hands them over. Only the
// two-pole class remembers its last values; the other models are set up again at each call.
void TFilterBank3::SetUp(float cutoff, float resonance, float drive) {
  const TTypeInfo& info = TypeInfo(mType);
  if (info.mModel == kTwoPole) {
    const TSetUp setUp{mType, mSampleRate, cutoff, resonance, drive};
    // A swept model has had its gain moved away from the recorded cutoff, so equal values don't
    // prove it is up to date and it must be set up once more.
    if (setUp == mSetUp && !mSwept) return;
    mSetUp = setUp;
    mSwept = false;
  }
  const double position = double(cutoff) / 127.0;
  double first;
  switch (info.mFirst) {
    case kNote:
      // Scales the control to notes 0..119, the range the note converter shows. The note stays
      // fractional: 64 gives about 59.97.
      first = double(cutoff) * 119.0 / 127.0;
      break;
    case kPosition:
      first = position;
      break;
    default:
      // The curve spans 40 Hz to 18000 Hz, the same ends as the 0.04 to 18 kHz of
      // TFrequencyValueConverter. TSweptGainWriter repeats these constants, so all three must
      // change together.
      first = 40.0 + 17960.0 * ExpCurveLookup(position);
      break;
  }
  const double r = double(resonance) / 127.0;
  const double d = double(drive) / 127.0;
  const double fs = mSampleRate;
  WithModel(mModelState,
            [&](auto& model) { SetUpModel(model, info.mMode, first, fs, r, d); });
}

void TFilterBank3::ProcessMonoBlock(float cutoff, float resonance, float drive, float* buffer,
                                    int32_t frames) {
  if (!Processes()) return;
  SetUp(cutoff, resonance, drive);
  WithModel(mModelState, [&](auto& model) { model.ProcessMono(buffer, frames); });
}

// The pointer refers to the model inside the variant. It stays good until a type change to another
// class or an assignment to the bank replaces that model.
TVA2PoleFilter* TFilterBank3::SetUpTwoPole(float cutoff, float resonance, float drive) {
  if (!Processes() || !TypeUsesTwoPole(mType)) return nullptr;
  SetUp(cutoff, resonance, drive);
  return std::get_if<TVA2PoleFilter>(&mModelState);
}

bool TFilterBank3::TypeUsesTwoPole(int32_t type) { return TypeInfo(type).mModel == kTwoPole; }

bool TFilterBank3::TypeSweeps(int32_t type) {
  // Mode 3's damping follows its cutoff.
  return TypeUsesTwoPole(type) && TypeInfo(type).mMode != 3;
}

// The cutoff is left out of the comparison because the sweep brings its own gains; only a change
// of type, rate, resonance or drive needs a new set-up.
TVA2PoleFilter* TFilterBank3::SetUpSweptTwoPole(float cutoff, float resonance, float drive) {
  if (!Processes() || !TypeUsesTwoPole(mType)) return nullptr;
  // A model swept before with these values has only moved its gain.
  if (!mSwept || mSetUp.mType != mType || mSetUp.mSampleRate != mSampleRate ||
      mSetUp.mResonance != resonance || mSetUp.mDrive != drive) {
    SetUp(cutoff, resonance, drive);
  }
  // Must follow SetUp, which clears the flag. It makes the next plain SetUp recompute the model
  // even when the values match.
  mSwept = true;
  return std::get_if<TVA2PoleFilter>(&mModelState);
}

namespace {

// Points added to a sweep, their cutoff controls turned into gains a batch
// at a time (in place).
class TSweptGainWriter {
 public:
  TSweptGainWriter(bool filters, double sampleRate, TVA2PoleSweep& sweep)
      : mFilters(filters), mSweep(sweep), mFirst(sweep.mCount) {
    // The prewarp's argument pi F / rate, F = 40 + 17960 E(c / 127),
    // clamped where the models clamp F.
    mOffset = M_PI * 40.0 / sampleRate;
    mScale = M_PI * 17960.0 / sampleRate;
    // Passing the rate itself as the cutoff makes the clamp return the highest frequency it
    // allows, which becomes the upper limit of the argument.
    mEnd = M_PI * ClampVACutoff(sampleRate, sampleRate) / sampleRate;
  }
  // The conversion happens on destruction, so gains added through a writer are raw controls until
  // it goes out of scope. Only the points from mFirst on are converted; earlier ones in the sweep
  // are gains already and must not pass through the curve twice.
  ~TSweptGainWriter() {
    const int32_t count = mSweep.mCount - mFirst;
    double* values = mSweep.mGains + mFirst;
    if (mFilters) {
      // Divided here, a batch at a time, rather than point by point.
      for (int32_t i = 0; i < count; ++i) values[i] /= 127.0;
      TanOfExpCurve(values, count, mOffset, mScale, mEnd, values);
    } else {
      std::fill(values, values + count, 0.0);
    }
  }

  // Does not check for room: the caller must have reserved it, as with SweepPoints for StepSweep.
  void Add(float cutoff, int32_t from) {
    mSweep.mAt[mSweep.mCount] = from;
    mSweep.mGains[mSweep.mCount++] = double(cutoff);
  }

 private:
  bool mFilters;
  TVA2PoleSweep& mSweep;
  int32_t mFirst;
  double mOffset = 0.0, mScale = 0.0, mEnd = 0.0;
};

}  // namespace

bool TFilterBank3::SweptGainsFilter() const {
  return Processes() && std::holds_alternative<TVA2PoleFilter>(mModelState);
}

void TFilterBank3::AddSweptGain(float cutoff, int32_t from, TVA2PoleSweep& sweep) const {
  // The temporary writer is destroyed at the end of this statement, so the gain is finished on
  // return.
  TSweptGainWriter(SweptGainsFilter(), mSampleRate, sweep).Add(cutoff, from);
}

// Writes one point per group of 4 frames while the cutoff moves, and one last point with the
// target once it settles. Ten frames with a ramp that keeps moving give points at first, first + 4
// and first + 8, within the 4 that SweepPoints(10) allows.
void TFilterBank3::StepSweep(TRampable<float>& cutoff, int32_t first, int32_t frames,
                             TVA2PoleSweep& sweep) const {
  // Each step is the value its settled test computes.
  const float scaledStep = DspSampleRateFactor() * cutoff.mStep;
  const float target = cutoff.mTarget;
  float current = cutoff.mCurrent;
  TSweptGainWriter writer(SweptGainsFilter(), mSampleRate, sweep);
  int32_t at = first;
  const int32_t end = first + frames;
  while (at < end) {
    const float next = current + scaledStep * (target - current);
    // Settled means that a step no longer changes the float, which can happen slightly short of
    // the target. Comparing bits also ends the loop when the value is a NaN that stays the same.
    if (TRampable<float>::SameBits(next, current)) break;
    current = next;
    writer.Add(current, at);
    at += std::min(end - at, 4);
  }
  // Keeps the settled value and does not snap to the target, as ProcessRamped also leaves its
  // ramps, although the remaining frames use the target.
  cutoff.mCurrent = current;
  if (at < end) writer.Add(target, at);
}

void TFilterBank3::ProcessStereoBlock(float cutoff, float resonance, float drive, float* left,
                                      float* right, int32_t frames) {
  if (!Processes()) return;
  SetUp(cutoff, resonance, drive);
  WithModel(mModelState, [&](auto& model) { model.ProcessStereo(left, right, frames); });
}

template <bool Stereo>
void TFilterBank3::ProcessRamped(TRampable<float>& cutoff, TRampable<float>& resonance,
                                 TRampable<float>& drive, float* left, float* right,
                                 int32_t frames) {
  if (mType == 0) {
    // A later type starts without a glide.
    cutoff.SetCurrentAndTarget(cutoff.mTarget);
    resonance.SetCurrentAndTarget(resonance.mTarget);
    drive.SetCurrentAndTarget(drive.mTarget);
    return;
  }
  if (!Processes()) return;
  const float factor = DspSampleRateFactor();
  TRampable<float>* ramps[3] = {&cutoff, &resonance, &drive};
  while (frames > 0) {
    // All three must be settled before the rest can run as one block, since a single moving
    // control needs a set-up per group.
    if (cutoff.IsSettled(factor) && resonance.IsSettled(factor) && drive.IsSettled(factor)) break;
    for (TRampable<float>* ramp : ramps) ramp->Advance(factor * ramp->mStep);
    // A short last group still takes a full ramp step: 10 frames step the ramps 3 times, for 4, 4
    // and 2 frames.
    const int32_t n = frames < 4 ? frames : 4;
    SetUp(cutoff.mCurrent, resonance.mCurrent, drive.mCurrent);
    WithModel(mModelState, [&](auto& model) {
      if constexpr (Stereo)
        model.ProcessStereo(left, right, n);
      else
        model.ProcessMono(left, n);
    });
    left += n;
    if constexpr (Stereo) right += n;
    frames -= n;
  }
  if (frames <= 0) return;
  if constexpr (Stereo)
    ProcessStereoBlock(cutoff.mTarget, resonance.mTarget, drive.mTarget, left, right, frames);
  else
    ProcessMonoBlock(cutoff.mTarget, resonance.mTarget, drive.mTarget, left, frames);
}

void TFilterBank3::ProcessMonoRamped(TRampable<float>& cutoff, TRampable<float>& resonance,
                                     TRampable<float>& drive, float* buffer, int32_t frames) {
  ProcessRamped<false>(cutoff, resonance, drive, buffer, nullptr, frames);
}

void TFilterBank3::ProcessStereoRamped(TRampable<float>& cutoff, TRampable<float>& resonance,
                                       TRampable<float>& drive, float* left, float* right,
                                       int32_t frames) {
  ProcessRamped<true>(cutoff, resonance, drive, left, right, frames);
}

// Sets the model up on each call. For the two-pole class, a following call for the right sample
// with the same values finds the record unchanged and skips that work.
void TFilterBank3::ProcessSampleLeft(float cutoff, float resonance, float drive, float* sample) {
  if (!Processes()) return;
  SetUp(cutoff, resonance, drive);
  WithModel(mModelState, [&](auto& model) { *sample = model.Tick(0, *sample); });
}

void TFilterBank3::ProcessSampleRight(float cutoff, float resonance, float drive, float* sample) {
  if (!Processes()) return;
  SetUp(cutoff, resonance, drive);
  WithModel(mModelState, [&](auto& model) { *sample = model.Tick(1, *sample); });
}

// ---- controls

namespace {

// Shows the frequency the bank uses at a cutoff position: 0.04 kHz to 18 kHz
// on the exponential curve.
class TFrequencyValueConverter : public TValueConverter<float> {
 public:
  TFrequencyValueConverter()
      : TValueConverter<float>(TRange<float>{0.04f, 18.0f}, TString(u"kHz"), TString(),
                               TString(u"%.2f"), TString(u"%g")) {}

  TString ToString(float value, const TRange<float>& range) const override {
    const double a = range.mMin, width = double(range.mMax) - a;
    // An empty range would divide by zero, so it counts as position 0.
    const double n = width != 0.0 ? (double(value) - a) / width : 0.0;
    // The middle of the range, 9.02, gives n = 0.5 and e = 9 / 99, which shows as 1.67 kHz.
    const double e = n == 0.0 ? 0.0 : (std::pow(10.0, 2.0 * n) - 1.0) / 99.0;
    return TValueConverter<float>::ToString(float(e * width + a), range);
  }

  // Frequencies outside the display range land on its ends.
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override {
    // Parsed into a copy, so that value stays untouched when the text can't be read.
    float linear = value;
    if (!TValueConverter<float>::FromString(linear, text, range)) return false;
    const double a = range.mMin, width = double(range.mMax) - a;
    double n = width != 0.0 ? (double(linear) - a) / width : 0.0;
    // Written so that NaN fails the first comparison and becomes 0.
    n = n > 0.0 ? (n < 1.0 ? n : 1.0) : 0.0;
    // Inverse of the curve in ToString: n = 9 / 99 gives log10(10) / 2 = 0.5, the middle of the
    // range again.
    const double e = n == 0.0 ? 0.0 : std::log10(99.0 * n + 1.0) / std::log10(100.0);
    value = float(e * width + a);
    return true;
  }
};

// Shows the note the comb and the modulators use at a cutoff position.
class TNoteFrequencyValueConverter : public TValueConverter<float> {
 public:
  TNoteFrequencyValueConverter()
      : TValueConverter<float>(TRange<float>{0.0f, 119.0f}, TString(), TString(),
                               TString(u"%.2f"), TString(u"%g")) {}

  TString ToString(float value, const TRange<float>& range) const override {
    const float n = (value - range.mMin) / (range.mMax - range.mMin) * 119.0f;
    // The cast below truncates toward zero, so half is added away from zero to round to the
    // nearest note: 59.6 becomes 60.1 and then 60. An empty range gives NaN or infinity above and
    // ends as -2.
    const float rounded = n + (n < 0.0f ? -0.5f : 0.5f);
    // Beyond any note (and NaN) shows as no note.
    const int32_t note = std::fabs(rounded) < 1e6f ? int32_t(rounded) : -2;
    return NoteValueToString(note, kNoteRange, kOffNote);
  }

  bool FromString(float& value, const TString& text, const TRange<float>& range) const override {
    int32_t note = 0;
    if (!NoteStringToValue(note, text, kNoteRange, kOffNote)) return false;
    value = range.mMin + float(note) / 119.0f * (range.mMax - range.mMin);
    return true;
  }

 private:
  static constexpr TRange<int32_t> kNoteRange{0, 119};
  static constexpr int32_t kOffNote = 120;
};

class TResonanceValueConverter : public TValueConverter<float> {
 public:
  TResonanceValueConverter()
      : TValueConverter<float>(TRange<float>{0.0f, 100.0f}, TString(u"%"), TString(),
                               TString(u"%.3f"), TString(u"%g")) {}
};

TValueConverter<float>* PercentConverter(float minimum) {
  return new TValueConverter<float>(TRange<float>{minimum, 100.0f}, TString(u"%"), TString(),
                                    TString(u"%.3f"), TString(u"%g"));
}

}  // namespace

// The choice has to agree with mFirst in the type table: notes for the comb and modulation models,
// percentages for positions, kHz for the rest. The distortion's range of -100 to 100 puts 0% at
// the middle of the control.
TPtr<TValueConverter<float>> FilterBank3CutoffConverter(int32_t type) {
  switch (TypeInfo(type).mModel) {
    case kNoModel:
    case kVowel:
      return TPtr<TValueConverter<float>>(PercentConverter(0.0f));
    case kDistortion:
      return TPtr<TValueConverter<float>>(PercentConverter(-100.0f));
    case kComb:
    case kModulation:
      return TPtr<TValueConverter<float>>(new TNoteFrequencyValueConverter());
    default:
      return TPtr<TValueConverter<float>>(new TFrequencyValueConverter());
  }
}

// The type is ignored: resonance, bandwidth, feedback, bit depth and dry/wet all read as 0 to
// 100%.
TPtr<TValueConverter<float>> FilterBank3ResonanceConverter(int32_t) {
  return TPtr<TValueConverter<float>>(new TResonanceValueConverter());
}

TString FilterBank3TypeName(int32_t type) { return TString(TypeInfo(type).mName); }

TString FilterBank3CutoffParameterName(int32_t type) {
  return TString(TypeInfo(type).mCutoffName);
}

TString FilterBank3ResonanceParameterName(int32_t type) {
  return TString(TypeInfo(type).mResonanceName);
}

// A step is the fraction of the remaining distance covered each time a ramp advances, before the
// sample rate factor. With a factor of 1, 1/128 halves the distance in about 88 steps, some 350
// samples at one step per 4. The comb glides 8 times slower than that and the modulators 8 times
// faster.
float FilterBank3CutoffRampStep(int32_t type) {
  switch (TypeInfo(type).mModel) {
    case kNoModel:
      return 1.0f / 64.0f;
    case kComb:
      return 1.0f / 1024.0f;
    case kModulation:
      return 1.0f / 16.0f;
    default:
      return 1.0f / 128.0f;
  }
}

float FilterBank3ResonanceRampStep() { return 1.0f / 64.0f; }

int32_t MapFilterTypeToFilterBank3(int32_t filterBank2Type) {
  // Indexed by the bank 2 type, with row numbers of kTypes as values: 9 becomes 12, "BandStop".
  // Several old types share one new type, such as 11 to 15 all becoming 8, so the mapping can't be
  // reversed.
  static const int32_t kMapping[21] = {0, 2,  2,  1,  3,  2,  6,  6,  7,  12, 11,
                                       8, 8,  8,  8,  8,  15, 15, 15, 15, 18};
  return filterBank2Type >= 0 && filterBank2Type < 21 ? kMapping[filterBank2Type] : 0;
}

}  // namespace velmora
