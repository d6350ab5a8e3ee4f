#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <string>
#include <vector>

#include "hosting/support/FakeAudioPlugin.h"
#include "hosting/vst/VstTestSupport.h"
#include "player/engine/devices/AudioPluginDspDevice.h"

namespace velmora {

namespace {

const std::string kLimiter = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";
const std::string kEqualizer = "/usr/lib/vst/3BandEQ-vst.so";
constexpr int kRate = 48000;
constexpr int32_t kChainBlock = 256;

// What a foreign library keeps for good is not ours to report.
struct TForeignLeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler mDisabler;
#endif
};

// The one plug-in a test loaded, handed out as the host would make it.
class TLoadedPluginHost : public VelmoraTest::TFakePluginHost {
 public:
  TPtr<TAudioPlugin> CreatePluginInstance(int, const TString&, int, int) override {
    return mpPlugin;
  }
  TPtr<TAudioPlugin> mpPlugin;
};

// A real plug-in as a track chain's device: its model device holds the
// wrapper the VST host loaded.
class DebianPluginDevicesTest : public VelmoraTest::TVstTest {
 protected:
  TPtr<TDspDevice> ChainDevice(const std::string& path) {
    mHost.mpPlugin = Load(path, "", kRate, kChainBlock);
    if (!mHost.mpPlugin) {
      return TPtr<TDspDevice>();
    }
    InstallAudioPluginHost(&mHost);
    mpModel = new TAudioPluginDevice(kPluginArchitectureVst, TString(u"debian"), TString(u"Debian"),
                                     TString(u"D"), true);
    TPtr<TDspDevice> pDevice = CreateAudioPluginDspDevice(mpModel.Get(), false);
    pDevice->SetSampleRate(kRate);
    pDevice->SetBlockSize(kChainBlock);
    return pDevice;
  }
  // The signal through the device in blocks, left and right alike, at the
  // engine's scale; the left side comes back.
  static std::vector<float> Run(TDspDevice& device, const std::vector<float>& input) {
    std::vector<float> output;
    for (size_t start = 0; start < input.size(); start += kChainBlock) {
      std::vector<float> left(input.begin() + long(start),
                              input.begin() + long(start + kChainBlock));
      std::vector<float> right = left;
      if (device.GateForMode()(&device, true)) {
        device.ProcessBlock(left.data(), right.data(), kChainBlock);
      }
      output.insert(output.end(), left.begin(), left.end());
    }
    return output;
  }
  static std::vector<float> Noise(int frames) {
    std::vector<float> noise(static_cast<size_t>(frames));
    uint32_t seed = 7;
    for (float& sample : noise) {
      seed = seed * 1664525u + 1013904223u;
      sample = float(int32_t(seed)) / 2.0e6f;
    }
    return noise;
  }

  TLoadedPluginHost mHost;
  TPtr<TAudioPluginDevice> mpModel;
};

// Residual to signal in dB of the output against the input times the gain.
double NullDepth(const std::vector<float>& output, const std::vector<float>& input, double gain,
                 size_t from) {
  double residual = 0.0;
  double energy = 0.0;
  for (size_t i = from; i < input.size(); ++i) {
    residual += std::pow(double(output[i]) - gain * double(input[i]), 2.0);
    energy += std::pow(gain * double(input[i]), 2.0);
  }
  return 10.0 * std::log10(residual / energy + 1e-30);
}

TEST_F(DebianPluginDevicesTest, TheEqualizerNullsAgainstTheGainOfItsMaster) {
  TPtr<TDspDevice> pDevice = ChainDevice(kEqualizer);
  ASSERT_TRUE(pDevice);
  EXPECT_EQ(0, pDevice->Latency());
  const std::vector<float> noise = Noise(kChainBlock * 48);
  EXPECT_LT(NullDepth(Run(*pDevice, noise), noise, 1.0, 0), -100.0);
  // The master in dB, read back from the plug-in's own text of it.
  TAudioPlugin& plugin = *mpModel->Plugin();
  int master = -1;
  for (int i = 0; i < plugin.NumParameters(); ++i) {
    if (plugin.ParameterName(i).mName == TString(u"Master")) {
      master = i;
    }
  }
  ASSERT_GE(master, 0);
  plugin.SetParameterValue(master, 0.75f);
  const double decibels = std::stod(plugin.ParameterDisplay(master).CString());
  // Its law doubles the level per 6 dB.
  const double gain = std::exp2(decibels / 6.0);
  EXPECT_GT(gain, 1.5);
  // Past the plug-in's smoothing of the change.
  EXPECT_LT(NullDepth(Run(*pDevice, noise), noise, gain, noise.size() / 2), -90.0);
}

TEST_F(DebianPluginDevicesTest, TheLimitersLatencyIsTheDevicesAndDelaysItsSound) {
  TForeignLeaksIgnored lsp;
  TPtr<TDspDevice> pDevice = ChainDevice(kLimiter);
  ASSERT_TRUE(pDevice);
  std::vector<float> impulse(size_t(kChainBlock) * 4, 0.0f);
  impulse[10] = 0.25f * 32767.0f;
  const std::vector<float> output = Run(*pDevice, impulse);
  mpModel->Plugin()->UpdateLatency();
  EXPECT_EQ(240, pDevice->Latency());
  const auto peak = std::max_element(output.begin(), output.end(),
                                     [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_EQ(10 + 240, peak - output.begin());
}

}  // namespace

}  // namespace velmora
