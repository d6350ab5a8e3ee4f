/*
 * Checks the second filter device: its changing labels, its saved xml and its two legacy readers.
 * The type parameter drives the rest, as each change must rename the cutoff and resonance, set the
 * type group and fire the relabel bang. The chunk test covers the values and then the separate
 * extras record, which carries the output limit, each time on a new device read through ReadChunk.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "dsp/library/filters/FilterBank2Texts.h"

namespace velmora {

namespace {

using VelmoraTest::ReadChunk;
using VelmoraTest::SavedXml;
using VelmoraTest::TChunkBytes;
using VelmoraTest::TChunkEnd;
using VelmoraTest::TChunkReader;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

class Filter2Device : public EffectDeviceTest<TFilter2Device> {
 protected:
  // The tables must stand before each test body runs.
  void SetUp() override { VelmoraTest::InitFilterTables(); }
};

// The cutoff and resonance show what filter bank 2's type t shows.
void ExpectLabelsOfBankType(TFilter2Device& device, int32_t t) {
  SCOPED_TRACE(t);
  const TRange<float> range{0.0f, 127.0f};
  EXPECT_EQ(Utf8(FilterBank2CutoffParameterName(t)), Utf8(device.mpCutoff->DisplayName()));
  EXPECT_EQ(Utf8(FilterBank2ResonanceParameterName(t)), Utf8(device.mpResonance->DisplayName()));
  // Both ends of the range and a value between them, since the text conversion depends on the
  // type.
  for (float value : {0.0f, 40.0f, 127.0f}) {
    EXPECT_EQ(Utf8(FilterBank2CutoffConverter(t)->ToString(value, range)),
              Utf8(device.mpCutoff->FormatValue(value)));
    EXPECT_EQ(Utf8(FilterBank2ResonanceConverter()->ToString(value, range)),
              Utf8(device.mpResonance->FormatValue(value)));
  }
  // The constructed names stay for lookups.
  EXPECT_EQ("Cutoff", Utf8(device.mpCutoff->Name()));
  EXPECT_EQ("Reso. / Q", Utf8(device.mpResonance->Name()));
}

TEST_F(Filter2Device, ANewDeviceShowsLpMoogAndLimitsItsOutput) {
  EXPECT_EQ("Filter 2", Utf8(TFilter2Device::ClassDisplayName()));
  EXPECT_EQ("Filter", Utf8(TFilter2Device::ClassFamilyName()));
  EXPECT_EQ("Filter 2", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Filter", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Filter", Utf8(mpDevice->ShortDisplayName()));
  ASSERT_EQ(5, mpDevice->ParameterCount());
  // The activity switch counts as the first parameter, which makes five. The order matters, as
  // Parameter looks them up by index.
  const std::vector<std::string> names = {"IsActive", "Cutoff", "Reso. / Q", "Inertia", "Type"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(names[size_t(i)], Utf8(mpDevice->Parameter(i)->Name()));
  EXPECT_EQ("LP Moog", Utf8(mpDevice->mpType->ValueText()));
  EXPECT_EQ("Slow", Utf8(mpDevice->mpInnertia->FormatValue(1.0f / 16384.0f)));
  EXPECT_EQ("Instant", Utf8(mpDevice->mpInnertia->FormatValue(1.0f / 128.0f)));
  // The default type 3 is the bank's type 4.
  ExpectLabelsOfBankType(*mpDevice, 4);
  EXPECT_TRUE(mpDevice->mLimitMoogFilterOutput.Value());
  EXPECT_EQ(0, mpDevice->mTypeGroup.Value());
}

TEST_F(Filter2Device, TypeChangesRelabelGroupAndFireTheBang) {
  VelmoraTest::TBangCounter relabels;
  mpDevice->RelabelBang().AddObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
  struct TCase {
    float mType;
    int32_t mBankType;
    int mGroup;
  };
  // Types are rounded and held to 0..19 and the group is the type / 5: 14.5 becomes 15, which is
  // bank type 16 in group 3, and -40 becomes 0, which is bank type 1 in group 0.
  const std::vector<TCase> cases = {{11.0f, 12, 2}, {-0.6f, 1, 0},  {19.5f, 20, 3},
                                    {7.0f, 8, 1},   {14.5f, 16, 3}, {-40.0f, 1, 0}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mType);
    mpDevice->mpType->SetValue(test.mType);
    ExpectLabelsOfBankType(*mpDevice, test.mBankType);
    EXPECT_EQ(test.mGroup, mpDevice->mTypeGroup.Value());
  }
  // At least one bang for each change; more are allowed.
  EXPECT_GE(relabels.mCount, int(cases.size()));
  // The counter is a local that dies before the fixture's device, so it must not stay registered.
  mpDevice->RelabelBang().RemoveObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
}

TEST_F(Filter2Device, XmlRoundTripsValuesAndTheLimit) {
  mpDevice->mpCutoff->SetValue(12.5f);
  mpDevice->mpResonance->SetValue(99.0f);
  mpDevice->mpInnertia->SetValue(0.0005f);
  mpDevice->mpType->SetValue(14.0f);
  // Set against its default of true, so the loaded value can only come from the xml.
  mpDevice->mLimitMoogFilterOutput = false;
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<Filter2Device", "<IsActive>", "<Cutoff>", "<Resonance>", "<Innertia>", "<Type>",
            "<LimitMoogFilterOutput>false", "</Filter2Device>"});
  TPtr<TFilter2Device> read(new TFilter2Device());
  read->LoadFromMemory(ToBytes(xml));
  EXPECT_FLOAT_EQ(12.5f, read->mpCutoff->Value());
  EXPECT_FLOAT_EQ(99.0f, read->mpResonance->Value());
  EXPECT_FLOAT_EQ(0.0005f, read->mpInnertia->Value());
  EXPECT_FLOAT_EQ(14.0f, read->mpType->Value());
  EXPECT_FALSE(read->mLimitMoogFilterOutput.Value());
  // Loading type 14 must also renew the labels, not just the value.
  ExpectLabelsOfBankType(*read, 15);
  EXPECT_EQ(xml, SavedXml(*read));
}

TEST_F(Filter2Device, LegacyChunkAndExtras) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    const char* mName;
    TChunkBytes mBytes;
    TChunkEnd mEnd;
    // As in the checks below, 0 means that the position is not compared.
    int mConsumed;
    float mCutoff;
    float mResonance;
    float mInertia;
    float mType;
    bool mActive;
    bool mLimit;
    const char* mError;
  };
  constexpr TChunkEnd kFollowed = TChunkEnd::kFollowed;
  // The chunk has no tag and no skipped bytes: 1 + 4 * 4 = 17, with the resonance before the
  // cutoff. Any activity byte but 0 counts as active. A chunk read in full turns the output limit
  // off, while a short one leaves the new device's true.
  const std::vector<TCase> cases = {
      {"in range", TChunkBytes().Byte(0).Int(9).Float(20.0f).Float(64.0f).Float(0.001f), kFollowed,
       17, 64.0f, 20.0f, 0.001f, 9.0f, false, false, ""},
      // Applied as read, the cutoff included.
      {"out of range", TChunkBytes().Byte(2).Int(40).Float(-3.0f).Float(300.0f).Float(0.5f),
       kFollowed, 17, 300.0f, -3.0f, 0.5f, 40.0f, true, false, ""},
      {"not numbers", TChunkBytes().Byte(1).Int(0).Float(nan).Float(nan).Float(nan), kFollowed, 17,
       127.0f, 0.0f, 0.0039062f, 0.0f, true, false, ""},
      {"short", TChunkBytes().Byte(0).Int(9).Float(20.0f).Float(64.0f), TChunkEnd::kEndOfFile, 0,
       127.0f, 0.0f, 0.0039062f, 3.0f, true, true, VelmoraTest::kUnexpectedEnd},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TFilter2Device> device(new TFilter2Device());
    const VelmoraTest::TChunkRead read = ReadChunk(*device, test.mBytes, test.mEnd);
    EXPECT_EQ(test.mError, read.mError);
    if (test.mConsumed > 0) {
      EXPECT_EQ(test.mConsumed, read.mPosition);
    }
    // Unlike the first filter device, this one leaves the cutoff at its default of 127 when the
    // chunk holds no number.
    EXPECT_FLOAT_EQ(test.mCutoff, device->mpCutoff->Value());
    EXPECT_FLOAT_EQ(test.mResonance, device->mpResonance->Value());
    EXPECT_FLOAT_EQ(test.mInertia, device->mpInnertia->Value());
    EXPECT_FLOAT_EQ(test.mType, device->mpType->Value());
    EXPECT_EQ(test.mActive, device->IsActive());
    EXPECT_EQ(test.mLimit, device->mLimitMoogFilterOutput.Value());
  }

  struct TExtrasCase {
    const char* mName;
    TChunkBytes mBytes;
    TChunkEnd mEnd;
    int mConsumed;
    bool mLimit;
    const char* mError;
  };
  // The tag takes 21 characters and one more byte, so the limit's byte ends at 23. If that byte is
  // missing, the position stays at 22 and the limit keeps its default.
  const std::vector<TExtrasCase> extras = {
      {"on", TChunkBytes().Tag("Filter2DeviceExtras00").Byte(1), kFollowed, 23, true, ""},
      {"off", TChunkBytes().Tag("Filter2DeviceExtras00").Byte(0), kFollowed, 23, false, ""},
      // Another record follows at once: nothing is read, the limit is off.
      {"no tag", TChunkBytes(), kFollowed, 0, false, ""},
      {"tag without its byte", TChunkBytes().Tag("Filter2DeviceExtras00"), TChunkEnd::kEndOfFile,
       22, true, VelmoraTest::kUnexpectedEnd},
  };
  for (const TExtrasCase& test : extras) {
    SCOPED_TRACE(test.mName);
    TPtr<TFilter2Device> device(new TFilter2Device());
    // The device is new and its limit on, so the cases that expect false show that the reader
    // switched it off.
    const VelmoraTest::TChunkRead read =
        ReadChunk(*device, test.mBytes, test.mEnd, TChunkReader::kExtras);
    EXPECT_EQ(test.mError, read.mError);
    // Compared for 0 too: without the tag the reader must go back to the start, or the next
    // device's record would be read from the wrong place.
    EXPECT_EQ(test.mConsumed, read.mPosition);
    EXPECT_EQ(test.mLimit, device->mLimitMoogFilterOutput.Value());
  }
}

}  // namespace

}  // namespace velmora
