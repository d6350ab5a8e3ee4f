#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "model/devices/TrackMixerDevice.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

namespace {

using DspTest::DrainAudioRole;
using DspTest::TBlock;
using EngineTest::TDriverFixture;
using EngineTest::TEngineFixture;

struct TPanCase {
  float mPan;
  float mLeft;
  float mRight;
};

// The centre is unity on both sides, exactly; a hard pan gives sqrt(2) on
// one side and nothing on the other.
TEST(TrackMixerDspDevice, PanLawGivesUnityInTheCentreAndRootTwoAtTheSides) {
  const TPanCase cases[] = {{0.5f, 1.0f, 1.0f}, {0.0f, 1.4142135f, 0.0f}, {1.0f, 0.0f, 1.4142135f}};
  for (const TPanCase& test : cases) {
    SCOPED_TRACE(test.mPan);
    TPtr<TTrackMixerDevice> pModel(new TTrackMixerDevice());
    pModel->mpPanning->SetValue(test.mPan);
    TPtr<TPlayerTrackMixerDspDevice> pMixer(new TPlayerTrackMixerDspDevice(pModel.Get()));
    TBlock block(16, 1.0f);
    pMixer->Process(block.Left(), block.Right(), 16);
    EXPECT_EQ(block.mLeft, std::vector<float>(16, test.mLeft));
    EXPECT_EQ(block.mRight, std::vector<float>(16, test.mRight));
  }
}

// With smoothing, a volume change moves by 1/256 of the remaining distance
// per sample; without, it applies within the block.
TEST_F(TEngineFixture, VolumeChangesRampOnlyWithSmoothing) {
  TPtr<TTrackMixerDevice> pModel(new TTrackMixerDevice());
  TPtr<TPlayerTrackMixerDspDevice> pMixer(new TPlayerTrackMixerDspDevice(pModel.Get()));
  pModel->mpVolume->SetValue(0.0f);
  DrainAudioRole();
  TBlock block(4, 1.0f);
  pMixer->Process(block.Left(), block.Right(), 4);
  float expected = 1.0f;
  for (int32_t i = 0; i < 4; ++i) {
    expected = expected + 0.00390625f * (0.0f - expected);
    EXPECT_EQ(block.mLeft[size_t(i)], expected);
  }

  pModel->mSmoothParameterChanges = false;
  DrainAudioRole();
  EXPECT_EQ(pMixer->mVolume.mCurrent, 0.0f);
  pModel->mpVolume->SetValue(0.5f);
  DrainAudioRole();
  TBlock next(4, 1.0f);
  pMixer->Process(next.Left(), next.Right(), 4);
  EXPECT_EQ(next.mLeft, std::vector<float>(4, 0.5f));
}

// Width 0 leaves the block bit for bit; a width spreads it, the left side's
// highs turned over, and stays finite.
TEST(TrackMixerDspDevice, WidthZeroLeavesTheBlockBitExact) {
  TPtr<TTrackMixerDevice> pModel(new TTrackMixerDevice());
  pModel->mpSurround->SetValue(0.0f);
  TPtr<TPlayerTrackMixerDspDevice> pMixer(new TPlayerTrackMixerDspDevice(pModel.Get()));
  TBlock block = DspTest::RandomBlock(256, 7);
  const TBlock original = block;
  pMixer->Process(block.Left(), block.Right(), 256);
  EXPECT_EQ(block.mLeft, original.mLeft);
  EXPECT_EQ(block.mRight, original.mRight);

  pModel->mpSurround->SetValue(100.0f);
  TPtr<TPlayerTrackMixerDspDevice> pWide(new TPlayerTrackMixerDspDevice(pModel.Get()));
  EXPECT_EQ(pWide->mWidth, 100);
  pWide->Process(block.Left(), block.Right(), 256);
  EXPECT_NE(block.mLeft, original.mLeft);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i]));
  }
}

