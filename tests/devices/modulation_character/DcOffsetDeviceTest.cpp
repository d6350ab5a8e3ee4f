/*
 * Checks the DC Offset device as a document object, with no audio run: its two parameters, their
 * texts, the saved XML, the reset and the legacy binary chunks. The tests set values on the
 * fixture's mpDevice and read them back, while the XML and chunk tests load into devices they
 * create themselves. Values are held in sample units with 32768 as full scale; percent is only how
 * the offset is shown and typed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/support/EffectDeviceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::TChunkBytes;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using DcOffsetDevice = EffectDeviceTest<TDcOffsetDevice>;

TEST_F(DcOffsetDevice, NamesAndParametersAsTheTableGivesThem) {
  EXPECT_EQ("DC Offset", Utf8(TDcOffsetDevice::ClassDisplayName()));
  VelmoraTest::ExpectEffectNames(*mpDevice, TDcOffsetDevice::ClassDisplayName(), "DcOffsetDevice");
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"DC Offset", "DCOffset", -32768.0f, 32768.0f, 0.0f,
        TFilterDeviceParameter::kContinuousParameter, 1, TFilterDeviceParameter::kDeviceOnly,
        "0.000 %"},
       {"Auto DC", "AutoDC", 0.0f, 1.0f, 0.0f, TFilterDeviceParameter::kSwitch, 0,
        TFilterDeviceParameter::kDeviceOnly, "Off"}});
  // The table's two rows sit at indices 1 and 2, not 0 and 1, so a parameter registered ahead of
  // them would shift both.
  EXPECT_EQ(mpDevice->mpDCOffset.Get(), mpDevice->Parameter(1));
  EXPECT_EQ(mpDevice->mpAutoDC.Get(), mpDevice->Parameter(2));
}

TEST_F(DcOffsetDevice, TheOffsetShowsAsPercentOfFullScale) {
  TFilterDeviceParameter& offset = *mpDevice->mpDCOffset;
  const std::vector<std::pair<float, const char*>> texts = {
      {32768.0f, "100.000 %"}, {-32768.0f, "-100.000 %"}, {16384.0f, "50.000 %"}};
  for (const auto& [value, text] : texts) {
    EXPECT_EQ(text, Utf8(offset.FormatValue(value))) << value;
  }
  // Typed numbers are read as percent, with or without the sign: 25 gives 0.25 x 32768 = 8192, and
  // -12.5 % gives -4096.
  EXPECT_TRUE(offset.SetValueFromText(Text("25")));
  EXPECT_FLOAT_EQ(8192.0f, offset.Value());
  EXPECT_TRUE(offset.SetValueFromText(Text("-12.5 %")));
  EXPECT_FLOAT_EQ(-4096.0f, offset.Value());
  // Beyond the range is clamped; no number changes nothing.
  EXPECT_TRUE(offset.SetValueFromText(Text("250")));
  // 250 percent would be 81920; the call still reports success, as the text did hold a number.
  EXPECT_FLOAT_EQ(32768.0f, offset.Value());
  EXPECT_FALSE(offset.SetValueFromText(Text("lots")));
  EXPECT_FLOAT_EQ(32768.0f, offset.Value());
  EXPECT_EQ("On", Utf8(mpDevice->mpAutoDC->FormatValue(1.0f)));
}

TEST_F(DcOffsetDevice, XmlRoundTripsInRegistrationOrder) {
  // All three values differ from those of a new device (0, off, active), so an element the loader
  // skipped would show in the checks below.
  mpDevice->mpDCOffset->SetValue(-1234.5f);
  mpDevice->mpAutoDC->SetValue(1.0f);
  mpDevice->SetIsActive(false);
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(xml, {"<DcOffsetDevice", "<IsActive>", "<DCOffset>", "<AutoDC>",
                                           "</DcOffsetDevice>"});
  TPtr<TDcOffsetDevice> read(new TDcOffsetDevice());
  read->LoadFromMemory(ToBytes(xml));
  EXPECT_FLOAT_EQ(-1234.5f, read->mpDCOffset->Value());
  EXPECT_FLOAT_EQ(1.0f, read->mpAutoDC->Value());
  EXPECT_FALSE(read->IsActive());
  // Saving the read device again must give the same text, which also covers whatever the three
  // value checks leave out.
  EXPECT_EQ(xml, SavedXml(*read));
}

TEST_F(DcOffsetDevice, InitParametersResetsBothAndKeepsTheActiveState) {
  mpDevice->mpDCOffset->SetValue(500.0f);
  mpDevice->mpAutoDC->SetValue(1.0f);
  mpDevice->SetIsActive(false);
  mpDevice->InitParameters();
  EXPECT_FLOAT_EQ(0.0f, mpDevice->mpDCOffset->Value());
  EXPECT_FLOAT_EQ(0.0f, mpDevice->mpAutoDC->Value());
  EXPECT_FALSE(mpDevice->IsActive());
}

TEST_F(DcOffsetDevice, LegacyChunksSetOffsetAutoAndActivity) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const char* const kEnd = VelmoraTest::kUnexpectedEnd;
  // Offset, auto and activity; the device starts at offset 200, active.
  const std::vector<VelmoraTest::TLegacyChunkCase> cases = {
      {"auto on", TChunkBytes().Float(1000.0f).Byte(1).Byte(1), 6, 1000.0f, 1.0f, true, ""},
      {"bypassed", TChunkBytes().Float(-32768.0f).Byte(0).Byte(0), 6, -32768.0f, 0.0f, false, ""},
      // Any nonzero byte is on.
      {"bytes", TChunkBytes().Float(0.5f).Byte(7).Byte(200), 6, 0.5f, 1.0f, true, ""},
      {"beyond the range", TChunkBytes().Float(1e6f).Byte(0).Byte(1), 6, 32768.0f, 0.0f, true, ""},
      // No number: the offset keeps its value, the rest applies.
      {"not a number", TChunkBytes().Float(nan).Byte(1).Byte(1), 6, 200.0f, 1.0f, true, ""},
      {"infinite", TChunkBytes().Float(-inf).Byte(0).Byte(1), 6, 200.0f, 0.0f, true, ""},
      // Ending early sets nothing.
      {"no active byte", TChunkBytes().Float(1000.0f).Byte(1), 0, 200.0f, 0.0f, true, kEnd},
      {"short float", TChunkBytes().Byte(1).Byte(2), 0, 200.0f, 0.0f, true, kEnd},
  };
  // The start value 200 differs from the default 0 and from the offset in each chunk, so an
  // expected 200 shows that the old value was kept, not reset. A full chunk is a four-byte float
  // and two flag bytes, 6 in all; "no active byte" has five bytes and "short float" two.
  VelmoraTest::ExpectLegacyChunks(
      [] {
        TPtr<TDcOffsetDevice> device(new TDcOffsetDevice());
        device->mpDCOffset->SetValue(200.0f);
        return TPtr<TFilterDevice>(device.Get());
      },
      cases);
}

}  // namespace

}  // namespace velmora
