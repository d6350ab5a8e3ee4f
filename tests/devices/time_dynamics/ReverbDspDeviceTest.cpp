/*
 * Plays impulses and random blocks through the audio devices of both reverbs and compares the
 * output with known frame positions, a second chain or a core driven by hand. Starting values are
 * set on mpModel before Build() puts the audio device into mChain. Run overwrites the block it is
 * given, so tests that need the input afterwards copy it first. Many comparisons are exact to the
 * bit, which works because both sides go through the same operations from the same state.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/Reverb3Device.h"
#include "devices/time_dynamics/Reverb3DspDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "devices/time_dynamics/ReverbDspDevice.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

// Compares bit patterns instead of using ==, so 0.0 and -0.0 count as different and equal NaN
// patterns count as the same.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
  }
  return true;
}

// Gives -1 when the whole signal is silent, which can never equal an expected frame.
int FirstNonZero(const std::vector<float>& samples) {
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0.0f) return int(i);
  }
  return -1;
}

using ReverbDspDevice = DeviceRig::DspEffectTest<TReverbDevice, TReverbDspDevice>;

// The wet signal alone (Dry Mix 0) of one impulse into the left input,
// run through the chain in blocks of 256 (frames rounded up to a block).
TBlock ImpulseResponse(DeviceRig::TChainHarness& chain, int32_t frames) {
  // Asking for 2000 frames gives 2048. The caller sets Dry Mix to 0 beforehand; otherwise the
  // impulse itself would be found at frame 0.
  TBlock all((frames + 255) / 256 * 256);
  for (int32_t done = 0; done < all.Frames(); done += 256) {
    TBlock block(256);
    if (done == 0) block.mLeft[0] = 10000.0f;
    chain.Run(block);
    std::copy(block.mLeft.begin(), block.mLeft.end(), all.mLeft.begin() + done);
    std::copy(block.mRight.begin(), block.mRight.end(), all.mRight.begin() + done);
  }
  return all;
}

// Although the impulse enters on the left only, both networks sound, each after its own shortest
// comb: 1116 frames on the left, 1139 on the right. If the left network leaked across, the right
// side would already start at 1116.
TEST_F(ReverbDspDevice, FullWidthKeepsEachNetworkOnItsSide) {
  mpModel->mpDryMix->SetValue(0.0f);
  mpModel->mpWidth->SetValue(1.0f);
  Build();
  const TBlock response = ImpulseResponse(mChain, 2048);
  EXPECT_EQ(1116, FirstNonZero(response.mLeft));
  EXPECT_EQ(1139, FirstNonZero(response.mRight));
}

// Both sides now carry the same mix of the two networks, so the right side also starts at 1116
// instead of 1139.
TEST_F(ReverbDspDevice, ZeroWidthGivesTheSameWetSignalOnBothSides) {
  mpModel->mpDryMix->SetValue(0.0f);
  mpModel->mpWidth->SetValue(0.0f);
  Build();
  const TBlock response = ImpulseResponse(mChain, 8192);
  EXPECT_EQ(1116, FirstNonZero(response.mLeft));
  EXPECT_TRUE(SameBits(response.mLeft, response.mRight));
}

// With the largest room and no damping the slowest comb (1617 frames)
// decays by its feedback, 0.98, per pass and dominates the late tail.
TEST_F(ReverbDspDevice, LargestUndampedRoomDecaysByTheFeedbackPerLongestComb) {
  mpModel->mpDryMix->SetValue(0.0f);
  mpModel->mpRoomSize->SetValue(1.0f);
  mpModel->mpDamp->SetValue(0.0f);
  Build();
  EXPECT_FLOAT_EQ(0.98f, mpDsp->Core().RoomSize());
  // Measuring over 20 passes evens out the ripple within a single pass. The response runs for 1240
  // passes, enough for the later window, which ends at pass 1220.
  constexpr int32_t kWindow = 1617 * 20;
  const TBlock response = ImpulseResponse(mChain, 1617 * 1240);
  const auto energy = [&](int32_t start) {
    double sum = 0.0;
    for (int32_t i = start; i < start + kWindow; ++i)
      sum += double(response.mLeft[i]) * response.mLeft[i];
    return sum;
  };
  // Shorter combs make more passes in the same time and so fade sooner. Waiting 1100 passes leaves
  // the longest one in charge.
  const int32_t early = 1617 * 1100;
  // The two windows start 100 passes apart. Energy goes with the square of amplitude, so the
  // exponent takes a square root and then a hundredth root: a ratio of 0.98^200, about 0.018,
  // comes back as 0.98.
  const int32_t late = 1617 * 1200;
  // Amplitude ratio per 1617 frames from the energy's slope.
  const double perComb = std::pow(energy(late) / energy(early), 0.5 / 100.0);
  EXPECT_NEAR(0.98, perComb, 0.0005);
}

// Wet Mix acts on what enters the networks, not on what leaves them. A second chain with the same
// settings hears the same impulse but keeps its Wet Mix, and so shows how the tail should go on.
TEST_F(ReverbDspDevice, WetMixScalesNewInputAndLeavesTheTailAtItsLevel) {
  mpModel->mpDryMix->SetValue(0.0f);
  Build();
  TPtr<TReverbDevice> pOtherModel(new TReverbDevice());
  pOtherModel->mpDryMix->SetValue(0.0f);
  DeviceRig::TChainHarness other(mEngine);
  TPtr<TReverbDspDevice> pOther(new TReverbDspDevice(pOtherModel.Get()));
  other.Add(pOther.Get());
  TBlock impulse(256);
  impulse.mLeft[0] = 10000.0f;
  TBlock same = impulse;
  mChain.Run(impulse);
  other.Run(same);
  SetFromGui(*mpModel->mpSend, 0.0f);
  // 20 blocks are 5120 frames, a little over three passes of the 1617-frame comb, so sound that
  // has gone round again is compared too.
  for (int block = 0; block < 20; ++block) {
    TBlock tail(256);
    TBlock reference(256);
    mChain.Run(tail);
    other.Run(reference);
    ASSERT_TRUE(SameBits(tail.mLeft, reference.mLeft)) << block;
    ASSERT_TRUE(SameBits(tail.mRight, reference.mRight)) << block;
  }
  // New input no longer reaches the networks.
  TBlock input = RandomBlock(4096, 3);
  // With Dry Mix at 0 in both chains, a difference can only come from the wet part. 4096 frames
  // leave the second chain time to answer, since its first echo needs 1116.
  TBlock reference = input;
  mChain.Run(input);
  other.Run(reference);
  EXPECT_FALSE(SameBits(input.mLeft, reference.mLeft));
}

TEST_F(ReverbDspDevice, ResetSilencesTheNextBlocksWetPart) {
  Build();
  TBlock loud = RandomBlock(4096, 5);
  mChain.Run(loud);
  // The check covers 1024 frames, fewer than the 1116 of the shortest comb. New input cannot have
  // returned by then, so any deviation from the input would be a tail that outlived the reset.
  mpDsp->Reset();
  TBlock input = RandomBlock(1024, 6);
  TBlock block = input;
  mChain.Run(block);
  // Dry 1: the input alone until the shortest comb returns it.
  for (int32_t i = 0; i < 1024; ++i) {
    ASSERT_EQ(input.mLeft[i], block.mLeft[i]) << i;
    ASSERT_EQ(input.mRight[i], block.mRight[i]) << i;
  }
}

using Reverb3DspDevice = DeviceRig::DspEffectTest<TReverb3Device, TReverb3DspDevice>;

// The device hands the core whole numbers, cut: 30.9 sounds as 30.
TEST_F(Reverb3DspDevice, OutputEqualsTheCoreDrivenWithTheTruncatedValues) {
  const float values[] = {30.9f, 20.7f, 1234.6f, 3.5f, 0.3f, 0.8f, 0.3f, 0.6f, 0.9f};
  // Indices 1 to 9 follow the order of the device's parameter table, from Duration to Dry Mix.
  for (int i = 0; i < 9; ++i) mpModel->Parameter(i + 1)->SetValue(values[i]);
  Build();
  // Only the first three values are cut to whole numbers; the gain of 3.5 and those after it keep
  // their fractions. Decay is also handed over one lower, so 30.9 becomes 30 and then 29.
  TPtr<TOstrelVerb2> pCore(new TOstrelVerb2(44100));
  pCore->SetDecay(30 - 1);
  pCore->SetPreDelay(20);
  pCore->SetDamping(1234);
  pCore->SetLowGain(3.5f);
  pCore->SetColor(0.3f);
  pCore->SetWidth(0.8f);
  pCore->SetPanning(0.3f);
  pCore->SetWetMix(0.6f);
  pCore->SetDryMix(0.9f);
  // The device starts running with its ramps at their targets.
  for (TRampable<float>* pRamp :
       {pCore->PanLeftRamp(), pCore->PanRightRamp(), pCore->DryRamp(), pCore->WetRamp()}) {
    // Left gliding, these ramps would make the first blocks differ from the device's output.
    pRamp->Finish();
  }
  for (int block = 0; block < 8; ++block) {
    TBlock actual = RandomBlock(512, 20 + block);
    TBlock expected = actual;
    mChain.Run(actual);
    float sumLeft = 0.0f;
    float sumRight = 0.0f;
    // The two sums are required by the call but are not compared.
    pCore->Process(expected.Left(), expected.Right(), 512, &sumLeft, &sumRight);
    ASSERT_TRUE(SameBits(actual.mLeft, expected.mLeft)) << block;
    ASSERT_TRUE(SameBits(actual.mRight, expected.mRight)) << block;
  }
}

TEST_F(Reverb3DspDevice, NoWetAndFullDryReturnTheInputOnceSettled) {
  Build();
  TBlock loud = RandomBlock(2048, 4);
  mChain.Run(loud);
  SetFromGui(*mpModel->mpWetMix, 0.0f);
  SetFromGui(*mpModel->mpDryMix, 1.0f);
  // Long enough for the wet ramp to settle and the earlier reverberation
  // to die away: 20 s.
  for (int block = 0; block < 200; ++block) {
    TBlock silence(4410);
    mChain.Run(silence);
  }
  // The match must be exact, so whatever is left of the old tail has to be too small to change a
  // single sample.
  TBlock input = RandomBlock(1024, 8);
  TBlock block = input;
  mChain.Run(block);
  for (int32_t i = 0; i < 1024; ++i) {
    ASSERT_EQ(input.mLeft[i], block.mLeft[i]) << i;
    ASSERT_EQ(input.mRight[i], block.mRight[i]) << i;
  }
}

// All three reverbs with their parameters moving, in one chain.
TEST_F(ReverbDspDevice, ProcessingAndParameterChangesStayRealtime) {
  Build();
  TPtr<TReverb3Device> pModel3(new TReverb3Device());
  TPtr<TReverb3DspDevice> pReverb3(new TReverb3DspDevice(pModel3.Get()));
  mChain.Add(pReverb3.Get());
  TBlock block = RandomBlock(256, 9);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        // The cycles have different lengths, so the settings keep meeting in new combinations
        // instead of repeating as one short pattern.
        mpModel->mpRoomSize->SetValue(float(round % 7) / 7.0f);
        mpModel->mpSend->SetValue(float(round % 3) / 3.0f);
        mpModel->mpWidth->SetValue(float(round % 5) / 5.0f);
        pModel3->mpReverbTime->SetValue(float(1 + round % 99));
        pModel3->mpPreDelay->SetValue(float(round % 249));
        pModel3->mpColor->SetValue(float(round % 4) / 4.0f);
        pModel3->mpLPGain->SetValue(float(round % 36) - 18.0f);
        pModel3->mpPan->SetValue(float(round % 3) / 2.0f);
      },
      [&](int round) { mChain.Run(block, round % 13 != 0); }));
  // The same block is processed in every round, so each output becomes the next input. A NaN or a
  // runaway level would carry through to this check.
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i]));
  }
}

}  // namespace

}  // namespace velmora
