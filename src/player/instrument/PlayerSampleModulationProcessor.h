#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/library/Rampable.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "dsp/library/filters/FilterBank3.h"
#include "player/engine/PlayerVoiceTiming.h"
#include "player/instrument/PlayerSampleModulationSet.h"

namespace velmora {

// The per-voice modulation and filter stage: at a note start it builds one
// processor per device of the voice's modulation set, in fixed slots
// grouped by domain; once per modulation tick it turns the mixer's base
// values into the voice's volume, panning and pitch and the targets of
// its filter ramps; while the voice renders it runs the voice's audio
// through the set's filter. Embedded by value in every sample channel; it
// allocates nothing after construction.
class TPlayerSampleModulationProcessor {
 public:
  static constexpr int32_t kSlotsPerDomain = kModulationSlotsPerDomain;
  static constexpr size_t kSlotSize = 96;

  // Channel states as the processors see them: 0 and 1 hold, 3 and 4
  // release.
  static bool IsHeld(int32_t phase) { return phase == 0 || phase == 1; }
  static bool IsReleased(int32_t phase) { return phase == 3 || phase == 4; }

  // The base of all processors; each kind keeps its own time state.
  class TProcessor {
   public:
    explicit TProcessor(TModulationProcessorKind kind) : mKind(kind) {}
    // Kind and flags; device and stage come with Setup.
    TProcessor(const TProcessor& other)
        : mKind(other.mKind),
          mNoReleaseFade(other.mNoReleaseFade),
          mPreview(other.mPreview),
          mLegacyTiming(other.mLegacyTiming) {}
    TProcessor& operator=(const TProcessor&) = delete;
    virtual ~TProcessor() = default;

    virtual void Start(int32_t /*note*/, int32_t /*velocity*/) {}
    virtual void ResetDisplay() {}
    virtual void Process(int32_t phase, int32_t note, int32_t velocity, double ticks,
                         float& value) = 0;
    virtual void Advance(int32_t phase, double ticks) = 0;
    virtual void SetPosition(double /*fraction*/) {}
    // The envelope position of an envelope or compatibility processor,
    // else -1.
    virtual double Position() const { return -1.0; }
    // Copy-constructs the same kind, with the whole time state, in place.
    virtual TProcessor* CopyInto(void* slot) const = 0;

    void Setup(TPlayerSampleModulationDevice* device, const TPlayerSampleModulationProcessor* stage,
               int32_t note, int32_t velocity, bool noReleaseFade, bool preview, bool legacyTiming);
    void Release();
    float ApplyOperator(float value, float amount) const;

    TModulationProcessorKind Kind() const { return mKind; }
    TPlayerSampleModulationDevice* Device() const { return mpDevice.Get(); }
    bool IsActive() const { return mpDevice && mpDevice->IsActive(); }

   protected:
    // A tick step in the device's unit: milliseconds unless synced.
    double TimeStep(double ticks) const {
      return mpDevice->IsTempoSynced() || !mpStage ? ticks : mpStage->MillisecondsForTicks(ticks);
    }

    TModulationProcessorKind mKind;
    uint8_t mNoReleaseFade = 0;
    uint8_t mPreview = 0;
    uint8_t mLegacyTiming = 0;
    TPtr<TPlayerSampleModulationDevice> mpDevice;
    const TPlayerSampleModulationProcessor* mpStage = nullptr;
  };

  // One domain's processors: pointers in list order into fixed slots.
  struct TDomainList {
    int32_t mCount = 0;
    TProcessor* mpProcessors[kSlotsPerDomain] = {};
    alignas(16) unsigned char mSlots[kSlotsPerDomain][kSlotSize];

    TDomainList() = default;
    TDomainList(const TDomainList&) = delete;
    TDomainList& operator=(const TDomainList&) = delete;
    ~TDomainList() { Clear(); }
    // Destroys every processor.
    void Clear();
  };

  TPlayerSampleModulationProcessor();
  ~TPlayerSampleModulationProcessor();
  TPlayerSampleModulationProcessor(const TPlayerSampleModulationProcessor&) = delete;
  TPlayerSampleModulationProcessor& operator=(const TPlayerSampleModulationProcessor&) = delete;

