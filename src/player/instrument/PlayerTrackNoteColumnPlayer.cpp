/*
 * Plays one note column of a track: notes go either to the direct voice column or, when the
 * instrument has a phrase for the note, to a phrase whose own lines drive a block of sub-columns.
 * NoteOn picks the road, PhraseNoteOn sets up the phrase, and ProcessPhraseFrames advances it tick
 * by tick, running its lines through the pattern line passes. Effects reach both roads: Mirror
 * applies them to the phrase, then the direct column gets the same call. Delayed phrase work waits
 * in the player's own scheduler, while counters of pending note-ons and stops let IsPhraseActive
 * look ahead. A delay of -1 marks a call that comes back from that scheduler.
 */
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "foundation/memory/TouchPages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerTrack.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerNoteColumnCommands.h"
#include "player/instrument/PlayerNoteColumnPool.h"

namespace velmora {

// The player's own delayed commands; its mirrored effects reuse the voice
// column's effect commands.
struct TPlayerNoteColumnPlayerCommands {
  using TPlayer = TPlayerTrackNoteColumnPlayer;

  // Runs with delay -1, which tells the note-on it was delayed.
  class TTriggerPhraseNoteOnCommand : public TCommand {
   public:
    // The note is copied, so the caller's struct may go once the command is scheduled. The -1
    // makes DelayFrames answer 0, so the second pass through PhraseNoteOn starts the phrase
    // instead of scheduling it again.
    TTriggerPhraseNoteOnCommand(TPlayer* player, const TPhraseNoteOn& note)
        : mpPlayer(player), mNote(note) {
      mNote.mDelay = -1;
    }
    void Execute() override { mpPlayer->PhraseNoteOn(mNote); }
    int32_t Instrument() const { return mNote.mInstrument; }

   private:
    // A plain pointer is enough here: the command waits in the player's own scheduler, which the
    // player's destructor clears before anything else.
    TPlayer* mpPlayer;
    TPhraseNoteOn mNote;
  };

  // The stop method is a template argument, so one class body yields a distinct command type for
  // each of the three stops. The -1 passed on makes StopPhrase take the stop off the pending
  // count.
  template <void (TPlayer::*Stop)(int32_t)>
  class TTriggerPhraseStopCommand : public TCommand {
   public:
    explicit TTriggerPhraseStopCommand(TPlayer* player) : mpPlayer(player) {}
    void Execute() override { (mpPlayer->*Stop)(-1); }

   private:
    TPlayer* mpPlayer;
  };
  using TTriggerPhraseNoteOffCommand = TTriggerPhraseStopCommand<&TPlayer::PhraseNoteOff>;
  using TTriggerPhraseNoteStopCommand = TTriggerPhraseStopCommand<&TPlayer::PhraseNoteStop>;
  using TTriggerPhraseNoteCutCommand = TTriggerPhraseStopCommand<&TPlayer::PhraseNoteCut>;

  // Unlike note-ons and stops, a delayed relocation is not counted as pending, so it leaves
  // IsPhraseActive as it was.
  class TTriggerPhraseRelocateToBeatPositionCommand : public TCommand {
   public:
    TTriggerPhraseRelocateToBeatPositionCommand(TPlayer* player, double beat)
        : mpPlayer(player), mBeat(beat) {}
    void Execute() override { mpPlayer->PhraseRelocateToBeatPosition(mBeat, -1); }

   private:
    TPlayer* mpPlayer;
    double mBeat;
  };

  // Readies a column in the GUI role, as when the columns up to it are
  // shown. The audio thread that asked may run the GUI role's queue in
  // its place (in that role): then nothing is done.
  class TReadyColumnCommand : public TCommand {
   public:
    explicit TReadyColumnCommand(TPlayerTrackColumnPlayer* column)
        : mpColumn(column) {}
    void Execute() override {
      if (mGuiRole.Holds()) {
        mpColumn->PrepareShownNoteColumns(mpColumn->Column());
      }
    }

   private:
    // This command waits in the GUI role's queue, which the player's destructor does not clear, so
    // the column is held by a TPtr and not by a plain pointer as in the commands above.
    TPtr<TPlayerTrackColumnPlayer> mpColumn;
    TGuiRoleApartFromAsker mGuiRole;
  };

  // Scheduled phrase note-ons of an instrument, or of all when it is -1.
  class TTriggerPhraseNoteOnCommandMatch : public TCommandMatch {
   public:
    explicit TTriggerPhraseNoteOnCommandMatch(int32_t instrument) : mInstrument(instrument) {}
    // Stops, relocations and effect commands fail the cast and stay scheduled; just the phrase
    // note-ons are taken out.
    bool Matches(TCommand* command) override {
      const auto* noteOn = dynamic_cast<TTriggerPhraseNoteOnCommand*>(command);
      return noteOn && (mInstrument == -1 || noteOn->Instrument() == mInstrument);
    }

   private:
    int32_t mInstrument;
  };
};

namespace {

using TCommands = TPlayerNoteColumnCommands;
using TPlayerCommands = TPlayerNoteColumnPlayerCommands;
using TKeyTracking = TInstrumentTypes::TPhraseKeyTrackingMode;
// The stop kinds, by the command that delays them.
enum TStopKind : int32_t { kStopOff, kStopStop, kStopCut };

}  // namespace

// Does nothing until a block of phrase columns is bound, so callers need no check of their own.
// Silent columns are visited too.
template <typename TEach>
void TPlayerTrackNoteColumnPlayer::ForEachPhraseColumn(TEach each) {
  for (int32_t i = 0; mpPhraseColumns && i < kPhraseColumns; ++i) {
    each(mpPhraseColumns[i]);
  }
}

// Visits the direct column first, then the phrase columns, and passes over those that are not
// sounding. Use ForEachPhraseColumn where a silent column must receive a value as well, such as
// the volume its next note starts with.
template <typename TEach>
void TPlayerTrackNoteColumnPlayer::ForEachActiveColumn(TEach each) {
  if (mDirectColumn.IsSounding()) {
    each(mDirectColumn);
  }
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) {
    if (column.IsSounding()) {
      each(column);
    }
  });
}

// Gives the track a maker function, so that TPlayerTrack can create column players without knowing
// this class.
void TPlayerTrackNoteColumnPlayer::Register() {
  TPlayerTrack::SetColumnPlayerMaker(
      [](TPlayerSong* song, TPlayerTrack* track, int32_t column) -> TPlayerTrackColumnPlayer* {
        return new TPlayerTrackNoteColumnPlayer(song, track, column);
      });
}

// Phrase columns are not taken here but with the first phrase note. Filter lanes are made for
// column 0 alone, because TrackLanes hands that one set to the other columns of the track;
// elsewhere the pointer stays null.
TPlayerTrackNoteColumnPlayer::TPlayerTrackNoteColumnPlayer(TPlayerSong* song, TPlayerTrack* track,
                                                           int32_t column)
    : TPlayerTrackColumnPlayer(column),
      TPlayerPatternLineProcessor(song),
      mpSong(song),
      mpTrack(track),
      mpWorkLine(new TPlayerPatternLine()),
      mpPhraseCounter(new TTickTimeCounter()),
      mpScheduler(new TCommandScheduler()),
      mpFilterLanes(column == 0 && TPlayerVoiceFilterLanes::Available()
                        ? new TPlayerVoiceFilterLanes()
                        : nullptr) {
  // The last argument is the phrase sub-column: -1 marks the direct column, while
  // BindPhraseColumns numbers its columns from 0.
  mDirectColumn.Initialize(song, track, this, column, -1);
  // Made off the audio thread: the voices' memory of a column live notes
  // reach first is mapped in here, so that their first notes fault no
  // page in on the audio thread.
  if (!track || ReachedFirst(track->mNumberOfVisibleNoteColumns.Value())) {
    TouchPages(&mDirectColumn, sizeof(mDirectColumn));
  }
  mPhraseEffects.BindSong(song);
  UpdatePhraseTiming();
}

// The audio thread may be playing on the column meanwhile: the kernel maps
// the pages in without writing a byte.
void TPlayerTrackNoteColumnPlayer::PrepareShownNoteColumns(int32_t shown) {
  if (ReachedFirst(shown)) {
    PopulatePages(&mDirectColumn, sizeof(mDirectColumn));
  }
}

TPlayerTrackNoteColumnPlayer::~TPlayerTrackNoteColumnPlayer() {
  // The scheduled commands point back at this player, so they go first. The phrase columns belong
  // to the pool and are returned to the one they were taken from.
  mpScheduler->Clear();
  if (mpPhraseColumnPool && mpPhraseColumns) {
    mpPhraseColumnPool->ReturnBlock(mpPhraseColumns);
  }
}

