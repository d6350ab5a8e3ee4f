// One block of an engine with nothing to play, at 48 kHz and 64 frames into
// one output pair: the fixed cost of the block loop (queues, schedulers,
// tick cuts, buffer set-up, load meter and panic check). "ns_per_block" is
// the mean time of a block, "core_percent" that time against the block's
// 1.33 ms of audio. The idle song is a default song document (its master
// alone, or with the argument's sequencer tracks and one send track), its
// mixers installed, played by the mixer with no note sounding.
//
// BM_HeldVoicesEndToEnd/channels/sinc/notes: N held notes (16, 64, 144,
// 256) of one instrument whose one sample is a looped chord, mono or stereo
// (new-note action "None"), triggered through the player song on as many
// note columns (and tracks) as they need, the engine rendering whole
// 64-frame blocks at 48 kHz: voices, tracks, mixers and the master. Against
// FluidSynth holding as many notes of the same chord (a one-sample
// SoundFont), interleaved in the same binary with the counters of
// bench/support: our cubic against its 4th order interpolation (sinc 0),
// our sinc against its 7th order (sinc 1). Mono counts per active voice
// (one voice a note on both sides), stereo per note (a stereo note sounds
// as two of FluidSynth's voices). Aim: sinc stereo ratio >= 1 per voice.
//
// BM_ModulatedVoicesEndToEnd: the same with the sample's modulation set
// shaping every voice (AHDSRs on volume and cutoff, a vibrato LFO, a
// resonant low-pass), against FluidSynth's voices given the same volume
// envelope times and sustain and the same cutoff moved by an envelope of
// the same times and the same vibrato (ModulatedVoice.h); both
// sides counted per active voice (a stereo voice of ours against a mono
// one of FluidSynth's). Aim (the full voice held, mono and stereo): ratio
// >= 2 per active voice from 16 to 144 voices.
//
// BM_ModulatedMonoVoicesEndToEnd: the same with the chord's left channel
// alone on both sides: voice for voice the same work (a stereo voice of
// ours runs both channels through its interpolation and filter). Aim:
// ratio >= 2 per active voice from 16 to 144 voices.
//
// BM_SweptCutoffVoicesEndToEnd: the mono voices with the cutoff swept by a
// 5 Hz LFO on both sides (ours in place of the cutoff's envelope, 580 Hz
// to 7.2 kHz; FluidSynth's modulation LFO over the same swing around the
// same centre), the same volume envelope, per active voice. Aim: ratio >= 1.
//
// BM_NotesStartingAndEnding: notes that come and go, as a player's
// staccato: a note starts every 3 blocks on its own key, is held 30 blocks
// (40 ms) and released, its release 300 ms. Both sides play the mono
// chord with the same volume envelope (5 ms attack, full sustain, 300 ms
// release) and the same low-pass cutoff; ours spreads the notes over the
// note columns of two tracks. Counted per block ("ratio", peer over ours:
// above 1 we are faster; aim >= 1) and per sounding voice
// ("ratio_per_voice"); "ours_voices" and "peer_voices" are the mean
// voices sounding at the rounds' ends, "ours_first_page_faults" the page
// faults of our first 30 blocks (40 ms) from a fresh engine readied as the
// plug-in's resume readies it, code and stack included.
//
//   player_engine_bench [--soundfont=path] [benchmark flags]

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio_io/AudioBase.h"
#include "document/nodes/DocumentNode.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "player/instrument/SampleMixerDspDevice.h"
#include "support/BenchConfig.h"
#include "support/ModulatedVoice.h"
#include "support/VoiceBench.h"

namespace velmora {
namespace {

constexpr int32_t kSampleRate = 48000;
constexpr int32_t kFrames = 64;

class TBenchSong : public TPlayerEngineSong {
 public:
  TBenchSong() : mpData(new TGlobalSongData()) { mpData->BeatsPerMin() = 120.0f; }
  TGlobalSongData& GlobalSongData() override { return *mpData; }

