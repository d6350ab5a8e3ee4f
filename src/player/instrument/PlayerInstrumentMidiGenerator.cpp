/*
 * Keeps the index of an instrument's MIDI output device in step with the device name in the
 * document and the device list of the MIDI layer. A change of either leads to ResolveOutputDevice,
 * which acts only when the index differs and then calls the tracks' MIDI players once before and
 * once after storing the new one.
 */
#include "player/instrument/PlayerInstrumentMidiGenerator.h"

#include "audio_io/midi/MidiIO.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

TPlayerInstrumentMidiGenerator::TPlayerInstrumentMidiGenerator(TInstrumentMidiGenerator* document,
                                                               TPlayerSong* song)
    : mChannel(this, &document->Channel()),
      mDeviceName(this, &document->DeviceNameObservable()),
      mInstrumentType(this, &document->InstrumentType()),
      mDelay(this, &document->Delay()),
      mProgram(this, &document->Program()),
      mBank(this, &document->Bank()),
      mTranspose(this, &document->Transpose()),
      mLength(this, &document->Length()),
      mpSong(song),
      mpDocument(document) {
  // The first index is stored directly, so building a generator doesn't call the track players.
  // Without a MIDI layer it stays -1.
  if (TMidiIO* midi = TMidiIO::Instance()) {
    midi->DevicesChangedObservable().AddObserver(this,
                                                 &TPlayerInstrumentMidiGenerator::DevicesChanged);
    mSubscribed = true;
    mOutputDeviceIndex = midi->OutputDeviceIndex(mDeviceName.Value());
  }
}

TPlayerInstrumentMidiGenerator::~TPlayerInstrumentMidiGenerator() {
  // A generator that found no MIDI layer when it was built never subscribed, so it has nothing to
  // remove.
  TMidiIO* midi = mSubscribed ? TMidiIO::Instance() : nullptr;
  if (midi) {
    midi->DevicesChangedObservable().RemoveObserver(
        this, &TPlayerInstrumentMidiGenerator::DevicesChanged);
  }
  DetachAll();
}

void TPlayerInstrumentMidiGenerator::AudioValuesChanged(TObservable* source) {
  // Only the name decides the device; changes of the other settings need no new lookup.
  if (source == &mpDocument->DeviceNameObservable()) {
    ResolveOutputDevice();
  }
}

void TPlayerInstrumentMidiGenerator::DevicesChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    ResolveOutputDevice();
  }
}

// The tracks' MIDI players end their notes while they still know the old
// device, and learn the new one afterwards.
void TPlayerInstrumentMidiGenerator::ResolveOutputDevice() {
  const TMidiIO* midi = TMidiIO::Instance();
  const int32_t index = midi ? midi->OutputDeviceIndex(mDeviceName.Value()) : -1;
  // A device list change that leaves this index as it was must not cut off sounding notes.
  if (index == mOutputDeviceIndex) {
    return;
  }
  ForEachTrackPlayer(&TPlayerTrackMidiDevicePlayer::AllNotesOff);
  mOutputDeviceIndex = index;
  ForEachTrackPlayer(&TPlayerTrackMidiDevicePlayer::RebuildInstrumentList);
}

void TPlayerInstrumentMidiGenerator::ForEachTrackPlayer(
    void (TPlayerTrackMidiDevicePlayer::*call)()) {
  // Without a song there are no tracks to visit, and tracks without a MIDI player are skipped.
  const int32_t tracks = mpSong ? mpSong->TrackCount() : 0;
  for (int32_t t = 0; t < tracks; ++t) {
    TPlayerTrack* track = mpSong->Track(t);
    if (TPlayerTrackMidiDevicePlayer* player = track ? track->MidiDevicePlayer() : nullptr) {
      (player->*call)();
    }
  }
}

}  // namespace velmora
