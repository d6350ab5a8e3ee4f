/*
 * Turns a track's notes and channel messages into timed events for plug-in devices, and mixes the
 * sound of plug-in instruments into the track. The records in mNotes keep what a note was sent
 * with, so that its note-off matches. NoteOn and SendChannelEvent first settle the routings with
 * AssignRoutings, then let EventFrame compute the time, send the event and wake the device. A
 * generator's device is rendered by one track alone, the lowest it outputs to; other tracks it
 * feeds only add its finished buses in Render, so the rendering track has to run before them.
 */
#include <algorithm>

#include "audio_io/BufferOperations.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerInstrumentPluginGenerator.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/engine/PlayerTrack.h"
#include "player/engine/devices/AudioPluginDspDevice.h"

namespace velmora {

namespace {

using TEvent = TAudioPluginDspDevice::TEvent;

// Note 115 with transpose 12 is held at 119. Note-on and note-off both pass through here, so equal
// inputs name the same key even at the limits.
int32_t PluginNote(int32_t note, int32_t transpose) { return std::clamp(note + transpose, 0, 119); }

// A device that sleeps, or is off, wakes to take an event.
void WakeDevice(TAudioPluginDspDevice& device) {
  if (!device.IsActive() || !device.IsRunning()) {
    // The qualified name calls the base class's Resume itself and passes by any override.
    device.TDspDevice::Resume();
  }
}

// The instruments a render walk visits: none while no plug-in instrument
// device exists anywhere, which spares the walk in most songs.
int32_t InstrumentsToWalk(const TPlayerSong* song, const TPlayerTrack* track) {
  // A count above 0 also proves that song and track exist, which is why the walks use mpTrack
  // without testing it.
  if (!TAudioPluginInstrumentDspDevice::AnyExists() || !song || !track) {
    return 0;
  }
  return song->InstrumentCount();
}

}  // namespace

TPlayerTrackPluginDevicePlayer::TPlayerTrackPluginDevicePlayer(TPlayerSong* song,
                                                               TPlayerTrack* track)
    : mpSong(song), mpTrack(track) {}

// ---- lookups

TPlayerSongInstrument* TPlayerTrackPluginDevicePlayer::Instrument(int32_t instrument) const {
  // Demands the track as well as the song, so code that got hold of an instrument or generator
  // here may use both pointers unchecked.
  return mpSong && mpTrack ? mpSong->Instrument(instrument) : nullptr;
}

TPlayerInstrumentPluginGenerator* TPlayerTrackPluginDevicePlayer::Generator(
    int32_t instrument) const {
  TPlayerSongInstrument* pInstrument = Instrument(instrument);
  return pInstrument ? &pInstrument->PluginGenerator() : nullptr;
}

// Track -1 stands for the master track in routings; the master also answers to its own index.
bool TPlayerTrackPluginDevicePlayer::Names(int32_t track) const {
  return mpTrack && (track == mpTrack->Index() || (track == -1 && mpTrack->IsMasterTrack()));
}

// Picks one track for a generator that feeds several, so that its device is processed once per
// block and not once per output. An alias never renders, as its sound comes from the generator it
// refers to.
bool TPlayerTrackPluginDevicePlayer::RendersHere(
    const TPlayerInstrumentPluginGenerator& generator) const {
  return !generator.IsAlias() && generator.InstrumentDevice() &&
         Names(generator.LowestOutputTrack());
}

// Unlike RendersHere, this asks whether any enabled routing ends on this track, whichever track
// does the rendering.
bool TPlayerTrackPluginDevicePlayer::HasOutputHere(
    const TPlayerInstrumentPluginGenerator& generator) const {
  if (generator.IsAlias() || !generator.InstrumentDevice()) {
    return false;
  }
  for (int32_t r = 0; r < generator.RoutingCount(); ++r) {
    const TPlayerInstrumentPluginRouting& routing = *generator.Routing(r);
    if (routing.IsEnabled() && Names(routing.Track())) {
      return true;
    }
  }
  return false;
}

// Returns the first of the kNotesPerSlot records for a place, or null outside the range. Sub -1,
// the column's own notes, lies at index 0, so the sub-columns are shifted by one.
TPlayerTrackPluginDevicePlayer::TNote* TPlayerTrackPluginDevicePlayer::Slot(int32_t column,
                                                                            int32_t sub) {
  if (column < 0 || column >= TPlayerTrack::kNoteColumns || sub < -1 || sub >= kSubColumns - 1) {
    return nullptr;
  }
  return mNotes[column][sub + 1];
}

const TPlayerTrackPluginDevicePlayer::TNote* TPlayerTrackPluginDevicePlayer::Slot(
    int32_t column, int32_t sub) const {
  return const_cast<TPlayerTrackPluginDevicePlayer*>(this)->Slot(column, sub);
}

// ---- timing

int32_t TPlayerTrackPluginDevicePlayer::EventFrame(
    const TPlayerInstrumentPluginGenerator& generator, const TAudioPluginDspDevice& device,
    int32_t column, int32_t sub, int32_t delay, int32_t flag) const {
  // The result is a position on the device's own frame count. Callers come with a generator from
  // Generator(), which needs song and track, so mpTrack is not tested. With flag 0 only the line
  // delay is added to the device's position.
  const TPlayerEngine* pEngine = mpSong ? mpSong->Engine() : nullptr;
  // A phrase sub-column keeps its own time.
  const TPlayerTrackColumnPlayer* pPhrase = sub >= 0 ? mpTrack->NoteColumnPlayer(column) : nullptr;
  int32_t d = 0;
  int32_t e = 0;
  if (flag == 1) {
    d = pEngine ? std::max(0, pEngine->SubChunkOffset()) : 0;
    if (pPhrase) {
      d += std::max(0, pPhrase->PhraseFrameOffset());
    }
    if (const auto* pInstrument = dynamic_cast<const TAudioPluginInstrumentDspDevice*>(&device)) {
      e = pInstrument->PdcDelay();
    }
    // Latency compensation follows the track where the sound comes out: this one if the generator
    // is routed here, else the lowest track it outputs to.
    const int32_t output = generator.RoutingsOutputTo(mpTrack->Index())
                               ? mpTrack->Index()
                               : generator.LowestOutputTrack();
    const TPlayerTrack* pOutput = output == -1 ? nullptr : mpSong->Track(output);
    e = pOutput ? e + pOutput->CompensationOffset() : 0;
  }
  // The phrase's line length counts only when it is above 0; otherwise the engine's is used, and
  // without an engine a line delay has no effect.
  const double lineFrames = pPhrase && pPhrase->PhraseFramesPerLine() > 0.0
                               ? pPhrase->PhraseFramesPerLine()
                               : pEngine ? pEngine->FramesPerLine() : 0.0;
  if (delay > 0) {
    // The delay is in 256ths of a line: 64 with 6000 frames per line gives 1500 frames, with
    // fractions cut off.
    e += int32_t(double(delay) * lineFrames / 256.0);
  }
  return e + d + device.FramePosition();
}

// Points the auto-assigning routings at the track that plays. With all set, as NoteOn does, they
// follow the latest track; without it, as for channel events, only those still unassigned are
// filled, so a controller does not pull the sound to another track.
void TPlayerTrackPluginDevicePlayer::AssignRoutings(
    const TPlayerInstrumentPluginGenerator& generator, bool all) {
  if (generator.HasFxAlias()) {
    return;
  }
  // The routings belong to the generator that owns the device, so an aliased one has to be
  // resolved before they are changed.
  const TPlayerInstrumentPluginGenerator* pRouted =
      generator.IsAliased() ? generator.ResolveGenerator() : &generator;
  if (!pRouted) {
    return;
  }
  const int32_t track = mpTrack->IsMasterTrack() ? -1 : mpTrack->Index();
  for (int32_t r = 0; r < pRouted->RoutingCount(); ++r) {
    TPlayerInstrumentPluginRouting& routing = *pRouted->Routing(r);
    if (!routing.AutoAssigns()) {
      continue;
    }
    const bool empty = routing.Track() == -1;
    // Through an aliased generator only an unassigned routing is filled, whatever the caller asked
    // for, so playing it does not move an output that is already set.
    if (generator.IsAliased() ? empty : all || empty) {
      routing.SetOutput(track);
    }
  }
}

// ---- notes

bool TPlayerTrackPluginDevicePlayer::IsNoteActive(int32_t column, int32_t sub) const {
  // A place outside the range has no slot and counts as silent.
  const TNote* pSlot = Slot(column, sub);
  return pSlot && std::any_of(pSlot, pSlot + kNotesPerSlot,
                              [](const TNote& note) { return note.mNote != -1; });
}

void TPlayerTrackPluginDevicePlayer::NoteOn(int32_t instrument, int32_t column, int32_t sub,
                                            int32_t note, int32_t velocity, int32_t delay,
                                            int32_t flag) {
  TPlayerInstrumentPluginGenerator* pGenerator = Generator(instrument);
  TAudioPluginDspDevice* pDevice = pGenerator ? pGenerator->ResolvePluginDevice() : nullptr;
  TNote* pSlot = Slot(column, sub);
  if (!pDevice || !pSlot) {
    return;
  }
  // Has to come before EventFrame, which reads the routings to find the track whose compensation
  // applies.
  AssignRoutings(*pGenerator, true);
  // The instrument's and the generator's transposes are summed once and stored with the note, so a
  // later change of either does not send the note-off to another key.
  const int32_t transpose = Instrument(instrument)->GlobalTranspose() + pGenerator->Transpose();
  const int32_t channel = pGenerator->Channel();
  TEvent event;
  event.mKind = TEvent::kNoteOn;
  event.mChannel = channel;
  event.mData1 = PluginNote(note, transpose);
  event.mData2 = std::clamp(velocity, 0, 127);
  event.mFrame = EventFrame(*pGenerator, *pDevice, column, sub, delay, flag);
  // Flag 1 marks an event that comes from the sequencer, the same flag that makes EventFrame add
  // the block offset and the latencies.
  event.mFromSequencer = flag == 1;
  pDevice->SendEvent(event);
  // Its own record when the instrument sounds here already, else a free
  // one; with none free the oldest ends now.
  TNote* pRecord = std::find_if(pSlot, pSlot + kNotesPerSlot, [instrument](const TNote& n) {
    return n.mNote != -1 && n.mInstrument == instrument;
  });
  if (pRecord == pSlot + kNotesPerSlot) {
    pRecord =
        std::find_if(pSlot, pSlot + kNotesPerSlot, [](const TNote& n) { return n.mNote == -1; });
  }
  if (pRecord == pSlot + kNotesPerSlot) {
    // Ended with delay 0, so the note makes room without waiting for the line delay it was started
    // with.
    EndNote(pSlot[0], column, sub, 0, flag);
    // The emptied first record moves to the end and the others keep their order: A, B, C becomes
    // B, C and the free record, which the new note takes.
    std::rotate(pSlot, pSlot + 1, pSlot + kNotesPerSlot);
    pRecord = pSlot + kNotesPerSlot - 1;
  }
  *pRecord = {instrument, note, velocity, transpose, channel, delay};
  // A device that is already active and running is left as it is; otherwise it would not take up
  // the event just sent.
  WakeDevice(*pDevice);
}

// Works from the channel and transpose stored at note-on, not from the generator's present
// settings. The record is emptied even when the device is gone, so the slot becomes free again.
void TPlayerTrackPluginDevicePlayer::EndNote(TNote& note, int32_t column, int32_t sub,
                                             int32_t delay, int32_t flag) {
  TPlayerInstrumentPluginGenerator* pGenerator = Generator(note.mInstrument);
  if (TAudioPluginDspDevice* pDevice = pGenerator ? pGenerator->ResolvePluginDevice() : nullptr) {
    TEvent event;
    event.mKind = TEvent::kNoteOff;
    event.mChannel = note.mChannel;
    event.mData1 = PluginNote(note.mNote, note.mTranspose);
    event.mFrame = EventFrame(*pGenerator, *pDevice, column, sub, delay, flag);
    event.mFromSequencer = flag == 1;
    pDevice->SendEvent(event);
  }
  note = TNote();
}

void TPlayerTrackPluginDevicePlayer::NoteOff(int32_t column, int32_t sub, int32_t delay,
                                             int32_t flag) {
  if (TNote* pSlot = Slot(column, sub)) {
    for (int32_t i = 0; i < kNotesPerSlot; ++i) {
      if (pSlot[i].mNote != -1) {
        EndNote(pSlot[i], column, sub, delay, flag);
      }
    }
  }
}

void TPlayerTrackPluginDevicePlayer::ColumnOff(int32_t column, int32_t sub) {
  if (TNote* pSlot = Slot(column, sub)) {
    for (int32_t i = 0; i < kNotesPerSlot; ++i) {
      if (pSlot[i].mNote != -1) {
        // The delay is passed by value, so it survives EndNote emptying the record. Flag 0 leaves
        // out the block offset and the latencies and marks the event as not from the sequencer.
        EndNote(pSlot[i], column, sub, pSlot[i].mDelay, 0);
      }
    }
  }
}

// The loops stay inside the range Slot accepts, so its result needs no test here. Flag 1 times the
// note-offs like sequenced events, with the delay the notes began with.
void TPlayerTrackPluginDevicePlayer::AllNotesOff() {
  for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
    for (int32_t sub = -1; sub < kSubColumns - 1; ++sub) {
      TNote* pSlot = Slot(column, sub);
      for (int32_t i = 0; i < kNotesPerSlot; ++i) {
        if (pSlot[i].mNote != -1) {
          EndNote(pSlot[i], column, sub, pSlot[i].mDelay, 1);
        }
      }
    }
  }
}

