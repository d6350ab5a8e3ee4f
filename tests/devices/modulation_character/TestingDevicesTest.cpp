/*
 * Tests two devices, each as a model and as an audio processor: a delay that can report its time
 * as latency, and a host that turns the controls of a Faust program into parameters. The model
 * tests check names, ranges and displayed text. The audio tests put a device into a chain, run
 * random stereo blocks through it in place and compare samples exactly. Edits go through
 * SetFromGui once a device sits in a chain, and straight to SetValue before that or inside the
 * realtime rounds. The last test runs both devices in one chain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/modulation_character/CharacterTestSupport.h"
#include "devices/modulation_character/FaustDevice.h"
#include "devices/modulation_character/FaustDspDevice.h"
#include "devices/modulation_character/PdcTestDelayDevice.h"
#include "devices/modulation_character/PdcTestDelayDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "devices/support/EffectDeviceTestSupport.h"

namespace velmora {

namespace {

using CharacterTest::TBangCounter;
using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// ---- PDC Test Delay

using PdcTestDelayDevice = EffectDeviceTest<TPdcTestDelayDevice>;

TEST_F(PdcTestDelayDevice, ParametersAsTheTableGivesThem) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TPdcTestDelayDevice::ClassDisplayName(),
                                 "PdcTestDelayDevice");
  VelmoraTest::ExpectEffectParameters(
      *mpDevice, {{"Latency", "DelayInMs", 0.0f, 1000.0f, 200.0f, VelmoraTest::kContinuous, 0,
                   VelmoraTest::kDevice, "200.000 ms"},
                  {"Report", "ReportLatency", 0.0f, 1.0f, 1.0f, TFilterDeviceParameter::kSwitch, 0,
                   VelmoraTest::kDevice, "On"}});
  VelmoraTest::ExpectParametersRoundTrip<TPdcTestDelayDevice>({12.5f, 0.0f});
}

using PdcTestDelayDspDevice = DeviceRig::DspEffectTest<TPdcTestDelayDevice, TPdcTestDelayDspDevice>;

// Output frame i is input frame i - frames once the new lines faded in.
void ExpectDelayedBy(DeviceRig::TChainHarness& chain, int32_t frames) {
  // The 2048 extra frames leave 2016 to compare after the skipped 32, whatever the delay: with
  // 8820 the block has 10868 frames and the loop covers 8852 to 10867.
  const TBlock input = RandomBlock(frames + 2048, 71);
  TBlock block = input;
  chain.Run(block);
  for (int32_t i = frames + 32; i < block.Frames(); ++i) {
    ASSERT_EQ(input.mLeft[size_t(i - frames)], block.mLeft[size_t(i)]) << i;
    ASSERT_EQ(input.mRight[size_t(i - frames)], block.mRight[size_t(i)]) << i;
  }
}

TEST_F(PdcTestDelayDspDevice, DelaysByTheSetTimeAndReportsItWhenAsked) {
  // mFrames is the delay heard and mLatency the one reported; they part only when the report is
  // off. A bypassed device still delays and reports, so its expected numbers stay at 8820.
  struct TCase {
    const char* mName;
    int32_t mRate;
    float mMs;
    float mReport;
    bool mActive;
    int32_t mFrames;
    int32_t mLatency;
  };
  // Milliseconds become frames by rounding to the nearest: 0.0114 ms at 44100 Hz is 0.503 frames
  // and gives 1, 0.01 ms is 0.441 and gives 0.
  const TCase cases[] = {
      {"defaults", 44100, 200.0f, 1.0f, true, 8820, 8820},
      {"not reported", 44100, 200.0f, 0.0f, true, 8820, 0},
      {"bypassed", 44100, 200.0f, 1.0f, false, 8820, 8820},
      {"half a frame and more", 44100, 0.0114f, 1.0f, true, 1, 1},
      {"less than half a frame", 44100, 0.01f, 1.0f, true, 0, 0},
      {"48 kHz", 48000, 200.0f, 1.0f, true, 9600, 9600},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mEngine.SetSampleRate(test.mRate);
    TPtr<TPdcTestDelayDevice> pModel(new TPdcTestDelayDevice());
    pModel->mpDelayInMs->SetValue(test.mMs);
    pModel->mpReportLatency->SetValue(test.mReport);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TPdcTestDelayDspDevice> pDevice(new TPdcTestDelayDspDevice(pModel.Get()));
    chain.Add(pDevice.Get());
    if (!test.mActive) SetFromGui(*pModel->IsActiveParameter(), 0.0f);
    EXPECT_EQ(test.mLatency, pDevice->Latency());
    EXPECT_EQ(test.mFrames > 0, pDevice->Delays());
    ExpectDelayedBy(chain, test.mFrames);
    // A failed ASSERT inside ExpectDelayedBy leaves only that function, so the rate is put back
    // even then; the last case would otherwise leave the engine at 48000.
    mEngine.SetSampleRate(44100);
  }
}

TEST_F(PdcTestDelayDspDevice, EachChangeTellsTheEngineAndARateChangeResizes) {
  TPdcTestDelayDspDevice& device = Build();
  TBangCounter latency;
  device.IoObservable().AddObserver(&latency, &TBangCounter::Heard);
  SetFromGui(*mpModel->mpReportLatency, 0.0f);
  EXPECT_EQ(1, latency.mCount);
  EXPECT_EQ(0, device.Latency());
  SetFromGui(*mpModel->mpReportLatency, 1.0f);
  SetFromGui(*mpModel->mpDelayInMs, 100.0f);
  EXPECT_EQ(3, latency.mCount);
  EXPECT_EQ(4410, device.Latency());
  SetFromGui(*mpModel->mpDelayInMs, 0.01f);
  EXPECT_EQ(4, latency.mCount);
  EXPECT_FALSE(device.Delays());
  EXPECT_EQ(0, device.Latency());
  SetFromGui(*mpModel->mpDelayInMs, 200.0f);
  // No parameter moves here: 200 ms were 8820 frames and become 9600 by the new rate alone.
  mEngine.SetSampleRate(48000);
  EXPECT_EQ(9600, device.Latency());
  ExpectDelayedBy(mChain, 9600);
  mEngine.SetSampleRate(44100);
  // The counter lives on this test's stack, while the device is only referenced here, so the
  // observer has to go before the counter does.
  device.IoObservable().RemoveObserver(&latency, &TBangCounter::Heard);
}

// ---- Faust TestBench

// A program of the test: a ranged control after a "unit" metadata item,
// then a push control, and outputs that double the first input.
class TFaustTestProgram : public Faust::dsp {
 public:
  explicit TFaustTestProgram(int outputs) : mOutputs(outputs) {}

  int InputCount() override { return 2; }
  int OutputCount() override { return mOutputs; }
  void DescribeControls(Faust::UI* ui) override {
    ui->OpenVerticalBox("test");
    // The unit is tied to the slider by the zone's address, so both calls must pass &mFrequency.
    ui->Declare(&mFrequency, "unit", "Hz");
    ui->AddHorizontalSlider("Frequency", &mFrequency, 440.0f, 20.0f, 20000.0f, 1.0f);
    ui->AddButton("Trigger", &mTrigger);
    ui->CloseBox();
  }
  void Init(int sampleRate) override { mRate = sampleRate; }
  void Compute(int frames, float** inputs, float** outputs) override {
    // Output c reads input c, so mOutputs may be at most 2. The gains differ, 2 for the first
    // output and 3 for the second, so swapped or copied channels show in the samples.
    for (int c = 0; c < mOutputs; ++c) {
      for (int i = 0; i < frames; ++i) outputs[c][i] = inputs[c][i] * float(c + 2);
    }
  }

  // Both zones start away from the controls' start values, 440 and 0, so a test can tell that the
  // host wrote them.
  float mFrequency = 0.0f;
  float mTrigger = 5.0f;
  int mRate = 0;

 private:
  int mOutputs;
};

using FaustDevice = EffectDeviceTest<TFaustDevice>;

TEST_F(FaustDevice, TheCompiledInProgramGivesNoParametersButIsActive) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TFaustDevice::ClassDisplayName(), "FaustDevice");
  EXPECT_EQ(1, mpDevice->ParameterCount());
  EXPECT_EQ(0, mpDevice->ControlParameterCount());
}

TEST_F(FaustDevice, AProgramsControlsBecomeParameters) {
  // The device takes the bare pointer and the test never deletes it; it is kept to read the zones
  // while the device lives.
  auto* pProgram = new TFaustTestProgram(2);
  TPtr<TFaustDevice> pDevice(new TFaustDevice(pProgram));
  ASSERT_EQ(2, pDevice->ControlParameterCount());
  // The identifiers count positions and ignore the labels; a control without unit metadata shows
  // "%".
  VelmoraTest::ExpectEffectParameters(
      *pDevice, {{"Frequency", "Param1", 20.0f, 20000.0f, 440.0f, VelmoraTest::kContinuous, 0,
                  VelmoraTest::kMixerAndDevice, "440.000 Hz"},
                 {"Trigger", "Param2", 0.0f, 0.0f, 0.0f, VelmoraTest::kContinuous, 0,
                  VelmoraTest::kMixerAndDevice, "0.000 %"}});
  const TFilterDeviceParameter& frequency = *pDevice->ControlParameter(0);
  EXPECT_EQ("Hz", Utf8(frequency.ValueConverter()->Unit()));
  EXPECT_FLOAT_EQ(0.01f, frequency.ValueConverter()->SmallStep());
  EXPECT_FLOAT_EQ(1.0f, frequency.ValueConverter()->LargeStep());
  EXPECT_EQ(440.0f, pProgram->mFrequency);
  EXPECT_EQ(0.0f, pProgram->mTrigger);
  EXPECT_EQ("440", Utf8(pDevice->Interface().Controls()[0]->ValueText()));
  pDevice->SetControlValue(0, 1000.0f);
  EXPECT_EQ(1000.0f, pProgram->mFrequency);
  // The push control's range is empty: every value has one place.
  TFilterDeviceParameter& trigger = *pDevice->ControlParameter(1);
  EXPECT_EQ("%", Utf8(trigger.ValueConverter()->Unit()));
  EXPECT_EQ(0.0f, trigger.NormalizedValue());
  EXPECT_EQ(0, trigger.PatternValue());
  // The text is accepted, but 50 ends at 0, the only value in the range.
  EXPECT_TRUE(trigger.SetValueFromText(Text("50")));
  EXPECT_EQ(0.0f, trigger.Value());
}

using FaustDspDevice = DeviceRig::DspEffectTest<TFaustDevice, TFaustDspDevice>;

TEST_F(FaustDspDevice, TheCompiledInProgramSilencesWhileActiveAndPassesWhileBypassed) {
  Build();
  TBlock block = RandomBlock(1024, 81);
  mChain.Run(block);
  for (int32_t i = 0; i < 1024; ++i) {
    ASSERT_EQ(0.0f, block.mLeft[size_t(i)]) << i;
    ASSERT_EQ(0.0f, block.mRight[size_t(i)]) << i;
  }
  SetFromGui(*mpModel->IsActiveParameter(), 0.0f);
  const TBlock input = RandomBlock(1024, 82);
  TBlock bypassed = input;
  mChain.Run(bypassed);
  // Whole blocks are compared, so the bypass must hold from the first frame, without a fade.
  EXPECT_EQ(input.mLeft, bypassed.mLeft);
  EXPECT_EQ(input.mRight, bypassed.mRight);
}

// Two outputs feed their channels, one feeds both, none leaves the input;
// the program sees the rate and the parameter's changes in its zone.
TEST_F(FaustDspDevice, OutputsFeedTheChannelsAndParametersTheZones) {
  for (const int outputs : {2, 1, 0}) {
    SCOPED_TRACE(outputs);
    auto* pProgram = new TFaustTestProgram(outputs);
    TPtr<TFaustDevice> pModel(new TFaustDevice(pProgram));
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TFaustDspDevice> pDevice(new TFaustDspDevice(pModel.Get()));
    chain.Add(pDevice.Get());
    EXPECT_EQ(44100, pProgram->mRate);
    SetFromGui(*pModel->ControlParameter(0), 20.0f);
    EXPECT_EQ(20.0f, pProgram->mFrequency);
    const TBlock input = RandomBlock(700, 83);
    TBlock block = input;
    chain.Run(block);
    for (int32_t i = 0; i < 700; ++i) {
      const float left = input.mLeft[size_t(i)];
      const float right = input.mRight[size_t(i)];
      // The program works at a full scale of 1 and the chain at 32767: a sample of 1000 goes in as
      // about 0.0305, is doubled to 0.0610 and returns as about 2000. The order of the
      // multiplications matters, because another one could round differently and break the exact
      // comparison.
      const float fullScaleLeft = left * 3.0518509e-5f;
      const float fullScaleRight = right * 3.0518509e-5f;
      const float expectedLeft = outputs == 0 ? left : fullScaleLeft * 2.0f * 32767.0f;
      const float expectedRight = outputs == 0   ? right
                                  : outputs == 1 ? fullScaleLeft * 2.0f * 32767.0f
                                                 : fullScaleRight * 3.0f * 32767.0f;
      ASSERT_EQ(expectedLeft, block.mLeft[size_t(i)]) << i;
      ASSERT_EQ(expectedRight, block.mRight[size_t(i)]) << i;
    }
  }
}

// ---- both

TEST_F(PdcTestDelayDspDevice, TestingDevicesStayRealtimeWithParametersMoving) {
  Build();
  auto* pProgram = new TFaustTestProgram(2);
  TPtr<TFaustDevice> pFaust(new TFaustDevice(pProgram));
  mChain.Add(new TFaustDspDevice(pFaust.Get()));
  TBlock block = RandomBlock(256, 91);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        // From none to the longest: the lines were sized for all of them.
        const float delays[] = {200.0f, 0.0f, 1000.0f, 3.0f, 0.01f, 740.5f};
        // The added 0 to 49 ms give the table entries new times on later visits; only round 100,
        // with 0.01 ms, falls below half a frame.
        mpModel->mpDelayInMs->SetValue(delays[round % 6] + float(round % 50));
        mpModel->mpReportLatency->SetValue(float(round % 2));
        // Seven shares no factor with the six delays, so the bypass meets each of them.
        mpModel->SetIsActive(round % 7 != 0);
        pFaust->ControlParameter(0)->SetValue(20.0f + float(round));
        pFaust->ControlParameter(1)->SetValue(0.0f);
      },
      [&](int round) { mChain.Run(block, round % 13 != 0); }));
  // The block is not refilled between rounds, so each round's output was the next one's input.
  CharacterTest::ExpectFinite(block);
}

}  // namespace

}  // namespace velmora
