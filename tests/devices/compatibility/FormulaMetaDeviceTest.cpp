/*
 * Tests the model side of the formula device: its parameters, its editable texts and the compiling
 * that follows an edit. Formula lines join into one expression, function lines form a chunk that
 * runs when compiled, and the outcome appears in the error text. The tests then evaluate the
 * compiled formula with chosen inputs and compare the number. Others check renamed inputs, the
 * reset of the texts and a full save and load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/compatibility/FormulaTestSupport.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;
using VelmoraTest::kStepped;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

using FormulaTest::SetLines;
using FormulaTest::TLines;

// Turns the paragraph list into plain strings, so that content, count and order are compared in
// one expectation.
TLines LinesOf(const TFormulaMetaDevice::TParagraphs& paragraphs) {
  TLines lines;
  for (int i = 0; i < paragraphs.Count(); ++i) {
    lines.push_back(Utf8(paragraphs.Value(i)));
  }
  return lines;
}

// The formula's result for the inputs, evaluated as the audio side does.
double Evaluated(TFormulaMetaDevice& device, double a = 0.0, double b = 0.0, double c = 0.0) {
  TFormulaCall call;
  // The default formula divides by NUMLINES. With 0 there, 0 / 0 would be NaN and would spoil the
  // result even when A is 0.
  call.mNumLines = 64.0;
  call.mInputs[0] = a;
  call.mInputs[1] = b;
  call.mInputs[2] = c;
  // A failed evaluation is recorded but does not stop the helper, so the caller still gets mResult
  // and may report a second failure.
  EXPECT_EQ(TFormulaEngine::TEvaluation::kDone, device.Formula().Evaluate(call));
  return call.mResult;
}

class FormulaMetaDeviceTest : public EffectDeviceTest<TFormulaMetaDevice> {
 protected:
  TFormulaMetaDevice& Device() { return *mpDevice; }
  std::string ErrorText() { return Utf8(mpDevice->ErrorText().Value()); }
};

TEST_F(FormulaMetaDeviceTest, DeclaresItsMembersInTheTablesOrder) {
  VelmoraTest::ExpectEffectNames(Device(), TFormulaMetaDevice::ClassDisplayName(),
                                 "FormulaMetaDevice");
  // The destination defaults of -1 in the table below lie outside the range 0 .. 255 and read as
  // None, meaning that nothing is linked.
  EXPECT_EQ("*Formula", Utf8(TFormulaMetaDevice::ClassDisplayName()));
  // The link has no Min, Max or Scaling.
  VelmoraTest::ExpectEffectParameters(
      Device(),
      {{"A", "InputA", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000"},
       {"B", "InputB", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000"},
       {"C", "InputC", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000"},
       {"Dest. Track", "DestTrack", 0.0f, 255.0f, -1.0f, kStepped, 0, kDevice, "None"},
       {"Dest. Effect", "DestEffect", 0.0f, 255.0f, -1.0f, kStepped, 0, kDevice, "None"},
       {"Dest. Parameter", "DestParameter", 0.0f, 255.0f, -1.0f, kStepped, 0, kDevice, "None"}});
  for (TFilterDeviceParameter* pInput :
       {Device().mpInputA.Get(), Device().mpInputB.Get(), Device().mpInputC.Get()}) {
    EXPECT_EQ(1, pInput->AppliesImmediately());
    EXPECT_EQ("0.250", Utf8(pInput->ValueConverter()->ToString(0.25f, pInput->Range())));
  }
  // The searched paragraph texts end with the bracket that opens the closing tag, so a longer text
  // in the file would not match.
  const std::string xml = VelmoraTest::SavedXml(Device());
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<FormulaParagraphs>", "<FormulaParagraph>A * sin(LINEF / NUMLINES * TWOPI * B) + C<",
            "<FunctionsParagraphs>", "<FunctionsParagraph>function inv(x)<",
            "<FunctionsParagraph>  return (1.0 - x)<", "<FunctionsParagraph>end<",
            "</FunctionsParagraphs>", "<InputNameA>A<", "<InputNameB>B<", "<InputNameC>C<",
            "<EditorVisible>false<", "<PanelVisible>0<", "<InputA>", "<InputB>", "<InputC>",
            "<DestTrack>", "<DestEffect>", "<DestParameter>"});
  // The error text is derived by compiling and must not be saved; the two link elements are absent
  // because this link has no such parameters.
  for (const char* absent : {"<DestMin>", "<DestScaling>", "Error"}) {
    EXPECT_EQ(std::string::npos, xml.find(absent)) << absent;
  }
  EXPECT_EQ(TLines{"A * sin(LINEF / NUMLINES * TWOPI * B) + C"},
            LinesOf(Device().mFormulaParagraphs));
  EXPECT_EQ((TLines{"function inv(x)", "  return (1.0 - x)", "end"}),
            LinesOf(Device().mFunctionsParagraphs));
  EXPECT_EQ("", ErrorText());
  // No edit has been made yet, so the default texts must already be compiled when the device is
  // built.
  EXPECT_TRUE(Device().Formula().IsCompiled());
}

TEST_F(FormulaMetaDeviceTest, TheEditorHighlightsItsVariablesInItsOrder) {
  // Joining all names into one string checks content, order and count at once. D is in the list
  // although the device has just three inputs.
  std::string names;
  for (const char16_t* name : FormulaVariableNames()) {
    names += Utf8(TString(name)) + " ";
  }
  EXPECT_EQ(
      "A B C D SRATE BEATS SAMPLES PLAYING BPM LPB TICK TICKCOUNTER TPL SPL LINE LINEF NUMLINES "
      "SEQPOS PI TWOPI INF OUTPUT ",
      names);
}

TEST_F(FormulaMetaDeviceTest, FormulaLinesJoinIntoOneExpression) {
  // Lines are joined with one space and the ends trimmed. The carriage return and the line feed
  // each become a space, hence the two in the last row. With nothing left the expression is 0.0,
  // so an empty formula still compiles.
  const struct {
    TLines mLines;
    const char* mExpression;
  } cases[] = {{{"A +", "B"}, "A + B"},
               {{}, "0.0"},
               {{"  ", "\t"}, "0.0"},
               {{" \t1.5 "}, "1.5"},
               {{"1\r\n+2"}, "1  +2"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mExpression);
    SetLines(Device().mFormulaParagraphs, row.mLines);
    EXPECT_EQ(row.mExpression, Utf8(Device().FormulaExpression()));
  }
  // Function lines keep their line breaks, with one after the last line too, unlike the formula
  // lines, which are joined by spaces.
  SetLines(Device().mFunctionsParagraphs, {"function f()", "return 1 end"});
  EXPECT_EQ("function f()\nreturn 1 end\n", Utf8(Device().FunctionsText()));
}

// Every edit compiles, whether a line changes, comes or goes.
TEST_F(FormulaMetaDeviceTest, EachEditCompilesAndTellsTheOutcome) {
  // Assigning to one element is enough to compile: inv comes from the default functions and gives
  // 1 - 0.25 = 0.75.
  Device().mFormulaParagraphs[0] = Text("inv(A)");
  EXPECT_DOUBLE_EQ(0.75, Evaluated(Device(), 0.25));
  // The joined text is now "inv(A) +", which is incomplete. The earlier result must not stay in
  // use, so the formula counts as not compiled.
  Device().mFormulaParagraphs.Append(Text("+"));
  EXPECT_EQ("! Wrong formula specified !", ErrorText());
  EXPECT_FALSE(Device().Formula().IsCompiled());
  // Names are looked up when the formula runs.
  Device().mFormulaParagraphs.Append(Text("twice(B)"));
  // The text "inv(A) + twice(B)" is complete, so compiling succeeds although twice does not exist
  // yet. The evaluation below is what fails.
  EXPECT_EQ("", ErrorText());
  TFormulaCall call;
  EXPECT_EQ(TFormulaEngine::TEvaluation::kFailed, Device().Formula().Evaluate(call));
  SetLines(Device().mFunctionsParagraphs, {"function twice(x)", "  return 2 * x", "end"});
  EXPECT_EQ("", ErrorText());
  // inv(0.5) + twice(0.25) = 0.5 + 0.5 = 1.
  EXPECT_DOUBLE_EQ(1.0, Evaluated(Device(), 0.5, 0.25));
  // Functions of earlier compiles stay in the interpreter.
  SetLines(Device().mFunctionsParagraphs, {});
  EXPECT_DOUBLE_EQ(1.0, Evaluated(Device(), 0.5, 0.25));
  // A chunk that fails while it runs is no formula either.
  SetLines(Device().mFunctionsParagraphs, {"local x = nil + 1"});
  // The function chunk is well formed, but adding to nil fails as it runs. The error therefore
  // shows that compiling also executes the chunk.
  EXPECT_EQ("! Wrong formula specified !", ErrorText());
}

TEST_F(FormulaMetaDeviceTest, InputNamesRenameTheShownParametersOnly) {
  Device().mInputNameB = Text("Rate");
  EXPECT_EQ("Rate", Utf8(Device().mpInputB->DisplayName()));
  EXPECT_EQ("B", Utf8(Device().mpInputB->Name()));
  // Lookups go by the constructed name, so a renamed input is still found as B.
  EXPECT_EQ(Device().mpInputB.Get(), Device().ParameterByName(Text("B")));
  EXPECT_EQ("A", Utf8(Device().mpInputA->DisplayName()));
  // The formula still calls it B.
  SetLines(Device().mFormulaParagraphs, {"B"});
  EXPECT_DOUBLE_EQ(0.5, Evaluated(Device(), 0.0, 0.5));
}

TEST_F(FormulaMetaDeviceTest, TheShortNameStaysWhateverTheLink) {
  Device().SetShortName(Text("elsewhere"));
  Device().Link(0).SetIndices(-1.0f, 2.0f, 1.0f);
  // Neither the name given by hand nor the linked target may show up; the short name stays that of
  // the class.
  EXPECT_EQ("*Formula", Utf8(Device().ShortDisplayName()));
}

TEST_F(FormulaMetaDeviceTest, InitParametersBringsTheDefaultTextsBackAndKeepsTheLink) {
  SetLines(Device().mFormulaParagraphs, {"1 +"});
  SetLines(Device().mFunctionsParagraphs, {"x = 1"});
  Device().Link(0).SetIndices(-1.0f, 2.0f, 1.0f);
  // Confirms that the broken formula was noticed. Otherwise the empty error text after the reset
  // would prove nothing.
  ASSERT_EQ("! Wrong formula specified !", ErrorText());
  // The reset restores both texts and compiles them, but leaves the link at effect 2 and parameter
  // 1.
  Device().ResetOptions();
  EXPECT_EQ("", ErrorText());
  EXPECT_EQ(TLines{"A * sin(LINEF / NUMLINES * TWOPI * B) + C"},
            LinesOf(Device().mFormulaParagraphs));
  EXPECT_EQ(3u, LinesOf(Device().mFunctionsParagraphs).size());
  EXPECT_FLOAT_EQ(2.0f, Device().Link(0).EffectParameter().Value());
  EXPECT_FLOAT_EQ(1.0f, Device().Link(0).ParameterParameter().Value());
  // The default with A = 0 is C.
  EXPECT_DOUBLE_EQ(0.375, Evaluated(Device(), 0.0, 0.7, 0.375));
}

TEST_F(FormulaMetaDeviceTest, TextsNamesAndViewStateRoundTripAndCompile) {
  SetLines(Device().mFormulaParagraphs, {"twice(A)", "+ C"});
  SetLines(Device().mFunctionsParagraphs, {"function twice(x)", "  return 2 * x", "end"});
  Device().mInputNameA = Text("Depth");
  Device().mEditorVisible = true;
  Device().mPanelVisible = 2;
  Device().mpInputA->SetValue(0.25f);
  const std::string xml = VelmoraTest::SavedXml(Device());

  TPtr<TFormulaMetaDevice> pRead(new TFormulaMetaDevice());
  // Building the device has already compiled the default texts, so the count is compared with this
  // starting value and not with zero.
  const uint32_t compiles = pRead->Formula().CompileCount();
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  // Once, with every line read.
  EXPECT_EQ(compiles + 1, pRead->Formula().CompileCount());
  // Comparing the whole saved text also covers the editor and panel state, which are not read back
  // one by one.
  EXPECT_EQ(xml, VelmoraTest::SavedXml(*pRead));
  EXPECT_EQ((TLines{"twice(A)", "+ C"}), LinesOf(pRead->mFormulaParagraphs));
  EXPECT_EQ("Depth", Utf8(pRead->mpInputA->DisplayName()));
  EXPECT_FLOAT_EQ(0.25f, pRead->mpInputA->Value());
  EXPECT_EQ("", Utf8(pRead->ErrorText().Value()));
  // twice(0.25) + 0.25 = 0.75. This needs the loaded functions as well as the loaded formula,
  // since twice is not among the defaults.
  EXPECT_DOUBLE_EQ(0.75, Evaluated(*pRead, 0.25, 0.0, 0.25));
}

}  // namespace

}  // namespace velmora
