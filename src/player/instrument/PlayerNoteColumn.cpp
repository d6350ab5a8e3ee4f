/*
 * Turns the notes and effects of one note column into voices on a fixed set of sample channels.
 * NoteOn fills empty fields from the column's memory, forwards the note to the track's devices,
 * picks the keyzones and then starts the voices or queues a command that does so later. Releases,
 * cuts, previews and effects share that pattern: DelayFrames turns the delay into frames, a
 * positive count queues a command, and otherwise the channels change at once. Render and
 * AdvanceSilently cut a block at the queued commands and run the busy channels between them. The
 * activity updates tell the column player whether the column sounds or has commands waiting.
 */
#include "player/instrument/PlayerNoteColumn.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "foundation/memory/StackList.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/song/PatternSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerNoteColumnCommands.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "player/instrument/PlayerVoiceFilterLanes.h"

namespace velmora {

namespace {

using TCommands = TPlayerNoteColumnCommands;

// The most keyzones one note starts.
constexpr int32_t kMaxKeyzoneRecords = 128;

// One keyzone a note plays: its sample (null when gone), base note and
// mapping flags.
struct TKeyzoneRecord {
  TPlayerSample* mpSample = nullptr;
  // These defaults serve a phrase sample: it is named directly, without a keyzone lookup, so its
  // record keeps the base note and both flags as they stand here.
  int32_t mBaseNote = 48;
  bool mMapKeyToPitch = true;
  bool mMapVelocityToVolume = true;
};

constexpr int32_t kNoteOnLayer = TPlayerSampleSplitMap::kNoteOnLayer;
constexpr int32_t kNoteOffLayer = TPlayerSampleSplitMap::kNoteOffLayer;

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Built when the library loads, so the audio thread never meets its
// first-use guard.
struct TWaveTable {
  double mValues[TPlayerNoteColumn::kWaveTableSize];
};
const TWaveTable kWaveTable = [] {
  TWaveTable table;
  for (int32_t i = 0; i < TPlayerNoteColumn::kWaveTableSize; ++i) {
    // The added pi makes the wave start downwards: it is 0 at index 0, -1 a quarter of the way in,
    // 0 at the half and +1 at three quarters.
    table.mValues[i] = std::sin(std::numbers::pi + 2.0 * std::numbers::pi * double(i) /
                                TPlayerNoteColumn::kWaveTableSize);
  }
  return table;
}();

}  // namespace

double TPlayerNoteColumnEffects::WaveTable(int32_t index) {
  // The remainder of a negative number is negative in C++, so the size is added and the remainder
  // taken again: index -1 reads the last entry.
  return kWaveTable.mValues[((index % kWaveTableSize) + kWaveTableSize) % kWaveTableSize];
}

TPlayerNoteColumn::TPlayerNoteColumn() : TPlayerNoteColumn(std::make_index_sequence<kChannels>()) {}

template <size_t... TIndex>
TPlayerNoteColumn::TPlayerNoteColumn(std::index_sequence<TIndex...>)
    : mChannels{TPlayerSampleChannel(&mVoiceRooms[TIndex])...} {
  // Ties the channels to this column from the start, so they know their owner even before the
  // column gets a song and a track.
  for (TPlayerSampleChannel& channel : mChannels) channel.Initialize(nullptr, nullptr, this);
}

// The waiting commands were made with a pointer to this column, so they go before its members do.
TPlayerNoteColumn::~TPlayerNoteColumn() { mScheduler.Clear(); }

void TPlayerNoteColumn::Initialize(TPlayerSong* song, TPlayerTrack* track,
                                   TPlayerTrackNoteColumnPlayer* player, int32_t columnIndex,
                                   int32_t phraseSlot) {
  mpSong = song;
  mpTrack = track;
  mpColumnPlayer = player;
  mColumnIndex = columnIndex;
  mPhraseSlot = phraseSlot;
  for (TPlayerSampleChannel& channel : mChannels) channel.Initialize(song, track, this);
}

// ---- song and engine values

int32_t TPlayerNoteColumnEffects::EngineVersion() const {
  // Without a song the column follows the newest playback rules.
  return mpSong ? mpSong->GlobalSongData().mPlaybackEngineVersion.Value()
                : TPatternSong::kCurrentPlaybackEngineVersion;
}

bool TPlayerNoteColumnEffects::PitchCompatibility() const {
  return mpSong && mpSong->GlobalSongData().mPitchEffectsCompatibilityMode.Value();
}

int32_t TPlayerNoteColumnEffects::TicksPerLine() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  // Callers divide by this value, so it is at least 1; without an engine it is 12.
  return engine ? std::max(1, engine->TicksPerLine()) : 12;
}

int32_t TPlayerNoteColumn::InstrumentCount() const {
  return mpSong ? mpSong->InstrumentCount() : 0;
}

// The sequencer's time, which runs also while the song stands still.
int64_t TPlayerNoteColumn::EngineTime() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  // Voices started in the same moment share this time, and ChokeMuteGroup relies on that to spare
  // the other voices of the note being started.
  return engine ? engine->SchedulerPosition() + std::max(0, engine->SubChunkOffset()) : 0;
}

bool TPlayerNoteColumn::IsAutoseeking() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  return engine && engine->IsAutoseeking();
}

bool TPlayerNoteColumn::IsPhraseActive() const {
  return mpColumnPlayer && mpColumnPlayer->IsPhraseActive();
}

TPlayerInstrumentSampleGenerator* TPlayerNoteColumn::GeneratorOf(int32_t instrument) const {
  // -2 and -1 are the song's two preview instruments.
  if (!mpSong || instrument < -2 || instrument >= InstrumentCount()) {
    return nullptr;
  }
  // The cast also gives null for a slot that holds no instrument or one of another kind, so
  // callers must check for a null generator.
  const auto* player = dynamic_cast<const TPlayerInstrument*>(mpSong->Instrument(instrument));
  return player ? &player->SampleGenerator() : nullptr;
}

int32_t TPlayerNoteColumn::ChannelCount() const {
  // The older limit concerns the choice of a channel for a new voice. Loops over mChannels still
  // visit the whole array.
  return EngineVersion() < kEngineVersionThirteenChannels ? 7 : kChannels;
}

bool TPlayerNoteColumn::UsesPitchRule(const TPlayerSampleChannel& channel) const {
  return EngineVersion() < kEngineVersionPlayingChannelRules ? channel.IsSounding()
                                                             : channel.IsPlayingOrReleased();
}

template <typename TEach>
void TPlayerNoteColumn::ForEachChannel(TEach each) {
  for (TPlayerSampleChannel& channel : mChannels) {
    each(channel);
  }
}

// In channel order, as the full walk; idle channels leave the mask.
template <typename TEach>
void TPlayerNoteColumn::ForEachBusyChannel(TEach each) {
  // Clearing the lowest set bit moves on to the next busy channel: a mask of binary 1010 visits
  // channel 1, then 3. The walk uses a copy, so bits can be taken out of mBusyChannels on the way.
  for (uint32_t busy = mBusyChannels; busy != 0; busy &= busy - 1) {
    const int32_t index = std::countr_zero(busy);
    TPlayerSampleChannel& channel = mChannels[index];
    if (channel.IsIdle()) {
      mBusyChannels = uint16_t(mBusyChannels & ~(1u << index));
      continue;
    }
    each(channel);
  }
}

// ---- delays

double TPlayerNoteColumn::LineFrames() const {
  // A column playing a phrase measures its delays against the phrase's line, which can differ in
  // length from the song's.
  if (mPhraseSlot >= 0 && mpColumnPlayer) return mpColumnPlayer->PhraseFramesPerLine();
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  return engine ? engine->FramesPerLine() : 0.0;
}

int32_t TPlayerNoteColumn::DelayFrames(bool latency, int32_t delay) const {
  // -1 marks a call whose wait is already over. Giving it no frames keeps it from being queued a
  // second time, whatever the latency or the place in the block.
  if (delay == -1) {
    return 0;
  }
  // A track whose path to the outputs is shorter, and an instrument of
  // less latency than the largest, wait for the others.
  int32_t frames = 0;
  if (latency && mpTrack) {
    frames += mpTrack->CompensationOffset();
  }
  if (const TPlayerSongInstrument* instrument =
          latency && mpSong ? mpSong->Instrument(mLastInstrument) : nullptr) {
    frames += instrument->SampleCompensation();
  }
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  if (delay > 0) {
    // The delay counts 256ths of a line: 128 on a line of 6000 frames adds 3000.
    frames += int32_t(double(delay) / 256.0 * LineFrames());
  }
  // A replay keeps its own time: where the block stands adds nothing.
  if (engine && engine->IsAutoseeking()) {
    return frames;
  }
  if (mpColumnPlayer) {
    frames += std::max(0, mpColumnPlayer->PhraseFrameOffset());
  }
  if (engine) {
    frames += std::max(0, engine->SubChunkOffset());
  }
  return frames;
}

bool TPlayerNoteColumn::Schedule(TCommand* command, int32_t frames, int32_t* pending) {
  const TPtr<TCommand> held(command);
  if (!command) {
    return false;
  }
  // Has to be read before the command goes in, because SetSounding compares it with the state
  // afterwards to see that the queue has begun to fill.
  const bool wasEmpty = mScheduler.IsEmpty();
  mScheduler.Schedule(command, frames);
  if (pending) {
    ++*pending;
  }
  UpdateActivity(wasEmpty);
  return true;
}

