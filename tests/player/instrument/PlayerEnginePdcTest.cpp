#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/instrument/MixerTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

using MixerTest::kGroup;
using MixerTest::kMaster;
using MixerTest::kSend;
using MixerTest::kTrack;

namespace {

// A device that passes its input through and reports a latency.
class TLatentDspDevice : public TDspDevice {
 public:
  explicit TLatentDspDevice(TFilterDevice* model) : TDspDevice(model, 2) {}
  int32_t Latency() const override { return mLatency; }
  int32_t mLatency = 0;
};

// A send that reports a latency of its own.
class TLatentSendDspDevice : public TMultiSendDspDevice {
 public:
  TLatentSendDspDevice(TMultiSendDevice* model, int32_t latency)
      : TMultiSendDspDevice(model), mLatency(latency) {}
  int32_t Latency() const override { return mLatency; }
  int32_t mLatency;
};

// What the compensation set on one track.
struct TTrackDelays {
  int32_t mTrackDelay = 0;
  int32_t mCompensationOffset = 0;
  int32_t mCompensationDelay = 0;
  int32_t mMeterDelay = 0;
  bool operator==(const TTrackDelays& other) const {
    return mTrackDelay == other.mTrackDelay && mCompensationOffset == other.mCompensationOffset &&
           mCompensationDelay == other.mCompensationDelay && mMeterDelay == other.mMeterDelay;
  }
};

std::ostream& operator<<(std::ostream& out, const TTrackDelays& d) {
  return out << "{" << d.mTrackDelay << ", " << d.mCompensationOffset << ", "
             << d.mCompensationDelay << ", " << d.mMeterDelay << "}";
}

// The mixer fixture's song (a track in a group with a send to the send
// track, at 44.1 kHz) with devices of a given latency added to its chains.
class PlayerEnginePdcTest : public MixerTest::TMixerFixture {
 protected:
  void SetUp() override {
    TMixerFixture::SetUp();
    mProbeModel = new DspTest::TProbeModel();
    Settle();
  }
  void TearDown() override {
    TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn = true;
    TMixerFixture::TearDown();
  }
  // Appends a device of that latency to the track's chain.
  TLatentDspDevice& AddLatency(int32_t track, int32_t latency) {
    TScopedThreadRole audio(kThreadRoleAudio);
    TPtr<TLatentDspDevice> device(new TLatentDspDevice(mProbeModel.Get()));
    device->mLatency = latency;
    TPlayerDspDeviceChain& chain = Track(track).DeviceChain();
    chain.InsertDevice(device.Get(), chain.DeviceCount());
    return *device;
  }
  // The changes reach the Audio role, a block applies what it can and the
  // GUI role the rest, before the block after it.
  void Settle() {
    DrainAudioRole();
    RenderOneBlock();
    VelmoraTest::ProcessCommands();
    RenderOneBlock();
  }
  TTrackDelays Delays(int32_t track) const {
    const TPlayerTrack& t = Track(track);
    return {t.TrackDelayFrames(), t.CompensationOffset(), t.CompensationDelay(), t.MeterDelay()};
  }
  TMultiSendDspDevice& Send() const {
    return *static_cast<TMultiSendDspDevice*>(
        Track(kTrack).DeviceChain().Device(Track(kTrack).DeviceChain().DeviceCount() - 1));
  }
  TPlayerEnginePdc& Pdc() const { return *mpEngine->Pdc(); }
  int32_t HostLatency() const { return mpEngine->PdcLatency(); }

