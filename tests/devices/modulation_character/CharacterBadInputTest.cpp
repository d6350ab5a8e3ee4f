/*
 * Feeds the five character devices samples far outside the normal range, and the distortion a type
 * number it does not know. ExpectRecovers does the first for one model and DSP pair: it sets the
 * model up, runs a block with extremes mixed into noise, resets the DSP device and demands finite
 * output from a fresh block. The callers repeat this for the settings that select different
 * processing, such as shape, routing or interpolation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "CharacterTestSupport.h"
#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/CabinetSimulatorDspDevice.h"
#include "devices/modulation_character/Distortion2Device.h"
#include "devices/modulation_character/Distortion2DspDevice.h"
#include "devices/modulation_character/ExciterDevice.h"
#include "devices/modulation_character/ExciterDspDevice.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/FilterDistortionDspDevice.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "devices/modulation_character/Lofi2DspDevice.h"

namespace velmora {

namespace {

using DeviceRig::TBlock;

class CharacterBadInput : public DeviceRig::DspDeviceTest {
 protected:
  // Samples no engine should carry but a chain may: every whole-number
  // step meets them, and after a reset the device sounds finite again.
  template <typename TModel, typename TDsp>
  void ExpectRecovers(const std::function<void(TModel&)>& setUp) {
    TPtr<TModel> pModel(new TModel());
    setUp(*pModel);
    TPtr<TDsp> pDsp(new TDsp(pModel.Get()));
    mChain.Add(pDsp.Get());
    mEngine.StartPlaying();
    const float infinity = std::numeric_limits<float>::infinity();
    // 2147483648 is the first float above the int32 range, and 3e9 lies further out. Converting
    // such a value, an infinity or a NaN straight to int32 is undefined in C++, so a device has to
    // limit it first.
    const float extremes[] = {std::numeric_limits<float>::quiet_NaN(),
                              infinity,
                              -infinity,
                              1e30f,
                              -1e30f,
                              3e9f,
                              -3e9f,
                              65536.5f,
                              -65536.5f,
                              2147483648.0f};
    TBlock block = DspTest::RandomBlock(256, 21);
    // The left channel gets the extremes at 0, 3, 6 up to 27 and the right one at 1, 4, 7 up to
    // 28, so no frame has one on both sides and normal samples lie in between.
    for (size_t i = 0; i < std::size(extremes); ++i) {
      block.mLeft[3 * i] = extremes[i];
      block.mRight[3 * i + 1] = extremes[i];
    }
    mChain.Run(block);
    // The output of the bad block is not checked. What matters is that Reset clears any NaN or
    // infinity from the device's memory, since in a feedback path it would spoil every later
    // sample.
    pDsp->Reset();
    TBlock after = DspTest::RandomBlock(256, 22);
    mChain.Run(after);
    CharacterTest::ExpectFinite(after);
    // Still reached when ExpectFinite fails, because its ASSERT leaves only that helper. Without
    // the removal the next device would run behind this one.
    mChain.Chain().RemoveDevice(0);
  }
};

TEST_F(CharacterBadInput, EveryDeviceTakesExtremeSamplesAndRecovers) {
  for (int shape = 0; shape < 4; ++shape) {
    SCOPED_TRACE(shape);
    for (const bool oversample : {false, true}) {
      ExpectRecovers<TDistortion2Device, TDistortion2DspDevice>([&](TDistortion2Device& model) {
        model.mpType->SetValue(float(shape));
        model.mpDrive->SetValue(1.0f);
        model.mOversample = oversample;
      });
    }
  }
  for (const float type : {0.0f, 1.0f}) {
    ExpectRecovers<TFilterDistortionDevice, TFilterDistortionDspDevice>(
        [&](TFilterDistortionDevice& model) {
          model.mpFilterType->SetValue(type);
          model.mpDrive->SetValue(0.6f);
        });
  }
  for (const float smooth : {0.0f, 1.0f}) {
    ExpectRecovers<TLofi2Device, TLofi2DspDevice>([&](TLofi2Device& model) {
      model.mpBits->SetValue(16.0f);
      model.mpNoise->SetValue(1.0f);
      model.mpInterpolate->SetValue(smooth);
    });
  }
  // All six routings, because each order hands the extremes to a different stage first.
  for (int routing = 0; routing < 6; ++routing) {
    ExpectRecovers<TCabinetSimulatorDevice, TCabinetSimulatorDspDevice>(
        [&](TCabinetSimulatorDevice& model) {
          model.mpRouting->SetValue(float(routing));
          model.mpDistortion->SetValue(1.0f);
        });
  }
  ExpectRecovers<TExciterDevice, TExciterDspDevice>(
      [](TExciterDevice& model) { model.mpBandModes[0]->SetValue(1.0f); });
}

// A shape a document may name but that does not exist leaves the signal
// as it came.
TEST_F(CharacterBadInput, UnknownDistortionShapeLeavesTheSignalAlone) {
  // The known shapes are 0 to 3, so these lie on either side. The mix keeps its default of full
  // wet and no dry, which means the wet path itself has to pass the signal.
  for (const float type : {7.0f, -2.0f}) {
    TPtr<TDistortion2Device> pModel(new TDistortion2Device());
    pModel->mpType->SetValue(type);
    TPtr<TDistortion2DspDevice> pDsp(new TDistortion2DspDevice(pModel.Get()));
    mChain.Add(pDsp.Get());
    TBlock block = DspTest::RandomBlock(256, 23);
    // Copied before the run, because the chain writes its output into the same block.
    const TBlock input = block;
    mChain.Run(block);
    EXPECT_EQ(input.mLeft, block.mLeft) << type;
    EXPECT_EQ(input.mRight, block.mRight) << type;
    mChain.Chain().RemoveDevice(0);
  }
}

}  // namespace

}  // namespace velmora
