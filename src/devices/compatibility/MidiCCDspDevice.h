#pragma once

#include <cstdint>

#include "devices/compatibility/MidiCCDevice.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TPlayerSongInstrument;

// The audio side of "*Instr. MIDI-CC": a slot's controller goes out when
// its value moves to another whole number; at the first tick, and at the
// tick after a link or MIDI device change, every enabled slot that differs
// from its factory default or is automated goes out. Audio passes through.
class TMidiCCDspDevice : public TDspDevice {
 public:
  explicit TMidiCCDspDevice(TMidiCCDevice* device);
  ~TMidiCCDspDevice() override;

  void Reset() override;
  void ActiveChanged() override;
  void TickStarted() override;
  void PlaybackStarted(double position) override;
  void PositionChanged(double position) override;
  void MidiReenabled() override;

  // The instrument whose sample chain holds the device, else the player
  // song's instrument at the link; null for none.
  TPlayerSongInstrument* TargetInstrument() const;
  void SendAllControllers();
  bool ControllerDiffersFromDefault(int32_t slot) const;
  // The next change of any slot goes out, even to the value sent before.
  void ForgetSentValues();

 private:
  void OnControllerChanged(TObservable* sender, TNotificationKind kind);
  void OnMemberChanged(TObservable* sender, TNotificationKind kind);
  void OnMidiDevicesChanged(TObservable* sender, TNotificationKind kind);
  // The song and instrument to send to, when the device may send.
  bool SendTarget(TPlayerSong*& song, TPlayerSongInstrument*& instrument) const;
  void Send(TPlayerSong& song, const TPlayerSongInstrument& instrument, int32_t slot,
            int32_t value) const;

  TMidiCCDevice* mpModel;
  bool mPending = true;
  int32_t mLinkedInstrument;
  int32_t mNumbers[TMidiCCDevice::kSlotCount];
  int32_t mLastSent[TMidiCCDevice::kSlotCount];
};

}  // namespace velmora
