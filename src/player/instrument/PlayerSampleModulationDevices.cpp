/*
 * Mirrors the document's sample modulation devices in player-side objects that hold their current
 * values. The factory at the end picks the counterpart by the document device's type, and its
 * constructor binds the mirrored values, copies any envelope points and converts normalised times
 * and rates into units. Later edits arrive as notifications: audio value changes convert the times
 * again or reset the stepper, and envelope edits replace the envelope data. In the other
 * direction, document devices read live values through providers holding the address of a float in
 * the player object, so the destructors of those classes take the providers back.
 */
#include "player/instrument/PlayerSampleModulationDevices.h"

#include <cmath>
#include <cstdlib>

#include "foundation/math/Numeric.h"
#include "model/instrument/ModulationValueConverters.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// The time and frequency parameters arrive normalised to this range; the converters spread it over
// their own.
constexpr TRange<float> kUnitRange{0.0f, 1.0f};
// LFO frequencies: 1/512 .. 20 Hz, or synced the same in degrees per
// modulation tick (360 degrees over 512 ticks at 1 Hz).
constexpr float kLfoMinHz = 1.0f / 512.0f;
constexpr float kLfoMaxHz = 20.0f;
// 0.703125, so a synced LFO runs from about 0.00137 to 14.0625 degrees per tick.
constexpr float kDegreesPerTickPerHz = 360.0f / 512.0f;

// Passes a missing parameter on as null instead of dereferencing it, so the member initialisers
// below need no test of their own.
TConstValue<float>* AudioValueOf(TFilterDeviceParameter* parameter) {
  return parameter ? &parameter->AudioValueObservable() : nullptr;
}

// The first bound word is the address of a float, not its value: each call reads what the float
// holds at that moment, and the float must still exist.
float Read(const uintptr_t* boundData) { return *reinterpret_cast<const float*>(boundData[0]); }

}  // namespace

// ---- shared pieces

TModulationTimeConversion::TModulationTimeConversion(float maxMs, float maxTicks)
    : mpMilliseconds(new TSampleModulationMsConverter({0.0f, maxMs})),
      mpTicks(new TSampleModulationBeatsConverter({0.0f, maxTicks})) {}

// The same normalised value gives milliseconds or ticks depending on synced, so a result is only
// meaningful together with the flag it was converted with.
float TModulationTimeConversion::Convert(float value, bool synced) const {
  return (synced ? mpTicks : mpMilliseconds)->ToDisplayValue(value, kUnitRange);
}

// Takes a copy of the points along with the play mode and length. Edits made to the document's
// envelope afterwards don't show here until TakeChange is given them.
TPlayerModulationEnvelope::TPlayerModulationEnvelope(TEnvelope& envelope) {
  TEnvelopePointList points;
  envelope.CopyPointsTo(points);
  mpData = new TEnvelopeData(envelope.PlayMode(), 0.0f, envelope.Length(), points);
}

// Swaps in the data carried by the notification. A sender of another type, or one without data,
// returns false and leaves the present data in use.
bool TPlayerModulationEnvelope::TakeChange(TObservable* sender) {
  const auto* change = dynamic_cast<TEnvelopeContentChangedObservable*>(sender);
  if (!change || !change->Data()) {
    return false;
  }
  mpData = change->Data();
  return true;
}