// Track mixers apply the song's headroom, the master's mixer does not; a
// send track's mixer divides what is sent in by it, so it counts once.
TEST(TrackMixerDspDevice, HeadroomCountsOnceForTracksAndNotForTheMaster) {
  DspTest::TFakeDspSong song;
  song.mHeadroom = 0.5f;
  TPtr<TPlayerDspDeviceChain> pChain(new TPlayerDspDeviceChain(&song, 0, nullptr));
  TPtr<TSendTrackMixerDevice> pModel(new TSendTrackMixerDevice());
  TPtr<TPlayerSendTrackMixerDspDevice> pMixer(new TPlayerSendTrackMixerDspDevice(pModel.Get()));
  pChain->InsertDevice(pMixer.Get(), 0);
  TBlock source(4, 1.0f);
  pMixer->AddInput(source.Left(), source.Right(), 4, 2, 1.0f, 1.0f, 0.5f);
  EXPECT_TRUE(pMixer->HasAnyInput());
  TBlock block(8);
  pMixer->TakeInput(block.Left(), block.Right(), 8);
  EXPECT_FALSE(pMixer->HasAnyInput());
  EXPECT_EQ(block.mLeft, (std::vector<float>{0, 0, 2, 2, 2, 2, 0, 0}));
  EXPECT_EQ(block.mRight, (std::vector<float>{0, 0, 1, 1, 1, 1, 0, 0}));
  pMixer->Process(block.Left(), block.Right(), 8);
  EXPECT_EQ(block.mLeft, (std::vector<float>{0, 0, 1, 1, 1, 1, 0, 0}));
  // Taken once: the next block has no input.
  TBlock empty(8);
  pMixer->TakeInput(empty.Left(), empty.Right(), 8);
  EXPECT_EQ(empty.mLeft, std::vector<float>(8, 0.0f));

  TPtr<TPlayerDspDeviceChain> pMasterChain(new TPlayerDspDeviceChain(&song, 1, nullptr));
  TPtr<TMasterTrackMixerDevice> pMasterModel(new TMasterTrackMixerDevice());
  TPtr<TPlayerMasterTrackMixerDspDevice> pMaster(
      new TPlayerMasterTrackMixerDspDevice(pMasterModel.Get()));
  pMasterChain->InsertDevice(pMaster.Get(), 0);
  TBlock unity(4, 1.0f);
  pMaster->Process(unity.Left(), unity.Right(), 4);
  EXPECT_EQ(unity.mLeft, std::vector<float>(4, 1.0f));
  pChain->DetachDevices();
  pMasterChain->DetachDevices();
}

// The chain names its master mixer only while that mixer comes first,
// through every insertion, swap and removal.
TEST(TrackMixerDspDevice, TheChainFollowsWhetherItsFirstDeviceIsTheMastersMixer) {
  DspTest::TFakeDspSong song;
  TPtr<TPlayerDspDeviceChain> pChain(new TPlayerDspDeviceChain(&song, 1, nullptr));
  TPtr<TMasterTrackMixerDevice> pMasterModel(new TMasterTrackMixerDevice());
  TPtr<TPlayerMasterTrackMixerDspDevice> pMaster(
      new TPlayerMasterTrackMixerDspDevice(pMasterModel.Get()));
  TPtr<TSendTrackMixerDevice> pSendModel(new TSendTrackMixerDevice());
  TPtr<TPlayerSendTrackMixerDspDevice> pSend(new TPlayerSendTrackMixerDspDevice(pSendModel.Get()));
  enum class TEdit { kInsertMaster, kInsertSendFirst, kSwap, kRemoveFirst };
  const struct {
    TEdit mEdit;
    bool mMasterFirst;
  } steps[] = {
      {TEdit::kInsertMaster, true}, {TEdit::kInsertSendFirst, false}, {TEdit::kSwap, true},
      {TEdit::kSwap, false},        {TEdit::kRemoveFirst, true},      {TEdit::kRemoveFirst, false},
  };
  EXPECT_EQ(pChain->MasterMixer(), nullptr);
  int step = 0;
  for (const auto& s : steps) {
    switch (s.mEdit) {
      case TEdit::kInsertMaster: pChain->InsertDevice(pMaster.Get(), 0); break;
      case TEdit::kInsertSendFirst: pChain->InsertDevice(pSend.Get(), 0); break;
      case TEdit::kSwap: pChain->SwapDevices(0, 1); break;
      case TEdit::kRemoveFirst: pChain->RemoveDevice(0); break;
    }
    EXPECT_EQ(pChain->MasterMixer(), s.mMasterFirst ? pMaster.Get() : nullptr) << step;
    ++step;
  }
  pChain->DetachDevices();
}

double SoftClipped(double x) {
  const double c = 32767.0;
  const double k = 27851.95;
  return c - (c - k) * (c - k) / (c - 2.0 * k + x);
}

struct TMasterCase {
  const char* mName;
  bool mAutoGain;
  bool mSoftClipping;
  float mFirst;
  float mSecond;
  float mPostVolume;
};

