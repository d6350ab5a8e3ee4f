#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_io/AudioIO.h"
#include "audio_io/Rewire.h"
#include "devices/registry/NativeDevices.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/routing/CrossoverDspDevice.h"
#include "devices/registry/routing/LineInDevice.h"
#include "devices/registry/routing/LineInDspDevice.h"
#include "devices/registry/routing/RewireInDevice.h"
#include "devices/registry/routing/RoutingSongRig.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "foundation/threads/ThreadManager.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using RoutingRig::TBlock;
using VelmoraTest::SavedXml;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using RoutingRig::kFrames;
constexpr float kSqrt2 = 1.4142135f;

struct TMeters {
  float mLevelLeft;
  float mLevelRight;
  float mHoldLeft;
  float mHoldRight;
  bool mClipped;
};

TMeters MetersOf(const TInputDevice& device) {
  TMeters meters{};
  device.MeterLevels(meters.mLevelLeft, meters.mLevelRight, meters.mHoldLeft, meters.mHoldRight,
                     meters.mClipped);
  return meters;
}

template <typename TObservable>
void SetIntFromGui(TObservable& observable, int value) {
  {
    TScopedThreadRole role(kThreadRoleGui);
    observable.SetValue(value);
  }
  DeviceRig::DrainAudioRole();
}

// ---- document sides

const std::vector<VelmoraTest::TEffectParameterRow> kLevelRows = {
    {"Panning", "Panning", 0.0f, 1.0f, 0.5f, VelmoraTest::kContinuous, 1, VelmoraTest::kDevice,
     "Center"},
    {"Volume", "Volume", 0.0f, 1.9952623f, 1.0f, VelmoraTest::kContinuous, 0,
     TFilterDeviceParameter::kMixerAndDevice, "0.000 dB"},
};

using LineInDevice = EffectDeviceTest<TLineInDevice>;