 private:
  TPtr<TGlobalSongData> mpData;
};

// The foundation, document core, the player's hooks and an engine, of its
// own song data or of a default song document.
class TRunningEngine {
 public:
  // Tracks below 0: no song document.
  explicit TRunningEngine(int32_t tracks = -1) : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    InitSystem();
    // As the plug-in's process start: the curve tables the filters read,
    // the buffer loops and the comb's delay lines.
    InitializeAudioBase();
    BeginSuppressDialogs();
    // Nothing waits for an Audio-role thread that the bench doesn't start.
    TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
    RegisterDocumentCoreClasses();
    InitPlayerSubsystems();
    // The voices' players, as the plug-in installs them.
    TPlayerInstrument::Register();
    TPlayerTrackNoteColumnPlayer::Register();
    // The audio thread alone, as the plug-in sets it before it builds an engine.
    TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
    // The load meter reads the wall clock: on a busy machine the panic
    // would stop the held voices the rounds measure.
    TPlayerPrefs::Instance()->mAutoPanicIsOn = false;
    TPlayerEngineSong* pSong = nullptr;
    if (tracks >= 0) {
      // The song's class table takes the instrument's classes registered
      // before it.
      RegisterInstrumentModelClasses();
      RegisterSongModelClasses();
      TVelmoraSongMixerDeviceFactory::Create();
      InstallMixerDspDevices();
      mpDocument = new TVelmoraSong();
      if (tracks > 0) {
        mpDocument->SetNumberOfTracks(tracks, 2);
      }
      pSong = new TVelmoraEngineSong(mpDocument.Get());
    } else {
      mpSong = new TBenchSong();
      pSong = mpSong.Get();
    }
    mpEngine = TPlayerEngine::Create(pSong, true);
    mpEngine->SetNumOutputs(1);
    mpEngine->SetBlockSize(kFrames);
    mpEngine->SetSampleRate(kSampleRate);
  }
  ~TRunningEngine() {
    TPlayerEngine::Destroy();
    if (mpDocument) {
      TVelmoraSongMixerDeviceFactory::Destroy();
    }
    TPlayerTrack::SetColumnPlayerMaker(nullptr);
    TPlayerSongInstrument::SetMaker(nullptr);
    ShutdownPlayerSubsystems();
    mpSong.Reset();
    mpDocument.Reset();
    ShutdownAudioBase();
    UnregisterDocumentCoreClasses();
    EndSuppressDialogs();
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(mIndex);
  }

  TPlayerEngine& Engine() { return *mpEngine; }
  TVelmoraSong& Document() { return *mpDocument; }
  // What the GUI sent the Audio role.
  void DrainAudioRole() {
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
  }

 private:
  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
  TPtr<TBenchSong> mpSong;
  TPtr<TVelmoraSong> mpDocument;
  TPlayerEngine* mpEngine = nullptr;
};

void RunBlocks(benchmark::State& state, int32_t tracks) {
  TRunningEngine running(tracks);
  TPlayerEngine& engine = running.Engine();
  std::vector<float> left(kFrames), right(kFrames);
  float* outputsLeft[] = {left.data()};
  float* outputsRight[] = {right.data()};
  TScopedThreadRole role(kThreadRoleAudio);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    engine.Process({}, {}, {outputsLeft, 1}, {outputsRight, 1}, kFrames, nullptr);
    benchmark::DoNotOptimize(left.data());
  }
  const double elapsedNs = double(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
  const double perBlock = elapsedNs / double(std::max<int64_t>(1, state.iterations()));
  const double blockNs = 1.0e9 * double(kFrames) / double(kSampleRate);
  state.counters["ns_per_block"] = perBlock;
  state.counters["core_percent"] = 100.0 * perBlock / blockNs;
}

void BM_EmptyEngineBlock(benchmark::State& state) { RunBlocks(state, -1); }
BENCHMARK(BM_EmptyEngineBlock)->Unit(benchmark::kNanosecond);

void BM_IdleDefaultSongBlock(benchmark::State& state) { RunBlocks(state, int32_t(state.range(0))); }
BENCHMARK(BM_IdleDefaultSongBlock)->Arg(0)->Arg(8)->Unit(benchmark::kNanosecond);

constexpr int32_t kChordFrames = 2 * kSampleRate;
constexpr int kRoundBlocks = 32;
constexpr int32_t kBaseNote = 60;

// The held sample of both sides: a chord in 16-bit frames, one or two
// channels, looping over its last three quarters.
VoiceBench::TLoopedSample Chord(int32_t channels) {
  VoiceBench::TLoopedSample chord;
  for (int32_t c = 0; c < channels; ++c) {
    std::vector<int16_t>& frames = c == 0 ? chord.mLeft : chord.mRight;
    frames.resize(size_t(kChordFrames));
    for (int32_t i = 0; i < kChordFrames; ++i) {
      const double t = double(i) / kSampleRate;
      frames[size_t(i)] = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 220.0 * (1 + c) * t) +
                                              3000.0 * std::sin(2.0 * M_PI * 330.0 * t)));
    }
  }
  chord.mRate = kSampleRate;
  chord.mLoopStart = uint32_t(kChordFrames / 4);
  chord.mLoopEnd = uint32_t(kChordFrames);
  chord.mRootKey = kBaseNote;
  return chord;
}

