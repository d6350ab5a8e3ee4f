#pragma once

#include <cstdint>

#include "foundation/threads/Command.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "player/engine/AudioValue.h"
#include "player/engine/MirrorListChange.h"
#include "player/instrument/PlayerSampleModulationDevices.h"

namespace velmora {

class TPlayerInstrumentSampleGenerator;
class TPlayerSong;

// Sets a modulation device's parameter to a normalized value when it
// runs, unless the device lost that parameter by then.
class TPlayerMacroModulationAutomationCommand : public TCommand {
 public:
  TPlayerMacroModulationAutomationCommand(TPlayerSampleModulationDevice* device, int32_t parameter,
                                          float value)
      : mpDevice(device), mParameter(parameter), mValue(value) {}
  void Execute() override;

 private:
  TPtr<TPlayerSampleModulationDevice> mpDevice;
  int32_t mParameter;
  float mValue;
};

// The audio side of one macro mapping: where it points and how it
// scales. Dirty after every change until the next tick applies it.
class TPlayerInstrumentParameterMapping : public TAudioObject {
 public:
  explicit TPlayerInstrumentParameterMapping(TInstrumentParameterMapping* document);
  ~TPlayerInstrumentParameterMapping() override;
  bool DeleteInGuiThread() const override { return true; }

  // The target's normalized value for a macro value of 0..1.
  float TargetValue(float macro) const;

  TAudioValue<int> mDestChainType;
  TAudioValue<int> mDestChainIndex;
  TAudioValue<int> mDestDeviceIndex;
  TAudioValue<int> mDestParameterIndex;
  TAudioValue<float> mMin;
  TAudioValue<float> mMax;
  TAudioValue<int> mScaling;
  bool mDirty = true;

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  TPtr<TInstrumentParameterMapping> mpDocument;
};

// One macro or modulation input of an instrument. Its mappings are
// applied in the Audio role whenever its value changes, so the audio
// thread alone writes their targets.
class TPlayerInstrumentMacroParameter : public TAudioObject {
 public:
  TPlayerInstrumentMacroParameter(TInstrumentMacroParameter* document,
                                  TPlayerInstrumentSampleGenerator* generator);
  ~TPlayerInstrumentMacroParameter() override;
  bool DeleteInGuiThread() const override { return true; }

  // Audio role: the value (0..1) and its mappings, with a delay in 256ths
  // of a line for the effect chains' devices.
  void SetValue(float normalized, int32_t delay);
  float NormalizedValue() const;
  float DefaultValue() const { return mpDocument->DefaultValue(); }
  // Applies every mapping, or only the dirty ones.
  void ApplyMappings(bool onlyDirty);
  int32_t MappingCount() const { return mMappings.Count(); }
  TInstrumentMacroParameter* Document() const { return mpDocument.Get(); }

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  using TMappingList = TList<TPtr<TPlayerInstrumentParameterMapping>>;
  struct TMappingRoom {
    TMappingList mMappings;
  };
  void MappingListChanged(TObservable* sender, TNotificationKind kind);
  void Apply(TPlayerInstrumentParameterMapping& mapping);
  // Frames ahead of the block position that a modulation target's change
  // belongs to.
  int32_t ModulationTargetFrames() const;

  TAudioValue<float> mValue;
  float mApplied = -1.0f;
  int32_t mPendingDelay = 0;
  TMappingList mMappings;
  TMirrorListRoom mMappingRoom{0};
  TPlayerInstrumentSampleGenerator* mpGenerator;
  TPtr<TInstrumentMacroParameter> mpDocument;
};

// The instrument-wide settings the player reads, the three modulation
// inputs and the eight macros.
class TPlayerInstrumentGlobalProperties : public TAudioObject {
 public:
  TPlayerInstrumentGlobalProperties(TInstrumentGlobalProperties* document,
                                    TPlayerInstrumentSampleGenerator* generator);
  ~TPlayerInstrumentGlobalProperties() override;
  bool DeleteInGuiThread() const override { return true; }

  // 0..7 a macro, -1 pitch bend, -2 the wheel, -3 pressure; else null.
  TPlayerInstrumentMacroParameter* ModulationSource(int32_t index) const;
  // Only the column's direct notes (sub-column -1) move the inputs.
  void ProcessController(int32_t track, int32_t column, int32_t subColumn, int32_t controller,
                         int32_t value, int32_t delay, int32_t flag);
  void ProcessChannelPressure(int32_t subColumn, int32_t value, int32_t delay);
  void ProcessPitchBend(int32_t subColumn, int32_t high, int32_t low, int32_t delay);
  // The three inputs back to their defaults.
  void Reset();
  // Each input and macro applies its changed mappings.
  void OnTick();

  TAudioValue<float> mVolume;
  TAudioValue<int> mTranspose;
  TAudioValue<int> mScale;
  TAudioValue<int> mScaleKey;
  TAudioValue<int> mQuantize;
  TAudioValue<bool> mMonophonic;
  TAudioValue<int> mMonophonicGlide;

 protected:
  // Volume and transpose reach the sounding voices of the instrument.
  void AudioValuesChanged(TObservable* source) override;

 private:
  void StopColumnNotes(int32_t track, int32_t column, int32_t delay, int32_t flag);
  // A controller's change of a setting.
  template <typename T>
  void Write(TAudioValue<T>& mirror, TObservableBaseType<T>& value, T newValue);

  TPlayerInstrumentSampleGenerator* mpGenerator;
  TPtr<TPlayerInstrumentMacroParameter> mpPitchBend;
  TPtr<TPlayerInstrumentMacroParameter> mpModulationWheel;
  TPtr<TPlayerInstrumentMacroParameter> mpChannelPressure;
  TPtr<TPlayerInstrumentMacroParameter> mpMacros[TInstrumentGlobalProperties::kMacroCount];
  TPtr<TInstrumentGlobalProperties> mpDocument;
};

}  // namespace velmora