TEST_F(LineInDevice, NamesMembersAndParametersAsTheTablesGiveThem) {
  EXPECT_EQ("#Line Input", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("#Line Input", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("#Line-In", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("LineInDevice", Utf8(mpDevice->RootElementName()));
  VelmoraTest::ExpectEffectParameters(*mpDevice, kLevelRows);
  EXPECT_EQ("-INF dB", Utf8(mpDevice->VolumeParameter().FormatValue(0.0f)));
  // No audio device runs here.
  EXPECT_EQ(-1, mpDevice->mInputChannel.Value());
  EXPECT_EQ(TAudioTypes::kChannelLeftAndRight, mpDevice->mInputChannelMode.Value());
  EXPECT_EQ(TLineInDevice::kLiveRecordingMode, mpDevice->mInputLatencyMode.Value());

  mpDevice->mInputChannel = 1;
  mpDevice->mInputChannelMode.SetValue(TAudioTypes::kChannelRight);
  mpDevice->mInputLatencyMode.SetEnumValue(TLineInDevice::kMidiReturnMode);
  mpDevice->VolumeParameter().SetValue(0.5f);
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<LineInDevice", "<IsActive>", "<InputChannel>1", "<InputChannelMode>R",
            "<InputLatencyMode>MIDI Return Mode", "<Panning>", "<Volume>", "</LineInDevice>"});
  TPtr<TLineInDevice> read(new TLineInDevice());
  read->LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(1, read->mInputChannel.Value());
  EXPECT_EQ(xml, SavedXml(*read));
}

// Any negative stored channel loads as none.
TEST_F(LineInDevice, ANegativeStoredChannelLoadsAsNone) {
  mpDevice->mInputChannel = -7;
  TPtr<TLineInDevice> read(new TLineInDevice());
  read->LoadFromMemory(ToBytes(SavedXml(*mpDevice)));
  EXPECT_EQ(-1, read->mInputChannel.Value());
}

TEST_F(LineInDevice, MeterPeaksResetToTheLevels) {
  TInputMeterValues& meters = mpDevice->Meters();
  meters.mLevelLeft = 100.0f;
  meters.mLevelRight = 50.0f;
  meters.mHoldLeft = 40000.0f;
  meters.mHoldRight = 300.0f;
  meters.mClipped = true;
  mpDevice->ResetMeterPeaks();
  TMeters read = MetersOf(*mpDevice);
  EXPECT_EQ(100.0f, read.mHoldLeft);
  EXPECT_EQ(50.0f, read.mHoldRight);
  EXPECT_FALSE(read.mClipped);
  mpDevice->ClearMeters();
  read = MetersOf(*mpDevice);
  EXPECT_EQ(0.0f, read.mLevelLeft + read.mLevelRight + read.mHoldLeft + read.mHoldRight);
}

// The classes rows 46, 47 and 49 get: each model by its class name, with
// its own audio side. (Giving them to the registry is process-wide and
// stays out of this executable, whose registry tests list the rows.)
TEST_F(LineInDevice, RoutingClassesMakeTheirAudioSidesFromTheirModels) {
  struct TCase {
    TNativeDeviceClasses mClasses;
    const char* mTypeName;
    const char* mName;
    bool (*mIsAudioSide)(TDspDevice*);
  };
  const TCase cases[] = {
      {NativeDeviceClassesFor<TLineInDevice, TLineInDspDevice>(), "TLineInDevice", "#Line Input",
       [](TDspDevice* dsp) { return dynamic_cast<TLineInDspDevice*>(dsp) != nullptr; }},
      {NativeDeviceClassesFor<TRewireInDevice, TRewireInDspDevice>(), "TRewireInDevice",
       "#ReWire Input",
       [](TDspDevice* dsp) { return dynamic_cast<TRewireInDspDevice*>(dsp) != nullptr; }},
      {NativeDeviceClassesFor<TCrossoverDevice, TCrossoverDspDevice>(), "TCrossoverDevice",
       "#Multiband Send",
       [](TDspDevice* dsp) { return dynamic_cast<TCrossoverDspDevice*>(dsp) != nullptr; }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mTypeName);
    EXPECT_EQ(test.mTypeName, Utf8(test.mClasses.mTypeName));
    EXPECT_EQ(test.mName, Utf8(test.mClasses.mName));
    TPtr<TFilterDevice> model = test.mClasses.mModelCreator();
    ASSERT_NE(nullptr, model.Get());
    TPtr<TDspDevice> dsp =
        test.mClasses.mDspCreator(model.Get(), TPlayerDspDeviceFactory::TDeviceType());
    EXPECT_TRUE(test.mIsAudioSide(dsp.Get()));
  }
}

// The plug-in's host driver running with two input pairs.
class LineInWithAudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAudioLayerMode(4);
    TAudioIO::Create(false);
    Host().SetNumInputPairs(2);
    TAudioIO::Instance()->StartAudioDevice(kStartPluginHost);
  }
  void TearDown() override {
    TAudioIO::Instance()->Shutdown();
    TAudioIO::Destroy();
  }
  TPluginHostSlaveDriver& Host() { return *TAudioIO::Instance()->PluginHostSlaveDriver(); }

  TDeviceModelScope mModel;
};

// A new device takes the first pair; fewer pairs clamp the channel, and
// more pairs again do not bring the old one back.
TEST_F(LineInWithAudioDevice, ChannelsFollowTheAudioDevicesPairs) {
  TPtr<TLineInDevice> pDevice(new TLineInDevice());
  EXPECT_EQ(0, pDevice->mInputChannel.Value());
  pDevice->mInputChannel = 1;
  Host().SetNumInputPairs(1);
  EXPECT_EQ(0, pDevice->mInputChannel.Value());
  Host().SetNumInputPairs(2);
  EXPECT_EQ(0, pDevice->mInputChannel.Value());
  TAudioIO::Instance()->StopAudioDevice();
  EXPECT_EQ(-1, pDevice->mInputChannel.Value());
  TAudioIO::Instance()->StartAudioDevice(kStartPluginHost);
  EXPECT_EQ(0, pDevice->mInputChannel.Value());

  // A loaded channel past the pairs takes the last one.
  TPtr<TLineInDevice> pStored(new TLineInDevice());
  pStored->mInputChannel = 5;
  TPtr<TLineInDevice> pRead(new TLineInDevice());
  pRead->LoadFromMemory(ToBytes(SavedXml(*pStored)));
  EXPECT_EQ(1, pRead->mInputChannel.Value());
}