// The value at a position in envelope time units, or the middle value 0.5 when there are no
// points. The later code reads points[0], so this test has to come first.
float TPlayerModulationEnvelope::ValueAt(double position) const {
  if (!HasPoints()) {
    return 0.5f;
  }
  const TEnvelopePointList& points = mpData->Points();
  const int32_t length = mpData->Length();
  // Floor rather than a cast alone, so the fraction passed on stays within 0 to 1 for negative
  // positions too: 3.25 gives 3 and 0.25, while -0.5 gives -1 and 0.5.
  const auto whole = int32_t(std::floor(position));
  if (mpData->PlayMode() != TEnvelope::kPoints) {
    const float value =
        EnvelopeValueAt(points, length, mpData->PlayMode(), whole, float(position - whole));
    // A negative result is taken as no value at this position, and the first point's value stands
    // in for it.
    return value < 0.0f ? points[0].mValue : value;
  }
  // Points mode holds each value until the next point. With points at 0 (0.2) and 16 (0.8),
  // position 15.9 still gives 0.2 and 16 gives 0.8. Before the first point its own value applies.
  float value = points[0].mValue;
  for (const TEnvelopePoint& point : points) {
    // Stopping at the first later point relies on the points being sorted by time. Points beyond
    // the envelope's length are never reached, whatever the position.
    if (point.mTime > whole || point.mTime > length) {
      break;
    }
    value = point.mValue;
  }
  return value;
}

// ---- base

TPlayerSampleModulationDevice::TPlayerSampleModulationDevice(TPlayerSampleModulationSet* set,
                                                             TSampleModulationDevice* document)
    : mIsActive(this, AudioValueOf(document->IsActiveParameter()), 1.0f),
      mOperator(this, &document->Operator()),
      mBipolar(this, &document->Bipolar()),
      mTempoSynced(this, &document->TempoSynced()),
      mTarget(document->Target()),
      mpSet(set),
      mpDocument(document) {
  // Holds the same parameters as the document device, in the same order; ParameterSetChanged
  // rebuilds the list whenever that set changes.
  for (const TPtr<TFilterDeviceParameter>& parameter : document->Parameters()) {
    mParameters.Append(parameter);
  }
  document->ParameterSetChangedObservable().AddObserver(
      this, &TPlayerSampleModulationDevice::ParameterSetChanged);
}

TPlayerSampleModulationDevice::~TPlayerSampleModulationDevice() { DetachAll(); }

void TPlayerSampleModulationDevice::ParameterSetChanged(TObservable* /*sender*/,
                                                        TNotificationKind kind) {
  // Notifications of other kinds are ignored, since the document's list is only read once the
  // change is complete.
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Emptied first, as the loop appends the whole set again; without this the old parameters would
  // stay in front and the indices would no longer match the document's.
  mParameters.ClearCount();
  for (const TPtr<TFilterDeviceParameter>& parameter : mpDocument->Parameters()) {
    mParameters.Append(parameter);
  }
}

// Packs the address of a live value for Read to follow later. The provider doesn't keep the float
// alive, so whoever hands it to a document must clear it before the float goes away.
TSampleModulationStateProvider TPlayerSampleModulationDevice::DisplayProvider(const float* value) {
  TSampleModulationStateProvider provider;
  provider.mpFunction = &Read;
  provider.mBoundData[0] = reinterpret_cast<uintptr_t>(value);
  return provider;
}

// ---- kinds