  TPtr<DspTest::TProbeModel> mProbeModel;
  TPtr<TMultiSendDevice> mpMasterSendModel;
};

// The chains' latencies decide every track's delays: the longest path sets
// the latency, a shorter track waits with its events, the send delays and
// the track's line put a send path and the group path in step; a send on
// the master adds nothing.
TEST_F(PlayerEnginePdcTest, PathsOfDifferentLatencyLineUp) {
  struct TCase {
    const char* mName;
    int32_t mTrackLatency;  // before the send, on the track
    int32_t mGroupLatency;
    int32_t mSendTrackLatency;
    int32_t mMasterSendLatency;  // a latent send on the master
    int32_t mLatency;
    TTrackDelays mTrack;
    TTrackDelays mGroup;
    TTrackDelays mSend;
    int32_t mSendDelay;
    int32_t mSendMeterDelay;
  };
  const TCase cases[] = {
      {"nothing latent", 0, 0, 0, 0, 0, {}, {}, {}, 0, 0},
      // The track in the group and the group take 1000 frames; the plain
      // send track's events wait 1000 frames, and the send's delay puts
      // what it sends in step.
      {"latent group",
       0,
       1000,
       0,
       0,
       1000,
       {0, 0, 0, 1000},
       {0, 0, 0, 0},
       {0, 1000, 0, 0},
       1000,
       0},
      // The send path is the longer one: the group path waits on the
      // track's compensation line, and the group's events wait too.
      {"latent send path", 0, 0, 500, 0, 500, {0, 0, 500, 0}, {0, 500, 0, 0}, {0, 0, 0, 0}, 0, 500},
      // Before the send, latency delays both of the track's paths.
      {"latent track", 300, 0, 500, 0, 800, {0, 0, 500, 0}, {0, 800, 0, 0}, {0, 300, 0, 0}, 0, 500},
      {"latent send on the master", 0, 0, 0, 700, 0, {}, {}, {}, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    std::vector<TPtr<TDspDevice>> added;
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      if (c.mTrackLatency) {
        TPtr<TLatentDspDevice> device(new TLatentDspDevice(mProbeModel.Get()));
        device->mLatency = c.mTrackLatency;
        Track(kTrack).DeviceChain().InsertDevice(device.Get(), 1);
        added.emplace_back(device.Get());
      }
      if (c.mMasterSendLatency) {
        // Its receiver lies past the send tracks: it feeds nothing.
        mpMasterSendModel = new TMultiSendDevice(TString(u"MasterSend"), 1);
        mpMasterSendModel->ReceiverParameter(0).SetValue(5.0f);
        TPtr<TDspDevice> send(
            new TLatentSendDspDevice(mpMasterSendModel.Get(), c.mMasterSendLatency));
        Track(kMaster).DeviceChain().InsertDevice(send.Get(), 1);
        added.push_back(send);
      }
    }
    if (c.mGroupLatency) {
      added.emplace_back(&AddLatency(kGroup, c.mGroupLatency));
    }
    if (c.mSendTrackLatency) {
      added.emplace_back(&AddLatency(kSend, c.mSendTrackLatency));
    }
    Settle();
    EXPECT_EQ(c.mLatency, HostLatency());
    EXPECT_EQ(c.mTrack, Delays(kTrack));
    EXPECT_EQ(c.mGroup, Delays(kGroup));
    EXPECT_EQ(c.mSend, Delays(kSend));
    EXPECT_EQ((TTrackDelays{0, c.mLatency, 0, 0}), Delays(kMaster));
    EXPECT_EQ(c.mSendDelay, Send().Output(0).mSendDelay);
    EXPECT_EQ(c.mSendMeterDelay, Send().Output(0).mMeterDelay);
    // Device time offsets count the track's offset and the latencies
    // before them.
    const TPlayerDspDeviceChain& chain = Track(kSend).DeviceChain();
    EXPECT_EQ(c.mSend.mCompensationOffset, chain.Device(0)->TimeOffset());

    // Gone again: nothing is delayed.
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      for (const TPtr<TDspDevice>& device : added) {
        TPlayerDspDeviceChain& owner = *device->Chain();
        for (int32_t d = 0; d < owner.DeviceCount(); ++d) {
          if (owner.Device(d) == device.Get()) {
            owner.RemoveDevice(d);
            break;
          }
        }
      }
    }
    Settle();
    EXPECT_EQ(0, HostLatency());
    EXPECT_EQ(TTrackDelays{}, Delays(kTrack));
    EXPECT_EQ(0, Send().Output(0).mSendDelay);
  }
}