// Columns may be null, when no block could be had: the phrase then keeps its timing but the loops
// over phrase columns find nothing to sound. Bound columns must be initialized before use, as this
// ties them to this player and gives each its sub-column number.
void TPlayerTrackNoteColumnPlayer::BindPhraseColumns(TPlayerNoteColumn* columns) {
  mpPhraseColumns = columns;
  SetHasPhraseSubColumns(columns != nullptr);
  for (int32_t i = 0; columns && i < kPhraseColumns; ++i) {
    columns[i].Initialize(mpSong, mpTrack, this, Column(), i);
  }
}

TPlayerNoteColumn* TPlayerTrackNoteColumnPlayer::PhraseColumn(int32_t index) const {
  return mpPhraseColumns && index >= 0 && index < kPhraseColumns ? &mpPhraseColumns[index]
                                                                 : nullptr;
}

// ---- state

bool TPlayerTrackNoteColumnPlayer::IsPhraseActive() const {
  // Looks ahead of what sounds now. A scheduled stop makes a playing phrase inactive at once, so
  // later effects no longer reach it, and a scheduled note-on makes it active before its first
  // line. The three pending counters must therefore match the scheduler's contents.
  return (mPhrasePlaying && mPendingPhraseStops == 0) || mPendingPhraseNoteOns > 0 ||
         mPendingPreviewPhraseNoteOns > 0;
}

bool TPlayerTrackNoteColumnPlayer::IsAutoseeking() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  return engine && engine->IsAutoseeking();
}

int32_t TPlayerTrackNoteColumnPlayer::InstrumentCount() const {
  return mpSong ? mpSong->InstrumentCount() : 0;
}

// A delay of -1 means the wait is already over and gives 0 frames, as does a player without an
// engine. Callers take any result above 0 as a request to schedule.
int32_t TPlayerTrackNoteColumnPlayer::DelayFrames(int32_t delay) const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  return delay == -1 || !engine ? 0 : engine->LineFractionToFrames(delay);
}

double TPlayerTrackNoteColumnPlayer::PhraseFramesPerLine() const {
  return mpPhraseCounter->FramesPerLine();
}

// Counts from the start of the line, not of the tick: at tick 2, with 500 frames per tick and 120
// frames into the tick, the answer is 1120.
double TPlayerTrackNoteColumnPlayer::FramesIntoLine() const {
  return double(mpPhraseCounter->Tick()) * mpPhraseCounter->FramesPerTick() +
         mpPhraseCounter->FramePosition();
}

bool TPlayerTrackNoteColumnPlayer::HasActiveVoices() const {
  if (mDirectColumn.IsBusy()) {
    return true;
  }
  for (int32_t i = 0; mpPhraseColumns && i < kPhraseColumns; ++i) {
    if (mpPhraseColumns[i].IsBusy()) {
      return true;
    }
  }
  return false;
}

// The voice columns keep both flags through UpdateActivity.
bool TPlayerTrackNoteColumnPlayer::NeedsRendering() const {
  // A running phrase asks for rendering even while its voices are silent.
  return mDirectColumnActive || mPhraseColumnsActive || RunsPhrase();
}

// Caches which columns sound, so that NeedsRendering needs no walk over the voices. The track is
// told last, once both flags are up to date.
void TPlayerTrackNoteColumnPlayer::UpdateActivity() {
  mDirectColumnActive = mDirectColumn.IsSounding();
  bool phrase = false;
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) { phrase = phrase || column.IsSounding(); });
  mPhraseColumnsActive = phrase;
  // The first sound on the direct column is the sign that the next column may soon be reached, so
  // it is readied ahead of time. The flag keeps this to one request in the player's life.
  if (mDirectColumnActive && !mNextColumnAsked) {
    AskToReadyNextColumn();
  }
  // The track keeps the flag the mixer reads.
  if (mpTrack) {
    mpTrack->UpdateActiveNoteColumns(this);
  }
}

void TPlayerTrackNoteColumnPlayer::AskToReadyNextColumn() {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  TPlayerTrackColumnPlayer* next = mpTrack ? mpTrack->NoteColumnPlayer(Column() + 1) : nullptr;
  // With no communicator or no further column there is nothing to ready, and the flag is set so
  // that later changes of activity do not look again.
  if (!communicator || !next) {
    mNextColumnAsked = true;
    return;
  }
  // Without a command the column's next change of activity asks again.
  if (auto* request = new TPlayerCommands::TReadyColumnCommand(next)) {
    mNextColumnAsked = true;
    communicator->PostCommand(kThreadRoleGui, request);
  }
}

// Renders this column alone: the voices may leave filter work in the track's shared lanes, so the
// lanes are run before returning. RenderColumns does not run them; a caller that passes lanes
// itself has to finish with a run, for which FinishRenderInto serves on the player that owns them.
bool TPlayerTrackNoteColumnPlayer::Render(const TResampler* resampler, float* left, float* right,
                                          int32_t frames, float* scratchLeft,
                                          float* scratchRight) {
  TPlayerVoiceFilterLanes* lanes = TrackLanes();
  const bool audio =
      RenderColumns(resampler, left, right, frames, scratchLeft, scratchRight, lanes);
  if (lanes) lanes->Run();
  return audio;
}

bool TPlayerTrackNoteColumnPlayer::RenderColumns(const TResampler* resampler, float* left,
                                                 float* right, int32_t frames, float* scratchLeft,
                                                 float* scratchRight,
                                                 TPlayerVoiceFilterLanes* lanes) {
  // The offset is -1 while voices render and 0 afterwards. SeekBlockOffset clamps it at 0, so the
  // marker never shifts a position there.
  mPhraseFrameOffset = -1;
  bool audio = false;
  if (!resampler) lanes = nullptr;
  ForEachActiveColumn([&](TPlayerNoteColumn& column) {
    // The call stands on the left of the ||, so a column is rendered even when an earlier one
    // already gave audio. Turned around, the short circuit would skip the remaining columns.
    audio =
        column.Render(resampler, left, right, frames, scratchLeft, scratchRight, lanes) || audio;
  });
  mPhraseFrameOffset = 0;
  return audio;
}

namespace {

// The voices of one column that sound a sample, appended from `count`.
int32_t CollectColumnVoices(const TPlayerNoteColumn& column,
                           TSamplePlayPositionBoard::TVoice* voices, int32_t count,
                           int32_t capacity) {
  if (!column.IsSounding()) {
    return count;
  }
  for (int32_t i = 0; i < TPlayerNoteColumn::kChannels && count < capacity; ++i) {
    const TPlayerSampleChannel& channel = column.Channel(i);
    if (channel.IsSounding() && channel.HasData()) {
      TSamplePlayPositionBoard::TVoice& voice = voices[count++];
      voice = TSamplePlayPositionBoard::TVoice{
          channel.mInstrument, channel.mSample, int32_t(channel.PositionFrame()),
          int32_t(channel.SliceOffset()), channel.RightShare()};
      // Voices with direct output run no modulation.
      if (!channel.HasDirectOutput()) {
        voice.mModulationSet = channel.Properties().mModulationSetIndex;
        // The two ages exclude each other, as a channel has one state: a playing voice reports its
        // held age, a released one its release age. In any other state both keep the defaults of
        // TVoice.
        if (channel.mState == TPlayerSampleChannel::kPlaying) voice.mHeldAge = float(channel.mAge);
        if (channel.mState == TPlayerSampleChannel::kReleased ||
            channel.mState == TPlayerSampleChannel::kReleasedByNewNote) {
          voice.mReleaseAge = float(channel.mReleaseAge);
        }
        voice.mDeviceCount =
            channel.CollectDevicePositions(voice.mDevices, voice.mDevicePositions,
                                           TSamplePlayPositionBoard::kDevicePositions);
      }
    }
  }
  return count;
}

}  // namespace

// The running count is passed from column to column, so each appends after the last: with 3 voices
// on the direct column, the first phrase column writes from index 3. Once the capacity is reached,
// further voices are left out. Returns the number of voices written.
int32_t TPlayerTrackNoteColumnPlayer::CollectPlayPositions(
    TSamplePlayPositionBoard::TVoice* voices, int32_t capacity) const {
  int32_t count = CollectColumnVoices(mDirectColumn, voices, 0, capacity);
  for (int32_t i = 0; mpPhraseColumns && i < kPhraseColumns; ++i) {
    count = CollectColumnVoices(mpPhraseColumns[i], voices, count, capacity);
  }
  return count;
}

TPlayerVoiceFilterLanes* TPlayerTrackNoteColumnPlayer::TrackLanes() const {
  // Without a track there are no other columns to share with, so the player's own lanes are used;
  // these are null except on column 0.
  if (!mpTrack) return mpFilterLanes.get();
  // The first column's lanes serve the whole track.
  TPlayerTrackColumnPlayer* player = mpTrack->NoteColumnPlayer(0);
  return player ? player->FilterLanes() : nullptr;
}

void TPlayerTrackNoteColumnPlayer::FinishRenderInto() {
  if (mpFilterLanes) mpFilterLanes->Run();
}

// ---- notes

