#pragma once

// Our voices against FluidSynth's, in one binary: both sides run in
// alternating short rounds (the order swapped every round), timed by the
// thread's CPU clock; the results are totals over the whole run, so load
// from other work on the machine falls on both alike. Counters:
// "ours_ns_per_voice_second" and "peer_ns_per_voice_second" (CPU time for
// one second of one voice), "ours_voices_per_core" and
// "peer_voices_per_core" (voices one core keeps in real time), and "ratio"
// (ours over the peer's voices per core). "peer_voices" is the voice count
// FluidSynth reports for its notes. A run counted per active voice divides
// each side's time by the voices that side reports sounding ("ours_voices"
// from the side's Sounding(), "peer_voices" from FluidSynth) instead of by
// the notes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/OneSampleSoundfont.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace VoiceBench {

double ThreadSeconds();

// Takes every "name" + value argument out of the arguments and returns the
// last value ("" for none).
std::string TakeFlag(int& argc, char** argv, const char* name);
// Takes "--soundfont=path" out of the arguments: a soundfont of one's own
// whose first preset the peer plays instead of the written one.
void TakeSoundfontFlag(int& argc, char** argv);
const std::string& Soundfont();

enum class TPeerInterpolation { kFourthOrder, kSeventhOrder };

// What the peer plays: one looped sample, written as a one-sample
// SoundFont, at an interpolation order; its notes start a semitone above
// the sample's root key (none at the unit step).
struct TPeerVoice {
  TLoopedSample mSample;
  TPeerInterpolation mInterpolation = TPeerInterpolation::kFourthOrder;
  // SoundFont generators (number, amount added to the instrument's) that
  // every channel gives its voices.
  std::vector<std::pair<int, float>> mGenerators = {};
  // Voices the synth may sound; 0: enough for the held notes.
  int32_t mPolyphony = 0;
};

// The swept cutoff's centre, in cutoff units and in FluidSynth's absolute
// cents (2163 Hz), its swing in cents (about +-1.9 octaves, +-32 units)
// and its rate.
constexpr float kSweptCutoff = 70.0f;
constexpr float kSweptCutoffCents = 9657.0f;
constexpr float kSweptSwingCents = 2300.0f;
constexpr float kSweepHz = 5.0f;

// FluidSynth's voices with the swept cutoff of ModulatedVoice.h: its
// filter at the same centre, its modulation LFO at the same rate moving
// it by the same swing.
std::vector<std::pair<int, float>> SweptCutoffGenerators();

// FluidSynth holding N notes of the voice (48 per MIDI channel): reverb and
// chorus off, one thread, one fluid_synth_write_float per block. A stereo
// sample sounds as two of its voices per note. Without a voice, the
// stereo sine at the rate.
class TPeerSide {
 public:
  TPeerSide(int32_t notes, int32_t rate, int32_t block);
  TPeerSide(int32_t notes, int32_t rate, int32_t block, const TPeerVoice& voice);
  ~TPeerSide();
  TPeerSide(const TPeerSide&) = delete;
  TPeerSide& operator=(const TPeerSide&) = delete;

  // Whether the benchmarks were built with FluidSynth.
  static bool Built();
  const char* Error() const { return mError; }
  void RenderBlock();
  int32_t Voices() const;
  // Notes that come and go on the first MIDI channel, beyond the held
  // ones.
  void NoteOn(int32_t key, int32_t velocity);
  void NoteOff(int32_t key);

 private:
  struct TSynth;
  std::unique_ptr<TSynth> mpSynth;
  const char* mError = nullptr;
};

template <class TSide>
double TimeRound(TSide& side, int blocks) {
  const double start = ThreadSeconds();
  for (int b = 0; b < blocks; ++b) side.RenderBlock();
  return ThreadSeconds() - start;
}