TPlayerSampleMixerModulationDevice::TPlayerSampleMixerModulationDevice(
    TPlayerSampleModulationSet* set, TSampleMixerModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mVolume(this, AudioValueOf(document->mpVolume.Get()), 1.0f),
      mPanning(this, AudioValueOf(document->mpPanning.Get())),
      mPitch(this, AudioValueOf(document->mpPitch.Get())),
      mPitchModulationRange(this, &document->mPitchModulationRange),
      mCutoff(this, AudioValueOf(document->mpCutoff.Get()), 127.0f),
      mResonance(this, AudioValueOf(document->mpResonance.Get())),
      mDrive(this, AudioValueOf(document->mpDrive.Get())) {}

TPlayerSampleCompatibilityModulationDevice::TPlayerSampleCompatibilityModulationDevice(
    TPlayerSampleModulationSet* set, TSampleCompatibilityModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mEnvelopeIsActive(this, &document->EnvelopeIsActive()),
      mEnvelopeSustainIsActive(this, &document->EnvelopeSustainIsActive()),
      mEnvelopeSustainPos(this, &document->EnvelopeSustainPos()),
      mEnvelopeLoopMode(this, &document->EnvelopeLoopMode()),
      mEnvelopeLoopStart(this, &document->EnvelopeLoopStart()),
      mEnvelopeLoopEnd(this, &document->EnvelopeLoopEnd()),
      mEnvelopeDecay(this, AudioValueOf(document->EnvelopeDecay())),
      mEnvelope(document->EnvelopeNodes()),
      mLfo1Mode(this, &document->Lfo1Mode()),
      mLfo2Mode(this, &document->Lfo2Mode()),
      mLfo1Frequency(this, AudioValueOf(document->Lfo1Frequency())),
      mLfo2Frequency(this, AudioValueOf(document->Lfo2Frequency())),
      mLfo1Amplitude(this, AudioValueOf(document->Lfo1Amplitude())),
      mLfo2Amplitude(this, AudioValueOf(document->Lfo2Amplitude())),
      mLfo1Dephase(this, AudioValueOf(document->Lfo1Dephase())),
      mLfo2Dephase(this, AudioValueOf(document->Lfo2Dephase())),
      mAutoAmpIsActive(this, &document->AutoAmpIsActive()),
      mAutoAmpAttack(this, AudioValueOf(document->AutoAmpAttack())),
      mAutoAmpRelease(this, AudioValueOf(document->AutoAmpRelease())),
      mAutoAmpAmount(this, AudioValueOf(document->AutoAmpAmount())) {
  // The initialiser above copied the envelope's points; from here on changes come through this
  // observer.
  document->EnvelopeNodes().ContentChangedObservable().AddObserver(
      this, &TPlayerSampleCompatibilityModulationDevice::EnvelopeChanged);
  document->SetLfo1StateProvider(DisplayProvider(&mLfo1Display));
  document->SetLfo2StateProvider(DisplayProvider(&mLfo2Display));
  // The document shows one more live value, the follower's.
  document->SetEnvelopeStateProvider(DisplayProvider(&mFollowerDisplay));
}

// The providers are cleared here and not in the base destructor, because the display floats belong
// to this class and are already gone when the base destructor runs. The cast holds because the
// constructor accepts only this document type.
TPlayerSampleCompatibilityModulationDevice::~TPlayerSampleCompatibilityModulationDevice() {
  auto* document = static_cast<TSampleCompatibilityModulationDevice*>(Document());
  document->SetLfo1StateProvider({});
  document->SetLfo2StateProvider({});
  document->SetEnvelopeStateProvider({});
}

void TPlayerSampleCompatibilityModulationDevice::EnvelopeChanged(TObservable* sender,
                                                                 TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mEnvelope.TakeChange(sender);
  }
}

TPlayerSampleOperandModulationDevice::TPlayerSampleOperandModulationDevice(
    TPlayerSampleModulationSet* set, TSampleOperandModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mValue(this, AudioValueOf(document->Value()), 1.0f) {}

TPlayerSampleKeyTrackingModulationDevice::TPlayerSampleKeyTrackingModulationDevice(
    TPlayerSampleModulationSet* set, TSampleKeyTrackingModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mMin(this, AudioValueOf(document->Min())),
      mMax(this, AudioValueOf(document->Max()), 119.0f) {
  // The document now reads mDisplay directly; the destructor must undo this before the member
  // dies.
  document->SetStateProvider(DisplayProvider(&mDisplay));
}

TPlayerSampleKeyTrackingModulationDevice::~TPlayerSampleKeyTrackingModulationDevice() {
  static_cast<TSampleKeyTrackingModulationDevice*>(Document())->SetStateProvider({});
}

TPlayerSampleVelocityTrackingModulationDevice::TPlayerSampleVelocityTrackingModulationDevice(
    TPlayerSampleModulationSet* set, TSampleVelocityTrackingModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mMin(this, AudioValueOf(document->Min())),
      mMax(this, AudioValueOf(document->Max()), 127.0f),
      mMode(this, &document->Mode()) {
  document->SetStateProvider(DisplayProvider(&mDisplay));
}

TPlayerSampleVelocityTrackingModulationDevice::~TPlayerSampleVelocityTrackingModulationDevice() {
  static_cast<TSampleVelocityTrackingModulationDevice*>(Document())->SetStateProvider({});
}

TPlayerSampleAhdsrModulationDevice::TPlayerSampleAhdsrModulationDevice(
    TPlayerSampleModulationSet* set, TSampleAhdsrModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mSustain(this, AudioValueOf(document->Sustain())),
      mAttackValue(this, AudioValueOf(document->Attack())),
      mHoldValue(this, AudioValueOf(document->Hold())),
      mDecayValue(this, AudioValueOf(document->Decay())),
      mReleaseValue(this, AudioValueOf(document->Release())) {
  ConvertTimes();
}

// Converts all the times whichever value changed; the source isn't looked at.
void TPlayerSampleAhdsrModulationDevice::AudioValuesChanged(TObservable* /*source*/) {
  ConvertTimes();
}

// Brings the four times into the units of the current sync setting. The flag is read once, so they
// all end up in the same unit. The sustain is a level, not a time, and stays as it is.
void TPlayerSampleAhdsrModulationDevice::ConvertTimes() {
  const bool synced = IsTempoSynced();
  mAttack = mTimes.Convert(mAttackValue.Value(), synced);
  mHold = mTimes.Convert(mHoldValue.Value(), synced);
  mDecay = mTimes.Convert(mDecayValue.Value(), synced);
  mRelease = mTimes.Convert(mReleaseValue.Value(), synced);
}

TPlayerSampleEnvelopeModulationDevice::TPlayerSampleEnvelopeModulationDevice(
    TPlayerSampleModulationSet* set, TSampleEnvelopeModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mSustainIsActive(this, &document->SustainIsActive()),
      mSustainPos(this, &document->SustainPos()),
      mLoopStart(this, &document->LoopStart()),
      mLoopEnd(this, &document->LoopEnd()),
      mLoopMode(this, &document->LoopMode()),
      mDecay(this, AudioValueOf(document->Decay())),
      mEnvelope(document->Nodes()) {
  document->Nodes().ContentChangedObservable().AddObserver(
      this, &TPlayerSampleEnvelopeModulationDevice::EnvelopeChanged);
}

void TPlayerSampleEnvelopeModulationDevice::EnvelopeChanged(TObservable* sender,
                                                            TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mEnvelope.TakeChange(sender);
  }
}

TPlayerSampleStepperModulationDevice::TPlayerSampleStepperModulationDevice(
    TPlayerSampleModulationSet* set, TSampleStepperModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mStepAmount(this, &document->StepAmount()),
      mEnvelope(document->Nodes()),
      mReset(this, AudioValueOf(document->Reset()), -1.0f) {
  document->Nodes().ContentChangedObservable().AddObserver(
      this, &TPlayerSampleStepperModulationDevice::EnvelopeChanged);
}

void TPlayerSampleStepperModulationDevice::EnvelopeChanged(TObservable* sender,
                                                           TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mEnvelope.TakeChange(sender);
  }
}

// Of the audio values only the reset parameter matters, recognised by the address of its
// observable. A reset chooses the step at once but leaves it to the next AdvanceStep to use it up.
void TPlayerSampleStepperModulationDevice::AudioValuesChanged(TObservable* source) {
  TFilterDeviceParameter* reset = static_cast<TSampleStepperModulationDevice*>(Document())->Reset();
  if (!reset || source != &reset->AudioValueObservable()) {
    return;
  }
  const float value = mReset.Value();
  // -1 means no reset is asked for. The test also stops the -1 written at the end from being taken
  // as a new reset, should it come back here as a change.
  if (std::fabs(value + 1.0f) <= 1e-4f) {
    return;
  }
  mResetPending = 1;
  // Spreads 0 to 255 over the steps, rounding down: with 16 steps, 255 gives step 15, 128 gives 7
  // (from 7.53) and 16 gives 0.
  mStepIndex = int32_t(float(StepCount() - 1) * value / 255.0f);
  // Back to none, so that the same reset value acts again.
  reset->SetValue(-1.0f);
}

// Moves to the step for a new note. Repeated calls for the same note at the same scheduler
// position count as one, so they share a step instead of each moving on. Without an engine the
// position is 0, and only a change of note moves it.
void TPlayerSampleStepperModulationDevice::AdvanceStep(int32_t note) {
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  const int64_t position = engine ? engine->SchedulerPosition() : 0;
  if (note == mLastNote && position == mLastPosition) {
    return;
  }
  // Recorded before the reset is looked at: the call that uses up a reset must count as this
  // note's call, or a second one at the same position would step away from the reset step.
  mLastNote = note;
  mLastPosition = position;
  // The step the reset chose is itself the step for this note, so the amount isn't added this
  // time.
  if (mResetPending) {
    mResetPending = 0;
    return;
  }
  const int32_t amount = mStepAmount.Value();
  const int32_t steps = StepCount();
  // An amount of -1 picks a random step, which may be the same one again. Positive amounts wrap
  // around: at step 6 of 8, an amount of 3 leads to step 1. With 0 the step stays.
  if (amount == -1) {
    mStepIndex = steps > 1 ? std::rand() % steps : 0;
  } else if (amount > 0) {
    mStepIndex = steps > 1 ? (mStepIndex + amount) % steps : 0;
  }
}

TPlayerSampleLfoModulationDevice::TPlayerSampleLfoModulationDevice(
    TPlayerSampleModulationSet* set, TSampleLfoModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mMode(this, &document->Mode()),
      mAmplitude(this, AudioValueOf(document->Amplitude())),
      mDephase(this, AudioValueOf(document->Dephase())),
      mpHz(new TSampleModulationFrequencyBeatsConverter({kLfoMinHz, kLfoMaxHz})),
      mpDegreesPerTick(new TSampleModulationFrequencyBeatsConverter(
          {kLfoMinHz * kDegreesPerTickPerHz, kLfoMaxHz * kDegreesPerTickPerHz})),
      mFrequencyValue(this, AudioValueOf(document->Frequency())),
      mDelayValue(this, AudioValueOf(document->Delay())) {
  // The sine wave reads the shared tables; filled here, off the audio thread.
  InitFastSinCosTables();
  // The converters are members initialised above, so they exist by now; this gives frequency and
  // delay usable values before any change is notified.
  ConvertTimes();
  document->SetStateProvider(DisplayProvider(&mDisplay));
}

TPlayerSampleLfoModulationDevice::~TPlayerSampleLfoModulationDevice() {
  static_cast<TSampleLfoModulationDevice*>(Document())->SetStateProvider({});
}

void TPlayerSampleLfoModulationDevice::AudioValuesChanged(TObservable* /*source*/) {
  ConvertTimes();
}

// Synced, the frequency is in degrees per modulation tick and the delay in ticks; otherwise they
// are in Hz and milliseconds. Readers of mFrequency must look at the same sync flag to know which.
void TPlayerSampleLfoModulationDevice::ConvertTimes() {
  const bool synced = IsTempoSynced();
  mFrequency = (synced ? mpDegreesPerTick : mpHz)->ToDisplayValue(mFrequencyValue, kUnitRange);
  mDelay = mDelayTimes.Convert(mDelayValue.Value(), synced);
}

TPlayerSampleFaderModulationDevice::TPlayerSampleFaderModulationDevice(
    TPlayerSampleModulationSet* set, TSampleFaderModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mScaling(this, &document->Scaling()),
      mFrom(this, AudioValueOf(document->From())),
      mTo(this, AudioValueOf(document->To()), 1.0f),
      mDurationValue(this, AudioValueOf(document->Duration())),
      mDelayValue(this, AudioValueOf(document->Delay())) {
  ConvertTimes();
}

void TPlayerSampleFaderModulationDevice::AudioValuesChanged(TObservable* /*source*/) {
  ConvertTimes();
}

// Only duration and delay depend on tempo sync; the from and to values are used unconverted.
void TPlayerSampleFaderModulationDevice::ConvertTimes() {
  const bool synced = IsTempoSynced();
  mDuration = mTimes.Convert(mDurationValue.Value(), synced);
  mDelay = mTimes.Convert(mDelayValue.Value(), synced);
}

TPlayerSampleAutoAmpModulationDevice::TPlayerSampleAutoAmpModulationDevice(
    TPlayerSampleModulationSet* set, TSampleAutoAmpModulationDevice* document)
    : TPlayerSampleModulationDevice(set, document),
      mAttack(this, AudioValueOf(document->Attack())),
      mRelease(this, AudioValueOf(document->Release())),
      mAmount(this, AudioValueOf(document->Amount())) {
  document->SetStateProvider(DisplayProvider(&mDisplay));
}

TPlayerSampleAutoAmpModulationDevice::~TPlayerSampleAutoAmpModulationDevice() {
  static_cast<TSampleAutoAmpModulationDevice*>(Document())->SetStateProvider({});
}

// ---- the factory

namespace {

// Tries one pair of types and reports whether a device has been made, so a chain of calls can stop
// there. The cast also accepts classes derived from TDocument, so a derived document type would
// have to be tried before its base.
template <typename TPlayer, typename TDocument>
bool MakeIf(TSampleModulationDevice* document, TPlayerSampleModulationSet* set,
            TPtr<TPlayerSampleModulationDevice>& made) {
  auto* typed = dynamic_cast<TDocument*>(document);
  if (typed && !made) {
    made = new TPlayer(set, typed);
  }
  return made.Get() != nullptr;
}

}  // namespace

// Returns the player counterpart of a document device, or null when there is no document or its
// type is none of those tried. Callers have to be ready for null.
TPtr<TPlayerSampleModulationDevice> NewPlayerSampleModulationDevice(
    TPlayerSampleModulationSet* set, TSampleModulationDevice* document) {
  TPtr<TPlayerSampleModulationDevice> made;
  if (!document) {
    return made;
  }
  // The || chain ends at the first match, and its own result isn't needed because made carries the
  // device. A new kind of device needs its pair added here, or it yields null.
  MakeIf<TPlayerSampleMixerModulationDevice, TSampleMixerModulationDevice>(document, set, made) ||
      MakeIf<TPlayerSampleCompatibilityModulationDevice, TSampleCompatibilityModulationDevice>(
          document, set, made) ||
      MakeIf<TPlayerSampleOperandModulationDevice, TSampleOperandModulationDevice>(document, set,
                                                                                   made) ||
      MakeIf<TPlayerSampleKeyTrackingModulationDevice, TSampleKeyTrackingModulationDevice>(
          document, set, made) ||
      MakeIf<TPlayerSampleVelocityTrackingModulationDevice,
             TSampleVelocityTrackingModulationDevice>(document, set, made) ||
      MakeIf<TPlayerSampleAhdsrModulationDevice, TSampleAhdsrModulationDevice>(document, set,
                                                                               made) ||
      MakeIf<TPlayerSampleEnvelopeModulationDevice, TSampleEnvelopeModulationDevice>(document, set,
                                                                                     made) ||
      MakeIf<TPlayerSampleStepperModulationDevice, TSampleStepperModulationDevice>(document, set,
                                                                                   made) ||
      MakeIf<TPlayerSampleLfoModulationDevice, TSampleLfoModulationDevice>(document, set, made) ||
      MakeIf<TPlayerSampleFaderModulationDevice, TSampleFaderModulationDevice>(document, set,
                                                                               made) ||
      MakeIf<TPlayerSampleAutoAmpModulationDevice, TSampleAutoAmpModulationDevice>(document, set,
                                                                                   made);
  return made;
}

}  // namespace velmora