// Rebuilds the busy mask from all channels. It is needed wherever a channel may have started,
// since ForEachBusyChannel only takes bits out. A waiting command counts as sounding, so the
// column is still run and the command gets its turn.
void TPlayerNoteColumn::UpdateActivity(bool schedulerWasEmpty) {
  bool sounding = !mScheduler.IsEmpty();
  uint32_t busy = 0;
  for (int32_t i = 0; i < kChannels; ++i) {
    sounding = sounding || !mChannels[i].IsFree();
    busy |= mChannels[i].IsIdle() ? 0u : 1u << i;
  }
  mBusyChannels = uint16_t(busy);
  SetSounding(sounding, schedulerWasEmpty);
}

// A free channel may be busy (its tick waits), never the other way round.
void TPlayerNoteColumn::UpdateBusyActivity(bool schedulerWasEmpty) {
  bool sounding = !mScheduler.IsEmpty();
  // Enough after a block has run: a command that started a voice has already rebuilt the mask
  // through UpdateActivity, so the channels outside it have nothing to add.
  for (uint32_t busy = mBusyChannels; busy != 0 && !sounding; busy &= busy - 1) {
    sounding = !mChannels[std::countr_zero(busy)].IsFree();
  }
  SetSounding(sounding, schedulerWasEmpty);
}

void TPlayerNoteColumn::SetSounding(bool sounding, bool schedulerWasEmpty) {
  // The player hears of a change in either fact, sounding or queue empty, and isn't called when
  // both stay as they were.
  const bool changed = (sounding ? 1 : 0) != mSounding || schedulerWasEmpty != mScheduler.IsEmpty();
  mSounding = sounding ? 1 : 0;
  if (changed && mpColumnPlayer) {
    mpColumnPlayer->UpdateActivity();
  }
}

// ---- notes

void TPlayerNoteColumn::NoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue,
                               float panning, int32_t panningValue, int32_t offset, bool glide,
                               bool reverse, int32_t delay, bool tickTrigger) {
  // An empty field and an OFF both stand for the column's last note. If no note has been played
  // yet, that value isn't a note either and the call ends here.
  const int32_t resolvedNote = note < kPatternLineNoteOff ? note : mLastNote;
  if (resolvedNote >= kPatternLineNoteOff) {
    return;
  }
  // A phrase showing its instrument column names samples of its own
  // instrument there; an empty field keeps the last sample.
  int32_t phraseInstrument = 0;
  const bool bySample =
      mPhraseSlot >= 0 && mpColumnPlayer && mpColumnPlayer->PlaysPhraseSamples(phraseInstrument);
  // The number is a sample index when bySample holds and an instrument otherwise; mLastInstrument
  // remembers whichever kind was played last.
  const int32_t field = instrument == kPatternLineValueEmpty ? mLastInstrument : instrument;
  const int32_t resolved = bySample ? phraseInstrument : field;
  const int32_t sample = bySample ? field : -1;
  if (resolved < -2 || resolved >= InstrumentCount()) {
    return;
  }
  if (bySample) {
    const TPlayerInstrumentSampleGenerator* generator = GeneratorOf(resolved);
    if (sample < 0 || !generator || sample >= generator->SampleCount()) {
      return;
    }
  }
  // A glide moves a voice that is already playing, so a field naming another instrument makes this
  // a normal note.
  if (instrument != kPatternLineValueEmpty && field != mLastInstrument) {
    glide = false;
  }
  const bool autoseek = IsAutoseeking();
  if (!autoseek && mpSong && mpTrack) {
    const int32_t velocity = TPlayerSong::VolumeToVelocity(volume * mColumnVolume);
    // Tests the note as written, not the resolved one: the track's devices hear a note only when
    // the line really has one, not when an instrument number alone repeats the last.
    if (note < kPatternLineNoteOff) {
      mpTrack->DeviceChain().NoteOn(resolved, resolvedNote, velocity, delay);
    }
    // A retrigger never forwards an OFF, and an empty note only to a
    // player whose note on this column still sounds.
    const int32_t sub = mPhraseSlot;
    const int32_t track = mpTrack->Index();
    auto forwards = [&](const TPlayerTrackInstrumentPlayer* player) {
      return !tickTrigger || note < kPatternLineNoteOff ||
             (note == kPatternLineNoteEmpty && player && player->IsNoteActive(mColumnIndex, sub));
    };
    if (forwards(mpTrack->MidiDevicePlayer())) {
      mpSong->TrackMidiNoteOn(resolved, track, mColumnIndex, sub, resolvedNote, velocity, delay, 0);
    }
    if (forwards(mpTrack->PluginDevicePlayer())) {
      mpSong->TrackPluginNoteOn(resolved, track, mColumnIndex, sub, resolvedNote, velocity, delay,
                                0);
    }
  }
  NoteOnFrom(resolvedNote, note, resolved, sample, instrument, volume, volumeValue, panning,
             panningValue, offset, glide, reverse, tickTrigger, autoseek, delay, true);
}

void TPlayerNoteColumn::NoteOnFrom(int32_t note, int32_t rawNote, int32_t instrument,
                                   int32_t phraseSample, int32_t rawInstrument, float volume,
                                   int32_t rawVolume, float panning, int32_t rawPanning,
                                   int32_t offset, bool glide, bool reverse, bool tickTrigger,
                                   bool autoseek, int32_t delay, bool latency) {
  TPlayerInstrumentSampleGenerator* generator = GeneratorOf(instrument);
  if (phraseSample >= 0 && (!generator || phraseSample >= generator->SampleCount())) {
    return;
  }
  const int32_t velocity = TPlayerSong::VolumeToVelocity(volume * mColumnVolume);
  mLastNote = note;
  mLastInstrument = phraseSample >= 0 ? phraseSample : instrument;
  mLastVelocity = velocity;
  // A glide leaves these values alone, because its voice still plays the keyzone it was started
  // in. After a note 48 that glides to 60, mLastNote is 60 while lookups for a further glide, and
  // the release layer, still use 48.
  if (!glide) {
    mLastTriggeredNote = note;
    mLastTriggeredVelocity = velocity;
    mLastTriggeredInstrument = mLastInstrument;
    mLastTriggeredSample = phraseSample >= 0;
  }
  TNoteStart start;
  start.mNote = note;
  start.mRawNote = rawNote;
  start.mInstrument = instrument;
  start.mRawInstrument = rawInstrument;
  start.mVolume = volume;
  start.mRawVolume = rawVolume;
  start.mLastTriggeredNote = mLastTriggeredNote;
  start.mLastTriggeredVelocity = mLastTriggeredVelocity;
  start.mPanning = panning;
  start.mRawPanning = rawPanning;
  start.mOffset = offset;
  start.mGlide = glide;
  start.mReverse = reverse;
  start.mAutoseek = autoseek;
  start.mTickTrigger = tickTrigger;
  start.mPhraseSample = phraseSample;
  if (generator) {
    if (mpTrack) {
      // Binds the generator's chains to this track. While the instrument has chains,
      // AddVoiceOutput refuses voices rendered for a different track, so the latest note decides
      // which track feeds them.
      generator->SetTrack(mpTrack->Index());
    }
    if (phraseSample >= 0) {
      generator->RecordTriggeredSample(phraseSample);
      if (!autoseek) {
        generator->NoteOn(phraseSample, note, velocity, delay);
      }
    } else {
      // The keyzones are chosen now, at the note's line, even when it waits.
      const int32_t lookupNote = glide ? mLastTriggeredNote : note;
      const int32_t lookupVelocity = glide ? mLastTriggeredVelocity : velocity;
      TPlayerSampleSplitMap& map = generator->KeyzoneMap();
      if (!map.LayerRangeToPlay(kNoteOnLayer, lookupNote, lookupVelocity, start.mFirst,
                                start.mLast)) {
        // With no matching keyzone the last index lies before the first, so the loop below and the
        // one in StartNote run zero times.
        start.mLast = start.mFirst - 1;
      }
      for (int32_t n = start.mFirst; n <= start.mLast; ++n) {
        TKeyzoneRecord record;
        record.mpSample = map.FindMapping(kNoteOnLayer, lookupNote, lookupVelocity, n, record.mBaseNote,
                                          record.mMapKeyToPitch, record.mMapVelocityToVolume);
        if (record.mpSample) {
          generator->RecordTriggeredSample(record.mpSample->SampleIndex());
          if (!autoseek) {
            // The chains' devices are told here, with the delay, whether or not the voices have to
            // wait; StartNote therefore doesn't tell them again.
            generator->NoteOn(record.mpSample->SampleIndex(), note, velocity, delay);
          }
        }
      }
    }
  }
  const int32_t frames = DelayFrames(latency, delay);
  if (frames > 0) {
    // The counter lets IsBusy see the waiting note, and StartNote takes it back when the command
    // is due.
    Schedule(new TCommands::TTriggerSampleNoteOnCommand(this, start), frames, &mPendingNoteOns);
    return;
  }
  StartNote(start, false);
}

