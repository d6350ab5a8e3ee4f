#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/PlayerInstrumentPluginGenerator.h"
#include "player/engine/PlayerTrack.h"

namespace velmora {

class TPlayerSong;

// What the player song and live input know of a player instrument: the
// engine lies below the instrument playback, so the player song holds its
// instruments through this base and makes them through the maker that the
// instrument playback installs. The base itself has nothing to play: no
// phrase, no samples, no plug-in, no MIDI.
class TPlayerSongInstrument : public TAudioObject {
 public:
  using TMaker = TPlayerSongInstrument* (*)(TPlayerSong* song, TSongInstrument* document,
                                            int32_t index);
  // Null falls back to this base.
  static void SetMaker(TMaker maker);
  static TPtr<TPlayerSongInstrument> Make(TPlayerSong* song, TSongInstrument* document,
                                          int32_t index);

  // The document may be null, or an instrument of another class (tests).
  TPlayerSongInstrument(TPlayerSong* song, TSongInstrument* document, int32_t index);
  ~TPlayerSongInstrument() override;

  // -2 and -1 for the prehear instruments.
  int32_t Index() const { return mIndex; }
  void SetIndex(int32_t index) { mIndex = index; }
  // Null unless the document is an instrument of the instrument model.
  TVelmoraInstrument* Document() const { return mpDocument; }
  TSongInstrument* DocumentNode() const { return mpDocumentNode.Get(); }
  TPlayerSong* Song() const { return mpSong; }

  // ---- phrase generator
  virtual bool HasPhraseForNote(int32_t note) const { return false; }
  // A note-on keyzone maps the note and velocity to a sliced sample.
  virtual bool MapsToSlicedSample(int32_t note, int32_t velocity) const { return false; }

  // ---- sample generator
  virtual int32_t SampleCount() const { return 0; }
  virtual bool HasSampleData() const { return false; }
  // A keyzone of the note-off layer maps the note and velocity.
  virtual bool HasNoteOffMapping(int32_t note, int32_t velocity) const { return false; }
  // A note-on keyzone of the note and velocity plays a sample with data that
  // autoseeks.
  virtual bool MapsToAutoseekSample(int32_t note, int32_t velocity) const { return false; }
  // The sample at the index has data and autoseeks.
  virtual bool SampleAutoseeks(int32_t sample) const { return false; }
  // The track the generator renders into, -1 when unbound.
  virtual int32_t SampleGeneratorTrack() const { return -1; }
  virtual void SetSampleGeneratorTrack(int32_t track) {}
  virtual void StopSampleGenerator() {}
  // Once per block before the tracks render: the generator looks up where
  // its voices go. When it has effect chains or held direct audio it
  // answers that track, into which the mixer lets it render this block;
  // otherwise (and without a generator) null.
  virtual TPlayerTrack* PrepareSampleGenerator() { return nullptr; }
  // Adds its block into the track's buffers; false when it wrote nothing.
  virtual bool RenderSampleGenerator(float* left, float* right, int32_t frames) { return false; }
  // The sample generator's and the plug-in device's.
  virtual void SetSampleRate(int32_t rate) { mpPluginGenerator->SetSampleRate(rate); }
  virtual void SetBlockSize(int32_t frames) { mpPluginGenerator->SetBlockSize(frames); }

  // ---- plug-in generator
  TPlayerInstrumentPluginGenerator& PluginGenerator() const { return *mpPluginGenerator; }
  // Its plug-in generator resolves to a device, its own or through an
  // alias.
  virtual bool HasPluginOutput() const;
  // The tracks the player picked for its plug-in's routings, which follow
  // the song's track moves.
  int32_t PluginRoutingCount() const { return mpPluginGenerator->RoutingCount(); }
  int32_t PluginRoutingTarget(int32_t routing) const;
  void SetPluginRoutingTarget(int32_t routing, int32_t track);
  virtual void ResolvePlugin() {}
  virtual void ApplyPluginRouting() {}

  // ---- delay compensation
  // The latency of its sample effect chains, and of its own plug-in device
  // (0 for an alias or none).
  virtual int32_t SampleChainLatency() const { return 0; }
  int32_t PluginDeviceLatency() const;
  // The frames its voices' events and its plug-in device's events wait so
  // that every instrument lines up with the one of the largest latency.
  void SetLatencyCompensation(int32_t sampleFrames, int32_t pluginFrames);
  int32_t SampleCompensation() const { return mSampleCompensation; }

  // ---- MIDI generator
  virtual bool HasMidiGenerator() const { return false; }
  // False while its generator resolves to no output device.
  virtual bool MidiOutput(TPlayerMidiOutput& output) const { return false; }

  // ---- global properties
  // Scale the plug-in's output and move its notes.
  virtual float GlobalVolume() const { return 1.0f; }
  virtual int32_t GlobalTranspose() const { return 0; }
  virtual int32_t Scale() const { return 0; }
  virtual int32_t ScaleKey() const { return 0; }
  // 0 none, 1 line, 2 beat, 3 bar.
  virtual int32_t Quantize() const { return 0; }
  virtual bool IsMonophonic() const { return false; }
  virtual int32_t MonophonicGlide() const { return 0; }
  virtual void ApplyChangedMappings() {}
  virtual void ApplyController(int32_t track, int32_t column, int32_t subColumn, int32_t number,
                               int32_t value, int32_t delay, int32_t flag) {}
  virtual void ApplyChannelPressure(int32_t subColumn, int32_t value, int32_t delay) {}
  virtual void ApplyPitchBend(int32_t subColumn, int32_t high, int32_t low, int32_t delay) {}

  // The song started, stopped or jumped: the synced selected phrase plays
  // on the track, moved to the beat when `hasBeat`.
  virtual void SyncPhrasePlayback(int32_t track, bool playing, bool hasBeat, double beat) {}
  // Phrase playback is on and there are phrases to play.
  virtual bool PlaysPhrases() const { return false; }

  // Its sample FX chains' devices in order, then its own plug-in device.
  virtual void Broadcast(const TDeviceBroadcast& event);
  // Its own plug-in device, not an alias's, hears that MIDI runs again.
  void MidiReenabled();
  // Modulation inputs, the track binding and the FX chains' buffers.
  virtual void Reset() { SetSampleGeneratorTrack(-1); }

 private:
  TPlayerSong* mpSong;
  TPtr<TSongInstrument> mpDocumentNode;
  TVelmoraInstrument* mpDocument;
  int32_t mIndex;
  int32_t mSampleCompensation = 0;
  TPtr<TPlayerInstrumentPluginGenerator> mpPluginGenerator;
};

}  // namespace velmora
