#pragma once

#include "model/devices/Envelope.h"
#include "model/instrument/ModulationValueConverters.h"
#include "model/instrument/SampleModulationDevice.h"

namespace velmora {

// The parameters of modulation devices: plain device parameters that take
// no automation index and show the MIDI and macro mapping frame.
class TSampleModulationDeviceParameter : public TFilterDeviceParameter {
 public:
  // Visualisation "Device only".
  TSampleModulationDeviceParameter(const TString& name, const TRange<float>& range,
                                   float defaultValue, int scalingMode, int scalingArgument,
                                   const TPtr<TValueConverter<float>>& converter = nullptr);
};

// A stepped index parameter (-1 none) of a modulation device.
class TSampleModulationDeviceNonContinousParameter : public TNonContinuesDeviceParameter {
 public:
  explicit TSampleModulationDeviceNonContinousParameter(const TString& name);
};

// A device whose audio side reports a live value to its editor.
class TSampleModulationDeviceWithState : public TSampleModulationDevice {
 public:
  using TSampleModulationDevice::TSampleModulationDevice;

  // The initial provider removes the audio side's one.
  void SetStateProvider(const TSampleModulationStateProvider& provider) {
    mState.Install(provider);
  }
  // 0 without an audio side.
  float PlaybackValue() const { return mState.Value(); }

 private:
  TSampleModulationStateSlot mState;
};

// ---- the simple devices

// A constant (0 .. 2; 1 leaves a product unchanged), shown as -1 .. 1 while
// bipolar.
class TSampleOperandModulationDevice : public TSampleModulationDevice {
 public:
  TSampleOperandModulationDevice();
  ~TSampleOperandModulationDevice() override;

  TFilterDeviceParameter* Value() const { return mpValue.Get(); }

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  bool CanTempoSync() const override { return false; }
  void TargetAssigned(int target) override { ApplyBipolarTargetDefaults(target); }

 private:
  void OnBipolarChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TSampleModulationDeviceParameter> mpValue;
  TDerivedScriptingHandle<TSampleOperandModulationDevice, TSampleModulationDevice> mHandle{this};
};

// The note's velocity between Min and Max, clamped or scaled.
class TSampleVelocityTrackingModulationDevice : public TSampleModulationDeviceWithState {
 public:
  enum class TMode : int32_t { kClamp = 0, kScale = 1 };
  // "Clamp", "Scale".
  static const char* const kModeNames[2];

  TSampleVelocityTrackingModulationDevice();
  ~TSampleVelocityTrackingModulationDevice() override;

  TFilterDeviceParameter* Min() const { return mpMin.Get(); }
  TFilterDeviceParameter* Max() const { return mpMax.Get(); }
  TObservableNamedEnum<TMode, kModeNames>& Mode() { return mMode; }

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  bool CanTempoSync() const override { return false; }
  void TargetAssigned(int target) override { ApplyBipolarTargetDefaults(target); }
  // The base reset, then "Clamp".
  void ResetOptions() override;

 private:
  TPtr<TSampleModulationDeviceParameter> mpMin;
  TPtr<TSampleModulationDeviceParameter> mpMax;
  TObservableNamedEnum<TMode, kModeNames> mMode{TMode::kClamp};
  TDerivedScriptingHandle<TSampleVelocityTrackingModulationDevice, TSampleModulationDevice> mHandle{
      this};
};

// The note between the notes Min and Max.
class TSampleKeyTrackingModulationDevice : public TSampleModulationDeviceWithState {
 public:
  TSampleKeyTrackingModulationDevice();
  ~TSampleKeyTrackingModulationDevice() override;

  TFilterDeviceParameter* Min() const { return mpMin.Get(); }
  TFilterDeviceParameter* Max() const { return mpMax.Get(); }

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  bool CanTempoSync() const override { return false; }
  void TargetAssigned(int target) override { ApplyBipolarTargetDefaults(target); }

