/*
 * Covers a macro parameter on its own, without an instrument: its initial state, the scaling
 * between normalized and real values, the changeable default, and saving and loading. Two names
 * matter throughout: Name() stays what the constructor was given, while DisplayName() starts as
 * the same text but can be edited and is what the document stores.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "model/instrument/MacroParameter.h"

namespace velmora {

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

TEST(MacroParameter, NewMacro) {
  TPtr<TMacroParameter> macro(new TMacroParameter(TString(u"Macro 1")));
  EXPECT_EQ(-1, macro->TargetIndex());
  EXPECT_FLOAT_EQ(50.0f, macro->Value());
  EXPECT_FLOAT_EQ(50.0f, macro->DefaultValue());
  EXPECT_EQ((TRange<float>{0.0f, 100.0f}), macro->Range());
  EXPECT_EQ(TFilterDeviceParameter::kContinuousParameter, macro->ValueKind());
  EXPECT_EQ(0, macro->Bipolar());
  EXPECT_EQ(1, macro->AppliesImmediately());
  EXPECT_EQ("Device only", Utf8(macro->VisualizationObservable().ToString()));
  EXPECT_EQ("50.000 %", Utf8(macro->ValueText()));
  EXPECT_EQ("Macro 1", Utf8(macro->Name()));
  EXPECT_EQ("Macro 1", Utf8(macro->DisplayName()));
  // A negative index is stored as given, not pulled back to the initial -1.
  macro->SetTargetIndex(-2);
  EXPECT_EQ(-2, macro->TargetIndex());
}

struct TNormalCase {
  float mNormalized;
  float mValue;
};

// Normalized 0 to 1 spans the range 0 to 100, so 0.5 gives 50, and reading back returns the input.
TEST(MacroParameter, NormalizedValueIsLinear) {
  TPtr<TMacroParameter> macro(new TMacroParameter(TString(u"Macro")));
  for (const TNormalCase& c : std::vector<TNormalCase>{{0.0f, 0.0f}, {0.5f, 50.0f}, {1.0f, 100.0f}}) {
    macro->SetNormalizedValue(c.mNormalized);
    EXPECT_FLOAT_EQ(c.mValue, macro->Value());
    EXPECT_FLOAT_EQ(c.mNormalized, macro->NormalizedValue());
  }
}

TEST(MacroParameter, DefaultToZeroKeepsTheValue) {
  TPtr<TMacroParameter> macro(new TMacroParameter(TString(u"Mod Wheel")));
  macro->SetValue(70.0f);
  // Moves only the default: the value stays 70 until ResetToDefault() applies the new 0.
  macro->SetDefaultToZero();
  EXPECT_FLOAT_EQ(0.0f, macro->DefaultValue());
  EXPECT_FLOAT_EQ(70.0f, macro->Value());
  macro->ResetToDefault();
  EXPECT_FLOAT_EQ(0.0f, macro->Value());
}

// The name the user gave is saved; a stored macro without one loads with
// an empty name, whatever it was called before.
TEST(MacroParameter, NameIsSavedAndLoadedEmptyWhenMissing) {
  TPtr<TMacroParameter> macro(new TMacroParameter(TString(u"Macro 3")));
  macro->DisplayNameObservable().SetValue(TString(u"Cutoff"));
  macro->SetValue(20.0f);
  TMemoryStream bytes;
  macro->SaveToMemory(bytes);
  const std::string xml = FromBytes(bytes);
  EXPECT_NE(std::string::npos, xml.find("<Name>Cutoff</Name>")) << xml;

  TPtr<TMacroParameter> read(new TMacroParameter(TString(u"Macro 3")));
  read->LoadFromMemory(bytes);
  EXPECT_EQ("Cutoff", Utf8(read->DisplayName()));
  EXPECT_FLOAT_EQ(20.0f, read->Value());

  std::string nameless = xml;
  // Relies on the tag found above; without it, find() gives npos and erase() throws
  // std::out_of_range.
  nameless.erase(nameless.find("<Name>"), std::string("<Name>Cutoff</Name>").size());
  // Loads into the object that already shows "Cutoff", so the empty result proves that the old
  // name is cleared.
  read->LoadFromMemory(ToBytes(nameless));
  EXPECT_EQ("", Utf8(read->DisplayName()));
  EXPECT_EQ("Macro 3", Utf8(read->Name()));
}

}  // namespace

}  // namespace velmora
