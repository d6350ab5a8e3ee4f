// Speed of the modulation effects, each against libsox's effect of the
// same kind, measured in alternating rounds on the same stereo signal at
// 48 kHz in blocks of 256 frames, so that the ratio (ours / peer, below 1
// is faster) compares both under the same machine load:
// - "Chorus 2" against sox's chorus (two voices);
// - "Flanger 2" against sox's flanger;
// - "Phaser 2" (6 stages, filter "None") against sox's phaser;
// - "RingMod 2" against sox's tremolo, a modulation of the same cost;
// - "Distortion 2" (each shape, at 1x and 8x) and the "Scream Filter"
//   against sox's overdrive;
// - "Cabinet Simulator" (the longest cabinet, resampled to 48 kHz, with
//   its preamp and equaliser) against zita-convolver convolving the same
//   impulse in partitions of 64.
// Aim: at most 1 for each at 1x. "LofiMat 2" and the "Exciter" report
// their own ns per frame.

#include <benchmark/benchmark.h>
#include <sox.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/CabinetSimulatorDspDevice.h"
#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Chorus2DspDevice.h"
#include "devices/modulation_character/Distortion2Device.h"
#include "devices/modulation_character/Distortion2DspDevice.h"
#include "devices/modulation_character/ExciterDevice.h"
#include "devices/modulation_character/ExciterDspDevice.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/FilterDistortionDspDevice.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Flanger2DspDevice.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "devices/modulation_character/Lofi2DspDevice.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/Phaser2DspDevice.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "devices/modulation_character/RingMod2DspDevice.h"
#include "document/nodes/DocumentNode.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/SimpleResampler.h"
#include "dsp_library/SoxChains.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/DeviceModel.h"
#include "support/BenchConfig.h"
#include "support/PeerRounds.h"
#include "support/ZitaConvolver.h"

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
  PeerRounds::RunPreparedRounds(
      bench, kFrames,
      [&] {
        l = left;
        r = right;
      },
      [&] { ours.Process(l.data(), r.data(), kFrames); }, [] {},
      [&] { peer.Process(input.data(), output.data(), kFrames); });
}

// The model is set up before its audio side is made.
template <typename TModel, typename TDsp>
void RunDevice(benchmark::State& bench, TSoxEffect& peer,
               const std::function<void(TModel&)>& setUp = nullptr) {
  TDeviceModelRunning running;
  TScopedThreadRole audio(kThreadRoleAudio);
  TPtr<TModel> pModel(new TModel());
  if (setUp) setUp(*pModel);
  TPtr<TDsp> pDsp(new TDsp(pModel.Get()));
  RunInterleaved(bench, *pDsp, peer);
}

