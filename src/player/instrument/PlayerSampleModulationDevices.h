#pragma once

#include <cstdint>

#include "model/devices/Envelope.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "player/engine/AudioValue.h"

namespace velmora {

class TPlayerSampleModulationSet;

// The display conversion of a device's time parameter (stored 0..1):
// milliseconds up to `maxMs`, or modulation ticks up to `maxTicks` while
// synced, both cubic.
class TModulationTimeConversion {
 public:
  TModulationTimeConversion(float maxMs, float maxTicks);
  float Convert(float value, bool synced) const;

 private:
  TPtr<TValueConverter<float>> mpMilliseconds;
  TPtr<TValueConverter<float>> mpTicks;
};

// The six modulation domains, in the order every list keeps them.
enum TModulationDomain : int32_t {
  kDomainVolume = 0,
  kDomainPanning = 1,
  kDomainPitch = 2,
  kDomainCutoff = 3,
  kDomainResonance = 4,
  kDomainDrive = 5,
  kDomainCount = 6
};
// A voice runs at most this many devices of one domain.
constexpr int32_t kModulationSlotsPerDomain = 12;

// The processor a device drives; the stage finds processors by it.
enum class TModulationProcessorKind : int32_t {
  kNone = -1,
  kCompatibility = 0,
  kOperand = 1,
  kKeyTracking = 2,
  kVelocityTracking = 3,
  kAhdsr = 4,
  kEnvelope = 5,
  kStepper = 6,
  kLfo = 7,
  kFader = 8,
  kAutoAmp = 9,
};

// A copy of a point envelope the audio side plays, taken again after
// every finished change of the document's envelope.
class TPlayerModulationEnvelope {
 public:
  explicit TPlayerModulationEnvelope(TEnvelope& envelope);

  bool HasPoints() const { return mpData && !mpData->Points().IsEmpty(); }
  int32_t Length() const { return mpData ? mpData->Length() : 0; }
  int32_t PlayMode() const { return mpData ? mpData->PlayMode() : 0; }
  // The value at a position: interpolated in the linear and curve modes,
  // else the last point at or before it (among the points inside the
  // length); the first point's value before every point, 0.5 without any.
  float ValueAt(double position) const;
  // Takes the snapshot of a content change; false for other senders.
  bool TakeChange(TObservable* sender);

 private:
  TPtr<TEnvelopeData> mpData;
};

// The audio side of one document modulation device: mirrors of exactly
// the values the processors read, converted times, copied point lists,
// and the live values it shows in the editor. Made by its player set.
class TPlayerSampleModulationDevice : public TAudioObject {
 public:
  TPlayerSampleModulationDevice(TPlayerSampleModulationSet* set, TSampleModulationDevice* document);
  ~TPlayerSampleModulationDevice() override;
  bool DeleteInGuiThread() const override { return true; }

  virtual int32_t GraphWeight() const = 0;
  virtual bool IsMixer() const { return false; }
  virtual bool IsCompatibility() const { return false; }
  virtual TModulationProcessorKind ProcessorKind() const = 0;

  bool IsActive() const { return mIsActive.Value() > 0.5f; }
  int32_t Operator() const { return mOperator.Value(); }
  bool IsBipolar() const { return mBipolar.Value(); }
  bool IsTempoSynced() const { return mTempoSynced.Value(); }
  // The domain when the mirror was made; -1 for none.
  int32_t Target() const { return mTarget; }
  TSampleModulationDevice* Document() const { return mpDocument.Get(); }
  TPlayerSampleModulationSet* Set() const { return mpSet; }
  const TList<TPtr<TFilterDeviceParameter>>& Parameters() const { return mParameters; }

 protected:
  // Installs a provider that answers the float at `value`.
  static TSampleModulationStateProvider DisplayProvider(const float* value);

  TAudioValue<float> mIsActive;
  TAudioValue<int> mOperator;
  TAudioValue<bool> mBipolar;
  TAudioValue<bool> mTempoSynced;

 private:
  void ParameterSetChanged(TObservable* sender, TNotificationKind kind);