 private:
  TPtr<TSampleModulationDeviceParameter> mpMin;
  TPtr<TSampleModulationDeviceParameter> mpMax;
  TDerivedScriptingHandle<TSampleKeyTrackingModulationDevice, TSampleModulationDevice> mHandle{
      this};
};

// The signal follower of the filter targets: the level of the voice.
class TSampleAutoAmpModulationDevice : public TSampleModulationDeviceWithState {
 public:
  TSampleAutoAmpModulationDevice();
  ~TSampleAutoAmpModulationDevice() override;

  TFilterDeviceParameter* Attack() const { return mpAttack.Get(); }
  TFilterDeviceParameter* Release() const { return mpRelease.Get(); }
  TFilterDeviceParameter* Amount() const { return mpAmount.Get(); }

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }

 private:
  TPtr<TSampleModulationDeviceParameter> mpAttack;
  TPtr<TSampleModulationDeviceParameter> mpRelease;
  TPtr<TSampleModulationDeviceParameter> mpAmount;
  TDerivedScriptingHandle<TSampleAutoAmpModulationDevice, TSampleModulationDevice> mHandle{this};
};

// ---- the envelope-shaped devices

// Attack, hold, decay, sustain and release; the times are stored as 0 .. 1
// and shown in milliseconds (0 .. 60000) or, synced, in 256ths of a beat
// (0 .. 30720), both cubic.
class TSampleAhdsrModulationDevice : public TSampleModulationDevice {
 public:
  TSampleAhdsrModulationDevice();
  ~TSampleAhdsrModulationDevice() override;

  TFilterDeviceParameter* Attack() const { return mpAttack.Get(); }
  TFilterDeviceParameter* Hold() const { return mpHold.Get(); }
  TFilterDeviceParameter* Decay() const { return mpDecay.Get(); }
  TFilterDeviceParameter* Sustain() const { return mpSustain.Get(); }
  TFilterDeviceParameter* Release() const { return mpRelease.Get(); }
  // The audio value in the active unit: 256ths of a beat while synced,
  // else milliseconds.
  float AttackTimeValue() const;
  float HoldTimeValue() const;
  float DecayTimeValue() const;
  float ReleaseTimeValue() const;

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  void ConvertTimeParameters() override;
  void TargetAssigned(int target) override { ApplyBipolarTargetDefaults(target); }

 private:
  float TimeValue(const TFilterDeviceParameter& parameter) const;
  const TPtr<TValueConverter<float>>& TimeConverter() const;
  void OnBipolarChanged(TObservable* sender, TNotificationKind kind);
  void OnTempoSyncedChanged(TObservable* sender, TNotificationKind kind);
  void UpdateTimeConverters();

  TPtr<TValueConverter<float>> mpMsConverter;
  TPtr<TValueConverter<float>> mpBeatsConverter;
  TPtr<TSampleModulationDeviceParameter> mpAttack;
  TPtr<TSampleModulationDeviceParameter> mpHold;
  TPtr<TSampleModulationDeviceParameter> mpDecay;
  TPtr<TSampleModulationDeviceParameter> mpSustain;
  TPtr<TSampleModulationDeviceParameter> mpRelease;
  TDerivedScriptingHandle<TSampleAhdsrModulationDevice, TSampleModulationDevice> mHandle{this};
};

// A drawn point envelope with sustain and loop markers and a release
// decay. Times count whole milliseconds, or 256ths of a beat while synced.
// A new device takes its target's preset shape when first placed.
class TSampleEnvelopeModulationDevice : public TSampleModulationDevice {
 public:
  TSampleEnvelopeModulationDevice();
  ~TSampleEnvelopeModulationDevice() override;

