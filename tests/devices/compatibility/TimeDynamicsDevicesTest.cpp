/*
 * Checks the model side of five effects, Reverb2, Shaper, Gate, Comb and Stutter, without
 * processing audio. Values go in by SetValue, typed text, pattern bytes, XML or legacy chunks, and
 * are read back as numbers or display text. Tables of cases drive most of this, with the expected
 * parameters listed in the order the device numbers them. The Stutter tests also cover a
 * dependency between two parameters, where the mode decides how the buffer value is named, shown
 * and parsed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "devices/compatibility/CombDevice.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/GateDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/ShaperDevice.h"
#include "devices/compatibility/StutterDevice.h"
#include "devices/support/EffectDeviceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;
using VelmoraTest::kMixerAndDevice;
using VelmoraTest::kStepped;
using VelmoraTest::kUnexpectedEnd;
using VelmoraTest::ReadChunk;
using VelmoraTest::TChunkBytes;
using VelmoraTest::TChunkEnd;
using VelmoraTest::TChunkReader;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

class TimeDynamicsModels : public ::testing::Test {
 protected:
  void SetUp() override { VelmoraTest::InitFilterTables(); }
  // Built with the fixture, ahead of SetUp, and destroyed after the devices a test body creates,
  // so it spans their whole life.
  TDeviceModelScope mModel;
};

// The text of a value through the parameter's converter.
std::string TextOf(const TFilterDeviceParameter& parameter, float value) {
  return Utf8(parameter.FormatValue(value));
}

// The value a typed text gives, or NaN when it is refused.
float ParsedFrom(const TFilterDeviceParameter& parameter, const char* text) {
  float value = 0.0f;
  // NaN compares unequal to everything and fails EXPECT_NEAR too, so a refused text can't pass for
  // an expected value.
  return parameter.ParseValue(Text(text), value) ? value : std::numeric_limits<float>::quiet_NaN();
}

TEST_F(TimeDynamicsModels, ParameterTables) {
  struct TDevice {
    TPtr<TFilterDevice> mpDevice;
    const char* mDisplayName;
    const char* mShortName;
    const char* mElement;
    std::vector<VelmoraTest::TEffectParameterRow> mRows;
  };
  // The gain for -36 dB, 10^-1.8 or about 0.01585. Its text in the table reads -42.00 dB because
  // the display lies 6 dB lower, the same shift that shows a value of 1 as -6.000 dB.
  const float threshold = float(std::exp(std::log(10.0) * 0.05 * -36.0));
  // After its two names a row gives lowest, highest and default value, and it ends with the
  // default's text. The texts pin the scaling: the Shaper threshold is shown against 16384 and not
  // its maximum of 16383, as 8384 / 16384 is 51.172 %, and a gain of 1.3 is 20 log10(1.3) = 2.279
  // dB.
  const std::vector<TDevice> devices = {
      {new TReverb2Device(),
       "mpReverb",
       "mpReverb",
       "Reverb2Device",
       {{"Duration", "ReverbTime", 1, 99, 15, kContinuous, 0, kDevice, "1514 ms"},
        {"LP Filter", "LPFilter", 10, 4999, 4000, kContinuous, 0, kDevice, "4000 Hz"},
        {"Predelay", "PreDelay", 0, 249, 10, kContinuous, 0, kDevice, "10 ms"},
        {"Dry Mix", "DryMix", 0, 1, 1, kContinuous, 0, kDevice, "100.000 %"},
        {"Wet Mix", "Send", 0, 1, 0.4f, kContinuous, 0, kDevice, "40.000 %"}}},
      {new TShaperDevice(),
       "Shaper",
       "Shaper",
       "ShaperDevice",
       {{"Threshold", "Threshold", 1, 16383, 8384, kContinuous, 0, kDevice, "51.172 %"},
        {"Ratio", "Ratio", 1, 16, 3, kContinuous, 0, kDevice, "3.000"},
        {"Attack", "Attack", 4, 8820, 1000, kContinuous, 0, kDevice, "1000 ms"},
        {"Release", "Release", 1323, 132300, 100000, kContinuous, 0, kDevice, "100000 ms"},
        {"Gain", "Gain", 0, 4, 1.3f, kContinuous, 0, kDevice, "2.279 dB"}}},
      {new TGateDevice(),
       "Gate",
       "Gate",
       "GateDevice",
       {{"Threshold", "Threshold", 0, 1, threshold, kContinuous, 0, kDevice, "-42.00 dB"},
        {"Attack", "AttackInMs", 1, 200, 5, kContinuous, 0, kDevice, "5.0 ms"},
        {"Hold", "HoldInMs", 0, 250, 20, kContinuous, 0, kDevice, "20.0 ms"},
        {"Release", "ReleaseInMs", 5, 1500, 200, kContinuous, 0, kDevice, "200.0 ms"},
        {"Floor Vol.", "GatedVolume", 0, 1, 0, kContinuous, 0, kDevice, "-INF dB"}}},
      {new TCombDevice(),
       "Comb Filter",
       "Comb",
       "CombDevice",
       {{"Frequency", "Frequency", 0, 1, 0.2f, kContinuous, 0, kDevice, "0.19 kHz"},
        {"Feedback", "Feedback", -1, 1, 0.75f, kContinuous, 1, kDevice, "75.000 %"},
        {"Inertia", "Inertia", 1.0f / 16384, 1.0f / 64, 1.0f / 64, kContinuous, 0, kDevice,
         "Instant"},
        {"Wet Mix", "WetOut", 0, 1, 1, kContinuous, 0, kDevice, "0.000 dB"},
        {"Dry Mix", "DryOut", 0, 1, 0, kContinuous, 0, kDevice, "-INF dB"}}},
      {new TStutterDevice(),
       "Stutter",
       "Stutter",
       "StutterDevice",
       {{"Repeat", "Divisor", 1, 16, 1, kContinuous, 0, kMixerAndDevice, "Original"},
        {"Skew", "Buffer", 0, 1, 0.5f, kContinuous, 0, kDevice, "251 ms"},
        {"Wet", "Wet", 0, 1, 1, kContinuous, 0, kDevice, "100.000 %"},
        {"Dry", "Dry", 0, 1, 0, kContinuous, 0, kDevice, "0.000 %"},
        {"Mode", "Mode", 0, 1, 0, kStepped, 0, kDevice, "Free"}}},
  };
  for (const TDevice& device : devices) {
    SCOPED_TRACE(device.mDisplayName);
    EXPECT_EQ(device.mDisplayName, Utf8(device.mpDevice->DisplayName()));
    EXPECT_EQ(device.mShortName, Utf8(device.mpDevice->ShortDisplayName()));
    VelmoraTest::ExpectEffectParameters(*device.mpDevice, device.mRows);
    const std::string xml = VelmoraTest::SavedXml(*device.mpDevice);
    // The bracket is left open so that the element is found with or without attributes after its
    // name.
    EXPECT_NE(std::string::npos, xml.find(std::string("<") + device.mElement)) << xml;
  }
}

TEST_F(TimeDynamicsModels, TextsAndTypedValues) {
  TPtr<TReverb2Device> reverb(new TReverb2Device());
  TPtr<TShaperDevice> shaper(new TShaperDevice());
  TPtr<TCombDevice> comb(new TCombDevice());
  TPtr<TGateDevice> gate(new TGateDevice());
  struct TTextCase {
    const TFilterDeviceParameter* mpParameter;
    float mValue;
    const char* mText;
  };
  // Reverb times lie on a straight line from 1 at 100 ms to 99 at 10000 ms, so 15 gives 100 + 14 /
  // 98 x 9900, or 1514 ms. The predelay is stretched slightly, its top value of 249 reading 250
  // ms.
  const std::vector<TTextCase> texts = {
      {reverb->mpReverbTime.Get(), 15.0f, "1514 ms"},
      {reverb->mpReverbTime.Get(), 99.0f, "10000 ms"},
      {reverb->mpReverbTime.Get(), 1.0f, "100 ms"},
      {reverb->mpPreDelay.Get(), 249.0f, "250 ms"},
      // Sample counts, shown as they are stored.
      {shaper->mpAttack.Get(), 4410.0f, "4410 ms"},
      {shaper->mpRelease.Get(), 1323.0f, "1323 ms"},
      {shaper->mpGain.Get(), 0.0f, "-INF dB"},
      {comb->mpFrequency.Get(), 0.0f, "0.02 kHz"},
      {comb->mpFrequency.Get(), 1.0f, "11.02 kHz"},
      {comb->mpFeedback.Get(), -1.0f, "-100.000 %"},
      {comb->mpFeedback.Get(), 1.0f, "100.000 %"},
      // 1 is a level of 16384, half of full scale.
      {gate->mpThreshold.Get(), 1.0f, "-6.000 dB"},
  };
  for (const TTextCase& test : texts) {
    SCOPED_TRACE(Utf8(test.mpParameter->Name()) + " " + std::to_string(test.mValue));
    EXPECT_EQ(test.mText, TextOf(*test.mpParameter, test.mValue));
  }
  // Typed kilohertz map back through the curve.
  EXPECT_NEAR(0.2f, ParsedFrom(*comb->mpFrequency, "0.188"), 0.001f);
  // The low end has to come back as exactly 0, while the top is allowed a small rounding error.
  EXPECT_EQ(0.0f, ParsedFrom(*comb->mpFrequency, "0.02"));
  EXPECT_NEAR(1.0f, ParsedFrom(*comb->mpFrequency, "11.025"), 1e-5f);
}

TEST_F(TimeDynamicsModels, StutterConvertersAndPatternValues) {
  TPtr<TStutterDevice> stutter(new TStutterDevice());
  const TFilterDeviceParameter& repeat = *stutter->mpDivisor;
  struct TTextCase {
    float mValue;
    const char* mText;
  };
  // Only exactly 1 reads "Original". The smallest step above it is already a repeat count, though
  // it prints as 1.000.
  for (const TTextCase& test : std::vector<TTextCase>{{1.0f, "Original"},
                                                      {1.00001f, "1.000 times"},
                                                      {4.0f, "4.000 times"},
                                                      {12.5f, "12.50 times"},
                                                      {16.0f, "16.00 times"}}) {
    EXPECT_EQ(test.mText, TextOf(repeat, test.mValue)) << test.mValue;
  }
  struct TParseCase {
    const char* mText;
    float mValue;
  };
  // A typed "1" means one repeat and becomes 1.00001, so that it stays distinct from "Original",
  // which only the word or a number below the range selects. The word matches in either case and
  // with text after it, and numbers are held to 1 through 16.
  for (const TParseCase& test : std::vector<TParseCase>{{"1", 1.00001f},
                                                        {"original", 1.0f},
                                                        {"ORIGINAL times", 1.0f},
                                                        {"12.5", 12.5f},
                                                        {"40", 16.0f},
                                                        {"0.5", 1.0f}}) {
    EXPECT_EQ(test.mValue, ParsedFrom(repeat, test.mText)) << test.mText;
  }
  struct TPatternCase {
    int mPattern;
    float mValue;
  };
  // A pattern byte counts sixteenths: 0x48 is 72 / 16 = 4.5. Bytes below 0x10 would fall under the
  // range and give 1, while 0x10 itself gives the value just above it.
  for (const TPatternCase& test : std::vector<TPatternCase>{
           {0x10, 1.00001f}, {0x0F, 1.0f}, {0x00, 1.0f}, {0xFF, 15.9375f}, {0x48, 4.5f}}) {
    EXPECT_EQ(test.mValue, repeat.FromPatternValue(test.mPattern)) << test.mPattern;
  }
  EXPECT_EQ(0x48, repeat.ToPatternValue(4.5f));
  // 16 x 16 = 256 does not fit a byte and is held at 0xFF, which reads back as 15.9375, so the top
  // value does not survive the round trip.
  EXPECT_EQ(0xFF, repeat.ToPatternValue(16.0f));
  EXPECT_EQ(0x10, repeat.ToPatternValue(1.00001f));

  // Free: milliseconds on a square curve; typed times below 1 ms give 0.
  const TFilterDeviceParameter& buffer = *stutter->mpBuffer;
  EXPECT_EQ("1 ms", TextOf(buffer, 0.0f));
  EXPECT_EQ("1000 ms", TextOf(buffer, 1.0f));
  // The time is 1 + 999 x^2 ms, and the factor here is 1 / 999. For 100 ms that is sqrt(99 / 999),
  // about 0.3148; the default of 0.5 gives 250.75, shown as 251 ms.
  EXPECT_NEAR(std::sqrt(99.0f * 0.001001001f), ParsedFrom(buffer, "100"), 1e-6f);
  EXPECT_EQ(0.0f, ParsedFrom(buffer, "1"));
  EXPECT_EQ(0.0f, ParsedFrom(buffer, "0.25"));
  EXPECT_EQ(1.0f, ParsedFrom(buffer, "1000"));

  // Sync: fractions of a beat.
  stutter->mpMode->SetValue(1.0f);
  // The beat is divided by 16 - 15x, so the scale runs backwards: 1 is a whole beat and 0 a
  // sixteenth. 0.78 gives 4.3, shown as 1/4, while typing 1/4 gives the exact 1 - 3 / 15 = 0.8.
  EXPECT_EQ("1 beat", TextOf(buffer, 1.0f));
  EXPECT_EQ("1/16 beats", TextOf(buffer, 0.0f));
  EXPECT_EQ("1/4 beats", TextOf(buffer, 0.78f));
  EXPECT_NEAR(1.0f - 3.0f * 0.0666666701f, ParsedFrom(buffer, "1/4"), 1e-6f);
  EXPECT_EQ(1.0f, ParsedFrom(buffer, "1"));
}

TEST_F(TimeDynamicsModels, StutterModeRenamesTheBufferAndKeepsItsValue) {
  TPtr<TStutterDevice> stutter(new TStutterDevice());
  VelmoraTest::TBangCounter modeChanges;
  stutter->ModeChangedBang().AddObserver(&modeChanges, &VelmoraTest::TBangCounter::Heard);
  stutter->mpBuffer->SetValue(0.3f);
  struct TCase {
    float mMode;
    const char* mName;
    TStutterBufferDeviceParameter::TBufferMode mBufferMode;
  };
  // Each case switches the mode, starting from the default Free, so each has a change to announce.
  // 0.6 shows that a value between the steps counts as Sync.
  const std::vector<TCase> cases = {{1.0f, "Cycle", TStutterBufferDeviceParameter::kSync},
                                    {0.0f, "Skew", TStutterBufferDeviceParameter::kFree},
                                    {0.6f, "Cycle", TStutterBufferDeviceParameter::kSync}};
  int heard = 0;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mMode);
    stutter->mpMode->SetValue(test.mMode);
    EXPECT_EQ(test.mName, Utf8(stutter->mpBuffer->DisplayName()));
    // Only the display name follows the mode; Name() has to stay the same.
    EXPECT_EQ("Skew", Utf8(stutter->mpBuffer->Name()));
    EXPECT_EQ(test.mBufferMode, stutter->mpBuffer->BufferMode());
    EXPECT_FLOAT_EQ(0.3f, stutter->mpBuffer->Value());
    // Compared with the last count and not with an exact number, so one switch may be announced
    // more than once.
    EXPECT_GT(modeChanges.mCount, heard);
    heard = modeChanges.mCount;
  }
  // The last case left Sync on, and 16 - 15 x 0.3 = 11.5 is shown as 11.
  EXPECT_EQ("1/11 beats", Utf8(stutter->mpBuffer->ValueText()));
  // The counter is declared after the device and so destroyed first; it has to be taken off before
  // that.
  stutter->ModeChangedBang().RemoveObserver(&modeChanges, &VelmoraTest::TBangCounter::Heard);
}

TEST_F(TimeDynamicsModels, ReverbQualityIsSavedAndOutlivesInitParameters) {
  TPtr<TReverb2Device> reverb(new TReverb2Device());
  EXPECT_EQ(1, reverb->mQualitySetup.Value());
  reverb->mQualitySetup = 2;
  reverb->mpReverbTime->SetValue(40.0f);
  // Puts the parameters back to their defaults, the reverb time to 15, but must leave the quality
  // alone, which is not one of them.
  reverb->InitParameters();
  EXPECT_EQ(2, reverb->mQualitySetup.Value());
  EXPECT_EQ(15.0f, reverb->mpReverbTime->Value());
  reverb->mQualitySetup = 0;
  const std::string xml = VelmoraTest::SavedXml(*reverb);
  EXPECT_NE(std::string::npos, xml.find("<QualitySetup>0</QualitySetup>")) << xml;
  // A new device starts with quality 1, so the 0 found below can only have come from the XML.
  TPtr<TReverb2Device> read(new TReverb2Device());
  read->LoadFromMemory(VelmoraTest::ToBytes(xml));
  EXPECT_EQ(0, read->mQualitySetup.Value());
  EXPECT_EQ(xml, VelmoraTest::SavedXml(*read));
}

TEST_F(TimeDynamicsModels, ReverbLegacyExtras) {
  struct TCase {
    const char* mName;
    TChunkBytes mBytes;
    TChunkEnd mEnd;
    int mConsumed;
    int mQuality;
    const char* mError;
  };
  // The tag takes 25 bytes and the int 4, hence 29 consumed. Without the tag nothing is consumed
  // and the default of 1 stays, with no error. When the data ends inside the int, the one byte
  // there is consumed, 25 + 1 = 26, and the quality is untouched.
  const std::vector<TCase> cases = {
      {"tagged", TChunkBytes().Tag("AReverb2DocumentExtras00").Int(2), TChunkEnd::kFollowed, 29, 2,
       ""},
      {"no tag", TChunkBytes(), TChunkEnd::kFollowed, 0, 1, ""},
      {"tag without its int", TChunkBytes().Tag("AReverb2DocumentExtras00").Byte(2),
       TChunkEnd::kEndOfFile, 26, 1, kUnexpectedEnd},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TReverb2Device> reverb(new TReverb2Device());
    const VelmoraTest::TChunkRead read =
        ReadChunk(*reverb, test.mBytes, test.mEnd, TChunkReader::kExtras);
    EXPECT_EQ(test.mError, read.mError);
    EXPECT_EQ(test.mConsumed, read.mPosition);
    EXPECT_EQ(test.mQuality, reverb->mQualitySetup.Value());
  }
}

// The chunks are read whole before anything is applied, unclamped.
TEST_F(TimeDynamicsModels, ShaperAndGateLegacyChunks) {
  struct TCase {
    const char* mName;
    TPtr<TFilterDevice> mpDevice;
    TChunkBytes mBytes;
    TChunkEnd mEnd;
    int mConsumed;
    std::vector<float> mValues;
    bool mActive;
    const char* mError;
  };
  // The first byte is the active flag, any nonzero value such as 3 meaning on; the Shaper's second
  // byte affects nothing checked here. The Gate chunk stores release before hold, so Int(300) and
  // Float(50) swap places in the expected values. The short chunks carry a 0 flag, yet the device
  // must stay active with its defaults, which shows that nothing was applied.
  const std::vector<TCase> cases = {
      {"shaper",
       new TShaperDevice(),
       TChunkBytes().Byte(0).Byte(77).Int(9000).Float(4.5f).Int(20).Int(2000).Float(2.0f),
       TChunkEnd::kFollowed,
       22,
       {9000.0f, 4.5f, 20.0f, 2000.0f, 2.0f},
       false,
       ""},
      {"shaper out of range",
       new TShaperDevice(),
       TChunkBytes().Byte(3).Byte(0).Int(40000).Float(0.0f).Int(0).Int(-5).Float(9.0f),
       TChunkEnd::kFollowed,
       22,
       {40000.0f, 0.0f, 0.0f, -5.0f, 9.0f},
       true,
       ""},
      {"shaper short",
       new TShaperDevice(),
       TChunkBytes().Byte(0).Byte(0).Int(9000).Float(4.5f).Int(20).Int(2000),
       TChunkEnd::kEndOfFile,
       0,
       {8384.0f, 3.0f, 1000.0f, 100000.0f, 1.3f},
       true,
       kUnexpectedEnd},
      {"gate",
       new TGateDevice(),
       TChunkBytes().Byte(0).Float(0.25f).Int(12).Int(300).Float(50.0f).Float(0.5f),
       TChunkEnd::kFollowed,
       21,
       {0.25f, 12.0f, 50.0f, 300.0f, 0.5f},
       false,
       ""},
      {"gate short",
       new TGateDevice(),
       TChunkBytes().Byte(0).Float(0.25f).Int(12).Int(300).Float(50.0f),
       TChunkEnd::kEndOfFile,
       0,
       {GateDecibelsToGain(-36.0), 5.0f, 20.0f, 200.0f, 0.0f},
       true,
       kUnexpectedEnd},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    const VelmoraTest::TChunkRead read = ReadChunk(*test.mpDevice, test.mBytes, test.mEnd);
    EXPECT_EQ(test.mError, read.mError);
    // 0 marks the short chunks, where the position after the failure is left open.
    if (test.mConsumed > 0) {
      EXPECT_EQ(test.mConsumed, read.mPosition);
    }
    for (size_t i = 0; i < test.mValues.size(); ++i) {
      // The expected values start at parameter 1, since index 0 is not part of the tables.
      EXPECT_FLOAT_EQ(test.mValues[i], test.mpDevice->Parameter(int(i) + 1)->Value()) << i;
    }
    EXPECT_EQ(test.mActive, test.mpDevice->IsActive());
  }
}

TEST_F(TimeDynamicsModels, ValuesRoundTripThroughXml) {
  // All values lie inside their ranges and differ from the defaults, so one lost on the way would
  // show up as its default.
  VelmoraTest::ExpectParametersRoundTrip<TReverb2Device>({40.5f, 2500.0f, 100.0f, 0.5f, 0.8f});
  VelmoraTest::ExpectParametersRoundTrip<TShaperDevice>({3000.0f, 8.0f, 500.0f, 5000.0f, 0.7f});
  VelmoraTest::ExpectParametersRoundTrip<TGateDevice>({0.1f, 20.0f, 100.0f, 700.0f, 0.25f});
  VelmoraTest::ExpectParametersRoundTrip<TCombDevice>({0.7f, -0.5f, 0.001f, 0.6f, 0.3f});
  VelmoraTest::ExpectParametersRoundTrip<TStutterDevice>({4.5f, 0.78f, 0.7f, 0.2f, 1.0f});
}

}  // namespace

}  // namespace velmora
