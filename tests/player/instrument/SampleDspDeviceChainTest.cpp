#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/devices/MultiSendDevice.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/instrument/MultiSendDspDevice.h"
#include "player/instrument/SampleDspDeviceChain.h"
#include "player/instrument/SampleMixerDspDevice.h"

namespace velmora {

namespace {

using DspTest::TBlock;
using DspTest::TFakeDspSong;
using DspTest::TProbeDspDevice;
using DspTest::TProbeModel;
using EngineTest::TEngineFixture;

struct TRoutingCase {
  const char* mName;
  int mRouting;
  bool mTrackRouting;
  bool mOffline;
  // -1: the track's buffers.
  int32_t mPair;
};

// Where a chain's output goes: into the track, or into an output pair
// scaled by the song's headroom, a pair past the last into the last.
TEST_F(TEngineFixture, ASampleChainRoutesIntoItsTrackOrAnOutputPair) {
  const TRoutingCase cases[] = {
      {"the track", -1, true, false, -1},
      {"the track with track routing off", -1, false, false, 0},
      {"pair 5 of two", 5, true, false, 1},
      {"pair 0", 0, true, false, 0},
      {"offline, pair 1", 1, true, true, -1},
      {"an output pair without pairs", 0, true, false, -2},
  };
  for (const TRoutingCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TFakeDspSong song;
    song.mHeadroom = 0.5f;
    song.mTrackRouting = test.mTrackRouting;
    song.mOffline = test.mOffline;
    // -2: an engine without output pairs, where the block goes nowhere.
    song.mPairs.assign(test.mPair == -2 ? 0 : 2, std::vector<float>(16, 0.0f));
    TPtr<TSampleFilterDeviceChain> pModel(new TSampleFilterDeviceChain());
    pModel->RoutingIndexObservable() = test.mRouting;
    TPtr<TPlayerSampleDspDeviceChain> pChain(
        new TPlayerSampleDspDeviceChain(&song, nullptr, pModel.Get(), 0));
    TBlock voice(8, 100.0f);
    pChain->AddToInput(voice.Left(), voice.Right(), 8, 0);
    TBlock track(8);
    EXPECT_TRUE(pChain->Render(false, track.Left(), track.Right(), 8));
    for (int32_t pair = -1; pair < int32_t(song.mPairs.size()); ++pair) {
      const float expected = pair != test.mPair ? 0.0f : (pair < 0 ? 100.0f : 50.0f);
      const float got = pair < 0 ? track.mLeft[0] : song.mPairs[size_t(pair)][0];
      EXPECT_EQ(got, expected) << "pair " << pair;
    }
  }
}

// A silent chain of sleeping devices renders nothing, returns false, and
// its meter falls.
TEST_F(TEngineFixture, ASilentSampleChainReturnsFalseAndItsMeterFalls) {
  TFakeDspSong song;
  TPtr<TSampleFilterDeviceChain> pModel(new TSampleFilterDeviceChain());
  pModel->AddMeterUser();
  TPtr<TPlayerSampleDspDeviceChain> pChain(
      new TPlayerSampleDspDeviceChain(&song, nullptr, pModel.Get(), 0));
  TPtr<TProbeModel> pProbeModel(new TProbeModel());
  TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(pProbeModel.Get(), 0));
  pChain->InsertDevice(pDevice.Get(), 0);
  TBlock voice(512, 10000.0f);
  TBlock track(512);
  pChain->AddToInput(voice.Left(), voice.Right(), 512, 0);
  EXPECT_TRUE(pChain->Render(false, track.Left(), track.Right(), 512));
  float level = pModel->ReadMeterLevels().mLeft;
  EXPECT_GT(level, 0.0f);
  for (int block = 0; block < 4; ++block) {
    TBlock silent(512);
    EXPECT_FALSE(pChain->Render(false, silent.Left(), silent.Right(), 512));
    EXPECT_EQ(silent.mLeft, std::vector<float>(512, 0.0f));
    EXPECT_LT(pModel->ReadMeterLevels().mLeft, level);
    level = pModel->ReadMeterLevels().mLeft;
  }
  EXPECT_EQ(pDevice->Only("process").size(), 1u);
  pChain->DetachDevices();
}

struct TRestCase {
  const char* mName;
  // Before the chain's first block.
  void (*mSetUp)(TPlayerSampleDspDeviceChain& chain, TSampleFilterDeviceChain& model);
  // Once the chain is asleep and its meter rests.
  void (*mPoke)(TPlayerSampleDspDeviceChain& chain, TSampleFilterDeviceChain& model,
                TProbeDspDevice& device);
  // The track's left side over the three blocks after the poke.
  bool (*mDone)(const std::vector<float>& track, const TSampleFilterDeviceChain& model,
                const TProbeDspDevice& device);
};

// A silent chain of sleeping devices with its meter at rest passes blocks
// without a walk; whatever would change what a walk does reaches the
// track, the meter or the device in the same block as before.
TEST_F(TEngineFixture, ARestingSampleChainWakesForWhatWouldChangeItsBlock) {
  constexpr int32_t kFrames = 32;
  static const TBlock kVoice(kFrames, 100.0f);
  const auto none = [](TPlayerSampleDspDeviceChain&, TSampleFilterDeviceChain&) {};
  const TRestCase cases[] = {
      {"a voice", none,
       [](TPlayerSampleDspDeviceChain& chain, TSampleFilterDeviceChain&, TProbeDspDevice&) {
         chain.AddToInput(kVoice.mLeft.data(), kVoice.mRight.data(), kFrames, 0);
       },
       [](const std::vector<float>& track, const TSampleFilterDeviceChain&,
          const TProbeDspDevice&) { return track[0] == 100.0f && track[kFrames] == 0.0f; }},
      {"a send", none,
       [](TPlayerSampleDspDeviceChain& chain, TSampleFilterDeviceChain&, TProbeDspDevice&) {
         chain.AddToSendInput(kVoice.mLeft.data(), kVoice.mRight.data(), kFrames, 0, 0.5f, 1.0f,
                              1.0f);
       },
       [](const std::vector<float>& track, const TSampleFilterDeviceChain&,
          const TProbeDspDevice&) { return track[0] == 50.0f; }},
      {"a command ahead", none,
       [](TPlayerSampleDspDeviceChain&, TSampleFilterDeviceChain&, TProbeDspDevice& device) {
         device.ScheduleCommand(new TDspDeviceStopProcessingCommand(&device), 16);
       },
       [](const std::vector<float>&, const TSampleFilterDeviceChain&,
          const TProbeDspDevice& device) { return !device.Only("stopped").empty(); }},
      {"a tail in the post-delay",
       [](TPlayerSampleDspDeviceChain& chain, TSampleFilterDeviceChain&) {
         chain.SetPostDelay(kFrames + kFrames / 2);
       },
       [](TPlayerSampleDspDeviceChain& chain, TSampleFilterDeviceChain&, TProbeDspDevice&) {
         chain.AddToInput(kVoice.mLeft.data(), kVoice.mRight.data(), kFrames, 0);
       },
       [](const std::vector<float>& track, const TSampleFilterDeviceChain&,
          const TProbeDspDevice&) {
         constexpr int32_t kLate = kFrames + kFrames / 2;
         return track[kLate - 1] == 0.0f && track[kLate] == 100.0f &&
                track[kLate + kFrames - 1] == 100.0f && track[kLate + kFrames] == 0.0f;
       }},
      {"a watcher of a meter another chain left up",
       [](TPlayerSampleDspDeviceChain&, TSampleFilterDeviceChain& model) {
         model.StoreMeterLevels(0.5f, 0.5f, 0);
       },
       [](TPlayerSampleDspDeviceChain&, TSampleFilterDeviceChain& model, TProbeDspDevice&) {
         model.AddMeterUser();
       },
       [](const std::vector<float>&, const TSampleFilterDeviceChain& model,
          const TProbeDspDevice&) { return model.ReadMeterLevels().mLeft == 0.0f; }},
  };
  for (const TRestCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TFakeDspSong song;
    TPtr<TSampleFilterDeviceChain> pModel(new TSampleFilterDeviceChain());
    TPtr<TPlayerSampleDspDeviceChain> pChain(
        new TPlayerSampleDspDeviceChain(&song, nullptr, pModel.Get(), 0));
    TPtr<TProbeModel> pProbeModel(new TProbeModel());
    TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(pProbeModel.Get(), 0));
    pDevice->mNeverWantsIdle = true;
    pChain->InsertDevice(pDevice.Get(), 0);
    test.mSetUp(*pChain, *pModel);
    // A voice runs the device; the silent blocks after it put it to sleep.
    pChain->AddToInput(kVoice.mLeft.data(), kVoice.mRight.data(), kFrames, 0);
    for (int32_t block = 0; block < 4; ++block) {
      TBlock track(kFrames);
      pChain->Render(false, track.Left(), track.Right(), kFrames);
    }
    const size_t walks = pDevice->mEvents.size();
    TBlock resting(kFrames);
    EXPECT_FALSE(pChain->Render(false, resting.Left(), resting.Right(), kFrames));
    EXPECT_EQ(pDevice->mEvents.size(), walks);
    test.mPoke(*pChain, *pModel, *pDevice);
    std::vector<float> track;
    for (int32_t block = 0; block < 3; ++block) {
      TBlock out(kFrames);
      pChain->Render(false, out.Left(), out.Right(), kFrames);
      track.insert(track.end(), out.mLeft.begin(), out.mLeft.end());
    }
    EXPECT_TRUE(test.mDone(track, *pModel, *pDevice));
    pChain->DetachDevices();
  }
}