// Common path for everything that is not a note-on or note-off. The kind must be a value of
// TEvent::TKind, as it is cast without a check, and the data go out as given.
void TPlayerTrackPluginDevicePlayer::SendChannelEvent(int32_t instrument, int32_t column,
                                                      int32_t kind, int32_t data1, int32_t data2) {
  TPlayerInstrumentPluginGenerator* pGenerator = Generator(instrument);
  TAudioPluginDspDevice* pDevice = pGenerator ? pGenerator->ResolvePluginDevice() : nullptr;
  if (!pDevice) {
    return;
  }
  AssignRoutings(*pGenerator, false);
  TEvent event;
  event.mKind = TEvent::TKind(kind);
  event.mChannel = pGenerator->Channel();
  event.mData1 = data1;
  event.mData2 = data2;
  // Sub -1, delay 0 and flag 0 leave nothing to add, so the event is stamped with the device's
  // present position and the column makes no difference to it.
  event.mFrame = EventFrame(*pGenerator, *pDevice, column, -1, 0, 0);
  event.mFromSequencer = false;
  pDevice->SendEvent(event);
  WakeDevice(*pDevice);
}

void TPlayerTrackPluginDevicePlayer::Aftertouch(int32_t instrument, int32_t column, int32_t note,
                                                int32_t value) {
  const TPlayerSongInstrument* pInstrument = Instrument(instrument);
  const TPlayerInstrumentPluginGenerator* pGenerator = Generator(instrument);
  if (!pInstrument || !pGenerator) {
    return;
  }
  // The same sum and limit as in NoteOn, so the pressure meets the sounding key as long as the
  // transposes have not changed since.
  const int32_t transpose = pInstrument->GlobalTranspose() + pGenerator->Transpose();
  SendChannelEvent(instrument, column, TEvent::kPolyPressure, PluginNote(note, transpose), value);
}