void TPlayerNoteColumn::StartNote(const TNoteStart& start, bool delayed) {
  if (delayed) {
    // Done before the returns below, so a note that finds no generator or no voice to start is
    // still counted off. The lower limit covers a counter already set to zero.
    mPendingNoteOns = std::max(0, mPendingNoteOns - 1);
    // Passing false says that the queue held something until now, so the player is told if this
    // was the last command.
    UpdateActivity(false);
  }
  TPlayerInstrumentSampleGenerator* generator = GeneratorOf(start.mInstrument);
  if (!generator) {
    return;
  }
  // The records of the note, on the stack, looked up again: a delayed note
  // finds the keyzones as they are now.
  TKeyzoneRecord records[kMaxKeyzoneRecords];
  int32_t recordCount = 0;
  if (start.mPhraseSample >= 0) {
    records[recordCount++].mpSample = generator->Sample(start.mPhraseSample);
  } else {
    const int32_t lookupNote = start.mGlide ? start.mLastTriggeredNote : start.mNote;
    const int32_t lookupVelocity = start.mGlide
                                       ? start.mLastTriggeredVelocity
                                       : TPlayerSong::VolumeToVelocity(start.mVolume * mColumnVolume);
    // Past the records' room the further keyzones stay silent: a column has
    // far fewer voices anyway, and throwing here would stop the audio.
    const int32_t last = std::min(start.mLast, start.mFirst + kMaxKeyzoneRecords - 1);
    // The cap counts from the first index: with a first of 10, the last one looked up is 137,
    // which fills the 128 records exactly.
    for (int32_t index = start.mFirst; index <= last; ++index) {
      TKeyzoneRecord& record = records[recordCount++];
      record.mpSample = generator->KeyzoneMap().FindMapping(
          kNoteOnLayer, lookupNote, lookupVelocity, index, record.mBaseNote, record.mMapKeyToPitch,
          record.mMapVelocityToVolume);
    }
  }
  const bool tickTrigger = start.mTickTrigger;
  // A retrigger repeats a note that is there: on an OFF it does nothing, and on an empty note it
  // needs a voice that still sounds or, by the newer engine rule, one still playing.
  if (tickTrigger &&
      (start.mRawNote == kPatternLineNoteOff ||
       (start.mRawNote == kPatternLineNoteEmpty &&
        !(EngineVersion() < kEngineVersionPlayingChannelRules ? HasSoundingChannels()
                                                              : HasPlayingChannels())))) {
    return;
  }
  bool glide = start.mGlide;
  // A fresh note, one with an instrument number or from a retrigger, starts without a source
  // voice. A note written without an instrument continues from a voice of the same instrument, and
  // a glide moves that voice itself.
  bool fresh = !glide && (tickTrigger || start.mRawInstrument != kPatternLineValueEmpty);
  bool takeValues = tickTrigger || start.mRawInstrument != kPatternLineValueEmpty;
  // The channel each record continues: the latest one playing its sample.
  TPlayerSampleChannel* sourceStorage[kMaxKeyzoneRecords];
  TStackList<TPlayerSampleChannel*> sources(sourceStorage, kMaxKeyzoneRecords);
  bool foundSource = false;
  for (int32_t i = 0; i < recordCount; ++i) {
    const TKeyzoneRecord& record = records[i];
    TPlayerSampleChannel* source = nullptr;
    if (glide || !fresh) {
      for (TPlayerSampleChannel& channel : mChannels) {
        // Release layers are left out, as they belong to a note that has ended. With >= the later
        // start wins, and of two voices started together the one in the higher channel.
        if (channel.IsPlayingOrReleased() && !channel.mReleaseLayer &&
            channel.mInstrument == start.mInstrument && record.mpSample &&
            channel.mSample == record.mpSample->SampleIndex() &&
            (!source || channel.mStartTime >= source->mStartTime)) {
          source = &channel;
        }
      }
    }
    foundSource = foundSource || source;
    // A null is appended too, so that entry i here belongs to record i.
    sources.Append(source);
  }
  if (glide && !foundSource) {
    // Pattern and phrase notes fall back to a normal note.
    glide = false;
    fresh = tickTrigger || start.mRawInstrument != kPatternLineValueEmpty;
    takeValues = fresh;
  }
  // The sources were looked up first because this step may fade the very voices they point to,
  // which would then no longer pass the playing test. A glide skips it, as its voices go on.
  if (!glide) {
    ApplyNewNoteAction(start.mAutoseek);
  }
  float volume = start.mVolume;
  float panning = start.mPanning;
  // A note that takes its values makes them the column's own. Otherwise the empty volume and
  // panning fields read the remembered values, which themselves stay as they are.
  if (takeValues && !glide) {
    mNoteVolume = volume;
    mNotePanning = panning;
  } else {
    if (start.mRawVolume == kPatternLineValueEmpty) volume = mNoteVolume;
    if (start.mRawPanning == kPatternLineValueEmpty) panning = mNotePanning;
  }
  int32_t offset = start.mOffset;
  // An offset of -1 means none was given. An offset of 64 is stored, and a later retrigger without
  // one starts at 64 again.
  if (offset == -1 && tickTrigger) {
    offset = mRetriggerOffset;
  } else if (offset != -1) {
    mRetriggerOffset = offset;
  }
  for (int32_t i = 0; i < recordCount; ++i) {
    const TKeyzoneRecord& record = records[i];
    TPlayerSample* sample = record.mpSample;
    // During an autoseek only samples marked for it are started; a missing or empty sample is
    // passed over while the note's other keyzones still sound.
    if (!sample || !sample->HasSampleData() || (start.mAutoseek && !sample->AutoSeeks())) {
      continue;
    }
    const int32_t muteGroup = sample->MuteGroup();
    // The group is choked across all note columns of the track, before this note's voice starts.
    // Several keyzones of one note may share a group: their equal start time keeps them from
    // silencing each other. -1 means no group.
    if (!glide && muteGroup != -1) {
      if (mpColumnPlayer && mpTrack) {
        for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
          if (TPlayerTrackColumnPlayer* player = mpTrack->NoteColumnPlayer(column)) {
            player->ChokeMuteGroup(start.mInstrument, muteGroup);
          }
        }
      } else {
        ChokeMuteGroup(start.mInstrument, muteGroup);
      }
    }
    const TPlayerSampleChannel* source = nullptr;
    if (!fresh) {
      source = sources[i];
      // Without a voice on the same sample, the last chosen channel serves if it has the same
      // instrument, else the first channel that has. Neither test asks whether that voice still
      // plays, so a finished one can pass its values on.
      if (!source) {
        const TPlayerSampleChannel& last = mChannels[mLastChannel];
        if (!last.mReleaseLayer && last.mInstrument == start.mInstrument) {
          source = &last;
        } else {
          for (const TPlayerSampleChannel& channel : mChannels) {
            if (!channel.mReleaseLayer && channel.mInstrument == start.mInstrument) {
              source = &channel;
              break;
            }
          }
        }
      }
    }
    TPlayerSampleChannel* channel = glide ? sources[i] : nullptr;
    // A glide starts no new voices: a keyzone without a playing voice is left out while the others
    // move.
    if (glide && !channel) {
      continue;
    }
    if (!channel) {
      channel = &AllocateChannel();
      // Reset comes before Bind so that nothing of the former voice is left under the new sample.
      channel->Reset();
      channel->Bind(start.mInstrument, sample->SampleIndex(), sample);
      RestartEffects();
    }
    TPlayerSampleChannelStart how;
    // The allocated channel may be the source itself; it has just been reset and has nothing left
    // to continue from.
    how.mpSource = source == channel ? nullptr : source;
    how.mNote = start.mNote;
    how.mBaseNote = record.mBaseNote;
    how.mGlide = glide;
    how.mGlideRevives = EngineVersion() >= kEngineVersionGlideRevives;
    how.mVolume = volume * mColumnVolume;
    // The offset is added and then limited: a panning of 0.75 with an offset of 0.5 gives 1.25 and
    // plays at 1.
    how.mPanning = Clamp01(panning + mColumnPanningOffset);
    how.mColumnPitch = mColumnPitch;
    how.mOffset = offset;
    how.mReverse = start.mReverse;
    how.mKeyNotMappedToPitch = !record.mMapKeyToPitch;
    how.mVelocityNotMappedToVolume = !record.mMapVelocityToVolume;
    how.mHardStart = start.mAutoseek;
    channel->Start(how, EngineTime());
  }
  UpdateActivity(false);
}

// Only the positions go back to their starting points. Depths and speeds stay, so an effect with a
// zero digit goes on with the remembered ones after a new note.
void TPlayerNoteColumnEffects::RestartEffects() {
  mArpeggioStep = 0;
  mVibratoPhase = 0.0;
  mTremoloPhase = 168.0;
  mAutoPanPhase = 0.0;
}