void TPlayerTrackNoteColumnPlayer::NoteOn(int32_t note, int32_t instrument, float volume,
                                          int32_t volumeValue, float panning, int32_t panningValue,
                                          int32_t offset, bool glide, bool reverse, int32_t delay,
                                          bool tickTrigger) {
  // An empty instrument value means the last one used on this column. The range check also covers
  // a missing song: InstrumentCount is then 0, so no index from 0 up passes, and mpSong is not
  // read below for the negative ones.
  const int32_t resolved = instrument == kPatternLineValueEmpty ? mLastInstrument : instrument;
  if (resolved < -2 || resolved >= InstrumentCount()) {
    return;
  }
  // Anything that is not a real note, such as an empty note or a note-off, falls back to the last
  // note. The choice between phrase and direct column is then made for the note that the call
  // refers to.
  const int32_t resolvedNote = note < kPatternLineNoteOff ? note : mLastNote;
  if (resolvedNote > 119) {
    return;
  }
  // A glide needs a sounding note to glide from, which belongs to the old instrument. Naming
  // another instrument therefore turns the glide into a fresh note.
  if (instrument != kPatternLineValueEmpty && resolved != mLastInstrument) {
    glide = false;
  }
  // A tick trigger on a note-off is dropped here, before the last note, instrument and velocity
  // are overwritten.
  if (note == kPatternLineNoteOff && tickTrigger) {
    return;
  }
  mLastNote = resolvedNote;
  mLastInstrument = resolved;
  mLastVelocity = TPlayerSong::VolumeToVelocity(volume);
  // A glide moves a running note and triggers none, so the last triggered values keep naming the
  // note that was really struck.
  if (!glide) {
    mLastTriggeredNote = resolvedNote;
    mLastTriggeredInstrument = resolved;
    mLastTriggeredVelocity = mLastVelocity;
  }
  const auto* player = resolved >= 0
                           ? dynamic_cast<const TPlayerInstrument*>(mpSong->Instrument(resolved))
                           : nullptr;
  TPlayerPhraseChoice choice;
  // A glide stays with an active phrase without asking the instrument. Otherwise the instrument
  // decides by note, so a mapped instrument may play a phrase on one key and its samples on the
  // next.
  const bool phraseRoad =
      (glide && IsPhraseActive()) || (player && player->PhraseFor(resolvedNote, choice));
  const bool autoseek = IsAutoseeking();
  if (phraseRoad) {
    // A tick trigger without a note does not start a phrase that is not already active, and no
    // phrase starts while the engine is seeking. Both cases return without falling through to the
    // direct column.
    if ((tickTrigger && note == kPatternLineNoteEmpty && !IsPhraseActive()) || autoseek) {
      return;
    }
    PhraseNoteOn({.mNote = resolvedNote,
                  .mInstrument = resolved,
                  .mInstrumentValue = instrument,
                  .mVolume = volume,
                  .mVolumeValue = volumeValue,
                  .mPanning = panning,
                  .mPanningValue = panningValue,
                  .mOffset = offset,
                  .mGlide = glide,
                  .mReverse = reverse,
                  .mTickTrigger = tickTrigger,
                  .mDelay = delay});
    // The phrase takes over from the direct column, so a note still held there is released, with
    // the same delay as the phrase's start so that both change at the same frame.
    if (mDirectColumn.IsBusy()) {
      mDirectColumn.NoteOff(delay);
    }
    return;
  }
  mDirectColumn.NoteOn(note, instrument, volume, volumeValue, panning, panningValue, offset, glide,
                       reverse, delay, tickTrigger);
  // The reverse handover: the note went to the direct column, so an active phrase is stopped with
  // the same delay. During a seek phrases are left alone.
  if (IsPhraseActive() && !autoseek) {
    PhraseNoteStop(delay);
  }
}

void TPlayerTrackNoteColumnPlayer::NoteOff(int32_t delay) {
  if (IsPhraseActive() && !IsAutoseeking()) {
    PhraseNoteOff(delay);
  }
  mDirectColumn.NoteOff(delay);
}

void TPlayerTrackNoteColumnPlayer::NoteCut(int32_t delay) {
  if (IsPhraseActive() && !IsAutoseeking()) {
    PhraseNoteCut(delay);
  }
  mDirectColumn.NoteCut(delay);
}

// Goes straight to the voices: no phrase is looked up and the last note and instrument are left as
// they are. The -1 stands where DirectSampleNoteOn passes its sample.
void TPlayerTrackNoteColumnPlayer::DirectNoteOn(int32_t note, int32_t instrument, float volume,
                                                int32_t volumeValue, int32_t panningValue,
                                                bool glide, bool autoseek) {
  mDirectColumn.NoteOnFrom(note, note, instrument, -1, instrument, volume, volumeValue, 0.5f,
                           panningValue, -1, glide, false, false, autoseek, 0, true);
}

void TPlayerTrackNoteColumnPlayer::DirectSampleNoteOn(int32_t sample, int32_t note,
                                                      int32_t instrument, float volume,
                                                      int32_t volumeValue, int32_t panningValue,
                                                      bool glide, bool autoseek) {
  mDirectColumn.NoteOnFrom(note, note, instrument, sample, instrument, volume, volumeValue, 0.5f,
                           panningValue, -1, glide, false, false, autoseek, 0, true);
}

// ---- phrases

void TPlayerTrackNoteColumnPlayer::PhraseNoteOn(const TPhraseNoteOn& phrase) {
  if (phrase.mInstrument < 0 || phrase.mInstrument >= InstrumentCount() || phrase.mAbort) {
    return;
  }
  // The block is taken at the first phrase note and kept until the player is destroyed, so a
  // column that plays no phrases takes none from the pool.
  if (!mpPhraseColumns) {
    if (TPlayerNoteColumnPool* pool = TPlayerNoteColumnPool::Of(mpSong)) {
      mpPhraseColumnPool = pool;
      BindPhraseColumns(pool->TakeBlock());
    }
  }
  // Previews and song notes are counted apart, but IsPhraseActive takes either as a sign of a
  // phrase to come.
  int32_t& pending = phrase.mPreview ? mPendingPreviewPhraseNoteOns : mPendingPhraseNoteOns;
  // The count rises only when the command was made, since it is the command's run that lowers it
  // again. A count without a command would keep the phrase active with nothing left to start it.
  if (const int32_t frames = DelayFrames(phrase.mDelay); frames > 0) {
    const TPtr<TCommand> command(new TPlayerCommands::TTriggerPhraseNoteOnCommand(this, phrase));
    if (command) {
      ++pending;
      mpScheduler->Schedule(command.Get(), frames);
    }
    return;
  }
  if (phrase.mDelay == -1) {
    // Clamped at 0 because the counters are also set to 0 elsewhere, for example by
    // CancelPendingPhraseNotes.
    pending = std::max(0, pending - 1);
  }
  const bool keepValues = !phrase.mTickTrigger && phrase.mInstrumentValue == kPatternLineValueEmpty;
  // A glide onto the same instrument's running phrase does not restart it: the line and timing go
  // on, and the new note becomes the target that ColumnPitchGlide and PitchGlide move toward.
  // Without an instrument value, an empty volume or panning keeps the phrase's present one.
  if (phrase.mGlide && mPhrasePlaying && mPhraseInstrument == phrase.mInstrument) {
    mPhraseVolume = keepValues && phrase.mVolumeValue == kPatternLineValueEmpty ? mPhraseVolume
                                                                                : phrase.mVolume;
    // Panning comes in with its centre at 0.5 but is stored around 0, from -0.5 to 0.5. Adding 0.5
    // to the kept value cancels the subtraction below, so it comes out unchanged.
    const float newPanning = keepValues && phrase.mPanningValue == kPatternLineValueEmpty
                                 ? mPhrasePanning + 0.5f
                                 : phrase.mPanning;
    mPhrasePanning = newPanning - 0.5f;
    mPhrasePitchOffset = 0.0;
    mPhraseModulationOffset = 0.0;
    ApplyVolume();
    ApplyPanning();
    ApplyPitch();
    mPhraseTargetNote = phrase.mNote;
    return;
  }
  // The old place must be read before StopPhrase, which sets the line to -1 and clears the reverse
  // and playing flags, and before the counter is reset further down.
  const int32_t oldLine = mPhraseLine;
  const bool oldReverse = mPhraseReverse;
  const float oldVolume = mPhraseVolume;
  const float oldPanning = mPhrasePanning;
  const bool oldPlaying = mPhrasePlaying;
  const double oldFrames = FramesIntoLine();
  // The old phrase stops before the new one is looked up, so it ends even if the instrument has no
  // phrase for this note. The -2 stops at once and leaves the pending stops uncounted.
  if (mPhrasePlaying) {
    StopPhrase(-2, kStopStop);
  }
  const auto* player =
      dynamic_cast<const TPlayerInstrument*>(mpSong->Instrument(phrase.mInstrument));
  TPlayerPhraseChoice choice;
  if (!player || !player->PhraseFor(phrase.mNote, choice) || !choice.mpPhrase) {
    return;
  }
  // A note without an instrument value over a playing phrase changes the note, and perhaps the
  // phrase, but carries on from the old line and the old place within it.
  const bool legato =
      oldPlaying && !phrase.mTickTrigger && phrase.mInstrumentValue == kPatternLineValueEmpty;
  // Start the phrase.
  mpPhrase = choice.mpPhrase;
  mChoice = choice;
  mPhraseIndex = choice.mIndex;
  mPhraseInstrument = phrase.mInstrument;
  mPhrasePreview = phrase.mPreview;
  mPhrasePitch = phrase.mNote;
  mPhraseBaseNote = phrase.mNote;
  mPhraseTargetNote = phrase.mNote;
  mPhrasePlaying = true;
  mPhraseLineStarted = false;
  mPhraseEnded = false;
  mPhraseLine = 0;
  mPhraseReverse = false;
  // The order matters: UpdatePhraseTiming keeps the share of the line already passed, so the
  // counter is reset first to begin at 0. It also reads the lines per beat and shuffle of mpPhrase
  // and the phrase line, which must be set by then.
  mpPhraseCounter->Reset();
  mPhrasePitchOffset = 0.0;
  mPhraseModulationOffset = 0.0;
  mPhraseEffects.RestartEffects();
  UpdatePhraseTiming();
  if (legato) {
    mPhraseVolume = phrase.mVolumeValue != kPatternLineValueEmpty ? phrase.mVolume : oldVolume;
    mPhrasePanning =
        phrase.mPanningValue == kPatternLineValueEmpty ? oldPanning : phrase.mPanning - 0.5f;
  } else {
    mPhraseVolume = phrase.mVolume;
    mPhrasePanning = phrase.mPanning - 0.5f;
  }
  ApplyVolume();
  ApplyPanning();
  ApplyPitch();
  const int32_t lines = std::max(1, mpPhrase->mNumberOfLines.Value());
  if (legato) {
    mPhraseLineStarted = true;
    mPhraseReverse = oldReverse;
    // A tick start still due stays due: at a line start the next line
    // comes.
    MoveLine(std::clamp(oldLine, 0, lines - 1));
    mpPhraseCounter->SetFramePosition(oldFrames);
    return;
  }
  mPhraseTickDue = true;
  mPhraseReverse = phrase.mReverse;
  if (phrase.mOffset != -1) {
    mPhraseLine = std::clamp(phrase.mReverse ? 255 - phrase.mOffset : phrase.mOffset, 0, lines - 1);
  } else if (choice.mOptions.mKeyTracking == TKeyTracking::kOffset) {
    const int32_t low =
        choice.mFromMapping ? std::min(choice.mNoteRangeStart, choice.mNoteRangeEnd) : 0;
    const int32_t high =
        choice.mFromMapping ? std::max(choice.mNoteRangeStart, choice.mNoteRangeEnd) : 119;
    mPhraseLine = std::clamp(lines * (phrase.mNote - low) / (high - low + 1), 0, lines - 1);
  } else {
    mPhraseLine = phrase.mReverse ? lines - 1 : 0;
  }
  MoveLine(mPhraseLine);
  // A phrase that begins anywhere but at its natural first line, the last one in reverse, has
  // lines behind it that were not played. The engine's seek is asked to deal with those.
  if (mPhraseLine != (phrase.mReverse ? lines - 1 : 0)) {
    SeekPhrase(mPhraseLine, 0, phrase.mReverse);
  }
}

