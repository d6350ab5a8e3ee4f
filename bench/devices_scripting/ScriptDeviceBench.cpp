// Nanoseconds per stereo frame of an audio script device running a gain
// script, at 48 kHz in 256-frame blocks, in alternating rounds with the
// native Gainer on the same signal: ratio_to_peer is the script's cost over
// the Gainer's. core_percent is the share of one core the script device
// takes at that rate; the aim is below 1.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/scripting/AudioScriptDspDevice.h"
#include "foundation/threads/ThreadManager.h"
#include "support/BenchConfig.h"
#include "support/DspBenchInstance.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kRate = 48000;

constexpr const char* kGainScript = R"(
gain = 1
function __init(device) device:add_parameter("gain", 0, 2, 1) end
function __process_input(name, value) if name == "gain" then gain = value end end
function __process_audio(l, r, n)
  for i = 1, n do
    l[i] = l[i] * gain
    r[i] = r[i] * gain
  end
end
)";

// A bundle with the gain script in a folder of its own, known to the host
// while it lives.
class TGainBundle {
 public:
  TGainBundle() {
    char pattern[] = "/tmp/velmora-script-bench-XXXXXX";
    mFolder = std::string(mkdtemp(pattern)) + "/";
    std::ofstream(mFolder + "main.lua") << kGainScript;
    TAudioScriptDeviceHost::RegisterClasses();
    TAudioScriptDeviceHost::TScriptInfo info;
    info.mBundlePath = TString(mFolder.c_str());
    info.mIdentifier = TString(u"bench.gain");
    info.mDisplayName = TString(u"Gain");
    info.mAuthor = TString(u"Bench");
    TAudioScriptDeviceHost::Instance()->Scripts().Append(info);
  }
  ~TGainBundle() {
    TAudioScriptDeviceHost::UnregisterClasses();
    std::filesystem::remove_all(mFolder);
  }

 private:
  std::string mFolder;
};

void RunGainScript(benchmark::State& bench) {
  BenchConfig::TRunningDspInstance instance(kRate);
  TGainBundle bundle;
  TPtr<TAudioScriptDevice> pScriptModel(
      new TAudioScriptDevice(TAudioScriptDeviceHost::TScriptInfo()));
  pScriptModel->mIdentifier = TString(u"bench.gain");
  if (!pScriptModel->ScriptingEngine()) {
    bench.SkipWithError("the gain script did not load");
    return;
  }
  pScriptModel->ParameterByName(TString(u"gain"))->SetValue(0.5f);
  TPtr<TAudioScriptDspDevice> pScript(new TAudioScriptDspDevice(pScriptModel.Get()));
  TPtr<TGainerDevice> pGainerModel(new TGainerDevice());
  TPtr<TGainerDspDevice> pGainer(new TGainerDspDevice(pGainerModel.Get()));
  {
    TScopedThreadRole role(kThreadRoleAudio);
    for (TDspDevice* pDevice :
         {static_cast<TDspDevice*>(pScript.Get()), static_cast<TDspDevice*>(pGainer.Get())}) {
      pDevice->SetSampleRate(kRate);
      pDevice->SetBlockSize(kFrames);
    }
  }
  // The count hook keeps watching, but a busy machine that holds the
  // thread longer than a block must not end the script.
  pScript->ScriptingEngine()->SetCallTimeLimit(60000);
  const std::vector<float> signal = PeerRounds::Signal(2 * kFrames, 20000.0);
  std::vector<float> left(kFrames), right(kFrames);
  TScopedThreadRole role(kThreadRoleAudio);
  const auto run = [&](TDspDevice& device) {
    left.assign(signal.begin(), signal.begin() + kFrames);
    right.assign(signal.begin() + kFrames, signal.end());
    device.Process(left.data(), right.data(), kFrames);
  };
  PeerRounds::RunRounds(
      bench, kFrames, [&] { run(*pScript); }, [&] { run(*pGainer); });
  run(*pScript);
  if (pScript->HasRuntimeError() || left[0] != float(double(signal[0]) / 32767.0 * 0.5 * 32767.0)) {
    bench.SkipWithError("the gain script did not run");
    return;
  }
  // ns per frame times frames per second: the share of one core.
  bench.counters["core_percent"] = double(bench.counters["ns_per_frame"]) * kRate / 1e9 * 100.0;
}

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-script-device-bench");
  benchmark::RegisterBenchmark("ScriptDevice/Gain", &velmora::RunGainScript)->UseManualTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
