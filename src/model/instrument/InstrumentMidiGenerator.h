#pragma once

#include "document/nodes/DocumentNode.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

// Makes an instrument play an external MIDI output device: channel,
// program and bank, transpose, delay and note length. So far it holds the
// stored values; opening the device and sending join later.
class TInstrumentMidiGenerator : public TDocumentNode {
 public:
  // No program or bank chosen.
  static constexpr int kNone = -1;
  // Note lengths from here on last until their note-off.
  static constexpr int kUnlimitedLength = 8000;

  TInstrumentMidiGenerator();
  ~TInstrumentMidiGenerator() override;

  // A document without a device name leaves the generator off; one that
  // can't be read leaves the device it had.
  void LoadingBegins() override;
  void LoadingEnds(bool success) override;

  TObservableBaseType<char>& Channel() { return mChannel; }
  TObservableBaseType<TString>& DeviceNameObservable() { return mDeviceName; }
  TObservableMidiInstrumentType& InstrumentType() { return mInstrumentType; }
  TObservableBaseType<int>& Delay() { return mDelay; }
  TObservableBaseType<int>& Program() { return mProgram; }
  TObservableBaseType<int>& Bank() { return mBank; }
  TObservableBaseType<int>& Transpose() { return mTranspose; }
  TObservableBaseType<int>& Length() { return mLength; }

  bool HasDeviceName() const { return !mDeviceName.Value().IsEmpty(); }
  TString DeviceName() const { return mDeviceName.Value(); }
  // The name begins with "ReWire: ".
  bool IsReWireDevice() const;
  static bool IsReWireDeviceName(const TString& name);
  // A ReWire device takes the internal type and the first channel; another
  // device leaves the internal type for the external one.
  void SetDeviceName(const TString& name);

 private:
  TObservableBaseType<char> mChannel{0};
  TObservableBaseType<TString> mDeviceName;
  TObservableMidiInstrumentType mInstrumentType{
      TInstrumentTypes::TMidiInstrumentType::kExternalMidi};
  TObservableBaseType<int> mDelay{0};
  TObservableBaseType<int> mProgram{kNone};
  TObservableBaseType<int> mBank{kNone};
  TObservableBaseType<int> mTranspose{0};
  TObservableBaseType<int> mLength{kUnlimitedLength};
  TString mDeviceNameBeforeLoading;
};

}  // namespace velmora
