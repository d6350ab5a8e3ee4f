#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/registry/meta/HydraDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/CurveTables.h"
#include "model/devices/TrackMixerDevice.h"
#include "player/engine/EngineTestSupport.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DspTest::IndexIn;
using DspTest::TBlock;

// Runs the test's work inside the engine's sequencer loop (each sub-chunk)
// or render loop (each render chunk), where the engine's phase is theirs.
class TPhaseHook : public TSequencerProbe {
 public:
  void SubChunk(int32_t offset, int32_t frames) override {
    if (mInSequencer) mInSequencer(offset);
  }
  void RenderChunk(int32_t offset, int32_t frames) override {
    if (mInRender) mInRender(offset);
  }
  std::function<void(int32_t)> mInSequencer;
  std::function<void(int32_t)> mInRender;
};

// The engine of the player's tests (120 BPM, 4 lines per beat, 12 ticks
// per line, 512-frame blocks), and one chain of a song holding a Hydra
// and what it drives, built after the engine so that they know it.
class MetaDspDeviceInEngine : public EngineTest::TEngineFixture {
 protected:
  void SetUp() override {
    EngineTest::TEngineFixture::SetUp();
    InitCurveLookupTables();
    mpEngine->SetSequencerProbe(&mHook);
    mpChain = new TPlayerDspDeviceChain(&mSong, 0, nullptr);
    mSong.mChains.push_back(mpChain.Get());
    mpHydraModel = new THydraDevice();
    mpHydra = new THydraDspDevice(mpHydraModel.Get());
    mpChain->InsertDevice(mpHydra.Get(), 0);
  }
  void TearDown() override {
    mpEngine->SetSequencerProbe(nullptr);
    while (mpChain->DeviceCount() > 0) {
      mpChain->RemoveDevice(0);
    }
    mpHydra.Reset();
    mpChain.Reset();
    EngineTest::TEngineFixture::TearDown();
  }
  void Point(const TFilterDevice& device, const TFilterDeviceParameter* parameter) {
    TMetaDeviceLink& link = mpHydraModel->Link(0);
    SetFromGui(link.TrackParameter(), -1.0f);
    SetFromGui(link.EffectParameter(), 1.0f);
    SetFromGui(link.ParameterParameter(), float(IndexIn(device, parameter)));
  }

  TDeviceModelScope mModel;
  TPhaseHook mHook;
  DspTest::TFakeDspSong mSong;
  TPtr<TPlayerDspDeviceChain> mpChain;
  TPtr<THydraDevice> mpHydraModel;
  TPtr<THydraDspDevice> mpHydra;
};

// In the render phase a destination later in time than the Hydra takes the
// value that many frames on, cut to 16-frame steps; less than 16 at once.
TEST_F(MetaDspDeviceInEngine, RenderPhaseWritesLandAtTheDestinationsTimeOffset) {
  TPtr<DspTest::TProbeModel> pProbe(new DspTest::TProbeModel());
  TPtr<DspTest::TProbeDspDevice> pDsp(new DspTest::TProbeDspDevice(pProbe.Get(), 2));
  mpChain->InsertDevice(pDsp.Get(), 1);
  Point(*pProbe, pProbe->mpLevel.Get());
  const struct {
    int32_t mLater;
    std::vector<std::string> mProcessed;
  } cases[] = {
      {100, {"process 96 level=0.25", "process 160 level=0.50"}},
      {15, {"process 256 level=0.50"}},
      {0, {"process 256 level=0.50"}},
  };
  for (const auto& row : cases) {
    {
      TScopedThreadRole role(kThreadRoleAudio);
      pProbe->mpLevel->SetValue(0.25f);
      mpHydra->SetTimeOffset(8);
      pDsp->SetTimeOffset(8 + row.mLater);
    }
    int renders = 0;
    mHook.mInRender = [&](int32_t) {
      if (renders++ == 0) mpHydra->SetDestinationValue(0.5f, 0, 0);
    };
    RenderBlock(512);
    mHook.mInRender = nullptr;
    pDsp->mEvents.clear();
    TBlock block(256, 1.0f);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpChain->Process(true, block.Left(), block.Right(), block.Frames());
    }
    EXPECT_EQ(pDsp->Only("process"), row.mProcessed) << row.mLater;
  }
}

// Song timing changes where a line starts, never inside a block.
TEST_F(MetaDspDeviceInEngine, TempoWritesWaitForTheNextLineStart) {
  TPtr<TMasterTrackMixerDevice> pMaster(new TMasterTrackMixerDevice());
  TPtr<TDspDevice> pMasterDsp(new TPlaceholderDspDevice(pMaster.Get()));
  mpChain->InsertDevice(pMasterDsp.Get(), 1);
  Point(*pMaster, pMaster->BpmParameter());
  const float before = pMaster->BpmParameter()->Value();
  bool written = false;
  mHook.mInSequencer = [&](int32_t offset) {
    if (!written && offset > 0) {
      written = true;
      mpHydra->SetDestinationValue(1.0f, 0, 0);
    }
  };
  // A line is 5512.5 frames: the write waits through ten blocks.
  std::vector<float> bpm;
  for (int block = 0; block < 11; ++block) {
    RenderBlock(512);
    bpm.push_back(pMaster->BpmParameter()->Value());
  }
  mHook.mInSequencer = nullptr;
  ASSERT_TRUE(written);
  EXPECT_FLOAT_EQ(bpm[9], before);
  EXPECT_FLOAT_EQ(bpm[10], pMaster->BpmParameter()->Range().mMax);
}

// Render-phase writes into a later device, scheduled from the command pools
// and run inside the destination's block, in the real engine's render loop.
TEST_F(MetaDspDeviceInEngine, RenderPhaseWritesTouchNoHeapLockOrSystem) {
  TPtr<TGainerDevice> pGainer(new TGainerDevice());
  SetFromGui(pGainer->mSmoothParameterChanges, false);
  TPtr<TDspDevice> pGainerDsp(new TGainerDspDevice(pGainer.Get()));
  mpChain->InsertDevice(pGainerDsp.Get(), 1);
  Point(*pGainer, pGainer->mpVolume.Get());
  {
    TScopedThreadRole role(kThreadRoleAudio);
    mpHydra->SetTimeOffset(8);
    pGainerDsp->SetTimeOffset(108);
  }
  constexpr int32_t kFrames = 512;
  std::vector<float> output(2 * kFrames, 0.0f);
  float* left[] = {output.data()};
  float* right[] = {output.data() + kFrames};
  TBlock block(kFrames, 1.0f);
  int written = 0;
  float value = 0.0f;
  mHook.mInRender = [&](int32_t) {
    mpHydra->SetDestinationValue(value, 0, 0);
    ++written;
  };
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      40, [&](int round) { value = float(round % 4) * 0.25f; },
      [&](int) {
        mpEngine->Process({}, {}, {left, 1}, {right, 1}, kFrames, nullptr);
        mpChain->Process(true, block.Left(), block.Right(), block.Frames());
      }));
  mHook.mInRender = nullptr;
  EXPECT_GE(written, 80);
  // The last write reached the Gainer in its block.
  EXPECT_NEAR(pGainer->mpVolume->NormalizedValue(), 0.75f, 1e-6f);
}

}  // namespace

}  // namespace velmora
