#pragma once

#include <cstdint>
#include <memory>

#include "foundation/threads/CommandScheduler.h"
#include "player/engine/PlayerEngineAutoseek.h"
#include "player/engine/PlayerTrack.h"
#include "player/engine/TickTimeCounter.h"
#include "player/instrument/PlayerInstrumentPhrase.h"
#include "player/instrument/PlayerNoteColumn.h"
#include "player/instrument/PlayerVoiceFilterLanes.h"

namespace velmora {

class TPlayerSong;

// The player of one note column of a track: takes the column's notes and
// effects, sends each note either to its direct voice column or to a phrase
// of the instrument, runs that phrase on its own timeline over twelve phrase
// sub-columns, and mirrors the column effects onto the running phrase. The
// track holds it in its column slot, through which the engine reaches it.
// Audio role only; takes no lock and allocates nothing once its phrase
// sub-columns are bound.
class TPlayerTrackNoteColumnPlayer : public TPlayerTrackColumnPlayer,
                                     public TPlayerPatternLineProcessor,
                                     private TPlayerAutoseekPhrase {
 public:
  static constexpr int32_t kPhraseColumns = 12;

  // Installs the maker of the tracks' column players (the start-up of the
  // player, and tests).
  static void Register();

  TPlayerTrackNoteColumnPlayer(TPlayerSong* song, TPlayerTrack* track, int32_t column);
  ~TPlayerTrackNoteColumnPlayer() override;

  // The block of twelve voice columns the phrase sub-columns play on; the
  // voice pool lends it, and keeps it.
  void BindPhraseColumns(TPlayerNoteColumn* columns);
  TPlayerNoteColumn& DirectColumn() { return mDirectColumn; }
  // Null while no block is bound.
  TPlayerNoteColumn* PhraseColumn(int32_t index) const;

  // ---- state
  bool IsPhraseActive() const;
  bool PhrasePlaying() const { return mPhrasePlaying; }
  bool PhraseEnded() const { return mPhraseEnded; }
  int32_t PhraseLine() const { return mPhraseLine; }
  int32_t PhraseIndex() const { return mPhraseIndex; }
  int32_t PhraseInstrument() const { return mPhraseInstrument; }
  int32_t PhraseBaseNote() const { return mPhraseBaseNote; }
  int32_t PhraseTargetNote() const { return mPhraseTargetNote; }
  bool PhraseReverse() const { return mPhraseReverse; }
  float PhraseVolume() const { return mPhraseVolume; }
  float PhrasePanning() const { return mPhrasePanning; }
  double PhrasePitch() const { return mPhrasePitch; }
  bool PhraseModulating() const { return mPhraseModulating; }
  int32_t PendingPhraseNoteOns() const { return mPendingPhraseNoteOns; }
  int32_t PendingPhraseStops() const { return mPendingPhraseStops; }
  // Frames of the current block the phrase timeline has done; -1 outside.
  int32_t PhraseFrameOffset() const override { return mPhraseFrameOffset; }
  double PhraseFramesPerLine() const override;
  TCommandScheduler& Scheduler() { return *mpScheduler; }

  // ---- phrase operations
  // The three stops end a phrase alike; they differ in the command that
  // delays them.
  void PhraseNoteOff(int32_t delay);
  void PhraseNoteStop(int32_t delay);
  void PhraseNoteCut(int32_t delay);
  void PhraseRelocateToBeatPosition(double beat, int32_t delay);
  void ProcessPhraseFrames(int32_t frames);
  void CancelPendingPhraseNotes() override;
  void ResetPhraseTiming();
  // During an autoseek: the direct column moves on silently.
  void AdvanceSilently(int32_t frames) override;
  // When exactly that phrase runs, it stops as a note-off stops it.
  void PhraseDeleted(int32_t instrument, int32_t phrase);
  void PhraseIndexChanged(int32_t instrument, int32_t from, int32_t to);

  // ---- queries (the player song asks them under its song lock)
  bool IsAnyVoicePlaying() const;
  bool IsPlayingPhraseOf(int32_t instrument) const;
  int32_t PhraseNoteOf(int32_t instrument) const;
  int32_t PhraseVelocityOf(int32_t instrument) const;
  int32_t PhraseLineOf(int32_t instrument, int32_t phrase) const override;
  bool IsPlayingInstrument(int32_t instrument, bool phraseColumns) const;
  int32_t PlayingNoteOf(int32_t instrument, bool phraseColumns) const;
  int32_t PlayingVelocityOf(int32_t instrument, bool phraseColumns) const;
  int32_t NoteOfInstrument(int32_t instrument) const override;
  int32_t VelocityOfInstrument(int32_t instrument) const override;
  bool IsPlayingSample(int32_t instrument, int32_t sample) const;
  // The voices of that sample, direct and phrase, go silent at once.
  void StopSample(int32_t instrument, int32_t sample);
  // A voice column's activity changed: both flags are recomputed and the
  // track is told.
  void UpdateActivity();
  bool DirectColumnActive() const { return mDirectColumnActive; }
  bool PhraseColumnsActive() const { return mPhraseColumnsActive; }
  // Runs the direct column and the sounding sub-columns over a block,
  // their voices through the shared resampler into the outputs (scratch
  // buffers of 4 x frames); without outputs nothing sounds.
  bool Render(const TResampler* resampler, float* left, float* right, int32_t frames,
              float* scratchLeft, float* scratchRight);
  bool Render(int32_t frames) { return Render(nullptr, nullptr, nullptr, frames, nullptr, nullptr); }

  // ---- TPlayerPatternLineFxProcessor
  int32_t LastNote() const override { return mLastNote; }
  int32_t LastTriggeredNote() const override { return mLastTriggeredNote; }
  int32_t LastInstrument() const override { return mLastInstrument; }
  int32_t LastTriggeredInstrument() const override { return mLastTriggeredInstrument; }
  int32_t LastVelocity() const override { return mLastVelocity; }
  int32_t LastTriggeredVelocity() const override { return mLastTriggeredVelocity; }
  void NoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue, float panning,
              int32_t panningValue, int32_t offset, bool glide, bool reverse, int32_t delay,
              bool tickTrigger) override;
  void NoteOff(int32_t delay) override;
  void DeviceNoteOff(int32_t delay) override { mDirectColumn.DeviceNoteOff(delay); }
  void NoteCut(int32_t delay) override;
  void MemorizeRetriggerOffset(int32_t delay) override {
    mDirectColumn.MemorizeRetriggerOffset(delay);
  }
  void Aftertouch(int32_t instrument, int32_t note, int32_t value, int32_t delay) override {
    mDirectColumn.Aftertouch(instrument, note, value, delay);
  }
  void Controller(int32_t instrument, int32_t number, int32_t value, int32_t delay) override {
    mDirectColumn.Controller(instrument, number, value, delay);
  }
  void ChannelPressure(int32_t instrument, int32_t value, int32_t delay) override {
    mDirectColumn.ChannelPressure(instrument, value, delay);
  }
  void PitchBend(int32_t instrument, int32_t high, int32_t low, int32_t delay) override {
    mDirectColumn.PitchBend(instrument, high, low, delay);
  }
  void ProgramChange(int32_t instrument, int32_t program, int32_t delay) override {
    mDirectColumn.ProgramChange(instrument, program, delay);
  }
  bool IsModulating() const override { return mPhraseModulating || mDirectColumn.IsModulating(); }
  void ModulationReset(int32_t delay) override;
  void SetColumnVolume(float volume, int32_t delay) override;
  void SetColumnPanning(float panning, int32_t delay) override;
  void ColumnVolumeRestart(int32_t delay) override;
  void ColumnVolumeSlide(int32_t amount, int32_t tick, bool down, bool spread,
                         int32_t delay) override;
  void ColumnPanningSlide(int32_t amount, int32_t tick, bool down, bool spread,
                          int32_t delay) override;
  void ColumnPitchSlide(int32_t amount, int32_t tick, bool down, bool spread,
                        int32_t delay) override;
  void ColumnPitchGlide(int32_t amount, int32_t tick, int32_t delay) override;
  void Arpeggio(int32_t value, int32_t tick, int32_t delay) override;
  void PitchSlide(int32_t value, int32_t tick, bool down, bool spread, int32_t delay) override;
  void PitchGlide(int32_t value, int32_t tick, int32_t delay) override;
  void VolumeSlicer(int32_t value, int32_t tick, float volume, int32_t delay) override;
  void VolumeSlide(int32_t value, int32_t tick, bool down, bool spread, int32_t delay) override;
  void Vibrato(int32_t value, int32_t tick, int32_t delay) override;
  void Tremolo(int32_t value, int32_t tick, int32_t delay) override;
  void AutoPan(int32_t value, int32_t tick, int32_t delay) override;
  void SetEnvelopePos(int32_t value, int32_t delay) override;
  void SetPlayingDirectionAndOffset(int32_t direction, int32_t offset, int32_t delay) override;

