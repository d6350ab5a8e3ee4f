/*
 * Plays one sample voice. Bind copies a sample's properties and data pointers into the resampler
 * state, Start sets pitch, ramps, position and modulation, and Render adds the voice's output to a
 * stereo pair, so a Bind has to come before a Start. Inside a block, StepToTick cuts the frames at
 * the modulation ticks; the pieces are resampled into scratch memory, filtered there or in shared
 * filter lanes, and added by AddBlock. Release and FadeOut only change state and ramps, while Free
 * ends the voice at the end of its data, when a tick finds it silent, or when a rebind finds no
 * data. Resampler state and modulation stage live in raw room memory and exist only while
 * mVoiceBuilt is set.
 */
#include "player/instrument/PlayerSampleChannel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "audio_io/BufferOperations.h"
#include "dsp/library/BufferRoutines.h"
#include "dsp/library/VectorBuild.h"
#include "dsp/resampler/Resampler.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/song/PatternSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerNoteColumn.h"
#include "player/instrument/PlayerVoiceFilterLanes.h"

namespace velmora {

namespace {

using TLoopMode = TAudioTypes::TLoopMode;

// A step of one source frame per output frame: positions and steps carry 32 fractional bits, so
// 1.0 is 2^32.
constexpr double kUnitStep = 4294967296.0;
// Volume ramp steps of 1/256, 1/64, 1/32 and 1/16, indexed by fade kind. SetFadeKind clamps the
// kind to 0..3, so the array and that clamp have to change together.
constexpr float kFadeSteps[] = {0.00390625f, 0.015625f, 0.03125f, 0.0625f};
// Voices render samples in the engine's +-32768 scale; the silence level
// is a share of it.
constexpr float kVoiceFullScale = 32768.0f;
// A released voice's filter output must stay below this level (2^-16 of
// full scale) for kFilterQuietSeconds before the voice is freed: one tick
// of a low ring can read small near its zero crossing, and what follows
// the voice may lift the cut into hearing.
constexpr float kFilterSilence = kVoiceFullScale / 65536.0f;
// At 44100 Hz this comes to 882 frames.
constexpr double kFilterQuietSeconds = 0.020;

// Null for a missing song, an index out of range, or an instrument that is not a
// TPlayerInstrument, so callers test the result. The indices -2 and -1 pass the check and are left
// to the song to resolve.
const TPlayerInstrument* PlayerInstrumentOf(const TPlayerSong* song, int32_t instrument) {
  if (!song || instrument < -2 || instrument >= song->InstrumentCount()) {
    return nullptr;
  }
  return dynamic_cast<const TPlayerInstrument*>(song->Instrument(instrument));
}

// What a channel's queries read before its voice is built. Made when the
// library loads, so the audio thread never meets a first-use guard.
struct TFreshVoice {
  TResamplerState mPlayback;
  TPlayerSampleModulationProcessor mModulation;
};
const TFreshVoice kFreshVoice;

// std::floor, for the ticks' positive frame counts without the library's
// rounding steps: below 2^52 a positive value truncates to its floor.
double FloorOf(double x) {
  // Zero, negative values and NaN fail the first test and take std::floor, so the cast only meets
  // values that an int64_t can hold.
  return x > 0.0 && x < 4503599627370496.0 ? double(int64_t(x)) : std::floor(x);
}

// The mixer's base values of a set, or the neutral ones without a mixer.
void ReadBaseValues(const TPlayerSampleModulationSet* set, float& volume, float& panning,
                    float& pitch) {
  // The set is used without a null check: StartModulation returns before this when it has none,
  // and the tick paths ask only while the modulation is bound.
  const TPlayerSampleMixerModulationDevice* mixer = set->MixerDevice();
  volume = mixer ? mixer->BaseValue(kDomainVolume) : 1.0f;
  panning = mixer ? mixer->BaseValue(kDomainPanning) : 0.0f;
  pitch = mixer ? mixer->BaseValue(kDomainPitch) : 0.0f;
}

// The clamp runs on the double because converting an out-of-range double to int64_t is undefined;
// clamping after the cast would come too late.
int64_t ClampStep(double step) {
  return int64_t(std::clamp(step, double(TResamplerState::kMinStep),
                            double(TResamplerState::kMaxStep)));
}

// Where the modulation pan ramp sits for a panning of -1..1; the tick and
// its hold check must agree to the bit.
float ModulationPanPosition(float panning) {
  // Panning -1, -0.5, 0 and 1 land at 0, 0.25, 0.5 and 1.
  return std::clamp((panning + 1.0f) * 0.5f, 0.0f, 1.0f);
}

}  // namespace

// Without a room from the caller the channel allocates one and owns it through mpOwnRoom.
TPlayerSampleChannel::TPlayerSampleChannel() : TPlayerSampleChannel(new TVoiceRoom, true) {}

// A room passed in stays the caller's and has to outlive the channel, whose destructor still
// destroys the voice built inside it.
TPlayerSampleChannel::TPlayerSampleChannel(TVoiceRoom* room) : TPlayerSampleChannel(room, false) {}

// Both references are bound to raw memory before an object exists there. BuildVoice constructs the
// objects and DropVoice destroys them, so code has to test mVoiceBuilt, or run after a Bind,
// before it reads through mPlayback or mModulation.
TPlayerSampleChannel::TPlayerSampleChannel(TVoiceRoom* room, bool owned)
    : mpOwnRoom(owned ? room : nullptr),
      mPlayback(*reinterpret_cast<TResamplerState*>(room->mPlayback)),
      mModulation(*reinterpret_cast<TPlayerSampleModulationProcessor*>(room->mModulation)) {
  // What every voice shares is made here, not at a start on the audio
  // thread.
  TResamplerDecimator::SharedTaps();
  VectorBuild();
  // In AddressSanitizer builds a touch of the room before BuildVoice is reported from here on.
  PoisonRoom(true);
}

TPlayerSampleChannel::~TPlayerSampleChannel() {
  DropVoice();
  // This has to follow DropVoice, which poisons the room again when it held a voice. The memory
  // goes back to its allocator or to the room's owner, and either may write to it.
  PoisonRoom(false);
}

// Marks exactly the bytes of the two objects, not the rest of the room. Without AddressSanitizer
// the call does nothing.
void TPlayerSampleChannel::PoisonRoom(bool poison) {
#if defined(__SANITIZE_ADDRESS__)
  for (const auto& [begin, size] : {std::pair<void*, size_t>(&mPlayback, sizeof(mPlayback)),
                                    std::pair<void*, size_t>(&mModulation, sizeof(mModulation))}) {
    if (poison) {
      ASAN_POISON_MEMORY_REGION(begin, size);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(begin, size);
    }
  }
#else
  (void)poison;
#endif
}

// Constructs both objects in the room once. A later call returns at the flag, so binding a playing
// voice again keeps its position, ramps and modulation.
void TPlayerSampleChannel::BuildVoice() {
  if (mVoiceBuilt) return;
  // The constructors write into the room, so it has to be unpoisoned first.
  PoisonRoom(false);
  new (static_cast<void*>(&mPlayback)) TResamplerState();
  new (static_cast<void*>(&mModulation)) TPlayerSampleModulationProcessor();
  // Initialize hands the song only to a stage that exists already, so one built after it gets
  // mpSong here.
  mModulation.Bind(mpSong, false);
  mVoiceBuilt = true;
}

// Destroys the objects in the reverse order of their construction and leaves the memory free for
// the next BuildVoice. From then on Playback and ModulationStage answer with the constant fresh
// voice.
void TPlayerSampleChannel::DropVoice() {
  if (!mVoiceBuilt) return;
  mVoiceBuilt = false;
  mModulation.~TPlayerSampleModulationProcessor();
  mPlayback.~TResamplerState();
  PoisonRoom(true);
}

// Before the first Bind the room holds no object, so a query goes to kFreshVoice rather than to
// raw memory.
const TResamplerState& TPlayerSampleChannel::Playback() const {
  return mVoiceBuilt ? mPlayback : kFreshVoice.mPlayback;
}

const TPlayerSampleModulationProcessor& TPlayerSampleChannel::ModulationStage() const {
  return mVoiceBuilt ? mModulation : kFreshVoice.mModulation;
}

void TPlayerSampleChannel::Initialize(TPlayerSong* song, TPlayerTrack* track,
                                      TPlayerNoteColumn* column) {
  mpSong = song;
  mpTrack = track;
  mpColumn = column;
  if (mVoiceBuilt) mModulation.Bind(song, false);
}

// ---- song and engine values

int32_t TPlayerSampleChannel::EngineVersion() const {
  // Without a song the current engine version applies, so the version tests in the pitch and
  // silence code see the current rules.
  return mpSong ? mpSong->GlobalSongData().mPlaybackEngineVersion.Value()
                : TPatternSong::kCurrentPlaybackEngineVersion;
}

int32_t TPlayerSampleChannel::EngineSampleRate() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  const int32_t rate = engine ? engine->PlaybackSampleRate() : 0;
  // The result is above zero in every case; StepOfPitch and PitchOfStep divide by it.
  return rate > 0 ? rate : 44100;
}

bool TPlayerSampleChannel::SampleOffsetCompatibility() const {
  return mpSong && mpSong->GlobalSongData().mSampleOffsetCompatibilityMode.Value();
}

double TPlayerSampleChannel::UnboundFramesPerTick() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  // A beat is its lines times the frames per line: 4 lines of 5512.5 frames make 22050, which
  // gives ticks of about 86.13 frames.
  const double beat =
      engine ? engine->FramesPerLine() * std::max(1, engine->LinesPerBeat()) : 0.0;
  // 256 modulation ticks per beat; 120 BPM at 44.1 kHz without an engine.
  return beat > 0.0 ? beat / 256.0 : 22050.0 / 256.0;
}