// Our block alone, for the devices without a peer of their kind.
template <typename TModel, typename TDsp>
void RunAlone(benchmark::State& bench, const std::function<void(TModel&)>& setUp) {
  TDeviceModelRunning running;
  TScopedThreadRole audio(kThreadRoleAudio);
  TPtr<TModel> pModel(new TModel());
  setUp(*pModel);
  TPtr<TDsp> pDsp(new TDsp(pModel.Get()));
  pDsp->SetSampleRate(kRate);
  pDsp->SnapRamps(3);
  const std::vector<float> left = Signal(kFrames, 20000.0, 1), right = Signal(kFrames, 15000.0, 2);
  std::vector<float> l(kFrames), r(kFrames);
  double seconds = 0.0, frames = 0.0;
  for (auto _ : bench) {
    l = left;
    r = right;
    const TClock::time_point start = TClock::now();
    pDsp->Process(l.data(), r.data(), kFrames);
    benchmark::ClobberMemory();
    const double taken = SecondsSince(start);
    bench.SetIterationTime(taken);
    seconds += taken;
    frames += kFrames;
  }
  bench.counters["ns_per_frame"] = seconds * 1e9 / frames;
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

// sox's overdrive at its default gain and colour.
void BM_Distortion(benchmark::State& bench, int shape, bool oversample) {
  TSoxEffect peer("overdrive", {"20", "20"});
  RunDevice<TDistortion2Device, TDistortion2DspDevice>(bench, peer, [&](TDistortion2Device& model) {
    model.mpType->SetValue(float(shape));
    model.mpDrive->SetValue(0.5f);
    model.mpTone->SetValue(0.7f);
    model.mOversample = oversample;
  });
}

void BM_ScreamFilter(benchmark::State& bench) {
  TSoxEffect peer("overdrive", {"20", "20"});
  RunDevice<TFilterDistortionDevice, TFilterDistortionDspDevice>(
      bench, peer, [](TFilterDistortionDevice& model) {
        model.mpDrive->SetValue(0.5f);
        model.mpCutoff->SetValue(0.7f);
        model.mpResonance->SetValue(0.5f);
      });
}

void BM_Cabinet(benchmark::State& bench) {
  TDeviceModelRunning running;
  TScopedThreadRole audio(kThreadRoleAudio);
  constexpr int32_t kCabinet = 15;
  const TCabinetRecord& record = kCabinetRecords[kCabinet];
  TSimpleResampler resampler(float(kRate) / float(record.mSampleRate));
  resampler.Process(record.mpSamples, record.mFrames);
  std::vector<float> impulse(resampler.Output(), resampler.Output() + resampler.OutputLength());
  const float gain = record.mGain * 44100.0f / float(kRate);
  for (float& sample : impulse) sample *= gain;
  std::vector<float> impulseRight = impulse;
  TZitaConvolver peer(impulse, impulseRight, 64, 64);
  if (!peer.IsReady()) {
    bench.SkipWithError("zita-convolver could not be started");
    return;
  }
  TPtr<TCabinetSimulatorDevice> pModel(new TCabinetSimulatorDevice());
  pModel->mpCabinet->SetValue(float(kCabinet));
  pModel->mpDistortion->SetValue(0.5f);
  pModel->mGains[2]->SetValue(4.0f);
  TPtr<TCabinetSimulatorDspDevice> pDsp(new TCabinetSimulatorDspDevice(pModel.Get()));
  pDsp->SetSampleRate(kRate);
  pDsp->SnapRamps(3);
  const std::vector<float> left = Signal(kFrames, 20000.0, 1), right = Signal(kFrames, 15000.0, 2);
  std::vector<float> l(kFrames), r(kFrames), wetLeft(kFrames), wetRight(kFrames);
  PeerRounds::RunRounds(
      bench, kFrames,
      [&] {
        l = left;
        r = right;
        pDsp->Process(l.data(), r.data(), kFrames);
      },
      [&] { peer.Process(left.data(), right.data(), wetLeft.data(), wetRight.data(), kFrames); });
}

void BM_Lofi(benchmark::State& bench) {
  RunAlone<TLofi2Device, TLofi2DspDevice>(bench, [](TLofi2Device& model) {
    model.mpNoise->SetValue(0.3f);
    model.mpInterpolate->SetValue(1.0f);
  });
}

void BM_Exciter(benchmark::State& bench) {
  RunAlone<TExciterDevice, TExciterDspDevice>(
      bench, [](TExciterDevice& model) { model.mpBandModes[1]->SetValue(1.0f); });
}

}  // namespace

}  // namespace velmora

using velmora::BM_Distortion;

BENCHMARK(velmora::BM_Chorus)->Name("Chorus2/Stereo48k")->UseManualTime();
BENCHMARK(velmora::BM_Flanger)->Name("Flanger2/Stereo48k")->UseManualTime();
BENCHMARK(velmora::BM_Phaser)->Name("Phaser2/Stereo48k")->UseManualTime();
BENCHMARK(velmora::BM_RingMod)->Name("RingMod2/Stereo48k")->UseManualTime();
BENCHMARK_CAPTURE(BM_Distortion, Razor1x, 0, false)
    ->Name("Distortion2/Razor1x/Stereo48k")
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Distortion, Shape1x, 1, false)
    ->Name("Distortion2/Shape1x/Stereo48k")
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Distortion, Fold1x, 2, false)
    ->Name("Distortion2/Fold1x/Stereo48k")
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Distortion, Shift1x, 3, false)
    ->Name("Distortion2/Shift1x/Stereo48k")
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Distortion, Razor8x, 0, true)
    ->Name("Distortion2/Razor8x/Stereo48k")
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Distortion, Shape8x, 1, true)
    ->Name("Distortion2/Shape8x/Stereo48k")
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Distortion, Fold8x, 2, true)
    ->Name("Distortion2/Fold8x/Stereo48k")
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Distortion, Shift8x, 3, true)
    ->Name("Distortion2/Shift8x/Stereo48k")
    ->UseManualTime();
BENCHMARK(velmora::BM_ScreamFilter)->Name("ScreamFilter/Stereo48k")->UseManualTime();
BENCHMARK(velmora::BM_Cabinet)->Name("CabinetSimulator/Stereo48k")->UseManualTime();
BENCHMARK(velmora::BM_Lofi)->Name("LofiMat2/Stereo48k")->UseManualTime();
BENCHMARK(velmora::BM_Exciter)->Name("Exciter/Stereo48k")->UseManualTime();

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-modulation-bench");
  // The benchmarks registered themselves above.
  return velmora::RunSoxBenchmarks(argc, argv, [] {});
}
