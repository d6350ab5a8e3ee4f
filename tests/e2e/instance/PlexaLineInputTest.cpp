// A "#Line Input" in the instrument's sample effects, as a user sets it up:
// the host plays a sox-made sine on its input pair and it comes out of the
// first output pair at the level the device's volume and panning and the
// mixers give.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/registry/routing/LineInDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestEnvironment.h"

namespace velmora {

using namespace vst;

namespace {

constexpr int32_t kLineBlock = 512;
constexpr double kLineRate = 44100.0;
constexpr double kLeftHz = 440.0;
constexpr double kRightHz = 660.0;
constexpr double kInputAmplitude = 0.25;

// One second of 440 Hz left and 660 Hz right at a quarter of full scale,
// made by sox as raw floats.
bool MakeInput(const std::filesystem::path& folder, std::vector<float>& left,
               std::vector<float>& right) {
  const std::string path = (folder / "input.f32").string();
  const std::string command = "sox -D -n -r 44100 -c 2 -b 32 -e floating-point -t raw '" + path +
                              "' synth 1 sine 440 sine 660 vol 0.25";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream file(path, std::ios::binary);
  std::vector<float> interleaved(size_t(kLineRate) * 2);
  file.read(reinterpret_cast<char*>(interleaved.data()),
            std::streamsize(interleaved.size() * sizeof(float)));
  if (!file) return false;
  for (size_t i = 0; i < interleaved.size(); i += 2) {
    left.push_back(interleaved[i]);
    right.push_back(interleaved[i + 1]);
  }
  return true;
}

// The amplitude of a tone in the samples.
double Amplitude(const std::vector<float>& samples, double frequency) {
  return 2.0 * std::sqrt(PlexaSine::TonePower(samples, frequency, kLineRate)) /
         double(samples.size());
}

class PlexaLineInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
    ASSERT_TRUE(MakeInput(VelmoraTest::MakeTempFolder("line-input"), mLeft, mRight));
    mpEffect = CreatePluginInstance(FakeHostCallback);
    ASSERT_NE(nullptr, mpEffect);
    TVstPluginShell* shell = TVstPluginShell::FromEffect(mpEffect);
    TScopedInstanceContext context(shell->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    TInstrumentSampleGenerator& generator = static_cast<TPlexaPluginDocument*>(shell->Document())
                                                ->AttachedInstrument()
                                                ->SampleGenerator();
    generator.InsertDeviceChain(0);
    mpLineIn = new TLineInDevice();
    generator.SampleDeviceChain(0)->AppendDevice(mpLineIn.Get());
  }
  // The host starts the plug-in once; the cases then play one after the
  // other.
  void Start() {
    PluginHost::SwitchOn(mpEffect, float(kLineRate), kLineBlock);
  }
  void TearDown() override {
    if (mpEffect) PluginHost::Dispatch(mpEffect, kEffClose);
  }

  // The device's settings from the GUI role.
  template <typename TSet>
  void Edit(TSet set) {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(mpEffect)->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    set(*mpLineIn);
  }

  // Half a second settles, the second half is measured: the amplitudes of
  // the two tones on output pair 1's left and right.
  struct TLevels {
    double mLeftOfLeft, mRightOfLeft, mLeftOfRight, mRightOfRight;
  };
  TLevels Play() {
    std::vector<float> left, right;
    for (size_t start = 0; start + kLineBlock <= mLeft.size(); start += kLineBlock) {
      PluginHost::TBlock block(kLineBlock);
      std::copy_n(mLeft.begin() + long(start), kLineBlock, block.mInputs[0].begin());
      std::copy_n(mRight.begin() + long(start), kLineBlock, block.mInputs[1].begin());
      block.Process(mpEffect, kLineBlock);
      if (start >= mLeft.size() / 2) {
        left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
        right.insert(right.end(), block.mOutputs[1].begin(), block.mOutputs[1].end());
      }
    }
    return {Amplitude(left, kLeftHz), Amplitude(left, kRightHz), Amplitude(right, kLeftHz),
            Amplitude(right, kRightHz)};
  }

  TEffect* mpEffect = nullptr;
  TPtr<TLineInDevice> mpLineIn;
  std::vector<float> mLeft, mRight;
};

// The song's track headroom and the mixers at their defaults pass the
// line at unity: the line input's volume and panning set the level.
TEST_F(PlexaLineInputTest, TheHostsInputPairReachesOutputPairOneAtTheDevicesLevel) {
  struct TCase {
    const char* mName;
    int mMode;
    float mPanning;
    float mVolume;
    // Expected amplitudes over the input's: 440 Hz on the left output,
    // 660 Hz on the left, 440 Hz on the right, 660 Hz on the right.
    double mLeftOfLeft, mRightOfLeft, mLeftOfRight, mRightOfRight;
  };
  const double root2 = std::sqrt(2.0);
  const TCase cases[] = {
      {"L+R centred", TAudioTypes::kChannelLeftAndRight, 0.5f, 1.0f, 1.0, 0.0, 0.0, 1.0},
      {"R centred", TAudioTypes::kChannelRight, 0.5f, 0.5f, 0.0, 0.5, 0.0, 0.5},
      {"L+R at pan 0", TAudioTypes::kChannelLeftAndRight, 0.0f, 0.5f, 0.5 * root2, 0.0, 0.0, 0.0},
  };
  // A new device in a running plug-in takes the host's input pair.
  EXPECT_EQ(0, mpLineIn->mInputChannel.Value());
  Start();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    Edit([&](TLineInDevice& device) {
      device.mInputChannelMode.SetValue(test.mMode);
      device.PanningParameter().SetValue(test.mPanning);
      device.VolumeParameter().SetValue(test.mVolume);
    });
    const TLevels levels = Play();
    const double tolerance = 0.01 * kInputAmplitude;
    EXPECT_NEAR(test.mLeftOfLeft * kInputAmplitude, levels.mLeftOfLeft, tolerance);
    EXPECT_NEAR(test.mRightOfLeft * kInputAmplitude, levels.mRightOfLeft, tolerance);
    EXPECT_NEAR(test.mLeftOfRight * kInputAmplitude, levels.mLeftOfRight, tolerance);
    EXPECT_NEAR(test.mRightOfRight * kInputAmplitude, levels.mRightOfRight, tolerance);
  }
}

// Without a channel the line adds nothing; a host that suspends and
// resumes the plug-in finds the line playing on.
TEST_F(PlexaLineInputTest, NoChannelAddsNothingAndAResumeKeepsTheLine) {
  Start();
  Edit([](TLineInDevice& device) { device.mInputChannel = -1; });
  const TLevels levels = Play();
  EXPECT_LT(levels.mLeftOfLeft + levels.mRightOfRight, 1e-6);
  Edit([](TLineInDevice& device) { device.mInputChannel = 0; });
  PluginHost::Dispatch(mpEffect, kEffMainsChanged, 0, 0);
  PluginHost::Dispatch(mpEffect, kEffMainsChanged, 0, 1);
  EXPECT_NEAR(kInputAmplitude, Play().mLeftOfLeft, 0.01 * kInputAmplitude);
}

}  // namespace

}  // namespace velmora
