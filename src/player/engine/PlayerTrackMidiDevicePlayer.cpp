/*
 * Plays one track's notes and channel messages on MIDI outputs and remembers what sounds, so that
 * it can be ended later. An instrument takes part only while it has an entry in mEntries, which
 * RebuildInstrumentList makes for instruments that yield a MIDI output; an entry holds a note
 * record per column and sub-column. NoteOn sends its message and fills the record, and the usual
 * ways to end a note meet in EndNote, which reads and empties it. Notes of limited length also put
 * a command into the scheduler, which ends them as ProcessScheduler moves it along. DelayMs turns
 * song timing into the wait that goes out with a message.
 */
#include <algorithm>
#include <cmath>

#include "audio_io/midi/MidiIO.h"
#include "foundation/threads/Command.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/engine/PlayerTrack.h"

namespace velmora {

namespace {

// Status bytes here have their low four bits at zero, so that a channel from 0 to 15 can be OR-ed
// in: 0x90 | 3 gives 0x93, a note-on on the fourth channel.
enum : int32_t {
  kNoteOffStatus = 0x80,
  kNoteOnStatus = 0x90,
  kPolyPressureStatus = 0xA0,
  kControllerStatus = 0xB0,
  kProgramChangeStatus = 0xC0,
  kChannelPressureStatus = 0xD0,
  kPitchBendStatus = 0xE0,
  kAllSoundOffController = 120,
  kAllNotesOffController = 123,
  kMidiChannels = 16,
  kHighestNote = 119
};

// Holds the sum in 0 to 119: note 115 with transpose 12 gives 127 and goes out as 119. NoteOn and
// EndNote share it, so the same note and transpose lead to the same key both times.
int32_t SentNote(int32_t note, int32_t transpose) {
  return std::clamp(note + transpose, 0, int32_t(kHighestNote));
}

}  // namespace

// Ends the note of (column, sub) unless another note took the record.
class TPlayerTrackMidiDevicePlayer::TAutoNoteOffCommand : public TCommand {
 public:
  TAutoNoteOffCommand(TPlayerTrackMidiDevicePlayer* player, int32_t column, int32_t sub,
                      int32_t delay, int32_t flag, int64_t serial)
      : mpPlayer(player), mColumn(column), mSub(sub), mDelay(delay), mFlag(flag), mSerial(serial) {}
  void Execute() override { mpPlayer->AutoNoteOff(mColumn, mSub, mDelay, mFlag, mSerial); }