// Prefers the next free channel, then the quietest one that is fading, and last a sounding voice
// to steal: the oldest or the quietest, depending on the engine version. The caller resets what it
// gets, so a stolen voice ends there.
TPlayerSampleChannel& TPlayerNoteColumn::AllocateChannel() {
  const int32_t count = ChannelCount();
  const bool oldestRule = EngineVersion() >= kEngineVersionStealOldest;
  int32_t sounding = 0;
  int32_t free = -1;
  for (int32_t n = 1; n <= count; ++n) {
    // Goes round from the channel after the last chosen one and meets that one last: with 7
    // channels and a last of 5 the order is 6, 0, 1, 2, 3, 4, 5.
    const int32_t i = (mLastChannel + n) % count;
    if (mChannels[i].IsSounding()) {
      ++sounding;
    } else if (free < 0 && mChannels[i].IsFree()) {
      free = i;
    }
  }
  // Both searches start from the last chosen channel.
  const TPlayerSampleChannel& last = mChannels[mLastChannel];
  int32_t oldest = mLastChannel;
  double oldestAge = 0.0;
  int32_t quietest = mLastChannel;
  float quietestVolume = last.mVolumeTarget;
  double quietestAge = 0.0;
  int32_t bestFading = -1;
  for (int32_t n = 1; n <= count; ++n) {
    const int32_t i = (mLastChannel + n) % count;
    const TPlayerSampleChannel& channel = mChannels[i];
    if (i == free) {
      continue;
    }
    if (channel.IsSounding()) {
      if (channel.mAge > oldestAge) {
        oldest = i;
        oldestAge = channel.mAge;
      }
      // Of two equally quiet voices the older one is taken.
      if (channel.mVolumeTarget < quietestVolume ||
          (channel.mVolumeTarget == quietestVolume && channel.mAge > quietestAge)) {
        quietest = i;
        quietestVolume = channel.mVolumeTarget;
        quietestAge = channel.mAge;
      }
    } else if (channel.mState == TPlayerSampleChannel::kFading &&
               channel.mVolume < last.mVolumeTarget) {
      // A fading voice qualifies only if it is already quieter than the last chosen channel's
      // target, and of those the quietest is kept, the older one on a tie.
      const TPlayerSampleChannel* best = bestFading >= 0 ? &mChannels[bestFading] : nullptr;
      if (!best || channel.mVolume < best->mVolume ||
          (channel.mVolume == best->mVolume && channel.mAge > best->mAge)) {
        bestFading = i;
      }
    }
  }
  const int32_t victim = oldestRule ? oldest : quietest;
  // With 7 channels this begins once 6 of them sound. The victim fades in addition to the channel
  // handed out now, so it has time to end before it is needed.
  if (sounding >= count - 1) {
    // Keep one channel free for the next note.
    mChannels[victim].FadeOut(TPlayerSampleChannel::kFadeRamp);
  }
  int32_t chosen = free;
  if (chosen < 0) chosen = bestFading;
  if (chosen < 0) chosen = victim;
  // Also marks the voice that StartNote tries as a source and that MemorizeRetriggerOffset reads.
  mLastChannel = chosen;
  return mChannels[chosen];
}

// Deals with the voices of the notes before. A cut fades them all, release layers excepted;
// otherwise the sample decides: 0 fades, 1 releases, which also holds for a voice without sample
// info, and other values let the voice ring on.
void TPlayerNoteColumn::ApplyNewNoteAction(bool cut) {
  TPlayerSampleChannel* storage[kChannels];
  TStackList<TPlayerSampleChannel*> releases(storage, kChannels);
  const bool phraseActive = IsPhraseActive();
  for (TPlayerSampleChannel& channel : mChannels) {
    if (!channel.IsPlayingOrReleased() || channel.mReleaseLayer) {
      continue;
    }
    if (cut) {
      channel.FadeOut(TPlayerSampleChannel::kFadeRamp);
      continue;
    }
    const int32_t action = channel.mpSampleInfo ? channel.mpSampleInfo->NewNoteAction() : 1;
    if (channel.mState == TPlayerSampleChannel::kPlaying && action == 1 && !phraseActive) {
      // Noted before Release below changes the state, since only a voice that was still playing
      // earns a release layer. A running phrase suppresses the layers.
      releases.Append(&channel);
    }
    if (action == 0) {
      channel.FadeOut(TPlayerSampleChannel::kFadeDeclick);
    } else if (action == 1 && channel.mState == TPlayerSampleChannel::kPlaying) {
      channel.Release(TPlayerSampleChannel::kReleasedByNewNote, TPlayerSampleChannel::kFadeDeclick);
    }
  }
  // Waits until the loop is done, because the layers take channels themselves and a new one could
  // otherwise be met by the same walk.
  for (TPlayerSampleChannel* channel : releases) {
    TriggerReleaseLayer(channel->mInstrument, channel->mNote,
                        TPlayerSong::VolumeToVelocity(channel->mStartVolume),
                        TPlayerSampleChannel::kReleasedByNewNote, channel);
  }
}

// Starts a voice for each note-off keyzone that matches. It doesn't refresh the column's activity,
// so callers have to do that when they finish.
void TPlayerNoteColumn::TriggerReleaseLayer(int32_t instrument, int32_t note, int32_t velocity,
                                            int32_t state, const TPlayerSampleChannel* source) {
  TPlayerInstrumentSampleGenerator* generator = GeneratorOf(instrument);
  int32_t first = 0;
  int32_t last = -1;
  if (!generator ||
      !generator->KeyzoneMap().LayerRangeToPlay(kNoteOffLayer, note, velocity, first, last)) {
    return;
  }
  for (int32_t index = first; index <= last; ++index) {
    TKeyzoneRecord keyzone;
    TPlayerSample* sample = generator->KeyzoneMap().FindMapping(
        kNoteOffLayer, note, velocity, index, keyzone.mBaseNote, keyzone.mMapKeyToPitch,
        keyzone.mMapVelocityToVolume);
    if (!sample || !sample->HasSampleData()) {
      continue;
    }
    TPlayerSampleChannel& channel = AllocateChannel();
    channel.Reset();
    channel.Bind(instrument, sample->SampleIndex(), sample);
    TPlayerSampleChannelStart how;
    how.mpSource = source;
    how.mNote = note;
    how.mBaseNote = keyzone.mBaseNote;
    // Velocity 127 is full volume and 64 about 0.504, before the column volume scales it. The
    // panning starts from the middle, 0.5, as the caller passes none along.
    how.mVolume = float(velocity) / 127.0f * mColumnVolume;
    how.mPanning = Clamp01(mColumnPanningOffset + 0.5f);
    how.mColumnPitch = mColumnPitch;
    how.mKeyNotMappedToPitch = !keyzone.mMapKeyToPitch;
    how.mVelocityNotMappedToVolume = !keyzone.mMapVelocityToVolume;
    how.mLoopReleased = true;
    how.mReleaseLayer = true;
    channel.Start(how, EngineTime());
    // Released from the start, so no later note-off releases it again.
    channel.mState = state;
  }
}

void TPlayerNoteColumn::Release(int32_t delay, bool latency, bool noteOff) {
  const int32_t frames = DelayFrames(latency, delay);
  if (frames > 0) {
    // The queued command remembers which kind of release this is, since a one-shot sample obeys a
    // stop but not a note-off.
    TCommand* command = noteOff
                            ? static_cast<TCommand*>(new TCommands::TTriggerNoteOffCommand(this))
                            : new TCommands::TTriggerNoteStopCommand(this);
    Schedule(command, frames, &mPendingReleases);
    return;
  }
  // A call with -1 comes from a command whose time has come, so one waiting release is counted
  // off. A release that was not queued leaves the counter alone.
  if (delay == -1) {
    mPendingReleases = std::max(0, mPendingReleases - 1);
  }
  ReleaseNow(noteOff);
}

// Releases the playing voices, then starts their release layers once the walk is over, so the new
// voices aren't released along with the old ones.
void TPlayerNoteColumn::ReleaseNow(bool noteOff) {
  TPlayerSampleChannel* storage[kChannels];
  TStackList<TPlayerSampleChannel*> releases(storage, kChannels);
  const bool phraseActive = IsPhraseActive();
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.mState != TPlayerSampleChannel::kPlaying) {
      continue;
    }
    if (!phraseActive) {
      releases.Append(&channel);
    }
    // A one-shot sample plays on through a note-off, yet it was added to the list above, so its
    // release layer still sounds.
    if (!(noteOff && channel.mpSampleInfo && channel.mpSampleInfo->IsOneShot())) {
      channel.Release(TPlayerSampleChannel::kReleased, TPlayerSampleChannel::kFadeRamp);
    }
  }
  for (TPlayerSampleChannel* channel : releases) {
    // A sample index is no instrument: the voice's own one releases it.
    const int32_t instrument =
        mLastTriggeredSample ? channel->mInstrument : mLastTriggeredInstrument;
    TriggerReleaseLayer(instrument, mLastTriggeredNote, mLastTriggeredVelocity,
                        TPlayerSampleChannel::kReleased, channel);
  }
  UpdateActivity(false);
}

void TPlayerNoteColumn::ForwardNoteOff(int32_t delay) {
  if (IsAutoseeking() || !mpSong || !mpTrack) {
    return;
  }
  // The delay is raised to at least 0 because -1, which the column uses for a wait that is over,
  // is no delay to send.
  mpSong->SendTrackMidiNoteOff(mpTrack->Index(), mColumnIndex, mPhraseSlot, std::max(0, delay), 0);
  mpSong->SendTrackPluginNoteOff(mpTrack->Index(), mColumnIndex, mPhraseSlot, std::max(0, delay),
                                 0);
}

// The track's devices hear the end of the column's note; the pattern
// gives no release velocity.
void TPlayerNoteColumn::EndDeviceNote(int32_t delay) {
  if (!IsAutoseeking() && mpSong && mpTrack) {
    mpTrack->DeviceChain().NoteOff(mLastInstrument, 0, std::max(0, delay));
  }
}

// The players and devices are told first and get the delay to handle themselves; only the column's
// own voices wait in its scheduler.
void TPlayerNoteColumn::NoteOff(int32_t delay) {
  ForwardNoteOff(delay);
  EndDeviceNote(delay);
  NoteOffNow(delay, true);
}

// Leaves the column's sample voices sounding and ends the MIDI and plug-in notes alone.
void TPlayerNoteColumn::DeviceNoteOff(int32_t delay) { ForwardNoteOff(delay); }

void TPlayerNoteColumn::NoteCut(int32_t delay) {
  ForwardNoteOff(delay);
  EndDeviceNote(delay);
  CutNotes(delay, true, TPlayerSampleChannel::kFadeRamp);
}

