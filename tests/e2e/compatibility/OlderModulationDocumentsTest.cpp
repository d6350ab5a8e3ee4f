/*
 * Checks that a device chain written by hand in older spellings loads with its values, gives the
 * expected sound and survives a save. The test writes the XML to a file, loads it as the track's
 * chain and compares the parameters. It then renders each device alone on fixed noise and compares
 * the left channel with arithmetic spelled out in the test. Last, it saves, empties the chain,
 * loads the saved file and compares the parameters again. The XML, the value table and the
 * formulas describe the same settings, so they have to change together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/PhaserDspDevice.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/RingModDspDevice.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"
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

// The six character and modulation effects away from their defaults, as a
// user of the older versions kept them, written out by hand with the
// members' old spellings.
const char kOlderEffectsChain[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<VelmoraDeviceChain doc_version="19">
  <Devices>
    <DistortionDevice type="TDistortionDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <Threshold><Value>9000</Value></Threshold>
      <LpOrClamp><Value>3000</Value></LpOrClamp>
      <WetOut><Value>40</Value></WetOut>
      <DryOut><Value>20</Value></DryOut>
      <GateOrFilter><Value>0</Value></GateOrFilter>
      <Type><Value>1</Value></Type>
    </DistortionDevice>
    <LofiDevice type="TLofiDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <BitCrunsh><Value>12</Value></BitCrunsh>
      <Quality><Value>1</Value></Quality>
      <Noise><Value>0</Value></Noise>
      <WetOut><Value>50</Value></WetOut>
      <DryOut><Value>25</Value></DryOut>
      <Interpolate><Value>0</Value></Interpolate>
    </LofiDevice>
    <ChorusDevice type="TChorusDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <LfoRate><Value>2.5</Value></LfoRate>
      <LfoDepth><Value>0</Value></LfoDepth>
      <Feedback><Value>0</Value></Feedback>
      <Delay><Value>0</Value></Delay>
      <DryWetMix><Value>1</Value></DryWetMix>
      <Phase><Value>1</Value></Phase>
      <FilterType><Value>3</Value></FilterType>
      <FilterFreq><Value>127</Value></FilterFreq>
      <FilterResonance><Value>0</Value></FilterResonance>
    </ChorusDevice>
    <FlangerDevice type="TFlangerDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <Amount><Value>-0.5</Value></Amount>
      <Rate><Value>0.25</Value></Rate>
      <Amplitude><Value>0</Value></Amplitude>
      <FeedBack><Value>0</Value></FeedBack>
      <Delay><Value>1</Value></Delay>
      <Dephase><Value>0.5</Value></Dephase>
      <FilterType><Value>3</Value></FilterType>
      <FilterFreq><Value>127</Value></FilterFreq>
      <FilterResonance><Value>0</Value></FilterResonance>
    </FlangerDevice>
    <PhaserDevice type="TPhaserDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <Ceilling><Value>100</Value></Ceilling>
      <Floor><Value>5000</Value></Floor>
      <LFORate><Value>1.5</Value></LFORate>
      <Depth><Value>0</Value></Depth>
      <Feedback><Value>0.25</Value></Feedback>
      <Phase><Value>2</Value></Phase>
      <Stages><Value>9</Value></Stages>
    </PhaserDevice>
    <RingModDevice type="TRingModDevice">
      <IsActive><Value>1.0</Value></IsActive>
      <OscillatorType><Value>3</Value></OscillatorType>
      <Frequency><Value>0.5</Value></Frequency>
      <Amount><Value>1</Value></Amount>
      <Phase><Value>90</Value></Phase>
      <Inertia><Value>0.001</Value></Inertia>
    </RingModDevice>
  </Devices>
</VelmoraDeviceChain>
)";

class OlderModulationDocuments : public OlderDocumentsTest {
 protected:
  // The file's values, parameter by parameter after IsActive.
  void ExpectTheFilesValues() {
    // Each list follows the device's own parameter order, which is also the order of the elements
    // in the XML. Find gives null when the chain holds no device of the type.
    const std::vector<std::pair<TFilterDevice*, std::vector<float>>> devices = {
        {Find<TDistortionDevice>(), {9000.0f, 3000.0f, 40.0f, 20.0f, 0.0f, 1.0f}},
        {Find<TLofiDevice>(), {12.0f, 1.0f, 0.0f, 50.0f, 25.0f, 0.0f}},
        {Find<TChorusDevice>(), {2.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3.0f, 127.0f, 0.0f}},
        {Find<TFlangerDevice>(), {-0.5f, 0.25f, 0.0f, 0.0f, 1.0f, 0.5f, 3.0f, 127.0f, 0.0f}},
        {Find<TPhaserDevice>(), {100.0f, 5000.0f, 1.5f, 0.0f, 0.25f, 2.0f, 9.0f}},
        {Find<TRingModDevice>(), {3.0f, 0.5f, 1.0f, 90.0f, 0.001f}}};
    for (const auto& [pDevice, values] : devices) {
      ASSERT_NE(nullptr, pDevice);
      // Names the device in a failure message, since all six share the lines of this loop.
      SCOPED_TRACE(VelmoraTest::Utf8(pDevice->DeviceTypeName()));
      // Parameter 0 is IsActive, so six listed values mean seven parameters. The check also keeps
      // the loop from asking for a parameter that isn't there.
      ASSERT_EQ(int(values.size()) + 1, pDevice->ParameterCount());
      for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_FLOAT_EQ(values[i], pDevice->Parameter(int(i) + 1)->Value()) << i;
      }
    }
  }

  // The device's audio side as the instance's factory makes it, alone in
  // a chain: a block of noise in, what comes out.
  TBlock Render(TFilterDevice* model, TPtr<TDspDevice>* side = nullptr) {
    DeviceRig::TChainHarness chain(mEngine);
    // A new audio device for each call, so no delay line or oscillator phase carries over from an
    // earlier render.
    TPtr<TDspDevice> dsp = TPlayerDspDeviceFactory::Instance()->CreateDspDevice(
        model, TPlayerDspDeviceFactory::kChainDevice);
    EXPECT_NE(nullptr, dsp.Get());
    chain.Add(dsp.Get());
    mEngine.StartPlaying();
    TBlock block(512);
    // The test repeats the left seed, 31, to know its input. The right channel has other noise, so
    // swapped channels would show in the left output.
    block.mLeft = DspTest::Noise(512, 31, 20000.0f);
    block.mRight = DspTest::Noise(512, 32, 20000.0f);
    chain.Run(block);
    mEngine.StopPlaying();
    // Lets the caller read the device's fields after this call's harness is gone.
    if (side) *side = dsp;
    return block;
  }

  DeviceRig::TFakeEngine mEngine;
};

TEST_F(OlderModulationDocuments, AHandWrittenChainLoadsRendersAndKeepsItsValues) {
  ASSERT_TRUE(VelmoraTest::WriteFileText(mFolder + "Older Effects.xvmt", kOlderEffectsChain));
  ASSERT_TRUE(
      Handler().Load(Folder(), Text("Older Effects.xvmt"), kFileKindDetect, {.mTrackChain = true}));
  ExpectTheFilesValues();

  // Has to match the left input in Render in length, seed and level, or the comparisons below
  // break.
  const std::vector<float> left = DspTest::Noise(512, 31, 20000.0f);
  // Rounds half away from zero, as the cast cuts towards zero: 2.5 becomes 3.0 and then 3, and
  // -2.5 becomes -3.
  const auto round = [](float x) { return int64_t(x + (x < 0.0f ? -0.5f : 0.5f)); };
  // Distortion, drive without the band-pass: G = int((9000/256 + 7)^2) x 4 + 1.
  {
    const TBlock out = Render(Find<TDistortionDevice>());
    // The cast cuts the square before the multiplication: 42.15625 squared is about 1777.1, so the
    // gain is 1777 x 4 + 1 = 7109.
    const int64_t gain = int64_t((9000.0f / 256.0f + 7.0f) * (9000.0f / 256.0f + 7.0f)) * 4 + 1;
    for (size_t i = 0; i < left.size(); ++i) {
      const int64_t s = round(left[i]);
      // An input of 100 gives 710900 >> 7 = 5553, and from 590 upwards the clamp takes over. The
      // shift rounds down, so -100 gives -5554.
      const int64_t c = std::clamp<int64_t>((s * gain) >> 7, -32767, 32767);
      // Dry 20 and wet 40 count in 128ths, and each part is cut to a whole number before the sum:
      // for 100, 15 + 1735 = 1750.
      ASSERT_EQ(float((s * 20) / 128 + (c * 40) / 128), out.mLeft[i]) << i;
    }
  }
  // LofiMat, a new hold every frame: 12 bits step by 16.
  {
    const TBlock out = Render(Find<TLofiDevice>());
    for (size_t i = 0; i < left.size(); ++i) {
      // An input of 100 is 6.25 steps, rounds to 6 and comes back as 96. Half of that plus a
      // quarter of the input is 48 + 25 = 73.
      const float wet = float(round(left[i] * (1.0f / 16.0f))) * 16.0f * 0.5f;
      ASSERT_EQ(wet + 0.25f * left[i], out.mLeft[i]) << i;
    }
  }
  // Chorus without depth or delay: one frame later.
  {
    const TBlock out = Render(Find<TChorusDevice>());
    // Frame 0 has no earlier input to compare with, so the check starts at 1.
    for (size_t i = 1; i < left.size(); ++i) ASSERT_EQ(left[i - 1], out.mLeft[i]) << i;
  }
  // Flanger without sweep or feedback: the comb 1 - 0.5 z^-44.
  {
    const TBlock out = Render(Find<TFlangerDevice>());
    for (size_t i = 0; i < left.size(); ++i) {
      // For the first 44 frames nothing has come through the delay yet, and the output is the
      // input itself.
      const float delayed = i >= 44 ? -0.5f * left[i - 44] : 0.0f;
      ASSERT_EQ(float(double(left[i]) + double(delayed)), out.mLeft[i]) << i;
    }
  }
  // Phaser without depth: the input, its sweep from 100 to 5000 Hz.
  {
    // An output equal to the input can't show whether the sweep settings arrived, so they are read
    // from the audio device.
    TPtr<TDspDevice> side;
    const TBlock out = Render(Find<TPhaserDevice>(), &side);
    EXPECT_TRUE(DspTest::SameBits(left, out.mLeft));
    auto* pPhaser = dynamic_cast<TPhaserDspDevice*>(side.Get());
    ASSERT_NE(nullptr, pPhaser);
    // Frequencies are held as fractions of 22050 Hz. The base is the XML's Ceilling, the lower of
    // the two values here, and the span is 5000 - 100 = 4900 Hz.
    EXPECT_FLOAT_EQ(100.0f / 22050.0f, pPhaser->mSweepBase);
    EXPECT_FLOAT_EQ(4900.0f / 22050.0f, pPhaser->mSweepSpan);
    EXPECT_EQ(9, pPhaser->mStages);
  }
  // RingMod, the whole amount of a sawtooth.
  {
    const TBlock out = Render(Find<TRingModDevice>());
    TWavetableOscillator saw(44100.0);
    saw.SetWaveform(3);
    // The stored 0.5 is a position on the frequency curve, not hertz; the curve's result is scaled
    // by 22050.
    saw.SetFrequency(RingModFrequencyCurve(BuildRingModFrequencyTable(), 0.5f) * 22050.0);
    for (size_t i = 0; i < left.size(); ++i) {
      // Next moves the oscillator on, so it is called exactly once per frame, in order.
      ASSERT_EQ(float(double(left[i]) * saw.Next()), out.mLeft[i]) << i;
    }
  }

  // Saved and loaded again, nothing changed.
  ASSERT_TRUE(Handler().SaveTrackDeviceChain(Folder(), Text("Again")));
  // Without emptying the chain, values left from the first load could pass for those of the
  // second.
  const TPtr<TVelmoraDeviceChain> empty(new TVelmoraDeviceChain());
  TrackChain().ReplaceAllDevicesWith(empty.Get());
  ASSERT_EQ(nullptr, Find<TRingModDevice>());
  ASSERT_TRUE(Handler().Load(Folder(), Text("Again.xvmt"), kFileKindDetect, {.mTrackChain = true}));
  ExpectTheFilesValues();
}

}  // namespace

}  // namespace velmora