// A device with a one-block echo: it adds half the last sample of its
// previous block, and notes the loudest sample it was handed.
class TEchoDspDevice : public TProbeDspDevice {
 public:
  using TProbeDspDevice::TProbeDspDevice;
  void Process(float* left, float* right, int32_t frames) override {
    float loudest = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
      loudest = std::max({loudest, std::abs(left[i]), std::abs(right[i])});
    }
    mSeen.push_back(loudest);
    const float echo = mEcho;
    mEcho = 0.5f * left[frames - 1];
    for (int32_t i = 0; i < frames; ++i) {
      left[i] += echo;
      right[i] += echo;
    }
    if (echo != 0.0f) {
      MarkProducedSignal();
    }
  }
  void ProcessIdle(float* left, float* right, int32_t frames) override {
    Process(left, right, frames);
  }
  bool WantsIdleProcessing() const override { return mWantsIdle; }
  float mEcho = 0.0f;
  bool mWantsIdle = false;
  std::vector<float> mSeen;
};

struct TSilentBlockCase {
  const char* mName;
  float mVoice;
  // An echo device that runs without input is inserted first.
  bool mInsertIdleDevice;
  bool mSound;
  // The first sample reaching the track, past the post-delay.
  float mTrack;
};

// Blocks without input leave the devices nothing but zeros, while an echo
// still rings out through the post-delay and the meter falls.
TEST_F(TEngineFixture, SilentBlocksHandRunningDevicesZerosAndLetTailsRingOut) {
  constexpr int32_t kFrames = 32;
  const TSilentBlockCase blocks[] = {
      {"silence before", 0.0f, false, false, 0.0f},
      {"a voice", 100.0f, false, true, 0.0f},
      {"its echo", 0.0f, false, true, 100.0f},
      {"the echo past the post-delay", 0.0f, false, true, 50.0f},
      {"the tail, silent", 0.0f, false, true, 0.0f},
      {"an idle device inserted", 0.0f, true, true, 0.0f},
  };
  TFakeDspSong song;
  TPtr<TSampleFilterDeviceChain> pModel(new TSampleFilterDeviceChain());
  pModel->AddMeterUser();
  TPtr<TPlayerSampleDspDeviceChain> pChain(
      new TPlayerSampleDspDeviceChain(&song, nullptr, pModel.Get(), 0));
  pChain->SetPostDelay(kFrames);
  TPtr<TProbeModel> pEchoModel(new TProbeModel());
  TPtr<TEchoDspDevice> pEcho(new TEchoDspDevice(pEchoModel.Get(), 2));
  pChain->InsertDevice(pEcho.Get(), 0);
  TPtr<TProbeModel> pIdleModel(new TProbeModel());
  TPtr<TEchoDspDevice> pIdle(new TEchoDspDevice(pIdleModel.Get(), 2));
  pIdle->mWantsIdle = true;
  float level = 0.0f;
  for (const TSilentBlockCase& block : blocks) {
    SCOPED_TRACE(block.mName);
    if (block.mInsertIdleDevice) {
      pChain->InsertDevice(pIdle.Get(), 0);
    }
    if (block.mVoice != 0.0f) {
      TBlock voice(kFrames, block.mVoice);
      pChain->AddToInput(voice.Left(), voice.Right(), kFrames, 0);
    }
    const size_t seen = pEcho->mSeen.size();
    TBlock track(kFrames);
    EXPECT_EQ(pChain->Render(false, track.Left(), track.Right(), kFrames), block.mSound);
    EXPECT_EQ(track.mLeft, std::vector<float>(size_t(kFrames), block.mTrack));
    // Only the voice's block hands the echo device anything but zeros.
    for (size_t b = seen; b < pEcho->mSeen.size(); ++b) {
      EXPECT_EQ(pEcho->mSeen[b], block.mVoice);
    }
    const float now = pModel->ReadMeterLevels().mLeft;
    if (block.mTrack > 0.0f) {
      EXPECT_GT(now, 0.0f);
    } else if (level > 0.0f) {
      EXPECT_LT(now, level);
    }
    level = now;
  }
  EXPECT_EQ(pIdle->mSeen, std::vector<float>(1, 0.0f));
  pChain->DetachDevices();
}