// Unlike a release this starts no release layers, and it also fades voices that were released
// before. The fade kind travels with the queued command, so a delayed cut fades as the caller
// asked.
void TPlayerNoteColumn::CutNotes(int32_t delay, bool latency, int32_t fadeKind) {
  const int32_t frames = DelayFrames(latency, delay);
  if (frames > 0) {
    Schedule(new TCommands::TTriggerNoteCutCommand(this, fadeKind), frames, &mPendingReleases);
    return;
  }
  if (delay == -1) {
    mPendingReleases = std::max(0, mPendingReleases - 1);
  }
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.IsPlayingOrReleased()) {
      channel.FadeOut(fadeKind);
    }
  }
  UpdateActivity(false);
}

void TPlayerNoteColumn::MemorizeRetriggerOffset(int32_t delay) {
  if (const int32_t frames = DelayFrames(false, delay); frames > 0) {
    Schedule(new TCommands::TProcessMemorizeRetriggerOffsetCommand(this), frames);
    return;
  }
  // Where the last chosen voice plays now, in 1/256 of its sample.
  const TPlayerSampleChannel& channel = mChannels[mLastChannel];
  // A channel that no longer sounds counts as having no frames, which sets the memory to 0, the
  // start of the sample.
  const int64_t frames = channel.IsSounding() ? channel.Playback().mNumFrames : 0;
  // Frame 22050 of 88200 gives 64. The limit of 255 covers a position at the very end, which would
  // come out as 256.
  mRetriggerOffset =
      frames > 0 ? int32_t(std::min<int64_t>(255, channel.PositionFrame() * 256 / frames)) : 0;
}

// The channel messages go to the track's MIDI and plug-in players, except
// during an autoseek; while the column player runs a phrase they are the
// phrase instrument's.
// Channel messages of phrase sub-columns reach the track's instrument
// players only: the instrument's own inputs follow the pattern's column.
bool TPlayerNoteColumn::ForwardsMessages(int32_t& instrument) const {
  if (IsAutoseeking() || !mpSong || !mpTrack) {
    return false;
  }
  if (mpColumnPlayer && mpColumnPlayer->PhrasePlaying()) {
    instrument = mpColumnPlayer->PhraseInstrument();
  }
  return true;
}

void TPlayerNoteColumn::Aftertouch(int32_t instrument, int32_t note, int32_t value, int32_t delay) {
  if (!ForwardsMessages(instrument)) return;
  // The column volume scales the pressure: 100 at a volume of 0.5 becomes 50. The upper limit
  // keeps a volume above 1 from pushing it past 127.
  const int32_t scaled = std::min(127, int32_t(std::lround(value * mColumnVolume)));
  mpSong->SendTrackMidiAftertouch(instrument, mpTrack->Index(), mColumnIndex, note, scaled);
  mpSong->SendTrackPluginAftertouch(instrument, mpTrack->Index(), mColumnIndex, note, scaled);
  // Only the track's devices are given the delay here; the two sends above have no parameter for
  // it.
  mpTrack->DeviceChain().ForEachDevice(
      [&](TDspDevice& device) { device.Aftertouch(instrument, scaled, delay); });
}

void TPlayerNoteColumn::Controller(int32_t instrument, int32_t number, int32_t value,
                                   int32_t delay) {
  if (!ForwardsMessages(instrument)) return;
  mpSong->SendTrackMidiController(instrument, mpTrack->Index(), number, value);
  mpSong->SendTrackPluginController(instrument, mpTrack->Index(), number, value);
  mpSong->SendInstrumentController(instrument, mpTrack->Index(), mColumnIndex, mPhraseSlot, number,
                                   value, delay, 0);
}

void TPlayerNoteColumn::ChannelPressure(int32_t instrument, int32_t value, int32_t delay) {
  if (!ForwardsMessages(instrument)) return;
  const int32_t scaled = std::min(127, int32_t(std::lround(value * mColumnVolume)));
  mpSong->SendTrackMidiChannelPressure(instrument, mpTrack->Index(), scaled);
  mpSong->SendTrackPluginChannelPressure(instrument, mpTrack->Index(), scaled);
  mpSong->SendInstrumentChannelPressure(instrument, mPhraseSlot, scaled, delay);
}

void TPlayerNoteColumn::PitchBend(int32_t instrument, int32_t high, int32_t low, int32_t delay) {
  if (!ForwardsMessages(instrument)) return;
  // The track sends take the low part first, while the instrument send below takes the high part
  // first.
  mpSong->SendTrackMidiPitchBend(instrument, mpTrack->Index(), low, high);
  mpSong->SendTrackPluginPitchBend(instrument, mpTrack->Index(), low, high);
  mpSong->SendInstrumentPitchBend(instrument, mPhraseSlot, high, low, delay);
}

void TPlayerNoteColumn::ProgramChange(int32_t instrument, int32_t program, int32_t delay) {
  if (!ForwardsMessages(instrument)) return;
  mpSong->SendTrackMidiProgramChange(instrument, mpTrack->Index(), program);
  mpSong->SendTrackPluginProgramChange(instrument, mpTrack->Index(), program);
}

// ---- column values

void TPlayerNoteColumn::ApplyVolumes(int32_t fadeKind, bool soundingOnly) {
  for (TPlayerSampleChannel& channel : mChannels) {
    // Values that are set reach playing and released voices; the slides and the slicer ask for
    // sounding ones instead.
    if (soundingOnly ? channel.IsSounding() : channel.IsPlayingOrReleased()) {
      channel.SetVolume(mColumnVolume * mNoteVolume, fadeKind);
    }
  }
}

void TPlayerNoteColumn::ApplyPanning(bool soundingOnly) {
  for (TPlayerSampleChannel& channel : mChannels) {
    if (soundingOnly ? channel.IsSounding() : channel.IsPlayingOrReleased()) {
      channel.SetPanning(Clamp01(mColumnPanningOffset + mNotePanning));
    }
  }
}

// The column volume is a factor beside the note volume: a note at 0.8 under a column at 0.5 plays
// at 0.4. It is stored too, so notes started later take it.
void TPlayerNoteColumn::SetColumnVolumeNow(float volume) {
  mColumnVolume = volume;
  ApplyVolumes(TPlayerSampleChannel::kFadeRamp, false);
}

void TPlayerNoteColumn::SetColumnPanningNow(float offset) {
  mColumnPanningOffset = offset;
  ApplyPanning(false);
}

void TPlayerNoteColumn::SetColumnPitch(double semitones) {
  // Stored as well as passed on, since a new voice gets the column pitch from here when it starts.
  mColumnPitch = semitones;
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.IsPlayingOrReleased()) {
      channel.SetColumnPitch(semitones);
    }
  }
}

// ---- effect step rules

float TPlayerNoteColumnEffects::ColumnSlideStep(int32_t amount, bool down, int32_t tick,
                                                bool spread) const {
  if (amount == 0) return 0.0f;
  const float sign = down ? -1.0f : 1.0f;
  const int32_t tpl = TicksPerLine();
  // The older engines move by about 1/256 per unit on each call, so the distance per line grows
  // with the number of ticks.
  if (EngineVersion() < kEngineVersionTickScaledEffects) return sign * float(amount) * 0.0039062f;
  // Spread over all ticks: an amount of 4 at 12 ticks per line gives about 0.0208 a tick, 0.25
  // over the line.
  if (spread) return sign * float(amount) * 0.0625f / float(std::max(1, tpl));
  // Not spread, tick 0 stands still and the rest share the same distance: the amount of 4 gives
  // about 0.0227 on each of 11 ticks, again 0.25. With one tick per line, tick 0 has to carry it
  // all.
  if (tick > 0 || tpl == 1) return sign * float(amount) * 0.0625f / float(std::max(1, tpl - 1));
  return 0.0f;
}

float TPlayerNoteColumnEffects::VolumeSlideStep(int32_t value, bool down, int32_t tick,
                                                bool spread) const {
  if (value == 0) return 0.0f;
  const float sign = down ? -1.0f : 1.0f;
  const int32_t tpl = TicksPerLine();
  // Older engines divide by 255 and move on tick 0 as well, so a value of 255 covers the full
  // range in one line.
  if (EngineVersion() < kEngineVersionTickScaledEffects)
    return sign * float(value) / 255.0f / float(tpl);
  if (spread) return sign * float(value) / 256.0f / float(std::max(1, tpl));
  // A value of 128 moves by half the range in a line: at 12 ticks, about 0.0455 on each tick after
  // the first.
  if (tick > 0 || tpl == 1) return sign * float(value) / 256.0f / float(std::max(1, tpl - 1));
  return 0.0f;
}

double TPlayerNoteColumnEffects::ColumnPitchStep(int32_t amount, bool down, int32_t tick,
                                                 bool spread) const {
  if (amount == 0) return 0.0;
  const double sign = down ? -1.0 : 1.0;
  const int32_t tpl = TicksPerLine();
  // Compatibility mode ignores the ticks per line: an amount of 3 moves by 0.25 at each call, so
  // lines with more ticks slide further.
  if (PitchCompatibility()) return sign * amount / 12.0;
  // The same amount of 3 at 12 ticks gives 0.25 a tick when spread, or about 0.273 on the 11 ticks
  // after the first, 3 over the line either way.
  if (spread) return sign * amount / double(std::max(1, tpl));
  if (tick > 0 || tpl == 1) return sign * amount / double(std::max(1, tpl - 1));
  return 0.0;
}

double TPlayerNoteColumnEffects::PitchStep(int32_t value, bool down, int32_t tick,
                                           bool spread) const {
  if (value == 0) return 0.0;
  const double sign = down ? -1.0 : 1.0;
  const int32_t tpl = TicksPerLine();
  if (PitchCompatibility()) return sign * value / 255.0 * 12.0;
  // A value of 16 makes 1.0 per line: at 12 ticks that is about 0.083 a tick when spread, and
  // about 0.091 from tick 1 on when not.
  if (tick > 0 || spread || tpl == 1) {
    return sign * value / double(std::max(1, spread ? tpl : tpl - 1)) * 0.0625;
  }
  return 0.0;
}