using RewireInDevice = EffectDeviceTest<TRewireInDevice>;

TEST_F(RewireInDevice, NamesMembersAndParametersAsTheTablesGiveThem) {
  EXPECT_EQ("#ReWire Input", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("#ReWire-In", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("RewireInDevice", Utf8(mpDevice->RootElementName()));
  VelmoraTest::ExpectEffectParameters(*mpDevice, kLevelRows);
  EXPECT_EQ("", Utf8(mpDevice->mDeviceName.Value()));
  EXPECT_EQ(0, mpDevice->mChannelIndex.Value());
  EXPECT_EQ(TAudioTypes::kChannelLeftAndRight, mpDevice->mChannelMode.Value());
  // No ReWire master runs here, so the name claims nothing.
  mpDevice->mDeviceName = TString(u"Mixer A");
  mpDevice->mChannelIndex = 3;
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<RewireInDevice", "<IsActive>", "<DeviceName>Mixer A", "<ChannelIndex>3",
            "<ChannelMode>L+R", "<Panning>", "<Volume>", "</RewireInDevice>"});
}

// The device is one user of the device it names: a rename moves the claim,
// a pair change keeps it, and the device gives it back when it goes.
TEST_F(RewireInDevice, ClaimsTheNamedDeviceOnce) {
  InitializeRewireMaster();
  TRewireMaster& master = *TRewireMaster::Instance();
  mpDevice->mDeviceName = TString(u"A");
  EXPECT_EQ(1, master.UseCount(TString(u"A")));
  mpDevice->mDeviceName = TString(u"B");
  EXPECT_EQ(0, master.UseCount(TString(u"A")));
  EXPECT_EQ(1, master.UseCount(TString(u"B")));
  for (int pair : {2, 3}) {
    mpDevice->mChannelIndex = pair;
    EXPECT_EQ(1, master.UseCount(TString(u"B"))) << pair;
  }
  // No device is listed here.
  EXPECT_EQ(-1, mpDevice->DeviceIndex());
  mpDevice->mDeviceName = TString();
  EXPECT_EQ(0, master.UseCount(TString(u"B")));
  mpDevice->mDeviceName = TString(u"C");
  mpDevice = nullptr;
  EXPECT_EQ(0, master.UseCount(TString(u"C")));
  ShutdownRewireMaster();
}

// ---- audio sides

// A line input on track 0 of the rig's song, whose engine has two input
// pairs carrying constants: 1000 left and 600 right on pair 0, 300 and
// 200 on pair 1.
class LineInDspDevice : public RoutingRig::RoutingSongTest {
 protected:
  void SetUp() override {
    RoutingSongTest::SetUp();
    for (float value : {1000.0f, 300.0f}) mSong.mInputs[0].emplace_back(kFrames, value);
    for (float value : {600.0f, 200.0f}) mSong.mInputs[1].emplace_back(kFrames, value);
    mpModel->mInputChannel = 0;
  }
  TLineInDspDevice& Build() {
    mpDsp = new TLineInDspDevice(mpModel.Get());
    Add(0, mpDsp.Get());
    // Playback starts: the ramps stand at their targets.
    mEngine.StartPlaying();
    return *mpDsp;
  }
  // One block of the chain's own signal through track 0.
  TBlock RunBlock(float own = 10.0f) {
    TBlock block(kFrames, own);
    Run(0, block);
    return block;
  }

