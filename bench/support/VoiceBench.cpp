/*
 * Holds the clocks, the cache eviction, the flag parsing and the FluidSynth peer behind the voice
 * benchmarks; without VELMORA_BENCH_FLUIDSYNTH the peer is a set of stubs that report an error. A
 * peer loads either the font named on the command line or one written for its sample, so the flag
 * has to be taken before a peer is constructed. If loading fails, the constructor leaves an error
 * that RunInterleaved checks before it renders. ReportCounters then turns the summed seconds into
 * costs per voice.
 */
#include "support/VoiceBench.h"

#include <sys/mman.h>
#include <time.h>
#include <x86intrin.h>

#include <chrono>
#include <cmath>

#include <algorithm>
#include <cstring>
#include <vector>

#if VELMORA_BENCH_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace velmora {

namespace VoiceBench {

namespace {

std::string gSoundfont;

}  // namespace

// Counts only the CPU time of the calling thread, so time spent descheduled is left out. Both
// readings of a span must come from the same thread.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

namespace {

// Larger than the first-level data and code caches of current cores.
constexpr size_t kEvictedBytes = size_t(64) * 1024;

}  // namespace

TCacheEvictor::TCacheEvictor() : mData(kEvictedBytes, 0) {
  // Code to run through: no-operations ending in a return.
  void* code = mmap(nullptr, kEvictedBytes + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (code == MAP_FAILED) {
    return;
  }
  auto* bytes = static_cast<uint8_t*>(code);
  std::memset(bytes, 0x90, kEvictedBytes);
  bytes[kEvictedBytes] = 0xC3;
  // The pages go from writable to executable once filled and are never both. If mapping or this
  // switch fails, mpCode stays null and Evict works on the data cache alone.
  if (mprotect(code, kEvictedBytes + 1, PROT_READ | PROT_EXEC) != 0) {
    munmap(code, kEvictedBytes + 1);
    return;
  }
  mpCode = code;
}

TCacheEvictor::~TCacheEvictor() {
  if (mpCode) munmap(mpCode, kEvictedBytes + 1);
}

void TCacheEvictor::Evict() {
  // One write per 64-byte cache line is enough to bring the line in: 1024 writes cover the 64 KB.
  for (size_t i = 0; i < mData.size(); i += 64) {
    mData[i] = uint8_t(mData[i] + 1);
  }
  benchmark::ClobberMemory();
  if (mpCode) reinterpret_cast<void (*)()>(mpCode)();
}

// The first fence lets earlier instructions finish before the counter is read; the second keeps
// later ones from starting until it has been.
uint64_t Timestamp() {
  _mm_lfence();
  const uint64_t counts = __rdtsc();
  _mm_lfence();
  return counts;
}

double TimestampSeconds() {
  // Measured once, on the first call, which spins for about 20 ms. If 60 million counts pass in 20
  // ms, the result is a third of a nanosecond per count.
  static const double seconds = [] {
    const auto clockStart = std::chrono::steady_clock::now();
    const uint64_t start = Timestamp();
    while (std::chrono::steady_clock::now() - clockStart < std::chrono::milliseconds(20)) {
    }
    const uint64_t counts = Timestamp() - start;
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - clockStart;
    return counts > 0 ? taken.count() / double(counts) : 0.0;
  }();
  return seconds;
}

uint64_t TimestampOverhead() {
  static const uint64_t overhead = [] {
    // Interruptions can only lengthen a span, so the least of many is closest to the bare cost.
    uint64_t least = UINT64_MAX;
    for (int i = 0; i < 1000; ++i) {
      const uint64_t start = Timestamp();
      least = std::min(least, Timestamp() - start);
    }
    return least;
  }();
  return overhead;
}

std::string TakeFlag(int& argc, char** argv, const char* name) {
  std::string value;
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0) {
      value = argv[i] + length;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      // The next argument has moved into this slot, so the index steps back to look at it too;
      // otherwise the second of two adjacent matches would be missed.
      --i;
    }
  }
  return value;
}

