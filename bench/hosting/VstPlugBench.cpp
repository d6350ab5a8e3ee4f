// One 256-frame block at 48 kHz through TVstPlug (TAudioPlugin::ProcessBlock
// with its preparation, MIDI queue and guarded, floating-point-switching
// process call) against calling the plug-in's processReplacing directly,
// in turns in the same binary. With 16 MIDI events a block, ours queues
// them through SendNoteOn and hands them over in queue order; the peer
// hands a ready event list to effProcessEvents. 3BandEQ takes no MIDI: its
// events are dropped by the queue and the peer sends none.
// added_ns_per_block is ours minus the peer's per block; the aim is below
// 100 ns.
//
//   vst_plug_bench [benchmark flags]

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosting/vst/VstPlug.h"
#include "hosting/vst/plugs/TestPlugControl.h"
#include "support/BenchConfig.h"
#include "support/BenchInstance.h"
#include "support/BlockChannels.h"
#include "support/PeerRounds.h"

namespace velmora {
namespace {

constexpr int kBenchRate = 48000;
constexpr int kBenchFrames = 256;
constexpr int kRoundBlocks = 64;
const char* const kEqualizerPath = "/usr/lib/vst/3BandEQ-vst.so";

void BM_ProcessBlock(benchmark::State& bench, const char* path, int events) {
  BenchConfig::TTemporaryConfigFolder config("vst_plug_bench");
  BenchConfig::TBenchInstance instance;
  // The gain plug-in takes MIDI when asked for it.
  void* pLibrary = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!pLibrary) {
    bench.SkipWithError("the plug-in is missing");
    return;
  }
  if (auto getter = reinterpret_cast<VelmoraTest::TTestPlugControlGetter>(
          dlsym(pLibrary, VelmoraTest::kTestPlugControlSymbol))) {
    getter()->mCanDoMidi = 1;
  }
  TPtr<TVstPlug> plug(new TVstPlug());
  if (!plug->Load(TString(path), TString(), nullptr, 1, kBenchRate, kBenchFrames)) {
    bench.SkipWithError("the plug-in does not load");
    dlclose(pLibrary);
    return;
  }
  vst::TEffect* pEffect = plug->Effect();
  TBlockChannels inputs(pEffect->mNumInputs, kBenchFrames, 0.25f);
  TBlockChannels outputs(pEffect->mNumOutputs, kBenchFrames, 0.0f);
  TAudioTimeInfo time;
  // The peer's ready list of the same events.
  std::vector<vst::TMidiEvent> midi(static_cast<size_t>(events));
  std::vector<uint8_t> listBytes(sizeof(vst::TEvents) + size_t(events) * sizeof(vst::TEvent*));
  vst::TEvents* pList = reinterpret_cast<vst::TEvents*>(listBytes.data());
  pList->mNumEvents = plug->ReceivesMidi() ? events : 0;
  for (int e = 0; e < events; ++e) {
    vst::TMidiEvent& event = midi[size_t(e)];
    event = {};
    event.mType = vst::kMidiEventType;
    event.mByteSize = sizeof(vst::TMidiEvent);
    event.mDeltaFrames = e * 16;
    event.mMidiData[0] = char(0x90);
    event.mMidiData[1] = char(40 + e);
    event.mMidiData[2] = 100;
    pList->mEvents[e] = reinterpret_cast<vst::TEvent*>(&midi[size_t(e)]);
  }
  PeerRounds::RunRounds(
      bench, kBenchFrames * kRoundBlocks,
      [&] {
        for (int block = 0; block < kRoundBlocks; ++block) {
          for (int e = 0; e < events; ++e) {
            plug->SendNoteOn(0, 40 + e, 100, e * 16, true);
          }
          plug->ProcessBlock(inputs.mPointers.data(), outputs.mPointers.data(), time, kBenchFrames);
        }
      },
      [&] {
        for (int block = 0; block < kRoundBlocks; ++block) {
          if (pList->mNumEvents > 0) {
            pEffect->mDispatcher(pEffect, vst::kEffProcessEvents, 0, 0, pList, 0.0f);
          }
          pEffect->mProcessReplacing(pEffect, inputs.mPointers.data(), outputs.mPointers.data(),
                                     kBenchFrames);
        }
      });
  bench.counters["added_ns_per_block"] =
      (bench.counters["ns_per_frame"] - bench.counters["peer_ns_per_frame"]) * kBenchFrames;
  plug = nullptr;
  dlclose(pLibrary);
}

BENCHMARK_CAPTURE(BM_ProcessBlock, gain_no_midi, VELMORA_GAIN_PLUG, 0)->UseManualTime();
BENCHMARK_CAPTURE(BM_ProcessBlock, gain_16_events, VELMORA_GAIN_PLUG, 16)->UseManualTime();
BENCHMARK_CAPTURE(BM_ProcessBlock, equalizer_no_midi, kEqualizerPath, 0)->UseManualTime();
BENCHMARK_CAPTURE(BM_ProcessBlock, equalizer_16_events, kEqualizerPath, 16)->UseManualTime();

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