  TObservableBaseType<bool>& SustainIsActive() { return mSustainIsActive; }
  TObservableBaseType<int>& SustainPos() { return mSustainPos; }
  TObservableBaseType<int>& LoopStart() { return mLoopStart; }
  TObservableBaseType<int>& LoopEnd() { return mLoopEnd; }
  TObservableLoopMode& LoopMode() { return mLoopMode; }
  TFilterDeviceParameter* Decay() const { return mpDecay.Get(); }
  TEnvelope& Nodes() const { return *mpNodes; }

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  void ConvertTimeParameters() override;
  void TargetAssigned(int target) override;
  void ResetOptions() override;
  void LoadingBegins() override;

 private:
  void OnLengthChanged(TObservable* sender, TNotificationKind kind);
  void OnBipolarChanged(TObservable* sender, TNotificationKind kind);
  void ClampMarkers();

  TObservableBaseType<bool> mSustainIsActive{false};
  TObservableBaseType<int> mSustainPos{0};
  TObservableBaseType<int> mLoopStart{0};
  TObservableBaseType<int> mLoopEnd{71};
  TObservableLoopMode mLoopMode{TAudioTypes::TLoopMode::kOff};
  TPtr<TSampleModulationDeviceParameter> mpDecay;
  TPtr<TEnvelope> mpNodes;
  TDerivedScriptingHandle<TSampleEnvelopeModulationDevice, TSampleModulationDevice> mHandle{this};
};

// Steps: one envelope point per step, advanced by the step amount.
class TSampleStepperModulationDevice : public TSampleModulationDevice {
 public:
  TSampleStepperModulationDevice();
  ~TSampleStepperModulationDevice() override;

  TObservableBaseType<int>& StepAmount() { return mStepAmount; }
  TFilterDeviceParameter* Reset() const { return mpReset.Get(); }
  TEnvelope& Nodes() const { return *mpNodes; }

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  bool CanTempoSync() const override { return false; }
  void TargetAssigned(int target) override;
  void ResetOptions() override;
  void LoadingBegins() override;

 private:
  void OnBipolarChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<int> mStepAmount{1};
  TPtr<TSampleModulationDeviceNonContinousParameter> mpReset;
  TPtr<TEnvelope> mpNodes;
  TDerivedScriptingHandle<TSampleStepperModulationDevice, TSampleModulationDevice> mHandle{this};
};

// ---- LFO and fader

// A periodic wave: frequency 1/512 .. 20 Hz on a log scale (synced: the
// same at 120 BPM in the synced unit, shown as a period in beats),
// amplitude, phase in degrees and a start delay (0 .. 8000 ms or 16
// beats).
class TSampleLfoModulationDevice : public TSampleModulationDeviceWithState {
 public:
  enum class TMode : int32_t { kSin = 0, kSaw = 1, kPulse = 2, kRandom = 3 };
  // "Sin", "Saw", "Pulse", "Random".
  static const char* const kModeNames[4];

  TSampleLfoModulationDevice();
  ~TSampleLfoModulationDevice() override;

  TObservableNamedEnum<TMode, kModeNames>& Mode() { return mMode; }
  TFilterDeviceParameter* Frequency() const { return mpFrequency.Get(); }
  TFilterDeviceParameter* Amplitude() const { return mpAmplitude.Get(); }
  TFilterDeviceParameter* Dephase() const { return mpDephase.Get(); }
  TFilterDeviceParameter* Delay() const { return mpDelay.Get(); }
  // Hz, or the synced unit Hz * 21600 / (256 * BPM) while synced.
  float FrequencyValue() const;
  // Milliseconds, or 256ths of a beat while synced.
  float DelayTimeValue() const;

  // Hz to the synced unit at a tempo, and back.
  static float HzToBeatFrequency(float hz, float beatsPerMinute);
  static float BeatFrequencyToHz(float frequency, float beatsPerMinute);
  // The Hz converter's value of 2 Hz over 0 .. 1.
  static float DefaultFrequency();

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  void ConvertTimeParameters() override;
  void TargetAssigned(int target) override;
  void ResetOptions() override;

 private:
  void OnTempoSyncedChanged(TObservable* sender, TNotificationKind kind);
  void UpdateConverters();