double TPlayerSampleChannel::ModulationTicksPerPatternTick() const {
  if (mModulation.IsBound()) return mModulation.TicksForSongTicks(1.0);
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  const int32_t ticks = engine ? std::max(1, engine->LinesPerBeat()) * std::max(1, engine->TicksPerLine())
                               : 48;
  // With 4 lines of 12 ticks a beat has 48 pattern ticks, and each lasts 256 / 48 = 5.33
  // modulation ticks. The same 48 is used when there is no engine.
  return 256.0 / double(ticks);
}

// ---- binding

void TPlayerSampleChannel::Bind(int32_t instrument, int32_t sample,
                                const TPlayerKeyzoneSample* info) {
  // Looks the sample copy up by its indices. When the instrument is missing, a null source goes
  // on, and the voice is bound with no frames and no data pointers.
  const TPlayerInstrument* player = PlayerInstrumentOf(mpSong, instrument);
  Bind(instrument, sample, info, player ? player->ChannelSample(sample) : nullptr);
}

// Serves a new voice as well as one in mid-play: gains, loop and data are taken afresh, while the
// position, the step and the volume and pan ramps stay. It does not recompute the pitch, so a
// change of tuning or rate factor needs Repitch afterwards, as in Rebind.
void TPlayerSampleChannel::Bind(int32_t instrument, int32_t sample,
                                const TPlayerKeyzoneSample* info, TPlayerChannelSample* source) {
  BuildVoice();
  mInstrument = instrument;
  mSample = sample;
  mpSampleInfo = info;
  const TPlayerInstrument* player = PlayerInstrumentOf(mpSong, instrument);
  mpBoundSample = source;
  // Back to the defaults first, so that a null source does not leave the previous sample's
  // properties in force.
  mProperties = TPlayerChannelSample::TProperties();
  TSample::TBuffer* buffer = nullptr;
  if (source) {
    source->ReadProperties(mProperties);
    buffer = source->Buffer();
  }
  mpBoundBuffer = buffer;
  // A buffer without a valid sample rate counts as factor 1, which keeps the pitch formulas
  // usable.
  mRateFactor = buffer && buffer->SampleRate() > 0 ? buffer->RateFactor() : 1.0f;
  const auto* alias = buffer && buffer->IsAlias() ? dynamic_cast<TSample::TAliasBuffer*>(buffer)
                                                  : nullptr;
  mSliceOffset = alias ? alias->StartFrame() : 0;

  const float volume = player ? player->GlobalVolume() : 1.0f;
  // Instrument and sample volume form a fixed gain apart from the ramps, so a rebind changes them
  // without disturbing a running fade.
  mPlayback.mVolume = volume * mProperties.mVolume;
  const float pan = std::clamp(mProperties.mPanning, 0.0f, 1.0f);
  mPlayback.mLeftGain = RampableDetail::LeftPanGain(pan);
  mPlayback.mRightGain = RampableDetail::RightPanGain(pan);

  // mLoopReleased outlives the bind: a property change while a released voice plays out must not
  // bring back the loop that its release switched off.
  const bool noLoop = mLoopReleased || mProperties.mOneShot ||
                      mProperties.mLayer == TPlayerSampleSplitMap::kNoteOffLayer;
  const int32_t loopMode = noLoop ? 0 : std::clamp(mProperties.mLoopMode, 0, 3);
  mPlayback.mLoopMode = TLoopMode(loopMode);
  // A ping-pong release still waiting for its turn needs no flag after a bind, because
  // mLoopReleased has already forced the loop mode to off.
  mPlayback.mLoopReleasePending = false;
  mPlayback.mInterpolation =
      TAudioTypes::TSampleInterpolationMode(std::clamp(mProperties.mInterpolationMode, 0, 3));
  mPlayback.mOversampling = mProperties.mOversample;

  const float* left = buffer ? buffer->LeftData() : nullptr;
  const int32_t channels = buffer ? buffer->ChannelCount() : 0;
  const float* right = channels == 2 ? buffer->RightData() : nullptr;
  // Mono needs its one channel and stereo needs both. If a pointer is missing, frame count,
  // channel count and both pointers are cleared together, so they cannot disagree.
  const bool complete = left && (channels == 1 || (channels == 2 && right));
  mPlayback.mNumFrames = complete ? std::max(0, buffer->FrameCount()) : 0;
  mPlayback.mNumChannels = complete ? channels : 0;
  mPlayback.mpLeftData = complete ? left : nullptr;
  mPlayback.mpRightData = complete ? right : nullptr;

  const int64_t frames = mPlayback.mNumFrames;
  // The loop points are cut to the data length as 64-bit values before they are narrowed to
  // int32_t. Points stored the wrong way round are swapped: 900 and 100 become the loop 100..900.
  int64_t loopStart = std::min<int64_t>(frames, mProperties.mLoopStart);
  int64_t loopEnd = std::min<int64_t>(frames, mProperties.mLoopEnd);
  if (loopEnd < loopStart) std::swap(loopStart, loopEnd);
  mPlayback.mLoopStart = int32_t(loopStart);
  mPlayback.mLoopEnd = int32_t(loopEnd);
  // The guard frames depend on the loop mode and points set above, so this has to come after them.
  PrepareLoopGuards();
  ClampPosition();
}

void TPlayerSampleChannel::Rebind() {
  // Goes by the stored indices instead of reusing mpBoundSample, so the sample copy that now sits
  // at this place is bound. Repitch follows because the rate factor may have changed with the
  // buffer.
  Bind(mInstrument, mSample, mpSampleInfo);
  if (HasData()) {
    Repitch();
  } else {
    Free();
  }
}

// One frame before the data and two after it, for the interpolation.
// Alias buffers share their master's frames and are never written.
void TPlayerSampleChannel::PrepareLoopGuards() {
  // Writes at index -1 and at two indices past the end, so a buffer that is not an alias has to be
  // allocated with that margin.
  const int64_t frames = mPlayback.mNumFrames;
  if (!mpBoundBuffer || mpBoundBuffer->IsAlias() || frames <= 0) {
    return;
  }
  const int64_t start = mPlayback.mLoopStart;
  const int64_t end = mPlayback.mLoopEnd;
  const bool loop = (mPlayback.mLoopMode == TLoopMode::kForward ||
                     mPlayback.mLoopMode == TLoopMode::kBackward) &&
                    start < end;
  for (int32_t c = 0; c < mPlayback.mNumChannels; ++c) {
    float* data = mpBoundBuffer->ChannelData(c);
    if (!data) continue;
    // Outside a loop the margins repeat the first and the last sample, so interpolation at the
    // edges reads a continued level.
    data[-1] = data[0];
    data[frames] = data[frames - 1];
    data[frames + 1] = data[frames - 1];
    if (loop) {
      // In a loop from frame 0 to 100, the neighbour before frame 0 is frame 99.
      if (start == 0) data[-1] = data[end - 1];
      // Frames past the loop end read as if the loop had wrapped. With 1000 frames and a loop
      // 200..999, index 1000 takes frame 201 and index 1001 takes frame 202. The modulo keeps very
      // short samples inside their data.
      if (end > frames - 2) {
        data[frames] = data[(start + frames - end) % frames];
        data[frames + 1] = data[(start + frames - end + 1) % frames];
      }
    }
  }
}

void TPlayerSampleChannel::SwitchLoopOff() {
  if (mPlayback.EffectiveLoopMode() == TLoopMode::kOff) return;
  mPlayback.mLoopMode = TLoopMode::kOff;
  // The guards may hold wrapped loop samples, which would sound at the edges of a sample that no
  // longer loops.
  PrepareLoopGuards();
}

bool TPlayerSampleChannel::LoopActive() const {
  return mPlayback.EffectiveLoopMode() != TLoopMode::kOff;
}

// ---- states

void TPlayerSampleChannel::Reset() {
  // Frees first, which unbinds the sample and the modulation, then returns the remaining fields to
  // their start values.
  Free();
  mAge = mReleaseAge = 0.0;
  mStartTime = -1;
  mStartVolume = mVolume = mVolumeTarget = 0.0f;
  mFadeKind = kFadeDeclick;
  mPanning = 0.5f;
  mInstrument = mSample = -1;
  mpSampleInfo = nullptr;
  mNote = mBaseNote = 48;
  mReleaseLayer = mLoopReleased = mReverse = mHardStart = false;
  mOffset = -1;
  mBasePitch = mTargetPitch = mColumnPitch = mEffectPitchOffset = 0.0;
  if (mVoiceBuilt) mPlayback.Reset();
  mProperties = TPlayerChannelSample::TProperties();
  mSeek = mVelocityNotMapped = mNoteRelativeToC4 = mDirectOutput = false;
  mSliceOffset = 0;
  mRateFactor = 1.0f;
  mBaseStep = mTargetStep = 1;
  mModulationPitch = mTickFraction = mHoldTime = 0.0;
  // -1 means that no filtered output has been measured since the last tick; CountQuiet does not
  // take that for silence.
  mFilteredPeak = -1.0f;
  mQuietTicks = 0.0f;
  mModulationVolume = 1.0f;
  mModulationPanning = 0.0f;
  mTickPending = false;
}

// Goes further than Reset: the voice objects are destroyed and the start and release counters
// return to 0. Song, track and column stay, so the next Bind needs no new Initialize.
void TPlayerSampleChannel::Renew() {
  Reset();
  DropVoice();
  mStarts = mReleases = 0;
}