// Instrument 0 of the song holding the chord as its one sample over every
// key, with the new-note action "None"; null (and the reason) on failure.
TSample* InsertChordSample(TVelmoraSong& document, int32_t channels,
                           TAudioTypes::TSampleInterpolationMode interpolation,
                           const char*& error) {
  if (document.InstrumentCount() == 0) {
    document.InsertInstrument(0, false);
  }
  auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(document.Instrument(0));
  if (!pInstrument) {
    error = "no instrument";
    return nullptr;
  }
  TInstrumentSampleGenerator& samples = pInstrument->SampleGenerator();
  while (samples.SampleCount() > 0) samples.Samples().RemoveAt(0);
  TSample& sample = *samples.InsertSample(0, false, false, 0);
  const VoiceBench::TLoopedSample chord = Chord(channels);
  if (!sample.CreateSampleData(kChordFrames, channels, 16, chord.mRate)) {
    error = "no sample data";
    return nullptr;
  }
  for (int32_t c = 0; c < channels; ++c) {
    float* data = sample.Buffer()->ChannelData(c);
    const std::vector<int16_t>& frames = c == 0 ? chord.mLeft : chord.mRight;
    for (int32_t i = 0; i < kChordFrames; ++i) data[i] = float(frames[size_t(i)]);
  }
  sample.LoopMode().SetValue(int(TAudioTypes::TLoopMode::kForward));
  sample.InterpolationMode().SetValue(int(interpolation));
  sample.LoopStart().SetValue(chord.mLoopStart);
  sample.LoopEnd().SetValue(chord.mLoopEnd);
  sample.Volume().SetValue(0.5f);
  sample.NewNoteAction().SetValue(int(TInstrumentTypes::TSampleNewNoteAction::kNone));
  sample.Mapping().BaseNote().SetValue(kBaseNote);
  sample.Mapping().NoteStart().SetValue(0);
  sample.Mapping().NoteEnd().SetValue(TSampleSplitMapping::kLastNote);
  return &sample;
}

// One output pair of a block, rendered by the engine in the Audio role.
struct TBlockOutputs {
  void Render(TPlayerEngine& engine) {
    TScopedThreadRole role(kThreadRoleAudio);
    engine.Process({}, {}, {mOutputsLeft, 1}, {mOutputsRight, 1}, kFrames, nullptr);
    benchmark::DoNotOptimize(mLeft);
    benchmark::ClobberMemory();
  }
  alignas(64) float mLeft[kFrames] = {};
  alignas(64) float mRight[kFrames] = {};
  float* mOutputsLeft[1] = {mLeft};
  float* mOutputsRight[1] = {mRight};
};

// The voices sounding on the direct columns of the first `columns`
// note columns, the tracks' in turn.
int32_t SoundingOnColumns(TPlayerSong& song, int32_t columns) {
  int32_t count = 0;
  for (int32_t column = 0; column < columns; ++column) {
    auto* pPlayer = dynamic_cast<TPlayerTrackNoteColumnPlayer*>(
        song.Track(column / TPlayerTrack::kNoteColumns)
            ->NoteColumnPlayer(column % TPlayerTrack::kNoteColumns));
    count += pPlayer ? pPlayer->DirectColumn().ActiveChannelCount() : 0;
  }
  return count;
}

// Our side: the engine of a default song with instrument 0 holding the
// chord, N notes around its base note (none at the unit step, which would
// skip the interpolation) held on the direct columns of the tracks, as
// many notes per column as it keeps sounding.
class TEngineSide {
 public:
  TEngineSide(int32_t notes, bool modulated, int32_t channels,
              TAudioTypes::TSampleInterpolationMode interpolation =
                  TAudioTypes::TSampleInterpolationMode::kCubic,
              bool swept = false)
      : mRunning((notes + kNotesPerTrack - 1) / kNotesPerTrack), mNotes(notes) {
    TVelmoraSong& document = mRunning.Document();
    TSample* pSample = InsertChordSample(document, channels, interpolation, mError);
    if (!pSample) {
      return;
    }
    TSample& sample = *pSample;
    auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(document.Instrument(0));
    if (modulated) {
      mPeerGenerators = VoiceBench::ModulateSample(*pInstrument, sample, swept);
    }
    mRunning.DrainAudioRole();

    TScopedThreadRole role(kThreadRoleAudio);
    TPlayerSong& song = mRunning.Engine().PlayerSong();
    for (int32_t i = 0; i < notes; ++i) {
      const int32_t column = i / kNotesPerColumn;
      song.TriggerNote(column / TPlayerTrack::kNoteColumns, column % TPlayerTrack::kNoteColumns,
                       49 + i % 23, 0, -1, 0.8f, false, true);
    }
  }

