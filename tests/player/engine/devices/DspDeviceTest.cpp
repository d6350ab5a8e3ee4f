#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/threads/ThreadManager.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/DspDeviceTestSupport.h"

namespace velmora {

namespace {

using DspTest::DrainAudioRole;
using DspTest::IndexIn;
using DspTest::TBlock;
using DspTest::TProbeDspDevice;
using DspTest::TProbeModel;
using EngineTest::TEngineFixture;

// One block as a chain runs it: the gate, then the wrapper when it lets
// the device through.
bool RunBlock(TDspDevice& device, bool input, int32_t frames) {
  TBlock block(frames, input ? 1.0f : 0.0f);
  if (!device.GateForMode()(&device, input)) {
    return false;
  }
  return device.ProcessBlock(block.Left(), block.Right(), frames);
}

struct TSuspendCase {
  const char* mName;
  int32_t mGateMode;
  int32_t mTailLength;
  // Silent frames of 64-frame blocks processed before the device suspends.
  int32_t mSilentFramesProcessed;
};

// After a block with input, silent 64-frame blocks until the device
// suspends: a slowly decaying effect holds on for more than two seconds
// (88200 frames at 44.1 kHz, so 1379 blocks), one with a known tail for
// more than its tail, and a stateless one stops in the gate of the first
// silent block. The next block with input wakes it with its bit-2 ramps
// snapped before it is processed.
TEST_F(TEngineFixture, DevicesSuspendAfterTheirSilenceAndWakeOnInput) {
  const TSuspendCase cases[] = {
      {"mode 1", 1, 128, 88256},
      {"mode 2 without tail", 2, 0, 88256},
      {"mode 2 with a tail of 128", 2, 128, 192},
      {"mode 0", 0, 128, 0},
  };
  ASSERT_EQ(mpEngine->SampleRate(), 44100);
  for (const TSuspendCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TProbeModel> pModel(new TProbeModel());
    TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(pModel.Get(), test.mGateMode));
    pDevice->SetTailLength(test.mTailLength);
    EXPECT_TRUE(RunBlock(*pDevice, true, 64));
    int32_t silentProcessed = 0;
    for (int block = 0; block < 2000 && pDevice->Only("suspended").empty(); ++block) {
      if (RunBlock(*pDevice, false, 64)) {
        silentProcessed += 64;
      }
    }
    EXPECT_EQ(pDevice->Only("suspended").size(), 1u);
    EXPECT_FALSE(pDevice->IsRunning());
    EXPECT_EQ(silentProcessed, test.mSilentFramesProcessed);
    // Asleep, silence costs nothing.
    EXPECT_FALSE(RunBlock(*pDevice, false, 64));
    EXPECT_EQ(pDevice->Only("suspended").size(), 1u);

    pDevice->mRamp.mTarget = 1.0f;
    pDevice->mRamp.mCurrent = 0.0f;
    pDevice->mEvents.clear();
    EXPECT_TRUE(RunBlock(*pDevice, true, 64));
    const std::vector<std::string> expected = {"waking ramp=1", "process 64 level=0.25"};
    EXPECT_EQ(pDevice->mEvents, expected);
  }
}

// Bypassing a running device stops it; active again, it runs. Bypassed, a
// device that wants it is given the bypassed processing while it runs.
TEST_F(TEngineFixture, BypassStopsAndActivationResumes) {
  TPtr<TProbeModel> pModel(new TProbeModel());
  TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(pModel.Get(), 2));
  RunBlock(*pDevice, true, 64);
  pDevice->mEvents.clear();
  pModel->SetIsActive(false);
  DrainAudioRole();
  std::vector<std::string> expected = {"active changed", "suspended", "reset", "stopped"};
  EXPECT_EQ(pDevice->mEvents, expected);
  EXPECT_FALSE(pDevice->IsRunning());
  EXPECT_FLOAT_EQ(pDevice->CpuUsage(), -1.0f);

  pDevice->mEvents.clear();
  pDevice->mWantsBypassed = true;
  EXPECT_TRUE(RunBlock(*pDevice, true, 64));
  expected = {"waking ramp=0", "bypassed 64"};
  EXPECT_EQ(pDevice->mEvents, expected);

  pDevice->mEvents.clear();
  pModel->SetIsActive(true);
  DrainAudioRole();
  EXPECT_EQ(pDevice->mEvents, std::vector<std::string>{"active changed"});
  EXPECT_TRUE(pDevice->IsRunning());
  EXPECT_GE(pDevice->CpuUsage(), 0.0f);
}

// Sets a parameter from inside the engine's sequencer loop.
class TSetParameterCommand : public TCommand {
 public:
  TSetParameterCommand(TDspDevice* device, int32_t index, float value, int32_t lineDelay)
      : mpTarget(device), mIndex(index), mValue(value), mLineDelay(lineDelay) {}
  void Execute() override { mpTarget->SetParameterNormalized(mIndex, mValue, mLineDelay); }

 private:
  TPtr<TDspDevice> mpTarget;
  int32_t mIndex;
  float mValue;
  int32_t mLineDelay;
};

struct TChangeCase {
  const char* mName;
  bool mWholeNumber;
  int32_t mSequencerOffset;
  int32_t mLineDelay;
  std::vector<std::string> mProcessed;
};

