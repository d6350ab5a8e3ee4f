// Speed of the modulation effects, each against libsox's effect of the
// same kind, measured in alternating rounds on the same stereo signal at
// 48 kHz in blocks of 256 frames, so that the ratio (ours / peer, below 1
// is faster) compares both under the same machine load:
// - "Chorus 2" against sox's chorus (two voices);
// - "Flanger 2" against sox's flanger;
// - "Phaser 2" (6 stages, filter "None") against sox's phaser;
// - "RingMod 2" against sox's tremolo, a modulation of the same cost.
// Aim: at most 1 for each.

#include <benchmark/benchmark.h>
#include <sox.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Chorus2DspDevice.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Flanger2DspDevice.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/Phaser2DspDevice.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "devices/modulation_character/RingMod2DspDevice.h"
#include "document/nodes/DocumentNode.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/Ramps.h"
#include "dsp_library/SoxChains.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/DeviceModel.h"
#include "support/BenchConfig.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kRate = 48000;

using PeerRounds::SecondsSince;
using PeerRounds::Signal;
using PeerRounds::TClock;

// The foundation and the device model of one instance, as the plug-in has
// them when it builds audio sides, on this thread in the Audio role.
class TDeviceModelRunning {
 public:
  TDeviceModelRunning() : mIndex(CreateInstanceGlobals()), mContext(mIndex) {
    InitSystem();
    BeginSuppressDialogs();
    RegisterDocumentCoreClasses();
    RegisterDeviceModelDocumentClasses();
    InitCurveLookupTables();
    SetDspSampleRateFactor(kRate);
  }
  ~TDeviceModelRunning() {
    FinalizeDeviceModel();
    UnregisterDocumentCoreClasses();
    EndSuppressDialogs();
    ShutdownSystem();
  }

 private:
  int32_t mIndex;
  TScopedInstanceContext mContext;
};

// One libsox effect on 32-bit interleaved stereo: a multi-channel effect
// once, any other once per channel on its own half of the samples.
class TSoxEffect {
 public:
  TSoxEffect(const char* name, std::vector<const char*> args) {
    const sox_effect_handler_t* handler = sox_find_effect(name);
    if (!handler) return;
    mMultiChannel = (handler->flags & SOX_EFF_MCHAN) != 0;
    mReady = true;
    for (int channel = 0; channel < (mMultiChannel ? 1 : 2); ++channel) {
      sox_effect_t* effect = sox_create_effect(handler);
      std::vector<char*> options;
      for (const char* arg : args) options.push_back(const_cast<char*>(arg));
      const sox_signalinfo_t signal = {double(kRate), mMultiChannel ? 2u : 1u, 32, 0, nullptr};
      effect->in_signal = signal;
      effect->out_signal = signal;
      // One flow per effect object: a mono effect's channels are objects of their own.
      effect->flows = 1;
      mReady = mReady &&
               sox_effect_options(effect, int(options.size()), options.data()) == SOX_SUCCESS &&
               effect->handler.start(effect) == SOX_SUCCESS;
      mEffects.push_back(effect);
    }
  }
  ~TSoxEffect() {
    for (sox_effect_t* effect : mEffects) sox_delete_effect(effect);
  }
  bool IsReady() const { return mReady; }

  // Interleaved stereo, or both channels one after the other.
  void Process(const sox_sample_t* input, sox_sample_t* output, size_t frames) {
    if (mMultiChannel) {
      size_t in = 2 * frames, out = 2 * frames;
      mEffects[0]->handler.flow(mEffects[0], input, output, &in, &out);
      return;
    }
    for (size_t channel = 0; channel < 2; ++channel) {
      size_t in = frames, out = frames;
      mEffects[channel]->handler.flow(mEffects[channel], input + channel * frames,
                                      output + channel * frames, &in, &out);
    }
  }

 private:
  std::vector<sox_effect_t*> mEffects;
  bool mMultiChannel = false;
  bool mReady = false;
};