  const char* Error() const { return mError; }
  // FluidSynth's generators for voices modulated as ours.
  const std::vector<std::pair<int, float>>& PeerGenerators() const { return mPeerGenerators; }
  void RenderBlock() { mOutputs.Render(mRunning.Engine()); }
  // The voices sounding on the notes' columns.
  int32_t Sounding() {
    return SoundingOnColumns(mRunning.Engine().PlayerSong(),
                             (mNotes + kNotesPerColumn - 1) / kNotesPerColumn);
  }

 private:
  // A column keeps one voice free for the next note.
  static constexpr int32_t kNotesPerColumn = TPlayerNoteColumn::kChannels - 1;
  static constexpr int32_t kNotesPerTrack = kNotesPerColumn * TPlayerTrack::kNoteColumns;
  TRunningEngine mRunning;
  int32_t mNotes;
  const char* mError = nullptr;
  TBlockOutputs mOutputs;
  std::vector<std::pair<int, float>> mPeerGenerators;
};

// One iteration is one round of each side.
void RunHeldVoices(benchmark::State& bench, bool modulated, int32_t channels = 2,
                   bool sinc = false, bool swept = false) {
  const int32_t voices = int32_t(bench.range(modulated ? 0 : 2));
  TEngineSide ours(voices, modulated, channels,
                   sinc ? TAudioTypes::TSampleInterpolationMode::kSinc
                        : TAudioTypes::TSampleInterpolationMode::kCubic,
                   swept);
  if (ours.Error()) {
    bench.SkipWithError(ours.Error());
    return;
  }
  VoiceBench::TRun run{voices, kSampleRate, kFrames, kRoundBlocks};
  run.mPerActiveVoice = modulated || channels == 1;
  // The cutoff's envelope reaches its sustain through the filter ramp's
  // slew, about 2.4 s into the note: both sides are measured sustaining.
  if (modulated) run.mWarmUpRounds = 100;
  VoiceBench::TPeerVoice peer{Chord(channels),
                              sinc ? VoiceBench::TPeerInterpolation::kSeventhOrder
                                   : VoiceBench::TPeerInterpolation::kFourthOrder};
  peer.mGenerators = ours.PeerGenerators();
  if (!VoiceBench::RunInterleaved(bench, ours, run, peer)) {
    return;
  }
  if (ours.Sounding() != voices) bench.SkipWithError("a held voice stopped");
}

void BM_HeldVoicesEndToEnd(benchmark::State& bench) {
  RunHeldVoices(bench, false, int32_t(bench.range(0)), bench.range(1) != 0);
}
BENCHMARK(BM_HeldVoicesEndToEnd)
    ->ArgNames({"channels", "sinc", "notes"})
    ->ArgsProduct({{1, 2}, {0, 1}, {16, 64, 144, 256}})
    ->Unit(benchmark::kMillisecond);

void BM_ModulatedVoicesEndToEnd(benchmark::State& bench) { RunHeldVoices(bench, true); }
BENCHMARK(BM_ModulatedVoicesEndToEnd)
    ->Arg(16)
    ->Arg(64)
    ->Arg(144)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond);

void BM_ModulatedMonoVoicesEndToEnd(benchmark::State& bench) { RunHeldVoices(bench, true, 1); }
BENCHMARK(BM_ModulatedMonoVoicesEndToEnd)
    ->Arg(16)
    ->Arg(64)
    ->Arg(144)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond);

void BM_SweptCutoffVoicesEndToEnd(benchmark::State& bench) {
  RunHeldVoices(bench, true, 1, false, true);
}
BENCHMARK(BM_SweptCutoffVoicesEndToEnd)
    ->Arg(16)
    ->Arg(64)
    ->Arg(144)
    ->Unit(benchmark::kMillisecond);

// ---- notes starting and ending