// Cuts the links to sample, buffer and modulation set, but keeps the instrument, the note and the
// pitch, which Reset clears. The slice limits and the scheduled tick go too, so that the next
// start does not inherit them.
void TPlayerSampleChannel::Free() {
  mState = kFree;
  mpBoundSample = nullptr;
  mpBoundBuffer = nullptr;
  mSliceIndex = -1;
  mSliceEnd = -1;
  mTickIn = -1;
  mWaitedQuiet = TWaitedQuiet();
  // A voice not built yet is as a fresh one, free and unbound.
  if (!mVoiceBuilt) return;
  mPlayback.mNumFrames = 0;
  mPlayback.mNumChannels = 0;
  mPlayback.mpLeftData = nullptr;
  mPlayback.mpRightData = nullptr;
  mModulation.Unbind();
}

void TPlayerSampleChannel::SetState(int32_t state) {
  if (state == kFree) {
    // Free has links to cut, so setting the bare state would leave the voice bound.
    Free();
  } else {
    mState = state;
  }
}

void TPlayerSampleChannel::StopIfInstrument(int32_t instrument) {
  if (mInstrument == instrument) {
    Free();
    mInstrument = 0;
  }
}

// ---- start

double TPlayerSampleChannel::PitchOfNote(bool keyNotMappedToPitch) const {
  // A note relative to C4 ignores transpose and finetune of both instrument and sample.
  if (mNoteRelativeToC4) {
    return double(mNote - 48);
  }
  const TPlayerInstrument* player = PlayerInstrumentOf(mpSong, mInstrument);
  const int32_t transpose = player ? player->GlobalTranspose() : 0;
  // When the key does not drive the pitch, the played note drops out and the base note's distance
  // from 48 counts alone. Otherwise note 60 on base note 48 with finetune 64 gives 12 + 64 / 128 =
  // 12.5 semitones.
  const int32_t key = keyNotMappedToPitch ? mBaseNote - 48 : mNote - mBaseNote;
  return double(transpose + key + mProperties.mTranspose) + mProperties.mFinetune / 128.0;
}

// Turns semitones into a fixed-point step. At a 44100 Hz output with rate factor 1, 12 semitones
// give 2 * 2^32, two source frames for each output frame. An output at 88200 Hz halves that.
int64_t TPlayerSampleChannel::StepOfPitch(double semitones) const {
  // The cap of 1e6 keeps the product near 4.3e15, within the range of the int64_t cast below.
  const double unit = std::min(std::exp2(semitones / 12.0), 1e6) * kUnitStep;
  if (IsBeatSynced()) {
    return ClampStep(unit);
  }
  return ClampStep(double(mRateFactor) * 44100.0 / double(EngineSampleRate()) *
                   double(int64_t(unit)));
}

// The inverse of StepOfPitch, apart from its truncation. The step is raised to at least 1, since
// log2 of 0 is minus infinity.
double TPlayerSampleChannel::PitchOfStep(int64_t step) const {
  const double ratio =
      IsBeatSynced() ? 1.0 : 44100.0 / double(EngineSampleRate()) * double(mRateFactor);
  return 12.0 * std::log2(double(std::max<int64_t>(step, 1)) / kUnitStep / ratio);
}

// Stretches the whole sample over its sync lines: 88200 frames over 16 lines of 5512.5 frames give
// exactly one source frame per output frame.
int64_t TPlayerSampleChannel::BeatSyncStep() const {
  double lineFrames = mpColumn ? mpColumn->LineFrames() : 0.0;
  // Without a column's timing a line counts as 64 modulation ticks, a quarter of a beat.
  if (lineFrames <= 0.0) lineFrames = FramesPerModulationTick() * 64.0;
  return ClampStep(double(mPlayback.mNumFrames) / (mProperties.mBeatSyncLines * lineFrames) *
                   kUnitStep);
}

// A glide moves only the target and leaves the base for GlideTowardTarget or GlideBaseStep to
// bring there. Beat sync ignores the given pitch: the step comes from the line length, and the
// three pitch offsets are cleared so that nothing bends it.
void TPlayerSampleChannel::ComputeSteps(double pitch, bool glide) {
  if (IsBeatSynced()) {
    mColumnPitch = mModulationPitch = mEffectPitchOffset = 0.0;
    mBaseStep = mTargetStep = BeatSyncStep();
    mBasePitch = mTargetPitch = PitchOfStep(mBaseStep);
  } else {
    mTargetStep = StepOfPitch(pitch);
    mTargetPitch = pitch;
    if (!glide) {
      mBaseStep = mTargetStep;
      mBasePitch = pitch;
    }
  }
  if (!glide) UpdateEffectiveStep();
}

void TPlayerSampleChannel::UpdateEffectiveStep() {
  const double offset = mColumnPitch + mModulationPitch + mEffectPitchOffset;
  double step = double(mBaseStep);
  // With offsets that sum to 0 the base step is used unchanged, free of rounding from log2 and
  // exp2. Otherwise a base of 2^32 with an offset of 12 semitones becomes 2^33.
  if (mBaseStep > 0 && offset != 0.0) {
    // The base step's pitch stays while only the offsets move.
    if (mBaseStep != mPitchedStep) {
      mPitchedStep = mBaseStep;
      mPitchOfPitchedStep = 12.0 * std::log2(double(mBaseStep) / kUnitStep);
    }
    step = std::exp2((mPitchOfPitchedStep + offset) / 12.0) * kUnitStep;
  }
  mPlayback.mStep = ClampStep(step);
}

void TPlayerSampleChannel::Start(const TPlayerSampleChannelStart& start, int64_t engineTime) {
  // A voice with keyzone info but no bound sample still starts and keeps its states, without
  // sound. One with a bound sample that has no frames is turned away.
  if (!mpSampleInfo && !mpBoundSample) return;
  if (mpBoundSample && !HasData()) return;
  bool glide = start.mGlide;
  if (glide) {
    // A glide needs a voice to bend, so on one that is not sounding it does nothing. mGlideRevives
    // lets it bring a released voice back to playing.
    if (!IsSounding()) return;
    if (mState != kPlaying && start.mGlideRevives) mState = kPlaying;
  }
  mNote = start.mNote;
  mBaseNote = start.mBaseNote;
  mNoteRelativeToC4 = start.mNoteRelativeToC4;
  ComputeSteps(PitchOfNote(start.mKeyNotMappedToPitch), glide);
  if (!glide) {
    mStartTime = engineTime;
    mStartVolume = start.mVolume;
    mSeek = mHardStart = start.mHardStart;
    mLoopReleased = start.mLoopReleased;
    mReleaseLayer = start.mReleaseLayer;
    mVelocityNotMapped = start.mVelocityNotMappedToVolume;
    mDirectOutput = start.mDirectOutput;
    // Bind chose the loop mode before this start set the flag, so a start with its loop already
    // released has to switch the loop off itself.
    if (mLoopReleased) SwitchLoopOff();
    // A voice that continues another one takes over its ages, so the limits measured in ticks go
    // on counting instead of starting again.
    const TPlayerSampleChannel* source = start.mpSource;
    mAge = source ? source->mAge : 0.0;
    mReleaseAge = source ? source->mReleaseAge : 0.0;
    mHoldTime = source ? source->mHoldTime : 0.0;
  }

  const bool sliced = mProperties.mSliced && mpBoundSample && mpBoundSample->SliceCount() > 0;
  // Fades in with auto-fade, in the offset compatibility mode, or for a forward offset of 1 or
  // more into an unsliced sample, which begins in the middle of the data and could click.
  const bool fadeIn = !glide && mInstrument >= 0 &&
                      (mProperties.mAutoFade || (start.mOffset >= 1 && !start.mReverse && !sliced) ||
                       SampleOffsetCompatibility());
  if (fadeIn) {
    mPlayback.mFadeRamp.SetCurrentAndTarget(0.0f);
    mPlayback.mFadeRamp.SetTarget(1.0f);
  } else if (glide) {
    mPlayback.mFadeRamp.SetTarget(1.0f);
  } else {
    mPlayback.mFadeRamp.SetCurrentAndTarget(1.0f);
  }

  mVolume = start.mVolume;
  mPanning = start.mPanning;
  // A voice that ignores velocity starts at full level; mStartVolume keeps the given volume as the
  // reference for later calls of SetVolume.
  const float level = mVelocityNotMapped ? 1.0f : start.mVolume;
  mVolumeTarget = level;
  if (glide) {
    mPlayback.mVolumeRamp.SetTarget(level);
    mPlayback.mPanRamp.SetPanning(start.mPanning);
  } else {
    mPlayback.mVolumeRamp.SetCurrentAndTarget(level);
    mPlayback.mPanRamp.SetPanningImmediately(start.mPanning);
  }
  SetFadeKind(kFadeDeclick);
  SetColumnPitch(start.mColumnPitch);
  ++mStarts;
  if (glide) {
    // A glide ends here with position, direction and offset untouched. Its modulation starts from
    // the given source or from its own stage, and the ramps are not snapped, so the level does not
    // jump.
    StartModulation(start.mpSource ? start.mpSource : this, false);
    return;
  }

  mReverse = start.mReverse;
  mOffset = start.mOffset;
  // Has to be set before SetStartPosition, which reads it: a reverse start without an offset
  // begins at the last frame.
  mPlayback.mBackwards = start.mReverse;
  mPlayback.mEndReached = false;
  mPlayback.mLoopEntered = false;
  SetStartPosition(start.mOffset);
  // The state has to be playing before the modulation starts, because the initial update and the
  // first tick both receive it. That first tick runs at once and schedules the next one.
  mState = kPlaying;
  StartModulation(start.mpSource, true);
  ProcessModulationTick();
}

// ---- release and fades