void TPlayerTrackPluginDevicePlayer::Controller(int32_t instrument, int32_t number, int32_t value) {
  SendChannelEvent(instrument, 0, TEvent::kController, number, value);
}

void TPlayerTrackPluginDevicePlayer::ChannelPressure(int32_t instrument, int32_t value) {
  SendChannelEvent(instrument, 0, TEvent::kChannelPressure, value, 0);
}

void TPlayerTrackPluginDevicePlayer::PitchBend(int32_t instrument, int32_t low, int32_t high) {
  SendChannelEvent(instrument, 0, TEvent::kPitchBend, low, high);
}

void TPlayerTrackPluginDevicePlayer::ProgramChange(int32_t instrument, int32_t program) {
  SendChannelEvent(instrument, 0, TEvent::kProgramChange, program, 0);
}

// Sends both messages on all 16 channels to the devices this track renders, so it also ends notes
// without a record. The records are then emptied for all instruments, including those rendered by
// other tracks.
void TPlayerTrackPluginDevicePlayer::Panic() {
  ForEachRenderedDevice(
      [](TPlayerInstrumentPluginGenerator&, TAudioPluginInstrumentDspDevice& device) {
        for (int32_t channel = 0; channel < 16; ++channel) {
          for (const TEvent::TKind kind : {TEvent::kAllSoundOff, TEvent::kAllNotesOff}) {
            TEvent event;
            event.mKind = kind;
            event.mChannel = channel;
            // The device's present position, with no delay or latency added, so that silence comes
            // as early as possible.
            event.mFrame = device.FramePosition();
            device.SendEvent(event);
          }
        }
      });
  Reset();
}

