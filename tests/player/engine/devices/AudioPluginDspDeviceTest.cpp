/*
 * Drives plug-in audio devices block by block over a scripted fake plug-in and checks samples,
 * latency, switching calls, event placement and realtime costs. MakeModel stores a setup in the
 * fixture's host and creates a model from it; the host then makes the TScriptedPlugin that
 * Plugin() reaches. A test builds a DSP device on that model and feeds it through RunEffect, or
 * through ProcessSilentBlock for instruments. The host keeps one plug-in pointer, so Plugin()
 * means the newest one and a test must set it up before making another model. The realtime tests
 * change settings in the GUI role and let the Audio role pick them up by running its commands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/AudioPluginDspDevice.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"
#include "support/RealtimeExpectations.h"

namespace velmora {

namespace {

using EngineTest::TEngineFixture;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakeMidiEvent;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::TFakePluginSetup;

// Twice the 256 frames of a fixed block, so one device block makes a plug-in with fixed blocks run
// two calls.
constexpr int32_t kDeviceBlock = 512;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A plug-in whose output channel c is its input channel c (the last one
// when it has fewer) times mGain, or mLevel for instruments; one sample can
// be made no number. It writes the switching calls into the fake's list.
class TScriptedPlugin : public TFakeAudioPlugin {
 public:
  using TFakeAudioPlugin::TFakeAudioPlugin;

  // Noted ahead of the base call, so whatever the base adds to the list comes after it.
  void SetMainsActive(bool on) override {
    mCalls.push_back(on ? "mains on" : "mains off");
    TFakeAudioPlugin::SetMainsActive(on);
  }
  // Channels are numbered straight through all buses: three mono output buses are outputs[0] to
  // outputs[2].
  void Process(const float* const* inputs, float* const* outputs, int frames) override {
    const int ins = Channels(true);
    const int outs = Channels(false);
    // Keeps the first sample of at most two channels from the latest call. With a mono input,
    // mFirstInput[1] keeps its initial 0.
    for (int c = 0; c < ins && c < 2; ++c) {
      mFirstInput[c] = inputs[c][0];
    }
    for (int c = 0; c < outs; ++c) {
      for (int i = 0; i < frames; ++i) {
        float value = mLevel;
        // Without inputs there is no channel to copy, and ins - 1 would be -1, so an effect with
        // no inputs plays mLevel too.
        if (!IsSynth() && ins > 0) {
          // With one input and two outputs, min(1, 0) is 0, so both outputs read the same input.
          value = inputs[std::min(c, ins - 1)][i] * mGain;
        }
        // mBadFrame counts from the plug-in's first frame, not from the block's, so it strikes
        // once: frame 300 is hit in the first block of 512, and the second covers 512 to 1023. The
        // default of -1 matches no frame.
        if (c == mBadChannel && mFrame + i == mBadFrame) {
          value = mBadValue;
        }
        outputs[c][i] = value;
      }
    }
    // Moved on after the loop, since mFrame + i needs the position of the block's first frame.
    mFrame += frames;
    ++mProcessedBlocks;
    // Runs inside the call once its output is written, so a test can look at the fake's lists
    // between two calls of the same device block.
    if (mOnProcess) {
      mOnProcess();
    }
  }
  int Channels(bool inputs) const {
    int channels = 0;
    for (int bus = 0; bus < (inputs ? NumInputs() : NumOutputs()); ++bus) {
      channels += inputs ? InputChannelCount(bus) : OutputChannelCount(bus);
    }
    return channels;
  }

  float mGain = 1.0f;
  float mLevel = 0.5f;
  // Counted over every frame the plug-in processed.
  int64_t mFrame = 0;
  int mBadChannel = -1;
  int64_t mBadFrame = -1;
  float mBadValue = kNaN;
  float mFirstInput[2] = {0.0f, 0.0f};
};

// Makes scripted plug-ins of its setups.
class TScriptedHost : public TFakePluginHost {
 public:
  // An identifier without a setup gives a null pointer, and the architecture plays no part in the
  // lookup.
  TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier,
                                          int sampleRate, int blockSize) override {
    const auto found = mSetups.find(identifier.CString());
    if (found == mSetups.end()) {
      return TPtr<TAudioPlugin>();
    }
    // The host holds its own reference, so the plug-in outlives its model until the next creation
    // replaces it.
    mpScripted = new TScriptedPlugin(found->second);
    mpScripted->Load(identifier, TString(), nullptr, 1, sampleRate, blockSize);
    // Drops what loading noted, so the tests' expected lists start with the calls made after it.
    mpScripted->mCalls.clear();
    return TPtr<TAudioPlugin>(mpScripted.Get());
  }

  TPtr<TScriptedPlugin> mpScripted;
};

// The defaults describe a stereo effect. Some cases fill this by position, so {1, 1, 1, 2} means
// one mono input bus and one stereo output bus, and others name fields, which must follow the
// declared order. Moving a field changes or breaks those cases.
struct TPluginShape {
  int mInputs = 1;
  int mInputChannels = 2;
  int mOutputs = 1;
  int mOutputChannels = 2;
  bool mSynth = false;
  bool mFixedBlocks = false;
  int mLatency = 0;
};

// The engine at 44.1 kHz and 512 frames, with a host of scripted plug-ins.
class AudioPluginDspDeviceTest : public TEngineFixture {
 protected:
  TPtr<TAudioPluginDevice> MakeModel(const TPluginShape& shape) {
    TFakePluginSetup setup;
    setup.mName = "Scripted";
    setup.mIsSynth = shape.mSynth;
    setup.mInputs = shape.mInputs;
    // Every bus gets the same channel count, and an instrument with no input buses gets an empty
    // list.
    setup.mInputChannels.assign(size_t(shape.mInputs), shape.mInputChannels);
    setup.mOutputs = shape.mOutputs;
    setup.mOutputChannels.assign(size_t(shape.mOutputs), shape.mOutputChannels);
    setup.mLatency = shape.mLatency;
    // The same key is overwritten by each call, so the model created next gets this shape and not
    // an earlier one.
    mHost.mSetups["scripted"] = setup;
    TPtr<TAudioPluginDevice> pModel(new TAudioPluginDevice(
        kPluginArchitectureVst, TString(u"scripted"), TString(u"Scripted"), TString(u"S"), true));
    // Set before the model is returned, so the device built on it reports the FIFO's 256 frames
    // from the start.
    if (shape.mFixedBlocks) {
      pModel->SetStaticProcessing(true);
    }
    return pModel;
  }
  // Needs a model made by MakeModel first, as the pointer is null until then. A reference kept
  // across another MakeModel call still means the older plug-in.
  TScriptedPlugin& Plugin() { return *mHost.mpScripted; }

  TScriptedHost mHost;
};

// One block through the device's gate and wrapper, as a chain runs it.
void RunEffect(TDspDevice& device, std::vector<float>& left, std::vector<float>& right,
               bool input = true) {
  // When the gate holds the device back, the buffers keep what the caller put in them. Otherwise
  // the block is processed in place.
  if (device.GateForMode()(&device, input)) {
    device.ProcessBlock(left.data(), right.data(), int32_t(left.size()));
  }
}

std::vector<float> Ramp(int32_t frames, float from, float step) {
  std::vector<float> ramp(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i) {
    // Worked out from the index rather than summed up, so whole-number ramps stay exact and can be
    // compared closely: Ramp(512, 1, 1) runs from 1 to 512.
    ramp[size_t(i)] = from + step * float(i);
  }
  return ramp;
}

// The device takes samples in the 16-bit range and gives the plug-in about -1 to 1: left 1000
// arrives as 1000 / 32767 and is multiplied by 32767 on the way back.
TEST_F(AudioPluginDspDeviceTest, EffectsScaleMapAndDelayByTheirFixedBlock) {
  struct TCase {
    const char* mName;
    TPluginShape mShape;
    int32_t mLatency;
    // What the plug-in's first input channels saw of left 1000, right -2000.
    float mSeenLeft;
    float mSeenRight;
    // The output for left 1000, right -2000, once through the latency.
    float mLeft;
    float mRight;
  };
  // The factor is very nearly 1 / 65534, half of 1 / 32767, so a mono input gets the mean of both
  // sides: (1000 - 2000) / 2 = -500, which is about -0.01526 at the plug-in.
  const float mono = (1000.0f - 2000.0f) * 32769.0f / 2147483648.0f;
  const TCase cases[] = {
      {"stereo", {}, 0, 1000.0f / 32767.0f, -2000.0f / 32767.0f, 1000.0f, -2000.0f},
      {"mono in, stereo out", {1, 1, 1, 2}, 0, mono, 0.0f, mono * 32767.0f, mono * 32767.0f},
      {"mono out is copied to the right",
       {1, 2, 1, 1},
       0,
       1000.0f / 32767.0f,
       -2000.0f / 32767.0f,
       1000.0f,
       1000.0f},
      {"fixed blocks",
       {.mFixedBlocks = true},
       256,
       1000.0f / 32767.0f,
       -2000.0f / 32767.0f,
       1000.0f,
       -2000.0f},
      {"fixed blocks and own latency",
       {.mFixedBlocks = true, .mLatency = 30},
       286,
       1000.0f / 32767.0f,
       -2000.0f / 32767.0f,
       1000.0f,
       -2000.0f},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TAudioPluginDevice> pModel = MakeModel(test.mShape);
    TPtr<TAudioPluginDspDevice> pDevice(new TAudioPluginDspDevice(pModel.Get()));
    // Fixed blocks add 256 frames to the plug-in's own latency: 256 + 30 = 286.
    EXPECT_EQ(test.mLatency, pDevice->Latency());
    std::vector<float> left(kDeviceBlock, 1000.0f);
    std::vector<float> right(kDeviceBlock, -2000.0f);
    RunEffect(*pDevice, left, right);
    // With fixed blocks this is what the second call saw; the input is constant, so both calls
    // start with the same sample.
    EXPECT_FLOAT_EQ(test.mSeenLeft, Plugin().mFirstInput[0]);
    if (test.mShape.mInputChannels == 2) {
      EXPECT_FLOAT_EQ(test.mSeenRight, Plugin().mFirstInput[1]);
    }
    // A fixed block starts with the FIFO's silence and ends with the input.
    const int32_t late = test.mShape.mFixedBlocks ? 256 : 0;
    // Looks at both sides of the step: 0, 255, 256 and 511 with fixed blocks. Without them late -
    // 1 is -1 and is skipped. The fake reports its own latency without delaying anything, so the
    // sound starts at 256 even where the device reports 286.
    for (const int32_t frame : {0, late - 1, late, kDeviceBlock - 1}) {
      if (frame < 0) {
        continue;
      }
      SCOPED_TRACE(frame);
      EXPECT_NEAR(frame < late ? 0.0f : test.mLeft, left[size_t(frame)], 0.01f);
      EXPECT_NEAR(frame < late ? 0.0f : test.mRight, right[size_t(frame)], 0.01f);
    }
  }
}

// The cases put the bad sample at the start, inside and at the very end of a block, so a check
// that stops early or looks at one side misses one of them.
TEST_F(AudioPluginDspDeviceTest, AnOutputWithASampleThatIsNoNumberIsSilencedForItsBlock) {
  struct TCase {
    const char* mName;
    int32_t mOutputChannels;
    int mChannel;
    int64_t mFrame;
    float mValue;
  };
  const TCase cases[] = {
      {"NaN first", 2, 0, 0, kNaN},
      {"NaN later in the block", 2, 0, 300, kNaN},
      {"infinity on the right", 2, 1, 511, kInfinity},
      {"minus infinity on a mono output", 1, 0, 17, -kInfinity},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPluginShape shape;
    shape.mOutputChannels = test.mOutputChannels;
    TPtr<TAudioPluginDevice> pModel = MakeModel(shape);
    TPtr<TAudioPluginDspDevice> pDevice(new TAudioPluginDspDevice(pModel.Get()));
    // Set before the first block, while the plug-in's frame count is still 0, so the case's frame
    // is also its place in block 0.
    Plugin().mBadChannel = test.mChannel;
    Plugin().mBadFrame = test.mFrame;
    Plugin().mBadValue = test.mValue;
    // The second block shows that the silence does not last: the plug-in's count has passed the
    // bad frame, and the input comes through again.
    for (int block = 0; block < 2; ++block) {
      std::vector<float> left(kDeviceBlock, 1000.0f);
      std::vector<float> right(kDeviceBlock, 1000.0f);
      RunEffect(*pDevice, left, right);
      // The bad block is silent on both sides; the next one sounds.
      const float expected = block == 0 ? 0.0f : 1000.0f;
      for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_NEAR(expected, left[i], 0.01f) << block << " " << i;
        ASSERT_NEAR(expected, right[i], 0.01f) << block << " " << i;
      }
    }
  }
}

// A bypassed device must still delay its dry signal by the latency it reports, or it would run
// ahead of the other tracks when switched off.
TEST_F(AudioPluginDspDeviceTest, BypassKeepsTheLatency) {
  struct TCase {
    const char* mName;
    TPluginShape mShape;
    int32_t mDelay;
  };
  const TCase cases[] = {
      {"own latency", {.mLatency = 100}, 100},
      {"fixed blocks", {.mFixedBlocks = true}, 256},
      {"both", {.mFixedBlocks = true, .mLatency = 40}, 296},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TAudioPluginDevice> pModel = MakeModel(test.mShape);
    TPtr<TAudioPluginDspDevice> pDevice(new TAudioPluginDspDevice(pModel.Get()));
    pModel->SetIsActive(false);
    // The model's change reaches the device as a command of the Audio role, so the device counts
    // as active until this has run.
    DrainAudioRole();
    ASSERT_FALSE(pDevice->IsActive());
    std::vector<float> left = Ramp(kDeviceBlock, 1.0f, 1.0f);
    std::vector<float> right = Ramp(kDeviceBlock, -1.0f, -1.0f);
    // Continues the first ramp, from 513 to 1024, so the two output blocks can be checked as one
    // line.
    std::vector<float> nextLeft = Ramp(kDeviceBlock, 1.0f + kDeviceBlock, 1.0f);
    std::vector<float> nextRight = Ramp(kDeviceBlock, -1.0f - kDeviceBlock, -1.0f);
    // A block of silence first: a new dry line fades in over its first
    // samples.
    std::vector<float> silence(kDeviceBlock, 0.0f);
    RunEffect(*pDevice, silence, silence);
    RunEffect(*pDevice, left, right);
    RunEffect(*pDevice, nextLeft, nextRight);
    // Joined to 1024 frames, so the samples held over from one block to the next are checked along
    // with the rest.
    left.insert(left.end(), nextLeft.begin(), nextLeft.end());
    right.insert(right.end(), nextRight.begin(), nextRight.end());
    for (int32_t frame = 0; frame < 2 * kDeviceBlock; ++frame) {
      // With a delay of 100, frame 99 is still 0, frame 100 is 1 and frame 1023 is 924.
      const float expected = frame < test.mDelay ? 0.0f : float(frame - test.mDelay + 1);
      // The dry signal skips the scaling to the plug-in's range and back, so it is compared
      // without the 0.01 tolerance of the processed cases.
      ASSERT_FLOAT_EQ(expected, left[size_t(frame)]) << frame;
      ASSERT_FLOAT_EQ(-expected, right[size_t(frame)]) << frame;
    }
  }
}

TEST_F(AudioPluginDspDeviceTest, ALatencyChangeBringsDryLinesMadeOffTheAudioThread) {
  TPtr<TAudioPluginDevice> pModel = MakeModel({.mLatency = 100});
  TPtr<TAudioPluginDspDevice> pDevice(new TAudioPluginDspDevice(pModel.Get()));
  pModel->SetIsActive(false);
  DrainAudioRole();
  std::vector<float> silence(kDeviceBlock, 0.0f);
  RunEffect(*pDevice, silence, silence);
  // The block before the Audio role took the change still runs the lines
  // it had; the ones after it run the new lines, and neither allocates.
  std::vector<float> before = Ramp(kDeviceBlock, 1.0f, 1.0f);
  std::vector<float> beforeRight = before;
  std::vector<float> quiet(kDeviceBlock, 0.0f);
  std::vector<float> quietRight = quiet;
  std::vector<float> left = Ramp(kDeviceBlock, 1.0f, 1.0f);
  std::vector<float> right = Ramp(kDeviceBlock, -1.0f, -1.0f);
  // Taken here so that the code run by the probe can enter the same engine instance.
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      // This block and the drain come before probe.Begin(), so work they need just once is not
      // counted.
      RunEffect(*pDevice, quiet, quietRight);
      TThreadCommunicator::Instance()->ProcessCommands();
    }
    {
      TScopedThreadRole gui(kThreadRoleGui);
      Plugin().mSetup.mLatency = 300;
      // Done in the GUI role and still ahead of probe.Begin(): this is where the new lines may be
      // allocated.
      Plugin().UpdateLatency();
    }
    TScopedThreadRole audio(kThreadRoleAudio);
    probe.Begin();
    // Runs between the change and the drain, so it must still come out 100 frames late.
    RunEffect(*pDevice, before, beforeRight);
    TThreadCommunicator::Instance()->ProcessCommands();
    // Gives the new lines a silent block to fade in over, so the ramp after it can be compared
    // sample by sample.
    RunEffect(*pDevice, quiet, quietRight);
    RunEffect(*pDevice, left, right);
    probe.End();
  });
  // The drain takes the command queue's own lock once; nothing else locks
  // and nothing allocates.
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_LE(counts.mLocks, 1u);
  ASSERT_EQ(300, pDevice->Latency());
  for (int32_t frame = 0; frame < kDeviceBlock; ++frame) {
    // The old delay of 100: frame 100 is 1 and frame 511 is 412.
    const float old = frame < 100 ? 0.0f : float(frame - 100 + 1);
    ASSERT_FLOAT_EQ(old, before[size_t(frame)]) << frame;
    // The new delay of 300: frame 300 is 1 and frame 511 is 212. The silent block before it leaves
    // zeros in the first 300 frames.
    const float expected = frame < 300 ? 0.0f : float(frame - 300 + 1);
    ASSERT_FLOAT_EQ(expected, left[size_t(frame)]) << frame;
    ASSERT_FLOAT_EQ(-expected, right[size_t(frame)]) << frame;
  }
}

TEST_F(AudioPluginDspDeviceTest, ABusChangeBringsBuffersMadeOffTheAudioThread) {
  TPtr<TAudioPluginDevice> pModel = MakeModel({.mInputChannels = 1, .mOutputChannels = 1});
  TPtr<TAudioPluginDspDevice> pDevice(new TAudioPluginDspDevice(pModel.Get()));
  DrainAudioRole();
  std::vector<float> warm(kDeviceBlock, 0.0f);
  std::vector<float> warmRight = warm;
  RunEffect(*pDevice, warm, warmRight);
  Plugin().mCalls.clear();
  // The fake's own list would otherwise grow while the probe counts, and its allocation would be
  // taken for the device's.
  Plugin().mCalls.reserve(16);
  // The plug-in goes off in the changing thread; the blocks until it is on
  // again are silent, as for any plug-in switched off, and none allocates.
  std::vector<float> before = Ramp(kDeviceBlock, 1.0f, 1.0f);
  // Falls twice as fast as the left side rises, so swapped or mixed sides show up in the final
  // comparison.
  std::vector<float> beforeRight = Ramp(kDeviceBlock, -1.0f, -2.0f);
  std::vector<float> after = before;
  std::vector<float> afterRight = beforeRight;
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    {
      TScopedThreadRole gui(kThreadRoleGui);
      Plugin().mSetup.mInputChannels = {2};
      Plugin().mSetup.mOutputChannels = {2};
      // Sent after both channel lists are changed, so the device is told of a complete stereo
      // layout.
      Plugin().NotifyBusSetupChanged();
    }
    TScopedThreadRole audio(kThreadRoleAudio);
    probe.Begin();
    RunEffect(*pDevice, before, beforeRight);
    // The Audio role takes the new layout here, but the plug-in stays off, because switching it on
    // waits for the GUI role's commands.
    TThreadCommunicator::Instance()->ProcessCommands();
    RunEffect(*pDevice, after, afterRight);
    probe.End();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_LE(counts.mLocks, 1u);
  EXPECT_EQ(std::vector<std::string>{"mains off"}, Plugin().mCalls);
  // Made afresh, since RunEffect has written over the vectors that held the same ramps.
  const std::vector<float> dry = Ramp(kDeviceBlock, 1.0f, 1.0f);
  const std::vector<float> dryRight = Ramp(kDeviceBlock, -1.0f, -2.0f);
  const std::vector<float> silence(kDeviceBlock, 0.0f);
  EXPECT_EQ(silence, before);
  EXPECT_EQ(silence, beforeRight);
  EXPECT_EQ(silence, after);
  EXPECT_EQ(silence, afterRight);
  // Back in the GUI role the plug-in is switched on again, and its stereo
  // buses keep the sides apart from the next block on.
  {
    TScopedThreadRole gui(kThreadRoleGui);
    // Runs the command that switches the plug-in on, which the list confirms next.
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  EXPECT_EQ((std::vector<std::string>{"mains off", "mains on"}), Plugin().mCalls);
  ASSERT_TRUE(Plugin().IsProcessing());
  std::vector<float> left = dry;
  std::vector<float> right = dryRight;
  const TRealtimeCounts stereoCounts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    probe.Begin();
    // The first block on the stereo buses is counted too, so buffers made late, on the audio side,
    // would show as allocations.
    RunEffect(*pDevice, left, right);
    probe.End();
  });
  EXPECT_EQ(0u, stereoCounts.mAllocations);
  for (int32_t frame = 0; frame < kDeviceBlock; ++frame) {
    ASSERT_NEAR(dry[size_t(frame)], left[size_t(frame)], 0.01f) << frame;
    ASSERT_NEAR(dryRight[size_t(frame)], right[size_t(frame)], 0.01f) << frame;
  }
}

TEST_F(AudioPluginDspDeviceTest, ItsOwnSoundPastTwoAndAHalfKeepsItAwake) {
  struct TCase {
    float mLevel;
    bool mAwake;
  };
  // Two seconds of silent input at 44.1 kHz put a silent device to sleep.
  const TCase cases[] = {{2.4f, false}, {-2.4f, false}, {2.6f, true}, {-2.6f, true}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mLevel);
    TPluginShape shape;
    shape.mSynth = true;
    TPtr<TAudioPluginDevice> pModel = MakeModel(shape);
    TPtr<TAudioPluginDspDevice> pDevice(new TAudioPluginDspDevice(pModel.Get()));
    pDevice->SetAutoSuspend(true);
    ASSERT_EQ(1, pDevice->GateMode());
    // Divided by 32767 because the device multiplies by it: the output then stands at 2.4 or 2.6
    // in the 16-bit range, on either side of the 2.5 limit.
    Plugin().mLevel = test.mLevel / 32767.0f;
    std::vector<float> left(kDeviceBlock, 0.0f);
    std::vector<float> right(kDeviceBlock, 0.0f);
    // Input wakes the device first, as the gate would not start it on silence.
    RunEffect(*pDevice, left, right, true);
    // 200 blocks of 512 are 102400 frames, about 2.3 seconds, which is past the 88200 frames of
    // two seconds.
    for (int block = 0; block < 200; ++block) {
      RunEffect(*pDevice, left, right, false);
    }
    EXPECT_EQ(test.mAwake, pDevice->IsRunning());
    // Exactly one StopProcess: the silent blocks after the device fell asleep must not stop it
    // again.
    EXPECT_EQ(test.mAwake ? 0 : 1, std::count(Plugin().mCalls.begin(), Plugin().mCalls.end(),
                                              std::string("StopProcess")));
  }
}

TEST_F(AudioPluginDspDeviceTest, SettingsChangesSwitchThePluginOffAndOnAroundThem) {
  struct TCase {
    const char* mName;
    // A plain function pointer, so the cases' lambdas cannot capture anything and get the device
    // as their argument.
    void (*mChange)(TAudioPluginDspDevice& device);
    std::vector<std::string> mCalls;
  };
  const TCase cases[] = {
      {"suspend", [](TAudioPluginDspDevice& device) { device.StopProcessing(); }, {"StopProcess"}},
      {"wake",
       [](TAudioPluginDspDevice& device) {
         device.StopProcessing();
         // The qualified name calls the base class's Resume itself, past any override.
         device.TDspDevice::Resume();
       },
       {"StopProcess", "StartProcess"}},
      {"rate",
       [](TAudioPluginDspDevice& device) { device.SetSampleRate(48000); },
       {"mains off", "SetSampleRate 48000", "mains on"}},
      {"block size",
       [](TAudioPluginDspDevice& device) { device.SetBlockSize(1024); },
       {"mains off", "SetBlockSize 1024", "mains on"}},
      {"bus",
       [](TAudioPluginDspDevice& device) { device.ConnectOutputBus(0, true); },
       {"mains off", "mains on"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TAudioPluginDevice> pModel = MakeModel({});
    TPtr<TAudioPluginDspDevice> pDevice(new TAudioPluginDspDevice(pModel.Get()));
    std::vector<float> left(kDeviceBlock, 1000.0f);
    std::vector<float> right(kDeviceBlock, 1000.0f);
    // Sets the device running first, then the list is cleared, so it holds what the change itself
    // causes.
    RunEffect(*pDevice, left, right);
    Plugin().mCalls.clear();
    test.mChange(*pDevice);
    // The whole list is compared, so a missing, extra or misplaced call fails: the new rate has to
    // arrive between mains off and mains on.
    EXPECT_EQ(test.mCalls, Plugin().mCalls);
    // Holds in the suspend case too: StopProcess rests the plug-in but leaves its mains on.
    EXPECT_TRUE(Plugin().IsProcessing());
  }
}

// An instrument renders each of its buses at the device's gain; disabled
// buses stay unwritten, mono buses sound on both sides.
TEST_F(AudioPluginDspDeviceTest, InstrumentsRenderTheirBusesDirectlyOrOneFixedBlockLate) {
  struct TCase {
    const char* mName;
    bool mFixedBlocks;
    int32_t mLatency;
  };
  const TCase cases[] = {{"direct", false, 0}, {"fixed blocks", true, 256}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPluginShape shape;
    shape.mSynth = true;
    shape.mInputs = 0;
    shape.mOutputs = 3;
    shape.mOutputChannels = 1;
    shape.mFixedBlocks = test.mFixedBlocks;
    TPtr<TAudioPluginDevice> pModel = MakeModel(shape);
    TPtr<TAudioPluginInstrumentDspDevice> pDevice(
        new TAudioPluginInstrumentDspDevice(pModel.Get()));
    ASSERT_EQ(3, pDevice->OutputCount());
    pDevice->SetOutputEnabled(0, true);
    pDevice->SetOutputEnabled(1, true);
    pDevice->SetOutputEnabled(2, false);
    pDevice->SetOutputGain(2.0f);
    EXPECT_EQ(test.mLatency, pDevice->Latency());
    Plugin().mLevel = 0.25f;
    pDevice->TDspDevice::Resume();
    pDevice->ProcessSilentBlock(kDeviceBlock);
    // The gain of 2 applies on top of the scaling: 0.25 * 2 * 32767 = 16383.5.
    const float level = 0.25f * 2.0f * 32767.0f;
    for (int32_t bus = 0; bus < 2; ++bus) {
      SCOPED_TRACE(bus);
      EXPECT_TRUE(pDevice->OutputWritten(bus));
      // 255 and 256 are the last silent and the first sounding frame with fixed blocks; the direct
      // case has the level at all four.
      for (const int32_t frame : {0, 255, 256, kDeviceBlock - 1}) {
        const float expected = frame < test.mLatency ? 0.0f : level;
        EXPECT_FLOAT_EQ(expected, pDevice->OutputBufferLeft(bus)[frame]) << frame;
        EXPECT_FLOAT_EQ(expected, pDevice->OutputBufferRight(bus)[frame]) << frame;
      }
    }
    EXPECT_FALSE(pDevice->OutputWritten(2));
    // Takes back the written marks, so a bus counts as written again only after another block
    // renders it.
    pDevice->ClearOutputs();
    EXPECT_FALSE(pDevice->OutputWritten(0));
    // The buses are 0 to 2, and an index past them gives null rather than a buffer.
    EXPECT_EQ(nullptr, pDevice->OutputBufferLeft(3));
  }
}

TEST_F(AudioPluginDspDeviceTest, EventsPastTheBlockWaitForTheBlockThatHoldsThem) {
  TPluginShape shape;
  shape.mSynth = true;
  TPtr<TAudioPluginDevice> pModel = MakeModel(shape);
  TPtr<TAudioPluginInstrumentDspDevice> pDevice(new TAudioPluginInstrumentDspDevice(pModel.Get()));
  pDevice->TDspDevice::Resume();
  using TEvent = TAudioPluginDspDevice::TEvent;
  // Sent out of time order on purpose: frames 3000, 100 and 1100, counted from the start of the
  // next block.
  pDevice->SendEvent({TEvent::kNoteOn, 2, 60, 100, 3000, true});
  pDevice->SendEvent({TEvent::kNoteOff, 2, 61, 0, 100, true});
  pDevice->SendEvent({TEvent::kController, 2, 7, 99, 1100, false});
  // The event at frame 100 lies within the next 512 frames and is not counted; the other two have
  // to wait.
  EXPECT_EQ(2, pDevice->PendingEventCount());
  EXPECT_TRUE(pDevice->HasInputEvents());
  // Block by block: what the plug-in was handed with each.
  const std::vector<std::vector<TFakeMidiEvent>> expected = {
      {{0x82, 61, 0, 100, true}},
      {},
      {{0xB2, 7, 99, 1100 - 2 * kDeviceBlock, false}},
      {},
      {},
      {{0x92, 60, 100, 3000 - 5 * kDeviceBlock, true}},
  };
  // Frame 1100 falls in block 2 at 1100 - 1024 = 76, and frame 3000 in block 5 at 3000 - 2560 =
  // 440. The low digit of each status byte is channel 2.
  for (size_t block = 0; block < expected.size(); ++block) {
    SCOPED_TRACE(block);
    Plugin().mSentMidi.clear();
    pDevice->ProcessSilentBlock(kDeviceBlock);
    EXPECT_EQ(expected[block], Plugin().mSentMidi);
  }
  EXPECT_FALSE(pDevice->HasInputEvents());
}

// With fixed blocks the plug-in runs the FIFO's 256 frames at a time, a
// call after every 256 frames of input: each event goes to the call that
// runs its frame, at its place in that call's block.
TEST_F(AudioPluginDspDeviceTest, FixedBlocksHandEventsToTheCallThatRunsTheirFrame) {
  using TEvent = TAudioPluginDspDevice::TEvent;
  // Frames of the first block on; each note is its frame's tag.
  const std::vector<std::pair<int32_t, int>> sent = {{0, 1},   {100, 2}, {255, 3}, {256, 4},
                                                     {300, 5}, {700, 6}, {1100, 7}};
  // Per call: the notes and their places.
  const std::vector<std::vector<std::pair<int, int>>> expected = {
      {{1, 0}, {2, 100}, {3, 255}}, {{4, 0}, {5, 44}}, {{6, 188}}, {}, {{7, 76}}, {}};
  // An effect and an instrument must hand over events alike. Frame 300 belongs to the second call
  // at 300 - 256 = 44, frame 700 to the third at 188 and frame 1100 to the fifth at 76.
  for (const bool instrument : {false, true}) {
    SCOPED_TRACE(instrument ? "instrument" : "effect");
    TPluginShape shape;
    shape.mSynth = instrument;
    shape.mFixedBlocks = true;
    TPtr<TAudioPluginDevice> pModel = MakeModel(shape);
    TPtr<TAudioPluginDspDevice> pDevice(instrument
                                            ? new TAudioPluginInstrumentDspDevice(pModel.Get())
                                            : new TAudioPluginDspDevice(pModel.Get()));
    pDevice->TDspDevice::Resume();
    std::vector<std::vector<std::pair<int, int>>> calls;
    // The hook refers to calls, which goes before the device and the plug-in do, so no block may
    // run once this turn of the loop ends.
    Plugin().mOnProcess = [&] {
      // Each call adds an entry even without events, so the empty calls keep their place in the
      // expected list.
      calls.emplace_back();
      for (const TFakeMidiEvent& event : Plugin().mSentMidi) {
        calls.back().emplace_back(event.mData1, event.mFrameOffset);
      }
      // Without this the second call of a device block would report the first call's events again.
      Plugin().mSentMidi.clear();
    };
    for (const auto& [frame, note] : sent) {
      pDevice->SendEvent({TEvent::kNoteOn, 0, note, 100, frame, true});
    }
    // Three blocks of 512 frames make the six calls of 256 that the expected list holds.
    for (int block = 0; block < 3; ++block) {
      std::vector<float> left(kDeviceBlock, 0.0f);
      std::vector<float> right(kDeviceBlock, 0.0f);
      if (instrument) {
        pDevice->ProcessSilentBlock(kDeviceBlock);
      } else {
        RunEffect(*pDevice, left, right);
      }
    }
    EXPECT_EQ(expected, calls);
    EXPECT_EQ(0, pDevice->PendingEventCount());
  }
}

TEST_F(AudioPluginDspDeviceTest, ChainsNamingPluginsWithoutAHostKeepPlaceholders) {
  // The plug-in hosts no plug-ins: its models name one and hold none.
  TPtr<TAudioPluginDevice> pModel(new TAudioPluginDevice(
      kPluginArchitectureVst, TString(u"scripted"), TString(u"Scripted"), TString(u"S"), false));
  ASSERT_EQ(nullptr, pModel->Plugin());
  // Returns an owning pointer. The casts below work on the temporary, which lives until the end of
  // its expression, and keep no pointer from it.
  const auto make = [](TAudioPluginDevice& model, TPlayerDspDeviceFactory::TDeviceType type) {
    return TPlayerDspDeviceFactory::Instance()->CreateDspDevice(&model, type);
  };
  EXPECT_NE(nullptr, dynamic_cast<TAudioPluginPlaceholderDspDevice*>(
                         make(*pModel, TPlayerDspDeviceFactory::kChainDevice).Get()));
  // An instrument gets no placeholder: without a plug-in the factory returns null for it, unlike
  // for a chain device.
  EXPECT_EQ(nullptr, make(*pModel, TPlayerDspDeviceFactory::kPluginInstrument).Get());
  // With its plug-in the factory makes the real ones.
  TPtr<TAudioPluginDevice> pLoaded = MakeModel({});
  const TPtr<TDspDevice> pEffect = make(*pLoaded, TPlayerDspDeviceFactory::kChainDevice);
  EXPECT_NE(nullptr, dynamic_cast<TAudioPluginDspDevice*>(pEffect.Get()));
  EXPECT_EQ(nullptr, dynamic_cast<TAudioPluginInstrumentDspDevice*>(pEffect.Get()));
  // The requested type decides the class, not the plug-in: this one is set up as an effect and
  // still gets an instrument device.
  EXPECT_NE(nullptr, dynamic_cast<TAudioPluginInstrumentDspDevice*>(
                         make(*pLoaded, TPlayerDspDeviceFactory::kPluginInstrument).Get()));
  // A plug-in that is not ready makes its device, and so its chain, say
  // that it cannot process.
  EXPECT_TRUE(pEffect->CanProcess());
  Plugin().SetActive(false);
  EXPECT_FALSE(pEffect->CanProcess());
}

TEST_F(AudioPluginDspDeviceTest, BlocksAndEventsRunWithoutAllocationLockOrSystemCall) {
  TPtr<TAudioPluginDevice> pEffectModel = MakeModel({.mFixedBlocks = true, .mLatency = 8});
  TPtr<TAudioPluginDspDevice> pEffect(new TAudioPluginDspDevice(pEffectModel.Get()));
  // The fake's own notes of the calls take room kept ahead.
  Plugin().mCalls.reserve(64);
  TPtr<TAudioPluginDevice> pSynthModel = MakeModel({.mSynth = true});
  TPtr<TAudioPluginInstrumentDspDevice> pSynth(
      new TAudioPluginInstrumentDspDevice(pSynthModel.Get()));
  Plugin().mCalls.reserve(64);
  // The fake's event lists grow while blocks run, so they get room ahead as well, far more than
  // the 16 events sent.
  Plugin().mPendingMidi.reserve(1024);
  Plugin().mSentMidi.reserve(1024);
  pSynth->TDspDevice::Resume();
  std::vector<float> left(kDeviceBlock, 1000.0f);
  std::vector<float> right(kDeviceBlock, -1000.0f);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedThreadRole role(kThreadRoleAudio);
    probe.Begin();
    using TEvent = TAudioPluginDspDevice::TEvent;
    for (int block = 0; block < 8; ++block) {
      // Frame 1500 is past this block, so the event waits and is played two blocks later at 1500 -
      // 1024 = 476, while the one at frame 10 is due at once. Both ways are counted.
      pSynth->SendEvent({TEvent::kNoteOn, 0, 60, 100, 1500, true});
      pSynth->SendEvent({TEvent::kNoteOff, 0, 60, 0, 10, true});
      RunEffect(*pEffect, left, right);
      // Called directly, without switching the device off, so the dry delay lines are measured in
      // the same run as normal processing.
      pEffect->ProcessBypassedBlock(left.data(), right.data(), kDeviceBlock);
      pSynth->ProcessSilentBlock(kDeviceBlock);
      pSynth->ClearOutputs();
    }
    probe.End();
  });
  ExpectCleanOnNewThread(counts);
}

}  // namespace

}  // namespace velmora