void TPlayerSampleChannel::Release(int32_t state, int32_t fadeKind) {
  // A release takes one of four ways. Without a bound sample only the state changes. A loop with
  // loop release is left, and the rest of the sample plays out. A running volume envelope is left
  // to bring the level down, except in the release layer. Otherwise the voice fades out.
  if (!mpSampleInfo && !mpBoundSample) return;
  ++mReleases;
  mReleaseAge = 0.0;
  if (!mpBoundSample) {
    // Nothing to fade: it takes the state it is told.
    mState = state;
    SetFadeKind(fadeKind);
    return;
  }
  if (mProperties.mLoopMode != 0 && mProperties.mLoopRelease) {
    switch (mProperties.mLoopMode) {
      case 1:
        mPlayback.mLoopMode = TLoopMode::kOff;
        break;
      case 2:
        // A backward loop is left towards the start of the data, so the direction is set along
        // with the mode.
        mPlayback.mBackwards = true;
        mPlayback.mLoopMode = TLoopMode::kOff;
        break;
      default:
        if (!mPlayback.mBackwards) {
          mPlayback.mLoopMode = TLoopMode::kOff;
        } else {
          // A ping-pong voice running forward leaves at once for the end of the data. While it
          // runs backward the loop stays on, and the release is only marked as pending in the
          // playback state.
          mPlayback.mLoopReleasePending = true;
        }
        break;
    }
    mLoopReleased = true;
    SetState(state);
    return;
  }
  if (mModulation.IsBound() && mModulation.HasVolumeEnvelope() && !mReleaseLayer) {
    // Its envelopes release it.
    mState = state;
    return;
  }
  FadeOut(fadeKind);
}

// The voice is not freed here: the ramp heads for 0, and CheckSilence frees it at a later tick
// unless the data ends first.
void TPlayerSampleChannel::FadeOut(int32_t fadeKind) {
  if (mState == kFree) return;
  SetFadeKind(fadeKind);
  mState = kFading;
  SetVolumeTarget(0.0f);
}

void TPlayerSampleChannel::ApplySampleNewNoteAction() {
  // Action 0 cuts through the short declick fade rather than at once. Action 1 releases a voice
  // only while it plays, so one already released keeps its release age. With any other value it
  // plays on.
  if (mProperties.mNewNoteAction == 0) {
    if (IsSounding()) FadeOut(kFadeDeclick);
  } else if (mProperties.mNewNoteAction == 1) {
    if (mState == kPlaying) Release(kReleasedByNewNote, kFadeDeclick);
  }
}

void TPlayerSampleChannel::SetFadeKind(int32_t fadeKind) {
  mFadeKind = std::clamp(fadeKind, 0, 3);
  mPlayback.mVolumeRamp.SetStep(kFadeSteps[mFadeKind]);
}

void TPlayerSampleChannel::SetVolumeTarget(float target) {
  mVolumeTarget = target;
  mPlayback.mVolumeRamp.SetTarget(target);
}

void TPlayerSampleChannel::SetVolume(float volume, int32_t fadeKind) {
  mVolume = volume;
  SetFadeKind(fadeKind);
  // A fading voice keeps its target of 0; a new target would bring it back. The volume is still
  // stored.
  if (mState == kFading) return;
  // A voice that ignores velocity keeps its full level at its start volume
  // and follows the volume in proportion from there, down to silence.
  float target = volume;
  if (mVelocityNotMapped) {
    // Started at 0.5, a later volume of 0.25 gives half level, and 0.8 is held at 1. A start
    // volume of 0 has no proportion to follow and stays at full level.
    target = mStartVolume > 0.0f ? std::clamp(volume / mStartVolume, 0.0f, 1.0f) : 1.0f;
  }
  SetVolumeTarget(target);
}

void TPlayerSampleChannel::SetPanning(float panning) {
  mPanning = panning;
  mPlayback.mPanRamp.SetPanning(panning);
}

// ---- pitch

void TPlayerSampleChannel::SetColumnPitch(double semitones) {
  // Beat sync fixes the step to the lines, so a column pitch is taken as 0 there.
  if (IsBeatSynced()) semitones = 0.0;
  if (semitones == mColumnPitch) return;
  mColumnPitch = semitones;
  UpdateEffectiveStep();
}

void TPlayerSampleChannel::SetModulationPitch(double semitones) {
  if (semitones == mModulationPitch) return;
  mModulationPitch = semitones;
  UpdateEffectiveStep();
}

void TPlayerSampleChannel::ClearEffectPitch() { SetEffectPitch(0.0); }

void TPlayerSampleChannel::AddEffectPitch(double semitones) {
  // Effect pitch adds up over repeated calls until ClearEffectPitch sets it back to 0.
  if (semitones != 0.0) SetEffectPitch(mEffectPitchOffset + semitones);
}

void TPlayerSampleChannel::SetEffectPitch(double semitones) {
  if (semitones == mEffectPitchOffset) return;
  mEffectPitchOffset = semitones;
  UpdateEffectiveStep();
}

void TPlayerSampleChannel::SetBaseStep(int64_t step) {
  mBaseStep = ClampStep(double(step));
  // The pitch is derived from the clamped step, so that slides in semitones and slides in step
  // units go on from the same place.
  mBasePitch = PitchOfStep(mBaseStep);
  UpdateEffectiveStep();
}

double TPlayerSampleChannel::CurrentPitch() const { return PitchOfStep(mBaseStep); }

// Equal amounts give equal intervals, because the step follows from the pitch. MoveBaseStep shifts
// the step itself, which makes a smaller interval the higher the voice plays.
void TPlayerSampleChannel::MovePitch(double semitones) {
  mBasePitch += semitones;
  mBaseStep = StepOfPitch(mBasePitch);
  UpdateEffectiveStep();
}

// Moves by the given amount but stops at the target: from 0 towards 5 in moves of 2 it reaches 2,
// 4 and 5. The direction comes from where the target lies, so the amount has to be positive.
void TPlayerSampleChannel::GlideTowardTarget(double semitones, bool jump) {
  if (jump) {
    mBasePitch = mTargetPitch;
    mBaseStep = mTargetStep;
  } else {
    if (mBasePitch < mTargetPitch) {
      mBasePitch = std::min(mTargetPitch, mBasePitch + semitones);
    } else {
      mBasePitch = std::max(mTargetPitch, mBasePitch - semitones);
    }
    // On arrival the stored target step is taken over, so base and target step are exactly equal.
    mBaseStep = mBasePitch == mTargetPitch ? mTargetStep : StepOfPitch(mBasePitch);
  }
  UpdateEffectiveStep();
}

// Scales slide units to the output rate, so that a slide sounds alike at other rates: at 88200 Hz,
// 1000 units move the step by 500. From kEngineVersionRateFactorPitch on, the sample's own rate
// factor counts as well.
double TPlayerSampleChannel::StepRatio() const {
  if (IsBeatSynced()) return 1.0;
  const double ratio = 44100.0 / double(EngineSampleRate());
  return EngineVersion() >= kEngineVersionRateFactorPitch ? ratio * double(mRateFactor) : ratio;
}

void TPlayerSampleChannel::MoveBaseStep(double units) {
  SetBaseStep(mBaseStep + int64_t(units * StepRatio()));
}

// The units have to be positive, as the direction comes from comparing the steps. From 1000
// towards 1500 with a delta of 300 the step becomes 1300, then 1500.
void TPlayerSampleChannel::GlideBaseStep(double units) {
  const int64_t delta = int64_t(units * StepRatio());
  const int64_t step = mBaseStep < mTargetStep ? std::min(mTargetStep, mBaseStep + delta)
                                               : std::max(mTargetStep, mBaseStep - delta);
  if (step != mTargetStep) {
    SetBaseStep(step);
    return;
  }
  // On arrival the stored target values are copied; a pitch computed back from the step would
  // carry rounding.
  mBaseStep = mTargetStep;
  mBasePitch = mTargetPitch;
  UpdateEffectiveStep();
}

// Reads only the beat sync and tuning properties again and leaves the others as Bind took them. A
// glide under way ends, since base and target are set alike.
void TPlayerSampleChannel::Repitch() {
  if (mpBoundSample) {
    TPlayerChannelSample::TProperties current;
    mpBoundSample->ReadProperties(current);
    mProperties.mBeatSync = current.mBeatSync;
    mProperties.mBeatSyncLines = current.mBeatSyncLines;
    mProperties.mTranspose = current.mTranspose;
    mProperties.mFinetune = current.mFinetune;
  }
  ComputeSteps(PitchOfNote(false), false);
  if (mLoopReleased) SwitchLoopOff();
  if (mpBoundSample && !HasData()) Free();
}

// ---- position

int64_t TPlayerSampleChannel::SlicePosition(int32_t slice) const {
  const int32_t count = mpBoundSample ? mpBoundSample->SliceCount() : 0;
  if (slice < 0 || slice >= count) return 0;
  // A marker beyond the data counts as its end; an index outside the markers gives 0.
  return std::clamp<int64_t>(mpBoundSample->SliceFrame(slice), 0, mPlayback.mNumFrames);
}

// Uses the ramps' targets rather than their current values, so it tells where the panning will
// settle. With both sides at 0 there is no share to form, and the middle is returned.
float TPlayerSampleChannel::RightShare() const {
  const TResamplerState& playback = Playback();
  const float left = playback.mLeftGain * playback.mPanRamp.mLeft.mTarget *
                     playback.mModulationPanRamp.mLeft.mTarget;
  const float right = playback.mRightGain * playback.mPanRamp.mRight.mTarget *
                      playback.mModulationPanRamp.mRight.mTarget;
  const float sum = left + right;
  return sum > 0.0f ? right / sum : 0.5f;
}

