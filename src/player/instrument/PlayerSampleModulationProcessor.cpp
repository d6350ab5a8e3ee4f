/*
 * Runs the modulation of one voice and filters its samples with the result. Start turns the
 * devices of a set into one chain of processors per domain, and Update sends a starting value
 * through each chain, clamps it, returns volume, panning and pitch, and leaves cutoff, resonance
 * and drive as ramp targets. The filter functions then move those ramps while they work on the
 * samples, so Update has to come before the block it should shape. Bind comes before Start,
 * because the chains are set up with the song's engine version and the preview flag. Unbind ends
 * the chains.
 */
#include "player/instrument/PlayerSampleModulationProcessor.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "dsp/library/Ramps.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/song/PatternSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerSampleModulationProcessors.h"

namespace velmora {

using TProcessor = TPlayerSampleModulationProcessor::TProcessor;

namespace {

// Devices left out because their domain's slots were full, counted for the whole process. Relaxed
// order is enough, as no other data is published through the count.
std::atomic<int64_t> gSkippedDevices{0};

// The clamp of each domain's final value; Pitch by the mixer's range.
[[gnu::always_inline]] inline void ClampDomain(int32_t domain, float pitchRange, float& value) {
  // Cutoff, resonance and drive share the default range. std::clamp needs its lower bound at or
  // below the upper one, so pitchRange must not be negative.
  switch (domain) {
    case kDomainVolume: value = std::clamp(value, 0.0f, 16.0f); break;
    case kDomainPanning: value = std::clamp(value, -2.0f, 2.0f); break;
    case kDomainPitch: value = std::clamp(value, -pitchRange, pitchRange); break;
    default: value = std::clamp(value, 0.0f, 127.0f); break;
  }
}

// Compares the magnitude of the signed mean with 2.5: a block of samples at 3 passes, one at 2
// does not. An empty block is not audible, which also keeps the division below away from zero.
bool MeanIsAudible(const float* samples, int32_t frames) {
  if (frames <= 0) return false;
  // Four sums that need not wait for each other, two to a register.
  __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
  int32_t i = 0;
  // Each pass takes four samples and widens them to double, two into each register. With 10 frames
  // it runs twice and leaves the last two samples to the scalar loop.
  for (; i + 4 <= frames; i += 4) {
    const __m128 four = _mm_loadu_ps(samples + i);
    low = _mm_add_pd(low, _mm_cvtps_pd(four));
    high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(four, four)));
  }
  double sums[4];
  _mm_storeu_pd(sums, low);
  _mm_storeu_pd(sums + 2, high);
  // The up to three samples that did not fill a register join the first partial sum.
  for (; i < frames; ++i) sums[0] += samples[i];
  const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
  return std::fabs(sum / frames) > 2.5;
}

// One parameter's follower: the level rises toward loud samples and falls
// back while they are quiet; the parameter moves by the amount over it.
float Follow(float base, float x, float& level, float attack, float release, float amount,
             float floor, float& display) {
  // The level is multiplied, not added to, so its speed depends on its own size. An attack of 5
  // gives a factor of 1.02 per sample, a release of 5 gives 0.998. A zero attack or release holds
  // the level in that direction. Both limits are tested before the step, so the last step may go
  // slightly past them.
  if (x > level && level < 15384.0f) {
    if (attack > 0.0f) level *= 1.0f + 1.0f / (attack * 10.0f);
  } else if (x <= level && level > floor) {
    if (release > 0.0f) level *= 1.0f - 1.0f / (release * 100.0f);
  }
  // A loud signal brings the value back toward the base, a quiet one moves it up to 64 away:
  // upward for a positive amount, downward for a negative one. With base 64, level 8192 and amount
  // 64, h is 0.5 and k is 32, so the value is 96 and the display 0.5. With amount -64 the value is
  // 32 and the display again 0.5.
  const float h = level / 16384.0f;
  float value;
  if (amount >= 0.0f) {
    const float k = 64.0f - amount * h;
    value = base + k;
    display = k / 64.0f;
  } else {
    const float k = 64.0f + amount * h;
    value = base - k;
    display = 1.0f - k / 64.0f;
  }
  // The followed parameter stays a little inside the 0..127 range that ClampDomain allows.
  return std::clamp(value, 2.0f, 126.0f);
}

// The first graph step of a fraction of a tick at or after the position,
// by the same product that places the steps, so that runs meet exactly.
int64_t FirstStepAtOrAfter(int32_t position, double step) {
  // The division can round to the other side of the product the caller compares with, so its
  // result is just a first guess that the two loops correct. For position 3 and step 0.25 the
  // answer is 12. The result is at least 1, and the step must be above zero.
  int64_t n = std::max<int64_t>(1, int64_t(std::ceil(position / step)));
  while (n > 1 && double(n - 1) * step >= double(position)) --n;
  while (double(n) * step < double(position)) ++n;
  return n;
}

}  // namespace

// Processors are constructed in the list's own slots, so the destructor is called by hand and no
// memory is freed. Release is not called here: Unbind does that first.
void TPlayerSampleModulationProcessor::TDomainList::Clear() {
  for (int32_t i = 0; i < mCount; ++i) {
    mpProcessors[i]->~TProcessor();
    mpProcessors[i] = nullptr;
  }
  mCount = 0;
}