  TPtr<TLineInDevice> mpModel{new TLineInDevice()};
  TPtr<TLineInDspDevice> mpDsp;
};

// The input joins the chain's own signal at v x pan gain x headroom.
TEST_F(LineInDspDevice, AddsTheChosenChannelsAtTheirLevel) {
  struct TCase {
    const char* mName;
    int mChannel;
    int mMode;
    float mPanning;
    float mVolume;
    float mHeadroom;
    float mLeft;
    float mRight;
  };
  const TCase cases[] = {
      {"L+R centred", 0, TAudioTypes::kChannelLeftAndRight, 0.5f, 1.0f, 1.0f, 1000.0f, 600.0f},
      {"R centred", 0, TAudioTypes::kChannelRight, 0.5f, 0.5f, 0.8f, 240.0f, 240.0f},
      {"L centred", 1, TAudioTypes::kChannelLeft, 0.5f, 1.0f, 1.0f, 300.0f, 300.0f},
      {"L+R panned left", 0, TAudioTypes::kChannelLeftAndRight, 0.0f, 0.5f, 1.0f,
       1000.0f * 0.5f * kSqrt2, 0.0f},
      {"L+R panned right", 1, TAudioTypes::kChannelLeftAndRight, 1.0f, 1.0f, 1.0f, 0.0f,
       200.0f * kSqrt2},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mpModel = new TLineInDevice();
    mpModel->mInputChannel = test.mChannel;
    mpModel->mInputChannelMode.SetValue(test.mMode);
    mpModel->PanningParameter().SetValue(test.mPanning);
    mpModel->VolumeParameter().SetValue(test.mVolume);
    mSong.mHeadroom = test.mHeadroom;
    Build();
    const TBlock block = RunBlock();
    EXPECT_NEAR(10.0f + test.mLeft, block.mLeft.back(), 0.01f);
    EXPECT_NEAR(10.0f + test.mRight, block.mRight.back(), 0.01f);
    EXPECT_NEAR(10.0f + test.mLeft, block.mLeft.front(), 0.01f);
    mChains[0]->RemoveDevice(mChains[0]->DeviceCount() - 1);
    mEngine.StopPlaying();
  }
}

// A channel that names no pair adds nothing and shows silent meters; any
// negative channel is none.
TEST_F(LineInDspDevice, AChannelWithoutAPairAddsNothing) {
  Build();
  RunBlock();
  EXPECT_GT(MetersOf(*mpModel).mLevelLeft, 0.0f);
  for (int channel : {2, -1, -2, -100}) {
    SCOPED_TRACE(channel);
    SetIntFromGui(mpModel->mInputChannel, channel);
    EXPECT_EQ(std::vector<float>(kFrames, 10.0f), RunBlock().mLeft);
    const TMeters meters = MetersOf(*mpModel);
    EXPECT_EQ(0.0f, meters.mLevelLeft + meters.mLevelRight + meters.mHoldLeft + meters.mHoldRight);
  }
}

// Meters by channel mode: "L" and "R" follow their raw channel at the
// level it is mixed in, "L+R" the mixed pair; a held peak at full scale
// clips.
TEST_F(LineInDspDevice, MetersFollowTheChannelMode) {
  mpModel->VolumeParameter().SetValue(0.5f);
  Build();
  RunBlock();
  TMeters meters = MetersOf(*mpModel);
  // The level falls a little from the block's peaks to its end.
  EXPECT_NEAR(500.0f, meters.mLevelLeft, 1.0f);
  EXPECT_NEAR(300.0f, meters.mLevelRight, 1.0f);
  EXPECT_NEAR(500.0f, meters.mHoldLeft, 0.1f);
  EXPECT_FALSE(meters.mClipped);

  mpModel->ClearMeters();
  SetIntFromGui(mpModel->mInputChannelMode, TAudioTypes::kChannelRight);
  RunBlock();
  meters = MetersOf(*mpModel);
  EXPECT_EQ(0.0f, meters.mLevelLeft);
  EXPECT_NEAR(300.0f, meters.mLevelRight, 1.0f);

  SetIntFromGui(mpModel->mInputChannelMode, TAudioTypes::kChannelLeftAndRight);
  SetFromGui(mpModel->VolumeParameter(), 1.9952623f);
  mSong.mInputs[0][0].assign(kFrames, 20000.0f);
  for (int i = 0; i < 40; ++i) RunBlock();
  EXPECT_TRUE(MetersOf(*mpModel).mClipped);
}

