#pragma once

#include "devices/registry/meta/InstrumentControlDevice.h"
#include "document/observables/Serializable.h"
#include "model/devices/MidiControlSlots.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

// A slot's value (0 .. 127) whose pattern values follow the slot's type:
// pitch bend slots put their centre 63.5 at 128.
class TMidiControlDeviceFilterDeviceParameter : public TFilterDeviceParameter {
 public:
  TMidiControlDeviceFilterDeviceParameter(const TString& name, float defaultValue,
                                          TObservableEnumBase* type);
  ~TMidiControlDeviceFilterDeviceParameter() override;

  int ToPatternValue(float value) const override;
  float FromPatternValue(int patternValue) const override;

 private:
  bool IsPitchBend() const;

  // Parameters may outlive their device in notifications on their way.
  TWeakPtr<TObservableEnumBase> mType;
};

// "*Instr. MIDI Control": 35 slots, each a pitch bend, channel pressure,
// controller or program change message with a value that automation moves;
// every change goes to the instrument's MIDI output, its plug-in and its
// own controls.
class TMidiControlDevice : public TInstrumentControlDevice, public TMidiControlSlots {
 public:
  using TMidiControlSlots::kSlotCount;
  using TMidiControlSlots::TControllerType;
  struct TControllerTypeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableControllerType = TObservableEnum<TControllerType, TControllerTypeNames>;

  TMidiControlDevice();
  ~TMidiControlDevice() override;

  static TString ClassDisplayName();

  // Names missing from a document stay empty.
  void LoadingBegins() override;
  // "Init Parameters": link 0, every slot off and "Untitled", slot 0 "PB",
  // slot 1 "CP", the rest "CC".
  void ResetOptions() override;
  // A preset holds the slots but no link.
  void PrepareAsPresetCopy(bool flag) override;

  TMidiControlDeviceFilterDeviceParameter& ControllerValue(int slot) const {
    return *mpControllerValues[slot];
  }
  TObservableBaseType<int>& ControllerNumber(int slot) { return mControllerNumbers[slot]; }
  TObservableBaseType<TString>& ControllerName(int slot) { return mControllerNames[slot]; }
  TObservableControllerType& ControllerType(int slot) { return mControllerTypes[slot]; }
  TObservableBaseType<int>& VisiblePages() { return mVisiblePages; }
  // Fires after UpdateParameterConverters gave a slot another converter.
  TObservable& ConvertersChangedObservable() { return mConvertersChanged; }

  // TMidiControlSlots
  void SetLinkedInstrument(int instrument) override { mLinkedInstrument = instrument; }
  void SetSlot(int slot, TControllerType type, int number, const TString& name) override;
  void SetVisiblePages(int pages) override { mVisiblePages = pages; }

  // Names every slot's parameter by its type and number.
  void UpdateControllerNames();
  // Pitch bend slots show -100 .. 100 %, the others 0 .. 127.
  void UpdateParameterConverters();

 private:
  void SlotChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TMidiControlDeviceFilterDeviceParameter> mpControllerValues[kSlotCount];
  TObservableBaseType<int> mControllerNumbers[kSlotCount];
  TObservableBaseType<TString> mControllerNames[kSlotCount];
  TObservableControllerType mControllerTypes[kSlotCount];
  TObservableBaseType<int> mVisiblePages;
  TObservableBang mConvertersChanged;
  TPtr<TValueConverter<float>> mpPlainConverter;
  TPtr<TValueConverter<float>> mpBipolarConverter;
};

// The MIDI control device's audio side: a slot's message goes out when the
// slot's value moves to another message value, and every enabled slot's
// at the first tick, after a link or MIDI device change and when asked to
// resend. It makes no sound.
class TMidiControlDspDevice : public TDspDevice {
 public:
  explicit TMidiControlDspDevice(TMidiControlDevice* device);
  ~TMidiControlDspDevice() override;

  void Reset() override;
  void ActiveChanged() override;
  void TickStarted() override;
  void PlaybackStarted(double position) override;
  void PositionChanged(double position) override;
  void MidiReenabled() override;

  TPlayerSongInstrument* TargetInstrument() const;
  void SendController(int32_t slot, bool forced);
  // Every slot, forced.
  void SendAll();

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void OnLinkChanged(TObservable* sender, TNotificationKind kind);
  void OnMidiDevicesChanged(TObservable* sender, TNotificationKind kind);
  void ForgetSent();

  TMidiControlDevice* mpModel;
  bool mResendAll = true;
  int32_t mLinkedInstrument;
  int32_t mLastSent[TMidiControlDevice::kSlotCount];
};

}  // namespace velmora