 private:
  // The player owns the scheduler that holds the command.
  TPlayerTrackMidiDevicePlayer* mpPlayer;
  int32_t mColumn;
  int32_t mSub;
  // Delay and flag are those of the note-on, so that DelayMs shifts the note-off by the same
  // rules.
  int32_t mDelay;
  int32_t mFlag;
  int64_t mSerial;
};

TPlayerTrackMidiDevicePlayer::TPlayerTrackMidiDevicePlayer(TPlayerSong* song, TPlayerTrack* track)
    : mpSong(song), mpTrack(track), mpScheduler(new TCommandScheduler()) {}

// Pending commands hold a raw pointer to this player, so they are dropped while it still exists.
// No note-offs go out here; notes that still sound need AllNotesOff first.
TPlayerTrackMidiDevicePlayer::~TPlayerTrackMidiDevicePlayer() { mpScheduler->Clear(); }

// ---- entries and records

TPlayerTrackMidiDevicePlayer::TInstrumentEntry* TPlayerTrackMidiDevicePlayer::EntryOf(
    int32_t instrument) {
  for (TInstrumentEntry& entry : mEntries) {
    if (entry.mInstrument == instrument) {
      return &entry;
    }
  }
  return nullptr;
}

const TPlayerTrackMidiDevicePlayer::TInstrumentEntry* TPlayerTrackMidiDevicePlayer::EntryOf(
    int32_t instrument) const {
  // The lookup changes nothing, so casting const away only saves a second copy of the loop; the
  // result is const again.
  return const_cast<TPlayerTrackMidiDevicePlayer*>(this)->EntryOf(instrument);
}

// Sub -1 is the column's own note and sits at index 0, with the sub-columns from 0 up behind it,
// hence the + 1 wherever mRecords is indexed. The last valid sub is kRecordsPerColumn - 2.
bool TPlayerTrackMidiDevicePlayer::IsRecord(int32_t column, int32_t sub) {
  return column >= 0 && column < kColumns && sub >= -1 && sub < kRecordsPerColumn - 1;
}

bool TPlayerTrackMidiDevicePlayer::IsNoteActive(int32_t column, int32_t sub) const {
  if (!IsRecord(column, sub)) {
    return false;
  }
  return std::any_of(mEntries.begin(), mEntries.end(), [&](const TInstrumentEntry& entry) {
    return entry.mRecords[column][sub + 1].mNote >= 0;
  });
}

bool TPlayerTrackMidiDevicePlayer::SoundsInstrument(int32_t instrument, int32_t column,
                                                    int32_t sub) const {
  const TInstrumentEntry* entry = EntryOf(instrument);
  return entry && IsRecord(column, sub) && entry->mRecords[column][sub + 1].mNote >= 0;
}

bool TPlayerTrackMidiDevicePlayer::KnowsInstrument(int32_t instrument) const {
  return EntryOf(instrument) != nullptr;
}

// Looks at the columns' own notes only; a note that sounds just in a sub-column does not count.
bool TPlayerTrackMidiDevicePlayer::IsInstrumentPlaying(int32_t instrument) const {
  const TInstrumentEntry* entry = EntryOf(instrument);
  for (int32_t column = 0; entry && column < kColumns; ++column) {
    if (entry->mRecords[column][0].mNote >= 0) {
      return true;
    }
  }
  return false;
}

// Gives the note as it was passed to NoteOn, before transposing, and a negative value when none
// sounds.
int32_t TPlayerTrackMidiDevicePlayer::NoteOf(int32_t instrument, int32_t column) const {
  const TInstrumentEntry* entry = EntryOf(instrument);
  return entry && IsRecord(column, -1) ? entry->mRecords[column][0].mNote : -1;
}

int32_t TPlayerTrackMidiDevicePlayer::VelocityOf(int32_t instrument, int32_t column) const {
  const TInstrumentEntry* entry = EntryOf(instrument);
  // EndNote clears only mNote and leaves the old velocity in the record, so the note is tested to
  // keep that velocity from being returned.
  if (!entry || !IsRecord(column, -1) || entry->mRecords[column][0].mNote < 0) {
    return -1;
  }
  return entry->mRecords[column][0].mVelocity;
}

// ---- sending

float TPlayerTrackMidiDevicePlayer::DelayMs(const TPlayerMidiOutput& output, int32_t column,
                                            int32_t sub, int32_t delay, int32_t flag) {
  // The wait has up to three parts: the place inside the block, the delay in 256ths of a line, and
  // the latencies. With flag 0 only the line delay counts. Without an engine or a sample rate,
  // frames cannot be converted and the wait is 0.
  TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  if (!engine || engine->SampleRate() <= 0) {
    return 0.0f;
  }
  const double perMs = engine->SampleRate() / 1000.0;
  const TPlayerTrackColumnPlayer* columnPlayer =
      sub >= 0 && mpTrack ? mpTrack->NoteColumnPlayer(column) : nullptr;
  int32_t offset = 0;
  if (flag == 1) {
    offset = std::max(engine->SubChunkOffset(), 0);
    if (columnPlayer) {
      offset += std::max(columnPlayer->PhraseFrameOffset(), 0);
    }
  }
  float ms = 0.0f;
  // An internal output takes the offset as it is: 480 frames at 48000 Hz are 10 ms. Another
  // output, with 3 ms already spent on the block, gets 7 ms, and never less than 0.
  if (output.mType == TInstrumentTypes::TMidiInstrumentType::kInternalMidi) {
    ms = float(offset / perMs);
  } else {
    // Messages leave from now, while the block's audio leaves when the
    // block is done: the time spent on the block so far is taken off.
    if (offset != mCachedOffset) {
      // Messages that follow each other at one offset reuse the value, so the notes of a chord
      // start from the same wait although time passes between the calls.
      mCachedOffset = offset;
      mCachedDelayMs = std::max(0.0f, float(offset / perMs) - engine->BlockElapsedMs());
    }
    ms = mCachedDelayMs;
  }
  if (delay >= 1) {
    const double lineFrames =
        columnPlayer ? columnPlayer->PhraseFramesPerLine() : engine->FramesPerLine();
    // With 6000 frames per line at 48000 Hz, a delay of 128 is half a line: 3000 frames or 62.5
    // ms.
    ms += float(std::trunc(delay * lineFrames / 256.0) / perMs);
  }
  if (flag == 1) {
    // Time the scheduler has moved within the current block, so that a note-off sent from a
    // command counts its place there. Outside ProcessScheduler the start is -1 and this is 0.
    const int64_t inScheduler =
        mSchedulerBlockStart >= 0 ? mpScheduler->CurrentTime() - mSchedulerBlockStart : 0;
    const int32_t trackLatency = mpTrack ? mpTrack->CompensationOffset() : 0;
    float latency = float((inScheduler + trackLatency) / perMs) + float(output.mDelayMs) +
                    float(engine->PdcLatency() / perMs);
    // An external device does not pass through the audio output, so its message also waits for the
    // time the engine's own sound needs to get out.
    if (output.mType == TInstrumentTypes::TMidiInstrumentType::kExternalMidi) {
      latency += engine->AudioOutputLatencyMs();
    }
    // The sum may fall below 0 if the output's own delay is negative; it then counts as 0 and
    // cannot eat into the offset and line delay above.
    ms += std::max(0.0f, latency);
  }
  return ms;
}

void TPlayerTrackMidiDevicePlayer::Send(const TPlayerMidiOutput& output, int32_t status,
                                        int32_t data1, int32_t data2, int32_t column, int32_t sub,
                                        int32_t delay, int32_t flag) {
  TMidiIO* midi = TMidiIO::Instance();
  if (!midi || output.mDevice < 0) {
    return;
  }
  const float ms = DelayMs(output, column, sub, delay, flag);
  // MIDI data bytes have seven bits, and the mask keeps a larger value from setting the top bit,
  // which marks a status byte. The status already holds its channel, so a program change is known
  // by the range 0xC0 to 0xCF; it carries time 0 in place of the current time.
  const TMidiMessageRecord record{status, data1 & 0x7F, data2 & 0x7F,
                                  status >= kProgramChangeStatus && status < kChannelPressureStatus
                                      ? 0.0f
                                      : midi->CurrentTime()};
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  midi->SendShortMessage(output.mDevice, record, kMidiSendQueued, ms,
                         engine && engine->RestrictsMidiSends());
}

// Takes a status without a channel and adds the instrument's own. An instrument without an entry
// sends nothing, even if it has gained a MIDI output since the last rebuild.
void TPlayerTrackMidiDevicePlayer::Send(int32_t instrument, int32_t status, int32_t data1,
                                        int32_t data2, int32_t column, int32_t sub, int32_t delay,
                                        int32_t flag) {
  const TPlayerSongInstrument* player = mpSong ? mpSong->Instrument(instrument) : nullptr;
  TPlayerMidiOutput output;
  if (!EntryOf(instrument) || !player || !player->MidiOutput(output)) {
    return;
  }
  Send(output, status | (output.mChannel & 0x0F), data1, data2, column, sub, delay, flag);
}

// ---- notes

void TPlayerTrackMidiDevicePlayer::NoteOn(int32_t instrument, int32_t column, int32_t sub,
                                          int32_t note, int32_t velocity, int32_t delay,
                                          int32_t flag) {
  TInstrumentEntry* entry = EntryOf(instrument);
  const TPlayerSongInstrument* player = mpSong ? mpSong->Instrument(instrument) : nullptr;
  TPlayerMidiOutput output;
  if (!entry || !IsRecord(column, sub) || !player || !player->MidiOutput(output)) {
    return;
  }
  const int32_t channel = output.mChannel & 0x0F;
  // Volume scales only what is sent: velocity 100 at volume 0.5 goes out as 50, and 127 at 1.5 is
  // held at 127. The record keeps the unscaled value for VelocityOf.
  const int32_t sentVelocity = std::clamp(int32_t(float(velocity) * output.mVolume), 0, 127);
  Send(output, kNoteOnStatus | channel, SentNote(note, output.mTranspose), sentVelocity, column,
       sub, delay, flag);
  TNoteRecord& record = RecordOf(*entry, column, sub);
  // Channel and transpose are stored as sent, so that EndNote still reaches the same key after the
  // instrument's settings change. The serial tells this note from later ones in the same record.
  record = {channel, note, output.mTranspose, velocity, delay, mNextSerial++};
  const TPlayerEngine* engine = mpSong->Engine();
  if (output.mLengthMs < kEndlessLengthMs && engine) {
    // A length of 500 ms at 48000 Hz becomes 24000 frames. Lengths from kEndlessLengthMs up
    // schedule nothing, and such a note sounds until something else ends it.
    const auto frames =
        int32_t(std::lround(double(output.mLengthMs) * engine->SampleRate() / 1000.0));
    TPtr<TCommand> off(new TAutoNoteOffCommand(this, column, sub, delay, flag, record.mSerial));
    if (off) {
      mpScheduler->Schedule(off.Get(), frames);
    }
  }
}

void TPlayerTrackMidiDevicePlayer::EndNote(TInstrumentEntry& entry, int32_t column, int32_t sub,
                                           int32_t delay, int32_t flag) {
  TNoteRecord& record = RecordOf(entry, column, sub);
  if (record.mNote < 0) {
    return;
  }
  // The copy supplies the note, channel and transpose after the record is emptied. The record is
  // emptied even when the instrument no longer gives an output, so it does not stay marked as
  // sounding.
  const TNoteRecord ended = record;
  record.mNote = -1;
  const TPlayerSongInstrument* player = mpSong ? mpSong->Instrument(entry.mInstrument) : nullptr;
  TPlayerMidiOutput output;
  if (player && player->MidiOutput(output)) {
    Send(output, kNoteOffStatus | ended.mChannel, SentNote(ended.mNote, ended.mTranspose), 0,
         column, sub, delay, flag);
  }
}

void TPlayerTrackMidiDevicePlayer::NoteOff(int32_t column, int32_t sub, int32_t delay,
                                           int32_t flag) {
  if (!IsRecord(column, sub)) {
    return;
  }
  for (TInstrumentEntry& entry : mEntries) {
    EndNote(entry, column, sub, delay, flag);
  }
}

void TPlayerTrackMidiDevicePlayer::ColumnOff(int32_t column, int32_t sub) {
  if (!IsRecord(column, sub)) {
    return;
  }
  for (TInstrumentEntry& entry : mEntries) {
    // Reuses the delay the note was started with, but with flag 0, so neither the block offset nor
    // the latencies are added.
    EndNote(entry, column, sub, RecordOf(entry, column, sub).mDelay, 0);
  }
}

// If note 7 is replaced by note 8 before its time is up, the command for 7 finds serial 8 and
// leaves the new note alone. Column and sub need no check, since NoteOn checked them before it
// made the command.
void TPlayerTrackMidiDevicePlayer::AutoNoteOff(int32_t column, int32_t sub, int32_t delay,
                                               int32_t flag, int64_t serial) {
  for (TInstrumentEntry& entry : mEntries) {
    if (RecordOf(entry, column, sub).mSerial == serial) {
      EndNote(entry, column, sub, delay, flag);
    }
  }
}

void TPlayerTrackMidiDevicePlayer::AllNotesOff() {
  for (TInstrumentEntry& entry : mEntries) {
    for (int32_t column = 0; column < kColumns; ++column) {
      for (int32_t sub = -1; sub < kRecordsPerColumn - 1; ++sub) {
        EndNote(entry, column, sub, RecordOf(entry, column, sub).mDelay, 1);
      }
    }
  }
  // With the records empty, the waiting note-offs have nothing left to end.
  mpScheduler->Clear();
}

// Silences by controllers on all 16 channels instead of note by note, so it also reaches notes
// that have no record. The records are emptied without note-offs; a command still waiting then
// finds an empty record and sends nothing.
void TPlayerTrackMidiDevicePlayer::Panic() {
  for (TInstrumentEntry& entry : mEntries) {
    const TPlayerSongInstrument* player = mpSong ? mpSong->Instrument(entry.mInstrument) : nullptr;
    TPlayerMidiOutput output;
    for (int32_t channel = 0; player && player->MidiOutput(output) && channel < kMidiChannels;
         ++channel) {
      for (int32_t controller : {kAllSoundOffController, kAllNotesOffController}) {
        Send(output, kControllerStatus | channel, controller, 0, 0, -1, 0, 0);
      }
    }
    for (auto& column : entry.mRecords) {
      for (TNoteRecord& record : column) {
        record.mNote = -1;
      }
    }
  }
}

void TPlayerTrackMidiDevicePlayer::Reset() {
  Panic();
  mpScheduler->Clear();
}

// ---- channel messages

void TPlayerTrackMidiDevicePlayer::Aftertouch(int32_t instrument, int32_t column, int32_t note,
                                              int32_t value) {
  const TPlayerSongInstrument* player = mpSong ? mpSong->Instrument(instrument) : nullptr;
  TPlayerMidiOutput output;
  if (EntryOf(instrument) && player && player->MidiOutput(output)) {
    Send(output, kPolyPressureStatus | (output.mChannel & 0x0F), SentNote(note, output.mTranspose),
         value, column, -1, 0, 0);
  }
}

// As with the other channel messages below, delay 0 and flag 0 mean that DelayMs adds no wait.
void TPlayerTrackMidiDevicePlayer::Controller(int32_t instrument, int32_t number, int32_t value) {
  Send(instrument, kControllerStatus, number, value, 0, -1, 0, 0);
}

void TPlayerTrackMidiDevicePlayer::ChannelPressure(int32_t instrument, int32_t value) {
  Send(instrument, kChannelPressureStatus, value, 0, 0, -1, 0, 0);
}

// Low and high are the two seven-bit halves in the order MIDI sends them; the centre, 8192, is low
// 0 and high 64.
void TPlayerTrackMidiDevicePlayer::PitchBend(int32_t instrument, int32_t low, int32_t high) {
  Send(instrument, kPitchBendStatus, low, high, 0, -1, 0, 0);
}

void TPlayerTrackMidiDevicePlayer::ProgramChange(int32_t instrument, int32_t program) {
  Send(instrument, kProgramChangeStatus, program, 0, 0, -1, 0, 0);
}

// ---- instruments

void TPlayerTrackMidiDevicePlayer::RebuildInstrumentList() {
  // The note-offs are built from the old entries and their records, so they must go out before the
  // list is cleared.
  AllNotesOff();
  // The list keeps its room: a rebuild allocates only for more MIDI
  // instruments than it ever held.
  mEntries.ClearCount();
  const int32_t count = mpSong ? mpSong->InstrumentCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const TPlayerSongInstrument* player = mpSong->Instrument(i);
    TPlayerMidiOutput output;
    if (player && player->MidiOutput(output)) {
      TInstrumentEntry entry;
      entry.mInstrument = i;
      mEntries.Append(entry);
    }
  }
}

