#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "audio_io/AudioObject.h"
#include "foundation/threads/CommandScheduler.h"
#include "player/engine/PlayerTrack.h"
#include "player/instrument/PlayerSampleChannel.h"

namespace velmora {

class TPlayerSong;
class TPlayerTrackNoteColumnPlayer;
class TPlayerVoiceFilterLanes;
class TPlayerInstrumentSampleGenerator;
class TResampler;

// The state and step rules of a column's effects (slides, glides,
// arpeggio, vibrato, tremolo, auto-pan) under the song's ticks per line,
// playback engine version and pitch compatibility. A voice column keeps
// one; a running phrase keeps its own, without any voices.
class TPlayerNoteColumnEffects {
 public:
  // The wave table of vibrato, tremolo and auto-pan.
  static constexpr int32_t kWaveTableSize = 224;
  static double WaveTable(int32_t index);

  // Null plays by the current engine's rules at 12 ticks per line.
  void BindSong(TPlayerSong* song) { mpSong = song; }

  // Arpeggio, vibrato, tremolo and auto-pan start over.
  void RestartEffects();

  int32_t EngineVersion() const;
  bool PitchCompatibility() const;
  int32_t TicksPerLine() const;
  float ColumnSlideStep(int32_t amount, bool down, int32_t tick, bool spread) const;
  float VolumeSlideStep(int32_t value, bool down, int32_t tick, bool spread) const;
  double ColumnPitchStep(int32_t amount, bool down, int32_t tick, bool spread) const;
  double PitchStep(int32_t value, bool down, int32_t tick, bool spread) const;
  double ColumnGlideStep(int32_t amount) const;
  double GlideStep(int32_t value) const;
  // The step rule of engine versions below 4 (and of glides in pitch
  // compatibility mode): 32.32 step units per call before the sample's rate
  // ratio; 0 when the semitone rule applies.
  double PitchSlideStepUnits(int32_t value, bool down) const;
  double GlideStepUnits(int32_t value) const;
  int32_t ArpeggioStep(int32_t value, int32_t tick);
  double VibratoValue(int32_t value);
  float TremoloValue(int32_t value, float noteVolume);
  float AutoPanValue(int32_t value, float notePanning);
  double VibratoPhase() const { return mVibratoPhase; }

 protected:
  TPlayerSong* mpSong = nullptr;