void TPlayerTrackNoteColumnPlayer::PhraseNoteOff(int32_t delay) { StopPhrase(delay, kStopOff); }

void TPlayerTrackNoteColumnPlayer::PhraseNoteStop(int32_t delay) { StopPhrase(delay, kStopStop); }

void TPlayerTrackNoteColumnPlayer::PhraseNoteCut(int32_t delay) { StopPhrase(delay, kStopCut); }

// `delay` -2: at once, no pending stop counted (a new phrase replaces the
// old one).
void TPlayerTrackNoteColumnPlayer::StopPhrase(int32_t delay, int32_t kind) {
  // The kind matters just for a delayed stop, where it picks the command class. Once the stop
  // runs, off, stop and cut do the same: the state is cleared and the phrase voices stop now.
  if (const int32_t frames = delay == -2 ? 0 : DelayFrames(delay); frames > 0) {
    TPtr<TCommand> command;
    if (kind == kStopOff) {
      command = new TPlayerCommands::TTriggerPhraseNoteOffCommand(this);
    } else if (kind == kStopStop) {
      command = new TPlayerCommands::TTriggerPhraseNoteStopCommand(this);
    } else {
      command = new TPlayerCommands::TTriggerPhraseNoteCutCommand(this);
    }
    if (command) {
      ++mPendingPhraseStops;
      mpScheduler->Schedule(command.Get(), frames);
    }
    return;
  }
  if (delay == -1) {
    mPendingPhraseStops = std::max(0, mPendingPhraseStops - 1);
  }
  ClearPhraseState();
  // Scheduled note-ons are cleared as well as the voices, since a delayed note of the phrase would
  // otherwise sound after its end.
  ForEachPhraseColumn([](TPlayerNoteColumn& column) {
    column.ClearScheduledNoteOns();
    column.ModulationReset(-1);
    column.StopNow();
  });
  if (mpSong && mpTrack) {
    // Runs over the sub-column numbers and not over the bound columns, so the note-offs go out
    // even when no block of voices was taken. Phrase notes sent to MIDI or a plugin would
    // otherwise hang.
    for (int32_t sub = 0; sub < kPhraseColumns; ++sub) {
      mpSong->SendTrackMidiNoteOff(mpTrack->Index(), Column(), sub, 0, 0);
      mpSong->SendTrackPluginNoteOff(mpTrack->Index(), Column(), sub, 0, 0);
    }
  }
}

// Clears only the phrase's bookkeeping. Voices, the line counter, scheduled commands, pending
// counts, volume and panning are untouched, so callers that want silence must stop the columns
// themselves.
void TPlayerTrackNoteColumnPlayer::ClearPhraseState() {
  mPhraseInstrument = -1;
  mPhraseBaseNote = -1;
  mPhraseIndex = -1;
  mPhrasePlaying = false;
  mPhraseLineStarted = false;
  mPhraseEnded = false;
  mPhraseLine = -1;
  mPhraseReverse = false;
  mpPhrase = nullptr;
  mChoice = TPlayerPhraseChoice();
}

// Kills whatever sounds on either road and takes out the scheduled phrase note-ons of all
// instruments. Delayed stops and effects stay in the scheduler, and so the count of pending stops
// stays too.
void TPlayerTrackNoteColumnPlayer::CancelPendingPhraseNotes() {
  ClearPhraseState();
  ForEachActiveColumn([](TPlayerNoteColumn& column) { column.KillAll(); });
  TPlayerCommands::TTriggerPhraseNoteOnCommandMatch match(-1);
  mpScheduler->RemoveMatching(match);
  mPendingPhraseNoteOns = 0;
  mPendingPreviewPhraseNoteOns = 0;
}

// The scheduler is emptied whole, so the three counters return to 0 with it. A leftover stop count
// would make a playing phrase look inactive, a leftover note-on count would make it look active
// for good. The playing phrase itself goes on.
void TPlayerTrackNoteColumnPlayer::ResetPhraseTiming() {
  mpScheduler->Clear();
  mPendingPhraseNoteOns = 0;
  mPendingPreviewPhraseNoteOns = 0;
  mPendingPhraseStops = 0;
}

// Covers the direct column alone; AdvancePhraseColumns does the same for the phrase's voices.
void TPlayerTrackNoteColumnPlayer::AdvanceSilently(int32_t frames) {
  if (mDirectColumn.IsSounding()) {
    mDirectColumn.AdvanceSilently(frames);
  }
}

void TPlayerTrackNoteColumnPlayer::PhraseDeleted(int32_t instrument, int32_t phrase) {
  if (mPhrasePlaying && mPhraseInstrument == instrument && mPhraseIndex == phrase) {
    StopPhrase(-2, kStopOff);
  }
}

// Only the stored index follows the move. The phrase itself is held by mpPhrase and plays on
// without a break.
void TPlayerTrackNoteColumnPlayer::PhraseIndexChanged(int32_t instrument, int32_t from,
                                                      int32_t to) {
  if (mPhraseInstrument == instrument && mPhraseIndex == from) {
    mPhraseIndex = to;
  }
}

// ---- queries

bool TPlayerTrackNoteColumnPlayer::IsAnyVoicePlaying() const {
  bool playing = mDirectColumn.IsSounding() && mDirectColumn.HasPlayingOrReleasedChannels();
  for (int32_t i = 0; mpPhraseColumns && i < kPhraseColumns; ++i) {
    playing = playing || (mpPhraseColumns[i].IsSounding() &&
                          mpPhraseColumns[i].HasPlayingOrReleasedChannels());
  }
  return playing;
}

