/*
 * Loads a chain of three filters from hand-written XML, checks what arrived, and compares its
 * sound with the same filter code driven by hand. ExpectTheFilesValues is called twice, after the
 * first load and after a save, an emptied chain and a second load, so both loads answer to the
 * same numbers. Between them, noise runs through audio devices made from the loaded models, and
 * the result must equal that of filters set up with the file's values, bit for bit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"
#include "dsp/library/filters/ButterworthFilters.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "e2e/compatibility/OlderDocumentsFixture.h"
#include "files/DeviceChainFiles.h"
#include "files/FileHandlerTestSupport.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/song/SequencerTrack.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceRig::TBlock;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A chain file as a user of the older versions kept it, written out by
// hand: the three filters away from their defaults, the inertia under
// its old spelling.
const char kOlderChain[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<VelmoraDeviceChain doc_version="19">
  <Devices>
    <Filter1Device type="TFilter1Device">
      <IsActive><Value>1.0</Value></IsActive>
      <Cutoff><Value>64</Value></Cutoff>
      <Resonance><Value>100</Value></Resonance>
      <Innertia><Value>0.001</Value></Innertia>
      <Type><Value>9</Value></Type>
    </Filter1Device>
    <Filter2Device type="TFilter2Device">
      <IsActive><Value>1.0</Value></IsActive>
      <Cutoff><Value>90</Value></Cutoff>
      <Resonance><Value>30</Value></Resonance>
      <Innertia><Value>0.0005</Value></Innertia>
      <Type><Value>7</Value></Type>
      <LimitMoogFilterOutput>false</LimitMoogFilterOutput>
    </Filter2Device>
    <Filter3Device type="TFilter3Device">
      <IsActive><Value>1.0</Value></IsActive>
      <Type><Value>5</Value></Type>
      <Frequency><Value>0.35</Value></Frequency>
      <Q><Value>2</Value></Q>
      <Gain><Value>-12</Value></Gain>
      <Inertia><Value>0.002</Value></Inertia>
      <Model>Butterworth 8n</Model>
    </Filter3Device>
  </Devices>
</VelmoraDeviceChain>
)";

class OlderFilterDocuments : public OlderDocumentsTest {
 protected:
  // Looks the devices up afresh on each call, as the reload comes after the chain has been
  // emptied.
  void ExpectTheFilesValues() {
    TFilter1Device* pFirst = Find<TFilter1Device>();
    TFilter2Device* pSecond = Find<TFilter2Device>();
    TFilter3Device* pThird = Find<TFilter3Device>();
    ASSERT_TRUE(pFirst && pSecond && pThird);
    EXPECT_FLOAT_EQ(64.0f, pFirst->mpCutoff->Value());
    EXPECT_FLOAT_EQ(100.0f, pFirst->mpResonance->Value());
    EXPECT_FLOAT_EQ(0.001f, pFirst->mpInnertia->Value());
    EXPECT_FLOAT_EQ(9.0f, pFirst->mpType->Value());
    EXPECT_FLOAT_EQ(90.0f, pSecond->mpCutoff->Value());
    EXPECT_FLOAT_EQ(30.0f, pSecond->mpResonance->Value());
    EXPECT_FLOAT_EQ(0.0005f, pSecond->mpInnertia->Value());
    EXPECT_FLOAT_EQ(7.0f, pSecond->mpType->Value());
    EXPECT_FALSE(pSecond->mLimitMoogFilterOutput.Value());
    // Checks that stored type 7 still means the same filter to the user, as the number alone would
    // not show a reordered list.
    EXPECT_EQ("HP Moog", Utf8(pSecond->mpType->ValueText()));
    EXPECT_FLOAT_EQ(5.0f, pThird->mpType->Value());
    EXPECT_FLOAT_EQ(0.35f, pThird->mpFrequency->Value());
    EXPECT_FLOAT_EQ(2.0f, pThird->mpQ->Value());
    EXPECT_FLOAT_EQ(-12.0f, pThird->mpGain->Value());
    EXPECT_FLOAT_EQ(0.002f, pThird->mpInertia->Value());
    // The file names the model by text, "Butterworth 8n", which must resolve to this enum value.
    EXPECT_EQ(TFilter3Device::kButterworth8, pThird->mModel.EnumValue());
    // Q shows no real name with these settings, yet its value 2 is still loaded and kept.
    EXPECT_EQ("(void)", Utf8(pThird->mpQ->DisplayName()));
  }
};

TEST_F(OlderFilterDocuments, AHandWrittenChainLoadsRendersAndKeepsItsValues) {
  ASSERT_TRUE(VelmoraTest::WriteFileText(mFolder + "Older Filters.xvmt", kOlderChain));
  ASSERT_TRUE(
      Handler().Load(Folder(), Text("Older Filters.xvmt"), kFileKindDetect, {.mTrackChain = true}));
  ExpectTheFilesValues();

  // White noise through the chain's audio sides, made by the instance's
  // factory, against the banks and the cascade driven directly.
  DeviceRig::TFakeEngine engine;
  DeviceRig::TChainHarness chain(engine);
  std::vector<TPtr<TDspDevice>> sides;
  for (TFilterDevice* pModel : std::vector<TFilterDevice*>{
           Find<TFilter1Device>(), Find<TFilter2Device>(), Find<TFilter3Device>()}) {
    sides.push_back(TPlayerDspDeviceFactory::Instance()->CreateDspDevice(
        pModel, TPlayerDspDeviceFactory::kChainDevice));
    ASSERT_NE(nullptr, sides.back().Get());
    chain.Add(sides.back().Get());
  }
  // A filter carries state from block to block, so each channel needs a bank of its own, and all
  // are made once, outside the loop.
  TFilterBank1 firstLeft, firstRight;
  TFilterBank2 secondLeft, secondRight;
  // The banks number their types one higher than the parameter does: the file's 9 is type 10 here,
  // and its 7 is type 8 below.
  for (TFilterBank1* pBank : {&firstLeft, &firstRight}) pBank->SetType(10);
  for (TFilterBank2* pBank : {&secondLeft, &secondRight}) {
    pBank->SetType(8);
    pBank->SetLimitMoogOutput(false);
  }
  TButterworth8Filter third;
  // The file's frequency 0.35 is not in Hz and is converted first; Q 2 and gain -12 go in as
  // stored. The rate has to match the one the chain runs at.
  third.Design(TButterworth8Filter::kHighPass, Filter3FrequencyHz(0.35f), 44100.0, 2.0, -12.0);
  for (unsigned round = 0; round < 8; ++round) {
    TBlock block(256);
    block.mLeft = DspTest::Noise(256, 100 + round, 20000.0f);
    block.mRight = DspTest::Noise(256, 200 + round, 20000.0f);
    // Copied before Run, which changes its block in place.
    TBlock expected = block;
    chain.Run(block);
    // The banks get constant settings from the first frame on, so the loaded devices must start at
    // their stored values and not glide there from the defaults. The filters run in the chain's
    // order.
    firstLeft.ProcessMono(64.0f, 100.0f, expected.Left(), 256);
    firstRight.ProcessMono(64.0f, 100.0f, expected.Right(), 256);
    secondLeft.ProcessMono(90.0f, 30.0f, expected.Left(), 256);
    secondRight.ProcessMono(90.0f, 30.0f, expected.Right(), 256);
    third.ProcessStereo(expected.Left(), expected.Right(), 256);
    ASSERT_TRUE(DspTest::SameBits(expected.mLeft, block.mLeft)) << round;
    ASSERT_TRUE(DspTest::SameBits(expected.mRight, block.mRight)) << round;
  }

  // Saved and loaded again, nothing changed.
  ASSERT_TRUE(Handler().SaveTrackDeviceChain(Folder(), Text("Again")));
  const TPtr<TVelmoraDeviceChain> empty(new TVelmoraDeviceChain());
  // Without emptying the chain first, the second check could pass on the devices still there from
  // the first load.
  TrackChain().ReplaceAllDevicesWith(empty.Get());
  ASSERT_EQ(nullptr, Find<TFilter1Device>());
  ASSERT_TRUE(Handler().Load(Folder(), Text("Again.xvmt"), kFileKindDetect, {.mTrackChain = true}));
  ExpectTheFilesValues();
}

}  // namespace

}  // namespace velmora
