/*
 * Writes small binary chain files with the tests' legacy writer, loads them through the file
 * handler into the selected track's chain, and checks the devices that come out. Load is the
 * shared step; Find then fetches a device by class, so a test shows both which class a stored name
 * turns into and which values it received. The first test goes further and plays noise through the
 * loaded devices and through devices set up by hand, expecting the same samples. The other two
 * stop at the values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "devices/compatibility/ShaperDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/TimeDynamicsDevices.h"
#include "dsp/library/DspTestSupport.h"
#include "e2e/compatibility/OlderDocumentsFixture.h"
#include "files/FileKinds.h"
#include "files/legacy/LegacyFileWriter.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceRig::TBlock;
using LegacyFiles::TChunkBytes;
using LegacyFiles::TParameterRecord;
using VelmoraTest::Text;

// Older binary chains: each device's stored form read into today's device.
class OlderBinaryChain : public OlderDocumentsTest {
 protected:
  OlderBinaryChain() { ProvideTimeDynamicsDevices(); }

  // Writes the entries as one chain file and loads it into the track's chain, leaving the handler
  // to detect the file kind. A failed ASSERT returns from this helper alone, so the tests check
  // the pointers from Find before using them.
  void Load(const std::string& name, const std::vector<LegacyFiles::TChainEntry>& entries) {
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(mFolder + name, LegacyFiles::ChainFile(entries)));
    ASSERT_TRUE(Handler().Load(Folder(), Text(name), kFileKindDetect, {.mTrackChain = true}));
  }
};

TEST_F(OlderBinaryChain, SoundsAsTheSameChainBuiltDirectly) {
  // The chunk carries no parameter names, so order and width decide what each number becomes: the
  // integer 6000 is the threshold, 5.0 the ratio, 200 the attack, 20000 the release and 0.9 the
  // gain.
  TChunkBytes shaper;
  shaper.Byte(1).Byte(0).Int(6000).Float(5.0f).Int(200).Int(20000).Float(0.9f);
  TChunkBytes distortion;
  distortion.Byte(1).Byte(0).Float(3000.0f).Float(12000.0f).Byte(1).Int(40).Int(20);
  // Here the parameters are stored with their names. The limit flag is not among them and follows
  // in a tagged block of its own, where the byte 1 must arrive as true.
  const TChunkBytes filter =
      LegacyFiles::DeviceBlock(false,
                               {{"Cutoff", TParameterRecord::kValue, 90.0f},
                                {"Reso. / Q", TParameterRecord::kValue, 30.0f},
                                {"Inertia", TParameterRecord::kValue, 0.0005f},
                                {"Type", TParameterRecord::kValue, 7.0f}},
                               TChunkBytes().Tag("Filter2DeviceExtras00").Byte(1));
  // The stored names are not today's class names: "Compressor" becomes a TShaperDevice here, and
  // "Distorsion" is spelled as the file holds it.
  Load("Older.vmt", {{"Mixer", LegacyFiles::TrackMixerChunk(0.25f, 0.5f)},
                     {"Compressor", shaper},
                     {"Filter2", filter},
                     {"Distorsion", distortion}});

  TShaperDevice* pShaper = Find<TShaperDevice>();
  TFilter2Device* pFilter = Find<TFilter2Device>();
  TDistortionDevice* pDistortion = Find<TDistortionDevice>();
  ASSERT_TRUE(pShaper && pFilter && pDistortion);
  // The copies built below are active too.
  EXPECT_TRUE(pShaper->IsActive() && pFilter->IsActive() && pDistortion->IsActive());
  EXPECT_FLOAT_EQ(6000.0f, pShaper->mpThreshold->Value());
  EXPECT_FLOAT_EQ(5.0f, pShaper->mpRatio->Value());
  EXPECT_FLOAT_EQ(200.0f, pShaper->mpAttack->Value());
  EXPECT_FLOAT_EQ(20000.0f, pShaper->mpRelease->Value());
  EXPECT_FLOAT_EQ(0.9f, pShaper->mpGain->Value());
  EXPECT_FLOAT_EQ(90.0f, pFilter->mpCutoff->Value());
  EXPECT_FLOAT_EQ(30.0f, pFilter->mpResonance->Value());
  EXPECT_FLOAT_EQ(0.0005f, pFilter->mpInnertia->Value());
  EXPECT_FLOAT_EQ(7.0f, pFilter->mpType->Value());
  EXPECT_TRUE(pFilter->mLimitMoogFilterOutput.Value());
  EXPECT_FLOAT_EQ(0.0f, pDistortion->mpType->Value());
  EXPECT_FLOAT_EQ(3000.0f, pDistortion->mpThreshold->Value());
  EXPECT_FLOAT_EQ(12000.0f, pDistortion->mpLpOrClamp->Value());
  EXPECT_FLOAT_EQ(1.0f, pDistortion->mpGateOrFilter->Value());
  EXPECT_FLOAT_EQ(40.0f, pDistortion->mpWetOut->Value());
  EXPECT_FLOAT_EQ(20.0f, pDistortion->mpDryOut->Value());

  // The same chain built directly.
  const TPtr<TShaperDevice> shaperCopy(new TShaperDevice());
  shaperCopy->mpThreshold->SetValue(6000.0f);
  shaperCopy->mpRatio->SetValue(5.0f);
  shaperCopy->mpAttack->SetValue(200.0f);
  shaperCopy->mpRelease->SetValue(20000.0f);
  shaperCopy->mpGain->SetValue(0.9f);
  const TPtr<TFilter2Device> filterCopy(new TFilter2Device());
  filterCopy->mpCutoff->SetValue(90.0f);
  filterCopy->mpResonance->SetValue(30.0f);
  filterCopy->mpInnertia->SetValue(0.0005f);
  filterCopy->mpType->SetValue(7.0f);
  filterCopy->mLimitMoogFilterOutput = true;
  const TPtr<TDistortionDevice> distortionCopy(new TDistortionDevice());
  distortionCopy->mpType->SetValue(0.0f);
  distortionCopy->mpThreshold->SetValue(3000.0f);
  distortionCopy->mpLpOrClamp->SetValue(12000.0f);
  distortionCopy->mpGateOrFilter->SetValue(1.0f);
  distortionCopy->mpWetOut->SetValue(40.0f);
  distortionCopy->mpDryOut->SetValue(20.0f);

  DeviceRig::TFakeEngine engine;
  DeviceRig::TChainHarness loaded(engine);
  DeviceRig::TChainHarness direct(engine);
  std::vector<TPtr<TDspDevice>> sides;
  // The sides vector keeps a reference to each audio device while the harness works with the raw
  // pointer. A null device leaves the lambda at the ASSERT and does not reach the chain.
  const auto add = [&](DeviceRig::TChainHarness& chain, TFilterDevice* model) {
    sides.push_back(TPlayerDspDeviceFactory::Instance()->CreateDspDevice(
        model, TPlayerDspDeviceFactory::kChainDevice));
    ASSERT_NE(nullptr, sides.back().Get());
    chain.Add(sides.back().Get());
  };
  // Both chains get the devices in the file's order, since distorting before or after a filter
  // gives different samples.
  for (TFilterDevice* pModel : std::vector<TFilterDevice*>{pShaper, pFilter, pDistortion})
    add(loaded, pModel);
  for (TFilterDevice* pModel :
       std::vector<TFilterDevice*>{shaperCopy.Get(), filterCopy.Get(), distortionCopy.Get()}) {
    add(direct, pModel);
  }
  // Two silent chains would also match, so at least one round must give a nonzero sample on the
  // left.
  bool heard = false;
  for (unsigned round = 0; round < 8; ++round) {
    TBlock block(256);
    block.mLeft = DspTest::Noise(256, 300 + round, 20000.0f);
    block.mRight = DspTest::Noise(256, 400 + round, 20000.0f);
    // Copied before either chain runs, because Run overwrites its block.
    TBlock expected = block;
    loaded.Run(block);
    direct.Run(expected);
    heard = heard || block.mLeft[100] != 0.0f;
    ASSERT_TRUE(DspTest::SameBits(expected.mLeft, block.mLeft)) << round;
    ASSERT_TRUE(DspTest::SameBits(expected.mRight, block.mRight)) << round;
  }
  EXPECT_TRUE(heard);
}

TEST_F(OlderBinaryChain, TheOlderCompressorsMakeupArrives) {
  Load("Limiter.vmt",
       {{"Mixer", LegacyFiles::TrackMixerChunk(0.5f, 1.0f)},
        {"Compressor/Limiter",
         LegacyFiles::DeviceBlock(false, {{"Post Gain", TParameterRecord::kValue, 2.5f}})}});
  // The entry "Compressor/Limiter" must become today's compressor, unlike the plain "Compressor"
  // above, so no shaper may be in the chain.
  TCompressorDevice* pCompressor = Find<TCompressorDevice>();
  ASSERT_NE(nullptr, pCompressor);
  EXPECT_FLOAT_EQ(2.5f, pCompressor->mpGain->Value());
  EXPECT_EQ(nullptr, Find<TShaperDevice>());
}

TEST_F(OlderBinaryChain, TheOlderMidiControllerDeviceKeepsItsControllers) {
  TChunkBytes midi;
  midi.Tag("MidiCCDevice_00").Byte(1).Int(0);
  const char* names[] = {"Cutoff", "Resonance", "Attack", "Release"};
  // Each slot gets its own number and value, so a shifted read shows: slot 3 is "Release" with
  // controller 73 and value 30.
  for (int slot = 0; slot < 4; ++slot) midi.String(names[slot]).Int(70 + slot).Int(10 * slot);
  Load("Controllers.vmt",
       {{"Mixer", LegacyFiles::TrackMixerChunk(0.5f, 1.0f)}, {"*MidiCCDevice", midi}});
  TMidiCCDevice* pDevice = Find<TMidiCCDevice>();
  ASSERT_NE(nullptr, pDevice);
  EXPECT_TRUE(pDevice->IsActive());
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(Text(names[slot]), pDevice->ControllerName(slot).Value()) << slot;
    EXPECT_EQ(70 + slot, pDevice->ControllerNumber(slot).Value()) << slot;
    EXPECT_FLOAT_EQ(float(10 * slot), pDevice->ControllerValue(slot).Value()) << slot;
  }
}

}  // namespace

}  // namespace velmora