// A sample effect chain with probe devices of the given latencies, and
// optionally a send to a later chain after the first device.
struct TChainLayout {
  std::vector<int32_t> mLatencies;
  int32_t mSendTo = -1;
};

struct TPdcCase {
  const char* mName;
  std::vector<TChainLayout> mChains;
  bool mCompensation;
  std::vector<int32_t> mPreDelays;
  std::vector<int32_t> mPostDelays;
  // Of the first chain's send: send and meter delay.
  int32_t mSendDelay;
  int32_t mMeterDelay;
  int32_t mTotal;
};

// The instrument's chains are aligned: earlier ones get pre-delays, the
// sends their delays, every device its time offset; the total is what the
// instrument's direct voices are delayed by.
TEST_F(TEngineFixture, SampleChainLatenciesAreAligned) {
  const TPdcCase cases[] = {
      {"64 and 0", {{{64}}, {{0}}}, true, {0, 64}, {0, 0}, 0, 0, 64},
      {"a send to a later chain",
       {{{32, 0}, 2}, {{64}}, {{16}}},
       true,
       {16, 0, 48},
       {16, 0, 0},
       0,
       16,
       64},
      {"compensation off", {{{32, 0}, 2}, {{64}}, {{16}}}, false, {0, 0, 0}, {0, 0, 0}, 0, 0, 0},
  };
  for (const TPdcCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TFakeDspSong song;
    TPtr<TPlayerSampleDspPdcEngine> pPdc(new TPlayerSampleDspPdcEngine());
    pPdc->SetCompensationOn(test.mCompensation);
    std::vector<TPtr<TPlayerSampleDspDeviceChain>> chains;
    std::vector<TPtr<TFilterDevice>> models;
    TList<TPlayerSampleDspDeviceChain*> list;
    TMultiSendDspDevice* pSend = nullptr;
    for (size_t c = 0; c < test.mChains.size(); ++c) {
      TPtr<TPlayerSampleDspDeviceChain> pChain(
          new TPlayerSampleDspDeviceChain(&song, pPdc.Get(), nullptr, int32_t(c)));
      for (int32_t latency : test.mChains[c].mLatencies) {
        models.push_back(new TProbeModel());
        TPtr<TProbeDspDevice> pDevice(new TProbeDspDevice(models.back().Get(), 2));
        pDevice->mLatency = latency;
        pChain->InsertDevice(pDevice.Get(), pChain->DeviceCount());
        if (test.mChains[c].mSendTo >= 0 && pChain->DeviceCount() == 1) {
          TPtr<TMultiSendDevice> pSendModel(new TMultiSendDevice(TString(u"SendTest"), 1));
          pSendModel->ReceiverParameter(0).SetValue(float(test.mChains[c].mSendTo));
          models.push_back(pSendModel);
          TPtr<TMultiSendDspDevice> pSendDevice(new TMultiSendDspDevice(pSendModel.Get()));
          pChain->InsertDevice(pSendDevice.Get(), 1);
          pSend = pSendDevice.Get();
        }
      }
      chains.push_back(pChain);
      list.Append(pChain.Get());
    }
    pPdc->SetChains(list);
    EXPECT_EQ(pPdc->Latency(), test.mTotal);
    for (size_t c = 0; c < chains.size(); ++c) {
      EXPECT_EQ(chains[c]->PreDelay(), test.mPreDelays[c]) << "chain " << c;
      EXPECT_EQ(chains[c]->PostDelay(), test.mPostDelays[c]) << "chain " << c;
      // Time offsets start at the pre-delay and grow by each latency.
      int32_t offset = test.mPreDelays[c];
      for (int32_t d = 0; d < chains[c]->DeviceCount(); ++d) {
        EXPECT_EQ(chains[c]->Device(d)->TimeOffset(), offset) << "chain " << c << " device " << d;
        offset += test.mCompensation ? chains[c]->Device(d)->Latency() : 0;
      }
    }
    if (pSend) {
      EXPECT_EQ(pSend->Output(0).mSendDelay, test.mSendDelay);
      EXPECT_EQ(pSend->Output(0).mMeterDelay, test.mMeterDelay);
      EXPECT_EQ(pSend->TailLength(), std::max(test.mSendDelay, test.mMeterDelay));
    }
    for (const TPtr<TPlayerSampleDspDeviceChain>& pChain : chains) {
      pChain->DetachDevices();
    }
  }
}