void TPlayerSampleChannel::ClampPosition() {
  const int64_t last = std::max<int64_t>(0, int64_t(mPlayback.mNumFrames) - 1);
  const int64_t frame = PositionFrame();
  // A position inside the data is left alone and keeps its fraction, so a rebind in mid-play does
  // not shift the sound. Only one outside is moved to a whole frame.
  if (frame < 0 || frame > last) {
    mPlayback.mPosition = std::clamp<int64_t>(frame, 0, last) << 32;
  }
}

void TPlayerSampleChannel::SetPosition(int64_t frame) {
  // With 1000 frames the position ends up in 0..999; an empty sample gives 0.
  const int64_t last = std::max<int64_t>(0, int64_t(mPlayback.mNumFrames) - 1);
  mPlayback.mPosition = std::clamp<int64_t>(frame, 0, last) << 32;
}

void TPlayerSampleChannel::SetDirection(bool reverse) {
  mReverse = reverse;
  mPlayback.mBackwards = reverse;
  const int32_t count = mpBoundSample ? mpBoundSample->SliceCount() : 0;
  // Only a voice limited to a single slice has an end to move.
  if (!mProperties.mSliced || count == 0 || mSliceEnd < 0) return;
  if (reverse) {
    // Backwards the slice ends at its own marker, forwards at the next one. The last slice has no
    // next marker, and -1 lets it run to the end of the data.
    if (mSliceIndex >= 0) mSliceEnd = SlicePosition(mSliceIndex);
  } else {
    mSliceEnd = mSliceIndex + 1 < count ? SlicePosition(mSliceIndex + 1) : -1;
  }
}

void TPlayerSampleChannel::SetStartPosition(int32_t offset) {
  // -1 stands for no offset, unlike 0, which goes through the slice and compatibility rules.
  if (offset == -1) {
    SetPosition(mPlayback.mBackwards ? int64_t(mPlayback.mNumFrames) - 1 : 0);
  } else {
    SetPositionFromOffset(mPlayback.mBackwards, offset);
  }
}

void TPlayerSampleChannel::SetPositionFromOffset(bool reverse, int32_t offset) {
  offset = std::clamp(offset, 0, 255);
  const int64_t frames = mPlayback.mNumFrames;
  const int32_t count = mpBoundSample ? mpBoundSample->SliceCount() : 0;
  int64_t position = 0;
  if (SampleOffsetCompatibility()) {
    // Here an offset unit is 256 frames whatever the sample's length: 16 starts at frame 4096.
    position = int64_t(offset) * 256;
  } else if (mProperties.mSliced && count > 0) {
    // Offset 1 names marker 0. Offset 0 gives -1, the stretch before the first marker, which
    // starts at frame 0.
    const int32_t e = offset - 1;
    if (e < count) {
      position = e < 0 ? 0 : SlicePosition(e);
      mSliceIndex = e;
      mPlayback.mLoopMode = TLoopMode::kOff;
      if (mProperties.mSingleSliceTrigger && e >= 0) {
        if (!reverse) {
          // With 4 markers, offset 3 plays from marker 2 to marker 3, while offset 4 runs from
          // marker 3 to the end of the data.
          mSliceEnd = e < count - 1 ? SlicePosition(e + 1) : -1;
        } else if (offset >= 2) {
          position = SlicePosition(e);
          // In reverse, offset 3 starts at marker 2 and runs down to marker 1.
          mSliceEnd = SlicePosition(e - 1);
        }
      }
    } else {
      // The frame count lies one past the data; SetPosition brings it back to the last frame.
      position = reverse ? frames : 0;
    }
  } else {
    // An offset is a share of the length in 256ths: 128 of 44100 frames is frame 22050.
    position = frames * offset / 256;
    // By the formula, 255 of 44100 frames would give 43927, so a reverse start would miss the
    // tail; it begins at frame 44099 instead.
    if (reverse && offset == 255) position = frames - 1;
  }
  SetPosition(position);
}

void TPlayerSampleChannel::SetDirectionAndOffset(bool reverse, int32_t offset) {
  SetDirection(reverse);
  if (offset != -1) {
    mOffset = offset;
    SetPositionFromOffset(reverse, offset);
  }
}

// ---- rendering

int32_t TPlayerSampleChannel::FramesUntilEnd(int32_t frames, bool slicedEnd) const {
  // Returns how many of the asked frames can be rendered before the data or the slice runs out;
  // fewer than asked means the end lies inside the piece. With a step of 2.0 and 100 source frames
  // left, a request for 64 gives 50.
  const int64_t step = std::max<int64_t>(mPlayback.mStep, 1);
  // The product, like the shifted distance below, can need more than 64 bits.
  const int64_t covered = int64_t((__int128(step) * frames) >> 32);
  const int64_t position = PositionFrame();
  const bool looping = LoopActive();
  int64_t distance = 0;
  if (mPlayback.mBackwards) {
    // A loop that the position has not yet left has no end, so the whole piece fits.
    if (looping && position >= mPlayback.mLoopStart) return frames;
    distance = position - (slicedEnd ? mSliceEnd : 0);
  } else {
    if (looping && mPlayback.mLoopEnd >= position) return frames;
    distance = (slicedEnd ? mSliceEnd : int64_t(mPlayback.mNumFrames)) - position;
  }
  if (distance >= covered) return frames;
  if (distance <= 0) return 0;
  return int32_t(std::min<int64_t>(frames, (__int128(distance) << 32) / step));
}

// Without a resampler the position and ramps still move on, so a voice that is not heard keeps its
// time.
int32_t TPlayerSampleChannel::RenderPiece(const TResampler* resampler, float* left, float* right,
                                          int32_t frames) {
  if (frames <= 0) return 0;
  if (resampler) return resampler->Render(mPlayback, left, right, frames);
  mPlayback.Advance(frames);
  return frames;
}

// Works through the block piece by piece: a due tick first, then the frames up to the next one.
// The scratch collects the voice's whole block, which is added to the outputs at the end or queued
// in the lanes. Returns false when no frames were rendered.
bool TPlayerSampleChannel::Render(const TResampler* resampler, float* left, float* right,
                                  int32_t frames, int32_t frameOffset, float* scratchLeft,
                                  float* scratchRight, TPlayerVoiceFilterLanes* lanes) {
  const bool sounds = resampler && left && right && scratchLeft && scratchRight;
  // If a buffer is missing nothing is rendered, but the clock, the position and the states still
  // advance.
  if (!sounds) resampler = nullptr;
  // The engine's timing holds through a block.
  const TPlayerSampleModulationProcessor::THeldTiming timing(mModulation, mVoiceBuilt);
  // An earlier block of this voice still waits for its filter. It has to be filtered before new
  // ticks change the modulation stage and new frames follow it.
  if (lanes && mWaitsInLanes) lanes->Run();
  // A block's ticks never switch the filter on; one that frees the voice
  // switches it off, and no piece follows.
  const bool filters =
      sounds && mVoiceBuilt && mModulation.IsBound() && mModulation.FilterIsActive();
  // While every piece's filter is the same settled block call, the pieces
  // wait unfiltered from the start of the scratch.
  bool waits = filters && lanes;
  TPlayerSampleModulationProcessor::TSettledFilter settled;
  TVA2PoleSweep* sweep = waits ? &lanes->PendingSweep() : nullptr;
  int32_t waiting = 0;
  int32_t lastPiece = 0;
  int32_t produced = 0;
  int32_t done = 0;
  while (done < frames) {
    int32_t piece = StepToTick(frames - done);
    // A tick due inside the block that would change nothing the rendering
    // reads does not end the piece. Its bookkeeping runs now: no frame
    // rendered before its own can change what it reads.
    while (mTickIn == 0 && done + piece < frames && !mModulation.RunsProcessors() && resampler &&
           TickKeepsRendering(frames - done)) {
      piece += PassTick(frames - done - piece);
    }
    if (mState != kFree) {
      if (!HasData()) {
        // Nothing to fade out.
        if (mState == kFading) Free();
      } else {
        float* l = sounds ? scratchLeft + produced : nullptr;
        float* r = sounds ? scratchRight + produced : nullptr;
        bool ended = false;
        int32_t n = 0;
        const int32_t state = mState;
        // A fading voice is not held to the boundary: an auto-fade begun there would start again
        // from 1 with every piece.
        if (mState == kFading) {
          n = RenderPiece(resampler, l, r, piece);
        } else {
          const int32_t until = FramesUntilBoundary(piece);
          n = RenderPiece(resampler, l, r, until);
          if (until < piece && !mPlayback.mEndReached) {
            if (mProperties.mAutoFade) {
              // The rest of the piece plays on past the boundary while this ramp falls from 1 to
              // 0, so the end does not click.
              mPlayback.mFadeRamp.SetCurrentAndTarget(1.0f);
              mPlayback.mFadeRamp.SetTarget(0.0f);
              n += RenderPiece(resampler, l ? l + n : nullptr, r ? r + n : nullptr, piece - until);
              mState = kFading;
            } else {
              // The voice is freed only after this piece has been filtered, because Free unbinds
              // the modulation that holds the filter.
              ended = true;
            }
          }
        }
        if (waits && n > 0) {
          // The block's last piece may wait whatever its gains: the tick
          // that may end the voice on its filtered output comes after the
          // lanes have run. So may a piece before a tick that cannot free
          // the voice, its quiet count put off until the piece is filtered.
          const bool last = done + piece >= frames;
          const bool tickReadsNothing = state == kPlaying || last || ReleaseCanWait();
          const bool tickCounts = !tickReadsNothing && QuietCountCanWait();
          waits = (tickReadsNothing || tickCounts) && mState == state && !ended &&
                  !mPlayback.mEndReached && FilterCanWait(settled, waiting > 0, produced, n, sweep);
          if (waits) {
            if (tickCounts) {
              // Marks the frames that the next tick would have measured. FreeUnlessFilterRings
              // turns armed into owed when that tick needs the count, and CountWaitedQuiet settles
              // it once the frames are filtered.
              mWaitedQuiet.mStage = TWaitedQuiet::TStage::kArmed;
              mWaitedQuiet.mFrom = produced;
              mWaitedQuiet.mTo = produced + n;
            }
            lastPiece = produced;
            waiting = produced + n;
          } else {
            // The gathered pieces have to pass the filter before this one, as its state runs on
            // from piece to piece. From here to the end of the block, pieces are filtered one by
            // one.
            FilterWaiting(scratchLeft, scratchRight, waiting, lastPiece, settled, sweep);
            waiting = 0;
          }
        }
        if (filters && waiting == 0) {
          FilterPiece(l, r, n);
          // What a released voice's filter gives out decides its end.
          if (mState != kPlaying && n > 0) NoteFilteredPeak(l, r, n);
        }
        produced += sounds ? n : 0;
        if (ended || mPlayback.mEndReached) Free();
      }
    }
    done += piece;
  }
  if (produced <= 0) return false;
  if (waiting > 0) {
    // Cleared again when the lanes run it, at once when it fills them.
    mWaitsInLanes = true;
    if (lanes->Add(this, settled, scratchLeft, scratchRight, produced, lastPiece, left, right,
                   frameOffset)) {
      return true;
    }
    // The lanes did not take the block, so its pieces are filtered here and the peak is noted as
    // the lanes' way would.
    mWaitsInLanes = false;
    FilterWaiting(scratchLeft, scratchRight, waiting, lastPiece, settled, sweep);
    NoteWaitedPeak(scratchLeft, scratchRight, waiting, lastPiece);
  }
  // Voices that wait were rendered before this one: it queues behind them.
  if (lanes && !lanes->IsEmpty()) {
    if (lanes->AddFinished(this, scratchLeft, scratchRight, produced, left, right,
                           frameOffset)) {
      mWaitsInLanes = true;
      return true;
    }
    // The queue did not take this voice either. Running it first keeps the voices in their
    // rendering order.
    lanes->Run();
  }
  AddBlock(scratchLeft, scratchRight, produced, left, right, frameOffset);
  return true;
}

