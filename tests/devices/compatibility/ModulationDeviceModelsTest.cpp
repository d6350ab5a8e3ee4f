/*
 * Pins down six effect devices: their parameter names, ranges, defaults and texts, the conversion
 * of typed text, the XML round trip and the reading of older binary chunks. Most tests make a
 * device and hand it, with a table of expected rows, to shared helpers. The chunk tests build
 * bytes by hand and run them through one local helper, which makes a new device for each case and
 * compares its values afterwards. A chunk's field order differs from the parameter order, so the
 * byte builders and the expected lists must be read side by side.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/ModulationConverters.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "dsp/library/filters/FilterBank2Texts.h"

namespace velmora {

namespace {

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;
using VelmoraTest::kStepped;
using VelmoraTest::kUnexpectedEnd;
using VelmoraTest::ReadChunk;
using VelmoraTest::TChunkBytes;
using VelmoraTest::TChunkEnd;
using VelmoraTest::TEffectParameterRow;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Lets the tables name the switch kind as briefly as the continuous and stepped kinds, which come
// from the test support.
constexpr int kSwitch = TFilterDeviceParameter::kSwitch;

// The model scope is a member, so it is in place before SetUp and lasts until the test body has
// released its devices. The filter tables are filled before a test asks for filter names or texts.
class ModulationDeviceModels : public ::testing::Test {
 protected:
  void SetUp() override { VelmoraTest::InitFilterTables(); }

  TDeviceModelScope mModel;
};

TEST_F(ModulationDeviceModels, DistortionAndLofiMatDeclareTheirTables) {
  TPtr<TDistortionDevice> distortion(new TDistortionDevice());
  VelmoraTest::ExpectEffectNames(*distortion, TDistortionDevice::ClassDisplayName(),
                                 "DistortionDevice");
  // A row gives two names, the lowest, highest and default value, the parameter's kind and the
  // text shown for the default. For the threshold that is 5000 / 32768 = 0.15259, shown as 15.259
  // %.
  VelmoraTest::ExpectEffectParameters(
      *distortion,
      {{"Threshold", "Threshold", 0.0f, 32768.0f, 5000.0f, kContinuous, 0, kDevice, "15.259 %"},
       {"LP/Clamp", "LpOrClamp", 0.0f, 32768.0f, 16000.0f, kContinuous, 0, kDevice, "48.828 %"},
       {"Wet Mix", "WetOut", 0.0f, 128.0f, 13.0f, kContinuous, 0, kDevice, "10.156 %"},
       {"Dry Mix", "DryOut", 0.0f, 128.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %"},
       {"Gate/Filter", "GateOrFilter", 0.0f, 1.0f, 0.0f, kSwitch, 0, kDevice, "Off"},
       {"Type", "Type", 0.0f, 1.0f, 1.0f, kSwitch, 0, kDevice, "On"}});
  TPtr<TLofiDevice> lofi(new TLofiDevice());
  VelmoraTest::ExpectEffectNames(*lofi, TLofiDevice::ClassDisplayName(), "LofiDevice");
  // Ranges alike do not mean texts alike: Noise and the two mixes all run from 0 to 100, but Noise
  // reads as a percentage and the mixes as decibels, where 100 is 0 dB and 0 is -INF dB.
  VelmoraTest::ExpectEffectParameters(
      *lofi, {{"Bit Crunch", "BitCrunsh", 0.0f, 16.0f, 8.0f, kContinuous, 0, kDevice, "8 Bit"},
              {"Quality", "Quality", 0.0f, 1.0f, 0.5f, kContinuous, 0, kDevice, "50.000 %"},
              {"Noise", "Noise", 0.0f, 100.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %"},
              {"Wet Mix", "WetOut", 0.0f, 100.0f, 100.0f, kContinuous, 0, kDevice, "0.000 dB"},
              {"Dry Mix", "DryOut", 0.0f, 100.0f, 0.0f, kContinuous, 0, kDevice, "-INF dB"},
              {"Smooth", "Interpolate", 0.0f, 1.0f, 0.0f, kSwitch, 0, kDevice, "Off"}});
}

TEST_F(ModulationDeviceModels, ChorusAndFlangerDeclareTheirTablesAndRelabel) {
  TPtr<TChorusDevice> chorus(new TChorusDevice());
  VelmoraTest::ExpectEffectNames(*chorus, TChorusDevice::ClassDisplayName(), "ChorusDevice");
  // The filter bank counts its types from 1 while the parameter counts from 0, so the default 3,
  // "LP Moog", is type 4 here. The strings are named variables because the rows below keep plain
  // pointers into them.
  const std::string cutoff = Utf8(FilterBank2CutoffParameterName(4));
  const std::string resonance = Utf8(FilterBank2ResonanceParameterName(4));
  const std::string openText = Utf8(FilterBank2CutoffConverter(4)->ToString(127.0f, {0, 127}));
  const std::string noResonance =
      Utf8(FilterBank2ResonanceConverter()->ToString(0.0f, {0.0f, 127.0f}));
  // A row's optional last text is the label on display, which for the two filter parameters
  // follows the filter type and differs from the fixed name in front.
  VelmoraTest::ExpectEffectParameters(
      *chorus, {{"Rate", "LfoRate", 0.01f, 10.0f, 1.0f, kContinuous, 0, kDevice, "1.0000 Hz"},
                {"Depth", "LfoDepth", 0.0f, 1.0f, 0.4f, kContinuous, 0, kDevice, "40.000 %"},
                {"Feedback", "Feedback", -1.0f, 1.0f, 0.4f, kContinuous, 1, kDevice, "40.000 %"},
                {"Delay", "Delay", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.00 ms"},
                {"Dry/Wet", "DryWetMix", 0.0f, 1.0f, 0.5f, kContinuous, 0, kDevice, "50.000 %"},
                {"Phase", "Phase", 0.0f, 3.14159274f, 3.14159274f, kContinuous, 0, kDevice,
                 "180.000 \u00B0"},
                {"Filter Type", "FilterType", 0.0f, 19.0f, 3.0f, kStepped, 0, kDevice, "LP Moog"},
                {"Filter Freq.", "FilterFreq", 0.0f, 127.0f, 127.0f, kContinuous, 0, kDevice,
                 openText.c_str(), cutoff.c_str()},
                {"Filter Reso.", "FilterResonance", 0.0f, 127.0f, 0.0f, kContinuous, 0, kDevice,
                 noResonance.c_str(), resonance.c_str()}});
  EXPECT_EQ("250.00 ms", Utf8(chorus->mpDelay->FormatValue(0.5f)));
  float typed = 0.0f;
  ASSERT_TRUE(chorus->mpDelay->ParseValue(Text("250"), typed));
  EXPECT_FLOAT_EQ(0.5f, typed);
  // A typed value below the range is accepted and held to the lowest position instead of being
  // refused.
  ASSERT_TRUE(chorus->mpDelay->ParseValue(Text("-3"), typed));
  EXPECT_EQ(0.0f, typed);

  TPtr<TFlangerDevice> flanger(new TFlangerDevice());
  VelmoraTest::ExpectEffectNames(*flanger, TFlangerDevice::ClassDisplayName(), "FlangerDevice");
  // The texts depend on the range: an amplitude of 0.04 is the top of its range and reads 100 %,
  // and a phase of 0.7853982 radians reads 45 degrees.
  VelmoraTest::ExpectEffectParameters(
      *flanger,
      {{"Amount", "Amount", -1.0f, 1.0f, -1.0f, kContinuous, 1, kDevice, "-100.000 %"},
       {"Rate", "Rate", 0.000001f, 1.5f, 1.0f, kContinuous, 0, kDevice, "1.0000 Hz"},
       {"Amplitude", "Amplitude", 0.0f, 0.04f, 0.04f, kContinuous, 0, kDevice, "100.000 %"},
       {"Feedback", "FeedBack", -1.0f, 1.0f, 0.5f, kContinuous, 1, kDevice, "50.000 %"},
       {"Delay", "Delay", 0.0f, 100.0f, 1.0f, kContinuous, 0, kDevice, "1.00 ms"},
       {"Phase", "Dephase", 0.0f, 3.1415927f, 0.7853982f, kContinuous, 0, kDevice, "45.000 \u00B0"},
       {"Filter Type", "FilterType", 0.0f, 19.0f, 3.0f, kStepped, 0, kDevice, "LP Moog"},
       {"Filter Freq.", "FilterFreq", 0.0f, 127.0f, 127.0f, kContinuous, 0, kDevice,
        openText.c_str(), cutoff.c_str()},
       {"Filter Reso.", "FilterResonance", 0.0f, 127.0f, 0.0f, kContinuous, 0, kDevice,
        noResonance.c_str(), resonance.c_str()}});

  // The type names run from "LP 2x2 Pole" to "RingMod"; a type change
  // relabels the filter's cutoff and resonance and fires the bang.
  for (TFilterDeviceParameter* pType : {chorus->mpFilterType.Get(), flanger->mpFilterType.Get()}) {
    EXPECT_EQ("LP 2x2 Pole", Utf8(pType->FormatValue(0.0f)));
    EXPECT_EQ("RingMod", Utf8(pType->FormatValue(19.0f)));
  }
  // The counter is destroyed before the two devices, as it is declared after them, so it has to be
  // removed from both bangs at the end of the test.
  VelmoraTest::TBangCounter relabels;
  flanger->RelabelBang().AddObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
  chorus->RelabelBang().AddObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
  // Pairs of a value set and the filter bank type expected, one above the parameter's value: 9
  // gives 10, 19.6 is held to the top value 19 and gives 20, and -2 is held to 0 and gives 1.
  for (const auto& [value, type] :
       {std::pair{9.0f, 10}, std::pair{19.6f, 20}, std::pair{-2.0f, 1}}) {
    SCOPED_TRACE(value);
    flanger->mpFilterType->SetValue(value);
    chorus->mpFilterType->SetValue(value);
    for (TFilterDeviceParameter* pFrequency :
         {flanger->mpFilterFreq.Get(), chorus->mpFilterFreq.Get()}) {
      EXPECT_EQ(Utf8(FilterBank2CutoffParameterName(type)), Utf8(pFrequency->DisplayName()));
      // Compares the text at a middle position too, because a type change has to exchange the
      // converter and not just the label.
      EXPECT_EQ(Utf8(FilterBank2CutoffConverter(type)->ToString(60.0f, {0.0f, 127.0f})),
                Utf8(pFrequency->FormatValue(60.0f)));
      // The name stays the same through every relabelling; only the display name follows the type.
      EXPECT_EQ("Filter Freq.", Utf8(pFrequency->Name()));
    }
    EXPECT_EQ(Utf8(FilterBank2ResonanceParameterName(type)),
              Utf8(chorus->mpFilterResonance->DisplayName()));
  }
  // Two devices with three type changes each make six. More are allowed, since the count of bangs
  // per change is not fixed here.
  EXPECT_GE(relabels.mCount, 6);
  flanger->RelabelBang().RemoveObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
  chorus->RelabelBang().RemoveObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
}

TEST_F(ModulationDeviceModels, PhaserAndRingModDeclareTheirTables) {
  TPtr<TPhaserDevice> phaser(new TPhaserDevice());
  VelmoraTest::ExpectEffectNames(*phaser, TPhaserDevice::ClassDisplayName(), "PhaserDevice");
  // The first two parameters carry crossed labels: the one named "Ceiling" starts at 20 Hz and is
  // displayed as "Floor", the one named "Floor" starts at 2000 Hz and is displayed as "Ceiling".
  // The expected order of values in the other phaser tests follows the names, not the labels.
  VelmoraTest::ExpectEffectParameters(
      *phaser,
      {{"Ceiling", "Ceilling", 20.0f, 20000.0f, 20.0f, kContinuous, 0, kDevice, "20 Hz", "Floor"},
       {"Floor", "Floor", 20.0f, 20000.0f, 2000.0f, kContinuous, 0, kDevice, "2000 Hz", "Ceiling"},
       {"LFO Rate", "LFORate", 0.01f, 4.0f, 0.5f, kContinuous, 0, kDevice, "0.5000 Hz"},
       {"Depth", "Depth", 0.0f, 8.0f, 4.0f, kContinuous, 0, kDevice, "50.000 %"},
       {"Feedback", "Feedback", 0.0f, 1.0f, 0.7f, kContinuous, 0, kDevice, "70.000 %"},
       {"Phase", "Phase", 0.0f, 6.28318f, 3.14159f, kContinuous, 0, kDevice, "180.000 \u00B0"},
       {"Stages", "Stages", 1.0f, 24.0f, 6.0f, kStepped, 0, kDevice, "6"}});

  TPtr<TRingModDevice> ringMod(new TRingModDevice());
  VelmoraTest::ExpectEffectNames(*ringMod, TRingModDevice::ClassDisplayName(), "RingModDevice");
  // The frequency is stored as a position from 0 to 1, not in Hz, and the inertia runs backwards
  // to what its name suggests: the largest value, 1/64, reads "Instant".
  VelmoraTest::ExpectEffectParameters(
      *ringMod,
      {{"Oscillator", "OscillatorType", 0.0f, 4.0f, 0.0f, kStepped, 0, kDevice, "Sine"},
       {"Frequency", "Frequency", 0.0f, 1.0f, 0.60500377f, kContinuous, 0, kDevice, "440.00 Hz"},
       {"Amount", "Amount", 0.0f, 1.0f, 0.75f, kContinuous, 0, kDevice, "75.000 %"},
       {"Phase", "Phase", 0.0f, 180.0f, 45.0f, kContinuous, 0, kDevice, "45.000 \u00B0"},
       {"Inertia", "Inertia", 1.0f / 16384.0f, 1.0f / 64.0f, 1.0f / 64.0f, kContinuous, 0, kDevice,
        "Instant"}});
  // Derives the default position on the logarithmic scale: 440 / 22050 * 19999 + 1 is about
  // 400.07, whose logarithm 2.6021 divided by 4.3010, that of 20000, gives 0.605.
  EXPECT_FLOAT_EQ(0.60500377f,
                  float(std::log10(440.0 / 22050.0 * 19999.0 + 1.0) / std::log10(20000.0)));
}

// The ring modulator's frequency texts, and typed Hz back to positions.
TEST_F(ModulationDeviceModels, RingModFrequencyShowsHertzAndReadsThemBack) {
  TPtr<TRingModDevice> ringMod(new TRingModDevice());
  TFilterDeviceParameter& frequency = *ringMod->mpFrequency;
  // The position function takes a fraction of 22050 Hz, not Hz.
  const float at1500 = float(RingModFrequencyPosition(1500.0 / 22050.0));
  struct TCase {
    float mValue;
    const char* mText;
  };
  // The number of decimals shrinks as the frequency grows: two at 440, one at 1500 and none at
  // 22050. Position 0 stands for 0 Hz on the scale but is shown as 0.10 Hz.
  for (const TCase& test : std::vector<TCase>{{kRingModDefaultFrequency, "440.00 Hz"},
                                              {0.0f, "0.10 Hz"},
                                              {1.0f, "22050 Hz"},
                                              {at1500, "1500.0 Hz"},
                                              {0.9f, "8189.7 Hz"}}) {
    EXPECT_EQ(test.mText, Utf8(frequency.FormatValue(test.mValue))) << test.mValue;
  }
  // The unit and the spaces around the number are optional, and all three spellings must lead back
  // to the default position.
  for (const char* typed : {"440", "440 Hz", " 440Hz"}) {
    float value = 0.0f;
    ASSERT_TRUE(frequency.ParseValue(Text(typed), value)) << typed;
    EXPECT_NEAR(kRingModDefaultFrequency, value, 1e-6f) << typed;
  }
  // Starts away from 0, so that the 0 expected next can only come from the parse.
  float value = 0.5f;
  ASSERT_TRUE(frequency.ParseValue(Text("0"), value));
  EXPECT_EQ(0.0f, value);
  // Text without a number is refused, and the value is still the 0 from before.
  EXPECT_FALSE(frequency.ParseValue(Text("fast"), value));
  EXPECT_EQ(0.0f, value);
  EXPECT_EQ("Sawtooth", Utf8(ringMod->mpOscillatorType->FormatValue(3.0f)));
  EXPECT_EQ("Square", Utf8(ringMod->mpOscillatorType->FormatValue(4.0f)));
  EXPECT_EQ("Slow", Utf8(ringMod->mpInertia->FormatValue(1.0f / 16384.0f)));
}

// Stored values come back in a new device, and the XML with them.
TEST_F(ModulationDeviceModels, EveryDeviceRoundTripsItsValuesThroughXml) {
  // The values are in parameter order and all differ from the defaults, here and in the calls
  // below, so a parameter that was not stored or not read back would show up.
  VelmoraTest::ExpectParametersRoundTrip<TDistortionDevice>(
      {30000.0f, 300.0f, 100.0f, 20.0f, 1.0f, 0.0f});
  VelmoraTest::ExpectParametersRoundTrip<TLofiDevice>({3.5f, 0.2f, 40.0f, 70.0f, 30.0f, 1.0f});
  VelmoraTest::ExpectParametersRoundTrip<TChorusDevice>(
      {2.5f, 0.7f, -0.3f, 0.25f, 0.8f, 1.0f, 9.0f, 60.0f, 20.0f});
  VelmoraTest::ExpectParametersRoundTrip<TFlangerDevice>(
      {0.5f, 0.2f, 0.01f, -0.4f, 12.0f, 2.0f, 12.0f, 30.0f, 90.0f});
  VelmoraTest::ExpectParametersRoundTrip<TPhaserDevice>(
      {100.0f, 5000.0f, 1.5f, 6.0f, 0.3f, 1.0f, 11.0f});
  VelmoraTest::ExpectParametersRoundTrip<TRingModDevice>({3.0f, 0.3f, 0.4f, 90.0f, 0.001f});
}

// ---- older binary chunks

struct TChunkCase {
  // One chunk to read and the state expected afterwards. An empty error text means that the read
  // succeeds.
  const char* mName;
  TChunkBytes mBytes;
  TChunkEnd mEnd;
  // The bytes read from a whole chunk.
  int64_t mConsumed;
  // The parameters after IsActive as read (or as made, when nothing was).
  std::vector<float> mValues;
  // Expected active state. Chunks that end early begin with a 0 byte for it, so a device that is
  // still active shows that nothing was applied.
  bool mActive;
  const char* mError;
};

void ExpectChunks(const std::function<TPtr<TFilterDevice>()>& newDevice,
                  const std::vector<TChunkCase>& cases) {
  for (const TChunkCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // A new device for each case: a failed read must leave the values as made, which could not be
    // told apart from leftovers of an earlier case.
    const TPtr<TFilterDevice> device = newDevice();
    const VelmoraTest::TChunkRead read = ReadChunk(*device, test.mBytes, test.mEnd);
    EXPECT_EQ(test.mError, read.mError);
    // The position counts only after a successful read, which is why the short cases can give 0 as
    // their length.
    if (!*test.mError) {
      EXPECT_EQ(test.mConsumed, read.mPosition);
    }
    EXPECT_EQ(test.mActive, device->IsActive());
    // Parameter 0 is IsActive, so the listed values start at index 1. The count is asserted first
    // because the loop below would otherwise ask for parameters that may not exist.
    ASSERT_EQ(int(test.mValues.size()) + 1, device->ParameterCount());
    for (size_t i = 0; i < test.mValues.size(); ++i) {
      EXPECT_FLOAT_EQ(test.mValues[i], device->Parameter(int(i) + 1)->Value())
          << Utf8(device->Parameter(int(i) + 1)->Name());
    }
  }
}

constexpr TChunkEnd kFollowed = TChunkEnd::kFollowed;
constexpr TChunkEnd kEndOfFile = TChunkEnd::kEndOfFile;

TEST_F(ModulationDeviceModels, DistortionAndLofiMatReadTheirChunks) {
  // The type is a signed byte; values apply as read.
  const auto distortion = [](uint8_t type) {
    TChunkBytes bytes;
    // The chunk holds the active flag, type, threshold, LP/Clamp, gate, wet and dry, 1 + 1 + 4 + 4
    // + 1 + 4 + 4 = 19 bytes. In the parameters the type comes last. 40000 and -12 lie outside the
    // declared ranges and are expected unchanged; a type byte of FF comes out as -1.
    bytes.Byte(1).Byte(type).Float(40000.0f).Float(-12.0f).Byte(1).Int(200).Int(-5);
    return bytes;
  };
  const std::vector<float> distortionDefaults = {5000.0f, 16000.0f, 13.0f, 0.0f, 0.0f, 1.0f};
  TChunkBytes shortDistortion;
  // Lacks the last integer. Although the six fields before it can be read, the device must keep
  // all its defaults, so values may be applied only once the whole chunk is in.
  shortDistortion.Byte(0).Byte(0).Float(100.0f).Float(200.0f).Byte(1).Int(7);
  ExpectChunks(
      [] { return TPtr<TFilterDevice>(new TDistortionDevice()); },
      {{"clip",
        distortion(0),
        kFollowed,
        19,
        {40000.0f, -12.0f, 200.0f, -5.0f, 1.0f, 0.0f},
        true,
        ""},
       {"signed type",
        distortion(0xFF),
        kFollowed,
        19,
        {40000.0f, -12.0f, 200.0f, -5.0f, 1.0f, -1.0f},
        true,
        ""},
       {"short", shortDistortion, kEndOfFile, 0, distortionDefaults, true, kUnexpectedEnd}});

  TChunkBytes lofi;
  // The second byte is the Smooth switch, the last of the parameters. 150 and -20 are outside the
  // mixes' range of 0 to 100 and are kept.
  lofi.Byte(0).Byte(1).Float(4.0f).Float(0.25f).Int(30).Int(150).Int(-20);
  TChunkBytes shortLofi;
  // Ends inside the last integer, with one of its four bytes present.
  shortLofi.Byte(0).Byte(1).Float(4.0f).Float(0.25f).Int(30).Int(150).Byte(0);
  ExpectChunks(
      [] { return TPtr<TFilterDevice>(new TLofiDevice()); },
      {{"whole", lofi, kFollowed, 22, {4.0f, 0.25f, 30.0f, 150.0f, -20.0f, 1.0f}, false, ""},
       {"short",
        shortLofi,
        kEndOfFile,
        0,
        {8.0f, 0.5f, 0.0f, 100.0f, 0.0f, 0.0f},
        true,
        kUnexpectedEnd}});
}

TEST_F(ModulationDeviceModels, FlangerReadsBothLayoutsAndConvertsTheRate) {
  // Builds either layout. The tagged one stores the delay as a float in milliseconds, the untagged
  // one as a whole number of frames, so the frames argument has no effect when tagged. The tag
  // accounts for the ten bytes between the lengths 39 and 29. The 123 is read past and appears in
  // no parameter.
  const auto flanger = [](bool tagged, float rate, int32_t frames) {
    TChunkBytes bytes;
    if (tagged) bytes.Tag("Flanger01");
    bytes.Byte(1).Float(0.5f).Float(123.0f).Float(rate).Float(0.02f).Float(-0.25f);
    if (tagged) {
      bytes.Float(10.0f);
    } else {
      bytes.Int(frames);
    }
    bytes.Float(1.25f);
    return bytes;
  };
  // Amount, Rate, Amplitude, Feedback, Delay, Phase and the filter's three
  // (not in the chunk).
  const auto values = [](float rate, float delay) {
    return std::vector<float>{0.5f, rate, 0.02f, -0.25f, delay, 1.25f, 3.0f, 127.0f, 0.0f};
  };
  // The stored rate is multiplied up to the parameter's unit: 0.0001 becomes about 1.1048. A
  // stored 0.0001358 would come to slightly over 1.5 and is held to that upper limit, as is 0.5.
  const float converted = 0.0001f * 1.5f * 7365.5288f;
  TChunkBytes shortChunk;
  shortChunk.Tag("Flanger01").Byte(0).Float(0.5f).Float(1.0f);
  // A frame counts as 0.022675738 ms, so 441 frames make 10 ms. Unlike the distortion's values
  // these are held to the range: 100000 frames end at 100 ms and -5 frames at 0.
  ExpectChunks(
      [] { return TPtr<TFilterDevice>(new TFlangerDevice()); },
      {{"tagged", flanger(true, 0.0001f, 0), kFollowed, 39, values(converted, 10.0f), true, ""},
       {"untagged", flanger(false, 0.0001f, 441), kFollowed, 29,
        values(converted, 441.0f * 0.022675738f), true, ""},
       {"long delay", flanger(false, 0.0001358f, 100000), kFollowed, 29, values(1.5f, 100.0f), true,
        ""},
       {"negative delay", flanger(false, 0.5f, -5), kFollowed, 29, values(1.5f, 0.0f), true, ""},
       {"short",
        shortChunk,
        kEndOfFile,
        0,
        {-1.0f, 1.0f, 0.04f, 0.5f, 1.0f, 0.7853982f, 3.0f, 127.0f, 0.0f},
        true,
        kUnexpectedEnd}});
  // Checks the expected rate and delay against plain numbers, so that the table does not rest on
  // the formulas alone.
  EXPECT_NEAR(1.1048, converted, 0.0001);
  EXPECT_FLOAT_EQ(10.0f, 441.0f * 0.022675738f);
}

TEST_F(ModulationDeviceModels, PhaserReadsItsChunkAndKeepsItsStages) {
  TChunkBytes phaser;
  // After the active flag the chunk starts with the phase, 2.0, which is the sixth parameter. The
  // two frequencies are integers, and the rate, depth and feedback follow as floats: 1 + 6 * 4 =
  // 25 bytes.
  phaser.Byte(0).Float(2.0f).Int(100).Int(5000).Float(1.5f).Float(6.0f).Float(0.25f);
  TChunkBytes shortPhaser;
  // Leaves out the feedback, the last field, so the read fails and only the stages set below
  // differ from the defaults.
  shortPhaser.Byte(0).Float(2.0f).Int(100).Int(5000).Float(1.5f).Float(6.0f);
  const auto withStages = [] {
    TPtr<TPhaserDevice> device(new TPhaserDevice());
    // The chunk has no stages. Setting 11 instead of the default 6 shows that a read, whole or cut
    // short, leaves them alone and does not reset them.
    device->mpStages->SetValue(11.0f);
    return TPtr<TFilterDevice>(device.Get());
  };
  ExpectChunks(withStages, {{"whole",
                             phaser,
                             kFollowed,
                             25,
                             {100.0f, 5000.0f, 1.5f, 6.0f, 0.25f, 2.0f, 11.0f},
                             false,
                             ""},
                            {"short",
                             shortPhaser,
                             kEndOfFile,
                             0,
                             {20.0f, 2000.0f, 0.5f, 4.0f, 0.7f, 3.14159f, 11.0f},
                             true,
                             kUnexpectedEnd}});
}

}  // namespace

}  // namespace velmora