bool TPlayerTrackNoteColumnPlayer::IsPlayingPhraseOf(int32_t instrument) const {
  return mPhrasePlaying && mPhraseInstrument == instrument;
}

int32_t TPlayerTrackNoteColumnPlayer::PhraseNoteOf(int32_t instrument) const {
  return IsPlayingPhraseOf(instrument) ? mPhraseBaseNote : -1;
}

int32_t TPlayerTrackNoteColumnPlayer::PhraseVelocityOf(int32_t instrument) const {
  // The volume is scaled to 0 to 127 and cut to a whole number: 0.8 gives 101.6 and so 101. A
  // volume above 1 is held at 127.
  return IsPlayingPhraseOf(instrument) ? std::min(127, int32_t(mPhraseVolume * 127.0f)) : -1;
}

int32_t TPlayerTrackNoteColumnPlayer::PhraseLineOf(int32_t instrument, int32_t phrase) const {
  return IsPlayingPhraseOf(instrument) && mPhraseIndex == phrase ? mPhraseLine : -1;
}

bool TPlayerTrackNoteColumnPlayer::IsPlayingInstrument(int32_t instrument,
                                                       bool phraseColumns) const {
  return PlayingNoteOf(instrument, phraseColumns) >= 0;
}

// A negative answer means the column has none. The direct column is asked first, then the phrase
// columns in order until one answers, so with several sounding notes the lowest column wins.
int32_t TPlayerTrackNoteColumnPlayer::FirstAnswer(int32_t (TPlayerNoteColumn::*query)(int32_t)
                                                      const,
                                                  int32_t instrument, bool phraseColumns) const {
  int32_t answer = (mDirectColumn.*query)(instrument);
  for (int32_t i = 0; answer < 0 && phraseColumns && mpPhraseColumns && i < kPhraseColumns; ++i) {
    answer = (mpPhraseColumns[i].*query)(instrument);
  }
  return answer;
}

int32_t TPlayerTrackNoteColumnPlayer::PlayingNoteOf(int32_t instrument, bool phraseColumns) const {
  return FirstAnswer(&TPlayerNoteColumn::PlayingNote, instrument, phraseColumns);
}

int32_t TPlayerTrackNoteColumnPlayer::PlayingVelocityOf(int32_t instrument,
                                                        bool phraseColumns) const {
  return FirstAnswer(&TPlayerNoteColumn::PlayingVelocity, instrument, phraseColumns);
}

int32_t TPlayerTrackNoteColumnPlayer::NoteOfInstrument(int32_t instrument) const {
  return IsPlayingPhraseOf(instrument) ? mPhraseBaseNote : PlayingNoteOf(instrument, false);
}

int32_t TPlayerTrackNoteColumnPlayer::VelocityOfInstrument(int32_t instrument) const {
  return IsPlayingPhraseOf(instrument) ? PhraseVelocityOf(instrument)
                                       : PlayingVelocityOf(instrument, false);
}

// Returns the stored line itself unless it belongs to the playing phrase and holds something.
// Otherwise the reference is to the single work line, which the next such call overwrites, so use
// it before asking for another. The phrase in the document is not changed.
const TPlayerPatternLine& TPlayerTrackNoteColumnPlayer::LineAt(
    const TPlayerPatternLineContainer& container, int32_t lineIndex) const {
  const TPlayerPatternLine& stored = container.LineAt(lineIndex);
  if (&container != mpPhrase.Get() || stored.IsEmpty()) {
    return stored;
  }
  TPlayerPatternLine& line = *mpWorkLine;
  line.Assign(stored);
  if (mChoice.mOptions.mKeyTracking == TKeyTracking::kTranspose) {
    const TPlayerSongInstrument* instrument =
        mpSong ? mpSong->Instrument(mPhraseInstrument) : nullptr;
    // The shift is the played note less the phrase's base note: with base note 48, a phrase
    // triggered at 60 has its notes raised by 12. The instrument's scale and key go along, or 0
    // without an instrument.
    line.TransposeNotes(mPhraseBaseNote - mChoice.mOptions.mBaseNote,
                        instrument ? instrument->ScaleKey() : 0,
                        instrument ? instrument->Scale() : 0);
  }
  // With the instrument column hidden, the phrase's notes play the instrument that owns the
  // phrase. Only columns with a real note are filled; empty ones and note-offs get no instrument
  // number.
  if (!mpPhrase->InstrumentColumnVisible()) {
    const int32_t shown = std::clamp(mpPhrase->VisibleNoteColumns(), 0, kPhraseColumns);
    for (int32_t c = 0; c < shown; ++c) {
      if (line.NoteColumn(c).mNote.mValue < kPatternLineNoteOff) {
        line.SetNoteColumnInstrument(c, mPhraseInstrument);
      }
    }
  }
  return line;
}

// The instrument is written only when the answer is true; on false the caller's value stays.
bool TPlayerTrackNoteColumnPlayer::PlaysPhraseSamples(int32_t& instrument) const {
  if (!mPhrasePlaying || !mpPhrase || !mpPhrase->InstrumentColumnVisible()) {
    return false;
  }
  instrument = mPhraseInstrument;
  return true;
}

bool TPlayerTrackNoteColumnPlayer::IsNoteColumnMuted(int32_t column) const {
  return mpPhrase && column >= 0 && column < TPlayerInstrumentPhrase::kNoteColumns &&
         mpPhrase->mNoteColumnMuted[column];
}

bool TPlayerTrackNoteColumnPlayer::IsPlayingSample(int32_t instrument, int32_t sample) const {
  bool playing = mDirectColumn.IsSamplePlaying(instrument, sample);
  for (int32_t i = 0; mpPhraseColumns && i < kPhraseColumns; ++i) {
    playing = playing || mpPhraseColumns[i].IsSamplePlaying(instrument, sample);
  }
  return playing;
}

void TPlayerTrackNoteColumnPlayer::StopSample(int32_t instrument, int32_t sample) {
  mDirectColumn.StopSample(instrument, sample);
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) { column.StopSample(instrument, sample); });
}

void TPlayerTrackNoteColumnPlayer::Reset() {
  ClearPhraseState();
  mDirectColumn.Reset();
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) { column.Reset(); });
  mpScheduler->Clear();
  mPendingPhraseNoteOns = 0;
  mPendingPreviewPhraseNoteOns = 0;
  mPendingPhraseStops = 0;
}

// The end is exclusive and both ends are clamped to the phrase: a loop of 4 to 20 in 16 lines
// becomes 4 to 16. When there is no loop, the range covers the whole phrase and the answer is
// false.
bool TPlayerTrackNoteColumnPlayer::LoopRange(int32_t& start, int32_t& end) const {
  const int32_t lines = mpPhrase ? std::max(1, mpPhrase->mNumberOfLines.Value()) : 1;
  start = std::clamp(mChoice.mOptions.mLoopStart, 0, lines);
  end = std::clamp(mChoice.mOptions.mLoopEnd, 0, lines);
  // An empty loop range plays as no loop.
  if (!mChoice.mOptions.mLoop || start >= end) {
    start = 0;
    end = lines;
    return false;
  }
  return true;
}

// The line is kept in two places, here and in the counter, and both must change together.
void TPlayerTrackNoteColumnPlayer::MoveLine(int32_t line) {
  mPhraseLine = line;
  mpPhraseCounter->SetPosition(line);
}

void TPlayerTrackNoteColumnPlayer::PhraseLineStart() {
  // The first line start after a trigger plays the current line without stepping; the flag is set
  // then, and each later start steps first.
  if (mPhraseLineStarted) {
    const int32_t lines = std::max(1, mpPhrase->mNumberOfLines.Value());
    int32_t start = 0;
    int32_t end = lines;
    const bool loop = LoopRange(start, end);
    int32_t line = mPhraseLine;
    if (!mPhraseReverse) {
      ++line;
      if (loop && line == end) {
        line = start;
      } else if (line >= lines) {
        line = loop ? start : lines - 1;
        // An ended phrase stays on its edge line with mPhrasePlaying still set. It starts no more
        // lines, but its voices may ring on and effects still reach them.
        mPhraseEnded = !loop;
      }
    } else {
      --line;
      if (loop && line < start) {
        line = end - 1;
      } else if (line < 0) {
        line = loop ? end - 1 : 0;
        mPhraseEnded = !loop;
      }
    }
    MoveLine(line);
  } else {
    mPhraseLineStarted = true;
  }
  if (!mPhraseEnded) {
    NoteColumnPass(mPhraseLine);
    EffectColumnPass(mPhraseLine);
  }
}

namespace {

constexpr int32_t kPhrasePassFlags =
    TPlayerPatternLineProcessor::kPlayLine | TPlayerPatternLineProcessor::kDeviceMessages;

}  // namespace

void TPlayerTrackNoteColumnPlayer::NoteColumnPass(int32_t line) {
  if (mpPhrase) {
    NoteColumnPass(*mpPhrase, -1, line, kPhrasePassFlags);
  }
}