// A muted track's input is metered but not added; recording into the track
// or an offline render leave the chain and the meters as they are.
TEST_F(LineInDspDevice, MutedRecordingAndOfflineTracksAddNothing) {
  Build();
  mSong.mMutedTrack = 0;
  mpModel->ClearMeters();
  EXPECT_EQ(std::vector<float>(kFrames, 10.0f), RunBlock().mLeft);
  EXPECT_NEAR(1000.0f, MetersOf(*mpModel).mLevelLeft, 2.0f);
  mSong.mMutedTrack = -1;

  for (bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "recording");
    mSong.mOffline = offline;
    mSong.mRecordingTrack = offline ? -1 : 0;
    mpModel->Meters().mLevelLeft = 5.0f;
    EXPECT_EQ(std::vector<float>(kFrames, 10.0f), RunBlock().mLeft);
    EXPECT_EQ(5.0f, MetersOf(*mpModel).mLevelLeft);
  }
}

// "MIDI Return Mode" holds the chain back by the input latency and reports
// it, also bypassed; the input waits for the delay compensation's offsets.
TEST_F(LineInDspDevice, MidiReturnModeDelaysTheChainByTheInputLatency) {
  mpModel->mInputChannel = -1;
  mpModel->mInputLatencyMode.SetEnumValue(TLineInDevice::kMidiReturnMode);
  TLineInDspDevice& device = Build();
  EXPECT_EQ(0, device.Latency());
  device.SetInputLatency(10.0f);
  EXPECT_EQ(441, device.Latency());
  EXPECT_TRUE(device.WantsBypassedProcessing());
  for (bool bypassed : {false, true}) {
    SCOPED_TRACE(bypassed ? "bypassed" : "active");
    SetFromGui(*mpModel->IsActiveParameter(), bypassed ? 0.0f : 1.0f);
    EXPECT_EQ(441, device.Latency());
    // Past the line's fade-in, a step in the chain's signal comes out 441
    // frames later.
    for (int i = 0; i < 4; ++i) RunBlock(0.0f);
    TBlock first(kFrames, 0.0f);
    first.mLeft[10] = 1000.0f;
    Run(0, first);
    EXPECT_EQ(std::vector<float>(kFrames, 0.0f), first.mLeft);
    TBlock second(kFrames, 0.0f);
    Run(0, second);
    std::vector<float> expected(kFrames, 0.0f);
    expected[10 + 441 - kFrames] = 1000.0f;
    EXPECT_EQ(expected, second.mLeft);
  }

  device.SetCompensationDelay(100);
  device.SetTrackDelay(20);
  EXPECT_EQ(120, device.InputDelay());
  SetIntFromGui(mpModel->mInputLatencyMode, TLineInDevice::kLiveRecordingMode);
  EXPECT_EQ(0, device.Latency());
  EXPECT_EQ(20, device.InputDelay());
}

// Switched on by a change due inside a block, the input joins at that
// frame with the pair's samples of that frame.
TEST_F(LineInDspDevice, AnInputSwitchedOnMidBlockReadsThePairFromThatFrame) {
  std::vector<float>& pair = mSong.mInputs[0][0];
  for (int32_t i = 0; i < kFrames; ++i) pair[size_t(i)] = float(i);
  SetFromGui(*mpModel->IsActiveParameter(), 0.0f);
  TLineInDspDevice& device = Build();
  RunBlock();
  constexpr int32_t kSwitchFrame = 96;
  SwitchOnAt(device, kSwitchFrame);
  const TBlock block = RunBlock();
  for (int32_t i = 0; i < kFrames; ++i) {
    ASSERT_NEAR(10.0f + (i < kSwitchFrame ? 0.0f : float(i)), block.mLeft[size_t(i)], 0.01f) << i;
  }
}