double TPlayerNoteColumnEffects::ColumnGlideStep(int32_t amount) const {
  if (amount == 0) return 0.0;
  // No tick is asked for, so the glide also moves on tick 0: an amount of 6 at 12 ticks gives 0.5
  // each time. In compatibility mode 15 gives 1.0 per call.
  return PitchCompatibility() ? amount / 15.0 : amount / double(std::max(1, TicksPerLine()));
}

double TPlayerNoteColumnEffects::GlideStep(int32_t value) const {
  if (value == 0) return 0.0;
  // A value of 96 at 12 ticks per line moves by 0.5 a tick, 6 over the line.
  return PitchCompatibility() ? value / 255.0
                              : value / double(std::max(1, TicksPerLine())) * 0.0625;
}

// 2^22 per unit of the value: the slide and glide of the old engines;
// 2^25 for a glide in pitch compatibility mode.
double TPlayerNoteColumnEffects::PitchSlideStepUnits(int32_t value, bool down) const {
  // Zero tells the caller that this rule doesn't apply and that PitchStep has to be used.
  // Compatibility mode is left out here although GlideStepUnits has a rate for it.
  if (PitchCompatibility() || EngineVersion() >= kEngineVersionTickScaledEffects) return 0.0;
  return (down ? -1.0 : 1.0) * double(value) * double(int64_t(1) << 22);
}

double TPlayerNoteColumnEffects::GlideStepUnits(int32_t value) const {
  if (PitchCompatibility()) return double(value) * double(int64_t(1) << 25);
  if (EngineVersion() < kEngineVersionTickScaledEffects)
    return double(value) * double(int64_t(1) << 22);
  return 0.0;
}

int32_t TPlayerNoteColumnEffects::ArpeggioStep(int32_t value, int32_t tick) {
  // The value 0x37 gives the steps 0, 3 and 7.
  const int32_t steps[3] = {0, (value >> 4) & 0xF, value & 0xF};
  const int32_t result = steps[mArpeggioStep % 3];
  // The step is read before it moves on. Above 8 ticks per line it moves on even ticks only, so at
  // 12 ticks 0x37 plays 0, 3, 3, 7, 7, 0, 0 on ticks 0 to 6.
  if (EngineVersion() < kEngineVersionTickScaledEffects || TicksPerLine() <= 8 || tick % 2 == 0) {
    mArpeggioStep = (mArpeggioStep + 1) % 3;
  }
  return result;
}

namespace {

// A non-zero y sets the depth, a non-zero x the speed (x times 3).
void TakeDepthAndSpeed(int32_t value, int32_t& depth, int32_t& speed) {
  if ((value & 0xF) != 0) depth = value & 0xF;
  if ((value >> 4) != 0) speed = ((value >> 4) & 0xF) * 3;
}

}  // namespace

double TPlayerNoteColumnEffects::VibratoValue(int32_t value) {
  // Zero digits keep the earlier setting: 0x42 sets a depth of 2 and a speed of 12, and a
  // following 0x40 leaves the depth at 2.
  TakeDepthAndSpeed(value, mVibratoDepth, mVibratoSpeed);
  // The phase is read before it advances, so the first tick after a new note has no offset. A
  // depth of 8 swings between -1 and +1.
  const double result = mVibratoDepth * WaveTable(int32_t(mVibratoPhase)) * 0.125;
  // Makes the wave's speed independent of the ticks: a speed of 12 advances by 12 at 6 ticks per
  // line and by 6 at 12 ticks, 72 a line in both. Older engines advance by the full speed each
  // tick.
  const double k = EngineVersion() >= kEngineVersionTickScaledEffects ? 6.0 / TicksPerLine() : 1.0;
  mVibratoPhase = std::fmod(mVibratoPhase + mVibratoSpeed * k, double(kWaveTableSize));
  return result;
}

float TPlayerNoteColumnEffects::TremoloValue(int32_t value, float noteVolume) {
  TakeDepthAndSpeed(value, mTremoloDepth, mTremoloSpeed);
  // The second term shifts the wave so that it only lowers the volume: the result runs from 0 down
  // to -noteVolume * depth / 15. A note at 0.8 with a depth of 15 gets between 0 and -0.8, which
  // is silence at the lowest point.
  const float result =
      float(mTremoloDepth) / 15.0f * noteVolume * 0.5f * float(WaveTable(int32_t(mTremoloPhase))) -
      noteVolume * 0.5f * float(mTremoloDepth) / 15.0f;
  mTremoloPhase =
      std::fmod(mTremoloPhase + mTremoloSpeed * 6.0 / TicksPerLine(), double(kWaveTableSize));
  return result;
}

float TPlayerNoteColumnEffects::AutoPanValue(int32_t value, float notePanning) {
  TakeDepthAndSpeed(value, mAutoPanDepth, mAutoPanSpeed);
  // The swing is bounded by the distance to the nearer side. With a depth of 15 a note at 0.5
  // moves by up to 0.5 and one at 0.75 by up to 0.25, while a note fully at one side doesn't move.
  const float result = float(mAutoPanDepth) * std::min(notePanning, 1.0f - notePanning) *
                       0.06666667f * float(WaveTable(int32_t(mAutoPanPhase)));
  mAutoPanPhase =
      std::fmod(mAutoPanPhase + mAutoPanSpeed * 6.0 / TicksPerLine(), double(kWaveTableSize));
  return result;
}

// ---- effects

#define VELMORA_DELAY_EFFECT(Command, ...)                                     \
  if (const int32_t frames = DelayFrames(false, delay); frames > 0) {          \
    Schedule(new TCommands::Command(this __VA_OPT__(, ) __VA_ARGS__), frames); \
    return;                                                                    \
  }

void TPlayerNoteColumn::ModulationReset(int32_t delay) {
  // A positive frame count queues the effect with its arguments and ends the call. Because the
  // count includes the place within the block, even an effect with no delay may be queued. The
  // false in the macro leaves the latency compensation out.
  VELMORA_DELAY_EFFECT(TProcessModulationResetCommand)
  if (!mModulating) return;
  // The arpeggio, vibrato, tremolo and auto pan set this flag. They don't write to mNoteVolume or
  // mNotePanning, so the plain values can be restored from there once the effect stops.
  mModulating = 0;
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.IsSounding()) {
      channel.ClearEffectPitch();
      channel.SetVolume(mColumnVolume * mNoteVolume, TPlayerSampleChannel::kFadeRamp);
      channel.SetPanning(Clamp01(mColumnPanningOffset + mNotePanning));
    }
  }
}

// Changes the note's volume, despite the name; mColumnVolume remains a separate factor, set by
// SetColumnVolumeNow.
void TPlayerNoteColumn::SetColumnVolume(float volume, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessSetColumnVolumeCommand, volume)
  mNoteVolume = volume;
  ApplyVolumes(TPlayerSampleChannel::kFadeRamp, false);
}

void TPlayerNoteColumn::SetColumnPanning(float panning, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessSetColumnPanningCommand, panning)
  mNotePanning = panning;
  ApplyPanning(false);
}

void TPlayerNoteColumn::ColumnVolumeRestart(int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessColumnVolumeRestartCommand)
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.IsPlayingOrReleased()) {
      // The voices play at the column volume alone, as if the note volume were 1. mNoteVolume
      // isn't changed, so the next slide starts from the old value.
      channel.SetVolume(mColumnVolume, TPlayerSampleChannel::kFadeRamp);
    }
  }
}

void TPlayerNoteColumn::ColumnVolumeSlide(int32_t amount, int32_t tick, bool down, bool spread,
                                          int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessColumnVolumeSlideCommand, amount, tick, down, spread)
  mNoteVolume = Clamp01(mNoteVolume + ColumnSlideStep(amount, down, tick, spread));
  // The sum is kept in mNoteVolume and limited there, so a slide that has reached 1 turns back at
  // once when its direction changes.
  ApplyVolumes(TPlayerSampleChannel::kFadeRamp, true);
}

void TPlayerNoteColumn::ColumnPanningSlide(int32_t amount, int32_t tick, bool down, bool spread,
                                           int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessColumnPanningSlideCommand, amount, tick, down, spread)
  mNotePanning = Clamp01(mNotePanning + ColumnSlideStep(amount, down, tick, spread));
  ApplyPanning(true);
}

void TPlayerNoteColumn::ColumnPitchSlide(int32_t amount, int32_t tick, bool down, bool spread,
                                         int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessColumnPitchSlideCommand, amount, tick, down, spread)
  const double step = ColumnPitchStep(amount, down, tick, spread);
  // Pitch has no column value like mNoteVolume: each voice moves from its own pitch, and voices
  // started at different notes keep their distance.
  for (TPlayerSampleChannel& channel : mChannels) {
    if (UsesPitchRule(channel)) channel.MovePitch(step);
  }
}

void TPlayerNoteColumn::ColumnPitchGlide(int32_t amount, int32_t tick, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessColumnPitchGlideCommand, amount, tick)
  const bool jump = EngineVersion() >= kEngineVersionGlideJump && amount >= 15;
  // This step applies when the jump doesn't: from the engine version tested above, an amount of 15
  // goes straight to the target.
  const double step = ColumnGlideStep(amount);
  for (TPlayerSampleChannel& channel : mChannels) {
    if (UsesPitchRule(channel)) channel.GlideTowardTarget(step, jump);
  }
}