  int32_t mTarget;
  TList<TPtr<TFilterDeviceParameter>> mParameters;
  TPlayerSampleModulationSet* mpSet;
  TPtr<TSampleModulationDevice> mpDocument;
};

class TPlayerSampleMixerModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleMixerModulationDevice(TPlayerSampleModulationSet* set,
                                     TSampleMixerModulationDevice* document);
  int32_t GraphWeight() const override { return 0; }
  bool IsMixer() const override { return true; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kNone;
  }
  // The base value of a domain; pitch in semitones.
  float BaseValue(int32_t domain) const {
    switch (domain) {
      case kDomainVolume: return mVolume.Value();
      case kDomainPanning: return mPanning.Value();
      case kDomainPitch: return mPitch.Value() * mPitchModulationRange.Value();
      case kDomainCutoff: return mCutoff.Value();
      case kDomainResonance: return mResonance.Value();
      case kDomainDrive: return mDrive.Value();
      default: return 0.0f;
    }
  }
  float PitchRange() const { return mPitchModulationRange.Value(); }

  TAudioValue<float> mVolume;
  TAudioValue<float> mPanning;
  TAudioValue<float> mPitch;
  TAudioValue<float> mPitchModulationRange;
  TAudioValue<float> mCutoff;
  TAudioValue<float> mResonance;
  TAudioValue<float> mDrive;
};

class TPlayerSampleCompatibilityModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleCompatibilityModulationDevice(TPlayerSampleModulationSet* set,
                                             TSampleCompatibilityModulationDevice* document);
  ~TPlayerSampleCompatibilityModulationDevice() override;
  int32_t GraphWeight() const override { return 1; }
  bool IsCompatibility() const override { return true; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kCompatibility;
  }

  TAudioValue<bool> mEnvelopeIsActive;
  TAudioValue<bool> mEnvelopeSustainIsActive;
  TAudioValue<int> mEnvelopeSustainPos;
  TAudioValue<int> mEnvelopeLoopMode;
  TAudioValue<int> mEnvelopeLoopStart;
  TAudioValue<int> mEnvelopeLoopEnd;
  TAudioValue<float> mEnvelopeDecay;
  TPlayerModulationEnvelope mEnvelope;
  TAudioValue<int> mLfo1Mode;
  TAudioValue<int> mLfo2Mode;
  TAudioValue<float> mLfo1Frequency;
  TAudioValue<float> mLfo2Frequency;
  TAudioValue<float> mLfo1Amplitude;
  TAudioValue<float> mLfo2Amplitude;
  TAudioValue<float> mLfo1Dephase;
  TAudioValue<float> mLfo2Dephase;
  TAudioValue<bool> mAutoAmpIsActive;
  TAudioValue<float> mAutoAmpAttack;
  TAudioValue<float> mAutoAmpRelease;
  TAudioValue<float> mAutoAmpAmount;
  float mLfo1Display = 0.0f;
  float mLfo2Display = 0.0f;
  float mFollowerDisplay = 0.0f;

 private:
  void EnvelopeChanged(TObservable* sender, TNotificationKind kind);
};

class TPlayerSampleOperandModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleOperandModulationDevice(TPlayerSampleModulationSet* set,
                                       TSampleOperandModulationDevice* document);
  int32_t GraphWeight() const override { return 1; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kOperand;
  }
  TAudioValue<float> mValue;
};

class TPlayerSampleKeyTrackingModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleKeyTrackingModulationDevice(TPlayerSampleModulationSet* set,
                                           TSampleKeyTrackingModulationDevice* document);
  ~TPlayerSampleKeyTrackingModulationDevice() override;
  int32_t GraphWeight() const override { return 2; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kKeyTracking;
  }
  TAudioValue<float> mMin;
  TAudioValue<float> mMax;
  float mDisplay = 0.0f;
};

class TPlayerSampleVelocityTrackingModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleVelocityTrackingModulationDevice(TPlayerSampleModulationSet* set,
                                                TSampleVelocityTrackingModulationDevice* document);
  ~TPlayerSampleVelocityTrackingModulationDevice() override;
  int32_t GraphWeight() const override { return 2; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kVelocityTracking;
  }
  TAudioValue<float> mMin;
  TAudioValue<float> mMax;
  TAudioValue<int> mMode;
  float mDisplay = 0.0f;
};

// Its times in milliseconds, or in modulation ticks while synced.
class TPlayerSampleAhdsrModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleAhdsrModulationDevice(TPlayerSampleModulationSet* set,
                                     TSampleAhdsrModulationDevice* document);
  int32_t GraphWeight() const override { return 3; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kAhdsr;
  }
  float mAttack = 0.0f;
  float mHold = 0.0f;
  float mDecay = 0.0f;
  TAudioValue<float> mSustain;
  float mRelease = 0.0f;

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  void ConvertTimes();
  TModulationTimeConversion mTimes{60000.0f, 30720.0f};
  TAudioValue<float> mAttackValue;
  TAudioValue<float> mHoldValue;
  TAudioValue<float> mDecayValue;
  TAudioValue<float> mReleaseValue;
};

class TPlayerSampleEnvelopeModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleEnvelopeModulationDevice(TPlayerSampleModulationSet* set,
                                        TSampleEnvelopeModulationDevice* document);
  int32_t GraphWeight() const override { return 10; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kEnvelope;
  }
  TAudioValue<bool> mSustainIsActive;
  TAudioValue<int> mSustainPos;
  TAudioValue<int> mLoopStart;
  TAudioValue<int> mLoopEnd;
  TAudioValue<int> mLoopMode;
  TAudioValue<float> mDecay;
  TPlayerModulationEnvelope mEnvelope;

 private:
  void EnvelopeChanged(TObservable* sender, TNotificationKind kind);
};

// All voices of a set share its step: the mirror keeps the index.
class TPlayerSampleStepperModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleStepperModulationDevice(TPlayerSampleModulationSet* set,
                                       TSampleStepperModulationDevice* document);
  int32_t GraphWeight() const override { return 6; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kStepper;
  }
  // Once per note and scheduler moment, however many voices it starts.
  void AdvanceStep(int32_t note);
  float StepValue() const { return mEnvelope.ValueAt(double(mStepIndex < 0 ? 0 : mStepIndex)); }
  int32_t StepCount() const { return mEnvelope.Length(); }
  int32_t StepIndex() const { return mStepIndex; }
  void SetStepIndex(int32_t index) { mStepIndex = index; }
  bool ResetPending() const { return mResetPending != 0; }

  TAudioValue<int> mStepAmount;
  TPlayerModulationEnvelope mEnvelope;

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  void EnvelopeChanged(TObservable* sender, TNotificationKind kind);

  TAudioValue<float> mReset;
  int32_t mStepIndex = 0;
  uint8_t mResetPending = 1;
  int32_t mLastNote = -1;
  int64_t mLastPosition = -1;
};

// Frequency in Hz, or in degrees per modulation tick while synced; the
// delay in milliseconds or ticks.
class TPlayerSampleLfoModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleLfoModulationDevice(TPlayerSampleModulationSet* set,
                                   TSampleLfoModulationDevice* document);
  ~TPlayerSampleLfoModulationDevice() override;
  int32_t GraphWeight() const override { return 8; }
  TModulationProcessorKind ProcessorKind() const override { return TModulationProcessorKind::kLfo; }
  TAudioValue<int> mMode;
  float mFrequency = 0.0f;
  TAudioValue<float> mAmplitude;
  TAudioValue<float> mDephase;
  float mDelay = 0.0f;
  float mDisplay = 0.0f;

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  void ConvertTimes();
  TModulationTimeConversion mDelayTimes{8000.0f, 4096.0f};
  TPtr<TValueConverter<float>> mpHz;
  TPtr<TValueConverter<float>> mpDegreesPerTick;
  TAudioValue<float> mFrequencyValue;
  TAudioValue<float> mDelayValue;
};

class TPlayerSampleFaderModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleFaderModulationDevice(TPlayerSampleModulationSet* set,
                                     TSampleFaderModulationDevice* document);
  int32_t GraphWeight() const override { return 4; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kFader;
  }
  TAudioValue<int> mScaling;
  TAudioValue<float> mFrom;
  TAudioValue<float> mTo;
  float mDuration = 0.0f;
  float mDelay = 0.0f;

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  void ConvertTimes();
  TModulationTimeConversion mTimes{32000.0f, 16384.0f};
  TAudioValue<float> mDurationValue;
  TAudioValue<float> mDelayValue;
};

// Shown as "Follower"; it keeps its values current but leaves the sound
// alone.
class TPlayerSampleAutoAmpModulationDevice : public TPlayerSampleModulationDevice {
 public:
  TPlayerSampleAutoAmpModulationDevice(TPlayerSampleModulationSet* set,
                                       TSampleAutoAmpModulationDevice* document);
  ~TPlayerSampleAutoAmpModulationDevice() override;
  int32_t GraphWeight() const override { return 4; }
  TModulationProcessorKind ProcessorKind() const override {
    return TModulationProcessorKind::kAutoAmp;
  }
  TAudioValue<float> mAttack;
  TAudioValue<float> mRelease;
  TAudioValue<float> mAmount;
  float mDisplay = 0.0f;
};

// The mirror of a document device; null for a class it does not know.
TPtr<TPlayerSampleModulationDevice> NewPlayerSampleModulationDevice(
    TPlayerSampleModulationSet* set, TSampleModulationDevice* document);

}  // namespace velmora