// Only forgets the notes and sends nothing; on its own it leaves the devices sounding.
void TPlayerTrackPluginDevicePlayer::Reset() {
  for (auto& column : mNotes) {
    for (auto& slot : column) {
      std::fill(slot, slot + kNotesPerSlot, TNote());
    }
  }
}

// Calls each for the devices this track must process, in instrument order. RendersHere has already
// made sure that the device exists, so it can be passed as a reference. Aliases and devices that
// merely have an output here are passed over.
template <typename TEach>
void TPlayerTrackPluginDevicePlayer::ForEachRenderedDevice(TEach each) const {
  const int32_t count = InstrumentsToWalk(mpSong, mpTrack);
  for (int32_t i = 0; i < count; ++i) {
    TPlayerInstrumentPluginGenerator* pGenerator = Generator(i);
    if (pGenerator && RendersHere(*pGenerator)) {
      each(*pGenerator, *pGenerator->InstrumentDevice());
    }
  }
}

// ---- instruments renumbered

void TPlayerTrackPluginDevicePlayer::RenumberInstrument(int32_t from, int32_t to) {
  for (auto& column : mNotes) {
    for (auto& slot : column) {
      for (TNote& note : slot) {
        // Notes already stored under the new number would mix with the renumbered ones, so it has
        // to be free. When several instruments move up by one, the highest goes first.
        if (note.mNote != -1 && note.mInstrument == from) {
          note.mInstrument = to;
        }
      }
    }
  }
}