// A change made 40 frames into the sequencer loop lands at frame 32 of the
// device's block (16-frame steps); one made 15 frames in lands at once, as
// does a whole-number parameter's, even with a line delay.
TEST_F(TEngineFixture, ParameterChangesLandOnSixteenFrameSteps) {
  const TChangeCase cases[] = {
      {"40 frames in", false, 40, 0, {"process 32 level=0.25", "process 224 level=0.75"}},
      {"15 frames in", false, 15, 0, {"process 256 level=0.75"}},
      {"whole number, a line late", true, 40, 256, {"process 256 level=0.25"}},
  };
  for (const TChangeCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TProbeModel> pModel(new TProbeModel());
    TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(pModel.Get(), 2));
    pDevice->Resume();
    {
      TScopedThreadRole role(kThreadRoleAudio);
      const int32_t index =
          IndexIn(*pModel, test.mWholeNumber ? pModel->mpSteps.Get() : pModel->mpLevel.Get());
      TPtr<TCommand> pCommand(
          new TSetParameterCommand(pDevice.Get(), index, 0.75f, test.mLineDelay));
      mpEngine->SendCommand(pCommand.Get(), test.mSequencerOffset);
    }
    RenderBlock(256);
    if (test.mWholeNumber) {
      EXPECT_GT(pModel->mpSteps->Value(), 7.0f);
    }
    TBlock block(256, 1.0f);
    pDevice->ProcessBlock(block.Left(), block.Right(), 256);
    EXPECT_EQ(pDevice->Only("process"), test.mProcessed);
  }
}

class TMarkCommand : public TCommand {
 public:
  explicit TMarkCommand(TProbeDspDevice* device) : mpProbe(device) {}
  void Execute() override { mpProbe->mEvents.push_back("command"); }

 private:
  TProbeDspDevice* mpProbe;
};

// A command due at frame 100 of a 256-frame block cuts it into 100 and 156
// frames and runs between them.
TEST(DspDevice, ACommandCutsTheBlockAtItsFrame) {
  TPtr<TProbeModel> pModel(new TProbeModel());
  TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(pModel.Get(), 1));
  pDevice->Resume();
  pDevice->mEvents.clear();
  TPtr<TCommand> pCommand(new TMarkCommand(pDevice.Get()));
  pDevice->ScheduleCommand(pCommand.Get(), 112);
  TBlock first(12, 1.0f);
  pDevice->ProcessBlock(first.Left(), first.Right(), 12);
  TBlock block(256, 1.0f);
  pDevice->ProcessBlock(block.Left(), block.Right(), 256);
  const std::vector<std::string> expected = {"process 12 level=0.25", "process 100 level=0.25",
                                             "command", "process 156 level=0.25"};
  EXPECT_EQ(pDevice->mEvents, expected);
}

// A meta device (mode 3) is processed only while a command is pending, and
// a stopped device drops the commands it had pending.
TEST(DspDevice, MetaGateFollowsPendingCommandsAndDetachDropsThem) {
  TPtr<TProbeModel> pModel(new TProbeModel());
  TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(pModel.Get(), 3));
  EXPECT_FALSE(pDevice->GateForMode()(pDevice.Get(), true));
  TPtr<TCommand> pCommand(new TMarkCommand(pDevice.Get()));
  pDevice->ScheduleCommand(pCommand.Get(), 32);
  EXPECT_TRUE(pDevice->GateForMode()(pDevice.Get(), false));
  pDevice->Detach();
  EXPECT_FALSE(pDevice->GateForMode()(pDevice.Get(), false));
  EXPECT_EQ(pDevice->FramesUntilNextCommand(), -1);
  EXPECT_TRUE(pDevice->Only("command").empty());
}

// Auto-suspend off: the device runs whatever comes in, and the switch
// resumes it at once.
TEST(DspDevice, WithoutAutoSuspendADeviceKeepsRunning) {
  TPtr<TProbeModel> pModel(new TProbeModel());
  TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(pModel.Get(), 0));
  pDevice->SetAutoSuspend(false);
  EXPECT_TRUE(pDevice->IsRunning());
  for (int block = 0; block < 4; ++block) {
    EXPECT_TRUE(RunBlock(*pDevice, false, 64));
  }
  EXPECT_TRUE(pDevice->Only("suspended").empty());
}

// The index setters ignore indices outside the device's parameters; the
// lookup by a parameter's own index finds it.
TEST(DspDevice, IndexSettersIgnoreIndicesOutsideTheParameters) {
  TPtr<TProbeModel> pModel(new TProbeModel());
  TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(pModel.Get(), 2));
  const int32_t count = pDevice->ParameterCount();
  for (int32_t index : {-1, count, count + 50}) {
    pDevice->SetParameterValue(index, 0.5f);
    pDevice->SetParameterNormalized(index, 0.5f, 0);
    pDevice->SetParameterPatternValue(index, 128, 0);
  }
  EXPECT_FLOAT_EQ(pModel->mpLevel->Value(), 0.25f);
  EXPECT_EQ(pDevice->ParameterByIndex(pModel->mpLevel->ParameterIndex()), pModel->mpLevel.Get());
  EXPECT_EQ(pDevice->ParameterByIndex(99), nullptr);
  pDevice->SetParameterValue(IndexIn(*pModel, pModel->mpLevel.Get()), 0.5f);
  EXPECT_FLOAT_EQ(pModel->mpLevel->Value(), 0.5f);
}

}  // namespace

}  // namespace velmora
