// Held notes of a project-made instrument (one looped sine, new-note
// action "None") through our own host program: the module dlopened, its
// dispatcher, the instrument loaded with setChunk, the notes sent with
// processEvents and 64-frame blocks of all 24 outputs pulled with
// processReplacing at 48 kHz. Against FluidSynth's library holding the same
// notes of the same sample (a one-sample SoundFont the bench writes),
// reverb and chorus off, interleaved in the same binary with the counters
// of bench/support.
//
// BM_HostVoices/channels/interpolation/notes: a mono sample per voice (both
// sides one voice a note) or a stereo one (per note: FluidSynth sounds a
// stereo note as two voices); our cubic against FluidSynth's 4th order
// (interpolation 0), our sinc against its 7th order (1). FluidSynth's
// voices still run their low-pass filter and envelopes, ours none. Aim:
// sinc stereo ratio >= 1 per voice.
//
// BM_HostSixteenModulatedNotes: 16 notes of the stereo sample, 256-frame
// blocks, the sample's modulation set shaping every voice (AHDSRs on
// volume and cutoff, a vibrato LFO, a resonant low-pass), against
// FluidSynth's voices with the same volume envelope and the same cutoff
// moved by an envelope of the same times and the same vibrato,
// counted per active voice (a stereo voice of ours against a mono one of
// FluidSynth's). Aim: ratio >= 2.
//
// BM_HostRealTimeDenseNotes/blocks:N: a real-time run of that modulated
// instrument under dense notes, as a host's audio thread plays it: every
// 1.33 ms period (64 frames at 48 kHz) each side takes one block with its
// MIDI (a note starts every 8 blocks and ends 24 blocks later, 1.6 s
// releases: about 150 voices sounding), the side that goes first changing
// period by period and note by note (else one side would start every
// note's block), then the thread sleeps to the next period. A block over
// budget took longer than its period. Counters: "ours_over_budget",
// "peer_over_budget", each side's mean, 99.9th percentile and longest
// block in microseconds, and "realtime" (1 when the thread got the FIFO
// scheduling a host gives its audio thread). Aim: ours_over_budget <=
// peer_over_budget over 450,000 blocks (10 minutes); blocks:22500 is the
// quick run (30 s).
//
//   plugin_host_bench [--soundfont=path] [--module=path]
//                     [--realtime-blocks=450000] [benchmark flags]
//
// --module loads another build of the module instead of this tree's;
// --realtime-blocks sets the full real-time run's length.

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host/PluginHost.h"
#include "plugin_shell/InstrumentChunk.h"
#include "support/BenchConfig.h"
#include "support/VoiceBench.h"

