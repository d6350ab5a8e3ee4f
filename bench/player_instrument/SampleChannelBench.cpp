// N held voices (16, 64, 256) of a looped stereo sample, cubic
// interpolation, rendered in blocks of 64 frames through the sample
// channel, against FluidSynth playing the same number of held notes of a
// looping program (one fluid_synth_write_float per 64-frame block, reverb
// and chorus off, 4th-order interpolation, 48 kHz, one thread).
//
// Both sides run in one benchmark, in alternating short rounds (the order
// swapped every round), timed by the thread's CPU clock; the results are
// totals over the whole run, so load from other work on the machine falls
// on both alike. Counters: "ours_ns_per_voice_second" and
// "peer_ns_per_voice_second" (CPU time for one second of one voice),
// "ours_voices_per_core" and "peer_voices_per_core" (voices one core keeps
// in real time), and "ratio" (ours over the peer's voices per core).
// "peer_voices" is the voice count FluidSynth reports for its notes.
//
//   sample_channel_bench [--soundfont=path] [benchmark flags]

#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dsp/library/Ramps.h"
#include "dsp/resampler/Resampler.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "player/instrument/PlayerSampleChannel.h"

#if VELMORA_BENCH_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace velmora {
namespace {

constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 64;
constexpr int kRoundBlocks = 32;
constexpr int32_t kSampleFrames = 96000;
std::string gSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The instance, the foundation and the Audio role, so that the voices'
// tick commands come from the Audio role's pool as they do in the player.
class TAudioContext {
 public:
  TAudioContext() : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    InitSystem();
    mRole.emplace(kThreadRoleAudio);
    SetDspSampleRateFactor(kRate);
  }
  ~TAudioContext() {
    mRole.reset();
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(mIndex);
  }

 private:
  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
  std::optional<TScopedThreadRole> mRole;
};

// Two seconds of a stereo chord looped from 0.5 s to its end.
class TBenchSample : public TReferenceCountable, public TPlayerChannelSample {
 public:
  TBenchSample() : mpBuffer(new TSample::TMasterBuffer(kSampleFrames, 2, 16, kRate)) {
    for (int32_t c = 0; c < 2; ++c) {
      float* data = mpBuffer->ChannelData(c);
      for (int32_t i = 0; i < kSampleFrames; ++i) {
        const double t = double(i) / kRate;
        data[i] = float(8000.0 * std::sin(2.0 * M_PI * 220.0 * (1 + c) * t) +
                        3000.0 * std::sin(2.0 * M_PI * 330.0 * t));
      }
    }
    mProperties.mLoopMode = 1;
    mProperties.mLoopStart = kSampleFrames / 4;
    mProperties.mLoopEnd = kSampleFrames;
    mProperties.mInterpolationMode = 2;
    mProperties.mVolume = 0.5f;
  }
  void ReadProperties(TProperties& properties) const override { properties = mProperties; }
  TSample::TBuffer* Buffer() const override { return mpBuffer.Get(); }
  int32_t SliceCount() const override { return 0; }
  int64_t SliceFrame(int32_t) const override { return 0; }

 private:
  TPtr<TSample::TMasterBuffer> mpBuffer;
  TProperties mProperties;
};

// Our side: N channels held on notes around the base note (none at the
// unit step, which would skip the interpolation), each rendered into the
// block through the one shared resampler.
class TOurSide {
 public:
  explicit TOurSide(int32_t voices) : mChannels(size_t(voices)) {
    mpResampler = new TResampler();
    mpSample = new TBenchSample();
    for (int32_t i = 0; i < voices; ++i) {
      TPlayerSampleChannel& channel = mChannels[size_t(i)];
      channel.Bind(0, 0, nullptr, mpSample.Get());
      TPlayerSampleChannelStart start;
      start.mNote = 49 + i % 23;
      start.mBaseNote = 60;
      start.mVolume = 0.8f;
      start.mPanning = 0.2f + 0.6f * float(i % 7) / 6.0f;
      channel.Start(start, 0);
    }
  }
  void RenderBlock() {
    std::memset(mLeft, 0, sizeof(mLeft));
    std::memset(mRight, 0, sizeof(mRight));
    for (TPlayerSampleChannel& channel : mChannels) {
      channel.Render(mpResampler.Get(), mLeft, mRight, kBlock, 0, mScratchLeft, mScratchRight);
    }
    benchmark::DoNotOptimize(mLeft);
    benchmark::ClobberMemory();
  }
  int32_t Sounding() const {
    int32_t count = 0;
    for (const TPlayerSampleChannel& channel : mChannels) count += channel.IsSounding() ? 1 : 0;
    return count;
  }

 private:
  TPtr<TResampler> mpResampler;
  TPtr<TBenchSample> mpSample;
  std::vector<TPlayerSampleChannel> mChannels;
  alignas(64) float mLeft[kBlock];
  alignas(64) float mRight[kBlock];
  alignas(64) float mScratchLeft[4 * kBlock];
  alignas(64) float mScratchRight[4 * kBlock];
};

