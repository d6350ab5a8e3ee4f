/*
 * Checks the model side of the three-band send: its parameters and defaults, their text and
 * decibel forms, the short title and the saved XML. No audio runs here; each test changes the
 * device its fixture holds and reads it back through parameters, observables or text. Amounts are
 * stored from 0 to 1 and stand for -96 to 0 dB, a relation that the text, decibel and default
 * checks share.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using CrossoverDevice = EffectDeviceTest<TCrossoverDevice>;

TEST_F(CrossoverDevice, NamesParametersAndOptionsAsTheTablesGiveThem) {
  EXPECT_EQ("#Multiband Send", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("#Multiband Send", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("CrossoverDevice", Utf8(mpDevice->RootElementName()));
  using P = TFilterDeviceParameter;
  std::vector<VelmoraTest::TEffectParameterRow> rows;
  const char* const amounts[] = {"Out1SendAmount", "Out2SendAmount", "Out3SendAmount"};
  const char* const receivers[] = {"Out1DestSendTrack", "Out2DestSendTrack", "Out3DestSendTrack"};
  const char* const amountNames[] = {"Amount 1", "Amount 2", "Amount 3"};
  const char* const receiverNames[] = {"Receiver 1", "Receiver 2", "Receiver 3"};
  // Rows run amount then receiver for each band, with the two splits after the third band. Bands
  // count from 0 in the code but from 1 in names and XML elements.
  for (int band = 0; band < 3; ++band) {
    rows.push_back({amountNames[band], amounts[band], 0.0f, 1.0f, 1.0f, P::kContinuousParameter, 0,
                    P::kMixerAndDevice, "0.00 dB"});
    rows.push_back({receiverNames[band], receivers[band], 0.0f, 255.0f, 0.0f, P::kStepped, 0,
                    P::kDeviceOnly, "0"});
  }
  rows.push_back({"Low", "LowFrequency", 0.0f, 1.0f, 0.33099321f, P::kContinuousParameter, 0,
                  P::kDeviceOnly, "0.80 kHz"});
  rows.push_back({"High", "HighFrequency", 0.0f, 1.0f, 0.78362125f, P::kContinuousParameter, 0,
                  P::kDeviceOnly, "8.00 kHz"});
  VelmoraTest::ExpectEffectParameters(*mpDevice, rows);
  for (int band = 0; band < 3; ++band) EXPECT_TRUE(mpDevice->MuteSourceObservable(band).Value());
  EXPECT_TRUE(mpDevice->SmoothParameterChangesObservable().Value());
  EXPECT_TRUE(mpDevice->GraphVisibleObservable().Value());
  EXPECT_EQ(TCrossoverDevice::kLR8, mpDevice->CrossoverTypeObservable().EnumValue());
  EXPECT_FLOAT_EQ(96.0f, mpDevice->GraphRangeObservable().Value());
  EXPECT_EQ(&mpDevice->LowFrequencyParameter(), mpDevice->SplitFrequencyParameter(0));
  EXPECT_EQ(&mpDevice->HighFrequencyParameter(), mpDevice->SplitFrequencyParameter(1));
  // Only indices 0 and 1 name a split. Others, negative ones included, give null, so callers must
  // check before using the result.
  EXPECT_EQ(nullptr, mpDevice->SplitFrequencyParameter(2));
  EXPECT_EQ(nullptr, mpDevice->SplitFrequencyParameter(-1));
}

TEST_F(CrossoverDevice, AmountsShowInDecibelsAndSplitsInKilohertz) {
  // The text follows 96 * (value - 1) dB: 0.75 gives -24 and 0.5 gives -48. The bottom is the
  // exception, shown as "-INF" and not as -96.
  const std::vector<std::pair<float, const char*>> amounts = {
      {0.0f, "-INF"}, {1.0f, "0.00 dB"}, {0.5f, "-48.00 dB"}, {0.75f, "-24.00 dB"}};
  for (const auto& [value, text] : amounts)
    EXPECT_EQ(text, Utf8(mpDevice->AmountParameter(1).FormatValue(value))) << value;
  const std::vector<std::pair<float, const char*>> splits = {
      {0.0f, "0.00 kHz"}, {1.0f, "22.05 kHz"}, {0.5f, "2.00 kHz"}};
  for (const auto& [value, text] : splits)
    EXPECT_EQ(text, Utf8(mpDevice->LowFrequencyParameter().FormatValue(value))) << value;

  TFilterDeviceParameter& amount = mpDevice->AmountParameter(2);
  EXPECT_TRUE(amount.SetValueFromText(Text("-INF")));
  EXPECT_FLOAT_EQ(0.0f, amount.Value());
  // Text without a unit is read as decibels: 1 - 12 / 96 = 0.875.
  EXPECT_TRUE(amount.SetValueFromText(Text("-12")));
  EXPECT_FLOAT_EQ(0.875f, amount.Value());
  TFilterDeviceParameter& high = mpDevice->HighFrequencyParameter();
  EXPECT_TRUE(high.SetValueFromText(Text("8 kHz")));
  EXPECT_NEAR(0.78362125f, high.Value(), 1e-4f);
  // Text beyond the range is still accepted and held at the end: 40 kHz lies above the top of
  // 22.05 kHz, so the value becomes 1.
  EXPECT_TRUE(high.SetValueFromText(Text("40")));
  EXPECT_FLOAT_EQ(1.0f, high.Value());
}

TEST_F(CrossoverDevice, BandAmountsInDecibels) {
  struct TCase {
    float mDb;
    float mAmount;
  };
  // The amount is 1 + dB / 96, so -6 gives 0.9375. Reading back an amount of 0 gives -96, a finite
  // number, although the parameter's text says "-INF".
  for (const TCase& test :
       {TCase{0.0f, 1.0f}, TCase{-96.0f, 0.0f}, TCase{-48.0f, 0.5f}, TCase{-6.0f, 0.9375f}}) {
    mpDevice->SetBandAmountDb(1, test.mDb);
    EXPECT_FLOAT_EQ(test.mAmount, mpDevice->AmountParameter(1).Value()) << test.mDb;
    EXPECT_NEAR(test.mDb, mpDevice->BandAmountDb(1), 1e-4f);
  }
  // Band 0 still has its default amount of 1, so setting band 1 has not touched it.
  EXPECT_FLOAT_EQ(0.0f, mpDevice->BandAmountDb(0));
}

// Outside a song receivers show by number; bands without one are left out.
TEST_F(CrossoverDevice, TitleNamesTheReceivers) {
  // Titles show the receiver value plus one in two digits, so the default 0 appears as 01.
  EXPECT_EQ("#MS>01,01,01", Utf8(mpDevice->ShortDisplayName()));
  mpDevice->ReceiverParameter(1).SetValue(2.0f);
  // A value of -1 means no receiver. It lies below the parameter's range of 0 to 255 but must not
  // be raised to 0, or the band would show up as 01.
  mpDevice->ReceiverParameter(2).SetValue(-1.0f);
  EXPECT_EQ("#MS>01,03", Utf8(mpDevice->ShortDisplayName()));
  mpDevice->ReceiverParameter(0).SetValue(-1.0f);
  mpDevice->ReceiverParameter(1).SetValue(-1.0f);
  EXPECT_EQ("#MS>None", Utf8(mpDevice->ShortDisplayName()));
}

TEST_F(CrossoverDevice, XmlRoundTripsInRegistrationOrderAndInitResetsTheGraphRange) {
  // The values set here differ from the defaults, so an element that is not written or not read
  // back shows up after loading. Changes are spread over different bands to reveal mixed-up band
  // numbers.
  mpDevice->AmountParameter(1).SetValue(0.5f);
  mpDevice->ReceiverParameter(2).SetValue(3.0f);
  mpDevice->MuteSourceObservable(0) = false;
  mpDevice->GraphVisibleObservable() = false;
  mpDevice->LowFrequencyParameter().SetValue(0.2f);
  mpDevice->CrossoverTypeObservable().SetEnumValue(TCrossoverDevice::kSteepFir);
  mpDevice->GraphRangeObservable() = 48.0f;
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<CrossoverDevice", "<IsActive>", "<Out1SendAmount>", "<Out1DestSendTrack>",
            "<Out1MuteSource>false", "<Out2SendAmount>", "<Out2DestSendTrack>",
            "<Out2MuteSource>true", "<Out3SendAmount>", "<Out3DestSendTrack>",
            "<Out3MuteSource>true", "<SmoothParameterChanges>true", "<GraphVisible>false",
            "<LowFrequency>", "<HighFrequency>", "<CrossoverType>Steep FIR", "</CrossoverDevice>"});
  // The graph range is not saved, even when changed to 48, so it does not travel with the device.
  EXPECT_EQ(std::string::npos, xml.find("GraphRange"));
  TPtr<TCrossoverDevice> read(new TCrossoverDevice());
  read->LoadFromMemory(ToBytes(xml));
  EXPECT_FLOAT_EQ(0.5f, read->AmountParameter(1).Value());
  EXPECT_EQ(3, read->Output(2).ReceiverIndex());
  EXPECT_FALSE(read->MuteSourceObservable(0).Value());
  EXPECT_FALSE(read->GraphVisibleObservable().Value());
  EXPECT_FLOAT_EQ(0.2f, read->LowFrequencyParameter().Value());
  EXPECT_EQ(TCrossoverDevice::kSteepFir, read->CrossoverTypeObservable().EnumValue());
  // Saving the loaded device must give the same text again, which also covers the elements not
  // compared one by one above.
  EXPECT_EQ(xml, SavedXml(*read));

  // The range is still 48 on the first device, and InitParameters() must bring it back to 96.
  mpDevice->InitParameters();
  EXPECT_FLOAT_EQ(96.0f, mpDevice->GraphRangeObservable().Value());
}

}  // namespace

}  // namespace velmora
