/*
 * Checks the models of the chorus, flanger, phaser and ring modulator against tables of their
 * names, ranges, defaults and texts, then their text converters, filter labels and pattern values.
 * Each test creates its own devices, after the fixture has set up the curve tables. For the table
 * tests, expected rows are gathered first, missing texts are filled in from the device, and only
 * then is the whole list compared. Devices must therefore still be at their defaults when the
 * texts are read. The chorus and flanger share four filter rows, appended after their own.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "devices/modulation_character/Chorus2Device.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/FilterBank3.h"

namespace velmora {

namespace {

using VelmoraTest::TEffectParameterRow;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

constexpr int kContinuous = TFilterDeviceParameter::kContinuousParameter;
constexpr int kStepped = TFilterDeviceParameter::kStepped;
constexpr int kDevice = TFilterDeviceParameter::kDeviceOnly;
// Half a turn in radians, rounded to float; the phase sliders show it as 180.000 degrees.
constexpr float kPhaseMax = 3.1415927f;
// Pattern commands and MIDI reach a trigger; automation does not.
constexpr int kTriggerFlags =
    TFilterDeviceParameter::kCommandAddressable | TFilterDeviceParameter::kMidiMappable;

// The filter section's four rows, relabelled for type "None".
std::vector<TEffectParameterRow> FilterRows() {
  // The string after the shown text is the label where it differs from the name: the parameter
  // stays "Filter Freq." but is labelled "Cutoff". A row with a null text has to pass through
  // FillOwnTexts before the comparison.
  return {
      {"Filter Type", "FilterType", 0, 21, 0, kStepped, 0, kDevice, "None"},
      {"Filter Freq.", "FilterFreq", 0, 127, 127, kContinuous, 0, kDevice, nullptr, "Cutoff"},
      {"Filter Reso.", "FilterResonance", 0, 127, 0, kContinuous, 0, kDevice, nullptr, "Resonance"},
      {"Filter Drive", "FilterDrive", 0, 127, 0, kContinuous, 0, kDevice, "0.000 %", "Drive"}};
}

class LfoEffectDevices : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so the tables are set up before any
  // test body creates a device.
  LfoEffectDevices() { InitCurveLookupTables(); }

  // Rows without a text expect what the parameter's own converter shows
  // (the trigger's, the filter type's).
  void FillOwnTexts(TFilterDevice& device, std::vector<TEffectParameterRow>& rows) {
    for (TEffectParameterRow& row : rows) {
      if (!row.mText) {
        // Reads the text of the parameter's present value, so the device must not have been
        // changed before this runs.
        mTexts.push_back(Utf8(device.ParameterByName(Text(row.mName))->ValueText()));
        row.mText = mTexts.back().c_str();
      }
    }
  }

  TDeviceModelScope mModel;
  // A deque, because the rows keep bare pointers into these strings. Adding at its end leaves
  // existing elements in place, whereas a growing vector could move them and leave the pointers
  // dangling.
  std::deque<std::string> mTexts;
};

TEST_F(LfoEffectDevices, ChorusAndFlangerAsTheirTablesGiveThem) {
  TPtr<TChorus2Device> pChorus(new TChorus2Device());
  // The type name and root element carry the 2, while the name shown to users drops it.
  EXPECT_EQ("Chorus 2", Utf8(pChorus->DeviceTypeName()));
  EXPECT_EQ("Chorus", Utf8(pChorus->DisplayName()));
  EXPECT_EQ("Chorus2Device", Utf8(pChorus->RootElementName()));
  // Reset's default of -1 lies outside its range of 0 to 255 and means that no reset is pending.
  std::vector<TEffectParameterRow> chorus = {
      {"Rate", "Rate", 0.01f, 10, 1, kContinuous, 0, kDevice, "1.0000 Hz"},
      {"Depth", "Depth", 0, 1, 0.4f, kContinuous, 0, kDevice, "40.000 %"},
      {"Feedback", "Feedback", -1, 1, 0, kContinuous, 1, kDevice, "0.000 %"},
      {"Delay", "Delay", 0, 1, 0, kContinuous, 0, kDevice, "0.00 ms"},
      {"Dry/Wet", "DryWetMix", 0, 1, 0.5f, kContinuous, 0, kDevice, "50.000 %"},
      {"Phase", "Dephase", 0, kPhaseMax, kPhaseMax, kContinuous, 0, kDevice, "180.000 \u00b0"},
      {"Reset", nullptr, 0, 255, -1, kStepped, 0, kDevice, nullptr, nullptr, kTriggerFlags}};
  for (const TEffectParameterRow& row : FilterRows()) chorus.push_back(row);
  // Has to follow the appending of the filter rows, since one of them has no text yet either.
  FillOwnTexts(*pChorus, chorus);
  VelmoraTest::ExpectEffectParameters(*pChorus, chorus);

  TPtr<TFlanger2Device> pFlanger(new TFlanger2Device());
  EXPECT_EQ("Flanger 2", Utf8(pFlanger->DeviceTypeName()));
  EXPECT_EQ("Flanger", Utf8(pFlanger->DisplayName()));
  EXPECT_EQ("Flanger2Device", Utf8(pFlanger->RootElementName()));
  // The spelling differs between devices: the second string is FeedBack here but Feedback for the
  // chorus.
  std::vector<TEffectParameterRow> flanger = {
      {"Amount", "Amount", -1, 1, 1, kContinuous, 1, kDevice, "100.000 %"},
      {"Rate", "Rate", 0.000001f, 1.5f, 0.2f, kContinuous, 0, kDevice, "0.2000 Hz"},
      {"Amplitude", "Amplitude", 0, 80, 80, kContinuous, 0, kDevice, "100.000 %"},
      {"Feedback", "FeedBack", -1, 1, 0, kContinuous, 1, kDevice, "0.000 %"},
      {"Delay", "Delay", 0, 1, 0.01f, kContinuous, 0, kDevice, "0.01 ms"},
      {"Phase", "Dephase", 0, kPhaseMax, 0, kContinuous, 0, kDevice, "0.000 \u00b0"},
      {"Reset", nullptr, 0, 255, -1, kStepped, 0, kDevice, nullptr, nullptr, kTriggerFlags}};
  for (const TEffectParameterRow& row : FilterRows()) flanger.push_back(row);
  FillOwnTexts(*pFlanger, flanger);
  VelmoraTest::ExpectEffectParameters(*pFlanger, flanger);
  // No DSP device is attached to either model, so the position is still at its starting value.
  EXPECT_EQ(0.0f, pChorus->LfoPosition());
  EXPECT_EQ(0.0f, pFlanger->LfoPosition());
}

TEST_F(LfoEffectDevices, PhaserAndRingModAsTheirTablesGiveThem) {
  TPtr<TPhaser2Device> pPhaser(new TPhaser2Device());
  EXPECT_EQ("Phaser 2", Utf8(pPhaser->DeviceTypeName()));
  EXPECT_EQ("Phaser", Utf8(pPhaser->DisplayName()));
  EXPECT_EQ("Phaser2Device", Utf8(pPhaser->RootElementName()));
  // Kept in a named string because the row below stores only a pointer to its characters.
  const std::string reset = Utf8(pPhaser->mpReset->ValueText());
  // Depth is shown relative to its maximum: 0.25 of 0.5 reads as 50 %. No filter rows are appended
  // for this device.
  VelmoraTest::ExpectEffectParameters(
      *pPhaser,
      {{"Floor", "Floor", 0, 1, 0, kContinuous, 0, kDevice, "0.02 kHz"},
       {"Ceiling", "Ceilling", 0, 1, 1, kContinuous, 0, kDevice, "20.00 kHz"},
       {"Rate", "Rate", 0.01f, 4, 0.5f, kContinuous, 0, kDevice, "0.5000 Hz"},
       {"Feedback", "Feedback", -1, 1, 0.7f, kContinuous, 1, kDevice, "70.000 %"},
       {"Depth", "Depth", 0, 0.5f, 0.25f, kContinuous, 0, kDevice, "50.000 %"},
       {"Phase", "Dephase", 0, kPhaseMax, kPhaseMax, kContinuous, 0, kDevice, "180.000 \u00b0"},
       {"Reset", nullptr, 0, 255, -1, kStepped, 0, kDevice, reset.c_str(), nullptr, kTriggerFlags},
       {"Stages", "Stages", 1, 36, 6, kStepped, 0, kDevice, "6"}});

  TPtr<TRingMod2Device> pRingMod(new TRingMod2Device());
  EXPECT_EQ("RingMod 2", Utf8(pRingMod->DeviceTypeName()));
  EXPECT_EQ("RingMod", Utf8(pRingMod->DisplayName()));
  EXPECT_EQ("RingMod2Device", Utf8(pRingMod->RootElementName()));
  const std::string note = Utf8(pRingMod->mpNote->ValueText());
  // Inertia runs against its name: the largest value, 0.0625, reads Instant, and the smallest
  // reads Slow in the test below.
  VelmoraTest::ExpectEffectParameters(
      *pRingMod,
      {{"Oscillator", "OscillatorType", 0, 3, 0, kStepped, 0, kDevice, "Sine"},
       {"Note", "Note", 0, 119, 48, kStepped, 0, kDevice, note.c_str()},
       {"Transpose", "Transpose", -12, 12, 0, kContinuous, 1, kDevice, "0.000 st"},
       {"Inertia", "Inertia", 1.0f / 16384, 0.0625f, 0.0625f, kContinuous, 0, kDevice, "Instant"},
       {"Dry/Wet", "DryWet", 0, 1, 0.75f, kContinuous, 0, kDevice, "75.000 %"}});
  // The table row only compared the note's text with itself, so the text is pinned here: 48 is
  // four octaves of 12, hence C-4.
  EXPECT_EQ("C-4", note);
  EXPECT_EQ(0.0f, pPhaser->LfoPosition());
}

// Texts shown and typed back, through the parameter's converter.
TEST_F(LfoEffectDevices, TextsShowAndParseAsTheConvertersSay) {
  TPtr<TChorus2Device> pChorus(new TChorus2Device());
  TPtr<TFlanger2Device> pFlanger(new TFlanger2Device());
  TPtr<TPhaser2Device> pPhaser(new TPhaser2Device());
  TPtr<TRingMod2Device> pRingMod(new TRingMod2Device());
  // One struct serves both tables: mValue is the input for the shown texts and the expected result
  // for the typed ones. The parameter pointers own nothing and rely on the four devices above
  // staying alive.
  struct TCase {
    TFilterDeviceParameter* mpParameter;
    float mValue;
    const char* mText;
  };
  // Delay times follow the square of the slider, 100 ms * value * value: 0.5 gives 25 ms and the
  // flanger's 0.1 gives 1 ms.
  const TCase shown[] = {
      {pChorus->mpDelay.Get(), 0.5f, "25.00 ms"},
      {pChorus->mpDelay.Get(), 1.0f, "100.00 ms"},
      {pFlanger->mpDelay.Get(), 0.1f, "1.00 ms"},
      {pChorus->mpRate.Get(), 1.0f, "1.0000 Hz"},
      {pPhaser->mpFloor.Get(), 0.0f, "0.02 kHz"},
      {pPhaser->mpFloor.Get(), 0.5f, "1.84 kHz"},
      {pPhaser->mpCeilling.Get(), 1.0f, "20.00 kHz"},
      {pPhaser->mpStages.Get(), 36.0f, "36"},
      {pRingMod->mpInertia.Get(), 1.0f / 16384, "Slow"},
      {pRingMod->mpOscillatorType.Get(), 3.0f, "Square"},
      {pChorus->mpFilterType.Get(), 14.0f, "Comb"},
  };
  for (const TCase& test : shown) {
    SCOPED_TRACE(test.mText);
    EXPECT_EQ(test.mText, Utf8(test.mpParameter->FormatValue(test.mValue)));
  }
  // Typing reverses the conversion, so 25 becomes the root of 25 / 100, which is 0.5. The unit may
  // be left out, case does not matter for "instant", and a negative time ends at 0.
  const TCase typed[] = {
      {pChorus->mpDelay.Get(), 0.5f, "25"},
      {pChorus->mpDelay.Get(), 0.0f, "0"},
      {pChorus->mpDelay.Get(), 0.0f, "-3 ms"},
      {pFlanger->mpDelay.Get(), 0.1f, "1 ms"},
      {pPhaser->mpFloor.Get(), 0.5f, "1.8364"},
      {pPhaser->mpCeilling.Get(), 1.0f, "20 kHz"},
      {pPhaser->mpFloor.Get(), 0.0f, "0.02"},
      {pRingMod->mpInertia.Get(), 0.0625f, "instant"},
      {pRingMod->mpOscillatorType.Get(), 1.0f, "Triangle"},
  };
  for (const TCase& test : typed) {
    SCOPED_TRACE(test.mText);
    ASSERT_TRUE(test.mpParameter->SetValueFromText(Text(test.mText)));
    // Typed figures are rounded, such as 1.8364 for the middle of the floor slider, so an exact
    // match cannot be expected.
    EXPECT_NEAR(test.mValue, test.mpParameter->Value(), 2e-4f);
  }
  // Set to a value that no typed case leaves behind, so a refused text that still changed the
  // slider would be noticed.
  pChorus->mpDelay->SetValue(0.3f);
  EXPECT_FALSE(pChorus->mpDelay->SetValueFromText(Text("ms")));
  EXPECT_FLOAT_EQ(0.3f, pChorus->mpDelay->Value());
}

// A type change relabels the cutoff and resonance sliders with the type's
// converters and fires the bang once, on either device; loading relabels too.
TEST_F(LfoEffectDevices, FilterTypeChangeRelabelsTheFilterSliders) {
  TPtr<TFilteredLfoEffectDevice> devices[] = {
      TPtr<TFilteredLfoEffectDevice>(new TChorus2Device()),
      TPtr<TFilteredLfoEffectDevice>(new TFlanger2Device())};
  for (const TPtr<TFilteredLfoEffectDevice>& pDevice : devices) {
    SCOPED_TRACE(Utf8(pDevice->DeviceTypeName()));
    VelmoraTest::TBangCounter relabels;
    pDevice->FilterParametersChanged().AddObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
    // Counting starts from here, so a call made while attaching the observer would not upset the
    // later checks.
    const int attached = relabels.mCount;
    ASSERT_TRUE(pDevice->mpFilterType->SetValueFromText(Text("Comb")));
    EXPECT_EQ(attached + 1, relabels.mCount);
    // Only the label changes. The name stays as it was, so looking the parameter up by name goes
    // on working.
    EXPECT_EQ("Note", Utf8(pDevice->mpFilterFreq->DisplayName()));
    EXPECT_EQ("Filter Freq.", Utf8(pDevice->mpFilterFreq->Name()));
    EXPECT_EQ("Feedback", Utf8(pDevice->mpFilterResonance->DisplayName()));
    EXPECT_EQ("Drive", Utf8(pDevice->mpFilterDrive->DisplayName()));
    // Comb is type 14. The expected text comes straight from that type's converter over the
    // slider's 0 to 127, which proves that the slider uses the same one.
    EXPECT_EQ(Utf8(FilterBank3CutoffConverter(14)->ToString(60.0f, {0.0f, 127.0f})),
              Utf8(pDevice->mpFilterFreq->FormatValue(60.0f)));
    EXPECT_EQ(Utf8(FilterBank3ResonanceConverter(14)->ToString(60.0f, {0.0f, 127.0f})),
              Utf8(pDevice->mpFilterResonance->FormatValue(60.0f)));
    // Setting the number directly must relabel just as typing the name did, and again with a
    // single bang.
    pDevice->mpFilterType->SetValue(11.0f);
    EXPECT_EQ(attached + 2, relabels.mCount);
    EXPECT_EQ("Frequency", Utf8(pDevice->mpFilterFreq->DisplayName()));
    EXPECT_EQ("Bandwidth", Utf8(pDevice->mpFilterResonance->DisplayName()));
    // The counter ends with this pass of the loop but the device lives on in the array, so the
    // observer must be removed first.
    pDevice->FilterParametersChanged().RemoveObserver(&relabels, &VelmoraTest::TBangCounter::Heard);
  }
}

// Pattern commands carry the note number itself.
TEST_F(LfoEffectDevices, RingModNoteTakesPatternValuesAsNotes) {
  TPtr<TRingMod2Device> pRingMod(new TRingMod2Device());
  TFilterDeviceParameter& note = *pRingMod->mpNote;
  // Values are neither scaled nor wrapped: 60 stays 60, while 200 and -5 are held at the ends of
  // the range, 119 and 0.
  const std::pair<int, float> cases[] = {
      {60, 60.0f}, {0, 0.0f}, {119, 119.0f}, {200, 119.0f}, {-5, 0.0f}};
  for (const auto& [pattern, value] : cases) {
    SCOPED_TRACE(pattern);
    note.SetPatternValue(pattern);
    EXPECT_EQ(value, note.Value());
  }
  note.SetValue(60.7f);
  // The fraction is dropped, not rounded: 60.7 reads back as 60.
  EXPECT_EQ(60, note.PatternValue());
}

}  // namespace

}  // namespace velmora
