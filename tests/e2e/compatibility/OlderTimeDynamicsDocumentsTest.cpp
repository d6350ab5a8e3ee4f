/*
 * Loads a hand-written chain of five effects, checks their parameters and compares the sound of
 * each with a reference computed beside it. ExpectRendersAs gives the same noise to the device and
 * to a callback around the reference, and both channels must agree bit for bit. A reference with a
 * state keeps it from block to block, so it is built once, before the call, and serves one device
 * only. At the end the chain is saved, emptied and loaded again, and the parameters are checked
 * once more.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "devices/compatibility/CombDevice.h"
#include "devices/compatibility/GateDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/ShaperDevice.h"
#include "devices/compatibility/StutterDevice.h"
#include "devices/compatibility/TimeDynamicsReferences.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"
#include "e2e/compatibility/OlderDocumentsFixture.h"
#include "files/DeviceChainFiles.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceRig::TBlock;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A chain file of the older reverb, shaper, stutter, comb and gate, all
// away from their defaults, written out by hand.
const char kOlderTimeChain[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<VelmoraDeviceChain doc_version="19">
  <Devices>
    <Reverb2Device type="TReverb2Device">
      <IsActive><Value>1.0</Value></IsActive>
      <ReverbTime><Value>30.5</Value></ReverbTime>
      <LPFilter><Value>3000</Value></LPFilter>
      <PreDelay><Value>25</Value></PreDelay>
      <DryMix><Value>0.8</Value></DryMix>
      <Send><Value>0.6</Value></Send>
      <QualitySetup>2</QualitySetup>
    </Reverb2Device>
    <ShaperDevice type="TShaperDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <Threshold><Value>6000</Value></Threshold>
      <Ratio><Value>5</Value></Ratio>
      <Attack><Value>200</Value></Attack>
      <Release><Value>20000</Value></Release>
      <Gain><Value>0.9</Value></Gain>
    </ShaperDevice>
    <StutterDevice type="TStutterDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <Divisor><Value>1</Value></Divisor>
      <Buffer><Value>0.7</Value></Buffer>
      <Wet><Value>0.9</Value></Wet>
      <Dry><Value>0.1</Value></Dry>
      <Mode><Value>1</Value></Mode>
    </StutterDevice>
    <CombDevice type="TCombDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <Frequency><Value>0.4</Value></Frequency>
      <Feedback><Value>-0.6</Value></Feedback>
      <Inertia><Value>0.001</Value></Inertia>
      <WetOut><Value>0.7</Value></WetOut>
      <DryOut><Value>0.3</Value></DryOut>
    </CombDevice>
    <GateDevice type="TGateDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <Threshold><Value>0.05</Value></Threshold>
      <AttackInMs><Value>10</Value></AttackInMs>
      <HoldInMs><Value>30</Value></HoldInMs>
      <ReleaseInMs><Value>300</Value></ReleaseInMs>
      <GatedVolume><Value>0.2</Value></GatedVolume>
    </GateDevice>
  </Devices>
</VelmoraDeviceChain>
)";

class OlderTimeDynamicsDocuments : public OlderDocumentsTest {
 protected:
  // Compares the parameters after IsActive, which is parameter 0, so the list is one shorter than
  // the device's count. A null device or a wrong count ends this check only, and the caller goes
  // on with the next device.
  void ExpectValues(TFilterDevice* device, const std::vector<float>& values) {
    ASSERT_NE(nullptr, device);
    SCOPED_TRACE(Utf8(device->DisplayName()));
    ASSERT_EQ(int(values.size()) + 1, device->ParameterCount());
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_FLOAT_EQ(values[i], device->Parameter(int(i) + 1)->Value()) << i;
    }
  }

  // Beyond the parameter lists, this checks the reverb's quality and the texts the stutter shows
  // for its buffer.
  void ExpectTheFilesValues() {
    ExpectValues(Find<TReverb2Device>(), {30.5f, 3000.0f, 25.0f, 0.8f, 0.6f});
    ExpectValues(Find<TShaperDevice>(), {6000.0f, 5.0f, 200.0f, 20000.0f, 0.9f});
    ExpectValues(Find<TStutterDevice>(), {1.0f, 0.7f, 0.9f, 0.1f, 1.0f});
    ExpectValues(Find<TCombDevice>(), {0.4f, -0.6f, 0.001f, 0.7f, 0.3f});
    ExpectValues(Find<TGateDevice>(), {0.05f, 10.0f, 30.0f, 300.0f, 0.2f});
    // The null check inside ExpectValues returns from that helper alone, so the pointer is checked
    // again before it is used here.
    ASSERT_NE(nullptr, Find<TReverb2Device>());
    // The quality is a plain element in the XML, without an inner Value, and is not among the
    // parameters counted above.
    EXPECT_EQ(2, Find<TReverb2Device>()->mQualitySetup.Value());
    ASSERT_NE(nullptr, Find<TStutterDevice>());
    EXPECT_EQ("Cycle", Utf8(Find<TStutterDevice>()->mpBuffer->DisplayName()));
    EXPECT_EQ("1/5 beats", Utf8(Find<TStutterDevice>()->mpBuffer->ValueText()));
  }

  // The device's audio side from the instance's factory, in a chain of its
  // own, block by block against the reference.
  void ExpectRendersAs(TFilterDevice* model, const std::function<void(TBlock&)>& reference) {
    ASSERT_NE(nullptr, model);
    SCOPED_TRACE(Utf8(model->DisplayName()));
    // An engine and a chain for each call keep one device's state out of the next comparison.
    DeviceRig::TFakeEngine engine;
    DeviceRig::TChainHarness chain(engine);
    const TPtr<TDspDevice> side = TPlayerDspDeviceFactory::Instance()->CreateDspDevice(
        model, TPlayerDspDeviceFactory::kChainDevice);
    ASSERT_NE(nullptr, side.Get());
    chain.Add(side.Get());
    // Twelve blocks of 256 frames, 3072 in all, so that state lost or repeated at a block border
    // shows.
    for (unsigned round = 0; round < 12; ++round) {
      TBlock block(256);
      // Seeds 100 to 111 on the left and 200 to 211 on the right give each round and channel its
      // own noise.
      block.mLeft = DspTest::Noise(256, 100 + round, 20000.0f);
      block.mRight = DspTest::Noise(256, 200 + round, 20000.0f);
      // Copied before Run overwrites the block, as the reference needs the same input.
      TBlock expected = block;
      chain.Run(block);
      reference(expected);
      // The comparison is exact, so a reference has to round at the same steps as the device.
      ASSERT_TRUE(DspTest::SameBits(expected.mLeft, block.mLeft)) << round;
      ASSERT_TRUE(DspTest::SameBits(expected.mRight, block.mRight)) << round;
    }
  }
};

TEST_F(OlderTimeDynamicsDocuments, AHandWrittenChainLoadsRendersAndKeepsItsValues) {
  ASSERT_TRUE(VelmoraTest::WriteFileText(mFolder + "Older Effects.xvmt", kOlderTimeChain));
  ASSERT_TRUE(
      Handler().Load(Folder(), Text("Older Effects.xvmt"), kFileKindDetect, {.mTrackChain = true}));
  ExpectTheFilesValues();

  // The arguments are values of the XML except 29; the XML's reverb time is 30.5.
  VelmoraTest::TReverbReference reverb(2, 29, 3000, 25, 0.8f, 0.6f);
  ExpectRendersAs(Find<TReverb2Device>(), [&](TBlock& block) { reverb.Process(block); });

  // One reference per channel, since Tick carries a state from frame to frame and the channels
  // hear different noise.
  VelmoraTest::TShaperReference shaper[2] = {{6000, 5.0f, 200, 20000, 0.9f},
                                             {6000, 5.0f, 200, 20000, 0.9f}};
  ExpectRendersAs(Find<TShaperDevice>(), [&](TBlock& block) {
    for (int32_t i = 0; i < block.Frames(); ++i) {
      block.mLeft[size_t(i)] = shaper[0].Tick(block.mLeft[size_t(i)]);
      block.mRight[size_t(i)] = shaper[1].Tick(block.mRight[size_t(i)]);
    }
  });

  // "Original": each frame replays itself, at the wet and the dry level.
  ExpectRendersAs(Find<TStutterDevice>(), [](TBlock& block) {
    // Two products and a sum rather than plain x: each step can round, and the result must match
    // to the last bit.
    for (std::vector<float>* pChannel : {&block.mLeft, &block.mRight}) {
      for (float& x : *pChannel) x = x * 0.9f + x * 0.1f;
    }
  });

  VelmoraTest::TCombReference comb;
  comb.mWet = 0.7f;
  comb.mDry = 0.3f;
  // Both smoothed values take their step from the XML's one inertia, 0.001.
  comb.mFrequency.SetStep(CombInertiaStep(0.001f));
  comb.mFeedback.SetStep(CombInertiaStep(0.001f));
  // Current value and target are set together, so the reference starts at the loaded setting and
  // does not glide to it.
  comb.mFrequency.SetCurrentAndTarget(0.4f);
  // The stored feedback is scaled before use: -0.6 x 0.92 = -0.552.
  comb.mFeedback.SetCurrentAndTarget(-0.6f * 0.92f);
  ExpectRendersAs(Find<TCombDevice>(), [&](TBlock& block) { comb.Process(block); });

  // Frames in a millisecond at 44100 Hz.
  const double framesPerMs = 44.1;
  // Each factor, multiplied once per frame, falls to 0.01 over its time: 10 ms is 441 frames and
  // gives about 0.9896, 300 ms is 13230 frames and gives about 0.99965. The threshold becomes 0.05
  // x 16384 = 819.2, and the hold 30 x 44.1 = 1323 frames.
  const VelmoraTest::TGateReference channel(float(std::exp(std::log(0.01) / (10.0 * framesPerMs))),
                                            float(std::exp(std::log(0.01) / (300.0 * framesPerMs))),
                                            0.05f * 16384.0f, int32_t(30.0 * framesPerMs), 0.2f);
  // Two copies of the same settings, so that each channel's gate opens and closes by itself.
  VelmoraTest::TGateReference gate[2] = {channel, channel};
  ExpectRendersAs(Find<TGateDevice>(), [&](TBlock& block) {
    for (int32_t i = 0; i < block.Frames(); ++i) {
      block.mLeft[size_t(i)] = gate[0].Tick(block.mLeft[size_t(i)]);
      block.mRight[size_t(i)] = gate[1].Tick(block.mRight[size_t(i)]);
    }
  });

  // Saved and loaded again, nothing changed.
  ASSERT_TRUE(Handler().SaveTrackDeviceChain(Folder(), Text("Again")));
  // The chain is emptied first, so that the values checked below can only come from the saved
  // file.
  const TPtr<TVelmoraDeviceChain> empty(new TVelmoraDeviceChain());
  TrackChain().ReplaceAllDevicesWith(empty.Get());
  ASSERT_EQ(nullptr, Find<TGateDevice>());
  ASSERT_TRUE(Handler().Load(Folder(), Text("Again.xvmt"), kFileKindDetect, {.mTrackChain = true}));
  ExpectTheFilesValues();
}

}  // namespace

}  // namespace velmora