void TakeSoundfontFlag(int& argc, char** argv) {
  gSoundfont = TakeFlag(argc, argv, "--soundfont=");
}

const std::string& Soundfont() { return gSoundfont; }

#if VELMORA_BENCH_FLUIDSYNTH

struct TPeerSide::TSynth {
  fluid_settings_t* mpSettings = nullptr;
  fluid_synth_t* mpSynth = nullptr;
  int32_t mBlock = 0;
  std::vector<float> mLeft;
  std::vector<float> mRight;
  ~TSynth() {
    // The synth goes first because it uses the settings until it is deleted.
    if (mpSynth) delete_fluid_synth(mpSynth);
    delete_fluid_settings(mpSettings);
  }
};

bool TPeerSide::Built() { return true; }

TPeerSide::TPeerSide(int32_t notes, int32_t rate, int32_t block)
    : TPeerSide(notes, rate, block, {SineSample(rate, 2, 60)}) {}

TPeerSide::TPeerSide(int32_t notes, int32_t rate, int32_t block, const TPeerVoice& voice)
    : mpSynth(new TSynth()) {
  TSynth& s = *mpSynth;
  s.mBlock = block;
  s.mLeft.assign(size_t(block), 0.0f);
  s.mRight.assign(size_t(block), 0.0f);
  s.mpSettings = new_fluid_settings();
  fluid_settings_setnum(s.mpSettings, "synth.sample-rate", rate);
  fluid_settings_setint(s.mpSettings, "synth.reverb.active", 0);
  fluid_settings_setint(s.mpSettings, "synth.chorus.active", 0);
  fluid_settings_setint(s.mpSettings, "synth.cpu-cores", 1);
  // A stereo sample takes two voices per note, so 100 notes need 200 of the 416 allowed here; the
  // rest leaves room for notes added by NoteOn.
  fluid_settings_setint(s.mpSettings, "synth.polyphony",
                        voice.mPolyphony > 0 ? voice.mPolyphony : 4 * notes + 16);
  fluid_settings_setint(s.mpSettings, "synth.midi-channels", 16);
  s.mpSynth = new_fluid_synth(s.mpSettings);
  // FluidSynth reads the sample data in while loading: the file can go.
  const TSoundfontFile written(voice.mSample);
  const std::string& path = gSoundfont.empty() ? written.Path() : gSoundfont;
  const int font =
      s.mpSynth && !path.empty() ? fluid_synth_sfload(s.mpSynth, path.c_str(), 1) : FLUID_FAILED;
  if (font == FLUID_FAILED) {
    mError = "FluidSynth could not load the soundfont";
    return;
  }
  fluid_synth_set_interp_method(s.mpSynth, -1,
                                voice.mInterpolation == TPeerInterpolation::kSeventhOrder
                                    ? FLUID_INTERP_7THORDER
                                    : FLUID_INTERP_4THORDER);
  // Every channel plays the font's first preset, the drum channel too.
  for (int channel = 0; channel < 16; ++channel) {
    fluid_synth_set_channel_type(s.mpSynth, channel, CHANNEL_TYPE_MELODIC);
    fluid_synth_program_select(s.mpSynth, channel, font, 0, 0);
    for (const auto& [generator, amount] : voice.mGenerators) {
      fluid_synth_set_gen(s.mpSynth, channel, generator, amount);
    }
  }
  // 48 notes per MIDI channel, each held once.
  for (int32_t i = 0; i < notes; ++i) {
    // With root key 60, notes 0 to 47 take keys 61 to 108 on channel 0, and note 48 starts again
    // at key 61 on channel 1. The 16 channels hold up to 768 notes this way.
    fluid_synth_noteon(s.mpSynth, i / 48, (voice.mSample.mRootKey + 1 + i % 48) & 127, 100);
  }
}