// The ramps rest at the same values StartValues uses when a set has no mixer, so the filter state
// is defined before the first Start.
TPlayerSampleModulationProcessor::TPlayerSampleModulationProcessor() {
  for (TRampable<float>* ramp : {&mCutoff, &mResonance, &mDrive}) {
    ramp->SetStep(1.0f / 256.0f);
  }
  mCutoff.SetCurrentAndTarget(64.0f);
  mResonance.SetCurrentAndTarget(64.0f);
  mDrive.SetCurrentAndTarget(0.0f);
}

TPlayerSampleModulationProcessor::~TPlayerSampleModulationProcessor() { Unbind(); }

// Just stores both. The song may be null, and the timing functions then use their defaults. The
// preview flag reaches the processors through Setup, so a change here does not alter chains that
// are already built.
void TPlayerSampleModulationProcessor::Bind(TPlayerSong* song, bool preview) {
  mpSong = song;
  mPreview = preview;
}

// ---- time

int32_t TPlayerSampleModulationProcessor::EngineVersion() const {
  // Without a song the current version applies, so such a voice gets the newest behaviour.
  return mpSong ? mpSong->GlobalSongData().mPlaybackEngineVersion.Value()
                : TPatternSong::kCurrentPlaybackEngineVersion;
}

// Falls back to 44100 without a song, without an engine, and while the engine reports a rate of
// zero or less.
double TPlayerSampleModulationProcessor::PlaybackRate() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  const int32_t rate = engine ? engine->PlaybackSampleRate() : 0;
  return rate > 0 ? rate : 44100.0;
}

// Prefers the timing the engine shares between voices and computes one when it offers none. While
// mTimingHeld is set the result is also kept, and Start drops the kept one because a new set may
// need the other compatibility mode.
TPlayerVoiceTiming TPlayerSampleModulationProcessor::TimingLookedUp() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  const TPlayerVoiceTiming* shared =
      engine ? engine->VoiceTiming(mpSong, mCompatibilityTiming != 0) : nullptr;
  const TPlayerVoiceTiming timing = shared ? *shared : LookUpTiming();
  if (mTimingHeld) {
    mHeldTiming = timing;
    mHeldTimingKnown = 1;
  }
  return timing;
}

// Without an engine: 120 BPM at 44.1 kHz, 4 lines per beat of 12 ticks.
TPlayerVoiceTiming TPlayerSampleModulationProcessor::LookUpTiming() const {
  // The default line length follows from the other defaults: at 120 BPM a beat lasts 22050 frames
  // at 44100 Hz, and a quarter of that is 5512.5.
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  double linesPerBeat = 4.0, songTicks = 12.0, lineFrames = 5512.5;
  const double rate = PlaybackRate();
  if (engine) {
    linesPerBeat = engine->LinesPerBeat();
    songTicks = engine->TicksPerLine();
    lineFrames = engine->FramesPerLine();
  }
  return TPlayerVoiceTiming::Make(mCompatibilityTiming != 0, linesPerBeat, songTicks, lineFrames,
                                  rate, EngineVersion());
}

// ---- binding

void TPlayerSampleModulationProcessor::Start(TPlayerSampleModulationSet* set, int32_t note,
                                             int32_t velocity, bool noReleaseFade, bool snap,
                                             const TPlayerSampleModulationProcessor* previous) {
  // The previous processors' time state, copied before this stage's own
  // may go.
  TDomainList scratch[kDomainCount];
  // `previous` may be this very object. Its processors must be copied out first, since Unbind
  // below destroys them.
  if (previous) {
    for (int32_t domain = 0; domain < kDomainCount; ++domain) {
      const TDomainList& from = previous->mDomains[domain];
      for (int32_t i = 0; i < from.mCount; ++i) {
        scratch[domain].mpProcessors[i] = from.mpProcessors[i]->CopyInto(scratch[domain].mSlots[i]);
      }
      scratch[domain].mCount = from.mCount;
    }
    // When the voice restarts on its own stage, its ramps and filter banks already hold the state
    // to continue from. From another stage they are copied, so the filter goes on without a jump.
    if (previous != this) {
      mCutoff = previous->mCutoff;
      mResonance = previous->mResonance;
      mDrive = previous->mDrive;
      mBank1Left = previous->mBank1Left;
      mBank1Right = previous->mBank1Right;
      mBank2Left = previous->mBank2Left;
      mBank2Right = previous->mBank2Right;
      mBank3 = previous->mBank3;
    }
  }
  // From here on the old chains are gone. With a null set the stage stays unbound, but keeps any
  // ramps and banks copied above.
  Unbind();
  if (!set) {
    return;
  }
  // These members have to be set before BuildProcessors, which reads the set and the pitch flag
  // and hands this stage to each processor's Setup.
  mpSet = set;
  mPitchSkipped = set->SkipsPitch();
  mCompatibilityTiming = set->HasCompatibilityDevice();
  mHeldTimingKnown = 0;
  BuildProcessors(previous ? scratch : nullptr, note, velocity, noReleaseFade);

  const TPlayerSampleMixerModulationDevice* mixer = set->MixerDevice();
  // A continued voice keeps the ramp positions and steps it took over. A fresh one takes its ramp
  // steps from the filter bank in use.
  if (!previous) {
    if (set->FilterBankVersion() == 1 || set->FilterBankVersion() == 2) {
      mCutoff.SetStep(1.0f / 256.0f);
      mResonance.SetStep(1.0f / 256.0f);
    } else {
      mCutoff.SetStep(FilterBank3CutoffRampStep(set->FilterType()));
      mResonance.SetStep(FilterBank3ResonanceRampStep());
      mDrive.SetStep(FilterBank3ResonanceRampStep());
    }
    if (mixer) {
      const float values[3] = {mixer->mCutoff.Value(), mixer->mResonance.Value(),
                               mixer->mDrive.Value()};
      TRampable<float>* ramps[3] = {&mCutoff, &mResonance, &mDrive};
      for (int32_t i = 0; i < 3; ++i) {
        // With snap the filter begins at the mixer's values. Otherwise it glides to them from
        // where the ramps stand.
        if (snap) {
          ramps[i]->SetCurrentAndTarget(values[i]);
        } else {
          ramps[i]->SetTarget(values[i]);
        }
      }
    }
  }
  // Type 0 counts as no filter.
  mFilterActive = set->FilterType() != 0;
}