void TPlayerTrackNoteColumnPlayer::EffectColumnPass(int32_t line) {
  if (mpPhrase) {
    EffectColumnPass(*mpPhrase, line, kPhrasePassFlags);
  }
}

void TPlayerTrackNoteColumnPlayer::TickPass(int32_t line, int32_t tick) {
  if (mpPhrase) {
    TickPass(*mpPhrase, -1, line, tick, kPhrasePassFlags);
  }
}

void TPlayerTrackNoteColumnPlayer::ProcessPhraseFrames(int32_t frames) {
  // Scheduled commands are run even with no phrase playing, since one of them may be the delayed
  // note-on that starts it.
  if (!mPhrasePlaying && mpScheduler->IsEmpty()) {
    return;
  }
  TTickTimeCounter& counter = *mpPhraseCounter;
  mPhraseFrameOffset = 0;
  int32_t remaining = frames;
  while (remaining > 0) {
    // The scheduler splits the block at its commands, and the phrase is advanced over each piece
    // in turn. A delayed command thus takes effect at its own frame and not at the start of the
    // block.
    int32_t chunk = mpScheduler->Process(remaining);
    remaining -= chunk;
    // Without a timing (no sample rate yet) the phrase stands still.
    while (chunk > 0 && mPhrasePlaying && counter.FramesPerTick() > 0.0) {
      // The due flag outlives the block: a tick boundary that falls on the last frame is played at
      // the start of the next call. Tick 0 starts a new line before its tick pass runs.
      if (mPhraseTickDue && !mPhraseEnded) {
        mPhraseTickDue = false;
        if (counter.Tick() == 0) {
          PhraseLineStart();
        }
        // Asked again because the line start may have run past the end of the phrase, or its notes
        // and effects may have stopped it.
        if (!mPhraseEnded && mPhrasePlaying) {
          TickPass(mPhraseLine, counter.Tick());
        }
      }
      const int32_t toNextTick = counter.FramesToNextTick();
      // Steps to the next tick or to the end of the piece, whichever is nearer. With 300 frames
      // left, the next tick 100 away and ticks of 150 frames, the steps are 100, 150 and 50, and a
      // tick falls due after the first two.
      const int32_t step = std::min(toNextTick, chunk);
      counter.Update(true, step);
      mPhraseTickDue = step == toNextTick;
      mPhraseFrameOffset += step;
      chunk -= step;
    }
    // Frames left over when the phrase is not playing still count, so that commands later in the
    // block see the right offset.
    mPhraseFrameOffset += chunk;
  }
  mPhraseFrameOffset = 0;
}

void TPlayerTrackNoteColumnPlayer::PhraseRelocateToBeatPosition(double beat, int32_t delay) {
  if (const int32_t frames = DelayFrames(delay); frames > 0) {
    const TPtr<TCommand> command(
        new TPlayerCommands::TTriggerPhraseRelocateToBeatPositionCommand(this, beat));
    if (command) {
      mpScheduler->Schedule(command.Get(), frames);
    }
    return;
  }
  if (!mPhrasePlaying || !mpPhrase) {
    return;
  }
  const int32_t lines = std::max(1, mpPhrase->mNumberOfLines.Value());
  int32_t start = 0;
  int32_t end = lines;
  const bool loop = LoopRange(start, end);
  const int32_t linesPerBeat = std::max(1, mpPhrase->mLinesPerBeat.Value());
  const TTickTimeCounter& counter = *mpPhraseCounter;
  const bool shuffle = mpPhrase->mShuffleIsActive.Value();
  // A line's length in beats.
  auto length = [&](int32_t line) {
    // With shuffle the lines of a beat differ in length, so a beat cannot be turned into a line by
    // multiplying; the lines have to be walked.
    return (shuffle ? counter.GrooveFactorAt(line, linesPerBeat) : 1.0) / linesPerBeat;
  };
  mPhraseEnded = false;
  beat = std::max(0.0, beat);
  int32_t line = 0;
  double lineStart = 0.0;
  if (!shuffle) {
    line = int32_t(double(linesPerBeat) * beat);
    lineStart = double(line) / linesPerBeat;
    if (line >= end) {
      if (loop) {
        line = (line - end) % (end - start) + start;
      } else {
        line = lines - 1;
        mPhraseEnded = true;
      }
    }
  } else {
    if (loop) {
      // The beats before the loop are played once, the loop many times. Whole turns are taken off
      // the beat first, which keeps the walk below short however far the beat lies.
      double before = 0.0;
      double loopLength = 0.0;
      for (int32_t n = 0; n < end; ++n) {
        (n < start ? before : loopLength) += length(n);
      }
      if (loopLength > 0.0 && beat >= before + loopLength) {
        beat = before + std::fmod(beat - before, loopLength);
      }
    }
    // Walk to the line whose end lies past the beat; every line counts
    // once per turn, so a looping walk ends too.
    for (int32_t steps = 0; beat > 0.0 && lineStart + length(line) <= beat && steps <= 2 * lines;
         ++steps) {
      lineStart += length(line);
      if (++line >= end) {
        if (!loop) {
          line = lines - 1;
          mPhraseEnded = true;
          break;
        }
        line = start;
      }
    }
  }
  mPhraseLine = line;
  // Past the end of a phrase without a loop there is nothing to seek: the phrase rests on its last
  // line and the counter is left where it was.
  if (mPhraseEnded) {
    return;
  }
  MoveLine(line);
  // The distance into the line is divided by the line's groove factor, so that progress is
  // measured as on an even line.
  mpPhraseCounter->SetTickProgress(
      (beat - lineStart) / (shuffle ? counter.GrooveFactorAt(line, linesPerBeat) : 1.0));
  const double into = FramesIntoLine();
  // Inside the line's first frame (a beat carried in floating point lands
  // a hair past its start) the line still plays.
  mPhraseLineStarted = into >= 1.0;
  mPhraseTickDue = !mPhraseLineStarted;
  if (beat > 0.0 || into > 0.0) {
    SeekPhrase(line, int32_t(std::lround(into)), false);
  }
}

// ---- mirrored effects

void TPlayerTrackNoteColumnPlayer::ApplyVolume() {
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) { column.SetColumnVolumeNow(mPhraseVolume); });
}

void TPlayerTrackNoteColumnPlayer::ApplyPanning() {
  ForEachPhraseColumn(
      [&](TPlayerNoteColumn& column) { column.SetColumnPanningNow(mPhrasePanning); });
}

void TPlayerTrackNoteColumnPlayer::ApplyPitch() {
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) {
    column.SetColumnPitch(mPhrasePitchOffset + mPhraseModulationOffset);
  });
}

void TPlayerTrackNoteColumnPlayer::AddPhraseVolume(float step) {
  mPhraseVolume = std::clamp(mPhraseVolume + step, 0.0f, 1.0f);
  ApplyVolume();
}

// Phrase pitch is kept as an absolute note, but the columns take an offset: with base note 60, a
// pitch of 61.5 sets an offset of 1.5. ApplyPitch adds the arpeggio or vibrato offset on top.
void TPlayerTrackNoteColumnPlayer::SetPhrasePitch(double pitch) {
  mPhrasePitch = pitch;
  mPhrasePitchOffset = mPhrasePitch - mPhraseBaseNote;
  ApplyPitch();
}

// Applies an effect to the phrase, now or by a scheduled command, and answers whether the direct
// column is still to be called. That column gets the original delay and handles it itself, so when
// the command comes back with -1 the answer is false and the effect does not reach it twice.
template <typename TCommandClass, typename TAction, typename... TArgs>
bool TPlayerTrackNoteColumnPlayer::Mirror(int32_t delay, TAction action, TArgs... args) {
  if (IsPhraseActive() && !IsAutoseeking()) {
    if (const int32_t frames = DelayFrames(delay); frames > 0) {
      // The arguments are copied into the command. The action may capture the caller's locals by
      // reference, because it runs before Mirror returns or not at all.
      const TPtr<TCommand> command(new TCommandClass(this, args...));
      if (command) {
        mpScheduler->Schedule(command.Get(), frames);
      }
    } else if (mPhrasePlaying) {
      action();
    }
  }
  return delay != -1;
}

void TPlayerTrackNoteColumnPlayer::ModulationReset(int32_t delay) {
  Mirror<TCommands::TProcessModulationResetCommand>(delay, [this] {
    // Tremolo and AutoPan write to the columns without changing the stored volume and panning, so
    // applying the stored values again undoes them. The pitch returns once its modulation offset
    // is 0.
    if (mPhraseModulating) {
      mPhraseModulating = false;
      mPhraseModulationOffset = 0.0;
      ApplyVolume();
      ApplyPanning();
      ApplyPitch();
    }
  });
  // Mirror's answer is not used here, since the direct column has a condition of its own: it is
  // reset only while it is modulating.
  if (delay != -1 && mDirectColumn.IsModulating()) {
    mDirectColumn.ModulationReset(delay);
  }
}