  void Bind(TPlayerSong* song, bool preview);
  // Builds the processors of a new note; `previous` (may be this stage)
  // lends its processors' time state and its filter state.
  void Start(TPlayerSampleModulationSet* set, int32_t note, int32_t velocity, bool noReleaseFade,
             bool snap, const TPlayerSampleModulationProcessor* previous);
  void InitialUpdate(int32_t phase, int32_t note, int32_t velocity, bool snap, float& volume,
                     float& panning, float& pitch);
  void Update(int32_t phase, int32_t note, int32_t velocity, double ticks, float& volume,
              float& panning, float& pitch);
  // True when Update would change nothing: no processor runs and the
  // filter ramps rest at the mixer's values; then the values come back as
  // Update gives them (clamped).
  bool UpdateHolds(float& volume, float& panning, float& pitch) const {
    return !RunsProcessors() && MixerValuesHold(volume, panning, pitch);
  }
  bool RunsProcessors() const { return mRunningDomains != 0; }
  void Advance(int32_t phase, double frames);
  void SetPosition(double fraction);
  void Unbind();

  // ---- time
  // Within its scope every conversion reads the engine's timing (its
  // chunk's shared one, else its own) looked up once at its first use.
  // Without hold the stage is left untouched (a voice not built yet).
  class THeldTiming {
   public:
    explicit THeldTiming(TPlayerSampleModulationProcessor& stage, bool hold = true)
        : mpStage(hold ? &stage : nullptr), mWasHeld(hold && stage.mTimingHeld != 0) {
      if (!mpStage || mWasHeld) return;
      mpStage->mHeldTimingKnown = 0;
      mpStage->mTimingHeld = 1;
    }
    ~THeldTiming() {
      if (mpStage) mpStage->mTimingHeld = mWasHeld;
    }
    THeldTiming(const THeldTiming&) = delete;
    THeldTiming& operator=(const THeldTiming&) = delete;

   private:
    TPlayerSampleModulationProcessor* mpStage;
    bool mWasHeld;
  };
  double TicksPerLine() const { return Timing().mTicksPerLine; }
  double TicksForFrames(double frames) const { return Timing().mTicksPerFrame * frames; }
  double TicksForSongTicks(double ticks) const { return Timing().mTicksPerSongTick * ticks; }
  double FramesForTicks(double ticks) const { return Timing().mFramesPerTick * ticks; }
  double MillisecondsForTicks(double ticks) const {
    const TPlayerVoiceTiming timing = Timing();
    return timing.mFramesPerTick * ticks / timing.mSampleRate * 1000.0;
  }

  // ---- state
  bool IsBound() const { return mpSet.Get() != nullptr; }
  TPlayerSampleModulationSet* Set() const { return mpSet.Get(); }
  bool FilterIsActive() const { return mFilterActive != 0; }
  bool UsesCompatibilityTiming() const { return mCompatibilityTiming != 0; }
  bool LastBlockAudible() const { return mLastBlockAudible != 0; }
  bool HasPanningModulation() const { return mDomains[kDomainPanning].mCount > 0; }
  bool SkipsPitch() const { return mPitchSkipped != 0; }
  float PitchRange() const {
    const TPlayerSampleMixerModulationDevice* mixer = mpSet ? mpSet->MixerDevice() : nullptr;
    return mixer ? mixer->PitchRange() : 12.0f;
  }
  double DevicePosition(const TSampleModulationDevice* document) const;
  // The play positions of the devices that have one (envelopes, steppers),
  // each with its document's address, at most `capacity`; their count.
  // Audio role: allocates nothing.
  int32_t CollectDevicePositions(uintptr_t* devices, float* positions, int32_t capacity) const;
  bool HasVolumeEnvelope() const;
  bool VolumeEnvelopeRunning() const;
  bool VolumeIsSilent() const;
  const TDomainList& Domain(int32_t domain) const { return mDomains[domain]; }
  const TRampable<float>& CutoffRamp() const { return mCutoff; }
  const TRampable<float>& ResonanceRamp() const { return mResonance; }
  const TRampable<float>& DriveRamp() const { return mDrive; }

