#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/threads/Command.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

class TMidiIO;

// Keeps the MIDI device of a name acquired while a document names it: the
// old name's device is released before the name changes (kind 2, also when
// the document goes), the new one acquired after it (kind 3). Nothing for
// an empty name or without a MIDI layer.
using TMidiDeviceUse = void (TMidiIO::*)(const TString& name);
void FollowMidiDeviceName(const TString& name, int kind, TMidiDeviceUse release,
                          TMidiDeviceUse acquire);

// Makes an instrument play an external MIDI output device: channel,
// program and bank, transpose, delay and note length. The named device
// stays open (acquired from the MIDI layer) while the generator names it.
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

  // Selects the bank (low part, then high part) and the program on the
  // device, at once or, deferred, once the GUI role's queue reached the
  // command. Nothing without a device the MIDI layer knows, or without a
  // bank and a program; nothing for a channel, bank or program whose bytes
  // would make another message. Restricted while the song renders to disk
  // not in real time.
  void SendProgramChanges(bool deferred);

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
  void DeviceNameChanged(TObservable* sender, TNotificationKind kind);

  TString mDeviceNameBeforeLoading;
};

// Sends a generator's program changes when it runs, unless the generator
// is gone by then.
class TInstrumentPropertiesSendProgramChangesCommand : public TCommand {
 public:
  explicit TInstrumentPropertiesSendProgramChangesCommand(TInstrumentMidiGenerator* generator)
      : mGenerator(generator) {}
  void Execute() override;

 private:
  TWeakPtr<TInstrumentMidiGenerator> mGenerator;
};

}  // namespace velmora