// The records go with the entry and nothing is sent, so sounding notes have to be ended before
// this call. Entries of other instruments keep their numbers.
void TPlayerTrackMidiDevicePlayer::DropInstrument(int32_t instrument) {
  for (int32_t i = 0; i < mEntries.Count(); ++i) {
    if (mEntries[i].mInstrument == instrument) {
      mEntries.RemoveAt(i);
      return;
    }
  }
}

// The new number must be free: if 3 becomes 4 while a 4 is still listed, EntryOf finds only the
// first of the two. To shift several up by one, begin with the highest.
void TPlayerTrackMidiDevicePlayer::RenumberInstrument(int32_t from, int32_t to) {
  if (TInstrumentEntry* entry = EntryOf(from)) {
    entry->mInstrument = to;
  }
}

// The else matters: without it an entry just changed from a to b would be changed straight back.
void TPlayerTrackMidiDevicePlayer::SwapInstruments(int32_t a, int32_t b) {
  for (TInstrumentEntry& entry : mEntries) {
    if (entry.mInstrument == a) {
      entry.mInstrument = b;
    } else if (entry.mInstrument == b) {
      entry.mInstrument = a;
    }
  }
}

// ---- time

void TPlayerTrackMidiDevicePlayer::ProcessScheduler(int32_t frames) {
  // Commands run inside Advance, and their note-offs reach DelayMs, which reads this start. It
  // goes back to -1 afterwards so that messages sent outside the scheduler add no scheduler time.
  mSchedulerBlockStart = mpScheduler->CurrentTime();
  mpScheduler->Advance(frames);
  mSchedulerBlockStart = -1;
}

}  // namespace velmora
