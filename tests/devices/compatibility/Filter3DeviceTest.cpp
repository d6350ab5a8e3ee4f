/*
 * Checks how the model side of TFilter3Device presents itself and keeps its state, with no audio
 * running. Type and filter model together decide the shown labels, the texts of Q and Gain, and
 * how typed text turns back into a parameter value, so the tests set those two first and then read
 * names, texts or values. The last tests save and reload the device, reset it, and compare its
 * response designers with filters designed directly from the same frequency, q and gain.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/ButterworthFilters.h"
#include "dsp/library/filters/FourPoleFilter.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

class Filter3Device : public EffectDeviceTest<TFilter3Device> {
 protected:
  void SetUp() override { VelmoraTest::InitFilterTables(); }

  // The order is Frequency, Q, Gain, and the expected label lists in the tests rely on it. Display
  // names are read here, not the constructed names.
  std::vector<std::string> Labels() const {
    return {Utf8(mpDevice->mpFrequency->DisplayName()), Utf8(mpDevice->mpQ->DisplayName()),
            Utf8(mpDevice->mpGain->DisplayName())};
  }
};

TEST_F(Filter3Device, ParametersModelAndTheFirstLabels) {
  EXPECT_EQ("Filter 3", Utf8(TFilter3Device::ClassDisplayName()));
  EXPECT_EQ("Filter", Utf8(mpDevice->DisplayName()));
  struct TRow {
    const char* mName;
    float mMin;
    float mMax;
    float mDefault;
    int mKind;
    const char* mText;
  };
  // Row i describes parameter i + 1. The texts are those of the default low-pass: Q 0 shows as q =
  // 0 + 1 = 1.000, and Gain reads None because that type leaves it unused.
  const std::vector<TRow> rows = {
      {"Type", 0.0f, 5.0f, 0.0f, TFilterDeviceParameter::kStepped, "LowPass"},
      {"Frequency", 0.0f, 1.0f, 1.0f, TFilterDeviceParameter::kContinuousParameter, "22.05 kHz"},
      {"Q", 0.0f, 14.0f, 0.0f, TFilterDeviceParameter::kContinuousParameter, "1.000"},
      {"Gain", -60.0f, 0.0f, -60.0f, TFilterDeviceParameter::kContinuousParameter, "None"},
      {"Inertia", 1.0f / 16384.0f, 1.0f / 128.0f, 1.0f / 128.0f,
       TFilterDeviceParameter::kContinuousParameter, "Instant"},
  };
  // Stops the test on a wrong count, because the loop below indexes the device by row. The extra
  // parameter sits at index 0 and is not in the table.
  ASSERT_EQ(int(rows.size()) + 1, mpDevice->ParameterCount());
  for (size_t i = 0; i < rows.size(); ++i) {
    const TFilterDeviceParameter& parameter = *mpDevice->Parameter(int(i) + 1);
    SCOPED_TRACE(rows[i].mName);
    EXPECT_EQ(rows[i].mName, Utf8(parameter.Name()));
    EXPECT_EQ(rows[i].mMin, parameter.Range().mMin);
    EXPECT_EQ(rows[i].mMax, parameter.Range().mMax);
    EXPECT_EQ(rows[i].mDefault, parameter.Value());
    EXPECT_EQ(rows[i].mKind, parameter.ValueKind());
    EXPECT_EQ(0, parameter.Bipolar());
    EXPECT_EQ(rows[i].mText, Utf8(parameter.ValueText()));
  }
  EXPECT_EQ(TFilter3Device::kRbjBiquad, mpDevice->mModel.EnumValue());
  EXPECT_EQ(18.0f, mpDevice->ResponseRange());
  EXPECT_EQ((std::vector<std::string>{"Cutoff", "Resonance", "(void)"}), Labels());
}

TEST_F(Filter3Device, RelabellingFollowsTypeAndModel) {
  struct TCase {
    float mType;
    TFilter3Device::TFilterModel mModel;
    std::vector<std::string> mLabels;
    // The texts of Q 7 and of Gain -30.
    const char* mQText;
    const char* mGainText;
  };
  using M = TFilter3Device;
  // The cases run on one device, each from the state the previous one left, and each differs from
  // its predecessor in type or model, so a relabel is due. Q 7 reads 7 + 1 = 8.000 on the biquad
  // low-pass, 7 / 14 = 50 % on the four-pole, and None where type and model take no q. Type 0.4
  // counts as type 0.
  const std::vector<TCase> cases = {
      {1, M::kRbjBiquad, {"Cutoff", "Q", "Gain"}, "7.000", "-30.00 dB"},
      {4, M::kFourPole, {"Cutoff", "Resonance", "Gain"}, "50.000 %", "-30.00 dB"},
      {4, M::kButterworth4, {"Cutoff", "(void)", "Gain"}, "None", "-30.00 dB"},
      {1, M::kButterworth8, {"Cutoff", "(void)", "Gain"}, "None", "-30.00 dB"},
      // q 14 - 14 (7/14)^(1/4) = 2.2273 on the band kinds.
      {2, M::kRbjBiquad, {"Freq.", "Q", "(void)"}, "2.227", "None"},
      {3, M::kFourPole, {"Freq.", "Resonance", "(void)"}, "50.000 %", "None"},
      {2, M::kButterworth8, {"Freq.", "Q", "(void)"}, "2.227", "None"},
      // The notch: max(7^4 / 2744, 0.001).
      {3, M::kButterworth4, {"Freq.", "Q", "(void)"}, "0.875", "None"},
      {3, M::kRbjBiquad, {"Freq.", "Q", "(void)"}, "0.875", "None"},
      {0, M::kRbjBiquad, {"Cutoff", "Resonance", "(void)"}, "8.000", "None"},
      {5, M::kFourPole, {"Cutoff", "Resonance", "(void)"}, "50.000 %", "None"},
      {5, M::kButterworth4, {"Cutoff", "(void)", "(void)"}, "None", "None"},
      {0.4f, M::kButterworth8, {"Cutoff", "(void)", "(void)"}, "None", "None"},
  };
  VelmoraTest::TBangCounter relabels;
  mpDevice->RelabelBang().AddObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mType) + " on model " + std::to_string(test.mModel));
    // Type and model are set one after the other and may both cause a relabel, so the check asks
    // for a higher count than before and not for a fixed number.
    const int before = relabels.mCount;
    mpDevice->mpType->SetValue(test.mType);
    mpDevice->mModel.SetEnumValue(test.mModel);
    EXPECT_GT(relabels.mCount, before);
    EXPECT_EQ(test.mLabels, Labels());
    EXPECT_EQ(test.mQText, Utf8(mpDevice->mpQ->FormatValue(7.0f)));
    EXPECT_EQ(test.mGainText, Utf8(mpDevice->mpGain->FormatValue(-30.0f)));
    // The constructed names stay for lookups.
    EXPECT_EQ("Q", Utf8(mpDevice->mpQ->Name()));
  }
  // The counter is a local and the device belongs to the fixture, so the observer must be detached
  // before the counter goes out of scope. The device stays on the last case, whose Gain is unused;
  // the refusal checked next depends on that.
  mpDevice->RelabelBang().RemoveObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
  // A control the type leaves unused takes no text.
  EXPECT_FALSE(mpDevice->mpGain->SetValueFromText(Text("-20")));
}

TEST_F(Filter3Device, TypedFrequenciesAndQsMapBackThroughTheCurves) {
  struct TCase {
    float mType;
    TFilter3Device::TFilterModel mModel;
    TFilterDeviceParameter* mpParameter;
    const char* mText;
    // Tells whether the text is accepted. When it is false, mValue is what the parameter must
    // still hold afterwards.
    bool mRead;
    float mValue;
  };
  using M = TFilter3Device;
  // On the band-pass a typed q of 14 gives 14 (1 - 14/14)^4 = 0, and 40 is first held to 14, so it
  // ends at 0 as well. On the notch 0.875 gives (0.875 x 2744)^(1/4) = 2401^(1/4) = 7. A frequency
  // typed without a unit is read as kHz.
  const std::vector<TCase> cases = {
      // 22.05 x (100^0.5 - 1) / 99 = 2.0045 kHz.
      {0, M::kRbjBiquad, mpDevice->mpFrequency.Get(), "2.00454545 kHz", true, 0.5f},
      {0, M::kRbjBiquad, mpDevice->mpFrequency.Get(), "22.05", true, 1.0f},
      {0, M::kRbjBiquad, mpDevice->mpFrequency.Get(), "0", true, 0.0f},
      {0, M::kRbjBiquad, mpDevice->mpFrequency.Get(), "loud", false, 0.0f},
      // Low-pass: q = Q + 1.
      {0, M::kRbjBiquad, mpDevice->mpQ.Get(), "4", true, 3.0f},
      // Band-pass: typed q held to 0 .. 14, then inverted.
      {2, M::kRbjBiquad, mpDevice->mpQ.Get(), "14", true, 0.0f},
      {2, M::kButterworth4, mpDevice->mpQ.Get(), "40", true, 0.0f},
      {3, M::kButterworth8, mpDevice->mpQ.Get(), "0.875", true, 7.0f},
      {0, M::kButterworth8, mpDevice->mpQ.Get(), "3", false, 0.0f},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mText);
    mpDevice->mpType->SetValue(test.mType);
    mpDevice->mModel.SetEnumValue(test.mModel);
    // An accepted text has to move the value away from -5, which lies outside the ranges of
    // Frequency and Q. A refused text has to leave the expected value where it was put.
    test.mpParameter->SetValue(test.mRead ? -5.0f : test.mValue);
    EXPECT_EQ(test.mRead, test.mpParameter->SetValueFromText(Text(test.mText)));
    // The tolerance covers the limited digits of the typed text and the rounding of the inverse
    // curves.
    EXPECT_NEAR(test.mValue, test.mpParameter->Value(), 1e-4f);
  }
  // Shown text has two decimals, so 2.0045 kHz reads 2.00 and typing it back would not give
  // exactly 0.5. That is why the typed case above carries more digits.
  EXPECT_EQ("2.00 kHz", Utf8(mpDevice->mpFrequency->FormatValue(0.5f)));
  EXPECT_EQ("0.00 kHz", Utf8(mpDevice->mpFrequency->FormatValue(0.0f)));
}

TEST_F(Filter3Device, ModelIsSavedByNameAndInitParametersResetsTheOptions) {
  mpDevice->mModel.SetEnumValue(TFilter3Device::kButterworth8);
  mpDevice->mpType->SetValue(4.0f);
  mpDevice->mpGain->SetValue(-12.0f);
  mpDevice->SetResponseRange(36.0f);
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<Filter3Device", "<IsActive>", "<Type>", "<Frequency>", "<Q>", "<Gain>", "<Inertia>",
            "<Model>Butterworth 8n</Model>", "</Filter3Device>"});
  // The response range was moved to 36 before saving, yet it does not belong to the saved state.
  EXPECT_EQ(std::string::npos, xml.find("ResponseRange"));
  TPtr<TFilter3Device> read(new TFilter3Device());
  read->LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(TFilter3Device::kButterworth8, read->mModel.EnumValue());
  // Type 4 with this model gives these labels, so loading must relabel the parameters and not just
  // restore their values.
  EXPECT_EQ((std::vector<std::string>{"Cutoff", "(void)", "Gain"}),
            (std::vector<std::string>{Utf8(read->mpFrequency->DisplayName()),
                                      Utf8(read->mpQ->DisplayName()),
                                      Utf8(read->mpGain->DisplayName())}));
  // Saving the loaded device again must give the identical text, which covers the values not
  // compared one by one.
  EXPECT_EQ(xml, SavedXml(*read));

  // Everything changed above has to return: type 4 to 0, gain -12 to -60, range 36 to 18 and the
  // model to the biquad, with the labels following.
  mpDevice->InitParameters();
  EXPECT_EQ(TFilter3Device::kRbjBiquad, mpDevice->mModel.EnumValue());
  EXPECT_EQ(18.0f, mpDevice->ResponseRange());
  EXPECT_EQ(0.0f, mpDevice->mpType->Value());
  EXPECT_EQ(-60.0f, mpDevice->mpGain->Value());
  EXPECT_EQ((std::vector<std::string>{"Cutoff", "Resonance", "(void)"}), Labels());
}

// Without an engine or a running driver the graph is designed at 44100 Hz,
// with each model's kind and q.
TEST_F(Filter3Device, ResponseDesignersUseTheModelsMappingsAt44100) {
  mpDevice->mpType->SetValue(2.0f);
  mpDevice->mpFrequency->SetValue(0.6f);
  mpDevice->mpQ->SetValue(3.5f);
  mpDevice->mpGain->SetValue(-20.0f);
  // The helper gives about 3307 Hz here: 100^0.6 = 15.85, less 1, over 99, times 22050. It is
  // checked against the written-out curve first, since the expected designs below all use it.
  const double hz = Filter3FrequencyHz(0.6f);
  EXPECT_NEAR((std::pow(100.0, 0.6) - 1.0) / 99.0 * 22050.0, hz, 0.5);
  // With Q 3.5 the ratio is 0.25, its fourth root 0.7071, and q becomes 14 - 9.90 = 4.10.
  const double bandQ = 14.0 - 14.0 * std::pow(3.5 / 14.0, 0.25);

  TButterworth8Filter eight;
  mpDevice->ComputeButterworth8Response(eight);
  TButterworth8Filter expectedEight;
  expectedEight.Design(2, hz, 44100.0, bandQ, -20.0);
  EXPECT_EQ(44100.0, eight.SampleRate());
  EXPECT_NEAR(expectedEight.MagnitudeAt(1000.0), eight.MagnitudeAt(1000.0), 1e-9);

  TButterworth4Filter four;
  mpDevice->ComputeButterworth4Response(four);
  TButterworth4Filter expectedFour;
  expectedFour.Design(2, hz, 44100.0, bandQ, -20.0);
  EXPECT_NEAR(expectedFour.MagnitudeAt(3000.0), four.MagnitudeAt(3000.0), 1e-9);

  TRbjBiquad rbj;
  mpDevice->ComputeRbjResponse(rbj);
  TRbjBiquad expectedRbj;
  // Kinds are numbered per filter class: type 2 is kind 3 for this biquad, but kind 2 for the
  // Butterworth and four-pole filters.
  expectedRbj.Design(3, hz, 44100.0, bandQ, -20.0);
  EXPECT_NEAR(expectedRbj.MagnitudeAt(3000.0), rbj.MagnitudeAt(3000.0), 1e-9);

  TFourPoleFilter fourPole;
  mpDevice->ComputeFourPoleResponse(fourPole);
  TFourPoleFilter expectedFourPole;
  // The four-pole takes Q / 14 = 0.25 as its resonance, not the band curve. The division is done
  // in float and then widened, because the coefficients are compared exactly.
  expectedFourPole.Design(2, hz, 44100.0, double(3.5f / 14.0f), -20.0);
  EXPECT_EQ(expectedFourPole.P(), fourPole.P());
  EXPECT_EQ(expectedFourPole.Feedback(), fourPole.Feedback());
  EXPECT_EQ(2, fourPole.Kind());
}

}  // namespace

}  // namespace velmora