// Nothing is sent, so the notes must be ended while the instrument can still be reached. Higher
// instrument numbers stay as they are.
void TPlayerTrackPluginDevicePlayer::DropInstrument(int32_t instrument) {
  for (auto& column : mNotes) {
    for (auto& slot : column) {
      for (TNote& note : slot) {
        if (note.mInstrument == instrument) {
          note = TNote();
        }
      }
    }
  }
}

void TPlayerTrackPluginDevicePlayer::SwapInstruments(int32_t a, int32_t b) {
  for (auto& column : mNotes) {
    for (auto& slot : column) {
      for (TNote& note : slot) {
        if (note.mNote != -1 && (note.mInstrument == a || note.mInstrument == b)) {
          // Each note is decided once from its old number, so one that turns from a into b is not
          // turned back.
          note.mInstrument = note.mInstrument == a ? b : a;
        }
      }
    }
  }
}

// ---- queries

int32_t TPlayerTrackPluginDevicePlayer::NoteOf(int32_t instrument, int32_t column) const {
  // Covers the column's own notes only, not its sub-columns, and returns the note before
  // transposing. An invalid column gives -1, like silence.
  const TNote* pSlot = Slot(column, -1);
  for (int32_t i = 0; pSlot && i < kNotesPerSlot; ++i) {
    if (pSlot[i].mNote != -1 && pSlot[i].mInstrument == instrument) {
      return pSlot[i].mNote;
    }
  }
  return -1;
}