// Fills the chains in the set's device order, which Update later follows. The mixer device is left
// out, as it supplies base values and has no processor.
void TPlayerSampleModulationProcessor::BuildProcessors(const TDomainList* previous, int32_t note,
                                                       int32_t velocity, bool noReleaseFade) {
  const bool legacy = EngineVersion() < kEngineVersionNewTiming;
  for (int32_t index = 0; index < mpSet->DeviceCount(); ++index) {
    TPlayerSampleModulationDevice* device = mpSet->Device(index);
    if (!device || device->IsMixer()) continue;
    const int32_t domain = device->Target();
    if (domain < 0 || domain >= kDomainCount) continue;
    TDomainList& list = mDomains[domain];
    // A full domain drops its further devices but not those of other domains, so the loop goes on.
    if (list.mCount == kSlotsPerDomain) {
      gSkippedDevices.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    const int32_t slot = list.mCount;
    TProcessor* processor = nullptr;
    // State is carried over by slot and kind, not by device. If the volume chain was AHDSR, LFO
    // and is now AHDSR, fader, slot 0 continues its time and slot 1 starts new. Setup runs in both
    // cases and ties the processor to the present device.
    if (previous && slot < previous[domain].mCount &&
        previous[domain].mpProcessors[slot]->Kind() == device->ProcessorKind()) {
      processor = previous[domain].mpProcessors[slot]->CopyInto(list.mSlots[slot]);
    } else {
      processor = NewModulationProcessor(device->ProcessorKind(), list.mSlots[slot]);
    }
    // The count has not moved yet, so the next device of this domain takes the slot and the chain
    // has no gaps.
    if (!processor) continue;
    list.mpProcessors[slot] = processor;
    list.mCount = slot + 1;
    processor->Setup(device, this, note, velocity, noReleaseFade, mPreview, legacy);
  }
  // One bit per domain with work to do: volume and cutoff together give 1 + 8 = 9. A skipped pitch
  // domain keeps its processors but gets no bit, so Update and Advance pass over it.
  mRunningDomains = 0;
  for (int32_t domain = 0; domain < kDomainCount; ++domain) {
    if (mDomains[domain].mCount > 0 && !(domain == kDomainPitch && mPitchSkipped)) {
      mRunningDomains |= uint8_t(1u << domain);
    }
  }
}

// Each processor is released before its list is cleared, while it still exists. A second call does
// nothing, because the set is null by then, which lets the destructor and Start call this freely.
void TPlayerSampleModulationProcessor::Unbind() {
  if (!mpSet) {
    return;
  }
  for (TDomainList& list : mDomains) {
    for (int32_t i = 0; i < list.mCount; ++i) list.mpProcessors[i]->Release();
    list.Clear();
  }
  mpSet = nullptr;
  mFilterActive = 0;
  mRunningDomains = 0;
}

// ---- stepping

void TPlayerSampleModulationProcessor::InitialUpdate(int32_t phase, int32_t note, int32_t velocity,
                                                     bool snap, float& volume, float& panning,
                                                     float& pitch) {
  // Zero ticks give the values at the present position without passing time. With snap, the ramps
  // then finish at once, so the filter starts on the modulated values rather than gliding there.
  Update(phase, note, velocity, 0.0, volume, panning, pitch);
  if (snap) {
    for (TRampable<float>* ramp : {&mCutoff, &mResonance, &mDrive}) ramp->Finish();
  }
}

// Volume, panning and pitch are read as base values and overwritten with the results, so the
// caller must fill them anew for each call.
void TPlayerSampleModulationProcessor::Update(int32_t phase, int32_t note, int32_t velocity,
                                              double ticks, float& volume, float& panning,
                                              float& pitch) {
  float values[kDomainCount];
  StartValues(volume, panning, pitch, values);
  // Visits the set bits from the lowest up, clearing one each time: a mask of 9 runs domain 0,
  // then domain 3, and stops. Domains without work cost nothing.
  for (uint32_t running = mRunningDomains; running != 0; running &= running - 1) {
    const int32_t domain = std::countr_zero(running);
    const TDomainList& list = mDomains[domain];
    // Each processor gets the value its predecessor left, so the order of devices changes the
    // result.
    for (int32_t i = 0; i < list.mCount; ++i) {
      if (list.mpProcessors[i]->IsActive()) {
        list.mpProcessors[i]->Process(phase, note, velocity, ticks, values[domain]);
      }
    }
  }
  // Clamping waits for the end of the chain. If one device lifts the volume to 20 and the next
  // halves it, the result is 10. A clamp in between would give 8.
  ClampValues(values);
  volume = values[kDomainVolume];
  panning = values[kDomainPanning];
  pitch = values[kDomainPitch];
  // Sets the targets alone. The current values move later, sample by sample, in the filter.
  mCutoff.SetTarget(values[kDomainCutoff]);
  mResonance.SetTarget(values[kDomainResonance]);
  mDrive.SetTarget(values[kDomainDrive]);
}

// Volume, panning and pitch start from the caller's values, the three filter parameters from the
// mixer.
[[gnu::always_inline]] inline void TPlayerSampleModulationProcessor::StartValues(
    float volume, float panning, float pitch, float (&values)[kDomainCount]) const {
  const TPlayerSampleMixerModulationDevice* mixer = mpSet ? mpSet->MixerDevice() : nullptr;
  values[kDomainVolume] = volume;
  values[kDomainPanning] = panning;
  values[kDomainPitch] = pitch;
  if (mixer) {
    values[kDomainCutoff] = mixer->mCutoff.Value();
    values[kDomainResonance] = mixer->mResonance.Value();
    values[kDomainDrive] = mixer->mDrive.Value();
  } else {
    values[kDomainCutoff] = 64.0f;
    values[kDomainResonance] = 64.0f;
    values[kDomainDrive] = 0.0f;
  }
}

[[gnu::always_inline]] inline void TPlayerSampleModulationProcessor::ClampValues(
    float (&values)[kDomainCount]) const {
  const float range = PitchRange();
  // Unrolled, each domain's clamp is a pair of compares.
#pragma GCC unroll 6
  for (int32_t domain = 0; domain < kDomainCount; ++domain)
    ClampDomain(domain, range, values[domain]);
}

// Works out what Update would return if no processor touched the values, and succeeds when the
// filter ramps would not move either. It does not look at the running domains, so it can replace
// Update just where no active processor would change a value.
bool TPlayerSampleModulationProcessor::MixerValuesHold(float& volume, float& panning,
                                                       float& pitch) const {
  float values[kDomainCount];
  StartValues(volume, panning, pitch, values);
  ClampValues(values);
  // A ramp resting at the value keeps every bit when it is set again.
  const auto rests = [](const TRampable<float>& ramp, float value) {
    // Equality alone would take -0.0 for 0.0, and equal bits alone would accept a NaN, so both are
    // tested.
    return value == ramp.mCurrent && TRampable<float>::SameBits(ramp.mCurrent, value) &&
           TRampable<float>::SameBits(ramp.mTarget, value);
  };
  // Returns before the outputs are written, so the caller can still hand its base values to
  // Update.
  if (!rests(mCutoff, values[kDomainCutoff]) || !rests(mResonance, values[kDomainResonance]) ||
      !rests(mDrive, values[kDomainDrive])) {
    return false;
  }
  volume = values[kDomainVolume];
  panning = values[kDomainPanning];
  pitch = values[kDomainPitch];
  return true;
}

// Passes time through the active processors without computing values. The filter ramps are left
// alone.
void TPlayerSampleModulationProcessor::Advance(int32_t phase, double frames) {
  if (!mpSet) return;
  const double ticks = TicksForFrames(frames);
  for (uint32_t running = mRunningDomains; running != 0; running &= running - 1) {
    const TDomainList& list = mDomains[std::countr_zero(running)];
    for (int32_t i = 0; i < list.mCount; ++i) {
      if (list.mpProcessors[i]->IsActive()) list.mpProcessors[i]->Advance(phase, ticks);
    }
  }
}

// Goes through every domain, also the skipped pitch and inactive devices, unlike Advance. A
// processor without a device has nothing to place.
void TPlayerSampleModulationProcessor::SetPosition(double fraction) {
  if (!mpSet) return;
  for (const TDomainList& list : mDomains) {
    for (int32_t i = 0; i < list.mCount; ++i) {
      if (list.mpProcessors[i]->Device()) list.mpProcessors[i]->SetPosition(fraction);
    }
  }
}

// ---- queries

namespace {

// A stepper's current step; -1 for any other device and for none.
double StepperPosition(const TPlayerSampleModulationDevice* device) {
  // The kind decides the cast, since the stepper mirror is the class that reports kStepper.
  if (device && device->ProcessorKind() == TModulationProcessorKind::kStepper) {
    return static_cast<const TPlayerSampleStepperModulationDevice*>(device)->StepIndex();
  }
  return -1.0;
}

// What a processor shows as its play position: the envelope's, or the
// stepper's current step; -1 for none.
double ShownPosition(const TPlayerSampleModulationProcessor::TProcessor& processor) {
  const double position = processor.Position();
  return position >= 0.0 ? position : StepperPosition(processor.Device());
}

}  // namespace

double TPlayerSampleModulationProcessor::DevicePosition(
    const TSampleModulationDevice* document) const {
  // Several processors may belong to the document device. The first one with a position of zero or
  // more answers.
  for (const TDomainList& list : mDomains) {
    for (int32_t i = 0; i < list.mCount; ++i) {
      const TProcessor& processor = *list.mpProcessors[i];
      if (processor.Device() && processor.Device()->Document() == document &&
          processor.Position() >= 0.0) {
        return processor.Position();
      }
    }
  }
  // A stepper keeps its step in the mirror shared by the set's voices, so it is found through the
  // set and not through a processor.
  return StepperPosition(mpSet ? mpSet->DeviceOf(document) : nullptr);
}

int32_t TPlayerSampleModulationProcessor::CollectDevicePositions(uintptr_t* devices,
                                                                 float* positions,
                                                                 int32_t capacity) const {
  // Fills both arrays in step and returns how many entries were written, at most `capacity`.
  // Processors without a position take no entry, so an entry's index says nothing about its slot.
  int32_t count = 0;
  for (const TDomainList& list : mDomains) {
    for (int32_t i = 0; i < list.mCount && count < capacity; ++i) {
      const TProcessor& processor = *list.mpProcessors[i];
      const double position = processor.Device() ? ShownPosition(processor) : -1.0;
      if (position < 0.0) continue;
      // The address of the document device identifies the entry, as an integer that is not meant
      // to be owned.
      devices[count] = reinterpret_cast<uintptr_t>(processor.Device()->Document());
      positions[count++] = float(position);
    }
  }
  return count;
}

// An active AHDSR counts by its kind, since it has no point list. Other kinds count when their
// envelope state reports points.
bool TPlayerSampleModulationProcessor::HasVolumeEnvelope() const {
  const TDomainList& list = mDomains[kDomainVolume];
  for (int32_t i = 0; i < list.mCount; ++i) {
    const TProcessor& processor = *list.mpProcessors[i];
    if (!processor.IsActive()) continue;
    if (processor.Kind() == TModulationProcessorKind::kAhdsr ||
        EnvelopeStateOf(processor).mHasPoints) {
      return true;
    }
  }
  return false;
}

bool TPlayerSampleModulationProcessor::VolumeEnvelopeRunning() const {
  const TDomainList& list = mDomains[kDomainVolume];
  for (int32_t i = 0; i < list.mCount; ++i) {
    const TProcessor& processor = *list.mpProcessors[i];
    if (!processor.IsActive()) continue;
    // An AHDSR counts as running until it has finished. For the others the running flag of their
    // envelope state decides.
    if (processor.Kind() == TModulationProcessorKind::kAhdsr) {
      if (!AhdsrIsFinished(processor)) return true;
    } else if (EnvelopeStateOf(processor).mRunning) {
      return true;
    }
  }
  return false;
}

// Devices vote in chain order and a later vote replaces an earlier one. A finished AHDSR with
// operator 2 after an additive fader means silent. In the reverse order the fader can bring sound
// back, so the answer is not silent. Without a vote the volume is not taken as silent.
bool TPlayerSampleModulationProcessor::VolumeIsSilent() const {
  enum { kUndecided, kSilent, kNotSilent } vote = kUndecided;
  const TDomainList& list = mDomains[kDomainVolume];
  for (int32_t i = 0; i < list.mCount; ++i) {
    const TProcessor& processor = *list.mpProcessors[i];
    if (!processor.IsActive()) continue;
    const int32_t op = processor.Device()->Operator();
    const bool additive = op == 0 || op == 1;
    const TModulationProcessorKind kind = processor.Kind();
    if (kind == TModulationProcessorKind::kAhdsr || kind == TModulationProcessorKind::kEnvelope ||
        kind == TModulationProcessorKind::kCompatibility) {
      const bool decisive = kind == TModulationProcessorKind::kAhdsr
                                ? AhdsrIsFinished(processor)
                                : EnvelopeStateOf(processor).mFadeComplete;
      // A finished additive envelope, or an unfinished one with operator 2, leaves the vote as it
      // is.
      if (op == 2 && decisive) {
        vote = kSilent;
      } else if (additive && !decisive) {
        vote = kNotSilent;
      }
    } else if (additive) {
      vote = kNotSilent;
    }
  }
  return vote == kSilent;
}

// ---- filter

void TPlayerSampleModulationProcessor::PrepareBanks() {
  // Needs a bound set, which it reads without a check. Just the bank of the set's version is
  // prepared, and a version other than 1 or 2 means the third bank.
  const int32_t type = mpSet->FilterType();
  // The engine built the tables of its rate before it applied the rate.
  const double playbackRate = PlaybackRate();
  const int32_t rate = int32_t(playbackRate);
  switch (mpSet->FilterBankVersion()) {
    case 1:
      mBank1Left.SetSampleRate(rate);
      mBank1Right.SetSampleRate(rate);
      mBank1Left.SetType(type);
      mBank1Right.SetType(type);
      break;
    case 2:
      mBank2Left.SetSampleRate(rate);
      mBank2Right.SetSampleRate(rate);
      mBank2Left.SetType(type);
      mBank2Right.SetType(type);
      break;
    default:
      mBank3.SetSampleRate(playbackRate);
      mBank3.SetType(type);
      break;
  }
}

void TPlayerSampleModulationProcessor::FilterMono(float* samples, int32_t frames) {
  // The null right channel is never read, because each use of it depends on the template flag.
  Filter<false>(samples, nullptr, frames);
}

void TPlayerSampleModulationProcessor::FilterStereo(float* left, float* right, int32_t frames) {
  Filter<true>(left, right, frames);
}

// Succeeds when one fixed set of two-pole parameters describes the filter from here on. `settled`
// is left unwritten on false.
bool TPlayerSampleModulationProcessor::SettledTwoPole(bool mono, TSettledFilter& settled) const {
  // The compatibility follower moves the filter per sample.
  if (!mpSet || mCompatibilityTiming) return false;
  const int32_t version = mpSet->FilterBankVersion();
  if (version == 1 || version == 2 || !TFilterBank3::TypeUsesTwoPole(mpSet->FilterType())) {
    return false;
  }
  // The ramp step scales with the sample rate, so whether a ramp is settled is judged with the
  // same factor that moves it.
  const float factor = DspSampleRateFactor();
  if (!mCutoff.IsSettled(factor) || !mResonance.IsSettled(factor) || !mDrive.IsSettled(factor)) {
    return false;
  }
  settled = {mCutoff.mTarget, mResonance.mTarget, mDrive.mTarget, mono};
  return true;
}

// Like SettledTwoPole, but the cutoff may still be moving while resonance and drive rest. The
// filter type must support a sweep.
bool TPlayerSampleModulationProcessor::SweptTwoPole(bool mono, TSettledFilter& swept) const {
  if (!mpSet || mCompatibilityTiming || mpSet->FilterBankVersion() == 1 ||
      mpSet->FilterBankVersion() == 2 || !TFilterBank3::TypeSweeps(mpSet->FilterType())) {
    return false;
  }
  const float factor = DspSampleRateFactor();
  if (!mResonance.IsSettled(factor) || !mDrive.IsSettled(factor)) return false;
  // The cutoff is stored as 0 because it has no single value here. SetUpSettledTwoPole reads the
  // live ramp instead.
  swept = {0.0f, mResonance.mTarget, mDrive.mTarget, mono, true};
  return true;
}

void TPlayerSampleModulationProcessor::StepSweep(int32_t first, int32_t frames,
                                                 TVA2PoleSweep& sweep) {
  PrepareBanks();
  mBank3.StepSweep(mCutoff, first, frames, sweep);
}

void TPlayerSampleModulationProcessor::AddSweptGain(float cutoff, int32_t from,
                                                    TVA2PoleSweep& sweep) {
  PrepareBanks();
  mBank3.AddSweptGain(cutoff, from, sweep);
}

TVA2PoleFilter* TPlayerSampleModulationProcessor::SetUpSettledTwoPole(
    const TSettledFilter& settled) {
  PrepareBanks();
  // A swept filter starts from where the cutoff ramp stands now, a settled one from the stored
  // target.
  if (settled.mSwept) {
    return mBank3.SetUpSweptTwoPole(mCutoff.mCurrent, settled.mResonance, settled.mDrive);
  }
  return mBank3.SetUpTwoPole(settled.mCutoff, settled.mResonance, settled.mDrive);
}

// Overwrites the flag, so the last piece decides. One audible side is enough.
void TPlayerSampleModulationProcessor::NoteFilteredPiece(const float* left, const float* right,
                                                         int32_t frames) {
  // A mono piece comes as the same samples twice.
  mLastBlockAudible =
      MeanIsAudible(left, frames) || (right != left && MeanIsAudible(right, frames));
}

// Filters in place along one of three paths: per sample while a compatibility follower is on, as a
// constant block once the ramps have settled, or with ramps. Each path leaves the bank state ready
// for the next block.
template <bool Stereo>
void TPlayerSampleModulationProcessor::Filter(float* left, float* right, int32_t frames) {
  if (!mpSet || frames <= 0) return;
  PrepareBanks();
  const int32_t version = mpSet->FilterBankVersion();
  bool followed = false;
  if (mCompatibilityTiming) {
    TProcessor* cutoff = nullptr;
    TProcessor* resonance = nullptr;
    // Looks for the first compatibility processor of the cutoff and of the resonance chain.
    // Further ones in the same chain have no say in the follower.
    for (int32_t domain : {kDomainCutoff, kDomainResonance}) {
      const TDomainList& list = mDomains[domain];
      for (int32_t i = 0; i < list.mCount; ++i) {
        if (list.mpProcessors[i]->Kind() == TModulationProcessorKind::kCompatibility) {
          (domain == kDomainCutoff ? cutoff : resonance) = list.mpProcessors[i];
          break;
        }
      }
    }
    // The cast relies on the kind test above. An inactive processor or a follower switched off
    // counts as none, and with neither left the faster block paths are used.
    auto followerOn = [](const TProcessor* processor) {
      return processor && processor->IsActive() &&
             static_cast<const TPlayerSampleCompatibilityModulationDevice*>(processor->Device())
                 ->mAutoAmpIsActive.Value();
    };
    cutoff = followerOn(cutoff) ? cutoff : nullptr;
    resonance = followerOn(resonance) ? resonance : nullptr;
    if (cutoff || resonance) {
      FollowSamples<Stereo>(left, right, frames, cutoff, resonance);
      followed = true;
    }
  }
  if (!followed) {
    // The first two banks take no drive, so nothing on their paths would advance this ramp. Left
    // unfinished, it would keep `settled` false and force the ramped path.
    if (version < 3) mDrive.Finish();
    const float factor = DspSampleRateFactor();
    const bool settled =
        mCutoff.IsSettled(factor) && mResonance.IsSettled(factor) && mDrive.IsSettled(factor);
    if (version == 1 || version == 2) {
      auto run = [&](auto& bankLeft, auto& bankRight) {
        if (settled) {
          bankLeft.ProcessMono(mCutoff.mTarget, mResonance.mTarget, left, frames);
          if (Stereo) bankRight.ProcessMono(mCutoff.mTarget, mResonance.mTarget, right, frames);
        } else {
          // ProcessRamped moves the ramps it is given. The right side gets copies taken before the
          // left side runs, so both hear the same sweep and the members advance once per block.
          TRampable<float> cutoff = mCutoff;
          TRampable<float> resonance = mResonance;
          bankLeft.ProcessRamped(&mCutoff, &mResonance, left, frames);
          if (Stereo) bankRight.ProcessRamped(&cutoff, &resonance, right, frames);
        }
        // Keeps the idle right bank equal to the left, so that a later stereo block continues both
        // sides from the same state.
        if (!Stereo) bankRight = bankLeft;
      };
      if (version == 1) {
        run(mBank1Left, mBank1Right);
      } else {
        run(mBank2Left, mBank2Right);
      }
    } else if (settled) {
      if (Stereo) {
        mBank3.ProcessStereoBlock(mCutoff.mTarget, mResonance.mTarget, mDrive.mTarget, left, right,
                                  frames);
      } else {
        mBank3.ProcessMonoBlock(mCutoff.mTarget, mResonance.mTarget, mDrive.mTarget, left, frames);
      }
    } else if (Stereo) {
      mBank3.ProcessStereoRamped(mCutoff, mResonance, mDrive, left, right, frames);
    } else {
      mBank3.ProcessMonoRamped(mCutoff, mResonance, mDrive, left, frames);
    }
  } else if (!Stereo && (version == 1 || version == 2)) {
    // The follower path ran just the left bank, so the right one is brought level here too.
    if (version == 1) {
      mBank1Right = mBank1Left;
    } else {
      mBank2Right = mBank2Left;
    }
  }
  if constexpr (Stereo) {
    NoteFilteredPiece(left, right, frames);
  } else {
    mLastBlockAudible = MeanIsAudible(left, frames);
  }
}

// Per sample: advance the ramps, measure the input, shift cutoff and resonance by their followers,
// then filter. The followed values stay in locals, so the ramps keep the plain modulation and the
// offset does not build up.
template <bool Stereo>
void TPlayerSampleModulationProcessor::FollowSamples(float* left, float* right, int32_t frames,
                                                     TProcessor* cutoff, TProcessor* resonance) {
  using TDevice = TPlayerSampleCompatibilityModulationDevice;
  const float factor = DspSampleRateFactor();
  const int32_t version = mpSet->FilterBankVersion();
  for (int32_t i = 0; i < frames; ++i) {
    for (TRampable<float>* ramp : {&mCutoff, &mResonance, &mDrive}) {
      ramp->Advance(factor * ramp->mStep);
    }
    // Measured before the filter overwrites the sample. In stereo the louder side leads: 3 on the
    // left and -5 on the right give 5, so both sides get the same filter settings.
    const float x = Stereo ? std::max(std::fabs(left[i]), std::fabs(right[i])) : std::fabs(left[i]);
    float c = mCutoff.mCurrent;
    float r = mResonance.mCurrent;
    float display = 0.0f;
    if (cutoff) {
      auto* device = static_cast<TDevice*>(cutoff->Device());
      // The level lives in the processor and so carries over from block to block. Its floor is 100
      // here and 10 for the resonance.
      c = Follow(c, x, *FollowerLevelOf(*cutoff), device->mAutoAmpAttack.Value(),
                 device->mAutoAmpRelease.Value(), device->mAutoAmpAmount.Value(), 100.0f, display);
      // A preview voice must not write the live value the editor shows.
      if (!mPreview) device->mFollowerDisplay = display;
    }
    if (resonance) {
      auto* device = static_cast<TDevice*>(resonance->Device());
      r = Follow(r, x, *FollowerLevelOf(*resonance), device->mAutoAmpAttack.Value(),
                 device->mAutoAmpRelease.Value(), device->mAutoAmpAmount.Value(), 10.0f, display);
      if (!mPreview) device->mFollowerDisplay = display;
    }
    if (version == 1) {
      mBank1Left.ProcessSample(c, r, &left[i]);
      if (Stereo) mBank1Right.ProcessSample(c, r, &right[i]);
    } else if (version == 2) {
      mBank2Left.ProcessSample(c, r, &left[i]);
      if (Stereo) mBank2Right.ProcessSample(c, r, &right[i]);
    } else {
      mBank3.ProcessSampleLeft(c, r, mDrive.mCurrent, &left[i]);
      if (Stereo) mBank3.ProcessSampleRight(c, r, mDrive.mCurrent, &right[i]);
    }
  }
}

// ---- the editor's graph

void TPlayerSampleModulationProcessor::RenderDomainCurve(int32_t phase, int32_t note,
                                                         int32_t velocity, double step,
                                                         float* buffer, int32_t start,
                                                         int32_t count, int32_t domain) {
  // The buffer holds the base values on entry, and each active device rewrites them in place in
  // chain order. An unknown domain or an empty range leaves it unchanged.
  if (domain < 0 || domain >= kDomainCount || count <= 0) return;
  // A skipped pitch domain is drawn flat at zero, whatever the buffer held.
  if (domain == kDomainPitch && mPitchSkipped) {
    std::fill(buffer + start, buffer + start + count, 0.0f);
    return;
  }
  const TDomainList& list = mDomains[domain];
  const int32_t end = start + count;
  const int32_t runStart = start;
  if (start == 0) {
    // The first step shows the start values, taken with zero ticks. A step of 4 covers positions 0
    // to 3. A step of 0.5 truncates to 0 and is raised to one position.
    const int32_t first = std::min(end, std::max(1, int32_t(step)));
    for (int32_t i = 0; i < list.mCount; ++i) {
      if (!list.mpProcessors[i]->IsActive()) continue;
      float v = buffer[0];
      list.mpProcessors[i]->Process(phase, note, velocity, 0.0, v);
      std::fill(buffer, buffer + first, v);
    }
    start = first;
  }
  // Above one tick a value stands for the positions from k x step up to
  // the next multiple, counted from 0 whatever the run: the graph renders
  // in runs that need not end on a step, and a run that restarted its own
  // grid dropped a value and held the one before at each of its starts.
  const int64_t firstStep = step > 1.0 ? int64_t(std::ceil(start / step)) : 0;
  if (step > 1.0 && start > 0) {
    // The positions before it belong to the last step of the previous run.
    // The product can round just below `start`, which would turn the range around.
    const int32_t stepStart =
        std::max(start, int32_t(std::min<double>(end, double(firstStep) * step)));
    // With step 4 and a run that starts at 6, the next step begins at 8, so positions 6 and 7
    // repeat the value at 5.
    std::fill(buffer + start, buffer + stepStart, buffer[start - 1]);
  }
  for (int32_t p = 0; p < list.mCount; ++p) {
    TProcessor& processor = *list.mpProcessors[p];
    if (!processor.IsActive()) continue;
    if (step == 1.0) {
      for (int32_t i = start; i < end; ++i)
        processor.Process(phase, note, velocity, 1.0, buffer[i]);
    } else if (step > 1.0) {
      for (int64_t k = firstStep;; ++k) {
        // Multiplying by k keeps fractional steps from drifting. With step 2.5 the spans begin at
        // 2, 5 and 7, so widths alternate between 3 and 2 while each call still passes the full
        // 2.5 ticks.
        const int32_t from = std::max(start, int32_t(double(k) * step));
        if (from >= end) break;
        const int32_t to = int32_t(std::min<double>(end, double(k + 1) * step));
        float v = buffer[from];
        processor.Process(phase, note, velocity, step, v);
        std::fill(buffer + from, buffer + to, v);
      }
    } else if (step > 0.0) {
      // Below one tick several steps fall on a position: step n on the
      // position below n x step, counted from 0 whatever the run, each
      // from the position's value before this device; the last one stays.
      // Position 0 shows the start: its later steps only pass time.
      int64_t n = runStart == 0 ? 1 : FirstStepAtOrAfter(start, step);
      // Runs when the curve began at position 0, which was drawn above with zero ticks. With step
      // 0.25, steps 1 to 3 fall below position 1: they pass time and their values are thrown away.
      // For a later run, n already lies at or after `start`.
      for (float passing; double(n) * step < double(start); ++n) {
        passing = buffer[0];
        processor.Process(phase, note, velocity, step, passing);
      }
      for (int32_t i = start; i < end; ++i) {
        const float input = buffer[i];
        // n carries on from position to position. With step 0.25, position 1 takes steps 4 to 7,
        // each from the saved input, so the device is not applied on top of its own result.
        for (; double(n) * step < double(i + 1); ++n) {
          float v = input;
          processor.Process(phase, note, velocity, step, v);
          buffer[i] = v;
        }
      }
    }
  }
  const float range = PitchRange();
  for (int32_t i = start; i < end; ++i) ClampDomain(domain, range, buffer[i]);
}

int64_t TPlayerSampleModulationProcessor::SkippedDeviceCount() { return gSkippedDevices.load(); }

}  // namespace velmora