constexpr int32_t kNoteEveryBlocks = 3;
constexpr int32_t kNoteHeldBlocks = 30;
constexpr float kNoteAttackMs = 5.0f;
constexpr float kNoteReleaseMs = 300.0f;
// Keys cycle over more than the held notes, so no held key starts again.
constexpr int32_t kNoteKeys = 23;

// Which note starts and which ends at a block of the stream; -1 for none.
struct TNoteEvents {
  int32_t mStart = -1;
  int32_t mEnd = -1;
};
TNoteEvents NoteEventsAt(int64_t block) {
  TNoteEvents events;
  if (block % kNoteEveryBlocks == 0) events.mStart = int32_t(block / kNoteEveryBlocks);
  const int64_t ended = block - kNoteHeldBlocks;
  if (ended >= 0 && ended % kNoteEveryBlocks == 0) events.mEnd = int32_t(ended / kNoteEveryBlocks);
  return events;
}
int32_t NoteKey(int32_t note) { return 49 + note % kNoteKeys; }

uint64_t ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return uint64_t(usage.ru_minflt + usage.ru_majflt);
}

void SetTimeMs(TFilterDeviceParameter& parameter, float ms) {
  parameter.SetValue(parameter.ValueConverter()->FromDisplayValue(ms, parameter.Range()));
}

// Our side: the mono chord with a volume AHDSR and a low-pass on every
// voice, each note on a note column of its own in turn.
class TNotesSide {
 public:
  TNotesSide() : mRunning(kTracks) {
    TVelmoraSong& document = mRunning.Document();
    TSample* pSample = InsertChordSample(document, 1, TAudioTypes::TSampleInterpolationMode::kCubic,
                                         mError);
    if (!pSample) {
      return;
    }
    auto& instrument = *dynamic_cast<TVelmoraInstrument*>(document.Instrument(0));
    TSampleModulationSet& set = *instrument.SampleGenerator().ModulationSet(0);
    set.FilterBankVersionObservable().SetValue(3);
    set.FilterTypeObservable().SetValue(1);
    set.MixerDevice()->mpCutoff->SetValue(VoiceBench::kSweptCutoff);
    set.MixerDevice()->mpResonance->SetValue(20.0f);
    TPtr<TSampleAhdsrModulationDevice> envelope(new TSampleAhdsrModulationDevice());
    set.InsertDeviceForTarget(envelope.Get(), 0);
    envelope->Operator().SetValue(int(TInstrumentTypes::TModulationOperator::kMultiply));
    SetTimeMs(*envelope->Attack(), kNoteAttackMs);
    SetTimeMs(*envelope->Hold(), 0.0f);
    SetTimeMs(*envelope->Decay(), 0.0f);
    envelope->Sustain()->SetValue(1.0f);
    SetTimeMs(*envelope->Release(), kNoteReleaseMs);
    if (std::fabs(envelope->ReleaseTimeValue() - kNoteReleaseMs) > 1.0f ||
        std::fabs(envelope->AttackTimeValue() - kNoteAttackMs) > 0.5f) {
      mError = "the envelope's times are not the peer's";
      return;
    }
    pSample->ModulationSetIndex().SetValue(0);
    mRunning.DrainAudioRole();
    // As the plug-in's resume does.
    mRunning.Engine().PlayerSong().PrepareNoteColumnVoices();
  }

  const char* Error() const { return mError; }
  void RenderBlock() {
    TScopedThreadRole role(kThreadRoleAudio);
    TPlayerSong& song = mRunning.Engine().PlayerSong();
    const TNoteEvents events = NoteEventsAt(mBlock++);
    if (events.mEnd >= 0) {
      const int32_t column = events.mEnd % kColumns;
      song.ReleaseNote(column / TPlayerTrack::kNoteColumns, column % TPlayerTrack::kNoteColumns,
                       true);
    }
    if (events.mStart >= 0) {
      const int32_t column = events.mStart % kColumns;
      song.TriggerNote(column / TPlayerTrack::kNoteColumns, column % TPlayerTrack::kNoteColumns,
                       NoteKey(events.mStart), 0, -1, 0.8f, false, true);
    }
    mOutputs.Render(mRunning.Engine());
  }
  int32_t Sounding() { return SoundingOnColumns(mRunning.Engine().PlayerSong(), kColumns); }