int32_t TPlayerTrackPluginDevicePlayer::VelocityOf(int32_t instrument, int32_t column) const {
  const TNote* pSlot = Slot(column, -1);
  for (int32_t i = 0; pSlot && i < kNotesPerSlot; ++i) {
    if (pSlot[i].mNote != -1 && pSlot[i].mInstrument == instrument) {
      return pSlot[i].mVelocity;
    }
  }
  return -1;
}

// Searches sub-columns as well, so it can be true while NoteOf gives -1 for the instrument in all
// columns.
bool TPlayerTrackPluginDevicePlayer::IsInstrumentPlaying(int32_t instrument) const {
  for (const auto& column : mNotes) {
    for (const auto& slot : column) {
      for (const TNote& note : slot) {
        if (note.mNote != -1 && note.mInstrument == instrument) {
          return true;
        }
      }
    }
  }
  return false;
}

// ---- rendering

bool TPlayerTrackPluginDevicePlayer::IsActive() const {
  // Each generator it could name has a device.
  const int32_t count = InstrumentsToWalk(mpSong, mpTrack);
  // A track counts as active when it must process a device or merely receives one of its buses,
  // since Render has work in both cases.
  for (int32_t i = 0; i < count; ++i) {
    const TPlayerInstrumentPluginGenerator* pGenerator = Generator(i);
    if (pGenerator && (RendersHere(*pGenerator) || HasOutputHere(*pGenerator))) {
      return true;
    }
  }
  return false;
}

void TPlayerTrackPluginDevicePlayer::ClearAllOutputs() {
  ForEachRenderedDevice([](TPlayerInstrumentPluginGenerator&,
                           TAudioPluginInstrumentDspDevice& device) { device.ClearOutputs(); });
}

