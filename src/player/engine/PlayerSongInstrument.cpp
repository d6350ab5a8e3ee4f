/*
 * Builds the player's side of a song instrument, through an installed maker when there is one, and
 * hands calls on to its plug-in generator. Latency, delay, broadcasts and the MIDI restart reach
 * just a device the generator holds itself, while HasPluginOutput also accepts one resolved
 * through an alias. The maker is shared by the whole program, so it must be set before the first
 * instrument is made.
 */
#include "player/engine/PlayerSongInstrument.h"

#include "model/instrument/InstrumentPluginGenerator.h"
#include "player/engine/devices/AudioPluginDspDevice.h"

namespace velmora {

namespace {

TPlayerSongInstrument::TMaker sMaker = nullptr;

}  // namespace

void TPlayerSongInstrument::SetMaker(TMaker maker) { sMaker = maker; }

TPtr<TPlayerSongInstrument> TPlayerSongInstrument::Make(TPlayerSong* song,
                                                        TSongInstrument* document, int32_t index) {
  if (sMaker) {
    return TPtr<TPlayerSongInstrument>(sMaker(song, document, index));
  }
  return TPtr<TPlayerSongInstrument>(new TPlayerSongInstrument(song, document, index));
}

TPlayerSongInstrument::TPlayerSongInstrument(TPlayerSong* song, TSongInstrument* document,
                                             int32_t index)
    : mpSong(song),
      mpDocumentNode(document),
      mpDocument(dynamic_cast<TVelmoraInstrument*>(document)),
      mIndex(index),
      mpPluginGenerator(new TPlayerInstrumentPluginGenerator(
          mpDocument ? &mpDocument->PluginGenerator() : nullptr, this)) {}

TPlayerSongInstrument::~TPlayerSongInstrument() {
  // The generator was given this instrument as its owner and may be held elsewhere too, so it
  // drops the back pointer before the instrument goes.
  mpPluginGenerator->ForgetOwner();
  DetachAll();
}

int32_t TPlayerSongInstrument::PluginDeviceLatency() const {
  const TAudioPluginInstrumentDspDevice* device =
      mpPluginGenerator->IsAlias() ? nullptr : mpPluginGenerator->InstrumentDevice();
  return device ? device->Latency() : 0;
}

void TPlayerSongInstrument::SetLatencyCompensation(int32_t sampleFrames, int32_t pluginFrames) {
  mSampleCompensation = sampleFrames;
  // An alias gets no delay here, since its device belongs to another instrument, whose own call
  // sets it. The sample compensation is stored either way.
  if (TAudioPluginInstrumentDspDevice* device =
          mpPluginGenerator->IsAlias() ? nullptr : mpPluginGenerator->InstrumentDevice()) {
    device->SetPdcDelay(pluginFrames);
  }
}

void TPlayerSongInstrument::Broadcast(const TDeviceBroadcast& event) {
  if (TDspDevice* pDevice =
          mpPluginGenerator->IsAlias() ? nullptr : mpPluginGenerator->InstrumentDevice()) {
    DeliverBroadcast(*pDevice, event);
  }
}

void TPlayerSongInstrument::MidiReenabled() {
  if (TDspDevice* pDevice =
          mpPluginGenerator->IsAlias() ? nullptr : mpPluginGenerator->InstrumentDevice()) {
    pDevice->MidiReenabled();
  }
}

bool TPlayerSongInstrument::HasPluginOutput() const {
  return mpPluginGenerator->ResolvePluginDevice() != nullptr;
}

int32_t TPlayerSongInstrument::PluginRoutingTarget(int32_t routing) const {
  const TPlayerInstrumentPluginRouting* pRouting = mpPluginGenerator->Routing(routing);
  // A routing the generator does not have answers -1, and the setter below ignores it.
  return pRouting ? pRouting->PickedTrack() : -1;
}

void TPlayerSongInstrument::SetPluginRoutingTarget(int32_t routing, int32_t track) {
  if (TPlayerInstrumentPluginRouting* pRouting = mpPluginGenerator->Routing(routing)) {
    pRouting->SetPickedTrack(track);
  }
}

}  // namespace velmora