  // ---- filter
  void FilterMono(float* samples, int32_t frames);
  void FilterStereo(float* left, float* right, int32_t frames);
  // What FilterStereo (or FilterMono) would run now when it is filter
  // bank 3's two-pole model on settled ramps: a block call with these
  // values, which may run later beside other voices' (SetUpSettledTwoPole,
  // then NoteFilteredPiece). Swept: only the cutoff moves, and the block
  // runs along a sweep (StepSweep) instead of with mCutoff.
  struct TSettledFilter {
    float mCutoff = 0.0f;
    float mResonance = 0.0f;
    float mDrive = 0.0f;
    bool mMono = false;
    bool mSwept = false;
    bool operator==(const TSettledFilter&) const = default;
  };
  bool SettledTwoPole(bool mono, TSettledFilter& settled) const;
  // The same while the cutoff ramp moves and the others rest, on a type
  // whose two-pole model takes a gain per cell.
  bool SweptTwoPole(bool mono, TSettledFilter& swept) const;
  // Steps the ramps over a piece as the filter would and adds the points
  // where it would set the model up (first: the piece's first frame in
  // the sweep's block); the sweep has room for
  // TFilterBank3::SweepPoints(frames) more.
  void StepSweep(int32_t first, int32_t frames, TVA2PoleSweep& sweep);
  // The gain of a settled cutoff from frame `from` on.
  void AddSweptGain(float cutoff, int32_t from, TVA2PoleSweep& sweep);
  // The model set up for those values, null when nothing is filtered.
  TVA2PoleFilter* SetUpSettledTwoPole(const TSettledFilter& settled);
  // The last piece the model ran on, as FilterStereo notes it.
  void NoteFilteredPiece(const float* left, const float* right, int32_t frames);

  // ---- the editor's graph: one domain's values over time
  void RenderDomainCurve(int32_t phase, int32_t note, int32_t velocity, double step, float* buffer,
                         int32_t start, int32_t count, int32_t domain);

  // The process-wide random generator of the random waves: a draw in 0..1.
  static double DrawRandom();
  static uint32_t RandomState();
  static void SetRandomState(uint32_t state);
  // Devices beyond a domain's slots are skipped; how often that happened.
  static int64_t SkippedDeviceCount();

 private:
  TPlayerVoiceTiming Timing() const {
    if (mTimingHeld && mHeldTimingKnown) return mHeldTiming;
    return TimingLookedUp();
  }
  // The engine's shared timing, else its timing now, kept while held.
  TPlayerVoiceTiming TimingLookedUp() const;
  TPlayerVoiceTiming LookUpTiming() const;
  double PlaybackRate() const;
  int32_t EngineVersion() const;
  // A tick's values before its processors run: the given base values and
  // the mixer's filter values; then each clamped to its domain's range.
  void StartValues(float volume, float panning, float pitch, float (&values)[kDomainCount]) const;
  void ClampValues(float (&values)[kDomainCount]) const;
  // UpdateHolds for a stage without running processors.
  bool MixerValuesHold(float& volume, float& panning, float& pitch) const;
  void BuildProcessors(const TDomainList* previous, int32_t note, int32_t velocity,
                       bool noReleaseFade);
  template <bool Stereo>
  void Filter(float* left, float* right, int32_t frames);
  template <bool Stereo>
  void FollowSamples(float* left, float* right, int32_t frames, TProcessor* cutoff,
                     TProcessor* resonance);
  void PrepareBanks();

  TDomainList mDomains[kDomainCount];
  // Embedded, so that building a voice allocates nothing.
  TFilterBank1 mBank1Left;
  TFilterBank1 mBank1Right;
  TFilterBank2 mBank2Left;
  TFilterBank2 mBank2Right;
  TFilterBank3 mBank3;
  TRampable<float> mCutoff;
  TRampable<float> mResonance;
  TRampable<float> mDrive;
  uint8_t mFilterActive = 0;
  uint8_t mPitchSkipped = 0;
  // Bit d: domain d has processors to run (pitch not when skipped); kept
  // by BuildProcessors and Unbind, so a tick passes over empty domains.
  uint8_t mRunningDomains = 0;
  uint8_t mCompatibilityTiming = 0;
  uint8_t mLastBlockAudible = 0;
  // While held, the timing is looked up at its first use.
  uint8_t mTimingHeld = 0;
  mutable uint8_t mHeldTimingKnown = 0;
  mutable TPlayerVoiceTiming mHeldTiming;
  TPtr<TPlayerSampleModulationSet> mpSet;
  TPlayerSong* mpSong = nullptr;
  uint8_t mPreview = 0;
};

}  // namespace velmora
