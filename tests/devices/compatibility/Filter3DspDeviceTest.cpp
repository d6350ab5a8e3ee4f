/*
 * Runs TFilter3DspDevice inside a test chain and compares its output and ramps with filters and
 * step formulas worked out directly. Parameters go into the model first, the DSP device is built
 * on that model, and later changes arrive through the GUI role and are drained to the audio side
 * before the next block runs. Settled parameters must give bit-identical audio, while moving ones
 * advance once per chunk of at most 8 frames. The remaining tests cover gliding without audio,
 * tail lengths and what a type or model change does to filter state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/Filter3DspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;
using DspTest::SameBits;

class Filter3DspDevice : public DeviceRig::DspEffectTest<TFilter3Device, TFilter3DspDevice> {
 protected:
  void SetUp() override { VelmoraTest::InitFilterTables(); }

  // The inner block ends the GUI role before the audio side drains, so the two roles never
  // overlap. After the call the DSP device has the new model and the next block can be compared.
  void SetModelFromGui(TFilter3Device::TFilterModel model) {
    {
      TScopedThreadRole role(kThreadRoleGui);
      mpModel->mModel.SetEnumValue(model);
    }
    DeviceRig::DrainAudioRole();
  }
};

// Settled: the filter of the model, designed directly with the model's
// kind and q, bit for bit.
TEST_F(Filter3DspDevice, SettledEqualsEachModelsFilterDesignedDirectly) {
  struct TCase {
    TFilter3Device::TFilterModel mModel;
    float mType;
    float mFrequency;
    float mQ;
    float mGain;
  };
  using M = TFilter3Device;
  // The gain of -200 in the last case lies below the parameter's range. The reference is designed
  // with that same number, so the device must end up with an equal filter.
  const std::vector<TCase> cases = {
      {M::kRbjBiquad, 0, 0.5f, 3.0f, -60.0f},    {M::kRbjBiquad, 2, 0.6f, 0.0f, -60.0f},
      {M::kRbjBiquad, 3, 0.4f, 9.0f, -60.0f},    {M::kRbjBiquad, 1, 0.7f, 0.5f, -24.0f},
      {M::kRbjBiquad, 4, 1.0f, 5.0f, -6.0f},     {M::kFourPole, 0, 0.5f, 7.0f, -60.0f},
      {M::kFourPole, 4, 0.3f, 3.0f, -30.0f},     {M::kFourPole, 5, 0.8f, 14.0f, -60.0f},
      {M::kButterworth4, 0, 0.5f, 0.0f, -60.0f}, {M::kButterworth4, 2, 0.55f, 4.0f, -60.0f},
      {M::kButterworth8, 5, 0.3f, 0.0f, -60.0f}, {M::kButterworth8, 3, 0.5f, 12.0f, -60.0f},
      {M::kButterworth8, 1, 0.6f, 0.0f, -60.0f}, {M::kButterworth8, 4, 0.45f, 0.0f, -200.0f},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mModel) + " type " + std::to_string(test.mType));
    // All values are set before the DSP device exists, so its ramps start at their targets. A
    // change made later would glide, and the first block could not match a fixed design.
    TPtr<TFilter3Device> model(new TFilter3Device());
    model->mModel.SetEnumValue(test.mModel);
    model->mpType->SetValue(test.mType);
    model->mpFrequency->SetValue(test.mFrequency);
    model->mpQ->SetValue(test.mQ);
    model->mpGain->SetValue(test.mGain);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TFilter3DspDevice> dsp(new TFilter3DspDevice(model.Get()));
    chain.Add(dsp.Get());

    const int32_t type = int32_t(test.mType);
    const double hz = Filter3FrequencyHz(test.mFrequency);
    const double gain = double(test.mGain);
    TRbjBiquad rbj;
    TFourPoleFilter fourPole;
    TButterworth4Filter four;
    TButterworth8Filter eight;
    const int32_t rbjKind = Filter3RbjKind(type);
    const int32_t bwKind = Filter3ButterworthKind(type);
    rbj.Design(rbjKind, hz, 44100.0, Filter3RbjQ(rbjKind, double(test.mQ)), gain);
    // This quotient is formed in float before it is widened, while the other filters get Q widened
    // first and mapped in double. Changing either order can change the last bits and fail the
    // comparison.
    fourPole.Design(Filter3FourPoleKind(type), hz, 44100.0, double(test.mQ / 14.0f), gain);
    four.Design(bwKind, hz, 44100.0, Filter3ButterworthQ(bwKind, double(test.mQ)), gain);
    eight.Design(bwKind, hz, 44100.0, Filter3ButterworthQ(bwKind, double(test.mQ)), gain);
    // Filter state carries over from round to round. A block of 100 frames is 12 chunks of 8 and
    // one of 4, whereas the reference runs it in one call, so chunking must leave no trace in the
    // sound.
    for (unsigned round = 0; round < 3; ++round) {
      TBlock block = RandomBlock(100, 40 + round);
      // The copy is taken before the run because the chain works in place.
      TBlock expected = block;
      chain.Run(block);
      switch (test.mModel) {
        case M::kRbjBiquad: rbj.ProcessStereo(expected.Left(), expected.Right(), 100); break;
        case M::kFourPole: fourPole.ProcessStereo(expected.Left(), expected.Right(), 100); break;
        case M::kButterworth4: four.ProcessStereo(expected.Left(), expected.Right(), 100); break;
        case M::kButterworth8: eight.ProcessStereo(expected.Left(), expected.Right(), 100); break;
      }
      ASSERT_TRUE(SameBits(expected.mLeft, block.mLeft)) << round;
      ASSERT_TRUE(SameBits(expected.mRight, block.mRight)) << round;
    }
    EXPECT_TRUE(dsp->RampsSettled());
  }
}

// Gliding: one design per chunk of min(8, frames left), each after the
// ramps moved one step of 8 c.
TEST_F(Filter3DspDevice, RampsStepOncePerChunk) {
  TFilter3DspDevice& dsp = Build();
  // The default inertia gives c = 1/128 per frame, so a chunk step of 8 c is 1/16.
  EXPECT_EQ(1.0f / 16.0f, dsp.mFrequency.mStep);
  SetModelFromGui(TFilter3Device::kButterworth8);
  TBlock warm = RandomBlock(32, 1);
  mChain.Run(warm);
  // Nothing moved during the warm-up, so Frequency is still at its default of 1 and the glide
  // below has a known start.
  ASSERT_EQ(1.0f, dsp.mFrequency.mCurrent);

  SetFromGui(*mpModel->mpFrequency, 0.5f);
  SetFromGui(*mpModel->mpGain, -20.0f);
  // A block of 5 frames is one chunk.
  TBlock five = RandomBlock(5, 2);
  mChain.Run(five);
  // One step from 1 towards 0.5 gives 1 - 0.5/16 = 0.96875. Gain likewise goes from -60 to -60 +
  // 40/16 = -57.5. The chunk has just 5 frames, yet the ramp moves a full step.
  const float afterOne = 1.0f + (1.0f / 16.0f) * (0.5f - 1.0f);
  EXPECT_EQ(afterOne, dsp.mFrequency.mCurrent);
  EXPECT_EQ(-60.0f + (1.0f / 16.0f) * (-20.0f + 60.0f), dsp.mGain.mCurrent);
  // 20 frames: chunks of 8, 8 and 4.
  TBlock twenty = RandomBlock(20, 3);
  mChain.Run(twenty);
  float expected = afterOne;
  // Repeats the ramp's float arithmetic step by step, since a closed formula could round
  // differently and the check is exact. Three steps lead from 0.96875 to about 0.8862.
  for (int chunk = 0; chunk < 3; ++chunk) expected = expected + (1.0f / 16.0f) * (0.5f - expected);
  EXPECT_EQ(expected, dsp.mFrequency.mCurrent);
  // The two gliding blocks make 1 + 3 = 4 designs, and the warm-up needed at least one before
  // them.
  EXPECT_EQ(dsp.mButterworth8.DesignCount() > 4, true);

  // Inertia 1/256: c = (1/2)^4 / 128 + 1/16384.
  SetFromGui(*mpModel->mpInertia, 1.0f / 256.0f);
  EXPECT_NEAR(0.00054932f, Filter3InertiaSpeed(1.0f / 256.0f), 1e-8f);
  // Per chunk this is 8 x 0.00054932 = 0.0043945, and the three ramps share it.
  EXPECT_NEAR(0.0043945f, dsp.mFrequency.mStep, 1e-7f);
  EXPECT_NEAR(0.0043945f, dsp.mGain.mStep, 1e-7f);
  EXPECT_NEAR(0.0043945f, dsp.mQ.mStepSize, 1e-7f);
  // At the top of the range the formula would give 1/128 + 1/16384, so the result is held to
  // 1/128; an inertia of 5 ends there too.
  EXPECT_EQ(1.0f / 128.0f, Filter3InertiaSpeed(1.0f / 128.0f));
  EXPECT_EQ(1.0f / 128.0f, Filter3InertiaSpeed(5.0f));
}

// A Q change glides linearly at the inertia's speed; the Q ramp counts as
// moving until its last step.
TEST_F(Filter3DspDevice, QGlidesLinearlyAndIdleProcessingGlidesWithoutAudio) {
  TFilter3DspDevice& dsp = Build();
  TBlock warm = RandomBlock(16, 1);
  mChain.Run(warm);
  EXPECT_FALSE(dsp.WantsIdleProcessing());
  SetFromGui(*mpModel->mpQ, 1.0f);
  ASSERT_TRUE(dsp.mQ.IsRamping());
  EXPECT_TRUE(dsp.WantsIdleProcessing());
  // Speed 8 x 1/256 per chunk: 32 chunks to 1.
  EXPECT_EQ(32, dsp.mQ.mRemainingSteps);
  float untouched = 3.0f;
  // A single float stands in for both channels of 64 frames, which works because idle processing
  // leaves the buffers alone. The 64 frames are 8 chunks, so 32 - 8 = 24 steps remain.
  dsp.ProcessIdle(&untouched, &untouched, 64);
  EXPECT_EQ(3.0f, untouched);
  EXPECT_EQ(24, dsp.mQ.mRemainingSteps);
  // Null buffers are accepted here for the same reason. 1000 frames are 125 chunks, far more than
  // the 24 left, so the ramp must stop exactly on its target and not run past it.
  dsp.ProcessIdle(nullptr, nullptr, 1000);
  EXPECT_FALSE(dsp.mQ.IsRamping());
  EXPECT_EQ(1.0f, dsp.mQ.mValue);
  EXPECT_FALSE(dsp.WantsIdleProcessing());
}

TEST_F(Filter3DspDevice, ATypeChangeClearsTheButterworthOfTheModelInUse) {
  mpModel->mModel.SetEnumValue(TFilter3Device::kButterworth8);
  mpModel->mpFrequency->SetValue(0.4f);
  TFilter3DspDevice& dsp = Build();
  EXPECT_EQ(2, dsp.GateMode());
  // The tail is a fifth of a second: 44100 / 5 = 8820 and 48000 / 5 = 9600 frames.
  EXPECT_EQ(8820, dsp.TailLength());
  mEngine.SetSampleRate(48000);
  EXPECT_EQ(9600, dsp.TailLength());
  // Back to 44100 before audio runs, because the fresh filter below is designed for that rate.
  mEngine.SetSampleRate(44100);

  // Fills the low-pass state with signal; without it, a cleared state and a kept one would sound
  // alike.
  TBlock loud = RandomBlock(64, 5);
  mChain.Run(loud);
  SetFromGui(*mpModel->mpType, 5.0f);
  SetModelFromGui(TFilter3Device::kButterworth8);
  // The high-pass from a cleared state: what a fresh filter gives.
  TBlock block = RandomBlock(64, 6);
  TBlock expected = block;
  mChain.Run(block);
  TButterworth8Filter fresh;
  // Type 5 is kind 1 for the Butterworth filters. Frequency did not change, so no ramp is moving
  // and one fixed design matches the whole block.
  fresh.Design(1, Filter3FrequencyHz(0.4f), 44100.0, 0.0, -60.0);
  fresh.ProcessStereo(expected.Left(), expected.Right(), 64);
  EXPECT_TRUE(SameBits(expected.mLeft, block.mLeft));

  // A model change keeps whatever the newly chosen filter held.
  SetModelFromGui(TFilter3Device::kButterworth4);
  EXPECT_EQ(TFilter3Device::kButterworth4, dsp.mModel);
}

}  // namespace

}  // namespace velmora