void TPlayerNoteColumn::Arpeggio(int32_t value, int32_t tick, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessArpeggioCommand, value, tick)
  mModulating = 1;
  // Asked once, before the loop, because each call may advance the arpeggio; asking per channel
  // would give the voices of one chord different steps.
  const int32_t step = ArpeggioStep(value, tick);
  for (TPlayerSampleChannel& channel : mChannels) {
    if (UsesPitchRule(channel)) channel.SetEffectPitch(step);
  }
}

void TPlayerNoteColumn::PitchSlide(int32_t value, int32_t tick, bool down, bool spread,
                                   int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessPitchSlideCommand, value, tick, down, spread)
  // Nothing moves; the steps are not rounded again either.
  if (value == 0) return;
  // A non-zero result means that the older engines' rule applies, which moves the sample step
  // itself instead of the pitch. This is why a value of 0 had to be dealt with first.
  if (const double units = PitchSlideStepUnits(value, down); units != 0.0) {
    for (TPlayerSampleChannel& channel : mChannels) {
      if (UsesPitchRule(channel)) channel.MoveBaseStep(units);
    }
    return;
  }
  const double step = PitchStep(value, down, tick, spread);
  for (TPlayerSampleChannel& channel : mChannels) {
    if (UsesPitchRule(channel)) channel.MovePitch(step);
  }
}

void TPlayerNoteColumn::PitchGlide(int32_t value, int32_t tick, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessPitchGlideCommand, value, tick)
  if (value == 0) return;
  // The step rule has no jump: a full value is one more step.
  if (const double units = GlideStepUnits(value); units != 0.0) {
    for (TPlayerSampleChannel& channel : mChannels) {
      if (UsesPitchRule(channel)) channel.GlideBaseStep(units);
    }
    return;
  }
  // Only the full value jumps to the target: 254 still moves by its step.
  const bool jump = EngineVersion() >= kEngineVersionGlideJump && value == 255;
  const double step = GlideStep(value);
  for (TPlayerSampleChannel& channel : mChannels) {
    if (UsesPitchRule(channel)) channel.GlideTowardTarget(step, jump);
  }
}

// Tick 0 sets the given volume, and from tick y on the high digit sets the level. A value of 0x84
// leaves ticks 1 to 3 alone and goes to 8/15, about 0.533, from tick 4. With y at 0, tick 0 still
// sounds at the given volume and the drop comes on tick 1.
void TPlayerNoteColumn::VolumeSlicer(int32_t value, int32_t tick, float volume, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessVolumeSlicerCommand, value, tick, volume)
  if (tick == 0) {
    mNoteVolume = Clamp01(volume);
  } else if (tick >= (value & 0xF)) {
    mNoteVolume = Clamp01(float((value >> 4) & 0xF) / 15.0f);
  } else {
    return;
  }
  ApplyVolumes(TPlayerSampleChannel::kFadeSlicer, true);
}

void TPlayerNoteColumn::VolumeSlide(int32_t value, int32_t tick, bool down, bool spread,
                                    int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessVolumeSlideCommand, value, tick, down, spread)
  mNoteVolume = Clamp01(mNoteVolume + VolumeSlideStep(value, down, tick, spread));
  ApplyVolumes(TPlayerSampleChannel::kFadeRamp, true);
}

void TPlayerNoteColumn::Vibrato(int32_t value, int32_t tick, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessVibratoCommand, value, tick)
  mModulating = 1;
  // Also taken once per tick for all voices, as the call moves the phase on.
  const double offset = VibratoValue(value);
  for (TPlayerSampleChannel& channel : mChannels) {
    if (UsesPitchRule(channel)) channel.SetEffectPitch(offset);
  }
}

void TPlayerNoteColumn::Tremolo(int32_t value, int32_t tick, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessTremoloCommand, value, tick)
  mModulating = 1;
  // The note's part is limited to 0..1 before the column volume scales it, so the tremolo's depth
  // keeps its proportion at any column volume.
  const float volume = mColumnVolume * Clamp01(mNoteVolume + TremoloValue(value, mNoteVolume));
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.IsPlayingOrReleased()) channel.SetVolume(volume, TPlayerSampleChannel::kFadeRamp);
  }
}

void TPlayerNoteColumn::AutoPan(int32_t value, int32_t tick, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessAutoPanCommand, value, tick)
  mModulating = 1;
  // The note's own panning is limited first and the column offset added after, so the offset
  // shifts a finished value, which is then limited again.
  const float panning =
      Clamp01(mColumnPanningOffset + Clamp01(mNotePanning + AutoPanValue(value, mNotePanning)));
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.IsPlayingOrReleased()) channel.SetPanning(panning);
  }
}

void TPlayerNoteColumn::SetEnvelopePos(int32_t value, int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessSetEnvelopePosCommand, value)
  // Envelope positions come with the modulation stage.
}

void TPlayerNoteColumn::SetPlayingDirectionAndOffset(int32_t direction, int32_t offset,
                                                     int32_t delay) {
  VELMORA_DELAY_EFFECT(TProcessSetPlayingDirectionAndOffsetCommand, direction, offset)
  for (TPlayerSampleChannel& channel : mChannels) {
    if (UsesPitchRule(channel)) channel.SetDirectionAndOffset(direction == 1, offset);
  }
}

#undef VELMORA_DELAY_EFFECT

// ---- whole-column operations

void TPlayerNoteColumn::KillAll() {
  // Waiting notes go first, or one of them could start a voice after the column was silenced.
  // Queued releases and effects stay.
  ClearScheduledNoteOns();
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.IsSounding()) channel.FadeOut(TPlayerSampleChannel::kFadeRamp);
  }
}

void TPlayerNoteColumn::Reset() {
  // Read before the queue is emptied, so UpdateActivity can tell that it went from filled to
  // empty.
  const bool wasEmpty = mScheduler.IsEmpty();
  for (TPlayerSampleChannel& channel : mChannels) channel.Reset();
  mScheduler.Clear();
  mPendingNoteOns = 0;
  mPendingReleases = 0;
  UpdateActivity(wasEmpty);
}

void TPlayerNoteColumn::Renew() {
  // Unbinds the column first, which is what keeps the steps below from reaching a player.
  Initialize(nullptr, nullptr, nullptr, -1, -1);
  // Renewing a channel resets it; unbound, no player hears of the change.
  for (TPlayerSampleChannel& channel : mChannels) channel.Renew();
  mScheduler.Clear();
  // Assigning fresh base parts sets their fields back to the defaults in one step, so a field
  // added to either base is covered without a change here.
  static_cast<TPlayerNoteColumnState&>(*this) = TPlayerNoteColumnState();
  static_cast<TPlayerNoteColumnEffects&>(*this) = TPlayerNoteColumnEffects();
}

void TPlayerNoteColumn::ChokeMuteGroup(int32_t instrument, int32_t muteGroup) {
  const int64_t now = EngineTime();
  for (TPlayerSampleChannel& channel : mChannels) {
    // A voice that started at this very time belongs to the note that is choking the others, so it
    // is spared.
    if (channel.IsSounding() && channel.mInstrument == instrument && channel.mpSampleInfo &&
        channel.mpSampleInfo->MuteGroup() == muteGroup && channel.mStartTime != now) {
      channel.FadeOut(TPlayerSampleChannel::kFadeRamp);
    }
  }
}

// Resets the voices instead of fading them, so that on return none of them names the sample by its
// index any more. Fading voices count as well, as the test leaves out only free channels.
void TPlayerNoteColumn::StopSample(int32_t instrument, int32_t sample) {
  for (TPlayerSampleChannel& channel : mChannels) {
    if (!channel.IsFree() && channel.mInstrument == instrument && channel.mSample == sample) {
      channel.Reset();
    }
  }
  UpdateActivity(false);
}

void TPlayerNoteColumn::StopInstrument(int32_t instrument) {
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.mInstrument == instrument) {
      channel.Reset();
      channel.mInstrument = 0;
    }
  }
  // A waiting note carries its instrument number, which would be wrong after the change, so such
  // notes are dropped here and in the two methods below.
  ClearScheduledNoteOns();
}

void TPlayerNoteColumn::RenumberInstrument(int32_t from, int32_t to) {
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.mInstrument == from) channel.mInstrument = to;
  }
  ClearScheduledNoteOns();
}

void TPlayerNoteColumn::SwapInstruments(int32_t a, int32_t b) {
  for (TPlayerSampleChannel& channel : mChannels) {
    // The else matters: a voice just moved from a to b must not be moved back by the second test.
    if (channel.mInstrument == a) {
      channel.mInstrument = b;
    } else if (channel.mInstrument == b) {
      channel.mInstrument = a;
    }
  }
  ClearScheduledNoteOns();
}

// Takes out the waiting notes alone; releases and effects stay queued, and so does the count of
// pending releases.
void TPlayerNoteColumn::ClearScheduledNoteOns() {
  const bool wasEmpty = mScheduler.IsEmpty();
  TCommands::TNoteOnCommandMatch match;
  mScheduler.RemoveMatching(match);
  mPendingNoteOns = 0;
  UpdateActivity(wasEmpty);
}

void TPlayerNoteColumn::ClearScheduledCommands() {
  const bool wasEmpty = mScheduler.IsEmpty();
  mScheduler.Clear();
  mPendingNoteOns = 0;
  mPendingReleases = 0;
  UpdateActivity(wasEmpty);
}