void TPeerSide::RenderBlock() {
  TSynth& s = *mpSynth;
  fluid_synth_write_float(s.mpSynth, s.mBlock, s.mLeft.data(), 0, 1, s.mRight.data(), 0, 1);
  benchmark::DoNotOptimize(s.mLeft.data());
  benchmark::ClobberMemory();
}

int32_t TPeerSide::Voices() const {
  return mpSynth->mpSynth ? fluid_synth_get_active_voice_count(mpSynth->mpSynth) : 0;
}

void TPeerSide::NoteOn(int32_t key, int32_t velocity) {
  fluid_synth_noteon(mpSynth->mpSynth, 0, key & 127, velocity);
}

// Channel 0 also carries the first 48 held notes, so a key in their range releases the held note
// as well.
void TPeerSide::NoteOff(int32_t key) { fluid_synth_noteoff(mpSynth->mpSynth, 0, key & 127); }

#else

struct TPeerSide::TSynth {};

bool TPeerSide::Built() { return false; }

TPeerSide::TPeerSide(int32_t, int32_t, int32_t) : mError("FluidSynth is not built in") {}

TPeerSide::TPeerSide(int32_t, int32_t, int32_t, const TPeerVoice&)
    : mError("FluidSynth is not built in") {}

void TPeerSide::RenderBlock() {}

int32_t TPeerSide::Voices() const { return 0; }

void TPeerSide::NoteOn(int32_t, int32_t) {}

void TPeerSide::NoteOff(int32_t) {}

#endif

// Defined here, where TSynth is complete, because the unique_ptr has to delete one.
TPeerSide::~TPeerSide() = default;

std::vector<std::pair<int, float>> SweptCutoffGenerators() {
  // Generator numbers of the format: initialFilterFc (default 13500
  // cents), modLfoToFilterFc, freqModLFO (default 0 cents, 8.176 Hz).
  constexpr int kInitialFilterFc = 8, kModLfoToFilterFc = 10, kFreqModLfo = 22;
  // The amounts are offsets from the defaults: 9657 - 13500 = -3843 cents for the filter, and
  // about -851 cents to bring the LFO from 8.176 Hz down to 5 Hz.
  return {{kInitialFilterFc, kSweptCutoffCents - 13500.0f},
          {kModLfoToFilterFc, kSweptSwingCents},
          {kFreqModLfo, float(1200.0 * std::log2(kSweepHz / 8.176))}};
}

void ReportCounters(benchmark::State& bench, const TRun& run, double ourSeconds, double peerSeconds,
                    int32_t ourVoices, int32_t peerVoices) {
  // Seconds of audio each side rendered: 1000 iterations of 8 blocks of 480 frames at 48000 Hz
  // make 80.
  const double seconds =
      double(bench.iterations()) * run.mRoundBlocks * run.mBlock / double(run.mRate);
  const auto voiceSeconds = [&](int32_t active) {
    // At least one voice is assumed, so a side that has fallen silent does not cause a division by
    // zero.
    return seconds * double(run.mPerActiveVoice ? std::max(1, active) : run.mVoices);
  };
  const double ourCost = ourSeconds / voiceSeconds(ourVoices);
  bench.counters["ours_ns_per_voice_second"] = ourCost * 1e9;
  // Half a CPU second for 100 voices over 80 seconds of audio is 62500 ns per voice second, or
  // 16000 voices per core.
  bench.counters["ours_voices_per_core"] = 1.0 / ourCost;
  if (run.mPerActiveVoice) bench.counters["ours_voices"] = ourVoices;
  // Zero when no peer ran, in which case its counters and the ratio are left out.
  if (peerSeconds > 0.0) {
    const double peerCost = peerSeconds / voiceSeconds(peerVoices);
    bench.counters["peer_ns_per_voice_second"] = peerCost * 1e9;
    bench.counters["peer_voices_per_core"] = 1.0 / peerCost;
    // Above 1, our voices are the cheaper ones.
    bench.counters["ratio"] = peerCost / ourCost;
    bench.counters["peer_voices"] = peerVoices;
  }
}

}  // namespace VoiceBench

}  // namespace velmora
