/*
 * Runs six compatibility effects as one chain and checks that audio processing stays realtime
 * while their settings move. The test writes only to the model devices, and the chain holds the
 * DSP sides built from them. CountRealtimeRounds gets one callback that moves the models and one
 * that refills and processes a block, and ExpectRealtime judges what it returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/ChorusDspDevice.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/DistortionDspDevice.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/FlangerDspDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/LofiDspDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/PhaserDspDevice.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/RingModDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DeviceRig::TBlock;

class ModulationRealtime : public DeviceRig::DspDeviceTest {
 protected:
  void SetUp() override { VelmoraTest::InitFilterTables(); }
};

// With every parameter of the six moving, processing and taking the
// changes allocate nothing, lock nothing and make no system call.
TEST_F(ModulationRealtime, AllSixStayRealtimeWhileEverythingMoves) {
  TPtr<TDistortionDevice> distortion(new TDistortionDevice());
  TPtr<TLofiDevice> lofi(new TLofiDevice());
  TPtr<TChorusDevice> chorus(new TChorusDevice());
  TPtr<TFlangerDevice> flanger(new TFlangerDevice());
  TPtr<TPhaserDevice> phaser(new TPhaserDevice());
  TPtr<TRingModDevice> ringMod(new TRingModDevice());
  // Locals are destroyed in reverse order, so this array lets go of the DSP sides before the
  // models they were built from.
  TPtr<TDspDevice> sides[] = {
      new TDistortionDspDevice(distortion.Get()), new TLofiDspDevice(lofi.Get()),
      new TChorusDspDevice(chorus.Get()),         new TFlangerDspDevice(flanger.Get()),
      new TPhaserDspDevice(phaser.Get()),         new TRingModDspDevice(ringMod.Get())};
  for (const TPtr<TDspDevice>& pSide : sides) mChain.Add(pSide.Get());
  TFilterDevice* models[] = {distortion.Get(), lofi.Get(),   chorus.Get(),
                             flanger.Get(),    phaser.Get(), ringMod.Get()};
  const TBlock input = DspTest::RandomBlock(256, 12);
  TBlock block = input;
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      300,
      [&](int round) {
        // Each parameter somewhere in its range, a new place each round.
        for (TFilterDevice* pModel : models) {
          for (int i = 1; i < pModel->ParameterCount(); ++i) {
            TFilterDeviceParameter& parameter = *pModel->Parameter(i);
            // 37 shares no factor with 100, so in 100 rounds a parameter visits 100 different
            // places, both ends included. Round 1 with i = 2 gives 59 / 99, about 0.6 of the way
            // up.
            const float x = float((round * 37 + i * 11) % 100) / 99.0f;
            parameter.SetValue(parameter.Range().mMin +
                               x * (parameter.Range().mMax - parameter.Range().mMin));
          }
        }
        // Off in rounds 0, 5, 10 and so on. As 5 and 17 share no factor, this meets the flag
        // passed to Run in all four combinations.
        lofi->SetIsActive(round % 5 != 0);
      },
      [&](int round) {
        // Each round starts from the same noise, so output is never fed back in, and the copy
        // reuses storage the block already has.
        std::copy(input.mLeft.begin(), input.mLeft.end(), block.mLeft.begin());
        std::copy(input.mRight.begin(), input.mRight.end(), block.mRight.begin());
        mChain.Run(block, round % 17 != 0);
      }));
  for (size_t i = 0; i < block.mLeft.size(); ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i])) << i;
  }
}

}  // namespace

}  // namespace velmora
