/*
 * Checks the cabinet simulator's model and the constant tables behind it, without running audio.
 * The first test reads one device's default names, parameters and texts, then changes a band
 * frequency, the stereo option and a band width, saves the device as XML, loads that into a second
 * device and resets the second one. These steps build on each other, so the changes have to differ
 * from the defaults and come before the save. The other two tests read the cabinet records and the
 * preamp curve directly and need no device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/CabinetTable.h"
#include "devices/support/EffectDeviceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;
using VelmoraTest::SavedXml;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using CabinetSimulatorDevice = EffectDeviceTest<TCabinetSimulatorDevice>;

TEST_F(CabinetSimulatorDevice, NamesParametersAndOptionsAsTheTableGivesThem) {
  EXPECT_EQ("Cabinet Simulator", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Cabinet Simulator", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Cab. Sim.", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("CabinetSimulatorDevice", Utf8(mpDevice->RootElementName()));
  constexpr int kStepped = TFilterDeviceParameter::kStepped;
  // Each row holds the display name, the saved element's name, the minimum, maximum and default,
  // and ends with the text shown at the default. The two names can differ: the parameter shown as
  // Gain is saved as Distortion.
  std::vector<VelmoraTest::TEffectParameterRow> rows = {
      {"Cabinet", "Cabinet", 0.0f, 17.0f, 0.0f, kStepped, 0, kDevice, "All Classic"},
      {"Routing", "Routing", 0.0f, 5.0f, 0.0f, kStepped, 0, kDevice,
       "Preamp > Equalizer > Cabinet"},
      {"Gain", "Distortion", 0.0f, 1.0f, 0.0f, kContinuous, 0,
       TFilterDeviceParameter::kMixerAndDevice, "0.000 %"},
      {"Wet Mix", "Wet", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "100.000 %"},
      {"Dry Mix", "Dry", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %"}};
  const char* const bands[] = {"100 Hz", "1000 Hz", "2000 Hz", "4000 Hz", "8000 Hz"};
  const char* const gains[] = {"Gain0", "Gain1", "Gain2", "Gain3", "Gain4"};
  for (int band = 0; band < 5; ++band) {
    rows.push_back(
        {bands[band], gains[band], -10.0f, 10.0f, 0.0f, kContinuous, 1, kDevice, "0.000 dB"});
  }
  VelmoraTest::ExpectEffectParameters(*mpDevice, rows);
  // Eighteen cabinets make 17 the highest index, which is also the maximum in the Cabinet row
  // above, so the two numbers change together.
  EXPECT_EQ(18, TCabinetSimulatorDevice::CabinetCount());
  EXPECT_EQ("Rand Clean", Utf8(TCabinetSimulatorDevice::CabinetName(15)));
  EXPECT_EQ("Breakdown", Utf8(mpDevice->mpCabinet->FormatValue(17.0f)));
  EXPECT_EQ("Cabinet > Equalizer > Preamp", Utf8(mpDevice->mpRouting->FormatValue(5.0f)));
  EXPECT_EQ(mpDevice->mpCabinet.Get(), mpDevice->CabinetParameter());
  for (int band = 0; band < 5; ++band) {
    const TRange<float> range = TCabinetSimulatorDevice::BandWidthRange(band);
    EXPECT_FLOAT_EQ(0.0001f, range.mMin);
    // The outer bands stop at 1, which is also their default, while the inner ones default to 2
    // and reach 4.
    EXPECT_FLOAT_EQ(band == 0 || band == 4 ? 1.0f : 4.0f, range.mMax) << band;
  }

  // A band is renamed after its rounded frequency; its element stays.
  mpDevice->FrequencyObservable(1) = 1234.5f;
  // 1234.5 lies exactly between two whole numbers, so this also fixes that the half goes up;
  // rounding halves to even would give 1234.
  EXPECT_EQ("1235 Hz", Utf8(mpDevice->mGains[1]->DisplayName()));
  mpDevice->mStereo = false;
  mpDevice->BandWidthObservable(4) = 0.5f;
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<CabinetSimulatorDevice", "<Cabinet>", "<Routing>", "<Distortion>", "<Wet>", "<Dry>",
            "<Stereo>false</Stereo>", "<Gain0>", "<Gain4>", "<Frequency0>",
            "<Frequency1>1234.5</Frequency1>", "<Frequency4>", "<BandWidth0>",
            "<BandWidth4>0.5</BandWidth4>"});
  TPtr<TCabinetSimulatorDevice> pRead(new TCabinetSimulatorDevice());
  // The second device starts from the defaults, so stereo off and 1234.5 can only have come from
  // the XML. Its band name must follow a loaded frequency too, not just one that was set.
  pRead->LoadFromMemory(ToBytes(xml));
  EXPECT_FALSE(pRead->mStereo.Value());
  EXPECT_FLOAT_EQ(1234.5f, pRead->mFrequencies[1].Value());
  EXPECT_EQ("1235 Hz", Utf8(pRead->mGains[1]->DisplayName()));

  // "Init Parameters" brings the options back too.
  pRead->mpDistortion->SetValue(0.7f);
  pRead->InitParameters();
  EXPECT_FLOAT_EQ(0.0f, pRead->mpDistortion->Value());
  EXPECT_TRUE(pRead->mStereo.Value());
  const float frequencies[] = {100.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f};
  const float widths[] = {1.0f, 2.0f, 2.0f, 2.0f, 1.0f};
  for (int band = 0; band < 5; ++band) {
    EXPECT_FLOAT_EQ(frequencies[band], pRead->mFrequencies[band].Value());
    EXPECT_FLOAT_EQ(widths[band], pRead->mBandWidths[band].Value());
  }
  EXPECT_EQ("1000 Hz", Utf8(pRead->mGains[1]->DisplayName()));
}

// The generated impulses: the table's lengths and gains at 44100 Hz, a
// peak of 0.95 to 1, and a response that dies away.
TEST(CabinetTable, ImpulsesHaveTheirLengthsGainsPeaksAndDecay) {
  const int32_t frames[] = {877, 64, 87, 577,  4096, 4096, 159,  941,  427,
                            762, 86, 84, 1276, 170,  76,   6849, 4096, 136};
  const float gains[] = {0.20f, 0.17f, 0.17f, 0.23f, 0.21f, 0.19f, 0.18f, 0.25f, 0.16f,
                         0.19f, 0.18f, 0.22f, 0.23f, 0.19f, 0.18f, 0.19f, 0.21f, 0.22f};
  for (int32_t index = 0; index < kCabinetCount; ++index) {
    const TCabinetRecord& record = kCabinetRecords[index];
    SCOPED_TRACE(record.mName);
    EXPECT_EQ(frames[index], record.mFrames);
    EXPECT_EQ(gains[index], record.mGain);
    EXPECT_EQ(44100, record.mSampleRate);
    float peak = 0.0f;
    // head gathers the energy of the first quarter and tail that of the rest: of 877 frames, 219
    // and 658. Asking for more than four times the tail puts over 80 % of the energy into the
    // first quarter.
    double head = 0.0;
    double tail = 0.0;
    for (int32_t i = 0; i < record.mFrames; ++i) {
      const float sample = record.mpSamples[i];
      // Checked before the peak, since a NaN would slip past it: std::max keeps its first argument
      // when the comparison is false.
      ASSERT_TRUE(std::isfinite(sample));
      peak = std::max(peak, std::fabs(sample));
      (i < record.mFrames / 4 ? head : tail) += double(sample) * double(sample);
    }
    EXPECT_GE(peak, 0.95f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(head, 4.0 * tail);
  }
  // Held to the table, truncated: documents may carry any value.
  const std::vector<std::pair<float, int32_t>> indexes = {{17.9f, 17}, {5.5f, 5},   {0.99f, 0},
                                                          {-3.0f, 0},  {40.0f, 17}, {NAN, 0}};
  for (const auto& [value, index] : indexes) EXPECT_EQ(index, CabinetIndexOf(value)) << value;
}

// Through its anchors, exact at the ends, strictly falling, with the
// anchors' slopes.
TEST(CabinetTable, PreampCurveFallsThroughItsAnchors) {
  struct TAnchor {
    int32_t mIndex;
    double mValue;
    double mSlope;
  };
  // The curve is 0 at index 566, the entry to which the DSP test's curveAt maps an input of 0, so
  // silence stays silence.
  const TAnchor anchors[] = {{200, 0.205040, -0.0004767},   {400, 0.099120, -0.0005721},
                             {566, 0.0, -0.0006191},        {800, -0.150282, -0.0006618},
                             {1000, -0.285932, -0.0007620}, {1100, -0.359668, -0.0005967},
                             {1300, -0.459647, -0.0004484}, {1500, -0.544259, -0.0004027}};
  EXPECT_EQ(0.277279436588, kPreampCurve[0]);
  EXPECT_EQ(-0.609452545643, kPreampCurve[kPreampCurveLength - 1]);
  for (const TAnchor& anchor : anchors) {
    EXPECT_DOUBLE_EQ(anchor.mValue, kPreampCurve[anchor.mIndex]) << anchor.mIndex;
    // A central difference: at 566 it uses entries 565 and 567, so an anchor must not be the first
    // or last index. The tolerance of 2e-6 is about 0.5 % of the flattest slope, 0.0004027.
    const double slope = (kPreampCurve[anchor.mIndex + 1] - kPreampCurve[anchor.mIndex - 1]) / 2.0;
    EXPECT_NEAR(anchor.mSlope, slope, 2e-6) << anchor.mIndex;
  }
  for (int32_t i = 1; i < kPreampCurveLength; ++i) {
    ASSERT_LT(kPreampCurve[i], kPreampCurve[i - 1]) << i;
  }
}

}  // namespace

}  // namespace velmora