// A host's audio thread shares the core's first-level caches with other
// work (other plug-ins, the host, a neighbour on the same core): before
// each block this fills both the data and the code cache with other
// lines, so the block pays for every line it touches.
class TCacheEvictor {
 public:
  TCacheEvictor();
  ~TCacheEvictor();
  TCacheEvictor(const TCacheEvictor&) = delete;
  TCacheEvictor& operator=(const TCacheEvictor&) = delete;

  void Evict();

 private:
  std::vector<uint8_t> mData;
  void* mpCode = nullptr;
};

// The processor's time stamp counter, in order with the code around it.
uint64_t Timestamp();
// Seconds per count of Timestamp(), and the cost of one timed empty span.
double TimestampSeconds();
uint64_t TimestampOverhead();

// Seconds the side's blocks take, each started with cold caches; only the
// blocks themselves are timed.
template <class TSide>
double TimeColdRound(TSide& side, int blocks, TCacheEvictor& evictor) {
  const uint64_t overhead = TimestampOverhead();
  uint64_t counts = 0;
  for (int b = 0; b < blocks; ++b) {
    evictor.Evict();
    const uint64_t start = Timestamp();
    side.RenderBlock();
    const uint64_t taken = Timestamp() - start;
    counts += taken > overhead ? taken - overhead : 0;
  }
  return double(counts) * TimestampSeconds();
}

// How both sides run: `voices` notes each, rounds of `roundBlocks` blocks.
struct TRun {
  int32_t mVoices;
  int32_t mRate;
  int32_t mBlock;
  int mRoundBlocks;
  // Rounds of both before the measurement, past the attacks.
  int mWarmUpRounds = 40;
  bool mPerActiveVoice = false;
};

// One iteration is one round of each side; without FluidSynth one round of
// ours. Sets the counters; false (with the benchmark skipped) when the
// peer failed to start. Without a voice the peer plays the stereo sine.
template <class TOurs>
bool RunInterleaved(benchmark::State& bench, TOurs& ours, const TRun& run, const TPeerVoice& voice);
template <class TOurs>
bool RunInterleaved(benchmark::State& bench, TOurs& ours, const TRun& run) {
  return RunInterleaved(bench, ours, run, TPeerVoice{SineSample(run.mRate, 2, 60)});
}

void ReportCounters(benchmark::State& bench, const TRun& run, double ourSeconds, double peerSeconds,
                    int32_t ourVoices, int32_t peerVoices);

template <class TOurs>
bool RunInterleaved(benchmark::State& bench, TOurs& ours, const TRun& run,
                    const TPeerVoice& voice) {
  double ourSeconds = 0.0;
  double peerSeconds = 0.0;
  int32_t peerVoices = 0;
  if (TPeerSide::Built()) {
    TPeerSide peer(run.mVoices, run.mRate, run.mBlock, voice);
    if (peer.Error()) {
      bench.SkipWithError(peer.Error());
      return false;
    }
    for (int r = 0; r < run.mWarmUpRounds; ++r) {
      TimeRound(ours, run.mRoundBlocks);
      TimeRound(peer, run.mRoundBlocks);
    }
    PeerRounds::TTurns turns;
    for (auto _ : bench) {
      turns.Run([&] { ourSeconds += TimeRound(ours, run.mRoundBlocks); },
                [&] { peerSeconds += TimeRound(peer, run.mRoundBlocks); });
    }
    peerVoices = peer.Voices();
  } else {
    TimeRound(ours, run.mRoundBlocks);
    for (auto _ : bench) ourSeconds += TimeRound(ours, run.mRoundBlocks);
  }
  int32_t ourVoices = run.mVoices;
  if constexpr (requires { ours.Sounding(); }) {
    if (run.mPerActiveVoice) ourVoices = ours.Sounding();
  }
  ReportCounters(bench, run, ourSeconds, peerSeconds, ourVoices, peerVoices);
  return true;
}

}  // namespace VoiceBench

}  // namespace velmora