void TPlayerTrackNoteColumnPlayer::SetColumnVolume(float volume, int32_t delay) {
  if (Mirror<TCommands::TProcessSetColumnVolumeCommand>(
          delay, [&] { mPhraseVolume = volume, ApplyVolume(); }, volume)) {
    mDirectColumn.SetColumnVolume(volume, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::SetColumnPanning(float panning, int32_t delay) {
  if (Mirror<TCommands::TProcessSetColumnPanningCommand>(
          delay, [&] { mPhrasePanning = panning - 0.5f, ApplyPanning(); }, panning)) {
    mDirectColumn.SetColumnPanning(panning, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::ColumnVolumeRestart(int32_t delay) {
  if (Mirror<TCommands::TProcessColumnVolumeRestartCommand>(
          delay, [&] { mPhraseVolume = 1.0f, ApplyVolume(); })) {
    mDirectColumn.ColumnVolumeRestart(delay);
  }
}

void TPlayerTrackNoteColumnPlayer::ColumnVolumeSlide(int32_t amount, int32_t tick, bool down,
                                                     bool spread, int32_t delay) {
  if (Mirror<TCommands::TProcessColumnVolumeSlideCommand>(
          delay,
          [&] { AddPhraseVolume(mPhraseEffects.ColumnSlideStep(amount, down, tick, spread)); },
          amount, tick, down, spread)) {
    mDirectColumn.ColumnVolumeSlide(amount, tick, down, spread, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::ColumnPanningSlide(int32_t amount, int32_t tick, bool down,
                                                      bool spread, int32_t delay) {
  if (Mirror<TCommands::TProcessColumnPanningSlideCommand>(
          delay,
          [&] {
            mPhrasePanning = std::clamp(
                mPhrasePanning + mPhraseEffects.ColumnSlideStep(amount, down, tick, spread), -0.5f,
                0.5f);
            ApplyPanning();
          },
          amount, tick, down, spread)) {
    mDirectColumn.ColumnPanningSlide(amount, tick, down, spread, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::ColumnPitchSlide(int32_t amount, int32_t tick, bool down,
                                                    bool spread, int32_t delay) {
  if (Mirror<TCommands::TProcessColumnPitchSlideCommand>(
          delay,
          [&] {
            SetPhrasePitch(mPhrasePitch +
                           mPhraseEffects.ColumnPitchStep(amount, down, tick, spread));
          },
          amount, tick, down, spread)) {
    mDirectColumn.ColumnPitchSlide(amount, tick, down, spread, delay);
  }
}

namespace {

// Toward the target without passing it.
double Toward(double pitch, double target, double step) {
  // From 60 toward 64 in steps of 1.5 the pitch goes 61.5, 63 and then 64, where it stays.
  return pitch < target ? std::min(target, pitch + step) : std::max(target, pitch - step);
}

}  // namespace

void TPlayerTrackNoteColumnPlayer::ColumnPitchGlide(int32_t amount, int32_t tick, int32_t delay) {
  if (Mirror<TCommands::TProcessColumnPitchGlideCommand>(
          delay,
          [&] {
            // From this engine version on, the largest amount jumps to the target instead of
            // stepping; older versions step with every amount. PitchGlide does the same with its
            // own largest value, 255.
            const bool jump =
                mPhraseEffects.EngineVersion() >= kEngineVersionGlideJump && amount >= 15;
            SetPhrasePitch(jump ? mPhraseTargetNote
                                : Toward(mPhrasePitch, mPhraseTargetNote,
                                         mPhraseEffects.ColumnGlideStep(amount)));
          },
          amount, tick)) {
    mDirectColumn.ColumnPitchGlide(amount, tick, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::Arpeggio(int32_t value, int32_t tick, int32_t delay) {
  // Marked before Mirror runs, so the mark is there even when the effect is delayed or a seek
  // holds it back, and ModulationReset knows that there may be something to undo.
  mPhraseModulating = mPhraseModulating || IsPhraseActive();
  if (Mirror<TCommands::TProcessArpeggioCommand>(
          delay,
          [&] {
            // The oscillator's current value, as on the voices; summing the
            // values tick by tick would drift the phrase away.
            mPhraseModulationOffset = mPhraseEffects.ArpeggioStep(value, tick);
            ApplyPitch();
          },
          value, tick)) {
    mDirectColumn.Arpeggio(value, tick, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::PitchSlide(int32_t value, int32_t tick, bool down, bool spread,
                                              int32_t delay) {
  if (Mirror<TCommands::TProcessPitchSlideCommand>(
          delay,
          [&] {
            SetPhrasePitch(mPhrasePitch + mPhraseEffects.PitchStep(value, down, tick, spread));
          },
          value, tick, down, spread)) {
    mDirectColumn.PitchSlide(value, tick, down, spread, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::PitchGlide(int32_t value, int32_t tick, int32_t delay) {
  if (Mirror<TCommands::TProcessPitchGlideCommand>(
          delay,
          [&] {
            const bool jump =
                mPhraseEffects.EngineVersion() >= kEngineVersionGlideJump && value == 255;
            SetPhrasePitch(
                jump ? mPhraseTargetNote
                     : Toward(mPhrasePitch, mPhraseTargetNote, mPhraseEffects.GlideStep(value)));
          },
          value, tick)) {
    mDirectColumn.PitchGlide(value, tick, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::VolumeSlicer(int32_t value, int32_t tick, float volume,
                                                int32_t delay) {
  if (Mirror<TCommands::TProcessVolumeSlicerCommand>(
          delay,
          [&] {
            // The low four bits give the tick of the cut, the high four the volume after it. Value
            // 0x84 starts at the given volume, leaves ticks 1 to 3 alone and from tick 4 sets 8 /
            // 15, about 0.53.
            if (tick == 0) {
              mPhraseVolume = volume;
            } else if (tick >= (value & 0xF)) {
              mPhraseVolume = float((value >> 4) & 0xF) / 15.0f;
            } else {
              return;
            }
            mPhraseVolume = std::clamp(mPhraseVolume, 0.0f, 1.0f);
            ApplyVolume();
          },
          value, tick, volume)) {
    mDirectColumn.VolumeSlicer(value, tick, volume, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::VolumeSlide(int32_t value, int32_t tick, bool down, bool spread,
                                               int32_t delay) {
  if (Mirror<TCommands::TProcessVolumeSlideCommand>(
          delay,
          [&] { AddPhraseVolume(mPhraseEffects.VolumeSlideStep(value, down, tick, spread)); },
          value, tick, down, spread)) {
    mDirectColumn.VolumeSlide(value, tick, down, spread, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::Vibrato(int32_t value, int32_t tick, int32_t delay) {
  mPhraseModulating = mPhraseModulating || IsPhraseActive();
  if (Mirror<TCommands::TProcessVibratoCommand>(
          delay,
          [&] {
            mPhraseModulationOffset = mPhraseEffects.VibratoValue(value);
            ApplyPitch();
          },
          value, tick)) {
    mDirectColumn.Vibrato(value, tick, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::Tremolo(int32_t value, int32_t tick, int32_t delay) {
  mPhraseModulating = mPhraseModulating || IsPhraseActive();
  if (Mirror<TCommands::TProcessTremoloCommand>(
          delay,
          [&] {
            // The modulated volume goes to the columns only. Stored in mPhraseVolume, it would
            // become the base of the next tick and the phrase's volume would drift.
            const float volume = mPhraseVolume + mPhraseEffects.TremoloValue(value, mPhraseVolume);
            ForEachPhraseColumn(
                [&](TPlayerNoteColumn& column) { column.SetColumnVolumeNow(volume); });
          },
          value, tick)) {
    mDirectColumn.Tremolo(value, tick, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::AutoPan(int32_t value, int32_t tick, int32_t delay) {
  mPhraseModulating = mPhraseModulating || IsPhraseActive();
  if (Mirror<TCommands::TProcessAutoPanCommand>(
          delay,
          [&] {
            // AutoPanValue is given the panning with its centre at 0.5, hence the added half; its
            // result is an offset and goes onto the stored value as it is. As with Tremolo, the
            // stored value is not changed.
            const float panning =
                mPhrasePanning + mPhraseEffects.AutoPanValue(value, mPhrasePanning + 0.5f);
            ForEachPhraseColumn(
                [&](TPlayerNoteColumn& column) { column.SetColumnPanningNow(panning); });
          },
          value, tick)) {
    mDirectColumn.AutoPan(value, tick, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::SetEnvelopePos(int32_t value, int32_t delay) {
  if (IsPhraseActive() && !IsAutoseeking()) {
    // Not sent through Mirror: the phrase columns take the delay themselves, so nothing enters
    // this player's scheduler.
    ForEachPhraseColumn([&](TPlayerNoteColumn& column) { column.SetEnvelopePos(value, delay); });
  }
  if (delay != -1) {
    mDirectColumn.SetEnvelopePos(value, delay);
  }
}

void TPlayerTrackNoteColumnPlayer::SetPlayingDirectionAndOffset(int32_t direction, int32_t offset,
                                                                int32_t delay) {
  if (Mirror<TCommands::TProcessSetPlayingDirectionAndOffsetCommand>(
          delay,
          [&] {
            mPhraseReverse = direction == 1;
            if (offset != -1 && mpPhrase) {
              const int32_t lines = std::max(1, mpPhrase->mNumberOfLines.Value());
              MoveLine(std::clamp(direction == 1 ? 255 - offset : offset, 0, lines - 1));
            }
          },
          direction, offset)) {
    mDirectColumn.SetPlayingDirectionAndOffset(direction, offset, delay);
  }
}

// ---- instruments

void TPlayerTrackNoteColumnPlayer::DropInstrument(int32_t instrument) {
  // The phrase is forgotten before the voices stop, so that no further line of it plays with the
  // dropped instrument.
  if (mPhraseInstrument == instrument) {
    ClearPhraseState();
  }
  mDirectColumn.StopInstrument(instrument);
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) { column.StopInstrument(instrument); });
  TPlayerCommands::TTriggerPhraseNoteOnCommandMatch match(instrument);
  mpScheduler->RemoveMatching(match);
  mPendingPhraseNoteOns = 0;
  mPendingPreviewPhraseNoteOns = 0;
}

void TPlayerTrackNoteColumnPlayer::RenumberInstrument(int32_t from, int32_t to) {
  if (mPhraseInstrument == from) {
    mPhraseInstrument = to;
  }
  mDirectColumn.RenumberInstrument(from, to);
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) { column.RenumberInstrument(from, to); });
  TPlayerCommands::TTriggerPhraseNoteOnCommandMatch match(from);
  mpScheduler->RemoveMatching(match);
  mPendingPhraseNoteOns = 0;
  mPendingPreviewPhraseNoteOns = 0;
}

void TPlayerTrackNoteColumnPlayer::SwapInstruments(int32_t a, int32_t b) {
  if (mPhraseInstrument == a) {
    mPhraseInstrument = b;
  } else if (mPhraseInstrument == b) {
    mPhraseInstrument = a;
  }
  mDirectColumn.SwapInstruments(a, b);
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) { column.SwapInstruments(a, b); });
  TPlayerCommands::TTriggerPhraseNoteOnCommandMatch matchA(a);
  mpScheduler->RemoveMatching(matchA);
  TPlayerCommands::TTriggerPhraseNoteOnCommandMatch matchB(b);
  mpScheduler->RemoveMatching(matchB);
  mPendingPhraseNoteOns = 0;
  mPendingPreviewPhraseNoteOns = 0;
}

void TPlayerTrackNoteColumnPlayer::ChokeMuteGroup(int32_t instrument, int32_t muteGroup) {
  ForEachActiveColumn(
      [&](TPlayerNoteColumn& column) { column.ChokeMuteGroup(instrument, muteGroup); });
}

// ---- document changes and timing

void TPlayerTrackNoteColumnPlayer::RefreshInstrument(int32_t instrument, bool repitch) {
  RefreshSample(instrument, -1, repitch);
}

void TPlayerTrackNoteColumnPlayer::RefreshSample(int32_t instrument, int32_t sample,
                                                 bool repitch) {
  mDirectColumn.RefreshSample(instrument, sample, repitch);
  ForEachPhraseColumn(
      [&](TPlayerNoteColumn& column) { column.RefreshSample(instrument, sample, repitch); });
}

void TPlayerTrackNoteColumnPlayer::PhraseTimingChanged(int32_t instrument) {
  if (mPhrasePlaying && mPhraseInstrument == instrument) {
    UpdatePhraseTiming();
    RefreshInstrument(instrument, true);
  }
}

void TPlayerTrackNoteColumnPlayer::PhrasesSwapped(int32_t instrument, int32_t a, int32_t b) {
  if (mPhraseInstrument != instrument) {
    return;
  }
  if (mPhraseIndex == a) {
    mPhraseIndex = b;
  } else if (mPhraseIndex == b) {
    mPhraseIndex = a;
  }
}

// Silences one sub-column and leaves the phrase and its other columns running. Nothing happens
// when the flag is false or when another phrase is playing. The note-offs go out for this
// sub-column alone.
void TPlayerTrackNoteColumnPlayer::StopPhraseSubColumn(int32_t instrument, int32_t phrase,
                                                       int32_t subColumn, bool flag) {
  TPlayerNoteColumn* column = PhraseColumn(subColumn);
  if (!flag || !column || !mPhrasePlaying || mPhraseInstrument != instrument ||
      mPhraseIndex != phrase) {
    return;
  }
  column->ClearScheduledNoteOns();
  column->Reset();
  if (mpSong && mpTrack) {
    mpSong->SendTrackMidiNoteOff(mpTrack->Index(), Column(), subColumn, 0, 0);
    mpSong->SendTrackPluginNoteOff(mpTrack->Index(), Column(), subColumn, 0, 0);
  }
}

void TPlayerTrackNoteColumnPlayer::UpdatePhraseTiming() {
  if (!mpSong || !mpSong->Engine()) {
    return;
  }
  TTickTimeCounter& counter = *mpPhraseCounter;
  // The place within the line as a share of it, which a new line length
  // keeps.
  const double share = counter.FramesPerLine() > 0.0 ? FramesIntoLine() / counter.FramesPerLine()
                                                     : 0.0;
  SetupSeekCounter(counter);
  // The phrase line is -1 while no phrase is set, hence the lower bound.
  counter.SetPosition(std::max(0, mPhraseLine));
  counter.SetFramePosition(share * counter.FramesPerLine());
}

// Fills any counter with the phrase's timing. Tempo, sample rate and ticks per line come from the
// engine, while lines per beat and shuffle come from the phrase; without a phrase the engine's
// lines per beat are used and there is no shuffle.
void TPlayerTrackNoteColumnPlayer::SetupSeekCounter(TTickTimeCounter& counter) const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  if (!engine) {
    return;
  }
  const TTickTimeCounter& clock = engine->TickTimeCounter();
  const TPlayerInstrumentPhrase* phrase = mpPhrase.Get();
  counter.Setup(true, std::max(1, engine->TicksPerLine()),
                std::max(1, phrase ? phrase->mLinesPerBeat.Value() : engine->LinesPerBeat()),
                clock.SongTempo(), clock.CurrentTempo(), clock.AdjustsTempoWithTpl(),
                clock.SampleRate(), phrase ? &phrase->mShuffleIsActive.mValue : nullptr,
                phrase ? phrase->mShuffleAmounts : nullptr);
}

void TPlayerTrackNoteColumnPlayer::SeekPhrase(int32_t line, int32_t frames, bool reverse) {
  if (TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr) {
    engine->Autoseek().SeekPhrase(*this, line, frames, reverse);
  }
}

// Where the phrase's own commands would land in the block.
int32_t TPlayerTrackNoteColumnPlayer::SeekBlockOffset() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  // Adds the phrase's place within the present chunk to the chunk's place within the block: 64
  // frames into a chunk that starts at 128 gives 192.
  return std::max(0, mPhraseFrameOffset) + (engine ? std::max(0, engine->SubChunkOffset()) : 0);
}

bool TPlayerTrackNoteColumnPlayer::PhraseColumnsSound() const {
  for (int32_t i = 0; mpPhraseColumns && i < kPhraseColumns; ++i) {
    if (mpPhraseColumns[i].IsSounding()) {
      return true;
    }
  }
  return false;
}

void TPlayerTrackNoteColumnPlayer::TempoChanged() { UpdatePhraseTiming(); }

void TPlayerTrackNoteColumnPlayer::SampleRateChanged() {
  // The phrase's timing is renewed before the channels are refreshed, so that a channel that reads
  // the phrase's line length finds the new one.
  UpdatePhraseTiming();
  mDirectColumn.RefreshAllChannels();
  ForEachPhraseColumn([](TPlayerNoteColumn& column) { column.RefreshAllChannels(); });
}

void TPlayerTrackNoteColumnPlayer::BeatSyncRefresh() {
  mDirectColumn.RefreshBeatSyncedChannels();
  ForEachPhraseColumn([](TPlayerNoteColumn& column) { column.RefreshBeatSyncedChannels(); });
}

void TPlayerTrackNoteColumnPlayer::AdvancePhraseColumns(int32_t frames) {
  ForEachPhraseColumn([&](TPlayerNoteColumn& column) {
    if (column.IsSounding()) {
      column.AdvanceSilently(frames);
    }
  });
}

void TPlayerTrackNoteColumnPlayer::EndSilentBlock() {
  // Runs for silent columns too, unlike the silent advance, which passes over them.
  mDirectColumn.EndBlock();
  ForEachPhraseColumn([](TPlayerNoteColumn& column) { column.EndBlock(); });
}

}  // namespace velmora