  // ---- the track's column slot
  bool IsPhraseBusy() const override { return IsPhraseActive(); }
  bool RunsPhrase() const override { return mPhrasePlaying; }
  bool IsPhrasePreviewPlaying() const override {
    return (mPhrasePlaying && mPhrasePreview && mPendingPhraseStops == 0) ||
           mPendingPreviewPhraseNoteOns > 0;
  }
  bool HasActiveVoices() const override;
  bool NeedsRendering() const override;
  // The voices of all the track's columns may wait together, in the first
  // column's lanes, until the track finishes.
  bool RenderInto(const TResampler& resampler, float* outLeft, float* outRight, int32_t frames,
                  float* scratchLeft, float* scratchRight) override {
    return RenderColumns(&resampler, outLeft, outRight, frames, scratchLeft, scratchRight,
                         TrackLanes());
  }
  void FinishRenderInto() override;
  TPlayerVoiceFilterLanes* FilterLanes() const override { return mpFilterLanes.get(); }
  void PrepareShownNoteColumns(int32_t shown) override;
  void PhraseNoteOn(const TPhraseNoteOn& note) override;
  void PhraseNoteOff() override { PhraseNoteOff(0); }
  void PhraseStop(int32_t delay, int32_t flag) override { PhraseNoteStop(delay); }
  void DirectNoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue,
                    int32_t panningValue, bool glide, bool autoseek) override;
  void DirectSampleNoteOn(int32_t sample, int32_t note, int32_t instrument, float volume,
                          int32_t volumeValue, int32_t panningValue, bool glide,
                          bool autoseek) override;
  void DirectNoteOff() override { mDirectColumn.NoteOffNow(0, false); }
  // A sample played on its own on the direct column (the sample editor's
  // and the browser's preview), from a frame of it; `directOutput` skips
  // the sample's effect chain and modulation.
  void DirectPreview(int32_t note, int32_t instrument, int32_t sample, float volume, float panning,
                     bool loopReleased, int64_t startPosition = 0, bool directOutput = false) {
    mDirectColumn.TriggerSamplePreview(note, instrument, sample, volume, panning, startPosition,
                                       loopReleased, directOutput, 0, true);
  }
  void DirectStop(int32_t delay, int32_t flag) override { mDirectColumn.NoteStop(delay, false); }
  void StopDirectVoicesNow() override { mDirectColumn.NoteStop(0, false); }
  void RenumberInstrument(int32_t from, int32_t to) override;
  void DropInstrument(int32_t instrument) override;
  void SwapInstruments(int32_t a, int32_t b) override;
  void ChokeMuteGroup(int32_t instrument, int32_t muteGroup) override;
  void AdvancePhrase(int32_t frames) override { ProcessPhraseFrames(frames); }
  void RetimePhrase() override { TempoChanged(); }
  void SetSampleRate(int32_t rate) override { SampleRateChanged(); }
  void Reset() override;

  // ---- what the line processor asks of the phrase's columns
  int32_t NoteColumnCount() const override { return kPhraseColumns; }
  // False without a phrase.
  bool IsNoteColumnMuted(int32_t column) const override;
  // Null while no sub-columns are bound.
  TPlayerPatternLineFxProcessor* NoteColumnProcessor(int32_t column) const override {
    return PhraseColumn(column);
  }
  // A line of the running phrase as the key that plays it hears it: its
  // notes transposed when the phrase tracks keys by transposing, and the
  // phrase's instrument in the notes' hidden instrument fields. Other
  // lines as stored.
  const TPlayerPatternLine& LineAt(const TPlayerPatternLineContainer& container,
                                   int32_t lineIndex) const override;
  // The running phrase shows its instrument column, whose fields then
  // name samples of the phrase's instrument: that instrument.
  bool PlaysPhraseSamples(int32_t& instrument) const;

  // ---- document changes, timing and the autoseek's block ends, passed
  // down by the player song and the track
  void RefreshInstrument(int32_t instrument, bool repitch);
  void RefreshSample(int32_t instrument, int32_t sample, bool repitch);
  // A phrase's lines per beat changed.
  void PhraseTimingChanged(int32_t instrument);
  void PhrasesSwapped(int32_t instrument, int32_t a, int32_t b);
  // `flag` clear leaves the sub-column alone.
  void StopPhraseSubColumn(int32_t instrument, int32_t phrase, int32_t subColumn,
                           bool flag) override;
  // The phrase keeps its place within the line in beats.
  void TempoChanged();
  void SampleRateChanged();
  // After tempo and timing changes: the beat-synced voices follow.
  void BeatSyncRefresh() override;
  // The direct column drops its scheduled commands.
  void ReleaseDirectColumn() { mDirectColumn.ClearScheduledCommands(); }
  // The autoseek's phrase seek: the busy sub-columns move on silently.
  void AdvancePhraseColumns(int32_t frames) override;
  void EndSilentBlock() override;

 protected:
  // The line processor's passes over a line of the running phrase (no
  // sequence position, the MIDI and plug-in messages too).
  virtual void NoteColumnPass(int32_t line);
  virtual void EffectColumnPass(int32_t line);
  virtual void TickPass(int32_t line, int32_t tick);
  using TPlayerPatternLineProcessor::EffectColumnPass;
  using TPlayerPatternLineProcessor::NoteColumnPass;
  using TPlayerPatternLineProcessor::TickPass;
  // The autoseek replays the running phrase up to `line`, `frames` into it.
  virtual void SeekPhrase(int32_t line, int32_t frames, bool reverse);
  // The sounding voices of the direct column, then of the sub-columns.
  int32_t CollectPlayPositions(TSamplePlayPositionBoard::TVoice* voices,
                               int32_t capacity) const override;

 private:
  class TTriggerPhraseNoteOnCommand;
  bool IsAutoseeking() const;
  int32_t DelayFrames(int32_t delay) const;
  int32_t InstrumentCount() const;
  void StopPhrase(int32_t delay, int32_t kind);
  void ClearPhraseState();
  void ApplyVolume();
  void ApplyPanning();
  void ApplyPitch();
  void SetPhrasePitch(double pitch);
  // The direct column's answer, else the first sub-column's when asked;
  // -1 when none answers.
  int32_t FirstAnswer(int32_t (TPlayerNoteColumn::*query)(int32_t) const, int32_t instrument,
                      bool phraseColumns) const;
  // A slide step, clamped to 0..1.
  void AddPhraseVolume(float step);
  void MoveLine(int32_t line);
  double FramesIntoLine() const;
  void PhraseLineStart();
  // The timeline's frames per line follow tempo, rate and the phrase's
  // lines per beat; the position keeps its share of the line.
  void UpdatePhraseTiming();
  // ---- TPlayerAutoseekPhrase
  const TPlayerPatternLineContainer* SeekLines() const override { return mpPhrase.Get(); }
  int32_t SeekInstrument() const override { return mPhraseInstrument; }
  TPlayerPatternLineProcessor& SeekProcessor() override { return *this; }
  void SetupSeekCounter(TTickTimeCounter& counter) const override;
  int32_t SeekBlockOffset() const override;
  bool PhraseColumnsSound() const override;
  // The loop range clamped to the phrase, or the whole phrase when the
  // phrase does not loop; answers whether it loops.
  bool LoopRange(int32_t& start, int32_t& end) const;
  // Mirrors an effect: schedules `command` while the phrase is active and
  // delayed, else runs `action` while a phrase plays. True when the direct
  // column must hear the call too.
  template <typename TCommandClass, typename TAction, typename... TArgs>
  bool Mirror(int32_t delay, TAction action, TArgs... args);
  // The bound sub-columns; the sounding columns, direct one first.
  template <typename TEach>
  void ForEachPhraseColumn(TEach each);
  template <typename TEach>
  void ForEachActiveColumn(TEach each);
  // Renders the active columns; voices may wait in the lanes.
  bool RenderColumns(const TResampler* resampler, float* left, float* right, int32_t frames,
                     float* scratchLeft, float* scratchRight, TPlayerVoiceFilterLanes* lanes);
  TPlayerVoiceFilterLanes* TrackLanes() const;
  // A live note reaches the shown columns first, then spreads onto the
  // next one (a held key's next note).
  bool ReachedFirst(int32_t shown) const { return Column() <= shown; }
  // Once the column sounds, the next one is where a held key's next note
  // spreads: the GUI role readies it, once, before it is likely reached.
  void AskToReadyNextColumn();

  TPlayerSong* mpSong;
  TPlayerTrack* mpTrack;
  int32_t mLastNote = 48;
  int32_t mLastTriggeredNote = 48;
  int32_t mLastInstrument = 0;
  int32_t mLastTriggeredInstrument = 0;
  int32_t mLastVelocity = 127;
  int32_t mLastTriggeredVelocity = 127;
  bool mPhrasePlaying = false;
  bool mPhraseLineStarted = false;
  bool mPhraseEnded = false;
  bool mPhrasePreview = false;
  int32_t mPendingPhraseNoteOns = 0;
  int32_t mPendingPreviewPhraseNoteOns = 0;
  int32_t mPendingPhraseStops = 0;
  int32_t mPhraseIndex = -1;
  int32_t mPhraseInstrument = -1;
  int32_t mPhraseBaseNote = -1;
  int32_t mPhraseTargetNote = -1;
  double mPhrasePitch = 0.0;
  int32_t mPhraseLine = 0;
  bool mPhraseReverse = false;
  float mPhraseVolume = 1.0f;
  float mPhrasePanning = 0.0f;
  double mPhrasePitchOffset = 0.0;
  double mPhraseModulationOffset = 0.0;
  bool mPhraseModulating = false;
  // A voice column sounds or holds scheduled commands: the direct one, or
  // one of the phrase sub-columns.
  bool mDirectColumnActive = false;
  bool mPhraseColumnsActive = false;
  bool mNextColumnAsked = false;
  // The phrase's own effect state.
  TPlayerNoteColumnEffects mPhraseEffects;
  TPtr<TPlayerInstrumentPhrase> mpPhrase;
  // The running phrase's line LineAt last handed out.
  TPtr<TPlayerPatternLine> mpWorkLine;
  TPlayerPhraseChoice mChoice;
  // The phrase timeline: tick and frame position in the phrase's line,
  // at the phrase's lines per beat and shuffle.
  TPtr<TTickTimeCounter> mpPhraseCounter;
  // The tick at the counter's position is still to be processed.
  bool mPhraseTickDue = true;
  TPtr<TCommandScheduler> mpScheduler;
  // Where its voices' filters run side by side: the first column's player
  // keeps them for the track (none where they can't run).
  std::unique_ptr<TPlayerVoiceFilterLanes> mpFilterLanes;
  TPlayerNoteColumn mDirectColumn;
  TPlayerNoteColumn* mpPhraseColumns = nullptr;
  // The pool the phrase sub-columns came from, null when they did not.
  TPtr<class TPlayerNoteColumnPool> mpPhraseColumnPool;
  int32_t mPhraseFrameOffset = -1;
};

}  // namespace velmora
