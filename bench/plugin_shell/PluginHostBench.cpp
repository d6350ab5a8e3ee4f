// 16 held notes of a project-made instrument (one looped stereo sine, new-
// note action "None") through our own host program: the module dlopened,
// its dispatcher, the instrument loaded with setChunk, the notes sent with
// processEvents and 256-frame blocks of all 24 outputs pulled with
// processReplacing at 48 kHz. Against FluidSynth's library holding 16
// notes, 256 frames a call, interleaved in the same binary with the
// counters of bench/support.
//
// BM_HostSixteenModulatedNotes: the same with the sample's modulation set
// shaping every voice (AHDSRs on volume and cutoff, a vibrato LFO, a
// resonant low-pass), against FluidSynth's voices with their default
// envelopes, filter and LFOs, counted per active voice (ours: the 16
// notes, one voice each).
//
//   plugin_host_bench [--soundfont=path] [benchmark flags]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "e2e/host/PluginHost.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "support/BenchConfig.h"
#include "support/ModulatedVoice.h"
#include "support/VoiceBench.h"

namespace velmora {
namespace {

using namespace vst;

constexpr int32_t kRate = 48000;
constexpr int32_t kFrames = 256;
constexpr int kRoundBlocks = 16;
constexpr int32_t kNotes = 16;
// One second of 440 Hz: whole periods, so that the loop is seamless.
constexpr int32_t kSineFrames = kRate;
constexpr int32_t kBaseNote = 60;

TIntPtr Dispatch(TEffect* effect, int32_t opcode, int32_t index = 0, TIntPtr value = 0,
                 void* ptr = nullptr, float opt = 0.0f) {
  return effect->mDispatcher(effect, opcode, index, value, ptr, opt);
}

std::vector<char> Chunk(TEffect* effect) {
  void* data = nullptr;
  const TIntPtr size = Dispatch(effect, kEffGetChunk, 0, 0, &data);
  return size > 0 ? std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size)
                  : std::vector<char>();
}

// The instrument as the plug-in stores it in the host's chunk, made by an
// in-process instance whose instrument takes the sine as its one sample,
// modulated or not.
std::vector<char> MakeSineInstrumentChunk(bool modulated) {
  TEffect* effect = CreatePluginInstance(&PluginHost::HostCallback);
  if (!effect) {
    return {};
  }
  {
    TVstPluginShell* pShell = TVstPluginShell::FromEffect(effect);
    TScopedInstanceContext context(pShell->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    auto* pDocument = static_cast<TPlexaPluginDocument*>(pShell->Document());
    TVelmoraInstrument& instrument = *pDocument->AttachedInstrument();
    TSample& sample = *instrument.SampleGenerator().InsertSample(0, false, false, 0);
    if (sample.CreateSampleData(kSineFrames, 2, 16, kRate)) {
      for (int32_t c = 0; c < 2; ++c) {
        float* data = sample.Buffer()->ChannelData(c);
        for (int32_t i = 0; i < kSineFrames; ++i) {
          data[i] = float(16000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
        }
      }
      sample.LoopMode().SetValue(int(TAudioTypes::TLoopMode::kForward));
      sample.LoopStart().SetValue(0u);
      sample.LoopEnd().SetValue(uint32_t(kSineFrames));
      sample.NewNoteAction().SetValue(int(TInstrumentTypes::TSampleNewNoteAction::kNone));
      sample.Mapping().BaseNote().SetValue(kBaseNote);
      sample.Mapping().NoteStart().SetValue(0);
      sample.Mapping().NoteEnd().SetValue(TSampleSplitMapping::kLastNote);
      if (modulated) {
        VoiceBench::ModulateSample(instrument, sample);
      }
    }
  }
  std::vector<char> chunk = Chunk(effect);
  Dispatch(effect, kEffClose);
  return chunk;
}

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
      notes.push_back(PluginHost::Midi(0x90, uint8_t(kBaseNote + 1 + i), 100, 0));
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
std::vector<char> gInstrument;
std::vector<char> gModulatedInstrument;

// One iteration is one round of each side.
void RunSixteenNotes(benchmark::State& bench, const std::vector<char>& instrument,
                     bool perActiveVoice) {
  if (instrument.empty()) {
    bench.SkipWithError("no instrument chunk");
    return;
  }
  TPluginSide ours(*gpModule, instrument);
  if (ours.Error()) {
    bench.SkipWithError(ours.Error());
    return;
  }
  VoiceBench::TRun run{kNotes, kRate, kFrames, kRoundBlocks};
  run.mPerActiveVoice = perActiveVoice;
  if (!VoiceBench::RunInterleaved(bench, ours, run)) {
    return;
  }
  if (ours.Peak() == 0.0f) bench.SkipWithError("the notes are silent");
}

void BM_HostSixteenNotes(benchmark::State& bench) { RunSixteenNotes(bench, gInstrument, false); }
BENCHMARK(BM_HostSixteenNotes)->Unit(benchmark::kMillisecond);

void BM_HostSixteenModulatedNotes(benchmark::State& bench) {
  RunSixteenNotes(bench, gModulatedInstrument, true);
}
BENCHMARK(BM_HostSixteenModulatedNotes)->Unit(benchmark::kMillisecond);

// An instance with no notes, as it sits in most of a project's tracks:
// the CPU its empty blocks take, in percent of one core, against
// FluidSynth's with none.
void BM_HostIdle(benchmark::State& bench) {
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
  VoiceBench::TimeRound(ours, blocks);
  bool oursFirst = true;
  for (auto _ : bench) {
    if (pPeer && !oursFirst) peerSeconds += VoiceBench::TimeRound(*pPeer, blocks);
    ourSeconds += VoiceBench::TimeRound(ours, blocks);
    if (pPeer && oursFirst) peerSeconds += VoiceBench::TimeRound(*pPeer, blocks);
    oursFirst = !oursFirst;
  }
  const double audioSeconds = double(bench.iterations()) * blocks * frames / kRate;
  bench.counters["ours_core_percent"] = 100.0 * ourSeconds / audioSeconds;
  if (peerSeconds > 0.0) {
    bench.counters["peer_core_percent"] = 100.0 * peerSeconds / audioSeconds;
    bench.counters["ratio"] = ourSeconds / peerSeconds;
  }
}
BENCHMARK(BM_HostIdle)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-host-bench");
  velmora::VoiceBench::TakeSoundfontFlag(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::gInstrument = velmora::MakeSineInstrumentChunk(false);
  velmora::gModulatedInstrument = velmora::MakeSineInstrumentChunk(true);
  velmora::PluginHost::TModule module(VELMORA_PLUGIN_PATH);
  velmora::gpModule = &module;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