#if VELMORA_BENCH_FLUIDSYNTH
// FluidSynth holding N notes of the church organ (program 19), whose
// samples loop.
class TPeerSide {
 public:
  explicit TPeerSide(int32_t notes) {
    mpSettings = new_fluid_settings();
    fluid_settings_setnum(mpSettings, "synth.sample-rate", kRate);
    fluid_settings_setint(mpSettings, "synth.reverb.active", 0);
    fluid_settings_setint(mpSettings, "synth.chorus.active", 0);
    fluid_settings_setint(mpSettings, "synth.cpu-cores", 1);
    fluid_settings_setint(mpSettings, "synth.polyphony", 4 * notes + 16);
    fluid_settings_setint(mpSettings, "synth.midi-channels", 16);
    mpSynth = new_fluid_synth(mpSettings);
    if (!mpSynth || fluid_synth_sfload(mpSynth, gSoundfont.c_str(), 1) == FLUID_FAILED) {
      mError = "FluidSynth could not load the soundfont";
      return;
    }
    fluid_synth_set_interp_method(mpSynth, -1, FLUID_INTERP_4THORDER);
    for (int channel = 0; channel < 16; ++channel) {
      if (channel != 9) fluid_synth_program_change(mpSynth, channel, 19);
    }
    // 48 notes per MIDI channel (the drum channel left out), each held once.
    for (int32_t i = 0; i < notes; ++i) {
      int channel = i / 48;
      if (channel >= 9) ++channel;
      fluid_synth_noteon(mpSynth, channel, 36 + i % 48, 100);
    }
  }
  ~TPeerSide() {
    if (mpSynth) delete_fluid_synth(mpSynth);
    delete_fluid_settings(mpSettings);
  }
  TPeerSide(const TPeerSide&) = delete;
  TPeerSide& operator=(const TPeerSide&) = delete;

  const char* Error() const { return mError; }
  void RenderBlock() {
    fluid_synth_write_float(mpSynth, kBlock, mLeft, 0, 1, mRight, 0, 1);
    benchmark::DoNotOptimize(mLeft);
    benchmark::ClobberMemory();
  }
  int32_t Voices() const { return mpSynth ? fluid_synth_get_active_voice_count(mpSynth) : 0; }

 private:
  fluid_settings_t* mpSettings = nullptr;
  fluid_synth_t* mpSynth = nullptr;
  const char* mError = nullptr;
  float mLeft[kBlock];
  float mRight[kBlock];
};
#endif

template <class TSide>
double TimeRound(TSide& side) {
  const double start = ThreadSeconds();
  for (int b = 0; b < kRoundBlocks; ++b) side.RenderBlock();
  return ThreadSeconds() - start;
}

// One iteration is one round of each side.
void BM_HeldVoices(benchmark::State& bench) {
  const int32_t voices = int32_t(bench.range(0));
  TAudioContext context;
  TOurSide ours(voices);
  double ourSeconds = 0.0;
  double peerSeconds = 0.0;
  int32_t peerVoices = 0;
#if VELMORA_BENCH_FLUIDSYNTH
  TPeerSide peer(voices);
  if (peer.Error()) {
    bench.SkipWithError(peer.Error());
    return;
  }
  // Past the attacks of both, outside the measurement.
  for (int r = 0; r < 40; ++r) {
    TimeRound(ours);
    TimeRound(peer);
  }
  bool oursFirst = true;
  for (auto _ : bench) {
    if (oursFirst) {
      ourSeconds += TimeRound(ours);
      peerSeconds += TimeRound(peer);
    } else {
      peerSeconds += TimeRound(peer);
      ourSeconds += TimeRound(ours);
    }
    oursFirst = !oursFirst;
  }
  peerVoices = peer.Voices();
#else
  TimeRound(ours);
  for (auto _ : bench) ourSeconds += TimeRound(ours);
#endif
  if (ours.Sounding() != voices) bench.SkipWithError("a held voice stopped");
  const double voiceSeconds =
      double(bench.iterations()) * kRoundBlocks * kBlock / double(kRate) * voices;
  const double ourCost = ourSeconds / voiceSeconds;
  bench.counters["ours_ns_per_voice_second"] = ourCost * 1e9;
  bench.counters["ours_voices_per_core"] = 1.0 / ourCost;
  if (peerSeconds > 0.0) {
    const double peerCost = peerSeconds / voiceSeconds;
    bench.counters["peer_ns_per_voice_second"] = peerCost * 1e9;
    bench.counters["peer_voices_per_core"] = 1.0 / peerCost;
    bench.counters["ratio"] = peerCost / ourCost;
    bench.counters["peer_voices"] = peerVoices;
  }
}

BENCHMARK(BM_HeldVoices)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--soundfont=", 12) == 0) {
      velmora::gSoundfont = argv[i] + 12;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