 private:
  int32_t mVibratoDepth = 0;
  int32_t mVibratoSpeed = 0;
  double mVibratoPhase = 0.0;
  int32_t mTremoloDepth = 0;
  int32_t mTremoloSpeed = 0;
  double mTremoloPhase = 0.0;
  int32_t mAutoPanDepth = 0;
  int32_t mAutoPanSpeed = 0;
  double mAutoPanPhase = 0.0;
  int32_t mArpeggioStep = 0;
};

// A voice column's own values, as a column starts with them.
struct TPlayerNoteColumnState {
  uint8_t mModulating = 0;
  uint8_t mSounding = 0;
  // Bit i: channel i may be busy. Every full walk sets the busy ones; a
  // render clears those it finds idle, so a block visits only these.
  uint16_t mBusyChannels = 0;
  int32_t mPendingNoteOns = 0;
  int32_t mPendingReleases = 0;
  int32_t mLastNote = 48;
  int32_t mLastTriggeredNote = 48;
  int32_t mLastInstrument = 0;
  int32_t mLastTriggeredInstrument = 0;
  // The last triggered instrument holds a directly played sample's index.
  bool mLastTriggeredSample = false;
  int32_t mLastVelocity = 127;
  int32_t mLastTriggeredVelocity = 127;
  int32_t mLastChannel = 0;
  float mColumnVolume = 1.0f;
  float mColumnPanningOffset = 0.0f;
  double mColumnPitch = 0.0;
  float mNoteVolume = 1.0f;
  float mNotePanning = 0.5f;
  int32_t mRetriggerOffset = 0;
};

// The voice set of one note column, or of one phrase sub-column: turns the
// column's notes and effects into started, released, gliding and modulated
// sample channels, now or at their delay through its own scheduler. Runs on
// the thread that renders its track; allocates nothing (commands come from
// the command pools, lists live on the stack).
class TPlayerNoteColumn : public TAudioObject,
                          public TPlayerPatternLineFxProcessor,
                          public TPlayerNoteColumnEffects,
                          private TPlayerNoteColumnState {
 public:
  static constexpr int32_t kChannels = 13;

  TPlayerNoteColumn();
  ~TPlayerNoteColumn() override;
  bool DeleteInGuiThread() const override { return true; }

  // The column player may be null (a column on its own).
  void Initialize(TPlayerSong* song, TPlayerTrack* track, TPlayerTrackNoteColumnPlayer* player,
                  int32_t columnIndex, int32_t phraseSlot);

  // ---- note operations; `latency` adds the track's and instrument's
  // latency to a delay
  // `phraseSample` -1 plays the instrument's keyzones, else that sample of it.
  void NoteOnFrom(int32_t note, int32_t rawNote, int32_t instrument, int32_t phraseSample,
                  int32_t rawInstrument, float volume, int32_t rawVolume, float panning,
                  int32_t rawPanning, int32_t offset, bool glide, bool reverse, bool tickTrigger,
                  bool autoseek, int32_t delay, bool latency);
  void NoteStop(int32_t delay, bool latency) { Release(delay, latency, false); }
  void NoteOffNow(int32_t delay, bool latency) { Release(delay, latency, true); }
  // The stop at once, whatever the block position, leaving the pending
  // releases alone.
  void StopNow() { ReleaseNow(false); }
  void CutNotes(int32_t delay, bool latency, int32_t fadeKind);
  void SetColumnVolumeNow(float volume);
  void SetColumnPanningNow(float offset);
  void SetColumnPitch(double semitones);
  void KillAll();
  void Reset();
  // Silent, unbound and with every value and voice as a newly built
  // column's (the voices' state, filter memory included, is dropped).
  void Renew();
  void ChokeMuteGroup(int32_t instrument, int32_t muteGroup);
  void StopSample(int32_t instrument, int32_t sample);
  void StopInstrument(int32_t instrument);
  void RenumberInstrument(int32_t from, int32_t to);
  void SwapInstruments(int32_t a, int32_t b);
  void ClearScheduledNoteOns();
  void ClearScheduledCommands();
  // ---- previews, refreshes and the autoseek's block end
  // A sample of an instrument played on its own, at its own pitch for note
  // 48, from `startPosition` (frames); the preview waits as a note-on does.
  // With `directOutput` it bypasses the sample's effect chain and
  // modulation.
  void TriggerSamplePreview(int32_t note, int32_t instrument, int32_t sample, float volume,
                            float panning, int64_t startPosition, bool loopReleased,
                            bool directOutput, int32_t delay, bool latency);
  // After an instrument's (`sample` -1) or a sample's data changed: voices
  // whose sample lost its data stop, the others are bound again.
  void RefreshSample(int32_t instrument, int32_t sample, bool repitch);
  // After a sample-rate change.
  void RefreshAllChannels();
  // After a tempo or timing change: the beat-synced voices take the new
  // line length.
  void RefreshBeatSyncedChannels();
  // Voices started during the autoseek fade in from silence; fading ones
  // fall silent.
  void EndBlock();
  // Runs the due commands and renders the channels over a block through
  // the shared resampler, adding them into the outputs. The scratch
  // buffers hold 4 x frames each (oversampled voices). Voices may wait in
  // the lanes, which the caller runs before it reads the outputs.
  bool Render(const TResampler* resampler, float* left, float* right, int32_t frames,
              float* scratchLeft, float* scratchRight, TPlayerVoiceFilterLanes* lanes = nullptr);
  // The same without outputs: commands and ticks run, nothing sounds.
  bool Render(int32_t frames) { return Render(nullptr, nullptr, nullptr, frames, nullptr, nullptr); }
  // During an autoseek: the commands run over the frames and the voices
  // the autoseek started move on without sound; the others stand still.
  void AdvanceSilently(int32_t frames);

  // ---- queries
  bool IsInstrumentPlaying(int32_t instrument) const;
  int32_t PlayingNote(int32_t instrument) const;
  int32_t PlayingVelocity(int32_t instrument) const;
  bool HasSoundingChannels() const;
  bool HasPlayingChannels() const;
  bool HasPlayingOrReleasedChannels() const;
  bool IsBusy() const;
  bool IsSounding() const { return mSounding != 0; }
  bool IsSamplePlaying(int32_t instrument, int32_t sample) const;
  int32_t ActiveChannelCount() const;
  const TPlayerSampleChannel& Channel(int32_t index) const { return mChannels[index]; }
  TPlayerSampleChannel& Channel(int32_t index) { return mChannels[index]; }
  int32_t PendingNoteOns() const { return mPendingNoteOns; }
  int32_t PendingReleases() const { return mPendingReleases; }
  float NoteVolume() const { return mNoteVolume; }
  float NotePanning() const { return mNotePanning; }
  float ColumnVolume() const { return mColumnVolume; }
  int32_t PhraseSlot() const { return mPhraseSlot; }
  TCommandScheduler& Scheduler() { return mScheduler; }
  int32_t DelayFrames(bool latency, int32_t delay) const;
  // Frames per line: the engine's, or the running phrase's for a phrase
  // sub-column.
  double LineFrames() const;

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
  void DeviceNoteOff(int32_t delay) override;
  void NoteCut(int32_t delay) override;
  void MemorizeRetriggerOffset(int32_t delay) override;
  void Aftertouch(int32_t instrument, int32_t note, int32_t value, int32_t delay) override;
  void Controller(int32_t instrument, int32_t number, int32_t value, int32_t delay) override;
  void ChannelPressure(int32_t instrument, int32_t value, int32_t delay) override;
  void PitchBend(int32_t instrument, int32_t high, int32_t low, int32_t delay) override;
  void ProgramChange(int32_t instrument, int32_t program, int32_t delay) override;
  bool IsModulating() const override { return mModulating != 0; }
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

  // What a note-on carries to its start, now or from its delayed command.
  struct TNoteStart {
    int32_t mNote = 48;
    int32_t mRawNote = kPatternLineNoteEmpty;
    int32_t mInstrument = 0;
    int32_t mRawInstrument = kPatternLineValueEmpty;
    float mVolume = 1.0f;
    int32_t mRawVolume = kPatternLineValueEmpty;
    int32_t mLastTriggeredNote = 48;
    int32_t mLastTriggeredVelocity = 127;
    float mPanning = 0.5f;
    int32_t mRawPanning = kPatternLineValueEmpty;
    int32_t mOffset = -1;
    bool mGlide = false;
    bool mReverse = false;
    bool mAutoseek = false;
    bool mTickTrigger = false;
    int32_t mFirst = 0;
    int32_t mLast = -1;
    // >= 0: a phrase's sample played directly, without keyzones.
    int32_t mPhraseSample = -1;
  };
  // Plays the start's keyzones or sample; `delayed` when its command runs.
  void StartNote(const TNoteStart& start, bool delayed);
  // What a preview carries to its start.
  struct TPreviewStart {
    int32_t mNote = 48;
    int32_t mInstrument = 0;
    int32_t mSample = 0;
    float mVolume = 1.0f;
    float mPanning = 0.5f;
    int64_t mStartPosition = 0;
    bool mLoopReleased = false;
    bool mDirectOutput = false;
  };
  void StartPreview(const TPreviewStart& start, bool delayed);

 private:
  template <size_t... TIndex>
  explicit TPlayerNoteColumn(std::index_sequence<TIndex...>);
  template <typename TEach>
  void ForEachChannel(TEach each);
  template <typename TEach>
  void ForEachBusyChannel(TEach each);
  int32_t ChannelCount() const;
  bool UsesPitchRule(const TPlayerSampleChannel& channel) const;
  TPlayerInstrumentSampleGenerator* GeneratorOf(int32_t instrument) const;
  int32_t InstrumentCount() const;
  int64_t EngineTime() const;
  bool IsAutoseeking() const;
  bool IsPhraseActive() const;
  void Release(int32_t delay, bool latency, bool noteOff);
  void ReleaseNow(bool noteOff);
  void ApplyNewNoteAction(bool cut);
  void TriggerReleaseLayer(int32_t instrument, int32_t note, int32_t velocity, int32_t state,
                           const TPlayerSampleChannel* source);
  TPlayerSampleChannel& AllocateChannel();
  void ForwardNoteOff(int32_t delay);
  void EndDeviceNote(int32_t delay);
  bool ForwardsMessages(int32_t& instrument) const;
  // Schedules a command made for this column and counts it in `pending`
  // when given; false when the pool gave no command.
  bool Schedule(class TCommand* command, int32_t frames, int32_t* pending = nullptr);
  void UpdateActivity(bool schedulerWasEmpty);
  // The same after a render, from the busy channels only.
  void UpdateBusyActivity(bool schedulerWasEmpty);
  void SetSounding(bool sounding, bool schedulerWasEmpty);
  void ApplyVolumes(int32_t fadeKind, bool soundingOnly);
  void ApplyPanning(bool soundingOnly);

  // Embedded, so that building a column allocates nothing.
  TCommandScheduler mScheduler;
  TPlayerSampleChannel mChannels[kChannels];
  TPlayerTrack* mpTrack = nullptr;
  TPlayerTrackNoteColumnPlayer* mpColumnPlayer = nullptr;
  int32_t mColumnIndex = -1;
  int32_t mPhraseSlot = -1;
  // Last, behind everything a column's construction writes: the channels'
  // large state, untouched until a channel first sounds.
  TPlayerSampleChannel::TVoiceRoom mVoiceRooms[kChannels];
};

}  // namespace velmora