// Track delays: a negative one delays every other track by its size and
// is added to the latency the host is told; with compensation off only
// that extra latency remains and nothing else is delayed or compensated.
TEST_F(PlayerEnginePdcTest, TrackDelaysAndSwitchingCompensationOff) {
  AddLatency(kGroup, 1000);
  Document(kTrack).TrackDelayObservable() = -10.0f;
  Document(kGroup).TrackDelayObservable() = 5.0f;
  Settle();
  EXPECT_EQ(0, Delays(kTrack).mTrackDelay);
  EXPECT_EQ(662, Delays(kGroup).mTrackDelay);
  EXPECT_EQ(441, Delays(kSend).mTrackDelay);
  EXPECT_EQ(441, Delays(kMaster).mTrackDelay);
  EXPECT_EQ(441, Pdc().ExtraLatency());
  EXPECT_EQ(1000, Pdc().Latency(false));
  EXPECT_EQ(1441, HostLatency());
  // The group's devices see its delay and its compensation.
  EXPECT_EQ(662, Track(kGroup).DeviceChain().Device(0)->TimeOffset());

  TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn = false;
  Settle();
  EXPECT_EQ(0, Pdc().Latency(false));
  EXPECT_EQ(441, HostLatency());
  for (int32_t track : {kTrack, kGroup, kSend, kMaster}) {
    EXPECT_EQ(0, Delays(track).mCompensationOffset) << track;
    EXPECT_EQ(0, Delays(track).mCompensationDelay) << track;
    EXPECT_EQ(0, Delays(track).mMeterDelay) << track;
  }
  EXPECT_EQ(662, Delays(kGroup).mTrackDelay);
  EXPECT_EQ(0, Send().Output(0).mSendDelay);
  EXPECT_EQ(662, Track(kGroup).DeviceChain().Device(1)->TimeOffset());

  TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn = true;
  Document(kTrack).TrackDelayObservable() = 0.0f;
  Settle();
  EXPECT_EQ(1000, HostLatency());
  EXPECT_EQ(221, Delays(kGroup).mTrackDelay);
}

// A change that moves only offsets and latencies applies on the audio
// thread at once; one that needs delay lines waits for the GUI role. The
// audio thread neither allocates nor locks for either.
TEST_F(PlayerEnginePdcTest, TheAudioThreadOnlyMovesOffsetsAndAsksForLines) {
  {
    // Without the send, latencies move no line.
    TScopedThreadRole audio(kThreadRoleAudio);
    Track(kTrack).DeviceChain().RemoveDevice(Track(kTrack).DeviceChain().DeviceCount() - 1);
  }
  AddLatency(kGroup, 1000);
  TLatentDspDevice& send = AddLatency(kSend, 0);
  Settle();
  EXPECT_EQ(1000, HostLatency());
  const int32_t instance = CurrentInstanceIndex();
  bool appliedAtOnce = false;
  bool pendingForLines = false;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    RenderCountedBlock(probe, false);
    // Shorter than the group's path: the send track's events wait less.
    send.mLatency = 300;
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      send.IoObservable().Notify(kNotifyAfterChange);
    }
    RenderCountedBlock(probe, true);
    appliedAtOnce = !Pdc().IsPending() && Delays(kSend).mCompensationOffset == 700;
    Pdc().RequestTrackDelayUpdate();
    Track(kTrack).mTrackDelay.mValue = 10.0f;
    RenderCountedBlock(probe, true);
    pendingForLines = Pdc().IsPending();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  EXPECT_TRUE(appliedAtOnce);
  EXPECT_EQ(1000, HostLatency());
  EXPECT_TRUE(pendingForLines);
  EXPECT_EQ(0, Delays(kTrack).mTrackDelay);
  VelmoraTest::ProcessCommands();
  EXPECT_FALSE(Pdc().IsPending());
  EXPECT_EQ(441, Delays(kTrack).mTrackDelay);
}

}  // namespace

}  // namespace velmora
