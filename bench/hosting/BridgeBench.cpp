// One 256-frame block at 48 kHz three ways, in turns in the same binary:
// through the bridge (TRemoteAudioPlugin with the plug-in in the server
// program), through the in-process wrapper (TVstPlug::ProcessBlock), and
// by calling the plug-in's processReplacing directly. Reported per block:
// bridge_us, wrapper_us, direct_us, ratio_to_wrapper (bridge / wrapper)
// and round_trip_us (bridge minus wrapper) with its share of the block's
// 5333 us as round_trip_percent; the aim is a round trip under 50 us, 1 %.
//
//   bridge_bench [benchmark flags]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/threads/ThreadCommunicator.h"
#include "hosting/bridge/RemoteAudioPlugin.h"
#include "hosting/vst/VstPlug.h"
#include "support/BenchConfig.h"
#include "support/BenchInstance.h"
#include "support/BlockChannels.h"
#include "support/PeerRounds.h"

namespace velmora {
namespace {

constexpr int kBenchRate = 48000;
constexpr int kBenchFrames = 256;
constexpr int kRoundBlocks = 32;
const char* const kEqualizerPath = "/usr/lib/vst/3BandEQ-vst.so";

void BM_BridgedBlock(benchmark::State& bench, const char* path) {
  BenchConfig::TTemporaryConfigFolder config("bridge_bench");
  BenchConfig::TBenchInstance instance;
  SetBridgeServerProgramOverride(TString(VELMORA_PLUGIN_SERVER));
  TPtr<TVstPlug> wrapper(new TVstPlug());
  TPtr<TRemoteAudioPlugin> bridged(new TRemoteAudioPlugin(kPluginArchitectureVst));
  if (!wrapper->Load(TString(path), TString(), nullptr, 1, kBenchRate, kBenchFrames) ||
      !bridged->Load(TString(path), TString(), nullptr, 1, kBenchRate, kBenchFrames)) {
    bench.SkipWithError("the plug-in or the server does not load");
    return;
  }
  vst::TEffect* pEffect = wrapper->Effect();
  TBlockChannels inputs(pEffect->mNumInputs, kBenchFrames, 0.25f);
  TBlockChannels outputs(pEffect->mNumOutputs, kBenchFrames, 0.0f);
  const TAudioTimeInfo time;
  const auto bridge = [&] {
    for (int block = 0; block < kRoundBlocks; ++block) {
      bridged->ProcessBlock(inputs.mPointers.data(), outputs.mPointers.data(), time, kBenchFrames);
    }
  };
  const auto inProcess = [&] {
    for (int block = 0; block < kRoundBlocks; ++block) {
      wrapper->ProcessBlock(inputs.mPointers.data(), outputs.mPointers.data(), time, kBenchFrames);
    }
  };
  const auto direct = [&] {
    for (int block = 0; block < kRoundBlocks; ++block) {
      pEffect->mProcessReplacing(pEffect, inputs.mPointers.data(), outputs.mPointers.data(),
                                 kBenchFrames);
    }
  };
  double seconds[3] = {};
  double blocks = 0.0;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    turns.Run(
        [&] {
          const double bridgeSeconds = PeerRounds::TimeOf(bridge);
          bench.SetIterationTime(bridgeSeconds);
          seconds[0] += bridgeSeconds;
        },
        [&] { seconds[1] += PeerRounds::TimeOf(inProcess); },
        [&] { seconds[2] += PeerRounds::TimeOf(direct); });
    blocks += kRoundBlocks;
  }
  const double bridgeUs = seconds[0] * 1e6 / blocks;
  const double wrapperUs = seconds[1] * 1e6 / blocks;
  const double blockUs = 1e6 * kBenchFrames / kBenchRate;
  bench.counters["bridge_us"] = bridgeUs;
  bench.counters["wrapper_us"] = wrapperUs;
  bench.counters["direct_us"] = seconds[2] * 1e6 / blocks;
  bench.counters["ratio_to_wrapper"] = wrapperUs > 0.0 ? bridgeUs / wrapperUs : 0.0;
  bench.counters["round_trip_us"] = bridgeUs - wrapperUs;
  bench.counters["round_trip_percent"] = 100.0 * (bridgeUs - wrapperUs) / blockUs;
  bridged = nullptr;
  wrapper = nullptr;
  ProcessPendingCommands();
  SetBridgeServerProgramOverride(TString());
}

BENCHMARK_CAPTURE(BM_BridgedBlock, gain, VELMORA_GAIN_PLUG)->UseManualTime();
BENCHMARK_CAPTURE(BM_BridgedBlock, equalizer, kEqualizerPath)->UseManualTime();

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