 private:
  static constexpr int32_t kTracks = 2;
  static constexpr int32_t kColumns = kTracks * TPlayerTrack::kNoteColumns;
  TRunningEngine mRunning;
  int64_t mBlock = 0;
  const char* mError = nullptr;
  TBlockOutputs mOutputs;
};

// FluidSynth playing the same stream.
class TPeerNotes {
 public:
  explicit TPeerNotes(VoiceBench::TPeerVoice voice)
      : mPeer(0, kSampleRate, kFrames, Polyphonic(std::move(voice))) {}
  const char* Error() const { return mPeer.Error(); }
  void RenderBlock() {
    const TNoteEvents events = NoteEventsAt(mBlock++);
    if (events.mEnd >= 0) mPeer.NoteOff(NoteKey(events.mEnd));
    if (events.mStart >= 0) mPeer.NoteOn(NoteKey(events.mStart), 100);
    mPeer.RenderBlock();
  }
  int32_t Sounding() const { return mPeer.Voices(); }

 private:
  // Room for every note still in its release.
  static VoiceBench::TPeerVoice Polyphonic(VoiceBench::TPeerVoice voice) {
    voice.mPolyphony = 512;
    return voice;
  }

  VoiceBench::TPeerSide mPeer;
  int64_t mBlock = 0;
};

void BM_NotesStartingAndEnding(benchmark::State& bench) {
  TNotesSide ours;
  if (ours.Error()) {
    bench.SkipWithError(ours.Error());
    return;
  }
  {
    // The first 40 ms, as a fresh instance meets them.
    const uint64_t before = ThreadPageFaults();
    for (int32_t b = 0; b < 30; ++b) ours.RenderBlock();
    bench.counters["ours_first_page_faults"] = double(ThreadPageFaults() - before);
  }
  // The generators add to the font's defaults: 1 ms times, 13500 cents.
  const auto timecents = [](float ms) { return float(1200.0 * std::log2(ms / 1000.0)); };
  VoiceBench::TPeerVoice voice{Chord(1)};
  voice.mGenerators = {{34, timecents(kNoteAttackMs) + 12000.0f},
                       {38, timecents(kNoteReleaseMs) + 12000.0f},
                       {8, VoiceBench::kSweptCutoffCents - 13500.0f}};
  double ourSeconds = 0.0, peerSeconds = 0.0;
  double ourVoices = 0.0, peerVoices = 0.0;
  int64_t rounds = 0;
  const auto count = [&](auto& side, double& voices) {
    voices += side.Sounding();
  };
  if (VoiceBench::TPeerSide::Built()) {
    TPeerNotes peer(voice);
    if (peer.Error()) {
      bench.SkipWithError(peer.Error());
      return;
    }
    // Past the first release's end: both sides sound as many voices as
    // they keep.
    for (int r = 0; r < 20; ++r) {
      VoiceBench::TimeRound(ours, kRoundBlocks);
      VoiceBench::TimeRound(peer, kRoundBlocks);
    }
    PeerRounds::TTurns turns;
    for (auto _ : bench) {
      turns.Run([&] { ourSeconds += VoiceBench::TimeRound(ours, kRoundBlocks); },
                [&] { peerSeconds += VoiceBench::TimeRound(peer, kRoundBlocks); });
      count(ours, ourVoices);
      count(peer, peerVoices);
      ++rounds;
    }
  } else {
    for (auto _ : bench) {
      ourSeconds += VoiceBench::TimeRound(ours, kRoundBlocks);
      count(ours, ourVoices);
      ++rounds;
    }
  }
  const double blocks = double(std::max<int64_t>(1, rounds)) * kRoundBlocks;
  const double ourBlock = ourSeconds / blocks;
  ourVoices /= double(std::max<int64_t>(1, rounds));
  bench.counters["ours_ns_per_block"] = ourBlock * 1e9;
  bench.counters["ours_voices"] = ourVoices;
  if (peerSeconds > 0.0) {
    const double peerBlock = peerSeconds / blocks;
    peerVoices /= double(rounds);
    bench.counters["peer_ns_per_block"] = peerBlock * 1e9;
    bench.counters["peer_voices"] = peerVoices;
    bench.counters["ratio"] = peerBlock / ourBlock;
    bench.counters["ratio_per_voice"] =
        (peerBlock / std::max(1.0, peerVoices)) / (ourBlock / std::max(1.0, ourVoices));
  }
}
BENCHMARK(BM_NotesStartingAndEnding)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  velmora::VoiceBench::TakeSoundfontFlag(argc, argv);
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-engine-bench");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