bool TPlayerNoteColumn::Render(const TResampler* resampler, float* left, float* right,
                               int32_t frames, float* scratchLeft, float* scratchRight,
                               TPlayerVoiceFilterLanes* lanes) {
  const bool wasEmpty = mScheduler.IsEmpty();
  // Without a resampler and all four buffers nothing is mixed, but the voices still advance, so
  // they are in the right place when output returns.
  const bool sounds = resampler && left && right && scratchLeft && scratchRight;
  bool audio = false;
  int32_t done = 0;
  while (done < frames) {
    // Commands may reach the waiting voices.
    if (lanes && !mScheduler.IsEmpty()) lanes->Run();
    // Process runs what is due and answers how far the voices may go until the next command: with
    // one at frame 100 of a 256-frame block the loop renders 100 frames, then 156.
    const int32_t piece = mScheduler.Process(frames - done);
    // Tested after Process, because a command run there may have started the column's first voice.
    if (mSounding) {
      ForEachBusyChannel([&](TPlayerSampleChannel& channel) {
        if (!sounds) {
          // Asked before the channel advances, as the voice may end within this piece and would
          // then not be counted.
          audio = audio || channel.IsSounding();
          channel.Render(piece);
        } else if (channel.Render(resampler, left + done, right + done, piece, done,
                                  scratchLeft + done, scratchRight + done, lanes)) {
          audio = true;
        }
      });
    }
    done += piece;
  }
  // A voice may have ended and the queue may have run empty during the block, and this is where
  // the column player learns of it.
  UpdateBusyActivity(wasEmpty);
  return audio;
}

// Walks the block in the same pieces as Render, so that queued notes and effects take hold at
// their exact frames, but moves the voices on without any output.
void TPlayerNoteColumn::AdvanceSilently(int32_t frames) {
  const bool wasEmpty = mScheduler.IsEmpty();
  int32_t done = 0;
  while (done < frames) {
    const int32_t piece = mScheduler.Process(frames - done);
    ForEachBusyChannel([piece](TPlayerSampleChannel& channel) { channel.SeekAdvance(piece); });
    done += piece;
  }
  UpdateBusyActivity(wasEmpty);
}

// ---- queries

bool TPlayerNoteColumn::IsInstrumentPlaying(int32_t instrument) const {
  return PlayingNote(instrument) >= 0;
}

int32_t TPlayerNoteColumn::PlayingNote(int32_t instrument) const {
  // Released and fading voices don't count. With several playing voices of the instrument, the
  // lowest channel answers.
  for (const TPlayerSampleChannel& channel : mChannels) {
    if (channel.mState == TPlayerSampleChannel::kPlaying && channel.mInstrument == instrument) {
      return channel.mNote;
    }
  }
  return -1;
}

int32_t TPlayerNoteColumn::PlayingVelocity(int32_t instrument) const {
  for (const TPlayerSampleChannel& channel : mChannels) {
    if (channel.mState == TPlayerSampleChannel::kPlaying && channel.mInstrument == instrument) {
      // The fraction is dropped: a start volume of 0.5 gives 63. A volume above 1 is reported as
      // 127.
      return std::min(127, int32_t(channel.mStartVolume * 127.0f));
    }
  }
  return -1;
}

bool TPlayerNoteColumn::HasSoundingChannels() const {
  return std::any_of(std::begin(mChannels), std::end(mChannels),
                     [](const TPlayerSampleChannel& c) { return c.IsSounding(); });
}

bool TPlayerNoteColumn::HasPlayingChannels() const {
  return std::any_of(std::begin(mChannels), std::end(mChannels), [](const TPlayerSampleChannel& c) {
    return c.mState == TPlayerSampleChannel::kPlaying;
  });
}

bool TPlayerNoteColumn::HasPlayingOrReleasedChannels() const {
  return std::any_of(std::begin(mChannels), std::end(mChannels),
                     [](const TPlayerSampleChannel& c) { return c.IsPlayingOrReleased(); });
}

bool TPlayerNoteColumn::IsBusy() const {
  // Playing voices with a release already queued don't keep the column busy, since their end is
  // settled; a waiting note does in any case.
  return (HasPlayingChannels() && mPendingReleases == 0) || mPendingNoteOns > 0;
}

bool TPlayerNoteColumn::IsSamplePlaying(int32_t instrument, int32_t sample) const {
  return std::any_of(std::begin(mChannels), std::end(mChannels),
                     [&](const TPlayerSampleChannel& c) {
                       return c.IsSounding() && c.mInstrument == instrument && c.mSample == sample;
                     });
}

int32_t TPlayerNoteColumn::ActiveChannelCount() const {
  return int32_t(std::count_if(std::begin(mChannels), std::end(mChannels),
                               [](const TPlayerSampleChannel& c) { return c.IsSounding(); }));
}

// ---- previews, refreshes and the autoseek's block end

void TPlayerNoteColumn::TriggerSamplePreview(int32_t note, int32_t instrument, int32_t sample,
                                             float volume, float panning, int64_t startPosition,
                                             bool loopReleased, bool directOutput, int32_t delay,
                                             bool latency) {
  TPreviewStart start;
  start.mNote = note;
  start.mInstrument = instrument;
  start.mSample = sample;
  start.mVolume = volume;
  start.mPanning = panning;
  start.mStartPosition = startPosition;
  start.mLoopReleased = loopReleased;
  start.mDirectOutput = directOutput;
  if (const int32_t frames = DelayFrames(latency, delay); frames > 0) {
    // A waiting preview is counted among the pending notes, and StartPreview counts it off.
    Schedule(new TCommands::TTriggerSamplePreviewEvent(this, start), frames, &mPendingNoteOns);
    return;
  }
  StartPreview(start, false);
}

void TPlayerNoteColumn::StartPreview(const TPreviewStart& start, bool delayed) {
  if (delayed) {
    mPendingNoteOns = std::max(0, mPendingNoteOns - 1);
  }
  TPlayerInstrumentSampleGenerator* generator = GeneratorOf(start.mInstrument);
  TPlayerSample* sample = generator ? generator->Sample(start.mSample) : nullptr;
  if (!sample || !sample->HasSampleData() || start.mNote < 0 || start.mNote > 119) {
    // A refused preview still needs the update: its command has left the queue, and it may have
    // been the last thing that kept the column active.
    UpdateActivity(false);
    return;
  }
  // A direct preview bypasses the sample's effect chain: its generator
  // neither takes the track nor hears the note.
  if (!start.mDirectOutput) {
    if (mpTrack) {
      generator->SetTrack(mpTrack->Index());
    }
    generator->RecordTriggeredSample(start.mSample);
    // The delay is 0 because any waiting is over by now. StartNote differs here, as its devices
    // were told at the note's line.
    generator->NoteOn(start.mSample, start.mNote,
                      TPlayerSong::VolumeToVelocity(start.mVolume * mColumnVolume), 0);
  }
  // A preview neither applies the new note action nor chokes mute groups, so it joins the voices
  // already there, unless it has to steal a channel.
  TPlayerSampleChannel& channel = AllocateChannel();
  channel.Reset();
  channel.Bind(start.mInstrument, start.mSample, sample);
  TPlayerSampleChannelStart how;
  how.mNote = start.mNote;
  how.mVolume = start.mVolume * mColumnVolume;
  how.mPanning = Clamp01(start.mPanning + mColumnPanningOffset);
  how.mColumnPitch = mColumnPitch;
  how.mLoopReleased = start.mLoopReleased;
  how.mNoteRelativeToC4 = true;
  how.mDirectOutput = start.mDirectOutput;
  channel.Start(how, EngineTime());
  // Set after Start, so that the caller's position, forward playback, volume and panning replace
  // whatever Start made of the sample's own settings.
  channel.SetPosition(start.mStartPosition);
  channel.SetDirection(false);
  channel.SetVolume(how.mVolume);
  channel.SetPanning(how.mPanning);
  UpdateActivity(false);
}

// Binds the voices of one sample, or of all the instrument's samples when the index is -1, to the
// sample as it is now. The pitch is worked out again only on request.
void TPlayerNoteColumn::RefreshSample(int32_t instrument, int32_t sample, bool repitch) {
  TPlayerInstrumentSampleGenerator* generator = GeneratorOf(instrument);
  for (TPlayerSampleChannel& channel : mChannels) {
    if (channel.IsFree() || channel.mInstrument != instrument ||
        (sample != -1 && channel.mSample != sample)) {
      continue;
    }
    TPlayerSample* info = generator ? generator->Sample(channel.mSample) : nullptr;
    // A voice whose sample is gone or has no frames left has nothing to read, so it ends at once
    // without a fade.
    if (!info || !info->HasSampleData()) {
      channel.Reset();
      continue;
    }
    channel.Bind(channel.mInstrument, channel.mSample, info);
    if (repitch) {
      channel.Repitch();
    }
  }
  UpdateActivity(false);
}

void TPlayerNoteColumn::RefreshAllChannels() {
  for (const TPlayerSampleChannel& channel : mChannels) {
    if (channel.IsSounding()) {
      RefreshSample(channel.mInstrument, channel.mSample, true);
    }
  }
}

void TPlayerNoteColumn::RefreshBeatSyncedChannels() {
  for (const TPlayerSampleChannel& channel : mChannels) {
    // A voice without beat sync doesn't set off a refresh, so its sample keeps its present binding
    // and pitch.
    if (channel.IsSounding() && channel.Properties().mBeatSync) {
      RefreshSample(channel.mInstrument, channel.mSample, true);
    }
  }
}

void TPlayerNoteColumn::EndBlock() {
  for (TPlayerSampleChannel& channel : mChannels) {
    channel.EndBlock();
  }
}

}  // namespace velmora
