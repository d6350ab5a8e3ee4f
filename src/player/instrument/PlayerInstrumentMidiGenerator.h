#pragma once

#include <cstdint>

#include "foundation/text/String.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "player/engine/AudioValue.h"

namespace velmora {

class TPlayerSong;
class TPlayerTrackMidiDevicePlayer;

// The audio side of an instrument's external MIDI output: its settings,
// and the output device its name resolves to in the MIDI layer. A new
// device makes every track's MIDI player end its notes on the old one and
// rebuild its instrument table.
class TPlayerInstrumentMidiGenerator : public TAudioObject {
 public:
  TPlayerInstrumentMidiGenerator(TInstrumentMidiGenerator* document, TPlayerSong* song);
  ~TPlayerInstrumentMidiGenerator() override;
  bool DeleteInGuiThread() const override { return true; }

  // -1 when no output device of that name exists.
  int32_t OutputDeviceIndex() const { return mOutputDeviceIndex; }
  TInstrumentMidiGenerator* Document() const { return mpDocument.Get(); }

  TAudioValue<char> mChannel;
  TAudioValue<TString> mDeviceName;
  TAudioValue<int> mInstrumentType;
  TAudioValue<int> mDelay;
  TAudioValue<int> mProgram;
  TAudioValue<int> mBank;
  TAudioValue<int> mTranspose;
  TAudioValue<int> mLength;

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  void DevicesChanged(TObservable* sender, TNotificationKind kind);
  void ResolveOutputDevice();
  void ForEachTrackPlayer(void (TPlayerTrackMidiDevicePlayer::*call)());

  int32_t mOutputDeviceIndex = -1;
  TPlayerSong* mpSong;
  TPtr<TInstrumentMidiGenerator> mpDocument;
  bool mSubscribed = false;
};

}  // namespace velmora
