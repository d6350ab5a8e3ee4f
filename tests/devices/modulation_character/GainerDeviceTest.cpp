/*
 * Pins down what the gainer's model promises the rest of the program: its parameter table, the
 * texts it shows and accepts, its saved XML, its preset-modified mark, its reset values and the
 * old binary chunks it still loads. Most tests change the fixture's device and read it back. The
 * XML test loads into a second device, and the chunk test builds its devices in a factory, so what
 * they find there must come from the data. Tests of the modified mark depend on order, because
 * ClearPresetModified has to run between one edit and the next.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/support/EffectDeviceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::TChunkBytes;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using GainerDevice = EffectDeviceTest<TGainerDevice>;

TEST_F(GainerDevice, NamesParametersAndOptionsAsTheTablesGiveThem) {
  EXPECT_EQ("Gainer", Utf8(TGainerDevice::ClassDisplayName()));
  VelmoraTest::ExpectEffectNames(*mpDevice, TGainerDevice::ClassDisplayName(), "GainerDevice");
  // The last text of each row belongs to the default: gain 1.0 shows as 0.000 dB and panning 0.5
  // as Center.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Gain", "Volume", 0.0f, 4.0f, 1.0f, TFilterDeviceParameter::kContinuousParameter, 0,
        TFilterDeviceParameter::kMixerAndDevice, "0.000 dB"},
       {"Panning", "Panning", 0.0f, 1.0f, 0.5f, TFilterDeviceParameter::kContinuousParameter, 1,
        TFilterDeviceParameter::kDeviceOnly, "Center"}});
  // Gain and panning sit at indices 1 and 2, not 0, so a parameter registered ahead of them would
  // shift both.
  EXPECT_EQ(mpDevice->mpVolume.Get(), mpDevice->Parameter(1));
  EXPECT_EQ(mpDevice->mpPanning.Get(), mpDevice->Parameter(2));
  EXPECT_FALSE(mpDevice->mLPhaseInvert.Value());
  EXPECT_FALSE(mpDevice->mRPhaseInvert.Value());
  EXPECT_TRUE(mpDevice->mSmoothParameterChanges.Value());
}

TEST_F(GainerDevice, GainShowsInDecibelsAndPanningBySide) {
  const TFilterDeviceParameter& gain = *mpDevice->mpVolume;
  const TFilterDeviceParameter& panning = *mpDevice->mpPanning;
  // Gain text is 20 times the base-10 logarithm of the factor: 4 gives 12.04 and 0.5 gives -6.021.
  // Zero has no logarithm and gets its own text.
  const std::vector<std::pair<float, const char*>> gains = {
      {0.0f, "-INF dB"}, {1.0f, "0.000 dB"}, {4.0f, "12.04 dB"}, {0.5f, "-6.021 dB"}};
  for (const auto& [value, text] : gains) EXPECT_EQ(text, Utf8(gain.FormatValue(value))) << value;
  // Panning text is the distance from 0.5 times 100, with the side as a letter: 0.3 is 0.2 below
  // centre, hence 20 L.
  const std::vector<std::pair<float, const char*>> pans = {
      {0.5f, "Center"}, {0.0f, "50 L"}, {1.0f, "50 R"}, {0.3f, "20 L"}};
  for (const auto& [value, text] : pans) EXPECT_EQ(text, Utf8(panning.FormatValue(value))) << value;

  TFilterDeviceParameter& volume = *mpDevice->mpVolume;
  EXPECT_TRUE(volume.SetValueFromText(Text("-INF")));
  EXPECT_FLOAT_EQ(0.0f, volume.Value());
  // A leading plus and the unit are accepted. 6.0206 / 20 as a power of ten is only about 2, hence
  // the tolerance.
  EXPECT_TRUE(volume.SetValueFromText(Text("+6.0206 dB")));
  EXPECT_NEAR(2.0f, volume.Value(), 1e-4f);
  EXPECT_TRUE(mpDevice->mpPanning->SetValueFromText(Text("50 R")));
  EXPECT_FLOAT_EQ(1.0f, mpDevice->mpPanning->Value());
}

TEST_F(GainerDevice, XmlRoundTripsInRegistrationOrder) {
  mpDevice->mpVolume->SetValue(2.5f);
  mpDevice->mpPanning->SetValue(0.25f);
  // Only the left invert is set, so a mix-up of left and right in saving or loading would show.
  mpDevice->mLPhaseInvert = true;
  mpDevice->mSmoothParameterChanges = false;
  mpDevice->ClearPresetModified();
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<GainerDevice", "<IsActive>", "<Volume>", "<Panning>", "<LPhaseInvert>true",
            "<RPhaseInvert>false", "<SmoothParameterChanges>false", "</GainerDevice>"});
  TPtr<TGainerDevice> read(new TGainerDevice());
  read->LoadFromMemory(ToBytes(xml));
  EXPECT_FLOAT_EQ(2.5f, read->mpVolume->Value());
  EXPECT_FLOAT_EQ(0.25f, read->mpPanning->Value());
  EXPECT_TRUE(read->mLPhaseInvert.Value());
  EXPECT_FALSE(read->mRPhaseInvert.Value());
  EXPECT_FALSE(read->mSmoothParameterChanges.Value());
  // Saving the loaded copy must give the same text, which also covers elements not compared one by
  // one, such as IsActive.
  EXPECT_EQ(xml, SavedXml(*read));
  // Loading marks no preset modified.
  EXPECT_FALSE(read->SelectedPresetIsModified());
}

TEST_F(GainerDevice, PhaseInvertsMarkThePresetModifiedSmoothingDoesNot) {
  VelmoraTest::TBangCounter edits;
  mpDevice->ParameterValueChangedBang().AddObserver(&edits, &VelmoraTest::TBangCounter::Heard);
  mpDevice->mSmoothParameterChanges = false;
  EXPECT_FALSE(mpDevice->SelectedPresetIsModified());
  mpDevice->mLPhaseInvert = true;
  EXPECT_TRUE(mpDevice->SelectedPresetIsModified());
  // The mark is still set from the left invert. Without clearing it, the next check would pass
  // even if the right invert marked nothing.
  mpDevice->ClearPresetModified();
  mpDevice->mRPhaseInvert = true;
  EXPECT_TRUE(mpDevice->SelectedPresetIsModified());
  EXPECT_EQ(2, edits.mCount);
  // The counter lives on this test's stack while the device belongs to the fixture, so it has to
  // be detached before the function returns.
  mpDevice->ParameterValueChangedBang().RemoveObserver(&edits, &VelmoraTest::TBangCounter::Heard);
}

TEST_F(GainerDevice, InitParametersClearsTheInvertsAndKeepsSmoothing) {
  mpDevice->mpVolume->SetValue(3.0f);
  mpDevice->mpPanning->SetValue(0.0f);
  mpDevice->mLPhaseInvert = true;
  mpDevice->mRPhaseInvert = true;
  mpDevice->mSmoothParameterChanges = false;
  // Activity and smoothing are both moved to false here, and both must still be false after the
  // reset.
  mpDevice->SetIsActive(false);
  mpDevice->InitParameters();
  EXPECT_FLOAT_EQ(1.0f, mpDevice->mpVolume->Value());
  EXPECT_FLOAT_EQ(0.5f, mpDevice->mpPanning->Value());
  EXPECT_FALSE(mpDevice->mLPhaseInvert.Value());
  EXPECT_FALSE(mpDevice->mRPhaseInvert.Value());
  EXPECT_FALSE(mpDevice->mSmoothParameterChanges.Value());
  EXPECT_FALSE(mpDevice->IsActive());
  EXPECT_FALSE(mpDevice->SelectedPresetIsModified());
}

TEST_F(GainerDevice, LegacyChunksByTag) {
  // Broken floats are treated differently from large ones: 9.0 is clamped to the maximum of 4.0,
  // whereas NaN and the infinities leave the old value standing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const char* const kEnd = VelmoraTest::kUnexpectedEnd;
  // Gain, panning and activity; the device starts at gain 0.75, panning
  // 0.4, active.
  const std::vector<VelmoraTest::TLegacyChunkCase> cases = {
      {"version 2", TChunkBytes().Tag("Gainer02").Byte(0).Float(2.0f).Float(0.1f).Float(123.0f), 22,
       2.0f, 0.1f, false, ""},
      {"version 1", TChunkBytes().Tag("Gainer01").Byte(0).Float(3.0f).Float(0.9f), 18, 3.0f, 0.9f,
       false, ""},
      {"version 1 active", TChunkBytes().Tag("Gainer01").Byte(5).Float(0.0f).Float(0.0f), 18, 0.0f,
       0.0f, true, ""},
      // Gain only: activity and panning stay.
      {"untagged", TChunkBytes().Float(1.5f), 4, 1.5f, 0.4f, true, ""},
      {"untagged beyond the range", TChunkBytes().Float(9.0f), 4, 4.0f, 0.4f, true, ""},
      // Values that are no numbers are not applied.
      {"version 2 not numbers",
       TChunkBytes().Tag("Gainer02").Byte(1).Float(nan).Float(inf).Float(nan), 22, 0.75f, 0.4f,
       true, ""},
      {"untagged infinite", TChunkBytes().Float(-inf), 4, 0.75f, 0.4f, true, ""},
      // Ending early: nothing of the branch is set, but the version 2
      // active flag, which applies as soon as it is read.
      {"version 2 short", TChunkBytes().Tag("Gainer02").Byte(0).Float(2.0f).Float(0.1f), 0, 0.75f,
       0.4f, false, kEnd},
      {"version 1 short", TChunkBytes().Tag("Gainer01").Byte(0).Float(2.0f).Byte(1), 0, 0.75f,
       0.4f, true, kEnd},
      {"version 1 no gain", TChunkBytes().Tag("Gainer01").Byte(0), 0, 0.75f, 0.4f, true, kEnd},
  };
  VelmoraTest::ExpectLegacyChunks(
      [] {
        // The start values differ from the defaults of 1.0 and 0.5, so an expected 0.75 or 0.4
        // proves that the loader left the value alone and did not reset it.
        TPtr<TGainerDevice> device(new TGainerDevice());
        device->mpVolume->SetValue(0.75f);
        device->mpPanning->SetValue(0.4f);
        return TPtr<TFilterDevice>(device.Get());
      },
      cases);
}

}  // namespace

}  // namespace velmora