// Tells whether this piece can share one filter call with those already waiting. Resonance, drive
// and channel mode have to match, while a different cutoff is carried as a sweep. When the answer
// is no, settled stays as it was, so FilterWaiting can still use it for the earlier pieces.
bool TPlayerSampleChannel::FilterCanWait(TPlayerSampleModulationProcessor::TSettledFilter& settled,
                                         bool continues, int32_t first, int32_t frames,
                                         TVA2PoleSweep* sweep) {
  if (!mModulation.IsBound() || !mModulation.FilterIsActive()) return false;
  const bool mono = FiltersMono();
  TPlayerSampleModulationProcessor::TSettledFilter now;
  if (!mModulation.SettledTwoPole(mono, now) && (!sweep || !mModulation.SweptTwoPole(mono, now))) {
    return false;
  }
  if (continues && (now.mResonance != settled.mResonance || now.mDrive != settled.mDrive ||
                    now.mMono != settled.mMono)) {
    return false;
  }
  const bool swept =
      now.mSwept || (continues && (settled.mSwept || now.mCutoff != settled.mCutoff));
  if (swept) {
    // A sweep starts with the block; the lanes take no more frames.
    if (!sweep || first + frames > TPlayerVoiceFilterLanes::kFrames) return false;
    if (!continues || !settled.mSwept) sweep->mCount = 0;
    // Room for the points is checked before the first one is added, with one to spare beyond this
    // piece's own.
    if (sweep->mCount + 1 + TFilterBank3::SweepPoints(frames) > TVA2PoleSweep::kMaxPoints) {
      return false;
    }
    // The waiting pieces had one steady cutoff, which becomes the sweep's opening point at frame 0
    // before this piece adds its own.
    if (continues && !settled.mSwept) mModulation.AddSweptGain(settled.mCutoff, 0, *sweep);
    if (now.mSwept) {
      mModulation.StepSweep(first, frames, *sweep);
    } else {
      mModulation.AddSweptGain(now.mCutoff, first, *sweep);
    }
  }
  // Field by field: a copy of the whole would read the fields just
  // written one by one in wider loads, which wait for the writes.
  settled.mCutoff = now.mCutoff;
  settled.mResonance = now.mResonance;
  settled.mDrive = now.mDrive;
  settled.mMono = now.mMono;
  settled.mSwept = swept;
  return true;
}

void TPlayerSampleChannel::FilterWaiting(
    float* left, float* right, int32_t frames, int32_t lastPiece,
    const TPlayerSampleModulationProcessor::TSettledFilter& settled, const TVA2PoleSweep* sweep) {
  if (frames <= 0) return;
  TVA2PoleFilter* filter = mModulation.SetUpSettledTwoPole(settled);
  if (filter && settled.mSwept) {
    filter->ProcessSwept(*sweep, left, settled.mMono ? nullptr : right, frames);
  } else if (filter && settled.mMono) {
    filter->ProcessMono(left, frames);
  } else if (filter) {
    filter->ProcessStereo(left, right, frames);
  }
  // The later steps read both channels, so a mono result is copied to the right one.
  if (settled.mMono) std::copy(left, left + frames, right);
  const float* second = settled.mMono ? left : right;
  // Only the last piece is noted, since with filtering piece by piece its note would be the
  // latest.
  mModulation.NoteFilteredPiece(left + lastPiece, second + lastPiece, frames - lastPiece);
  // The frames that an owed quiet count has to measure are filtered only now.
  CountWaitedQuiet(left, second);
}

// Takes back a block whose filter has run in the lanes. It does the same bookkeeping as
// FilterWaiting and NoteWaitedPeak do for a block filtered here, then adds the output.
void TPlayerSampleChannel::AddFilteredBlock(float* filteredLeft, float* filteredRight,
                                            int32_t frames, int32_t lastPiece, float* left,
                                            float* right, int32_t frameOffset) {
  mModulation.NoteFilteredPiece(filteredLeft + lastPiece, filteredRight + lastPiece,
                                frames - lastPiece);
  CountWaitedQuiet(filteredLeft, filteredRight);
  NoteWaitedPeak(filteredLeft, filteredRight, frames, lastPiece);
  AddBlock(filteredLeft, filteredRight, frames, left, right, frameOffset);
}

void TPlayerSampleChannel::AddBlock(const float* blockLeft, const float* blockRight,
                                    int32_t frames, float* left, float* right,
                                    int32_t frameOffset) {
  // The block leaves the queue here, so the next Render need not run the lanes for it.
  mWaitsInLanes = false;
  if (!DeliverToGenerator(left, right, frames, frameOffset, blockLeft, blockRight)) {
    AddStereoFloatBuffers(blockLeft, blockRight, left, right, frames);
  }
}

// An instrument with sample effect chains takes its voices' output; it
// may decline (another track's voice), and the column's outputs get it.
bool TPlayerSampleChannel::DeliverToGenerator(float* left, float* right, int32_t frames,
                                              int32_t frameOffset, const float* scratchLeft,
                                              const float* scratchRight) const {
  if (mDirectOutput || !mpSampleInfo || !mpTrack) return false;
  TPlayerInstrumentSampleGenerator* generator = mpSampleInfo->Generator();
  if (!generator || generator->DeviceChainCount() == 0) return false;
  // The outputs come advanced by the offset; the generator wants the block.
  return generator->AddVoiceOutput(*mpSampleInfo, scratchLeft, scratchRight, mpTrack->Index(),
                                   left - frameOffset, right - frameOffset, frames, frameOffset);
}

// ---- autoseek

void TPlayerSampleChannel::SeekAdvance(int32_t frames) {
  if (!mSeek) return;
  // Ticks stand still while seeking: without a countdown StepToTick hands back all the frames at
  // once, and mTickPending makes EndBlock run one tick when the seek is over.
  if (mTickIn >= 0) {
    mTickIn = -1;
    mTickPending = true;
  }
  int32_t done = 0;
  while (done < frames && mState != kFree) {
    const int32_t piece = StepToTick(frames - done);
    if (IsSounding()) {
      if (mModulation.IsBound()) mModulation.Advance(mState, piece);
      // The ages advance by the time skipped: 8613 frames at 86.13 frames a tick count as 100
      // ticks.
      const double ticks = piece / FramesPerModulationTick();
      mAge += ticks;
      if (mState != kPlaying) mReleaseAge += ticks;
    }
    const int32_t until = mState == kFading ? piece : FramesUntilBoundary(piece);
    if (HasData()) mPlayback.Advance(until);
    // A voice whose boundary lies within the skipped stretch would be over by now, so it is freed
    // without an auto-fade.
    if (!HasData() || mPlayback.mEndReached || until < piece) {
      Free();
    } else {
      CheckSilence(piece / FramesPerModulationTick());
    }
    done += piece;
  }
}

void TPlayerSampleChannel::EndBlock() {
  if (!mSeek) return;
  if (IsSounding()) {
    StartModulation(this, true);
    // Has to follow StartModulation, whose snap finishes the volume ramp. From 0 the ramp rises to
    // the target, so the entry in mid-sample does not click.
    mPlayback.mVolumeRamp.mCurrent = 0.0f;
    mPlayback.mVolumeRamp.SetTarget(mVolumeTarget);
  } else if (mState == kFading) {
    mPlayback.mVolumeRamp.SetCurrentAndTarget(0.0f);
  }
  // Cleared before the tick, because CheckSilence can free a fading voice outright while the flag
  // is set.
  mSeek = false;
  if (mTickPending) {
    mTickPending = false;
    if (mState != kFree) ProcessModulationTick();
  }
}