bool TPlayerTrackPluginDevicePlayer::Render(float* left, float* right, int32_t frames) {
  // Sound is added to what left and right already hold. The result tells whether a bus was added,
  // so false means that the buffers are unchanged.
  bool mixed = false;
  const int32_t count = InstrumentsToWalk(mpSong, mpTrack);
  for (int32_t i = 0; i < count; ++i) {
    TPlayerInstrumentPluginGenerator* pGenerator = Generator(i);
    if (!pGenerator || pGenerator->IsAlias() || !pGenerator->InstrumentDevice()) {
      continue;
    }
    TAudioPluginInstrumentDspDevice& device = *pGenerator->InstrumentDevice();
    if (RendersHere(*pGenerator)) {
      // The gate, chosen by the device's mode, decides whether this block is processed, and it is
      // told whether events are waiting.
      if (device.GateForMode()(&device, device.HasInputEvents())) {
        // Gain and time offset are set anew before the block is processed, so changes of volume or
        // compensation take effect at once. Gain is a product: instrument 0.5 and generator 0.5
        // give 0.25.
        device.SetOutputGain(Instrument(i)->GlobalVolume() * pGenerator->Volume());
        device.SetTimeOffset(device.PdcDelay() +
                             (mpTrack->IsMasterTrack() ? 0 : mpTrack->CompensationOffset()));
        device.ProcessSilentBlock(frames);
      } else {
        for (int32_t r = 0; r < pGenerator->RoutingCount(); ++r) {
          // A device that is not processed lets go of its automatic outputs, and the next note or
          // channel event assigns them again. Outputs set by hand stay.
          if (pGenerator->Routing(r)->AutoAssigns()) {
            pGenerator->Routing(r)->ClearOutput();
          }
        }
      }
    }
    // Runs for devices rendered by other tracks too, which is how one plug-in feeds several
    // tracks. Bus and routing share an index, and a bus without a routing is skipped.
    for (int32_t bus = 0; bus < device.OutputCount(); ++bus) {
      const TPlayerInstrumentPluginRouting* pRouting = pGenerator->Routing(bus);
      if (!device.OutputWritten(bus) || !pRouting || !pRouting->IsEnabled() ||
          !Names(pRouting->Track())) {
        continue;
      }
      // The buses hold the device's block at most.
      const int32_t n = std::min(frames, device.BlockSize());
      const TAudioTypes::TChannelMixMode mode = pRouting->MixMode();
      // Each side is left out only for the opposite mode: the left mode adds just the left buffer,
      // the right mode just the right one, and any other mode adds both.
      if (mode != TAudioTypes::kChannelRight) {
        AddFloatBuffer(device.OutputBufferLeft(bus), left, n);
      }
      if (mode != TAudioTypes::kChannelLeft) {
        AddFloatBuffer(device.OutputBufferRight(bus), right, n);
      }
      mixed = true;
    }
  }
  return mixed;
}

bool TPlayerTrackPluginDevicePlayer::AreAllInstrumentsIdle() const {
  // Turns false when a device that runs, or would run because events wait, says that it cannot
  // process. A running device that can process leaves the result true, and so does a track without
  // devices.
  bool idle = true;
  ForEachRenderedDevice(
      [&idle](TPlayerInstrumentPluginGenerator&, TAudioPluginInstrumentDspDevice& device) {
        const bool wouldRun = device.IsRunning() || device.HasInputEvents();
        if (wouldRun && !device.CanProcess()) {
          idle = false;
        }
      });
  return idle;
}

bool TPlayerTrackPluginDevicePlayer::CanRunOnWorker() const {
  bool can = true;
  ForEachRenderedDevice(
      [&can](TPlayerInstrumentPluginGenerator&, TAudioPluginInstrumentDspDevice& device) {
        // A device that is not running has no say, so a track without running devices can go to a
        // worker.
        can = can && (!device.IsRunning() || device.CanRunOnWorker());
      });
  return can;
}

// Collects the other tracks that the devices rendered here feed, without repeats. On track 2,
// enabled routings to 3, 5, 3 and 2 give 3 and 5. The master, as -1, is left out.
int32_t TPlayerTrackPluginDevicePlayer::RoutingTargets(int32_t* targets, int32_t capacity) const {
  int32_t count = 0;
  ForEachRenderedDevice(
      [&](TPlayerInstrumentPluginGenerator& generator, TAudioPluginInstrumentDspDevice& device) {
        if (!device.IsRunning()) {
          return;
        }
        for (int32_t r = 0; r < generator.RoutingCount(); ++r) {
          const TPlayerInstrumentPluginRouting& routing = *generator.Routing(r);
          const int32_t track = routing.Track();
          if (!routing.IsEnabled() || track == -1 || track == mpTrack->Index() ||
              std::find(targets, targets + count, track) != targets + count) {
            continue;
          }
          // Once the array is full, further tracks are left out, so the result never exceeds
          // capacity and the search above stays within the filled part.
          if (count < capacity) {
            targets[count++] = track;
          }
        }
      });
  return count;
}

}  // namespace velmora
