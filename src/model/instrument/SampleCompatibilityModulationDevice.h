#pragma once

#include "model/instrument/SampleModulationDevices.h"

namespace velmora {

class TSampleModulationSet;

// The combined device of older instruments: an envelope, two LFOs and a
// signal follower for one target, so that they sound as they did. It does
// not mix with current devices in a set; upgrading replaces it by current
// ones.
class TSampleCompatibilityModulationDevice : public TSampleModulationDevice {
 public:
  TSampleCompatibilityModulationDevice();
  ~TSampleCompatibilityModulationDevice() override;

  TObservableBaseType<bool>& EnvelopeIsActive() { return mEnvelopeIsActive; }
  TObservableBaseType<bool>& EnvelopeSustainIsActive() { return mEnvelopeSustainIsActive; }
  TObservableBaseType<int>& EnvelopeSustainPos() { return mEnvelopeSustainPos; }
  TObservableBaseType<int>& EnvelopeLoopStart() { return mEnvelopeLoopStart; }
  TObservableBaseType<int>& EnvelopeLoopEnd() { return mEnvelopeLoopEnd; }
  TObservableLoopMode& EnvelopeLoopMode() { return mEnvelopeLoopMode; }
  TFilterDeviceParameter* EnvelopeDecay() const { return mpEnvelopeDecay.Get(); }
  TEnvelope& EnvelopeNodes() const { return *mpEnvelopeNodes; }
  TObservableBaseType<int>& Lfo1Mode() { return mLfo1Mode; }
  TFilterDeviceParameter* Lfo1Dephase() const { return mpLfo1Dephase.Get(); }
  TFilterDeviceParameter* Lfo1Frequency() const { return mpLfo1Frequency.Get(); }
  TFilterDeviceParameter* Lfo1Amplitude() const { return mpLfo1Amplitude.Get(); }
  TObservableBaseType<int>& Lfo2Mode() { return mLfo2Mode; }
  TFilterDeviceParameter* Lfo2Dephase() const { return mpLfo2Dephase.Get(); }
  TFilterDeviceParameter* Lfo2Frequency() const { return mpLfo2Frequency.Get(); }
  TFilterDeviceParameter* Lfo2Amplitude() const { return mpLfo2Amplitude.Get(); }
  TObservableBaseType<bool>& AutoAmpIsActive() { return mAutoAmpIsActive; }
  TFilterDeviceParameter* AutoAmpAttack() const { return mpAutoAmpAttack.Get(); }
  TFilterDeviceParameter* AutoAmpRelease() const { return mpAutoAmpRelease.Get(); }
  TFilterDeviceParameter* AutoAmpAmount() const { return mpAutoAmpAmount.Get(); }

  // Fill the device from the devices of the older per-target layout; each
  // may be null. The values are taken as they are.
  void TakeEnvelopeAndLfos(TSampleEnvelopeModulationDevice* envelope,
                           TSampleLfoModulationDevice* lfo1, TSampleLfoModulationDevice* lfo2);
  void TakeEnvelopeLfoAndFollower(TSampleEnvelopeModulationDevice* envelope,
                                  TSampleLfoModulationDevice* lfo,
                                  TSampleAutoAmpModulationDevice* follower);

  // One step "Upgrade modulation device": current devices behind the
  // target's run in the device's set take its envelope and LFOs (the
  // follower is not carried over), and the device leaves the set. Nothing
  // outside a set.
  void Upgrade();

  // The audio side's providers of the three parts, each behind its lock.
  void SetEnvelopeStateProvider(const TSampleModulationStateProvider& provider);
  void SetLfo1StateProvider(const TSampleModulationStateProvider& provider);
  void SetLfo2StateProvider(const TSampleModulationStateProvider& provider);
  float EnvelopePlaybackValue() const { return mEnvelopeState.Value(); }
  float Lfo1PlaybackValue() const { return mLfo1State.Value(); }
  float Lfo2PlaybackValue() const { return mLfo2State.Value(); }

  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  bool CanTempoSync() const override { return false; }
  void ResetOptions() override;
  void LoadingBegins() override;

  // The warning shown before the first upgrade, and whether the user has
  // confirmed it (once per process).
  static bool ModulationUpgradeHintShown();
  static void SetModulationUpgradeHintShown(bool shown);
  static TString ModulationUpgradeMessage();
  static TString ModulationUpgradeTitle();

 private:
  void OnLengthChanged(TObservable* sender, TNotificationKind kind);
  void ClampMarkers();
  void ResetEnvelope();
  void UpgradeLfo(TSampleModulationSet& set, int target, int mode,
                  const TFilterDeviceParameter& frequency, const TFilterDeviceParameter& amplitude,
                  const TFilterDeviceParameter& dephase);

  TObservableBaseType<bool> mEnvelopeIsActive{false};
  TObservableBaseType<bool> mEnvelopeSustainIsActive{false};
  TObservableBaseType<int> mEnvelopeSustainPos{0};
  TObservableBaseType<int> mEnvelopeLoopStart{0};
  TObservableBaseType<int> mEnvelopeLoopEnd{71};
  TObservableLoopMode mEnvelopeLoopMode{TAudioTypes::TLoopMode::kOff};
  TPtr<TSampleModulationDeviceParameter> mpEnvelopeDecay;
  TPtr<TEnvelope> mpEnvelopeNodes;
  TObservableBaseType<int> mLfo1Mode{-1};
  TPtr<TSampleModulationDeviceParameter> mpLfo1Dephase;
  TPtr<TSampleModulationDeviceParameter> mpLfo1Frequency;
  TPtr<TSampleModulationDeviceParameter> mpLfo1Amplitude;
  TObservableBaseType<int> mLfo2Mode{-1};
  TPtr<TSampleModulationDeviceParameter> mpLfo2Dephase;
  TPtr<TSampleModulationDeviceParameter> mpLfo2Frequency;
  TPtr<TSampleModulationDeviceParameter> mpLfo2Amplitude;
  TObservableBaseType<bool> mAutoAmpIsActive{false};
  TPtr<TSampleModulationDeviceParameter> mpAutoAmpAttack;
  TPtr<TSampleModulationDeviceParameter> mpAutoAmpRelease;
  TPtr<TSampleModulationDeviceParameter> mpAutoAmpAmount;
  TSampleModulationStateSlot mEnvelopeState;
  TSampleModulationStateSlot mLfo1State;
  TSampleModulationStateSlot mLfo2State;
  TDerivedScriptingHandle<TSampleCompatibilityModulationDevice, TSampleModulationDevice> mHandle{
      this};
};

}  // namespace velmora
