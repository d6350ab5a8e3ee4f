/*
 * Tests the send device from both sides: the model with its names, parameters, XML and legacy
 * binary chunks, and the audio side that copies a chain's signal to a send track. The model tests
 * work on a lone device, and the first audio tests run one send in a chain outside a song. The
 * SendInASong tests use the routing rig, where a send on one track's chain is run and the
 * receiving track is then asked what arrived. Receivers count from 0, so receiver 0 is song track
 * 3 and receiver 1 is track 4; -1 means none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "devices/registry/NativeDevices.h"
#include "devices/registry/routing/RoutingSongRig.h"
#include "devices/registry/routing/SendDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "foundation/files/File.h"
#include "support/ChunkBytes.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using RoutingRig::kFrames;
using VelmoraTest::SavedXml;
using VelmoraTest::TChunkBytes;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using SendDevice = EffectDeviceTest<TSendDevice>;

TEST_F(SendDevice, NamesParametersAndOptionsAsTheTablesGiveThem) {
  EXPECT_EQ("#Send", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("#Send", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("SendDevice", Utf8(mpDevice->RootElementName()));
  // Outside a song a receiver shows by its number.
  EXPECT_EQ("#S>01", Utf8(mpDevice->ShortDisplayName()));
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Amount", "SendAmount", 0.0f, 1.0f, 1.0f, TFilterDeviceParameter::kContinuousParameter, 0,
        TFilterDeviceParameter::kMixerAndDevice, "0.000 dB"},
       {"Panning", "SendPan", 0.0f, 1.0f, 0.5f, TFilterDeviceParameter::kContinuousParameter, 1,
        TFilterDeviceParameter::kDeviceOnly, "Center"},
       {"Receiver", "DestSendTrack", 0.0f, 255.0f, 0.0f, TFilterDeviceParameter::kStepped, 0,
        TFilterDeviceParameter::kDeviceOnly, "0"}});
  EXPECT_EQ("-INF dB", Utf8(mpDevice->AmountParameter(0).FormatValue(0.0f)));
  EXPECT_TRUE(mpDevice->MuteSourceObservable(0).Value());
  EXPECT_TRUE(mpDevice->SmoothParameterChangesObservable().Value());

  mpDevice->AmountParameter(0).SetValue(0.5f);
  // The display name counts receivers from 1, so value 2 shows as 03, while -1 has a text of its
  // own.
  mpDevice->ReceiverParameter(0).SetValue(-1.0f);
  EXPECT_EQ("#S>None", Utf8(mpDevice->ShortDisplayName()));
  mpDevice->ReceiverParameter(0).SetValue(2.0f);
  EXPECT_EQ("#S>03", Utf8(mpDevice->ShortDisplayName()));
  // Both flags were checked to be true on a new device, so only false can show that loading
  // restores them.
  mpDevice->MuteSourceObservable(0) = false;
  mpDevice->SmoothParameterChangesObservable() = false;
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<SendDevice", "<IsActive>", "<SendAmount>", "<SendPan>", "<DestSendTrack>",
            "<MuteSource>false", "<SmoothParameterChanges>false", "</SendDevice>"});
  TPtr<TSendDevice> read(new TSendDevice());
  read->LoadFromMemory(ToBytes(xml));
  EXPECT_FLOAT_EQ(0.5f, read->AmountParameter(0).Value());
  EXPECT_EQ(2, read->Output(0).ReceiverIndex());
  EXPECT_FALSE(read->MuteSourceObservable(0).Value());
  // Saving the loaded device again must give the same text, which also covers the members not
  // compared one by one, such as the panning.
  EXPECT_EQ(xml, SavedXml(*read));
}

// Runs complete and cut-off chunks of three layouts. An untagged amount is stored on another
// scale: 1.0 loads as 0.5, and 4.0 ends at 1.0, the top of the range. Untagged chunks carry no
// mute flag and turn muting off. A short chunk must throw and leave amount, panning, receiver and
// muting alone, even where the amount itself could be read; the short version 2 chunk still
// switches the device off, because its leading byte was read.
TEST_F(SendDevice, LegacyChunksByTag) {
  const char* const kEnd = VelmoraTest::kUnexpectedEnd;
  struct TCase {
    VelmoraTest::TLegacyChunkCase mChunk;
    int mReceiver;
    bool mMuteSource;
  };
  // The device starts at amount 0.75, panning 0.3, receiver 4, muting,
  // active; a branch read whole sets the panning to the centre.
  const std::vector<TCase> cases = {
      {{"version 2", TChunkBytes().Tag("SendDevice2").Byte(0).Float(0.25f).Int(3).Byte(1), 22,
        0.25f, 0.5f, false, ""},
       3,
       true},
      {{"version 1", TChunkBytes().Tag("SendDevice1").Float(0.6f).Int(-1).Byte(0), 21, 0.6f, 0.5f,
        true, ""},
       -1,
       false},
      {{"untagged", TChunkBytes().Float(1.0f).Int(1), 8, 0.5f, 0.5f, true, ""}, 1, false},
      {{"untagged beyond the range", TChunkBytes().Float(4.0f).Int(0), 8, 1.0f, 0.5f, true, ""},
       0,
       false},
      {{"version 2 short", TChunkBytes().Tag("SendDevice2").Byte(0).Float(0.25f).Int(3), 0, 0.75f,
        0.3f, false, kEnd},
       4,
       true},
      {{"version 1 short", TChunkBytes().Tag("SendDevice1").Float(0.6f), 0, 0.75f, 0.3f, true,
        kEnd},
       4,
       true},
      {{"untagged short", TChunkBytes().Float(1.0f), 0, 0.75f, 0.3f, true, kEnd}, 4, true},
  };
  for (const TCase& test : cases) {
    // Declared outside the lambda so that the receiver and the mute flag, which the shared chunk
    // check does not cover, can be read from the same device afterwards.
    TPtr<TSendDevice> device;
    VelmoraTest::ExpectLegacyChunks(
        [&] {
          device = new TSendDevice();
          // The starting values differ from those the complete chunks are expected to give, so a
          // value left untouched cannot pass for one that was read.
          device->AmountParameter(0).SetValue(0.75f);
          device->PanningParameter().SetValue(0.3f);
          device->ReceiverParameter(0).SetValue(4.0f);
          return TPtr<TFilterDevice>(device.Get());
        },
        {test.mChunk});
    EXPECT_EQ(test.mReceiver, device->Output(0).ReceiverIndex()) << test.mChunk.mName;
    EXPECT_EQ(test.mMuteSource, device->MuteSourceObservable(0).Value()) << test.mChunk.mName;
  }
}

TEST_F(SendDevice, ExtrasByteSetsMuteSource) {
  // The 7 shows that any nonzero byte means true, not just 1.
  for (uint8_t byte : {0, 1, 7}) {
    const std::string path = VelmoraTest::CurrentTestFolder("extras-") + "extras.bin";
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, TChunkBytes().Byte(byte).mBytes));
    TFile file(VelmoraTest::Text(path));
    ASSERT_TRUE(file.Open(TFile::kRead));
    // Preset to the opposite of the expected value, so the read has to change it.
    mpDevice->MuteSourceObservable(0) = byte == 0;
    mpDevice->ReadLegacyExtrasChunk(file);
    EXPECT_EQ(byte != 0, mpDevice->MuteSourceObservable(0).Value()) << int(byte);
    // The file holds a single byte, which the first read used up, so a second read runs into the
    // end.
    EXPECT_EQ("Unexpected end of file!",
              VelmoraTest::ThrownText([&] { mpDevice->ReadLegacyExtrasChunk(file); }));
  }
}

using SendDspDevice = DeviceRig::DspEffectTest<TSendDevice, TSendDspDevice>;

// Outside a song no receiver is reached: a muting send silences the chain
// after it and sends nothing, one that keeps its source passes it on.
TEST_F(SendDspDevice, MuteSourceWithoutReceiverSilencesTheChain) {
  SetFromGui(mpModel->ReceiverParameter(0), -1.0f);
  TSendDspDevice& send = Build();
  EXPECT_TRUE(send.IsMultiSend());
  EXPECT_EQ(0, send.Latency());
  EXPECT_EQ(nullptr, send.TargetSendTrack(0));
  const TBlock input = DspTest::RandomBlock(256, 5);
  TBlock block = input;
  mChain.Run(block);
  EXPECT_EQ(std::vector<float>(256, 0.0f), block.mLeft);
  EXPECT_EQ(std::vector<float>(256, 0.0f), block.mRight);

  SetFromGui(mpModel->MuteSourceObservable(0), false);
  // The chain works in place and the first run left zeros in the block, so the input is copied in
  // again.
  block = input;
  mChain.Run(block);
  EXPECT_EQ(input.mLeft, block.mLeft);
  EXPECT_EQ(input.mRight, block.mRight);
}

// The classes the registry's row 48 gets: the model by its class name,
// with its own audio side. (Giving them to the registry is process-wide
// and stays out of this executable, whose registry tests list the rows.)
TEST_F(SendDevice, ClassesMakeTheAudioSideFromTheModel) {
  const TNativeDeviceClasses classes = NativeDeviceClassesFor<TSendDevice, TSendDspDevice>();
  EXPECT_EQ("TSendDevice", Utf8(classes.mTypeName));
  EXPECT_EQ("#Send", Utf8(classes.mName));
  TPtr<TFilterDevice> model = classes.mModelCreator();
  ASSERT_NE(nullptr, dynamic_cast<TSendDevice*>(model.Get()));
  TPtr<TDspDevice> dsp = classes.mDspCreator(model.Get(), TPlayerDspDeviceFactory::TDeviceType());
  EXPECT_NE(nullptr, dynamic_cast<TSendDspDevice*>(dsp.Get()));
}

TEST_F(SendDspDevice, ProcessesWithoutAllocatingLockingOrCallingTheSystem) {
  TSendDspDevice& send = Build();
  (void)send;
  const TBlock input = DspTest::RandomBlock(256, 9);
  TBlock block = input;
  // The settings cycle with periods 5, 3, 2, 4 and 7, which line up again only after 420 rounds,
  // so no combination repeats within the 200. The receiver cycles through none, 0 and 1.
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        mpModel->AmountParameter(0).SetValue(float(round % 5) * 0.25f);
        mpModel->PanningParameter().SetValue(float(round % 3) * 0.5f);
        mpModel->ReceiverParameter(0).SetValue(float(round % 3) - 1.0f);
        mpModel->MuteSourceObservable(0) = round % 2 == 0;
        mpModel->SmoothParameterChangesObservable() = round % 4 != 0;
        mpModel->SetIsActive(round % 7 != 0);
      },
      [&](int) {
        // Both blocks have the same size, so the copy reuses the storage and adds no allocation of
        // its own.
        block = input;
        mChain.Run(block);
      }));
}

// Sends in a song: two sequencer tracks (0, 1), the master and send tracks
// 3 and 4.
class SendInASong : public RoutingRig::RoutingSongTest {
 protected:
  // Sets the receiver and the mute flag before the audio side is made from the model. Both objects
  // are kept in the vectors, so back() is the latest send, and the returned reference stays valid
  // when more sends are added.
  TSendDspDevice& AddSend(int32_t track, float receiver, bool muteSource) {
    TPtr<TSendDevice> pModel(new TSendDevice());
    pModel->ReceiverParameter(0).SetValue(receiver);
    pModel->MuteSourceObservable(0) = muteSource;
    mModels.push_back(pModel);
    mSends.push_back(new TSendDspDevice(pModel.Get()));
    Add(track, mSends.back().Get());
    return *mSends.back();
  }
  void TearDown() override {
    // The base class detaches the devices from the chains first; then the sends go before the
    // models they were made from.
    RoutingRig::RoutingSongTest::TearDown();
    mSends.clear();
    mModels.clear();
  }

  std::vector<TPtr<TSendDevice>> mModels;
  std::vector<TPtr<TSendDspDevice>> mSends;
};

// Only later send tracks are reached: the last send track reaches none.
TEST_F(SendInASong, ReachesOnlyLaterSendTracks) {
  struct TCase {
    int32_t mTrack;
    float mReceiver;
    // The send track reached (0 or 1), -1 for none.
    int32_t mReached;
  };
  const TCase cases[] = {{0, 0.0f, 0}, {1, 1.0f, 1},  {0, -1.0f, -1}, {0, 2.0f, -1},
                         {3, 1.0f, 1}, {3, 0.0f, -1}, {4, 0.0f, -1},  {4, 1.0f, -1}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "track " << test.mTrack << " receiver " << test.mReceiver);
    AddSend(test.mTrack, test.mReceiver, false);
    TBlock block(16, 100.0f);
    Run(test.mTrack, block);
    EXPECT_EQ(std::vector<float>(16, 100.0f), block.mLeft);
    // Asking both send tracks also empties them, so nothing carries over into the next case.
    for (int32_t sendTrack : {0, 1}) {
      const float expected = sendTrack == test.mReached ? 100.0f : 0.0f;
      EXPECT_EQ(std::vector<float>(16, expected), Received(sendTrack, 16).mLeft) << sendTrack;
    }
    // Takes off the send just added, the last device of the chain; on tracks 3 and 4 the mixer at
    // the start stays.
    mChains[size_t(test.mTrack)]->RemoveDevice(mChains[size_t(test.mTrack)]->DeviceCount() - 1);
  }
}

// Without a receiver a muting send silences the chain and sends nothing;
// of two muting sends only the first meters the source in the track's
// place.
TEST_F(SendInASong, MutingSendsSilenceTheChainAndTheFirstMetersIt) {
  AddSend(0, -1.0f, true);
  TBlock block(16, 100.0f);
  Run(0, block);
  EXPECT_EQ(std::vector<float>(16, 0.0f), block.mLeft);
  EXPECT_FALSE(HasInput(0));
  EXPECT_FALSE(HasInput(1));
  EXPECT_EQ(16, mSong.mMeteredFrames);

  AddSend(0, 0.0f, true);
  block = TBlock(16, 100.0f);
  Run(0, block);
  // The second run adds 16 frames to the first 16. Had both sends metered, the count would be 48.
  EXPECT_EQ(32, mSong.mMeteredFrames);
}

// Switched on by a change due inside a block, the send reaches its receiver
// at that frame.
TEST_F(SendInASong, ASendSwitchedOnMidBlockSendsFromThatFrame) {
  // Switched off before the first block, so the receiver has no input until the scheduled change.
  SetFromGui(*AddSend(0, 0.0f, false).Device()->IsActiveParameter(), 0.0f);
  TBlock block(kFrames, 100.0f);
  Run(0, block);
  EXPECT_FALSE(HasInput(0));
  constexpr int32_t kSwitchFrame = 96;
  SwitchOnAt(*mSends.back(), kSwitchFrame);
  block = TBlock(kFrames, 100.0f);
  Run(0, block);
  std::vector<float> expected(kFrames, 100.0f);
  // The first 96 frames stay silent and the other 160 carry the full 100. The level jumps there
  // without a ramp, although smoothing is on by default.
  std::fill_n(expected.begin(), kSwitchFrame, 0.0f);
  EXPECT_EQ(expected, Received(0, kFrames).mLeft);
}

// Without smoothing a new amount holds from the next block on; with it the
// amount glides.
TEST_F(SendInASong, WithoutSmoothingAnAmountAppliesAtTheNextBlock) {
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smoothing" : "no smoothing");
    AddSend(0, 0.0f, false);
    SetFromGui(mModels.back()->SmoothParameterChangesObservable(), smooth);
    TBlock block(16, 100.0f);
    Run(0, block);
    // Discards the block sent at full amount, so the next call returns only what was sent after
    // the change.
    Received(0, 16);
    SetFromGui(mModels.back()->AmountParameter(0), 0.5f);
    block = TBlock(16, 100.0f);
    Run(0, block);
    const std::vector<float> sent = Received(0, 16).mLeft;
    if (smooth) {
      // The glide starts from 100, so the first frame must still lie above the target of 100 x 0.5
      // = 50.
      EXPECT_GT(sent.front(), 50.0f);
    } else {
      EXPECT_EQ(std::vector<float>(16, 50.0f), sent);
    }
    // Without this the first pass's send would still feed receiver 0 and add its signal to the
    // second pass.
    mChains[0]->RemoveDevice(mChains[0]->DeviceCount() - 1);
  }
}

}  // namespace

}  // namespace velmora