// A master sample of 40000 with automatic gain and unity gains: the post
// volume becomes 32767/40000 in the model, that sample is clipped (hard to
// 32767, soft from 40000) and the following ones are attenuated.
TEST_F(TEngineFixture, TheMasterStageReducesGainAndClips) {
  const float reduced = 32767.0f / 40000.0f;
  const TMasterCase cases[] = {
      {"automatic gain, hard clip", true, false, 32767.0f, 10000.0f * reduced, reduced},
      {"automatic gain, soft clip", true, true, float(SoftClipped(40000.0)), 10000.0f * reduced,
       reduced},
      {"hard clip", false, false, 32767.0f, 10000.0f, 1.0f},
      {"soft clip", false, true, float(SoftClipped(40000.0)), 10000.0f, 1.0f},
  };
  mpEngine->SetNumOutputs(2);
  for (const TMasterCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TMasterTrackMixerDevice> pModel(new TMasterTrackMixerDevice());
    pModel->mAutoGain = test.mAutoGain;
    pModel->mSoftClipping = test.mSoftClipping;
    pModel->mAutoDcCorrection = false;
    TPtr<TPlayerMasterTrackMixerDspDevice> pMaster(
        new TPlayerMasterTrackMixerDspDevice(pModel.Get()));
    ASSERT_EQ(pMaster->OutputStageCount(), 2);
    ASSERT_TRUE(pMaster->LimitsOutput());
    TBlock block(2);
    block.mLeft = {40000.0f, 10000.0f};
    // Without automatic gain the right side shows the negative clip.
    block.mRight = {test.mAutoGain ? 0.0f : -40000.0f, 0.0f};
    pMaster->ProcessOutput(block.Left(), block.Right(), 2, 0);
    EXPECT_FLOAT_EQ(block.mLeft[0], test.mFirst);
    if (!test.mAutoGain) {
      EXPECT_FLOAT_EQ(block.mRight[0], test.mSoftClipping ? -test.mFirst : -32768.0f);
    }
    EXPECT_FLOAT_EQ(block.mLeft[1], test.mSecond);
    EXPECT_FLOAT_EQ(pModel->mpPostVolume->Value(), test.mPostVolume);
    EXPECT_FLOAT_EQ(pModel->LeftPeak(), test.mAutoGain ? 32767.0f : 40000.0f);
  }
  EXPECT_NEAR(SoftClipped(40000.0), 31351.0, 1.0);
  TSoftClipper clipper;
  EXPECT_DOUBLE_EQ(clipper.Clip(27851.95), 27851.95);
  EXPECT_LT(clipper.Clip(1e9), 32767.0);
}

// With the host-slave driver, the host limits the output: the master's
// stage neither clips nor meters.
TEST_F(TDriverFixture, TheMasterLeavesLimitingToTheHost) {
  TPtr<TMasterTrackMixerDevice> pModel(new TMasterTrackMixerDevice());
  pModel->mAutoGain = true;
  TPtr<TPlayerMasterTrackMixerDspDevice> pMaster(
      new TPlayerMasterTrackMixerDspDevice(pModel.Get()));
  EXPECT_FALSE(pMaster->LimitsOutput());
  TBlock block(2, 40000.0f);
  pMaster->ProcessOutput(block.Left(), block.Right(), 2, 0);
  EXPECT_EQ(block.mLeft, std::vector<float>(2, 40000.0f));
  EXPECT_EQ(pModel->LeftPeak(), 0.0f);
  EXPECT_FLOAT_EQ(pModel->mpPostVolume->Value(), 1.0f);
}

struct TSilenceCase {
  const char* mName;
  float mVolume;
  float mPanning;
  // Where the volume ramps to; the volume itself when it rests.
  float mTarget;
  bool mDcCorrection;
  bool mKeeps;
};

// The stage says a block of +0.0 stayed so only when it did, and says it
// for settled gains without DC correction, so the mixer skips the look.
TEST_F(TDriverFixture, TheMasterStageTellsWhenClearedZerosStayCleared) {
  const TSilenceCase cases[] = {
      {"unity", 1.0f, 0.5f, 1.0f, false, true},
      {"half volume", 0.5f, 0.5f, 0.5f, false, true},
      {"muted", 0.0f, 0.5f, 0.0f, false, true},
      {"hard left", 1.0f, 0.0f, 1.0f, false, true},
      {"negative volume", -0.5f, 0.5f, -0.5f, false, false},
      {"infinite volume", INFINITY, 0.5f, INFINITY, false, false},
      {"volume ramping", 1.0f, 0.5f, 0.25f, false, false},
      {"volume ramping up to unity", 0.25f, 0.5f, 1.0f, false, false},
      {"DC correction", 1.0f, 0.5f, 1.0f, true, false},
  };
  for (const TSilenceCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TMasterTrackMixerDevice> pModel(new TMasterTrackMixerDevice());
    pModel->mAutoDcCorrection = test.mDcCorrection;
    TPtr<TPlayerMasterTrackMixerDspDevice> pMaster(
        new TPlayerMasterTrackMixerDspDevice(pModel.Get()));
    ASSERT_FALSE(pMaster->LimitsOutput());
    ASSERT_GT(pMaster->OutputStageCount(), 0);
    pMaster->mPostVolume.SetCurrentAndTarget(test.mVolume);
    pMaster->mPostPanning.SetPanningImmediately(test.mPanning);
    pMaster->mPostVolume.SetTarget(test.mTarget);
    TBlock block(8, 0.0f);
    const bool kept = pMaster->ProcessOutput(block.Left(), block.Right(), 8, 0);
    EXPECT_EQ(kept, test.mKeeps);
    // A finite ramp moves on also through a silent block.
    if (std::isfinite(test.mVolume)) {
      EXPECT_EQ(pMaster->mPostVolume.mCurrent != test.mVolume, test.mTarget != test.mVolume);
    }
    if (kept) {
      for (const std::vector<float>* pSide : {&block.mLeft, &block.mRight}) {
        for (const float value : *pSide) {
          EXPECT_EQ(std::bit_cast<uint32_t>(value), 0u);
        }
      }
    }
  }
}

}  // namespace

}  // namespace velmora