namespace velmora {
namespace {

using namespace vst;
using PluginBench::Chunk;
using PluginBench::MakeInstrumentChunk;
using PluginHost::Dispatch;

constexpr int32_t kRate = 48000;
constexpr int32_t kFrames = 256;
constexpr int kRoundBlocks = 16;
constexpr int32_t kNotes = 16;
constexpr int32_t kBaseNote = 60;

// Our side: the module's instance with the instrument of the chunk,
// holding 16 notes around the base note (none at the unit step, which
// would skip the interpolation).
class TPluginSide {
 public:
  // Without an instrument the instance keeps its own empty one.
  TPluginSide(PluginHost::TModule& module, const std::vector<char>& instrument,
              int32_t noteCount = kNotes, int32_t frames = kFrames)
      : mFrames(frames), mBlock(frames, 0.0f) {
    if (!module.mpMain || !(mpEffect = module.mpMain(&PluginHost::HostCallback))) {
      mError = "the module makes no instance";
      return;
    }
    Dispatch(mpEffect, kEffOpen);
    Dispatch(mpEffect, kEffSetSampleRate, 0, 0, nullptr, float(kRate));
    Dispatch(mpEffect, kEffSetBlockSize, 0, frames);
    if (!instrument.empty()) {
      std::vector<char> chunk = instrument;
      Dispatch(mpEffect, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
      // The instrument, with its sample, is what the instance stores now.
      if (Chunk(mpEffect).size() * 10 < instrument.size() * 9) {
        mError = "the instrument did not load";
        return;
      }
    }
    Dispatch(mpEffect, kEffMainsChanged, 0, 1);
    std::vector<TMidiEvent> notes;
    for (int32_t i = 0; i < noteCount; ++i) {
      // The peer's pitches: 48 notes above the base, over again.
      notes.push_back(PluginHost::Midi(0x90, uint8_t(kBaseNote + 1 + i % 48), 100, 0));
    }
    PluginHost::TEventList list(std::move(notes));
    Dispatch(mpEffect, kEffProcessEvents, 0, 0, list.List());
  }
  ~TPluginSide() {
    if (mpEffect) {
      Dispatch(mpEffect, kEffMainsChanged, 0, 0);
      Dispatch(mpEffect, kEffClose);
    }
  }
  TPluginSide(const TPluginSide&) = delete;
  TPluginSide& operator=(const TPluginSide&) = delete;

  const char* Error() const { return mError; }
  TEffect* Effect() const { return mpEffect; }
  void RenderBlock() {
    mBlock.Process(mpEffect, mFrames);
    benchmark::DoNotOptimize(mBlock.mOutputs[0].data());
    benchmark::ClobberMemory();
  }
  // The first pair's peak in the last block.
  float Peak() const {
    float peak = 0.0f;
    for (int32_t c = 0; c < 2; ++c) {
      for (const float value : mBlock.mOutputs[size_t(c)]) peak = std::max(peak, std::fabs(value));
    }
    return peak;
  }

 private:
  TEffect* mpEffect = nullptr;
  int32_t mFrames;
  PluginHost::TBlock mBlock;
  const char* mError = nullptr;
};

PluginHost::TModule* gpModule = nullptr;
using TMode = TAudioTypes::TSampleInterpolationMode;
// The instruments' chunks, made before the module loads: by channels and
// sinc; the modulated one under 0 channels, with FluidSynth's generators
// for the same voice.
std::map<std::pair<int32_t, bool>, std::vector<char>> gInstruments;
std::vector<std::pair<int, float>> gModulatedPeer;

void MakeInstruments() {
  for (const int32_t channels : {1, 2}) {
    for (const bool sinc : {false, true}) {
      gInstruments[{channels, sinc}] =
          MakeInstrumentChunk(VoiceBench::SineSample(kRate, channels, kBaseNote), false,
                              sinc ? TMode::kSinc : TMode::kCubic);
    }
  }
  gInstruments[{0, false}] = MakeInstrumentChunk(VoiceBench::SineSample(kRate, 2, kBaseNote), true,
                                                 TMode::kCubic, &gModulatedPeer);
}

// One iteration is one round of each side.
void RunNotes(benchmark::State& bench, const std::vector<char>& instrument,
              const VoiceBench::TRun& run, const VoiceBench::TPeerVoice& peer) {
  if (instrument.empty()) {
    bench.SkipWithError("no instrument chunk");
    return;
  }
  TPluginSide ours(*gpModule, instrument, run.mVoices, run.mBlock);
  if (ours.Error()) {
    bench.SkipWithError(ours.Error());
    return;
  }
  if (!VoiceBench::RunInterleaved(bench, ours, run, peer)) {
    return;
  }
  if (ours.Peak() == 0.0f) bench.SkipWithError("the notes are silent");
}

void BM_HostVoices(benchmark::State& bench) {
  const int32_t channels = int32_t(bench.range(0));
  const bool sinc = bench.range(1) != 0;
  const int32_t notes = int32_t(bench.range(2));
  const VoiceBench::TPeerVoice peer{VoiceBench::SineSample(kRate, channels, kBaseNote),
                                    sinc ? VoiceBench::TPeerInterpolation::kSeventhOrder
                                         : VoiceBench::TPeerInterpolation::kFourthOrder};
  VoiceBench::TRun run{notes, kRate, 64, 4 * kRoundBlocks};
  // Mono: one voice a note on both sides; stereo: per note.
  run.mPerActiveVoice = channels == 1;
  RunNotes(bench, gInstruments[{channels, sinc}], run, peer);
}
BENCHMARK(BM_HostVoices)
    ->ArgNames({"channels", "sinc", "notes"})
    ->ArgsProduct({{1, 2}, {0, 1}, {16, 32, 64, 144}})
    ->Unit(benchmark::kMillisecond);

void BM_HostSixteenModulatedNotes(benchmark::State& bench) {
  const VoiceBench::TPeerVoice peer{VoiceBench::SineSample(kRate, 2, kBaseNote),
                                    VoiceBench::TPeerInterpolation::kFourthOrder, gModulatedPeer};
  VoiceBench::TRun run{kNotes, kRate, kFrames, kRoundBlocks};
  run.mPerActiveVoice = true;
  RunNotes(bench, gInstruments[{0, false}], run, peer);
}
BENCHMARK(BM_HostSixteenModulatedNotes)->Unit(benchmark::kMillisecond);

// The host's audio thread: one thread, other than the one that made the
// instance, renders every block, as hosts do (the creator's thread holds
// the GUI role, which a block would take and give back each time).
class THostAudioThread {
 public:
  THostAudioThread() : mThread([this] { Loop(); }) {}
  ~THostAudioThread() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mEnding = true;
    }
    mWake.notify_all();
    mThread.join();
  }
  THostAudioThread(const THostAudioThread&) = delete;
  THostAudioThread& operator=(const THostAudioThread&) = delete;

