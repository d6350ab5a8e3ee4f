/*
 * Checks the parameters, the saved xml and the legacy chunk reading of the first filter device.
 * Parameter rows and type names are compared as texts, and the xml test saves, loads into a second
 * device and saves again. The chunk test builds tagged and untagged byte layouts, lets ReadChunk
 * run the device's reader over them, and compares position, error and each value left in a new
 * device.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/Filter1Device.h"
#include "devices/support/EffectDeviceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::ReadChunk;
using VelmoraTest::SavedXml;
using VelmoraTest::TChunkBytes;
using VelmoraTest::TChunkEnd;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

class Filter1Device : public EffectDeviceTest<TFilter1Device> {
 protected:
  // The tables are set up before each test body, as gtest makes a new fixture for every test.
  void SetUp() override { VelmoraTest::InitFilterTables(); }
};

TEST_F(Filter1Device, NamesParametersAndTextsAsTheTableGivesThem) {
  EXPECT_EQ("Filter", Utf8(TFilter1Device::ClassDisplayName()));
  EXPECT_EQ("Filter", Utf8(TFilter1Device::ClassFamilyName()));
  VelmoraTest::ExpectEffectNames(*mpDevice, TFilter1Device::ClassDisplayName(), "Filter1Device");
  constexpr int kContinuous = TFilterDeviceParameter::kContinuousParameter;
  constexpr int kDevice = TFilterDeviceParameter::kDeviceOnly;
  // The first name is the one shown and the second the one used in the xml, so the inertia is
  // saved as Innertia. Its default reads 49.606 % because (0.0039062 - 1/16384) / (1/128 -
  // 1/16384) is 0.49606.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Cutoff", "Cutoff", 0.0f, 127.0f, 127.0f, kContinuous, 0, kDevice, "22.050 kHz"},
       {"Reso. / Q", "Resonance", 0.0f, 127.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %"},
       {"Inertia", "Innertia", 1.0f / 16384.0f, 1.0f / 128.0f, 0.0039062f, kContinuous, 0, kDevice,
        "49.606 %"},
       {"Type", "Type", 0.0f, 19.0f, 3.0f, TFilterDeviceParameter::kStepped, 0, kDevice,
        "Moog LP"}});
  // Values between types go to the nearest one: -0.4 shows type 0, while 19.6 goes to 20, which
  // has no name, and shows None.
  const std::vector<std::pair<float, const char*>> types = {
      {0.0f, "LP -12 dB"}, {4.0f, "Single Pole"}, {14.0f, "Peaking EQ"},
      {19.0f, "AMod"},     {19.6f, "None"},       {-0.4f, "LP -12 dB"}};
  for (const auto& [value, text] : types) {
    EXPECT_EQ(text, Utf8(mpDevice->mpType->FormatValue(value))) << value;
  }
  EXPECT_EQ(0, mpDevice->mTypeGroup.Value());
}

TEST_F(Filter1Device, XmlKeepsTheDoubleNAndRoundTrips) {
  mpDevice->mpCutoff->SetValue(64.0f);
  mpDevice->mpResonance->SetValue(100.0f);
  mpDevice->mpInnertia->SetValue(0.001f);
  mpDevice->mpType->SetValue(9.0f);
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<Filter1Device", "<IsActive>", "<Cutoff>", "<Resonance>", "<Innertia>", "<Type>",
            "</Filter1Device>"});
  // The type group is not saved with the parameters.
  EXPECT_EQ(std::string::npos, xml.find("TypeGroup"));
  TPtr<TFilter1Device> read(new TFilter1Device());
  read->LoadFromMemory(ToBytes(xml));
  EXPECT_FLOAT_EQ(64.0f, read->mpCutoff->Value());
  EXPECT_FLOAT_EQ(100.0f, read->mpResonance->Value());
  EXPECT_FLOAT_EQ(0.001f, read->mpInnertia->Value());
  EXPECT_FLOAT_EQ(9.0f, read->mpType->Value());
  // Saving the loaded device must give the same text, so a value that loading alters or drops
  // shows up here too.
  EXPECT_EQ(xml, SavedXml(*read));
}

// What a chunk leaves in the device: type, type group, cutoff, resonance,
// inertia and activity.
struct TFilter1Chunk {
  const char* mName;
  TChunkBytes mBytes;
  TChunkEnd mEnd;
  // Bytes read by the end of the chunk; 0 leaves the position unchecked, as for the chunks that
  // end too soon.
  int mConsumed;
  float mType;
  int mTypeGroup;
  float mCutoff;
  float mResonance;
  float mInertia;
  bool mActive;
  const char* mError;
};

// The resonance comes before the cutoff. The tag takes its 8 characters and one more byte, so the
// chunk has 9 + 1 + 4 * 4 + 2 = 28 bytes. The reader must skip the last two, and their filler
// value would show if it were taken for data.
TChunkBytes Tagged(const char* tag, int32_t type, float resonance, float cutoff, float inertia) {
  return TChunkBytes()
      .Tag(tag)
      .Byte(0)
      .Int(type)
      .Float(resonance)
      .Float(cutoff)
      .Float(inertia)
      .Byte(0xEE)
      .Byte(0xEE);
}

// Has no tag, keeps the resonance as an integer and stores the type group in its last byte, behind
// 11 skipped ones: 1 + 4 * 4 + 11 + 1 = 29 bytes. The stored type is not the device's type; 6
// becomes 2 and 25 becomes 14.
TChunkBytes Untagged(int32_t storedType, int32_t resonance, float cutoff, float inertia,
                     uint8_t group) {
  TChunkBytes bytes;
  bytes.Byte(1).Int(storedType).Int(resonance).Float(cutoff).Float(inertia);
  for (int i = 0; i < 11; ++i) bytes.Byte(0xEE);
  return bytes.Byte(group);
}

TEST_F(Filter1Device, LegacyChunksTaggedAndUntagged) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const char* const kEnd = VelmoraTest::kUnexpectedEnd;
  constexpr TChunkEnd kFollowed = TChunkEnd::kFollowed;
  constexpr TChunkEnd kEof = TChunkEnd::kEndOfFile;
  // The device starts at type 3, group 0, cutoff 127, resonance 0, inertia
  // 0.0039062, active.
  const std::vector<TFilter1Chunk> cases = {
      {"Filter00 type 12", Tagged("Filter00", 12, 30.0f, 60.0f, 0.002f), kFollowed, 28, 12.0f, 2,
       60.0f, 30.0f, 0.002f, false, ""},
      {"Filter01", Tagged("Filter01", 17, 1.0f, 2.0f, 0.003f), kFollowed, 28, 17.0f, 3, 2.0f, 1.0f,
       0.003f, false, ""},
      // The tagged type is applied as read, its group cut toward zero.
      {"Filter01 out of range", Tagged("Filter01", -7, 500.0f, 200.0f, 0.5f), kFollowed, 28, -7.0f,
       -1, 127.0f, 500.0f, 0.5f, false, ""},
      {"untagged stored 0", Untagged(0, 40, 90.0f, 0.001f, 0), kFollowed, 29, 0.0f, 0, 90.0f, 40.0f,
       0.001f, true, ""},
      {"untagged stored 6", Untagged(6, 0, 10.0f, 0.001f, 0), kFollowed, 29, 2.0f, 0, 10.0f, 0.0f,
       0.001f, true, ""},
      {"untagged stored 25", Untagged(25, 0, -5.0f, 0.001f, 2), kFollowed, 29, 14.0f, 2, 0.0f, 0.0f,
       0.001f, true, ""},
      {"untagged stored 99", Untagged(99, 0, nan, 0.001f, 3), kFollowed, 29, 19.0f, 3, 0.0f, 0.0f,
       0.001f, true, ""},
      // What is no number is not applied, but the cutoff, which is held.
      {"Filter00 not numbers", Tagged("Filter00", 1, nan, nan, nan), kFollowed, 28, 1.0f, 0, 0.0f,
       0.0f, 0.0039062f, false, ""},
      // Short: nothing is applied.
      {"Filter00 short", TChunkBytes().Tag("Filter00").Byte(0).Int(12).Float(30.0f), kEof, 0, 3.0f,
       0, 127.0f, 0.0f, 0.0039062f, true, kEnd},
      {"Filter00 ends in the skipped bytes",
       TChunkBytes().Tag("Filter00").Byte(0).Int(12).Float(1.0f).Float(2.0f).Float(0.002f).Byte(0),
       kEof, 0, 3.0f, 0, 127.0f, 0.0f, 0.0039062f, true, kEnd},
      {"untagged without its group", TChunkBytes().Byte(0).Int(2).Int(4).Float(1.0f).Float(0.1f),
       kEof, 0, 3.0f, 0, 127.0f, 0.0f, 0.0039062f, true, kEnd},
  };
  for (const TFilter1Chunk& test : cases) {
    SCOPED_TRACE(test.mName);
    // A new device for each case, so a value the chunk did not apply shows its default.
    TPtr<TFilter1Device> device(new TFilter1Device());
    const VelmoraTest::TChunkRead read = ReadChunk(*device, test.mBytes, test.mEnd);
    // The chunk with only one of its two skipped bytes must fail as well and leave the device
    // untouched, so the values may be applied only after the whole chunk is read.
    EXPECT_EQ(test.mError, read.mError);
    if (test.mConsumed > 0) {
      EXPECT_EQ(test.mConsumed, read.mPosition);
    }
    EXPECT_FLOAT_EQ(test.mType, device->mpType->Value());
    // Tagged chunks derive the group as type / 5: 12 gives 2, 17 gives 3, and -7 gives -1 where
    // rounding down would give -2. Untagged ones bring their own.
    EXPECT_EQ(test.mTypeGroup, device->mTypeGroup.Value());
    // Only the cutoff is held to 0..127: 200 becomes 127 and -5 becomes 0, while a resonance of
    // 500 stays.
    EXPECT_FLOAT_EQ(test.mCutoff, device->mpCutoff->Value());
    EXPECT_FLOAT_EQ(test.mResonance, device->mpResonance->Value());
    EXPECT_FLOAT_EQ(test.mInertia, device->mpInnertia->Value());
    EXPECT_EQ(test.mActive, device->IsActive());
  }
}

}  // namespace

}  // namespace velmora