TEST_F(LineInDspDevice, ProcessesWithoutAllocatingLockingOrCallingTheSystem) {
  mpModel->mInputLatencyMode.SetEnumValue(TLineInDevice::kMidiReturnMode);
  TLineInDspDevice& device = Build();
  device.SetInputLatency(5.0f);
  device.SetCompensationDelay(64);
  TBlock block(kFrames);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      120,
      [&](int round) {
        mpModel->VolumeParameter().SetValue(float(round % 4) * 0.5f);
        mpModel->PanningParameter().SetValue(float(round % 3) * 0.5f);
        mpModel->mInputChannel = round % 4 - 1;
        mpModel->mInputChannelMode.SetValue(round % 3);
        mpModel->SetIsActive(round % 5 != 0);
        mSong.mMutedTrack = round % 6 == 0 ? 0 : -1;
      },
      [&](int) {
        std::fill(block.mLeft.begin(), block.mLeft.end(), 10.0f);
        Run(0, block);
      }));
}

// The ReWire master here lists no device: whatever is named, nothing is
// added and the meters stay at zero.
class RewireInDspDevice : public RoutingRig::RoutingSongTest {
 protected:
  void SetUp() override {
    RoutingSongTest::SetUp();
    InitializeRewireMaster();
  }
  void TearDown() override {
    mpDsp = nullptr;
    mpModel = nullptr;
    ShutdownRewireMaster();
    RoutingSongTest::TearDown();
  }
  TRewireInDspDevice& Build() {
    mpDsp = new TRewireInDspDevice(mpModel.Get());
    Add(0, mpDsp.Get());
    return *mpDsp;
  }

  TPtr<TRewireInDevice> mpModel{new TRewireInDevice()};
  TPtr<TRewireInDspDevice> mpDsp;
};

TEST_F(RewireInDspDevice, AnEmptyOrUnknownDeviceAddsNothing) {
  TRewireInDspDevice& device = Build();
  EXPECT_EQ(0, device.Latency());
  EXPECT_FALSE(device.WantsBypassedProcessing());
  for (const char16_t* name : {u"", u"Unknown"}) {
    {
      TScopedThreadRole role(kThreadRoleGui);
      mpModel->mDeviceName = TString(name);
    }
    DeviceRig::DrainAudioRole();
    EXPECT_EQ(-1, device.DeviceIndex());
    mpModel->Meters().mHoldLeft = 700.0f;
    TBlock block = DspTest::RandomBlock(kFrames, 3);
    const TBlock input = block;
    Run(0, block);
    EXPECT_EQ(input.mLeft, block.mLeft);
    EXPECT_EQ(0.0f, MetersOf(*mpModel).mHoldLeft);
  }
  device.SetCompensationDelay(30);
  device.SetTrackDelay(5);
  EXPECT_EQ(35, device.InputDelay());
  EXPECT_EQ(0, device.Latency());
}

TEST_F(RewireInDspDevice, ProcessesWithoutAllocatingLockingOrCallingTheSystem) {
  Build();
  TBlock block(kFrames);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      100,
      [&](int round) {
        mpModel->VolumeParameter().SetValue(float(round % 4) * 0.5f);
        mpModel->PanningParameter().SetValue(float(round % 3) * 0.5f);
        mpModel->mChannelIndex = round % 3;
        mpModel->mChannelMode.SetValue(round % 3);
        mpModel->SetIsActive(round % 5 != 0);
      },
      [&](int) {
        std::fill(block.mLeft.begin(), block.mLeft.end(), 10.0f);
        Run(0, block);
      }));
}

}  // namespace

}  // namespace velmora