  TPtr<TValueConverter<float>> mpHzConverter;
  TPtr<TValueConverter<float>> mpSyncedFrequencyConverter;
  TPtr<TValueConverter<float>> mpMsConverter;
  TPtr<TValueConverter<float>> mpBeatsConverter;
  TObservableNamedEnum<TMode, kModeNames> mMode{TMode::kSin};
  TPtr<TSampleModulationDeviceParameter> mpFrequency;
  TPtr<TSampleModulationDeviceParameter> mpAmplitude;
  TPtr<TSampleModulationDeviceParameter> mpDephase;
  TPtr<TSampleModulationDeviceParameter> mpDelay;
  TDerivedScriptingHandle<TSampleLfoModulationDevice, TSampleModulationDevice> mHandle{this};
};

// One ramp from From to To over Duration after Delay, along a curve; times
// 0 .. 32000 ms or 64 beats, cubic.
class TSampleFaderModulationDevice : public TSampleModulationDevice {
 public:
  enum class TScaling : int32_t {
    kLogFast = 0,
    kLogSlow = 1,
    kLinear = 2,
    kExpSlow = 3,
    kExpFast = 4
  };
  // "Log Fast", "Log Slow", "Linear", "Exp Slow", "Exp Fast".
  static const char* const kScalingNames[5];

  TSampleFaderModulationDevice();
  ~TSampleFaderModulationDevice() override;

  TObservableNamedEnum<TScaling, kScalingNames>& Scaling() { return mScaling; }
  TFilterDeviceParameter* From() const { return mpFrom.Get(); }
  TFilterDeviceParameter* To() const { return mpTo.Get(); }
  TFilterDeviceParameter* Duration() const { return mpDuration.Get(); }
  TFilterDeviceParameter* Delay() const { return mpDelay.Get(); }
  // Milliseconds, or 256ths of a beat while synced.
  float DurationTimeValue() const;
  float DelayTimeValue() const;

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  void ConvertTimeParameters() override;
  void TargetAssigned(int target) override { ApplyBipolarTargetDefaults(target); }
  void ResetOptions() override;

 private:
  void OnBipolarChanged(TObservable* sender, TNotificationKind kind);
  void OnTempoSyncedChanged(TObservable* sender, TNotificationKind kind);
  const TPtr<TValueConverter<float>>& TimeConverter() const;
  void UpdateTimeConverters();

  TPtr<TValueConverter<float>> mpMsConverter;
  TPtr<TValueConverter<float>> mpBeatsConverter;
  TObservableNamedEnum<TScaling, kScalingNames> mScaling{TScaling::kLinear};
  TPtr<TSampleModulationDeviceParameter> mpFrom;
  TPtr<TSampleModulationDeviceParameter> mpTo;
  TPtr<TSampleModulationDeviceParameter> mpDuration;
  TPtr<TSampleModulationDeviceParameter> mpDelay;
  TDerivedScriptingHandle<TSampleFaderModulationDevice, TSampleModulationDevice> mHandle{this};
};

// Every point of the envelope, wherever it lies, is removed.
void RemoveAllEnvelopePoints(TEnvelope& envelope);
// Keeps the markers of a point envelope inside its length, in this order:
// sustain in 0 .. length - 1, loop start in 0 .. length - 2, loop end in
// loop start + 1 .. length - 1.
void ClampEnvelopeMarkers(int length, TObservableBaseType<int>& sustainPos,
                          TObservableBaseType<int>& loopStart, TObservableBaseType<int>& loopEnd);

// Converts the time parameters of a device whose tempo sync was switched,
// keeping the shown times: through the milliseconds converter and the song
// tempo into the beats converter, or back; clamped into 0 .. 1 and set in
// the order given.
void ConvertModulationTimes(TSampleModulationDevice& device,
                            std::initializer_list<TFilterDeviceParameter*> parameters,
                            const TValueConverter<float>& msConverter,
                            const TValueConverter<float>& beatsConverter);

}  // namespace velmora
