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
// as two of FluidSynth's voices).
//
// BM_ModulatedVoicesEndToEnd: the same with the sample's modulation set
// shaping every voice (AHDSRs on volume and cutoff, a vibrato LFO, a
// resonant low-pass), against FluidSynth's voices with their default
// envelopes, filter and LFOs; both sides counted per active voice (a
// stereo voice of ours against a mono one of FluidSynth's).
//
// BM_ModulatedMonoVoicesEndToEnd: the same with the chord's left channel
// alone on both sides: voice for voice the same work (a stereo voice of
// ours runs both channels through its interpolation and filter).
//
// BM_SweptCutoffVoicesEndToEnd: the mono voices with the cutoff swept by a
// 5 Hz LFO on both sides (ours in place of the cutoff's envelope, 580 Hz
// to 7.2 kHz; FluidSynth's modulation LFO over the same swing around the
// same centre), per active voice. Aim: ratio >= 1.
//
//   player_engine_bench [--soundfont=path] [benchmark flags]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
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
    if (document.InstrumentCount() == 0) {
      document.InsertInstrument(0, false);
    }
    auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(document.Instrument(0));
    if (!pInstrument) {
      mError = "no instrument";
      return;
    }
    TInstrumentSampleGenerator& samples = pInstrument->SampleGenerator();
    while (samples.SampleCount() > 0) samples.Samples().RemoveAt(0);
    TSample& sample = *samples.InsertSample(0, false, false, 0);
    const VoiceBench::TLoopedSample chord = Chord(channels);
    if (!sample.CreateSampleData(kChordFrames, channels, 16, chord.mRate)) {
      mError = "no sample data";
      return;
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
    if (modulated) {
      VoiceBench::ModulateSample(*pInstrument, sample, swept);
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
  void RenderBlock() {
    TScopedThreadRole role(kThreadRoleAudio);
    mRunning.Engine().Process({}, {}, {mOutputsLeft, 1}, {mOutputsRight, 1}, kFrames, nullptr);
    benchmark::DoNotOptimize(mLeft);
    benchmark::ClobberMemory();
  }
  // The voices sounding on the notes' columns.
  int32_t Sounding() {
    TPlayerSong& song = mRunning.Engine().PlayerSong();
    int32_t count = 0;
    for (int32_t column = 0; column * kNotesPerColumn < mNotes; ++column) {
      auto* pPlayer = dynamic_cast<TPlayerTrackNoteColumnPlayer*>(
          song.Track(column / TPlayerTrack::kNoteColumns)
              ->NoteColumnPlayer(column % TPlayerTrack::kNoteColumns));
      count += pPlayer ? pPlayer->DirectColumn().ActiveChannelCount() : 0;
    }
    return count;
  }

 private:
  // A column keeps one voice free for the next note.
  static constexpr int32_t kNotesPerColumn = TPlayerNoteColumn::kChannels - 1;
  static constexpr int32_t kNotesPerTrack = kNotesPerColumn * TPlayerTrack::kNoteColumns;
  TRunningEngine mRunning;
  int32_t mNotes;
  const char* mError = nullptr;
  alignas(64) float mLeft[kFrames] = {};
  alignas(64) float mRight[kFrames] = {};
  float* mOutputsLeft[1] = {mLeft};
  float* mOutputsRight[1] = {mRight};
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
  if (swept) peer.mGenerators = VoiceBench::SweptCutoffGenerators();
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
BENCHMARK(BM_ModulatedVoicesEndToEnd)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_ModulatedMonoVoicesEndToEnd(benchmark::State& bench) { RunHeldVoices(bench, true, 1); }
BENCHMARK(BM_ModulatedMonoVoicesEndToEnd)
    ->Arg(16)
    ->Arg(64)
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