// ---- modulation ticks

// A tick run from outside replaces the pending one.
int32_t TPlayerSampleChannel::StepToTick(int32_t frames) {
  // mTickIn counts the frames to the next tick: 0 means due now, a negative value none scheduled.
  // It is set to -1 before the tick runs, so a tick that frees the voice leaves none behind. Asked
  // for 100 frames with 30 to go, this returns 30, and the next call runs the tick.
  if (mTickIn == 0) {
    mTickIn = -1;
    ProcessModulationTick();
  }
  if (mTickIn < 0) return frames;
  const int32_t step = std::min(frames, mTickIn);
  mTickIn -= step;
  return step;
}

void TPlayerSampleChannel::ProcessModulationTick() {
  const TPlayerSampleModulationProcessor::THeldTiming timing(mModulation);
  const TTickStep step = StepTickClock();
  if (IsSounding() && mModulation.IsBound()) {
    float volume, panning, pitch;
    // Most ticks of a set without processors find everything in place.
    if (!TickModulationHolds(volume, panning, pitch)) {
      mModulation.Update(mState, mNote, ModulationVelocity(), step.mTicks, volume, panning, pitch);
      // The ramps get as many steps as there are frames to the next tick, so they arrive as it
      // falls due.
      ApplyModulation(volume, panning, pitch, double(step.mNext), false);
    }
  }
  EndTick(step);
}

// In modulation ticks: compatibility timing updates once per pattern tick, for instance every
// 5.33, the other timing once per modulation tick.
[[gnu::always_inline]] inline double TPlayerSampleChannel::TickLength() const {
  return mModulation.IsBound() && mModulation.UsesCompatibilityTiming()
             ? ModulationTicksPerPatternTick()
             : 1.0;
}

[[gnu::always_inline]] inline TPlayerSampleChannel::TTickStep
TPlayerSampleChannel::StepTickClock() {
  TTickStep step;
  step.mTicks = TickLength();
  step.mTickFrames = FramesPerModulationTick();
  const double span = step.mTickFrames * step.mTicks;
  // Ticks are whole frames long, and the lost fractions are carried over. At 86.1328125 frames a
  // tick, seven ticks take 86 frames and the eighth 87, so 256 ticks still make exactly 22050.
  mTickFraction += span - FloorOf(span);
  const double carried = FloorOf(mTickFraction);
  mTickFraction -= carried;
  step.mNext = int32_t(span) + int32_t(carried);
  return step;
}

// The quicker fade kinds hold only for a voice's first moments, 64 or 32 frames expressed in whole
// ticks. At 10 frames a tick the ramp kind lasts until the age passes 6. The slicer kind lasts one
// pattern tick and then goes to the fast kind, which a later tick takes back to declick.
[[gnu::always_inline]] inline int32_t TPlayerSampleChannel::TickFadeKind(double tickFrames) const {
  if (mFadeKind == kFadeRamp && mAge > double(int32_t(64.0 / tickFrames))) return kFadeDeclick;
  if (mFadeKind == kFadeFast && mAge > double(int32_t(32.0 / tickFrames))) return kFadeDeclick;
  if (mFadeKind == kFadeSlicer && mAge > double(int32_t(ModulationTicksPerPatternTick()))) {
    return kFadeFast;
  }
  return mFadeKind;
}

[[gnu::always_inline]] inline void TPlayerSampleChannel::EndTick(const TTickStep& step) {
  if (IsSounding()) {
    const int32_t kind = TickFadeKind(step.mTickFrames);
    if (kind != mFadeKind) SetFadeKind(kind);
  }
  if (mState != kFree) CheckSilence(step.mTicks);
  // CheckSilence has just read the peak, so measuring starts afresh for the next tick.
  mFilteredPeak = -1.0f;
  // Still armed means that the tick did not need the waiting piece's peak; an owed count is kept
  // until the filter has run.
  if (mWaitedQuiet.mStage == TWaitedQuiet::TStage::kArmed) {
    mWaitedQuiet.mStage = TWaitedQuiet::TStage::kNone;
  }
  if (mState == kFree) {
    mTickIn = -1;
    return;
  }
  mAge += step.mTicks;
  if (mState == kReleased || mState == kReleasedByNewNote) mReleaseAge += step.mTicks;
  ScheduleTick(step.mNext);
}

// Stands in for a tick whose modulation would change nothing: the clock and the bookkeeping still
// run, so ages and tick places stay exact. Call it only after TickKeepsRendering has said yes.
int32_t TPlayerSampleChannel::PassTick(int32_t frames) {
  EndTick(StepTickClock());
  return StepToTick(frames);
}

bool TPlayerSampleChannel::TickKeepsRendering(int32_t frames) const {
  // Only a playing voice qualifies, since released and fading ones need their silence checks at
  // the right frames. The boundary is tested for the whole rest of the block, because the piece
  // may grow that far.
  if (mState != kPlaying || !HasData() || !mModulation.IsBound() || mModulation.FilterIsActive() ||
      mPlayback.RampsByBits() != TResamplerState::TRampsAnswer::kSettled ||
      TickFadeKind(FramesPerModulationTick()) != mFadeKind ||
      FramesUntilBoundary(frames) < frames || mPlayback.WouldCrossBoundary(frames)) {
    return false;
  }
  // The stage's hold check also answers no while a processor runs.
  float volume, panning, pitch;
  return TickModulationHolds(volume, panning, pitch);
}

int32_t TPlayerSampleChannel::ModulationVelocity() const {
  // A float times 127 is exact in a double; below 127 adding the half is
  // exact too (or, far below 1, still short of 1), so truncating rounds as
  // lround would. Bounded before any conversion: a huge volume of either
  // sign must not wrap.
  const double scaled = double(mVolume) * 127.0;
  if (scaled >= 127.0) return 127;
  // A volume of 0.5 gives 63.5 and rounds to 64.
  if (scaled >= 0.0) return int32_t(scaled + 0.5);
  return int32_t(std::lround(std::max(scaled, double(INT32_MIN))));
}

void TPlayerSampleChannel::StartModulation(const TPlayerSampleChannel* source, bool snap) {
  TPlayerInstrumentSampleGenerator* generator = mpSampleInfo ? mpSampleInfo->Generator() : nullptr;
  TPlayerSampleModulationSet* set = !mDirectOutput && generator
                                        ? generator->ModulationSet(mProperties.mModulationSetIndex)
                                        : nullptr;
  // Without a set the modulation becomes neutral: volume 1, panning 0 and pitch 0.
  if (!set) {
    mModulation.Unbind();
    mModulationVolume = 1.0f;
    mModulationPanning = 0.0f;
    SetModulationPitch(0.0);
    return;
  }
  const int32_t velocity = ModulationVelocity();
  // A source that never sounded has no stage built: it lends a fresh one.
  mModulation.Start(set, mNote, velocity, mReleaseLayer, snap,
                    source ? &source->ModulationStage() : nullptr);
  float volume, panning, pitch;
  ReadBaseValues(set, volume, panning, pitch);
  mModulation.InitialUpdate(mState, mNote, velocity, snap, volume, panning, pitch);
  // Under compatibility timing the modulation goes through the voice's own volume and pan ramps,
  // so the separate modulation ramps are parked at their neutral values.
  if (mModulation.UsesCompatibilityTiming()) {
    mPlayback.mModulationVolumeRamp.SnapTo(1.0f);
    mPlayback.mModulationPanRamp.SetPanningImmediately(0.5f);
  }
  ApplyModulation(volume, panning, pitch, FramesPerModulationTick(), snap);
}

void TPlayerSampleChannel::ApplyModulation(float volume, float panning, float pitch, double frames,
                                           bool snap) {
  mModulationVolume = volume;
  mModulationPanning = panning;
  if (mModulation.UsesCompatibilityTiming()) {
    // Modulation and note volume share one ramp here: 0.5 times 0.8 aims at 0.4.
    mPlayback.mVolumeRamp.SetTarget(volume * (mVelocityNotMapped ? 1.0f : mVolume));
    // Modulation panning of -1..1 shifts the note's 0..1 panning by up to half: 0.5 on a centred
    // note gives 0.75.
    mPlayback.mPanRamp.SetPanning(std::clamp(panning * 0.5f + mPanning, 0.0f, 1.0f));
  } else {
    // Under one frame would truncate to 0 steps, so at least one is used.
    const auto steps = std::max(1, int32_t(frames));
    mPlayback.mModulationVolumeRamp.SetTarget(volume, steps);
    mPlayback.mModulationPanRamp.SetPanning(ModulationPanPosition(panning), steps);
  }
  if (snap) {
    mPlayback.mModulationVolumeRamp.Finish();
    mPlayback.mModulationPanRamp.Finish();
    mPlayback.mVolumeRamp.Finish();
    mPlayback.mPanRamp.Finish();
  }
  SetModulationPitch(pitch);
}

bool TPlayerSampleChannel::TickModulationHolds(float& volume, float& panning, float& pitch) const {
  // The base values are written to the arguments even when the answer is false, since
  // ProcessModulationTick passes them on to Update. This read therefore has to stay ahead of the
  // early return.
  ReadBaseValues(mModulation.Set(), volume, panning, pitch);
  // Compatibility timing sets the ramps anew on every tick.
  if (mModulation.UsesCompatibilityTiming() || !mModulation.UpdateHolds(volume, panning, pitch)) {
    return false;
  }
  // Skipping the update is right only if the ramps have arrived and already hold the values that
  // it would set again.
  const auto& ramp = mPlayback.mModulationVolumeRamp;
  const float pan = ModulationPanPosition(panning);
  return TRampable<float>::SameBits(mModulationVolume, volume) &&
         TRampable<float>::SameBits(mModulationPanning, panning) && ramp.mRemainingSteps == 0 &&
         ramp.mValue == volume && TRampable<float>::SameBits(ramp.mTarget, volume) &&
         pan == mPlayback.mModulationPanRamp.mPanValue && double(pitch) == mModulationPitch;
}

