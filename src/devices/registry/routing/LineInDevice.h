#pragma once

#include "devices/registry/routing/InputDevice.h"

namespace velmora {

// "#Line Input": one input pair of the audio device, mixed into the chain
// at the device's place, with volume, panning and a choice of channels.
// "MIDI Return Mode" lines the input up with the song for audio that
// external gear returns; "Live Recording Mode" keeps it as early as it
// comes.
class TLineInDevice : public TInputDevice {
 public:
  enum TInputLatencyMode : int { kLiveRecordingMode = 0, kMidiReturnMode = 1 };
  struct TInputLatencyModeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableInputLatencyMode = TObservableEnum<TInputLatencyMode, TInputLatencyModeNames>;

  TLineInDevice();
  ~TLineInDevice() override;

  static TString ClassDisplayName();

  // A channel past the running device's pairs takes the last pair.
  void LoadingEnds(bool success) override;

  // The input pair; any negative value is none.
  TObservableBaseType<int> mInputChannel;
  TObservableChannelMixMode mInputChannelMode;
  TObservableInputLatencyMode mInputLatencyMode;

 private:
  // While the audio device changes the channel is parked, then put back
  // within the new pairs.
  void AudioDeviceChanged(TObservable* sender, TNotificationKind kind);

  int32_t mSavedInputChannel = -1;
};

// The running audio device's input pairs; -1 while none runs.
int32_t RunningInputPairs();

}  // namespace velmora