  // The job's result, run on the audio thread.
  double Run(std::function<double()> job) {
    std::unique_lock<std::mutex> lock(mMutex);
    mJob = std::move(job);
    mWake.notify_all();
    mWake.wait(lock, [this] { return !mJob; });
    return mResult;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
      mWake.wait(lock, [this] { return mEnding || mJob; });
      if (!mJob) return;
      mResult = mJob();
      mJob = nullptr;
      mWake.notify_all();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  std::function<double()> mJob;
  double mResult = 0.0;
  bool mEnding = false;
  std::thread mThread;
};

// An instance with no notes, as it sits in most of a project's tracks:
// the CPU its empty blocks take on the host's audio thread, in percent of
// one core, against FluidSynth's with none.
// Cold: each block starts with the core's first-level caches full of
// other work's lines, as when other plug-ins or a neighbour on the core
// run between blocks.
void RunIdle(benchmark::State& bench, bool cold) {
  const int32_t frames = int32_t(bench.range(0));
  TPluginSide ours(*gpModule, {}, 0, frames);
  if (ours.Error()) {
    bench.SkipWithError(ours.Error());
    return;
  }
  const int blocks = 2048;
  double ourSeconds = 0.0;
  double peerSeconds = 0.0;
  std::unique_ptr<VoiceBench::TPeerSide> pPeer;
  if (VoiceBench::TPeerSide::Built()) {
    pPeer = std::make_unique<VoiceBench::TPeerSide>(0, kRate, frames);
  }
  THostAudioThread audio;
  VoiceBench::TCacheEvictor evictor;
  const auto round = [&audio, &evictor, blocks, cold](auto& side) {
    return audio.Run([&side, &evictor, blocks, cold] {
      return cold ? VoiceBench::TimeColdRound(side, blocks, evictor) : VoiceBench::TimeRound(side, blocks);
    });
  };
  round(ours);
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    turns.Run([&] { ourSeconds += round(ours); },
              [&] {
                if (pPeer) peerSeconds += round(*pPeer);
              });
  }
  const double audioSeconds = double(bench.iterations()) * blocks * frames / kRate;
  bench.counters["ours_core_percent"] = 100.0 * ourSeconds / audioSeconds;
  if (peerSeconds > 0.0) {
    bench.counters["peer_core_percent"] = 100.0 * peerSeconds / audioSeconds;
    bench.counters["ratio"] = ourSeconds / peerSeconds;
  }
}
void BM_HostIdle(benchmark::State& bench) { RunIdle(bench, false); }
BENCHMARK(BM_HostIdle)->Arg(64)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HostIdleCold(benchmark::State& bench) { RunIdle(bench, true); }
BENCHMARK(BM_HostIdleCold)->Arg(64)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

// One side's block times of a real-time run.
class TBlockTimes {
 public:
  explicit TBlockTimes(size_t blocks) { mSeconds.reserve(blocks); }
  void Add(double seconds) { mSeconds.push_back(seconds); }
  void Report(benchmark::State& bench, const char* side, double budget) {
    const std::string name(side);
    double total = 0.0;
    int64_t over = 0;
    for (const double seconds : mSeconds) {
      total += seconds;
      over += seconds > budget ? 1 : 0;
    }
    std::sort(mSeconds.begin(), mSeconds.end());
    const size_t count = std::max<size_t>(1, mSeconds.size());
    bench.counters[name + "_over_budget"] = double(over);
    bench.counters[name + "_mean_us"] = 1e6 * total / double(count);
    if (mSeconds.empty()) return;
    bench.counters[name + "_p999_us"] = 1e6 * mSeconds[std::min(count - 1, count * 999 / 1000)];
    bench.counters[name + "_max_us"] = 1e6 * mSeconds.back();
  }

 private:
  std::vector<double> mSeconds;
};

// Both sides get the same MIDI: on the first channel a note starts every
// 8 blocks, on 48 keys in turn, and ends 24 blocks later.
constexpr int kDenseNoteEvery = 8;
constexpr int kDenseNoteHeld = 24;

uint8_t DenseKey(int64_t note) { return uint8_t(kBaseNote + 1 + note % 48); }

// The keys the block's MIDI ends and starts, -1 for none.
void DenseEvents(int64_t block, int& off, int& on) {
  off = on = -1;
  if (block % kDenseNoteEvery == 0) on = DenseKey(block / kDenseNoteEvery);
  const int64_t ended = block - kDenseNoteHeld;
  if (ended >= 0 && ended % kDenseNoteEvery == 0) off = DenseKey(ended / kDenseNoteEvery);
}

// The FIFO scheduling a host gives its audio thread, where allowed.
bool MakeThreadRealTime() {
  sched_param parameter{};
  parameter.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) - 10);
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
}