// An instrument with more chains than the latency count keeps on its
// stack: the first chain sends into the last, the only one with latency.
TEST_F(TEngineFixture, ManyChainsAlignWithASendIntoTheLast) {
  constexpr int32_t kChains = 300;
  TFakeDspSong song;
  TPtr<TPlayerSampleDspPdcEngine> pPdc(new TPlayerSampleDspPdcEngine());
  pPdc->SetCompensationOn(true);
  std::vector<TPtr<TPlayerSampleDspDeviceChain>> chains;
  TList<TPlayerSampleDspDeviceChain*> list;
  for (int32_t c = 0; c < kChains; ++c) {
    chains.push_back(new TPlayerSampleDspDeviceChain(&song, pPdc.Get(), nullptr, c));
    list.Append(chains.back().Get());
  }
  TPtr<TMultiSendDevice> pSendModel(new TMultiSendDevice(TString(u"SendTest"), 1));
  pSendModel->ReceiverParameter(0).SetValue(float(kChains - 1));
  TPtr<TMultiSendDspDevice> pSend(new TMultiSendDspDevice(pSendModel.Get()));
  chains.front()->InsertDevice(pSend.Get(), 0);
  TPtr<TProbeModel> pLatentModel(new TProbeModel());
  TPtr<TProbeDspDevice> pLatent(new TProbeDspDevice(pLatentModel.Get(), 2));
  pLatent->mLatency = 64;
  chains.back()->InsertDevice(pLatent.Get(), 0);
  pPdc->SetChains(list);
  EXPECT_EQ(pPdc->Latency(), 64);
  EXPECT_EQ(chains.front()->PreDelay(), 0);
  EXPECT_EQ(chains[1]->PreDelay(), 64);
  EXPECT_EQ(chains.back()->PreDelay(), 0);
  EXPECT_EQ(pSend->Output(0).mSendDelay, 0);
  EXPECT_EQ(pSend->Output(0).mMeterDelay, 64);
  for (const TPtr<TPlayerSampleDspDeviceChain>& pChain : chains) {
    pChain->DetachDevices();
  }
}

// The sample mixer at unity volume and centred leaves the block bit for
// bit, before and after the chain.
TEST(SampleMixerDspDevice, UnityAndCentreLeaveTheBlockBitExact) {
  TPtr<TSampleMixerDevice> pModel(new TSampleMixerDevice());
  pModel->mpVolume->SetValue(1.0f);
  pModel->mpPanning->SetValue(0.5f);
  TPtr<TPlayerSampleMixerDspDevice> pMixer(new TPlayerSampleMixerDspDevice(pModel.Get()));
  TBlock block = DspTest::RandomBlock(128, 3);
  const TBlock original = block;
  pMixer->Process(block.Left(), block.Right(), 128);
  pMixer->ProcessVolumePanning(block.Left(), block.Right(), 128);
  EXPECT_EQ(block.mLeft, original.mLeft);
  EXPECT_EQ(block.mRight, original.mRight);
}

}  // namespace

}  // namespace velmora