bool TPlayerSampleChannel::FiltersMono() const {
  return mPlayback.IsMonoOutput() && !mModulation.HasPanningModulation();
}

void TPlayerSampleChannel::FilterPiece(float* left, float* right, int32_t frames) {
  if (frames <= 0 || !mModulation.IsBound() || !mModulation.FilterIsActive()) return;
  if (FiltersMono()) {
    mModulation.FilterMono(left, frames);
    // AddBlock reads the two channels separately, so the right one needs the filtered samples too.
    std::copy(left, left + frames, right);
  } else {
    mModulation.FilterStereo(left, right, frames);
  }
}

void TPlayerSampleChannel::SetEnvelopePosition(float position) {
  if (!mModulation.IsBound()) return;
  mModulation.SetPosition(position);
  // Drops the scheduled tick; the one run here applies the new position at once and schedules its
  // successor.
  mTickIn = -1;
  ProcessModulationTick();
}

float TPlayerSampleChannel::ModulationDisplayValue(const TSampleModulationDevice* device) const {
  return mModulation.IsBound() ? float(mModulation.DevicePosition(device)) : -1.0f;
}

int32_t TPlayerSampleChannel::CollectDevicePositions(uintptr_t* devices, float* positions,
                                                     int32_t capacity) const {
  if (!mModulation.IsBound()) return 0;
  return mModulation.CollectDevicePositions(devices, positions, capacity);
}

bool TPlayerSampleChannel::ReleaseCanWait() const {
  // The next tick keeps a voice whose gains are both at or above the
  // silence level (VolumeFellSilent): it needs no output measured.
  if ((mState != kReleased && mState != kReleasedByNewNote) ||
      EngineVersion() < kEngineVersionLevelSilence) {
    return false;
  }
  const float threshold = SilenceThreshold();
  // Mirrors the level test in VolumeFellSilent. If the two drift apart, a piece could wait
  // although the next tick needs its peak.
  return mPlayback.mVolumeRamp.mCurrent >= threshold &&
         mPlayback.mModulationVolumeRamp.mValue >= threshold;
}

void TPlayerSampleChannel::NoteWaitedPeak(const float* left, const float* right, int32_t frames,
                                          int32_t lastPiece) {
  // Ticks cut a released voice's pieces: only its last piece's frames
  // come after the last tick, as when each piece is filtered at once.
  if (mState != kPlaying) NoteFilteredPeak(left + lastPiece, right + lastPiece, frames - lastPiece);
}

namespace {

float FilteredPeak(const float* left, const float* right, int32_t frames) {
  // A mono voice from the lanes comes as the same samples twice.
  return right == left ? BufferPeak(left, frames)
                       : std::max(BufferPeak(left, frames), BufferPeak(right, frames));
}

}  // namespace

void TPlayerSampleChannel::NoteFilteredPeak(const float* left, const float* right, int32_t frames) {
  mFilteredPeak = std::max(mFilteredPeak, FilteredPeak(left, right, frames));
}

bool TPlayerSampleChannel::QuietLongEnough(float quietTicks) const {
  // At 44100 Hz and 86.13 frames a tick, ten quiet ticks make 861 frames, short of the 882 needed;
  // the eleventh reaches it.
  return quietTicks * FramesPerModulationTick() >= EngineSampleRate() * kFilterQuietSeconds;
}

double TPlayerSampleChannel::HoldLimitTicks() const {
  // 200 milliseconds in ticks: 8820 frames at 44100 Hz, about 102 ticks of 86.13 frames.
  return std::round(EngineSampleRate() * 0.001 * 200.0) / FramesPerModulationTick();
}

// One tick with a louder peak, or with none measured, sets the count back to 0, so the quiet has
// to be unbroken. In the voices' scale the limit is a peak of 0.5.
void TPlayerSampleChannel::CountQuiet(float peak, double ticks) {
  // Silent in, and silent out for a while: nothing rings on.
  if (peak >= 0.0f && peak < kFilterSilence) {
    mQuietTicks += float(ticks);
  } else {
    mQuietTicks = 0.0f;
  }
}

bool TPlayerSampleChannel::QuietCountCanWait() const {
  if ((mState != kReleased && mState != kReleasedByNewNote) ||
      EngineVersion() < kEngineVersionLevelSilence ||
      mWaitedQuiet.mStage != TWaitedQuiet::TStage::kNone) {
    return false;
  }
  const double ticks = TickLength();
  // Assumes the unmeasured piece turns out quiet and adds the coming tick to both counts. If
  // either could then reach its limit the tick might free the voice, so the piece has to be
  // filtered and measured first.
  return !QuietLongEnough(mQuietTicks + float(ticks)) && !(mHoldTime + ticks > HoldLimitTicks());
}

void TPlayerSampleChannel::CountWaitedQuiet(const float* left, const float* right) {
  if (mWaitedQuiet.mStage != TWaitedQuiet::TStage::kOwed) return;
  mWaitedQuiet.mStage = TWaitedQuiet::TStage::kNone;
  const int32_t from = mWaitedQuiet.mFrom;
  const float peak = FilteredPeak(left + from, right + from, mWaitedQuiet.mTo - from);
  // The larger of the peak noted before the tick and that of the late piece is what the tick would
  // have counted.
  CountQuiet(std::max(mWaitedQuiet.mPeakBefore, peak), mWaitedQuiet.mTicks);
}

void TPlayerSampleChannel::FreeUnlessFilterRings(double ticks) {
  // Without an active filter nothing can ring on after the volume is gone.
  if (!mModulation.FilterIsActive()) {
    Free();
    return;
  }
  if (mWaitedQuiet.mStage == TWaitedQuiet::TStage::kArmed) {
    // Its piece waits unfiltered; the count cannot free it at this tick.
    mWaitedQuiet.mStage = TWaitedQuiet::TStage::kOwed;
    mWaitedQuiet.mTicks = ticks;
    mWaitedQuiet.mPeakBefore = mFilteredPeak;
  } else {
    CountQuiet(mFilteredPeak, ticks);
    if (QuietLongEnough(mQuietTicks)) {
      Free();
      return;
    }
  }
  mHoldTime += ticks;
  // A filter that does not settle below the quiet level still ends: once the hold time passes the
  // limit, the voice goes as soon as its last block was not audible.
  if (mHoldTime > HoldLimitTicks() && !mModulation.LastBlockAudible()) Free();
}

float TPlayerSampleChannel::SilenceThreshold() const {
  return EngineVersion() >= kEngineVersionRaisedSilenceThreshold ? 1.0f / 4096.0f : 1.0f / 65536.0f;
}

bool TPlayerSampleChannel::VolumeFellSilent() const {
  const float threshold = SilenceThreshold();
  const TRampable<float>& volume = mPlayback.mVolumeRamp;
  if (mState == kFading) {
    // Either ramp is enough: the volume ramp after FadeOut, the fade ramp after an auto-fade at
    // the boundary.
    return volume.mCurrent < threshold || mPlayback.mFadeRamp.mCurrent < threshold;
  }
  if (mState != kReleased && mState != kReleasedByNewNote) return false;
  const auto& modulation = mPlayback.mModulationVolumeRamp;
  // A ramp near 0 with a target above 0 is on its way up and counts as on.
  const bool volumeOn = volume.mTarget != 0.0f || volume.mCurrent >= threshold;
  const bool modulationOn = modulation.mTarget != 0.0f || modulation.mValue >= threshold;
  if (volumeOn && modulationOn) return false;
  // A volume envelope still running could raise the level again, so it has to have stopped or be
  // silent itself.
  return !mModulation.VolumeEnvelopeRunning() || mModulation.VolumeIsSilent();
}

void TPlayerSampleChannel::CheckSilence(double ticks) {
  const int32_t version = EngineVersion();
  const TRampable<float>& volume = mPlayback.mVolumeRamp;
  const auto& modulation = mPlayback.mModulationVolumeRamp;
  if (version < kEngineVersionLevelSilence) {
    const float quiet = 1.0f / 256.0f;
    // Under the older rules a voice counts as heard while its volume is at least one ramp step and
    // its modulation at least 1/256, now or as a target.
    if ((volume.mStep <= volume.mCurrent || volume.mStep <= volume.mTarget) &&
        (modulation.mValue >= quiet || modulation.mTarget >= quiet)) {
      mHoldTime = 0.0;
      return;
    }
    // At 5.33 modulation ticks per pattern tick the holds are 64 and 256 ticks, a quarter of a
    // beat and a whole one. A fading voice goes at once, and a playing one is kept however long it
    // stays silent.
    const double shortHold = 12.0 * ModulationTicksPerPatternTick();
    const double longHold = 48.0 * ModulationTicksPerPatternTick();
    mHoldTime += ticks;
    if (mState == kFading || (mState == kReleased && mHoldTime >= longHold) ||
        (mState == kReleasedByNewNote && mHoldTime >= shortHold)) {
      Free();
    }
    return;
  }
  if (mState == kFading && mSeek) {
    Free();
  } else if (VolumeFellSilent()) {
    FreeUnlessFilterRings(ticks);
  } else {
    // The level is back, so quiet counted before it no longer says anything about the filter.
    mQuietTicks = 0.0f;
  }
}

}  // namespace velmora