void BM_HostRealTimeDenseNotes(benchmark::State& bench) {
  const int64_t blocks = bench.range(0);
  constexpr int32_t kBlock = 64;
  TPluginSide ours(*gpModule, gInstruments[{0, false}], 0, kBlock);
  if (ours.Error()) {
    bench.SkipWithError(ours.Error());
    return;
  }
  VoiceBench::TPeerVoice voice{VoiceBench::SineSample(kRate, 2, kBaseNote),
                               VoiceBench::TPeerInterpolation::kFourthOrder, gModulatedPeer};
  voice.mPolyphony = 1024;
  std::unique_ptr<VoiceBench::TPeerSide> pPeer;
  if (VoiceBench::TPeerSide::Built()) {
    pPeer = std::make_unique<VoiceBench::TPeerSide>(0, kRate, kBlock, voice);
    if (pPeer->Error()) {
      bench.SkipWithError(pPeer->Error());
      return;
    }
  }
  const double budget = double(kBlock) / kRate;
  TBlockTimes ourTimes{size_t(blocks)}, peerTimes{size_t(blocks)};
  bool realTime = false;
  double peerVoices = 0.0;
  float peak = 0.0f;
  // Two events, changed in place block by block; the list's count says how
  // many the block has.
  PluginHost::TEventList events({PluginHost::Midi(0x80, 0, 0, 0), PluginHost::Midi(0x90, 0, 0, 0)});
  THostAudioThread audio;
  for (auto _ : bench) {
    audio.Run([&] {
      realTime = MakeThreadRealTime();
      const auto period = std::chrono::duration_cast<PeerRounds::TClock::duration>(
          std::chrono::duration<double>(budget));
      PeerRounds::TTurns turns;
      PeerRounds::TClock::time_point next = PeerRounds::TClock::now();
      for (int64_t b = 0; b < blocks; ++b) {
        int off = -1, on = -1;
        DenseEvents(b, off, on);
        vst::TEvents* list = events.List();
        list->mNumEvents = 0;
        for (const int key : {off, on}) {
          if (key < 0) continue;
          vst::TMidiEvent& event = events.Event(size_t(list->mNumEvents));
          event.mMidiData[0] = char(key == on ? 0x90 : 0x80);
          event.mMidiData[1] = char(key);
          event.mMidiData[2] = char(key == on ? 100 : 0);
          list->mEvents[list->mNumEvents++] = reinterpret_cast<vst::TEvent*>(&event);
        }
        // A note's block starts with the other side than the last note's.
        if (b % kDenseNoteEvery == 0) turns.Skip();
        turns.Run(
            [&] {
              ourTimes.Add(PeerRounds::TimeOf([&] {
                if (list->mNumEvents > 0) {
                  Dispatch(ours.Effect(), kEffProcessEvents, 0, 0, list);
                }
                ours.RenderBlock();
              }));
            },
            [&] {
              if (!pPeer) return;
              peerTimes.Add(PeerRounds::TimeOf([&] {
                if (off >= 0) pPeer->NoteOff(off);
                if (on >= 0) pPeer->NoteOn(on, 100);
                pPeer->RenderBlock();
              }));
            });
        if (pPeer && b % 750 == 0) peerVoices += pPeer->Voices();
        peak = std::max(peak, ours.Peak());
        next += period;
        if (PeerRounds::TClock::now() < next) {
          std::this_thread::sleep_until(next);
        } else {
          // Late: the next period starts now, as a host's next callback.
          next = PeerRounds::TClock::now();
        }
      }
      return 0.0;
    });
  }
  if (peak == 0.0f) bench.SkipWithError("the notes are silent");
  bench.counters["blocks"] = double(blocks);
  bench.counters["realtime"] = realTime ? 1.0 : 0.0;
  ourTimes.Report(bench, "ours", budget);
  if (pPeer) {
    peerTimes.Report(bench, "peer", budget);
    bench.counters["peer_voices"] = peerVoices / double((blocks + 749) / 750);
  }
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-host-bench");
  velmora::VoiceBench::TakeSoundfontFlag(argc, argv);
  const std::string path = velmora::VoiceBench::TakeFlag(argc, argv, "--module=");
  const std::string blocks = velmora::VoiceBench::TakeFlag(argc, argv, "--realtime-blocks=");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::MakeInstruments();
  velmora::PluginHost::TModule module(path.empty() ? VELMORA_PLUGIN_PATH : path);
  velmora::gpModule = &module;
  benchmark::RegisterBenchmark("BM_HostRealTimeDenseNotes", velmora::BM_HostRealTimeDenseNotes)
      ->ArgName("blocks")
      ->Arg(22500)
      ->Arg(blocks.empty() ? 450000 : std::max(1L, std::atol(blocks.c_str())))
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
