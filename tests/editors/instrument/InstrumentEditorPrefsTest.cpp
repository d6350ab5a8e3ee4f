/*
 * Checks the instrument editor's preferences through their saved XML: defaults and order, a round
 * trip of changed values, and files whose content does not fit. The usual path is to save to text,
 * alter that text where needed, and load it into a newly made preferences singleton, so that a
 * value can only come from the text or from the defaults. Small string helpers cut out or replace
 * single elements of the saved text. The last test covers the snap mode's names, which the file
 * stores as text.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/MemberExpectations.h"
#include "document/xml/NodeRegistry.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "foundation/threads/ThreadRole.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

namespace {

// Replaces every `from` in `text` by `to`.
std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  // Searching goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again: "a" by "aa" in "aa" gives "aaaa" and stops. The searched text must not
  // be empty, as that is found at every position; the callers check this first.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The text between the first `open` and the `close` after it, both
// included; empty when missing.
std::string Element(const std::string& text, const std::string& open, const std::string& close) {
  // In "x<a>1</a>y" the opening is found at 1 and the closing at 5, so 5 + 4 - 1 = 8 characters
  // are taken: "<a>1</a>". A missing opening is passed on as npos and ends in the same empty
  // result as a missing closing.
  const size_t from = text.find(open);
  const size_t to = from == std::string::npos ? from : text.find(close, from);
  return to == std::string::npos ? std::string() : text.substr(from, to + close.size() - from);
}

// The order is fixed, as the expected lists go by position: note, controller, system, clock, MMC,
// active sensing. Clock is thus at index 3 and active sensing at 5.
std::vector<bool> Filters(const TMidiMonitorPrefs& filters) {
  return {filters.mNoteFilterEnabled.Value(),     filters.mControllerFilterEnabled.Value(),
          filters.mSystemFilterEnabled.Value(),   filters.mClockFilterEnabled.Value(),
          filters.mMmcFilterEnabled.Value(),      filters.mActiveSensingFilterEnabled.Value()};
}

}  // namespace

class InstrumentEditorPrefsTest : public ::testing::Test {
 protected:
  // Both node classes get their creators before the preferences, which hold lists of envelopes,
  // are made.
  InstrumentEditorPrefsTest() {
    RegisterDocumentNodeClass(u"TEnvelope", &CreateDocumentNodeOfClass<TEnvelope>);
    RegisterDocumentNodeClass(u"TDocumentList<TEnvelope>",
                              &CreateDocumentNodeOfClass<TDocumentList<TEnvelope>>);
    TInstrumentEditorPrefs::Create(false);
  }
  ~InstrumentEditorPrefsTest() override { TInstrumentEditorPrefs::Destroy(); }

  TInstrumentEditorPrefs& Prefs() const { return *TInstrumentEditorPrefs::Instance(); }
  std::string Saved() const { return VelmoraTest::SavedXml(Prefs()); }
  // Reads the text into preferences made anew, as a restart finds them.
  void Load(const std::string& text) {
    // Replaces the singleton, so values set earlier in the test cannot pass for loaded ones.
    // References taken from Prefs() before the call must not be used after it.
    TInstrumentEditorPrefs::Destroy();
    TInstrumentEditorPrefs::Create(false);
    Prefs().LoadFromMemory(VelmoraTest::ToBytes(text));
  }
  // The preset lists' sizes.
  std::vector<int> ListSizes() const {
    std::vector<int> sizes;
    const TInstrumentEditorPrefs::TEnvelopePresetLists& lists = Prefs().InstrumentEnvelopePresets();
    for (int i = 0; i < lists.NodeCount(); ++i) sizes.push_back(lists.At(i)->NodeCount());
    return sizes;
  }

  // As a member it is set up before the constructor's body and goes after the destructor's, so the
  // preferences are made and destroyed in the GUI thread's role.
  TScopedThreadRole mGuiRole{kThreadRoleGui};
};

TEST_F(InstrumentEditorPrefsTest, ValuesInOrderWithDefaultsUnderFiveComments) {
  // The order counts as well as the values, as the members are written to the file in this order.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"AutoSelectPlayedSample", "true"},
      {"InstrumentPropertiesExpanded", "false"},
      {"InstrumentPropertiesShowVolumeAndTranspose", "true"},
      {"InstrumentPropertiesShowTriggerOptions", "false"},
      {"InstrumentPropertiesShowScaleOptions", "false"},
      {"InstrumentPropertiesShowPluginChooser", "true"},
      {"InstrumentPropertiesShowPluginProgramChooser", "true"},
      {"InstrumentPropertiesShowMidiChooser", "false"},
      {"InstrumentPropertiesShowMidiProgramChooser", "false"},
      {"InstrumentPropertiesShowMacros", "true"},
      {"SamplePropertiesExpanded", "true"},
      {"MacroMappingDialogMaximized", "false"},
      {"MacroMappingDialogPosition", "-1,-1"},
      {"MacroMappingDialogSize", "-1,-1"},
      {"MidiInputRoutingDialogPosition", "-1,-1"},
      {"ModulationEnvelopeSnapXEnabled", "false"},
      {"ModulationEnvelopeSnapXMode", "Grid"},
      {"ModulationEnvelopeSnapYEnabled", "false"},
      {"ModulationEnvelopeSnapYDivisions", "10"},
  };
  VelmoraTest::ExpectMembers(Prefs(), expected, 2);
  EXPECT_EQ(ListSizes(), (std::vector<int>{6, 6}));
  // Active sensing is the only filter that is off by default, for input and output alike.
  const std::vector<bool> filterDefaults = {true, true, true, true, true, false};
  EXPECT_EQ(Filters(Prefs().MidiInFilters()), filterDefaults);
  EXPECT_EQ(Filters(Prefs().MidiOutFilters()), filterDefaults);

  // A value with the following "<" is matched to its end, so "Grid<" would not accept a longer
  // name that starts the same way.
  VelmoraTest::ExpectInOrder(
      Saved(),
      {"<!--Instrument & Sample Properties-->", "<AutoSelectPlayedSample>",
       "<SamplePropertiesExpanded>", "<!--Macro Mapping-->", "<MacroMappingDialogMaximized>",
       "<!--Midi Routing-->", "<MidiInputRoutingDialogPosition>", "<!--Envelopes-->",
       "<InstrumentEnvelopePresets>", "<ModulationEnvelopeSnapXMode>Grid<", "<!--MIDI Monitor-->",
       "<MidiInFilters>", "<NoteFilterEnabled>true<", "<ActiveSensingFilterEnabled>false<",
       "<MidiOutFilters>"});
}

TEST_F(InstrumentEditorPrefsTest, ChangedValuesRoundTripThroughTheFile) {
  // Every value set here differs from its default, so a member that is not stored or not read
  // shows up after loading. The -3 also checks that a sign survives.
  Prefs().mAutoSelectPlayedSample = false;
  Prefs().mSamplePropertiesExpanded = false;
  Prefs().mMacroMappingDialogSize = TPoint{640, 480};
  Prefs().mMidiInputRoutingDialogPosition = TPoint{12, -3};
  Prefs().mModulationEnvelopeSnapXMode.SetEnumValue(kTimeSnapBeats);
  Prefs().mModulationEnvelopeSnapYDivisions = 16;
  Prefs().MidiOutFilters().mActiveSensingFilterEnabled = true;
  Prefs().MidiInFilters().mClockFilterEnabled = false;
  // The last envelope of the second list gets the point; the same place in the first list has to
  // stay empty, which shows that the lists keep their order.
  Prefs().InstrumentEnvelopePresets().At(1)->At(5)->AddPoint(0, 0.25f);
  const std::string text = Saved();
  EXPECT_NE(text.find("<ModulationEnvelopeSnapXMode>Beats<"), std::string::npos) << text;

  Load(text);
  EXPECT_FALSE(Prefs().mAutoSelectPlayedSample.Value());
  EXPECT_FALSE(Prefs().mSamplePropertiesExpanded.Value());
  EXPECT_EQ(Prefs().mMacroMappingDialogSize.Value(), (TPoint{640, 480}));
  EXPECT_EQ(Prefs().mMidiInputRoutingDialogPosition.Value(), (TPoint{12, -3}));
  EXPECT_EQ(Prefs().mModulationEnvelopeSnapXMode.EnumValue(), kTimeSnapBeats);
  EXPECT_EQ(Prefs().mModulationEnvelopeSnapYDivisions.Value(), 16);
  // Active sensing, off by default, is now on for output; for input only clock has changed, so the
  // two sets do not mix.
  EXPECT_EQ(Filters(Prefs().MidiOutFilters()),
            (std::vector<bool>{true, true, true, true, true, true}));
  EXPECT_EQ(Filters(Prefs().MidiInFilters()),
            (std::vector<bool>{true, true, true, false, true, false}));
  EXPECT_EQ(ListSizes(), (std::vector<int>{6, 6}));
  EXPECT_TRUE(Prefs().InstrumentEnvelopePresets().At(1)->At(5)->HasPoints());
  EXPECT_FALSE(Prefs().InstrumentEnvelopePresets().At(0)->At(5)->HasPoints());
}

// Whatever counts a file holds, the presets load as two lists of six, the
// stored envelopes kept in place.
TEST_F(InstrumentEditorPrefsTest, PresetListsLoadAsTwoListsOfSix) {
  const std::string text = Saved();
  const std::string presets =
      Element(text, "<InstrumentEnvelopePresets>", "</InstrumentEnvelopePresets>");
  // ReplacedAll needs a text to search for, so an element that was not found has to stop the test
  // here.
  ASSERT_FALSE(presets.empty()) << text;
  const auto envelope = [](int length) {
    return "<InstrumentEnvelopePreset><Length>" + std::to_string(length) +
           "</Length></InstrumentEnvelopePreset>";
  };
  // A list and the envelopes in it use the same tag and differ only by nesting. The lengths count
  // up from 7, so an envelope's length tells the place it was stored at: index 5 has 7 + 5 = 12.
  const auto list = [&](int count) {
    std::string body = "<InstrumentEnvelopePreset>";
    for (int i = 0; i < count; ++i) body += envelope(7 + i);
    return body + "</InstrumentEnvelopePreset>";
  };
  const struct {
    const char* mName;
    std::string mBody;
    // Length of the first envelope after loading: 7 from the file, or 1, the default, where the
    // file holds no list.
    int mFirstLength;
  } cases[] = {
      {"three lists", list(6) + list(6) + list(6), 7},
      {"a list of eight", list(8) + list(6), 7},
      {"one list of one", list(1), 7},
      {"no lists", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    Load(ReplacedAll(text, presets,
                     "<InstrumentEnvelopePresets>" + c.mBody + "</InstrumentEnvelopePresets>"));
    EXPECT_EQ(ListSizes(), (std::vector<int>{6, 6}));
    const TInstrumentEditorPrefs::TEnvelopePresetLists& lists = Prefs().InstrumentEnvelopePresets();
    EXPECT_EQ(lists.At(0)->At(0)->Length(), c.mFirstLength);
    // The sixth envelope is 12 long when the first stored list had at least six; of eight, the
    // lengths 13 and 14 are cut off. With a single stored envelope or no list, index 5 is filled
    // up with a default envelope of length 1.
    EXPECT_EQ(lists.At(0)->At(5)->Length(), c.mFirstLength == 1 || c.mBody == list(1) ? 1 : 12);
  }
}

TEST_F(InstrumentEditorPrefsTest, AFileWithoutOutputFiltersKeepsTheirDefaults) {
  // Both note filters are switched off and saved. Input must keep this after loading, while
  // output, whose element is taken out, must return to its default of on.
  Prefs().MidiInFilters().mNoteFilterEnabled = false;
  Prefs().MidiOutFilters().mNoteFilterEnabled = false;
  const std::string text = Saved();
  const std::string outFilters = Element(text, "<MidiOutFilters>", "</MidiOutFilters>");
  // An empty result would make ReplacedAll search for nothing, so the test stops here.
  ASSERT_FALSE(outFilters.empty()) << text;

  Load(ReplacedAll(text, outFilters, ""));
  EXPECT_EQ(Filters(Prefs().MidiInFilters()),
            (std::vector<bool>{false, true, true, true, true, false}));
  EXPECT_EQ(Filters(Prefs().MidiOutFilters()),
            (std::vector<bool>{true, true, true, true, true, false}));
}

TEST(TimeSnapModeTest, GridModeNamesAreTheStoredValueNames) {
  // The names' order matches the modes, so an index in the list stands for the same mode as the
  // stored name.
  TList<TString> names = GridModeNames();
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(Utf8(names[0]), "Grid");
  EXPECT_EQ(Utf8(names[1]), "Lines");
  EXPECT_EQ(Utf8(names[2]), "Beats");
  TObservableTimeSnapMode mode;
  EXPECT_EQ(mode.EnumValue(), kTimeSnapGrid);
  for (const auto& [value, name] : {std::pair{kTimeSnapGrid, "Grid"}, std::pair{kTimeSnapLines, "Lines"},
                                    std::pair{kTimeSnapBeats, "Beats"}}) {
    mode.SetEnumValue(value);
    EXPECT_EQ(Utf8(mode.ToString()), name);
  }
  // The loop leaves the mode at Beats, so reading "Lines" has to change it for the check to hold.
  mode.FromString(VelmoraTest::Text("Lines"));
  EXPECT_EQ(mode.EnumValue(), kTimeSnapLines);
}

}  // namespace velmora