// Ours and the peer's block in turn, each on a fresh copy of the signal.
void RunInterleaved(benchmark::State& bench, TDspDevice& ours, TSoxEffect& peer) {
  if (!peer.IsReady()) {
    bench.SkipWithError("the libsox effect could not be started");
    return;
  }
  ours.SetSampleRate(kRate);
  ours.SnapRamps(3);
  const std::vector<float> left = Signal(kFrames, 20000.0, 1), right = Signal(kFrames, 15000.0, 2);
  std::vector<float> l(kFrames), r(kFrames);
  std::vector<sox_sample_t> input(2 * kFrames), output(2 * kFrames);
  for (int32_t i = 0; i < kFrames; ++i) {
    input[size_t(2 * i)] = sox_sample_t(left[size_t(i)] * 65536.0f);
    input[size_t(2 * i + 1)] = sox_sample_t(right[size_t(i)] * 65536.0f);
  }
  double oursSeconds = 0.0, peerSeconds = 0.0, frames = 0.0;
  for (auto _ : bench) {
    l = left;
    r = right;
    TClock::time_point start = TClock::now();
    ours.Process(l.data(), r.data(), kFrames);
    benchmark::ClobberMemory();
    const double seconds = SecondsSince(start);
    bench.SetIterationTime(seconds);
    oursSeconds += seconds;
    start = TClock::now();
    peer.Process(input.data(), output.data(), kFrames);
    benchmark::ClobberMemory();
    peerSeconds += SecondsSince(start);
    frames += kFrames;
  }
  bench.counters["ns_per_frame"] = oursSeconds * 1e9 / frames;
  bench.counters["peer_ns_per_frame"] = peerSeconds * 1e9 / frames;
  bench.counters["ratio_to_peer"] = peerSeconds > 0.0 ? oursSeconds / peerSeconds : 0.0;
}

template <typename TModel, typename TDsp>
void RunDevice(benchmark::State& bench, TSoxEffect& peer) {
  TDeviceModelRunning running;
  TScopedThreadRole audio(kThreadRoleAudio);
  TPtr<TModel> pModel(new TModel());
  TPtr<TDsp> pDsp(new TDsp(pModel.Get()));
  RunInterleaved(bench, *pDsp, peer);
}

void BM_Chorus(benchmark::State& bench) {
  TSoxEffect peer("chorus",
                  {"0.7", "0.9", "55", "0.4", "0.25", "2", "-s", "60", "0.32", "0.4", "1.3", "-s"});
  RunDevice<TChorus2Device, TChorus2DspDevice>(bench, peer);
}

void BM_Flanger(benchmark::State& bench) {
  TSoxEffect peer("flanger", {});
  RunDevice<TFlanger2Device, TFlanger2DspDevice>(bench, peer);
}

void BM_Phaser(benchmark::State& bench) {
  TSoxEffect peer("phaser", {"0.8", "0.74", "3", "0.4", "0.5", "-s"});
  RunDevice<TPhaser2Device, TPhaser2DspDevice>(bench, peer);
}

void BM_RingMod(benchmark::State& bench) {
  TSoxEffect peer("tremolo", {"5", "40"});
  RunDevice<TRingMod2Device, TRingMod2DspDevice>(bench, peer);
}

}  // namespace

}  // namespace velmora

BENCHMARK(velmora::BM_Chorus)->Name("Chorus2/Stereo48k")->UseManualTime();
BENCHMARK(velmora::BM_Flanger)->Name("Flanger2/Stereo48k")->UseManualTime();
BENCHMARK(velmora::BM_Phaser)->Name("Phaser2/Stereo48k")->UseManualTime();
BENCHMARK(velmora::BM_RingMod)->Name("RingMod2/Stereo48k")->UseManualTime();

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-modulation-bench");
  // The benchmarks registered themselves above.
  return velmora::RunSoxBenchmarks(argc, argv, [] {});
}
